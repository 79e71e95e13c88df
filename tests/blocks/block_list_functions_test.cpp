#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "block_fixture.hpp"
#include "blocks/block_list_functions.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;
using blockfix::MakeBlock;

TEST(BlockList, MaxSupportHeightDiffBlendsFromFloorToTop) {
    TBlockListFunctions lst;
    lst.setting.maxsupportheightdiff = 10;
    lst.setting.maxsupportheightdiffattop = 30;
    struct Case {
        double fullHeight, h, expected;
    };
    const Case cases[] = {
        {200, 0, 10},
        {200, 100, 20},
        {200, 200, 30},
        // No height to blend over: the floor value, never a division by zero.
        {0, 0, 10},
        {0, 150, 10},
        {-5, 20, 10},
        {std::numeric_limits<double>::quiet_NaN(), 20, 10},
    };
    for (const Case& c : cases) {
        lst.fullHeight = c.fullHeight;
        const double v = lst.MaxSupportHeightDiff(c.h);
        EXPECT_TRUE(std::isfinite(v)) << c.fullHeight << " at " << c.h;
        EXPECT_DOUBLE_EQ(v, c.expected) << c.fullHeight << " at " << c.h;
    }
}

TEST(BlockList, CopyIntoFilledListLeavesOnlyTheCopies) {
    TBlockDataList source;
    source.push_back(MakeBlock(0, 0, 0, 100, 80, 50));
    source.push_back(MakeBlock(100, 0, 0, 120, 80, 60));
    source[0]->id = "A";
    source[0]->turned = true;
    source[1]->id = "B";
    TBlockDataList target;
    target.push_back(MakeBlock(5, 5, 5, 1, 1, 1));
    target.push_back(MakeBlock(6, 6, 6, 1, 1, 1));
    target.push_back(MakeBlock(7, 7, 7, 1, 1, 1));

    TBlockListFunctions::CopyBlockList(target, source);
    ASSERT_EQ(target.size(), 2u);
    EXPECT_EQ(target[0]->id, "A");
    EXPECT_EQ(target[1]->id, "B");
    EXPECT_EQ(target[1]->back(), 100);
    EXPECT_EQ(target[1]->length, 120);
    EXPECT_FALSE(target[0]->turned);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(target[i].get(), source[i].get());
        ASSERT_EQ(target[i]->blockboxes.size(), 1u);
        EXPECT_NE(target[i]->blockboxes[0].get(), source[i]->blockboxes[0].get());
    }
    source.clear();  // the copies stand alone
    EXPECT_EQ(target[1]->blockboxes[0]->back(), 100);
}

TEST(BlockList, SwapBlockCoordsExchangesOnlyCorners) {
    auto a = MakeBlock(1, 2, 3, 100, 80, 50);
    auto b = MakeBlock(10, 20, 30, 60, 40, 20);
    TBlockListFunctions::SwapBlockCoords(*a, *b);
    EXPECT_EQ(a->crd.lcoord, 10);
    EXPECT_EQ(a->crd.wcoord, 20);
    EXPECT_EQ(a->crd.hcoord, 30);
    EXPECT_EQ(b->crd.lcoord, 1);
    EXPECT_EQ(b->crd.hcoord, 3);
    EXPECT_EQ(a->length, 100);
    EXPECT_EQ(b->width, 40);
    EXPECT_EQ(a->blockboxes[0]->back(), 1);  // the support areas stay
}

TEST(BlockList, OutsideTestsLookAtOverlappingNeighboursOnly) {
    struct Case {
        const char* name;
        double oBack, oLeft;  // the other block, 100 x 100 x 100 like the tested one at (200, 200, 0)
        bool back, front, left, right;
    };
    const Case cases[] = {
        {"alone", -1, -1, true, true, true, true},
        {"in front", 300, 200, true, false, true, true},
        {"in front but beside it", 300, 300, true, true, true, true},
        {"behind", 100, 250, false, true, true, true},
        {"left", 250, 100, true, true, false, true},
        {"right, touching", 200, 300, true, true, true, false},
    };
    for (const Case& c : cases) {
        TBlockListFunctions lst;
        TBlockData& me = AddBlock(lst, 200, 200, 0, 100, 100, 100);
        if (c.oBack >= 0) AddBlock(lst, c.oBack, c.oLeft, 0, 100, 100, 100);
        EXPECT_EQ(lst.OutsideBack(me), c.back) << c.name;
        EXPECT_EQ(lst.OutsideFront(me), c.front) << c.name;
        EXPECT_EQ(lst.OutsideLeft(me), c.left) << c.name;
        EXPECT_EQ(lst.OutsideRight(me), c.right) << c.name;
    }
}

