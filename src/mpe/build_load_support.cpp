// Support of the pallet engine's candidates: corner strips of every bottom box on the pieces below,
// bridging of the gaps between them, lying rolls on two lines, the pallet adjustment before the fit
// tests, and the supported weight and stacking rules of the pieces a package would stand on.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/load_network.hpp"
#include "engine/piece_area.hpp"
#include "engine/unit_rest.hpp"
#include "foundation/features.hpp"
#include "foundation/shape_overlap.hpp"
#include "model/opt_info.hpp"
#include "mpe/block_info.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {

namespace {

// Judges whether a candidate package may stand at a corner, and shifts or stretches it beforehand.
// SupportOk tries the cheap acceptances first (floor, raised floor, lost-space tops, a matching
// tapered unit) and then takes each bottom unit through corner strips, bridging and its supported
// share, where one refusal ends the check. SupportedWeightOk answers separately whether the pieces
// below may take the weight and the stacking. Both read the placed pieces from TopShapes. The
// helpers share scratch members, so the checks are not reentrant: the ScratchSpace members hold
// the strip, unit and layer of the running check, and OverlapList1 and OverlapList2 hold the
// bridging sweep.
constexpr double kEps = 1e-5;
// An extent below this is nothing to divide by.
constexpr double kNoExtent = 1e-5;

// Absent options count as the feature being off, so callers can pass optinfo without testing it
// first.
bool HasFeature(const TXMLOptInfo* o, TFeature f) noexcept { return o != nullptr && RunHasFeature(*o, f); }

// The piece a part belongs to; a whole piece is its own.
const tOverlapInfo& OwnerOf(const tOverlapInfo& p) noexcept { return p.parentPiece != nullptr ? *p.parentPiece : p; }

// Clears the diagonal flag as well as setting the box, because the scratch spaces are reused and a
// flag left by an earlier use would otherwise stay on.
void SetSpace(t3DSpace& s, const T3DCoord& at, double l, double w, double h) noexcept {
    s.diagonal = false;
    s.crd = at;
    s.length = l;
    s.width = w;
    s.height = h;
}

// Axis views of a piece's rectangles and of a space: along the length, or across the width.
double Lo(const tPieceRect& r, bool across) noexcept { return across ? r.left : r.back; }
double Hi(const tPieceRect& r, bool across) noexcept { return across ? r.right : r.front; }
double Lo(const T3DBaseSpace& s, bool across) noexcept { return across ? s.left() : s.back(); }
double Hi(const T3DBaseSpace& s, bool across) noexcept { return across ? s.right() : s.front(); }

}  // namespace

// ---- support check ----

