// What one-high units left need of a package, for both engines' candidate scores.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/numbers.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"
#include "packing/package_info.hpp"
#include "packing/space_data.hpp"

namespace trv {

// A one-high package on the floor that leaves too little of the space's floor for one unit of
// another kind of its stop still left, where nothing placed in the space carries and those units
// would all have stood on the floor it takes: a one-high unit carries nothing, so they stand only
// on the floor, and with them goes the carrier a one-high unit left could stand on (two one-high
// rolls side by side across a truck two rolls wide left the third, which could carry one of them,
// no place). Where those units cover more floor than was left, they stand on one another anyway.
// `remaining(box)` counts a type's units still to load; `atFloor(z)` says a bottom is the floor's.
template <class Candidate, class Blocks, class Remaining, class AtFloor>
bool TakesLastFloor(const tPackageInfo& package, const Candidate& candidate, const tSpaceData& sp,
                    const tBData& boxData, const Blocks& blocks, Remaining remaining, AtFloor atFloor) noexcept {
    const tConfigInfo& cfg = *package.config;
    const tBoxInfo& box = *package.box;
    if (cfg.maxStack != 1 || !atFloor(candidate.bottom())) return false;
    double need = -1;    // the smallest footprint of a unit of another kind left that the space takes
    double needAll = 0;  // the floor all such units left would cover
    for (const auto& yp : boxData.boxes) {
        const tBoxInfo& Y = *yp;
        const int32_t n = remaining(Y);
        if (&Y == &box || Y.sequence != box.sequence || n < 1) continue;
        double smallest = -1;
        for (const auto& dp : Y.configs) {
            const tConfigInfo& D = *dp;
            if (TolGreater(D.length, sp.length) || TolGreater(D.width, sp.width) || TolGreater(D.height, sp.height))
                continue;
            const double f = D.length * D.width;
            if (smallest < 0 || f < smallest) smallest = f;
        }
        if (smallest < 0) continue;
        if (need < 0 || smallest < need) need = smallest;
        needAll += n * smallest;
    }
    if (need < 0) return false;
    const double taken = std::max(candidate.TopviewOverlapArea(sp), 0.0);
    double left = sp.length * sp.width - taken;
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const auto& b = *blocks[i];
        const double shared = std::max(b.TopviewOverlapArea(sp), 0.0);
        if (!TolGreater(shared, 0)) continue;
        if (b.config == nullptr || b.config->maxStack != 1) return false;
        if (atFloor(b.bottom())) left -= shared;
    }
    return TolLess(left, need) && TolLessEqual(needAll, left + taken);
}

// The floor of the space that the floor blocks there and a candidate (where it stands on the floor)
// leave free; the whole floor where a one-high unit stands on it: the one-high goods then take
// tops in any case.
template <class Candidate, class Blocks, class AtFloor>
double FloorLeftBeside(const Candidate& candidate, const tSpaceData& sp, const Blocks& blocks, AtFloor atFloor) noexcept {
    const double floor = sp.length * sp.width;
    double left = floor;
    if (atFloor(candidate.bottom())) left -= std::max(candidate.TopviewOverlapArea(sp), 0.0);
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const auto& b = *blocks[i];
        if (!atFloor(b.bottom())) continue;
        const double shared = std::max(b.TopviewOverlapArea(sp), 0.0);
        if (!TolGreater(shared, 0)) continue;
        if (b.config == nullptr || b.config->maxStack == 1) return floor;
        left -= shared;
    }
    return left;
}

// A package whose top leaves less height (`freeTop`) than a unit of a one-high type left of its stop
// needs, where one unit lower it would leave enough and that unit may stand on it: the height
// terms favour filling the space to the roof, but one-high units stand only on the floor or on
// other goods, so filling the height with the carriers themselves (two on one where one, a
// one-high unit and the next carrier hold all) leaves them out once the floor is taken. Only units
// of the same stop count: another stop's go elsewhere in the load. `carried(Y, D)` may refuse a
// one-high configuration on further grounds of the caller's. Where the space's floor is taken by
// carriers (what `floorLeft()` leaves of it is smaller than such a unit's footprint, as
// `FloorLeftBeside` counts), any lower stack of the package that leaves the unit room counts, not
// only one unit lower: cartons stacked five high over the last floor, or raised to 40 under the
// roof on the carton block that covered it, left a unit 100 high neither floor nor top, where
// three high under it holds all.
template <class Remaining, class Carried, class FloorLeft>
bool ClosesOneHighTop(const tPackageInfo& package, double freeTop, const tBData& boxData, Remaining remaining,
                      Carried carried, FloorLeft floorLeft) noexcept {
    const tConfigInfo& cfg = *package.config;
    const tBoxInfo& box = *package.box;
    if (cfg.maxStack == 1 || cfg.TopOnly()) return false;
    const double lowerTop = freeTop + cfg.height;
    const double lowestTop = freeTop + std::max(package.nh - 1, 1) * cfg.height;
    double left = -1;  // not asked yet
    for (const auto& yp : boxData.boxes) {
        const tBoxInfo& Y = *yp;
        if (&Y == &box || Y.sequence != box.sequence || remaining(Y) < 1) continue;
        for (const auto& dp : Y.configs) {
            const tConfigInfo& D = *dp;
            if (D.maxStack != 1 || !TolLess(freeTop, D.height) || TolLess(lowestTop, D.height)) continue;
            if (D.BottomOnly() || !boxData.CanStackOn(D.stackCode, cfg.stackCode, Y.sequence, box.sequence)) continue;
            if (!TolLessEqual(D.stackWeight, cfg.maxSupportedWeight) || !cfg.TopTypeAccepts(D)) continue;
            if (TolLess(lowerTop, D.height)) {
                if (left < 0) left = std::max(floorLeft(), 0.0);
                if (!TolLess(left, D.length * D.width)) continue;
            }
            if (carried(Y, D)) return true;
        }
    }
    return false;
}

}  // namespace trv
