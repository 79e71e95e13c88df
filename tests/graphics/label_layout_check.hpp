// What a picture shows as boxes, read from the label trace (the program's TRV_LABEL_TRACE file, or
// a picture engine's layout in the test's own process), and the one label rule checked on it: a
// text is whole, shortened with "…" or left out; a unit's label lies on its unit; nothing drawn
// after a text covers it (no solid painted later, no other text, no kept area); nothing leaves the
// picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/label_fit.hpp"

namespace trv::test {

// Turns the tab-separated label trace into pictures and tests each against the label rule.
// ParseLabelTrace builds one TTracePicture per "picture" line and fills it from the lines that
// follow; LayoutOf sends a layout from the running process through the same text form, so both
// sources share one reader. LabelRuleBreaks then combines the geometry helpers of label_check into
// a list of messages. Solids are kept in painting order, because a text's owner is an index into
// them and whatever has a higher index is painted over it.
struct TTraceText {
    // Index into the picture's solids; a negative value means that the text belongs to no unit.
    int owner = -1;
    std::string kind;
    TPixelBox box{};
    std::string shown, whole;
};

struct TTracePicture {
    std::string target;
    int width = 0, height = 0;
    // Runs parallel to solids: the same index gives the kind and the outline.
    std::vector<std::string> solidKinds;
    std::vector<std::vector<TPixelPoint>> solids;  // in painting order
    std::vector<std::pair<std::string, TPixelBox>> reserved;
    std::vector<TTraceText> texts;

    // The texts of a kind that are shown.
    std::vector<std::string> Shown(const std::string& kind) const {
        std::vector<std::string> out;
        for (const TTraceText& t : texts)
            if (t.kind == kind && !t.shown.empty()) out.push_back(t.shown);
        return out;
    }
    // Counts the texts that were left out as well, unlike Shown, so the difference between the two
    // is the number left out.
    int Count(const std::string& kind) const {
        return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const TTraceText& t) { return t.kind == kind; }));
    }
};

// Empty fields are kept, so a text that is not shown still yields its nine fields. An empty line
// gives one empty field, which makes f[0] valid for any line.
inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> f;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        f.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return f;
        from = tab + 1;
    }
}

inline std::vector<TTracePicture> ParseLabelTrace(const std::string& text) {
    std::vector<TTracePicture> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = SplitTabs(line);
        const auto box = [&](std::size_t at) {
            return TPixelBox{std::stod(f[at]), std::stod(f[at + 1]), std::stod(f[at + 2]), std::stod(f[at + 3])};
        };
        if (f[0] == "picture" && f.size() == 4) {
            // Opens a new picture; the following lines go to out.back() until the next one.
            out.push_back({f[1], std::stoi(f[2]), std::stoi(f[3]), {}, {}, {}, {}});
        } else if (out.empty() || f[0] == "end") {
            // Lines ahead of the first picture have nowhere to go. Further down, a line with
            // another keyword or field count is passed over without a message.
            continue;
        } else if (f[0] == "solid" && f.size() == 4) {
            // Field 1 is not read: a solid's index is its place among the picture's solid lines,
            // so those must come in painting order.
            std::vector<TPixelPoint> pts;
            std::istringstream ps(f[3]);
            for (std::string p; ps >> p;) {
                const std::size_t comma = p.find(',');
                pts.push_back({std::stod(p.substr(0, comma)), std::stod(p.substr(comma + 1))});
            }
            out.back().solidKinds.push_back(f[2]);
            out.back().solids.push_back(std::move(pts));
        } else if (f[0] == "reserved" && f.size() == 6) {
            out.back().reserved.emplace_back(f[1], box(2));
        } else if (f[0] == "text" && f.size() == 9) {
            out.back().texts.push_back({std::stoi(f[1]), f[2], box(3), f[7], f[8]});
        }
    }
    return out;
}

inline TTracePicture LayoutOf(const TLabelPlacer& layout, const std::string& target = "picture") {
    return ParseLabelTrace(FormatLabelLayout(target, layout)).at(0);
}

namespace label_check {

// Slack in pixels for the box comparisons, so that edges which merely touch do not count as
// overlapping.
constexpr double kEps = 0.02;

// The columns of the outline within rows [top, bottom].
inline bool Band(const std::vector<TPixelPoint>& pts, double top, double bottom, double& a, double& b) {
    // Starts as an inverted range; if no edge reaches the rows it stays so, and the result is
    // false.
    a = 1e300, b = -1e300;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const TPixelPoint p = pts[i], q = pts[(i + 1) % pts.size()];
        double t0 = 0, t1 = 1;
        if (q.y == p.y) {
            if (p.y < top || p.y > bottom) continue;
        } else {
            // The part of the edge between the two rows, as fractions of its length. For an edge
            // from (0,0) to (10,10) and rows 2 to 4 these are 0.2 and 0.4, which gives columns 2
            // to 4. An edge running upwards yields them in reverse, hence the swap.
            double ta = (top - p.y) / (q.y - p.y), tb = (bottom - p.y) / (q.y - p.y);
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(0.0, ta), t1 = std::min(1.0, tb);
            if (t0 > t1) continue;
        }
        for (const double t : {t0, t1}) {
            const double x = p.x + t * (q.x - p.x);
            a = std::min(a, x), b = std::max(b, x);
        }
    }
    return a <= b;
}

