// Footprint pieces of the pallet engine's load: the lean tests and the piece look-ups.
#include <algorithm>
#include <cmath>

#include "foundation/features.hpp"
#include "mpe/block_info.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

namespace {
// Answers which part of a footprint piece has support beneath it, and how high a piece or space
// sits on the blocks. SettlePiece fixes the level first; SetPieceBounds then sets the foot
// rectangle and, above the floor, has ExtendSupportRect grow the support rectangle from the pieces
// just below. The lean tests feed that search: with certain run features, a block behind or to the
// left lets the rectangle keep its near edge. FootprintPieces, blocks and the container settings
// are the shared inputs.
constexpr double kEps = 1e-5;

// side: true tests the block behind (along the length), false the block on the left.
bool LeanBlockAt(const TObjList<tBlockInfo>& blocks, const T3DBaseSpace& space, double D, bool behind) noexcept {
    const double edge = behind ? space.back() : space.left();
    // A space at coordinate zero has no room behind or to the left of it, so there is nothing to
    // lean on.
    if (edge < kEps && edge > -kEps) return false;
    for (int32_t i = blocks.Count() - 1; i >= 0; --i) {
        const tBlockInfo& b = *blocks[i];
        const double bEdge = behind ? b.front() : b.right();
        // The block must end at the space's edge or at most D before it: with an edge at 100 and D
        // 5, ends from 95 to 100 qualify.
        if (bEdge < edge - D - kEps || bEdge > edge + kEps) continue;
        const bool across = behind ? (space.right() > b.left() && b.right() > space.left())
                                   : (space.front() > b.back() && b.front() > space.back());
        if (!across) continue;
        // D also serves as the least height to lean against. For a space with its bottom at 50 and
        // D 5, a block top of 55 is too low and 56 is enough.
        if (space.top() > b.bottom() && b.top() > space.bottom() + D) return true;
    }
    return false;
}
}  // namespace

// Compares pointers in a linear search and returns -1 when the piece is not listed, so callers
// must check before using the result as an index.
int32_t tBuildLoad::PieceIndex(const tOverlapInfo* piece) const noexcept {
    for (int32_t i = 0; i < FootprintPieces.Count(); ++i)
        if (FootprintPieces[i] == piece) return i;
    return -1;
}

// One of the three features is enough; without run options the answer is false.
bool tBuildLoad::RobotSupportFeatures() const noexcept {
    if (optinfo == nullptr) return false;
    return RunHasFeature(*optinfo, ftrKettrival) || RunHasFeature(*optinfo, ftrMarnovi) ||
           RunHasFeature(*optinfo, ftrDRoK);
}

bool tBuildLoad::HasBlockBehindToLean(const T3DBaseSpace& space) const noexcept {
    return LeanBlockAt(blocks, space, container->settings.maxsupportheightdiffattop, true);
}

bool tBuildLoad::HasBlockLeftToLean(const T3DBaseSpace& space) const noexcept {
    return LeanBlockAt(blocks, space, container->settings.maxsupportheightdiffattop, false);
}

}  // namespace trv::mpe

