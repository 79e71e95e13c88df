// Which container type the next loaded container is built in, under the run's container-selection
// rule, and whether a load just built moves to a smaller or cheaper type.
#include <array>
#include <memory>

#include "engine/opt_pickers.hpp"
#include "model/opt_info.hpp"
#include "mpe/opt.hpp"
#include "packing/box_data.hpp"
#include "packing/capacity_estimates.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/min_cost_select.hpp"

namespace trv::mpe {

namespace {

// The tolerance applies to each axis by itself, so a load that fills the container exactly is not
// refused over rounding.
bool FitsExtents(double l, double w, double h, const TContainerInfo& k) {
    return l <= k.length + 1e-5 && w <= k.width + 1e-5 && h <= k.height + 1e-5;
}

// The five other assignments of the used extents to the container's length, width and height.
bool FitsTurned(const TFinalLoad& load, const TContainerInfo& k) {
    // The unturned assignment is left out because TryReplaceContainer tests it first and comes
    // here only when it fails.
    const double L = load.usedlength, W = load.usedwidth, H = load.usedheight;
    const std::array<std::array<double, 3>, 5> turns = {{{L, H, W}, {W, L, H}, {W, H, L}, {H, W, L}, {H, L, W}}};
    for (const auto& t : turns)
        if (FitsExtents(t[0], t[1], t[2], k)) return true;
    return false;
}

}  // namespace

// The estimate yields four figures, of which only the first is used.
double TOpt::FitVolume(int32_t ix) {
    double vol = 0, special = 0, total = 0, specialTotal = 0;
    EstimateContainerVolumes(Boxes(), Containers().containers[static_cast<std::size_t>(ix)], ix, vol, special, total,
                             specialTotal, true);
    return vol;
}

bool TOpt::ChooseContainer(TBigSet& cand, int32_t& containerIx, bool& noMoreChoice) {
    TXMLOptInfo& opts = Options();
    TCData& cd = Containers();
    const tGData& g = GapData();
    const int32_t nk = static_cast<int32_t>(cd.containers.size());
    // Only ever grows: flags already set are kept, and added types start as not excluded.
    if (static_cast<int32_t>(loop.excluded.size()) < nk) loop.excluded.resize(static_cast<std::size_t>(nk), 0);
    const tPickContext p{cd, g, loop.excluded, cand};

    noMoreChoice = false;
    bool any = false;
    // Stops at the first allowed type. If there is none, the function returns false with
    // noMoreChoice false and containerIx untouched.
    for (int32_t i = 0; i < nk && !any; ++i) any = p.Allowed(i);
    if (!any) return false;

    bool switchRule = false;
    bool nothingFound = true;
    bool result = false;
    int32_t ci = kNoContainer;
    const uint8_t rule = opts.containerselectionrule;
    // The early return above ensures that any is true here, so calling this clears nothingFound.
    auto anyAllowed = [&] { nothingFound = !any; };

    switch (rule) {
        case 1: {
            loop.acceptFirst = false;
            anyAllowed();
            const double storedVolume = loop.stored ? loop.stored->volume : 0;
            ci = PickLargestVolumeCapacity(p, loop.stored ? &storedVolume : nullptr);
            // Checked only while no load is stored. If the remaining boxes would take 6 of a
            // capacity of 10, the gap being small, the largest type no longer fills and the rule
            // is to be switched.
            if (ci != kNoContainer && !loop.stored)
                switchRule = g.LessByHalfGap(FitVolume(ci), cd.containers[static_cast<std::size_t>(ci)].VolumeCapacity());
            break;
        }
        case 2:
        case 5: {
            // Rule 2 takes the first load built, while rule 5 lets further types be tried.
            // SizeCheck can withdraw this for rule 2.
            loop.acceptFirst = rule == 2;
            anyAllowed();
            double bestWeight = 0;
            ci = PickLargestThenWeightOrCost(p, nullptr, bestWeight);
            if (ci != kNoContainer && sol->ContainersAvailable > 1) {
                double best = cd.containers[static_cast<std::size_t>(ci)].cappedVolume;
                SizeCheck(cand, ci, best, bestWeight);
            }
            break;
        }
        case 3: {
            loop.acceptFirst = true;
            tMinCostSelect select(cd, Boxes(), cand);
            bool single = false;
            bool found = false;
            ci = select.SelectContainer(single, found);
            // An index outside the type list becomes kNoContainer, so the code below has one value
            // to test for.
            if (ci < 0 || ci >= nk) ci = kNoContainer;
            switchRule = single;
            // This rule sets result itself, which is why the general assignment after the switch
            // leaves rule 3 out.
            result = found && ci != kNoContainer;
            nothingFound = !found;
            break;
        }
        case 4: {
            loop.acceptFirst = false;
            ci = PickClosestCapacity(p, loop.remainingVolume);
            // Without any positive capacity the rule chooses nothing but does not give up the types.
            bool positive = false;
            for (int32_t i = 0; i < nk; ++i)
                if (p.Open(i) && cd.containers[static_cast<std::size_t>(i)].cappedVolume > 0) positive = true;
            // nothingFound therefore stays true only when an open type has positive capacity and
            // still none was picked.
            if (ci != kNoContainer || !positive) nothingFound = false;
            break;
        }
        case 6:
            loop.acceptFirst = false;
            anyAllowed();
            ci = PickLowestSequence(p);
            break;
        case 8:
            loop.acceptFirst = false;
            anyAllowed();
            ci = PickCheapestHolding(p, loop.remainingVolume);
            break;
        case 9:
        case 255:  // -1
            loop.acceptFirst = false;
            anyAllowed();
            ci = PickLargestCapacity(p);
            break;
        default:  // 0, 7 and every value from 10
            loop.acceptFirst = true;
            ci = PickSequenceThenLargest(p);
            if (ci != kNoContainer) nothingFound = false;
            break;
    }
    // For these rules success simply means that a type was picked.
    if (rule != 3) result = ci != kNoContainer;
    containerIx = ci;

    // With costs in use the rule is kept, and the type picked above stands.
    if (switchRule && !cd.costsInUse) {
        if (nothingFound) {
            noMoreChoice = true;
            return false;
        }
        // Written to the options, so the new rule also holds for later calls. The recursion goes
        // one level deep at most, because rules 8 and 2 never ask for a switch.
        opts.containerselectionrule = rule == 3 ? 8 : 2;
        return ChooseContainer(cand, containerIx, noMoreChoice);
    }
    noMoreChoice = nothingFound;
    return result;
}

void TOpt::SizeCheck(const TBigSet& cand, int32_t& containerIx, double& best, double& bestWeight) {
    TCData& cd = Containers();
    const tGData& g = GapData();
    const int32_t nk = static_cast<int32_t>(cd.containers.size());
    const TContainerInfo& chosen = cd.containers[static_cast<std::size_t>(containerIx)];
    const double fit = FitVolume(containerIx);
    // A pallet counts as too large only when the boxes fill less than about 70 percent of it. With
    // best 10 and fit 8 a box container goes on to the search, but a pallet does not, as 8 is not
    // below 7.
    const bool smaller = chosen.isPallet ? g.LessByHalfGap(fit, 0.7 * best) : g.LessByHalfGap(fit, best);
    if (!smaller) return;
    // A smaller type is now worth trying, so the first load built must not end the choice.
    loop.acceptFirst = false;
    for (int32_t i = 0; i < nk; ++i) {
        if (loop.excluded[static_cast<std::size_t>(i)] != 0 || !cd.ContainerAllowed(cand, i)) continue;
        const TContainerInfo& c = cd.containers[static_cast<std::size_t>(i)];
        // Skips types that hold no more than the fit, beyond half a gap.
        if (!g.LessByHalfGap(fit, c.cappedVolume)) continue;
        const TContainerInfo& cur = cd.containers[static_cast<std::size_t>(containerIx)];
        const bool same = g.WithinHalfGap(best, c.cappedVolume);
        // Smaller capacity wins, then fewer zones, then more weight capacity. With fit 5 and best
        // 10, candidates of 8, 6 and 4 move the choice to 8 and then 6; the 4 was skipped above.
        // The zones are compared with the current choice, which moves along.
        if (g.GreaterByHalfGap(best, c.cappedVolume) || (same && c.zones.size() < cur.zones.size()) ||
            (same && c.zones.size() == cur.zones.size() && c.weightCapacity - bestWeight > 1e-5)) {
            containerIx = i;
            best = c.cappedVolume;
            bestWeight = c.weightCapacity;
        }
    }
}

// Returns true only if a type was accepted; otherwise newIx equals origIx. The loop does not stop
// at the first success, so newIx ends as the last type accepted.
bool TOpt::TryReplaceContainer(int32_t origIx, int32_t& newIx) {
    TXMLOptInfo& opts = Options();
    TCData& cd = Containers();
    tSol& s = *sol;
    const int32_t nk = static_cast<int32_t>(cd.containers.size());
    newIx = origIx;
    if (nk <= 1 || s.LoadedContainer == nullptr || origIx < 0 || origIx >= nk) return false;
    const TContainerInfo& O = cd.containers[static_cast<std::size_t>(origIx)];
    if (!O.IsPlainBox() || O.HasGivenZones()) return false;

    TFinalLoad& L = *s.LoadedContainer;
    // Both sets are taken before the loop, because TestReplace may rebuild the load behind L.
    const TBigSet allowed = L.AllowedContainers();
    const TByteSet codes = L.CommonMatchCodes();
    double bestUsable = O.usableVolume;
    double bestWeight = O.weightCapacity;
    double bestValue = O.valueMax;
    const uint8_t rule = opts.containerselectionrule;
    bool result = false;

    for (int32_t c = 0; c < nk; ++c) {
        if (c == origIx || !allowed.Contains(c)) continue;
        const TContainerInfo& C = cd.containers[static_cast<std::size_t>(c)];
        if (C.availableCount <= 0 || !C.HasNoProfile() || C.HasGivenZones()) continue;
        // The type must share at least one match code with the load.
        if ((codes & C.matching).IsEmpty()) continue;
        // The load was stacked under the searched container's rules.
        if (!SameStackRules(C, O)) continue;
        // Under the two rules that choose by cost, a replacement may not be dearer than the
        // original.
        if ((rule == 3 || rule == 8) && C.cost > O.cost + 1e-5) continue;
        if (L.volume > C.cappedVolume + 1e-5 || L.value > C.valueMax + 1e-5) continue;
        const bool sameSeq = O.sequence == C.sequence;
        const bool sameUsable = std::fabs(C.usableVolume - bestUsable) <= 1e-5;
        const bool sameWeight = std::fabs(C.weightCapacity - bestWeight) <= 1e-5;
        // A lower sequence number qualifies whatever the size. At equal sequence the usable volume
        // decides, then weight capacity, then maximum value, each against the best so far: volume
        // 10 and weight 800 beats volume 10 and weight 1000.
        const bool smaller = O.sequence > C.sequence || (sameSeq && C.usableVolume < bestUsable - 1e-5) ||
                             (sameSeq && sameUsable && C.weightCapacity < bestWeight - 1e-5) ||
                             (sameSeq && sameUsable && sameWeight && C.valueMax < bestValue - 1e-5);
        if (!smaller || L.weight > C.weightCapacity + 1e-5) continue;

        // If the load fits as it stands, the type is accepted without a new search.
        bool accept = FitsExtents(L.usedlength, L.usedwidth, L.usedheight, C);
        if (!accept) {
            bool test = FitsTurned(L, C);
            // For a single box type the count per container is enough to justify a trial, even
            // when no turn of the extents fits.
            if (!test && L.SingleBoxType() && !L.blocks.IsEmpty() && L.blocks[0]->box != nullptr)
                test = L.blocks[0]->box->maxPerContainer >= L.numboxes;
            // Passing the quick test is not yet acceptance, since the boxes must actually be
            // stacked again in the new type. The costly search runs only for types that passed.
            accept = test && TestReplace(origIx, c);
        }
        if (!accept) continue;
        result = true;
        newIx = c;
        // Raises the bar: a later type of the same sequence has to be smaller than this one.
        bestUsable = C.usableVolume;
        bestWeight = C.weightCapacity;
        bestValue = C.valueMax;
    }
    return result;
}

// Rebuilds the load in another type and reports whether it holds the same number of boxes. On
// success L is the rebuilt load and the search stays set to the new type.
bool TOpt::TestReplace(int32_t origIx, int32_t newIx) {
    TCData& cd = Containers();
    tSol& s = *sol;
    TFinalLoad& L = *s.LoadedContainer;
    s.Logf(true, "=== LC %d == test replace %d with %d", s.LCIndex, origIx, newIx);
    // The counts are brought up to date before the copy, which serves both as the yardstick and as
    // the way back.
    L.UpdateBoxCounts();
    const std::unique_ptr<TFinalLoad> saved = L.Clone();
    s.Container = &cd.containers[static_cast<std::size_t>(newIx)];
    s.ContainerIx = newIx;
    s.ReplaceTest = true;
    // The search builds a new loaded container in the other type. It takes its targets from the
    // load as it stands and replaces the load with its result only at its end: emptied before, every
    // target was 0 and no rebuild could ever hold the load.
    L.container = s.Container;
    SearchContainer();
    // Only the number of boxes is compared: 39 rebuilt out of 40 is a failure.
    const bool same = L.numboxes == saved->numboxes;
    if (!same) {
        s.Container = &cd.containers[static_cast<std::size_t>(origIx)];
        s.ContainerIx = origIx;
        // Copied back into the same object, because TryReplaceContainer still holds a reference to
        // it and goes on with the next type.
        saved->CopyTo(L, false);
    }
    return same;
}

}  // namespace trv::mpe
