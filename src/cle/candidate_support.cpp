// Would a package stand safely at a candidate corner? On the floor, on lost spaces or on the tops of
// placed blocks, within the allowed height step, overhanging no more than the support factors
// allow. Ordinary containers probe points under the package; pallets judge every bottom unit's
// corner regions, then its share and its probe points. Also the lying-roll support, the
// pallet-overhang test and the floor slope.
#include <algorithm>
#include <cstdint>

#include "blocks/job_frame_mirror.hpp"
#include "cle/build_load.hpp"
#include "cle/package_units.hpp"
#include "engine/unit_rest.hpp"
#include "foundation/numbers.hpp"
#include "foundation/shape_overlap.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

namespace {

// The probe method looks at no more bottom units than this.
constexpr int32_t kMaxProbedUnits = 50;

// Index of the unit cell holding offset along a piece whose cells are cell long. A point on a cell
// boundary opens the next cell, unless it is a far point, which closes the cell before it.
inline int64_t CellIndex(double offset, double cell, bool closing) noexcept {
    // A piece without extent or units is one cell.
    if (!(cell > 0)) return 0;
    int64_t n = Trunc64(offset / cell);
    if (TolEqual(offset, static_cast<double>(n + 1) * cell)) ++n;
    if (closing && n > 0 && TolEqual(offset, static_cast<double>(n) * cell)) --n;
    return n;
}

// The point lies in the piece: starts included for a near point, ends included for a far one.
inline bool PointInPiece(const tOverlapInfo& Q, const T3DCoord& pt, double h, bool far) noexcept {
    if (!TolGreater(h, Q.bottom())) return false;
    if (far)
        return TolLess(Q.back(), pt.lcoord) && TolLessEqual(pt.lcoord, Q.front()) && TolLess(Q.left(), pt.wcoord) &&
               TolLessEqual(pt.wcoord, Q.right());
    return TolLessEqual(Q.back(), pt.lcoord) && TolLess(pt.lcoord, Q.front()) && TolLessEqual(Q.left(), pt.wcoord) &&
           TolLess(pt.wcoord, Q.right());
}

inline bool IsTurned(const tOverlapInfo& P) noexcept { return P.config != nullptr && P.config->IsTurned(); }

}  // namespace

bool tBuildLoad::SupportOk(tPackageInfo& package, const T3DCoord& c) noexcept {
    package.supportCode = 4;
    const tConfigInfo* cfg = package.config;
    if ((cfg != nullptr && cfg->isPredefinedLayer) || AtOrBelowFloorLevel(c.hcoord)) return true;
    if (package.rollAxis == diBackFront || package.rollAxis == diLeftRight) return LyingRollSupported(package, c);
    if (!TolGreater(package.supportStartL, 0) &&
        TolGreaterEqual(container->settings.absmaxunitoverhang, container->length))
        return true;

    const double mhd = container->MaxHeightDiffAt(false, c.hcoord);
    T3DCoord p1{c.lcoord + package.supportStartL, c.wcoord + package.supportStartW, c.hcoord - mhd};
    if (package.rollAxis == diBottomTop && cfg != nullptr) {
        p1.lcoord = c.lcoord + 0.85 * cfg->length;
        p1.wcoord = c.wcoord + 0.85 * cfg->width;
    }
    // Within the allowed step of the floor: it stands on the floor.
    const bool onFloorAtCorner = TolLessEqual(p1.hcoord, container->FloorHeightAt(c.lcoord, c.wcoord));
    const bool onFloorAtProbe = TolLessEqual(p1.hcoord, container->FloorHeightAt(p1.lcoord, p1.wcoord));
    if (options->featureset.Contains(ftrPavroloUK) ? onFloorAtCorner || onFloorAtProbe
                                                   : onFloorAtCorner && onFloorAtProbe)
        return true;

    if (!container->isPallet && !options->isNisprel) return SupportByProbes(package, c, p1, mhd);
    return SupportByCorners(package, c);
}

