/*
 * Fits label texts into the room a picture leaves them. FitLabel merely shortens a text, while
 * TLabelPlacer keeps a layout: after Begin, the caller adds solids in painting order and reserved
 * boxes, asks Room for the free columns in a band of rows, and passes the result to Place, which
 * cuts and records the text. Shown texts then become obstacles for later queries. All obstacles
 * are items in one list, indexed by a grid of cells so that a query looks only at the cells its
 * box touches. The trace functions hand a finished layout to a sink or write it out as
 * tab-separated lines.
 */
#include "graphics/label_fit.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>

#include "foundation/format.hpp"

namespace trv {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr double kInf = std::numeric_limits<double>::infinity();

// Measures the inked extents in the font currently set on cr, so the caller has to set the font
// first.
bool Fits(cairo_t* cr, const std::string& text, double maxWidth, double maxHeight) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.width <= maxWidth && e.height <= maxHeight;
}

// Twice the signed area of the triangle o, a, b: its sign tells which way the path turns at a, and
// 0 means the three are in line. For (0,0), (1,0), (0,1) it is 1.
double Cross(const TPixelPoint& o, const TPixelPoint& a, const TPixelPoint& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The columns of the outline's part within the rows [top, bottom]: false when it has none there.
bool BandRange(std::span<const TPixelPoint> pts, double top, double bottom, double& a, double& b) {
    // The inverted start range makes the final test fail when no edge reaches the rows.
    a = kInf, b = -kInf;
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TPixelPoint& p = pts[i];
        const TPixelPoint& q = pts[(i + 1) % n];
        // t0 to t1 is the part of the edge from p to q inside the rows. For an edge from (0,0) to
        // (20,10) and rows 2 to 4 it is 0.2 to 0.4, which gives columns 4 to 8.
        double t0 = 0, t1 = 1;
        const double dy = q.y - p.y;
        // A level edge counts whole or not at all; the division below would fail on it.
        if (dy == 0) {
            if (p.y < top || p.y > bottom) continue;
        } else {
            double ta = (top - p.y) / dy, tb = (bottom - p.y) / dy;
            // An edge running upwards meets bottom before top.
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(0.0, ta);
            t1 = std::min(1.0, tb);
            if (t0 > t1) continue;
        }
        const double x0 = p.x + t0 * (q.x - p.x), x1 = p.x + t1 * (q.x - p.x);
        a = std::min({a, x0, x1});
        b = std::max({b, x0, x1});
    }
    return a <= b;
}

// Where the outline crosses row y: false when it does not reach it.
bool RowRange(std::span<const TPixelPoint> pts, double y, double& l, double& r) {
    l = kInf, r = -kInf;
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TPixelPoint& p = pts[i];
        const TPixelPoint& q = pts[(i + 1) % n];
        // Both ends count, so a row through a corner is still met.
        if (y < std::min(p.y, q.y) || y > std::max(p.y, q.y)) continue;
        if (p.y == q.y) {
            l = std::min({l, p.x, q.x});
            r = std::max({r, p.x, q.x});
            continue;
        }
        const double x = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
        l = std::min(l, x);
        r = std::max(r, x);
    }
    return l <= r;
}

bool Overlap(const TPixelBox& a, const TPixelBox& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Guards both the sink and the flag, which are changed together.
std::mutex gTraceLock;
TLabelTraceSink gTraceSink;
bool gTraceOn = false;

void Field(std::string& out, std::string_view s) {
    // A tab or line break inside a text would end its field.
    for (const char c : s) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
}

}  // namespace

