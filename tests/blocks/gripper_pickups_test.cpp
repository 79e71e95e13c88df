#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "gripper_plan_fixture.hpp"

namespace trv {
namespace {

using gripperfix::AddNamed;
using gripperfix::Named;
using gripperfix::Prepare;
using gripperfix::Watchdog;

// What one planning did, in terms a test can compare.
struct TOutcome {
    bool success = false;
    size_t pickups = 0;
};

TOutcome Plan(tGripperFunctions& p) {
    Watchdog guard;
    TOutcome o;
    p.FindPickups(o.success);
    o.pickups = p.pickupList.size();
    return o;
}

const TDropInfo& FirstDrop(const tGripperFunctions& p, size_t pickup) {
    return *p.pickupList.at(pickup)->drops.at(0);
}

enum TModes { kReverse = 1, kForward = 2, kBoth = 3 };

TEST(GripperPickups, Formation) {
    struct Case {
        const char* name;
        TModes modes;
        std::function<void(tGripperFunctions&)> setup;
        std::function<void(const tGripperFunctions&, const TOutcome&, bool forward)> check;
    };
    const Case cases[] = {
        {"unequal directions plan nothing and leave the list as it was", kReverse,
         [](tGripperFunctions& p) {
             p.gripper.frontLoadDirection = 255;
             p.gripper.conveyorDirection = 1;
             AddNamed(p, "low", 0, 0, 0, 300, 300, 200);
             AddNamed(p, "high", 0, 0, 200, 300, 300, 200);
         },
         [](const tGripperFunctions& p, const TOutcome& o, bool) {
             EXPECT_FALSE(o.success);
             EXPECT_EQ(o.pickups, 0u);
             EXPECT_EQ(p.blockList[0]->id, "low");  // not even sorted
             EXPECT_EQ(p.blockList[0]->pickup, -1);
             EXPECT_EQ(p.gripper.maxReach, 600);
         }},
        {"one block", kBoth, [](tGripperFunctions& p) { AddNamed(p, "a", 0, 0, 0, 300, 300, 200); },
         [](const tGripperFunctions& p, const TOutcome& o, bool forward) {
             EXPECT_TRUE(o.success);
             ASSERT_EQ(o.pickups, 1u);
             EXPECT_EQ(p.pickupList[0]->drops.size(), 1u);
             const TBlockData& a = Named(p, "a");
             EXPECT_EQ(a.pickup, 0);
             EXPECT_EQ(a.batch, forward ? 1 : 0);
             EXPECT_EQ(a.conveyorseq, forward ? 1 : 0);
             EXPECT_EQ(a.markedfordelete, forward);
         }},
        // Both blocks can be lifted first; "near" lies later in the list but nearer the
        // front-left corner. One fork per pickup keeps them apart.
        {"of two equal blocks the one nearer the front-left corner goes first", kBoth,
         [](tGripperFunctions& p) {
             p.gripper.numForks = 1;
             AddNamed(p, "far", 900, 700, 0, 300, 100, 200);
             AddNamed(p, "near", 300, 0, 0, 300, 100, 200);
         },
         [](const tGripperFunctions& p, const TOutcome& o, bool forward) {
             EXPECT_TRUE(o.success);
             EXPECT_EQ(o.pickups, 2u);
             EXPECT_EQ(Named(p, "near").batch, forward ? 1 : 0);
             EXPECT_EQ(Named(p, "far").batch, forward ? 2 : 1);
         }},
        // The block on top is too long for the spread; the one below sinks so deep into its
        // support that the approach counts as open, so only the block on top holds it back.
        {"a covered block is never first", kBoth,
         [](tGripperFunctions& p) {
             p.gripper.maxSpread = 300;
             AddNamed(p, "top", 0, 0, 100, 400, 400, 100);
             AddNamed(p, "below", 0, 0, 0, 250, 250, 100).nestingdrop = 300;
         },
         [](const tGripperFunctions& p, const TOutcome& o, bool) {
             EXPECT_FALSE(o.success);
             EXPECT_EQ(o.pickups, 0u);
             EXPECT_EQ(Named(p, "below").pickup, -1);
         }},
        // A long block needs two forks in a length row, one across: the length row is the
        // better group, unless it must use every fork.
        {"maxUnusedForksAtStart 3 admits a two-fork left-front group", kReverse,
         [](tGripperFunctions& p) { AddNamed(p, "a", 0, 0, 0, 600, 300, 200); },
         [](const tGripperFunctions& p, const TOutcome& o, bool) {
             ASSERT_EQ(o.pickups, 1u);
             EXPECT_EQ(FirstDrop(p, 0).View(), vwLeftFront);
         }},
        {"maxUnusedForksAtStart 0 refuses it", kReverse,
         [](tGripperFunctions& p) {
             p.gripper.maxUnusedForksAtStart = 0;
             AddNamed(p, "a", 0, 0, 0, 600, 300, 200);
         },
         [](const tGripperFunctions& p, const TOutcome& o, bool) {
             EXPECT_TRUE(o.success);
             ASSERT_EQ(o.pickups, 1u);
             EXPECT_EQ(FirstDrop(p, 0).View(), vwFrontLeft);
         }},
        // "front" is too long for the spread and too narrow for a fork across; it stands in
        // front of "q", which only a gripper coming from the back can reach. The plan stops
        // there, and "front" belongs to no pickup.
        {"only the left-back view finds a group", kBoth,
         [](tGripperFunctions& p) {
             p.fullLength = 2200;
             AddNamed(p, "q", 0, 0, 0, 400, 100, 200);
             AddNamed(p, "front", 800, 0, 0, 1300, 100, 200);
         },
         [](const tGripperFunctions& p, const TOutcome& o, bool) {
             EXPECT_FALSE(o.success);
             ASSERT_EQ(o.pickups, 1u);
             EXPECT_EQ(FirstDrop(p, 0).orient, 90);
             EXPECT_EQ(FirstDrop(p, 0).approach, -1);
             EXPECT_EQ(Named(p, "q").pickup, 0);
             EXPECT_EQ(Named(p, "front").pickup, -1);
         }},
        // The raised block is lifted first; its level band starts at its bottom plus its own
        // nesting step, so 30 of nesting put the floor block out of the 200 stroke.
        {"the stroke band counts the first block's nesting step: within", kBoth,
         [](tGripperFunctions& p) {
             AddNamed(p, "raised", 0, 0, 190, 400, 300, 100);
             AddNamed(p, "floor", 0, 300, 0, 400, 300, 100);
         },
         [](const tGripperFunctions& p, const TOutcome& o, bool) {
             EXPECT_TRUE(o.success);
             ASSERT_EQ(o.pickups, 1u);
             EXPECT_EQ(FirstDrop(p, 0).blocks.size(), 2u);
             EXPECT_EQ(p.yshiftcnt, 0);  // fronts in line: every fork as deep at the drop
         }},
        // The shorter block ends 100 before the row's front, so at the drop its fork goes 100
        // deeper than at the pickup.
        {"a block set back in its row shifts its fork in depth", kBoth,
         [](tGripperFunctions& p) {
             AddNamed(p, "long", 0, 0, 0, 400, 300, 100);
             AddNamed(p, "short", 0, 300, 0, 300, 300, 100);
         },
         [](const tGripperFunctions& p, const TOutcome& o, bool) {
             ASSERT_EQ(o.pickups, 1u);
             EXPECT_EQ(FirstDrop(p, 0).blocks.size(), 2u);
             EXPECT_EQ(p.yshiftcnt, 1);
         }},
        // Two blocks 600 across in a 700 spread: the two forks left unused take 195 of it.
        {"unused forks take room in the spread", kBoth,
         [](tGripperFunctions& p) {
             p.gripper.maxSpread = 700;
             AddNamed(p, "left", 0, 0, 0, 400, 300, 100);
             AddNamed(p, "right", 0, 300, 0, 400, 300, 100);
         },
         [](const tGripperFunctions&, const TOutcome& o, bool) {
             EXPECT_TRUE(o.success);
             EXPECT_EQ(o.pickups, 2u);
         }},
        {"a gripper of two forks has none left over", kBoth,
         [](tGripperFunctions& p) {
             p.gripper.maxSpread = 700;
             p.gripper.numForks = 2;
             AddNamed(p, "left", 0, 0, 0, 400, 300, 100);
             AddNamed(p, "right", 0, 300, 0, 400, 300, 100);
         },
         [](const tGripperFunctions& p, const TOutcome& o, bool) {
             EXPECT_TRUE(o.success);
             ASSERT_EQ(o.pickups, 1u);
             EXPECT_EQ(FirstDrop(p, 0).blocks.size(), 2u);
         }},
        {"the stroke band counts the first block's nesting step: beyond", kBoth,
         [](tGripperFunctions& p) {
             AddNamed(p, "raised", 0, 0, 190, 400, 300, 100).nestingdrop = 30;
             AddNamed(p, "floor", 0, 300, 0, 400, 300, 100);
         },
         [](const tGripperFunctions& p, const TOutcome& o, bool forward) {
             EXPECT_TRUE(o.success);
             EXPECT_EQ(o.pickups, 2u);
             EXPECT_EQ(Named(p, "raised").batch, forward ? 1 : 0);
         }},
    };
    for (const Case& c : cases)
        for (bool forward : {false, true}) {
            if (!(c.modes & (forward ? kForward : kReverse))) continue;
            SCOPED_TRACE(std::string(c.name) + (forward ? ", forward" : ", reverse"));
            tGripperFunctions p;
            Prepare(p, forward);
            c.setup(p);
            const TOutcome o = Plan(p);
            c.check(p, o, forward);
        }
}

// A cycle whose only group is a left-front one with too many unused forks has nothing to commit:
// "q" is lifted only lengthwise and from the front, "back" (too long for the spread) keeps the
// back approach closed. The plan ends failed and empty instead of committing an empty pickup.
TEST(GripperPickups, FirstBlockWithoutAGroupEndsThePlan) {
    for (bool forward : {false, true}) {
        SCOPED_TRACE(forward ? "forward" : "reverse");
        tGripperFunctions p;
        Prepare(p, forward, 2000);
        p.gripper.maxUnusedForksAtStart = 0;
        AddNamed(p, "back", 0, 0, 0, 1300, 100, 200);
        AddNamed(p, "q", 1400, 0, 0, 400, 100, 200);
        const TOutcome o = Plan(p);
        EXPECT_FALSE(o.success);
        EXPECT_EQ(o.pickups, 0u);
        for (const auto& b : p.blockList) EXPECT_EQ(b->pickup, -1) << b->id;

        // With the group admitted the same load gets its pickup.
        tGripperFunctions admitted;
        Prepare(admitted, forward, 2000);
        AddNamed(admitted, "back", 0, 0, 0, 1300, 100, 200);
        AddNamed(admitted, "q", 1400, 0, 0, 400, 100, 200);
        const TOutcome a = Plan(admitted);
        EXPECT_FALSE(a.success);
        ASSERT_EQ(a.pickups, 1u);
        EXPECT_EQ(FirstDrop(admitted, 0).View(), vwLeftFront);
    }
}

// Collects the warnings the planner logs.
class GripperPitch : public ::testing::Test {
  protected:
    void SetUp() override { FPrevious = SetBufferedLoggerForTest(std::make_shared<TBufferedLogger>()); }
    void TearDown() override { SetBufferedLoggerForTest(FPrevious); }