bool tBuildLoad::SupportByProbes(const tPackageInfo& package, const T3DCoord& c, const T3DCoord& p1,
                                 double mhd) const noexcept {
    const TXMLSettings& st = container->settings;
    const double h = c.hcoord - mhd;
    const T3DCoord far{c.lcoord + package.length, c.wcoord + package.width, h};
    const bool twoProbes = st.minsupportrequired > 0.5;
    // In a container the normalisation mirrored, or a zone's turned or mirrored frame, the answer is
    // read in the job's frame: there other corners are a unit's back-left and front-right, and a
    // piece's edges hold a point the other way round. Each probe must then be carried just before
    // and just after where it lies along a mirrored axis, and the probes of the job's corners are
    // asked too.
    const tJobFrameMirror jobFrame = JobFrameMirror(*container);
    const bool mirL = jobFrame.length;
    const bool mirW = jobFrame.width;
    const auto held = [&](const T3DCoord& p, const T3DCoord& f) {
        if (!mirL && !mirW) return ProbePointSupported(c, p, f, package);
        for (const double d : {-2e-5, 2e-5}) {
            const T3DCoord q{p.lcoord + (mirL ? d : 0), p.wcoord + (mirW ? d : 0), p.hcoord};
            if (!ProbePointSupported(c, q, f, package)) return false;
        }
        return true;
    };
    // The probes a and b of the near and the far corner; in a mirrored frame those of the job's
    // corners as well.
    const auto heldBoth = [&](const T3DCoord& a, const T3DCoord& fa, const T3DCoord& b, const T3DCoord& fb) {
        if (!held(a, fa) || (twoProbes && !held(b, fb))) return false;
        if (!mirL && !mirW) return true;
        const T3DCoord jobNear{mirL ? b.lcoord : a.lcoord, mirW ? b.wcoord : a.wcoord, a.hcoord};
        const T3DCoord jobFar{mirL ? a.lcoord : b.lcoord, mirW ? a.wcoord : b.wcoord, a.hcoord};
        return held(jobNear, fa) && (!twoProbes || held(jobFar, fb));
    };
    bool ok = true;
    if (!AtOrBelowFloorLevel(h)) {
        T3DCoord p2{far.lcoord - package.supportStartL, far.wcoord - package.supportStartW, h};
        if (package.rollAxis == diBottomTop && package.config != nullptr) {
            p2.lcoord = c.lcoord + 0.4 * package.config->length;
            p2.wcoord = c.wcoord + 0.4 * package.config->width;
        }
        ok = heldBoth(p1, far, p2, far);
    }
    if (!ok || st.straightstackonly || (package.box != nullptr && package.box->boltedInPlace) ||
        (package.nl <= 1 && package.nw <= 1))
        return ok;

    // Every bottom unit on its own diagonal probes: a package may not bridge a unit's gap.
    int32_t probed = 0;
    for (int32_t i = 0; i < package.slotCount && probed < kMaxProbedUnits; ++i) {
        const tBoxinpack s = package.Slot(i);
        if (!s.atBottom) continue;
        ++probed;
        const T3DCoord q1{c.lcoord + s.supportStartL, c.wcoord + s.supportStartW, h};
        const T3DCoord q2{c.lcoord + s.supportEndL, c.wcoord + s.supportEndW, h};
        if (!heldBoth(q1, q1, q2, q2)) return false;
    }
    return true;
}

