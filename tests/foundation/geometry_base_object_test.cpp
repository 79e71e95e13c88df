/*
 * Checks the box types of the foundation: T3DBaseObject with its dimensions, and T3DBaseSpace,
 * which adds a coordinate and derives its six faces from it. Most tests change a box and then
 * compare all faces at once, so a move or extension that disturbs another axis is caught. Several
 * tests carry one box through a chain of steps, so the expected numbers there depend on the order
 * of the lines. The diagonal flag changes which corner the coordinate stands for, and much of the
 * checking is about which operations keep it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "foundation/base_object.hpp"

namespace trv {
namespace {

// Expected face positions, two per axis, in the order length, width, height.
struct Faces { double back, front, left, right, bottom, top; };

// Reads the faces through the accessors instead of the stored fields, so the meaning of the
// diagonal flag is part of what is compared.
void ExpectFaces(const T3DBaseSpace& s, const Faces& f) {
    EXPECT_DOUBLE_EQ(s.back(), f.back);
    EXPECT_DOUBLE_EQ(s.front(), f.front);
    EXPECT_DOUBLE_EQ(s.left(), f.left);
    EXPECT_DOUBLE_EQ(s.right(), f.right);
    EXPECT_DOUBLE_EQ(s.bottom(), f.bottom);
    EXPECT_DOUBLE_EQ(s.top(), f.top);
}

TEST(BaseObject, DimensionsAndShapes) {
    T3DBaseObject o(5, 5, 5.000005);
    EXPECT_TRUE(o.LongerThanWide());      // exact: a square counts
    EXPECT_FALSE(o.IsHighShape());        // exceeds by less than the tolerance
    // The excess over 5 is now 0.0001, well past the tolerance that hid 0.000005 above.
    o.ChangeHeight(5.0001);
    EXPECT_TRUE(o.IsHighShape());
    o.ChangeWidth(5.000001);
    EXPECT_FALSE(o.LongerThanWide());
    o.SetDims(4, 3, 2);
    EXPECT_DOUBLE_EQ(o.FootPrint(), 12);
    // The arguments are taken off the length and width first: (4 - 1) * (3 - 1) = 6.
    EXPECT_DOUBLE_EQ(o.FootPrint(1, 1), 6);
    EXPECT_DOUBLE_EQ(o.DimsVolume(), 24);
    EXPECT_DOUBLE_EQ(o.LargestDim(), 4);
    EXPECT_DOUBLE_EQ(o.Extent(diBackFront), 4);
    EXPECT_DOUBLE_EQ(o.Extent(diLeftRight), 3);
    EXPECT_DOUBLE_EQ(o.Extent(diBottomTop), 2);
    // All three dimensions become 5, and from (1, 1, 1) the far corner is therefore at 6 on each
    // axis.
    o.AddToLength(1);
    o.AddToWidth(2);
    o.AddToHeight(3);
    T3DCoord end;
    o.CalcEndCoord({1, 1, 1}, end);
    EXPECT_DOUBLE_EQ(end.lcoord, 6);
    EXPECT_DOUBLE_EQ(end.wcoord, 6);
    EXPECT_DOUBLE_EQ(end.hcoord, 6);
    // Only the part beyond crd counts: 10 high less 2 against 5 long less 0.
    T3DBaseObject tall(5, 5, 10);
    EXPECT_TRUE(tall.IsHighShapeAsOf({0, 0, 2}));
    // 10 - 5 leaves 5 of height against 5 of length, and equal is not high. Below, the base
    // shrinks to 5 - 3 = 2, so the same height counts as high.
    EXPECT_FALSE(tall.IsHighShapeAsOf({0, 0, 5}));
    EXPECT_TRUE(tall.IsHighShapeAsOf({3, 3, 5}));
}

TEST(BaseSpace, ConstructorsAndFaces) {
    T3DBaseSpace unit;
    ExpectFaces(unit, {0, 1, 0, 1, 0, 1});
    EXPECT_FALSE(unit.diagonal);

    // The arguments are length, width and height, then the coordinate in the same axis order; the
    // back face is at 5 and the front at 5 + 10 = 15.
    T3DBaseSpace s(10, 4, 2, 5, 1, 3);
    ExpectFaces(s, {5, 15, 1, 5, 3, 5});
    EXPECT_DOUBLE_EQ(s.lMid(), 10);
    EXPECT_DOUBLE_EQ(s.wMid(), 3);
    EXPECT_DOUBLE_EQ(s.hMid(), 4);
    EXPECT_DOUBLE_EQ(s.Center(diBackFront), 10);
    EXPECT_DOUBLE_EQ(s.MinDim(), 2);
    EXPECT_DOUBLE_EQ(s.MaxDim(), 10);

    T3DDim d;
    d.SetDims(1, 2, 3);
    ExpectFaces(T3DBaseSpace(d, {1, 1, 1}), {1, 2, 1, 3, 1, 4});
    ExpectFaces(T3DBaseSpace(T3DBaseObject(1, 2, 3), T3DCoord{0, 0, 0}), {0, 1, 0, 2, 0, 3});
    ExpectFaces(T3DBaseSpace(1, 2, 3, T3DCoord{1, 1, 1}), {1, 2, 1, 3, 1, 4});
}

TEST(BaseSpace, DiagonalCornerAndPartialCopies) {
    T3DBaseSpace s(4, 3, 7, 10, 6, 0);
    // With the flag set the coordinate is the front-right corner, so the box extends down from it:
    // back is 10 - 4 = 6 and left is 6 - 3 = 3. Height is not affected and still starts at the
    // bottom.
    s.diagonal = true;
    ExpectFaces(s, {6, 10, 3, 6, 0, 7});
    EXPECT_DOUBLE_EQ(s.MinExtent(diBackFront), 6);
    EXPECT_DOUBLE_EQ(s.MaxExtent(diLeftRight), 6);
    EXPECT_DOUBLE_EQ(s.Center(diLeftRight), 4.5);
    // Writers set the coordinate itself, whatever the corner means.
    s.SetBack(20);
    EXPECT_DOUBLE_EQ(s.crd.lcoord, 20);
    EXPECT_DOUBLE_EQ(s.back(), 16);
    s.SetLeft(2);
    s.SetBottom(1);
    ExpectFaces(s, {16, 20, -1, 2, 1, 8});

    T3DBaseSpace dest(1, 1, 1, 0, 0, 0);
    // The raw coordinate is copied but the flag is not, so the same numbers describe a different
    // place: back is 20 here, while the source has its back at 16.
    dest.CopyFrom(s);
    EXPECT_FALSE(dest.diagonal);
    ExpectFaces(dest, {20, 24, 2, 5, 1, 8});
    s.Assign(dest);  // the destination keeps its own flag
    EXPECT_TRUE(s.diagonal);
    ExpectFaces(s, {16, 20, -1, 2, 1, 8});

    s.Startup(1, 1, 1, T3DCoord{5, 5, 5});
    EXPECT_TRUE(s.diagonal);
    s.Startup(T3DBaseObject(2, 2, 2), T3DCoord{0, 0, 0});
    EXPECT_TRUE(s.diagonal);
    EXPECT_DOUBLE_EQ(s.length, 2);
}

TEST(BaseSpace, MovesAndExtensions) {
    T3DBaseSpace s(10, 4, 2, 5, 1, 0);
    // Extending moves one face and holds the opposite one. The front stays at 15, so the length
    // grows from 10 to 13.
    s.ExtendBackTo(2);
    ExpectFaces(s, {2, 15, 1, 5, 0, 2});
    EXPECT_DOUBLE_EQ(s.length, 13);
    s.ExtendFrontTo(20);
    EXPECT_DOUBLE_EQ(s.length, 18);
    ExpectFaces(s, {2, 20, 1, 5, 0, 2});
    s.ExtendLeftTo(0);
    s.ExtendRightTo(8);
    ExpectFaces(s, {2, 20, 0, 8, 0, 2});

    // Moves shift both faces of one axis by the same amount and leave the dimensions alone, in
    // contrast to the extensions above.
    s.MoveBy(3, diBottomTop);
    ExpectFaces(s, {2, 20, 0, 8, 3, 5});
    s.MoveBy(-2, diBackFront);
    s.MoveBy(1, diLeftRight);
    ExpectFaces(s, {0, 18, 1, 9, 3, 5});
    s.Move3DBy(1, 1, 1);
    ExpectFaces(s, {1, 19, 2, 10, 4, 6});
    s.MoveTo(0, diBottomTop);
    s.MoveToCoord(T3DCoord{0, 0, s.crd.hcoord});
    ExpectFaces(s, {0, 18, 0, 8, 0, 2});
    s.MoveToCoord(1, 2, 3);
    EXPECT_DOUBLE_EQ(CoordComponent(s.crd, diBackFront), 1);
    EXPECT_DOUBLE_EQ(CoordComponent(s.crd, diLeftRight), 2);
    EXPECT_DOUBLE_EQ(CoordComponent(s.crd, diBottomTop), 3);
}

TEST(BaseSpace, MirrorSpaceInside) {
    const T3DBaseSpace outer(10, 20, 5, 0, 0, 0);
    T3DBaseSpace in(3, 4, 1, 2, 1, 1);
    // The distances to the two ends are exchanged: the box spans 2 to 5 in an outer length of 10,
    // so it lands at 10 - 5 = 5 to 8.
    outer.MirrorSpaceInside(in, diBackFront);
    EXPECT_DOUBLE_EQ(in.back(), 5);
    EXPECT_DOUBLE_EQ(in.front(), 8);
    outer.MirrorSpaceInside(in, diLeftRight);
    EXPECT_DOUBLE_EQ(in.left(), 15);
    EXPECT_DOUBLE_EQ(in.right(), 19);
    // Height is not mirrored. A vertical mirror would put the bottom at 5 - 2 = 3, but it stays at
    // 1.
    outer.MirrorSpaceInside(in, diBottomTop);
    EXPECT_DOUBLE_EQ(in.bottom(), 1);
    EXPECT_DOUBLE_EQ(in.back(), 5);
}

// A derived class that moves dependent data with the box, as block classes do.
struct Dragging : T3DBaseSpace {
    using T3DBaseSpace::T3DBaseSpace;
    // Sum of the moves passed to the override, whatever their axis.
    double dependent = 0;
    // The base call must stay, since it is what shifts the box itself; the override only adds its
    // own bookkeeping.
    void MoveBy(double move, TDirection direction) override {
        T3DBaseSpace::MoveBy(move, direction);
        dependent += move;
    }
};

TEST(BaseSpace, MoveByIsOverridableAndOwnedThroughBase) {
    // Ownership is held through the base type, so destroying the object here relies on a virtual
    // destructor in T3DBaseObject.
    std::unique_ptr<T3DBaseObject> owned = std::make_unique<Dragging>(1, 1, 1, 0, 0, 0);
    auto* sp = static_cast<T3DBaseSpace*>(owned.get());
    // The call is made through the base pointer, so the dependent value changes only if MoveBy is
    // dispatched virtually.
    sp->MoveBy(2, diBackFront);
    EXPECT_DOUBLE_EQ(static_cast<Dragging*>(sp)->dependent, 2);
    EXPECT_DOUBLE_EQ(sp->back(), 2);
}

}  // namespace
}  // namespace trv
