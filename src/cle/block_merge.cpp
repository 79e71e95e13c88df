// Reshaping a load's block list before it is reported, compared or post-processed: splitting
// blocks into the configuration's pre-built stacks, exchanging box types of equal blocks, and
// joining touching blocks of one kind. The load's totals never change here.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "cle/base_load.hpp"
#include "engine/block_merge_index.hpp"
#include "engine/block_reshape.hpp"
#include "engine/block_rules.hpp"
#include "foundation/numbers.hpp"
#include "foundation/stop_poll.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

// Reshapes the load's block list in place, one round per axis, with MergeBlocks setting the order
// of the axes. The first round, SwapAndMergeBlocks, splits the blocks into stacks, may exchange
// box types between them, then sorts and joins; MergeAlongAxis joins along the remaining axes and
// sorts again. Both ask a pair test, JoinsInPass or JoinsAlong, whether two blocks fit, and hand
// the gap it found to MergeWith. Long lists are searched through mergeIndex_ and short ones by a
// plain loop, with the same pair test. StopSeen, false without a stopPoll, lets a round end early.
bool tBaseLoad::StopSeen() const noexcept { return stopPoll != nullptr && stopPoll->Stopped(); }

void tBaseLoad::SplitBlocks(bool onlyNoOverhangOnTop, bool onlyFlaggedBoxes, bool onlyShapedTops) {
    if (blocks.Count() == numUnits) return;  // every block is one unit
    // IndexMerges feeds zoneSlot into each block's merge kind, so a slot left from earlier work
    // would otherwise carry over into the new stacks.
    for (auto& b : blocks.Items()) b->zoneSlot = -1;
    // New stacks come from the list's kept blocks and replaced ones go back there, so repeated
    // splits reuse storage.
    SplitIntoStacks(
        blocks.Items(), reshapeScratch_,
        tSplitRules{onlyNoOverhangOnTop, onlyFlaggedBoxes, onlyShapedTops, options->isVantric, true},
        [this](const T3DCoord& corner, double l, double w, double h) { return blocks.NewBlock(corner, l, w, h); },
        [this](std::unique_ptr<tBlockInfo> b) { blocks.KeepBlock(std::move(b)); }, [](tBlockInfo&, const tBlockInfo&) {});
}

// The null tests come first because the later lines read box and config. PreferExchange reads both
// without a test and relies on this method having accepted the two blocks.
bool tBaseLoad::QualifiesForExchange(const tBlockInfo& b) const noexcept {
    if (b.fixed || b.box == nullptr || b.config == nullptr) return false;
    if (b.box->hasStackHeight || b.IsShaped() || b.config->bottomTopOnly != 0) return false;
    return !StackCountBinds(*b.config, container->height);
}

// A stands before B in the list, and true means they should trade. With supported weights 100 for
// A and 300 for B the answer is true; at 100 each, box index 5 for A and 2 for B also gives true,
// since equal strength falls back to the lower box index.
bool tBaseLoad::PreferExchange(const tBlockInfo& A, const tBlockInfo& B) const noexcept {
    // The stronger units belong first.
    const double sA = A.config->maxSupportedWeight;
    const double sB = B.config->maxSupportedWeight;
    return TolGreater(sB, sA) || (TolEqual(sB, sA) && B.box->index < A.box->index);
}

void tBaseLoad::ExchangePasses() {
    const int32_t n = blocks.Count();
    if (n < 2) return;
    // With either kind of zoning set, blocks of different zones may trade; otherwise both must
    // share a zoneIndex.
    const bool anyZone = container->autoZoned || container->lengthSplitZones;
    // Preferences compare with a tolerance and need not be transitive, so the passes may never
    // settle; n x n passes is more than any run that settles needs.
    const int64_t maxPasses = int64_t{n} * n;
    int64_t passes = 0;
    bool exchanged = true;
    while (exchanged) {
        // Three blocks give a limit of 9: if the ninth pass still exchanged something, the tenth
        // is logged and not run. The exchanges made so far stay.
        if (passes >= maxPasses) {
            Log("SWAP AND MERGE LOOP #################### " + std::to_string(n) + " - " + std::to_string(passes), true);
            return;
        }
        ++passes;
        exchanged = false;
        for (int32_t i = 0; i + 1 < n; ++i) {
            if (StopSeen()) return;
            tBlockInfo& A = *blocks[i];
            if (!QualifiesForExchange(A)) continue;
            for (int32_t j = i + 1; j < n; ++j) {
                tBlockInfo& B = *blocks[j];
                // Units of two stops never trade places (a look-ahead gives blocks of two stops one
                // batch).
                if (!QualifiesForExchange(B) || B.batch != A.batch || B.box == A.box ||
                    B.box->sequence != A.box->sequence || (!anyZone && B.zoneIndex != A.zoneIndex) ||
                    B.box->groupIndex != A.box->groupIndex || B.box->loadOnOutside != A.box->loadOnOutside)
                    continue;
                // ExchangeBoxes can still refuse a preferred pair, and the search then goes on
                // with the next j.
                if (!PreferExchange(A, B) || !ExchangeBoxes(A, B)) continue;
                exchanged = true;
                // Each i trades at most once per pass. The flag just set brings another pass,
                // which looks at i again with its new box.
                break;
            }
        }
    }
}

