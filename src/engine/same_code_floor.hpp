// Floor kept for the codes of a container that stacks only the same code. There a unit stands on
// the floor or on its own code, so a code with nothing on the floor yet has no place but the floor
// left: a block of another code spread over it (two wide where one column takes all its units)
// left every unit of that code out. Both engines ask this before a package goes onto the floor.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/space_data.hpp"

namespace trv {

// The least floor that n units of b take as whole columns in a space height high, and the code of
// the configuration that takes it; 0 where no configuration stands in that height.
inline double ColumnsFloor(const tBoxInfo& b, int32_t n, double height, int32_t& code) noexcept {
    double best = 0;
    for (const auto& cp : b.configs) {
        const tConfigInfo& c = *cp;
        if (!(c.height > 0) || c.units < 1 || TolGreater(c.height, height)) continue;
        const int64_t m = std::min<int64_t>(c.maxStack, Trunc64(height / c.height + 1e-9));
        if (m < 1) continue;
        const double columns = std::ceil(static_cast<double>(n) / static_cast<double>(c.units * m));
        const double area = columns * c.length * c.width;
        if (best == 0 || area < best) {
            best = area;
            code = c.stackCode;
        }
    }
    return best;
}

// Whether a package of code covering area of the floor keeps room for the columns of every other
// code with nothing on the floor yet. Only where the floor (floorArea, free of it freeFloor) holds
// the columns of every code's target together: where it does not, the units left out are the
// search's choice, as without the rule. target(b), left(b): units of b the load is to take and has
// still to place; onFloor(code): some unit of that code stands on the floor.
template <class TTarget, class TLeft, class TOnFloor>
bool SameCodeFloorKept(const tBData& bd, int32_t code, double area, double floorArea, double freeFloor, double height,
                       TTarget target, TLeft left, TOnFloor onFloor) {
    if (!bd.stackSameCodeOnly) return true;
    double all = 0;
    for (const tBoxInfo* b : bd.activeBoxes) {
        const int32_t t = target(*b);
        int32_t c = -1;
        if (t >= 1) all += ColumnsFloor(*b, t, height, c);
    }
    if (TolGreater(all, floorArea)) return true;
    // Only now the walk over the placed blocks per code: a load whose floor cannot hold every
    // code's columns (most loads of many types) never pays for it.
    double others = 0;
    for (const tBoxInfo* b : bd.activeBoxes) {
        const int32_t n = left(*b);
        if (n < 1) continue;
        int32_t c = -1;
        const double need = ColumnsFloor(*b, n, height, c);
        if (c != code && need > 0 && !onFloor(c)) others += need;
    }
    return !(others > 0) || TolLessEqual(others + area, freeFloor);
}

// The test for a candidate of configuration cfg in a load space over the placed blocks (pointers
// or owning pointers with box, config and position): only a candidate on the floor of a space that
// starts on the container's floor, outside layer loading, is asked.
template <class TBlocks, class TTarget, class TLeft>
bool SameCodeFloorKeptIn(const tBData& bd, const TBlocks& blocks, const tSpaceData& space, const tConfigInfo& cfg,
                         const T3DBaseSpace& candidate, TTarget target, TLeft left) {
    if (!bd.stackSameCodeOnly || space.layerLoading || !TolEqual(space.bottom(), 0) ||
        !TolEqual(candidate.bottom(), space.bottom())) {
        return true;
    }
    const auto floorPart = [&](const T3DBaseSpace& b) {
        const double l = std::min(b.crd.lcoord + b.length, space.crd.lcoord + space.length) -
                         std::max(b.crd.lcoord, space.crd.lcoord);
        const double w = std::min(b.crd.wcoord + b.width, space.crd.wcoord + space.width) -
                         std::max(b.crd.wcoord, space.crd.wcoord);
        return l > 0 && w > 0 ? l * w : 0.0;
    };
    const double floorArea = space.length * space.width;
    double freeFloor = floorArea;
    for (const auto& b : blocks) {
        if (TolEqual(b->bottom(), space.bottom())) freeFloor -= floorPart(*b);
    }
    const auto onFloor = [&](int32_t code) {
        for (const auto& b : blocks) {
            if (b->config != nullptr && b->config->stackCode == code && TolEqual(b->bottom(), space.bottom()) &&
                floorPart(*b) > 0) {
                return true;
            }
        }
        return false;
    };
    return SameCodeFloorKept(bd, cfg.stackCode, floorPart(candidate), floorArea, freeFloor, space.height, target,
                             left, onFloor);
}

}  // namespace trv
