/*
 * Sets up a top-view piece, returns a used one to that starting state, copies one into another and
 * tests whether a point falls on its carrying area. Construction and renewal both make the piece
 * its own parent and set both rectangles to its full extent. CopyShapeAndFields takes the shape,
 * calls Assign for tags and flags, then adds sums and lists. Pointers come over as they are, so
 * the caller re-aims them afterwards.
 */
#include "engine/overlap_info.hpp"

#include <algorithm>

namespace trv {

tOverlapInfo::tOverlapInfo(const T3DCoord& aCrd, uint8_t aKind, uint8_t aRoundAxis, double aLength, double aWidth,
                           double aHeight)
    : t3DShape(aLength, aWidth, aHeight, aCrd, aRoundAxis, aKind),
      parentPiece(this),
      footArea(aWidth * aLength),
      pieceTop(aCrd.hcoord + aHeight) {
    supportRect = tPieceRect{back(), front(), left(), right()};
    footRect = supportRect;
}

void tOverlapInfo::Renew(const T3DCoord& aCrd, uint8_t aKind, uint8_t aRoundAxis, double aLength, double aWidth,
                         double aHeight) noexcept {
    // Startup runs first because the rectangles below are read back from the new shape. A field
    // added to the class needs its reset here too, or a reused piece keeps its last value.
    Startup(aLength, aWidth, aHeight, aCrd, aRoundAxis, aKind);
    diagonal = false;
    stackCode = 0;
    stackIdOnly = false;
    outline = false;
    partPiece = false;
    noOverhangOnTop = false;
    sameFootprintOnly = false;
    sameGridOnly = false;
    config = nullptr;
    stackid = 0;
    weightBudget = 0;
    supportPieceCount = 0;
    parentPiece = this;
    areaAbove = 0;
    areaBelow = 0;
    piecesAbove.clear();
    supportsBelow.clear();
    footArea = aWidth * aLength;
    valid = true;
    pieceTop = aCrd.hcoord + aHeight;
    supportShare = 0;
    pendingWeight = 0;
    loadRatioCap = kUnlimitedValue;
    supportRect = tPieceRect{back(), front(), left(), right()};
    footRect = supportRect;
    std::fill(std::begin(sideOpen), std::end(sideOpen), true);
    unitsAlongL = 1;
    unitsAcrossW = 1;
    zoneIndex = 0;
    sequence = 0;
    newPiece = true;
    bearsOnLimit = false;
    toLayerTop = false;
    openBack = openFront = openLeft = openRight = true;
}

void tOverlapInfo::CopyShapeAndFields(const tOverlapInfo& src) {
    t3DShape::operator=(src);
    // Brings over src.parentPiece unchanged: where src is its own parent, this piece now points at
    // src, not at itself.
    Assign(src);
    supportPieceCount = src.supportPieceCount;
    areaAbove = src.areaAbove;
    areaBelow = src.areaBelow;
    piecesAbove = src.piecesAbove;
    supportsBelow = src.supportsBelow;
    footArea = src.footArea;
    valid = src.valid;
    pieceTop = src.pieceTop;
    supportShare = src.supportShare;
    pendingWeight = src.pendingWeight;
    loadRatioCap = src.loadRatioCap;
    newPiece = src.newPiece;
    bearsOnLimit = src.bearsOnLimit;
}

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
    toLayerTop = src.toLayerTop;
    openBack = src.openBack;
    openFront = src.openFront;
    openLeft = src.openLeft;
    openRight = src.openRight;
}

bool tOverlapInfo::SupportContainsPoint(const T3DCoord& point) const noexcept {
    if (roundAxis == diBottomTop) {
        // The circle of a standing roll; its diameter is its length.
        const double r = length / 2;
        // With length 40 and the near corner at 0, 0 the centre is 20, 20; the point 1, 1 lies
        // about 26.9 away and is refused, though the square around the circle holds it.
        return PointsCloserThan(point.lcoord, point.wcoord, back() + r, left() + r, r);
    }
    // Half-open on both axes, so two pieces meeting at 10 do not both claim a point there: 0..10
    // takes it, 10..20 does not.
    return TolGreater(point.lcoord, supportRect.back) && TolLessEqual(point.lcoord, supportRect.front) &&
           TolGreater(point.wcoord, supportRect.left) && TolLessEqual(point.wcoord, supportRect.right);
}

}  // namespace trv
