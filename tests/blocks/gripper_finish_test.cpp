/*
 * Covers the last steps of gripper planning: moving a finished plan to the pallet origin, applying
 * the frame's clearance and spread, and printing the plan. The origin tests plan the same
 * four-block layer several times and compare value snapshots, with the plan for origin "xj" as the
 * baseline from which the expected coordinates are worked out. The remaining tests build a pickup
 * by hand and call ToPalletOrigin, ApplyFrameOffsets or PrintTheLot directly, so they do not
 * depend on what FindPickups decides.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gripper_plan_fixture.hpp"
#include "packing/fixture.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;
using gripperfix::AddNamed;
using gripperfix::AddPickup;
using gripperfix::Prepare;
using gripperfix::Watchdog;

constexpr double kLength = 1200;
constexpr double kWidth = 800;
constexpr double kD = 625;  // distToStop

struct TPlaced {
    double l, w, length, width;
};

// What the pallet origin changes: fork positions, reference points and dropped blocks.
struct TSnapshot {
    std::vector<std::vector<double>> pickupX, dropX;
    std::vector<TCoord3D> robot;
    std::map<std::string, TPlaced> blocks;
};

// Copies plain values, so the snapshot outlives the planner it was taken from. Each pickup must
// have at least one drop. Blocks are keyed by id because list positions need not match between
// plans; two blocks with the same id would overwrite each other.
TSnapshot Take(const tGripperFunctions& p) {
    TSnapshot s;
    for (const auto& pu : p.pickupList) {
        s.pickupX.emplace_back();
        for (const TForkInfo& f : pu->forks) s.pickupX.back().push_back(f.pos.x);
        s.dropX.emplace_back();
        for (const TForkInfo& f : pu->drops[0]->forks) s.dropX.back().push_back(f.pos.x);
        s.robot.push_back(pu->drops[0]->robotCrd);
    }
    for (const auto& b : p.blockList) s.blocks[b->id] = {b->crd.lcoord, b->crd.wcoord, b->length, b->width};
    return s;
}

// A single layer of four blocks in two pickups, planned with the given origin.
TSnapshot PlanWithOrigin(bool forward, const std::string& origin, bool hzv = false,
                         std::string* kept = nullptr) {
    tGripperFunctions p;
    Prepare(p, forward, kLength, kWidth);
    p.gripper.palletxyorigin = origin;
    if (hzv) p.features.Include(ftrHZV);
    AddNamed(p, "a", 0, 0, 0, 600, 450, 200);
    AddNamed(p, "b", 0, 450, 0, 600, 350, 200);
    AddNamed(p, "c", 600, 0, 0, 600, 450, 200);
    AddNamed(p, "d", 600, 450, 0, 600, 350, 200);
    bool ok = false;
    {
        // The inner scope ends the guard right after planning, so the checks that follow are not
        // under it.
        Watchdog guard;
        p.FindPickups(ok);
    }
    EXPECT_TRUE(ok);
    // Read back after planning, because FindPickups can replace the origin it was given.
    if (kept) *kept = p.gripper.palletxyorigin;
    return Take(p);
}

TEST(GripperFinish, PalletOrigins) {
    for (bool forward : {false, true}) {
        // Baseline: the expected values below are all derived from this plan, so "xj" itself is
        // not checked here.
        const TSnapshot own = PlanWithOrigin(forward, "xj");
        ASSERT_FALSE(own.robot.empty());
        for (const std::string origin : {"far-right", "close-left", "close-right", "centre"}) {
            SCOPED_TRACE(std::string(forward ? "forward " : "reverse ") + origin);
            const TSnapshot s = PlanWithOrigin(forward, origin);
            ASSERT_EQ(s.robot.size(), own.robot.size());
            // Reverse planning keeps its forks in the frame; every other origin centres them.
            // Forward planning centred them already.
            const double forkShift = forward ? 0 : -kD;
            for (size_t p = 0; p < s.robot.size(); ++p) {
                for (size_t i = 0; i < s.pickupX[p].size(); ++i) {
                    EXPECT_DOUBLE_EQ(s.pickupX[p][i], own.pickupX[p][i] + forkShift);
                    EXPECT_DOUBLE_EQ(s.dropX[p][i], own.dropX[p][i] + forkShift);
                }
                double x = own.robot[p].x;
                // In forward planning the other origins measure the reference point's y from the
                // opposite end of the pallet, so 200 becomes 1000. For "close-left" the second
                // flip below brings it back to 200. Block positions get no such flip.
                double y = forward ? kLength - own.robot[p].y : own.robot[p].y;
                if (origin == "far-right") x = kWidth - x;
                if (origin == "close-left") y = kLength - y;
                if (origin == "close-right") {
                    // The x mirrored in the width has to be saved before x is overwritten. Both
                    // axes are mirrored and then swapped: (300, 200) becomes (1000, 500).
                    const double mx = kWidth - x;
                    x = kLength - y;
                    y = mx;
                }
                EXPECT_DOUBLE_EQ(s.robot[p].x, x);
                EXPECT_DOUBLE_EQ(s.robot[p].y, y);
                EXPECT_DOUBLE_EQ(s.robot[p].z, own.robot[p].z);
            }
            for (const auto& [id, b] : own.blocks) {
                SCOPED_TRACE(id);
                TPlaced want = b;
                if (origin == "far-right") want.w = kWidth - (b.w + b.width);
                if (origin == "close-left") want.l = kLength - (b.l + b.length);
                // A quarter turn swaps length with width as well as the two coordinates. A 600 by
                // 450 block at 0, 0 ends up at length 350 and width 600, measuring 450 by 600.
                if (origin == "close-right")
                    want = {kWidth - (b.w + b.width), kLength - (b.l + b.length), b.width, b.length};
                const TPlaced& got = s.blocks.at(id);
                EXPECT_DOUBLE_EQ(got.l, want.l);
                EXPECT_DOUBLE_EQ(got.w, want.w);
                EXPECT_DOUBLE_EQ(got.length, want.length);
                EXPECT_DOUBLE_EQ(got.width, want.width);
            }
        }
    }
}

TEST(GripperFinish, HzvPlansCloseLeft) {
    for (bool forward : {false, true}) {
        SCOPED_TRACE(forward ? "forward" : "reverse");
        std::string kept;
        const TSnapshot closeLeft = PlanWithOrigin(forward, "close-left");
        // With ftrHZV on, "far-right" is planned as "close-left" and the gripper's own setting
        // changes with it. Both plans then run the same arithmetic, so exact equality is expected
        // below.
        const TSnapshot hzv = PlanWithOrigin(forward, "far-right", true, &kept);
        EXPECT_EQ(kept, "close-left");
        EXPECT_EQ(hzv.blocks.at("a").l, closeLeft.blocks.at("a").l);
        EXPECT_EQ(hzv.blocks.at("a").w, closeLeft.blocks.at("a").w);
        for (size_t p = 0; p < hzv.robot.size(); ++p) {
            EXPECT_EQ(hzv.robot[p].x, closeLeft.robot[p].x);
            EXPECT_EQ(hzv.robot[p].y, closeLeft.robot[p].y);
        }
        // Only the origin that remains matters here: "xj" is not replaced by the feature.
        PlanWithOrigin(forward, "xj", true, &kept);
        EXPECT_EQ(kept, "xj");
    }
}

TEST(GripperFinish, CloseRightTurnsASquareBlockAtTheOrigin) {
    tGripperFunctions p;
    Prepare(p, false, kLength, kWidth);
    p.gripper.palletxyorigin = "close-right";
    // With equal sides the swap of length and width leaves no trace, so the turn shows in the
    // position alone: 800 - 200 = 600 along the length and 1200 - 200 = 1000 across the width.
    TBlockData& b = AddBlock(p, 0, 0, 0, 200, 200, 100);
    AddPickup(p, 0, -1, {&b});
    p.ToPalletOrigin();
    EXPECT_DOUBLE_EQ(b.crd.lcoord, kWidth - 200);
    EXPECT_DOUBLE_EQ(b.crd.wcoord, kLength - 200);
}

TEST(GripperFinish, ApplyFrameOffsets) {
    struct Case {
        const char* name;
        bool forward;
        int32_t orient, approach;
        double clearance, spread;
        TCoord3D robot;  // from (100, 200, 0)
        double dropShift;
    };
    // Half the spread beyond 1250 is the shift: (1300 - 1250) / 2 = 25. Front-left takes it in x
    // and the clearance in y; the two left views take them the other way round. For the left views
    // the sign also turns with the conveyor direction. The drop forks move by the same 25 in the
    // opposite sense, so reference point and fork shift cancel out.
    const Case cases[] = {
        {"defaults, front-left", false, 0, -1, 0, 1250, {100, 200, 0}, 0},
        {"defaults, left-front", true, 90, 1, 0, 1250, {100, 200, 0}, 0},
        {"defaults, left-back", false, 90, -1, 0, 1250, {100, 200, 0}, 0},
        {"front-left", false, 0, -1, 10, 1300, {75, 210, 0}, 25},
        {"left-back, reverse", false, 90, -1, 10, 1300, {90, 175, 0}, 25},
        {"left-back, forward", true, 90, -1, 10, 1300, {90, 225, 0}, -25},
        {"left-front, reverse", false, 90, 1, 10, 1300, {90, 225, 0}, -25},
        {"left-front, forward", true, 90, 1, 10, 1300, {90, 175, 0}, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tGripperFunctions p;
        Prepare(p, c.forward);
        p.gripper.frameClearance = c.clearance;
        p.gripper.maxSpread = c.spread;
        TBlockData& b = AddBlock(p, 0, 0, 0, 300, 300, 200);
        TPickupInfo& pu = AddPickup(p, c.orient, c.approach, {&b});
        TDropInfo& d = *pu.drops[0];
        d.robotCrd = {100, 200, 0};
        // Pickup and drop start with identical forks, so a difference afterwards comes from the
        // call. Only fork 0 carries a block and gets the clearance in depth, while the sideways
        // shift reaches every drop fork, loaded or not, and leaves the pickup forks alone.
        for (auto* forks : {&pu.forks, &d.forks}) {
            (*forks)[0].block = &b;
            (*forks)[0].pos = {300, 50, 0};
            (*forks)[1].pos = {200, 0, 0};
        }
        p.ApplyFrameOffsets();
        EXPECT_DOUBLE_EQ(d.robotCrd.x, c.robot.x);
        EXPECT_DOUBLE_EQ(d.robotCrd.y, c.robot.y);
        EXPECT_DOUBLE_EQ(pu.forks[0].pos.y, 50 + c.clearance);
        EXPECT_DOUBLE_EQ(d.forks[0].pos.y, 50 + c.clearance);
        EXPECT_DOUBLE_EQ(d.forks[1].pos.y, 0);  // carries nothing
        EXPECT_DOUBLE_EQ(pu.forks[0].pos.x, 300);
        EXPECT_DOUBLE_EQ(d.forks[0].pos.x, 300 + c.dropShift);
        EXPECT_DOUBLE_EQ(d.forks[1].pos.x, 200 + c.dropShift);
    }
}

TEST(GripperFinish, PrintTheLot) {
    tGripperFunctions p;
    Prepare(p, false);
    auto trace = std::make_shared<fixture::TraceLines>();
    p.CS = trace;
    TBlockData& b = AddBlock(p, 100, 50, 0, 300, 200, 150);
    b.id = "P1";
    TPickupInfo& pu = AddPickup(p, 0, -1, {&b});
    pu.xpos = 12.345;
    pu.forks[0].block = &b;
    pu.forks[0].pos = {170, 270, 0};
    pu.drops[0]->robotCrd = {1.5, 2.25, 3};
    p.PrintTheLot("intro", nullptr);
    // The trace shows a block's address as a decimal number, which differs from run to run, so the
    // expected text is built here. A fork without a block prints 0 and an empty id.
    const std::string self = std::to_string(reinterpret_cast<uintptr_t>(&b));
    // Numbers are printed with two decimals. The third group of the last line is the block's
    // middle: 100 + 300 / 2 = 250, 50 + 200 / 2 = 150 and 0 + 150 / 2 = 75.
    const std::vector<std::string> want = {
        "intro",
        "=== pu -- 0 ===== 12.35",
        "pu 0 - fork 0 | 170.00 270.00 | " + self + " | P1",
        "pu 0 - fork 1 | 0.00 0.00 | 0 | ",
        "pu 0 - fork 2 | 0.00 0.00 | 0 | ",
        "pu 0 - fork 3 | 0.00 0.00 | 0 | ",
        "=== pu -- 0 === dr -- 0 | 0 | 1.50 2.25 3.00",
        "pu 0 - dr 0 - fork 0 | 0.00 0.00 0.00",
        "pu 0 - dr 0 - fork 1 | 0.00 0.00 0.00",
        "pu 0 - dr 0 - fork 2 | 0.00 0.00 0.00",
        "pu 0 - dr 0 - fork 3 | 0.00 0.00 0.00",
        "=== pu -- 0 === dr -- 0 === bl 0 | 100.00 50.00 0.00 | 300.00 200.00 150.00 | " + self + " | P1",
        "=== block 0 | 300.00 200.00 150.00 | 100.00 50.00 0.00 | 250.00 150.00 75.00 | P1",
    };
    EXPECT_EQ(trace->lines, want);

    // Only the pickup asked for, but every block.
    AddPickup(p, 0, -1, {});
    trace->lines.clear();
    p.PrintTheLot("", p.pickupList[1].get());
    EXPECT_EQ(trace->Count("=== pu -- 0"), 0);
    // One line for the pickup and one for its drop. A block in the drop would add another line
    // with the same start, but this pickup has none.
    EXPECT_EQ(trace->Count("=== pu -- 1"), 2);
    EXPECT_EQ(trace->Count("=== block"), 1);
}

}  // namespace
}  // namespace trv
