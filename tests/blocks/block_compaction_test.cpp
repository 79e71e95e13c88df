#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "block_fixture.hpp"
#include "blocks/block_move_functions.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;

// Reaches the gap measures.
class TMoveProbe : public TBlockMoveFunctions {
public:
    using TBlockMoveFunctions::GapBehind;
    using TBlockMoveFunctions::GapLeft;
    using TBlockMoveFunctions::RoomInFront;
    using TBlockMoveFunctions::RoomToRight;
};

bool AnyOverlap(const TBlockListFunctions& lst) {
    for (size_t i = 0; i < lst.blockList.size(); ++i)
        for (size_t j = i + 1; j < lst.blockList.size(); ++j)
            if (lst.blockList[i]->Overlaps3DSpace(*lst.blockList[j])) return true;
    return false;
}

TEST(GapMeasures, NearestNeighbourOfTheSameLayerOnly) {
    TMoveProbe lst;
    TBlockData& x = AddBlock(lst, 50, 50, 0, 10, 10, 10);
    AddBlock(lst, 20, 50, 0, 10, 10, 10);             // behind, front 30: gap 20
    AddBlock(lst, 35, 52, 0, 10, 4, 10);              // behind, front 45: gap 5
    AddBlock(lst, 42, 0, 0, 5, 10, 10);               // behind but beside it across the width
    AddBlock(lst, 46, 50, 0, 2, 10, 10).layerix = 2;  // another layer
    EXPECT_DOUBLE_EQ(lst.GapBehind(x), 5);
    EXPECT_EQ(lst.GapLeft(x), std::numeric_limits<double>::max());

    AddBlock(lst, 50, 30, 0, 10, 12, 10);  // left, right side at 42
    EXPECT_DOUBLE_EQ(lst.GapLeft(x), 8);

    TBlockData& wall = AddBlock(lst, 3e-6, 200, 0, 10, 10, 10);
    EXPECT_EQ(lst.GapBehind(wall), 3e-6);  // at the back wall: its back itself
    wall.SetLeft(4e-6);
    EXPECT_EQ(lst.GapLeft(wall), 0);  // at the left wall: 0
}

// In front, anything at all blocks the room; on the right only the nearest block bounds it.
TEST(GapMeasures, RoomInFrontAndToTheRight) {
    TMoveProbe lst;
    TBlockData& x = AddBlock(lst, 0, 0, 0, 10, 10, 10);
    bool free = false;
    EXPECT_DOUBLE_EQ(lst.RoomInFront(x, 100, free), 90);
    EXPECT_TRUE(free);
    EXPECT_DOUBLE_EQ(lst.RoomToRight(x, 100, free), 90);
    EXPECT_TRUE(free);

    AddBlock(lst, 60, 0, 0, 10, 10, 10);
    AddBlock(lst, 0, 40, 0, 10, 10, 10);
    AddBlock(lst, 0, 25, 0, 10, 10, 10);
    EXPECT_EQ(lst.RoomInFront(x, 100, free), 0);
    EXPECT_FALSE(free);
    EXPECT_DOUBLE_EQ(lst.RoomToRight(x, 100, free), 15);
    EXPECT_FALSE(free);
    EXPECT_EQ(lst.RoomToRight(x, 10, free), 0);  // already at the limit
    EXPECT_TRUE(free);
}

TEST(CompactCompletely, StepsOfAtMostOneTenth) {
    struct Case {
        double gap;
        double expectedLeft;
    };
    // 0.15 takes one step to 0.05; exactly 0.1 takes none.
    for (const Case c : {Case{0.15, 10.05}, Case{0.1, 10.1}}) {
        TBlockMoveFunctions lst;
        AddBlock(lst, 0, 0, 0, 10, 10, 10);
        TBlockData& b = AddBlock(lst, 0, 10 + c.gap, 0, 10, 10, 10);
        lst.CompactBlocks(false, false, true);
        EXPECT_NEAR(b.left(), c.expectedLeft, 1e-9) << c.gap;
    }
}

