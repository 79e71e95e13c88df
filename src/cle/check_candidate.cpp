// The candidate feasibility check: may a package stay where the builder put it? A fixed sequence of
// tests, each with its reject code, run for every package at every open spot. Before and between the
// tests the candidate may be moved (pallet edges, floor and ceiling profiles, lost spaces, placed
// goods) and a spread package widened; a move never rejects by itself, the tests after it judge it.
//
// The check allocates nothing and draws from the load's walk only in the random size limits, so the
// same candidate with the same walk state always gets the same answer.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "cle/build_load.hpp"
#include "cle/overlap_check.hpp"
#include "cle/reject_codes.hpp"
#include "engine/axle_loads.hpp"
#include "engine/cog_margins.hpp"
#include "engine/container_shape.hpp"
#include "engine/load_room.hpp"
#include "engine/overlap_shared.hpp"
#include "engine/place_rules.hpp"
#include "engine/same_code_floor.hpp"
#include "engine/stop_order.hpp"
#include "foundation/features.hpp"
#include "foundation/text.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/load_targets.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

namespace {

// A move that cannot be made.
constexpr double kNoMove = kUnlimitedValue;

// Moves without the virtual call: the candidate is a plain space.
inline void Move(t3DSpace& s, TDirection axis, double d) noexcept { s.T3DBaseSpace::MoveBy(d, axis); }

// One call of the check: the package, spot and candidate, the allowed step at the candidate's
// bottom, the code in force and the flags that carry from stage to stage.
class tCandidateCheck {
public:
    tCandidateCheck(tBuildLoad& aLoad, tPackageInfo& aPackage, const tSpotInfo& aSpot, t3DSpace& aCandidate,
                    int32_t& aReason) noexcept
        : L(aLoad), P(aPackage), spot(aSpot), cand(aCandidate), reason(aReason), C(*aLoad.container),
          O(*aLoad.options), bd(*aLoad.boxData), cfg(*aPackage.config),
          step(aLoad.container->MaxHeightDiffAt(false, aCandidate.bottom())), ownResolver(aLoad) {}

    tOverlapCheck& Resolver() noexcept { return L.overlapCheck != nullptr ? *L.overlapCheck : ownResolver; }

    bool StopsEarly() const noexcept;
    void AdjustPosition() noexcept;
    bool PackageRulesOk() noexcept;       // codes 0 to 9
    bool FloorAndCeilingOk() noexcept;    // codes 10 to 16
    bool PlacedGoodsOk();                 // codes 17 to 23
    bool SupportAndLoadOk();              // codes 24 to 34

    bool shifted = false;
    bool noOverlap = true;

private:
    tBuildLoad& L;
    tPackageInfo& P;
    const tSpotInfo& spot;
    t3DSpace& cand;
    int32_t& reason;
    const TContainerInfo& C;
    const TXMLOptInfo& O;
    const tBData& bd;
    const tConfigInfo& cfg;
    const double step;     // allowed support step at the candidate's bottom on entry
    tOverlapCheck ownResolver;  // serves a load that has none bound
    double lastLift = 0;   // the last height move of the floor tests

    // A bottom-only package off the floor: the bottom of a load space above the floor is a floor
    // only for spaces of their own (a deck); a layer of a layered pallet stands on the layer below.
    bool BottomOnlyRaised() const noexcept {
        return P.BottomOnly() && !C.OnFloor(cand.crd) &&
               (L.layerMode || C.pallet.loadinlayers || C.savedLayers || TolGreater(cand.bottom(), L.space.bottom()));
    }

    // The profile under and over the candidate. At its far end along the profile's axis a step is
    // read from the candidate's side: the far side is the next place's, and read so, a block that
    // ends where the floor rises or the ceiling drops was lifted or refused (a floor raised from
    // half the length took 168 of the 180 cartons its level half holds).
    double ProfileAt(bool ceiling, double l, double w) const noexcept {
        const bool farEnd = C.frontView ? TolEqual(w, cand.right()) : TolEqual(l, cand.front());
        return C.ProfileAlong(ceiling, C.frontView ? w : l, farEnd);
    }
    double Floor(double l, double w) const noexcept { return C.floorVaries ? ProfileAt(false, l, w) : 0; }
    double Ceiling(double l, double w) const noexcept {
        if (!C.ceilingVaries) return C.height;
        if (TolGreater(l, C.length) || TolGreater(w, C.width)) return 0;
        return ProfileAt(true, l, w);
    }
    T3DCoord Corner() const noexcept { return cand.crd; }
    bool Reject(int32_t code) noexcept {
        reason = code;
        return false;
    }
    void Lift(double v) noexcept {
        Move(cand, diBottomTop, v);
        lastLift = v;
    }

    void AdjustCentred() noexcept;
    void AdjustToPalletEdges() noexcept;
    // One axis of the pallet-edge rules: pushed inside in layer mode, spread over a front strip
    // narrower than any box, or moved over it; true when the candidate moved or grew.
    bool SpreadOrPush(bool across) noexcept;
    // The share of the unit that may hang without support, taken off the candidate's back (left).
    void SetBackBySupport(bool across, double k) noexcept;