bool tBuildLoad::SupportOk(tPackageInfo& package, const T3DCoord& corner) {
    // Nothing is known to stand without a configuration.
    if (package.config == nullptr) return false;
    // Accepted before supportCode is written, so a predefined layer keeps the code it came with.
    if (package.config->isPredefinedLayer) return true;
    package.supportCode = 4;
    if (IsFloorLevel(corner.hcoord)) return true;
    const double maxHD = container->MaxHeightDiffAt(false, corner.hcoord);
    if (package.rollAxis == 0 || package.rollAxis == 1) return LyingRollSupportOk(package, corner);
    // With no start offset along the length and an overhang limit as long as the container, no
    // overhang can be too large, so no piece below is asked for.
    if (package.supportStartL <= kEps && container->settings.absmaxunitoverhang >= container->length - kEps)
        return true;

    // On the floor profile at the corner and at the test point.
    T3DCoord p = corner;
    // The second probe lies at 0.85 of both sides. On a circle filling its square the diagonal
    // meets the rim at 0.5 + 0.354 = 0.854, so the point is just inside a round footprint, where a
    // probe nearer the far corner would miss it.
    if (package.rollAxis == 2) {
        p.lcoord += 0.85 * package.config->length;
        p.wcoord += 0.85 * package.config->width;
    } else {
        p.lcoord += package.supportStartL;
        p.wcoord += package.supportStartW;
    }
    // The bottom may stand up to maxHD above the floor profile: with the corner at 150 and maxHD
    // 10, a floor of 140 or more at both points is enough.
    const double ph = corner.hcoord - maxHD;
    if (ph <= container->FloorHeightAt(corner.lcoord, corner.wcoord) + kEps &&
        ph <= container->FloorHeightAt(p.lcoord, p.wcoord) + kEps) {
        if (!container->floorVaries) return true;
        // Two points on a raised floor say nothing of a well between them: each bottom unit rests
        // on the floor under it and the pieces beside it.
        const bool twoProbes = container->settings.minsupportrequired > 0.5;
        // Once both probes lie on the floor profile this loop gives the final answer; the corner
        // strips and bridging further down are not reached.
        for (int32_t i = 0; i < package.slotCount; ++i) {
            const tBoxinpack slot = package.Slot(i);
            if (!slot.atBottom) continue;
            if (slot.config == nullptr) return false;
            T3DCoord start;
            package.BoxCoord(start, corner, i);
            const double s = std::min(slot.config->SupportFactor(*container), 0.99);
            if (!UnitRestsOnPieces(TopShapes, *container, start, slot.config->length, slot.config->width, s, twoProbes))
                return false;
        }
        return true;
    }

    if (OnLostSpaceTops(package, corner)) return true;

    package.supportCode = 4;
    const bool marnovi = HasFeature(optinfo, ftrMarnovi);
    if (!marnovi && StandsOnSameTaperedUnit(package, corner)) return true;

    // Starts as the package's own box and is overwritten by LayerBelowExtent when that succeeds. E
    // therefore describes a layer just when extentFound is true, which layerLength and layerWidth
    // test before reading it.
    SetSpace(ScratchSpace3, corner, package.length, package.width, package.height);
    const bool extentFound = LayerBelowExtent(package, corner, ScratchSpace3);
    const t3DSpace& E = ScratchSpace3;
    const bool hzv = HasFeature(optinfo, ftrHZV);
    const bool robot = RobotSupportFeatures();
    const bool fourCorners = optinfo != nullptr && optinfo->HasPalletMode(pmFourCornerSupport);
    const double lSpacing = container->settings.unitlengthmargin;
    const double wSpacing = container->settings.unitwidthmargin;
    const bool twoProbes = container->settings.minsupportrequired > 0.5;
    // S is an alias of a member, reshaped for each corner. A helper called between setting S and
    // testing it must not write ScratchSpace1, or the strip changes under the test.
    t3DSpace& S = ScratchSpace1;

    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tBoxinpack slot = package.Slot(i);
        if (!slot.atBottom) continue;
        if (slot.config == nullptr) return false;
        const tConfigInfo& C = *slot.config;
        T3DCoord start;
        package.BoxCoord(start, corner, i);
        if (!SameFootprintIfSameStackOk(C, start)) return false;
        const double L = C.length;
        const double W = C.width;
        SetSpace(S, start, L, W, C.height);
        // Keeps the whole unit for BridgingOk, since S has shrunk to a strip by the time bridging
        // is asked.
        SetSpace(ScratchSpace2, start, L, W, C.height);

        // The cap leaves u at 0.01 or more, so a unit that demands full support still gets strips
        // with some size. A factor of 0.8 gives strips of a fifth of each side.
        const double s = std::min(C.SupportFactor(*container), 0.99);
        const double u = 1 - s;
        double sl = u * L;
        double sw = u * W;
        // A slim unit gets a fixed strip on its short side instead of a share. With W = 401 the
        // limit is 135, so a unit 100 long takes sl = 5 and one 200 long keeps u * L.
        if (hzv) {
            if (W * 135 / 401 > L) sl = 5.0;
            if (L * 135 / 401 > W) sw = 5.0;
        }
        // Strip share for a unit that can lean. At s = 0.8, u is 0.2 and f is 0.3; at s = 0.9, f
        // is 0.15. The cap of 0.3 takes over once u passes 0.2.
        const double f = std::min(1.5 * u, 0.3);
        // Sets the back strip's depth. A unit counts as leaning if it is not in the package's
        // first row or a block stands behind it; a deeper strip then lets its supporter begin
        // further inside. The lookup reads S as it stands, so S must already be placed when this
        // runs.
        const auto leanLength = [&] {
            S.length = robot && (package.BoxOffsetL(i) > kEps || HasBlockBehindToLean(S)) ? std::min(f * L, L) : sl;
        };
        const auto leanWidth = [&] {
            S.width = robot && (package.BoxOffsetW(i) > kEps || HasBlockLeftToLean(S)) ? std::min(f * W, W) : sw;
        };
        // On a layer below, a strip in the inner part of the layer is wider: the layer's edge
        // units lean outward.
        const auto layerLength = [&] {
            // For a layer from 0 to 1000, a strip starting past 100 and ending before 400, or
            // starting past 600, grows to 0.45 of the unit. The test uses the length just set, so
            // it has to follow the line that sets it.
            if (!extentFound) return;
            if ((S.back() > E.back() + 0.1 * E.length && S.front() < E.back() + 0.4 * E.length) ||
                S.back() > E.back() + 0.6 * E.length)
                S.length = 0.45 * L;
        };
        const auto layerWidth = [&] {
            if (!extentFound) return;
            if ((S.left() > E.left() + 0.1 * E.width && S.right() < E.left() + 0.4 * E.width) ||
                S.left() > E.left() + 0.6 * E.width)
                S.width = 0.45 * W;
        };
        // Either proof is enough: the strip lies on the position grid of the same box below, or a
        // piece carries it. The grid is asked first and saves the scan of the pieces.
        const auto cornerOk = [&](bool atBack, bool atLeft) {
            return AlignedOnSameBoxBelow(package, S) || StripSupported(package, S, atBack, atLeft);
        };

        int failed = -1;  // 0 back-left, 1 back-right, 2 front-right, 3 front-left
        // The corners build on one another: each case changes some fields of S and inherits the
        // rest, such as the right-hand position case 2 takes over from case 1. The layer tests
        // also read that inherited position, so reordering the cases changes the strips.
        for (int k = 0; k < 4; ++k) {
            bool ok = false;
            switch (k) {
                case 0:
                    SetSpace(S, start, L, W, C.height);
                    leanLength();
                    layerLength();
                    leanWidth();
                    layerWidth();
                    ok = cornerOk(true, true);
                    break;
                case 1:
                    leanLength();
                    layerLength();
                    S.width = sw;
                    layerWidth();
                    // Moves the strip to the right edge, less the unit margin. With W = 400, a
                    // strip of 40 and a margin of 10 it runs from 350 to 390.
                    S.crd.wcoord = start.wcoord + W - S.width - wSpacing;
                    ok = cornerOk(true, false);
                    break;
                case 2:
                    S.length = sl;
                    layerLength();
                    S.crd.lcoord = start.lcoord + L - S.length - lSpacing;
                    S.width = sw;
                    layerWidth();
                    S.crd.wcoord = start.wcoord + W - S.width - wSpacing;
                    ok = cornerOk(false, false);
                    break;
                default:
                    S.length = sl;
                    layerLength();
                    S.crd.lcoord = start.lcoord + L - S.length - lSpacing;
                    S.crd.wcoord = start.wcoord;
                    leanWidth();
                    layerWidth();
                    ok = cornerOk(false, true);
                    break;
            }
            if (ok) continue;
            // One failing corner is remembered and may still be excused below; a second refuses
            // the package at once.
            if (failed >= 0) return false;
            failed = k;
        }
        if (failed >= 0) {
            // One corner short: a smaller square further inside that corner must be carried.
            if (fourCorners) return false;
            package.supportCode = 3;
            // Places the 0.4 by 0.4 square in the failed corner: for front-right it starts at 0.6
            // of both sides, for back-left at the unit's own corner. The same failed numbering as
            // in the switch is relied on here.
            const double inL = (failed == 2 || failed == 3) ? 0.6 * L : 0;
            const double inW = (failed == 1 || failed == 2) ? 0.6 * W : 0;
            SetSpace(S, T3DCoord{start.lcoord + inL, start.wcoord + inW, start.hcoord}, 0.4 * L, 0.4 * W, S.height);
            if (!StripSupported(package, S, false, false)) return false;
        }
        if (!BridgingOk(ScratchSpace2, *package.config)) return false;
        // The corner strips only ask that something lies under each corner: the unit must also
        // rest on its minimum share and on its probe points, the rule both engines hold.
        if (!UnitRestsOnPieces(TopShapes, *container, start, L, W, s, twoProbes)) return false;
    }
    return true;
}

