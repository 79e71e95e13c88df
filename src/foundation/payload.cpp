#include "foundation/payload.hpp"

#include <vector>

#include "foundation/pcre_regex.hpp"
#include "foundation/text.hpp"

namespace trv {

TReportImage::TReportImage(int width, int height)
    : Image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width > 0 ? width : 0, height > 0 ? height : 0)) {}

int32_t ContainerTypeCode(std::string_view text) {
    const std::string t = LowerCase(text);
    if (t == "rectangular") return 1;
    if (t == "airline (uld)") return 2;
    if (t == "truck") return 3;
    if (t == "pallet") return 4;
    if (t == "crate" || t == "box") return 5;
    if (t == "tube") return 6;
    return 1;
}

std::string NormalizeGroupSplitting(std::string_view text) {
    const std::string t = LowerCase(text);
    if (text == "2" || t == "tosavecontainer") return "tosavecontainer";
    if (text == "3" || t == "onlyiftoolarge") return "onlyiftoolarge";
    if (text == "4" || t == "never") return "never";
    return "allowed";
}

std::string StripPayload(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
            i += 3;
            continue;
        }
        if (rest.substr(0, 2) == "\xFF\xFE" || rest.substr(0, 2) == "\xFE\xFF") {
            i += 2;
            continue;
        }
        const char c = text[i++];
        if (c != '\0' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

TPayloadType DetectPayloadType(std::string_view text, bool strip, std::string& payload) {
    // Each pattern holds within one line and takes the first start tag (or first "{") of the first
    // line that has a match. The prefixes are possessive and anchored at line starts so that a long
    // one-line payload is scanned once, not once per character.
    static const TPcreRegex xmlRe("(?m)^(?:[^<\\n]|<(?!vexlo))*+(<vexlo.*?</vexlo>)");
    static const TPcreRegex jsonRe("(?m)^[^{\\n]*+(\\{.*?\"vexlo\".*\\})");
    static const TPcreRegex locusRe("(?m)^[^{\\n]*+(\\{.*?\"OrderJob\".*\\})");
    struct TProbe {
        const TPcreRegex& re;
        TPayloadType kind;
    };
    const TProbe probes[] = {{xmlRe, JP_XML}, {jsonRe, JP_JSON}, {locusRe, JP_LOCUS}};
    std::vector<TPcreRegex::TSpan> spans;
    for (const TProbe& p : probes) {
        if (p.re.Search(text, &spans)) {
            payload.assign(text.substr(spans[0].start, spans[0].length));
            return p.kind;
        }
    }
    payload = strip ? StripPayload(text) : std::string();
    return JP_UNKNOWN;
}

}  // namespace trv
