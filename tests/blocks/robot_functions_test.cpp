#include "blocks/robot_functions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_fixture.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;

TBlockData& Named(tRobotFunctions& lst, const char* id, double back, double left, double bottom,
                  double l = 10, double w = 10, double h = 10, int32_t batch = 1) {
    TBlockData& b = AddBlock(lst, back, left, bottom, l, w, h);
    b.id = id;
    b.batch = batch;
    return b;
}

std::string Order(const tRobotFunctions& lst) {
    std::string s;
    for (const auto& b : lst.blockList) s += b->id;
    return s;
}

TEST(RobotSequence, EmptyListIsFine) {
    tRobotFunctions lst;
    EXPECT_TRUE(lst.SequenceOneRobotOk(-1));
}

TEST(RobotSequence, BackToFrontAndBottomToTop) {
    struct Case {
        bool frontFirst;  // the front block starts first in the list
        bool stacked;     // the second block stands on the first instead of in front of it
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        tRobotFunctions lst;
        const double back2 = c.stacked ? 0 : 10;
        const double bottom2 = c.stacked ? 10 : 0;
        if (c.frontFirst) Named(lst, "B", back2, 0, bottom2);
        Named(lst, "A", 0, 0, 0);
        if (!c.frontFirst) Named(lst, "B", back2, 0, bottom2);
        lst.maxHcoordDiff = 100;
        EXPECT_TRUE(lst.SequenceOneRobotOk(-1)) << c.frontFirst << c.stacked;
        EXPECT_EQ(Order(lst), "AB") << c.frontFirst << c.stacked;
        const TBlockData& a = *lst.blockList[0];
        EXPECT_EQ(a.frontspace, c.stacked ? 9999999.0 : 0.0);
    }
}

// The free length in front of a block is the nearest gap to a block ahead of it. A touching block
// ends the search only when it is nearer than what was found before.
TEST(RobotSequence, FrontSpaceIsTheNearestGapAhead) {
    struct Case {
        std::vector<double> backsAhead;  // in list order, behind the block "A" (front at 10)
        double frontspace;
    };
    const Case cases[] = {
        {{}, 9999999.0},
        {{25, 12, 18}, 2},
        {{10, 5e-6 + 10, 9.999992}, 0},
        // 8e-6 touches but is not nearer than 1.5e-5 within the tolerance: the search goes on.
        {{10 + 1.5e-5, 10 + 8e-6, 10 - 5e-6}, -5e-6},
    };
    for (const Case& c : cases) {
        tRobotFunctions lst;
        Named(lst, "A", 0, 0, 0);
        for (double back : c.backsAhead) Named(lst, "C", back, 0, 0);
        lst.maxHcoordDiff = 100;
        lst.SequenceZone(-1);
        for (const auto& b : lst.blockList) {
            if (b->id == "A") {
                EXPECT_NEAR(b->frontspace, c.frontspace, 1e-9) << c.backsAhead.size();
            }
        }
    }
}

TEST(RobotSequence, FixedBlocksKeepTheirOrder) {
    tRobotFunctions lst;
    Named(lst, "B", 10, 0, 0, 10, 10, 10, 2).fixed = true;
    Named(lst, "A", 0, 0, 0, 10, 10, 10, 1).fixed = true;
    EXPECT_TRUE(lst.SequenceZone(-1));
    EXPECT_EQ(Order(lst), "BA");
    EXPECT_FALSE(lst.SequenceOneRobotOk(-1));  // batch 1 after batch 2 with no staging position
    lst.numstagingpositions = 1;
    EXPECT_TRUE(lst.SequenceOneRobotOk(-1));
}

TEST(RobotSequence, StagingPositions) {
    struct Case {
        int32_t positions;
        bool ok;
    };
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        tRobotFunctions lst;
        for (int32_t batch : {2, 1, 1}) Named(lst, "X", 0, 0, 0, 10, 10, 10, batch);
        lst.numstagingpositions = c.positions;
        EXPECT_EQ(lst.StagingOk(), c.ok) << c.positions;
    }
}

