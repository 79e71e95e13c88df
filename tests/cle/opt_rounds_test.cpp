#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cle/opt.hpp"
#include "cle/sol.hpp"
#include "model/opt_info.hpp"
#include "opt_stage.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::cle {
namespace {

// One optimizer thread on its own (no rendezvous) whose search stand-in is scripted per run: the
// run number counts the runs (a new run starts at the first search with no container loaded).
struct Rounds {
    std::string jobId = stage::UniqueJobId("rounds");
    TOpt o{nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, 0};
    int32_t run = -1;
    std::vector<uint8_t> runRules;        // the rule each run began with
    std::vector<bool> runSplitAllowed;    // whether each run allowed group splitting
    std::function<int32_t(int32_t run, int32_t lc)> unitsPerContainer = [](int32_t, int32_t) { return 40; };

    explicit Rounds(uint8_t rule, const std::vector<stage::tTruck>& trucks = {stage::tTruck{}},
                    const std::vector<stage::tCarton>& cartons = {{"A", 100, 50, 30, 30, 8}}) {
        stage::BuildModel(o, jobId, 0, 1, trucks, cartons);
        o.Options().containerselectionrule = rule;
        o.SetSearchForTest([this](TOpt& t, TFinalLoad& load) {
            if (t.sol->lcIndex == 0 && t.loop.tries == 1 && t.loop.pass == 1) {
                ++run;
                runRules.push_back(t.Options().savedselectionrule);
                runSplitAllowed.push_back(t.sol->groupSplitAllowed);
            }
            stage::FillWithUnits(load, unitsPerContainer(run, t.sol->lcIndex));
            load.usedLength = 1000 + run;  // marks which run a kept load comes from
        });
    }
};

TEST(RunRounds, RoundsPerSelectionRule) {
    struct tCase {
        const char* name;
        uint8_t rule;
        int32_t perContainer;
        std::vector<uint8_t> rules;  // rule of each run
        uint8_t ruleAfter;
    };
    const std::vector<tCase> cases = {
        {"rule 2: one round", 2, 40, {2}, 2},
        {"rule 7, one container: round 2 skipped, rule 7 stays", 7, 100, {3}, 7},
        {"rule 7, several containers: min cost, then largest first", 7, 40, {3, 2}, 7},
        {"rule 9: min cost, largest first, flexi fit", 9, 40, {3, 2, 9}, 9},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Rounds r(tc.rule);
        r.unitsPerContainer = [&](int32_t, int32_t) { return tc.perContainer; };
        r.o.RunRounds();
        EXPECT_EQ(r.runRules, tc.rules);
        EXPECT_EQ(r.o.Options().containerselectionrule, tc.ruleAfter);
        EXPECT_EQ(r.o.bestTotals.units, 100);
    }
}

// Runs that tie on every test: the earlier one stays best.
TEST(RunRounds, TieKeepsTheEarlierRun) {
    Rounds r(9);
    r.o.RunRounds();
    ASSERT_EQ(r.runRules.size(), 3u);
    ASSERT_FALSE(r.o.bestLoads.IsEmpty());
    EXPECT_EQ(r.o.bestLoads.First()->usedLength, 1000);
}

// A later round that loads more volume replaces the best run; every round starts with the
// containers the piece has, not with what the previous round's last run left of them.
TEST(RunRounds, BetterLaterRoundReplacesTheBest) {
    Rounds r(9, {stage::tTruck{590, 235, 239, 3}});
    r.unitsPerContainer = [](int32_t run, int32_t) { return run == 1 ? 50 : 40; };
    r.o.RunRounds();
    EXPECT_EQ(r.runRules, (std::vector<uint8_t>{3, 2, 9}));
    EXPECT_EQ(r.o.bestTotals.containers, 2) << "the same units in fewer containers";
    EXPECT_EQ(r.o.bestLoads.First()->usedLength, 1001);
}

// Shipping the product in its own boxes does not help here: it is put back, flagged, and the
// rounds end with the run that loaded it.
TEST(RunRounds, LeaveOutThatDoesNotHelpIsRestoredAndFlagged) {
    Rounds r(2);
    tBoxInfo& a = *r.o.Boxes().boxes.front();
    a.loadableInOwnBox = true;
    a.numOwnBoxes = a.numOwnBoxesAlt = 1;
    r.o.RunRounds();
    EXPECT_EQ(r.run, 0) << "the run without the product has nothing to search";
    EXPECT_EQ(r.o.bestTotals.units, 100);
    EXPECT_EQ(r.o.bestTotals.ownBoxCount, 0);
    EXPECT_EQ(a.roundQuantity, a.quantity) << "put back";
    EXPECT_EQ(r.o.runTotals.ownBoxCount, 0);
}

// Group-splitting rule 2: the second run of a round forbids group splitting and wins when it loads
// the same units in fewer containers, but not when it loads fewer units.
TEST(RunRounds, GroupSplittingRule2ComparesTheRunWithoutSplitting) {
    struct tCase {
        const char* name;
        int32_t secondRunPerContainer;
        int32_t secondRunContainers;  // containers the second run may fill at all
        int32_t expectedContainers;
        bool splitAllowedAfter;
    };
    const std::vector<tCase> cases = {
        {"same units in fewer containers", 40, 99, 3, false},
        {"fewer units", 40, 1, 4, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Rounds r(2);
        r.o.Options().groupsplittingrule = 2;
        r.unitsPerContainer = [&](int32_t run, int32_t lc) {
            if (run == 0) return 30;
            return lc < tc.secondRunContainers ? tc.secondRunPerContainer : 0;
        };
        r.o.RunRounds();
        EXPECT_EQ(r.runSplitAllowed, (std::vector<bool>{true, false}));
        EXPECT_EQ(r.o.bestTotals.containers, tc.expectedContainers);
        EXPECT_EQ(r.o.sol->groupSplitAllowed, tc.splitAllowedAfter);
    }
}

// A run past its time limit searches no more, but still plans what is left, with one construction
// per container: 200 cartons that need three containers all come back loaded (the run ended with
// the first container, its units left out), and 4,000 small units of one container, whose final
// shaping works on some thousand stacks, come back whole and apart. The real search.
TEST(OptimizeOnce, PastTheTimeLimitTheRunStillPlansWhatIsLeft) {
    struct tCase {
        const char* name;
        stage::tTruck truck;
        stage::tCarton carton;
        int32_t minContainers;
    };
    const tCase cases[] = {
        {"three containers", stage::tTruck{120, 80, 50, 5}, {"P", 200, 30, 20, 10, 5}, 3},
        {"many units in one", stage::tTruck{200, 100, 50, 1}, {"P", 4000, 5, 5, 5, 1}, 1},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOpt o{nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, 0};
        stage::BuildModel(o, stage::UniqueJobId("late"), 0, 1, {c.truck}, {c.carton});
        o.Options().maxoverallruntime = 1;
        o.Options().starttick = TXMLOptInfo::TickCountMs() - 60000;  // long over
        ASSERT_FALSE(o.Options().WithinTimeLimit());
        o.OptimizeOnce();
        int32_t units = 0;
        int32_t containers = 0;
        for (int32_t i = 0; i < o.currentLoads.Count(); ++i) {
            const auto& load = *o.currentLoads[i];
            units += load.frequency * load.numUnits;
            containers += load.frequency;
            for (int32_t x = 0; x < load.blocks.Count(); ++x)
                for (int32_t y = x + 1; y < load.blocks.Count(); ++y)
                    ASSERT_FALSE(load.blocks[x]->Overlaps3DSpace(*load.blocks[y])) << "blocks " << x << " and " << y;
        }
        EXPECT_EQ(units, c.carton.quantity);
        EXPECT_GE(containers, c.minContainers);
    }
}

TEST(OptimizeOnce, NoContainerAvailableMakesNoPass) {
    Rounds r(3, {stage::tTruck{590, 235, 239, 0}});
    r.o.OptimizeOnce();
    EXPECT_EQ(r.run, -1);
    EXPECT_TRUE(r.o.currentLoads.IsEmpty());
}

// A type that takes nothing is shut for the pass and tried again only once another type has made
// a loaded container.
TEST(OptimizeOnce, TypeThatTakesNothingIsRetriedAfterAnotherLoad) {
    Rounds r(9, {stage::tTruck{590, 235, 239, 5}, stage::tTruck{300, 235, 239, 5}});
    std::vector<int32_t> tried;
    r.o.SetSearchForTest([&](TOpt& t, TFinalLoad& load) {
        tried.push_back(t.sol->containerIndex);
        const bool big = t.sol->containerIndex == 0;
        stage::FillWithUnits(load, big && tried.size() == 1 ? 0 : 40);
    });
    r.o.OptimizeOnce();
    ASSERT_GE(tried.size(), 3u);
    EXPECT_EQ(tried[0], 0) << "rule 9 tries the largest first";
    EXPECT_EQ(tried[1], 1) << "then the other one";
    EXPECT_EQ(tried[2], 0) << "the failed type is back after a loaded container";
    EXPECT_EQ(r.o.runTotals.units, 100);
}

// With the single-container thread mode the run ends after its first pass.
TEST(OptimizeOnce, BestSingleLCModeEndsAfterTheFirstPass) {
    Rounds r(3);
    r.o.Options().threadmodes.Include(thmBestSingleLC);
    r.unitsPerContainer = [](int32_t, int32_t) { return 10; };
    r.o.OptimizeOnce();
    EXPECT_EQ(r.o.currentLoads.Count(), 1);
}

}  // namespace
}  // namespace trv::cle

