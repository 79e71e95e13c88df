/*
 * Keeps the records of a run in step while containers are loaded one after another: exclusion
 * marks, available counts and allowed-type sets for the containers, remaining units and totals for
 * the boxes. Units are dropped through one function, so the totals follow the counts per box type.
 * The candidate pick takes one offer per box type and writes straight into the caller's set.
 */
#include "engine/opt_loop_steps.hpp"

#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"

namespace trv {

void ExcludeContainerType(TCData& cd, tBData& bd, std::vector<uint8_t>& excluded, int32_t i, bool alsoBoxes) {
    TContainerInfo& c = cd.containers[static_cast<std::size_t>(i)];
    excluded[static_cast<std::size_t>(i)] = 1;
    // Only the count is cleared; availability keeps its value, from which ReopenRetriedType can
    // restore it.
    c.availableCount = 0;
    cd.allTypes.Remove(i);
    if (alsoBoxes)
        for (auto& b : bd.boxes)
            if (b->containerSet) b->containerSet->Remove(i);
}

void RemoveExcludedTypes(TBigSet& cand, const std::vector<uint8_t>& excluded) {
    for (std::size_t i = 0; i < excluded.size(); ++i)
        if (excluded[i]) cand.Remove(static_cast<int32_t>(i));
}

// The totals must be lowered before remaining is cleared. A second call then subtracts 0, which
// DropUnplaceable relies on, as its group loop meets b again.
void DropRemainingUnits(tBData& bd, tBoxInfo& b, int32_t& nonOptionalRemaining) {
    bd.totalQuantity -= b.remaining;
    if (!b.optional) nonOptionalRemaining -= b.remaining;
    b.remaining = 0;
}

void DropUnplaceable(tBData& bd, tBoxInfo& b, bool groupSplitAllowed, int32_t& nonOptionalRemaining) {
    DropRemainingUnits(bd, b, nonOptionalRemaining);
    if (groupSplitAllowed || b.group == nullptr || !b.group->IsGroup()) return;
    for (auto& m : bd.boxes)
        if (m->group == b.group) DropRemainingUnits(bd, *m, nonOptionalRemaining);
}

void tCandidatePick::Offer(const tBData& bd, const tBoxInfo& b, TBigSet&& types) {
    const int32_t n = types.Count();
    if (n <= 0) return;
    const bool binding = HasMaxPerContainer(bd, b) && b.remaining >= b.maxNumPerContainer;
    // The first binding type takes over whatever its set size: 5 types replace a kept 2. After
    // that a non-binding set of 1 is ignored, while a binding set of 4 replaces the 5.
    if (binding && !priority_) {
        priority_ = true;
        bestCount_ = n;
        cand_ = std::move(types);
    } else if (n < bestCount_ && (!priority_ || binding)) {
        bestCount_ = n;
        cand_ = std::move(types);
    }
}

void ReopenRetriedType(TCData& cd, TBigSet& cand, int32_t ix, bool& retry) {
    if (!retry || ix < 0 || ix >= static_cast<int32_t>(cd.containers.size()) || !cd.extraTypes.Contains(ix)) return;
    cand.Add(ix);
    retry = false;
    TContainerInfo& c = cd.containers[static_cast<std::size_t>(ix)];
    c.availableCount = c.availability;
    cd.extraTypes.Remove(ix);
}

}  // namespace trv
