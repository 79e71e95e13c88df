/*
 * Works out, for the boxes of one container, where a box leaves the usable space, which blocks
 * share volume, how much of each bottom face is carried, and which unit's probe point rests on
 * nothing. A piece is a box that names its block, so one block may come as several pieces. The
 * grid is built from the pieces first; the overlap, support and probe searches then ask it for
 * nearby pieces and index back into that same list, so list and grid must match. Floor and ceiling
 * profiles are read from either side of a point, which is how steps are told from slopes.
 */
#include "quality/plan_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace trv {

// Six significant digits for the messages: 587.123456 prints as 587.123, and 1234567 as
// 1.23457e+06.
std::string CheckNum(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

namespace {

// Profile height just right of x (a step at x counts with its right side).
double ValueRight(const std::vector<TCheckProfilePoint>& pts, double x) {
    // Finds the first point beyond x, so of several points at x the last one counts. With heights
    // 10 and 20 both given at 5, x = 5 yields 20. The points must be sorted and not empty.
    const auto j = std::upper_bound(pts.begin(), pts.end(), x,
                                    [](double v, const TCheckProfilePoint& p) { return v < p.coord; });
    if (j == pts.begin()) return j->height;
    const auto i = j - 1;
    // Past either end the profile goes on level at its end height.
    if (j == pts.end()) return i->height;
    return i->height + (x - i->coord) / (j->coord - i->coord) * (j->height - i->height);
}

// Profile height just left of x.
double ValueLeft(const std::vector<TCheckProfilePoint>& pts, double x) {
    // Finds the first point at or after x, so the segment ending at x is used: the same step at 5
    // yields 10 here.
    const auto j = std::lower_bound(pts.begin(), pts.end(), x,
                                    [](const TCheckProfilePoint& p, double v) { return p.coord < v; });
    if (j == pts.end()) return (j - 1)->height;
    if (j == pts.begin()) return j->height;
    const auto i = j - 1;
    return i->height + (x - i->coord) / (j->coord - i->coord) * (j->height - i->height);
}

struct TRect {
    double x0, y0, x1, y1;
};

// Cuts the plane into strips at every distinct x edge and merges the y spans within each, so area
// covered twice counts once. Two rectangles 0..2 and 1..3, both of width 1, give 3 and not 4.
double UnionArea(const std::vector<TRect>& rects) {
    std::vector<double> xs;
    xs.reserve(rects.size() * 2);
    for (const TRect& r : rects) {
        xs.push_back(r.x0);
        xs.push_back(r.x1);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    double area = 0;
    std::vector<std::pair<double, double>> spans;
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
        // No edge falls inside a strip, so a rectangle covering its middle covers its whole
        // length.
        const double mid = (xs[k] + xs[k + 1]) / 2;
        spans.clear();
        for (const TRect& r : rects)
            if (r.x0 < mid && mid < r.x1) spans.emplace_back(r.y0, r.y1);
        std::sort(spans.begin(), spans.end());
        // The infinite end makes the first span open a new run without adding anything for the
        // empty one before it.
        double covered = 0, start = 0, end = -std::numeric_limits<double>::infinity();
        for (const auto& [a, b] : spans) {
            if (a > end) {
                if (end > start) covered += end - start;
                start = a;
                end = b;
            } else {
                end = std::max(end, b);
            }
        }
        if (end > start) covered += end - start;
        area += covered * (xs[k + 1] - xs[k]);
    }
    return area;
}

}  // namespace

// The override can lower the container's height but never raise it. The tolerance follows the
// largest side: 587 x 233 x 220 gives 0.000587.
TContainerGeometry::TContainerGeometry(const TCheckContainer& c, double overrideHeight)
    : length(c.depth),
      width(c.width),
      height(overrideHeight > 0 ? std::min(c.height, overrideHeight) : c.height),
      tol(1e-6 * std::max({c.depth, c.width, c.height, 0.0})),
      FCeiling(c.ceiling),
      FFloor(c.floor),
      FLostSpaces(c.lostSpaces),
      FOverrideHeight(overrideHeight),
      FFrontView(c.frontView) {
    // The sort has to be stable: two points at one coordinate form a step, and their given order
    // says which height is on the left and which on the right.
    const auto byCoord = [](const TCheckProfilePoint& a, const TCheckProfilePoint& b) { return a.coord < b.coord; };
    std::stable_sort(FCeiling.begin(), FCeiling.end(), byCoord);
    std::stable_sort(FFloor.begin(), FFloor.end(), byCoord);
}

// Gives the lowest height (for a ceiling) or the highest (for a floor) between a and b. The
// profile is straight between points, so looking at both ends and at the points between them is
// enough.
double TContainerGeometry::ProfileLimit(const std::vector<TCheckProfilePoint>& pts, double a, double b,
                                        bool lowest) const {
    // A profile that changes within the tolerance of a block's edge does not count against it.
    double lo = a + tol, hi = b - tol;
    // A stretch narrower than two tolerances would turn inside out, so it shrinks to its middle.
    if (lo > hi) lo = hi = (a + b) / 2;
    double v = ValueRight(pts, lo);
    const double w = ValueLeft(pts, hi);
    v = lowest ? std::min(v, w) : std::max(v, w);
    // Points exactly at lo or hi are left to the two readings above, which look inwards; the outer
    // side of a step there does not count.
    for (const TCheckProfilePoint& p : pts)
        if (p.coord > lo && p.coord < hi) v = lowest ? std::min(v, p.height) : std::max(v, p.height);
    return v;
}

// Returns every reason the box is not inside, joined by semicolons, or an empty string when it
// fits within the tolerance.
std::string TContainerGeometry::Outside(const TBox& box) const {
    std::string out;
    const auto add = [&](double excess, const std::string& what) {
        if (!(excess > tol)) return;
        out += (out.empty() ? "" : "; ") + what;
    };
    const auto along = [&](double lo, double hi, double side, const char* axis) {
        // Names just the larger of the two excesses: from -2 to 600 in a length of 587 is reported
        // as 13.
        add(std::max(-lo, hi - side), std::string("sticks out ") + CheckNum(std::max(-lo, hi - side)) + " along the " +
                                          axis + " (" + CheckNum(lo) + " .. " + CheckNum(hi) + " of " +
                                          CheckNum(side) + ")");
    };
    along(box.x0, box.x1, length, "length");
    along(box.y0, box.y1, width, "width");
    // Seen from the front, the profiles run across the width; otherwise they run along the length.
    const double a = FFrontView ? box.y0 : box.x0;
    const double b = FFrontView ? box.y1 : box.x1;
    if (FFloor.empty()) {
        add(-box.z0, "sticks out " + CheckNum(-box.z0) + " below the floor");
    } else {
        // The highest floor point under the box decides, since the box would have to sink into it.
        const double floor = ProfileLimit(FFloor, a, b, false);
        add(floor - box.z0, "sinks " + CheckNum(floor - box.z0) + " into the floor profile (bottom " +
                                CheckNum(box.z0) + ", floor " + CheckNum(floor) + ")");
    }
    double ceiling = height;
    if (!FCeiling.empty()) {
        // The profile replaces the plain height, which already had the override applied, so the
        // override must be applied again.
        ceiling = ProfileLimit(FCeiling, a, b, true);
        if (FOverrideHeight > 0) ceiling = std::min(ceiling, FOverrideHeight);
    }
    add(box.z1 - ceiling, "reaches " + CheckNum(box.z1 - ceiling) + " above the ceiling (top " + CheckNum(box.z1) +
                              ", ceiling " + CheckNum(ceiling) + ")");
    for (size_t k = 0; k < FLostSpaces.size(); ++k) {
        const TCheckSpace& s = FLostSpaces[k];
        // Each extent is negative when the two are apart on that axis. The smallest of the three
        // must exceed the tolerance, so a box merely touching a lost space passes.
        const double ex = std::min(box.x1, s.depthcrd + s.depth) - std::max(box.x0, s.depthcrd);
        const double ey = std::min(box.y1, s.widthcrd + s.width) - std::max(box.y0, s.widthcrd);
        const double ez = std::min(box.z1, s.heightcrd + s.height) - std::max(box.z0, s.heightcrd);
        add(std::min({ex, ey, ez}), "enters lost space " + std::to_string(k + 1) + " by " + CheckNum(ex) + " x " +
                                        CheckNum(ey) + " x " + CheckNum(ez));
    }
    return out;
}

// At a step the higher side counts, so a point on the edge may rest on it. Without a profile the
// floor lies at 0.
double TContainerGeometry::FloorHeightAt(double x, double y) const {
    if (FFloor.empty()) return 0;
    const double at = FFrontView ? y : x;
    return std::max(ValueLeft(FFloor, at), ValueRight(FFloor, at));
}

// Appends the parts of lost space tops that lie under r and between the heights low and high, as
// boxes without thickness. It does not clear out; the caller does that.
void TContainerGeometry::LostSpaceTops(const TBox& r, double low, double high, std::vector<TBox>& out) const {
    for (const TCheckSpace& s : FLostSpaces) {
        const double top = s.heightcrd + s.height;
        if (top < low || top > high) continue;
        const TBox c = {std::max(r.x0, s.depthcrd), std::max(r.y0, s.widthcrd), top,
                        std::min(r.x1, s.depthcrd + s.depth), std::min(r.y1, s.widthcrd + s.width), top};
        if (c.x1 - c.x0 > tol && c.y1 - c.y0 > tol) out.push_back(c);
    }
}

// The near edges do not carry and the far ones do, with tolerance: a space from 0 to 50 carries a
// point at 50 but not one at 0. The probe test for blocks follows the same rule.
bool TContainerGeometry::LostSpaceCarries(double x, double y, double low, double high) const {
    for (const TCheckSpace& s : FLostSpaces) {
        const double top = s.heightcrd + s.height;
        if (top >= low && top <= high && s.depthcrd < x && x <= s.depthcrd + s.depth + tol && s.widthcrd < y &&
            y <= s.widthcrd + s.width + tol)
            return true;
    }
    return false;
}

// Returns the stretches of a..b where the floor reaches the level, in rising order and with
// touching stretches joined.
std::vector<std::pair<double, double>> TContainerGeometry::FloorAtLeast(double a, double b, double level) const {
    std::vector<std::pair<double, double>> out;
    if (FFloor.empty() || !(b > a)) return out;
    std::vector<double> cuts = {a};
    // A step's second point is dropped here to avoid a segment of no length; both its heights are
    // still read, from the segments on either side.
    for (const TCheckProfilePoint& p : FFloor)
        if (p.coord > a && p.coord < b && p.coord > cuts.back()) cuts.push_back(p.coord);
    cuts.push_back(b);
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double s = cuts[k], t = cuts[k + 1];
        const double vs = ValueRight(FFloor, s), vt = ValueLeft(FFloor, t);
        double u = s, v = t;
        // Each segment is straight, so with both ends below the level nothing between them reaches
        // it.
        if (vs < level && vt < level) continue;
        // Moves the start to where the slope meets the level. A floor rising from 0 to 10 over
        // 0..100 reaches level 4 at 40. The ends differ in height here, so the division is sound.
        if (vs < level) u = s + (level - vs) / (vt - vs) * (t - s);
        if (vt < level) v = s + (level - vs) / (vt - vs) * (t - s);
        if (!out.empty() && u <= out.back().second)
            out.back().second = std::max(out.back().second, v);
        else
            out.emplace_back(u, v);
    }
    return out;
}