    // noSizeDraw: a single row whose volume limits are not kept needs no length or height draw.
    bool RandomSizeLimitsOk(bool noSizeDraw) noexcept;
    bool CeilingOk() noexcept;
    bool FloorOk() noexcept;
    bool FloorWidthOk() noexcept;
    bool PalletZoneOk() noexcept;
    // Under ftrVashtol: the part of the first unit that may stand off the pallet base.
    double VashtolShare() const noexcept {
        return P.length > 1000 && P.width > 600 ? 0.3333333 : 0.65;
    }
    // The candidate after the lost-space shift still lies in the container, its profile and the load
    // space (and under ftrVashtol within the pallet's overhang).
    bool InsideAfterShift() const noexcept;
    bool OffPalletOk() const noexcept;
    // The shift away from placed goods (code 18); false rejects.
    bool ShiftAway(const tShift& shift, bool moved);
    bool CogOk(double& cl, double& cw) noexcept;
    // One axis of the limits; centre takes the shift the load would need.
    bool CogAxisOk(bool across, double& centre) const noexcept;
    // The axle groups and the centre-of-gravity margins along the length together, once the whole
    // load has moved forward as far as both need.
    bool AxleLoadsOk() noexcept;
    // Every placed block's front (right side) moved forward by g stays within the base, and the
    // load with the candidate, moved so, clear of the container's shape.
    bool BlocksFitShifted(double g, bool across) const noexcept;
};

bool tCandidateCheck::StopsEarly() const noexcept {
    return (O.isStablePallet || L.layerMode) && tBuildLoad::BothZero({cand.crd.lcoord, cand.crd.wcoord}) && P.nh > 1;
}

// ---- position adjustment ----

void tCandidateCheck::AdjustPosition() noexcept {
    if (O.isHZV || O.isLomberk) {
        AdjustCentred();
        return;
    }
    // ShiftingBlocked also keeps an upright roll standing above the floor where it is. A square
    // construction stands each roll where the spot is, as a box: set back by its overhang
    // allowance, the roll is pushed round its neighbours into staggered rows.
    if (L.ShiftingBlocked(P, cand) || !(C.isPallet || !C.lostSpaces.empty()) || !P.spreadAllowed) return;
    if (P.rollAxis == diBottomTop && SquareRollConstruction(L.searchCount1)) return;
    AdjustToPalletEdges();
}

void tCandidateCheck::SetBackBySupport(bool across, double k) noexcept {
    const double f = cfg.SupportFactor(C);
    if (across)
        cand.SetLeft(std::max(L.space.left(), cand.left() - (1 - f) * k * cfg.width));
    else
        cand.SetBack(std::max(L.space.back(), cand.back() - (1 - f) * k * cfg.length));
}

void tCandidateCheck::AdjustCentred() noexcept {
    if (cfg.isPredefinedLayer) {
        cand.SetBack((C.length - cand.length) / 2);
        cand.SetLeft((C.width - cand.width) / 2);
        return;
    }
    const tSpaceData& S = L.space;
    for (const bool across : {false, true}) {
        const TDirection axis = across ? diLeftRight : diBackFront;
        const double sEnd = S.MaxExtent(axis);
        const double cEnd = cand.MaxExtent(axis);
        const double ext = across ? cand.width : cand.length;
        const double smallest = across ? bd.minWidth : bd.minLength;
        // A strip too narrow for any box is left on both sides instead.
        if (sEnd - cEnd < smallest && cand.Center(axis) < S.Center(axis)) {
            Move(cand, axis, S.Center(axis) - cand.Center(axis));
        } else if (TolGreater(cEnd, sEnd) && TolGreater(ext / 4, cEnd - sEnd)) {
            cand.MoveTo(sEnd - ext, axis);
        } else if (spot.baseConfig == nullptr || TolGreater(ext, across ? spot.width : spot.length)) {
            SetBackBySupport(across, 0.5);
        }
    }
}

bool tCandidateCheck::SpreadOrPush(bool across) noexcept {
    if (cfg.IsUprightStructuredTop()) return false;
    const TDirection axis = across ? diLeftRight : diBackFront;
    const tSpaceData& S = L.space;
    const double sEnd = S.MaxExtent(axis);
    const double cStart = cand.MinExtent(axis);
    const double cEnd = cand.MaxExtent(axis);
    double& ext = across ? cand.width : cand.length;
    if (L.layerMode) {
        if (TolGreater(cEnd, sEnd) && TolGreater(ext / 4, cEnd - sEnd)) {
            cand.MoveTo(sEnd - ext, axis);
            return true;
        }
        return false;
    }
    const double smallest = across ? bd.minWidth : bd.minLength;
    if (!TolGreater(sEnd, cEnd) || !TolLess(sEnd - cEnd, smallest)) return false;
    const double original = across ? C.PreparedWidth() : C.PreparedLength();
    const double reach = std::max(cEnd, std::min(sEnd, original));
    if ((across ? P.nw : P.nl) > 1 && C.pallet.loadinlayers && C.pallet.spreadblocks && !P.IsUprightPinwheel()) {
        double allowance = L.SpreadAllowance(P, !across);
        if (cfg.IsUprightShaped() && O.ThreadVariant() == 1) allowance /= 2;
        const double grown = std::min(ext + allowance, reach - cStart);
        ext = grown;
        (across ? P.width : P.length) = grown;
        return true;
    }
    if (cStart > C.MinExtent(axis) && C.pallet.spreadblocks) {
        const double target = std::max(S.MinExtent(axis), reach - ext);
        Move(cand, axis, std::min(target - cStart, C.pallet.palletmaxspreadgap));
        return true;
    }
    return false;
}

void tCandidateCheck::AdjustToPalletEdges() noexcept {
    const TXMLPallet& pl = C.pallet;
    const tSpaceData& S = L.space;
    const bool trolleyMode = SameText(pl.palletloadingmode, "Trolley");

    bool moved = false;
    const bool fullLength = O.isVashtol && TolGreaterEqual(P.length, C.PalletLength() - bd.minLength);
    if (fullLength && trolleyMode) {
        // A trolley takes a full-length package at its front, within the overhang.
        const double g = std::min(std::max(S.back(), S.front() - P.length), pl.maxlengthoverhang);
        if (TolGreater(g, cand.back())) {
            moved = true;
            cand.SetBack(g);
        }
    } else {
        moved = SpreadOrPush(false);
    }
    if (!moved && (spot.baseConfig == nullptr || TolGreater(cand.length, spot.length)))
        SetBackBySupport(false, O.isVashtol && trolleyMode && bd.engineFlagA ? 0.15 : 0.5);

    moved = false;
    const bool fullWidth = O.isVashtol && TolGreaterEqual(P.width, C.PalletWidth() - bd.minWidth);
    if (fullWidth) {
        // Centred over the pallet's width.
        double g = std::max(S.left(), pl.maxwidthoverhang - (P.width - C.PalletWidth()) / 2);
        if (TolGreater(g + P.width, S.right())) g = S.right() - P.width;
        if (!TolEqual(g, cand.left())) {
            moved = true;
            Move(cand, diLeftRight, g - cand.left());
        }
    } else {
        moved = SpreadOrPush(true);
    }
    if (!moved && (spot.baseConfig == nullptr || TolGreater(cand.width, spot.width))) SetBackBySupport(true, 0.5);
}

// ---- codes 0 to 9 ----

bool tCandidateCheck::PackageRulesOk() noexcept {
    const tSpaceData& S = L.space;
    const tBoxInfo& box = *P.box;

    reason = 0;
    if (!L.PackageFitsThroughDoor(P)) return false;
    if (S.zoneFlag1 && (P.nh > 1 || TolGreater(std::fabs(cand.height - S.initialHeight) - 0.5 * step, 0)))
        return false;
    if (L.singleTypePattern && P.nh > 1) return false;
    if (P.IsSofa()) {
        if (tBuildLoad::PerBox(L.boxRemaining, box) > 1 && P.slotCount == 1 && L.AtFloorLevel(cand.bottom()) &&
            P.BoxSelfPairFlag())
            return false;
        // A strip narrower than any box would stay at the right wall: push the sofa against it.
        if (TolGreater(cand.left(), 0) && TolGreater(cand.right(), C.right() - bd.minWidth))
            cand.MoveTo(std::max(cand.left(), std::min(C.right(), S.right()) - cand.width), diLeftRight);
    }

    const double targetVolume = box.UnitVolume() * tBuildLoad::PerBox(L.boxTarget, box);
    const bool keepLimits = TolGreaterEqual(C.cappedVolume, targetVolume) ||
                            !TolEqual(C.VolumeCapacity(), C.cappedVolume) || !C.lostSpaces.empty();
    const bool noSizeDraw = L.singleRowSwitch && !keepLimits;

    reason = 1;
    if (!bd.onlyRolls && !L.rollsPending && !SpaceWithinData(cand, S)) return false;
    if (cand.bottom() + P.topLayerBottom > C.highestPlaceCoord) return false;

    if (L.layerMode) {
        reason = 2;
        if (P.layerKind == 1 && 0.8 * C.height > cand.top()) return false;
        const TCurLayer& layer = L.curLayer;
        const double upper = std::max(layer.maxPackageHeight, layer.minPackageHeight + step);
        if (TolGreater(P.height, upper)) return false;
        const double lower = std::min(layer.minPackageHeight, layer.maxPackageHeight - step);
        if (TolGreater(lower, P.origHeight)) return false;
    }
    // Every package of the load shares the first block's configuration or its linked one.
    if (O.isCruvelin && L.blocks.Count() > 0) {
        const tConfigInfo* first = L.blocks[0]->config;
        if (first == nullptr || (&cfg != first && &cfg != first->linkedConfig)) return false;
    }

    reason = 3;
    if (!HasMaxPerContainer(bd, box) && L.gapData->GreaterByHalfGap(L.loadedVolume + P.volume, C.cappedVolume))
        return false;
    reason = 4;
    if (L.gapData->GreaterByHalfGap(L.zoneVolume + P.volume, S.DimsVolume())) return false;

    if (O.isVantric) {
        reason = 5;
        if (!L.lightLoad && !L.sequenceComplete && box.FirstConfigIsStack() && P.nh == 1) return false;
        reason = 105;
        if (cfg.HasStackCode() && P.nh == 1) return false;
        reason = 107;
        if (C.middleGap.has_value() && TolGreater(cand.front(), C.middleGap->back()) && P.nl > 1 &&
            TolGreater(C.middleGap->front() - C.settings.maxlengthgap, cand.front()))
            return false;
        reason = 108;
    }

    reason = 7;
    if (!O.isVantric && !O.featureset.Contains(ftrSimpleLoad) && !P.IsCombination() && !C.isPallet &&
        !bd.groupsAsSets && !RandomSizeLimitsOk(noSizeDraw))
        return false;

    reason = 8;
    if (C.isPallet && L.layerMode && !(L.zoneUnits != 0 && C.pallet.palletstackingwithinlayersok) && P.nh > 1)
        return false;

    reason = 9;
    if (P.optional && TolGreater(L.volumeToLoad - L.requiredVolume, 0) &&
        TolGreater(L.optionalVolumeAlt + P.volume, L.searchValue))
        return false;
    return true;
}

bool tCandidateCheck::RandomSizeLimitsOk(bool noSizeDraw) noexcept {
    const tSpaceData& S = L.space;
    const tBoxInfo& box = *P.box;
    const double spaceVolume = S.DimsVolume();
    const double sizeFraction = P.factor;

    double f = 1.0;
    if (!C.compactInHeight && !noSizeDraw) {
        f = sizeFraction;
        auto lower = [&f](double v) {
            if (TolLess(v, f)) f = v;
        };
        if (!O.usesequencewithingroups && (L.mixedSequences || C.settings.loadproducttogether) && P.batch != nullptr)
            lower(SafeDiv(P.batch->volumeTotal, spaceVolume, f));
        if (P.group != nullptr && P.group->IsGroup()) lower(SafeDiv(P.group->volumeTarget, spaceVolume, f));
    }
    double g = 0;
    if (S.growHeight && C.compactInHeight)
        g = 0.75;
    else if (P.TopOnly() || box.hasStackHeight)
        g = 1.0;
    else
        g = std::min(sizeFraction, L.heightFractionCap);

    // A quarter of the long candidates at the back may pass the length limit, none elsewhere.
    if (TolLessEqual(sizeFraction, f)) {
        if (L.AtFloorLevel(cand.back()) && TolGreater(cand.length, f * C.length) && P.nl > 1 &&
            0.25 - L.NextRandom() > 1e-5)
            return false;
    } else if (TolGreater(cand.length, f * C.length) && P.nl > 1) {
        return false;
    }
    if (L.AtFloorLevel(cand.left()) && !P.IsSofa() && TolGreater(cand.width, sizeFraction * C.width) && P.nw > 1 &&
        0.25 - L.NextRandom() > 1e-5)
        return false;
    if (!P.IsRoll() && !noSizeDraw && L.AtFloorLevel(cand.bottom()) && TolGreater(cand.height, g * C.height) &&
        P.nh > 1 && 0.1 - L.NextRandom() > 1e-5)
        return false;
    if (O.usesequencewithingroups && P.nl > 1) {
        if (TolGreater(cand.length, f * C.length)) return false;
        if (!L.AtFloorLevel(cand.back()) && TolGreater(cand.front(), L.usedLength)) return false;
    }
    return true;
}

// ---- codes 10 to 16 ----

bool tCandidateCheck::FloorAndCeilingOk() noexcept {
    const tConfigInfo* base = spot.baseConfig;

    reason = 10;
    if (BottomOnlyRaised() && !(P.stackOnSame && base != nullptr && base->stackId == cfg.stackId)) return false;

    reason = 11;
    if (P.notOnFloor && C.OnFloor(cand.crd)) return false;

    reason = 12;
    if (C.settings.nocrossstacking && base != nullptr &&
        (TolGreater(cfg.length, base->length) || TolGreater(cfg.width, base->width)) &&
        cfg.LongerThanWide() != base->LongerThanWide())
        return false;

    reason = 13;
    if (C.ceilingVaries && !CeilingOk()) return false;
    reason = 14;
    if (!FloorOk()) return false;
    reason = 15;
    if (!bd.onlyRolls && !FloorWidthOk()) return false;
    reason = 16;
    return PalletZoneOk();
}

bool tCandidateCheck::CeilingOk() noexcept {
    const double top = cand.top();
    const double cBL = Ceiling(cand.back(), cand.left());
    if (!TolGreater(top, cBL)) return true;
    if (TolGreater(cand.bottom(), 0) && P.box->boltedInPlace) return false;
    if (TolLessEqual(Ceiling(cand.front(), cand.left()), cBL)) {
        // The ceiling rises toward neither side: nothing to move to.
        if (TolLessEqual(Ceiling(cand.back(), cand.right()), cBL)) return false;
        double w = C.CeilingWidthAt(cand.left() + 0.1 * cand.width, top) - cand.left();
        const double room = C.AvailableWidth(cand.back(), cand.bottom()) - cand.right();
        if (TolGreater(w, room)) w = room;
        Move(cand, diLeftRight, w);
    } else {
        double u = C.CeilingLengthAt(cand.back() + 0.1 * cand.length, top) - cand.back();
        if (TolGreater(u, C.length - cand.front())) u = C.length - cand.front();
        Move(cand, diBackFront, u);
    }
    return !TolGreater(top, Ceiling(cand.back(), cand.left()));
}

bool tCandidateCheck::FloorOk() noexcept {
    const double bottom = cand.bottom();
    if (TolGreater(Floor(cand.back(), cand.left()), bottom) || TolGreater(Floor(cand.front(), cand.right()), bottom)) {
        const double fBL = Floor(cand.back(), cand.left());
        double w = kNoMove;
        double u = kNoMove;
        if (C.frontView) {
            if (TolGreater(fBL, Floor(cand.back(), cand.right()))) {
                if (P.nw > 1 || P.nh > 1) return false;
                w = C.FloorWidthAtHeight(cand.left() + 2e-5, bottom) - cand.left();
                const double room = C.AvailableWidth(cand.back(), bottom) - cand.right();
                if (TolGreater(w, room)) w = room;
                if (!TolLessEqual(Floor(cand.back(), cand.left() + w), bottom)) w = kNoMove;
            }
        } else if (TolGreater(fBL, Floor(cand.front(), cand.left()))) {
            if (P.nw > 1 || P.nh > 1) return false;
            u = C.FloorLengthBelow(bottom) - cand.back();
            if (TolGreater(u, C.length - cand.front())) u = C.length - cand.front();
            if (!TolLessEqual(Floor(cand.back() + u, cand.left()), bottom)) u = kNoMove;
        }
        double v = fBL - bottom;
        if (TolGreater(v, Ceiling(cand.back(), cand.left()) - cand.top()) ||
            TolGreater(v, Ceiling(cand.front(), cand.right()) - cand.top()))
            v = kNoMove;
        if (u >= kNoMove && w >= kNoMove && v >= kNoMove) return false;
        // The smallest of the three moves; a move that cannot be made is never the smallest here.
        if (u <= w) {
            if (u <= v)
                Move(cand, diBackFront, u);
            else
                Lift(v);
        } else if (w <= v) {
            Move(cand, diLeftRight, w);
        } else {
            Lift(v);
        }
    }

    const double bottom2 = cand.bottom();
    const double fBL = Floor(cand.back(), cand.left());
    const double fFL = Floor(cand.front(), cand.left());
    const double fBR = Floor(cand.back(), cand.right());
    if (!TolGreater(fBL, bottom2) && !TolGreater(fFL, bottom2) && !TolGreater(fBR, bottom2)) return true;
    const double fFR = Floor(cand.front(), cand.right());
    auto liftFits = [&](double v) {
        return TolLessEqual(cand.top() + v, Ceiling(cand.back(), cand.left())) &&
               TolLessEqual(cand.top() + v, Ceiling(cand.front(), cand.right()));
    };
    if (TolLessEqual(fFR, fBL)) {
        if (TolEqual(fBL, Floor(cand.back() + P.supportStartL, cand.left() + P.supportStartW))) {
            const double v = fBL - bottom2;
            if (liftFits(v)) {
                Lift(v);
                return true;
            }
        } else if (TolEqual(fFL, bottom2)) {
            const double u = C.FloorLengthBelow(bottom2) - cand.back();
            if (TolLessEqual(u, C.length - cand.front())) {
                Move(cand, diBackFront, u);
                return true;
            }
        }
        return false;
    }
    // A rising floor: a single unit is lifted onto its high end, and so is any package whose floor
    // rises by no more than the allowed step under it (each of its units then stands on the floor).
    if ((P.nh <= 1 && (!C.frontView || P.nw <= 1) && (C.frontView || P.nl <= 1)) ||
        TolLessEqual(fFR - fBL, C.MaxHeightDiffAt(false, fFR))) {
        const double v = fFR - bottom2;
        if (liftFits(v)) {
            Lift(v);
            return true;
        }
    }
    return false;
}

bool tCandidateCheck::FloorWidthOk() noexcept {
    if (!TolGreater(cand.right(), C.FloorWidthLimit(cand.right(), cand.bottom()))) return true;
    if (TolGreater(cand.right(), C.width) || P.nw > 1 || !C.floorVaries || P.BottomOnly()) return false;
    double v = C.FloorHeightAtWidth(cand.bottom() + 0.1 * cand.height, cand.right()) - cand.bottom();
    const double headroom = Ceiling(cand.back(), cand.left()) - cand.top();
    if (TolGreater(v, headroom)) v = headroom;
    Lift(v);
    return !TolGreater(cand.right(), C.AvailableWidth(cand.back(), cand.bottom()));
}

bool tCandidateCheck::PalletZoneOk() noexcept {
    if (TolGreater(lastLift, 0) && !L.FloorSlopeOk(P, cand.crd)) return false;
    const TXMLPallet& pl = C.pallet;
    if (C.OnFloor(cand.crd)) {
        // Each unit reaches its own support share onto the pallet base.
        const double own = cfg.SupportFactorOwn(C);
        if (TolGreater(pl.maxlengthoverhang, cand.back())) {
            const double u = own * cfg.length - (cfg.length + cand.back() - pl.maxlengthoverhang);
            if (TolGreater(u, 0)) Move(cand, diBackFront, u);
            if (O.isVashtol && TolGreater(pl.maxlengthoverhang - cand.back(), 0.5 * cfg.length))
                Move(cand, diBackFront, pl.maxlengthoverhang - cand.back() - 0.5 * cfg.length);
        }
        if (TolGreater(pl.maxwidthoverhang, cand.left())) {
            const double w = own * cfg.width - (cfg.width + cand.left() - pl.maxwidthoverhang);
            if (TolGreater(w, 0)) Move(cand, diLeftRight, w);
        }
    }
    if (O.isVashtol) {
        const double off = (1 - VashtolShare()) * cfg.length;
        if (TolGreater(P.length - C.PalletLength(), 2 * off)) return false;
        if (TolGreater(pl.maxlengthoverhang - cand.back(), off))
            Move(cand, diBackFront, pl.maxlengthoverhang - cand.back() - off);
        if (TolGreater(cand.front() - C.LengthLessOverhang(), off))
            Move(cand, diBackFront, -(cand.front() - C.LengthLessOverhang() - off));
    }
    return true;
}

// ---- codes 17 to 23 ----

bool tCandidateCheck::PlacedGoodsOk() {
    const tSpaceData& S = L.space;
    tOverlapCheck& oc = Resolver();

    reason = 17;
    tShift ls;
    const bool first = oc.LostSpaceShift(P, cand.crd, ls);
    shifted = first;
    noOverlap = !first;
    if (first) {
        if (O.isVantric || (TolGreater(cand.bottom(), 0) && P.box->boltedInPlace) || !ls.Possible()) return false;
        cand.Move3DBy(ls.dl, ls.dw, ls.dh);
        if (!InsideAfterShift()) return false;
        tShift again;
        noOverlap = !oc.LostSpaceShift(P, cand.crd, again);
        if (!noOverlap) return false;
    }

    reason = 18;
    if (L.ShiftingBlocked(P, cand)) {
        noOverlap = L.FreeOfFootprints(P, cand.crd);
    } else {
        tShift sh;
        bool moved = false;
        const bool over = oc.FindShift(P, cand.crd, sh, moved);
        noOverlap = !over;
        if (!over) {
            // Free where it stands: settle onto the blocks below, unless that runs into goods.
            const T3DCoord kept = cand.crd;
            L.SettleOnBlock(cand, true);
            if (CoordsDiffer(kept, cand.crd) && !L.FreeOfFootprints(P, cand.crd)) {
                cand.crd = kept;
                L.SettleOnBlock(cand, false);
                if (CoordsDiffer(kept, cand.crd) && !L.FreeOfFootprints(P, cand.crd)) cand.crd = kept;
            }
            if (C.robotLoaded) noOverlap = L.FreeOfFootprints(P, cand.crd);
        } else if (!ShiftAway(sh, moved)) {
            return false;
        }
    }
    if (!noOverlap) return false;
    if (!L.AtFloorLevel(cand.bottom()) && P.box->minConfigUnits > 1) {
        if (!L.AlignToPositionGrid(P, cand.crd)) return false;
        // Still overlapping after the alignment: the check ends false with 34.
        noOverlap = !oc.FootprintOverlap(P, cand.crd);
    }

    reason = 19;
    if (L.mixedSequences || C.settings.loadproducttogether) {
        if (C.loadBottomToTop) {
            if (P.nh > 1 && !P.TopOnly() && TolGreater(cand.top(), L.usedHeight + 1.5 * C.settings.maxreach))
                return false;
        } else {
            if (TolGreater(spot.left(), 0) && P.nl > 1 && TolGreater(cand.front(), L.usedLength)) return false;
            if (TolGreater(C.width, C.length) && TolGreater(spot.back(), 0) && TolGreater(L.usedWidth, 0) &&
                P.nw > 1 && TolGreater(cand.right(), L.usedWidth))
                return false;
        }
    }

    reason = 21;
    if (TolGreater(cand.front(), C.length) || TolGreater(cand.right(), C.FloorWidthLimit(cand.right(), cand.bottom())))
        return false;
    reason = 35;
    if (!O.isVashtol2 && cand.bottom() + P.topLayerBottom > C.highestPlaceCoord) return false;
    reason = 22;
    if (C.ceilingVaries && (TolGreater(cand.top(), Ceiling(cand.back(), cand.left())) ||
                            TolGreater(cand.top(), Ceiling(cand.front(), cand.right()))))
        return false;
    // The corner tests above miss a step or a profile point inside the footprint, and the moves
    // before them can end in a lost space: the whole footprint and every lost space are asked here.
    if (C.HasShape() && !C.ShapeAdmits(cand)) return false;
    reason = 23;
    if (!O.isVashtol2 && !SpaceWithinData(cand, S)) return false;
    return true;
}

// ---- codes 24 to 34 ----

bool tCandidateCheck::SupportAndLoadOk() {
    reason = 24;
    if (O.isVantric && (!L.SeparatorSpaceOk(P, cand) || !L.WidthGapOk(cand, cfg.clampSpace / 2))) return false;
    if (!L.UnderhangOk(P, cand.crd) || !L.StackBaseOk(P, cand.crd)) return false;

    reason = 25;
    if ((L.mixedSequences || C.settings.loadproducttogether) && !O.isTressunCarsResh && !O.isZZZ &&
        L.BlockedFromAccess(P, cand.crd))
        return false;
    if (bd.numBatches > 1 && !O.isTressunCarsResh && !O.isZZZ &&
        StopOrderBrokenAt(L.blocks, P.sequence, O.maxseqlookahead, StopPlaceOf(cand), StopDoorOf(C),
                          [this](const tBlockInfo& b) { return StopZonesApart(C, b.zoneIndex, L.zoneIndex); }))
        return false;

    // Raised, a bottom-only package stands on its own stack alone, not only at its corner.
    reason = 10;
    if (BottomOnlyRaised() && !OnOwnStackOnly(L.blocks, cand, cfg.stackId, C.MaxHeightDiffAt(false, cand.bottom())))
        return false;

    reason = 26;
    if (!L.OverhangSupportOk(P, cand.crd)) return false;

    reason = 27;
    if (!O.isVashtol2 && !L.SupportOk(P, cand.crd)) {
        // With a floor profile seen from the front, the right half may slide to the wall.
        bool rescued = false;
        if (C.floorVaries && C.frontView && TolGreater(cand.right(), C.left() + C.width / 2)) {
            const double w = C.FloorWidthLimit(cand.right(), cand.bottom()) - cand.right();
            Move(cand, diLeftRight, w);
            rescued = TolGreater(w, 0) && L.SupportOk(P, cand.crd) && L.FreeOfFootprints(P, cand.crd) &&
                      C.ShapeAdmits(cand);
            noOverlap = rescued;
        }
        if (!rescued) return false;
    }
    if ((O.isHZV || O.isLomberk) && TolEqual(cand.bottom(), 0) &&
        !bd.CanStackOn(cfg.stackCode, O.specialstackcodeseq, 1, 1))
        return false;

    reason = 28;
    if (!L.SupportWeightOk(P, cand.crd)) return false;

    reason = 29;
    if (!L.BracedAtBack(P, cand.crd)) return false;

    reason = 30;
    if (!L.StackCountAllowed(P, cand) || !L.CarriesWhatStandsAbove(P, cand)) return false;

    reason = 31;
    double cl = 0;
    double cw = 0;
    if (!CogOk(cl, cw)) return false;

    reason = 32;
    if (C.hasAxleLimits && !AxleLoadsOk()) return false;

    reason = 34;
    if (noOverlap && TolGreater(cand.bottom(), 0)) {
        static constexpr std::array<std::array<double, 2>, 5> kProbes{
            {{0.1, 0.1}, {0.1, 0.9}, {0.9, 0.1}, {0.5, 0.5}, {0.9, 0.9}}};
        for (const auto& q : kProbes) {
            if (!L.StackLimitOk(P, cand.back() + q[0] * cand.length, cand.left() + q[1] * cand.width)) {
                noOverlap = false;
                break;
            }
        }
    }
    return noOverlap;
}

bool tCandidateCheck::OffPalletOk() const noexcept {
    if (!O.isVashtol) return true;
    const double off = (1 - VashtolShare()) * cfg.length;
    return TolLessEqual(C.pallet.maxlengthoverhang - cand.back(), off) &&
           TolLessEqual(cand.front() - C.LengthLessOverhang(), off);
}

bool tCandidateCheck::InsideAfterShift() const noexcept {
    if (TolGreater(cand.front(), C.length) || TolGreater(cand.right(), C.AvailableWidth(cand.back(), cand.bottom())) ||
        TolGreater(cand.top(), Ceiling(cand.back(), cand.left())))
        return false;
    if (C.ceilingVaries && TolGreater(cand.top(), Ceiling(cand.front(), cand.right()))) return false;
    return SpaceWithinData(cand, L.space) && OffPalletOk();
}

bool tCandidateCheck::ShiftAway(const tShift& shift, bool moved) {
    if (O.isVantric) return false;
    double u = shift.dl;
    double w = shift.dw;
    double v = shift.dh;
    // Shifts longer than a unit (two off a pallet) are not used in that direction.
    if (!P.IsRoll()) {
        if (C.isPallet) {
            if (u >= cfg.length) u = kNoMove;
            if (w >= cfg.width) w = kNoMove;
            if (v >= cfg.height || (spot.backConfig != nullptr && v >= spot.backConfig->height) ||
                (spot.sideConfig != nullptr && v >= spot.sideConfig->height))
                v = kNoMove;
        } else {
            if (u >= 2 * cfg.length) u = kNoMove;
            if (w >= 2 * cfg.width) w = kNoMove;
        }
    }
    if (O.isWallLoading && v >= cfg.height) v = kNoMove;
    if (L.singleTypePattern && !TolEqual(v, 0)) v = kNoMove;
    // A direction that cannot be moved in is never moved by: such a shift leaves the overlap.
    if (u >= kShiftLimit || w >= kShiftLimit || v >= kShiftLimit) return false;
    if (C.width / 2 > cfg.width) {
        const bool narrowRight = C.width - cand.right() < cfg.width;
        if (!C.loadBottomToTop && (L.mixedSequences || C.settings.loadproducttogether) && narrowRight && u > 0 &&
            TolGreater(cand.front() + u, L.usedLength + cfg.length))
            return false;
        if (narrowRight && u > cfg.length) return false;
    }
    if (!moved) return false;
    cand.Move3DBy(u, w, v);
    const T3DCoord kept = cand.crd;
    L.SettleOnBlock(cand, false);
    tOverlapCheck& oc = Resolver();
    noOverlap = !oc.FootprintOverlap(P, cand.crd);
    if (P.box->boltedInPlace && !TolEqual(cand.bottom(), 0)) noOverlap = L.SameFootprintBelow(cand);
    if (!noOverlap && CoordsDiffer(kept, cand.crd)) {
        cand.crd = kept;
        noOverlap = !oc.FootprintOverlap(P, cand.crd);
    }
    if (!OffPalletOk()) noOverlap = false;
    if (noOverlap) {
        tShift again;
        noOverlap = !oc.LostSpaceShift(P, cand.crd, again);
    }
    return noOverlap;
}

bool tCandidateCheck::BlocksFitShifted(double g, bool across) const noexcept {
    // A load that holds fixed boxes is never moved as a whole (PositionLoad): no placement may count
    // on the move to bring its centre or its first axle within their limits.
    if (L.boxData->hasFixedBoxes) return false;
    for (const auto& b : L.blocks)
        if (across && TolGreater(b->right() + g, C.savedWidth)) return false;
    // Along the length the move keeps every block inside the container and its own zone.
    if (!across && TolGreater(g, L.RoomAhead())) return false;
    const TUnitGrid self{cand.length, cand.width, cand.height, T3DCoord{cand.back(), cand.left(), cand.bottom()},
                         P.nl, P.nw, P.config};
    return LoadMoveKeepsShape(C, L.blocks, self, g, across ? diLeftRight : diBackFront);
}

bool tCandidateCheck::CogOk(double& cl, double& cw) noexcept {
    const double W = L.loadedWeight + P.weight;
    // Weightless goods on an empty load: the candidate's own middle.
    cl = W > 0 ? (L.cogLength * L.loadedWeight + cand.lMid() * P.weight) / W : cand.lMid();
    cw = W > 0 ? (L.cogWidth * L.loadedWeight + cand.wMid() * P.weight) / W : cand.wMid();
    if (!L.feasibilitySwitch) return true;
    if (!FrameIsOwn(C) || C.HasZones()) {
        // The finished load meets the margins by zone moves in the container's own frame, toward
        // them from either side (PositionInFrame): judged by what those moves can reach.
        const TUnitGrid self{cand.length, cand.width, cand.height, T3DCoord{cand.back(), cand.left(), cand.bottom()},
                             P.nl, P.nw, P.config};
        return ZoneMovesKeepMargins(
            C, L.blocks, [](const tBlockInfo& b) { return b.zoneIndex; }, self, P.weight, L.zoneIndex,
            tLoadCentre{W, cl, cw}, L.space, !L.boxData->hasFixedBoxes);
    }
    return (!C.cogLengthLimited || CogAxisOk(false, cl)) && (!C.cogWidthLimited || CogAxisOk(true, cw));
}

bool tCandidateCheck::CogAxisOk(bool across, double& centre) const noexcept {
    const TXMLSettings& st = C.settings;
    const double base = across ? C.savedWidth : C.savedLength;
    if (TolGreater(centre, (across ? st.widthcogrightmargin : st.lengthcogfrontmargin) * base)) return false;
    // Short of the near limit: the whole load would have to move forward (right) by g.
    const double g = (across ? st.widthcogleftmargin : st.lengthcogbackmargin) * base - centre;
    if (TolGreater(g, 0)) {
        if (TolGreater(cand.MaxExtent(across ? diLeftRight : diBackFront) + g, base) || !BlocksFitShifted(g, across))
            return false;
        centre += g;
    }
    return true;
}

bool tCandidateCheck::AxleLoadsOk() noexcept {
    // The axles lie along the container's own length: the load space carries no code for an axle
    // axis across it.
    tAxleLever lever;
    if (!AxleLeverOf(C.axleLimits, lever)) return true;
    const double W = L.loadedWeight + P.weight;
    const double cl = W > 0 ? (L.cogLength * L.loadedWeight + cand.lMid() * P.weight) / W : cand.lMid();
    // A zone's turned frame judges the load at its true place along that length, where it stands:
    // the finished load moves only along the container's own length, never for an axle the turned
    // frame's forward move would relieve.
    if (!C.LengthAxisOwn()) {
        const double cw = W > 0 ? (L.cogWidth * L.loadedWeight + cand.wMid() * P.weight) / W : cand.wMid();
        return AxleLoadsWithin(lever, W, C.OwnLengthAt(cl, cw));
    }
    const TXMLSettings& st = C.settings;
    // With zones the margins are met by zone moves (CogOk), not by this whole-load shift.
    const tLengthMargins margins{C.cogLengthLimited && L.feasibilitySwitch && !C.HasZones(),
                                 st.lengthcogbackmargin, st.lengthcogfrontmargin, C.savedLength};
    const tLengthShift shift = LengthShiftFor(&lever, margins, W, cl);
    if (!shift.ok) return false;
    return !TolGreater(shift.least, 0) ||
           (!TolGreater(cand.front() + shift.least, ZoneLengthLimit(C, L.zoneIndex, C.savedLength)) &&
            BlocksFitShifted(shift.least, false));
}

}  // namespace

