// The score of a candidate placement: how badly the package fits the spot it was tried at,
// weighted by the strategy switches of the load, then adjusted by the ordered preferences of
// container types, customers and settings. Lower is better. Runs for every candidate the builder
// tries: no allocation, no virtual call.
#include <algorithm>
#include <cmath>
#include <utility>

#include "cle/build_load.hpp"
#include "engine/one_high_rules.hpp"
#include "engine/score_cap.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

namespace {

// Penalty tiers: multiples of one step, so that a candidate with two penalties ranks behind one
// with a single one.
constexpr double kTier = 999999.9;
constexpr double kTier2 = 1999999.8;
constexpr double kTier3 = 2999999.7;
constexpr double kTier35 = 3499999.65;
// Subtracted as a reward: 2.4 steps outweigh a kTier2 penalty but not a kTier3 one.
constexpr double kBonus24 = 2399999.76;

}  // namespace

// Feeds the shared rule with this load's state: the units left per box, a configuration filter
// that accepts everything, and a test whether floor is left beside the candidate.
bool tBuildLoad::ClosesOneHighTop(const tPackageInfo& package, const t3DSpace& candidate,
                                  double freeTop) const noexcept {
    return trv::ClosesOneHighTop(
        package, freeTop, *boxData, [this](const tBoxInfo& y) { return PerBox(boxRemaining, y); },
        [](const tBoxInfo&, const tConfigInfo&) { return true; },
        [&] { return FloorLeftBeside(candidate, space, blocks, [this](double z) { return AtFloorLevel(z); }); });
}

// Passes the same kind of load state to the shared floor rule. ScoreCandidate asks it regardless
// of how many units high the package is, unlike ClosesOneHighTop, which it asks from two high
// upward.
bool tBuildLoad::TakesLastFloor(const tPackageInfo& package, const t3DSpace& candidate) const noexcept {
    return trv::TakesLastFloor(
        package, candidate, space, *boxData, blocks, [this](const tBoxInfo& y) { return PerBox(boxRemaining, y); },
        [this](double z) { return AtFloorLevel(z); });
}

