// The fit check of the pallet engine: may a candidate package stand at a spot. The reject code of
// each test is stored before the test runs, so a failure leaves the code of the test that failed.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/axle_loads.hpp"
#include "engine/cog_margins.hpp"
#include "engine/container_shape.hpp"
#include "engine/load_room.hpp"
#include "engine/overlap_shared.hpp"
#include "engine/place_rules.hpp"
#include "engine/same_code_floor.hpp"
#include "engine/stop_order.hpp"
#include "foundation/features.hpp"
#include "mpe/build_load.hpp"
#include "mpe/overlap_check.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/load_targets.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {

namespace {

constexpr double kNoShift = 9999999.0;

bool SameCorner(const T3DCoord& a, const T3DCoord& b) noexcept {
    return TolEqual(a.lcoord, b.lcoord) && TolEqual(a.wcoord, b.wcoord) && TolEqual(a.hcoord, b.hcoord);
}

// The load's centre of gravity with the candidate added stays inside the container's limits, and
// the whole load could still be moved forward (right) onto the back (left) limit.
// The load's centre of gravity along the length and across with the candidate added. Weightless
// goods leave no weighted centre: the candidate's own middle stands for it.
void CentreWith(const tBuildLoad& load, const tPackageInfo& package, const T3DBaseSpace& block, double& cl,
                double& cw) noexcept {
    const double w = load.weight;
    const double p = package.weight;
    const double sum = w + p;
    const double midL = block.back() + block.length / 2;
    const double midW = block.left() + block.width / 2;
    cl = sum > 0 ? (midL * p + load.cogl * w) / sum : midL;
    cw = sum > 0 ? (midW * p + load.cogw * w) / sum : midW;
}

// The load with the candidate, moved by d along one axis as a whole: every block within the
// reference extent and clear of the container's shape.
bool ShiftFits(const tBuildLoad& load, const tPackageInfo& package, const T3DBaseSpace& block, double d,
               bool alongLength, double ref) noexcept {
    // A load that holds fixed boxes is never moved (AdjustCentreOfGravity): it must hold as it stands.
    if (!load.bdat->fixedBoxes.empty()) return false;
    if (alongLength) {
        // The move keeps every block inside the container and its own zone.
        if (TolGreater(block.front() + d, ZoneLengthLimit(*load.container, load.ZoneIndex, ref))) return false;
        if (TolGreater(d, load.RoomAhead())) return false;
    } else {
        if (TolGreater(block.right() + d, ref)) return false;
        for (const auto& b : load.blocks)
            if (TolGreater(b->right() + d, ref)) return false;
    }
    const TUnitGrid self{block.length, block.width, block.height, T3DCoord{block.back(), block.left(), block.bottom()},
                         package.nl, package.nw, package.config};
    return LoadMoveKeepsShape(*load.container, load.blocks, self, d, alongLength ? diBackFront : diLeftRight);
}

bool CogOk(const tBuildLoad& load, const tPackageInfo& package, const T3DBaseSpace& block) noexcept {
    if (load.BuildSwitchD == 0) return true;
    const TContainerInfo& C = *load.container;
    const TXMLSettings& S = C.settings;
    double cl = 0;
    double cw = 0;
    CentreWith(load, package, block, cl, cw);
    if (!FrameIsOwn(C) || C.HasZones()) {
        // The finished load meets the margins by zone moves (or its own) in the container's own
        // frame, toward them from either side (ShiftIntoCogLimits): judged by what those moves
        // can reach.
        const TUnitGrid self{block.length, block.width, block.height,
                             T3DCoord{block.back(), block.left(), block.bottom()}, package.nl, package.nw,
                             package.config};
        return ZoneMovesKeepMargins(
            C, load.blocks, [](const tBlockInfo& b) { return b.zoneix; }, self, package.weight, load.ZoneIndex,
            tLoadCentre{load.weight + package.weight, cl, cw}, load.LoadSpace, load.bdat->fixedBoxes.empty());
    }
    const auto axisOk = [&](double centre, double lowPerc, double highPerc, double ref, bool alongLength) {
        if (TolGreater(centre, highPerc * ref)) return false;
        const double d = lowPerc * ref - centre;
        if (!TolGreater(d, 0)) return true;
        return ShiftFits(load, package, block, d, alongLength, ref);
    };
    if ((S.lengthcogbackmargin > 0 || S.lengthcogfrontmargin < 1) &&
        !axisOk(cl, S.lengthcogbackmargin, S.lengthcogfrontmargin, C.PreparedLength(), true))
        return false;
    if ((S.widthcogleftmargin > 0 || S.widthcogrightmargin < 1) &&
        !axisOk(cw, S.widthcogleftmargin, S.widthcogrightmargin, C.PreparedWidth(), false))
        return false;
    return true;
}

// The axle groups and the centre-of-gravity margins along the length within their limits with the
// candidate added, once the whole load has been moved forward as far as both need, when it has
// the room ahead.
bool AxlesOk(const tBuildLoad& load, const tPackageInfo& package, const T3DBaseSpace& block) noexcept {
    const TContainerInfo& C = *load.container;
    tAxleLever lever;
    if (!C.hasAxleLimits || !AxleLeverOf(C.axleLimits, lever)) return true;
    double cl = 0;
    double cw = 0;
    CentreWith(load, package, block, cl, cw);
    // A zone's turned frame judges the load at its true place along the container's own length,
    // where it stands: the finished load moves only along that length.
    if (!C.LengthAxisOwn()) return AxleLoadsWithin(lever, load.weight + package.weight, C.OwnLengthAt(cl, cw));
    const TXMLSettings& S = C.settings;
    // With zones the margins are met by zone moves (CogOk), not by this whole-load shift.
    const tLengthMargins margins{load.BuildSwitchD != 0 && C.cogLengthLimited && !C.HasZones(),
                                 S.lengthcogbackmargin, S.lengthcogfrontmargin, C.PreparedLength()};
    const tLengthShift shift = LengthShiftFor(&lever, margins, load.weight + package.weight, cl);
    if (!shift.ok) return false;
    return !TolGreater(shift.least, 0) || ShiftFits(load, package, block, shift.least, true, C.PreparedLength());
}

}  // namespace

