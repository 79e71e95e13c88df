// What the pallets after this one can still carry of the goods a build leaves, for both engines'
// searches: a pallet judged by its own fill alone took the carriers that later goods need (or
// left more goods of a stacking limit than the later pallets have columns for), and those goods
// were left off.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/geometry_basics.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"
#include "packing/container_info.hpp"

namespace trv {

// The floor and height of one later pallet, how many follow this one, and the volume the load
// still leaves free on this pallet.
struct tLaterPallets {
    double length = 0;
    double width = 0;
    double height = 0;
    int32_t following = 0;
    double freeVolume = 0;
};

// The most units of `box` one column of a pallet `height` high can hold by the stacking limits of
// its configurations (the lowest unit of the type in a column carries every unit of it above),
// or -1 where only the height bounds the column: such goods make no claim.
inline int32_t LimitedColumnUnits(const tBoxInfo& box, double height) noexcept {
    double lowest = 0;
    double weight = -1;
    double supported = -1;  // the most a unit carries; -1: some configuration carries any weight
    int32_t stack = 0;
    bool unlimited = false;
    for (const auto& cp : box.configs) {
        const tConfigInfo& c = *cp;
        if (c.units != 1 || !(c.height > 0)) continue;
        lowest = lowest > 0 ? std::min(lowest, c.height) : c.height;
        if (c.stackWeight > 0) weight = weight < 0 ? c.stackWeight : std::min(weight, c.stackWeight);
        if (!c.HasMaxSupportedWeight())
            unlimited = true;
        else
            supported = std::max(supported, c.maxSupportedWeight);
        stack = std::max(stack, c.maxStack);
    }
    if (!(lowest > 0)) return -1;
    const double tall = std::floor(height / lowest + 1e-9);
    double cap = stack > 0 ? static_cast<double>(stack) : tall;
    if (!unlimited && weight > 0) cap = std::min(cap, std::floor(supported / weight + 1e-9) + 1);
    return cap < tall ? static_cast<int32_t>(std::max(cap, 1.0)) : -1;
}

// The smallest footprint of one unit of `box` (0 without a configuration of one unit), and in
// `volume` the smallest room one unit takes.
inline double SmallestUnitFootprint(const tBoxInfo& box, double& volume) noexcept {
    double a = 0;
    volume = 0;
    for (const auto& cp : box.configs) {
        const tConfigInfo& c = *cp;
        if (c.units != 1) continue;
        const double f = c.length * c.width;
        if (f > 0 && (a == 0 || f < a)) a = f;
        const double v = f * c.height;
        if (v > 0 && (volume == 0 || v < volume)) volume = v;
    }
    return a;
}

// Units of the goods a build leaves that the pallets after it surely cannot carry: for each box
// type whose stacking limit (`maxstack`, or the weight its units carry of their own kind) holds a
// column below the pallet's height, the units left (`left(box)`) beyond the pallets' columns
// (floor over the unit's smallest footprint) times the units a column holds, and beyond what the
// room still free on this pallet could take (its free volume over the unit's): a load that a
// later zone still builds on is not judged short by what that zone may add. Goods without such a
// limit count nothing, so their loads are judged as before. The figure is a bound: a load
// whose goods left pass it may still leave some off, one that fails it leaves at least that many.
// No allocation.
template <class Boxes, class Left>
int32_t LaterPalletShortfall(const Boxes& boxes, Left left, const tLaterPallets& later) noexcept {
    if (later.following < 1 || !(later.length > 0) || !(later.width > 0) || !(later.height > 0)) return 0;
    int64_t shortfall = 0;
    for (const auto& bp : boxes) {
        const tBoxInfo& box = *bp;
        const int32_t n = left(box);
        if (n < 1) continue;
        const int32_t column = LimitedColumnUnits(box, later.height);
        if (column < 1) continue;
        double unit = 0;
        const double foot = SmallestUnitFootprint(box, unit);
        if (!(foot > 0) || !(unit > 0)) continue;
        const double columns = std::floor(later.length * later.width / foot + 1e-9);
        const double here = std::min(columns * column, std::floor(std::max(later.freeVolume, 0.0) / unit + 1e-9));
        const double room = columns * column * later.following + here;
        if (room < n) shortfall += n - static_cast<int64_t>(room);
    }
    return static_cast<int32_t>(std::min<int64_t>(shortfall, INT32_MAX));
}

// How a candidate of `unitsC` units and `volumeC` whose goods left the later pallets surely
// cannot carry `shortC` units ranks against the best (`unitsB`, `volumeB`, `shortB`): 1 take the
// candidate, -1 keep the best, 0 the fill decides as before. A load ranks first by the units it
// holds less its shortfall, where its shortfall is the smaller, and only against a load about as
// full (neither under 0.9 of the other's volume): a load that gives up more units than it spares
// the later pallets, or much of its volume, gains nothing sure by it.
inline int32_t LaterPalletRank(int32_t unitsC, double volumeC, int32_t shortC, int32_t unitsB, double volumeB,
                               int32_t shortB) noexcept {
    const int64_t reachC = static_cast<int64_t>(unitsC) - shortC;
    const int64_t reachB = static_cast<int64_t>(unitsB) - shortB;
    if (shortC < shortB && reachC > reachB && TolGreaterEqual(volumeC, 0.9 * volumeB)) return 1;
    if (shortC > shortB && reachC < reachB && TolGreaterEqual(volumeB, 0.9 * volumeC)) return -1;
    return 0;
}

// The shortfall of a load on pallet `K`, asked only where the pallets that follow are of this one
// type (others offered may differ); `left(box)` gives the units of a type the load leaves.
template <class Boxes, class Left>
int32_t LaterShortfallOnPallet(const TContainerInfo* K, int32_t containersAvailable, double loadedVolume,
                               const Boxes& boxes, Left left) noexcept {
    if (K == nullptr || !K->isPallet || K->availableCount < 2 || containersAvailable != K->availableCount) return 0;
    const tLaterPallets later{K->length, K->width, K->origHeight, K->availableCount - 1,
                              K->length * K->width * K->origHeight - loadedVolume};
    return LaterPalletShortfall(boxes, left, later);
}

}  // namespace trv