// Builds four terms, the offset from the spot (P) and the mismatch in length, width and height
// (LM, WM, HM), sums them with weights and then runs the adjustments. Their order is part of the
// result, since factors and added tiers do not commute: 100 * 0.5 + 10 is 60, (100 + 10) * 0.5 is
// 55. Some steps draw random numbers, so moving or adding a draw shifts the ones that follow. The
// package needs a box and a configuration unless the simple-load branch returns first.
double tBuildLoad::ScoreCandidate(const tPackageInfo& package, const tSpotInfo& spot, const t3DSpace& candidate,
                                  bool shifted) noexcept {
    const TContainerInfo& C = *container;
    const tBData& bd = *boxData;
    const TXMLOptInfo& o = *options;
    const TXMLSettings& st = C.settings;

    if (o.featureset.Contains(ftrSimpleLoad)) {
        // Here the volume left over is the whole score, so bigger packages win: capacity 100 and
        // volume 30 give 70. With 500 or more maxnonimproveiters a random factor between 1.0 and
        // 1.5 lets a smaller package win at times.
        double S = C.VolumeCapacity() - package.volume;
        if (st.maxnonimproveiters >= 500) S *= RandomBetween(1.5, 1.0);
        return S;
    }

    const tConfigInfo& cfg = *package.config;
    const tBoxInfo& box = *package.box;
    const tSpaceData& sp = space;
    const bool pallet = C.isPallet;
    const bool lowRoll = box.productType == ptRoll && drawPreferLow;
    const bool oneBatch = bd.numBatches == 1 || o.onecontainerperseqno;
    const bool hzv = o.isHZV || o.isLomberk;

    // ---- terms ----
    double P;
    if (o.isVashtol) {
        // Absolute offsets make a shift in either direction cost something. In the signed sum
        // below, 10 back and 10 to the right cancel to 0, where this branch gives 20.
        P = std::abs(candidate.back() - spot.back()) + std::abs(candidate.left() - spot.left()) +
            std::abs(candidate.bottom() - spot.bottom());
    } else {
        P = (candidate.back() - spot.back()) + (candidate.left() - spot.left()) + (candidate.bottom() - spot.bottom());
    }

    // Length mismatch counts double, and outside pallets an overrun costs a quarter more: for a
    // spot of 100, a candidate of 80 gives 40 and one of 120 gives 50.
    double LM = 2 * std::abs(spot.length - candidate.length);
    if (pallet) {
        const double freeFront = sp.front() - candidate.front();
        // A gap in front that is too short for the smallest box is wasted length. It counts once
        // if the spot itself ended at the space's front, twice if not, and just for candidates
        // starting in the front half.
        if (TolLess(freeFront, bd.minLength) && TolGreater(candidate.back(), sp.crd.lcoord + sp.length / 2)) {
            LM += TolEqual(spot.front(), sp.front()) ? freeFront : 2 * freeFront;
        }
    } else if (candidate.length > spot.length) {
        LM *= 1.25;
    }

    double WM;
    // A sofa is measured against how many of its width the spot can take, up to three. With a
    // width of 90, a spot of 170 gives 80, a spot of 200 gives 200 - 180 = 20 and a spot of 300
    // gives 300 - 270 = 30.
    if (package.IsSofa()) {
        const double cw = candidate.width;
        if (TolLessEqual(spot.width, 2 * cw)) {
            WM = std::abs(spot.width - cw);
        } else if (TolLessEqual(spot.width, 3 * cw)) {
            WM = spot.width - 2 * cw;
        } else {
            WM = spot.width - 3 * cw;
        }
    } else {
        WM = std::abs(spot.width - candidate.width);
    }
    const double W0 = WM;
    const double freeRight = sp.right() - candidate.right();
    if (!pallet) {
        if (spot.width < candidate.width) WM *= 1.25;
        // A strip on the right narrower than the smallest box stays empty: with minWidth 40 and 30
        // left over, 60 is added. Loads with several batches skip this unless onecontainerperseqno
        // is set.
        if (oneBatch && !lowRoll && TolLess(freeRight, bd.minWidth) && TolEqual(spot.right(), sp.right())) {
            WM += 2 * freeRight;
        }
    } else if (oneBatch && TolLess(freeRight, bd.minWidth) && TolGreater(candidate.left(), sp.crd.wcoord + sp.width / 2)) {
        WM = W0 + (TolEqual(spot.right(), sp.right()) ? freeRight : 2 * freeRight);
    }

    double HM = std::abs(spot.height - candidate.height);
    const double freeTop = sp.top() - candidate.top();
    if (pallet) {
        if (TolLess(freeTop, bd.minHeight)) HM += 2 * freeTop;
    } else if (TolLess(spot.height + C.MaxHeightDiffAt(false, spot.bottom()), candidate.height)) {
        HM *= 1.25;
    }

    // Capping each mismatch at the largest box dimension keeps a very large spot from drowning the
    // other terms: with maxWidth 80, a mismatch of 500 counts as 80. Rolls drawn to lie low keep
    // their full height mismatch.
    if (pallet || (startLoad != nullptr && startLoad->numUnits <= 150)) {
        WM = std::min(WM, bd.maxWidth);
        LM = std::min(LM, bd.maxLength);
        if (!lowRoll) HM = std::min(HM, bd.maxHeight);
    }

    // ---- weighted sum ----
    double S;
    if (o.isVantric || o.isWallLoading || o.isZZZ) {
        // This writes the member, not a local, so the weight stays set after the call.
        scoreWeight1 = o.isWallLoading ? 3.0 : 1.0;
        const double w1 = scoreWeight1;
        if (drawSwitchA && drawSwitchB) {
            S = 5 * P + 5 * w1 * LM + 6 * WM;
        } else if (drawSwitchA) {
            S = 6 * P + 4 * w1 * LM + 2 * WM;
        } else if (drawSwitchB) {
            S = 5 * P + 5 * w1 * LM + 6 * WM + 6 * HM;
        } else {
            S = 6 * P + 4 * w1 * LM + 2 * WM + 2 * HM;
        }
    } else if (layerMode || singleRowSwitch || drawSwitchA) {
        // The swaps move the largest mismatch into HM, which the sum of this branch leaves out:
        // 40, 10 and 5 become 5, 10 and 40, and just 5 and 10 count. Top-only packages and low
        // rolls swap unconditionally, so their height mismatch always takes part, even when it is
        // the largest.
        if (!layerMode && !singleRowSwitch) {
            if (package.TopOnly() || lowRoll) {
                std::swap(HM, LM > WM ? LM : WM);
            } else if (LM > WM) {
                if (LM > HM) std::swap(LM, HM);
            } else if (WM > HM) {
                std::swap(WM, HM);
            }
        }
        if (LM > WM) std::swap(LM, WM);
        S = drawSwitchB ? 10 * scoreWeight4 * P + 5 * scoreWeight1 * LM + 6 * scoreWeight2 * WM
                        : 12 * scoreWeight4 * P + 4 * scoreWeight1 * LM + 2 * scoreWeight2 * WM;
    } else if (sp.growHeight) {
        // Height mismatch weighs least when the container is to stay compact in height and length
        // mismatch weighs least otherwise; nothing is sorted here, so each weight stays with its
        // own dimension.
        S = C.compactInHeight ? 5 * P + 3 * LM + 3 * WM + HM : 5 * P + LM + 3 * WM + 3 * HM;
    } else {
        // Three swaps sort the mismatches upward, so the weights go to ranks and not to
        // dimensions. 40, 10 and 5 end as 5, 10 and 40, and with unit scoreWeights and drawSwitchB
        // off they add 20 + 20 + 80. Pallets without isHZV sort just length against width and keep
        // height apart.
        if (LM > WM) std::swap(LM, WM);
        if (!pallet || o.isHZV) {
            if (LM > HM) std::swap(LM, HM);
            if (WM > HM) std::swap(WM, HM);
        }
        S = drawSwitchB ? 5 * scoreWeight4 * P + 5 * scoreWeight1 * LM + 6 * scoreWeight2 * WM + 6 * scoreWeight3 * HM
                        : 6 * scoreWeight4 * P + 4 * scoreWeight1 * LM + 2 * scoreWeight2 * WM + 2 * scoreWeight3 * HM;
    }

    // ---- adjustments, in order ----
    const int32_t remaining = PerBox(boxRemaining, box);
    const int32_t stackLimit = cfg.maxStack;

    if (hzv && spot.baseConfig != nullptr && box.positionStep > 1 &&
        spot.baseConfig->LongerThanWide() == cfg.LongerThanWide()) {
        // A package lying the same way round as the one below costs half as much again, which
        // favours turning it.
        CapScore(S, S * 1.5);
    }
    if (o.isVashtol) {
        // The surcharge shrinks with the stack: 1% for one high, 0.5% for two high, so the higher
        // stack wins a near tie.
        CapScore(S, S * (1 + 0.01 / package.nh));
        if (TolGreater(cfg.length, sp.width)) CapScore(S, S - kTier);
    }
    if (pallet) {
        if (sp.stateFlagA && CountSupportsBelow(candidate) >= 2) S *= 0.8;
        // These compare addresses, so it must be the same configuration object as below or behind
        // the spot, not just equal dimensions. A match at the side earns the smaller discount.
        if (&cfg == spot.baseConfig || &cfg == spot.backConfig) {
            S *= 0.8;
        } else if (&cfg == spot.sideConfig) {
            S *= 0.9;
        }
        const tGroupInfo* g = box.group;
        if (g != nullptr && g->IsGroup() && !o.treatgroupsassets) {
            // A group without units has no average to compare with.
            const double groupAvg = SafeDiv(g->footprintTotal, g->quantityTotal, 0.0);
            // Groups with a footprint above the average score better: an average of 1.0 against a
            // group average of 2.0 halves S. A group average of zero leaves S as it is.
            S *= SafeDiv(bd.avgUnitFootprint, groupAvg, 1.0);
        }
        if (!layerMode && !o.isVashtol) {
            if (package.nw == 1 && package.length > package.width && package.width > sp.width / 2) S *= 0.5;
            if (cfg.IsUprightStructuredTop()) S /= package.nh;
        }
    }
    if (!pallet && bd.numBoxTypes > 1 && &cfg == spot.sourceConfig) S *= bd.onlyRolls ? 0.6 : 0.9;
    if (!pallet && oneHighTypes && package.nh > 1 && ClosesOneHighTop(package, candidate, freeTop)) CapScore(S, S + kTier);
    if (!pallet && oneHighTypes && TakesLastFloor(package, candidate)) CapScore(S, S + kTier);
    if (package.sequence < currentSequence) S *= 0.75;
    if (package.nh > 1) {
        if (box.hasStackHeight) CapScore(S, S * 0.9);
        if (st.straightstackonly || box.boltedInPlace) CapScore(S, S * 0.9);
        if (C.zones.size() > 2 && C.zones[0].kind == 2) CapScore(S, S * 0.5);
    }
    if (st.pinwheelspreferred && package.IsCombination()) S *= 0.5;
    if (package.BottomOnly() && C.OnFloor(candidate.crd)) S *= bigFloorDemand ? 0.2 : 0.7;
    if (bigFloorDemand || bigTopOnlyDemand) {
        if (TolLessEqual(cfg.height, freeTop)) {
            // Another unit would still fit above, so a stack that stops short of its limit wastes
            // floor or top surface. With unit height 50, limit 3, space height 200 and five units
            // left, a package two high on the floor pays kTier35, while one three high does not.
            if (cfg.height * stackLimit < sp.height && package.nh < stackLimit && package.nh < remaining) {
                CapScore(S, S + kTier35);
            }
        } else {
            S *= 0.5;
        }
    }
    if ((st.neversplitboxes || st.keepitemsinonecontainer) && remaining < PerBox(boxTarget, box)) {
        // Applies to boxes that are already partly loaded, and grows as the zone fills: at 80% of
        // the space's volume the factor is 1 - 0.8 * 0.5 = 0.6, which pushes the started box to
        // completion.
        CapScore(S, S * (1 - SafeDiv(zoneVolume, sp.DimsVolume(), 0.0) * 0.5));
    }
    // The draw happens just for nesting configurations because of the short circuit. Swapping the
    // two conditions would use up a random number for every candidate.
    if (cfg.UsesNesting() && TolLess(NextRandom(), 0.4)) CapScore(S, S / package.nh);
    if (o.optimizeonvalue) CapScore(S, S * package.costFactor);
    if (sp.stackLimit == 1 && !cfg.HeightIsLargest()) CapScore(S, S * 2);
    if (package.TopOnly()) {
        // The cost doubles when one more layer would fit and more units remain than that layer
        // needs: a 2 by 2 package one high needs 8 in total, so it pays from 9 remaining units on.
        // Single columns are exempt.
        if (stackLimit > 1 && TolGreaterEqual(freeTop, cfg.height) &&
            package.nl * package.nw * (package.nh + 1) < remaining && package.nl * package.nw > 1) {
            CapScore(S, S * 2);
        }
        S += 2 * freeTop;
    }
    if (TolLess(freeTop, bd.minHeight)) S += 2 * freeTop;
    // AddSpot refuses spots above highestPlaceCoord, so nothing can be started on this top and the
    // room above it is lost. This adds to the charges before it: a top-only package with a thin
    // gap pays up to eight times freeTop.
    if (candidate.top() > C.highestPlaceCoord) S += 4 * freeTop;
    if (st.braceunitsatback && box.countLimit == 0) CapScore(S, S * 2);
    if (C.robotLoaded && TolGreater(candidate.top(), spot.top() + C.MaxHeightDiffAt(false, spot.top()))) {
        CapScore(S, S * 2);
    }
    if (TolGreater(package.length, st.maxreach)) CapScore(S, S + kTier);
    if (C.cogLengthLimited) {
        const double u = SafeDiv(package.weight, package.units, 0.0);
        // Weightless goods have nothing to shift the centre of gravity by: a neutral factor.
        double f;
        // Light units are favoured in the outer quarters and heavy ones in the middle. With an
        // average of 20, a unit of 30 gets 1.5 outside, clamped to 1.2, and 0.67 in the middle,
        // clamped to 0.8.
        if (candidate.back() < 0.25 * C.length || candidate.front() > 0.75 * C.length) {
            f = bd.avgUnitWeight == 0 ? 1.0 : u / bd.avgUnitWeight;
        } else {
            f = u == 0 ? 1.0 : bd.avgUnitWeight / u;
        }
        CapScore(S, S * std::clamp(f, 0.8, 1.2));
    }
    if (o.isVantric) {
        bool wideFirst = false;
        switch (zoneIndex) {
            case 0:
                wideFirst = true;
                break;
            case 1:
            case 3:
                wideFirst = C.middleGap.has_value() && TolGreater(C.middleGap->back(), candidate.front());
                break;
            case 2:
                wideFirst = TolGreater(0.6 * sp.length, candidate.front());
                break;
            default:
                break;
        }
        if (wideFirst && package.ConfigWiderThanLong()) S *= 0.8;
        if (TolGreater(candidate.top(), C.doorHeight)) CapScore(S, S + kTier3);
    }
    const tConfigInfo* linked = nullptr;
    const bool hasLinked = cfg.LinkedConfig(linked, false);
    if ((hzv || (startLoad != nullptr && startLoad->VolumeFraction() > 0.9)) &&
        TolLess(candidate.front(), 0.75 * sp.length)) {
        const double quarter = C.right() / 4;
        // The unit's length would still fit across from the candidate's left side, yet the package
        // is narrower than that and ends too close to the right for another box.
        if ((pallet || (TolGreater(quarter, cfg.length) && TolGreater(quarter, cfg.width))) && hasLinked &&
            TolGreater(cfg.length, package.width) && TolGreater(candidate.right(), C.right() - bd.minWidth) &&
            TolLessEqual(cfg.length + candidate.left(), C.right())) {
            CapScore(S, S * 5);
        }
    }
    if (hasLinked && C.width - cfg.width < bd.minWidth && TolGreater(cfg.length, package.width) &&
        TolLessEqual(cfg.length + candidate.left(), C.right())) {
        CapScore(S, S * 5);
    }
    if (startLoad != nullptr && startLoad->sequenceComplete && !sp.growHeight && !C.compactInHeight &&
        candidate.front() > startLoad->usedLength) {
        CapScore(S, S + kTier);
    }
    if (o.isKrelliv && candidate.back() < C.crd.lcoord + C.length / 2) {
        // The side neighbour decides, and the one behind is asked just when there is none beside.
        // Repeating its orientation costs a step, so orientations alternate in the back half.
        const tConfigInfo* near = spot.sideConfig != nullptr ? spot.sideConfig : spot.backConfig;
        if (near != nullptr && near->orientation == cfg.orientation) CapScore(S, S + kTier);
    }
    // A package without effective volume has no loss to weigh.
    const double effRatio = SafeDiv(package.volume, package.origVolume, 1.0);
    // Applied twice, so the ratio counts squared: a volume of 110 against 100 gives 1.21.
    CapScore(S, S * effRatio);
    CapScore(S, S * effRatio);
    if (hzv && TolGreater(std::max(C.length, C.width), 2 * std::min(C.length, C.width)) &&
        (spot.baseConfig == nullptr || spot.baseConfig->LongerThanWide() != cfg.LongerThanWide())) {
        // A single row taking more than half the shorter side leaves no room for an equal one
        // beside it: 60 of 100 leaves 40. The penalty is dropped once three or fewer units remain
        // in the whole load.
        const bool across = C.LongerThanWide() ? package.nw == 1 && TolGreater(package.width, C.width / 2)
                                               : package.nl == 1 && TolGreater(package.length, C.length / 2);
        if (cfg.partSpaces.empty() && across && cfg.LongerThanWide() == C.LongerThanWide()) {
            int64_t left = 0;
            for (const tBoxInfo* b : bd.activeBoxes) left += PerBox(boxRemaining, *b);
            if (left > 3) CapScore(S, S + kTier3);
        }
    }
    if (o.isWallLoading && package.nh > 1) {
        // A configuration without width gives no row count to divide by.
        const double perRow = SafeDiv(C.width, cfg.width, 0.0);
        // Limits the height to what the remaining units can fill across the wall. With width 240
        // and units of 50, perRow is 4.8, so 12 remaining units give Ceil32(2.5) = 3 and a package
        // four high is priced out.
        if (perRow > 0 && package.nh > Ceil32(remaining / perRow)) CapScore(S, S + kUnlimitedValue);
    }
    if (bd.activeBoxes.size() > 1 && C.savedLayers && !C.pallet.loadinlayers && TolLess(searchValue2, C.height) &&
        box.UnitsPerFootprint(C) < remaining) {
        CapScore(S, S + 29999997.0);
    }
    if (hzv && package.nh > 1 && sp.top() - cfg.height < candidate.top()) CapScore(S, S + kUnlimitedValue);
    if (o.featureset.Contains(ftrRuddamer) && !package.AcceptsStackCount(remaining, sp.height - spot.bottom())) {
        CapScore(S, S + (package.nl + package.nw == 2 ? kTier : kTier2));
    }
    if (containerSet != nullptr && containerSet->allTypes.Count() > 1 && TolLess(NextRandom(), 0.75) &&
        box.containerSet.has_value()) {
        int32_t both = 0;
        const auto n = static_cast<int32_t>(containerSet->containers.size());
        // Counting stops at two because just the result of exactly one matters: a box that fits a
        // single one of the current container types is drawn forward.
        for (int32_t i = 0; i < n && both < 2; ++i) {
            if (containerSet->currentTypes.Contains(i) && box.containerSet->Contains(i)) ++both;
        }
        if (both == 1) S -= 3333333.0;
    }
    const bool realGroup = package.group != nullptr && package.group->IsGroup();
    if (st.onesetpercontainer && AtFloorLevel(candidate.back()) && AtFloorLevel(candidate.left()) && !realGroup) {
        CapScore(S, S + kTier2);
    }
    if (o.usesequencewithingroups && package.group == currentGroup) CapScore(S, S + kTier2);
    if (shifted && ((TolGreater(candidate.left() - spot.crd.wcoord, 0) && package.nl > 1) ||
                    (TolGreater(candidate.back() - spot.crd.lcoord, 0) && package.nw > 1))) {
        CapScore(S, S + kTier);
    }
    if (bd.currentBox != nullptr && blocks.Count() == 0 && !box.hasStackHeight && !package.IsCombination()) {
        // All three draws are taken so that the walk advances the same way whatever they say.
        const double r[3] = {NextRandom(), NextRandom(), NextRandom()};
        const int32_t counts[3] = {package.nl, package.nw, package.nh};
        const double room[3] = {sp.length, sp.width, sp.height};
        const double unit[3] = {cfg.length, cfg.width, cfg.height};
        for (int k = 0; k < 3; ++k) {
            // Limits the first package to about half the space on each drawn axis: room 240 and
            // unit 50 give 2 + 1 = 3, so four units in a row pay. The axes are judged separately,
            // so the penalty can be added up to three times.
            if (r[k] < 0.4 && counts[k] > Trunc32(SafeDiv(0.5 * room[k], unit[k], 0.0)) + 1) CapScore(S, S + kTier3);
        }
    }
    if (o.isKetterow && candidate.front() > 0.75 * C.length && package.nl > 1 && o.ThreadVariant() == 0) {
        CapScore(S, S + kTier3);
    }
    // A box whose single configuration has orientation 1 is exempt, since it has no other way to
    // be placed.
    if (package.IsSofa() && package.slotCount == 1 && TolEqual(candidate.bottom(), 0) &&
        !(box.configs.size() == 1 && box.configs[0]->orientation == 1)) {
        CapScore(S, S + kTier3);
    }
    if ((C.pallet.loadinlayers || bd.numBoxTypes == 1) && !package.IsCombination()) {
        // The limit is a distance from the spot, checked along the length for rows at the space's
        // left side and, below, across the width for rows at its back.
        if (TolEqual(candidate.left(), sp.left()) && TolGreater(candidate.front(), spot.back() + cfg.rowLengthLimit)) {
            CapScore(S, S + kTier3);
        }
        if (TolEqual(candidate.back(), sp.back()) && TolGreater(candidate.right(), spot.left() + cfg.rowWidthLimit)) {
            CapScore(S, S + kTier3);
        }
    }
    // The proposed value does not build on S: what was summed up before is dropped in favour of
    // how far forward the candidate reaches. The bonus below can still follow.
    if (o.isDEWNA) CapScore(S, 1.75 * candidate.front());
    if (o.isCorrith && pallet && TolEqual(candidate.crd.lcoord, 0) &&
        package.width / package.nw < package.length / package.nl) {
        CapScore(S, S - kBonus24);
    }
    return S;
}

}  // namespace trv::cle
