// Measures and orders of a load that both engines' construction share, on the plain values both
// block records carry: fill against a container's capacities, the minimum-fill test, the centre
// of gravity, the two loading-order keys every sort starts from, the floor test of a load space,
// and re-binding a block's box and configuration to another thread's box data.
#pragma once

#include <cstdint>

#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv {

class TContainerInfo;
class tBData;
class tBoxInfo;
class tConfigInfo;
class tSpaceData;

// volume (weight) / the container's capacity; a capacity of 0 gives 0, never inf or NaN.
double LoadVolumeFraction(const TContainerInfo& container, double volume) noexcept;
double BoxGivenWeight(const tBoxInfo& box) noexcept;
double LoadWeightFraction(const TContainerInfo& container, double weight) noexcept;
// a x volume / volume capacity + (1 - a) x weight / weight capacity, each 0 without a capacity.
double LoadMixedFillFraction(const TContainerInfo& container, double a, double weight, double volume) noexcept;
// The minimum fill by volume or else by weight, and the minimum volume and weight to load.
bool LoadMinimumsReached(const TContainerInfo& container, double volume, double weight) noexcept;

// What a running search shows as its weight figure: the units' given weights in per cent of the
// container's given capacity, as the result's utilisation reads (the search may weigh units by
// count and lift the capacity when weight binds nowhere). Block is either engine's block record.
double GivenWeightCapacity(const TContainerInfo& container) noexcept;
template <class Blocks>
double ProgressWeightPercent(const TContainerInfo& container, const Blocks& blocks) noexcept {
    double weight = 0;
    for (const auto& b : blocks)
        if (b->box != nullptr) weight += b->NumBoxes() * BoxGivenWeight(*b->box);
    const double capacity = GivenWeightCapacity(container);
    return capacity > 0 ? weight / capacity * 100 : 0;
}

// Centre of gravity of blocks weighted by their weight; (0, 0, 0) when the total weight is within
// 1e-5 of 0. Units were enlarged by the spacings when placed: half a spacing is taken back off the
// length and the width. Block is any space with a `weight`.
struct tCentre {
    double length = 0;
    double width = 0;
    double height = 0;
};
void TakeBackSpacing(const TContainerInfo& container, double totalWeight, tCentre& sums) noexcept;
template <class Blocks>
tCentre CentreOfGravity(const Blocks& blocks, double totalWeight, const TContainerInfo& container) noexcept {
    tCentre c;
    if (TolEqual(totalWeight, 0)) return c;
    for (const auto& b : blocks) {
        c.length += (b->crd.lcoord + b->length / 2) * b->weight;
        c.width += (b->crd.wcoord + b->width / 2) * b->weight;
        c.height += (b->crd.hcoord + b->height / 2) * b->weight;
    }
    TakeBackSpacing(container, totalWeight, c);
    return c;
}

// Bottom-up order for stability: 1 when a must come after b. Support first, then bottom, left
// and back (tolerant); never 0.
int32_t CompareBySupport(const T3DBaseSpace& a, const T3DBaseSpace& b) noexcept;

// The keys of a block that order it by zone, fixed flag and batch.
struct tZoneBatchKey {
    int32_t zone = 0;
    bool fixed = false;
    int32_t batch = 0;
};
// Zone, then fixed boxes first, then batch: 1, -1 or 0.
int32_t CompareZoneBatch(const tZoneBatchKey& a, const tZoneBatchKey& b) noexcept;

// The floor of a load: height 0, or the bottom of a load space that stands on a floor of its own.
bool IsFloorLevel(const tSpaceData& space, double h) noexcept;

// The box and configuration of another thread's box data that stand for box and config: the box
// of the same index and its equivalent configuration (a part block's base configuration maps to the
// target box's). Throws std::logic_error when there is none: a block left pointing at nothing, or
// at the source thread's data, would corrupt that thread.
void RebindToBoxData(tBoxInfo*& box, const tConfigInfo*& config, const tBData& boxData);

}  // namespace trv