// The front-most block of a row goes forward to the load's compacted front; the blocks behind it
// keep their compacted places, the gap left in front of them.
TEST(CompactCompletely, FrontMostBlockGoesToTheFrontLine) {
    TBlockMoveFunctions lst;
    TBlockData& a = AddBlock(lst, 0, 0, 0, 10, 10, 10);
    TBlockData& b = AddBlock(lst, 12, 0, 0, 10, 10, 10);
    TBlockData& c = AddBlock(lst, 30.05, 0, 0, 10, 10, 10);
    AddBlock(lst, 0, 10, 0, 50, 10, 10);  // the longest row: front 50
    lst.CompactBlocks(false, false, true);
    EXPECT_EQ(a.back(), 0);
    EXPECT_NEAR(b.back() - a.front(), 0.1, 1e-6);
    // Forward by steps of 0.1 from 30.15 would pass 50; the last step only reaches it.
    EXPECT_NEAR(c.front(), 50, 1e-9);
    EXPECT_LE(c.front(), 50 + 1e-12);
    EXPECT_FALSE(AnyOverlap(lst));
}

// Steps of a fixed 0.1 took a block past the wall and into its right neighbour.
TEST(CompactCompletely, NoStepPastTheWallOrIntoANeighbour) {
    {
        TBlockMoveFunctions lst;  // nothing behind or left of it, closer to the walls than a step
        TBlockData& b = AddBlock(lst, 0.05, 0.07, 0, 10, 10, 10);
        lst.CompactBlocks(false, false, true);
        EXPECT_EQ(b.back(), 0);
        EXPECT_EQ(b.left(), 0);
    }
    {
        TBlockMoveFunctions lst;
        TBlockData& w = AddBlock(lst, 0, 0, 0, 10, 10, 10);
        TBlockData& x = AddBlock(lst, 0, 10, 0, 10, 10, 10);
        TBlockData& y = AddBlock(lst, 0, 20.05, 0, 10, 10, 10);
        lst.CompactBlocks(false, false, true);
        EXPECT_EQ(w.left(), 0);
        // x had 0.05 of room on its right and none on its left: it closes up to y without entering it.
        EXPECT_NEAR(x.right(), y.left(), 1e-9);
        EXPECT_NEAR(y.left(), 20.05, 1e-9);
        EXPECT_FALSE(AnyOverlap(lst));
    }
}

TEST(CompactPlain, ShiftBothOuterColumnsShare) {
    TBlockMoveFunctions lst;
    AddBlock(lst, 0, 0, 0, 10, 10, 10);
    TBlockData& a2 = AddBlock(lst, 40, 0, 0, 20, 10, 10);  // left column: gap 30
    AddBlock(lst, 0, 20, 0, 10, 10, 10);
    TBlockData& c2 = AddBlock(lst, 30, 20, 0, 30, 10, 10);  // right column: gap 20
    lst.CompactBlocks(false, false, false);
    EXPECT_DOUBLE_EQ(c2.back(), 10);
    EXPECT_DOUBLE_EQ(a2.back(), 20);  // by 20 only; then the right column has no gap left
    // Sorted by left edge at the end: the order block-out numbers the blocks by.
    for (size_t i = 1; i < lst.blockList.size(); ++i)
        EXPECT_LE(lst.blockList[i - 1]->left(), lst.blockList[i]->left());
}

TEST(CompactPlain, OneColumnAndNoGap) {
    {
        TBlockMoveFunctions lst;  // both outer columns are the same column
        AddBlock(lst, 0, 0, 0, 10, 10, 10);
        TBlockData& b = AddBlock(lst, 15, 0, 0, 10, 10, 10);
        TBlockData& c = AddBlock(lst, 27, 0, 0, 10, 10, 10);
        lst.CompactBlocks(false, false, false);
        EXPECT_DOUBLE_EQ(b.back(), 10);
        EXPECT_DOUBLE_EQ(c.back(), 20);
    }
    {
        TBlockMoveFunctions lst;  // the right column is closed: nothing moves
        AddBlock(lst, 0, 0, 0, 10, 10, 10);
        TBlockData& a2 = AddBlock(lst, 40, 0, 0, 20, 10, 10);
        AddBlock(lst, 0, 20, 0, 10, 10, 10);
        AddBlock(lst, 10.0005, 20, 0, 50, 10, 10);
        lst.CompactBlocks(false, false, false);
        EXPECT_DOUBLE_EQ(a2.back(), 40);
    }
}