bool tBuildLoad::OnLostSpaceTops(const tPackageInfo& package, const T3DCoord& corner) const noexcept {
    const TContainerInfo& K = *container;
    if (K.lostSpaces.empty()) return false;
    const double h = corner.hcoord;
    const double maxHD = K.MaxHeightDiffAt(false, h);
    // One lost space must hold the point, but different points may rest on different spaces. With
    // h = 500 and maxHD = 10, tops from 490 to 500 count, and a space marked noStacking does not.
    const auto carried = [&](double l, double w) {
        for (const tLostSpaceInfo& X : K.lostSpaces)
            if (!X.noStacking && X.top() >= h - maxHD - kEps && X.top() <= h + kEps && X.back() <= l && l <= X.front() &&
                X.left() <= w && w <= X.right())
                return true;
        return false;
    };
    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tBoxinpack slot = package.Slot(i);
        if (!slot.atBottom) continue;
        if (slot.config == nullptr) return false;
        T3DCoord start;
        package.BoxCoord(start, corner, i);
        // Corners, edge middles and centre of the box's bottom, just inside it.
        const double L = slot.config->length;
        const double W = slot.config->width;
        for (const double fl : {0.0, 0.5, 1.0})
            for (const double fw : {0.0, 0.5, 1.0}) {
                // The clamp moves the edge samples inside by kEps, so a neighbour that merely
                // touches the edge cannot carry them. std::clamp needs ordered bounds, so each
                // side must be at least twice kEps.
                const double l = start.lcoord + std::clamp(fl * L, kEps, L - kEps);
                const double w = start.wcoord + std::clamp(fw * W, kEps, W - kEps);
                if (!carried(l, w)) return false;
            }
    }
    return true;
}

// Looks for a single piece that carries the strip on both axes. atBack and atLeft name the outer
// sides of the strip; false means the front or the right.
bool tBuildLoad::StripSupported(const tPackageInfo& package, const T3DBaseSpace& strip, bool atBack,
                                bool atLeft) const noexcept {
    const double h = strip.bottom();
    if (IsFloorLevel(h)) return true;
    const double maxHD = container->MaxHeightDiffAt(false, h);
    double b = strip.back(), f = strip.front(), l = strip.left(), r = strip.right();
    if (!HasFeature(optinfo, ftrMarnovi)) {
        // A supporter must reach under the unit by half the least bridging on its outer side.
        const double g = container->pallet.palletminbridgingsupport;
        // With g = 40 a back strip from 0 is tested from 20, so a piece ending at 15 misses it. On
        // a strip shorter than g / 2 the bounds cross, and the overlap test then asks for a piece
        // spanning both: for 0 to 10 it must start before 10 and end past 20.
        if (atBack) b += g / 2; else f -= g / 2;
        if (atLeft) l += g / 2; else r -= g / 2;
    }
    const int32_t stackId = package.config != nullptr ? package.config->stackId : -1;
    const bool sameBoxGrid = package.box != nullptr && package.box->minConfigUnits > 1;
    bool found = false;
    for (auto it = TopShapes.rbegin(); it != TopShapes.rend(); ++it) {
        const tOverlapInfo& P = **it;
        if (P.outline || P.pieceTop < h - maxHD - kEps || P.pieceTop > h + kEps) continue;
        // A top-only piece of another stack id refuses the strip whatever else carries it.
        if (P.stackIdOnly && P.stackid != stackId && RangesOverlap(P.back(), P.front(), strip.back(), strip.front()) &&
            RangesOverlap(P.left(), P.right(), strip.left(), strip.right()))
            return false;
        // The scan goes on after a supporter is found, because a later piece with a foreign stack
        // id must still be able to refuse the strip.
        if (found) continue;
        const bool shaped = P.IsUprightShaped();
        const bool gridOfSameBox = sameBoxGrid && P.config != nullptr && package.box->OwnsConfig(P.config);
        // Tests one axis. Overlap with the support rectangle is enough for a plain piece; a shaped
        // part must also overlap through its owner's rectangle. Failing that, a piece whose full
        // box spans the range counts, but a shaped one just when it belongs to the same box and
        // that box uses a grid.
        const auto carries = [&](bool across, double lo, double hi) {
            bool ok = Hi(P.supportRect, across) - lo > kEps && hi - Lo(P.supportRect, across) > kEps;
            if (ok && shaped) {
                const tPieceRect& o = OwnerOf(P).supportRect;
                ok = Hi(o, across) - lo > kEps && hi - Lo(o, across) > kEps;
            }
            if (!ok && (!shaped || gridOfSameBox)) ok = Lo(P, across) <= lo + kEps && Hi(P, across) >= hi - kEps;
            return ok;
        };
        // Both axes must be met by the same piece; one piece meeting the length and another the
        // width do not add up to a supporter.
        if (carries(false, b, f) && carries(true, l, r)) found = true;
    }
    return found;
}

