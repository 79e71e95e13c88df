/*
 * Pins down the neighbour, stacking, containment and overlap predicates of T3DBaseSpace on small
 * axis-aligned boxes. Box turns six bounds into a space, and most tests set such a box against the
 * shared cube kUnit and ask for a relation, often together with its mirror from the other side.
 * Offsets tend to come in pairs around the contact tolerance: 0.000005 counts as touching, 0.0001
 * as a real difference. The tests share nothing but constants, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/spatial_relations.hpp"

namespace trv {
namespace {

// back..front x left..right x bottom..top
T3DBaseSpace Box(double b, double f, double l, double r, double lo, double hi) {
    // The constructor takes the three sizes first and then the back-left-bottom corner: Box(1, 2,
    // 0, 1, 0, 1) becomes sizes 1, 1, 1 at corner (1, 0, 0).
    return T3DBaseSpace(f - b, r - l, hi - lo, b, l, lo);
}

// A single named object, which matters in NotSelf: passing kUnit twice is the same-object case, an
// equal copy is not.
const T3DBaseSpace kUnit = Box(0, 1, 0, 1, 0, 1);

TEST(Relations, SideBySideAtTheTolerance) {
    struct Case {
        const char* name;
        T3DBaseSpace other;
        // Both may be false: a box set off in width as well as in length is neither in front of
        // kUnit nor overlapping it.
        bool behind, overlaps;
    };
    const Case cases[] = {
        {"touching", Box(1, 2, 0, 1, 0, 1), true, false},
        {"within tolerance", Box(0.999995, 1.999995, 0, 1, 0, 1), true, false},
        {"overlapping", Box(0.9999, 1.9999, 0, 1, 0, 1), false, true},
        {"gap", Box(3, 4, 0, 1, 0, 1), true, false},
        {"beside in width", Box(1, 2, 1, 2, 0, 1), false, false},
        {"width within tolerance", Box(1, 2, 0.999995, 2, 0, 1), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kUnit.Behind(c.other), c.behind);
        EXPECT_EQ(kUnit.OnOutsideOf(c.other, siBack), c.behind);
        EXPECT_EQ(c.other.InFrontOf(kUnit), c.behind);
        EXPECT_EQ(c.other.OnOutsideOf(kUnit, siFront), c.behind);
        EXPECT_FALSE(kUnit.InFrontOf(c.other));
        EXPECT_EQ(kUnit.Overlaps3DSpace(c.other), c.overlaps);
        EXPECT_EQ(c.other.Overlaps3DSpace(kUnit), c.overlaps);
        EXPECT_EQ(kUnit.OverlapsLengthWidth(c.other), c.overlaps);
        // The length projections can share the overlaps column because each non-overlapping row is
        // clear in length. A box apart in width alone would still overlap here, as the check with
        // the right-hand box below shows.
        EXPECT_EQ(kUnit.OverlapsLengthHeight(c.other), c.overlaps);
        if (!c.overlaps) {
            // Exactly 0, even for the row whose boxes share a sliver 0.000005 thick.
            EXPECT_EQ(kUnit.Overlapped3DVolume(c.other), 0.0);
        }
    }
    // The common part is 0.5..1 on each axis, so the volume is 0.5 * 0.5 * 0.5 = 0.125.
    EXPECT_NEAR(kUnit.Overlapped3DVolume(Box(0.5, 2, 0.5, 2, 0.5, 2)), 0.125, 1e-12);
    // Width-wise: the same relation turned a quarter.
    const T3DBaseSpace right = Box(0, 1, 1, 2, 0, 1);
    EXPECT_TRUE(kUnit.LeftOf(right));
    EXPECT_TRUE(kUnit.OnOutsideOf(right, siLeft));
    EXPECT_TRUE(right.RightOf(kUnit));
    EXPECT_TRUE(right.OnOutsideOf(kUnit, siRight));
    EXPECT_FALSE(right.LeftOf(kUnit));
    EXPECT_TRUE(kUnit.OverlapsLengthHeight(right));
    EXPECT_FALSE(kUnit.OverlapsWidthHeight(right));
    EXPECT_FALSE(kUnit.LeftOf(Box(0, 1, 0.9999, 2, 0, 1)));
    // Stacked boxes are not beside each other.
    EXPECT_FALSE(kUnit.Behind(Box(1, 2, 0, 1, 1, 2)));
}

TEST(Relations, DirectlyBehindAndLeftOfWithMaxGap) {
    // The gap is otherBack - 1 and may be at most maxdiff plus the tolerance: 1.500005 passes for
    // 0.5, 1.6 does not. 0.9999 fails for the same limit, since a wider limit does not excuse an
    // overlap.
    struct Case { double otherBack; double maxdiff; bool result; };
    const Case cases[] = {
        {1, 0, true}, {1.000005, 0, true}, {1.0001, 0, false}, {1.5, 0.5, true},
        {1.500005, 0.5, true}, {1.6, 0.5, false}, {0.9999, 0.5, false},
    };
    for (const auto& c : cases) {
        // The six decimals of std::to_string are just enough to tell 1.000005 from 1 in a failure
        // message.
        SCOPED_TRACE(std::to_string(c.otherBack) + " max " + std::to_string(c.maxdiff));
        EXPECT_EQ(kUnit.DirectlyBehind(Box(c.otherBack, c.otherBack + 1, 0, 1, 0, 1), c.maxdiff), c.result);
        // The same numbers laid along width must give the same answers.
        EXPECT_EQ(kUnit.DirectlyLeftOf(Box(0, 1, c.otherBack, c.otherBack + 1, 0, 1), c.maxdiff), c.result);
    }
    EXPECT_FALSE(kUnit.DirectlyBehind(Box(1, 2, 1, 2, 0, 1), 1));  // no width overlap
}

TEST(Relations, StackedOnTop) {
    const T3DBaseSpace upper = Box(0, 1, 0, 1, 1, 2);
    EXPECT_TRUE(upper.OnTopOf(kUnit, 0));
    EXPECT_FALSE(upper.OnTopOf(kUnit, 0.5));  // an offset, not a range
    // Here 0.5 is the largest gap allowed, so contact passes, whereas OnTopOf wants the gap to
    // equal its argument.
    EXPECT_TRUE(upper.DirectlyAbove(kUnit, 0.5));
    EXPECT_TRUE(upper.Above(kUnit, 0));
    EXPECT_TRUE(kUnit.Below(upper));
    EXPECT_TRUE(kUnit.DirectlyBelow(upper, 0));
    EXPECT_TRUE(kUnit.Supports3DSpace(upper, 0));
    EXPECT_TRUE(kUnit.DirectlyFullyBelow(upper, 0));
    EXPECT_FALSE(upper.Below(kUnit));
    EXPECT_FALSE(upper.Overlaps3DSpace(kUnit));

    // The gap to kUnit's top is 0.3. Limits of 0.5 and 0.3 admit it, 0.2 and 0.29 do not, and
    // OnTopOf accepts it for the offset 0.3 but not for 0.
    const T3DBaseSpace raised = Box(0, 1, 0, 1, 1.3, 2.3);
    EXPECT_TRUE(raised.DirectlyAbove(kUnit, 0.5));
    EXPECT_FALSE(raised.DirectlyAbove(kUnit, 0.2));
    EXPECT_TRUE(raised.OnTopOf(kUnit, 0.3));
    EXPECT_FALSE(raised.OnTopOf(kUnit, 0));
    EXPECT_TRUE(kUnit.DirectlyBelow(raised, 0.3));
    EXPECT_FALSE(kUnit.DirectlyBelow(raised, 0.2));
    EXPECT_TRUE(kUnit.Supports3DSpace(raised, 0.3));
    EXPECT_FALSE(kUnit.Supports3DSpace(raised, 0.29));

    // Sinking in: Above allows nesting, the others do not.
    const T3DBaseSpace nested = Box(0, 1, 0, 1, 0.8, 1.8);
    // The bottom at 0.8 lies 0.2 under kUnit's top, so Above needs a nesting allowance of 0.2 to
    // accept it.
    EXPECT_FALSE(nested.Above(kUnit, 0));
    EXPECT_TRUE(nested.Above(kUnit, 0.2));
    // The argument limits a gap upwards; even 1 does not admit a box that sinks in.
    EXPECT_FALSE(nested.DirectlyAbove(kUnit, 1));
    EXPECT_TRUE(kUnit.BelowOrNested(nested));
    EXPECT_FALSE(kUnit.Below(nested));

    // Tolerance on the contact: a hair inside still counts as on top.
    EXPECT_TRUE(Box(0, 1, 0, 1, 0.999995, 2).OnTopOf(kUnit, 0));
    EXPECT_FALSE(Box(0, 1, 0, 1, 0.9999, 2).OnTopOf(kUnit, 0));

    // Footprints that only touch never support.
    const T3DBaseSpace aside = Box(1, 2, 0, 1, 1, 2);
    // The height fits, 1 on 1, but the lengths 0..1 and 1..2 merely meet, so the footprint alone
    // decides.
    EXPECT_FALSE(aside.OnTopOf(kUnit, 0));
    EXPECT_FALSE(aside.DirectlyAbove(kUnit, 0));
    EXPECT_FALSE(kUnit.Supports3DSpace(aside, 0));
    EXPECT_FALSE(kUnit.Below(aside));
}

TEST(Relations, NotSelf) {
    const T3DBaseSpace flat = Box(0, 1, 0, 1, 0, 0);  // even where the bounds would hold
    // The height bound would hold here, as an allowance of 5 lowers the limit to 1 - 5 = -4;
    // likewise the offset -1 for OnTopOf below gives 1 - 1 = 0, kUnit's own bottom. The refusal
    // therefore comes from the object being itself.
    EXPECT_FALSE(kUnit.Above(kUnit, 5));
    EXPECT_FALSE(kUnit.PreciselyAbove(kUnit, 0));
    EXPECT_FALSE(kUnit.Below(kUnit));
    EXPECT_FALSE(kUnit.OnTopOf(kUnit, -1));
    EXPECT_FALSE(flat.Below(flat));
    EXPECT_FALSE(flat.OnTopOf(flat, 0));
    // BelowOrNested has no such exclusion and accepts the object itself.
    EXPECT_TRUE(kUnit.BelowOrNested(kUnit));
    // The same check against an equal copy is a different object.
    const T3DBaseSpace copy = kUnit;
    // Equal values at another address pass, so the exclusion goes by identity and not by comparing
    // bounds.
    EXPECT_TRUE(copy.PreciselyAbove(kUnit, 0));
    EXPECT_TRUE(copy.Above(kUnit, 1));
}

TEST(Relations, PreciselyAbove) {
    const T3DBaseSpace lower = Box(0, 1, 0, 1, 0, 1);
    // The offset counts from the lower box's bottom, not its top: 0 + 0.2 = 0.2.
    EXPECT_TRUE(Box(0, 1, 0, 1, 0.2, 1.2).PreciselyAbove(lower, 0.2));  // overlaps in height: still true
    EXPECT_FALSE(Box(0, 1, 0, 1, 0.3, 1.3).PreciselyAbove(lower, 0.2));
    EXPECT_TRUE(Box(0.000005, 1, 0, 1, 0.2, 1.2).PreciselyAbove(lower, 0.2));
    // The footprints must coincide as well; a front face 0.0001 off is enough to fail.
    EXPECT_FALSE(Box(0, 1.0001, 0, 1, 0.2, 1.2).PreciselyAbove(lower, 0.2));
}

TEST(Relations, DirectlyBelowRectangleAndFullyBelow) {
    const T3DBaseSpace base = Box(0, 10, 0, 10, 0, 5);
    // The rectangle 8..12 x 8..12 at height 5.
    EXPECT_TRUE(base.DirectlyBelow(T3DCoord{8, 8, 5}, T3DCoord{12, 12, 9}, 0));
    EXPECT_FALSE(base.DirectlyBelow(T3DCoord{10, 8, 5}, T3DCoord{12, 12, 9}, 0));  // touches in length
    // The gap is 6 - 5 = 1, too much for 0.5 but right for 1. At height 4 the rectangle lies under
    // the top face and fails whatever the gap limit allows.
    EXPECT_FALSE(base.DirectlyBelow(T3DCoord{8, 8, 6}, T3DCoord{12, 12, 9}, 0.5));
    EXPECT_TRUE(base.DirectlyBelow(T3DCoord{8, 8, 6}, T3DCoord{12, 12, 9}, 1));
    EXPECT_FALSE(base.DirectlyBelow(T3DCoord{8, 8, 4}, T3DCoord{12, 12, 9}, 1));

    EXPECT_TRUE(base.DirectlyFullyBelow(Box(0, 10, 0, 10, 5, 6), 0));
    // The upper footprint must lie within the base but need not fill it: width 2..3 is enough, and
    // an overhang of 0.000005 is forgiven.
    EXPECT_TRUE(base.DirectlyFullyBelow(Box(-0.000005, 10, 2, 3, 5, 6), 0));
    EXPECT_FALSE(base.DirectlyFullyBelow(Box(-0.0001, 10, 2, 3, 5, 6), 0));
    EXPECT_FALSE(base.DirectlyFullyBelow(Box(2, 3, 2, 10.1, 5, 6), 0));
}

TEST(Relations, PointsInsideAndSupported) {
    // The two answers treat faces differently. The back and bottom faces are contained but give no
    // support; the top face gives support but is not contained.
    struct Case { T3DCoord p; bool contains, supported; };
    const Case cases[] = {
        {{0, 0, 0}, true, false},
        {{-0.000005, 0, 0}, true, false},
        {{-0.0001, 0, 0}, false, false},
        {{1, 0.5, 0.5}, false, false},
        {{0.999995, 0.5, 0.5}, false, false},  // within the tolerance of the front
        {{0.9999, 0.5, 0.5}, true, true},
        {{0.5, 0.5, 1}, false, true},          // on the top face
        {{0.5, 0.5, 0}, true, false},          // on the bottom face
        {{0, 0.5, 0.5}, true, false},          // on the back face
        {{0.5, 0.5, 1.000005}, false, true},
        {{0.5, 0.5, 1.0001}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.lcoord) + "," + std::to_string(c.p.wcoord) + "," + std::to_string(c.p.hcoord));
        EXPECT_EQ(kUnit.ContainsPoint(c.p), c.contains);
        EXPECT_EQ(kUnit.CoordSupported(c.p), c.supported);
    }
}

TEST(Relations, FullyContains) {
    // Unlike the stacking relations, containment holds for the object itself.
    EXPECT_TRUE(kUnit.FullyContains(kUnit));
    EXPECT_TRUE(kUnit.FullyContains(Box(-0.000005, 1.000005, -0.000005, 1.000005, -0.000005, 1.000005)));
    EXPECT_FALSE(kUnit.FullyContains(Box(0, 1, 0, 1, 0, 1.0001)));
    EXPECT_FALSE(kUnit.FullyContains(Box(-0.0001, 1, 0, 1, 0, 1)));
    EXPECT_TRUE(kUnit.FullyContains(Box(0.2, 0.3, 0.2, 0.3, 0.2, 0.3)));
}

// Length is cut off by the tolerance, width is not, so the area can be tiny or even negative when
// the boxes meet in width.
TEST(Relations, TopviewOverlapAreaTreatsLengthAndWidthDifferently) {
    const T3DBaseSpace a = Box(0, 1, 0, 1, 0, 1);
    EXPECT_EQ(a.TopviewOverlapArea(Box(0, 1, 1, 2, 0, 1)), 0.0);  // touching in width
    EXPECT_EQ(a.TopviewOverlapArea(Box(1, 2, 0, 1, 0, 1)), 0.0);  // touching in length
    EXPECT_NEAR(a.TopviewOverlapArea(Box(0.5, 2, 0.5, 2, 5, 6)), 0.25, 1e-12);  // heights ignored

    // A width gap within the tolerance is not "apart": a tiny negative area.
    const T3DBaseSpace longA = Box(0, 10, 0, 1, 0, 1);
    const T3DBaseSpace gap = Box(0, 10, 1.000005, 2, 0, 1);
    // Length 10 times a width overlap of 1 - 1.000005 = -0.000005 gives -0.00005.
    EXPECT_NEAR(longA.TopviewOverlapArea(gap), -0.00005, 1e-9);
    EXPECT_FALSE(longA.TopviewOverlapping(gap));
    // A width overlap within the tolerance still gives an area that counts on a long footprint.
    const T3DBaseSpace veryLong = Box(0, 10000, 0, 1, 0, 1);
    const T3DBaseSpace sliver = Box(0, 10000, 0.999995, 2, 0, 1);
    // Length 10000 times width 0.000005 gives 0.05, enough for TopviewOverlapping.
    EXPECT_NEAR(veryLong.TopviewOverlapArea(sliver), 0.05, 1e-6);
    EXPECT_TRUE(veryLong.TopviewOverlapping(sliver));
    // This one applies the tolerance to the width itself, so the two overlap tests disagree here
    // and are not interchangeable.
    EXPECT_FALSE(veryLong.OverlapsLengthWidth(sliver));
    // A length overlap within the tolerance is apart.
    EXPECT_EQ(veryLong.TopviewOverlapArea(Box(9999.999995, 20000, 0, 1, 0, 1)), 0.0);
}

TEST(Relations, TopviewOverlapWithPlatformIsUnclipped) {
    TPlatform p;
    p.back = 2;
    p.front = 3;
    p.left = 2;
    p.right = 3;
    // Both factors are -1 for a platform lying apart, and their product is positive, so a positive
    // result alone does not prove an overlap.
    EXPECT_DOUBLE_EQ(kUnit.TopviewOverlap(p), 1.0);  // (1 - 2) * (1 - 2)
    p.back = 0.5;
    p.left = 0.5;
    EXPECT_DOUBLE_EQ(kUnit.TopviewOverlap(p), 0.25);
}

TEST(Relations, DiagonalCornerIsHonoured) {
    // Read as a back-left corner, (2, 1) would give 2..3 x 1..2. The checks below fail under that
    // reading: Behind would find no shared width, and the point (2.5, 1.5, 0.5) would be inside.
    T3DBaseSpace d(1, 1, 1, 2, 1, 0);  // crd is the front-right corner: 1..2 x 0..1
    d.diagonal = true;
    EXPECT_TRUE(kUnit.Behind(d));
    EXPECT_FALSE(kUnit.Overlaps3DSpace(d));
    EXPECT_TRUE(d.ContainsPoint({1.5, 0.5, 0.5}));
    EXPECT_FALSE(d.ContainsPoint({2.5, 1.5, 0.5}));
}

}  // namespace
}  // namespace trv
