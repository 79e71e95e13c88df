#include <gtest/gtest.h>

#include "block_fixture.hpp"
#include "blocks/block_list_functions.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;

// Supporters 100 high on the floor; the block under test stands on them at height 100. The
// default support fraction 0.75 gives corner probes of a quarter of a unit each way.
class SupportCheck : public ::testing::Test {
protected:
    SupportCheck() { lst.fullHeight = 1000; }

    TBlockData& Supporter(double back, double left, double l, double w, double bridging = 0) {
        return AddBlock(lst, back, left, 0, l, w, 100, bridging);
    }
    TBlockData& Block(double back, double left, double l, double w) { return AddBlock(lst, back, left, 100, l, w, 50); }

    TBlockListFunctions lst;
};

TEST_F(SupportCheck, FloorBlockAndForeignStackCode) {
    TBlockData& floor = AddBlock(lst, 0, 0, 0, 100, 100, 100);
    EXPECT_TRUE(lst.SupportedOk2(floor, 500, -500));

    TBlockData& other = Supporter(100, 0, 100, 100);
    Supporter(200, 0, 100, 100);
    other.origstackindex = 2;
    TBlockData& block = Block(150, 0, 100, 100);
    EXPECT_FALSE(lst.SupportedOk2(block, 0, 0));
    EXPECT_EQ(block.back(), 150);
    other.origstackindex = 0;
    EXPECT_TRUE(lst.SupportedOk2(block, 0, 0));
}

TEST_F(SupportCheck, CornerProbesOfAShiftedBlock) {
    Supporter(0, 0, 100, 100);
    TBlockData& block = Block(0, 0, 100, 100);
    EXPECT_TRUE(lst.SupportedOk2(block, 0, 0));
    EXPECT_TRUE(lst.SupportedOk2(block, 10, 10));   // 81 %, both probe points on the top
    EXPECT_FALSE(lst.SupportedOk2(block, 20, 20));  // each corner probe still overlaps, but 64 %
    EXPECT_FALSE(lst.SupportedOk2(block, 50, 0));   // only the back half rests on it
    EXPECT_FALSE(lst.SupportedOk2(block, 0, -80));  // only the right fifth rests on it
    EXPECT_EQ(block.back(), 0);
    EXPECT_EQ(block.left(), 0);
    EXPECT_EQ(block.blockboxes[0]->back(), 0);
    // No supporter found at all counts as supported.
    EXPECT_TRUE(lst.SupportedOk2(block, 300, 0));
}

// Supporter A under the left part, B under the back of the right part: only the front-right corner
// of the block (100 x 100) is short. Forgiven, the unit must still rest on its share and on its
// probe points (75, 75) and (25, 25): B ending at 70 leaves (75, 75) over the hole.
TEST_F(SupportCheck, OneCornerShortFallsBackToItsQuarter) {
    struct Case {
        const char* name;
        double aWidth;   // A: length 0..100, width 0..aWidth
        double bLength;  // B: length 0..bLength, width aWidth..100
        bool fourCorners;
        bool expected;
    };
    const Case cases[] = {
        {"quarter rests on A", 74, 75, false, true},
        {"four corners asked for", 74, 75, true, false},
        {"quarter rests on A, a probe over the hole", 70, 60, false, false},
        {"quarter touches only", 50, 50, false, false},
    };
    for (const Case& c : cases) {
        lst.blockList.clear();
        lst.palletmodes.Clear();
        if (c.fourCorners) lst.palletmodes.Include(pmFourCornerSupport);
        Supporter(0, 0, 100, c.aWidth);
        Supporter(0, c.aWidth, c.bLength, 100 - c.aWidth);
        TBlockData& block = Block(0, 0, 100, 100);
        EXPECT_EQ(lst.SupportedOk2(block, 0, 0), c.expected) << c.name;
    }
}

// The first unit passes through its quarter test; the second is judged with the small probes again.
TEST_F(SupportCheck, TwoUnitBlockJudgesEveryUnit) {
    for (double cWidth : {60.0, 100.0}) {
        lst.blockList.clear();
        Supporter(0, 0, 100, 74);
        Supporter(0, 74, 75, 26);
        Supporter(100, 0, 100, cWidth);
        TBlockData& block = Block(0, 0, 200, 100);
        block.numdeep = 2;
        block.unitlength = 100;
        EXPECT_EQ(lst.SupportedOk2(block, 0, 0), cWidth == 100.0) << "second supporter " << cWidth << " wide";
    }
}

// S1 carries the back three quarters, S2 reaches 10 under the front; S2's bridging decides unless
// both share the block's item grid.
TEST_F(SupportCheck, SameItemGridIgnoresBridging) {
    struct Case {
        const char* name;
        double bridging;
        int32_t numitems;
        double s2Stepdim;
        bool expected;
    };
    const Case cases[] = {
        {"no bridging", 0, 0, 0, true},
        {"bridging 20", 20, 0, 0, false},
        {"same item grid", 20, 3, 10, true},
        {"other item pitch", 20, 3, 12, false},
    };
    for (const Case& c : cases) {
        lst.blockList.clear();
        TBlockData& s1 = Supporter(0, 0, 75, 100);
        TBlockData& s2 = Supporter(90, 0, 110, 100, c.bridging);
        TBlockData& block = Block(0, 0, 100, 100);
        for (TBlockData* b : {&s1, &s2, &block}) {
            b->numitems = c.numitems;
            b->stepdim = 10;
        }
        s2.stepdim = c.s2Stepdim;
        EXPECT_EQ(lst.SupportedOk2(block, 0, 0), c.expected) << c.name;
    }
}

// A unit 40 long and 200 wide: normally the probe is 10 long and reaches the supporter's last 3;
// under the HZV rule it is 5 long and misses.
TEST_F(SupportCheck, ElongatedUnitUnderHzvGetsAFixedProbe) {
    for (bool hzv : {false, true}) {
        lst.blockList.clear();
        lst.features.Clear();
        if (hzv) lst.features.Include(ftrHZV);
        Supporter(0, 0, 33, 200);
        TBlockData& block = Block(0, 0, 40, 200);
        EXPECT_EQ(lst.SupportedOk2(block, 0, 0), !hzv) << "HZV " << hzv;
    }
}

}  // namespace
}  // namespace trv