bool tBuildLoad::ShiftingBlocked(const tPackageInfo& package, const t3DSpace& candidate) const noexcept {
    return container->ceilingVaries || container->floorVaries ||
           (package.rollAxis == diBottomTop && !container->OnFloor(candidate.crd) && !AtFloorLevel(candidate.bottom()));
}

bool tBuildLoad::CheckCandidate(tPackageInfo& package, const tSpotInfo& spot, t3DSpace& candidate, bool& shifted,
                                int32_t& reason) {
    const t3DSpace asked = candidate;
    if (CheckCandidateAt(package, spot, candidate, shifted, reason)) return true;
    if (reason == kRejectAxles) return CheckAtFarEnd(package, spot, asked, candidate, shifted, reason);
    // A fixed box stands out of loading order and closes its lane to every unit of a later stop
    // behind it, while the spots lie along the blocks in front, none at the lane's side: the unit
    // is tried once more just beside the lane (right of it, else left of it), where its way out
    // is clear.
    if (reason != kRejectStopOrder || !boxData->hasFixedBoxes) return false;
    const tStopDoor door = StopDoorOf(*container);
    double right = -1;
    double left = -1;
    for (const auto& b : blocks) {
        if (!b->fixed || b->box == nullptr || b->box->sequence + options->maxseqlookahead >= package.sequence)
            continue;
        if (!BlocksWayOut(StopPlaceOf(*b), StopPlaceOf(asked), door)) continue;
        right = std::max(right, b->right());
        left = left < 0 ? b->left() : std::min(left, b->left());
    }
    if (right < 0) return false;
    for (const double at : {right, left - asked.width}) {
        if (TolLess(at, space.left()) || TolEqual(at, asked.left())) continue;
        candidate = asked;
        candidate.crd.wcoord = at;
        int32_t again = -1;
        if (CheckCandidateAt(package, spot, candidate, shifted, again)) {
            reason = again;
            return true;
        }
    }
    candidate = asked;
    return false;
}

