#include <gtest/gtest.h>

#include "block_fixture.hpp"
#include "blocks/block_move_functions.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;

// A 1200 x 800 deck. Blocks span the whole width unless a test says otherwise, so only the moves
// along the length come into play.
class Centring : public ::testing::Test {
protected:
    Centring() {
        lst.fullLength = 1200;
        lst.fullWidth = 800;
        lst.fullHeight = 1500;
    }

    TBlockData& Block(double back, double l, double bottom = 0, double h = 100) {
        TBlockData& b = AddBlock(lst, back, 0, bottom, l, 800, h);
        b.layerix = 0;
        return b;
    }
    TBlockData& Fixed(double back, double l, double bottom = 0) {
        TBlockData& b = Block(back, l, bottom);
        b.fixed = true;
        return b;
    }
    bool EveryBlockSupported() const {
        for (const auto& b : lst.blockList)
            if (!lst.SupportedOk2(*b, 0, 0)) return false;
        return true;
    }

    TBlockMoveFunctions lst;
};

TEST_F(Centring, EmptyListRunsTenPasses) { EXPECT_EQ(lst.CenterBlocks(false, false, false), 10); }

TEST_F(Centring, NothingInFrontNeverMovesForward) {
    TBlockData& x = AddBlock(lst, 0, 0, 0, 100, 300, 100);
    TBlockData& y = AddBlock(lst, 900, 500, 0, 100, 300, 100);  // ahead, but beside it
    x.layerix = y.layerix = 0;
    EXPECT_EQ(lst.CenterBlocks(false, false, false), 10);
    EXPECT_EQ(x.back(), 0);
    EXPECT_EQ(y.back(), 900);

    TBlockData& z = AddBlock(lst, 1100, 0, 0, 100, 300, 100);  // now something stands in front of x
    z.layerix = 0;
    lst.CenterBlocks(false, false, false);
    EXPECT_GT(x.back(), 0);
    EXPECT_TRUE(x.movedfront);
    EXPECT_LT(z.back(), 1100);
    EXPECT_TRUE(z.movedback);
    EXPECT_LE(x.front(), z.back() + 1e-9);
    EXPECT_EQ(y.back(), 900);
}

// Blocks wholly on the deck wait for the second pass; reaching into a margin they start in the
// first, so the same moves finish one pass earlier.
TEST_F(Centring, FirstPassOnlyDrawsInFromTheMargins) {
    double backs[2][2];
    int32_t passes[2];
    for (int margin = 0; margin < 2; ++margin) {
        lst.blockList.clear();
        lst.pallet.maxlengthoverhang = margin ? 50 : 0;
        TBlockData& x = Block(20, 100);
        TBlockData& y = Block(1080, 100);
        passes[margin] = lst.CenterBlocks(false, false, false);
        backs[margin][0] = x.back();
        backs[margin][1] = y.back();
    }
    EXPECT_GT(passes[0], 10);
    EXPECT_EQ(passes[1] + 1, passes[0]);
    EXPECT_EQ(backs[0][0], backs[1][0]);
    EXPECT_EQ(backs[0][1], backs[1][1]);
    EXPECT_GT(backs[0][0], 20);
    EXPECT_LT(backs[0][1], 1080);
}

TEST_F(Centring, UpperLayersMoveOnlyWhenAskedTo) {
    struct Case {
        int32_t layerix;
        bool doAnyway;
        bool moves;
    };
    for (const Case& c : {Case{0, false, true}, Case{1, false, false}, Case{1, true, true}}) {
        lst.blockList.clear();
        TBlockData& x = Block(0, 100);
        TBlockData& y = Block(1100, 100);
        x.layerix = y.layerix = c.layerix;
        lst.CenterBlocks(false, false, c.doAnyway);
        EXPECT_EQ(x.back() > 0, c.moves) << "layer " << c.layerix << " doAnyway " << c.doAnyway;
        EXPECT_EQ(y.back() < 1100, c.moves) << "layer " << c.layerix << " doAnyway " << c.doAnyway;
    }
}

// A block at the back with a fixed block a small gap ahead.
TEST_F(Centring, StepSizeOfItemsAndGrippers) {
    struct Case {
        const char* name;
        double gap;
        int32_t numitems;
        bool gripper;
        double expectedBack;
    };
    const Case cases[] = {
        {"item pitch 10, room 12", 12, 3, false, 10},
        {"item pitch 10, room 8", 8, 3, false, 0},
        {"plain block, room 7.8", 7.8, 1, false, 7.8},
        {"gripper, room 7.8", 7.8, 1, true, 7},
    };
    for (const Case& c : cases) {
        lst.blockList.clear();
        lst.wehavegripper = c.gripper;
        TBlockData& x = Block(0, 100);
        x.numitems = c.numitems;
        x.stepdim = 10;
        Fixed(100 + c.gap, 100);
        lst.CenterBlocks(false, false, false);
        EXPECT_DOUBLE_EQ(x.back(), c.expectedBack) << c.name;
    }
}

TEST_F(Centring, ABlockMovedOneWayIsNeverMovedBack) {
    for (bool movedBefore : {false, true}) {
        lst.blockList.clear();
        Fixed(0, 100);
        TBlockData& y = Block(800, 100);
        y.movedfront = movedBefore;
        lst.CenterBlocks(false, false, false);
        EXPECT_EQ(y.back() < 800, !movedBefore) << "moved forward before: " << movedBefore;
    }
}