bool tBuildLoad::SupportByCorners(tPackageInfo& package, const T3DCoord& c) noexcept {
    package.supportCode = 4;
    if (NestsOnSameConfig(package, c)) return true;
    const TXMLSettings& st = container->settings;
    const bool smallCorners = options->isHZV || options->isLomberk;
    const bool twoProbes = st.minsupportrequired > 0.5;
    const double packageFront = c.lcoord + package.length;
    t3DSpace region;
    tPlacedUnit u;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        if (!PlaceBottomUnit(package, c, i, u)) continue;
        const tConfigInfo& k = *u.config;
        if (!UnitStackAlignmentOk(k, u.lo)) return false;
        const double r = 1 - std::min(k.SupportFactor(*container), 0.99);
        const double L = k.length;
        const double W = k.width;
        const double cl = smallCorners && TolGreater(W * 135 / 401, L) ? 5.0 : r * L;
        double cw = r * W;
        if (smallCorners && TolGreater(L * 135 / 401, W))
            cw = 5.0;
        else if (options->isVashtol && TolGreater(W, 600))
            cw = 0.3 * W;

        bool result = true;
        int32_t failed = -1;
        auto corner = [&](int32_t n, double back, double left, double len, bool atBack, bool atLeft) {
            region.Startup(len, cw, k.height, T3DCoord{back, left, u.lo.hcoord});
            if (CornerOnSameBoxGrid(package, region) || CornerRegionSupported(region, package, atBack, atLeft)) return;
            if (failed >= 0)
                result = false;
            else
                failed = n;
        };
        const double rightSide = u.lo.wcoord + W - cw - st.unitwidthmargin;
        corner(0, u.lo.lcoord, u.lo.wcoord, cl, true, true);
        corner(1, u.lo.lcoord, rightSide, cl, true, false);
        if (result) corner(2, u.lo.lcoord + L - cl - st.unitlengthmargin, rightSide, cl, false, false);
        if (result) {
            // Units well behind the package front get a longer front-left region.
            const double unitFront = u.lo.lcoord + L;
            const double len =
                (TolLess(unitFront, packageFront - 0.1 * package.length) &&
                 TolGreater(u.lo.lcoord, packageFront - 0.4 * package.length)) ||
                        TolLess(unitFront, packageFront - 0.6 * package.length)
                    ? 0.45 * L
                    : cl;
            corner(3, u.lo.lcoord + L - len - st.unitlengthmargin, u.lo.wcoord, len, false, true);
        }
        if (result && failed >= 0) {
            if (options->HasPalletMode(pmFourCornerSupport)) return false;
            // One corner short: accepted when a larger region at that corner rests on something.
            package.supportCode = 3;
            const double dl = failed == 2 || failed == 3 ? 0.6 * L : 0;
            const double dw = failed == 1 || failed == 2 ? 0.6 * W : 0;
            region.Startup(0.4 * L, 0.4 * W, k.height, T3DCoord{u.lo.lcoord + dl, u.lo.wcoord + dw, u.lo.hcoord});
            result = CornerRegionSupported(region, package, false, false);
        }
        if (result) {
            region.Startup(L, W, k.height, u.lo);
            result = GapsBridged(region, package.config != nullptr ? *package.config : k);
        }
        if (!result) return false;
        // The corner regions only ask that something lies under each corner, and a short corner
        // is forgiven: the unit must also rest on its minimum share and on its probe points.
        if (!UnitRestsOnPieces(supportPieces, *container, u.lo, L, W, std::min(k.SupportFactor(*container), 0.99),
                               twoProbes, true))
            return false;
    }
    return true;
}