namespace {

// The longest start of text that fits with the ellipsis (at least kMinLabelChars characters); empty
// when none does.
std::string Shortened(cairo_t* cr, std::string_view text, double maxWidth, double maxHeight) {
    // Byte ends of the first 1, 2, ... characters.
    std::vector<std::size_t> ends;
    // A character ends where the next byte is not a UTF-8 continuation byte (10xxxxxx), so a cut
    // never splits one. A one-byte, a two-byte and a one-byte character give the ends 1, 3, 4.
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    // At least one character has to go, so a text of kMinLabelChars characters or fewer cannot be
    // shortened.
    if (ends.size() <= kMinLabelChars) return {};
    // Widths grow with the characters kept.
    std::size_t lo = kMinLabelChars, hi = ends.size() - 1;  // characters kept
    std::string cut;
    const auto withEllipsis = [&](std::size_t chars) {
        cut.assign(text.substr(0, ends[chars - 1]));
        cut += kEllipsis;
        return Fits(cr, cut, maxWidth, maxHeight);
    };
    // From here on, lo is a length known to fit; the search only moves it to lengths that fit too.
    if (!withEllipsis(lo)) return {};
    while (lo < hi) {
        // Rounded up so that the range shrinks: with lo 4 and hi 5, rounding down would try 4 for
        // ever.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (withEllipsis(mid)) lo = mid;
        else hi = mid - 1;
    }
    // The last length tried may have been one that did not fit, so cut is built again for lo.
    withEllipsis(lo);
    return cut;
}

}  // namespace

std::string FitLabel(cairo_t* cr, std::string_view text, double maxWidth, double maxHeight) {
    std::string whole(text);
    if (whole.empty() || Fits(cr, whole, maxWidth, maxHeight)) return whole;
    return Shortened(cr, text, maxWidth, maxHeight);
}

double EllipsisWidth(cairo_t* cr) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, std::string(kEllipsis).c_str(), &e);
    return e.width;
}

// ---------------------------------------------------------------- TLabelPlacer

void TLabelPlacer::Begin(int32_t width, int32_t height) {
    // A negative size becomes 0, which leaves no cells; Cells then answers false and queries find
    // nothing.
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
    // About 64 cells along the longer side: a query looks at few items, a large solid fills few cells.
    FCell = std::max(16.0, std::ceil(std::max(FWidth, FHeight) / 64.0));
    // For 1920 x 1080 a cell is 30 wide and the grid 64 x 36; for 640 x 480 the minimum of 16
    // applies and the grid is 40 x 30.
    const auto columns = static_cast<int32_t>(std::ceil(FWidth / FCell)), rows = static_cast<int32_t>(std::ceil(FHeight / FCell));
    // Only cells that were filled are emptied, which spares a walk over the whole grid. Item
    // numbers restart at 0, so a number left behind would point at the wrong item.
    for (const uint32_t c : FUsedCells) FGrid[c].clear();
    FUsedCells.clear();
    FColumns = columns;
    FRows = rows;
    // The grid only grows; a smaller picture uses its first cells.
    if (FGrid.size() < static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows))
        FGrid.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    FItems.clear();
    // Stands for no item yet that is not a solid.
    FFirstOther = std::numeric_limits<uint32_t>::max();
    FSeen.clear();
    FQuery = 0;
    FPoints.clear();
    FSolids.clear();
    FReserved.clear();
    FTexts.clear();
    FStore.clear();
}

// Returns an offset and not a pointer, because FStore may move as it grows. The closing zero is
// what Str finds the end by.
uint32_t TLabelPlacer::Store(std::string_view s) {
    const auto at = static_cast<uint32_t>(FStore.size());
    FStore.append(s);
    FStore.push_back('\0');
    return at;
}

// The view holds only until the next Store or Begin.
std::string_view TLabelPlacer::Str(uint32_t offset) const {
    return std::string_view(FStore.c_str() + offset);
}