// Applies to boxes whose configuration needs more than one unit. The first block of the same box
// directly below settles the answer, even if a later one would lie on the grid.
bool tBuildLoad::AlignedOnSameBoxBelow(const tPackageInfo& package, const T3DBaseSpace& strip) const noexcept {
    if (IsFloorLevel(strip.bottom()) || package.box == nullptr || package.box->minConfigUnits <= 1) return false;
    const double maxHD = container->MaxHeightDiffAt(false, strip.bottom());
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const tBlockInfo& b = *blocks[i];
        if (b.box != package.box || !b.DirectlyBelow(strip, maxHD)) continue;
        return package.box->OnPositionGrid(b.back(), strip.back(), b.left(), strip.left());
    }
    return false;
}

// Finds the stretch of the unit left without support on each axis and checks that it is short
// enough to bridge. With no piece below it returns true, because an opening that reaches an end of
// the unit is left to the corner strips.
bool tBuildLoad::BridgingOk(const T3DBaseSpace& space, const tConfigInfo& config) {
    if (IsFloorLevel(space.bottom())) return true;
    const double maxHD = container->MaxHeightDiffAt(true, space.bottom());
    OverlapList2.clear();
    bool coveredL = false;
    bool coveredW = false;
    // Collects the pieces below and stops early once both axes are spanned. The length and the
    // width may be spanned by different pieces, and an axis that is spanned skips its sweep later.
    for (auto it = TopShapes.rbegin(); it != TopShapes.rend(); ++it) {
        tOverlapInfo* P = *it;
        if (P->outline || !P->DirectlyBelow(space, maxHD)) continue;
        const tPieceRect& s = P->footRect;
        if (s.back <= space.back() && space.front() <= s.front) coveredL = true;
        if (s.left <= space.left() && space.right() <= s.right) coveredW = true;
        if (coveredL && coveredW) return true;
        OverlapList2.push_back(P);
    }
    const double minBridging = container->pallet.palletminbridgingsupport;
    const double maxGap = container->pallet.palletmaxspreadgap;
    // A unit stretched up to a layer top bridges only a quarter of the least bridging.
    const double gap = !OverlapList2.empty() && OverlapList2.front()->toLayerTop ? minBridging / 4 : minBridging;
    const bool hzv = HasFeature(optinfo, ftrHZV);
    const double sf = config.SupportFactor(*container);

    // across: false sweeps along the length (pieces must reach across the width), true the width.
    const auto bridged = [&](bool across) {
        const double start = Lo(space, across);
        const double end = Hi(space, across);
        // A piece closes a gap if it also reaches far enough in on the other axis. For a unit 0 to
        // 400 wide and a least bridging of 50, it must extend to 50 or beyond and start at 350 or
        // before.
        const auto reaches = [&](const tOverlapInfo& P) {
            if (hzv) return true;
            return Hi(P.footRect, !across) >= Lo(space, !across) + minBridging &&
                   Lo(P.footRect, !across) <= Hi(space, !across) - minBridging;
        };
        // Refills the working list from OverlapList2, since each sweep empties it by erasing the
        // pieces it has handled.
        const auto fill = [&] {
            OverlapList1.clear();
            for (tOverlapInfo* P : OverlapList2)
                if (reaches(*P)) OverlapList1.push_back(P);
        };
        double s = start;
        double e = end;
        fill();
        // Takes the pieces by rising start and pushes s forward while they join up. For a unit 0
        // to 1000 on pieces 0 to 300, 300 to 450 and 700 to 1000, s stops at 450. The ascending
        // order matters: a piece taken too early would be dropped before s could reach it.
        while (!OverlapList1.empty() && s < e) {
            std::size_t k = 0;
            for (std::size_t j = 1; j < OverlapList1.size(); ++j)
                if (Lo(OverlapList1[j]->footRect, across) < Lo(OverlapList1[k]->footRect, across)) k = j;
            const tPieceRect& r = OverlapList1[k]->footRect;
            if (Lo(r, across) <= s && Hi(r, across) > s) s = Hi(r, across);
            OverlapList1.erase(OverlapList1.begin() + static_cast<std::ptrdiff_t>(k));
        }
        if (s < e) {
            fill();
            // The same sweep from the far end, by falling end. In that example e comes back to
            // 700, which leaves a gap of 250.
            while (!OverlapList1.empty() && s < e) {
                std::size_t k = 0;
                for (std::size_t j = 1; j < OverlapList1.size(); ++j)
                    if (Hi(OverlapList1[j]->footRect, across) > Hi(OverlapList1[k]->footRect, across)) k = j;
                const tPieceRect& r = OverlapList1[k]->footRect;
                if (Hi(r, across) >= e && Lo(r, across) < e) e = Lo(r, across);
                OverlapList1.erase(OverlapList1.begin() + static_cast<std::ptrdiff_t>(k));
            }
        }
        if (s < e) {
            // A piece standing free inside the gap splits it; the larger part remains.
            for (const tOverlapInfo* P : OverlapList2) {
                if (!reaches(*P)) continue;
                const double lo = Lo(P->footRect, across);
                const double hi = Hi(P->footRect, across);
                if (lo > s && hi < e) {
                    // With a gap of 450 to 700 and a piece from 500 to 560, the parts are 50 and
                    // 140, so s becomes 560. The first such piece found is the one used; further
                    // ones do not split the rest.
                    if (e - hi > lo - s) s = hi; else e = lo;
                    break;
                }
            }
        }
        // Closed, or open to an end of the box: the corner strips decide.
        if (s >= e || s == start || e == end) return true;
        // A support at an end that is narrower than the required bridging counts as none. With end
        // = 1000, e = 970 and a requirement of 50, e returns to 1000 and the gap grows by the 30
        // given up.
        if (end - e < gap) e = end;
        if (s - start < gap) s = start;
        const double q = e - s;
        const double unit = across ? config.width : config.length;
        // A gap that now reaches an end is an overhang, held to the share the support factor
        // leaves free: at 0.7 a unit of 1000 may have 300 open.
        if (std::fabs(s - start) <= kEps || std::fabs(e - end) <= kEps) return (1 - sf) * unit >= q;
        const double extent = across ? space.width : space.length;
        // Supported at both ends, the gap is held to the pallet's limit. With ftrHZV it must also
        // stay within a share of the extent: at sf = 0.8 that is 0.6 of it.
        return q <= maxGap && (!hzv || (1 - 0.5 * sf) * extent >= q);
    };
    if (!coveredL && !bridged(false)) return false;
    if (!coveredW && !bridged(true)) return false;
    return true;
}

