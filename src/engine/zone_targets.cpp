/*
 * Answers questions about a load, mainly from two arrays read by box index: units wanted (targets)
 * and units still to place (remaining), whose difference is what the load holds. The functions
 * keep no state between calls and change no box data. The test of the last block's group builds on
 * the general test for a group held in part, and the array reads go through one bounds-checked
 * helper.
 */
#include "engine/zone_targets.hpp"

#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv {

namespace {

// An index below 0 or past the end of the array counts as 0 units, so a short or empty array reads
// as nothing wanted or nothing left.
int32_t At(std::span<const int32_t> a, const tBoxInfo& b) noexcept {
    const auto i = static_cast<std::size_t>(b.index);
    return b.index >= 0 && i < a.size() ? a[i] : 0;
}

}  // namespace

int32_t HeavyLineToHold(const tBData& boxData, std::span<const int32_t> targets, std::span<const int32_t> remaining,
                        double weightRoom, int32_t& loaded) noexcept {
    loaded = 0;
    const tBoxInfo* heavy = nullptr;
    for (const tBoxInfo* b : boxData.activeBoxes) {
        const int32_t n = At(targets, *b) - At(remaining, *b);
        if (n > 0 && (heavy == nullptr || TolGreater(b->UnitWeight(), heavy->UnitWeight()))) {
            heavy = b;
            loaded = n;
        }
    }
    // loaded keeps the heavy type's count even when -1 is returned, so the return value alone
    // tells whether there is a line to hold.
    if (heavy == nullptr || !TolGreater(heavy->UnitWeight(), weightRoom)) return -1;
    for (const tBoxInfo* b : boxData.activeBoxes)
        if (At(remaining, *b) > 0 && TolLess(b->UnitWeight(), heavy->UnitWeight())) return heavy->index;
    return -1;
}

bool FlaggedGroupsComplete(const tBData& boxData, std::span<const int32_t> remaining) noexcept {
    for (const auto& b : boxData.boxes) {
        const tGroupInfo* g = b->group;
        if (At(remaining, *b) > 0 && g != nullptr && g->IsGroup() && g->treatAsSet) return false;
    }
    return true;
}

bool GroupHeldInPart(const tBData& boxData, const tGroupInfo* g, std::span<const int32_t> targets,
                     std::span<const int32_t> remaining) noexcept {
    // The sums run over the whole group: targets 6 and 4 with 0 and 4 remaining give 6 of 10, held
    // in part, although one type is complete and the other untouched.
    int64_t loaded = 0;
    int64_t total = 0;
    for (const auto& b : boxData.boxes) {
        if (b->group != g) continue;
        loaded += At(targets, *b) - At(remaining, *b);
        total += At(targets, *b);
    }
    return loaded > 0 && loaded < total;
}

tGroupInfo* SplitLastGroup(const tBData& boxData, const tBoxInfo* firstBox, const tBoxInfo* lastBox,
                           std::span<const int32_t> targets, std::span<const int32_t> remaining,
                           uint8_t groupSplittingRule) noexcept {
    if (lastBox == nullptr) return nullptr;
    tGroupInfo* g = lastBox->group;
    if (g == nullptr || !g->IsGroup()) return nullptr;
    if (firstBox != nullptr && firstBox->group == g && groupSplittingRule == 3) return nullptr;
    return GroupHeldInPart(boxData, g, targets, remaining) ? g : nullptr;
}

bool GroupHasGoodsForSpace(const tBData& boxData, const tGroupInfo* group, std::span<const int32_t> remaining,
                           const tSpaceData& space, int32_t sequence, bool anySequence,
                           bool anyMatching) noexcept {
    // Without this check a null group would match the boxes that belong to no group.
    if (group == nullptr) return false;
    for (const auto& b : boxData.boxes) {
        if (b->group != group || At(remaining, *b) <= 0 || !(anySequence || b->sequence == sequence))
            continue;
        if (anyMatching || b->MatchesSpace(space)) return true;
    }
    return false;
}

bool LayerAreaAvailable(const TContainerInfo& container, const tBData& boxData,
                        std::span<const int32_t> targets) noexcept {
    const double need = container.LoadFloorArea() * container.pallet.minutilforlayers / 100;
    for (const auto& b : boxData.boxes) {
        if (At(targets, *b) <= 0 || !b->workFlag) continue;  // the layer flag
        const double d = container.MaxHeightDiffAt(false, b->height);
        // The type's own units count too. With a floor area of 100 and minutilforlayers 80 the
        // need is 80: a footprint of 2 with target 30 gives 60, so other types of like height must
        // add 20.
        double area = 0;
        for (const auto& c : boxData.boxes) {
            const int32_t t = At(targets, *c);
            if (t <= 0) continue;
            if (TolGreaterEqual(c->height, b->height - d) && TolLessEqual(c->height, b->height + d))
                area += c->FootPrint() * t;
        }
        if (TolLess(area, need)) return false;
    }
    return true;
}

bool HasContent(bool allIn, int32_t units, bool hasFixedBoxes, double usedHeight, double unreducedHeight,
                double fillOfUsedHeight) noexcept {
    if (allIn) return true;
    if (units == 0 && !hasFixedBoxes) return false;
    if (TolLess(usedHeight, 0.7 * unreducedHeight)) return true;
    return fillOfUsedHeight > 0;
}

}  // namespace trv