namespace trv::cle {
namespace {

// A thread run to its end on its own, recording per search the piece's box type and the
// container type searched.
struct WholeStage {
    std::string jobId = stage::UniqueJobId("execute");
    TOpt o{nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, 0};
    std::vector<std::pair<std::string, int32_t>> searched;  // box id, container index

    WholeStage(const std::vector<stage::tTruck>& trucks, const std::vector<stage::tCarton>& cartons,
               const std::function<void(TXMLOptInfo&)>& options) {
        stage::BuildModel(o, jobId, 0, 1, trucks, cartons);
        options(o.Options());
        o.SetSearchForTest([this](TOpt& t, TFinalLoad& load) {
            stage::FillWithUnits(load, 40);
            if (!load.blocks.IsEmpty()) searched.emplace_back(load.blocks[0]->box->id, t.sol->containerIndex);
        });
        o.Start();
        EXPECT_TRUE(o.WaitFor(std::chrono::seconds(20)));
        EXPECT_TRUE(o.Failure().empty()) << o.Failure();
    }
    std::vector<std::string> ResultIds() const {
        std::vector<std::string> ids;
        for (int32_t i = 0; i < o.resultLoads.Count(); ++i) ids.push_back(o.resultLoads[i]->blocks[0]->box->id);
        return ids;
    }
};

TEST(Execute, SequenceModePlansEachSequenceInAscendingOrder) {
    WholeStage w({stage::tTruck{}}, {{"S3", 30, 50, 30, 30, 8, 3}, {"S1", 30, 50, 30, 30, 8, 1}, {"S7", 30, 50, 30, 30, 8, 7}},
                 [](TXMLOptInfo& o) { o.sequencemixok = false; });
    EXPECT_EQ(w.ResultIds(), (std::vector<std::string>{"S1", "S3", "S7"}));
}

TEST(Execute, BoxSequenceIsContainerSequenceUsesOnlyThePiecesContainers) {
    WholeStage w({stage::tTruck{590, 235, 239, 5, 0, 1}, stage::tTruck{590, 235, 239, 5, 0, 3}},
                 {{"S1", 30, 50, 30, 30, 8, 1}, {"S3", 30, 50, 30, 30, 8, 3}}, [](TXMLOptInfo& o) {
                     o.sequencemixok = false;
                     o.boxseqiscontainerseq = true;
                 });
    ASSERT_FALSE(w.searched.empty());
    for (const auto& [id, ci] : w.searched) EXPECT_EQ(ci, id == "S1" ? 0 : 1) << id;
}

TEST(Execute, OneContainerPerSequenceNumber) {
    WholeStage w({stage::tTruck{}}, {{"S1", 100, 50, 30, 30, 8, 1}, {"S2", 100, 50, 30, 30, 8, 2}},
                 [](TXMLOptInfo& o) { o.onecontainerperseqno = true; });
    EXPECT_EQ(w.ResultIds(), (std::vector<std::string>{"S1", "S2"}));
    for (int32_t i = 0; i < w.o.resultLoads.Count(); ++i) EXPECT_EQ(w.o.resultLoads[i]->frequency, 1);
}

TEST(Execute, PickZoneRuleWithoutZonesRunsAsMinimumCost) {
    WholeStage w({stage::tTruck{}}, {{"A", 100, 50, 30, 30, 8}},
                 [](TXMLOptInfo& o) { o.containerselectionrule = 10; });
    EXPECT_EQ(w.o.bestTotals.units, 100);
}

}  // namespace
}  // namespace trv::cle

