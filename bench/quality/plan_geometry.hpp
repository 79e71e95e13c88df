// Geometry of the plan check: a container with its profiles and lost spaces, a grid over its floor
// that finds the blocks near a block without testing all pairs, overlaps and support shares.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quality/check_documents.hpp"

namespace trv {

// Compact number text for messages ("%.6g").
std::string CheckNum(double v);

// An axis-aligned box: x along the length, y across the width, z up.
struct TBox {
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
};

// One solid part of a block: the whole block, or one column of units of a block whose units stand
// apart.
struct TPiece {
    int32_t block = 0;  // index into the result's blocks
    TBox box;
};

class TContainerGeometry {
public:
    TContainerGeometry() = default;
    // overrideHeight: a lower height the job gives the container; 0 when none.
    TContainerGeometry(const TCheckContainer& c, double overrideHeight);

    // Empty when box lies inside; otherwise the worst way it leaves the usable space.
    std::string Outside(const TBox& box) const;
    // Intervals of [a, b] along the profile's axis where the floor profile reaches level or higher.
    std::vector<std::pair<double, double>> FloorAtLeast(double a, double b, double level) const;
    // Floor height at a point: the higher side of a step that lies on it; 0 without a floor profile.
    double FloorHeightAt(double x, double y) const;
    bool HasFloorProfile() const noexcept { return !FFloor.empty(); }
    // Lost spaces carry what stands on their tops, as the engines stand units on a step or an arch.
    // The parts of rectangle r whose lost-space top lies in [low, high].
    void LostSpaceTops(const TBox& r, double low, double high, std::vector<TBox>& out) const;
    // A lost space's top in [low, high] holds the point (x, y), back and left edges excluded, front
    // and right edges included (the rule of block tops).
    bool LostSpaceCarries(double x, double y, double low, double high) const;
    bool FrontView() const noexcept { return FFrontView; }

    double length = 0, width = 0, height = 0;
    double tol = 1e-6;  // 1e-6 of the largest side

private:
    double ProfileLimit(const std::vector<TCheckProfilePoint>& pts, double a, double b, bool lowest) const;

    std::vector<TCheckProfilePoint> FCeiling, FFloor;  // sorted along the axis, stable
    std::vector<TCheckSpace> FLostSpaces;
    double FOverrideHeight = 0;
    bool FFrontView = false;
};

// Pieces bucketed by the floor cells their footprints cover.
class TFootprintGrid {
public:
    // slack: footprints are shrunk by this much, so pieces that only touch rarely share a cell.
    TFootprintGrid(double length, double width, const std::vector<TPiece>& pieces, double slack);

    // Calls f(piece index) for every piece sharing a cell with box; a piece may come more than once.
    template <class F>
    void ForEachNear(const TBox& box, F&& f) const {
        const std::array<int32_t, 4> r = Range(box);
        for (int32_t ix = r[0]; ix <= r[1]; ++ix)
            for (int32_t iy = r[2]; iy <= r[3]; ++iy) {
                const int32_t cell = ix * FNy + iy;
                for (int32_t k = FStart[cell]; k < FStart[cell + 1]; ++k) f(FItems[k]);
            }
    }

private:
    std::array<int32_t, 4> Range(const TBox& box) const;  // ix0, ix1, iy0, iy1

    int32_t FNx = 1, FNy = 1;
    double FCellX = 1, FCellY = 1, FSlack = 0;
    std::vector<int32_t> FStart;  // per cell, into FItems; one more entry than cells
    std::vector<int32_t> FItems;  // piece indexes
};

struct TOverlap {
    int32_t a = 0, b = 0;              // blocks, a < b
    std::array<double, 3> extent{};    // shared length, width, height
};

// Every pair of blocks whose pieces share more than tol along all three axes, once per pair.
std::vector<TOverlap> FindOverlaps(const std::vector<TPiece>& pieces, const TFootprintGrid& grid, double tol);

// How far below a block's bottom a top may lie and still carry it: `bottom` at the floor, growing
// linearly to `top` at the container's full height.
struct TSupportStep {
    double bottom = 0, top = 0, height = 0;
    double At(double z) const noexcept;
};

// Per block (indexed like the result's blocks; blocks without pieces stay 1): the share of its
// bottom face resting on the floor, on the floor profile or on tops of other blocks that lie within
// the allowed step below it.
std::vector<double> SupportShares(const std::vector<TPiece>& pieces, const TFootprintGrid& grid,
                                  const TContainerGeometry& g, const TSupportStep& step, size_t blocks);

// The rule a raised unit is placed by: two diagonal points of its bottom must each rest on something
// (the floor, the floor profile or a top within the allowed step below). The points lie `inset`
// into the unit from its back-left corner and from its front-right corner, where the inset along
// a side e is max(factor x e, e - maxOverhang); with one probe only the first is asked for.
struct TProbeRule {
    double factor = 0.75;
    double maxOverhang = 9999999;
    bool twoProbes = true;
};

struct TUncarriedProbe {
    double unitX = 0, unitY = 0;  // the unit's back-left corner
    double x = 0, y = 0;          // the probe point nothing carries
};

// The first probe point of the bottom units of block b that nothing carries; none when every one
// is carried. A point on a supporter's back or left edge is not on it, one on its front or right
// edge is (within the tolerance). A unit that `carriedOtherwise` (its back-left corner) names is
// not probed: a pattern carries it.
std::optional<TUncarriedProbe> UncarriedProbe(const TCheckBlock& b, int32_t self, const TProbeRule& rule,
                                              const std::vector<TPiece>& pieces, const TFootprintGrid& grid,
                                              const TContainerGeometry& g, const TSupportStep& step,
                                              const std::function<bool(double, double)>& carriedOtherwise = {});

}  // namespace trv
