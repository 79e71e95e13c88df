/*
 * Pins down a fixed table of fractions in [0, 1) and the walk that draws numbers from it. The
 * walk's state is an index, a step and an offset: a draw moves the index on by the step, and when
 * that would pass the end of the table a new pass starts from the next offset, or with the next
 * step once offset 0 has been used. The integer, range and multiple draws advance the same state,
 * so the order of calls decides the values. Equal variants therefore give equal sequences.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "packing/random_table.hpp"

namespace trv {
namespace {

TEST(RandomTable, HasTheFixedProperties) {
    EXPECT_DOUBLE_EQ(RandomTable[0], 0.56435);
    EXPECT_DOUBLE_EQ(RandomTable[1], 0.19985);
    EXPECT_DOUBLE_EQ(RandomTable[2], 0.08503);
    EXPECT_DOUBLE_EQ(RandomTable[10000], 0.07756);
    EXPECT_EQ(RandomTable[2021], 0.0);
    double sum = 0;
    std::set<long> distinct;
    for (int i = 0; i < kRandomTableSize; ++i) {
        const double v = RandomTable[i];
        ASSERT_GE(v, 0.0) << i;
        ASSERT_LT(v, 1.0) << i;
        const double scaled = v * 100000.0;
        // Five-decimal values are mostly not exact in binary, so the scaled value is compared with
        // its nearest whole number instead of tested for equality. The set below holds rounded
        // integers for the same reason.
        ASSERT_NEAR(scaled, std::round(scaled), 1e-6) << "five decimals at " << i;
        if (i != 2021) {
            ASSERT_GE(v, 0.00002) << i;
            ASSERT_LE(v, 0.99965) << i;
        }
        distinct.insert(std::lround(scaled));
        sum += v;
    }
    EXPECT_NEAR(sum / kRandomTableSize, 0.5, 0.01);
    EXPECT_GT(distinct.size(), 9000u);  // repeats now and then, but is not a short cycle
}

// Draws first and records after, so the first entry is one step past the starting index.
std::vector<int> Indices(TRandomWalk& w, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        w.NextRandom();
        out.push_back(w.randomIndex);
    }
    return out;
}

TEST(RandomWalk, StartsPerVariant) {
    struct Case { int variant; std::vector<int> first; };
    // The walks start from 1111 with a step of 3 plus the low seven bits of the variant: variant 3
    // steps by 6 and gives 1117, 1123, 1129, while 128 has none of those bits set and matches
    // variant 0.
    const Case cases[] = {
        {0, {1114, 1117, 1120}},
        {1, {1115, 1119, 1123}},
        {3, {1117, 1123, 1129}},
        {128, {1114, 1117, 1120}},  // only the low seven bits count
    };
    for (const auto& c : cases) {
        TRandomWalk w;
        w.InitRandom(c.variant);
        EXPECT_EQ(Indices(w, 3), c.first) << c.variant;
    }
}

TEST(RandomWalk, WrapsThroughOffsetsThenChangesStep) {
    TRandomWalk w;
    w.InitRandom(0);
    for (int i = 0; i < 2963; ++i) w.NextRandom();
    EXPECT_EQ(w.randomIndex, 10000);  // 1111 + 2963 x 3
    // Another 3 from 10000 would leave the table, so the next pass begins at offset 1.
    EXPECT_EQ(Indices(w, 3), (std::vector<int>{1, 4, 7}));
    // Finish that pass: the next starts at offset 0, then the step becomes 4 from offset 3.
    while (w.randomIndex + w.randomStep <= kRandomTableLast) w.NextRandom();
    w.NextRandom();
    EXPECT_EQ(w.randomIndex, 0);
    EXPECT_EQ(w.randomStep, 3);
    while (w.randomIndex + w.randomStep <= kRandomTableLast) w.NextRandom();
    // The pass from 0 ends at 9999. Offset 0 was the last one for step 3, so this draw raises the
    // step to 4 and begins at offset 3.
    w.NextRandom();
    EXPECT_EQ(w.randomStep, 4);
    EXPECT_EQ(w.randomIndex, 3);
}

TEST(RandomWalk, StepNineWrapsToOne) {
    TRandomWalk w;
    w.randomStep = 9;
    w.randomOffset = 0;
    w.randomIndex = 9999;
    w.NextRandom();
    // Step 9 is followed by 1, not 10, and the only offset for a step of 1 is 0.
    EXPECT_EQ(w.randomStep, 1);
    EXPECT_EQ(w.randomIndex, 0);
}

TEST(RandomWalk, DrawsAndTheirEdges) {
    TRandomWalk w;
    w.InitRandom(0);
    const TRandomWalk before = w;
    EXPECT_EQ(w.RandomInt(-1), 0);
    EXPECT_EQ(w.randomIndex, before.randomIndex);  // no draw
    EXPECT_EQ(w.RandomInt(0), 0);
    EXPECT_EQ(w.randomIndex, 1114);  // drew

    // Landing on the unset entry answers 0.
    w.randomIndex = 2021 - w.randomStep;
    // The index was set one step short because a draw moves before it reads, so this one lands
    // exactly on entry 2021.
    EXPECT_EQ(w.RandomInt(50), 0);
    w.randomIndex = 2021 - w.randomStep;
    // A fraction of 0.0 gives the lower end of the range.
    EXPECT_DOUBLE_EQ(w.RandomBetween(0.8, 1.2), 0.8);

    for (int i = 0; i < 200; ++i) {
        const double m = w.RandomMultiple(0, 100, 25);
        EXPECT_TRUE(m == 0 || m == 25 || m == 50 || m == 75 || m == 100) << m;
        const int r = w.RandomInt(5);
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 5);
    }
}

TEST(RandomWalk, RepeatsAndStaysInsideForLargeVariants) {
    TRandomWalk a, b;
    a.InitRandom(2);
    b.InitRandom(2);
    // With step 5 a pass takes about 2000 draws, so 50000 of them also compare many wraps and
    // several step changes.
    for (int i = 0; i < 50000; ++i) ASSERT_EQ(a.NextRandom(), b.NextRandom());

    // A step far beyond the table still reads inside it.
    TRandomWalk big;
    // From 1111 the very first step would reach 21111, so wrapping is needed from the first draw
    // on.
    big.randomStep = 20000;
    big.randomOffset = 0;
    big.randomIndex = 1111;
    for (int i = 0; i < 100; ++i) {
        big.NextRandom();
        ASSERT_GE(big.randomIndex, 0);
        ASSERT_LE(big.randomIndex, kRandomTableLast);
    }
}

}  // namespace
}  // namespace trv