TEST_F(Centring, ExactQuartersKeepABackBlockInTheBackHalf) {
    for (bool quarters : {false, true}) {
        lst.blockList.clear();
        lst.palletmodes.Clear();
        if (quarters) lst.palletmodes.Include(pmExactQuartersOnly);
        TBlockData& x = Block(0, 400);
        Fixed(1100, 100);
        lst.CenterBlocks(false, false, false);
        if (quarters)
            EXPECT_LE(x.front(), 600 + 1e-5);
        else
            EXPECT_GT(x.front(), 700);
    }
}

// An item block (pitch 10) on a carrier whose front lies 5 ahead: up to the third pass the
// carrier's front leaves less than a pitch, from the fourth only the support check limits it.
TEST_F(Centring, FromTheFourthPassABlockMayPassItsCarrier) {
    const TBlockData& carrier = Block(0, 400);
    TBlockData& x = Block(295, 100, 100);
    x.numitems = 3;
    x.stepdim = 10;
    Fixed(1100, 100, 100);
    lst.CenterBlocks(false, false, false);
    EXPECT_EQ(carrier.back(), 0);
    EXPECT_DOUBLE_EQ(x.front(), 415);  // two pitches; a third would leave its front corners unsupported
    EXPECT_TRUE(lst.SupportedOk2(x, 0, 0));
}

// t rests on a fixed block at the back and with its front on b2, which is drawn forward. A move
// that leaves t unsupported is taken back: b2's first step (24) would break t's bridging, or leave
// t on 66 % of its base with its front probe (115) over the gap.
TEST_F(Centring, MovesThatStrandABlockOnTopAreUndone) {
    struct Case {
        const char* name;
        double bridging;  // of b2's top
        double expectedBack;
        bool moved;
    };
    const Case cases[] = {
        {"first move breaks t's bridging", 20, 100, false},
        {"first move would leave t's probe over the gap", 0, 100, false},
    };
    for (const Case& c : cases) {
        lst.blockList.clear();
        Fixed(0, 90);
        TBlockData& b2 = Block(100, 100);
        b2.blockboxes[0]->lengthbridgingsupport = c.bridging;
        Fixed(40, 100, 100);  // t
        Fixed(1100, 100);
        ASSERT_TRUE(EveryBlockSupported()) << c.name;
        lst.CenterBlocks(false, false, false);
        EXPECT_EQ(b2.back(), c.expectedBack) << c.name;
        EXPECT_EQ(b2.movedfront, c.moved) << c.name;
        EXPECT_TRUE(EveryBlockSupported()) << c.name;
    }
}

// b is loaded first, x next, y last; y is drawn back toward the middle. Once its length range
// reaches x's it would lie left of a block loaded before it.
TEST_F(Centring, KeepingTheRobotOrderStopsAMove) {
    for (bool keep : {false, true}) {
        lst.blockList.clear();
        TBlockData& b = AddBlock(lst, 0, 0, 0, 100, 300, 100);
        TBlockData& x = AddBlock(lst, 700, 500, 0, 100, 300, 100);
        TBlockData& y = AddBlock(lst, 900, 0, 0, 100, 300, 100);
        b.fixed = true;
        x.layerix = y.layerix = 0;
        lst.CenterBlocks(keep, false, false);
        EXPECT_EQ(x.back(), 700);
        if (keep)
            EXPECT_EQ(y.back(), 800);
        else
            EXPECT_LT(y.back(), 800);
    }
}

TEST_F(Centring, OutsideOnlyMovesBlocksWithNothingOnTheirOuterSide) {
    for (bool outsideonly : {false, true}) {
        lst.blockList.clear();
        TBlockData& first = Block(0, 100);
        TBlockData& second = Block(100, 100);
        Fixed(1100, 100);
        lst.CenterBlocks(false, outsideonly, false);
        // With outsideonly the second block has the first behind it, and the first no room ahead.
        EXPECT_EQ(second.back() > 100, !outsideonly);
        EXPECT_EQ(first.back() > 0, !outsideonly);
    }
}

TEST_F(Centring, SimpleCentringAcrossTheWidthAndAlongTheLength) {
    TBlockData& lone = AddBlock(lst, 0, 0, 0, 100, 200, 100);
    TBlockData& pairA = AddBlock(lst, 300, 0, 0, 100, 200, 100);
    TBlockData& pairB = AddBlock(lst, 350, 500, 0, 100, 200, 100);
    TBlockData& raised = AddBlock(lst, 600, 0, 100, 100, 200, 100);
    lst.CenterBlocksInWidth();
    EXPECT_EQ(lone.left(), 300);
    EXPECT_EQ(pairA.left(), 0);
    EXPECT_EQ(pairB.left(), 500);
    EXPECT_EQ(raised.left(), 0);

    // Raised blocks only; the ones nothing touches at the front move, alternately.
    lst.blockList.clear();
    TBlockData& floor = AddBlock(lst, 0, 0, 0, 100, 100, 100);
    TBlockData& first = AddBlock(lst, 0, 0, 100, 200, 100, 100);
    TBlockData& touched = AddBlock(lst, 500, 0, 100, 100, 100, 100);
    TBlockData& second = AddBlock(lst, 600, 0, 100, 100, 100, 100);  // touches the one before at its front
    TBlockData& third = AddBlock(lst, 800, 0, 100, 100, 100, 100);
    lst.CenterBlocksInLength();
    EXPECT_EQ(floor.back(), 0);
    EXPECT_EQ(first.back(), 500);  // by half the length less half its front
    EXPECT_EQ(touched.back(), 500);
    EXPECT_EQ(second.back(), -100);  // its front to 0
    EXPECT_EQ(third.back(), 950);
}

}  // namespace
}  // namespace trv
