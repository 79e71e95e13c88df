#include "graphics/label_fit.hpp"

#include <vector>

namespace trv {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

bool Fits(cairo_t* cr, const std::string& text, double maxWidth, double maxHeight) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.width <= maxWidth && e.height <= maxHeight;
}

}  // namespace

std::string FitLabel(cairo_t* cr, std::string_view text, double maxWidth, double maxHeight) {
    std::string whole(text);
    if (whole.empty() || Fits(cr, whole, maxWidth, maxHeight)) return whole;
    // Byte ends of the first 1, 2, ... characters.
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    if (ends.size() <= kMinLabelChars) return {};
    // The longest start that fits with the ellipsis: widths grow with the characters kept.
    std::size_t lo = kMinLabelChars, hi = ends.size() - 1;  // characters kept
    std::string cut;
    const auto withEllipsis = [&](std::size_t chars) {
        cut.assign(text.substr(0, ends[chars - 1]));
        cut += kEllipsis;
        return Fits(cr, cut, maxWidth, maxHeight);
    };
    if (!withEllipsis(lo)) return {};
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (withEllipsis(mid)) lo = mid;
        else hi = mid - 1;
    }
    withEllipsis(lo);
    return cut;
}

}  // namespace trv
