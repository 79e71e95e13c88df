// Overlap and clearance of boxes and cylinders. A cylinder is a t3DShape whose roundAxis names its
// axis: it counts as the circle inscribed in its bounding box in the plane across that axis and
// as its bounding rectangle in the other two planes.
#pragma once

#include <cstdint>

#include "foundation/base_object.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv {

inline void PlaceShape(const T3DBaseObject& obj, const T3DCoord& crd, uint8_t roundAxis, uint8_t kind,
                       t3DShape& shape) noexcept {
    shape.Startup(obj.length, obj.width, obj.height, crd, roundAxis, kind);
}

inline bool IsRoundShape(const t3DShape& shape) noexcept { return shape.roundAxis != ShapeNotRound; }

// Centre on axis1 and axis2 (from crd), radius from the upper face on axis2.
inline void RoundShapeCircle(const t3DShape& shape, TDirection axis1, TDirection axis2, double& centre1,
                             double& centre2, double& radius) noexcept {
    centre1 = CoordComponent(shape.crd, axis1) + shape.Extent(axis1) / 2;
    centre2 = CoordComponent(shape.crd, axis2) + shape.Extent(axis2) / 2;
    radius = shape.MaxExtent(axis2) - centre2;
}

namespace shape_detail {

// Middle from the corner coordinate, as the cylinder geometry measures it.
inline double Mid(const T3DBaseSpace& s, TDirection axis) noexcept {
    return CoordComponent(s.crd, axis) + s.Extent(axis) / 2;
}

inline bool RoundAbout(const t3DShape& s, TDirection axis) noexcept {
    return axis <= diBottomTop && s.roundAxis == static_cast<uint8_t>(axis);
}

// The move axis as the round cases read it: anything unexpected falls to the last choice.
inline TDirection RoundMoveAxis(TDirection roundAxis, TDirection moveAxis) noexcept {
    switch (roundAxis) {
        case diBackFront: return moveAxis == diLeftRight ? diLeftRight : diBottomTop;
        case diLeftRight: return moveAxis == diBackFront ? diBackFront : diBottomTop;
        default: return moveAxis == diBackFront ? diBackFront : diLeftRight;
    }
}

inline TDirection ThirdAxis(TDirection a, TDirection b) noexcept {
    return static_cast<TDirection>(3 - static_cast<int>(a) - static_cast<int>(b));
}

inline TDirection NormalRoundAxis(TDirection roundAxis) noexcept {
    return roundAxis <= diBottomTop ? roundAxis : diBottomTop;
}

// The plane axis whose half-extent is the radius in the clearance of two cylinders.
inline TDirection RadiusAxis(TDirection roundAxis) noexcept {
    return roundAxis == diLeftRight ? diBackFront : diLeftRight;
}

inline const t3DShape* AsShape(const t3DShape& s) noexcept { return &s; }
inline const t3DShape* AsShape(const t3DShape* s) noexcept { return s; }
template <class P>
    requires requires(const P& p) { p.get(); }
inline const t3DShape* AsShape(const P& p) noexcept {
    return p.get();
}

}  // namespace shape_detail

namespace shape_detail {

template <TDirection Axis>
inline bool OverlapInPlane(const t3DShape& a, const t3DShape& b) noexcept {
    constexpr TDirection x = Axis == diBackFront ? diLeftRight : diBackFront;
    constexpr TDirection y = Axis == diBottomTop ? diLeftRight : diBottomTop;
    const double ax1 = a.MinExtent(x), ax2 = a.MaxExtent(x), ay1 = a.MinExtent(y), ay2 = a.MaxExtent(y);
    const double bx1 = b.MinExtent(x), bx2 = b.MaxExtent(x), by1 = b.MinExtent(y), by2 = b.MaxExtent(y);
    const bool aRound = a.roundAxis == Axis;
    const bool bRound = b.roundAxis == Axis;
    if (aRound && bRound) return CirclesOverlap(ax1, ax2, ay1, ay2, bx1, bx2, by1, by2);
    if (aRound) return CircleOverlapsRect(ax1, ax2, ay1, ay2, bx1, bx2, by1, by2);
    if (bRound) return CircleOverlapsRect(bx1, bx2, by1, by2, ax1, ax2, ay1, ay2);
    return RectsOverlap(ax1, ax2, ay1, ay2, bx1, bx2, by1, by2);
}

}  // namespace shape_detail