// Whether the outline and the box share some area (touching is not covering).
inline bool Covers(const std::vector<TPixelPoint>& pts, const TPixelBox& box) {
    double a, b;
    // For a convex outline, comparing columns is enough: the box fills the whole band of rows, so
    // any shared column means shared area.
    if (!Band(pts, box.y0 + kEps, box.y1 - kEps, a, b)) return false;
    return a < box.x1 - kEps && b > box.x0 + kEps;
}

inline bool Meet(const TPixelBox& a, const TPixelBox& b) {
    return a.x0 < b.x1 - kEps && b.x0 < a.x1 - kEps && a.y0 < b.y1 - kEps && b.y0 < a.y1 - kEps;
}

// Looks at which side of each edge the point lies on. For a convex outline it is inside when no
// two edges disagree, whichever way round the points run; a point on an edge counts as inside.
inline bool Inside(const std::vector<TPixelPoint>& pts, double x, double y) {
    bool pos = false, neg = false;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const TPixelPoint p = pts[i], q = pts[(i + 1) % pts.size()];
        const double c = (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
        pos = pos || c > 1e-6;
        neg = neg || c < -1e-6;
    }
    return !(pos && neg);
}

}  // namespace label_check

// Every way the picture breaks the label rule, one line each; empty when it keeps it.
inline std::vector<std::string> LabelRuleBreaks(const TTracePicture& p) {
    using namespace label_check;
    std::vector<std::string> breaks;
    const std::string ellipsis = "\xE2\x80\xA6";
    const auto name = [&](const TTraceText& t) { return p.target + ": " + t.kind + " \"" + t.shown + "\""; };
    for (std::size_t i = 0; i < p.texts.size(); ++i) {
        const TTraceText& t = p.texts[i];
        // Leaving a text out is allowed, so it takes part in no check.
        if (t.shown.empty()) continue;
        if (t.shown != t.whole) {
            // Ruler and zone texts must be whole, because a shortened number would read as a
            // different one.
            const bool number = t.kind == "ruler" || t.kind == "zone";
            const std::size_t kept = t.shown.size() >= ellipsis.size() ? t.shown.size() - ellipsis.size() : 0;
            std::size_t chars = 0;
            // Counts characters, not bytes, by skipping UTF-8 continuation bytes. "Größe…" has 7
            // bytes before the ellipsis but 5 characters.
            for (std::size_t k = 0; k < kept; ++k) chars += (static_cast<unsigned char>(t.shown[k]) & 0xC0) != 0x80;
            // A proper shortening ends in the ellipsis, keeps a true beginning of the whole text,
            // drops at least one byte, does not cut through a multi-byte character and keeps at
            // least kMinLabelChars characters.
            const bool shortened = t.shown.size() > ellipsis.size() && t.shown.compare(kept, std::string::npos, ellipsis) == 0 &&
                                   t.whole.compare(0, kept, t.shown, 0, kept) == 0 && kept < t.whole.size() &&
                                   (static_cast<unsigned char>(t.whole[kept]) & 0xC0) != 0x80 && chars >= kMinLabelChars;
            if (number || !shortened) breaks.push_back(name(t) + " is neither whole nor shortened from \"" + t.whole + "\"");
        }
        if (t.box.x0 < -kEps || t.box.y0 < -kEps || t.box.x1 > p.width + kEps || t.box.y1 > p.height + kEps)
            breaks.push_back(name(t) + " leaves the picture");
        if (t.owner >= 0) {
            if (t.owner >= static_cast<int>(p.solids.size())) {
                breaks.push_back(name(t) + " labels no solid");
                // Without a solid to compare with, the remaining checks are skipped for this text.
                continue;
            }
            const auto& own = p.solids[static_cast<std::size_t>(t.owner)];
            // With a convex outline, four corners inside mean the whole box is inside. Each corner
            // outside adds its own message.
            for (const double x : {t.box.x0, t.box.x1})
                for (const double y : {t.box.y0, t.box.y1})
                    if (!Inside(own, x, y)) breaks.push_back(name(t) + " runs off its unit");
            // Begins after the owner, since solids painted earlier lie beneath the label and
            // cannot hide it.
            for (std::size_t s = static_cast<std::size_t>(t.owner) + 1; s < p.solids.size(); ++s)
                if (Covers(p.solids[s], t.box))
                    breaks.push_back(name(t) + " is covered by " + p.solidKinds[s] + " " + std::to_string(s));
        }
        // Starts at i + 1 so that each pair is reported once.
        for (std::size_t j = i + 1; j < p.texts.size(); ++j)
            if (!p.texts[j].shown.empty() && Meet(t.box, p.texts[j].box))
                breaks.push_back(name(t) + " meets " + name(p.texts[j]));
        // Legend texts are meant to stand in the legend's own area, so only that pairing is
        // exempt.
        for (const auto& [kind, box] : p.reserved)
            if (!(t.kind == "legend" && kind == "legend") && Meet(t.box, box))
                breaks.push_back(name(t) + " is under the " + kind);
    }
    return breaks;
}

}  // namespace trv::test
