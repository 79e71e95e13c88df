// How far the carrying surface below a package or a piece reaches, and whether the stack rules and
// the remaining carrying capacity of the pieces below allow a package on top.
#include <algorithm>

#include "cle/build_load.hpp"
#include "cle/package_units.hpp"
#include "engine/load_network.hpp"
#include "engine/piece_area.hpp"
#include "foundation/shape_overlap.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

namespace {

// An extent below this is nothing to divide by.
constexpr double kNoExtent = 1e-5;

// Grows ext by r clipped to the footprint start..end.
void GrowClipped(tPieceRect& ext, const tPieceRect& r, const T3DCoord& start, const T3DCoord& end, bool alongLength,
                 bool alongWidth) noexcept {
    // Each side is clipped to the footprint first and then widens ext. With a footprint of 0 to 10
    // and ext still empty at back 10, front 0, a piece from -2 to 6 gives 0 to 6. The result is
    // one span, so pieces at 0 to 3 and 7 to 10 give 0 to 10, gap included.
    if (alongLength) {
        ext.back = std::min(ext.back, std::max(start.lcoord, r.back));
        ext.front = std::max(ext.front, std::min(end.lcoord, r.front));
    }
    if (alongWidth) {
        ext.left = std::min(ext.left, std::max(start.wcoord, r.left));
        ext.right = std::max(ext.right, std::min(end.wcoord, r.right));
    }
}

// Empty along the axes searched (back beyond front), the footprint's own along the others.
tPieceRect EmptyExtents(const T3DCoord& start, const T3DCoord& end, bool alongLength, bool alongWidth) noexcept {
    // With back at the footprint's end and front at its start, the first min and max in
    // GrowClipped replace both. If nothing is grown, front minus back stays negative, which
    // callers can test for.
    tPieceRect e{start.lcoord, end.lcoord, start.wcoord, end.wcoord};
    if (alongLength) std::swap(e.back, e.front);
    if (alongWidth) std::swap(e.left, e.right);
    return e;
}

}  // namespace

// Reads footprintPieces, whereas SupportWeightOk walks supportPieces. The result spans the tops
// lying within the permitted height difference below start.hcoord, clipped to the footprint along
// the axes asked for.
tPieceRect tBuildLoad::SupportExtents(const T3DCoord& start, const T3DCoord& end, bool alongLength, bool alongWidth,
                                      int32_t stackid) const noexcept {
    const tPieceRect own{start.lcoord, end.lcoord, start.wcoord, end.wcoord};
    if (container->settings.minsupportrequired >= 0.98) return own;
    // On the floor the whole container carries, and this result is not clipped to the footprint.
    if (AtFloorLevel(start.hcoord))
        return tPieceRect{container->back(), container->front(), container->left(), container->right()};

    const double mhd = container->MaxHeightDiffAt(false, start.hcoord);
    const double bridging = container->pallet.palletminbridgingsupport;
    tPieceRect ext = EmptyExtents(start, end, alongLength, alongWidth);
    bool found = false;
    for (int32_t i = footprintPieces.Count() - 1; i >= 0; --i) {
        const tOverlapInfo& q = *footprintPieces[i];
        if (!TolLessEqual(start.hcoord - mhd, q.pieceTop) || !TolLessEqual(q.pieceTop, start.hcoord)) continue;
        // A piece must reach under the footprint by more than this margin from either end. With a
        // bridging of 2 and a footprint from 0 to 40, a piece whose front is at 1.5 is passed over
        // and one whose front is at 3 counts. An upright structured top needs no margin.
        const double m = q.IsUprightStructuredTop() ? 0 : bridging;
        const tPieceRect& s = q.supportRect;
        if (alongLength && !(TolGreater(s.front, start.lcoord + m) && TolGreater(end.lcoord - m, s.back))) continue;
        if (alongWidth && !(TolGreater(s.right, start.wcoord + m) && TolGreater(end.wcoord - m, s.left))) continue;
        if (q.stackid != stackid && q.stackIdOnly) {
            found = false;
            break;
        }
        // The piece's own supportRect decides whether it counts, but the extents grow by that of
        // its parent piece.
        GrowClipped(ext, q.parentPiece->supportRect, start, end, alongLength, alongWidth);
        found = true;
    }
    // Over an even floor with nothing counted, the inverted extents go back as they are: a
    // footprint from 0 to 10 yields a length of -10. A caller that divides by the result must
    // check it first, as SupportWeightOk does with kNoExtent.
    if (!found && container->floorVaries) return own;
    return ext;
}