// Seen from above, does a placed piece meet the footprint (x along the length, y across) of a
// package whose round axis is packageRoundAxis? Only a standing roll counts as its circle; a box
// taken as the circle inscribed in it would miss goods on its corners and sides.
inline bool FootprintsMeetFromAbove(const t3DShape& piece, double bx1, double bx2, double by1, double by2,
                                    uint8_t packageRoundAxis) noexcept {
    const bool aRound = piece.roundAxis == diBottomTop;
    const bool bRound = packageRoundAxis == diBottomTop;
    const double ax1 = piece.back(), ax2 = piece.front(), ay1 = piece.left(), ay2 = piece.right();
    if (aRound && bRound) return CirclesOverlap(ax1, ax2, ay1, ay2, bx1, bx2, by1, by2);
    if (aRound) return CircleOverlapsRect(ax1, ax2, ay1, ay2, bx1, bx2, by1, by2);
    if (bRound) return CircleOverlapsRect(bx1, bx2, by1, by2, ax1, ax2, ay1, ay2);
    return RectsOverlap(ax1, ax2, ay1, ay2, bx1, bx2, by1, by2);
}

// A shape counts as its circle in the plane across axis only when it is round about axis.
inline bool ShapesOverlapInPlane(const t3DShape& a, TDirection axis, const t3DShape& b) noexcept {
    switch (axis) {
        case diBackFront: return shape_detail::OverlapInPlane<diBackFront>(a, b);
        case diLeftRight: return shape_detail::OverlapInPlane<diLeftRight>(a, b);
        case diBottomTop: return shape_detail::OverlapInPlane<diBottomTop>(a, b);
    }
    // No such plane: nothing is round about it, the footprints decide.
    return RectsOverlap(a.back(), a.front(), a.left(), a.right(), b.back(), b.front(), b.left(), b.right());
}

inline bool ShapesOverlap(const t3DShape& a, const t3DShape& b) noexcept {
    return shape_detail::OverlapInPlane<diBackFront>(a, b) && shape_detail::OverlapInPlane<diLeftRight>(a, b) &&
           shape_detail::OverlapInPlane<diBottomTop>(a, b);
}

// Any range of shapes, shape pointers or owning pointers (a TObjList too); nil entries are skipped.
template <class Range>
bool AnyShapeOverlaps(const t3DShape& shape, const Range& list) noexcept {
    for (const auto& entry : list) {
        const t3DShape* other = shape_detail::AsShape(entry);
        if (other != nullptr && ShapesOverlap(shape, *other)) return true;
    }
    return false;
}

// Boxes only: overlap on the two axes other than axis.
inline bool OverlapsAcross(const T3DBaseSpace& a, TDirection axis, const T3DBaseSpace& b) noexcept {
    const bool h = RangesOverlap(a.bottom(), a.top(), b.bottom(), b.top());
    const bool w = RangesOverlap(a.left(), a.right(), b.left(), b.right());
    const bool l = RangesOverlap(a.back(), a.front(), b.back(), b.front());
    switch (axis) {
        case diBackFront: return h && w;
        case diLeftRight: return h && l;
        default: return w && l;
    }
}

// Overlap on the axis that is neither axis1 nor axis2 (height for a repeated axis, length for two
// heights).
inline bool OverlapOnThirdAxis(const T3DBaseSpace& a, TDirection axis1, TDirection axis2,
                               const T3DBaseSpace& b) noexcept {
    TDirection third;
    if (axis1 == axis2)
        third = axis1 == diBottomTop ? diBackFront : diBottomTop;
    else
        third = shape_detail::ThirdAxis(axis1, axis2);
    return RangesOverlap(a.MinExtent(third), a.MaxExtent(third), b.MinExtent(third), b.MaxExtent(third));
}

