#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/obj_list.hpp"
#include "foundation/shape_overlap.hpp"

namespace trv {
namespace {

// back..front x left..right x bottom..top, with its round axis (4: a plain box).
t3DShape Shape(double b, double f, double l, double r, double lo, double hi, uint8_t roundAxis = ShapeNotRound) {
    return t3DShape(f - b, r - l, hi - lo, T3DCoord{b, l, lo}, roundAxis, 0);
}

// Upright cylinder of diameter 10 and height 20 with its box at floor corner (l, w).
t3DShape Upright(double l, double w) { return Shape(l, l + 10, w, w + 10, 0, 20, diBottomTop); }

TEST(ShapeOverlap, UprightCylinders) {
    struct Case { const char* name; t3DShape other; bool overlap; };
    const Case cases[] = {
        {"boxes touch", Upright(10, 0), false},
        {"boxes overlap, circles apart", Upright(7.5, 7.5), false},
        {"circles overlap", Upright(6, 6), true},
        {"circles nearly touch", Upright(9.9999, 0), true},
        {"circles within tolerance", Upright(9.999995, 0), false},
        {"stacked above", Shape(0, 10, 0, 10, 20, 40, diBottomTop), false},
    };
    const t3DShape a = Upright(0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShapesOverlap(a, c.other), c.overlap);
        EXPECT_EQ(ShapesOverlap(c.other, a), c.overlap);
    }
    // Their bounding boxes alone would say otherwise.
    EXPECT_TRUE(a.Overlaps3DSpace(Upright(7.5, 7.5)));
}

TEST(ShapeOverlap, CylinderAgainstBox) {
    const t3DShape roll = Upright(0, 0);
    // The box spans the circle's centre line along length: the circle reaches width 10 at length 5.
    const t3DShape across = Shape(0, 10, 9, 20, 0, 20);
    EXPECT_TRUE(ShapesOverlapInPlane(roll, diBottomTop, across));
    EXPECT_TRUE(ShapesOverlap(roll, across));
    EXPECT_TRUE(ShapesOverlap(across, roll));
    // A box in the corner region beyond the circle: the boxes overlap, the circle misses it.
    const t3DShape corner = Shape(9, 20, 9, 20, 0, 20);
    EXPECT_FALSE(ShapesOverlap(roll, corner));
    EXPECT_FALSE(ShapesOverlap(corner, roll));
    EXPECT_TRUE(ShapesOverlap(roll, Shape(7, 20, 7, 20, 0, 20)));
}

TEST(ShapeOverlap, LyingCylinderIsARectangleInTheOtherPlanes) {
    // Lying along length: diameter 10, length 50.
    const t3DShape lying = Shape(0, 50, 0, 10, 0, 10, diBackFront);
    const t3DShape corner = Shape(20, 30, 9, 20, 9, 20);  // upper-right edge region
    EXPECT_TRUE(ShapesOverlapInPlane(lying, diLeftRight, corner));  // rectangles there
    EXPECT_TRUE(ShapesOverlapInPlane(lying, diBottomTop, corner));
    EXPECT_FALSE(ShapesOverlapInPlane(lying, diBackFront, corner));  // the circle misses it
    EXPECT_FALSE(ShapesOverlap(lying, corner));
    // Beside it in length only: rectangles in the length planes keep them apart.
    EXPECT_FALSE(ShapesOverlap(lying, Shape(50, 60, 0, 10, 0, 10)));
    // Cylinders about different axes meet as circle against rectangle.
    const t3DShape upright = Shape(20, 30, 9, 19, 9, 19, diBottomTop);
    EXPECT_FALSE(ShapesOverlap(lying, upright));
    EXPECT_TRUE(ShapesOverlap(lying, Shape(20, 30, 5, 15, 5, 15, diBottomTop)));
}

TEST(ShapeOverlap, AnyShapeOverlapsOverListsAndSkipsNil) {
    const t3DShape roll = Upright(0, 0);
    EXPECT_FALSE(AnyShapeOverlaps(roll, std::vector<t3DShape>{}));
    EXPECT_FALSE(AnyShapeOverlaps(roll, std::vector<t3DShape>{Upright(10, 0), Upright(7.5, 7.5)}));
    EXPECT_TRUE(AnyShapeOverlaps(roll, std::vector<t3DShape>{Upright(10, 0), Upright(6, 6)}));
    TObjList<t3DShape> owned;
    owned.Add(nullptr);
    owned.Add(std::make_unique<t3DShape>(Upright(20, 0)));
    EXPECT_FALSE(AnyShapeOverlaps(roll, owned));
    owned.Add(std::make_unique<t3DShape>(Upright(5, 5)));
    EXPECT_TRUE(AnyShapeOverlaps(roll, owned));
    const t3DShape other = Upright(5, 0);
    std::vector<const t3DShape*> observers{nullptr, &other};
    EXPECT_TRUE(AnyShapeOverlaps(roll, observers));
}

TEST(ShapeOverlap, QueriesAndPlacement) {
    t3DShape s;
    PlaceShape(T3DBaseObject(10, 8, 6), T3DCoord{1, 2, 3}, diLeftRight, 5, s);
    EXPECT_TRUE(IsRoundShape(s));
    EXPECT_EQ(s.kind, 5);
    EXPECT_DOUBLE_EQ(s.top(), 9);
    double c1, c2, r;
    RoundShapeCircle(s, diBackFront, diBottomTop, c1, c2, r);
    EXPECT_DOUBLE_EQ(c1, 6);
    EXPECT_DOUBLE_EQ(c2, 6);
    EXPECT_DOUBLE_EQ(r, 3);
    PlaceShape(T3DBaseObject(1, 1, 1), T3DCoord{}, ShapeNotRound, 0, s);
    EXPECT_FALSE(IsRoundShape(s));
}

TEST(ShapeOverlap, AxisTests) {
    const t3DShape a = Shape(0, 10, 0, 10, 0, 10);
    // b overlaps a in width and height, lies beyond in length.
    const t3DShape b = Shape(20, 30, 5, 15, 5, 15);
    EXPECT_TRUE(OverlapsAcross(a, diBackFront, b));
    EXPECT_FALSE(OverlapsAcross(a, diLeftRight, b));
    EXPECT_FALSE(OverlapsAcross(a, diBottomTop, b));
    EXPECT_FALSE(OverlapsAcross(a, diBackFront, Shape(20, 30, 10, 15, 5, 15)));  // width touches

    EXPECT_TRUE(OverlapOnThirdAxis(a, diBackFront, diBottomTop, b));   // width
    EXPECT_FALSE(OverlapOnThirdAxis(a, diLeftRight, diBottomTop, b));  // length
    EXPECT_TRUE(OverlapOnThirdAxis(a, diBackFront, diBackFront, b));   // repeated: height
    EXPECT_FALSE(OverlapOnThirdAxis(a, diBottomTop, diBottomTop, b));  // two heights: length

    EXPECT_TRUE(CentreWithin(Shape(4, 6, 0, 1, 0, 1), diBackFront, a));
    EXPECT_FALSE(CentreWithin(Shape(9, 11, 0, 1, 0, 1), diBackFront, a));  // centre on the face
    EXPECT_TRUE(CentreWithin(Shape(8.9999, 10.9999, 0, 1, 0, 1), diBackFront, a));
    EXPECT_FALSE(CentreWithin(Shape(8.999995, 10.999995, 0, 1, 0, 1), diBackFront, a));
}

TEST(ShapeClearance, Boxes) {
    const t3DShape a = Shape(0, 10, 0, 5, 0, 5);
    EXPECT_DOUBLE_EQ(BoxesShiftToClear(a, diBackFront, Shape(8, 20, 0, 5, 0, 5)), 20);
    EXPECT_DOUBLE_EQ(BoxesShiftToClear(a, diBackFront, Shape(10, 20, 0, 5, 0, 5)), 0);  // touching
    EXPECT_DOUBLE_EQ(BoxesShiftToClear(a, diBackFront, Shape(9.999995, 20, 0, 5, 0, 5)), 0);
    EXPECT_DOUBLE_EQ(BoxesShiftToClear(a, diBottomTop, Shape(0, 10, 0, 5, 2, 7)), 7);
    // Neither is round about the given axis: the box rule.
    EXPECT_DOUBLE_EQ(ShiftToClear(a, diBottomTop, diBackFront, Shape(8, 20, 0, 5, 0, 5, diBackFront)), 20);
}

TEST(ShapeClearance, TwoCylinders) {
    // Upright, centres (5, 5) and (10, 5), moving along length: a clears b's far side.
    const t3DShape a = Upright(0, 0);
    const t3DShape b = Upright(5, 0);
    EXPECT_DOUBLE_EQ(RoundsShiftToClear(a, diBottomTop, diBackFront, b), 15);
    EXPECT_DOUBLE_EQ(ShiftToClear(a, diBottomTop, diBackFront, b), 15);
    // After the move the circles touch: no overlap, and a hair less would still overlap.
    t3DShape moved = a;
    moved.MoveBy(15, diBackFront);
    EXPECT_FALSE(ShapesOverlap(moved, b));
    moved.MoveBy(-0.001, diBackFront);
    EXPECT_TRUE(ShapesOverlap(moved, b));

    // Offset across: centre distance on width 6, R = 10, root 8: b's centre 10 + 8 - a's 5.
    const t3DShape c = Upright(5, 6);
    EXPECT_DOUBLE_EQ(RoundsShiftToClear(a, diBottomTop, diBackFront, c), 13);
    // Moving along width instead (the radius axis of upright cylinders), offset 3 in length.
    const t3DShape d = Upright(3, 4);
    EXPECT_DOUBLE_EQ(RoundsShiftToClear(a, diBottomTop, diLeftRight, d), 9 + std::sqrt(91.0) - 5);
    t3DShape movedW = a;
    movedW.MoveBy(RoundsShiftToClear(a, diBottomTop, diLeftRight, d), diLeftRight);
    EXPECT_FALSE(ShapesOverlap(movedW, d));
}

TEST(ShapeClearance, BoxAgainstCylinder) {
    // Upright cylinder of diameter 10 centred at length 5, width 5.
    const t3DShape roll = Upright(0, 0);
    // The box spans the centre line across: it must clear the whole circle.
    const t3DShape spanning = Shape(0, 4, 0, 10, 0, 20);
    EXPECT_DOUBLE_EQ(BoxRoundShiftToClear(spanning, diBottomTop, diBackFront, roll, false), 10);
    EXPECT_DOUBLE_EQ(ShiftToClear(spanning, diBottomTop, diBackFront, roll), 10);
    // The box lies to the right of the centre line from width 8: the edge there is 5 + 4.
    const t3DShape offset = Shape(0, 4, 8, 12, 0, 20);
    EXPECT_DOUBLE_EQ(ShiftToClear(offset, diBottomTop, diBackFront, roll), 9);
    // And to the left up to width 2.
    EXPECT_DOUBLE_EQ(ShiftToClear(Shape(1, 4, -3, 2, 0, 20), diBottomTop, diBackFront, roll), 8);
    // After the move the box no longer overlaps the cylinder.
    t3DShape moved = offset;
    moved.MoveBy(9, diBackFront);
    EXPECT_FALSE(ShapesOverlap(moved, roll));

    // Reversed: the cylinder moves until its near edge at the box's cross position lies on the
    // box's upper face (box 0..6 in length at width 8..12: near edge at length 1 + shift).
    const t3DShape blocker = Shape(0, 6, 8, 12, 0, 20);
    EXPECT_DOUBLE_EQ(RoundBoxShiftToClear(roll, diBottomTop, diBackFront, blocker), 6 - (10 - 9));
    EXPECT_DOUBLE_EQ(ShiftToClear(roll, diBottomTop, diBackFront, blocker), 5);
    t3DShape rolled = roll;
    rolled.MoveBy(5, diBackFront);
    EXPECT_FALSE(ShapesOverlap(rolled, blocker));
}

TEST(ShapeClearance, MoveAxisReading) {
    // Lying along length (round about diBackFront): moving "along length" reads as upward.
    const t3DShape lying = Shape(0, 50, 0, 10, 0, 10, diBackFront);
    const t3DShape box = Shape(10, 20, 0, 10, 0, 4);
    EXPECT_DOUBLE_EQ(ShiftToClear(box, diBackFront, diBackFront, lying), 10);
    EXPECT_DOUBLE_EQ(ShiftToClear(box, diBackFront, diBottomTop, lying), 10);
    // A round axis outside the three axes makes nothing round: the box rule applies.
    const t3DShape b2 = Shape(0, 10, 0, 10, 0, 10);
    EXPECT_DOUBLE_EQ(ShiftToClear(b2, static_cast<TDirection>(4), diBackFront, Shape(5, 15, 0, 10, 0, 10)), 15);
}

TEST(ShapeClearance, NoNaNOutsideTheCallersDomain) {
    // The box's cross range misses the circle: the root is clamped, the result stays finite.
    const t3DShape roll = Upright(0, 0);
    const double v = ShiftToClear(Shape(0, 4, 20, 30, 0, 20), diBottomTop, diBackFront, roll);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(RoundsShiftToClear(roll, diBottomTop, diBackFront, Upright(0, 50))));
}

}  // namespace
}  // namespace trv
