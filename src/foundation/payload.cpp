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

namespace {

// Where the document starts: past blanks, line breaks and UTF-8 byte-order marks; npos when the
// text holds nothing else.
std::size_t DocumentStart(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 3, "\xEF\xBB\xBF") == 0) {
            i += 3;
        } else if (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')) {
            ++i;
        } else {
            return i;
        }
    }
    return std::string_view::npos;
}

// A JSON document from its first character to the end of its line, trailing blanks dropped, with
// the blanks before it on its line, so that a reader's column counts as an XML job's does (over
// TCP from the blank after the command word). It must close with the bracket it opens with: text
// behind the document makes it no job (the strict parse refuses what is left, such as a brace
// behind the document).
TPayloadType DetectJson(std::string_view text, std::size_t start, std::string& payload) {
    std::size_t from = start;
    while (from > 0 && (text[from - 1] == ' ' || text[from - 1] == '\t' || text[from - 1] == '\v' || text[from - 1] == '\f'))
        --from;
    std::string_view doc = text.substr(start);
    doc = doc.substr(0, doc.find_first_of("\r\n"));
    while (!doc.empty() && (doc.back() == ' ' || doc.back() == '\t' || doc.back() == '\v' || doc.back() == '\f'))
        doc.remove_suffix(1);
    const char close = doc.front() == '{' ? '}' : ']';
    if (doc.size() < 2 || doc.back() != close) return JP_UNKNOWN;
    TPayloadType kind = JP_UNKNOWN;
    if (doc.find("\"vexlo\"") != std::string_view::npos)
        kind = JP_JSON;
    else if (doc.find("\"OrderJob\"") != std::string_view::npos)
        kind = JP_LOCUS;
    if (kind != JP_UNKNOWN) payload.assign(text.substr(from, start - from + doc.size()));
    return kind;
}

// The end of a construct that runs to the marker; npos when the text ends first.
std::size_t PastMarker(std::string_view text, std::size_t from, std::string_view marker) {
    const std::size_t at = text.find(marker, from);
    return at == std::string_view::npos ? at : at + marker.size();
}

// Past the ">" of a tag or declaration that starts at from, quoted values (and a declaration's
// "[...]" part) passed over; npos when the text ends first.
std::size_t PastTag(std::string_view text, std::size_t from) {
    char quote = 0;
    int brackets = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

bool OnlyXmlMiscFrom(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            ++i;
        } else if (text.substr(i, 4) == "<!--") {
            i = PastMarker(text, i + 4, "-->");
        } else if (text.substr(i, 2) == "<?") {
            i = PastMarker(text, i + 2, "?>");
        } else {
            return false;
        }
    }
    return true;
}

namespace {

// The name of a tag whose name starts at from: up to a blank, "/" or ">".
std::string_view TagName(std::string_view text, std::size_t from) {
    const std::size_t end = text.find_first_of(" \t\r\n/>", from);
    return text.substr(from, (end == std::string_view::npos ? text.size() : end) - from);
}

bool XmlEndsEarly(std::string_view text, std::size_t i) {
    // The elements still open, innermost last: a text cut short closes only the innermost one, so
    // a close tag of another name is a document that is wrong, not one still being written.
    std::vector<std::string_view> open;
    bool element = false;
    while (i < text.size()) {
        if (text[i] != '<') {
            const std::size_t next = text.find('<', i);
            if (next == std::string_view::npos) break;
            i = next;
            continue;
        }
        const std::string_view rest = text.substr(i);
        std::size_t end = std::string_view::npos;
        if (rest.substr(0, 4) == "<!--") {
            end = PastMarker(text, i + 4, "-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            end = PastMarker(text, i + 9, "]]>");
        } else if (rest.substr(0, 2) == "<?") {
            end = PastMarker(text, i + 2, "?>");
        } else if (rest.substr(0, 2) == "<!") {
            end = PastTag(text, i + 2);
        } else if (rest.substr(0, 2) == "</") {
            end = PastTag(text, i + 2);
            if (end != std::string_view::npos) {
                // One close tag too many, or one that closes another element: wrong, not cut short.
                if (open.empty() || open.back() != TagName(text, i + 2)) return false;
                open.pop_back();
            }
        } else {
            end = PastTag(text, i + 1);
            if (end != std::string_view::npos) {
                element = true;
                if (text[end - 2] != '/') open.push_back(TagName(text, i + 1));
            }
        }
        if (end == std::string_view::npos) return true;
        i = end;
    }
    return !open.empty() || !element;
}

