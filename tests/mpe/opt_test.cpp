#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <vector>

#include "model/opt_info.hpp"
#include "model/xml_product.hpp"
#include "mpe/opt.hpp"
#include "mpe/sol.hpp"
#include "mpe/sol_job.hpp"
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
    m.o.OptimizeOnce();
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

    // Rule 4: nothing holds the rest, so nothing is chosen and no type is left; without any
    // positive capacity nothing is chosen either, but the types are not given up.
    m.o.Options().containerselectionrule = 4;
    m.o.loop.excluded = {0, 0};
    m.o.loop.remainingVolume = 9e9;
    EXPECT_FALSE(m.o.ChooseContainer(cand, ix, noMore));
    EXPECT_TRUE(noMore);
    for (TContainerInfo& c : m.o.Containers().containers) c.cappedVolume = 0;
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

namespace trv::mpe {
namespace {

using test::OptModel;

// A gripper pallet with an underhang: the pallet type is the same size after every booked pallet,
// also when its overhang is 0 (the underhang is what was taken, and what comes back).
TEST(OptimizeOnce, GripperPalletKeepsItsSizeUnderAnUnderhang) {
    struct tCase {
        const char* name;
        bool layers;
        double underhangL, underhangW, overhangL, overhangW;
    };
    const std::vector<tCase> cases = {
        {"underhang, no layers", false, -5, -3, 0, 0},
        {"underhang, in layers", true, -5, -3, 0, 0},
        {"overhang, no layers", false, 0, 0, 4, 2},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        OptModel m;
        TContainerInfo& c = m.Pallet(120, 80, 160, 5);
        c.gripperLoaded = true;
        c.pallet.loadinlayers = tc.layers;
        c.negLengthOverhang = tc.underhangL;
        c.negWidthOverhang = tc.underhangW;
        c.pallet.maxlengthoverhang = tc.overhangL;
        c.pallet.maxwidthoverhang = tc.overhangW;
        m.Box(30, 20, 10, 100);
        m.o.Options().containerselectionrule = 2;
        m.Ready();
        m.UseStandIn();
        m.o.OptimizeOnce();
        EXPECT_FALSE(m.searched.empty());
        EXPECT_DOUBLE_EQ(c.length, 120);
        EXPECT_DOUBLE_EQ(c.width, 80);
    }
}

// Rule 2 on pallets: what is left fills less than 70 % of the largest, so the smallest type that
// still holds it is taken and the first pallet built is no longer final. Rule 1 whose choice would
// hold clearly more than one pallet's worth hands over to rule 2, but not in cost mode.
TEST(ChooseContainer, SmallerPalletAndRuleSwitch) {
    struct tCase {
        const char* name;
        uint8_t rule;
        bool costMode;
        int32_t chosen;
        uint8_t ruleAfter;
        bool acceptFirst;
    };
    const std::vector<tCase> cases = {
        {"rule 2: smallest that holds the rest", 2, false, 2, 2, false},
        {"rule 5: the same check", 5, false, 2, 5, false},
        {"rule 1: switches to rule 2", 1, false, 2, 2, false},
        {"rule 1 in cost mode: no switch", 1, true, 0, 1, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        OptModel m;
        m.Pallet(120, 100, 200, 5);  // 2400000
        m.Pallet(120, 80, 100, 5);   // 960000
        m.Pallet(100, 80, 100, 5);   // 800000
        m.Box(30, 20, 10, 10);       // 60000 in all
        m.Ready();
        m.o.Containers().costsInUse = tc.costMode;
        m.o.Options().containerselectionrule = tc.rule;
        m.o.loop.excluded.assign(3, 0);
        m.o.sol->ContainersAvailable = 15;
        TBigSet cand = m.o.Containers().allTypes;
        int32_t ix = -1;
        bool noMore = true;
        ASSERT_TRUE(m.o.ChooseContainer(cand, ix, noMore));
        EXPECT_EQ(ix, tc.chosen);
        EXPECT_EQ(m.o.Options().containerselectionrule, tc.ruleAfter);
        EXPECT_EQ(m.o.loop.acceptFirst, tc.acceptFirst);
    }
}

// A load that fits a smaller type as it stands moves there at once; one that fits only turned
// moves only after the rebuild in that type loads as many units.
TEST(TryReplaceContainer, SmallerTypeAtOnceOrAfterTheRebuild) {
    struct tCase {
        const char* name;
        double smallL, smallW, smallH;
        int32_t rebuiltUnits;  // -1: no rebuild expected
        bool replaced;
    };
    const std::vector<tCase> cases = {
        {"fits as it stands", 300, 30, 50, -1, true},
        {"fits turned, rebuild loads all", 20, 80, 300, 10, true},
        {"fits turned, rebuild loads fewer", 20, 80, 300, 9, false},
        {"fits in no way", 50, 15, 15, -1, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        OptModel m;
        m.Pallet(120, 100, 200, 5);
        m.Pallet(tc.smallL, tc.smallW, tc.smallH, 5);
        m.Box(30, 20, 10, 10);
        m.Ready();
        for (TContainerInfo& c : m.o.Containers().containers) c.matching.Include(0);
        m.o.Boxes().boxes[0]->matching.Include(0);
        int32_t rebuilds = 0;
        m.o.SetSearchForTest([&](TOpt&, TFinalLoad& load) {
            ++rebuilds;
            OptModel::FillWithUnits(load, tc.rebuiltUnits);
        });
        TFinalLoad load(&m.o.Boxes(), false, &m.o.Containers().containers[0], &m.o.Options(), &m.o.GapData(),
                        &m.o.Containers());
        OptModel::FillWithUnits(load, 10);  // 300 x 20 x 10
        m.o.sol->LoadedContainer = &load;
        m.o.sol->Container = load.container;
        m.o.sol->ContainerIx = 0;
        int32_t newIx = -1;
        EXPECT_EQ(m.o.TryReplaceContainer(0, newIx), tc.replaced);
        EXPECT_EQ(newIx, tc.replaced ? 1 : 0);
        EXPECT_EQ(rebuilds, tc.rebuiltUnits < 0 ? 0 : 1);
        EXPECT_EQ(load.numboxes, 10) << "a failed rebuild restores the load";
        // Only a rebuild moves the search to the other type; the loop moves it after an at-once move.
        EXPECT_EQ(m.o.sol->Container, &m.o.Containers().containers[tc.replaced && tc.rebuiltUnits >= 0 ? 1 : 0]);
        m.o.sol->LoadedContainer = nullptr;
    }
}

// The rebuild is the real search, in the other type, of the load's own boxes: a row searched on a
// long pallet fits a short wide one only turned, so it moves there only after the rebuild loads the
// whole row again; a configuration of two boxes counts as two.
TEST(TryReplaceContainer, RebuildSearchesTheLoadsBoxesInTheOtherType) {
    for (const int32_t perConfig : {1, 2}) {
        SCOPED_TRACE(perConfig);
        OptModel m;
        tSol& s = *m.o.sol;
        TXMLSettings st;
        st.maxnonimproveiters = 4;
        for (const test::tSpaceCase& k : {test::tSpaceCase{"long", 130, 30, 10, true, false, 0, {}},
                                          test::tSpaceCase{"wide", 30, 125, 10, true, false, 0, {}}}) {
            // Bound by iterations: no time limit decides.
            test::PutSpaceContainer(*s.Options, *s.CData, k, st).settings.maxruntime = 999000;
        }
        const trv::test::tJobLine line{"P", 4, 30, 20, 10, 5};
        trv::test::PutBoxLines(*s.BData, std::span(&line, 1));
        if (perConfig == 2) {
            TXMLConfig two;
            two.configindex = 1;
            two.numunits = 2;
            two.length = 60;
            two.width = 20;
            two.height = 10;
            two.weight = 10;
            two.cmatching.Include(0);
            s.BData->boxes[0]->PutConfig(two);
        }
        PrepareThreadModel(*s.CData, *s.BData);
        s.Options->StartTimer();
        std::unique_ptr<TFinalLoad> load = test::ReadyForContainer(s, 0);
        s.BuildContainer();
        ASSERT_EQ(load->numboxes, 4);
        ASSERT_GT(load->usedlength, 30.0) << "the row does not fit the wide pallet as it stands";

        int32_t newIx = -1;
        EXPECT_TRUE(m.o.TryReplaceContainer(0, newIx));
        EXPECT_EQ(newIx, 1);
        EXPECT_EQ(s.Container, &s.CData->containers[1]);
        EXPECT_EQ(load->numboxes, 4);
        for (const auto& b : load->blocks) {
            EXPECT_LE(b->front(), 30.0 + 1e-5);
            EXPECT_LE(b->right(), 125.0 + 1e-5);
        }
        s.LoadedContainer = nullptr;
    }
}

// A run past its time limit searches no more, but still plans what is left, with one construction
// per pallet: 200 cartons that need three pallets all come back loaded (the run ended with the
// first pallet, its units left out), and 4,000 small units of one pallet, whose final shaping and
// measuring merges work on some thousand stacks, come back whole and apart.
TEST(OptimizeOnce, PastTheTimeLimitTheRunStillPlansWhatIsLeft) {
    struct tCase {
        const char* name;
        double L, W, H;
        int32_t available;
        trv::test::tJobLine line;
        int32_t minPallets;
    };
    const tCase cases[] = {
        {"three pallets", 120, 80, 50, 5, {"P", 200, 30, 20, 10, 5}, 3},
        {"many units on one", 200, 100, 50, 1, {"P", 4000, 5, 5, 5, 1}, 1},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        OptModel m;
        tSol& s = *m.o.sol;
        TXMLSettings st;
        st.maxnonimproveiters = 4;
        test::PutSpaceContainer(*s.Options, *s.CData, test::tSpaceCase{"pallet", c.L, c.W, c.H, true, false, 0, {}}, st)
            .settings.maxruntime = 999000;
        trv::test::PutBoxLines(*s.BData, std::span(&c.line, 1));
        PrepareThreadModel(*s.CData, *s.BData);
        TContainerInfo& k = s.CData->containers[0];
        k.availability = k.inputAvailability = k.availableCount = c.available;
        m.o.Options().maxoverallruntime = 1;
        m.o.Options().starttick = TXMLOptInfo::TickCountMs() - 60000;  // long over
        ASSERT_FALSE(m.o.Options().WithinTimeLimit());
        m.o.OptimizeOnce();
        EXPECT_EQ(m.Loaded(), c.line.quantity);
        int32_t pallets = 0;
        for (int32_t i = 0; i < m.o.curLCs.Count(); ++i) {
            const auto& load = *m.o.curLCs[i];
            pallets += load.frequency;
            for (int32_t x = 0; x < load.blocks.Count(); ++x)
                for (int32_t y = x + 1; y < load.blocks.Count(); ++y)
                    ASSERT_FALSE(load.blocks[x]->Overlaps3DSpace(*load.blocks[y])) << "blocks " << x << " and " << y;
        }
        EXPECT_GE(pallets, c.minPallets);
    }
}

TEST(TryReplaceContainer, OneTypeNeverReplaces) {
    OptModel m;
    m.Pallet(120, 100, 200, 5);
    m.Box(30, 20, 10, 10);
    m.Ready();
    TFinalLoad load(&m.o.Boxes(), false, &m.o.Containers().containers[0], &m.o.Options(), &m.o.GapData(),
                    &m.o.Containers());
    OptModel::FillWithUnits(load, 10);
    m.o.sol->LoadedContainer = &load;
    int32_t newIx = -1;
    EXPECT_FALSE(m.o.TryReplaceContainer(0, newIx));
    EXPECT_EQ(newIx, 0);
    m.o.sol->LoadedContainer = nullptr;
}

// The flags the thread sets in the others: the robot flag after every stored pallet under ftrDRoK,
// and a quit for the partner slot at the end of a round under ftrSelvorn.
TEST(OptimizeOnce, FlagsSetInOtherThreads) {
    struct tCase {
        TFeature feature;
        std::vector<std::pair<int, int>> calls;
    };
    const std::vector<tCase> cases = {
        {ftrDRoK, {{0, -1}, {0, -1}, {0, -1}}},
        {ftrSelvorn, {{-1, 1}}},  // mask 3, variant 0: the thread of slot 1
    };
    for (const auto& tc : cases) {
        OptModel m;
        m.Pallet(120, 80, 160, 5);
        m.Box(30, 20, 10, 100);
        m.o.Options().containerselectionrule = 2;
        m.o.Options().threadmask = 3;
        m.o.Options().featureset.Include(tc.feature);
        m.o.Options().FeatureSetToFlags();
        m.Ready();
        m.UseStandIn();
        std::vector<std::pair<int, int>> calls;
        m.o.SetFlagInOtherThreads = [&](TThreadIx a, TThreadIx b) { calls.emplace_back(a, b); };
        m.o.Boxes().boxes[0]->loadableInOwnBox = false;
        m.o.RunRounds();
        EXPECT_EQ(calls, tc.calls);
    }
}

// The rendezvous: every iteration offers its loaded container (an empty one without container
// when nothing was stored) and the run ends with empty offers until nobody offers any more.
TEST(OptimizeOnce, MeetsTheOtherThreadsOncePerIterationAndDrains) {
    OptModel m;
    m.Pallet(120, 80, 160, 5);
    m.Box(30, 20, 10, 100);
    m.o.Options().containerselectionrule = 2;
    m.Ready();
    m.UseStandIn();
    std::vector<int32_t> offers;  // units offered; -1: no container
    int32_t drains = 0;
    m.o.CheckThreads = [&](TThreadIx, TFinalLoad& lc) {
        if (lc.container == nullptr) return ++drains < 2;  // one more rendezvous with offers, then none
        offers.push_back(lc.numboxes);
        return true;
    };
    m.o.OptimizeOnce();
    EXPECT_EQ(offers, (std::vector<int32_t>{40, 40, 20}));
    EXPECT_EQ(drains, 2);
    m.o.Options().threadmodes.Include(thmBestSingleLC);
    offers.clear();
    drains = 0;
    m.o.ResetBoxes();
    m.o.OptimizeOnce();
    EXPECT_TRUE(offers.empty());
    EXPECT_EQ(drains, 0);
    EXPECT_EQ(m.o.curLCs.Count(), 1) << "one loaded container only with thmBestSingleLC";
}

}  // namespace
}  // namespace trv::mpe

namespace trv::mpe {
namespace {

using test::OptModel;
using namespace std::chrono_literals;

// The thread body splits the stage: one piece per sequence number (lowest first) without sequence
// mix, one per purchase order when the first type takes one PO, else the whole stage. Each piece's
// best run is appended in planning order; one container per sequence number runs no leave-one-out.
TEST(Execute, PiecesPerSequenceOrPurchaseOrder) {
    struct tCase {
        const char* name;
        bool sequenceMix;
        bool onePerSequence;
        int32_t highestPO;
        std::vector<int32_t> pieceOfLoads;  // the box type in each result load, in order
    };
    const std::vector<tCase> cases = {
        {"no sequence mix", false, false, -1, {1, 0}},
        {"one container per sequence", true, true, -1, {1, 0}},
        {"per purchase order", true, false, 1, {0, 1}},
        {"whole stage", true, false, -1, {1, 0}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        OptModel m;
        m.Pallet(120, 80, 160, 5);
        tBoxInfo& a = m.Box(30, 20, 10, 30);
        tBoxInfo& b = m.Box(20, 20, 10, 30);
        a.sequence = 2;
        b.sequence = 1;
        a.po = 0;
        b.po = 1;
        for (int32_t seq : {2, 1}) {
            m.o.Boxes().batches.push_back(std::make_unique<tBatchInfo>());
            m.o.Boxes().batches.back()->sequence = seq;
        }
        m.o.Boxes().highestComponent = tc.highestPO;
        m.o.Containers().containers[0].settings.maxnumpospercontainer = 1;
        TXMLOptInfo& opts = m.o.Options();
        opts.sequencemixok = tc.sequenceMix;
        opts.onecontainerperseqno = tc.onePerSequence;
        opts.containerselectionrule = 2;
        m.Ready();
        // The stand-in loads the last box type with units first, so that the whole stage shows
        // its own order too.
        m.o.SetSearchForTest([](TOpt& t, TFinalLoad& load) {
            tBoxInfo& a0 = *t.Boxes().boxes[0];
            const int32_t keep = a0.remaining;
            if (t.Boxes().boxes[1]->remaining > 0) a0.remaining = 0;
            OptModel::FillWithUnits(load, 30);
            a0.remaining = keep;
        });
        ASSERT_TRUE(m.o.Start());
        ASSERT_TRUE(m.o.WaitFor(60s));
        ASSERT_TRUE(m.o.Failure().empty()) << m.o.Failure();
        std::vector<int32_t> pieces;
        for (int32_t i = 0; i < m.o.resultLoads.Count(); ++i)
            pieces.push_back(m.o.resultLoads[i]->blocks[0]->box->index);
        EXPECT_EQ(pieces, tc.pieceOfLoads);
        EXPECT_EQ(m.o.numResultLCs, 2);
    }
}

// Rule 4 never builds in a type that a box is larger than in every dimension, and the run ends
// after the first stored pallet.
TEST(OptimizeOnce, RuleFourSkipsTooSmallTypes) {
    OptModel m;
    m.Pallet(300, 10, 10, 5);    // closest to the rest, but thinner than the box
    m.Pallet(120, 80, 160, 5);
    m.Box(30, 30, 30, 3);
    m.o.Boxes().largestBoxDim = 30;
    m.o.Boxes().largestMinBoxDim = 30;
    m.o.Options().containerselectionrule = 4;
    m.Ready();
    m.UseStandIn();
    m.unitsFor = [](TOpt&) { return 2; };
    m.o.OptimizeOnce();
    EXPECT_EQ(m.searched, (std::vector<int32_t>{1}));
    EXPECT_EQ(m.o.curLCs.Count(), 1);
    EXPECT_EQ(m.Loaded(), 2);
}

}  // namespace
}  // namespace trv::mpe

namespace trv::mpe {
namespace {

using test::OptModel;

// Run bookkeeping on a small run: pallet 0 has a hard minimum fill of 50 %, pallet 1 none; box A
// may ship one unit in its own box.
struct Bookkeeping {
    OptModel m;
    tBoxInfo* a = nullptr;