bool tBuildLoad::CheckCandidateAt(tPackageInfo& package, const tSpotInfo& spot, t3DSpace& candidate,
                                  bool& shifted, int32_t& reason) {
    shifted = false;
    reason = kRejectEarlyStop;
    // A package without box or configuration has nothing the tests could read.
    if (package.box == nullptr || package.config == nullptr) return false;
    tCandidateCheck check(*this, package, spot, candidate, reason);
    if (check.StopsEarly()) return false;
    check.AdjustPosition();
    if (!check.PackageRulesOk() || !check.FloorAndCeilingOk() || !check.PlacedGoodsOk()) return false;
    shifted = check.shifted;
    if (!check.SupportAndLoadOk()) return false;
    const auto perBox = [](const std::vector<int32_t>& counts) {
        return [&counts](const tBoxInfo& b) { return PerBox(counts, b); };
    };
    if (!SameCodeFloorKeptIn(*boxData, container->settings.straightstackonly, blocks, space, *package.config,
                             candidate, perBox(boxTarget), perBox(boxRemaining), container->pallet.mixedlayers,
                             container->crd.hcoord + container->height)) {
        reason = kRejectSameCodeFloor;
        return false;
    }
    return true;
}

std::string RejectCodeText(int32_t code) {
    switch (code) {
        case 1: return "too big - 1";
        case 2: return "outside layer - 2";
        case 3: return "over volcap - 3";
        case 4: return "over cur volume - 4";
        case 7: return "block too large (rndm) - 7";
        case 10: return "must be floor";
        case 11: return "not on floor";
        case 12: return "cross stacked";
        case 13: return "too high for ceiling";
        case 14: return "too low for floor";
        case 15: return "too wide, no move up";
        case 18: return "overlapping - 18";
        case 19: return "too far out - 19";
        case 20: return "existing spot - 20";
        case 21: return "outside - 21";
        case 23: return "not fit in space - 23";
        case 27: return "support not ok - 27";
        case 28: return "maxsuppwght or stack - 28";
        case 30: return "maxstack - 30";
        case 31: return "cog - 31";
        case 35: return "wall fit - 35";
        case kRejectSameCodeFloor: return "floor kept for another code - 36";
        default: return std::to_string(code);
    }
}

