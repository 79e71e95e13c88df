/*
 * Checks the bit sets that hold features and modes, their text forms, the half-gap comparisons of
 * tGData, and the rounding, divisor, circle and axis helpers. Feature members are included by
 * ordinal and the raw bytes are then read back, so both the bit position of a member and the name
 * tied to its ordinal are fixed here. The helpers run over small case tables and single calls that
 * include zero, negative and out-of-range input. The tests share no state and need no order.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

#include "foundation/features.hpp"

namespace trv {
namespace {

TEST(FeatureSet, BitLayoutAndNames) {
    // Twelve bytes give 96 bits for 92 members, so four bits at the top of byte 11 are spare.
    static_assert(sizeof(TFeatureSet) == 12);
    TFeatureSet s;
    EXPECT_TRUE(s.IsEmpty());
    s.Include(ftrZZZ);
    s.Include(ftr1CPerP);
    s.Include(ftrMPE);  // 25: byte 3, bit 1
    EXPECT_EQ(s.bytes[0], 0x01);
    EXPECT_EQ(s.bytes[3], 0x02);
    EXPECT_EQ(s.bytes[11], 0x08);  // 91: byte 11, bit 3
    EXPECT_TRUE(s.Contains(ftrMPE));
    EXPECT_FALSE(s.Contains(ftrCentering));
    s.Exclude(ftrMPE);
    EXPECT_FALSE(s.Contains(ftrMPE));
    // Ordinals past the last member never become members: bits 92 to 95 stay clear.
    s.Include(static_cast<TFeature>(92));
    // Bit 95 would be 0x80 in byte 11 and bit 92 would be 0x10, so an unchanged 0x08 shows that
    // neither was stored.
    s.Include(static_cast<TFeature>(95));
    EXPECT_EQ(s.bytes[11], 0x08);
    EXPECT_FALSE(s.Contains(static_cast<TFeature>(95)));

    // Names follow the ordinals; spot-check both ends and the middle, and that they are distinct.
    EXPECT_EQ(FeatureName(ftr1CPerP), "ftr1CPerP");
    EXPECT_EQ(FeatureName(ftrMPE), "ftrMPE");
    EXPECT_EQ(FeatureName(static_cast<TFeature>(63)), "ftrWallLoading");
    EXPECT_EQ(FeatureName(ftrXYZZY), "ftrXYZZY");
    EXPECT_EQ(FeatureName(static_cast<TFeature>(91)), "ftrZZZ");
    EXPECT_EQ(FeatureName(static_cast<TFeature>(92)), "");
    // A set drops duplicates, so its final size equals the member count only if no two ordinals
    // share a name.
    std::set<std::string_view> names;
    for (int i = 0; i < FeatureCount; ++i) {
        auto n = FeatureName(static_cast<TFeature>(i));
        EXPECT_TRUE(n.starts_with("ftr")) << i;
        names.insert(n);
    }
    EXPECT_EQ(names.size(), 92u);
}

TEST(FeatureSet, Text) {
    EXPECT_EQ(FeatureSetToStr(TFeatureSet{}), "[]");
    // The members are given out of order on purpose: the text follows the ordinals, not the order
    // of inclusion.
    EXPECT_EQ(FeatureSetToStr(TFeatureSet{ftrMPE, ftrCentering}), "[ftrCentering,ftrMPE]");
    EXPECT_EQ(FeatureSetToStr(TFeatureSet{ftrZZZ}), "[ftrZZZ]");
    TFeatureSet all;
    for (int i = 0; i < FeatureCount; ++i) all.Include(static_cast<TFeature>(i));
    const std::string text = FeatureSetToStr(all);
    EXPECT_TRUE(text.starts_with("[ftr1CPerP,ftrGJTChina,ftrZolt,"));
    EXPECT_TRUE(text.ends_with(",ftrPendrowMfg,ftrXYZZY,ftrZZZ]"));
    EXPECT_EQ(text.find(' '), std::string::npos);
}

TEST(ModeSets, TextAndOrdinal) {
    EXPECT_EQ(PalletModeSetToStr(TPalletModeSet{}), "[]");
    EXPECT_EQ(PalletModeSetToStr(TPalletModeSet{pmPlatForms}), "[pmPlatForms]");
    const TPalletModeSet s{pmFourCornerSupport, pmLayersFirst};
    EXPECT_EQ(PalletModeSetToStr(s), "[pmLayersFirst,pmFourCornerSupport]");
    // Bits 1 and 4 are set: 2 + 16 = 18, which is 0x12. A change in the order of the enum would
    // change this number.
    EXPECT_EQ(OrdOfSet(s), 0x12u);
    EXPECT_EQ(sizeof(TPalletModeSet), 1u);
    EXPECT_EQ(sizeof(TThreadModeSet), 1u);
    const TThreadModeSet t{thmAllLCs};
    EXPECT_EQ(OrdOfSet(t), 4u);
    EXPECT_TRUE((t | TThreadModeSet{thmBestSingleLC}).Contains(thmBestSingleLC));
}

TEST(GData, HalfGapMargins) {
    tGData g;  // as created: exact comparisons
    // With no gap set the margin is zero, so even a difference of 0.000001 counts; the usual
    // geometric tolerance plays no part.
    EXPECT_TRUE(g.WithinHalfGap(1, 1));
    EXPECT_FALSE(g.WithinHalfGap(1, 1.000001));
    EXPECT_TRUE(g.LessByHalfGap(1, 1.000001));
    EXPECT_FALSE(g.LessByHalfGap(1, 1));
    EXPECT_TRUE(g.LessThanPlusHalfGap(1, 1.000001));
    EXPECT_TRUE(g.GreaterByHalfGap(1.000001, 1));
    EXPECT_FALSE(g.GreaterThanMinusHalfGap(1, 1));
    // The margin is half the gap. A difference of exactly 1 is still within it, so the strict
    // comparisons below turn true only past that point: 10 against 11 is not less by the margin,
    // 10 against 11.5 is.
    g.gap = 2;  // margin 1
    EXPECT_TRUE(g.WithinHalfGap(10, 11));
    EXPECT_TRUE(g.WithinHalfGap(11, 10));
    EXPECT_FALSE(g.WithinHalfGap(10, 11.5));
    EXPECT_FALSE(g.LessByHalfGap(10, 11));
    EXPECT_TRUE(g.LessByHalfGap(10, 11.5));
    // The margin is added to the second value here: 10.5 < 10 + 1 holds, while 11 < 10 + 1 does
    // not.
    EXPECT_TRUE(g.LessThanPlusHalfGap(10.5, 10));
    EXPECT_FALSE(g.LessThanPlusHalfGap(11, 10));
    EXPECT_FALSE(g.GreaterByHalfGap(11, 10));
    EXPECT_TRUE(g.GreaterByHalfGap(11.5, 10));
    // The margin is taken off the second value: 9.5 > 10 - 1 holds, while 9 > 10 - 1 does not.
    EXPECT_TRUE(g.GreaterThanMinusHalfGap(9.5, 10));
    EXPECT_FALSE(g.GreaterThanMinusHalfGap(9, 10));
}

TEST(NumericHelpers, RoundUp) {
    struct Case { double x; int64_t r; };
    // Rounding goes towards positive infinity, so -1.5 gives -1, but a tiny excess such as
    // 0.00000000001 is dropped instead of adding a whole unit; 0.001 is enough to round up.
    const Case cases[] = {
        {2.0, 2}, {2.00000000001, 2}, {2.001, 3}, {3.2, 4}, {-0.5, 0}, {0, 0}, {-1.5, -1},
        {1e12 + 0.25, 1000000000001}, {-7, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(RoundUp64(c.x), c.r);
        // The cast cuts the expected value to 32 bits, which matters for the 1e12 case, whose
        // result does not fit in an int32_t.
        EXPECT_EQ(RoundUp(c.x), static_cast<int32_t>(c.r));
    }
    // Bad input saturates instead of being undefined.
    EXPECT_EQ(RoundUp64(std::nan("")), 0);
    EXPECT_EQ(RoundUp64(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(RoundUp64(-1e300), std::numeric_limits<int64_t>::min());
    // The 32-bit form keeps the low 32 bits.
    EXPECT_EQ(RoundUp(4294967296.0 + 4.25), 5);
}

TEST(NumericHelpers, EvenAndGcd) {
    EXPECT_TRUE(IsEven(0));
    EXPECT_FALSE(IsEven(3));
    EXPECT_TRUE(IsEven(254));
    struct Case { int32_t a, b, g; };
    // The pairs cover both argument orders, equal values, coprime values and a zero second
    // argument, which returns the first.
    const Case cases[] = {{12, 18, 6}, {4, 6, 2}, {6, 3, 3}, {5, 5, 5}, {18, 12, 6}, {7, 13, 1}, {3, 0, 3}};
    for (const auto& c : cases) EXPECT_EQ(GCD(c.a, c.b), c.g) << c.a << "," << c.b;
    // Outside the callers' domain: no division by zero, no overflow trap.
    EXPECT_EQ(GCD(0, 9), 9);
    // The minimum value divided by -1 does not fit in an int32_t, so a plain remainder could trap
    // on this pair.
    EXPECT_EQ(GCD(std::numeric_limits<int32_t>::min(), -1), -1);
}

TEST(CircleHelpers, EdgeOfCircle) {
    // Radius 5 about (10, 20): at 13 on the first axis the far edge is 20 + 4.
    EXPECT_DOUBLE_EQ(CircleEdgeAt(13, 10, 20, 5), 24);
    EXPECT_DOUBLE_EQ(CircleEdgeAt(7, 10, 20, 5), 24);
    EXPECT_DOUBLE_EQ(CircleEdgeAt(10, 10, 20, 5), 25);
    // Swapped centre: centre (p3, p2) = (10, 20).
    EXPECT_DOUBLE_EQ(CircleEdgeAt2(13, 20, 10, 5), 24);
    // Outside the circle the root would be imaginary: the centre line, never NaN.
    EXPECT_DOUBLE_EQ(CircleEdgeAt(16, 10, 20, 5), 20);
    EXPECT_DOUBLE_EQ(CircleEdgeAt2(16, 20, 10, 5), 20);
}

TEST(AxisHelpers, OrderCoordsAndSets) {
    struct Case { TDirection d, first, second; };
    // The given axis comes out last. The other two keep a fixed priority of height, then width,
    // then length; this is not a cyclic rotation.
    const Case cases[] = {
        {diBackFront, diBottomTop, diLeftRight},
        {diLeftRight, diBottomTop, diBackFront},
        {diBottomTop, diLeftRight, diBackFront},
    };
    for (const auto& c : cases) {
        TDirection f, s, t;
        AxisOrder(c.d, f, s, t);
        EXPECT_EQ(f, c.first);
        EXPECT_EQ(s, c.second);
        EXPECT_EQ(t, c.d);
    }
    T3DCoord r;
    AddCoords(r, {1, 2, 3}, {10, 20, 30});
    EXPECT_DOUBLE_EQ(r.lcoord, 11);
    EXPECT_DOUBLE_EQ(r.wcoord, 22);
    EXPECT_DOUBLE_EQ(r.hcoord, 33);

    TByteSet a, b;
    EXPECT_FALSE(SetsIntersect(a, b));
    a.Include(200);
    // 199 and 200 are neighbours but not equal, so the sets still have nothing in common until 200
    // is in both.
    b.Include(199);
    EXPECT_FALSE(SetsIntersect(a, b));
    b.Include(200);
    EXPECT_TRUE(SetsIntersect(a, b));
}

}  // namespace
}  // namespace trv