bool tBuildLoad::LyingRollSupportOk(const tPackageInfo& package, const T3DCoord& corner) const noexcept {
    const double maxHD = container->MaxHeightDiffAt(false, corner.hcoord);
    const bool alongLength = package.rollAxis == 0;  // lines across the width at length positions
    const double rollCentre = corner.hcoord + package.height / 2;
    for (int k = 1; k <= 2; ++k) {
        // The two lines lie supportStart in from either end: a package 600 long with a start of
        // 100 is tested at 100 and at 500. Each line needs its own supporter, though one long
        // piece can serve both.
        double a = 0;
        if (alongLength)
            a = k == 1 ? corner.lcoord + package.supportStartL : corner.lcoord + package.length - package.supportStartL;
        else
            a = k == 1 ? corner.wcoord + package.supportStartW : corner.wcoord + package.width - package.supportStartW;
        bool carried = false;
        for (auto it = TopShapes.rbegin(); it != TopShapes.rend() && !carried; ++it) {
            const tOverlapInfo& P = **it;
            // The piece's middle may not lie above the roll's centre, while its top may lie above
            // the roll's bottom. A roll resting in the hollow between two others is thus carried
            // by them, which a test on tops alone would refuse.
            if (P.bottom() + P.height / 2 - rollCentre > kEps) continue;
            if (P.top() < corner.hcoord - maxHD - kEps) continue;
            if (alongLength)
                carried = P.back() <= a + kEps && P.front() >= a - kEps &&
                          RangesOverlap(P.left(), P.right(), corner.wcoord, corner.wcoord + package.width);
            else
                carried = P.left() <= a + kEps && P.right() >= a - kEps &&
                          RangesOverlap(P.back(), P.front(), corner.lcoord, corner.lcoord + package.length);
        }
        if (!carried) return false;
    }
    // The two lines are a first filter; with a configuration, LyingRollRests has the last word.
    return package.config == nullptr ||
           LyingRollRests(blocks, *package.config, corner, package.nl, package.nw, *container, maxHD, bdat,
                          package.sequence);
}

// Holds a unit to the footprint of the piece it stands on when a rule calls for that. Without box
// data, without such rules in use, or for a predefined layer, there is nothing to hold.
bool tBuildLoad::SameFootprintIfSameStackOk(const tConfigInfo& config, const T3DCoord& start) noexcept {
    if (bdat == nullptr || !bdat->footprintRulesUsed || config.isPredefinedLayer) return true;
    // Straight stacks (or a box bolted in place): the unit keeps the footprint and grid of what it
    // stands on, which nothing here asked before.
    const bool straight = container->settings.straightstackonly || (config.box != nullptr && config.box->boltedInPlace);
    SetSpace(scratch1, start, config.length, config.width, config.height);
    const tOverlapInfo* below = nullptr;
    for (auto it = TopShapes.rbegin(); it != TopShapes.rend(); ++it) {
        const tOverlapInfo& P = **it;
        // Asks for a piece below with a height tolerance of 0, not the maxHD the other support
        // checks allow.
        if (P.outline || P.config == nullptr || !P.DirectlyBelow(scratch1, 0)) continue;
        // Three things call for the rule: straight stacking for the whole load, a piece that takes
        // just its own footprint, or equal stack codes when the unit's configuration asks for it.
        // The first match from the end of TopShapes is the one compared.
        if (straight || P.sameFootprintOnly ||
            (config.SameFootprintIfSameStack() && P.config->BoxStackCode() == config.BoxStackCode())) {
            below = &P;
            break;
        }
    }
    if (below == nullptr) return true;
    // Equal sides are not enough: the unit must also sit on the lower piece's grid on both axes,
    // or a shifted unit of the same size would pass.
    return TolEqual(config.length, below->config->length) && TolEqual(config.width, below->config->width) &&
           OnGridInSpace(*below, false, start.lcoord, config.length) &&
           OnGridInSpace(*below, true, start.wcoord, config.width);
}