// The two flags come in the opposite order to SupportExtents: width first, then length. Both are
// bool, so a mix-up compiles silently.
tPieceRect tBuildLoad::PieceSupportExtents(const tOverlapInfo& piece, int32_t stackid, bool alongWidth,
                                           bool alongLength) const noexcept {
    const tOverlapInfo& parent = *piece.parentPiece;
    const T3DCoord start = piece.crd;
    // The footprint runs from the piece's own corner to the front and right of its parent, not to
    // the piece's own far edges.
    const T3DCoord end{parent.front(), parent.right(), piece.top()};
    const tPieceRect own{start.lcoord, end.lcoord, start.wcoord, end.wcoord};
    if (!piece.IsUprightShaped() && container->settings.minsupportrequired >= 0.98) return own;
    if (AtFloorLevel(piece.bottom()))
        return tPieceRect{container->back(), container->front(), container->left(), container->right()};

    const double bottom = piece.bottom();
    const double mhd = container->MaxHeightDiffAt(false, bottom);
    const double halfBridge = container->pallet.palletminbridgingsupport / 2;
    const double spreadGap = container->pallet.palletmaxspreadgap;
    tPieceRect ext = EmptyExtents(start, end, alongLength, alongWidth);
    bool found = false;
    // The order of the walk matters here, because the gap tests below compare each piece with the
    // front and right reached so far.
    for (int32_t i = footprintPieces.Count() - 1; i >= 0; --i) {
        const tOverlapInfo& q = *footprintPieces[i];
        if (&q == &piece) continue;
        if (!TolLessEqual(bottom - mhd, q.pieceTop) || !TolLessEqual(q.pieceTop, bottom)) continue;
        const tPieceRect& s = q.supportRect;
        // Half the bridging is asked for only on the sides where the lower piece is open; a closed
        // side needs no margin.
        const double gB = q.sideOpen[kSideBack] ? halfBridge : 0;
        const double gF = q.sideOpen[kSideFront] ? halfBridge : 0;
        const double gL = q.sideOpen[kSideLeft] ? halfBridge : 0;
        const double gR = q.sideOpen[kSideRight] ? halfBridge : 0;
        // A piece passes at its back if it starts within the spread gap of the front reached so
        // far, or else reaches far enough under the footprint's front. With a gap of 3 and
        // ext.front at 10, one starting at 12 passes at once, while one starting at 14 must pass
        // the gB test. Before the first piece counts, ext.front is the footprint's back edge.
        if (alongLength && !(TolGreater(s.front, start.lcoord + gF) &&
                             (s.back - ext.front < spreadGap || TolGreater(end.lcoord - s.back, gB))))
            continue;
        if (alongWidth && !(TolGreater(s.right, start.wcoord + gR) &&
                            (s.left - ext.right < spreadGap || TolGreater(end.wcoord - s.left, gL))))
            continue;
        // One piece reserved for another stack discards what was grown and leaves the piece its
        // own footprint.
        if (q.stackid != stackid && q.stackIdOnly) return own;
        GrowClipped(ext, q.parentPiece->supportRect, start, end, alongLength, alongWidth);
        found = true;
    }
    // Unlike SupportExtents, finding nothing gives the footprint and not inverted extents.
    return found ? ext : own;
}

