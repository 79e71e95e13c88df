// What the engine driver feeds the engine: containers with their spaces and customer rules,
// stack rules, boxes with their configurations or orientations, combination codes.
#include <gtest/gtest.h>

#include "../model/store_fixture.hpp"
#include "driver_fixture.hpp"
#include "foundation/text.hpp"
#include "model/static_data.hpp"

namespace trv::test {
namespace {

using testing_store::Axle;
using testing_store::LostSpace;
using testing_store::Point;
using testing_store::Zone;

// Helpers fill the store behind js.lh with master data; a test then runs a feed and reads the
// lists the fake engine recorded. The records have to be in the store before the feed, since the
// driver picks them up while it optimizes.
class FeedTest : public DriverTest {
protected:
    // Takes the stage first, while Optimize takes the try count first, so Feed(1, 2) means stage 1
    // with a try count of 2. GetResults is left out, because these tests look at what goes into
    // the engine.
    void Feed(int32_t stageIndex = 1, int32_t tryCount = 1) {
        Driver().Optimize(job, tryCount, stageIndex);
        Driver().Finalize();
    }
    void StackCode(int32_t seq, const std::string& code) {
        auto s = std::make_unique<TXMLStackCode>();
        s->seq = seq;
        s->code = code;
        js.lh->addStackCode(std::move(s));
    }
    void StackRule(const std::string& top, const std::string& bottom) {
        auto r = std::make_unique<TXMLStacking>();
        r->topcode = top;
        r->bottomcode = bottom;
        js.lh->AddStackRule(std::move(r));
    }
    // A null return is what the store is expected to give for an added code. EXPECT_EQ marks the
    // test as failed otherwise but lets it run on, so later checks may fail as a consequence.
    void CombiCode(int32_t seq, const std::string& code) {
        auto c = std::make_unique<TXMLCombiCode>();
        c->seq = seq;
        c->code = code;
        EXPECT_EQ(js.lh->addCombiCode(std::move(c)), nullptr);
    }
    void Combination(const std::string& a, const std::string& b) {
        auto c = std::make_unique<TXMLCombination>();
        c->firstcode = a;
        c->secondcode = b;
        EXPECT_EQ(js.lh->addCombination(std::move(c)), nullptr);
    }
    // Adds a configuration of one unit on a 10 x 10 base. A height of 0 makes one the driver does
    // not put, and a blank code leaves it without a matching code.
    void MasterConfig(const std::string& p, int32_t ix, double h = 10, const std::string& code = "") {
        auto c = std::make_unique<TXMLConfig>();
        c->productid = p;
        c->configindex = ix;
        c->numunits = 1;
        c->length = c->width = 10;
        c->height = h;
        c->cntnrmatchingcode = code;
        js.lh->addConfig(std::move(c));
    }
};

// Engine indices start at 0 again for each stage, whereas positions run through the containers of
// both stages. A, B and C hold positions 0 to 2, so TRUCK is position 3 but engine container 0,
// and its points, zone and lost space have to carry that 0 too.
TEST_F(FeedTest, StageTwoContainerAfterThreeStageOnePositionsGetsIndexZero) {
    for (const char* id : {"A", "B", "C"}) Container(1, id);
    Container(2, "TRUCK");
    // Three profile points become six height points, because each is put once for either wall.
    js.lh->addHighPoint(Point("TRUCK", 0, 30));
    js.lh->addHighPoint(Point("TRUCK", 50, 35));
    js.lh->addHighPoint(Point("TRUCK", 100, 30));
    js.lh->addlostSpace(LostSpace("TRUCK", 5, 5, 5));
    js.lh->addZone(Zone("TRUCK", 1));
    Feed(2);
    EXPECT_EQ(engine->numContainers, 1);
    ASSERT_EQ(engine->containers.size(), 1u);
    EXPECT_EQ(engine->containers[0].first, 0);
    EXPECT_EQ(engine->containers[0].second.containerid, "TRUCK");
    EXPECT_EQ(engine->heightPoints.size(), 6u);
    for (const auto& p : engine->heightPoints) EXPECT_EQ(p.first, 0);
    ASSERT_EQ(engine->zones.size(), 1u);
    EXPECT_EQ(engine->zones[0].first, 0);
    ASSERT_EQ(engine->lostSpaces.size(), 1u);
    EXPECT_EQ(engine->lostSpaces[0].first, 0);
    // The way back adds what the feed took off: engine index 0 of stage 2 is position 3 in the
    // full list.
    EXPECT_EQ(Driver().ContainerToLoadIndex(0, 2), 3);
}

// A profile point is put twice, at two opposite walls. Normally the twin lies across the width of
// 50; with irregularinfrontview it lies at the far end of the length of 100. Height and floor
// points follow the same count.
TEST_F(FeedTest, ProfilePointsRunAlongTheWallsTheContainerNames) {
    // The field put is the number of engine points expected for heights and for floors alike;
    // first and second are the coordinates of the first two height points.
    struct Case {
        int points;
        bool irregularInFront;
        std::size_t put;
        T3DCoord first, second;
    };
    const Case cases[] = {
        {1, false, 2, {0, 0, 30}, {0, 50, 30}},  // one height throughout
        {2, false, 4, {0, 0, 30}, {0, 50, 30}},  // a slope (here a flat one)
        {3, false, 6, {0, 0, 30}, {0, 50, 30}},
        {3, true, 6, {0, 0, 30}, {100, 0, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + (c.irregularInFront ? " front" : ""));
        // A new engine starts with empty lists, so the counts of one case do not add to those of
        // the next.
        engine = std::make_shared<TFakeEngine>();
        // The points of earlier cases stay in the store, so each case needs its own container id.
        // The two cases with three points differ by the F at the end.
        const std::string id = "T" + std::to_string(c.points) + (c.irregularInFront ? "F" : "");
        cle.cleContainers->clear();
        js.vd.containersToLoadList.clear();
        TXMLContainer& stageCopy = Container(1, id, 100, 50, 40);
        stageCopy.irregularinfrontview = c.irregularInFront;
        for (int k = 0; k < c.points; ++k) {
            js.lh->addHighPoint(Point(id, k * 10.0, 30));
            js.lh->addLowPoint(Point(id, k * 10.0, 2));
        }
        // The engine was just replaced, so a new driver is made and bound to it through setStructs
        // before it runs.
        TOptimizer driver(true, TOptimizerServices{js.lh, js.logger, js.store, nullptr});
        driver.setStructs(engine, &js.vd, &cle);
        driver.Optimize(job, 1, 1);
        // This has to be an ASSERT, as the lines below index elements 0 and 1 and would read past
        // the end of a shorter list.
        ASSERT_EQ(engine->heightPoints.size(), c.put);
        EXPECT_EQ(engine->floorPoints.size(), c.put);
        if (c.put == 0) continue;
        const T3DCoord& a = engine->heightPoints[0].second;
        const T3DCoord& b = engine->heightPoints[1].second;
        EXPECT_EQ((std::vector<double>{a.lcoord, a.wcoord, a.hcoord, b.lcoord, b.wcoord, b.hcoord}),
                  (std::vector<double>{c.first.lcoord, c.first.wcoord, c.first.hcoord, c.second.lcoord,
                                       c.second.wcoord, c.second.hcoord}));
    }
}

// Every axle limit is put: the engines hold two or more as two groups, a lone one as carrying the
// whole load.
TEST_F(FeedTest, EveryAxleLimitIsPut) {
    // The id carries the count, because axles added for one pass stay in the store. With a shared
    // id the second pass would find three axles instead of two.
    for (int n : {1, 2, 3}) {
        engine = std::make_shared<TFakeEngine>();
        const std::string id = "AX" + std::to_string(n);
        cle.cleContainers->clear();
        js.vd.containersToLoadList.clear();
        Container(1, id);
        for (int k = 0; k < n; ++k) js.lh->addAxle(Axle(id, 10.0 * k, 1000));
        TOptimizer driver(true, TOptimizerServices{js.lh, js.logger, js.store, nullptr});
        driver.setStructs(engine, &js.vd, &cle);
        driver.Optimize(job, 1, 1);
        EXPECT_EQ(engine->axles.size(), static_cast<std::size_t>(n)) << n;
    }
}

// The lost space from the store comes first, at index 0, so the corners begin at index 1. With
// four pieces to a slice, the 72 corners make 18 slices.
TEST_F(FeedTest, TubeGetsItsCornersOnTopOfItsLostSpaces) {
    TXMLContainer& tube = Container(1, "TUBE", 300, 100, 100);
    tube.containertype = "Tube";
    js.lh->addlostSpace(LostSpace("TUBE", 5, 5, 5));
    Feed();
    ASSERT_EQ(engine->lostSpaces.size(), 1u + 72u);
    // Each slice: a corner at the front, its twin at the back, then both turned.
    const TXMLLostSpace& first = engine->lostSpaces[1].second;
    const TXMLLostSpace& back = engine->lostSpaces[2].second;
    // The twin ends exactly at the back wall: its start plus its depth gives the container's
    // length of 300. The turned piece swaps the sides, so its depth is the first one's width.
    EXPECT_DOUBLE_EQ(back.depthcrd, 300 - first.depth);
    EXPECT_DOUBLE_EQ(engine->lostSpaces[3].second.depth, first.width);
}

// The text is split at "~" into two codes, which get the numbers 1 and 2. Number 0 is what a load
// without a code carries; with treatblankasmatchingcode off, the zone takes it as well.
TEST_F(FeedTest, ZoneMatchingCodesGoOnTheCopyPut) {
    TXMLContainer& c = Container(1, "TRUCK");
    c.treatblankasmatchingcode = false;
    auto z = Zone("TRUCK", 1);
    z->pckmatchingcode = "Dock~cold";
    js.lh->addZone(std::move(z));
    Feed();
    ASSERT_EQ(engine->zones.size(), 1u);
    const TByteSet& put = engine->zones[0].second.pmatching;
    EXPECT_TRUE(put.Contains(0) && put.Contains(1) && put.Contains(2));
    // The zone is fetched again from the store by position 0, to show that the numbers were
    // written to the engine's copy. They belong to one stage's numbering and would mislead another
    // run if they stayed in the master data.
    TRecordRef<TXMLZone> stored;
    ASSERT_TRUE(js.lh->GetLoadSpace("TRUCK", 0, stored));
    EXPECT_FALSE(stored->pmatching.Contains(1));  // the master data stays as it was
}

// An engine index past the stage's three containers, here 7, gives 3, the position right after
// them. With no containers at all the answer is -1, so a caller has to check before using it as an
// index.
TEST_F(FeedTest, ContainerToLoadIndexMirrorsWhatWasPut) {
    for (const char* id : {"A", "B", "C"}) Container(1, id);
    Container(2, "D");
    Feed();
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 3}};
    for (const auto& [engineIndex, position] : cases)
        EXPECT_EQ(Driver().ContainerToLoadIndex(engineIndex, 1), position) << engineIndex;
    cle.cleContainers->clear();
    EXPECT_EQ(Driver().ContainerToLoadIndex(0, 1), -1);
}

// With this feature a container that has a divider thickness is put five times, with divider
// indices 0 to 4. A, B and C thus make 1 + 5 + 1 = 7 engine containers.
TEST_F(FeedTest, DividedContainerIsPutFiveTimes) {
    Features("MORQUELL");
    Container(1, "A");
    Container(1, "B").dividerthickness = 2;
    Container(1, "C");
    Feed();
    EXPECT_EQ(engine->numContainers, 7);
    std::vector<int32_t> dividers;
    for (const auto& [cix, c] : engine->containers) dividers.push_back(c.dividerindex);
    EXPECT_EQ(dividers, (std::vector<int32_t>{0, 0, 1, 2, 3, 4, 0}));
    // B covers engine indices 1 to 5, which all lead back to position 1. C follows at 6 and leads
    // back to position 2.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 1}, {5, 1}, {6, 2}};
    for (const auto& [engineIndex, position] : cases)
        EXPECT_EQ(Driver().ContainerToLoadIndex(engineIndex, 1), position) << engineIndex;
}

// A container stays in when its volume is within 9999 times that of the product's unit, here
// 9,999,000. SMALL has 1,000,000, BIG 1,000,000,000 and HUGE twice that.
TEST_F(FeedTest, OneContainerPerProductKeepsOnlySmallEnoughContainers) {
    Features("1CperP");
    Container(1, "BIG", 1000, 1000, 1000, 5);
    Container(1, "SMALL", 100, 100, 100, 5);
    Container(1, "HUGE", 2000, 1000, 1000, 5);
    Box(1, "P1", 3);  // 1000 of volume: BIG and HUGE exceed 9999 times that
    Feed();
    ASSERT_EQ(engine->containers.size(), 1u);
    EXPECT_EQ(engine->containers[0].second.containerid, "SMALL");
    // The five available containers are cut to one, while the line's quantity is raised from 3 to
    // 3 * 9999 = 29997, far more than the order asks for. The run time and the iterations without
    // improvement are both held to 2.
    EXPECT_EQ(engine->containers[0].second.numavailable, 1);
    EXPECT_EQ(engine->settings[0].maxruntime, 2);
    EXPECT_EQ(engine->settings[0].maxnonimproveiters, 2);
    EXPECT_EQ(engine->boxes.at(0).ptl.quantity, 3 * 9999);
}

// The tote's weight limit is taken from the site named in the robot job, so the test builds that
// job by hand.
TEST_F(FeedTest, SiteOfTheRobotJobLimitsTheTote) {
    Features("locus");
    Container(1, "TOTE");
    // Order job and job tasks are separate owned objects. Both have to exist before a task can be
    // added to the inner list.
    js.vd.orderJob = std::make_unique<TLocusOrderJob>();
    js.vd.orderJob->JobTasks = std::make_unique<TLocusJobTask>();
    js.vd.orderJob->JobTasks->orderJobTask.emplace_back().SiteId = "PEMR";
    Box(1, "P1", 3);
    Box(1, "P2", 3);
    Feed();
    EXPECT_DOUBLE_EQ(engine->containers.at(0).second.maxweight, 32);
    EXPECT_EQ(engine->boxes.at(1).ptl.groupindex, 1);
}

// Stage one is fed, but its pallets are shaped by the zones of the stage two truck. Zone 3 asks
// for another matching code and drops out, which leaves pallets for zones 1, 2 and 4.
TEST_F(FeedTest, BrennFirstStagePutsOnePalletPerMatchingBay) {
    Features("Brenn");
    Container(1, "PAL", 120, 80, 200, 5);
    Container(2, "BAYTRUCK", 1200, 240, 260);
    for (int z = 1; z <= 4; ++z) {
        auto zone = Zone("BAYTRUCK", z);
        zone->height = z == 2 ? 50 : 120;
        if (z == 3) zone->pckmatchingcode = "OTHER";
        js.lh->addZone(std::move(zone));
    }
    Feed(1);
    // The number announced to the engine is two for each of the four zones, although three
    // containers are put. It must not be taken for the length of the container list.
    EXPECT_EQ(engine->numContainers, 4 * 2);
    std::vector<int32_t> dividers;
    std::vector<double> heights;
    for (const auto& [cix, c] : engine->containers) {
        dividers.push_back(c.dividerindex);
        heights.push_back(c.height);
        EXPECT_EQ(c.numavailable, 1);
    }
    // The divider index carries the zone number, so it skips 3. The low zone of 50 gives a pallet
    // height of 45 and those of 120 give 65, all below the pallet's own 200.
    EXPECT_EQ(dividers, (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(heights, (std::vector<double>{65, 45, 65}));
    EXPECT_EQ(engine->settings.at(0).overallmaxstack, 999999);
}

// The try count of 2 makes this a rebalancing run. The line marked with 90 gets that cap, and 100
// for the final container.
TEST_F(FeedTest, BrennRebalanceCapsOnlyMarkedLines) {
    Features("Brenn");
    Container(1, "A");
    Container(1, "B");
    js.vd.containersToLoadList[0]->rebalancevolumecap = 90;
    Feed(1, 2);
    ASSERT_EQ(engine->containers.size(), 2u);
    EXPECT_DOUBLE_EQ(engine->containers[0].second.volumecapperc, 90);
    EXPECT_DOUBLE_EQ(engine->containers[0].second.volumecapperciffinal, 100);
    // The unmarked line is compared with a default-constructed container, so the check still holds
    // when the default cap changes.
    EXPECT_DOUBLE_EQ(engine->containers[1].second.volumecapperc, TXMLContainer{}.volumecapperc);
}

// The container is missing from the announced number as well as from the list, so TRUCK takes
// engine index 0. The results tests show the driver filling such containers itself, without the
// engine.
TEST_F(FeedTest, PrepackagedContainerIsNeverPut) {
    Features("VOSKELTL");
    Container(1, "Prepackaged");
    Container(1, "TRUCK");
    Feed();
    EXPECT_EQ(engine->numContainers, 1);
    ASSERT_EQ(engine->containers.size(), 1u);
    EXPECT_EQ(engine->containers[0].second.containerid, "TRUCK");
}

// The configurations are added as 3, 1, 2 to show that the order put comes from the index and not
// from the order of adding.
TEST_F(FeedTest, ConfigurationsGoInIndexOrderWithTheirStackIds) {
    Container(1, "TRUCK");
    TCLEBox& box = Box(1, "Prod", 5);
    box.numconfigs = 3;
    MasterConfig("Prod", 3);
    MasterConfig("Prod", 1, 0);  // no height: never put, but counted
    MasterConfig("Prod", 2, 10, "Cold");
    Feed();
    ASSERT_EQ(engine->configs.size(), 2u);
    EXPECT_EQ(engine->configs[0].second.configindex, 2);
    EXPECT_EQ(engine->configs[1].second.configindex, 3);
    // The stack id is a position in stackIdList, whose text is the product in lower case, "~" and
    // the configuration index.
    EXPECT_EQ(cle.stackIdList[engine->configs[0].second.stackid], "prod~2");
    EXPECT_EQ(cle.stackIdList[engine->configs[1].second.stackid], "prod~3");
    // Matching numbers are one higher than the position in matchingList, because 0 is kept for a
    // blank code. "cold" is at position 0 and so has number 1.
    EXPECT_TRUE(engine->configs[0].second.cmatching.Contains(1));  // "cold", numbered by the stage
    EXPECT_FALSE(engine->configs[0].second.cmatching.Contains(0));
    EXPECT_TRUE(engine->configs[1].second.cmatching.Contains(0));
    EXPECT_EQ(cle.matchingList[0], "cold");
}

// All three boxes reach PutBox, as the engine is the one to merge. The second P1 is merged, so its
// orientation is not put and one remains. P2 claims two configurations, but the store has none for
// it.
TEST_F(FeedTest, MergedBoxOrBoxWithoutConfigurationsGetsNothingMore) {
    engine->mergeSameProduct = true;
    Container(1, "TRUCK");
    TCLEBox& a = Box(1, "P1", 5);
    a.orientations.emplace();
    a.orientations->push_back(std::make_unique<TXMLOrientation>());
    TCLEBox& b = Box(1, "P1", 5);  // merged into the first
    b.orientations.emplace();
    b.orientations->push_back(std::make_unique<TXMLOrientation>());
    Box(1, "P2", 5).numconfigs = 2;  // uses configurations the master data does not have
    Feed();
    EXPECT_EQ(engine->CountCalls("PutBox"), 3u);
    EXPECT_EQ(engine->orientations.size(), 1u);
    EXPECT_TRUE(engine->configs.empty());
}

TEST_F(FeedTest, CombinationRulesNeedTheirSettingAndAValidNumber) {
    Container(1, "TRUCK");
    CombiCode(1, "A");
    CombiCode(2, "B");
    CombiCode(300, "Z");  // 300 of 3 codes: no row of the table, and no alias of 44
    Combination("A", "B");
    Combination("A", "Z");
    Feed();
    EXPECT_EQ(engine->numCombiCodes, 3);
    EXPECT_EQ(engine->combiRules, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
    EXPECT_TRUE(Has(Log(), "Combination code numbers 1, 300 outside 1..3, rule not put"));

    // The second half runs the same store with combinesamecodeonly set. A new engine is needed so
    // that the call counts start at zero.
    engine = std::make_shared<TFakeEngine>();
    TRecordRef<TXMLSettings> s;
    js.lh->extractContainerSettings("S1", s);
    // The record reference gives read access, so the cast is what lets the test change the stored
    // settings in place.
    const_cast<TXMLSettings&>(*s).combinesamecodeonly = true;
    Driver().setStructs(engine, &js.vd, &cle);
    // preparedContainers owns the new list and cleContainers merely points to it, so the pointer
    // has to be set again whenever the owner is replaced.
    cle.preparedContainers = std::make_unique<std::vector<std::unique_ptr<TXMLContainer>>>();
    cle.cleContainers = cle.preparedContainers.get();
    js.vd.containersToLoadList.clear();
    Container(1, "TRUCK");
    Feed();
    EXPECT_EQ(engine->CountCalls("InitCombiCodes"), 0u);
    // The call to InitFixedBoxes shows that the feed went on past the combination codes and did
    // not stop there.
    EXPECT_EQ(engine->CountCalls("InitFixedBoxes"), 1u);
}

// A rule needs both its codes on some box. A over B is put as {1, 2}, top before bottom; C over A
// is dropped because no box carries code 3.
TEST_F(FeedTest, StackRulesArePutForTheCodesOfTheBoxes) {
    Container(1, "TRUCK");
    StackCode(1, "A");
    StackCode(2, "B");
    StackCode(3, "C");  // no box carries it
    StackRule("A", "B");
    StackRule("C", "A");
    Box(1, "P1", 1).stackcodeix = 1;
    Box(1, "P2", 1).stackcodeix = 2;
    Box(2, "P3", 1).stackcodeix = 7;  // another stage counts too, but 7 has no row
    Feed();
    EXPECT_EQ(engine->numStacks, 3);
    EXPECT_EQ(engine->stackRules, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
    EXPECT_TRUE(Has(Log(), "Stack code number 7 outside 0..3, not put"));
}

// Each row starts from a quantity of 10, a batch of 5 and sideupok set, so a different value in
// the engine's box was put there by the driver.
TEST_F(FeedTest, CustomerRulesChangeTheBoxLine) {
    struct Case {
        std::string features;
        int32_t numitems;
        int32_t stage;
        int32_t quantity, batch;
        bool sideupok;
    };
    // Gravimor divides the quantity by the items per unit and drops the fraction: 10 / 4 = 2.5
    // gives 2. Brenn clears sideupok in both stages but changes the batch in stage 2 alone.
    const Case cases[] = {
        {"", 4, 1, 10, 5, true},
        {"Gravimor", 4, 1, 2, 5, true},
        {"Gravimor", 0, 1, 10, 5, true},  // no items: counts as one
        {"Brenn", 1, 1, 10, 5, false},
        {"Brenn", 1, 2, 10, 99994, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features + " " + std::to_string(c.numitems) + " " + std::to_string(c.stage));
        engine = std::make_shared<TFakeEngine>();
        Features(c.features);
        cle.cleBoxes.clear();
        cle.cleContainers->clear();
        js.vd.containersToLoadList.clear();
        js.vd.productsToLoadList.clear();
        Container(c.stage, "TRUCK");
        TCLEBox& box = Box(c.stage, "P1", 10);
        box.numitems = c.numitems;
        box.sideupok = true;
        box.ptl.batch = 5;
        TOptimizer driver(true, TOptimizerServices{js.lh, js.logger, js.store, nullptr});
        driver.setStructs(engine, &js.vd, &cle);
        driver.Optimize(job, 1, c.stage);
        ASSERT_EQ(engine->boxes.size(), 1u);
        EXPECT_EQ(engine->boxes[0].ptl.quantity, c.quantity);
        EXPECT_EQ(engine->boxes[0].ptl.batch, c.batch);
        EXPECT_EQ(engine->boxes[0].sideupok, c.sideupok);
    }
}


// The text behind a stack id comes from the product and index by default, from attribute1 for
// BELKANO, from the configuration's stack code for TUMRAK, and is fixed for BrennMasterId. HZV
// keeps the default text but takes over the flags.
TEST_F(FeedTest, StackIdTextAndEngineFlagsFollowTheCustomerCodes) {
    struct Case {
        std::string features;
        std::string stackId;
        bool flags;  // the configuration's engine flags are taken over
    };
    const Case cases[] = {
        {"", "p1~1", false},
        {"HZV", "p1~1", true},
        {"BELKANO", "  fam a ", false},
        {"TUMRAK", "top", false},
        {"BrennMasterId", "brenn", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features);
        engine = std::make_shared<TFakeEngine>();
        Features(c.features);
        cle.cleBoxes.clear();
        // Boxes and stack ids are emptied between cases, so that texts from an earlier customer
        // code cannot satisfy the check.
        cle.stackIdList.Clear();
        RestoreContainers();
        TCLEBox& box = Box(1, "P1", 1);
        box.numconfigs = 1;
        box.attribute1 = "  Fam A ";
        box.masterid = "P1";
        TRecordRef<TXMLConfig> existing;
        // The store lives through all the cases, so the configuration is added on the first pass
        // and found on the later ones.
        if (!js.lh->extractConfig("P1", 1, existing)) {
            MasterConfig("P1", 1);
            TRecordRef<TXMLConfig> k;
            js.lh->extractConfig("P1", 1, k);
            auto& m = const_cast<TXMLConfig&>(*k);
            m.stackcode = "TOP";
            m.palletized = m.singlestageuse = m.passthroughonly = true;
        }
        auto driver = NewDriver();
        driver->Optimize(job, 1, 1);
        ASSERT_EQ(engine->configs.size(), 1u);
        const TXMLConfig& put = engine->configs[0].second;
        // Just the expected text is trimmed here, so the list itself has to hold the trimmed form:
        // "  Fam A " must arrive as "fam a".
        EXPECT_EQ(cle.stackIdList[put.stackid], TrimView(c.stackId));
        EXPECT_EQ(put.palletized, c.flags);
        // The engine reads singlestageflag and passthroughflag, which are separate from the stored
        // singlestageuse and passthroughonly set above.
        EXPECT_EQ(put.singlestageflag, c.flags);
        EXPECT_EQ(put.passthroughflag, c.flags);
    }
}


// Here a divider index of n stands for n + 1 engine containers, unlike the fixed five of the
// divided container above. With 2, B takes three places and C moves from engine index 2 to 4.
TEST_F(FeedTest, CorrithDividersCountInTheWayBack) {
    Features("CORRITH");
    Container(1, "A");
    Container(1, "B");
    Container(1, "C");
    Feed();
    (*cle.cleContainers)[1]->dividerindex = 2;  // B stands for engine containers 1 .. 3
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}};
    for (const auto& [engineIndex, position] : cases)
        EXPECT_EQ(Driver().ContainerToLoadIndex(engineIndex, 1), position) << engineIndex;
}

// The pair is put in the same form as an ordinary rule, here code 1 with itself. The nonCombinable
// flag is what turns its meaning round, so both have to reach the engine.
TEST_F(FeedTest, NegativeCombinationsAreMarkedSo) {
    Features("NEGCOMB");
    Container(1, "TRUCK");
    CombiCode(1, "A");
    Combination("A", "A");
    Feed();
    EXPECT_EQ(engine->combiRules, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    EXPECT_TRUE(engine->nonCombinable);
}

}  // namespace
}  // namespace trv::test