// Without staging positions the last batch goes last, as far as the geometry allows.
TEST(RobotSequence, BatchesInOrder) {
    for (const bool laterBatchInFront : {true, false}) {
        tRobotFunctions lst;
        Named(lst, "A", laterBatchInFront ? 10 : 0, 0, 0, 10, 10, 10, 2);
        Named(lst, "B", laterBatchInFront ? 0 : 10, 0, 0, 10, 10, 10, 1);
        lst.maxHcoordDiff = 100;
        EXPECT_EQ(lst.SequenceOneRobotOk(-1), laterBatchInFront);
        if (laterBatchInFront) {
            EXPECT_EQ(Order(lst), "BA");
        }
    }
}

// A block placed last may not lie too far below the highest block still to be placed, however well
// it scores otherwise.
TEST(RobotSequence, TooLowForTheLastPlace) {
    struct Case {
        double maxHcoordDiff;
        const char* order;
    };
    for (const Case c : {Case{0, "LXT"}, Case{10, "LTX"}}) {
        tRobotFunctions lst;
        Named(lst, "L", 0, 0, 0, 10, 10, 5);
        Named(lst, "T", 0, 0, 5, 10, 10, 5);      // on L
        Named(lst, "X", 200, 990, 0, 10, 10, 5);  // far to the front and right, on the floor
        lst.maxHcoordDiff = c.maxHcoordDiff;
        lst.FindCenterAndTop(2, -1);
        EXPECT_EQ(lst.curTopHCoord, 5);
        EXPECT_EQ(lst.curCenter, 500);
        EXPECT_EQ(lst.TooLow(*lst.blockList[2]), c.maxHcoordDiff < 5);
        EXPECT_TRUE(lst.SequenceOneRobotOk(-1));
        EXPECT_EQ(Order(lst), c.order) << c.maxHcoordDiff;
    }
}

TEST(RobotSequence, PlacePriority) {
    tRobotFunctions lst;
    TBlockData& b = Named(lst, "A", 10, 20, 5, 10, 10, 10);
    lst.curCenter = 50;
    // -0.2 x 10 - 6 x 5 + 2 x 50 - 30, and the centre line as penalty since 30 <= 50.
    EXPECT_DOUBLE_EQ(lst.PlacePriority(b), -2 - 30 + 100 - 30 + 50);
    lst.curCenter = 10;
    EXPECT_DOUBLE_EQ(lst.PlacePriority(b), -2 - 30 + 20 - 30);
    lst.features.Include(ftrNisprel);
    EXPECT_DOUBLE_EQ(lst.PlacePriority(b), -20 - 125);
}

// With the products kept together, the first candidate that cannot go last ends the search.
TEST(RobotSequence, ProductTogetherEndsTheScan) {
    for (const bool together : {false, true}) {
        tRobotFunctions lst;
        Named(lst, "B", 10, 0, 0);
        Named(lst, "A", 0, 0, 0);  // last in the list, but B in front of it stands in its way
        lst.maxHcoordDiff = 100;
        lst.setting.loadproducttogether = together;
        EXPECT_EQ(lst.SequenceOneRobotOk(-1), !together);
        EXPECT_EQ(Order(lst), together ? "BA" : "AB");
    }
}

// A nested unit sinks into the one below: it counts as standing on it, not in its way.
TEST(RobotSequence, NestingDropRaisesTheBlock) {
    tRobotFunctions lst;
    TBlockData& low = Named(lst, "L", 0, 0, 0, 10, 10, 10);
    TBlockData& top = Named(lst, "T", 0, 0, 8, 10, 10, 10);
    top.nestingdrop = 2;
    EXPECT_TRUE(lst.CanGoLast(top, 1, -1));
    EXPECT_EQ(top.bottom(), 8);
    EXPECT_FALSE(lst.CanGoLast(low, 1, -1));
    top.nestingdrop = 1;
    EXPECT_FALSE(lst.CanGoLast(top, 1, -1));
}

}  // namespace
}  // namespace trv
