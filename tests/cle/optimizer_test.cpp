// The engine driver's life cycle on a fake engine: the feeding order, a whole stage end to end,
// failures in the feeding and the run, interrupts, the engine choice and the shared routines.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cle/vexlo_cle.hpp"
#include "driver_fixture.hpp"

namespace trv::test {
namespace {

// Adds a stock stage to the driver fixture. The engine's answer is scripted beforehand, so the
// tests check what the driver feeds, in which order it calls, and how it turns the scripted blocks
// into result records.
class OptimizerTest : public DriverTest {
protected:
    // One truck and three products of the first stage, two of them in the second stage too.
    void OneTruckThreeProducts() {
        // The truck holds 200 * 100 * 100 = 2,000,000 of volume. P1 and P3 take the fixture's
        // default box, which the sums further down count as volume 1000 and weight 2; P2 is twice
        // as long and weighs 5.
        Container(1, "TRUCK", 200, 100, 100);
        Box(1, "P1", 4);
        Box(1, "P2", 2, 20, 10, 10, 5);
        Box(1, "P3", 1);
        // The outer list is indexed by engine thread and the inner one by loaded container. The
        // blocks name their products by position, 0 to 2, and follow one another along the length,
        // the later ones starting at 40 and 80.
        engine->results = {{TFakeRecord{0, 1, "", {EngineBlock(0, 4), EngineBlock(1, 2, 10, 40), EngineBlock(2, 1, 10, 80)}, {}}}};
        // P2's unit is 20 long: its block stands 2 deep along the length.
        engine->results[0][0].blocks[1].unitlength = 20;
        // Two units of 20 make 40, so the block runs from 40 to 80 and ends where the third one
        // begins.
        engine->results[0][0].blocks[1].length = 40;
    }
};

TEST_F(OptimizerTest, StageRunsEndToEndThroughTheEngine) {
    OneTruckThreeProducts();
    js.vd.Solution->loadid = "LOAD7";
    RunStage();

    // The feeding order the engines rely on.
    const std::vector<std::string> head(engine->calls.begin(), engine->calls.begin() + 5);
    // The first five calls are compared name by name, as their order matters. The later ones are
    // checked by count, except for ReleaseData, which must come last.
    EXPECT_EQ(head, (std::vector<std::string>{"InitData 0", "PutInterfaceSettings", "PutGeneralSettings",
                                              "InitContainers", "PutContainer"}));
    EXPECT_EQ(engine->numContainers, 1);
    EXPECT_EQ(engine->boxes.size(), 3u);
    EXPECT_EQ(engine->CountCalls("InitCombiCodes"), 1u);
    EXPECT_EQ(engine->CountCalls("InitFixedBoxes"), 1u);
    EXPECT_EQ(engine->CountCalls("Optimize"), 1u);
    EXPECT_EQ(engine->calls.back(), "ReleaseData");
    EXPECT_FALSE(job.hasError);
    EXPECT_TRUE(engine->containers.at(0).second.puttoengine);

    // Ends the test here if no container was read back, since the line below indexes the list.
    ASSERT_EQ(js.vd.loadedContainersList.size(), 1u);
    const TXMLLoadedContainer& lc = *js.vd.loadedContainersList[0];
    EXPECT_EQ(lc.containerid, "TRUCK");
    EXPECT_EQ(lc.seqno, 1);
    // 4 + 2 + 1 units, in one block for each of the three products.
    EXPECT_EQ(lc.numunits, 7);
    EXPECT_EQ(lc.numblocks, 3);
    EXPECT_EQ(lc.numproducts, 3);
    // Composed of the load id, the container id and the sequence number padded to four digits.
    EXPECT_EQ(lc.physicalid, "LOAD7-TRUCK-0001");
    // Volume 4000 + 4000 + 1000 = 9000 and weight 8 + 10 + 2 = 20. The utilization is a
    // percentage: 9000 / 2,000,000 * 100 = 0.45.
    EXPECT_DOUBLE_EQ(lc.loadedvolume, 4 * 1000 + 2 * 2000 + 1000);
    EXPECT_DOUBLE_EQ(lc.loadedweight, 4 * 2 + 2 * 5 + 2);
    EXPECT_DOUBLE_EQ(lc.volumeutilization, 9000.0 / (200 * 100 * 100) * 100);
    EXPECT_DOUBLE_EQ(lc.maxlength, 90);  // the far edge of the last block
    ASSERT_EQ(js.vd.loadedPackagesList.size(), 3u);
    EXPECT_EQ(js.vd.loadedPackagesList[1]->productid, "P2");
    EXPECT_EQ(js.vd.loadedPackagesList[1]->block, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(js.vd.productsToLoadList[i]->numloaded, js.vd.productsToLoadList[i]->quantity);
    EXPECT_EQ(js.vd.containersToLoadList[0]->numused, 1);

    const TXMLStage& stage = *js.vd.StageList[0];
    EXPECT_EQ(stage.loadid, "LOAD7");
    EXPECT_EQ(stage.totalunits, 7);
    EXPECT_EQ(stage.loadedunits, 7);
    EXPECT_DOUBLE_EQ(stage.totalweight, lc.loadedweight);
    EXPECT_EQ(cle.cleContainers, nullptr);  // the stage's copies are freed with the reading
    EXPECT_TRUE(Has(Log(), "Entering CLE for Job "));
}

// The fake engine is the same whatever the kind says; setting MPE changes the name the driver
// writes in its log line.
TEST_F(OptimizerTest, ThePalletEngineIsNamedInTheLog) {
    OneTruckThreeProducts();
    Driver().setEngineKind("MPE");
    Driver().Optimize(job, 1, 1);
    Driver().Finalize();
    EXPECT_TRUE(Has(Log(), "Entering MPE for Job "));
    EXPECT_FALSE(Has(Log(), "Entering CLE for Job "));
}

// With the setting on, InitData receives the number of the stage, 1 and then 2. Without it the end
// to end test above sees InitData 0.
TEST_F(OptimizerTest, EngineLogFollowsTheSettingAndTheStage) {
    Ini("[Options]\nLogOptimizer=1\n");
    OneTruckThreeProducts();
    Driver().Optimize(job, 1, 1);
    Driver().Finalize();
    // The same container and boxes are moved to stage 2, so the second Optimize, which asks for
    // that stage, has something to feed.
    js.vd.containersToLoadList[0]->stage = 2;
    for (auto& b : cle.cleBoxes) b->ptl.stage = 2;
    Driver().Optimize(job, 1, 2);
    Driver().Finalize();
    EXPECT_EQ(engine->CountCalls("InitData 1"), 1u);
    EXPECT_EQ(engine->CountCalls("InitData 2"), 1u);
}

// An exception while boxes are being put in breaks off the feeding but not the stage: the engine
// still runs on what it has, the job carries the error, and the engine must still be released
// afterwards.
TEST_F(OptimizerTest, FailedPreparationStillRunsTheEngineAndMarksTheJob) {
    OneTruckThreeProducts();
    engine->raiseIn = "PutBox";
    Driver().Optimize(job, 1, 1);
    EXPECT_EQ(engine->CountCalls("Optimize"), 1u);
    EXPECT_EQ(engine->CountCalls("InitCombiCodes"), 0u);  // the rest of the input is missing
    EXPECT_TRUE(job.hasError);
    const auto log = Log();
    const auto failed = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.starts_with("Exception caught from CLE preparation fake PutBox raised");
    });
    const auto entered = std::find_if(log.begin(), log.end(),
                                      [](const std::string& l) { return l.starts_with("Entering CLE for Job "); });
    // Both lines must be found before they are compared. If the second were missing its iterator
    // would be end(), and the order check would pass for nothing.
    ASSERT_NE(failed, log.end());
    ASSERT_NE(entered, log.end());
    EXPECT_LT(failed, entered);
    Driver().Finalize();
    EXPECT_EQ(engine->releases, 1);
}

// An exception from the engine's run stays inside the driver. It becomes a log line and the job's
// error flag, and the completion line is written all the same.
TEST_F(OptimizerTest, FailedRunIsLoggedAndCompletionStillReported) {
    OneTruckThreeProducts();
    engine->raiseIn = "Optimize";
    Driver().Optimize(job, 1, 1);
    EXPECT_TRUE(job.hasError);
    const auto log = Log();
    EXPECT_TRUE(Has(log, "Exception caught from optimizer fake Optimize raised"));
    EXPECT_TRUE(Has(log, "Optimization complete for "));
}

class NoSettingsTest : public OptimizerTest {
protected:
    void SetUp() override {
        // Cleared before the base SetUp runs, so that the fixture is built without settings from
        // the start.
        withSettings = false;
        OptimizerTest::SetUp();
    }
};

// The boxes go in before the settings are missed, so three are counted while the combination codes
// and fixed boxes that would follow are not. The engine is run nevertheless.
TEST_F(NoSettingsTest, MissingSettingsEndTheFeedingAfterTheBoxes) {
    OneTruckThreeProducts();
    Driver().Optimize(job, 1, 1);
    EXPECT_TRUE(Has(Log(), "Settings not found"));
    EXPECT_EQ(engine->boxes.size(), 3u);
    EXPECT_EQ(engine->CountCalls("InitCombiCodes"), 0u);
    EXPECT_EQ(engine->CountCalls("InitFixedBoxes"), 0u);
    EXPECT_EQ(engine->CountCalls("Optimize"), 1u);
    EXPECT_TRUE(job.hasError);
}

TEST_F(OptimizerTest, InterruptDuringOptimizeReturnsPromptlyAndReleases) {
    OneTruckThreeProducts();
    // Makes the fake engine stay in Optimize until it is interrupted, so a lost interrupt would
    // hang the join below instead of passing unnoticed.
    engine->waitForInterrupt = true;
    // Fetched before the worker starts. The engine signals it on reaching its run, and the wait
    // below therefore ends with the driver already entered as the job's parent optimizer.
    auto started = engine->optimizing.get_future();
    job.putStatus(jsInProgress);
    // Taken once on this thread, so the worker uses the reference and does not call the fixture
    // itself.
    TOptimizer& driver = Driver();
    std::thread worker([&] { driver.Optimize(job, 1, 1); });
    started.wait();
    EXPECT_EQ(job.getParentOptimizer(), &driver);
    job.putInterrupt();
    worker.join();  // returns only because the interrupt reached the engine
    EXPECT_TRUE(engine->interrupted);
    EXPECT_EQ(job.getParentOptimizer(), nullptr);  // no later interrupt reaches this driver
    // The worker skips the reading of an interrupted stage but still releases the engine.
    Driver().Finalize();
    EXPECT_EQ(engine->releases, 1);
    EXPECT_EQ(engine->State(), TVexloState::vsReleased);
}

// The second Optimize finds the first stage still held and releases it first, which gives one
// release. The first Finalize makes it two, and the second one adds none.
TEST_F(OptimizerTest, MissedFinalizeIsMadeUpBeforeTheNextStage) {
    OneTruckThreeProducts();
    Driver().Optimize(job, 1, 1);
    Driver().Optimize(job, 1, 1);  // InitData would refuse while a stage is held
    EXPECT_EQ(engine->releases, 1);
    EXPECT_EQ(engine->CountCalls("Optimize"), 2u);
    EXPECT_FALSE(job.hasError);
    Driver().Finalize();
    Driver().Finalize();  // nothing held any more
    EXPECT_EQ(engine->releases, 2);
}

// Which thread's result is read depends on the thread modes: thread 0 when none is set or when the
// threads' results are combined, otherwise the one BestThreadIndex names, here 2. The HZV feature
// puts its post-processing between that choice and the reading.
TEST_F(OptimizerTest, ResultThreadFollowsTheThreadModes) {
    struct Case {
        TThreadModeSet modes;
        std::string features;
        std::vector<std::string> expected;  // the calls of interest, in order
    };
    const TThreadModeSet none{};
    const Case cases[] = {
        {none, "", {"GetNumContainers 0", "GetLoad 0"}},
        {TThreadModeSet{thmOneLCAllThreads}, "", {"CombineThreadResults", "GetNumContainers 0", "GetLoad 0"}},
        {TThreadModeSet{thmBestSingleLC}, "", {"BestThreadIndex", "GetNumContainers 2", "GetLoad 2"}},
        {TThreadModeSet{thmAllLCs}, "HZV", {"BestThreadIndex", "HZVPostProcess 2", "GetNumContainers 2", "GetLoad 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features + " " + std::to_string(c.expected.size()));
        engine = std::make_shared<TFakeEngine>();
        Features(c.features);
        engine->threadModes = c.modes;
        engine->bestThread = 2;
        engine->results = {{}, {}, {TFakeRecord{0, 1, "", {}, {}}}, {}};
        // Threads 0 and 2 get the same single record, so each case reads back exactly one
        // container whichever of them is chosen. Threads 1 and 3 stay empty and would show a wrong
        // choice.
        engine->results[0] = engine->results[2];
        // Rebuilt for each case, because reading the results frees the container copies.
        // cleContainers is a plain pointer into the owner preparedContainers and must be set again
        // with it.
        cle.preparedContainers = std::make_unique<std::vector<std::unique_ptr<TXMLContainer>>>();
        cle.cleContainers = cle.preparedContainers.get();
        js.vd.containersToLoadList.clear();
        js.vd.loadedContainersList.clear();
        Container(1, "TRUCK");
        TOptimizer driver(true, TOptimizerServices{js.lh, js.logger, js.store, nullptr});
        driver.setStructs(engine, &js.vd, &cle);
        driver.Optimize(job, 1, 1);
        // Drops the calls of the feeding and the run, leaving those made by GetResults.
        engine->calls.clear();
        driver.GetResults(*js.vd.Solution, js.vd.StageList, gripper, 1);
        std::vector<std::string> seen;
        for (const auto& call : engine->calls)
            if (call != "Optimize") seen.push_back(call);
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(js.vd.loadedContainersList.size(), 1u);
    }
}

// The feature is matched as a whole word in any letter case: "x partiallayers y" selects the
// pallet engine, while PARTIALLAYERSX does not and falls back to the container engine.
TEST_F(OptimizerTest, DriverChoosesItsOwnEngineByWholeFeatureWords) {
    std::string made;
    SetContainerEngineFactory([&] {
        made = "CLE";
        return std::make_shared<TFakeEngine>();
    });
    SetPalletEngineFactory([&] {
        made = "MPE";
        return std::make_shared<TFakeEngine>();
    });
    const std::pair<std::string, std::string> cases[] = {
        {"", "CLE"}, {"PARTIALLAYERS", "MPE"}, {"x partiallayers y", "MPE"}, {"PARTIALLAYERSX", "CLE"}, {"MPE", "MPE"},
    };
    for (const auto& [codes, expected] : cases) {
        made.clear();
        Features(codes);
        // With false the driver makes its own engine, and does so in its constructor: made is
        // checked right after, without any stage being run.
        TOptimizer driver(false, TOptimizerServices{js.lh, js.logger, js.store, nullptr});
        EXPECT_EQ(made, expected) << codes;
    }
    // The factories outlive this test, and the two lambdas refer to its local variable made, so
    // both must be replaced before it returns.
    cle::InstallContainerEngine();
    SetPalletEngineFactory(nullptr);
}

TEST_F(OptimizerTest, PalletEngineWithoutItsLibraryEndsTheStageWithAnError) {
    // With no factory the driver is left without an engine. Optimize, GetResults and Finalize must
    // all cope with that, reporting errors in the log and leaving the results empty.
    SetPalletEngineFactory(nullptr);
    Features("MPE");
    OneTruckThreeProducts();
    TOptimizer driver(false, TOptimizerServices{js.lh, js.logger, js.store, nullptr});
    driver.setStructs(engine, &js.vd, &cle);  // an engine offered to a driver that makes its own is not taken
    driver.Optimize(job, 1, 1);
    EXPECT_TRUE(job.hasError);
    EXPECT_TRUE(Has(Log(), "no MPE engine is installed"));
    driver.GetResults(*js.vd.Solution, js.vd.StageList, gripper, 1);
    driver.Finalize();
    EXPECT_TRUE(js.vd.loadedContainersList.empty());
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_TRUE(Has(Log(), "Serious error occurred during Optimization results processing: 1 "));
}

// The precision is one digit finer than the decimals in use: 2 decimals give 0.001 and 3 give
// 0.0001. Zero and negative counts both give 0.1.
TEST_F(OptimizerTest, PrecisionFollowsTheRelevantDecimals) {
    const std::pair<int32_t, double> cases[] = {{-1, 0.1}, {0, 0.1}, {2, 0.001}, {3, 0.0001}};
    for (const auto& [decimals, expected] : cases) {
        TXMLParameters p;
        p.maxnumdecimals = decimals;
        // Stored before setStructs is called again, so that the driver picks up the new number of
        // decimals.
        js.store->putParameters(p);
        Driver().setStructs(engine, &js.vd, &cle);
        EXPECT_NEAR(Driver().Precision(), expected, 1e-12) << decimals;
    }
    // Without the engine structures the default 0.1 applies, although the parameters stored last
    // still ask for 3 decimals.
    Driver().setStructs(engine, &js.vd, nullptr);
    EXPECT_DOUBLE_EQ(Driver().Precision(), 0.1);
}

TEST_F(OptimizerTest, MatchingNamesBecomeNumbersOfTheStageList) {
    struct Case {
        std::string value;
        bool blankIsCode;
        std::vector<int> members;
    };
    // The cases share one matching list, so their order matters: a and b become 1 and 2, Dock 3,
    // and " a" 4. Number 0 is the blank code, added for an empty name or, when blankIsCode is
    // false, in every case.
    const Case cases[] = {
        {"a~b~a", true, {1, 2}},
        {"a~b~a", false, {0, 1, 2}},
        {"", false, {0}},
        {"", true, {}},
        {"Dock~DOCK", true, {3}},
        {"a~~b", true, {0, 1, 2}},  // an empty name stands for the blank code
        {" a", true, {4}},          // blanks belong to the name
    };
    for (const Case& c : cases) {
        TByteSet set;
        Driver().MatchingNamesToSet(c.value, c.blankIsCode, set);
        std::vector<int> members;
        for (int n = 0; n < 256; ++n)
            if (set.Contains(n)) members.push_back(n);
        EXPECT_EQ(members, c.members) << c.value << " " << c.blankIsCode;
    }
    EXPECT_EQ(cle.matchingList.Count(), 4);

    // Names past number 255 still join the list, but get no bit.
    std::string many;
    // Builds n0~n1~...~n259. These 260 names take the numbers 5 to 264, after the four already
    // listed; bits exist up to 255, so 5 to 255 are set, which is 251.
    for (int i = 0; i < 260; ++i) many += (i ? "~n" : "n") + std::to_string(i);
    TByteSet set;
    Driver().MatchingNamesToSet(many, true, set);
    EXPECT_EQ(cle.matchingList.Count(), 264);
    EXPECT_EQ(set.Count(), 255 - 4);
    EXPECT_FALSE(set.Contains(0));
}

// Positions count from 0 here, whereas the numbers in the matching sets start at 1. A text already
// present in another letter case returns its old position, and an empty one returns -1.
TEST_F(OptimizerTest, IndexOfOrAddLeavesTheListAloneForAnEmptyText) {
    TCodeList list;
    EXPECT_EQ(TOptimizer::IndexOfOrAdd(list, ""), -1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(TOptimizer::IndexOfOrAdd(list, "x"), 0);
    EXPECT_EQ(TOptimizer::IndexOfOrAdd(list, "y"), 1);
    EXPECT_EQ(TOptimizer::IndexOfOrAdd(list, "X"), 0);
    EXPECT_EQ(list.Count(), 2);
}

// No stage is run first, so the cleaning has to work on copies that were only prepared. The owner
// and the plain pointer to it must both end up null.
TEST_F(OptimizerTest, CleanUpBadJobFreesTheContainerCopies) {
    Container(1, "TRUCK");
    Driver().CleanUpBadJob(cle);
    EXPECT_EQ(cle.cleContainers, nullptr);
    EXPECT_EQ(cle.preparedContainers, nullptr);
}

}  // namespace
}  // namespace trv::test