bool tBuildLoad::CheckAtFarEnd(tPackageInfo& package, const tSpotInfo& spot, const t3DSpace& asked,
                               t3DSpace& candidate, bool& shifted, int32_t& reason) {
    // The builds place units next to the load. Where the first axle binds and the load cannot be
    // moved far enough to relieve it (fixed boxes, or an earlier zone filled to its end), a unit on
    // the floor at the far end of the free room ahead of it, nearer the rear axle, may still be
    // carried; it keeps the room the rest of the load has for its move (none with fixed boxes).
    if (!AtFloorLevel(asked.bottom())) return false;
    candidate = asked;
    if (container->rotation % 2 != 0) {
        // A quarter-turned zone frame lays the container's own length across it: the far end is
        // to the unit's right, away from the zone's start along that length as the far end ahead
        // is in the container's own frame. No room is kept for a move none counts on.
        const double at = FarEndLeft(blocks, asked, space.right());
        if (!TolGreater(at, asked.left())) return false;
        candidate.crd.wcoord = at;
    } else {
        const double end =
            std::min(space.front(), ZoneLengthLimit(*container, zoneIndex, container->savedLength));
        // No room is kept for a move where none is counted on: fixed boxes, a zone's turned frame.
        const bool moves = !boxData->hasFixedBoxes && container->LengthAxisOwn();
        const double at = FarEndBack(blocks, asked, end, moves ? RoomAhead() : 0);
        if (!TolGreater(at, asked.back())) return false;
        candidate.crd.lcoord = at;
    }
    int32_t again = -1;
    if (!CheckCandidateAt(package, spot, candidate, shifted, again)) {
        candidate = asked;
        return false;
    }
    reason = again;
    return true;
}

}  // namespace trv::cle