bool tBuildLoad::ProbePointSupported(const T3DCoord& c, const T3DCoord& p, const T3DCoord& f,
                                     const tPackageInfo& package) const noexcept {
    for (const auto& ls : container->lostSpaces)
        if (!ls.noStacking && ls.CoordSupported(p)) return true;
    if (container->floorVaries && container->frontView) {
        if (TolGreater(p.wcoord, container->left() + container->width / 2)) {
            if (TolEqual(c.hcoord, container->FloorHeightAt(f.lcoord, f.wcoord))) return true;
        } else if (TolEqual(c.hcoord, container->FloorHeightAt(c.lcoord, c.wcoord))) {
            return true;
        }
    }

    bool noOverhang = false;
    bool carried = false;
    auto carries = [&](const tOverlapInfo& P) {
        return !P.outline && P.SupportContainsPoint(p) && TolLessEqual(f.hcoord, P.pieceTop) &&
               TolLessEqual(P.pieceTop, c.hcoord);
    };
    if (pieceIndex.SupportValid(supportPieces.size())) {
        // From the last piece down, only those whose region may hold the point; the scan of the
        // list would have met every piece after the carrier, so its no-overhang flag counts too.
        const auto n = static_cast<int32_t>(supportPieces.size());
        for (int32_t k = pieceIndex.PrevHolding(n - 1, p.lcoord, p.wcoord); k >= 0;
             k = pieceIndex.PrevHolding(k - 1, p.lcoord, p.wcoord)) {
            if (carries(*supportPieces[static_cast<std::size_t>(k)])) {
                carried = true;
                noOverhang = pieceIndex.LastNoOverhang() >= k;
                break;
            }
        }
    } else {
        for (auto it = supportPieces.rbegin(); it != supportPieces.rend(); ++it) {
            const tOverlapInfo& P = **it;
            noOverhang = noOverhang || P.noOverhangOnTop;
            if (carries(P)) {
                carried = true;
                break;
            }
        }
    }
    if (!carried) return false;
    const bool spread = CoordsDiffer(c, f);

    if (noOverhang && spread && !footprintPieces.IsEmpty()) {
        // A package on a piece without overhang on top stays within one unit cell of it.
        const tConfigInfo* own = package.config;
        for (const auto& q : footprintPieces) {
            const tOverlapInfo& Q = *q;
            if (!Q.noOverhangOnTop) continue;
            if (package.IsCombination() && own != nullptr && Q.config != nullptr &&
                (own == Q.config || own == Q.config->linkedConfig))
                continue;
            const bool inC = PointInPiece(Q, c, c.hcoord, false);
            const bool inF = PointInPiece(Q, f, c.hcoord, true);
            if (inC != inF) return false;
            if (!inC) continue;
            const double cellL = SafeDiv(Q.length, Q.unitsAlongL, 0.0);
            const double cellW = SafeDiv(Q.width, Q.unitsAcrossW, 0.0);
            if (CellIndex(c.lcoord - Q.back(), cellL, false) != CellIndex(f.lcoord - Q.back(), cellL, true) ||
                CellIndex(c.wcoord - Q.left(), cellW, false) != CellIndex(f.wcoord - Q.left(), cellW, true))
                return false;
        }
    }
    if (!spread) return true;

    // The stacking rules of every piece under the point.
    const tConfigInfo* cfg = package.config;
    const tBoxInfo* box = package.box;
    const TXMLSettings& st = container->settings;
    const bool byShape = package.shapeCode == 1 && drawPreferLow;
    t3DShape shape;
    if (byShape)
        PlaceShape(package, c, package.rollAxis, package.BottomOnly() ? kBottomOnlyBit : 0, shape);
    for (auto it = supportPieces.rbegin(); it != supportPieces.rend(); ++it) {
        const tOverlapInfo& P = **it;
        const bool carries = byShape && P.roundAxis == diBottomTop
                                 ? ShapesOverlap(P, shape)
                                 : TolGreater(p.lcoord, P.footRect.back) && TolLess(p.lcoord, P.footRect.front) &&
                                       TolGreater(p.wcoord, P.footRect.left) && TolLess(p.wcoord, P.footRect.right) &&
                                       TolGreater(p.hcoord, P.bottom()) && TolLessEqual(p.hcoord, P.pieceTop);
        if (!carries) continue;
        if (P.stackIdOnly) return false;
        if (P.config != nullptr && cfg != nullptr &&
            (st.straightstackonly || (box != nullptr && box->boltedInPlace) || P.sameFootprintOnly ||
             (box != nullptr && box->sameFootprintIfSameStack && P.config->BoxStackCode() == box->stackCode))) {
            if (!TolEqual(cfg->length, P.config->length) || !TolEqual(cfg->width, P.config->width) ||
                !OnGridInSpace(P, true, c.wcoord, cfg->width) || !OnGridInSpace(P, false, c.lcoord, cfg->length))
                return false;
        }
        if (P.sameGridOnly && cfg != nullptr) {
            const bool ownTurned = cfg->IsTurned();
            if (ownTurned != IsTurned(P)) return false;
            const bool ok = ownTurned ? TolLessEqual(cfg->length, P.length) && TolEqual(cfg->width, P.width) &&
                                            OnGridInSpace(P, true, c.wcoord, cfg->width)
                                      : TolLessEqual(cfg->width, P.width) && TolEqual(cfg->length, P.length) &&
                                            OnGridInSpace(P, false, c.lcoord, cfg->length);
            if (!ok) return false;
        }
    }
    return true;
}