bool TLabelPlacer::Cells(const TPixelBox& b, int32_t& cx0, int32_t& cy0, int32_t& cx1, int32_t& cy1) const {
    // Written as negated comparisons so that a box with a NaN edge is turned away as well.
    if (FColumns <= 0 || FRows <= 0 || !(b.x1 >= 0) || !(b.y1 >= 0) || !(b.x0 <= FWidth) || !(b.y0 <= FHeight))
        return false;
    // Coordinates are limited to the picture before the conversion, so a huge one cannot overflow
    // the integer. The clamp catches the far edge: at width 640 and cell 16, x 640 would be column
    // 40 and becomes 39.
    cx0 = std::clamp(static_cast<int32_t>(std::floor(std::max(b.x0, 0.0) / FCell)), 0, FColumns - 1);
    cy0 = std::clamp(static_cast<int32_t>(std::floor(std::max(b.y0, 0.0) / FCell)), 0, FRows - 1);
    cx1 = std::clamp(static_cast<int32_t>(std::floor(std::min<double>(b.x1, FWidth) / FCell)), 0, FColumns - 1);
    cy1 = std::clamp(static_cast<int32_t>(std::floor(std::min<double>(b.y1, FHeight) / FCell)), 0, FRows - 1);
    return true;
}

// An item's index is its place in the order of adding, and since indices only rise, each cell's
// list stays sorted, which ForEachNear needs for its binary search. FSeen must grow along with
// FItems.
void TLabelPlacer::Insert(const TItem& item) {
    const auto index = static_cast<uint32_t>(FItems.size());
    if (item.solid < 0) FFirstOther = std::min(FFirstOther, index);
    FItems.push_back(item);
    FSeen.push_back(0);
    int32_t cx0, cy0, cx1, cy1;
    // An item outside the picture keeps its index but enters no cell, so no query meets it.
    if (!Cells(item.box, cx0, cy0, cx1, cy1)) return;
    for (int32_t cy = cy0; cy <= cy1; ++cy)
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
            const auto c = static_cast<uint32_t>(cy * FColumns + cx);
            // Noting a cell only while it is empty lists it once.
            if (FGrid[c].empty()) FUsedCells.push_back(c);
            FGrid[c].push_back(index);
        }
}