    Bookkeeping() {
        TContainerInfo& hard = m.Pallet(120, 80, 160, 5);
        hard.minFillIsHard = true;
        hard.minFillFraction = 0.5;
        m.Pallet(120, 80, 160, 5);
        a = &m.Box(30, 20, 10, 100);
        a->loadableInOwnBox = true;
        a->configs.front()->loadableInOwnBox = true;
        a->numOwnBoxes = a->numOwnBoxesAlt = 1;
        m.Ready();
        m.o.bestRun = TRunTotals{};
    }

    // A load of n units in type ix, frequency f, booked into curLCs (or bestLCs) and its totals.
    void Add(int32_t ix, int32_t n, int32_t f, bool best = false) {
        auto load = std::make_unique<TFinalLoad>(&m.o.Boxes(), false, &m.o.Containers().containers[static_cast<std::size_t>(ix)],
                                                 &m.o.Options(), &m.o.GapData(), &m.o.Containers());
        OptModel::FillWithUnits(*load, n);
        load->frequency = f;
        if (n > 0) AddToTotals(best ? m.o.bestRun : m.o.curRun, FiguresOf(*load));  // an empty one is never booked
        (best ? m.o.bestLCs : m.o.curLCs).Add(std::move(load));
    }
};

TEST(RunBookkeeping, OwnBoxLoadsAreTakenOutOfTheRun) {
    Bookkeeping k;
    k.Add(1, 1, 2);  // one unit: ships in its own box, twice
    k.Add(1, 5, 1);
    k.Add(1, 0, 1);  // empty: dropped
    bool more = false;
    k.m.o.TakeOutUnitLoads(more);
    EXPECT_TRUE(more);
    ASSERT_EQ(k.m.o.curLCs.Count(), 1);
    EXPECT_EQ(k.m.o.curLCs[0]->numboxes, 5);
    EXPECT_EQ(k.m.o.curRun.containers, 1);
    EXPECT_EQ(k.m.o.curRun.units, 5);
    EXPECT_EQ(k.m.o.curRun.ownBoxCount, 2);
    EXPECT_EQ(k.m.o.curRun.ownBoxUnits, 2);
    EXPECT_DOUBLE_EQ(k.m.o.curRun.ownBoxVolume, 2 * 6000.0);
    EXPECT_EQ(k.a->roundQuantity, 0) << "its only own box was used";
    EXPECT_EQ(k.a->numOwnBoxes, 0);
}

TEST(RunBookkeeping, LoadsBelowAHardMinimumAreDroppedOrGivenBack) {
    {
        Bookkeeping k;
        k.Add(0, 10, 2, true);   // far below half of the pallet
        k.Add(1, 10, 1, true);
        k.m.o.DropBestBelowHardMinimums();
        ASSERT_EQ(k.m.o.bestLCs.Count(), 1);
        EXPECT_EQ(k.m.o.bestLCs[0]->container->index, 1);
        EXPECT_EQ(k.m.o.bestRun.containers, 1);
        EXPECT_EQ(k.m.o.bestRun.units, 10);
        EXPECT_EQ(k.a->remaining, 100) << "dropping from the best run gives nothing back";
    }
    {
        Bookkeeping k;
        k.Add(0, 10, 2);
        k.Add(1, 10, 1);
        k.a->remaining = 70;
        TContainerInfo& hard = k.m.o.Containers().containers[0];
        hard.availableCount = 3;
        k.m.o.sol->ContainersAvailable = 8;
        int32_t mandatory = 70;
        k.m.o.UndoUnmetHardMinimums(mandatory);
        ASSERT_EQ(k.m.o.curLCs.Count(), 1);
        EXPECT_EQ(k.a->remaining, 90);
        EXPECT_EQ(mandatory, 90);
        EXPECT_EQ(hard.availableCount, 5);
        EXPECT_EQ(k.m.o.sol->ContainersAvailable, 10);
        EXPECT_EQ(k.m.o.curRun.containers, 1);
    }
}

}  // namespace
}  // namespace trv::mpe

namespace trv::mpe {
namespace {

using test::OptModel;

// Group splitting: rule 1 reuses an open group in every run, rules 3 and 4 never; rule 2 runs once
// without and, when that run needed more than one pallet, once more with it.
TEST(RunRounds, GroupSplittingRuleDecidesTheRuns) {
    struct tCase {
        uint8_t rule;
        int32_t perPallet;
        std::vector<bool> reuse;  // ReuseOpenGroup at the start of each run
    };
    const std::vector<tCase> cases = {
        {1, 40, {true}}, {2, 40, {false, true}}, {2, 100, {false}}, {3, 40, {false}}, {4, 40, {false}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(static_cast<int>(tc.rule) * 1000 + tc.perPallet);
        OptModel m;
        m.Pallet(120, 80, 160, 5);
        m.Box(30, 20, 10, 100);
        m.o.Options().containerselectionrule = 2;
        m.o.Options().groupsplittingrule = tc.rule;
        m.Ready();
        std::vector<bool> reuse;
        m.o.SetSearchForTest([&](TOpt& t, TFinalLoad& load) {
            if (t.sol->LCIndex == 0 && t.loop.iterations == 1) reuse.push_back(t.sol->ReuseOpenGroup);
            OptModel::FillWithUnits(load, tc.perPallet);
        });
        m.o.RunRounds();
        EXPECT_EQ(reuse, tc.reuse);
        EXPECT_EQ(m.o.bestRun.units, 100);
    }
}

}  // namespace
}  // namespace trv::mpe

namespace trv::mpe {
namespace {

using test::OptModel;
using namespace std::chrono_literals;

// Special layers plan the whole stage at once, starting with a cleared quit flag; otherwise a
// quit already set stops the run before its first pallet.
TEST(Execute, SpecialLayersRunTheWholeStageOnce) {
    for (bool special : {true, false}) {
        SCOPED_TRACE(special);
        OptModel m;
        m.Pallet(120, 80, 160, 5);
        m.Box(30, 20, 10, 100);
        m.o.Options().containerselectionrule = 2;
        m.o.Options().sequencemixok = false;
        if (special) m.o.Options().palletmodes.Include(pmSpecialLayers);
        m.o.Boxes().batches.push_back(std::make_unique<tBatchInfo>());
        m.Ready();
        m.UseStandIn();
        m.o.Progress().quitting = true;
        ASSERT_TRUE(m.o.Start());
        ASSERT_TRUE(m.o.WaitFor(60s));
        EXPECT_EQ(m.o.numResultLCs, special ? 3 : 0);
    }
}

}  // namespace
}  // namespace trv::mpe