// Stores, for each cell, the indices of the pieces whose footprint reaches it, packed into one
// array by counting first and filling afterwards.
TFootprintGrid::TFootprintGrid(double length, double width, const std::vector<TPiece>& pieces, double slack)
    : FSlack(slack) {
    // About one cell per piece, square-ish.
    if (length > 0 && width > 0 && !pieces.empty()) {
        const double n = static_cast<double>(pieces.size());
        // For 100 pieces on 600 x 200 this gives 17 by 6 cells. The cap of 1024 bounds the memory
        // for large plans.
        FNx = static_cast<int32_t>(std::clamp(std::round(std::sqrt(n * length / width)), 1.0, 1024.0));
        FNy = static_cast<int32_t>(std::clamp(std::round(std::sqrt(n * width / length)), 1.0, 1024.0));
        FCellX = length / FNx;
        FCellY = width / FNy;
    }
    // One entry more than there are cells: counts are written one place ahead, so that after
    // summing, cell c owns the items from FStart[c] up to FStart[c + 1].
    FStart.assign(size_t(FNx) * FNy + 1, 0);
    for (const TPiece& p : pieces) {
        const auto r = Range(p.box);
        for (int32_t ix = r[0]; ix <= r[1]; ++ix)
            for (int32_t iy = r[2]; iy <= r[3]; ++iy) ++FStart[ix * FNy + iy + 1];
    }
    for (size_t c = 1; c < FStart.size(); ++c) FStart[c] += FStart[c - 1];
    FItems.resize(FStart.back());
    // Write positions are a copy, because the starts themselves must stay as they are.
    std::vector<int32_t> fill(FStart.begin(), FStart.end() - 1);
    for (size_t k = 0; k < pieces.size(); ++k) {
        // Must give the same cells as in the counting pass, or items would land in another cell's
        // slots.
        const auto r = Range(pieces[k].box);
        for (int32_t ix = r[0]; ix <= r[1]; ++ix)
            for (int32_t iy = r[2]; iy <= r[3]; ++iy) FItems[fill[ix * FNy + iy]++] = static_cast<int32_t>(k);
    }
}