bool tBuildLoad::IsAtOrigin(const T3DCoord& corner) noexcept {
    return TolEqual(corner.lcoord, 0) && TolEqual(corner.wcoord, 0);
}

bool tBuildLoad::IsRaisedStandingRoll(const tPackageInfo& package, const T3DBaseSpace& block) const noexcept {
    return package.rollAxis == diBottomTop && !container->OnFloor(block.crd) && !IsFloorLevel(block.bottom());
}

bool tBuildLoad::IsFreeAt(const tPackageInfo& package, const T3DCoord& corner) {
    // Without an attached checker a local one does the same on this load.
    tOverlapCheck local(*this);
    tOverlapCheck& check = OverlapCheck != nullptr ? *OverlapCheck : local;
    return !check.PackageOverlaps(package, corner);
}

void tBuildLoad::RejectReasonText(int32_t code, std::string& text) {
    switch (code) {
        case 1: text = "too big - 1"; break;
        case 2: text = "outside layer - 2"; break;
        case 3: text = "over volcap - 3"; break;
        case 4: text = "over cur volume - 4"; break;
        case 7: text = "block too large (rndm) - 7"; break;
        case 18: text = "overlapping - 18"; break;
        case 19: text = "too far out - 19"; break;
        case 20: text = "existing spot - 20"; break;
        case 21: text = "outside - 21"; break;
        case 22: text = "container shape - 22"; break;
        case 23: text = "not fit in space - 23"; break;
        case 27: text = "support not ok - 27"; break;
        case 28: text = "maxsuppwght or stack - 28"; break;
        case 30: text = "maxstack - 30"; break;
        case 31: text = "cog - 31"; break;
        case 32: text = "axles - 32"; break;
        case 35: text = "wall fit - 35"; break;
        default: text = std::to_string(code); break;
    }
}