namespace trv::cle {
namespace {

// ftrSelvorn: the first thread to complete a round tells the thread of the other leading variant
// to quit (variant 0 tells slot 1's thread, every other variant slot 0's).
TEST(FeatureBranches, SelvornQuitsTheOtherLeadingVariantAfterARound) {
    for (TThreadIx t : {TThreadIx{0}, TThreadIx{2}}) {
        SCOPED_TRACE(static_cast<int>(t));
        Rounds r(2);
        r.o.Options().threadindex = t;
        r.o.Options().threadmask = 15;
        r.o.Options().featureset.Include(ftrSelvorn);
        std::vector<std::pair<int, int>> calls;
        r.o.setFlagInOtherThreads = [&](TThreadIx a, TThreadIx b) { calls.emplace_back(a, b); };
        r.o.RunRounds();
        EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{-1, t == 0 ? 1 : 0}}));
    }
}

// ftrHZV: a complete load of a thread running variant 0 or 1 tells the others a complete load
// exists and the threads of variants 2 and 3 to quit.
TEST(FeatureBranches, HZVCompleteLoadStopsTheLaterVariants) {
    for (TThreadIx t : {TThreadIx{1}, TThreadIx{2}}) {
        SCOPED_TRACE(static_cast<int>(t));
        Rounds r(2);
        r.o.Options().threadindex = t;
        r.o.Options().threadmask = 15;
        r.o.Options().isHZV = true;
        std::vector<std::pair<int, int>> calls;
        r.o.setFlagInOtherThreads = [&](TThreadIx a, TThreadIx b) { calls.emplace_back(a, b); };
        r.unitsPerContainer = [](int32_t, int32_t) { return 100; };
        r.o.OptimizeOnce();
        if (t < 2)
            EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{t, -1}, {-1, 2}, {-1, 3}}));
        else
            EXPECT_TRUE(calls.empty());
    }
}