// Returns first and last cell along x, then along y, both inclusive. The slack keeps a box out of
// cells it only touches: with cells of 10 and a slack of 0.001, the span 10..20 stays in cell 1.
std::array<int32_t, 4> TFootprintGrid::Range(const TBox& box) const {
    const auto cells = [](double lo, double hi, double slack, double size, int32_t n) {
        double a = lo + slack, b = hi - slack;
        if (a > b) a = b = (lo + hi) / 2;
        // Clamped as doubles: a block far outside must not overflow the integer cell index.
        const double top = n - 1;
        return std::pair<int32_t, int32_t>(static_cast<int32_t>(std::clamp(std::floor(a / size), 0.0, top)),
                                           static_cast<int32_t>(std::clamp(std::floor(b / size), 0.0, top)));
    };
    const auto [x0, x1] = cells(box.x0, box.x1, FSlack, FCellX, FNx);
    const auto [y0, y1] = cells(box.y0, box.y1, FSlack, FCellY, FNy);
    return {x0, x1, y0, y1};
}

// Reports each pair of blocks once, however many of their pieces meet; the extents are those of
// the first pair of pieces found.
std::vector<TOverlap> FindOverlaps(const std::vector<TPiece>& pieces, const TFootprintGrid& grid, double tol) {
    std::vector<TOverlap> out;
    std::set<std::pair<int32_t, int32_t>> found;
    // Holds the last k that visited each piece. A piece listed in several cells is thus handled
    // once per round, without clearing the array in between.
    std::vector<int32_t> seen(pieces.size(), -1);
    for (size_t k = 0; k < pieces.size(); ++k) {
        const TPiece& p = pieces[k];
        grid.ForEachNear(p.box, [&](int32_t q) {
            if (size_t(q) <= k || seen[q] == int32_t(k)) return;
            seen[q] = static_cast<int32_t>(k);
            const TPiece& o = pieces[q];
            if (o.block == p.block) return;
            const double ex = std::min(p.box.x1, o.box.x1) - std::max(p.box.x0, o.box.x0);
            const double ey = std::min(p.box.y1, o.box.y1) - std::max(p.box.y0, o.box.y0);
            const double ez = std::min(p.box.z1, o.box.z1) - std::max(p.box.z0, o.box.z0);
            if (!(ex > tol && ey > tol && ez > tol)) return;
            // Smaller block index first, so that 2 with 5 and 5 with 2 are the same pair.
            const auto pair = std::minmax(p.block, o.block);
            if (found.insert(pair).second) out.push_back({pair.first, pair.second, {ex, ey, ez}});
        });
    }
    // Makes the report's order independent of the order of pieces and cells.
    std::sort(out.begin(), out.end(),
              [](const TOverlap& a, const TOverlap& b) { return a.a != b.a ? a.a < b.a : a.b < b.b; });
    return out;
}