namespace trv::mpe {

void tBuildLoad::ExtendSupportRect(const tOverlapInfo& piece, int32_t stackid, double& back, double& front,
                                   double& left, double& right, bool alongLength, bool alongWidth) const noexcept {
    // A part may extend to the front and right of its whole outline, but its back and left limits
    // stay its own.
    const tOverlapInfo& owner = piece.parentPiece != nullptr ? *piece.parentPiece : piece;
    const double oF = owner.front();
    const double oR = owner.right();
    const double bottom = piece.crd.hcoord;
    // Without a shaped top, a strict support factor leaves nothing to extend: the whole piece counts.
    // The factor is the settings' copy, which the thread variants lower, as everywhere else here.
    if (!piece.IsUprightShaped() && container->settings.minsupportrequired >= 0.98 - kEps) {
        back = piece.crd.lcoord;
        front = oF;
        left = piece.crd.wcoord;
        right = oR;
        return;
    }
    bool keepBack = false;
    bool keepLeft = false;
    if (alongLength) {
        keepBack = RobotSupportFeatures() && HasBlockBehindToLean(piece);
        // Starts as an empty interval turned inside out, back at the far end and front at the near
        // end, so the min and max below can grow it. If no piece qualifies, back stays beyond
        // front and there is no support, unless a lean block has fixed the back.
        back = keepBack ? piece.crd.lcoord : oF;
        front = piece.crd.lcoord;
    }
    if (alongWidth) {
        keepLeft = RobotSupportFeatures() && HasBlockLeftToLean(piece);
        left = keepLeft ? piece.crd.wcoord : oR;
        right = piece.crd.wcoord;
    }
    const double d = container->MaxHeightDiffAt(false, bottom);
    const double m = container->pallet.palletminbridgingsupport / 2;
    const double gap = container->pallet.palletmaxspreadgap;
    for (int32_t i = FootprintPieces.Count() - 1; i >= 0; --i) {
        const tOverlapInfo& q = *FootprintPieces[i];
        if (&q == &piece) continue;
        const double qTop = q.top();
        // Keeps pieces whose top is level with this bottom or at most d lower: with a bottom at
        // 100 and d 5, tops from 95 to 100.
        if (qTop < bottom - d - kEps || qTop > bottom + kEps) continue;
        const double mFront = q.openFront ? m : 0;
        const double mBack = q.openBack ? m : 0;
        const double mRight = q.openRight ? m : 0;
        const double mLeft = q.openLeft ? m : 0;
        const tPieceRect& qs = q.supportRect;
        // The supporter must reach past the piece's near edge by the margin, and either start
        // within the allowed gap of the front found so far or start far enough before the far
        // edge. As front grows during the loop, the list order can affect the gap test. The width
        // test works the same way.
        const bool lengthOk = !alongLength || (qs.front - (piece.crd.lcoord + mBack) > kEps &&
                                               (gap - (qs.back - front) > kEps || oF - qs.back - mFront > kEps));
        const bool widthOk = !alongWidth || (qs.right - (piece.crd.wcoord + mLeft) > kEps &&
                                             (gap - (qs.left - right) > kEps || oR - qs.left - mRight > kEps));
        if (!lengthOk || !widthOk) continue;
        // A top-only piece of another stack ends the search: nothing behind it may lend support.
        if (q.stackid != stackid && q.stackIdOnly) return;
        // The position tests use the part's own rectangle, but what it lends is the rectangle of
        // its whole outline, so one bar or post that qualifies brings in the space between them.
        const tPieceRect& os = q.parentPiece != nullptr ? q.parentPiece->supportRect : qs;
        if (alongLength) {
            // Support is clipped to the piece. For a piece from 0 to 100, a supporter from 20 to
            // 60 gives 20 to 60, and another from 70 to 120 widens that to 20 to 100, bridging the
            // gap between them.
            if (!keepBack) back = std::min(back, std::max(os.back, piece.crd.lcoord));
            front = std::max(front, std::min(os.front, oF));
        }
        if (alongWidth) {
            if (!keepLeft) left = std::min(left, std::max(os.left, piece.crd.wcoord));
            right = std::max(right, std::min(os.right, oR));
        }
    }
}

// Needs the piece at its final level, because both the floor test and the search for supporters
// read its height coordinate.
void tBuildLoad::SetPieceBounds(tOverlapInfo& piece, bool alongLength, bool alongWidth) const noexcept {
    // A unit on the piece keeps the unit spacing to the piece's front and right.
    piece.footRect = tPieceRect{piece.back(), piece.front() - container->settings.unitlengthmargin, piece.left(),
                                piece.right() - container->settings.unitwidthmargin};
    if (!IsFloorLevel(piece.crd.hcoord)) {
        tPieceRect& s = piece.supportRect;
        ExtendSupportRect(piece, piece.stackid, s.back, s.front, s.left, s.right, alongLength, alongWidth);
    }
    const tConfigInfo* cfg = piece.config;
    // An outline has no foot area of its own, so it leaves with just its rectangles.
    if (cfg == nullptr || !cfg->IsUpright() || piece.outline) return;
    const double footprint = cfg->length * cfg->width;
    switch (cfg->TopType()) {
        case ttTapered: {
            tPieceRect& f = piece.footRect;
            tPieceRect& s = piece.supportRect;
            f.back += cfg->TaperInsetLength();
            f.front -= cfg->TaperInsetLength();
            f.left += cfg->TaperInsetWidth();
            f.right -= cfg->TaperInsetWidth();
            // Support outside the narrowed top is cut off. With no unit margin, a foot from 0 to
            // 40 and an inset of 5 becomes 5 to 35, and the support rectangle is held within it.
            s.back = std::max(s.back, f.back);
            s.left = std::max(s.left, f.left);
            s.front = std::min(s.front, f.front);
            s.right = std::min(s.right, f.right);
            piece.footArea = cfg->TopLength() * cfg->TopWidth();
            break;
        }
        case ttPerimeter:
        // The footprint is split evenly whatever the real size of the part: a unit of 120 by 80
        // gives 2400 here and 4800 for bars in the case below.
        case ttCorners: piece.footArea = footprint / 4; break;
        case ttLengthBars:
        case ttWidthBars: piece.footArea = footprint / 2; break;
        default: break;
    }
}

}  // namespace trv::mpe

namespace trv::mpe {

// Moves the space onto the highest block top beneath it. It does nothing for a layered load, for a
// space already at the load space's bottom when loading in layers, or when rolls are involved.
void tBuildLoad::SettleOnBlocks(T3DBaseSpace& space) const noexcept {
    if (layered) return;
    const double spaceBottom = LoadSpace.bottom();
    if (container->pallet.loadinlayers && std::abs(space.crd.hcoord - spaceBottom) <= kEps) return;
    if (bdat->onlyRolls || RollsPending != 0) return;
    double base = LoadSpace.notGenerated ? spaceBottom : container->bottom();
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const tBlockInfo& b = *blocks[i];
        // The space itself is not moved until the loop ends, so Below() tests each block against
        // the same position and block order does not matter. Tops of 40 and 65 give a base of 65.
        if (b.Below(space) && b.toph > base + kEps) base = b.toph;
    }
    // A base at or near zero leaves the coordinate as the caller set it.
    if (base > kEps) space.crd.hcoord = base;
}

void tBuildLoad::SettlePiece(tOverlapInfo& piece) const noexcept {
    SettleOnBlocks(piece);
    // Has to follow the settling, because top() depends on the level just written.
    piece.pieceTop = piece.top();
}

}  // namespace trv::mpe
