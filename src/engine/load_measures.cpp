/*
 * Turns volumes, weights and spaces into the fractions, tests and orderings that a load
 * construction asks for. The functions keep no state: TakeBackSpacing and RebindToBoxData write
 * through their reference arguments, the others return a value. TakeBackSpacing is the second half
 * of CentreOfGravity, which sums up weighted midpoints and leaves the division to it. The
 * orderings go from key to key, a later one counting only when those before it tie.
 */
#include "engine/load_measures.hpp"

#include <stdexcept>
#include <string>

#include "foundation/numbers.hpp"
#include "foundation/spatial_relations.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/space_data.hpp"

namespace trv {

double LoadVolumeFraction(const TContainerInfo& container, double volume) noexcept {
    return SafeDiv(volume, container.VolumeCapacity(), 0);
}

double BoxGivenWeight(const tBoxInfo& box) noexcept { return box.givenWeight; }

double GivenWeightCapacity(const TContainerInfo& container) noexcept { return container.givenWeightCapacity; }

double LoadWeightFraction(const TContainerInfo& container, double weight) noexcept {
    return SafeDiv(weight, container.weightCapacity, 0);
}

double LoadMixedFillFraction(const TContainerInfo& container, double a, double weight, double volume) noexcept {
    // With a = 0.5, half the volume and a fifth of the weight capacity give 0.25 + 0.1 = 0.35. A
    // term without a capacity drops out and the other is not scaled up for it.
    return SafeDiv(a * volume, container.VolumeCapacity(), 0) + SafeDiv((1 - a) * weight, container.weightCapacity, 0);
}

bool LoadMinimumsReached(const TContainerInfo& container, double volume, double weight) noexcept {
    const double minFill = container.minFillFraction;
    // One fraction is enough: at a minimum of 0.8, a load at 0.5 by volume and 0.85 by weight
    // passes. The two absolute minimums below must both hold as well.
    const bool fill = TolGreaterEqual(LoadVolumeFraction(container, volume), minFill) ||
                      TolGreaterEqual(LoadWeightFraction(container, weight), minFill);
    return fill && TolGreaterEqual(volume, container.minVolumeToLoad) &&
           TolGreaterEqual(weight, container.minWeightToLoad);
}

void TakeBackSpacing(const TContainerInfo& container, double totalWeight, tCentre& sums) noexcept {
    // totalWeight must not be 0; CentreOfGravity returns before the call in that case. A sum of
    // 6000 at weight 10 and a margin of 20 gives 600 - 10 = 590.
    sums.length = sums.length / totalWeight - 0.5 * container.settings.unitlengthmargin;
    sums.width = sums.width / totalWeight - 0.5 * container.settings.unitwidthmargin;
    sums.height = sums.height / totalWeight;
}

namespace {

// Everything from under the whole height: the lower top at or below the upper bottom, footprints
// overlapping.
constexpr double kAnyHeightBelow = 9999999;

inline int32_t SmallerFirst(double a, double b) noexcept {
    if (TolGreater(b, a)) return -1;
    if (TolGreater(a, b)) return 1;
    return 0;
}

}  // namespace

int32_t CompareBySupport(const T3DBaseSpace& a, const T3DBaseSpace& b) noexcept {
    // Support is tested both ways before any coordinate, so a space resting on another comes later
    // even when it lies further left.
    if (b.Supports3DSpace(a, kAnyHeightBelow)) return 1;
    if (a.Supports3DSpace(b, kAnyHeightBelow)) return -1;
    if (const int32_t r = SmallerFirst(a.bottom(), b.bottom())) return r;
    if (const int32_t r = SmallerFirst(a.left(), b.left())) return r;
    return TolGreater(a.back(), b.back()) ? 1 : -1;
}

int32_t CompareZoneBatch(const tZoneBatchKey& a, const tZoneBatchKey& b) noexcept {
    if (a.zone > b.zone) return 1;
    if (a.zone < b.zone) return -1;
    if (b.fixed && !a.fixed) return 1;
    if (a.fixed && !b.fixed) return -1;
    if (a.batch > b.batch) return 1;
    if (a.batch < b.batch) return -1;
    return 0;
}

bool IsFloorLevel(const tSpaceData& space, double h) noexcept {
    // A notGenerated space with its bottom at 150 has floor level at 150 as well as at 0.
    return TolEqual(h, 0) || (space.notGenerated && TolEqual(h, space.bottom()));
}

void RebindToBoxData(tBoxInfo*& box, const tConfigInfo*& config, const tBData& boxData) {
    tBoxInfo* target = nullptr;
    if (box != nullptr && box->index >= 0 && static_cast<std::size_t>(box->index) < boxData.boxes.size())
        target = boxData.boxes[static_cast<std::size_t>(box->index)].get();
    if (target == nullptr)
        throw std::logic_error("CopyBlockList: no box type " + std::to_string(box != nullptr ? box->index : -1) +
                               " in the target box data");
    // The parts of a complex product may stand in their box's base configuration.
    const bool base = box != nullptr && config == &box->baseConfig;
    // The base configuration is recognised by its address, so this must be settled while box still
    // points at the source data.
    const tConfigInfo* c = base ? &target->baseConfig : target->FindEquivalentConfig(config);
    if (c == nullptr || (!base && !target->OwnsConfig(c)))
        throw std::logic_error("CopyBlockList: box type " + target->id +
                               " has no configuration equivalent to the block's");
    // Both references change only after every check has passed; a throw leaves the caller's pair
    // as it was.
    box = target;
    config = c;
}

}  // namespace trv