// The height gap allowed under a bottom at z, growing or shrinking evenly from floor to top. With
// bottom 0, top 10 and height 200, z = 50 allows 2.5.
double TSupportStep::At(double z) const noexcept {
    if (top == bottom || !(height > 0)) return bottom;
    return bottom + (top - bottom) * std::clamp(z / height, 0.0, 1.0);
}

// Adds up carried area and bottom area over each block's pieces and divides at the end, so larger
// pieces weigh more. Every piece's block index must be below blocks.
std::vector<double> SupportShares(const std::vector<TPiece>& pieces, const TFootprintGrid& grid,
                                  const TContainerGeometry& g, const TSupportStep& step, size_t blocks) {
    std::vector<double> supported(blocks, 0), area(blocks, 0);
    std::vector<int32_t> seen(pieces.size(), -1);
    std::vector<TRect> rects;
    std::vector<TBox> tops;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const TBox& b = pieces[k].box;
        const double a = (b.x1 - b.x0) * (b.y1 - b.y0);
        if (!(a > 0)) continue;
        area[pieces[k].block] += a;
        const double diff = step.At(b.z0);
        // Near enough to a flat floor the whole face is carried, and no other piece needs looking
        // at.
        if (!g.HasFloorProfile() && b.z0 <= diff + g.tol) {
            supported[pieces[k].block] += a;
            continue;
        }
        rects.clear();
        if (g.HasFloorProfile()) {
            const bool front = g.FrontView();
            for (const auto& [u, v] : g.FloorAtLeast(front ? b.y0 : b.x0, front ? b.y1 : b.x1, b.z0 - diff - g.tol))
                rects.push_back(front ? TRect{b.x0, u, b.x1, v} : TRect{u, b.y0, v, b.y1});
        }
        tops.clear();
        g.LostSpaceTops(b, b.z0 - diff - g.tol, b.z0 + g.tol, tops);
        for (const TBox& t : tops) rects.push_back(TRect{t.x0, t.y0, t.x1, t.y1});
        grid.ForEachNear(b, [&](int32_t q) {
            if (seen[q] == int32_t(k)) return;
            seen[q] = static_cast<int32_t>(k);
            const TPiece& o = pieces[q];
            // Pieces of the same block do not carry one another.
            if (o.block == pieces[k].block) return;
            // With a bottom at 100 and an allowed gap of 2, tops from 98 to 100 carry, give or
            // take the tolerance.
            if (o.box.z1 > b.z0 + g.tol || o.box.z1 < b.z0 - diff - g.tol) return;
            const TRect r = {std::max(b.x0, o.box.x0), std::max(b.y0, o.box.y0), std::min(b.x1, o.box.x1),
                             std::min(b.y1, o.box.y1)};
            if (r.x1 - r.x0 > g.tol && r.y1 - r.y0 > g.tol) rects.push_back(r);
        });
        // Floor stretches, lost spaces and blocks may lie over each other here, so their areas
        // must be united and not summed.
        supported[pieces[k].block] += UnionArea(rects);
    }
    // A block without any bottom area keeps the full share and so does not show up as unsupported.
    std::vector<double> share(blocks, 1.0);
    for (size_t i = 0; i < blocks; ++i)
        if (area[i] > 0) share[i] = std::min(1.0, supported[i] / area[i]);
    return share;
}