// The gap must stay within the pallet's spread gap and below 99 % of the smallest box measure
// along the axis. With a smallest length of 40 and a spread gap of 50, a gap of 30 passes this
// test and 39.6 fails. touchingAlways lets touching blocks past these limits even where
// gapsAllowed is false. A.box must be set.
bool tBaseLoad::MergeGapAllowed(const tBlockInfo& A, double gap, bool alongLength, bool touchingAlways,
                                bool gapsAllowed) const noexcept {
    const bool touching = TolEqual(gap, 0);
    if (!(touchingAlways && touching)) {
        if (!gapsAllowed) return false;
        const double smallest = alongLength ? boxData->minLengthAtPrep : boxData->minWidthAtPrep;
        if (!TolLessEqual(gap, container->pallet.palletmaxspreadgap) || !TolLess(gap, 0.99 * smallest)) return false;
    }
    // Only single-item boxes that are no rolls may be pulled together across a gap.
    return (!A.box->IsRoll() && A.box->numItems == 1) || touching;
}

// The limit applies to the span from A's bottom to B's top, not to the sum of the heights, so
// nesting is counted correctly: A from 0 to 50 with B nested from 40 to 90 spans 90, not 100.
bool tBaseLoad::StacksOnForMerge(const tBlockInfo& A, const tBlockInfo& B, double maxHeight) const noexcept {
    double gap;
    const bool onTop = A.nested ? B.NestsOnTop(A, kAxisHeight) : MatchingNeighbour(B, A, kAxisHeight, gap);
    return onTop && TolLessEqual(B.top() - A.bottom(), maxHeight);
}

// Joining sideways is refused for a raised block whose configuration has a binding stack count.
// Blocks on the floor and joins in height pass.
bool tBaseLoad::SideMergeKeepsStackCounts(const tBlockInfo& A, uint8_t axis) const noexcept {
    if (axis != kAxisLength && axis != kAxisWidth) return true;
    return A.config == nullptr || !TolGreater(A.bottom(), 0) || !StackCountBinds(*A.config, container->height);
}

// g returns the gap that MergeWith needs and is 0 for a join in height. maxHeight matters for the
// height axis alone. Along the length, touching blocks always pass the gap test, and with
// isVantric no others do.
bool tBaseLoad::JoinsInPass(const tBlockInfo& A, const tBlockInfo& B, uint8_t axis, double maxHeight,
                            double& g) const noexcept {
    g = 0;
    if (!A.CanMergeWith(B, axis) || !SideMergeKeepsStackCounts(A, axis)) return false;
    switch (axis) {
        case kAxisLength:
            return MatchingNeighbour(B, A, kAxisLength, g) && MergeGapAllowed(A, g, true, true, !options->isVantric) &&
                   MergeKeepsUnitsInPlace(A, B, axis, g);
        case kAxisWidth:
            return MatchingNeighbour(B, A, kAxisWidth, g) && MergeGapAllowed(A, g, false, false, true) &&
                   MergeKeepsUnitsInPlace(A, B, axis, g);
        default:
            g = 0;
            return StacksOnForMerge(A, B, maxHeight);
    }
}

// Differs from JoinsInPass in that maxExtent limits every axis and gaps along the length are
// allowed for isVantric too. Two blocks of length 120 need a maxExtent of at least 240.
bool tBaseLoad::JoinsAlong(const tBlockInfo& A, const tBlockInfo& B, uint8_t axis, double maxExtent,
                           double& g) const noexcept {
    g = 0;
    if (!A.CanMergeWith(B, axis) || !SideMergeKeepsStackCounts(A, axis)) return false;
    switch (axis) {
        case kAxisLength:
            return MatchingNeighbour(B, A, kAxisLength, g) && MergeGapAllowed(A, g, true, false, true) &&
                   MergeKeepsUnitsInPlace(A, B, axis, g) && TolLessEqual(A.length + B.length, maxExtent);
        case kAxisWidth:
            return MatchingNeighbour(B, A, kAxisWidth, g) && MergeGapAllowed(A, g, false, false, true) &&
                   MergeKeepsUnitsInPlace(A, B, axis, g) && TolLessEqual(A.width + B.width, maxExtent);
        default:
            g = 0;
            return StacksOnForMerge(A, B, maxExtent);
    }
}