// Takes the first layer-top block directly under the package and grows its rectangle over every
// block with the same layer index. On false the extent is left untouched, so the caller must test
// the result before using it.
bool tBuildLoad::LayerBelowExtent(const tPackageInfo& package, const T3DCoord& corner, t3DSpace& extent) noexcept {
    if (IsFloorLevel(corner.hcoord) || !HasFeature(optinfo, ftrMarnovi)) return false;
    SetSpace(scratch1, corner, package.length, package.width, package.height);
    const double maxHD = container->MaxHeightDiffAt(false, corner.hcoord);
    const tBlockInfo* layerBlock = nullptr;
    for (int32_t i = 0; i < blocks.Count() && layerBlock == nullptr; ++i)
        if (blocks[i]->layertopset && blocks[i]->DirectlyBelow(scratch1, maxHD)) layerBlock = blocks[i];
    if (layerBlock == nullptr) return false;
    double b = layerBlock->back(), f = layerBlock->front(), l = layerBlock->left(), r = layerBlock->right();
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const tBlockInfo& x = *blocks[i];
        if (x.layerix != layerBlock->layerix) continue;
        b = std::min(b, x.back());
        f = std::max(f, x.front());
        l = std::min(l, x.left());
        r = std::max(r, x.right());
    }
    SetSpace(extent, T3DCoord{b, l, layerBlock->bottom()}, f - b, r - l, layerBlock->height);
    return true;
}

// Accepts a single-column package whose own configuration already stands at the same back-left
// corner with its top in the height band. Configurations are compared by pointer, so an
// equal-sized unit of another configuration does not count.
bool tBuildLoad::StandsOnSameTaperedUnit(const tPackageInfo& package, const T3DCoord& corner) const noexcept {
    if (package.nl > 1 || package.nw > 1 || IsFloorLevel(corner.hcoord) || layered) return false;
    if (package.config == nullptr || package.config->TopType() != ttTapered) return false;
    const double h = corner.hcoord;
    const double maxHD = container->MaxHeightDiffAt(false, h);
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const tBlockInfo& b = *blocks[i];
        if (b.config == package.config && TolEqual(b.back(), corner.lcoord) && TolEqual(b.left(), corner.wcoord) &&
            b.top() >= h - maxHD - kEps && b.top() <= h + kEps)
            return true;
    }
    return false;
}

// ---- candidate adjustment on pallets ----

void tBuildLoad::AdjustCandidate(tPackageInfo& package, const tSpotInfo& spot, t3DSpace& block) {
    if (package.config == nullptr) return;
    const tConfigInfo& cfg = *package.config;
    const TXMLPallet& pallet = container->pallet;
    const bool marnovi = HasFeature(optinfo, ftrMarnovi);
    const double s = cfg.SupportFactor(*container);
    // Runs the same steps along the length and then across the width. pos and extent are
    // references into block, so writing them changes the candidate itself.
    for (const bool across : {false, true}) {
        const double spaceBack = across ? LoadSpace.left() : LoadSpace.back();
        const double spaceFront = across ? LoadSpace.right() : LoadSpace.front();
        const double containerBack = across ? container->left() : container->back();
        const double kept = across ? container->PreparedWidth() : container->PreparedLength();
        const double minSide = across ? bdat->minWidth : bdat->minLength;
        const int32_t n = across ? package.nw : package.nl;
        double& pos = across ? block.crd.wcoord : block.crd.lcoord;
        double& extent = across ? block.width : block.length;
        bool moved = false;
        if (!cfg.IsUprightStructuredTop()) {
            const double front = pos + extent;
            // Also requires a layered build: a block of 400 sticking out by 80 is moved back by
            // 80, while one sticking out by 120 is not and goes on to the set back below.
            if (layered && front - spaceFront > kEps && extent / 4 - (front - spaceFront) > kEps) {
                // Sticking out of the layer by less than a quarter: pulled back inside.
                moved = true;
                pos = spaceFront - extent;
            } else if (!layered && spaceFront - front > kEps && minSide - (spaceFront - front) > kEps) {
                // The gap in front cannot take another unit.
                const double hi = std::max(std::min(spaceFront, kept), front);
                // Spread apart, an upright pinwheel's upper units would lose the pattern that
                // carries them: it is moved whole.
                if (n < 2 || !pallet.loadinlayers || !pallet.spreadblocks || package.IsUprightPinwheel()) {
                    // Moves the block towards the front by at most one spread gap, and just on the
                    // floor. With pos 450, extent 400, a limit of 1000 and a gap of 100 the target
                    // is 600, but the block stops at 550.
                    if (pos > containerBack && pallet.spreadblocks && IsFloorLevel(spot.bottom())) {
                        moved = true;
                        const double target = std::max(hi - extent, spaceBack);
                        pos += std::min(target - pos, pallet.palletmaxspreadgap);
                    }
                } else {
                    moved = true;
                    const double a = !cfg.IsUprightShaped() || optinfo == nullptr || optinfo->ThreadVariant() != 1
                                         ? SpreadAllowance(package, !across)
                                         : 0.5 * SpreadAllowance(package, !across);
                    // Stretches the block by the allowance without passing hi. The package's own
                    // side is written on the next line so that both keep the same size.
                    extent = std::min(extent + a, hi - pos);
                    if (across) package.width = extent; else package.length = extent;
                }
            }
        }
        if (moved) continue;
        // Set back by the overhang the support factor allows.
        const double spotExtent = across ? spot.width : spot.length;
        // On a spot with a base configuration, a block that fits within the spot stays where it
        // is.
        if (spot.baseConfig != nullptr && extent - spotExtent <= kEps) continue;
        const double unit = across ? cfg.width : cfg.length;
        // At a support factor of 0.8 a unit of 400 moves back by 0.2 * 0.5 * 400 = 40, half of the
        // overhang share. The last line of the loop keeps it from going behind the load space.
        const double setBack = pos - (1 - s) * 0.5 * unit;
        if (!across && marnovi) {
            const double mid = container->back() + container->length / 2;
            // A block whose spot starts in the front half is not set back across the container's
            // middle: with the middle at 600 and a set back to 570, it stops at 600.
            if (spot.back() >= mid - kEps && mid - setBack > kEps) {
                pos = mid;
                continue;
            }
        }
        pos = std::max(setBack, spaceBack);
    }
}

