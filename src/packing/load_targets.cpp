/*
 * Works out how many units of each box the next container should aim for, and sums up what is
 * still to be loaded. SetLoadTargets writes the targets into a count array addressed by the box's
 * index; TargetDiffBoxes and SumBatchGroupTotals read that array, so they need it filled first.
 * SetLoadTargets can also move boxes to another sequence and batch, which the batch totals then
 * follow. The remaining functions work from the active boxes directly: unit limits per container,
 * remaining totals, and the removal of groups and configurations that cannot be used.
 */
#include "packing/load_targets.hpp"

#include <algorithm>

#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/package_creation.hpp"

namespace trv {

namespace {

// A box whose index lies outside the array is skipped here and reads as 0 in CountOf, so a short
// or empty array is harmless.
void SetCount(std::span<int32_t> counts, const tBoxInfo& box, int32_t value) noexcept {
    if (box.index >= 0 && static_cast<std::size_t>(box.index) < counts.size()) counts[static_cast<std::size_t>(box.index)] = value;
}

int32_t CountOf(std::span<const int32_t> counts, const tBoxInfo& box) noexcept {
    if (box.index >= 0 && static_cast<std::size_t>(box.index) < counts.size()) return counts[static_cast<std::size_t>(box.index)];
    return 0;
}

// counts := value for the chosen box and 0 for every other active box.
void GiveContainerTo(const tBData& bd, std::span<int32_t> counts, const tBoxInfo& chosen, int32_t value) noexcept {
    for (const tBoxInfo* b : bd.activeBoxes) SetCount(counts, *b, b == &chosen ? value : 0);
}

int32_t ClampToInt32(int64_t v) noexcept { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// A limit below 1 means no limit. Under ftrCallomere a limit counts only if it is at least 2 and
// covers all that remains: 5 with 4 units left counts, 5 with 8 left does not. A limit of 1 is
// then dealt with at the end of SetLoadTargets.
bool HasMaxPerContainer(const tBData& bd, const tBoxInfo& box) noexcept {
    if (box.maxNumPerContainer < 1) return false;
    if (box.maxNumPerContainer >= 2 && box.maxNumPerContainer >= box.remaining) return true;
    return !BDataFeature(bd, ftrCallomere);
}

// Tries the special cases in order, and several of them return with the targets complete;
// otherwise the remaining units are shared over an estimated number of containers. limited becomes
// true only when a per-container limit was applied and ftrForceMaxNum is on.
void SetLoadTargets(tBData& bd, std::span<int32_t> counts, const TContainerInfo& container, bool& limited,
                    int32_t ix) {
    limited = false;
    if (BDataFeature(bd, ftrVantric)) {
        for (const tBoxInfo* b : bd.activeBoxes) SetCount(counts, *b, b->remaining);
        return;
    }

    if (bd.options == nullptr || !bd.options->onecontainerperseqno) {
        const bool mixOk = BDataFeature(bd, ftrMixOkWithMaxnumboxes);
        for (const tBoxInfo* b : bd.activeBoxes) {
            if (!HasMaxPerContainer(bd, *b) || !BoxAllowedIn(*b, ix)) continue;
            if (b->remaining < b->maxNumPerContainer) {
                // What is left of the box does not fit one pallet: the pallet is given to it alone.
                if (container.isPallet && TolGreater(b->remaining * b->UnitVolume(), container.cappedVolume)) {
                    GiveContainerTo(bd, counts, *b, b->remaining);
                    return;
                }
                continue;
            }
            if (mixOk) {
                SetCount(counts, *b, b->maxNumPerContainer);
            } else {
                GiveContainerTo(bd, counts, *b, b->maxNumPerContainer);
            }
            limited = BDataFeature(bd, ftrForceMaxNum);
            if (!mixOk) return;
        }
    }

    if (BDataFeature(bd, ftrKeepFullPallets) && container.isPallet) {
        for (const tBoxInfo* b : bd.activeBoxes) {
            // A box that can fill at least 90% of the capped volume gets the pallet to itself:
            // with a capped volume of 2, a remaining volume of 1.8 is enough. The first such box
            // in active order wins.
            if (TolGreaterEqual(b->remaining * b->UnitVolume(), 0.9 * container.cappedVolume)) {
                GiveContainerTo(bd, counts, *b, b->remaining);
                return;
            }
        }
    }

    double W = 0;
    double V = 0;
    // Stays true only while every allowed box with units left has a limit of exactly one per
    // container; the last step depends on it.
    bool allOne = true;
    for (const tBoxInfo* b : bd.activeBoxes) {
        if (!BoxAllowedIn(*b, ix)) continue;
        W += b->UnitWeight() * b->remaining;
        V += b->UnitVolume() * b->remaining;
        if (b->remaining > 0 && b->maxNumPerContainer != 1) allOne = false;
    }
    // A container without (capped) volume or weight capacity sets no bound of that kind; at least
    // one container is needed, which also keeps N a safe divisor below.
    int64_t N = 1;
    // The factor 10 / 9 assumes containers fill to 90% by volume. A volume of 19 with a capacity
    // of 10 gives 1.9 * 10 / 9 = 2.11, hence 3 containers where the bare ratio would give 2.
    // Weight has no such allowance, and the larger of the two estimates is used.
    if (TolGreater(container.cappedVolume, 0.0)) N = std::max(N, RoundUp64(V / container.cappedVolume * 10 / 9));
    if (TolGreater(container.weightCapacity, 0.0)) N = std::max(N, RoundUp64(W / container.weightCapacity));

    const bool pendrow = BDataFeature(bd, ftrPendrowMfg);
    for (const tBoxInfo* b : bd.activeBoxes) {
        if (!BoxAllowedIn(*b, ix)) {
            SetCount(counts, *b, 0);
        } else if (!b->noSequence || N == 1) {
            // Only boxes marked noSequence are spread over the containers; the others aim to go in
            // completely.
            SetCount(counts, *b, b->remaining);
        } else if (pendrow) {
            // An even share without surplus, except that one or two units stay together: 7 units
            // over 3 containers give 3, while 2 units give 2.
            const int32_t n = b->remaining <= 2
                                  ? b->remaining
                                  : ClampToInt32(std::min<int64_t>(b->remaining, RoundUp64(b->remaining * 1.0 / N)));
            SetCount(counts, *b, n);
        } else {
            // The share is raised by 10% before rounding up: 40 units over 3 containers give 44 /
            // 3 = 14.67, hence 15 instead of 14.
            SetCount(counts, *b, ClampToInt32(std::min<int64_t>(b->remaining, RoundUp64(b->remaining * 1.1 / N))));
        }
    }

    // Must follow the sharing loop, which would overwrite these counts. Boxes limited to one per
    // container aim for one unit and move to sequence 1 and its batch, a change that stays on the
    // box after the call.
    if (BDataFeature(bd, ftrCallomere)) {
        const bool dabromit = BDataFeature(bd, ftrDabromit);
        for (tBoxInfo* b : bd.activeBoxes) {
            if (b->maxNumPerContainer != 1) continue;
            if (dabromit && allOne) {
                SetCount(counts, *b, 0);
            } else {
                SetCount(counts, *b, 1);
                b->sequence = 1;
                b->batch = bd.FindBatch(1);
            }
        }
    }
}

// Finds the smallest number of different boxes whose target volumes reach the wanted fill, and
// raises target to it if needed. With 60% of a volume of 10 wanted and box volumes 4, 1.5 and 1,
// the sums run 4, 5.5, 6.5, so three boxes are needed and a target of 2 becomes 3.
void TargetDiffBoxes(tBData& bd, int32_t& target, std::span<const int32_t> counts, const TContainerInfo& container,
                     int32_t ix) {
    const int32_t minUtil = container.settings.minutildiffboxtarget;
    if (minUtil < 10) return;
    // Boxes not allowed in this container start as visited, which keeps them out of the selection
    // below.
    for (tBoxInfo* b : bd.activeBoxes) b->visited = !BoxAllowedIn(*b, ix);

    double d = minUtil / 100.0 * container.usableVolume;
    if (container.minFillIsHard) d = std::max(d, container.minFillFraction * container.usableVolume);

    const tGData noGap;
    const tGData& gap = bd.gData != nullptr ? *bd.gData : noGap;
    double sum = 0;
    int32_t i = 0;
    bool found = true;
    while (sum < d) {
        tBoxInfo* best = nullptr;
        // The small starting value keeps boxes without target units or volume from being picked;
        // when only those are left, the search ends as not found.
        double bestValue = 0.0001;
        for (tBoxInfo* b : bd.activeBoxes) {
            if (b->visited) continue;
            const double value = CountOf(counts, *b) * b->unitVolume;
            // Ties keep the earlier box.
            if (gap.GreaterByHalfGap(value, bestValue)) {
                best = b;
                bestValue = value;
            }
        }
        if (best == nullptr) {
            found = false;
            break;
        }
        best->visited = true;
        sum += bestValue;
        ++i;
    }

    // One more than the number of active boxes, so no selection can reach it. It is used when the
    // fill cannot be reached, or when the need exceeds target by more than 3: a target of 1
    // accepts 4 boxes but gives way at 5. The sum is taken in 64 bits so that a huge target cannot
    // overflow.
    const auto noLimit = static_cast<int32_t>(bd.activeBoxes.size()) + 1;
    if (!found || d <= 0) {
        target = noLimit;
    } else if (static_cast<int64_t>(target) + 3 < i) {
        target = noLimit;
    } else if (target < i) {
        target = i;
    }
}

// Needed only when products must stay together, and skipped for a single active box, whose
// maxPerContainer then keeps its old value. The settings are read from the first container alone;
// TCData::Prepare has already spread neversplitboxes and keepitemsinonecontainer to all of them.
void ComputeMaxPerContainer(tBData& bd, const TCData& containers) {
    if (containers.containers.empty()) return;
    const TXMLSettings& s = containers.containers.front().settings;
    if (!s.loadproducttogether && !s.neversplitboxes && !s.keepitemsinonecontainer) return;
    if (bd.activeBoxes.size() == 1) return;
    const bool strict = bd.options != nullptr && bd.options->configsequenceisstrict;
    for (tBoxInfo* b : bd.activeBoxes) {
        b->maxPerContainer = 0;
        if (b->quantity == 0) continue;
        for (std::size_t k = 0; k < containers.containers.size(); ++k) {
            const TContainerInfo& c = containers.containers[k];
            const auto kx = static_cast<int32_t>(k);
            if (!BoxAllowedIn(*b, kx) || c.availableCount == 0) continue;
            // A use-only-if-required type counts only for a box that can go nowhere else.
            if (c.useOnlyIfRequired && !b->containerSet->ContainsOnly(kx)) continue;
            b->maxPerContainer = std::max(b->maxPerContainer, b->MaxFitInContainer(c, b->quantity, strict));
            // The result is capped at the quantity, so further types cannot improve it.
            if (b->maxPerContainer >= b->quantity) break;
        }
        b->maxPerContainer = std::min(b->maxPerContainer, b->quantity);
    }
}

// Counts optional boxes too, unlike the volume, weight, value and cost totals below.
int32_t TotalRemainingUnits(const tBData& bd) noexcept {
    int64_t n = 0;
    for (const tBoxInfo* b : bd.activeBoxes) n += b->remaining;
    return ClampToInt32(n);
}

double TotalRemainingVolume(const tBData& bd) noexcept {
    double v = 0;
    for (const tBoxInfo* b : bd.activeBoxes) {
        if (b->optional) continue;
        if (b->hasStackHeight) {
            // One nested stack of all units; no units left is no volume, not a stack of minus one.
            if (b->remaining >= 1) v += b->UnitVolume() + (b->remaining - 1) * b->nestedVolumeStep;
        } else {
            v += b->UnitVolume() * b->remaining;
        }
    }
    return v;
}

double TotalRemainingWeight(const tBData& bd) noexcept {
    double w = 0;
    for (const tBoxInfo* b : bd.activeBoxes) {
        if (!b->optional) w += b->UnitWeight() * b->remaining;
    }
    return w;
}

double TotalRemainingValue(const tBData& bd) noexcept {
    double v = 0;
    for (const tBoxInfo* b : bd.activeBoxes) {
        if (!b->optional) v += b->remaining * b->qValue;
    }
    return v;
}

double TotalRemainingCost(const tBData& bd) noexcept {
    double c = 0;
    for (const tBoxInfo* b : bd.activeBoxes) {
        if (!b->optional) c += b->remaining * b->cost;
    }
    return c;
}

// Totals are cleared first, so repeated calls do not accumulate, and boxes with a target below 1
// add nothing.
void SumBatchGroupTotals(tBData& bd, std::span<const int32_t> counts) noexcept {
    for (auto& batch : bd.batches) {
        batch->volumeTotal = 0;
        batch->quantityTotal = 0;
    }
    for (auto& group : bd.groups) {
        group->volumeTarget = 0;
        group->weightTarget = 0;
    }
    bd.mixedSequences = false;
    if (bd.activeBoxes.empty()) return;
    const int32_t firstSequence = bd.activeBoxes.front()->sequence;
    for (const tBoxInfo* b : bd.activeBoxes) {
        const int32_t n = CountOf(counts, *b);
        if (n < 1) continue;
        if (b->sequence != firstSequence) bd.mixedSequences = true;
        const double volume = b->UnitVolume() * n;
        if (b->batch != nullptr) {
            b->batch->volumeTotal += volume;
            b->batch->quantityTotal += n;
        }
        if (b->group != nullptr) {
            b->group->volumeTarget += volume;
            b->group->weightTarget += b->UnitWeight() * n;
        }
    }
}

// One member short of its original quantity removes the whole group: with 3 of 3 units of one box
// and 2 of 4 of another, both drop to 0. Members zeroed here may trigger the inner loop again,
// with the same result.
void DropIncompleteGroups(tBData& bd) noexcept {
    for (auto& g : bd.groups) g->cutOff = false;
    for (const tBoxInfo* b : bd.activeBoxes) {
        if (b->roundQuantity >= b->origQuantity || b->group == nullptr || !b->group->IsGroup()) continue;
        const tGroupInfo* group = b->group;
        for (tBoxInfo* m : bd.activeBoxes) {
            if (m->group != group) continue;
            m->roundQuantity = 0;
            m->remaining = 0;
        }
    }
}

void RemoveUnfitConfigs(tBData& bd, tBoxInfo& box, const TContainerInfo& container) {
    if (bd.partSpacesUsed) return;
    const bool diagonalOk = BDataFeature(bd, ftrDiagonallyOk);
    // Runs backwards because RemoveConfig shrinks the list; the positions still to be visited do
    // not shift.
    for (std::size_t i = box.configs.size(); i-- > 0;) {
        tConfigInfo* c = box.configs[i].get();
        // The base may fit as it stands, with length and width swapped for sofa or complex boxes,
        // or diagonally if it is too long and ftrDiagonallyOk is on.
        const bool floorFits =
            (TolLessEqual(c->length, container.length) && TolLessEqual(c->width, container.width)) ||
            (box.IsSofaOrComplex() && TolLessEqual(c->length, container.width) &&
             TolLessEqual(c->width, container.length)) ||
            (TolGreater(c->length, container.length) && diagonalOk && FitsDiagonally(*c, container));
        const bool fits = floorFits && TolLessEqual(c->height, container.height) &&
                          TolLessEqual(c->stackWeight, container.weightCapacity);
        if (!fits) box.RemoveConfig(c);
    }
}

// True if some third box has a predefined layer for this container, buildable from its quantity,
// that can stack on neither configuration. Being stackable on one of the two is enough not to
// block.
bool OtherBoxBlocksPair(const tBData& bd, const tConfigInfo& config1, const tConfigInfo& config2,
                        const TContainerInfo& container) noexcept {
    for (const tBoxInfo* b : bd.activeBoxes) {
        if (b->OwnsConfig(&config1) || b->OwnsConfig(&config2)) continue;
        for (const auto& c : b->configs) {
            if (!c->isPredefinedLayer || !c->MatchesContainer(container) || c->units > b->quantity) continue;
            if (!bd.CanStackOn(c->stackCode, config1.stackCode, 1, 1) &&
                !bd.CanStackOn(c->stackCode, config2.stackCode, 1, 1)) {
                return true;
            }
        }
    }
    return false;
}

// The step depends on the container's length, not on x, so all values for one container share a
// grid: 125 becomes 12 at length 1200 (12.5 rounds to even) and stays 125 at length 800.
double GridUnits(const TContainerInfo& container, double x) noexcept {
    return static_cast<double>(RoundHalfEven(container.length > 1000 ? x / 10 : x));
}

}  // namespace trv
