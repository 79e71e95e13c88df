/*
 * Builds the footprint pieces that stand for placed goods, copies one piece's stacking attributes
 * onto another, and tells whether a point lies on a piece's supporting area. A new piece is its
 * own parent and supports on its whole footprint until Assign or other code changes that.
 */
#include "cle/overlap_info.hpp"

#include <algorithm>

namespace trv::cle {

tOverlapInfo::tOverlapInfo(const T3DCoord& aCrd, uint8_t aKind, uint8_t aRoundAxis, double aLength, double aWidth,
                           double aHeight)
    : t3DShape(aLength, aWidth, aHeight, aCrd, aRoundAxis, aKind),
      parentPiece(this),
      footArea(aWidth * aLength),
      pieceTop(aCrd.hcoord + aHeight) {
    supportRect = tPieceRect{back(), front(), left(), right()};
    footRect = supportRect;
}

// Position, size, footArea and pieceTop stay those of this piece. A source that is its own parent
// becomes the parent here, so it must outlive this piece.
void tOverlapInfo::Assign(const tOverlapInfo& src) noexcept {
    stackCode = src.stackCode;
    stackIdOnly = src.stackIdOnly;
    outline = src.outline;
    partPiece = src.partPiece;
    noOverhangOnTop = src.noOverhangOnTop;
    sameFootprintOnly = src.sameFootprintOnly;
    sameGridOnly = src.sameGridOnly;
    config = src.config;
    stackid = src.stackid;
    weightBudget = src.weightBudget;
    parentPiece = src.parentPiece;
    supportRect = src.supportRect;
    footRect = src.footRect;
    std::copy(std::begin(src.sideOpen), std::end(src.sideOpen), std::begin(sideOpen));
    unitsAlongL = src.unitsAlongL;
    unitsAcrossW = src.unitsAcrossW;
    zoneIndex = src.zoneIndex;
    sequence = src.sequence;
}

bool tOverlapInfo::SupportContainsPoint(const T3DCoord& point) const noexcept {
    if (roundAxis == diBottomTop) {
        // The circle of a standing roll; its diameter is its length.
        const double r = length / 2;
        return PointsCloserThan(point.lcoord, point.wcoord, back() + r, left() + r, r);
    }
    // The back and left edges are excluded, front and right included: a point at 100 between
    // pieces 0 to 100 and 100 to 200 counts for the first.
    return TolGreater(point.lcoord, supportRect.back) && TolLessEqual(point.lcoord, supportRect.front) &&
           TolGreater(point.wcoord, supportRect.left) && TolLessEqual(point.wcoord, supportRect.right);
}

}  // namespace trv::cle
