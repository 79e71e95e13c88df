#include <gtest/gtest.h>

#include "block_fixture.hpp"
#include "blocks/block_combine_functions.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;

class Recombination : public ::testing::Test {
protected:
    // One unit of 100 x 50 x 40 of product "P".
    TBlockData& Unit(double back, double left, double bottom, const char* id = "P") {
        TBlockData& b = AddBlock(lst, back, left, bottom, 100, 50, 40);
        b.id = id;
        b.weight = 10;
        return b;
    }

    TBlockCombineFunctions lst;
};

// Loading from the back: single units join across the width, then whole blocks stack, then whole
// blocks join along the length up to maxreach.
TEST_F(Recombination, NeighboursJoinAcrossThenUpThenAlong) {
    lst.setting.maxreach = 250;
    for (double back : {0.0, 100.0, 200.0})
        for (double bottom : {0.0, 40.0})
            for (double left : {50.0, 0.0}) Unit(back, left, bottom);
    lst.RecreateBlocksInList(false);

    ASSERT_EQ(lst.blockList.size(), 2u);
    const TBlockData& a = *lst.blockList[0];
    const TBlockData& b = *lst.blockList[1];
    EXPECT_EQ(a.back(), 0);
    EXPECT_EQ(a.length, 200);  // a third length would pass maxreach
    EXPECT_EQ(a.width, 100);
    EXPECT_EQ(a.height, 80);
    EXPECT_EQ(a.numdeep, 2);
    EXPECT_EQ(a.numwide, 2);
    EXPECT_EQ(a.numhigh, 2);
    EXPECT_EQ(a.weight, 80);
    EXPECT_EQ(a.quantity, 8);
    EXPECT_EQ(b.back(), 200);
    EXPECT_EQ(b.NumUnits(), 4);
    // The top areas of the merged block are those of its top units, standing on its bottom.
    ASSERT_EQ(a.blockboxes.size(), 4u);
    for (const auto& sb : a.blockboxes) {
        EXPECT_EQ(sb->bottom(), 0);
        EXPECT_EQ(sb->top(), 80);
    }
}

TEST_F(Recombination, OnlyLikeBlocksJoin) {
    struct Case {
        const char* name;
        void (*change)(TBlockData&);
        size_t expectedBlocks;
    };
    const Case cases[] = {
        {"like units", [](TBlockData&) {}, 1},
        {"another product", [](TBlockData& b) { b.id = "Q"; }, 2},
        {"another zone", [](TBlockData& b) { b.zoneix = 1; }, 2},
        {"another orientation", [](TBlockData& b) { b.orientation = 2; }, 2},
        {"another height", [](TBlockData& b) { b.height = 30; }, 2},
        {"a gap", [](TBlockData& b) { b.MoveBy(0.1, diLeftRight); }, 2},
        {"a gap within the tolerance", [](TBlockData& b) { b.MoveBy(0.000001, diLeftRight); }, 1},
    };
    for (const Case& c : cases) {
        lst.blockList.clear();
        Unit(0, 0, 0);
        c.change(Unit(0, 50, 0));
        lst.RecreateBlocksInList(false);
        EXPECT_EQ(lst.blockList.size(), c.expectedBlocks) << c.name;
    }
}

TEST_F(Recombination, RollsAndBundles) {
    // Loading bottom to top, single units join along the length, which rolls never do.
    lst.bottomToTopLoading = true;
    for (bool roll : {false, true}) {
        lst.blockList.clear();
        Unit(0, 0, 0).kind = roll ? ptRoll : ptBox;
        Unit(100, 0, 0).kind = roll ? ptRoll : ptBox;
        lst.RecreateBlocksInList(false);
        EXPECT_EQ(lst.blockList.size(), roll ? 2u : 1u) << "roll " << roll;
    }

    // A bundle of 2 joins across the width only in orientations 4 and 5, and no further than 2.
    lst.bottomToTopLoading = false;
    for (int32_t orientation : {1, 4}) {
        lst.blockList.clear();
        for (double left : {0.0, 50.0, 100.0}) {
            TBlockData& b = Unit(0, left, 0);
            b.bundlequantity = 2;
            b.orientation = orientation;
        }
        lst.RecreateBlocksInList(false);
        EXPECT_EQ(lst.blockList.size(), orientation == 4 ? 2u : 3u) << "orientation " << orientation;
        if (orientation == 4) {
            EXPECT_EQ(lst.blockList[0]->numwide, 2);
        }
    }
}

TEST_F(Recombination, SameFootprintStacksAreExact) {
    for (double shift : {0.0, 0.000001}) {
        lst.blockList.clear();
        Unit(0, 0, 0);
        Unit(shift, 0, 40);
        Unit(0, 0, 80);
        lst.RecreateBlocksInList(true);
        if (shift == 0.0) {
            ASSERT_EQ(lst.blockList.size(), 1u);
            EXPECT_EQ(lst.blockList[0]->numhigh, 3);
            EXPECT_EQ(lst.blockList[0]->height, 120);
        } else {
            EXPECT_EQ(lst.blockList.size(), 3u) << "a stack with a block off by " << shift;
        }
    }
}

TEST_F(Recombination, SortOrdersByZoneBatchSupportAndDirection) {
    TBlockData& late = Unit(0, 0, 0, "A");
    late.batch = 2;
    TBlockData& front = Unit(500, 0, 0, "B");
    TBlockData& top = Unit(200, 0, 40, "C");
    TBlockData& carrier = Unit(200, 0, 0, "D");
    TBlockData& zoned = Unit(0, 300, 0, "E");
    zoned.zoneix = 3;
    lst.RecreateBlocksInList(false);
    ASSERT_EQ(lst.blockList.size(), 5u);
    const TBlockData* expected[] = {&carrier, &top, &front, &late, &zoned};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lst.blockList[i].get(), expected[i]) << i;

    // A first block with a load direction sorts the other way round.
    lst.blockList.clear();
    TBlockData& b1 = Unit(0, 0, 0, "A");
    TBlockData& b2 = Unit(200, 0, 0, "B");
    TBlockData& b3 = Unit(400, 0, 0, "C");
    b1.loaddirection = -1;
    lst.RecreateBlocksInList(false);
    EXPECT_EQ(lst.blockList[0].get(), &b3);
    EXPECT_EQ(lst.blockList[1].get(), &b2);
    EXPECT_EQ(lst.blockList[2].get(), &b1);
}

}  // namespace
}  // namespace trv
