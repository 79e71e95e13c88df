// The score of a candidate block at a spot: how far it lies from the spot's corner and how badly it
// fits the spot's room, weighted by the build's switches, then the pallet engine's chain of
// preferences and penalties. Lower is better. Runs for every candidate of every cycle: no
// allocation, no virtual call.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/one_high_rules.hpp"
#include "engine/score_cap.hpp"
#include "foundation/features.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {

namespace {

// Penalty tiers: multiples of one step, so that two penalties rank behind one.
constexpr double kTier = 999999.9;
constexpr double kTier2 = 1999999.8;
constexpr double kTier3 = 2999999.7;
// Taken from the score of a weak-topped unit off a pallet's floor: below any step the geometry
// gives, so it decides between candidates otherwise scored alike.
constexpr double kWeakTopRaisedStep = 1e-3;

int32_t CountOf(const std::vector<int32_t>& counts, const tBoxInfo& box) noexcept {
    return box.index >= 0 && static_cast<std::size_t>(box.index) < counts.size()
               ? counts[static_cast<std::size_t>(box.index)]
               : 0;
}

// The box type may go into exactly one of the run's container types.
bool SingleContainerType(const tBoxInfo& box, const TCData& cdat) noexcept {
    if (!box.containerSet.has_value()) return false;
    int32_t n = 0;
    const auto count = static_cast<int32_t>(cdat.containers.size());
    for (int32_t i = 0; i < count && n < 2; ++i) {
        if (cdat.allTypes.Contains(i) && box.containerSet->Contains(i)) ++n;
    }
    return n == 1;
}

}  // namespace

int32_t tBuildLoad::CountBlocksBelow(const T3DBaseSpace& block) noexcept {
    scratch1.CopyFrom(block);
    const double d = container->MaxHeightDiffAt(false, block.bottom());
    int32_t n = 0;
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        if (blocks[i]->DirectlyBelow(scratch1, d) && ++n == 2) break;
    }
    return n;
}

bool tBuildLoad::TakesLastFloor(const tPackageInfo& package, const T3DBaseSpace& block) const noexcept {
    return trv::TakesLastFloor(
        package, block, LoadSpace, *bdat, blocks, [this](const tBoxInfo& y) { return RemainingOf(y); },
        [this](double z) { return IsFloorLevel(z); });
}

// The one-high rule of both engines; the pallet engine builds columns unit by unit, so a single
// unit counts too where it stands on goods that could carry the one-high unit instead (not on a
// one-high unit of that type); on the floor it takes no carrier's top.
bool tBuildLoad::ClosesOneHighTop(const tPackageInfo& package, const T3DBaseSpace& block) noexcept {
    if (IsFloorLevel(block.bottom()) && package.nh < 2) return false;
    const tBData& bd = *bdat;
    const double d = container->MaxHeightDiffAt(false, block.bottom());
    return trv::ClosesOneHighTop(
        package, LoadSpace.top() - block.top(), bd, [this](const tBoxInfo& y) { return CountOf(Remaining, y); },
        [&](const tBoxInfo& Y, const tConfigInfo& D) {
            if (package.nh >= 2) return true;
            // The goods below must carry the one-high unit in this unit's place.
            scratch1.CopyFrom(block);
            for (int32_t i = 0; i < blocks.Count(); ++i) {
                const auto& x = *blocks[i];
                if (!x.DirectlyBelow(scratch1, d)) continue;
                if (x.config == nullptr || x.config->box == &Y || x.config->TopOnly() ||
                    !bd.CanStackOn(D.stackCode, x.config->stackCode, Y.sequence, x.config->box->sequence))
                    return false;
            }
            return true;
        },
        [&] { return FloorLeftBeside(block, LoadSpace, blocks, [this](double z) { return IsFloorLevel(z); }); });
}