int32_t TLabelPlacer::AddSolid(const TPixelPoint* points, std::size_t count, std::string_view kind) {
    // The convex hull (monotone chain) in the point store.
    const auto first = static_cast<uint32_t>(FPoints.size());
    TPixelPoint sorted[64];
    std::size_t n = std::min<std::size_t>(count, 64);
    std::copy(points, points + n, sorted);
    // The chain needs the points ordered by x, then y.
    std::sort(sorted, sorted + n, [](const TPixelPoint& a, const TPixelPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    TPixelBox box{kInf, kInf, -kInf, -kInf};
    for (std::size_t i = 0; i < n; ++i) {
        box.x0 = std::min(box.x0, sorted[i].x), box.x1 = std::max(box.x1, sorted[i].x);
        box.y0 = std::min(box.y0, sorted[i].y), box.y1 = std::max(box.y1, sorted[i].y);
    }
    if (n >= 3) {
        TPixelPoint hull[130];
        std::size_t k = 0;
        // Builds one side of the hull from left to right. A point is dropped when the turn there
        // is not strictly positive, which also removes points in line and duplicates.
        for (std::size_t i = 0; i < n; ++i) {
            while (k >= 2 && Cross(hull[k - 2], hull[k - 1], sorted[i]) <= 0) --k;
            hull[k++] = sorted[i];
        }
        // The other side, from right to left; t keeps it from removing points of the first side.
        for (std::size_t i = n - 1, t = k + 1; i > 0; --i) {
            while (k >= t && Cross(hull[k - 2], hull[k - 1], sorted[i - 1]) <= 0) --k;
            hull[k++] = sorted[i - 1];
        }
        if (k > 1) --k;  // the last point is the first
        FPoints.insert(FPoints.end(), hull, hull + k);
    } else {
        FPoints.insert(FPoints.end(), sorted, sorted + n);
    }
    const auto solid = static_cast<int32_t>(FSolids.size());
    // Noted before Insert, so the current size of FItems is the index the solid is about to get.
    FSolids.push_back({static_cast<uint32_t>(FItems.size()), Store(kind)});
    // Without points the box is inverted and Cells refuses it, yet the solid still gets its
    // number.
    if (n == 0) box = {0, 0, -1, -1};
    Insert({box, first, static_cast<uint32_t>(FPoints.size()) - first, solid});
    return solid;
}

int32_t TLabelPlacer::AddRect(const TPixelBox& b, std::string_view kind) {
    const TPixelPoint corners[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
    return AddSolid(corners, 4, kind);
}

// Solid -1 marks an item without a place in the painting order: it blocks texts of every owner.
// With no points stored, its box is its shape.
void TLabelPlacer::Reserve(const TPixelBox& box, std::string_view kind) {
    FReserved.push_back({box, Store(kind)});
    Insert({box, 0, 0, -1});
}

// The span points into FPoints and is void after the next AddSolid or Begin. The number is not
// checked and must come from this layout.
std::span<const TPixelPoint> TLabelPlacer::SolidOutline(int32_t solid) const {
    const TItem& item = FItems[FSolids[static_cast<std::size_t>(solid)].item];
    return {FPoints.data() + item.first, item.count};
}

std::string_view TLabelPlacer::SolidKind(int32_t solid) const { return Str(FSolids[static_cast<std::size_t>(solid)].kind); }

// The columns an item covers between two rows. For a solid this is often narrower than its box, so
// a text may stand beside a slanted edge.
bool TLabelPlacer::Columns(const TItem& it, double top, double bottom, double& a, double& b) const {
    if (it.count == 0) {
        a = it.box.x0, b = it.box.x1;
        return it.box.y0 <= bottom && top <= it.box.y1;
    }
    return BandRange({FPoints.data() + it.first, it.count}, top, bottom, a, b);
}

// Visits the items with index from or higher whose box overlaps the given one, each once even when
// it lies in several cells.
template <class F>
void TLabelPlacer::ForEachNear(const TPixelBox& box, uint32_t from, F&& visit) {
    int32_t cx0, cy0, cx1, cy1;
    if (!Cells(box, cx0, cy0, cx1, cy1)) return;
    // A new query number makes all earlier marks in FSeen stale without clearing them.
    ++FQuery;
    for (int32_t cy = cy0; cy <= cy1; ++cy)
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
            // A cell lists its items in the order they came.
            const std::vector<uint32_t>& cell = FGrid[static_cast<std::size_t>(cy * FColumns + cx)];
            for (auto at = std::lower_bound(cell.begin(), cell.end(), from); at != cell.end(); ++at) {
                const uint32_t i = *at;
                if (FSeen[i] == FQuery) continue;
                FSeen[i] = FQuery;
                const TItem& it = FItems[i];
                if (Overlap(it.box, box)) visit(it);
            }
        }
}

// Returns where a text may stand in the rows top to bottom and how wide it may be there; width 0
// means no room. The range starts as the picture or the face, loses the margins, and is then cut
// into gaps by whatever is painted after owner, reserved or already written.
TLabelRoom TLabelPlacer::Room(const TPixelPoint* face, std::size_t count, double top, double bottom, double x,
                              TLabelAnchor anchor, int32_t owner, double margin, double want, double need) {
    const TLabelRoom none{x, 0};
    if (!(top < bottom) || top < 0 || bottom > FHeight) return none;
    double L = 0, R = FWidth;
    if (face != nullptr) {
        const std::span<const TPixelPoint> f(face, count);
        double l0, r0, l1, r1;
        if (!RowRange(f, top, l0, r0) || !RowRange(f, bottom, l1, r1)) return none;
        // The narrower of the top and bottom rows counts; in a convex face the rows between are at
        // least as wide.
        L = std::max({L, l0, l1});
        R = std::min({R, r0, r1});
    }
    L += margin, R -= margin;
    if (!(L <= x && x <= R) || R - L < need) return none;
    // What would cover a text in these rows, as column ranges.
    FSpans.clear();
    // The items before the first that can cover are skipped: the solids painted up to owner.
    const uint32_t from = owner < 0 ? 0
                          : owner >= SolidCount() ? FFirstOther
                                                  : std::min(FFirstOther, FSolids[static_cast<std::size_t>(owner)].item + 1);
    // Widened by the margin, since an item just outside the range can still press on it.
    ForEachNear({L - margin, top, R + margin, bottom}, from, [&](const TItem& it) {
        // Still needed, because from may lie before the owner's own item.
        if (it.solid >= 0 && it.solid <= owner) return;  // painted before: under the text
        double a, b;
        if (!Columns(it, top, bottom, a, b) || b + margin < L || a - margin > R) return;
        // A TPixelPoint serves as a range here: x is its left end, y its right end.
        FSpans.push_back({a - margin, b + margin});
    });
    std::sort(FSpans.begin(), FSpans.end(), [](const TPixelPoint& a, const TPixelPoint& b) { return a.x < b.x; });
    // The free gaps between them; the one holding x, and the widest.
    double gapL = L, gapR = R, bestL = 0, bestR = -1, start = L;
    bool inside = false;
    const auto gap = [&](double l, double r) {
        if (r <= l) return;
        if (l <= x && x <= r) gapL = l, gapR = r, inside = true;
        // Of two equally wide gaps, the one whose middle is nearer to x wins.
        if (r - l > bestR - bestL || (r - l == bestR - bestL && std::fabs((l + r) / 2 - x) < std::fabs((bestL + bestR) / 2 - x)))
            bestL = l, bestR = r;
    };
    for (const TPixelPoint& s : FSpans) {
        gap(start, std::min(s.x, R));
        // A range inside an earlier one must not move start back. With L 0, R 100 and ranges 20 to
        // 40 and 30 to 60, the gaps are 0 to 20 and 60 to 100.
        start = std::max(start, s.y);
        if (start >= R) break;
    }
    gap(start, R);
    if (!inside) gapL = gapR = x;
    // A centred text grows both ways, so the nearer side limits it: at x 70 in the gap 60 to 100
    // it gets 20, a left-anchored one 30, a right-anchored one 10.
    const double atX = anchor == TLabelAnchor::Left    ? gapR - x
                       : anchor == TLabelAnchor::Right ? x - gapL
                                                       : 2 * std::min(x - gapL, gapR - x);
    // Moved along the rows to a wider gap when the text does not fit where it stands, standing
    // there as it stood at x.
    if (want <= 0 || atX >= want || !(bestR - bestL > atX)) return {x, std::max(0.0, atX)};
    // In that example a centred text wanting 30 moves to 80 and gets the full 40.
    const double to = anchor == TLabelAnchor::Left ? bestL : anchor == TLabelAnchor::Right ? bestR : (bestL + bestR) / 2;
    return {to, bestR - bestL};
}

// Picks the text to draw, whole, shortened or empty, and records it; drawing is left to the
// caller. e receives the extents of the text returned, and whole, if given, spares measuring the
// full text. The view points to FCut and holds until the next call.
std::string_view TLabelPlacer::Place(cairo_t* cr, std::string_view text, std::string_view kind, int32_t owner,
                                     double room, double maxHeight, double top, double bottom, double x,
                                     TLabelAnchor anchor, bool shorten, cairo_text_extents_t& e,
                                     const cairo_text_extents_t* whole) {
    e = cairo_text_extents_t{};
    FCut.assign(text);
    if (!FCut.empty()) {
        if (whole != nullptr) e = *whole;
        else cairo_text_extents(cr, FCut.c_str(), &e);
    }
    if (!FCut.empty() && !(e.width <= room && e.height <= maxHeight)) {
        e = cairo_text_extents_t{};
        FCut = shorten && room > 0 ? Shortened(cr, text, room, maxHeight) : std::string();
        if (!FCut.empty()) cairo_text_extents(cr, FCut.c_str(), &e);
    }
    // For x 100 and width 40, the left edge is 100, 60 or 80 for left, right or centre.
    const double left = anchor == TLabelAnchor::Left ? x : anchor == TLabelAnchor::Right ? x - e.width : x - e.width / 2;
    Record(text, FCut, kind, owner, TPixelBox{left, top, left + e.width, bottom});
    return FCut;
}

void TLabelPlacer::Record(std::string_view text, std::string_view shown, std::string_view kind, int32_t owner,
                          const TPixelBox& box) {
    TPlacedText t{owner, box, Store(kind), Store(text), Store(shown)};
    FTexts.push_back(t);
    // A text that found no room is listed for the trace but blocks nothing.
    if (!shown.empty()) Insert({box, 0, 0, -1});
}

int32_t TLabelPlacer::SolidsOverlapping(const TPixelBox& box) {
    int32_t n = 0;
    ForEachNear(box, 0, [&](const TItem& it) {
        double a, b;
        // Sharing a box is not enough: the outline itself must reach into the box within its rows.
        n += it.solid >= 0 && Columns(it, box.y0, box.y1, a, b) && b >= box.x0 && a <= box.x1;
    });
    return n;
}

// ---------------------------------------------------------------- trace

void SetLabelTraceSink(TLabelTraceSink sink) {
    std::lock_guard g(gTraceLock);
    gTraceSink = std::move(sink);
    gTraceOn = static_cast<bool>(gTraceSink);
}

bool LabelTraceOn() {
    std::lock_guard g(gTraceLock);
    return gTraceOn;
}

void TraceLabels(std::string_view target, const TLabelPlacer& layout) {
    TLabelTraceSink sink;
    {
        std::lock_guard g(gTraceLock);
        // The sink is copied and called without the lock, so a slow sink holds up nobody, and one
        // that calls SetLabelTraceSink does not deadlock.
        sink = gTraceSink;
    }
    if (sink) sink(target, layout);
}

// Writes one line per entry with tab-separated fields: the picture, solids, reserved boxes, texts,
// then end. Names and texts pass through Field so that they cannot break this layout.
std::string FormatLabelLayout(std::string_view target, const TLabelPlacer& layout) {
    std::string out = "picture\t";
    Field(out, target);
    out += "\t" + std::to_string(layout.Width()) + "\t" + std::to_string(layout.Height()) + "\n";
    const auto num = [&out](double v) { out += FormatFixed(v, 2); };
    for (int32_t s = 0; s < layout.SolidCount(); ++s) {
        out += "solid\t" + std::to_string(s) + "\t";
        Field(out, layout.SolidKind(s));
        out += "\t";
        bool first = true;
        for (const TPixelPoint& p : layout.SolidOutline(s)) {
            if (!first) out += ' ';
            first = false;
            num(p.x);
            out += ',';
            num(p.y);
        }
        out += "\n";
    }
    const auto box = [&](const TPixelBox& b) {
        for (const double v : {b.x0, b.y0, b.x1, b.y1}) {
            out += '\t';
            num(v);
        }
    };
    for (const TLabelPlacer::TReserved& r : layout.Reserved()) {
        out += "reserved\t";
        Field(out, layout.Str(r.kind));
        box(r.box);
        out += "\n";
    }
    for (const TPlacedText& t : layout.Texts()) {
        out += "text\t" + std::to_string(t.owner) + "\t";
        Field(out, layout.Str(t.kind));
        box(t.box);
        out += '\t';
        Field(out, layout.Str(t.shown));
        out += '\t';
        Field(out, layout.Str(t.whole));
        out += "\n";
    }
    out += "end\n";
    return out;
}

void TraceLabelsToFile(const std::string& path) {
    // A mutex cannot be copied but the sink is, so its copies share this one and records from
    // several threads do not mix.
    auto lock = std::make_shared<std::mutex>();
    SetLabelTraceSink([path, lock](std::string_view target, const TLabelPlacer& layout) {
        const std::string record = FormatLabelLayout(target, layout);
        std::lock_guard g(*lock);
        std::ofstream(path, std::ios::app | std::ios::binary) << record;
    });
}

}  // namespace trv
