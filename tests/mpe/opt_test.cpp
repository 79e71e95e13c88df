#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <vector>

#include "model/opt_info.hpp"
#include "mpe/opt.hpp"
#include "opt_fixture.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/progress.hpp"

namespace trv::mpe {
namespace {

using test::OptModel;
using namespace std::chrono_literals;

// ---- the loaded-container loop ----

// 100 units, 40 per pallet: 40, 40 and 20. The first two are alike and become one entry with
// frequency 2 while the type's input availability allows it; with one pallet of the type in the
// input they stay apart.
TEST(OptimizeOnce, IdenticalPalletsMergeWithinTheInputAvailability) {
    struct tCase {
        int32_t available;
        std::vector<int32_t> frequencies;
    };
    for (const tCase& tc : {tCase{5, {2, 1}}, tCase{1, {1}}}) {
        SCOPED_TRACE(tc.available);
        OptModel m;
        m.Pallet(120, 80, 160, tc.available);
        m.Box(30, 20, 10, 100);
        m.o.Options().containerselectionrule = 2;
        m.Ready();
        m.UseStandIn();
        m.o.OptimizeOnce();
        std::vector<int32_t> f;
        for (int32_t i = 0; i < m.o.curLCs.Count(); ++i) f.push_back(m.o.curLCs[i]->frequency);
        EXPECT_EQ(f, tc.frequencies);
        EXPECT_EQ(m.o.curRun.containers, tc.available == 5 ? 3 : 1);
        EXPECT_EQ(m.o.curRun.units, m.Loaded());
        EXPECT_EQ(m.o.Boxes().boxes[0]->remaining, 100 - m.Loaded());
    }
}

// A type that stays empty is taken out for the loaded container (the next type is tried in the
// same iteration) and given back once a loaded container was stored: rule 9 tries both types for
// the second pallet again.
TEST(OptimizeOnce, TypeTriedEmptyReturnsAfterAStoredPallet) {
    OptModel m;
    m.Pallet(120, 80, 200, 5);  // largest: chosen first under rule 9
    m.Pallet(120, 80, 100, 5);
    m.Box(30, 20, 10, 60);
    m.o.Options().containerselectionrule = 9;
    m.Ready();
    m.UseStandIn();
    m.unitsFor = [&](TOpt& t) { return t.sol->ContainerIx == 0 && m.searched.size() == 1 ? 0 : 40; };
    m.o.OptimizeOnce();
    EXPECT_EQ(m.searched, (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(m.Loaded(), 60);
    EXPECT_EQ(m.o.Containers().extraTypes.Count(), 0);
}

// The choosing is guarded: a failure while a type is built drops that loaded container; what was
// booked before stays, the failing type is used up, and the run ends at the loop test.
TEST(OptimizeOnce, FailureInOneBuildKeepsWhatWasBooked) {
    OptModel m;
    m.Pallet(120, 80, 200, 5);
    m.Box(30, 20, 10, 50);
    m.o.Options().containerselectionrule = 2;
    m.Ready();
    m.UseStandIn();
    m.unitsFor = [&](TOpt&) -> int32_t {
        if (m.searched.size() == 2) throw std::runtime_error("no room");
        return 30;
    };
    m.o.OptimizeOnce();
    EXPECT_EQ(m.searched.size(), 2u);
    EXPECT_EQ(m.Loaded(), 30);
    EXPECT_EQ(m.o.curLCs.Count(), 1);
    EXPECT_EQ(m.o.Containers().containers[0].availableCount, 0);
    EXPECT_EQ(m.o.Options().containerselectionrule, 2);
}

// No box has units left: the loop does not run.
TEST(OptimizeOnce, NothingLeftRunsNoIteration) {
    OptModel m;
    m.Pallet(120, 80, 160, 5);
    m.Box(30, 20, 10, 0);
    m.Ready();
    m.UseStandIn();
    m.o.OptimizeOnce();
    EXPECT_TRUE(m.searched.empty());
    EXPECT_TRUE(m.o.curLCs.IsEmpty());
    EXPECT_EQ(m.o.loop.iterations, 0);
}

// The search weighs its draws by the weight and then the volume still to load. A pallet that the
// remaining weight fills only half while their volume is a tenth of it: a weight-bound weighting
// (0.4) would show the arguments swapped.
TEST(OptimizeOnce, DrawWeightTakesWeightThenVolume) {
    OptModel m;
    TContainerInfo& c = m.Pallet(100, 100, 100, 5);
    c.weightCapacity = 2000;
    m.Box(10, 10, 10, 100, 10);  // 100000 of volume, 1000 of weight
    m.o.Options().containerselectionrule = 2;
    m.Ready();
    double drawWeight = -1;
    m.o.SetSearchForTest([&](TOpt& t, TFinalLoad& load) {
        drawWeight = t.sol->DrawWeight;
        OptModel::FillWithUnits(load, 100);
    });
    test::DrawWeightStandIn() = false;
    m.o.OptimizeOnce();
    if (test::DrawWeightStandIn()) GTEST_SKIP() << "the search's draw weighting is not linked";
    EXPECT_DOUBLE_EQ(drawWeight, 0.99);
}

// ---- the rounds ----

// Rule 7 runs min cost, then largest first; rule 9 adds the flexi fit round; any other rule one
// round, 8 as 3. The rule is the job's again afterwards.
TEST(RunRounds, RoundsPerSelectionRule) {
    struct tCase {
        uint8_t rule;
        std::vector<uint8_t> rules;  // rule of each run
    };
    const std::vector<tCase> cases = {{7, {3, 2}}, {9, {3, 2, 9}}, {2, {2}}, {8, {3}}, {6, {6}}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(static_cast<int>(tc.rule));
        OptModel m;
        m.Pallet(120, 80, 160, 5);
        m.Box(30, 20, 10, 100);
        m.o.Options().containerselectionrule = tc.rule;
        m.Ready();
        std::vector<uint8_t> rules;
        m.o.SetSearchForTest([&](TOpt& t, TFinalLoad& load) {
            if (t.sol->LCIndex == 0 && t.loop.iterations == 1) rules.push_back(t.Options().containerselectionrule);
            OptModel::FillWithUnits(load, 40);
        });
        m.o.RunRounds();
        EXPECT_EQ(rules, tc.rules);
        EXPECT_EQ(m.o.Options().containerselectionrule, tc.rule);
        EXPECT_EQ(m.o.flexiFitWanted, tc.rule == 9);
        EXPECT_EQ(m.o.bestRun.units, 100);
        EXPECT_EQ(m.o.bestLCs.Count(), 2);
    }
}

// A product that can go in its own box is left out for one run; the run without it loads less
// volume, so it comes back and the best run is the first one.
TEST(RunRounds, LeftOutProductThatDoesNotHelpComesBack) {
    OptModel m;
    m.Pallet(120, 80, 160, 5);
    tBoxInfo& a = m.Box(30, 20, 10, 40);
    a.loadableInOwnBox = true;
    a.numOwnBoxes = a.numOwnBoxesAlt = 1;
    m.Box(20, 20, 10, 40);
    m.o.Options().containerselectionrule = 2;
    m.Ready();
    int32_t runs = 0;
    m.o.SetSearchForTest([&](TOpt& t, TFinalLoad& load) {
        if (t.sol->LCIndex == 0 && t.loop.iterations == 1) ++runs;
        OptModel::FillWithUnits(load, 40);
    });
    m.o.RunRounds();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(m.o.bestRun.units, 80);
    EXPECT_EQ(m.o.bestRun.ownBoxCount, 0);
    EXPECT_EQ(a.roundQuantity, 40);
}

// ---- the container choice ----

TEST(ChooseContainer, PicksByRule) {
    struct tCase {
        const char* name;
        uint8_t rule;
        double remainingVolume;
        int32_t chosen;
        bool acceptFirst;
    };
    // Types: 0 large and dear (sequence 2), 1 middle and cheap (sequence 1), 2 small, cheap (sequence 1).
    const std::vector<tCase> cases = {
        {"rule 9: largest", 9, 0, 0, false},
        {"rule 6: lowest sequence, first of equals", 6, 0, 1, false},
        {"rule 8: cheapest that holds the rest, larger of equal cost", 8, 100000, 1, false},
        {"rule 8: nothing holds the rest: cheapest, smaller of equal cost", 8, 9e9, 2, false},
        {"rule 4: closest capacity above the rest", 4, 850000, 1, false},
        {"rule 0: lowest sequence, then larger", 0, 0, 1, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        OptModel m;
        m.Pallet(120, 100, 200, 5, 90, 2);  // 2400000
        m.Pallet(120, 80, 100, 5, 10, 1);   // 960000
        m.Pallet(100, 80, 100, 5, 10, 1);   // 800000
        m.Box(30, 20, 10, 10);
        m.Ready();
        m.o.Options().containerselectionrule = tc.rule;
        m.o.loop.excluded.assign(3, 0);
        m.o.loop.remainingVolume = tc.remainingVolume;
        m.o.sol->ContainersAvailable = 15;
        TBigSet cand = m.o.Containers().allTypes;
        int32_t ix = -1;
        bool noMore = true;
        EXPECT_TRUE(m.o.ChooseContainer(cand, ix, noMore));
        EXPECT_EQ(ix, tc.chosen);
        EXPECT_FALSE(noMore);
        EXPECT_EQ(m.o.loop.acceptFirst, tc.acceptFirst);
    }
}

TEST(ChooseContainer, NothingAllowedAndExcludedTypes) {
    OptModel m;
    m.Pallet(120, 100, 200, 5);
    m.Pallet(120, 80, 100, 5);
    m.Box(30, 20, 10, 10);
    m.Ready();
    m.o.Options().containerselectionrule = 9;
    m.o.loop.excluded = {1, 0};
    TBigSet cand = m.o.Containers().allTypes;
    int32_t ix = -1;
    bool noMore = true;
    ASSERT_TRUE(m.o.ChooseContainer(cand, ix, noMore));
    EXPECT_EQ(ix, 1);
    m.o.loop.excluded = {1, 1};
    EXPECT_FALSE(m.o.ChooseContainer(cand, ix, noMore));
    EXPECT_FALSE(noMore);
}

// ---- the thread shell ----

// A failure outside the guarded step ends the body: the failure is kept, the completion signal
// given, and the results appended so far stay readable.
TEST(TOptThread, FailureStillSignalsCompletion) {
    OptModel m;
    m.Pallet(120, 80, 160, 5);
    m.Box(30, 20, 10, 100);
    m.Ready();
    m.o.SetSearchForTest([](TOpt&, TFinalLoad&) { throw 42; });
    ASSERT_TRUE(m.o.Start());
    EXPECT_FALSE(m.o.Start());
    ASSERT_TRUE(m.o.WaitFor(60s));
    EXPECT_TRUE(m.o.Finished());
    EXPECT_EQ(m.o.Failure(), "unknown failure");
}

TEST(TOptThread, RunsTheStageAndAppendsTheBestRun) {
    OptModel m;
    m.Pallet(120, 80, 160, 5);
    m.Box(30, 20, 10, 100);
    m.o.Options().containerselectionrule = 2;
    m.Ready();
    m.UseStandIn();
    ASSERT_TRUE(m.o.Start());
    ASSERT_TRUE(m.o.WaitFor(60s));
    EXPECT_TRUE(m.o.Failure().empty()) << m.o.Failure();
    EXPECT_EQ(m.o.numResultLCs, 3);
    int32_t units = 0;
    for (int32_t i = 0; i < m.o.resultLoads.Count(); ++i)
        units += m.o.resultLoads[i]->frequency * m.o.resultLoads[i]->numboxes;
    EXPECT_EQ(units, 100);
}

}  // namespace
}  // namespace trv::mpe