bool JsonEndsEarly(std::string_view text, std::size_t i) {
    // The brackets still open, innermost last: a bracket closing another kind is a document that
    // is wrong, not one still being written.
    std::string open;
    bool inString = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            open.push_back(c == '{' ? '}' : ']');
        } else if (c == '}' || c == ']') {
            if (open.empty() || open.back() != c) return false;
            open.pop_back();
            // The root closed: whatever follows is the reader's to judge.
            if (open.empty()) return false;
        }
    }
    return true;
}

}  // namespace

bool DocumentEndsEarly(std::string_view text) {
    const std::size_t start = DocumentStart(text);
    if (start == std::string_view::npos) return true;
    if (text[start] == '<') return XmlEndsEarly(text, start);
    if (text[start] == '{' || text[start] == '[') return JsonEndsEarly(text, start);
    return false;
}

TPayloadType DetectPayloadType(std::string_view text, bool strip, std::string& payload) {
    // The first character of the document decides its kind: a JSON job whose text holds an XML
    // job (in its notes, say) is still a JSON job, and a root array is a JSON job as the readers
    // take it. Other text is searched as before.
    const std::size_t start = DocumentStart(text);
    const char first = start == std::string_view::npos ? '\0' : text[start];
    if (first == '{' || first == '[') {
        const TPayloadType kind = DetectJson(text, start, payload);
        if (kind != JP_UNKNOWN) return kind;
        payload = strip ? StripPayload(text) : std::string();
        return JP_UNKNOWN;
    }
    // Each pattern holds within one line and takes the first start tag (or first "{") of the first
    // line that has a match. The prefixes are possessive and anchored at line starts so that a long
    // one-line payload is scanned once, not once per character.
    // An empty root (<vexlo/>) is a document too: the reader then says what it lacks.
    static const TPcreRegex xmlRe("(?m)^(?:[^<\\n]|<(?!vexlo))*+(<vexlo.*?</vexlo>|<vexlo(?:\\s[^>]*)?/>)");
    static const TPcreRegex jsonRe("(?m)^[^{\\n]*+(\\{.*?\"vexlo\".*\\})");
    static const TPcreRegex locusRe("(?m)^[^{\\n]*+(\\{.*?\"OrderJob\".*\\})");
    struct TProbe {
        const TPcreRegex& re;
        TPayloadType kind;
    };
    const TProbe probes[] = {{xmlRe, JP_XML}, {jsonRe, JP_JSON}, {locusRe, JP_LOCUS}};
    std::vector<TPcreRegex::TSpan> spans;
    for (const TProbe& p : probes) {
        if (first == '<' && p.kind != JP_XML) break;
        if (p.re.Search(text, &spans)) {
            const std::size_t end = spans[0].start + spans[0].length;
            // A text that is an XML document is one document: a second root or any text behind the
            // first (other than comments and processing instructions) makes it no job, as text
            // behind a JSON document does; before, the first root was planned and the rest dropped.
            if (first == '<' && (spans[0].start > start || !OnlyXmlMiscFrom(text, end))) break;
            payload.assign(text.substr(spans[0].start, spans[0].length));
            return p.kind;
        }
    }
    payload = strip ? StripPayload(text) : std::string();
    return JP_UNKNOWN;
}

void AppendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t Utf8CharacterLength(std::string_view s, std::size_t i) noexcept {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = at(0);
    if (c < 0x80) return 1;
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    }
    if (len == 0 || i + len > s.size() || at(1) < lo || at(1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((at(k) & 0xC0) != 0x80) return 0;
    return len;
}

int64_t Utf16Units(std::string_view text) noexcept {
    int64_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = Utf8CharacterLength(text, i);
        units += len == 4 ? 2 : 1;  // a character past U+FFFF is a surrogate pair; U+FFFD is one unit
        i += len == 0 ? 1 : len;
    }
    return units;
}

bool HasUtf16ByteOrderMark(std::string_view text) noexcept {
    return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
}

bool Utf16TextToUtf8(std::string& text) {
    if (!HasUtf16ByteOrderMark(text)) return false;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const bool little = byte(0) == 0xFF;
    const auto unit = [&](std::size_t i) -> uint32_t {
        return little ? uint32_t(byte(i) | (byte(i + 1) << 8)) : uint32_t((byte(i) << 8) | byte(i + 1));
    };
    constexpr uint32_t kReplacement = 0xFFFD;
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::size_t i = 2;
    for (; i + 1 < text.size(); i += 2) {
        const uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < text.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), out);
                i += 2;
                continue;
            }
        }
        AppendUtf8(u >= 0xD800 && u < 0xE000 ? kReplacement : u, out);
    }
    if (i < text.size()) AppendUtf8(kReplacement, out);
    text.swap(out);
    return true;
}

}  // namespace trv
