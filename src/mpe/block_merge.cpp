// Preparing a finished pallet-engine load for output: splitting into handling stacks, exchanging
// box types of equal blocks where the stronger belongs lower in the order, and joining touching
// blocks of one kind. The load's totals never change here.
#include <algorithm>
#include <cstddef>
#include <string>

#include "engine/block_rules.hpp"
#include "foundation/features.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "engine/block_merge_index.hpp"
#include "mpe/base_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

bool tBaseLoad::QualifiesForExchange(const tBlockInfo& b) const noexcept {
    // The null tests come first because the lines below read box and config without asking again.
    if (b.fixed || b.box == nullptr || b.config == nullptr) return false;
    if (b.box->hasStackHeight || b.IsShaped() || b.config->BottomOnly() || b.config->TopOnly()) return false;
    return !StackCountBinds(*b.config, container->height);
}

// One pass over all pairs of an earlier block a and a later block b. True means that something was
// exchanged and the caller should run another pass; a stop request gives false even after an
// exchange, which ends the caller's loop.
bool tBaseLoad::ExchangePass() {
    const int32_t n = blocks.Count();
    const bool anyZone = container->autoZoned;
    bool changed = false;
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (StopSeen()) return false;  // no further pass
        tBlockInfo& a = *blocks[i];
        if (!QualifiesForExchange(a)) continue;
        for (int32_t j = i + 1; j < n; ++j) {
            tBlockInfo& b = *blocks[j];
            // Units of two stops never trade places: the build's batch count can give blocks of two
            // stops one number.
            if (!QualifiesForExchange(b) || b.batch != a.batch || (!anyZone && b.zoneix != a.zoneix) ||
                b.box == a.box || b.box->sequence != a.box->sequence || b.box->groupIndex != a.box->groupIndex ||
                b.box->loadOnOutside != a.box->loadOnOutside)
                continue;
            const double sa = a.config->maxSupportedWeight;
            const double sb = b.config->maxSupportedWeight;
            // The stronger configuration moves to the earlier block. With 50 for a and 80 for b
            // they exchange, with 80 and 50 they do not. At equal strength the lower box index
            // goes first, so a pair just exchanged for that reason is not exchanged back.
            if (!(TolGreater(sb, sa) || (TolEqual(sb, sa) && b.box->index < a.box->index))) continue;
            // A refused exchange is no end: the search goes on with the next later block.
            if (!ExchangeBoxes(a, b)) continue;
            changed = true;
            // Block a now holds another box type, so the strengths read above no longer describe
            // it; the next pass compares it afresh.
            break;
        }
    }
    return changed;
}

bool tBaseLoad::LengthOrWidthNeighbour(const tBlockInfo& a, const tBlockInfo& b, uint8_t axis,
                                       double& gap) const noexcept {
    // This call also measures gap, which all the tests below depend on, so it has to come first.
    if (!MatchingNeighbour(b, a, axis, gap)) return false;
    const double smallest = axis == kAxisLength ? bdat->minLengthAtPrep : bdat->minWidthAtPrep;
    // Two limits hold at once. With a spread gap of 50 and a smallest length of 40, the second
    // limit is 39.6: a gap of 30 passes, one of 45 fails although it is under 50.
    if (!TolLessEqual(gap, container->pallet.palletmaxspreadgap) || !TolLess(gap, 0.99 * smallest)) return false;
    // Spacing the units evenly must not move any of them off what carries it.
    if (!MergeKeepsUnitsInPlace(a, b, axis, gap)) return false;
    // Only single-item boxes that are no rolls may be pulled together across a gap.
    return (!a.box->IsRoll() && a.box->numItems == 1) || TolEqual(gap, 0);
}

// Here a is the lower block and b the upper. The joint height runs from the bottom of a to the top
// of b: a from 0 to 60 and b from 60 to 100 make 100, too much for a maxheight of 90. A nested a
// is judged by the nesting rule, since its neighbour need not start exactly at its top.
bool tBaseLoad::StandsOn(const tBlockInfo& a, const tBlockInfo& b, double maxheight) const noexcept {
    double gap = 0;
    const bool onTop = a.nested ? b.NestsOnTop(a, kAxisHeight) : (MatchingNeighbour(b, a, kAxisHeight, gap) && TolEqual(gap, 0));
    return onTop && TolLessEqual(b.top() - a.bottom(), maxheight);
}