    std::vector<std::string> Drain() {
        std::vector<std::string> out;
        while (auto m = GetBufferedLogger()->Dequeue()) out.push_back(m->msg);
        return out;
    }

    // A two-layer pallet of four blocks per layer.
    static void FillTwoLayers(tGripperFunctions& p) {
        const char* ids[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
        int k = 0;
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) AddNamed(p, ids[k++], i * 600, j * 400, h * 200, 600, 400, 200);
    }

    // Pickup index and conveyor number of every block.
    static std::map<std::string, std::pair<int, int>> Summary(const tGripperFunctions& p) {
        std::map<std::string, std::pair<int, int>> s;
        for (const auto& b : p.blockList) s[b->id] = {b->pickup, b->conveyorseq};
        return s;
    }

  private:
    std::shared_ptr<IBufferedLogger> FPrevious;
};

// A pitch from the settings file that cannot be stepped by would keep every fork walk going;
// the default pitch stands in for it, with one warning, and the plan is the default one.
TEST_F(GripperPitch, UnusablePitchPlansWithTheDefaultPitch) {
    for (bool forward : {false, true}) {
        tGripperFunctions reference;
        Prepare(reference, forward);
        FillTwoLayers(reference);
        bool ok = false;
        reference.FindPickups(ok);
        ASSERT_TRUE(ok);
        Drain();
        for (double pitch : {0.0, -35.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
            SCOPED_TRACE(std::string(forward ? "forward " : "reverse ") + std::to_string(pitch));
            tGripperFunctions p;
            Prepare(p, forward);
            p.gripper.forkPitch = pitch;
            FillTwoLayers(p);
            const TOutcome o = Plan(p);
            EXPECT_TRUE(o.success);
            EXPECT_EQ(o.pickups, reference.pickupList.size());
            EXPECT_EQ(Summary(p), Summary(reference));
            const auto logged = Drain();
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_NE(logged[0].find("forkPitch"), std::string::npos) << logged[0];
        }
    }
}

// A pitch far below the distances it must cover ends every walk at its step limit.
TEST_F(GripperPitch, TinyPitchStillEnds) {
    for (bool forward : {false, true}) {
        tGripperFunctions p;
        Prepare(p, forward);
        p.gripper.forkPitch = 1e-9;
        AddNamed(p, "a", 0, 0, 0, 300, 300, 200);
        Plan(p);
        const auto logged = Drain();
        ASSERT_FALSE(logged.empty());
        EXPECT_NE(logged.back().find("fork walk stopped"), std::string::npos) << logged.back();
    }
}

// An eight-block pallet, as the engines plan it: unchanged and mirrored in width, length and both.
TEST(GripperPickups, TwoLayerPalletInEveryMirroredVariant) {
    constexpr double kLength = 1200;
    constexpr double kWidth = 800;
    for (bool forward : {false, true})
        for (int variant = 0; variant < 4; ++variant) {
            SCOPED_TRACE(std::string(forward ? "forward " : "reverse ") + std::to_string(variant));
            auto source = std::make_unique<tGripperFunctions>();
            tGripperFunctions& p = *source;
            Prepare(p, forward, kLength, kWidth);
            // Two columns of unequal blocks, so mirroring changes which block is where.
            const double lengths[] = {700, 500};
            const double widths[] = {450, 350};
            int k = 0;
            for (int h = 0; h < 2; ++h)
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j) {
                        double back = i == 0 ? 0 : lengths[0];
                        double left = j == 0 ? 0 : widths[0];
                        const double l = lengths[i];
                        const double w = widths[j];
                        if (variant & 1) left = kWidth - left - w;
                        if (variant & 2) back = kLength - back - l;
                        AddNamed(p, "", back, left, h * 200, l, w, 200).id = std::string(1, char('a' + k++));
                    }
            const TOutcome o = Plan(p);
            EXPECT_TRUE(o.success);

            std::map<const TBlockData*, int> drops;
            for (const auto& pu : p.pickupList) {
                ASSERT_EQ(pu->drops.size(), 1u);
                for (const TBlockData* b : pu->drops[0]->blocks) ++drops[b];
            }
            const int first = forward ? 1 : 0;
            for (size_t i = 0; i < p.blockList.size(); ++i) {
                const TBlockData& b = *p.blockList[i];
                EXPECT_EQ(drops[&b], 1) << b.id;
                EXPECT_EQ(b.conveyorseq, first + int(i)) << b.id;  // no gaps, list in conveyor order
                ASSERT_GE(b.pickup, 0);
                ASSERT_LT(size_t(b.pickup), p.pickupList.size());
                const auto& dropped = p.pickupList[size_t(b.pickup)]->drops[0]->blocks;
                EXPECT_NE(std::find(dropped.begin(), dropped.end(), &b), dropped.end()) << b.id;
            }

            // The kept copy stands on its own blocks.
            tGripperFunctions copy;
            copy.Assign(p);
            std::vector<std::string> before;
            for (const auto& pu : p.pickupList)
                for (const TBlockData* b : pu->drops[0]->blocks) before.push_back(b->id);
            const int yshift = p.yshiftcnt;
            source.reset();
            ASSERT_EQ(copy.pickupList.size(), o.pickups);
            EXPECT_EQ(copy.yshiftcnt, yshift);
            std::vector<std::string> after;
            for (const auto& pu : copy.pickupList)
                for (const TBlockData* b : pu->drops[0]->blocks) {
                    after.push_back(b->id);
                    bool own = false;
                    for (const auto& mine : copy.blockList) own = own || mine.get() == b;
                    EXPECT_TRUE(own) << b->id;
                }
            EXPECT_EQ(after, before);
        }
}

}  // namespace
}  // namespace trv
