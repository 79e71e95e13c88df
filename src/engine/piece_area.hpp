// Area of a top-view rectangle inside a footprint, shared by both engines' support and
// supported-weight tests.
#pragma once

#include <algorithm>

#include "engine/overlap_info.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv {

// Area of rect inside the footprint start..end; 0 when they are apart on either axis.
inline double PieceOverlapArea(const tPieceRect& rect, const T3DCoord& start, const T3DCoord& end) noexcept {
    const double a = std::min(rect.front, end.lcoord) - std::max(rect.back, start.lcoord);
    const double b = std::min(rect.right, end.wcoord) - std::max(rect.left, start.wcoord);
    // Apart on both axes makes two negative sides, whose product must not count as an area.
    if (TolGreater(0, a) || TolGreater(0, b)) return 0;
    return std::max(0.0, a) * std::max(0.0, b);
}

// The part of piece q's top that takes weight from a unit start..end resting on it: all of a plain
// piece's top, over whatever carries the piece (its supportRect, where a unit may stand, leaves
// out what overhangs; the weight put there still rests on the piece, which passes it on to its own
// supports); only the bearing part of a shaped top or of a bar or post.
inline double PieceWeightArea(const tOverlapInfo& q, const T3DCoord& start, const T3DCoord& end) noexcept {
    if (q.IsUprightShaped() || q.partPiece) return PieceOverlapArea(q.supportRect, start, end);
    return PieceOverlapArea(tPieceRect{q.back(), q.front(), q.left(), q.right()}, start, end);
}

}  // namespace trv