double tBuildLoad::Score(const tPackageInfo& package, const tSpotInfo& s, const T3DBaseSpace& k) {
    // A package without box or configuration is no candidate.
    if (package.box == nullptr || package.config == nullptr) return kUnlimitedValue;
    const TContainerInfo& C = *container;
    const TXMLSettings& st = C.settings;
    const TXMLOptInfo& o = *optinfo;
    const tBData& bd = *bdat;
    const tSpaceData& LS = LoadSpace;
    const tPackageInfo& p = package;
    const tConfigInfo& c = *p.config;
    const tBoxInfo& b = *p.box;
    const int32_t remaining = CountOf(Remaining, b);
    const bool marnovi = RunHasFeature(o, ftrMarnovi);
    const bool kettrival = RunHasFeature(o, ftrKettrival);
    const bool hzv = RunHasFeature(o, ftrHZV);
    const bool pruvel = RunHasFeature(o, ftrPruvel);
    const bool singleBatch = bd.numBatches == 1;

    // ---- distances ----
    const double D = (k.back() - s.back()) + (k.left() - s.left()) + (k.bottom() - s.bottom());
    double Ls = s.length;
    double Ws = s.width;
    if (marnovi && o.ThreadVariant() != 3) {
        Ls = std::min(s.length, remaining * bd.largestBoxDim);
        Ws = std::min(s.width, remaining * bd.largestBoxDim);
    }
    double E = std::abs(Ls - k.length);
    if (!kettrival) {
        const double g = LS.front() - k.front();
        if (TolGreater(bd.minLength, g) && TolGreater(k.back(), LS.back() + LS.length / 2)) {
            E += TolEqual(s.front(), LS.front()) ? g : 2 * g;
        }
    }
    double F = std::abs(Ws - k.width);
    if ((singleBatch || o.onecontainerperseqno) && !kettrival) {
        const double g = LS.right() - k.right();
        if (TolGreater(bd.minWidth, g) && TolGreater(k.left(), LS.left() + LS.width / 2)) {
            F += TolEqual(s.right(), LS.right()) ? g : 2 * g;
        }
    }
    double H = std::abs(s.height - k.height);
    if (C.MaxHeightDiffAt(false, k.bottom()) >= H) H = 0;
    const double roomAbove = LS.top() - k.top();
    if (TolGreater(bd.minHeight, roomAbove)) H += 2 * roomAbove;
    H = std::min(H, bd.maxUnitHeight);
    if (singleBatch) {
        E = std::min(E, bd.maxLength);
        F = std::min(F, bd.maxWidth);
        H = H / 3;
    }

    // ---- weighted sum ----
    const double W1 = PosWeight1;
    const double W2 = PosWeight2;
    const double W3 = PosWeight3;
    const double W4 = PosWeight4;
    double S;
    if (layered || ComplexBuild || SortDistances) {
        if (!layered && !ComplexBuild) {
            if (p.TopOnly()) {
                std::swap(E > F ? E : F, H);
            } else if (E > F) {
                if (E > H) std::swap(E, H);
            } else if (F > H) {
                std::swap(F, H);
            }
        }
        if (E > F) std::swap(E, F);
        S = AltScoreWeights ? 5 * W4 * D + 5 * W1 * E + 6 * W2 * F : 6 * W4 * D + 4 * W1 * E + 2 * W2 * F;
    } else if (LS.compacting) {
        S = C.compactInHeight ? 5 * D + 3 * E + 3 * F + H : 5 * D + E + 3 * F + 3 * H;
    } else {
        if (E > F) std::swap(E, F);
        if (hzv) {
            if (E > H) std::swap(E, H);
            if (F > H) std::swap(F, H);
        }
        S = AltScoreWeights ? 5 * W4 * D + 5 * W1 * E + 6 * W2 * F + 6 * W3 * H
                            : 6 * W4 * D + 4 * W1 * E + 2 * W2 * F + 2 * W3 * H;
    }

    // ---- factors and penalties, in order ----
    if (!marnovi && !pruvel && o.HasPalletMode(pmSpecialLayers) && !layered) {
        if (p.nl >= 4 || p.nw >= 4) {
            S *= 0.5;
        } else if (p.nl >= 3 || p.nw >= 3) {
            S *= 0.75;
        }
    }
    if (!LS.notGenerated && CountBlocksBelow(k) >= 2) S *= 0.8;
    if (&c == s.baseConfig || &c == s.backConfig) {
        S *= 0.8;
    } else if (&c == s.sideConfig) {
        S *= 0.9;
    }
    // On a pallet a unit whose top holds little goes up wherever it stands raised, not only in the
    // top quarter, and before the carriers where both fit alike: what carries more is kept for the
    // floors of this pallet and of those to come. Scored alike, a pallet took carriers over
    // carriers and left the next one goods that carry nothing, one layer where two fit. Where weak
    // tops are to load, top-only units, which hold nothing, take the same step, so that it never
    // ranks a weak top before them.
    const bool raisedOnPallet = C.isPallet && !b.bottomOnly && !C.OnFloor(k.crd);
    const bool weakRaised = raisedOnPallet && b.weakTop;
    if ((b.weakTop && k.bottom() > 0.75 * LS.top()) || weakRaised) S *= 0.75;
    if (weakRaised || (raisedOnPallet && WeakTopsToLoad != 0 && p.TopOnly())) S -= kWeakTopRaisedStep;
    if (b.group != nullptr && b.group->IsGroup() && !o.treatgroupsassets) {
        // A group without units has no average footprint to compare with: no preference.
        const double groupAvg = SafeDiv(b.group->footprintTotal, b.group->quantityTotal, 0.0);
        S *= SafeDiv(bd.avgUnitFootprint, groupAvg, 1.0);
    }
    if (!C.isPallet && OneHighTypes != 0 && TakesLastFloor(p, k)) CapScore(S, S + kTier);
    if (pruvel && layered && s.bottom() < 1 && c.stackCode == 4) S *= 0.5;
    if (p.sequence < CurSeq) S *= 0.75;
    if (b.combiCode > 0) S *= 0.9;
    if (!p.spreadAllowed) CapScore(S, S * 1.1);
    if (p.nh > 1) {
        if (b.hasStackHeight) CapScore(S, S * 0.9);
        if (st.straightstackonly || b.boltedInPlace) CapScore(S, S * 0.9);
    }
    if (st.pinwheelspreferred && p.IsCombination()) S *= 0.5;
    if (p.BottomOnly() && C.OnFloor(k.crd)) S *= FloorAreaTight ? 0.2 : 0.7;
    if (TopAreaTight && TolGreater(bd.minHeight, roomAbove)) {
        if (p.TopOnly()) {
            S *= 0.5;
        } else {
            CapScore(S, S + kTier3);
        }
    }
    if ((st.neversplitboxes || st.keepitemsinonecontainer) && BoxStarted(b)) {
        // An empty load space has no share to fill: ratio 0, factor 1.
        CapScore(S, S * (1 - SafeDiv(ZoneVolume, LS.DimsVolume(), 0.0) * 0.5));
    }
    if (c.UsesNesting()) {
        const double r = NextRandom();
        if (r < 0.4 && p.nh > 0) CapScore(S, S / p.nh);
    }
    if (o.optimizeonvalue) CapScore(S, S * p.costFactor);
    if (LS.stackLimit == 1 && !c.HeightIsLargest()) CapScore(S, S * 2);
    if (p.TopOnly()) {
        if (c.maxStack > 1 && TolGreaterEqual(roomAbove, c.height) &&
            static_cast<int64_t>(p.nl) * p.nw * (p.nh + 1) < remaining) {
            CapScore(S, S * 2);
        }
        S += 2 * roomAbove;
    }
    if (TolGreater(bd.minHeight, roomAbove)) S += 2 * roomAbove;
    if (k.top() > C.highestPlaceCoord) S += 4 * roomAbove;
    if (st.braceunitsatback && b.countLimit == 0) CapScore(S, S * 2);
    if (C.cogLengthLimited) {
        // Weightless goods shift no centre of gravity: a neutral factor.
        const double u = SafeDiv(p.weight, p.units, 0.0);
        double f = 1.0;
        if (u > 0 && bd.avgUnitWeight > 0) {
            f = TolLess(k.back(), 0.25 * C.length) || TolGreater(k.front(), 0.75 * C.length) ? u / bd.avgUnitWeight
                                                                                           : bd.avgUnitWeight / u;
        }
        if (TolGreater(f, 1.2)) {
            f = 1.2;
        } else if (TolLess(f, 0.8)) {
            f = 0.8;
        }
        CapScore(S, S * f);
    }
    if (!marnovi && RefLoad != nullptr && RefLoad->VolumeFraction() > 0.9 && TolLess(k.front(), 0.75 * LS.length) &&
        TolGreater(c.length, p.width) && TolGreater(k.right(), C.right() - bd.minWidth) &&
        TolLessEqual(k.left() + c.length, C.right())) {
        CapScore(S, S * 5);
    }
    // A package without effective volume has no loss to weigh.
    const double effRatio = SafeDiv(p.volume, p.origVolume, 1.0);
    CapScore(S, S * effRatio);
    CapScore(S, S * effRatio);
    if (bd.activeBoxes.size() > 1 && C.savedLayers && !C.pallet.loadinlayers && HeightLimit < C.height &&
        b.UnitsPerFootprint(C) < remaining) {
        CapScore(S, S + 29999997.0);
    }
    if (hzv && p.nh > 1 && LS.top() - c.height < k.top()) CapScore(S, S + kUnlimitedValue);
    if (!C.isPallet && OneHighTypes && ClosesOneHighTop(p, k)) CapScore(S, S + kTier);
    if (cdat != nullptr && cdat->allTypes.Count() > 1 && SingleContainerType(b, *cdat)) S -= 3333333.0;
    const bool realGroup = p.group != nullptr && p.group->IsGroup();
    if (st.onesetpercontainer && IsFloorLevel(k.back()) && IsFloorLevel(k.left()) && !realGroup) {
        CapScore(S, S + kTier2);
    }
    if (o.usesequencewithingroups && p.group == curgroup) CapScore(S, S + kTier2);
    if (bd.currentBox != nullptr && blocks.Count() == 0 && !b.hasStackHeight && !p.IsCombination()) {
        // All three draws are taken, whatever they say, so that the walk advances the same way.
        const double r[3] = {NextRandom(), NextRandom(), NextRandom()};
        const int32_t counts[3] = {p.nl, p.nw, p.nh};
        const double room[3] = {LS.length, LS.width, LS.height};
        const double unit[3] = {c.length, c.width, c.height};
        for (int32_t i = 0; i < 3; ++i) {
            // A configuration without that side gives no row count to compare with.
            if (r[i] < 0.4 && unit[i] > 0 && counts[i] > Trunc32(0.5 * room[i] / unit[i]) + 1) {
                CapScore(S, S + kTier3);
            }
        }
    }
    if (RunHasFeature(o, ftrKetterow) && o.ThreadVariant() == 0 && k.front() > 0.75 * C.length && p.nl > 1) {
        CapScore(S, S + kTier3);
    }
    if (p.IsSofa() && p.slotCount == 1 && TolEqual(k.bottom(), 0) &&
        (b.configs.size() >= 2 || (!b.configs.empty() && b.configs[0]->orientation != 1))) {
        CapScore(S, S + kTier3);
    }
    if (!marnovi && (C.pallet.loadinlayers || bd.numBoxTypes == 1)) {
        if (TolEqual(k.left(), LS.left()) && TolGreater(k.front(), s.back() + c.rowLengthLimit)) {
            CapScore(S, S + kTier3);
        }
        if (TolEqual(k.back(), LS.back()) && TolGreater(k.right(), s.left() + c.rowWidthLimit)) {
            CapScore(S, S + kTier3);
        }
    }
    return S;
}

}  // namespace trv::mpe