// Works on supportPieces as it finds them, so the list must already match position c. It also
// overwrites supportShare in those pieces while weighing.
bool tBuildLoad::SupportWeightOk(const tPackageInfo& package, const T3DCoord& c) noexcept {
    const T3DCoord end{c.lcoord + package.length, c.wcoord + package.width, c.hcoord + package.height};
    // Comes before the floor test so that a package on the floor is refused too when it would
    // stand under a placed piece.
    if (boxData->heavyStackRisk &&
        tLoadNetwork::UnderPlacedPiece(supportPieces, c, end, container->MaxHeightDiffAt(false, end.hcoord)))
        return false;
    if (AtFloorLevel(c.hcoord)) return true;
    const int32_t stackid = package.config != nullptr ? package.config->stackId : 0;
    const double mhd = container->MaxHeightDiffAt(false, c.hcoord);
    const bool crossWanted = options != nullptr && options->isStablePallet;
    const bool mixed = MixedStackIds(package);
    const auto stackRulesOk = [&](const tOverlapInfo& p) {
        // For a package of mixed stacks, one stackid cannot answer, so the bottom units over this
        // piece are compared one by one.
        if (p.stackIdOnly && (mixed ? !BottomUnitsOfStackOn(package, c, p) : p.stackid != stackid)) return false;
        if (!boxData->CanStackOn(package.bottomStackCode, p.stackCode, p.sequence, package.sequence)) return false;
        // Layers on a stable pallet must cross.
        if (crossWanted && package.LongerThanWide() == p.LongerThanWide()) return false;
        return true;
    };

    if (boxData->onlyRolls || rollsPending) {
        for (const tOverlapInfo* p : supportPieces) {
            if (RectsOverlap(p->back(), p->front(), p->left(), p->right(), c.lcoord, end.lcoord, c.wcoord,
                             end.wcoord) &&
                TolGreater(end.hcoord, p->bottom()) && IsRoundShape(*p) && p->roundAxis != package.rollAxis)
                return false;
        }
        const tPieceRect ext = SupportExtents(c, end, true, true, stackid);
        // Nothing counted below: the package's own extent stands in, not an empty one.
        const double extL = ext.front - ext.back > kNoExtent ? ext.front - ext.back : package.length;
        const double extW = ext.right - ext.left > kNoExtent ? ext.right - ext.left : package.width;
        for (tOverlapInfo* p : supportPieces) {
            if (!FootprintsMeetFromAbove(*p, c.lcoord, end.lcoord, c.wcoord, end.wcoord, package.rollAxis))
                continue;
            // The upper bound is the package's top, not its bottom, so a piece rising past the
            // package's underside still takes a share.
            if (!TolLessEqual(c.hcoord - mhd, p->pieceTop) || !TolLessEqual(p->pieceTop, end.hcoord)) continue;
            if (!stackRulesOk(*p)) return false;
            const double ol = std::min(p->front(), end.lcoord) - std::max(p->back(), c.lcoord);
            const double ow = std::min(p->right(), end.wcoord) - std::max(p->left(), c.wcoord);
            // The share is measured against the carrying surface, not the package. At weight 100,
            // with a surface reaching 8 of a length of 10 and a piece overlapping 4 of it over the
            // full width, the share is 50, not 40.
            const double share = package.weight * (ol / extL) * (ow / extW);
            if (TolGreater(share, p->weightBudget)) return false;
            if (IsRoundShape(*p) && p->roundAxis != package.rollAxis) return false;
        }
        return true;
    }

    const bool limits = boxData->heavyStackRisk;
    bool ok = true;
    double sum = 0;
    for (tOverlapInfo* p : supportPieces) {
        if (!p->DirectlyBelow(c, end, mhd)) continue;
        if (!stackRulesOk(*p)) {
            ok = false;
            break;
        }
        if (limits && !p->outline) {
            // The share is an area for now; the loop below turns it into weight once the sum is
            // known. Both loops must pass over the same pieces, or a share left from an earlier
            // call would be read.
            p->supportShare = PieceWeightArea(*p, c, end);
            sum += p->supportShare;
        }
    }
    // Without weight limits the stack rules alone decide. A zero sum returns here too, which keeps
    // the division below defined.
    if (!ok || !limits || sum <= 0) return ok;
    for (const tOverlapInfo* p : supportPieces) {
        if (p->outline || !p->DirectlyBelow(c, end, mhd)) continue;
        // Weight 100 over areas of 30 and 10 puts 75 and 25 on the two pieces; a budget of 70 on
        // the first refuses the package.
        if (TolGreater(package.weight * p->supportShare / sum, p->weightBudget)) return false;
    }
    // Spread evenly over the package the shares can hide a unit that overhangs one piece and so
    // presses its whole weight on another: the units' own shares, as they will be charged.
    return tLoadNetwork::UnitSharesFit(supportPieces, package, c, mhd, tShapedShare::RaiseToArea, true,
                                       weightScratchPieces, weightScratchCharges);
}

bool tBuildLoad::BottomUnitsOfStackOn(const tPackageInfo& package, const T3DCoord& c,
                                      const tOverlapInfo& piece) const noexcept {
    tPlacedUnit u;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        // Slots for which PlaceBottomUnit returns false are passed over. A unit of another stack
        // matters only where it overlaps this piece, so a package may straddle two stacks if each
        // unit stands on its own.
        if (PlaceBottomUnit(package, c, i, u) && u.config->stackId != piece.stackid &&
            RectsOverlap(u.lo.lcoord, u.hi.lcoord, u.lo.wcoord, u.hi.wcoord, piece.back(), piece.front(), piece.left(),
                         piece.right()))
            return false;
    }
    return true;
}

int32_t tBuildLoad::PieceIndex(const tOverlapInfo* piece) const noexcept {
    // Compares addresses, not contents; -1 means the piece is not in the list.
    for (int32_t i = 0; i < footprintPieces.Count(); ++i)
        if (footprintPieces[i] == piece) return i;
    return -1;
}

void tBuildLoad::SupportRegionFromBelow(tOverlapInfo& piece, bool a, bool b) {
    // Here a switches the width and b the length, following the parameter order of
    // PieceSupportExtents. The piece's previous supportRect is replaced, and later extent searches
    // test against the new one.
    piece.supportRect = PieceSupportExtents(piece, piece.stackid, a, b);
}

}  // namespace trv::cle