bool tBuildLoad::FitCheck(tPackageInfo& package, const tSpotInfo& spot, int32_t& code, t3DSpace& block) {
    const t3DSpace asked = block;
    if (FitCheckAt(package, spot, code, block)) return true;
    // The builds place units next to the load. Where the first axle binds and the load cannot be
    // moved far enough to relieve it (fixed boxes, or an earlier zone filled to its end), a unit on
    // the floor at the far end of the free room ahead of it, nearer the rear axle, may still be
    // carried; it keeps the room the rest of the load has for its move (none with fixed boxes).
    if (code != 32 || container == nullptr || bdat == nullptr || !IsFloorLevel(asked.bottom())) return false;
    const TContainerInfo& C = *container;
    block = asked;
    if (C.rotation % 2 != 0) {
        // A quarter-turned zone frame lays the container's own length across it: the far end is
        // to the unit's right, away from the zone's start along that length as the far end ahead
        // is in the container's own frame. No room is kept for a move none counts on.
        const double at = FarEndLeft(blocks, asked, LoadSpace.right());
        if (!TolGreater(at, asked.left())) return false;
        block.crd.wcoord = at;
    } else {
        const double end = std::min(LoadSpace.front(), ZoneLengthLimit(C, ZoneIndex, C.PreparedLength()));
        // No room is kept for a move where none is counted on: fixed boxes, a zone's turned frame.
        const double at =
            FarEndBack(blocks, asked, end, bdat->fixedBoxes.empty() && C.LengthAxisOwn() ? RoomAhead() : 0);
        if (!TolGreater(at, asked.back())) return false;
        block.crd.lcoord = at;
    }
    int32_t again = -1;
    if (!FitCheckAt(package, spot, again, block)) {
        block = asked;
        return false;
    }
    code = again;
    return true;
}