bool tBuildLoad::LyingRollSupported(const tPackageInfo& package, const T3DCoord& c) const noexcept {
    if (supportPieces.empty()) return true;
    const double mhd = container->MaxHeightDiffAt(false, c.hcoord);
    const bool across = package.rollAxis == diLeftRight;
    for (int32_t end = 0; end < 2; ++end) {
        // The line of contact near each end of the roll's axis.
        const double at = across ? (end == 0 ? c.wcoord + package.supportStartW
                                             : c.wcoord + package.width - package.supportStartW)
                                 : (end == 0 ? c.lcoord + package.supportStartL
                                             : c.lcoord + package.length - package.supportStartL);
        bool found = false;
        for (auto it = supportPieces.rbegin(); it != supportPieces.rend() && !found; ++it) {
            const tOverlapInfo& P = **it;
            if (!TolLessEqual(P.bottom() + P.height / 2, c.hcoord + package.height / 2) ||
                !TolGreaterEqual(P.pieceTop, c.hcoord - mhd))
                continue;
            const tPieceRect& r = P.footRect;
            found = across ? TolLessEqual(r.left, at) && TolLessEqual(at, r.right) &&
                                 RangesOverlap(r.back, r.front, c.lcoord, c.lcoord + package.length)
                           : TolLessEqual(r.back, at) && TolLessEqual(at, r.front) &&
                                 RangesOverlap(r.left, r.right, c.wcoord, c.wcoord + package.width);
        }
        if (!found) return false;
    }
    return package.config == nullptr ||
           LyingRollRests(blocks, *package.config, c, package.nl, package.nw, *container, mhd, boxData, package.sequence);
}

bool tBuildLoad::OverhangSupportOk(const tPackageInfo& package, const T3DCoord& c) const noexcept {
    if (TolGreater(c.hcoord, 0)) return true;
    if (!container->OverhangAllowed()) return AtFloorLevel(c.hcoord);
    const TXMLPallet& pl = container->pallet;
    const double lengthEnd = container->LengthLessOverhang();
    const double widthEnd = container->WidthLessOverhang();
    // The part of each unit standing on the pallet base must reach the unit's own support factor.
    tPlacedUnit u;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        if (!PlaceBottomUnit(package, c, i, u)) continue;
        const double L = package.BoxLength(i);
        const double W = package.BoxWidth(i);
        const double b = c.lcoord + package.BoxOffsetL(i);
        const double e = c.wcoord + package.BoxOffsetW(i);
        const double s = u.config->SupportFactorOwn(*container);
        if (TolGreater(L * s, std::min(lengthEnd, b + L) - std::max(pl.maxlengthoverhang, b)) ||
            TolGreater(W * s, std::min(widthEnd, e + W) - std::max(pl.maxwidthoverhang, e)))
            return false;
    }
    return true;
}

bool tBuildLoad::FloorSlopeOk(const tPackageInfo& package, const T3DCoord& c) const noexcept {
    if (!container->floorVaries || (!container->uniformRaisedFloor && package.nl == 1)) return true;
    const double mhd = container->MaxHeightDiffAt(false, c.hcoord);
    return TolGreaterEqual(container->FloorHeightAt(c.lcoord + package.supportStartL, c.wcoord), c.hcoord - mhd);
}

}  // namespace trv::cle