// A block with nothing of its layer behind it moved back by the whole shift and left the load
// space; it stops at the wall.
TEST(CompactPlain, NoBlockLeavesTheLoadSpace) {
    TBlockMoveFunctions lst;
    AddBlock(lst, 0, 0, 0, 10, 10, 10);
    TBlockData& a2 = AddBlock(lst, 40, 0, 0, 20, 10, 10);
    TBlockData& d = AddBlock(lst, 5, 10, 0, 10, 10, 10);  // middle column, nothing behind it
    AddBlock(lst, 0, 20, 0, 10, 10, 10);
    TBlockData& c2 = AddBlock(lst, 30, 20, 0, 30, 10, 10);
    lst.CompactBlocks(false, false, false);
    EXPECT_EQ(d.back(), 0);
    EXPECT_DOUBLE_EQ(a2.back(), 20);
    EXPECT_DOUBLE_EQ(c2.back(), 10);
    for (const auto& b : lst.blockList) {
        EXPECT_GE(b->back(), 0);
        EXPECT_GE(b->left(), 0);
    }
    EXPECT_FALSE(AnyOverlap(lst));
}

TBlockData& Unit(TBlockListFunctions& lst, const char* id, double back, double left, double bottom,
                 double l = 10, double w = 20) {
    TBlockData& b = AddBlock(lst, back, left, bottom, l, w, 10);
    b.id = id;
    return b;
}

TEST(FrequencySwap, MoreFrequentProductEndsLower) {
    TBlockMoveFunctions lst;
    Unit(lst, "B", 0, 0, 0);
    Unit(lst, "B", 0, 0, 10);
    for (int k = 0; k < 5; ++k) Unit(lst, "A", 0, 0, 20 + 10.0 * k);
    lst.blockList[3]->orientation = 2;
    EXPECT_GT(lst.SwapBlocksByFrequency(), 0);
    double highestA = 0, lowestB = 1e9;
    for (const auto& b : lst.blockList) {
        if (b->id == "A") highestA = std::max(highestA, b->bottom());
        if (b->id == "B") lowestB = std::min(lowestB, b->bottom());
    }
    EXPECT_EQ(highestA, 40);
    EXPECT_EQ(lowestB, 50);
    EXPECT_EQ(lst.blockList[3]->orientation, 1);  // the orientation goes with the place
    EXPECT_FALSE(AnyOverlap(lst));
}

TEST(FrequencySwap, DifferentSizesChangeNothing) {
    TBlockMoveFunctions lst;
    Unit(lst, "B", 0, 0, 0);
    Unit(lst, "A", 0, 0, 10, 10, 15);
    Unit(lst, "A", 0, 0, 20, 10, 15);
    EXPECT_EQ(lst.SwapBlocksByFrequency(), 0);
    EXPECT_EQ(lst.blockList[0]->bottom(), 0);
}

// A turned block taking the place of one of the other footprint kept its own size and overlapped
// its new neighbours. Turned blocks still let the step run; only like footprints change places.
TEST(FrequencySwap, TurnedBlocksKeepTheirPlaces) {
    TBlockMoveFunctions lst;
    TBlockData& b1 = Unit(lst, "B", 0, 0, 0, 20, 10);  // 20 x 10
    Unit(lst, "A", 0, 10, 0);                          // 10 x 20
    TBlockData& a2 = Unit(lst, "A", 0, 10, 10);
    Unit(lst, "A", 10, 10, 0);
    EXPECT_EQ(lst.SwapBlocksByFrequency(), 0);
    EXPECT_EQ(b1.bottom(), 0);
    EXPECT_EQ(a2.bottom(), 10);

    TBlockData& b2 = Unit(lst, "B", 30, 0, 0);  // one of A's footprint: that pair may change places
    EXPECT_EQ(lst.SwapBlocksByFrequency(), 1);
    EXPECT_EQ(b2.bottom(), 10);
    EXPECT_EQ(a2.bottom(), 0);
    EXPECT_EQ(a2.back(), 30);
    EXPECT_EQ(b1.bottom(), 0);
    EXPECT_FALSE(AnyOverlap(lst));
}

}  // namespace
}  // namespace trv