void tBaseLoad::SwapAndMergeBlocks(uint8_t axis, double maxheight) {
    // Splitting comes first so that the exchange compares handling stacks, and the sort follows
    // because ExchangePass takes "earlier" and "later" from the list order.
    SplitBlocks(false, false, false);
    SortLoadingSequence(4, false);

    // Exchanging box types can shift weight from one place to another, so it is left out when the
    // centre of gravity is limited.
    const bool cogLimits = container->cogLengthLimited || container->cogWidthLimited;
    if (bdat->numBoxTypes > 1 && !cogLimits && !container->settings.loadproducttogether &&
        !optinfo->featureset.Contains(ftrPruvel)) {
        // Tolerant preferences with turned partners can undo each other: n x n passes is more
        // than any run that settles needs.
        const int64_t n = blocks.Count();
        // Counted in 64 bits because n * n outgrows 32 bits: 50,000 blocks give 2,500,000,000.
        // With 3 blocks the ninth pass that still changes something is logged and ends the loop.
        int64_t passes = 0;
        while (ExchangePass()) {
            if (++passes >= n * n) {
                Log("SWAP AND MERGE LOOP #################### " + std::to_string(n) + " - " + std::to_string(passes),
                    true);
                break;
            }
        }
    }

    if (axis == kAxisHeight || layered)
        SortLoadingSequence(0, false);
    else
        SortLoadingSequence(4, false);

    // Rolls are held back only along the length; in width and height they may still join.
    const auto skip = [&](const tBlockInfo& a) {
        return a.box == nullptr || a.IsShaped() || (a.box->IsRoll() && axis == kAxisLength) || a.box->noOverhangOnTop;
    };
    // Both routes ask the same Joins and differ in when blocks are freed. The index refers to
    // blocks by position, so merged ones are only marked and leave together in FreeMarked; the
    // plain route frees each at once, which is why it takes the count as a function.
    if (IndexMerges(axis)) {
        MergeLaterBlocks(
            mergeIndex_, blocks.Count(), mergeDead_, [&](int32_t i) { return skip(*blocks[i]); },
            [&](int32_t i, double& lo, double& hi) { MergeWindow(*blocks[i], axis, lo, hi); },
            [&](int32_t i, int32_t j, double& g) { return Joins(*blocks[i], *blocks[j], axis, maxheight, g); },
            [&](int32_t i, int32_t j, double g) { blocks[i]->MergeWith(*blocks[j], axis, g); },
            [&] { return StopSeen(); });
        FreeMarked(mergeDead_);
        return;
    }
    MergeLaterBlocksPlain(
        [&] { return blocks.Count(); }, [&](int32_t i) { return skip(*blocks[i]); },
        [&](int32_t i, int32_t j, double& g) { return Joins(*blocks[i], *blocks[j], axis, maxheight, g); },
        [&](int32_t i, int32_t j, double g) { blocks[i]->MergeWith(*blocks[j], axis, g); },
        [&](int32_t j) { FreeBlock(j); }, [&] { return StopSeen(); });
}

bool tBaseLoad::Joins(const tBlockInfo& a, const tBlockInfo& b, uint8_t axis, double maxheight,
                      double& g) const noexcept {
    // For the height g stays 0, because StandsOn measures its gap in a variable of its own and
    // accepts a plain stack only when that gap is 0.
    g = 0;
    if (!a.CanMergeWith(b, axis)) return false;
    if (axis == kAxisLength || axis == kAxisWidth) return LengthOrWidthNeighbour(a, b, axis, g);
    g = 0;
    return StandsOn(a, b, maxheight);
}