// ftrVantric: no second run of a round, and the largest door-limited key chooses the type.
TEST(FeatureBranches, VantricRunsOnceAndChoosesByDoorKey) {
    Rounds r(2, {stage::tTruck{590, 235, 239}, stage::tTruck{590, 200, 239}});
    r.o.Options().isVantric = true;
    tBoxInfo& a = *r.o.Boxes().boxes.front();
    a.loadableInOwnBox = true;  // would be left out in a second run without the feature
    std::vector<int32_t> tried;
    r.o.SetSearchForTest([&](TOpt& t, TFinalLoad& load) {
        tried.push_back(t.sol->containerIndex);
        stage::FillWithUnits(load, 100);
    });
    r.o.RunRounds();
    ASSERT_EQ(tried.size(), 1u) << "one run, one container";
    EXPECT_EQ(tried.front(), 1) << "without a door limit the narrower type has the larger key (1000 - width)";
}

// ftrDorvaneMfg: the first zone shrinks run by run until a run's first container holds less than
// the best one.
TEST(FeatureBranches, DorvaneZoneLengthRoundsStopWhenTheFirstContainerLoses) {
    Rounds r(3);
    r.o.Options().featureset.Include(ftrDorvaneMfg);
    TContainerInfo& c0 = r.o.Containers().containers.front();
    c0.zones.clear();
    for (int i = 0; i < 3; ++i) {
        c0.zones.emplace_back(T3DCoord{200.0 * i, 0, 0}, 190, 235, 239);
        c0.zones.back().maxStack = 5;
    }
    std::vector<double> lengths;
    r.o.SetSearchForTest([&](TOpt& t, TFinalLoad& load) {
        if (t.sol->lcIndex == 0 && t.loop.pass == 1) lengths.push_back(t.Containers().containers.front().zones.front().length);
        stage::FillWithUnits(load, lengths.size() <= 3 ? 100 : 90);
    });
    r.o.RunRounds();
    ASSERT_EQ(lengths.size(), 4u);
    EXPECT_DOUBLE_EQ(lengths[0], 190);
    EXPECT_DOUBLE_EQ(lengths[3], 0.7 * 190);
    EXPECT_EQ(r.o.bestTotals.units, 100) << "the losing round is not kept";
}

}  // namespace
}  // namespace trv::cle