// Gives the total stretch for the whole package, not the width of one gap.
double tBuildLoad::SpreadAllowance(const tPackageInfo& package, bool alongLength) const noexcept {
    if (package.config == nullptr) return 0;
    const tConfigInfo& cfg = *package.config;
    const double g = container->pallet.palletmaxspreadgap;
    // Three units have two gaps, so a limit of 20 allows 40 in all; a single unit gives 0. For
    // tapered units each gap is also held to twice the inset: an inset of 8 allows 16 per gap and
    // 32 in all.
    const double gaps = std::max(0, (alongLength ? package.nl : package.nw) - 1);
    if (cfg.TopType() == ttTapered)
        return std::min(g, 2 * (alongLength ? cfg.TaperInsetLength() : cfg.TaperInsetWidth())) * gaps;
    double r = g * gaps;
    // For these kinds the whole allowance on the named axis is capped at half a unit, however many
    // gaps there are.
    if (package.kind == 3 && alongLength) r = std::min(r, cfg.length / 2);
    if (package.kind == 0 && !alongLength) r = std::min(r, cfg.width / 2);
    return r;
}

// ---- supported weight and stacking rules ----

double tBuildLoad::OverlapAreaInRect(const tPieceRect& rect, const T3DCoord& start, const T3DCoord& end) noexcept {
    return PieceOverlapArea(rect, start, end);
}

// Measures the span inside the footprint that is really carried, over which weight is then shared.
// The outputs run width before length and maximum before minimum, an order that is easy to swap at
// a call.
void tBuildLoad::SupportExtent(const T3DCoord& start, const T3DCoord& end, bool alongLength, bool alongWidth,
                               double& wMax, double& wMin, double& lMax, double& lMin,
                               int32_t stackId) const noexcept {
    lMin = start.lcoord;
    lMax = end.lcoord;
    wMin = start.wcoord;
    wMax = end.wcoord;
    // When nearly full support is demanded the footprint itself is the span, and the pieces need
    // not be read.
    if (container->settings.minsupportrequired >= 0.98 - kEps) return;
    if (IsFloorLevel(start.hcoord)) {
        lMin = container->back();
        lMax = container->front();
        wMin = container->left();
        wMax = container->right();
        return;
    }
    // Empty along the axes asked for; the footprint's own along the others.
    if (alongLength) std::swap(lMin, lMax);
    // Swapping makes the span inverted, so the first piece sets both ends: for 0 to 1000 the start
    // is 1000 and 0, and a piece from 200 to 500 turns it into 200 and 500. If no piece counts it
    // stays inverted, which SupportedWeightOk must catch before dividing.
    if (alongWidth) std::swap(wMin, wMax);
    const double h = start.hcoord;
    const double maxHD = container->MaxHeightDiffAt(false, h);
    const double bridging = container->pallet.palletminbridgingsupport;
    // Reads FootprintPieces rather than TopShapes, so that list must already be filled for this
    // footprint.
    for (int32_t i = FootprintPieces.Count() - 1; i >= 0; --i) {
        const tOverlapInfo& P = *FootprintPieces[i];
        if (P.top() < h - maxHD - kEps || P.top() > h + kEps) continue;
        // A structured top counts from first contact; other pieces must reach in by the least
        // bridging before they widen the span.
        const double g = P.IsUprightStructuredTop() ? 0 : bridging;
        const tPieceRect& r = P.supportRect;
        if (alongLength && !(r.front - (start.lcoord + g) > kEps && (end.lcoord - g) - r.back > kEps)) continue;
        if (alongWidth && !(r.right - (start.wcoord + g) > kEps && (end.wcoord - g) - r.left > kEps)) continue;
        if (P.stackid != stackId && P.stackIdOnly) break;
        // A part widens the span by its owner's whole rectangle, cut to the footprint, so a piece
        // made of parts is measured as one.
        const tPieceRect& o = OwnerOf(P).supportRect;
        lMin = std::min(lMin, std::max(start.lcoord, o.back));
        lMax = std::max(lMax, std::min(end.lcoord, o.front));
        wMin = std::min(wMin, std::max(start.wcoord, o.left));
        wMax = std::max(wMax, std::min(end.wcoord, o.right));
    }
}