// Returns the first unit with a probe point that nothing carries, or nothing if all tested units
// pass. The index self keeps the block from counting as its own support.
std::optional<TUncarriedProbe> UncarriedProbe(const TCheckBlock& b, int32_t self, const TProbeRule& rule,
                                              const std::vector<TPiece>& pieces, const TFootprintGrid& grid,
                                              const TContainerGeometry& g, const TSupportStep& step,
                                              const std::function<bool(double, double)>& carriedOtherwise) {
    const double z = b.heightcoord;
    const double lowest = z - step.At(z) - g.tol;
    const auto carried = [&](double x, double y) {
        // Without a floor profile the floor height is 0, so a block within the allowed gap of the
        // floor passes here.
        if (g.FloorHeightAt(x, y) >= lowest || g.LostSpaceCarries(x, y, lowest, z + g.tol)) return true;
        bool found = false;
        // Widened by the tolerance: a supporter whose front or right edge is the point still shows.
        const TBox near = {x - g.tol, y - g.tol, z, x + g.tol, y + g.tol, z};
        grid.ForEachNear(near, [&](int32_t q) {
            const TPiece& o = pieces[q];
            if (found || o.block == self || o.box.z1 > z + g.tol || o.box.z1 < lowest) return;
            found = o.box.x0 < x && x <= o.box.x1 + g.tol && o.box.y0 < y && y <= o.box.y1 + g.tol;
        });
        return found;
    };
    // Distance of the probe from the unit's corner. With factor 0.25 and an overhang of 10, a side
    // of 60 gives max(15, 50) = 50, and one of 12 gives max(3, 2) = 3.
    const auto inset = [&](double e) { return std::max(rule.factor * e, e - rule.maxOverhang); };
    const double il = inset(b.unitlength), iw = inset(b.unitwidth);
    const auto unit = [&](int32_t d, int32_t w) -> std::optional<TUncarriedProbe> {
        const double ux = b.depthcoord + d * (b.unitlength + b.lengthspread);
        const double uy = b.widthcoord + w * (b.unitwidth + b.widthspread);
        std::optional<TUncarriedProbe> miss;
        // The second probe mirrors the first through the unit's centre and is tried only if the
        // first is carried.
        if (!carried(ux + il, uy + iw))
            miss = TUncarriedProbe{ux, uy, ux + il, uy + iw};
        else if (rule.twoProbes && !carried(ux + b.unitlength - il, uy + b.unitwidth - iw))
            miss = TUncarriedProbe{ux, uy, ux + b.unitlength - il, uy + b.unitwidth - iw};
        // The caller's own test is asked only after a miss, and gets the unit's corner, not the
        // probe point.
        if (miss && carriedOtherwise && carriedOtherwise(ux, uy)) return std::nullopt;
        return miss;
    };
    if (b.numdeep < 1 || b.numwide < 1) return std::nullopt;
    // Every unit while the block is cut into columns as well; a larger one by its corner units.
    if (int64_t{b.numdeep} * b.numwide > 100000) {
        // With a single row or column some corners coincide and are merely tested twice.
        for (const auto& [d, w] : {std::pair{0, 0}, std::pair{b.numdeep - 1, 0}, std::pair{0, b.numwide - 1},
                                   std::pair{b.numdeep - 1, b.numwide - 1}})
            if (auto miss = unit(d, w)) return miss;
        return std::nullopt;
    }
    for (int32_t d = 0; d < b.numdeep; ++d)
        for (int32_t w = 0; w < b.numwide; ++w)
            if (auto miss = unit(d, w)) return miss;
    return std::nullopt;
}

}  // namespace trv