// a's middle lies inside b by more than the tolerance on that axis.
inline bool CentreWithin(const T3DBaseSpace& a, TDirection direction, const T3DBaseSpace& b) noexcept {
    const double c = a.Center(direction);
    return TolGreater(c, b.MinExtent(direction)) && TolGreater(b.MaxExtent(direction), c);
}

// --- Clearance: how far a must move forward on the move axis to stop intersecting b ---

inline double BoxesShiftToClear(const T3DBaseSpace& a, TDirection moveAxis, const T3DBaseSpace& b) noexcept {
    if (TolLessEqual(a.MaxExtent(moveAxis), b.MinExtent(moveAxis))) return 0.0;
    return b.MaxExtent(moveAxis) - a.MinExtent(moveAxis);
}

// Not reversed: the box moves until its lower face lies on the circle's far edge at the box's
// nearest cross position. Reversed: the round item moves until its near edge there lies on the
// box's upper face.
inline double BoxRoundShiftToClear(const T3DBaseSpace& box, TDirection roundAxis, TDirection moveAxis,
                                   const T3DBaseSpace& round, bool reversed) noexcept {
    using namespace shape_detail;
    const TDirection ra = NormalRoundAxis(roundAxis);
    const TDirection mv = RoundMoveAxis(ra, moveAxis);
    const TDirection k = ThirdAxis(ra, mv);
    const double o = Mid(round, mv);
    const double r = round.MaxExtent(mv) - o;
    const double c = Mid(round, k);
    const double g = box.MinExtent(k);
    const double h = box.MaxExtent(k);
    const double t = box.MinExtent(mv);
    const double f = box.MaxExtent(mv);
    double v;
    if (g > c)
        v = CircleEdgeAt2(g, o, c, r);
    else if (h < c)
        v = CircleEdgeAt2(h, o, c, r);
    else
        v = o + r;  // the box spans the circle's centre line
    return reversed ? f - (2 * o - v) : v - t;
}

inline double RoundBoxShiftToClear(const t3DShape& a, TDirection roundAxis, TDirection moveAxis,
                                   const t3DShape& b) noexcept {
    return BoxRoundShiftToClear(b, roundAxis, moveAxis, a, true);
}

// Both cylinders about roundAxis: a moves until the circles touch on b's far side.
inline double RoundsShiftToClear(const t3DShape& a, TDirection roundAxis, TDirection moveAxis,
                                 const t3DShape& b) noexcept {
    using namespace shape_detail;
    const TDirection ra = NormalRoundAxis(roundAxis);
    const TDirection q = RadiusAxis(ra);
    const double rb = b.MaxExtent(q) - Mid(b, q);
    const double rA = (a.MaxExtent(q) - a.MinExtent(q)) / 2;
    const double R = rA + rb;
    const TDirection mv = RoundMoveAxis(ra, moveAxis);
    const TDirection k = ThirdAxis(ra, mv);
    const double aMv = a.MinExtent(mv) + rA;
    const double aK = a.MinExtent(k) + rA;
    const double bMv = Mid(b, mv);
    const double bK = Mid(b, k);
    const double edge = mv == q ? CircleEdgeAt2(aK, bMv, bK, R) : CircleEdgeAt(aK, bK, bMv, R);
    return edge - aMv;
}

inline double ShiftToClear(const t3DShape& a, TDirection roundAxis, TDirection moveAxis, const t3DShape& b) noexcept {
    const bool aRound = shape_detail::RoundAbout(a, roundAxis);
    const bool bRound = shape_detail::RoundAbout(b, roundAxis);
    if (aRound && bRound) return RoundsShiftToClear(a, roundAxis, moveAxis, b);
    if (bRound) return BoxRoundShiftToClear(a, roundAxis, moveAxis, b, false);
    if (aRound) return RoundBoxShiftToClear(a, roundAxis, moveAxis, b);
    return BoxesShiftToClear(a, moveAxis, b);
}

}  // namespace trv