bool tBuildLoad::SupportedWeightOk(const tPackageInfo& package, const T3DCoord& corner) noexcept {
    const T3DCoord end{corner.lcoord + package.length, corner.wcoord + package.width, corner.hcoord + package.height};
    // Asked before the floor shortcut, because a package on the floor can also end up under a
    // piece already placed.
    if (bdat->heavyStackRisk &&
        tLoadNetwork::UnderPlacedPiece(TopShapes, corner, end, container->MaxHeightDiffAt(false, end.hcoord)))
        return false;
    if (IsFloorLevel(corner.hcoord)) return true;
    const double h = corner.hcoord;
    const double maxHD = container->MaxHeightDiffAt(false, h);
    const int32_t stackId = package.config != nullptr ? package.config->stackId : -1;
    double wMax = 0, wMin = 0, lMax = 0, lMin = 0;
    SupportExtent(corner, end, true, true, wMax, wMin, lMax, lMin, stackId);
    const bool crossWanted = HasFeature(optinfo, ftrStablePallet);
    const auto stackRulesOk = [&](const tOverlapInfo& P) {
        if (P.stackid != stackId && P.stackIdOnly) return false;
        if (!bdat->CanStackOn(package.bottomStackCode, P.stackCode, P.sequence, package.sequence)) return false;
        // A stable pallet asks every layer to cross the one below.
        return !(crossWanted && package.LongerThanWide() == P.LongerThanWide());
    };

    if (bdat->onlyRolls || RollsPending != 0) {
        // Looks at round pieces at any depth under the footprint, not just those touching the
        // package: one with a different axis refuses it.
        for (const tOverlapInfo* P : TopShapes) {
            if (RectsOverlap(P->back(), P->front(), P->left(), P->right(), corner.lcoord, end.lcoord, corner.wcoord,
                             end.wcoord) &&
                h - P->bottom() > kEps && IsRoundShape(*P) && P->roundAxis != package.rollAxis)
                return false;
        }
        // An extent that is empty or inverted cannot share the weight: the package's own stands in.
        const double extL = lMax - lMin > kNoExtent ? lMax - lMin : package.length;
        const double extW = wMax - wMin > kNoExtent ? wMax - wMin : package.width;
        for (const tOverlapInfo* P : TopShapes) {
            if (!FootprintsMeetFromAbove(*P, corner.lcoord, end.lcoord, corner.wcoord, end.wcoord, package.rollAxis))
                continue;
            if (P->top() < h - maxHD - kEps || P->top() > h + kEps) continue;
            if (P->stackid != stackId && P->stackIdOnly) return false;
            const double ol = std::min(P->front(), end.lcoord) - std::max(P->back(), corner.lcoord);
            const double ow = std::min(P->right(), end.wcoord) - std::max(P->left(), corner.wcoord);
            // The share is the covered part of the span on each axis: with a span of 1000 by 800,
            // an overlap of 500 by 400 and a weight of 100, the piece takes 0.5 * 0.5 * 100 = 25.
            const double share = (ol / extL) * (ow / extW) * package.weight;
            if (share - P->weightBudget > kEps) return false;
            if (!stackRulesOk(*P)) return false;
            if (IsRoundShape(*P) && P->roundAxis != package.rollAxis) return false;
        }
        return true;
    }

    const bool limits = bdat->heavyStackRisk;
    double total = 0;
    // A first pass asks the stacking rules and adds up the areas. The shares need the complete
    // total, so the budgets have to wait for a second pass.
    for (tOverlapInfo* P : TopShapes) {
        if (!P->DirectlyBelow(corner, end, maxHD)) continue;
        if (!stackRulesOk(*P)) return false;
        if (limits && !P->outline) {
            const double a = PieceWeightArea(*P, corner, end);
            total += a;
            // Written on the piece itself and not cleared afterwards. The second pass must
            // therefore select pieces by the same tests as this one, or it would read a share left
            // by an earlier candidate.
            P->supportShare = a;
        }
    }
    // Without a weight risk the stacking rules alone decide. A total of 0 also ends here, which
    // keeps the division below from dividing by zero.
    if (!limits || total <= 0) return true;
    for (const tOverlapInfo* P : TopShapes) {
        if (P->outline || !P->DirectlyBelow(corner, end, maxHD)) continue;
        // Areas of 3000 and 1000 under a weight of 80 charge the pieces 60 and 20; one charge over
        // its budget refuses the package.
        if (package.weight * P->supportShare / total - P->weightBudget > kEps) return false;
    }
    // Spread evenly over the package the shares can hide a unit that overhangs one piece and so
    // presses its whole weight on another: the units' own shares, as they will be charged.
    return tLoadNetwork::UnitSharesFit(TopShapes, package, corner, maxHD, tShapedShare::LowerToArea, false,
                                       WeightScratchPieces, WeightScratchCharges);
}

}  // namespace trv::mpe