// Decides and prepares in one: true means that mergeIndex_ is built for the blocks as they stand
// now. Short lists and plainOnly leave before any work is done. Boxes and kinds are stored by list
// position, so the list must keep its order until the merge is over.
bool tBaseLoad::IndexMerges(uint8_t axis) {
    const int32_t n = blocks.Count();
    if (order_.plainOnly || n <= static_cast<int32_t>(tBlockOrder::kShortList)) return false;
    FillOrderBoxes();
    mergeKinds_.resize(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        mergeKinds_[static_cast<std::size_t>(i)] = BlockMergeKind(*blocks[i], blocks[i]->zoneix, 0);
    return mergeIndex_.Build(order_.keys.boxes, mergeKinds_, axis);
}

// The window is drawn from the same spread gap and smallest sizes that LengthOrWidthNeighbour
// tests. If one changes, the other has to follow, or the indexed route could miss partners that
// Joins would accept.
void tBaseLoad::MergeWindow(const tBlockInfo& a, uint8_t axis, double& lo, double& hi) const noexcept {
    BlockMergeWindow(a, axis, container->pallet.palletmaxspreadgap, bdat->minLengthAtPrep, bdat->minWidthAtPrep, lo,
                     hi);
}

// Closes up the list in place, keeping the order: marks 0, 1, 0 leave the first and third block in
// slots 0 and 1. The write position never passes the read position, so no block still to be read
// is overwritten. Blocks beyond the end of dead count as kept.
void tBaseLoad::FreeMarked(const std::vector<uint8_t>& dead) {
    auto& v = blocks.Items();
    std::size_t w = 0;
    for (std::size_t r = 0; r < v.size(); ++r) {
        if (r < dead.size() && dead[r] != 0)
            blockPool_.Keep(std::move(v[r]));
        else
            v[w++] = std::move(v[r]);
    }
    v.resize(w);
}

// Asks whether the block could take one more unit of its own size, so that hopeless blocks are
// passed over before any partner is tried.
bool tBaseLoad::GrowsWithin(const tBlockInfo& a, uint8_t axis, double maxextent) const noexcept {
    if (a.box == nullptr || a.config == nullptr || a.box->noOverhangOnTop || a.IsShaped()) return false;
    switch (axis) {
        case kAxisLength:
            // Three units over a length of 120 would become 4 / 3 * 120 = 160, and the front would
            // move by 40. The cast keeps 4 / 3 from being cut to 1, and the count is tested first
            // so that nothing is divided by zero.
            return !(a.numl <= 0 || a.box->IsRoll() ||
                     TolGreater(static_cast<double>(a.numl + 1) / a.numl * a.length, maxextent) ||
                     TolGreater(a.front() + a.length / a.numl, container->length));
        case kAxisWidth:
            return !(a.numw <= 0 || TolGreater(static_cast<double>(a.numw + 1) / a.numw * a.width, maxextent) ||
                     TolGreater(a.right() + a.width / a.numw, container->width));
        default: {
            if (a.numh <= 0) return false;
            double step = a.height / a.numh;
            // A nested unit adds only its stacking height: 4 units 100 high give a step of 25, but
            // with a stackHeight of 10 the block needs room for just 110.
            if (a.config->UsesNesting()) step = std::min(step, a.box->stackHeight);
            return !(TolGreater(a.height + step, maxextent) || TolGreater(a.top() + step, container->height));
        }
    }
}

bool tBaseLoad::JoinsAlong(const tBlockInfo& a, const tBlockInfo& b, uint8_t axis, double maxextent,
                           double& g) const noexcept {
    g = 0;
    if (!a.CanMergeWith(b, axis)) return false;
    switch (axis) {
        case kAxisLength:
            return LengthOrWidthNeighbour(a, b, axis, g) && TolLessEqual(a.length + b.length, maxextent);
        case kAxisWidth:
            return LengthOrWidthNeighbour(a, b, axis, g) && TolLessEqual(a.width + b.width, maxextent);
        default:
            g = 0;
            return StandsOn(a, b, maxextent);
    }
}

void tBaseLoad::MergeAlongAxis(uint8_t axis, double maxextent) {
    // Layered loads are never joined in height here; tBuildLoad::MergeInHeight clears the flag for
    // its call to get past this line.
    if (axis == kAxisHeight && layered) return;
    if (IndexMerges(axis)) {
        const bool whole = MergeAnyBlocks(
            mergeIndex_, blocks.Count(), mergeDead_,
            [&](int32_t p) { return !GrowsWithin(*blocks[p], axis, maxextent); },
            [&](int32_t p, double& lo, double& hi) { MergeWindow(*blocks[p], axis, lo, hi); },
            [&](int32_t p, int32_t q, double& g) { return JoinsAlong(*blocks[p], *blocks[q], axis, maxextent, g); },
            [&](int32_t p, int32_t q, double g) { blocks[p]->MergeWith(*blocks[q], axis, g); },
            [&] { return StopSeen(); });
        // Must run before the early return: the marked blocks are already contained in others, and
        // left in the list they would count twice.
        FreeMarked(mergeDead_);
        if (!whole) return;
    } else if (!MergeAnyBlocksPlain(
                   [&] { return blocks.Count(); }, [&](int32_t p) { return !GrowsWithin(*blocks[p], axis, maxextent); },
                   [&](int32_t p, int32_t q, double& g) { return JoinsAlong(*blocks[p], *blocks[q], axis, maxextent, g); },
                   [&](int32_t p, int32_t q, double g) { blocks[p]->MergeWith(*blocks[q], axis, g); },
                   [&](int32_t q) { FreeBlock(q); }, [&] { return StopSeen(); })) {
        return;
    }
    SortLoadingSequence(axis, false);
}

void tBaseLoad::MergeBlocks(bool widthfirst, bool limitlast) {
    // The limit applies to the third merge only. SwapAndMergeBlocks has to be the first step in
    // each branch, since it splits and re-sorts the list and would undo joins made before it.
    const double L = limitlast ? container->settings.maxblocklengthinloadplans : kUnlimitedValue;
    if (!widthfirst) {
        SwapAndMergeBlocks(kAxisLength, kUnlimitedValue);
        MergeAlongAxis(kAxisWidth, kUnlimitedValue);
        MergeAlongAxis(kAxisHeight, L);
    } else if (!limitlast) {
        SwapAndMergeBlocks(kAxisWidth, kUnlimitedValue);
        MergeAlongAxis(kAxisLength, kUnlimitedValue);
        MergeAlongAxis(kAxisHeight, kUnlimitedValue);
    } else {
        SwapAndMergeBlocks(kAxisWidth, kUnlimitedValue);
        MergeAlongAxis(kAxisHeight, kUnlimitedValue);
        MergeAlongAxis(kAxisLength, L);
    }
}

}  // namespace trv::mpe