TEST(BlockList, RobotSequenceAfterAShift) {
    TBlockListFunctions lst;
    TBlockData& first = AddBlock(lst, 0, 0, 0, 100, 100, 100);
    TBlockData& second = AddBlock(lst, 100, 0, 0, 100, 100, 100);
    EXPECT_TRUE(lst.RobotSeqStillOk(first, 0, 0));
    EXPECT_TRUE(lst.RobotSeqStillOk(second, 0, 0));
    // Shifted sideways clear of the first, the second no longer stands in front of it: still fine.
    EXPECT_TRUE(lst.RobotSeqStillOk(second, 0, 150));
    // The first shifted beside the second: the later block then stands to its right, which is allowed.
    EXPECT_TRUE(lst.RobotSeqStillOk(first, 100, -100));
    // A block loaded later that would end up behind an earlier one breaks the order.
    std::swap(lst.blockList[0], lst.blockList[1]);
    EXPECT_FALSE(lst.RobotSeqStillOk(first, 0, 0));
    EXPECT_FALSE(lst.RobotSeqStillOk(second, 0, 0));
    // ...and a shift never leaves the block moved.
    EXPECT_FALSE(lst.RobotSeqStillOk(second, 30, 0));
    EXPECT_EQ(second.back(), 100);
    EXPECT_EQ(second.blockboxes[0]->back(), 100);

    // Loaded later but standing on top of the earlier block: fine; below it: not.
    TBlockListFunctions stack;
    AddBlock(stack, 0, 0, 0, 100, 100, 100);
    TBlockData& upper = AddBlock(stack, 0, 0, 100, 100, 100, 100);
    EXPECT_TRUE(stack.RobotSeqStillOk(upper, 0, 0));
    std::swap(stack.blockList[0], stack.blockList[1]);
    EXPECT_FALSE(stack.RobotSeqStillOk(upper, 0, 0));
}

TEST(BlockList, StillSupportingChecksTheBlocksStandingOnIt) {
    TBlockListFunctions lst;
    lst.fullHeight = 1000;
    TBlockData& base = AddBlock(lst, 0, 0, 0, 100, 100, 100);
    TBlockData& upper = AddBlock(lst, 0, 0, 100, 100, 100, 100);
    EXPECT_TRUE(lst.StillSupportingOk(base));
    EXPECT_TRUE(lst.StillSupportingOk(upper));  // nothing on it
    base.MoveBy(60, diBackFront);               // the upper block's back half hangs in the air
    EXPECT_FALSE(lst.StillSupportingOk(base));
    base.MoveBy(-50, diBackFront);
    EXPECT_TRUE(lst.StillSupportingOk(base));
}

TEST(BlockList, LostSpaceForTubeCorners) {
    TXMLContainer tube;
    tube.containerid = "TUBE";
    tube.depth = 200;
    tube.height = 500;
    const double r = 1.02 * 100;
    TXMLLostSpace ls;
    ls.nostacking = true;
    ls.depthcrd = 7;
    ASSERT_TRUE(TBlockListFunctions::GetLostSpaceForTube(tube, 0, ls));
    EXPECT_DOUBLE_EQ(ls.widthcrd, r);
    EXPECT_DOUBLE_EQ(ls.depth, 0);
    EXPECT_DOUBLE_EQ(ls.width, r);
    EXPECT_EQ(ls.depthcrd, 0);
    EXPECT_EQ(ls.heightcrd, 0);
    EXPECT_EQ(ls.height, 500);
    EXPECT_EQ(ls.containerid, "TUBE");
    EXPECT_FALSE(ls.nostacking);

    ASSERT_TRUE(TBlockListFunctions::GetLostSpaceForTube(tube, 85, ls));
    EXPECT_NEAR(ls.widthcrd, 2 * r, 0.01 * r);
    EXPECT_NEAR(ls.widthcrd + ls.width, 2 * r, 1e-9);
    EXPECT_NEAR(ls.depth, r - r * std::cos(85 * std::numbers::pi / 180), 1e-9);
}

}  // namespace
}  // namespace trv