// False tells the caller to use the plain loop, which is also the choice for lists up to
// kShortList. Boxes and kinds are stored by list position, so the list must not be sorted, split
// or shortened between this call and the end of the merge.
bool tBaseLoad::IndexMerges(uint8_t axis) {
    const int32_t n = blocks.Count();
    if (order_.plainOnly || n <= static_cast<int32_t>(tBlockOrder::kShortList)) return false;
    FillOrderBoxes();
    mergeKinds_.resize(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        mergeKinds_[static_cast<std::size_t>(i)] = BlockMergeKind(*blocks[i], blocks[i]->zoneIndex, blocks[i]->zoneSlot);
    return mergeIndex_.Build(order_.keys.boxes, mergeKinds_, axis);
}

// Passes on the same spread gap and smallest measures that MergeGapAllowed tests. Change them
// together: a window narrower than the gap test would hide pairs that may join.
void tBaseLoad::MergeWindow(const tBlockInfo& A, uint8_t axis, double& lo, double& hi) const noexcept {
    BlockMergeWindow(A, axis, container->pallet.palletmaxspreadgap, boxData->minLengthAtPrep, boxData->minWidthAtPrep,
                     lo, hi);
}

// The order matters: exchanges need the split stacks, and the joins need the list sorted after the
// exchanges.
void tBaseLoad::SwapAndMergeBlocks(uint8_t axis, double maxHeight) {
    SplitBlocks(false, false, false);
    if (!options->isJZN) {
        if (container->isPallet || container->loadBottomToTop)
            SortLoadingSequence(4, false, false);
        else
            SortLoadingSequence(0, false, options->isZuberai);
    }
    // An exchange moves weight where nothing judges the centre of gravity again (the finished load
    // was positioned for its margins before it is merged): none under margins.
    if (boxData->numBoxTypes > 1 && !container->cogLengthLimited && !container->cogWidthLimited &&
        !container->hasAxleLimits && !container->settings.loadproducttogether)
        ExchangePasses();
    // Sorts again because the exchanges may have changed which box a block holds, and the merge
    // below walks the list in order.
    if (axis == kAxisHeight || layerMode)
        SortLoadingSequence(0, false, options->isZuberai);
    else
        SortLoadingSequence(4, false, false);

    // The null test must stay first, since the other tests and the pair test read A.box.
    const auto skip = [&](const tBlockInfo& A) {
        return A.box == nullptr || A.IsShaped() || (A.box->IsRoll() && axis == kAxisLength) || A.box->noOverhangOnTop;
    };
    if (IndexMerges(axis)) {
        const bool whole = MergeLaterBlocks(
            mergeIndex_, blocks.Count(), mergeDead_, [&](int32_t i) { return skip(*blocks[i]); },
            [&](int32_t i, double& lo, double& hi) { MergeWindow(*blocks[i], axis, lo, hi); },
            [&](int32_t i, int32_t j, double& g) { return JoinsInPass(*blocks[i], *blocks[j], axis, maxHeight, g); },
            [&](int32_t i, int32_t j, double g) { blocks[i]->MergeWith(*blocks[j], axis, g); },
            [&] { return StopSeen(); });
        // Joined blocks are marked during the merge and removed here, which keeps the index's
        // positions valid. This must also run after a stop, or units already joined into another
        // block would be counted twice.
        blocks.FreeMarked(mergeDead_);
        (void)whole;
        return;
    }
    // Here a joined block leaves the list at once, so the count is asked for afresh through the
    // lambda.
    MergeLaterBlocksPlain(
        [&] { return blocks.Count(); }, [&](int32_t i) { return skip(*blocks[i]); },
        [&](int32_t i, int32_t j, double& g) { return JoinsInPass(*blocks[i], *blocks[j], axis, maxHeight, g); },
        [&](int32_t i, int32_t j, double g) { blocks[i]->MergeWith(*blocks[j], axis, g); },
        [&](int32_t j) { blocks.FreeBlock(j); }, [&] { return StopSeen(); });
}

// A cheap test whether one more unit would fit at all. A block 120 long and 3 deep has units of
// 40, so it needs a maxExtent of 160 and 40 free up to the container's end. Counts of zero or less
// answer false before any division.
bool tBaseLoad::GrowsWithin(const tBlockInfo& A, uint8_t axis, double maxExtent) const noexcept {
    switch (axis) {
        case kAxisLength: {
            if (A.box->IsRoll() || A.numdeep <= 0) return false;
            const double unit = A.length / A.numdeep;
            return TolLessEqual(static_cast<double>(A.numdeep + 1) / A.numdeep * A.length, maxExtent) &&
                   TolLessEqual(A.front() + unit, container->length);
        }
        case kAxisWidth: {
            if (A.numwide <= 0) return false;
            const double unit = A.width / A.numwide;
            return TolLessEqual(static_cast<double>(A.numwide + 1) / A.numwide * A.width, maxExtent) &&
                   TolLessEqual(A.right() + unit, container->width);
        }
        default: {
            if (A.numhigh <= 0) return false;
            double step = A.height / A.numhigh;
            // A nested unit adds its stackHeight rather than its full share: 2 units of total
            // height 100 with stackHeight 30 give a step of 30, not 50.
            if (A.config->UsesNesting()) step = std::min(step, A.box->stackHeight);
            return TolLessEqual(A.height + step, maxExtent) && TolLessEqual(A.top() + step, container->height);
        }
    }
}

void tBaseLoad::MergeAlongAxis(uint8_t axis, double maxExtent) {
    if (axis != kAxisLength && axis != kAxisWidth && layerMode) return;
    // GrowsWithin reads box and config, so it has to come after the null tests.
    const auto skip = [&](const tBlockInfo& A) {
        return A.box == nullptr || A.config == nullptr || A.box->noOverhangOnTop || A.IsShaped() ||
               !GrowsWithin(A, axis, maxExtent);
    };
    if (IndexMerges(axis)) {
        const bool whole = MergeAnyBlocks(
            mergeIndex_, blocks.Count(), mergeDead_, [&](int32_t p) { return skip(*blocks[p]); },
            [&](int32_t p, double& lo, double& hi) { MergeWindow(*blocks[p], axis, lo, hi); },
            [&](int32_t p, int32_t q, double& g) { return JoinsAlong(*blocks[p], *blocks[q], axis, maxExtent, g); },
            [&](int32_t p, int32_t q, double g) { blocks[p]->MergeWith(*blocks[q], axis, g); },
            [&] { return StopSeen(); });
        blocks.FreeMarked(mergeDead_);
        // After a stop the joins made so far stay, and the sort is left out.
        if (!whole) return;
    } else if (!MergeAnyBlocksPlain(
                   [&] { return blocks.Count(); }, [&](int32_t p) { return skip(*blocks[p]); },
                   [&](int32_t p, int32_t q, double& g) { return JoinsAlong(*blocks[p], *blocks[q], axis, maxExtent, g); },
                   [&](int32_t p, int32_t q, double g) { blocks[p]->MergeWith(*blocks[q], axis, g); },
                   [&](int32_t q) { blocks.FreeBlock(q); }, [&] { return StopSeen(); })) {
        return;
    }
    SortLoadingSequence(axis, false, options->isZuberai);
}

// Any firstAxis other than the length starts with the width. The first round splits the list
// again, so calling this on a merged load undoes earlier joins that the split can take apart.
void tBaseLoad::MergeBlocks(uint8_t firstAxis, bool limitLast) {
    const double L = container->settings.maxblocklengthinloadplans;
    // Each step polls inside; a stop seen ends the ones after it at their first poll.
    if (firstAxis == kAxisLength) {
        SwapAndMergeBlocks(kAxisLength, kUnlimitedValue);
        MergeAlongAxis(kAxisWidth, kUnlimitedValue);
        MergeAlongAxis(kAxisHeight, limitLast ? L : kUnlimitedValue);
    } else {
        SwapAndMergeBlocks(kAxisWidth, kUnlimitedValue);
        if (!limitLast) {
            MergeAlongAxis(kAxisLength, kUnlimitedValue);
            MergeAlongAxis(kAxisHeight, kUnlimitedValue);
        } else {
            // The axis limited by L goes last, so the length is joined after the height here and
            // before it without the limit.
            MergeAlongAxis(kAxisHeight, kUnlimitedValue);
            MergeAlongAxis(kAxisLength, L);
        }
    }
}

}  // namespace trv::cle
