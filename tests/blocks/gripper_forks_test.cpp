#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gripper_plan_fixture.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;
using gripperfix::AddPickup;
using gripperfix::Prepare;
using gripperfix::Watchdog;

// x of the forks and which of them carry which block (nullptr for none).
std::vector<double> Xs(const std::vector<TForkInfo>& forks) {
    std::vector<double> xs;
    for (const TForkInfo& f : forks) xs.push_back(f.pos.x);
    return xs;
}

int ForksOf(const std::vector<TForkInfo>& forks, const TBlockData* b) {
    int n = 0;
    for (const TForkInfo& f : forks) n += f.block == b ? 1 : 0;
    return n;
}

// ---- conveyor against the loading direction ----

// A single fork goes to the grid position nearest the block's middle that keeps the side gaps;
// with room for neither candidate the upper one stays, even past the block's edge.
TEST(GripperReverseForks, SingleForkGridChoice) {
    struct Case {
        const char* name;
        double width;
        double fork;
    };
    const Case cases[] = {
        {"the middle on a grid position", 340, 170},
        {"the lower candidate is nearer", 300, 135},
        {"too narrow for either: the upper stays", 150, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tGripperFunctions p;
        Prepare(p, false);
        TBlockData& b = AddBlock(p, 0, 0, 0, 300, c.width, 200);
        TPickupInfo& pu = AddPickup(p, 0, -1, {&b});
        p.SetForkCounts();
        p.PlaceForks(pu);
        EXPECT_EQ(b.numforks, 1);
        EXPECT_DOUBLE_EQ(b.fork1x, c.fork);
        EXPECT_DOUBLE_EQ(b.fork2x, 1250);
        // Across the width slot 0 is the block's; the others step down by a base and a gap.
        EXPECT_EQ(Xs(pu.forks), (std::vector<double>{c.fork, c.fork - 105, c.fork - 210, c.fork - 315}));
        EXPECT_EQ(pu.forks[0].block, &b);
        EXPECT_EQ(pu.forks[1].block, nullptr);
        EXPECT_DOUBLE_EQ(pu.forks[0].pos.y, 270);
        EXPECT_EQ(pu.xpos, 0);
    }
}

// Two blocks in a length row: at the pickup they are pushed together, at the drop the gap between
// them comes back.
TEST(GripperReverseForks, LeftFrontRowPushedTogetherAtThePickup) {
    for (double gap : {0.0, 50.0}) {
        SCOPED_TRACE(gap);
        tGripperFunctions p;
        Prepare(p, false);
        TBlockData& back = AddBlock(p, 0, 0, 0, 400, 300, 200);
        TBlockData& front = AddBlock(p, 400 + gap, 0, 0, 400, 300, 200);
        TPickupInfo& pu = AddPickup(p, 90, 1, {&front, &back});
        p.SetForkCounts();
        p.PlaceForks(pu);
        const TDropInfo& d = *pu.drops[0];
        // Each block needs a pair along the row; the row fills from the top slot down.
        EXPECT_EQ(Xs(pu.forks), (std::vector<double>{695, 485, 310, 100}));
        EXPECT_EQ(Xs(d.forks), (std::vector<double>{695 + gap, 485 + gap, 310, 100}));
        EXPECT_EQ(pu.forks[0].block, &front);
        EXPECT_EQ(pu.forks[3].block, &back);
        for (const TForkInfo& f : d.forks) EXPECT_DOUBLE_EQ(f.pos.y, 270);
        EXPECT_DOUBLE_EQ(d.robotCrd.x, 0);
        EXPECT_DOUBLE_EQ(d.robotCrd.y, 625);
        EXPECT_DOUBLE_EQ(d.robotCrd.z, 0);
    }
}

TEST(GripperReverseForks, DepthAndClamp) {
    {
        SCOPED_TRACE("a block deeper than the reach");
        tGripperFunctions p;
        Prepare(p, false);
        TBlockData& b = AddBlock(p, 0, 0, 0, 700, 300, 200);
        TPickupInfo& pu = AddPickup(p, 0, -1, {&b});
        p.SetForkCounts();
        p.PlaceForks(pu);
        EXPECT_DOUBLE_EQ(pu.forks[0].pos.y, 600);
        EXPECT_DOUBLE_EQ(pu.drops[0]->forks[0].pos.y, 600);
        EXPECT_DOUBLE_EQ(pu.drops[0]->robotCrd.y, 700);
    }
    {
        // Drop depths 270 and 170 under a 500 clamp: every loaded fork goes 330 deeper and the
        // reference point moves out by as much.
        SCOPED_TRACE("a clamp longer than the forks reach in");
        tGripperFunctions p;
        Prepare(p, false);
        p.gripper.clampLength = 500;
        TBlockData& deep = AddBlock(p, 0, 300, 0, 300, 300, 200);
        TBlockData& shallow = AddBlock(p, 100, 0, 0, 200, 300, 200);
        TPickupInfo& pu = AddPickup(p, 0, -1, {&deep, &shallow});
        p.SetForkCounts();
        p.PlaceForks(pu);
        const TDropInfo& d = *pu.drops[0];
        EXPECT_EQ(d.forks[0].block, &deep);
        EXPECT_DOUBLE_EQ(d.forks[0].pos.y, 600);
        EXPECT_EQ(d.forks[1].block, &shallow);
        EXPECT_DOUBLE_EQ(d.forks[1].pos.y, 500);
        EXPECT_DOUBLE_EQ(d.forks[2].pos.y, 0);
        EXPECT_DOUBLE_EQ(pu.forks[1].pos.y, 170);  // the pickup keeps its own depth
        EXPECT_DOUBLE_EQ(d.robotCrd.y, 300 + 330);
    }
}

TEST(GripperReverseForks, SetForkCounts) {
    tGripperFunctions p;
    Prepare(p, false);
    TBlockData& wide = AddBlock(p, 0, 0, 0, 300, 400, 200);
    TBlockData& along = AddBlock(p, 0, 400, 0, 300, 400, 200);
    TBlockData& heavy = AddBlock(p, 300, 0, 0, 300, 300, 200);
    heavy.weight = 20;
    AddPickup(p, 0, -1, {&wide});
    AddPickup(p, 90, 1, {&along});
    AddPickup(p, 90, -1, {&heavy});
    p.SetForkCounts();
    EXPECT_EQ(wide.numforks, 2);   // 400 across the row
    EXPECT_EQ(along.numforks, 1);  // 300 along it
    EXPECT_EQ(heavy.numforks, 2);
}

// The last fork's base must not reach below the frame's 0 end.
TEST(GripperReverseForks, SetPickupShift) {
    struct Case {
        const char* name;
        int32_t approach;
        int32_t orient;
        double baseWidth;
        double last;
        double xpos;
    };
    const Case cases[] = {
        {"left-front stays", 1, 90, 90, -145, 0},
        {"base at 0", -1, 0, 90, 45, 0},
        {"base below 0", -1, 0, 90, -145, -190},
        {"half a base rounds up", -1, 90, 91, 45, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tGripperFunctions p;
        Prepare(p, false);
        p.gripper.forkBaseWidth = c.baseWidth;
        TBlockData& b = AddBlock(p, 0, 0, 0, 300, 300, 200);
        TPickupInfo& pu = AddPickup(p, c.orient, c.approach, {&b});
        const std::vector<double> before{500, 400, 300, c.last};
        for (size_t i = 0; i < 4; ++i) pu.forks[i].pos.x = before[i];
        p.SetPickupShift();
        EXPECT_DOUBLE_EQ(pu.xpos, c.xpos);
        for (size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(pu.forks[i].pos.x, before[i] - c.xpos);
    }
}

TEST(GripperReverseForks, MirrorPlanInWidth) {
    for (uint8_t direction : {uint8_t(255), uint8_t(2)}) {
        SCOPED_TRACE(int(direction));
        tGripperFunctions p;
        Prepare(p, false);
        p.gripper.frontLoadDirection = direction;
        p.gripper.conveyorDirection = direction;
        TBlockData& b = AddBlock(p, 0, 100, 0, 300, 340, 200);
        TPickupInfo& pu = AddPickup(p, 0, -1, {&b});
        p.SetForkCounts();
        p.PlaceForks(pu);
        const std::vector<double> pickupX = Xs(pu.forks);
        const std::vector<double> dropX = Xs(pu.drops[0]->forks);
        const double robotX = pu.drops[0]->robotCrd.x;
        p.MirrorPlanInWidth();
        if (direction == 255) {
            EXPECT_DOUBLE_EQ(b.left(), 100);
            EXPECT_EQ(Xs(pu.forks), pickupX);
            continue;
        }
        EXPECT_DOUBLE_EQ(b.left(), 800 - 440);
        EXPECT_DOUBLE_EQ(pu.drops[0]->robotCrd.x, 800 - robotX);
        // Mirrored about the frame and in reverse order.
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(pu.forks[i].pos.x, 1250 - pickupX[3 - i]);
            EXPECT_DOUBLE_EQ(pu.drops[0]->forks[i].pos.x, 1250 - dropX[3 - i]);
        }
        EXPECT_EQ(pu.forks[3].block, &b);
    }
}

// ---- conveyor with the loading direction ----

// Two blocks across the width: touching, each single-fork choice leans half a pitch, upwards for
// the first block handled and downwards for the next.
TEST(GripperForwardForks, HalfPitchBonusForTouchingBlocks) {
    for (double gap : {0.0, 50.0}) {
        SCOPED_TRACE(gap);
        tGripperFunctions p;
        Prepare(p, true);
        TBlockData& first = AddBlock(p, 0, 0, 0, 300, 250, 200);
        TBlockData& second = AddBlock(p, 0, 250 + gap, 0, 300, 220, 200);
        TPickupInfo& pu = AddPickup(p, 0, -1, {&second, &first});
        int32_t counter = 0;
        p.PlaceForksForward(pu, counter);
        EXPECT_EQ(pu.drops[0]->allconnected, gap == 0);
        double xFirst = 0;
        double xSecond = 0;
        for (const TForkInfo& f : pu.forks) {
            if (f.block == &first) xFirst = f.pos.x;
            if (f.block == &second) xSecond = f.pos.x;
        }
        // Touching: 1150 and 870 on the grid; apart: 1115 and 905.
        EXPECT_DOUBLE_EQ(xFirst - xSecond, gap == 0 ? 280 : 210);
        EXPECT_EQ(counter, 2);
        EXPECT_EQ(first.conveyorseq, 1);  // numbered from the end handled first
        EXPECT_EQ(second.conveyorseq, 2);
    }
}

// A wide single-fork block at an end of the row takes a spare fork; the middle one never does.
TEST(GripperForwardForks, Test1SpareForkAtTheEnds) {
    struct Case {
        bool test1;
        int32_t numForks;
        int first, middle, last;
    };
    const Case cases[] = {{false, 5, 1, 1, 1}, {true, 4, 2, 1, 1}, {true, 5, 2, 1, 2}, {true, 6, 2, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.test1) + " " + std::to_string(c.numForks));
        tGripperFunctions p;
        Prepare(p, true, 1200, 900);
        p.gripper.test1 = c.test1;
        p.gripper.numForks = c.numForks;
        // The block at the left is handled first once the row is mirrored.
        TBlockData& first = AddBlock(p, 0, 0, 0, 300, 300, 200);
        TBlockData& middle = AddBlock(p, 0, 300, 0, 300, 300, 200);
        TBlockData& last = AddBlock(p, 0, 600, 0, 300, 300, 200);
        TPickupInfo& pu = AddPickup(p, 0, -1, {&last, &middle, &first});
        int32_t counter = 0;
        p.PlaceForksForward(pu, counter);
        EXPECT_EQ(ForksOf(pu.forks, &first), c.first);
        EXPECT_EQ(ForksOf(pu.forks, &middle), c.middle);
        EXPECT_EQ(ForksOf(pu.forks, &last), c.last);
        EXPECT_EQ(ForksOf(pu.drops[0]->forks, &first), c.first);
    }
}

// Two drop forks whose whole positions come closer than a base and a gap: the later moves by 1.
TEST(GripperForwardForks, CloseDropForksMoveByOne) {
    struct Case {
        double width;
        double pickupGap;
        double dropGap;
    };
    // A heavy block of 200 gets both forks at one grid position; one of 300 gets them 105 apart.
    for (const Case& c : {Case{200, 0, 1}, Case{300, 105, 105}}) {
        SCOPED_TRACE(c.width);
        tGripperFunctions p;
        Prepare(p, true);
        TBlockData& b = AddBlock(p, 0, 0, 0, 300, c.width, 200);
        b.weight = 20;
        TPickupInfo& pu = AddPickup(p, 0, -1, {&b});
        int32_t counter = 0;
        p.PlaceForksForward(pu, counter);
        std::vector<double> up, down;
        for (size_t i = 0; i < 4; ++i) {
            if (pu.forks[i].block == &b) up.push_back(pu.forks[i].pos.x);
            if (pu.drops[0]->forks[i].block == &b) down.push_back(pu.drops[0]->forks[i].pos.x);
        }
        ASSERT_EQ(up.size(), 2u);
        ASSERT_EQ(down.size(), 2u);
        // The pair's second fork is the lower one, in the next slot.
        EXPECT_DOUBLE_EQ(up[0] - up[1], c.pickupGap);
        EXPECT_DOUBLE_EQ(down[0] - down[1], c.dropGap);
    }
}

// Only front-left and left-back rows close up towards the top slots.
TEST(GripperForwardForks, LeftFrontRowIsNotCompacted) {
    struct Case {
        const char* name;
        int32_t orient, approach;
        size_t slot;
        bool shifted;
    };
    const Case cases[] = {
        {"left-front", 90, 1, 0, false},
        {"left-back", 90, -1, 3, true},
        {"front-left", 0, -1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tGripperFunctions p;
        Prepare(p, true);
        TBlockData& b = AddBlock(p, 0, 0, 0, 300, 300, 200);
        TPickupInfo& pu = AddPickup(p, c.orient, c.approach, {&b});
        int32_t counter = 0;
        p.PlaceForksForward(pu, counter);
        EXPECT_EQ(pu.forks[c.slot].block, &b);
        EXPECT_EQ(pu.drops[0]->forks[c.slot].block, &b);
        EXPECT_EQ(ForksOf(pu.forks, &b), 1);
        EXPECT_EQ(ForksOf(pu.drops[0]->forks, &b), 1);
        EXPECT_EQ(pu.xpos != 0, c.shifted);
        EXPECT_EQ(b.pickup, 0);
        EXPECT_EQ(b.drop, 0);
        EXPECT_EQ(b.conveyorseq, 1);
    }
}

// With no depth left to insert the forks (the frame clearance takes the whole reach) every fork
// stands at depth 0: the row has no loaded fork to close up, and stays as placed.
TEST(GripperForwardForks, NoForkUnderABlockLeavesTheRowAsPlaced) {
    tGripperFunctions p;
    Prepare(p, true);
    p.gripper.frameClearance = p.gripper.maxReach;
    TBlockData& b = AddBlock(p, 0, 0, 0, 300, 300, 200);
    bool ok = false;
    {
        Watchdog guard;
        p.FindPickups(ok);
    }
    EXPECT_TRUE(ok);
    ASSERT_EQ(p.pickupList.size(), 1u);
    const TPickupInfo& pu = *p.pickupList[0];
    EXPECT_EQ(pu.drops[0]->View(), vwFrontLeft);
    EXPECT_EQ(pu.xpos, 0);
    EXPECT_EQ(pu.forks[0].block, &b);
    EXPECT_EQ(pu.drops[0]->forks[0].block, &b);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(pu.forks[i].block, nullptr);
}

TEST(GripperForwardForks, MarkSingleBlockPickups) {
    tGripperFunctions p;
    Prepare(p, true);
    TBlockData& alone = AddBlock(p, 0, 0, 0, 300, 300, 200);
    TBlockData& a = AddBlock(p, 300, 0, 0, 300, 300, 200);
    TBlockData& b = AddBlock(p, 300, 300, 0, 300, 300, 200);
    AddPickup(p, 0, -1, {&alone});
    AddPickup(p, 0, -1, {&b, &a});
    p.MarkSingleBlockPickups();
    EXPECT_TRUE(alone.markedfordelete);
    EXPECT_FALSE(a.markedfordelete);
    EXPECT_FALSE(b.markedfordelete);
}

}  // namespace
}  // namespace trv
