/*
 * Checks the engine's geometry functions on t3DSpace and its relatives: fitting and comparing
 * sizes, quarter turns and mirroring within a container, changes in place, neighbour and grid
 * searches, and text output. Most functions take the space as an argument and change it or report
 * through reference parameters, so the tests often preload those with a value that cannot be a
 * result and look at what was written, also on failure. Small differences are placed on both sides
 * of the geometric tolerance. The moves are also run on a derived class to make sure they go
 * through the virtual method.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/engine_geometry.hpp"

namespace trv {
namespace {

// back..front x left..right x bottom..top
t3DSpace EngineBox(double b, double f, double l, double r, double lo, double hi) {
    // Turns face positions into the constructor's form: three dimensions first, then the lowest
    // corner. The upper value of each pair has to be the larger one, or the dimension becomes
    // negative.
    return t3DSpace(f - b, r - l, hi - lo, b, l, lo);
}

TEST(EngineGeometry, FitAndSameSize) {
    const t3DObject obj(100, 50, 30);
    struct Case { double l, w, h; bool fits; };
    // Only the side where the space is smaller matters. A shortfall of 0.000005 still fits, 0.0001
    // does not, and extra room is fine.
    const Case cases[] = {
        {100, 50, 30, true}, {100.000005, 50, 30, true}, {99.999995, 50, 30, true},
        {99.9999, 50, 30, false}, {100, 49.9999, 30, false}, {100, 50, 29.9999, false},
        {200, 200, 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.l) + "x" + std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(ObjectFitsSpace(obj, t3DSpace(c.l, c.w, c.h, 0, 0, 0)), c.fits);
    }
    const t3DObject turned(50, 100, 30);
    EXPECT_FALSE(ObjectFitsSpace(turned, t3DSpace(100, 50, 30, 0, 0, 0)));  // no rotation
    EXPECT_TRUE(SameDimsRotated(turned, obj));
    EXPECT_FALSE(SameDims(t3DSpace(100, 50, 30, 0, 0, 0), turned));
    // Only the dimensions are compared; the position at 7, 7, 7 has no influence.
    EXPECT_TRUE(SameDims(t3DSpace(100.000005, 50, 30, 7, 7, 7), obj));

    // Every one of the six orderings counts; a different size in any one does not.
    const t3DObject abc(1, 2, 3);
    const double perms[6][3] = {{1, 2, 3}, {2, 1, 3}, {1, 3, 2}, {3, 1, 2}, {3, 2, 1}, {2, 3, 1}};
    for (const auto& p : perms) EXPECT_TRUE(SameDimsRotated(t3DObject(p[0], p[1], p[2]), abc));
    EXPECT_FALSE(SameDimsRotated(t3DObject(1, 2, 3.0001), abc));
    // Each size may be matched only once: 2 and 3 both occur in the other object, but 2 is needed
    // twice here.
    EXPECT_FALSE(SameDimsRotated(t3DObject(2, 2, 3), abc));
}

TEST(EngineGeometry, QuarterTurnsAndMirroring) {
    const T3DBaseObject container(1360, 240, 270);
    t3DSpace s(100, 50, 30, 10, 20, 5);
    // The turn uses the container's width: the new length coordinate is 240 - 20 - 50 = 170, the
    // old length coordinate becomes the width coordinate, and length and width are exchanged.
    TransposeSpace(container, s);
    EXPECT_DOUBLE_EQ(s.crd.lcoord, 170);
    EXPECT_DOUBLE_EQ(s.crd.wcoord, 10);
    EXPECT_DOUBLE_EQ(s.crd.hcoord, 5);
    EXPECT_DOUBLE_EQ(s.length, 50);
    EXPECT_DOUBLE_EQ(s.width, 100);
    EXPECT_DOUBLE_EQ(s.height, 30);
    // Three more turns make four, which must bring the space back to where it started.
    for (int i = 0; i < 3; ++i) TransposeSpace(container, s);
    EXPECT_DOUBLE_EQ(s.crd.lcoord, 10);
    EXPECT_DOUBLE_EQ(s.crd.wcoord, 20);
    EXPECT_DOUBLE_EQ(s.length, 100);

    double lmin = 0, lmax = 100, wmin = 20, wmax = 70;
    // The same turn applied to ranges. The lower and upper ends change places so that each minimum
    // stays below its maximum: 240 - 70 = 170 and 240 - 20 = 220.
    TransposeRect(container, lmin, lmax, wmin, wmax);
    EXPECT_DOUBLE_EQ(lmin, 170);
    EXPECT_DOUBLE_EQ(lmax, 220);
    EXPECT_DOUBLE_EQ(wmin, 0);
    EXPECT_DOUBLE_EQ(wmax, 100);

    // A turned point is the turned space's corner.
    double l = 10, w = 70;  // the right-back corner of the space before the turn
    TransposePoint(container, l, w);
    EXPECT_DOUBLE_EQ(l, 170);
    EXPECT_DOUBLE_EQ(w, 10);

    double lo = 20, hi = 70;
    // Mirroring exchanges the roles of the two ends, so the low result comes from the old high
    // value: 240 - 70 = 170.
    MirrorRangeInWidth(container, lo, hi);
    EXPECT_DOUBLE_EQ(lo, 170);
    EXPECT_DOUBLE_EQ(hi, 220);
}

TEST(EngineGeometry, ChangingInPlace) {
    t3DSpace s = EngineBox(10, 20, 10, 20, 0, 50);
    // Setting a coordinate moves the space without resizing it, so length now runs from 12 to 22
    // and width from 14 to 24.
    SetLCoord(s, 12);
    SetWCoord(s, 14);
    EXPECT_DOUBLE_EQ(s.back(), 12);
    EXPECT_DOUBLE_EQ(s.left(), 14);
    // Growing or shrinking moves only the named face and adjusts the dimension, so the front stays
    // at 22 and the right side at 24.
    GrowBackBy(s, 2);
    EXPECT_DOUBLE_EQ(s.back(), 10);
    EXPECT_DOUBLE_EQ(s.front(), 22);
    GrowLeftBy(s, 4);
    EXPECT_DOUBLE_EQ(s.left(), 10);
    EXPECT_DOUBLE_EQ(s.right(), 24);
    ShrinkLeftBy(s, 3);
    EXPECT_DOUBLE_EQ(s.left(), 13);
    EXPECT_DOUBLE_EQ(s.right(), 24);

    // Starts at a value that is not expected, to show that the function writes the shift it made.
    double shift = -1;
    // The top is at 50 and has to reach 200, so the space moves up by 150; the size does not
    // change.
    MoveMaxTo(s, diBottomTop, shift, 200);
    EXPECT_DOUBLE_EQ(shift, 150);
    EXPECT_DOUBLE_EQ(s.bottom(), 150);
    EXPECT_DOUBLE_EQ(s.top(), 200);
    // The shift is overwritten, not added up: moving the back from 10 to 0 gives -10, whatever the
    // earlier call left behind.
    MoveMinTo(s, diBackFront, shift, 0);
    EXPECT_DOUBLE_EQ(shift, -10);
    EXPECT_DOUBLE_EQ(s.back(), 0);
    EXPECT_DOUBLE_EQ(s.length, 12);
}

struct EngineDragging : t3DSpace {
    using t3DSpace::t3DSpace;
    // Sum of the moves seen by the override, regardless of axis.
    double dragged = 0;
    void MoveBy(double move, TDirection direction) override {
        t3DSpace::MoveBy(move, direction);
        dragged += move;
    }
};

TEST(EngineGeometry, FaceMovesGoThroughTheVirtualMove) {
    EngineDragging d(10, 10, 10, 5, 0, 0);
    double shift = 0;
    // The back goes from 5 to 0, a move of -5, and the right side then goes from 10 to 30, a move
    // of 20. The sum stays 0 if the functions write the coordinate directly.
    MoveMinTo(d, diBackFront, shift, 0);
    MoveMaxTo(d, diLeftRight, shift, 30);
    EXPECT_DOUBLE_EQ(d.dragged, -5 + 20);
}

TEST(EngineGeometry, RenewSpaceCopy) {
    t3DSpace src(4, 5, 6, 1, 2, 3);
    src.diagonal = true;
    std::unique_ptr<t3DSpace> copy;
    // An empty pointer is a valid start; the call creates the copy and leaves the caller owning
    // it.
    RenewSpaceCopy(src, copy);
    ASSERT_NE(copy, nullptr);
    const t3DSpace* first = copy.get();
    // The copy takes dimensions and coordinates but not the diagonal flag of the source.
    EXPECT_FALSE(copy->diagonal);
    EXPECT_DOUBLE_EQ(copy->length, 4);
    EXPECT_DOUBLE_EQ(copy->crd.hcoord, 3);
    // Spoils the copy so that the next call can be seen to fill in the values again.
    copy->length = 99;
    RenewSpaceCopy(src, copy);  // replaces the old one (freed, no leak under ASan)
    EXPECT_DOUBLE_EQ(copy->length, 4);
    (void)first;
}

TEST(EngineGeometry, CornerDirections) {
    const t3DSpace corner(10, 10, 10, 0, 0, 0);
    struct Case {
        T3DCoord p;
        // Largest height difference that still counts as level; the default cases use 0 and so
        // allow just the tolerance.
        double maxheightdiff;
        // Expected result and direction: 0 along the length, 1 along the width, 2 upwards, and 4
        // when no direction applies.
        bool found; uint8_t dir;
        bool spotFound; uint8_t spotDir;
    };
    // The point must differ from the corner along one axis only. A height of 5.0001 against a
    // limit of 5 is already too much, and an offset of 0.000005 counts as none. The spot variant
    // also accepts backward moves, and returns 2 for any point that matches in length and width.
    const Case cases[] = {
        {{50, 0, 0}, 0, true, 0, true, 0},
        {{0, 0, 20}, 0, true, 2, true, 2},
        {{0, 30, 0}, 0, true, 1, true, 1},
        {{-50, 0, 0}, 0, false, 4, true, 0},    // backwards: only the spot variant accepts it
        {{0, -30, 0}, 0, false, 4, true, 1},
        {{0, 0, -20}, 0, false, 4, true, 2},   // below: the spot variant ignores heights
        {{50, 0, 5}, 0, false, 4, false, 4},   // heights not close
        {{50, 0, 5}, 5, true, 0, true, 0},
        {{50, 0, 5.0001}, 5, false, 4, false, 4},
        {{50, 30, 0}, 0, false, 4, false, 4},  // diagonal move
        {{0.000005, 30, 0}, 0, true, 1, true, 1},
        {{0, 0, 0.000005}, 0, false, 4, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.lcoord) + "," + std::to_string(c.p.wcoord) + "," + std::to_string(c.p.hcoord));
        // Not a valid direction, so reading back 4 on failure proves that the function wrote it.
        uint8_t dir = 99;
        EXPECT_EQ(CornerDirection(corner, c.p, dir, c.maxheightdiff), c.found);
        EXPECT_EQ(dir, c.dir);
        dir = 99;
        EXPECT_EQ(SpotCornerDirection(corner, c.p, dir, c.maxheightdiff), c.spotFound);
        EXPECT_EQ(dir, c.spotDir);
    }
}

TEST(EngineGeometry, OnGridInSpace) {
    const t3DSpace s = EngineBox(0, 100, 10, 60, 0, 10);
    struct Case { bool alongWidth; double pos, step; bool onGrid; };
    // Positions are counted in steps from the back or left face, and a whole step must still fit.
    // Along the length 75 passes because 75 + 25 = 100, the end. Along the width the count starts
    // at 10, so 50 is two steps in, but 50 + 20 = 70 passes the right side at 60.
    const Case cases[] = {
        {false, 0, 25, true}, {false, 50, 25, true}, {false, 60, 25, false},
        {false, 80, 25, false},  // 80 + 25 passes the end
        {false, 75, 25, true}, {false, 75.000005, 25, true}, {false, 75.001, 25, false},
        {false, -0.000005, 25, true}, {false, -25, 25, false},
        {false, 50, 0, false},   // zero step: no grid
        {false, 0, 0, true},
        {true, 10, 20, true}, {true, 30, 20, true}, {true, 40, 20, false},  // 1.5 steps
        {true, 45, 20, false},
        {true, 50, 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pos) + " step " + std::to_string(c.step) + (c.alongWidth ? " w" : " l"));
        EXPECT_EQ(OnGridInSpace(s, c.alongWidth, c.pos, c.step), c.onGrid);
    }
}

TEST(EngineGeometry, MatchingNeighbour) {
    const t3DSpace self = EngineBox(100, 200, 0, 50, 0, 40);
    struct Case { const char* name; t3DSpace other; uint8_t kind; bool match; double gap; };
    // The kind selects the side: 0 behind, 1 in front, 2 left, 3 right, and both 4 and 9 give
    // below. Behind and left accept a distance and report it, while the other sides must touch.
    // The faces turned to each other must also have the same size and position.
    const Case cases[] = {
        {"behind at 30", EngineBox(0, 70, 0, 50, 0, 40), 0, true, 30},
        {"behind at 30, front kind", EngineBox(0, 70, 0, 50, 0, 40), 1, false, 0},
        {"behind touching", EngineBox(0, 100, 0, 50, 0, 40), 0, true, 0},
        {"behind, other height", EngineBox(0, 70, 0, 50, 0, 40.001), 0, false, 0},
        {"behind, overlapping", EngineBox(0, 100.001, 0, 50, 0, 40), 0, false, 0},
        {"in front touching", EngineBox(200, 260, 0, 50, 0, 40), 1, true, 0},
        {"in front, gap", EngineBox(200.1, 260, 0, 50, 0, 40), 1, false, 0},
        {"left at 5", EngineBox(100, 200, -25, -5, 0, 40), 2, true, 5},
        {"left, other length", EngineBox(100, 201, -25, -5, 0, 40), 2, false, 0},
        {"right touching", EngineBox(100, 200, 50, 70, 0, 40), 3, true, 0},
        {"right, gap", EngineBox(100, 200, 51, 70, 0, 40), 3, false, 0},
        {"below touching", EngineBox(100, 200, 0, 50, -10, 0), 4, true, 0},
        {"below, kind 9", EngineBox(100, 200, 0, 50, -10, 0), 9, true, 0},
        {"below, other footprint", EngineBox(100, 200, 0, 51, -10, 0), 4, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to an impossible distance, so the expected 0 on a mismatch shows that the output
        // is cleared.
        double gap = -1;
        EXPECT_EQ(MatchingNeighbour(self, c.other, c.kind, gap), c.match);
        EXPECT_DOUBLE_EQ(gap, c.gap);
    }
}

TEST(EngineGeometry, MeasuresAndTexts) {
    EXPECT_DOUBLE_EQ(SpotCornerSum(t3DSpace(1, 1, 1, 10, 20, 5)), 35);
    const t3DSpace a = EngineBox(0, 10, 0, 10, 0, 1);
    // Shared length 5 to 10 and shared width 8 to 10 give 5 * 2 = 10; the heights are far apart
    // and do not count.
    EXPECT_DOUBLE_EQ(FootprintOverlapArea(a, EngineBox(5, 20, 8, 20, 7, 8)), 10);
    // The spaces are 5 apart in length, so the extent is -5, times 2 in width. Callers have to
    // expect a negative area.
    EXPECT_DOUBLE_EQ(FootprintOverlapArea(a, EngineBox(15, 20, 8, 20, 0, 1)), -10);  // not clipped

    const t3DSpace s(100, 50.125, 30, 1.5, 2, 3);
    // 52.125 lies exactly between two printable values and comes out as 52.12.
    EXPECT_EQ(SpaceExtentsText(s, "zone"), "zone 1.50 - 101.50 | 2.00 - 52.12 | 3.00 - 33.00");
    // A number of -1 leaves the number and its separator out of the text.
    EXPECT_EQ(SpaceDimsText(s, "spot", -1), "spot xyz: 1.50 2.00 3.00 | 100.00 x 50.12 x 30.00");
    EXPECT_EQ(SpaceDimsText(s, "spot", 7), "spot 7 | xyz: 1.50 2.00 3.00 | 100.00 x 50.12 x 30.00");
    // A '%' in the prefix is text, not a format directive.
    EXPECT_EQ(SpaceDimsText(s, "100%s%d", 0).substr(0, 11), "100%s%d 0 |");
}

TEST(EngineGeometry, ShapeConstruction) {
    t3DShape box;
    // A shape built without arguments has no round axis.
    EXPECT_EQ(box.roundAxis, ShapeNotRound);
    t3DShape roll(50, 10, 10, T3DCoord{1, 2, 3}, diBackFront, 7);
    // The round axis is stored as the ordinal of the direction: 0 for diBackFront and 2 for
    // diBottomTop.
    EXPECT_EQ(roll.roundAxis, 0);
    EXPECT_EQ(roll.kind, 7);
    EXPECT_FALSE(roll.diagonal);
    EXPECT_DOUBLE_EQ(roll.back(), 1);
    roll.diagonal = true;
    // Startup replaces size, position, round axis and kind in an existing shape, so one object can
    // be used again.
    roll.Startup(10, 10, 20, T3DCoord{0, 0, 0}, diBottomTop, 1);
    EXPECT_TRUE(roll.diagonal);  // unchanged by Startup
    EXPECT_EQ(roll.roundAxis, 2);
    EXPECT_EQ(roll.kind, 1);
    EXPECT_DOUBLE_EQ(roll.height, 20);
}

}  // namespace
}  // namespace trv
