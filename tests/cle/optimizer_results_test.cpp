// How the engine driver reads a stage's result back: loaded containers and their figures, blocks
// and the lines they count on, locked and prepackaged containers, the stage record, failures.
#include <gtest/gtest.h>

#include <functional>

#include "../model/store_fixture.hpp"
#include "driver_fixture.hpp"

namespace trv::test {
namespace {

using testing_store::Axle;

// Tests give the fake engine a prepared result, run the driver and read the lists in js.vd. A
// block names its order line by autoid, which is the line's position in productsToLoadList.
class ResultsTest : public DriverTest {
protected:
    // One truck of the first stage and one product line of 20 units.
    void SetUp() override {
        // The base has to be set up first, since Container and Box write into the structures it
        // prepares.
        DriverTest::SetUp();
        Container(1, "TRUCK", 200, 100, 100);
        // The figures below rest on this product: a unit weighs 2 and has a volume of 1000.
        Box(1, "P1", 20);
    }
    // Appends one loaded container to the first thread's result, creating that thread on the first
    // call. Two calls therefore give two containers of the same thread, in the order of the calls.
    void Record(std::vector<TXMLBlock> blocks, int32_t frequency = 1, int32_t containerindex = 0) {
        if (engine->results.empty()) engine->results.emplace_back();
        engine->results[0].push_back(TFakeRecord{containerindex, frequency, "", std::move(blocks), {}});
    }
    // The accessors use at(), so an index past the end throws and fails the test instead of
    // reading stray memory. Line hands out a changeable reference, because tests prepare order
    // lines through it.
    TXMLPtL& Line(int i) { return *js.vd.productsToLoadList.at(static_cast<std::size_t>(i)); }
    const TXMLLoadedContainer& Loaded(int i) { return *js.vd.loadedContainersList.at(static_cast<std::size_t>(i)); }
    const TXMLBlock& Written(int i) { return *js.vd.loadedPackagesList.at(static_cast<std::size_t>(i)); }
};

// One record of 2 units with frequency 3 becomes either three containers of frequency 1 or one of
// frequency 3. The order line gets 2 * 3 = 6 units both ways.
TEST_F(ResultsTest, FrequencyIsWrittenOutOrCarried) {
    for (const bool useFrequency : {false, true}) {
        SCOPED_TRACE(useFrequency);
        engine = std::make_shared<TFakeEngine>();
        js.vd.loadedContainersList.clear();
        js.vd.loadedPackagesList.clear();
        // Units loaded and containers used are running totals kept in js.vd. Without this reset
        // the second pass would start from the 6 and 3 of the first.
        Line(0).numloaded = 0;
        js.vd.containersToLoadList[0]->numused = 0;
        gripper.clear();
        RestoreContainers();
        // The setting is written before the driver is made and run, so that this pass sees it.
        Ini(useFrequency ? "[Data]\nUseFrequency=1\n" : "");
        Record({EngineBlock(0, 2)}, 3);
        auto driver = NewDriver();
        driver->Optimize(job, 1, 1);
        driver->GetResults(*js.vd.Solution, js.vd.StageList, gripper, 1);

        const std::size_t written = useFrequency ? 1 : 3;
        ASSERT_EQ(js.vd.loadedContainersList.size(), written);
        for (std::size_t i = 0; i < written; ++i) {
            EXPECT_EQ(Loaded(int(i)).seqno, int(i) + 1);
            EXPECT_EQ(Loaded(int(i)).frequency, useFrequency ? 3 : 1);
        }
        EXPECT_EQ(js.vd.loadedPackagesList.size(), written);
        // Both ways the same quantity is loaded.
        EXPECT_EQ(Line(0).numloaded, 6);
        EXPECT_EQ(js.vd.containersToLoadList[0]->numused, 3);
        EXPECT_EQ(js.vd.StageList[0]->loadedunits, 6);
        EXPECT_EQ(gripper.size(), written);
    }
}

// Shows where a block's weight, unit count and spacing come from. Each row sets one special case,
// and the expected figures are for a single container.
TEST_F(ResultsTest, BlockFiguresFollowTheLineAndTheProduct) {
    struct Case {
        const char* what;
        double overrideweight;
        bool percent;
        int32_t numdeep;
        double quantity, length, unitlength;
        double weight;       // of the loaded container
        int32_t numunits;    // of the loaded container
        double quantityOut;  // of the written block
        double lengthspread;
    };
    // An override of 0.00005 counts as none, so the weight is 2 * 24 = 48; 0.5 is used and gives
    // 12. For the spread, three units of 30 fill 90 of 100, and the remaining 10 goes into two
    // gaps of 5.
    const Case cases[] = {
        {"override too small", 0.00005, false, 2, 24, 20, 10, 2 * 24, 24, 24, 0},
        {"override", 0.5, false, 2, 24, 20, 10, 0.5 * 24, 24, 24, 0},
        {"percent units", 0, true, 1, 250, 10, 10, 2, 2, 2.5, 0},
        {"spread", 0, false, 3, 3, 100, 30, 6, 3, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine = std::make_shared<TFakeEngine>();
        js.vd.loadedContainersList.clear();
        js.vd.loadedPackagesList.clear();
        Line(0).numloaded = 0;
        Line(0).overrideweight = c.overrideweight;
        // With units in percent, 250 is written as 2.5 and counts as 2 units. The 1.5 of the
        // foundation test also counts as 2, which fits rounding a half to the even number.
        MasterProduct("P1").configunitisperc = c.percent;
        TXMLBlock b = EngineBlock(0, c.numdeep, 10);
        b.numwide = c.numdeep == 2 ? 3 : 1;  // 2 x 3 x 4 units for the weight cases
        b.numhigh = c.numdeep == 2 ? 4 : 1;
        b.quantity = c.quantity;
        b.length = c.length;
        b.unitlength = c.unitlength;
        // The result is replaced as a whole, with one thread holding one record, so nothing from
        // the previous row remains.
        engine->results = {{TFakeRecord{0, 1, "", {b}, {}}}};
        RestoreContainers();
        auto driver = NewDriver();
        driver->Optimize(job, 1, 1);
        driver->GetResults(*js.vd.Solution, js.vd.StageList, gripper, 1);
        ASSERT_EQ(js.vd.loadedContainersList.size(), 1u);
        EXPECT_DOUBLE_EQ(Loaded(0).loadedweight, c.weight);
        EXPECT_EQ(Loaded(0).numunits, c.numunits);
        // The first rows load 24 units on a line of 20. No other line of P1 exists to take the
        // surplus, so the line is counted beyond its quantity.
        EXPECT_EQ(Line(0).numloaded, c.numunits);
        EXPECT_DOUBLE_EQ(Written(0).quantity, c.quantityOut);
        EXPECT_DOUBLE_EQ(Written(0).lengthspread, c.lengthspread);
        EXPECT_EQ(Written(0).block, 0);
        EXPECT_EQ(Written(0).productid, "P1");
    }
}

// A block whose line is full goes to another line of the same product and batch. The largest open
// quantity wins, and among equals the first one.
TEST_F(ResultsTest, FullLineHandsItsBlockToTheFirstLargestOpenLine) {
    Line(0).numloaded = 20;
    Box(1, "P1", 5);
    Box(1, "P1", 5);
    Box(1, "P2", 50);  // another product: never chosen
    EXPECT_EQ(Driver().BestOrderLineForBlock(&Line(0)), &Line(1));
    Line(2).quantity = Line(2).savedquantity = 9;
    EXPECT_EQ(Driver().BestOrderLineForBlock(&Line(0)), &Line(2));
    Line(1).batch = Line(2).batch = 7;  // another batch
    // With no candidate left the function returns the line it was given and not null, so the block
    // still has a line to count on.
    EXPECT_EQ(Driver().BestOrderLineForBlock(&Line(0)), &Line(0));

    Line(1).batch = Line(2).batch = 0;
    Record({EngineBlock(0, 3)});
    RunStage();
    EXPECT_EQ(Line(0).numloaded, 20);
    EXPECT_EQ(Line(2).numloaded, 3);
    EXPECT_EQ(Written(0).autoid, 2);
}

// A block holding more units than its line has open (the engine merged the lines of one product):
// the line takes what it has open, the next open line of the product the rest, each part a block
// of its own where its units stand.
TEST_F(ResultsTest, AnOverfullBlockIsCutAcrossTheOpenLinesOfItsProduct) {
    Line(0).numloaded = 18;  // 2 of 20 open
    Box(1, "P1", 1);
    Box(1, "P1", 5);
    Record({EngineBlock(0, 6, 10, 40)});
    RunStage();
    EXPECT_EQ(Line(0).numloaded, 20);
    EXPECT_EQ(Line(1).numloaded, 0);  // the larger open line first
    EXPECT_EQ(Line(2).numloaded, 4);
    ASSERT_EQ(js.vd.loadedPackagesList.size(), 2u);
    EXPECT_EQ(Written(0).autoid, 0);
    EXPECT_EQ(Written(0).numdeep, 2);
    EXPECT_DOUBLE_EQ(Written(0).depthcoord, 40);
    EXPECT_EQ(Written(1).autoid, 2);
    EXPECT_EQ(Written(1).numdeep, 4);
    EXPECT_DOUBLE_EQ(Written(1).quantity, 4);
    // The second part starts behind the two units of the first, at 40 + 2 * 10 = 60, and is 4 * 10
    // = 40 long, so together the parts fill the space of the uncut block.
    EXPECT_DOUBLE_EQ(Written(1).depthcoord, 60);
    EXPECT_DOUBLE_EQ(Written(1).length, 40);
    // The container counts the blocks after the cut but its units once: 2 blocks and 2 + 4 = 6
    // units.
    EXPECT_EQ(Loaded(0).numblocks, 2);
    EXPECT_EQ(Loaded(0).numunits, 6);
}

// The load is shared between the axles by leverage, and each share is given as a percentage of
// that axle's limit.
TEST_F(ResultsTest, AxleSharesNeedTwoAxlesAndWeight) {
    js.lh->addAxle(Axle("TRUCK", 0, 100));
    js.lh->addAxle(Axle("TRUCK", 200, 100));
    TXMLBlock b = EngineBlock(0, 2, 10, 40);  // 20 long at 40: the centre at 50, a quarter of the gap
    Record({b});
    RunStage();
    ASSERT_EQ(js.vd.loadedContainersList.size(), 1u);
    const double w = 2 * 2;
    // The centre is at 50 between axles at 0 and 200, so the first carries three quarters of the
    // weight of 4. That is 3, or 3 percent of its limit of 100; the second carries 1.
    EXPECT_DOUBLE_EQ(Loaded(0).axle1weightperc, w * 75 / 100);
    EXPECT_DOUBLE_EQ(Loaded(0).axle2weightperc, w * 25 / 100);
    EXPECT_DOUBLE_EQ(Loaded(0).lengthgravitycentreperc, 50.0 / 200 * 100);
    // The footprint is floor area: 20 x 10 out of 200 x 100 gives 1 percent.
    EXPECT_DOUBLE_EQ(Loaded(0).footprint, 20.0 * 10 / (200 * 100) * 100);
}

// Axle gap, axle limits, maximum weight and load weight are all zero here, and each would
// otherwise end up as a divisor. The figures must come out as 0.
TEST_F(ResultsTest, WeightlessLoadReportsZeroShares) {
    js.lh->addAxle(Axle("TRUCK", 0, 0));
    js.lh->addAxle(Axle("TRUCK", 0, 0));  // no gap, no limits
    Master("TRUCK").maxweight = 0;
    MasterProduct("P1").weight = 0;
    Record({EngineBlock(0, 2)});
    RunStage();
    ASSERT_EQ(js.vd.loadedContainersList.size(), 1u);
    const TXMLLoadedContainer& lc = Loaded(0);
    // A NaN from dividing zero by zero is unequal to everything, so comparing with 0 catches it
    // too.
    for (double v : {lc.axle1weightperc, lc.axle2weightperc, lc.weightutilization, lc.lengthgravitycentreperc})
        EXPECT_EQ(v, 0);
}

// The first record has 3 units, below the minimum of 5, and is dropped. The second must look as if
// it had been the only one: sequence number 1, one container used and 6 units on the line.
TEST_F(ResultsTest, ContainerWithTooFewUnitsLeavesNothingBehind) {
    TRecordRef<TXMLSettings> s;
    js.lh->extractContainerSettings("S1", s);
    const_cast<TXMLSettings&>(*s).minunitspercontainer = 5;
    Record({EngineBlock(0, 3)});
    Record({EngineBlock(0, 6)});
    RunStage();
    ASSERT_EQ(js.vd.loadedContainersList.size(), 1u);
    EXPECT_EQ(Loaded(0).seqno, 1);
    EXPECT_EQ(Loaded(0).numunits, 6);
    ASSERT_EQ(js.vd.loadedPackagesList.size(), 1u);
    // The block carries its container's sequence number, so a gap left by the dropped container
    // would break the link between the two lists.
    EXPECT_EQ(Written(0).containerseqno, 1);
    EXPECT_EQ(Line(0).numloaded, 6);
    EXPECT_EQ(js.vd.containersToLoadList[0]->numused, 1);
    EXPECT_EQ(js.vd.StageList[0]->loadedunits, 6);
}

// Locked containers are there before the run. In the stage's units and volume the locked one
// counts once, giving 5 + 2 units, but on the container line it counts with its frequency, giving
// 1 + 2.
TEST_F(ResultsTest, LockedContainersCountOnceAndTheirFrequencyOnTheLine) {
    TXMLLoadedContainer& locked = js.Load(1, 1, "TRUCK");
    locked.locked = true;
    locked.frequency = 2;
    locked.loadedvolume = 500;
    locked.loadedweight = 50;
    locked.numunits = 5;
    // This one belongs to stage 2. Its 7 units and frequency of 4 would show up in the stage 1
    // sums if the driver did not separate the stages.
    TXMLLoadedContainer& other = js.Load(2, 1, "TRUCK");
    other.locked = true;
    other.frequency = 4;
    other.numunits = 7;
    Box(2, "P2", 5);
    Record({EngineBlock(0, 2)});
    RunStage();
    const TXMLStage& stage = *js.vd.StageList[0];
    EXPECT_EQ(stage.loadedunits, 5 + 2);
    EXPECT_DOUBLE_EQ(stage.totalvolume, 500 + 2000);
    EXPECT_EQ(stage.totalunits, 20);  // the line of the second stage is not counted
    EXPECT_EQ(js.vd.containersToLoadList[0]->containernum, 1 + 2);
    // The new container comes third in the list, behind both locked ones, but its number counts
    // within its stage and so is 2.
    EXPECT_EQ(Loaded(2).seqno, 2);  // after the stage's locked container
}

// These products are not loaded by the engine; the driver packs them in containers of their own
// while reading the results back. Each packing gives one container with one block.
TEST_F(ResultsTest, PrepackagedProductsTravelInTheirOwnPacking) {
    Features("VOSKELTL");
    auto config = [&](const std::string& p, int32_t ix, int32_t units, double l, double w, double h) {
        auto c = std::make_unique<TXMLConfig>();
        c->productid = p;
        c->configindex = ix;
        c->numunits = units;
        c->length = l;
        c->width = w;
        c->height = h;
        c->weight = 1;
        js.lh->addConfig(std::move(c));
    };
    Container(1, "Prepackaged", 1000, 1000, 1000);
    Box(1, "BUNDLED", 7);
    MasterProduct("BUNDLED").attribute4 = "xOOO2";
    MasterProduct("BUNDLED").loadableinownbox = true;
    config("BUNDLED", 1, 4, 10, 20, 5);
    config("BUNDLED", 2, 1, 10, 20, 30);
    config("BUNDLED", 3, 0, 10, 20, 30);  // no units: never chosen, and never a loop for ever
    Box(1, "ROW", 3);
    MasterProduct("ROW").attribute4 = "OOO3";
    MasterProduct("ROW").loadableinownbox = true;
    config("ROW", 1, 1, 10, 20, 5);
    Line(0).numloaded = 20;  // P1 is loaded by the engine's (empty) result
    RunStage();

    std::vector<std::pair<int32_t, double>> blocks;  // numhigh, quantity
    for (const auto& b : js.vd.loadedPackagesList) blocks.emplace_back(b->numhigh, b->quantity);
    // The 7 units of BUNDLED go as one configuration of 4, then as a bundle of 2 and a single
    // unit. The 3 units of ROW fit into one bundle.
    EXPECT_EQ(blocks, (std::vector<std::pair<int32_t, double>>{{1, 4}, {2, 2}, {1, 1}, {3, 3}}));
    ASSERT_EQ(js.vd.loadedContainersList.size(), 4u);
    EXPECT_EQ(Loaded(0).containerid, "Prepackaged");
    EXPECT_EQ(Loaded(3).seqno, 4);
    // Three units of 10 x 20 x 5 stand along the height, two of 10 x 20 x 30 along the length.
    const TXMLBlock& row = Written(3);
    EXPECT_EQ((std::vector<double>{row.length, row.width, row.height}), (std::vector<double>{10, 20, 15}));
    const TXMLBlock& pair = Written(1);
    // The two units lie along the length, which doubles from 10 to 20, yet numhigh is still 2. For
    // these blocks it tells the number of units bundled and not how high they stand.
    EXPECT_EQ((std::vector<double>{pair.length, pair.width, pair.height}), (std::vector<double>{20, 20, 30}));
    // The row of 10 x 20 x 15 has a volume of 3000 in a container of 1000 cubed.
    EXPECT_DOUBLE_EQ(Loaded(3).volumeutilization, 3000.0 / 1e9 * 100);
    EXPECT_EQ(Line(1).numloaded, 7);
    EXPECT_EQ(Line(1).quantity, 7);
    EXPECT_EQ(Line(2).numloaded, 3);
}

// Each case breaks one thing the result step needs. The log names the step reached, nothing half
// written may remain, and Finalize still has to release the engine.
TEST_F(ResultsTest, FailureIsLoggedWithItsStepAndEverythingIsReleased) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* step;
    };
    // The lambdas reach engine through the fixture when they are called, so they change the engine
    // made for the current case and not the one that existed when the table was built.
    const Case cases[] = {
        {"container line's master missing", [&] { js.vd.containersToLoadList[0]->containerid = "GONE"; }, "5 "},
        {"configuration for the minimum fill missing",
         [&] {
             Master("TRUCK").hardminfillpercentage = true;
             engine->results[0][0].blocks[0].configindex = 9;
         },
         "6 "},
        {"block of a line the job does not have", [&] { engine->results[0][0].blocks[0].autoid = 99; }, "7 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine = std::make_shared<TFakeEngine>();
        js.vd.loadedContainersList.clear();
        js.vd.loadedPackagesList.clear();
        // Undoes what earlier cases changed in the container line and the master data, so each
        // case fails for its own reason.
        js.vd.containersToLoadList[0]->containerid = "TRUCK";
        Master("TRUCK").hardminfillpercentage = false;
        RestoreContainers();
        Record({EngineBlock(0, 2)});
        // Has to follow Record, since two of the cases reach into the first block of the recorded
        // result.
        c.spoil();
        auto driver = NewDriver();
        driver->Optimize(job, 1, 1);
        driver->GetResults(*js.vd.Solution, js.vd.StageList, gripper, 1);
        driver->Finalize();
        EXPECT_TRUE(Has(Log(), std::string("Serious error occurred during Optimization results processing: ") + c.step));
        EXPECT_TRUE(js.vd.loadedContainersList.empty());
        EXPECT_EQ(cle.cleContainers, nullptr);
        // Exactly one release is expected: none would leak the engine's resources, and a second
        // would mean that the failure path and Finalize both released it.
        EXPECT_EQ(engine->releases, 1);
    }
}

// The first record brings no drops and the second brings two, so the list must hold 2 whichever
// container they came with.
TEST_F(ResultsTest, DropsOfEveryRecordAreKeptForDewna) {
    Features("DEWNA");
    TXMLDrop d;
    d.productid = "P1";
    engine->results = {{TFakeRecord{0, 1, "", {EngineBlock(0, 1)}, {}}, TFakeRecord{0, 1, "", {EngineBlock(0, 1)}, {d, d}}}};
    RunStage();
    EXPECT_EQ(js.vd.dropList.size(), 2u);
    EXPECT_EQ(js.vd.loadedContainersList.size(), 2u);

    // A thread without loaded containers hands its drops alone; none at all raises nothing.
    js.vd.dropList.clear();
    engine = std::make_shared<TFakeEngine>();
    engine->results = {{}};
    RestoreContainers();
    auto driver = NewDriver();
    driver->Optimize(job, 1, 1);
    driver->GetResults(*js.vd.Solution, js.vd.StageList, gripper, 1);
    EXPECT_FALSE(Has(Log(), "Serious error"));
    // A thread without containers is still asked once, with number 0, which is how its drops can
    // be fetched.
    EXPECT_EQ(engine->CountCalls("GetLoad 0"), 1u);
}

// A frequency of 2 is written out as two containers of 2000 volume each. The first reports the
// fill of both, 4000 of 2,000,000 or 0.2 percent, and the later one reports 0.
TEST_F(ResultsTest, GravimorAddsLaterContainersToTheFirstsFill) {
    Features("Gravimor");
    Record({EngineBlock(0, 2)}, 2);
    RunStage();
    ASSERT_EQ(js.vd.loadedContainersList.size(), 2u);
    EXPECT_DOUBLE_EQ(Loaded(0).volumeutilization, 2 * 2000.0 / (200 * 100 * 100) * 100);
    EXPECT_DOUBLE_EQ(Loaded(1).volumeutilization, 0);
}


// The warehouse is found in two steps, from the line's customer to a plant, then from product and
// plant to the warehouse. C1 gets through, and the other three lines each stop at a different
// point.
TEST_F(ResultsTest, BrennLinesGetTheirPlantWarehouse) {
    Features("Brenn");
    js.vd.Solution->dispatch = true;
    auto customer = [&](const std::string& number, const std::string& plant) {
        auto c = std::make_unique<TXMLBrennCustomer>();
        c->customernumber = number;
        c->plant = plant;
        EXPECT_TRUE(js.lh->addBrennCustomer(std::move(c)));
    };
    auto plant = [&](const std::string& product, const std::string& id, const std::string& warehouse) {
        auto p = std::make_unique<TXMLBrennPlant>();
        p->productid = product;
        p->plants = id;
        p->warehouse = warehouse;
        EXPECT_TRUE(js.lh->addBrennPlant(std::move(p)));
    };
    customer("C1", "PL1");
    customer("C2", "PL2");
    customer("C3", "PL3");
    plant("P1", "PL1", "WH7");
    // C2 finds its plant record, but the warehouse in it is blank. That is logged differently from
    // C3, whose plant PL3 has no record at all.
    plant("P1", "PL2", "");
    MasterProduct("P1").description = "Bottles";
    const char* numbers[] = {"C1", "C2", "C3", "C9"};
    Line(0).puserstring1 = numbers[0];
    for (int i = 1; i < 4; ++i) {
        TCLEBox& box = Box(1, "P1", 5);
        // The box holds its own order line apart from the one in the job, so the customer number
        // is set on both.
        box.ptl.puserstring1 = Line(i).puserstring1 = numbers[i];
    }
    // The old value lets the test tell a field that was cleared from one that was never touched: a
    // failed lookup must leave it blank.
    for (int i = 0; i < 4; ++i) Line(i).puserstring5 = "old";
    RunStage();
    EXPECT_EQ(Line(0).puserstring5, "WH7");
    EXPECT_EQ(Line(0).puserstring6, "Bottles");
    for (int i = 1; i < 4; ++i) EXPECT_EQ(Line(i).puserstring5, "") << i;
    const auto log = Log();
    EXPECT_TRUE(Has(log, "ERROR: customer plant warehouse is blank in product: [P1/C2/PL2]"));
    EXPECT_TRUE(Has(log, "ERROR: plant not found in customer: [C3/PL3]"));
    EXPECT_TRUE(Has(log, "ERROR: customer not found in local data: [C9]"));
}

// The configuration is stored under the master id M1, not under P1. Its block of 3 units is
// written as three blocks of one unit, numbered from 0.
TEST_F(ResultsTest, MasterProductConfigurationIsWrittenUnitByUnit) {
    Features("BrennMasterId");
    MasterProduct("P1").masterid = "M1";
    auto c = std::make_unique<TXMLConfig>();
    c->productid = "M1";
    c->configindex = 2;
    c->numunits = 3;
    c->length = c->width = c->height = 10;
    c->weight = 9;
    js.lh->addConfig(std::move(c));
    TXMLBlock b = EngineBlock(0, 1);
    b.configindex = 2;
    b.quantity = 3;
    Record({b});
    RunStage();
    ASSERT_EQ(js.vd.loadedPackagesList.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Written(i).quantity, 1);
        EXPECT_EQ(Written(i).block, i);
        // A share of the configuration's weight would be 9 / 3 = 3, so the expected 2 shows that
        // the weight comes from P1 itself.
        EXPECT_DOUBLE_EQ(Written(i).weight, 2);  // the product's own weight
    }
    EXPECT_EQ(Line(0).numloaded, 3);
    EXPECT_EQ(Loaded(0).numunits, 3);
}

// A foundation height above zero makes the quantity a percentage: 150 is written as 1.5 and
// counted as 2 units in the container. The order line stays at 0, so such blocks do not use up
// what was ordered.
TEST_F(ResultsTest, FoundationProductsCountInPercentAndNotOnTheLine) {
    Features("007");
    MasterProduct("P1").foundationheight = 0.5;
    TXMLBlock b = EngineBlock(0, 1);
    b.quantity = 150;
    Record({b});
    RunStage();
    ASSERT_EQ(js.vd.loadedPackagesList.size(), 1u);
    EXPECT_DOUBLE_EQ(Written(0).quantity, 1.5);
    EXPECT_EQ(Loaded(0).numunits, 2);
    EXPECT_EQ(Line(0).numloaded, 0);
}

}  // namespace
}  // namespace trv::test
