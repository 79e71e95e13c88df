/*
 * Runs TBlocksIF over hand-made TBlockData lists and checks the TXMLBlock records it writes into
 * the job. The fixture sets up one loaded container, one product and one product line; a test adds
 * blocks as it needs them, binds an adapter to js.vd and a container number, and reads back the
 * made blocks and the container's figures. Zone lookup, container numbers outside the loaded range
 * and the product type texts are checked as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "blocks/blocks_if.hpp"
#include "model/job_state_fixture.hpp"

namespace trv {
namespace {

using test::TJobState;

// Container "C" (loaded container 1) with a product line of autoid 7 for product "P".
struct TAdapter : ::testing::Test {
    TJobState js;
    TBlockDataList blocks;

    void SetUp() override {
        js.Container("C", 10, 2.4, 2.6);
        js.Product("P", 100);
        js.Line(1, 7, "P", 10);
        js.Load(1, 1, "C");
    }

    // Sizes follow the unit counts at 1.2 by 0.8 by 1.0 per unit, so 2 deep and 3 wide gives 2.4
    // by 2.4 by 1.0. The returned reference is to the heap object, so it stays valid when a later
    // call grows the list.
    TBlockData& Add(double back, double left, double bottom, int32_t nd = 1, int32_t nw = 1, int32_t nh = 1) {
        auto b = std::make_unique<TBlockData>(1.2 * nd, 0.8 * nw, 1.0 * nh, back, left, bottom);
        b->numdeep = nd;
        b->numwide = nw;
        b->numhigh = nh;
        b->box = 7;
        blocks.push_back(std::move(b));
        return *blocks.back();
    }
};

TEST_F(TAdapter, BlocksReplaceTheContainersOwn) {
    js.Block(1, 1, 0, 7, "P");   // replaced
    js.Block(1, 2, 0, 7, "P");   // another container's
    Add(0, 0, 0);
    Add(0, 0, 1.0);
    Add(1.2, 0, 0.5);
    Add(2.4, 0, 0);
    TBlocksIF adapter(js.vd, 1);
    ASSERT_NE(adapter.LoadedContainer, nullptr);
    ASSERT_NE(adapter.Container, nullptr);
    std::vector<TXMLBlock*> made;
    adapter.ReadBlockList(blocks, &made);

    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(js.vd.countBlocks(1), 4);
    EXPECT_EQ(js.vd.countBlocks(2), 1);
    const std::vector<double> lowest = {0, 0, 0, 99999999.9};
    for (size_t i = 0; i < made.size(); ++i) {
        const TXMLBlock& b = *made[i];
        EXPECT_EQ(b.block, static_cast<int32_t>(i));
        EXPECT_EQ(b.containerseqno, 1);
        EXPECT_EQ(b.autoid, 7);
        EXPECT_EQ(b.productid, "P");
        EXPECT_TRUE(b.loadid.empty());
        EXPECT_DOUBLE_EQ(b.lowestheightcrdleft, lowest[i]) << i;
    }
    EXPECT_DOUBLE_EQ(made[2]->heightcoord, 0.5);
    // The figures follow the new blocks.
    EXPECT_EQ(js.vd.getLoadedContainer(1)->numblocks, 4);
    // Four blocks of one unit each, at the 100 given to product P, make 400.
    EXPECT_DOUBLE_EQ(js.vd.getLoadedContainer(1)->loadedweight, 400);
}

TEST_F(TAdapter, QuantityCountsTheConfigurationsUnits) {
    auto cfg = std::make_unique<TXMLConfig>();
    cfg->productid = "P";
    cfg->configindex = 2;
    cfg->numunits = 4;
    js.lh->addConfig(std::move(cfg));
    TBlockData& b = Add(0, 0, 0, 2, 3, 1);
    TBlockData& plain = Add(2.4, 0, 0, 2, 3, 1);
    b.config = 2;
    plain.config = 5;  // no such configuration: the unit count stays
    std::vector<TXMLBlock*> made;
    TBlocksIF(js.vd, 1).ReadBlockList(blocks, &made);
    // 2 x 3 x 1 gives 6 units, and configuration 2 multiplies them by its numunits of 4 to 24. The
    // block asking for configuration 5 stays at 6.
    EXPECT_DOUBLE_EQ(made[0]->quantity, 24);
    EXPECT_DOUBLE_EQ(made[1]->quantity, 6);
    EXPECT_DOUBLE_EQ(made[0]->unitwidth, 0.8);
}

TEST_F(TAdapter, AnEmptyListLeavesTheContainerEmpty) {
    js.Block(1, 1, 0, 7, "P");
    TBlocksIF(js.vd, 1).ReadBlockList(blocks);
    EXPECT_EQ(js.vd.countBlocks(1), 0);
    EXPECT_EQ(js.vd.getLoadedContainer(1)->numblocks, 0);
}

TEST_F(TAdapter, UnitlessBlockGetsNoUnitSize) {
    TBlockData& b = Add(0, 0, 0);
    // The length is still 1.2, so a plain division by this count would give infinity; unit length
    // and quantity must both come out as 0.
    b.numdeep = 0;
    std::vector<TXMLBlock*> made;
    TBlocksIF(js.vd, 1).ReadBlockList(blocks, &made);
    EXPECT_EQ(made[0]->unitlength, 0);
    EXPECT_EQ(made[0]->quantity, 0);
}

TEST_F(TAdapter, ZonesHoldTheBackLeftBottomCorner) {
    // Sequence 2 is added first, yet index 0 below is the zone of sequence 1: zoneix follows the
    // sequence, not the order of insertion.
    for (int32_t seq : {2, 1}) {
        auto z = std::make_unique<TXMLZone>();
        z->containerid = "C";
        z->sequence = seq;
        z->depthcrd = seq == 1 ? 0 : 5;
        z->depth = 5;
        z->width = 2.4;
        z->height = 2.6;
        z->loadstart = 10 + seq;
        js.lh->addZone(std::move(z));
    }
    Add(0, 0, 0);
    Add(5.0, 0, 0);   // exactly at the first zone's far end
    Add(4.99, 0, 0);
    Add(11, 0, 0);    // past every zone
    TBlocksIF adapter(js.vd, 1);
    adapter.DetectBlockLoadSpaces(blocks);
    // The zones cover depths 0 to 5 and 5 to 10, start included and end excluded. The block at
    // 4.99 reaches to 6.19, but its corner alone decides; the one at 11 gets index -1 and
    // direction 0.
    const std::vector<int32_t> zone = {0, 1, 0, -1};
    const std::vector<int32_t> direction = {11, 12, 11, 0};
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i]->zoneix, zone[i]) << i;
        EXPECT_EQ(blocks[i]->loaddirection, direction[i]) << i;
    }
}

TEST_F(TAdapter, OutsideTheLoadedContainersNothingIsBound) {
    // Loaded containers count from 1 and the fixture has just one, so 0 and 2 lie right outside
    // the range. The adapter still remembers the number it was given.
    for (int32_t ix : {0, 2}) {
        TBlocksIF adapter(js.vd, ix);
        EXPECT_EQ(adapter.LoadedContainer, nullptr);
        EXPECT_EQ(adapter.Container, nullptr);
        EXPECT_EQ(adapter.ContainerSeqNr, ix);
    }
}

TEST(BlocksIF, ProductTypeIsExact) {
    struct TCase {
        const char* text;
        TProdType type;
    };
    // Matching is case-sensitive, and a text that fits no type, the empty one included, falls back
    // to ptBox.
    for (const TCase c : {TCase{"Box", ptBox}, TCase{"Cylinder/Roll/Tube", ptRoll}, TCase{"Sofa", ptSofa},
                          TCase{"Pallet", ptPallet}, TCase{"Trapezoid", ptTrapezoid}, TCase{"Complex", ptComplex},
                          TCase{"box", ptBox}, TCase{"pallet", ptBox}, TCase{"Liquid", ptBox}, TCase{"", ptBox}})
        EXPECT_EQ(TBlocksIF::ProductType(c.text), c.type) << c.text;
}

}  // namespace
}  // namespace trv