bool tBuildLoad::FitCheckAt(tPackageInfo& package, const tSpotInfo& spot, int32_t& code, t3DSpace& block) {
    code = -1;
    // Nothing to judge against: never a fit.
    if (container == nullptr || bdat == nullptr || gdat == nullptr || optinfo == nullptr || package.config == nullptr ||
        package.box == nullptr)
        return false;
    const TContainerInfo& C = *container;
    // A band standing on the layers below has no floor of its own at its bottom: only the
    // container's floor takes bottom-only goods there.
    const bool bandOnLayers = buildOptions.BandOnLayersBelow && LoadSpace.layerLoading;
    const auto raised = [&] { return bandOnLayers || TolGreater(block.bottom(), LoadSpace.bottom()); };
    const TXMLSettings& S = C.settings;
    const TXMLOptInfo& O = *optinfo;
    const tConfigInfo& cfg = *package.config;
    const tBoxInfo& box = *package.box;
    const double maxHD = C.MaxHeightDiffAt(false, block.bottom());

    if ((O.isStablePallet || layered) && IsAtOrigin(block.crd) && package.nh > 1) return false;
    // A square construction stands each roll where the spot is, as a box: set back by its overhang
    // allowance, the roll is pushed round its neighbours into staggered rows.
    const bool squareRoll = package.rollAxis == diBottomTop && SquareRollConstruction(IterNo);
    if (!IsRaisedStandingRoll(package, block) && !squareRoll && C.isPallet && package.spreadAllowed) {
        const T3DCoord asSpotted = block.crd;
        AdjustCandidate(package, spot, block);
        // The adjustment toward the pallet's edges does not take the candidate into the container's
        // shape (a lost space, under a ceiling dip).
        if ((!C.lostSpaces.empty() || C.ceilingVaries) && !C.ShapeAdmits(block)) {
            const T3DCoord adjusted = block.crd;
            block.crd = asSpotted;
            if (!C.ShapeAdmits(block)) block.crd = adjusted;
        }
    }
    // A candidate that would sink into a floor profile (a slope, the edge of a raised part) stands on
    // its highest point under it; the tests below judge it there.
    const double askedBottom = block.bottom();
    bool floorLifted = false;
    if (C.floorVaries) {
        const double floor = C.FloorUnder(block.back(), block.front(), block.left(), block.right());
        if (TolLess(block.bottom(), floor)) {
            block.crd.hcoord = floor;
            floorLifted = true;
        }
    }

    code = 0;
    if (LoadSpace.zoneFlag1 &&
        (package.nh > 1 || TolGreater(std::fabs(block.height - LoadSpace.initialHeight) - 0.5 * maxHD, 0)))
        return false;
    if (singleboxlayers && package.nh > 1) return false;
    if (!layered && package.IsSofa()) {
        const auto bi = static_cast<std::size_t>(box.index);
        if (bi < Remaining.size() && Remaining[bi] > 1 && package.BoxCount() == 1 && IsFloorLevel(block.bottom()) &&
            package.BoxSelfPairFlag())
            return false;
        if (TolGreater(block.left(), 0) && TolGreater(block.right(), C.right() - bdat->minWidthAtPrep)) {
            const double left = std::max(block.left(), std::min(C.right(), LoadSpace.right()) - block.width);
            block.crd.wcoord += left - block.left();
        }
    }
    if (layered) {
        const double gap = C.pallet.palletmaxspreadgap;
        if (TolGreater(block.back(), LoadSpace.back()) && TolGreater(block.front(), C.front() - bdat->minLengthAtPrep))
            block.crd.lcoord += std::min(std::max(0.0, std::min(C.front(), LoadSpace.front()) - block.front()), gap);
        if (TolGreater(block.left(), LoadSpace.left()) && TolGreater(block.right(), C.right() - bdat->minWidthAtPrep))
            block.crd.wcoord += std::min(std::max(0.0, std::min(C.right(), LoadSpace.right()) - block.right()), gap);
    }

    code = 1;
    if (!bdat->onlyRolls && RollsPending == 0 && !SpaceWithinData(block, LoadSpace)) return false;
    if (block.bottom() + package.topLayerBottom > C.highestPlaceCoord) return false;

    if (layered) {
        code = 2;
        if (package.TopOnly() && !package.BottomOnly() && block.top() < 0.8 * C.height) return false;
        const double hi = std::max(CurLayer.Height, CurLayer.MinConfigHeight + maxHD);
        const double lo = std::min(CurLayer.MinConfigHeight, CurLayer.Height - maxHD);
        if (TolGreater(package.height, hi) || TolGreater(lo, package.origHeight)) return false;
    }

    code = 3;
    if (!HasMaxPerContainer(*bdat, box) && gdat->GreaterByHalfGap(volume + package.volume, C.cappedVolume)) return false;
    code = 4;
    if (gdat->GreaterByHalfGap(ZoneVolume + package.volume, LoadSpace.DimsVolume())) return false;
    code = 8;
    if (C.isPallet && layered && !(ZoneUnits != 0 && C.pallet.palletstackingwithinlayersok) && package.nh > 1)
        return false;
    code = 9;
    if (box.optional && TolGreater(VolumeToLoad - PlacedVolume, 0) &&
        TolGreater(PlacedVolumeOptional + package.volume, TargetVolume))
        return false;
    code = 10;
    if (package.BottomOnly() && !C.OnFloor(block.crd) && raised() &&
        !(package.stackOnSame && spot.baseConfig != nullptr && spot.baseConfig->stackId == cfg.stackId))
        return false;
    code = 11;
    if (package.notOnFloor && C.OnFloor(block.crd)) return false;
    code = 12;
    if (S.nocrossstacking && spot.baseConfig != nullptr) {
        const tConfigInfo& below = *spot.baseConfig;
        if ((TolGreater(cfg.length, below.length) || TolGreater(cfg.width, below.width)) &&
            cfg.LongerThanWide() != below.LongerThanWide())
            return false;
    }
    code = 13;
    code = 14;
    code = 15;
    if (!bdat->onlyRolls && TolGreater(block.right(), C.width)) return false;

    code = 16;
    code = 18;
    bool free = false;
    double dL = 0, dW = 0, dH = 0;
    if (C.OnFloor(block.crd)) {
        // On a pallet floor the first unit rests on the base by at least its support factor.
        const double s = cfg.SupportFactor(C);
        if (TolGreater(C.pallet.maxlengthoverhang, block.back())) {
            dL = s * cfg.length - ((block.back() + cfg.length) - C.pallet.maxlengthoverhang);
            if (TolGreater(dL, 0))
                block.crd.lcoord += dL;
            else
                dL = 0;
        }
        if (TolGreater(C.pallet.maxwidthoverhang, block.left())) {
            dW = s * cfg.width - ((block.left() + cfg.width) - C.pallet.maxwidthoverhang);
            if (TolGreater(dW, 0))
                block.crd.wcoord += dW;
            else
                dW = 0;
        }
    }
    if (IsRaisedStandingRoll(package, block)) {
        free = IsFreeAt(package, block.crd);
    } else {
        tOverlapCheck local(*this);
        tOverlapCheck& check = OverlapCheck != nullptr ? *OverlapCheck : local;
        bool found = false;
        free = !check.FindClearingShift(package, block.crd, dL, dW, dH, found);
        if (free) {
            const T3DCoord kept = block.crd;
            if (!layered) {
                AlignOnStructuredTop(block, true);
                if (!SameCorner(block.crd, kept) && !IsFreeAt(package, block.crd)) {
                    block.crd = kept;
                    AlignOnStructuredTop(block, false);
                    if (!SameCorner(block.crd, kept) && !IsFreeAt(package, block.crd)) block.crd = kept;
                }
            }
            if (C.robotLoaded && !C.gripperLoaded) free = IsFreeAt(package, block.crd);
        } else {
            if (!package.IsRoll()) {
                if (!C.isPallet) {
                    if (TolGreaterEqual(dL, 2 * cfg.length)) dL = kNoShift;
                    if (TolGreaterEqual(dW, 2 * cfg.width)) dW = kNoShift;
                } else {
                    if (TolGreaterEqual(dL, cfg.length)) dL = kNoShift;
                    if (TolGreaterEqual(dW, cfg.width)) dW = kNoShift;
                    if (TolGreaterEqual(dH, cfg.height))
                        dH = kNoShift;
                    else if (spot.backConfig != nullptr && TolGreaterEqual(dH, spot.backConfig->height))
                        dH = kNoShift;
                    else if (spot.sideConfig != nullptr && TolGreaterEqual(dH, spot.sideConfig->height))
                        dH = kNoShift;
                }
            }
            if (singleboxlayers && TolGreater(dH, 0)) dH = kNoShift;
            if (dL >= kNoShift && dW >= kNoShift && dH >= kNoShift) return false;
            if (cfg.width < 0.5 * C.width) {
                const bool nearSide = C.width - block.right() < cfg.width;
                if (!C.loadBottomToTop && (multibatch || S.loadproducttogether) && nearSide && dL > 0 &&
                    TolGreater(block.front() + dL, usedlength + cfg.length))
                    return false;
                if (nearSide && dL > cfg.length) return false;
            }
            if (found) {
                block.crd.lcoord += dL;
                block.crd.wcoord += dW;
                block.crd.hcoord += dH;
                const T3DCoord kept = block.crd;
                AlignOnStructuredTop(block, false);
                free = IsFreeAt(package, block.crd);
                if (box.boltedInPlace && TolGreater(block.bottom(), 0)) free = SameFootprintBelow(block);
                if (!free && !SameCorner(block.crd, kept)) {
                    block.crd = kept;
                    free = IsFreeAt(package, block.crd);
                }
            }
        }
    }
    if (!free) return false;
    // The floor was read under the footprint the pallet adjustment set back; the shift that clears
    // the load may have moved the candidate off a raised part again (the floor in front of a step
    // where the build starts), where it would hang at the raised height: it stands on the floor
    // under where it ends.
    if (floorLifted) {
        const double floor =
            std::max(askedBottom, C.FloorUnder(block.back(), block.front(), block.left(), block.right()));
        if (TolLess(floor, block.bottom())) {
            const T3DCoord kept = block.crd;
            block.crd.hcoord = floor;
            if (!IsFreeAt(package, block.crd)) block.crd = kept;
        }
    }
    if (!IsFloorLevel(block.bottom()) && box.minConfigUnits > 1) {
        if (!SnapToBoxGrid(package, block.crd)) return false;
        // Decides the result only at the end: a candidate failing only here is rejected with 34.
        free = IsFreeAt(package, block.crd);
    }

    code = 19;
    if (multibatch || S.loadproducttogether) {
        if (C.loadBottomToTop) {
            if (package.nh > 1 && !package.TopOnly() && TolGreater(block.top(), 1.5 * S.maxreach + usedheight))
                return false;
        } else {
            if (TolGreater(spot.left(), 0) && package.nl > 1 && TolGreater(block.front(), usedlength)) return false;
            if (TolGreater(C.width, C.length) && TolGreater(spot.back(), 0) && TolGreater(usedwidth, 0) &&
                package.nw > 1 && TolGreater(block.right(), usedwidth))
                return false;
        }
    }
    code = 21;
    if (TolGreater(block.front(), C.length) || TolGreater(block.right(), C.width) ||
        block.bottom() + package.topLayerBottom > C.highestPlaceCoord)
        return false;
    code = 22;
    if (C.HasShape() && !C.ShapeAdmits(block)) return false;
    code = 23;
    if (!SpaceWithinData(block, LoadSpace)) return false;
    code = 24;
    if (!UnderhangOk(package, block.crd)) return false;
    code = 25;
    if ((multibatch || S.loadproducttogether) && !O.isChimney && HasLaterBlockInFront(package, block.crd)) return false;
    if (bdat->numBatches > 1 && !O.isChimney &&
        StopOrderBrokenAt(blocks, package.sequence, O.maxseqlookahead, StopPlaceOf(block), StopDoorOf(C),
                          [this, &C](const tBlockInfo& b) { return StopZonesApart(C, b.zoneix, ZoneIndex); }))
        return false;
    code = 10;
    if (package.BottomOnly() && !C.OnFloor(block.crd) && raised() &&
        !OnOwnStackOnly(blocks, block, cfg.stackId, C.MaxHeightDiffAt(false, block.bottom())))
        return false;
    code = 26;
    if (!PalletBaseSupportOk(package, block.crd)) return false;
    code = 27;
    if (!SupportOk(package, block.crd)) return false;
    if (O.isHZV && TolEqual(block.bottom(), 0) && !bdat->CanStackOn(cfg.stackCode, O.specialstackcodeseq, 1, 1))
        return false;
    code = 28;
    if (!SupportedWeightOk(package, block.crd)) return false;
    code = 29;
    if (!BracedAtBack(package, block.crd)) return false;
    code = 30;
    if (!StackRoomOk(package, block)) return false;
    code = 31;
    if (!CogOk(*this, package, block)) return false;
    code = 32;
    if (!AxlesOk(*this, package, block)) return false;
    code = 34;
    if (free && TolGreater(block.bottom(), 0)) {
        constexpr double points[5][2] = {{0.1, 0.1}, {0.1, 0.9}, {0.9, 0.1}, {0.5, 0.5}, {0.9, 0.9}};
        for (const auto& pt : points) {
            free = StackLimitOkAt(package, block.back() + pt[0] * block.length, block.left() + pt[1] * block.width);
            if (!free) break;
        }
    }
    if (!free) return false;
    const auto perBox = [](const std::vector<int32_t>& counts) {
        return [&counts](const tBoxInfo& b) {
            const auto i = static_cast<std::size_t>(b.index);
            return b.index >= 0 && i < counts.size() ? counts[i] : 0;
        };
    };
    // The floor every other code's (footprint's) columns still need (same-code stacking, straight
    // stacks); a pass keeps code 34.
    if (!SameCodeFloorKeptIn(*bdat, C.settings.straightstackonly, blocks, LoadSpace, cfg, block, perBox(TargetCount),
                             perBox(Remaining), C.pallet.mixedlayers, C.crd.hcoord + C.height)) {
        code = 36;
        return false;
    }
    return true;
}

}  // namespace trv::mpe
