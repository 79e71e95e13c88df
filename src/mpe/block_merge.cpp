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
#include "mpe/base_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

bool tBaseLoad::QualifiesForExchange(const tBlockInfo& b) const noexcept {
    if (b.fixed || b.box == nullptr || b.config == nullptr) return false;
    if (b.box->hasStackHeight || b.IsShaped() || b.config->BottomOnly() || b.config->TopOnly()) return false;
    // A configuration without height could stand any number of times: it never qualifies.
    const int32_t fit = Trunc32(SafeDiv(container->height, b.config->height, kUnlimitedValue));
    return b.config->maxStack >= fit;
}

bool tBaseLoad::ExchangePass() {
    const int32_t n = blocks.Count();
    const bool anyZone = container->autoZoned;
    bool changed = false;
    for (int32_t i = 0; i + 1 < n; ++i) {
        tBlockInfo& a = *blocks[i];
        if (!QualifiesForExchange(a)) continue;
        for (int32_t j = i + 1; j < n; ++j) {
            tBlockInfo& b = *blocks[j];
            if (!QualifiesForExchange(b) || b.batch != a.batch || (!anyZone && b.zoneix != a.zoneix) ||
                b.box == a.box || b.box->groupIndex != a.box->groupIndex ||
                b.box->loadOnOutside != a.box->loadOnOutside)
                continue;
            const double sa = a.config->maxSupportedWeight;
            const double sb = b.config->maxSupportedWeight;
            if (!(TolGreater(sb, sa) || (TolEqual(sb, sa) && b.box->index < a.box->index))) continue;
            if (a.SameDims(b)) {
                // as they are
            } else if (a.SameDimsTurned(b) && a.config->linkedConfig != nullptr && b.config->linkedConfig != nullptr) {
                a.config = a.config->linkedConfig;
                b.config = b.config->linkedConfig;
            } else {
                continue;
            }
            std::swap(a.box, b.box);
            // The block's weight is its units' weight: it goes with the box.
            std::swap(a.weight, b.weight);
            std::swap(a.config, b.config);
            changed = true;
            break;
        }
    }
    return changed;
}

bool tBaseLoad::LengthOrWidthNeighbour(const tBlockInfo& a, const tBlockInfo& b, uint8_t axis,
                                       double& gap) const noexcept {
    if (!MatchingNeighbour(b, a, axis, gap)) return false;
    const double smallest = axis == kAxisLength ? bdat->minLengthAtPrep : bdat->minWidthAtPrep;
    if (!TolLessEqual(gap, container->pallet.palletmaxspreadgap) || !TolLess(gap, 0.99 * smallest)) return false;
    // Spacing the units evenly must not move any of them off what carries it.
    if (!MergeKeepsUnitsInPlace(a, b, axis, gap)) return false;
    // Only single-item boxes that are no rolls may be pulled together across a gap.
    return (!a.box->IsRoll() && a.box->numItems == 1) || TolEqual(gap, 0);
}

bool tBaseLoad::StandsOn(const tBlockInfo& a, const tBlockInfo& b, double maxheight) const noexcept {
    double gap = 0;
    const bool onTop = a.nested ? b.NestsOnTop(a, kAxisHeight) : (MatchingNeighbour(b, a, kAxisHeight, gap) && TolEqual(gap, 0));
    return onTop && TolLessEqual(b.top() - a.bottom(), maxheight);
}

void tBaseLoad::SwapAndMergeBlocks(uint8_t axis, double maxheight) {
    SplitBlocks(false, false, false);
    SortLoadingSequence(4, false);

    const bool cogLimits = container->cogLengthLimited || container->cogWidthLimited;
    if (bdat->numBoxTypes > 1 && !cogLimits && !container->settings.loadproducttogether &&
        !optinfo->featureset.Contains(ftrPruvel)) {
        // Tolerant preferences with turned partners can undo each other: n x n passes is more
        // than any run that settles needs.
        const int64_t n = blocks.Count();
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

    for (int32_t i = 0; i < blocks.Count(); ++i) {
        tBlockInfo& a = *blocks[i];
        if (a.box == nullptr || a.IsShaped() || (a.box->IsRoll() && axis == kAxisLength) || a.box->noOverhangOnTop)
            continue;
        for (int32_t j = i + 1; j < blocks.Count();) {
            const tBlockInfo& b = *blocks[j];
            double g = 0;
            bool match = false;
            if (a.CanMergeWith(b, axis)) {
                if (axis == kAxisLength || axis == kAxisWidth) {
                    match = LengthOrWidthNeighbour(a, b, axis, g);
                } else {
                    match = StandsOn(a, b, maxheight);
                    g = 0;
                }
            }
            if (!match) {
                ++j;
                continue;
            }
            a.MergeWith(b, axis, g);
            FreeBlock(j);  // the block now at j is tried next
        }
    }
}

void tBaseLoad::MergeAlongAxis(uint8_t axis, double maxextent) {
    if (axis == kAxisHeight && layered) return;
    for (int32_t p = 0; p < blocks.Count();) {
        tBlockInfo& a = *blocks[p];
        bool skip = a.box == nullptr || a.config == nullptr || a.box->noOverhangOnTop || a.IsShaped();
        if (!skip) {
            switch (axis) {
                case kAxisLength:
                    skip = a.numl <= 0 || a.box->IsRoll() ||
                           TolGreater(static_cast<double>(a.numl + 1) / a.numl * a.length, maxextent) ||
                           TolGreater(a.front() + a.length / a.numl, container->length);
                    break;
                case kAxisWidth:
                    skip = a.numw <= 0 || TolGreater(static_cast<double>(a.numw + 1) / a.numw * a.width, maxextent) ||
                           TolGreater(a.right() + a.width / a.numw, container->width);
                    break;
                default: {
                    if (a.numh <= 0) {
                        skip = true;
                        break;
                    }
                    double step = a.height / a.numh;
                    if (a.config->UsesNesting()) step = std::min(step, a.box->stackHeight);
                    skip = TolGreater(a.height + step, maxextent) || TolGreater(a.top() + step, container->height);
                    break;
                }
            }
        }
        if (skip) {
            ++p;
            continue;
        }
        int32_t found = -1;
        double g = 0;
        for (int32_t q = 0; q < blocks.Count() && found < 0; ++q) {
            if (q == p) continue;
            const tBlockInfo& b = *blocks[q];
            if (!a.CanMergeWith(b, axis)) continue;
            switch (axis) {
                case kAxisLength:
                    if (LengthOrWidthNeighbour(a, b, axis, g) && TolLessEqual(a.length + b.length, maxextent)) found = q;
                    break;
                case kAxisWidth:
                    if (LengthOrWidthNeighbour(a, b, axis, g) && TolLessEqual(a.width + b.width, maxextent)) found = q;
                    break;
                default:
                    g = 0;
                    if (StandsOn(a, b, maxextent)) found = q;
                    break;
            }
        }
        if (found < 0) {
            ++p;
            continue;
        }
        a.MergeWith(*blocks[found], axis, g);
        FreeBlock(found);  // the same index is looked at again
    }
    SortLoadingSequence(axis, false);
}

void tBaseLoad::MergeBlocks(bool widthfirst, bool limitlast) {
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
