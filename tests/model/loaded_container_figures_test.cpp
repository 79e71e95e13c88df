/*
 * Checks the figures that CalcLoadedContainerData works out for one loaded container from its
 * blocks and the master data: weight, units, items, value, volume, centre of gravity, axle loads,
 * floor space and extents. Each test puts container, products, configurations and axles into the
 * store, adds blocks, runs the calculation and reads the results from the loaded container. The
 * TFigures tests share a ready container of 400 x 200 x 100, while the plain Figures tests build
 * their own state, often once per table row. Several set a figure beforehand to see whether the
 * call replaces it or leaves it alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "job_state_fixture.hpp"
#include "model/volatile_data.hpp"

namespace trv {
namespace {

using test::TJobState;

namespace test_figures {

// A 400 x 200 x 100 container "C" (volume 8,000,000, capacity 1000).
void AddContainer(TJobState& js) {
    auto c = std::make_unique<TXMLContainer>();
    c->containerid = "C";
    c->depth = 400;
    c->width = 200;
    c->height = 100;
    c->volume = 400 * 200 * 100;
    c->maxweight = 1000;
    js.lh->addContainer(std::move(c));
}

// With percent set, the product's quantities count in hundredths of a unit.
void AddProduct(TJobState& js, const std::string& id, double weight, double cost = 0, int32_t numitems = 1,
                bool percent = false) {
    auto p = std::make_unique<TXMLProduct>();
    p->productid = id;
    p->weight = weight;
    p->cost = cost;
    p->numitems = numitems;
    p->configunitisperc = percent;
    js.lh->addProduct(std::move(p));
}

// A block finds this configuration through its product id and a configindex equal to index.
void AddConfig(TJobState& js, const std::string& id, int32_t index, int32_t numunits, double weight) {
    auto c = std::make_unique<TXMLConfig>();
    c->productid = id;
    c->configindex = index;
    c->numunits = numunits;
    c->weight = weight;
    js.lh->addConfig(std::move(c));
}

void AddAxle(TJobState& js, double depthcrd, double maxweight) {
    auto a = std::make_unique<TXMLAxle>();
    a->containerid = "C";
    a->depthcrd = depthcrd;
    a->maxweight = maxweight;
    js.lh->addAxle(std::move(a));
}

// The block goes to stage 1, container 1, the one that SetUp loads. Length, width and height are
// those of the whole block, not of one item, so 2 x 3 x 4 items sized 100 x 50 x 40 take 200,000
// in all.
TXMLBlock& AddBlock(TJobState& js, int32_t number, int32_t autoid, const std::string& product, double quantity,
                    int32_t nd, int32_t nw, int32_t nh, double depth, double length, double width, double height) {
    TXMLBlock& b = js.Block(1, 1, number, autoid, product, quantity);
    b.numdeep = nd;
    b.numwide = nw;
    b.numhigh = nh;
    b.depthcoord = depth;
    b.length = length;
    b.width = width;
    b.height = height;
    return b;
}

}  // namespace test_figures

using namespace test_figures;

// One loaded container (number 1) of container "C".
struct TFigures : ::testing::Test {
    // The test framework builds a new fixture object for each test, so each starts with a fresh
    // store. lc points into js and is set in SetUp, once the container exists.
    TJobState js;
    TXMLLoadedContainer* lc = nullptr;

    void SetUp() override {
        AddContainer(js);
        lc = &js.Load(1, 1, "C");
    }
    void AddProduct(const std::string& id, double weight, double cost = 0, int32_t numitems = 1,
                    bool percent = false) {
        // The namespace has to be written out: inside the class the bare name finds this member
        // first and hides the function of the same name.
        test_figures::AddProduct(js, id, weight, cost, numitems, percent);
    }
    void AddConfig(const std::string& id, int32_t index, int32_t numunits, double weight) {
        test_figures::AddConfig(js, id, index, numunits, weight);
    }
    void AddAxle(double depthcrd, double maxweight) { test_figures::AddAxle(js, depthcrd, maxweight); }
    TXMLBlock& Block(int32_t number, int32_t autoid, const std::string& product, double quantity, int32_t nd,
                     int32_t nw, int32_t nh, double depth, double length, double width, double height) {
        return AddBlock(js, number, autoid, product, quantity, nd, nw, nh, depth, length, width, height);
    }
};

TEST_F(TFigures, UnconfiguredBlock) {
    AddProduct("P", 5);
    Block(0, 1, "P", 24, 2, 3, 4, 0, 100, 50, 40);
    js.vd.CalcLoadedContainerData(1);
    // The weight is 24 x 5 = 120, which is 12 % of the capacity of 1000. The volume is 100 x 50 x
    // 40 = 200,000, which is 2.5 % of 8,000,000.
    EXPECT_DOUBLE_EQ(lc->loadedweight, 120);
    EXPECT_EQ(lc->numunits, 24);
    EXPECT_EQ(lc->loadeditems, 24);
    EXPECT_EQ(lc->numblocks, 1);
    EXPECT_EQ(lc->numproducts, 1);
    EXPECT_DOUBLE_EQ(lc->loadedvolume, 200000);
    EXPECT_DOUBLE_EQ(lc->volumeutilization, 2.5);
    EXPECT_DOUBLE_EQ(lc->weightutilization, 12);
    EXPECT_DOUBLE_EQ(lc->lengthgravitycentreperc, 12.5);  // centre at 50 of 400
    EXPECT_DOUBLE_EQ(lc->widthgravitycentreperc, 12.5);   // 25 of 200
    EXPECT_DOUBLE_EQ(lc->heightgravitycentreperc, 20);    // 20 of 100
}

TEST_F(TFigures, ConfiguredBlock) {
    AddProduct("P", 1);
    AddConfig("P", 0, 10, 80);
    Block(0, 1, "P", 20, 2, 1, 1, 0, 100, 50, 40).configindex = 0;
    js.vd.CalcLoadedContainerData(1);
    // 20 units at 10 to a configuration make two configurations of 80 each, so 160. The product's
    // own weight of 1 would have given 20 and is not used.
    EXPECT_DOUBLE_EQ(lc->loadedweight, 160);
    EXPECT_EQ(lc->numunits, 20);
    EXPECT_EQ(lc->loadeditems, 20);
}

TEST_F(TFigures, UnitsAndItemsCountedInPercent) {
    AddProduct("P", 1, 0, 3, true);
    AddConfig("P", 1, 10, 80);
    Block(0, 1, "P", 150, 1, 1, 1, 0, 10, 10, 10).configindex = 1;
    js.vd.CalcLoadedContainerData(1);
    // Both figures round up, so a part of a unit or of an item counts as a whole one.
    EXPECT_EQ(lc->numunits, 2);     // 150 / 100, up to the next whole unit
    EXPECT_EQ(lc->loadeditems, 1);  // 10 x 3 / 100 = 0.3, up to 1
}

TEST_F(TFigures, AxleShares) {
    AddProduct("P", 400);
    AddAxle(100, 1000);
    AddAxle(300, 1000);
    // The weight is split by leverage. The centre at 250 lies three quarters of the way from the
    // axle at 100 to the one at 300, so the second axle carries 300 and the first 100, each
    // measured against its limit of 1000.
    Block(0, 1, "P", 1, 1, 1, 1, 200, 100, 50, 40);  // centre of gravity at 250
    js.vd.CalcLoadedContainerData(1);
    EXPECT_DOUBLE_EQ(lc->axle1weightperc, 10);
    EXPECT_DOUBLE_EQ(lc->axle2weightperc, 30);
    EXPECT_DOUBLE_EQ(lc->axle3weightperc, 0);
}

TEST_F(TFigures, ValueFromOverrideCostOrProductCost) {
    AddProduct("P", 1, 2);
    AddProduct("Q", 1, 2);
    AddProduct("R", 1, -50);
    // An override of 0 counts as no override, so P falls back to its product cost of 2, while Q
    // uses its override of 3.
    js.Line(1, 1, "P", 5).overridecost = 0;
    js.Line(1, 2, "Q", 5).overridecost = 3;
    Block(0, 1, "P", 4, 1, 1, 1, 0, 10, 10, 10);
    Block(1, 2, "Q", 5, 1, 1, 1, 10, 10, 10, 10);
    js.vd.CalcLoadedContainerData(1);
    // Value goes by the quantity in the block, not in the line: 4 of P at 2 and 5 of Q at 3 make
    // 23. Block and line are matched by autoid.
    EXPECT_DOUBLE_EQ(lc->loadedvalue, 4 * 2 + 5 * 3);
    EXPECT_EQ(lc->numproducts, 2);

    Block(2, 3, "R", 1, 1, 1, 1, 20, 10, 10, 10);  // a line-less block: product cost, here negative
    js.vd.CalcLoadedContainerData(1);
    // Adding R would bring the sum to 23 - 50 = -27; a negative value is reported as 0.
    EXPECT_DOUBLE_EQ(lc->loadedvalue, 0);
}

TEST_F(TFigures, BlocksNumberedFromOneAreAllCounted) {
    // Readers number blocks from 1: the block with the highest number must not be missed.
    AddProduct("P", 10);
    Block(1, 1, "P", 1, 1, 1, 1, 0, 100, 50, 40);
    Block(2, 1, "P", 1, 1, 1, 1, 100, 100, 50, 40);
    Block(2, 1, "P", 1, 1, 1, 1, 200, 100, 50, 40);  // a repeated number counts as well
    js.vd.CalcLoadedContainerData(1);
    EXPECT_EQ(lc->numblocks, 3);
    EXPECT_EQ(lc->numunits, 3);
    EXPECT_DOUBLE_EQ(lc->loadedweight, 30);
    // The furthest block starts at 200 and is 100 long, so it ends at 300. Three equal weights
    // centred at 50, 150 and 250 balance at 150.
    EXPECT_DOUBLE_EQ(lc->maxlength, 300);
    EXPECT_DOUBLE_EQ(lc->lengthgravitycentreperc, 150.0 / 400 * 100);
}

// The floor the blocks standing on it cover, of the 400 x 200 floor: a raised block adds nothing.
TEST_F(TFigures, FloorSpaceOfTheBlocksOnTheFloor) {
    AddProduct("P", 10);
    lc->footprint = 99;  // the engine's figure for the blocks replaced
    Block(0, 1, "P", 2, 2, 1, 1, 0, 100, 50, 40);
    Block(1, 1, "P", 1, 1, 1, 1, 100, 100, 50, 40);
    Block(2, 1, "P", 1, 1, 1, 1, 0, 100, 50, 40).heightcoord = 40;
    js.vd.CalcLoadedContainerData(1);
    // Two blocks of 100 x 50 cover 10,000 of the 80,000 floor, which is 12.5 %, and the 99 set
    // beforehand is overwritten.
    EXPECT_DOUBLE_EQ(lc->footprint, 2 * 100.0 * 50 / (400 * 200) * 100);
}

TEST_F(TFigures, ExtentsWithPadding) {
    auto p = std::make_unique<TXMLProduct>();
    p->productid = "P";
    p->lengthextrapadding = 4;
    p->widthextrapadding = 6;
    p->heightextrapadding = 8;
    js.lh->addProduct(std::move(p));
    TXMLBlock& b = Block(0, 1, "P", 1, 1, 1, 1, 30, 100, 50, 40);
    b.widthcoord = 20;
    b.heightcoord = 5;
    js.vd.CalcLoadedContainerData(1);
    // Half of each padding goes beyond the block's far side: 30 + 100 + 2 = 132, 20 + 50 + 3 = 73
    // and 5 + 40 + 4 = 49.
    EXPECT_DOUBLE_EQ(lc->maxlength, 132);
    EXPECT_DOUBLE_EQ(lc->maxwidth, 73);
    EXPECT_DOUBLE_EQ(lc->maxheight, 49);
    // Overall length and width run from the block's near side, 132 - 30 and 73 - 20. The overall
    // height is still measured from the floor, so the 5 below the block stays in the 49.
    EXPECT_DOUBLE_EQ(lc->overalllength, 102);
    EXPECT_DOUBLE_EQ(lc->overallwidth, 53);
    EXPECT_DOUBLE_EQ(lc->overallheight, 49);
}

TEST(Figures, WeightlessBlocks) {
    struct Case {
        int32_t axles;
        double axlePerc;  // the axle figures after the call
    };
    // The axle figures start at 7 to show what the call does to them when there is no weight to
    // share out. With no axles or two they are left as they were; with three they are set to 0.
    for (const Case& c : {Case{0, 7}, Case{2, 7}, Case{3, 0}}) {
        TJobState js;
        AddContainer(js);
        TXMLLoadedContainer& lc = js.Load(1, 1, "C");
        lc.axle1weightperc = 7;
        lc.axle2weightperc = 7;
        for (int32_t a = 0; a < c.axles; ++a) AddAxle(js, 100.0 * (a + 1), 1000);
        AddProduct(js, "W", 0);
        AddBlock(js, 0, 1, "W", 3, 3, 1, 1, 0, 30, 10, 10);
        js.vd.CalcLoadedContainerData(1);
        EXPECT_DOUBLE_EQ(lc.loadedweight, 0) << c.axles;
        // Without weight there is no centre to compute, and dividing by the total would fail, so
        // the middle, 50 %, is reported in each direction.
        EXPECT_DOUBLE_EQ(lc.lengthgravitycentreperc, 50) << c.axles;
        EXPECT_DOUBLE_EQ(lc.widthgravitycentreperc, 50) << c.axles;
        EXPECT_DOUBLE_EQ(lc.heightgravitycentreperc, 50) << c.axles;
        EXPECT_DOUBLE_EQ(lc.axle1weightperc, c.axlePerc) << c.axles;
        EXPECT_DOUBLE_EQ(lc.axle2weightperc, c.axlePerc) << c.axles;
        EXPECT_EQ(lc.numunits, 3) << c.axles;
    }
}

TEST(Figures, ZeroMasterDataGivesFiniteFigures) {
    struct Case {
        const char* name;
        double volume;
        double maxweight;
        double depth;
        double axle0;
        double axle1;
        double limit0;
        double axlePerc1;
        double axlePerc2;
        int32_t axles = 2;
    };
    // The load is 400 with its centre at 250 throughout. One axle carries 400 of 1000, so 40 %;
    // two at 100 and 300 carry 100 and 300, so 10 % and 30 %.
    const Case cases[] = {
        // Both axles at the front wall, one of them written as -0: one depth is one axle (the store
        // keys axles by depth as written, and a zero carries no sign), which carries the whole.
        {"axles at one depth", 1000, 1000, 400, -0.0, 0, 1000, 40, 0, 1},
        // An axle without a limit takes no share; the other axle keeps its figure.
        {"zero axle limit", 1000, 1000, 400, 100, 300, 0, 0, 30},
        {"zero volume, capacity and depth", 0, 0, 0, 100, 300, 1000, 10, 30},
    };
    for (const Case& c : cases) {
        TJobState js;
        auto m = std::make_unique<TXMLContainer>();
        m->containerid = "C";
        m->volume = c.volume;
        m->maxweight = c.maxweight;
        m->depth = c.depth;
        js.lh->addContainer(std::move(m));
        for (const auto& [d, w] : {std::pair{c.axle0, c.limit0}, std::pair{c.axle1, 1000.0}}) {
            auto a = std::make_unique<TXMLAxle>();
            a->containerid = "C";
            a->depthcrd = d;
            a->maxweight = w;
            js.lh->addAxle(std::move(a));
        }
        // Confirms how many axles the store kept before any figure is judged. In the first row the
        // second axle falls on the depth of the first, so one is left.
        ASSERT_EQ(js.lh->CountAxles("C"), c.axles) << c.name;
        js.Product("P", 400);
        TXMLLoadedContainer& lc = js.Load(1, 1, "C");
        TXMLBlock& b = js.Block(1, 1, 0, 1, "P", 1);
        b.depthcoord = 200;
        b.length = 100;
        b.width = 1;
        b.height = 1;
        js.vd.CalcLoadedContainerData(1);
        for (const double v : {lc.volumeutilization, lc.weightutilization, lc.lengthgravitycentreperc,
                               lc.axle1weightperc, lc.axle2weightperc}) {
            EXPECT_TRUE(std::isfinite(v)) << c.name;
        }
        // A zero volume or capacity makes the utilisation 0 instead of a division by zero, and a
        // zero depth puts the centre at 50 %. The axle shares need none of the three and keep
        // their values.
        if (c.volume == 0) {
            EXPECT_DOUBLE_EQ(lc.volumeutilization, 0) << c.name;
            EXPECT_DOUBLE_EQ(lc.weightutilization, 0) << c.name;
            EXPECT_DOUBLE_EQ(lc.lengthgravitycentreperc, 50) << c.name;
        }
        EXPECT_DOUBLE_EQ(lc.axle1weightperc, c.axlePerc1) << c.name;
        EXPECT_DOUBLE_EQ(lc.axle2weightperc, c.axlePerc2) << c.name;
    }
}

TEST(Figures, MissingMasterDataChangesNothing) {
    TJobState js;
    TXMLLoadedContainer& lc = js.Load(1, 1, "NOWHERE");
    lc.loadedweight = 77;
    js.Block(1, 1, 0, 1, "P", 1);
    // The first call finds the loaded container but no master data for "NOWHERE"; the second finds
    // no container numbered 9. Each logs one line and returns without touching the figures.
    js.vd.CalcLoadedContainerData(1);
    js.vd.CalcLoadedContainerData(9);
    EXPECT_DOUBLE_EQ(lc.loadedweight, 77);
    EXPECT_EQ(js.LogLines().size(), 2u);
}

// A single axle carries the whole weight wherever the load stands.
TEST(Figures, OneAxleLimitCarriesTheWholeLoad) {
    TJobState js;
    js.Container("C", 400, 200, 100);
    auto a = std::make_unique<TXMLAxle>();
    a->containerid = "C";
    a->depthcrd = 100;
    a->maxweight = 1000;
    js.lh->addAxle(std::move(a));
    js.Product("P", 400);
    TXMLLoadedContainer& lc = js.Load(1, 1, "C");
    lc.axle1weightperc = 7;
    TXMLBlock& b = js.Block(1, 1, 0, 1, "P", 1);
    // The centre at 50 lies in front of the only axle at 100. A split by leverage has no second
    // point here, so the axle takes all 400 of its 1000, and the stale 7 is replaced.
    b.length = 100;
    js.vd.CalcLoadedContainerData(1);
    EXPECT_DOUBLE_EQ(lc.axle1weightperc, 40);
    EXPECT_DOUBLE_EQ(lc.axle2weightperc, 0);
    EXPECT_DOUBLE_EQ(lc.axle3weightperc, 0);
}

TEST(Figures, BlocksOfUnknownProductsAddSpaceButNoWeight) {
    TJobState js;
    js.Container("C", 400, 200, 100);
    TXMLLoadedContainer& lc = js.Load(1, 1, "C");
    // numdeep of 2 does not double the space, as the length already covers the whole block: the
    // two blocks take 1000 each.
    TXMLBlock& b = js.Block(1, 1, 0, 1, "GONE", 2);
    b.numdeep = 2;
    b.length = 10;
    b.width = 10;
    b.height = 10;
    TXMLBlock& c = js.Block(1, 1, 1, 2, "GONE", 1);
    // No such configuration exists, so the units come straight from the quantity, 2 + 1 = 3 for
    // both blocks.
    c.configindex = 4;
    c.length = 10;
    c.width = 10;
    c.height = 10;
    js.vd.CalcLoadedContainerData(1);
    EXPECT_DOUBLE_EQ(lc.loadedvolume, 2000);
    EXPECT_DOUBLE_EQ(lc.loadedweight, 0);
    EXPECT_EQ(lc.numunits, 3);
    EXPECT_EQ(lc.loadeditems, 3);
    EXPECT_DOUBLE_EQ(lc.lengthgravitycentreperc, 50);
}

}  // namespace
}  // namespace trv
