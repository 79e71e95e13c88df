#include "cle/block_adapter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "blocks/block_move_functions.hpp"
#include "blocks/gripper_functions.hpp"
#include "cle/final_load.hpp"
#include "cle/load_fixture.hpp"
#include "cle/zone_load.hpp"
#include "engine/unit_rest.hpp"
#include "model/gripper_fixture.hpp"
#include "model/opt_info.hpp"

namespace trv::cle {
namespace {

using test::LoadModel;

// Where each block stands, what it is and in which order, to compare a load before and after.
struct tPlace {
    double l, w, h, length, width;
    const tConfigInfo* config;
    bool operator==(const tPlace&) const = default;
};

std::vector<tPlace> Places(const tBaseLoad& load) {
    std::vector<tPlace> out;
    for (const auto& b : load.blocks) out.push_back({b->back(), b->left(), b->bottom(), b->length, b->width, b->config});
    return out;
}

// A 1200 x 800 pallet with one 400 x 300 x 200 box type.
struct AdapterModel : LoadModel {
    tBoxInfo* box = nullptr;
    tConfigInfo* cfg = nullptr;
    AdapterModel() : LoadModel(1200, 800, 1500) {
        box = &AddBox(400, 300, 200);
        cfg = &AddConfig(*box);
        bd.boxTypeCount = 1;
    }
    tBlockInfo& Put(double l, double w, double h) { return AddBlock(*box, *cfg, T3DCoord{l, w, h}); }
};

TEST(BlockIn, FarCornerBlockStartsAtItsNearCorner) {
    AdapterModel m;
    tBlockInfo& b = m.Put(400, 300, 0);
    b.diagonal = true;  // crd is the far corner: the block spans 0..400 x 0..300
    TBlockListFunctions list;
    LoadBlocksToBlockList(*m.load, list, false);
    ASSERT_EQ(list.blockList.size(), 1u);
    const TBlockData& td = *list.blockList[0];
    EXPECT_DOUBLE_EQ(td.crd.lcoord, 0);
    EXPECT_DOUBLE_EQ(td.crd.wcoord, 0);
    EXPECT_DOUBLE_EQ(td.length, 400);
    EXPECT_EQ(td.origblockindex, 0);
    EXPECT_EQ(td.id, m.box->id);
    ASSERT_EQ(td.blockboxes.size(), 1u);
    EXPECT_DOUBLE_EQ(td.blockboxes[0]->crd.lcoord, 0);

    // And back out unchanged, still a far-corner block.
    BlockListToLoadBlocks(*m.load, list);
    EXPECT_TRUE(b.diagonal);
    EXPECT_DOUBLE_EQ(b.crd.lcoord, 400);
    EXPECT_DOUBLE_EQ(b.crd.wcoord, 300);
}

// Gripper and pattern limits weigh the real weight, also where the model counts weights in units.
TEST(BlockIn, BlockWeighsItsUnitsRealWeight) {
    AdapterModel m;
    m.cfg->weight = 1;
    m.cfg->stackWeight = 25;
    m.AddBlock(*m.box, *m.cfg, T3DCoord{0, 0, 0}, 2, 1, 1);
    TBlockListFunctions list;
    LoadBlocksToBlockList(*m.load, list, false);
    ASSERT_EQ(list.blockList.size(), 1u);
    EXPECT_DOUBLE_EQ(list.blockList[0]->weight, 50);
}

TEST(BlockIn, SupportBoxesPerTopType) {
    struct Case {
        uint8_t top;
        size_t boxes;
        double lengthBridging, widthBridging;
        bool ugly;
    };
    const Case cases[] = {
        {ttFull, 1, 25, 25, false},      {ttTapered, 1, 0, 0, false}, {ttPerimeter, 4, 0, 0, true},
        {ttLengthBars, 2, 25, 0, true},  {ttWidthBars, 2, 0, 25, true}, {ttCorners, 4, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.top));
        AdapterModel m;
        m.c->pallet.palletminbridgingsupport = 25;
        m.box->topType = c.top;
        m.box->lengthEdgeThickness = 30;
        m.box->widthEdgeThickness = 20;
        m.box->topLength = 380;
        m.box->topWidth = 280;
        m.Put(100, 100, 0);
        TBlockListFunctions list;
        LoadBlocksToBlockList(*m.load, list, false);
        const TBlockData& td = *list.blockList[0];
        ASSERT_EQ(td.blockboxes.size(), c.boxes);
        EXPECT_EQ(td.isugly, c.ugly);
        EXPECT_EQ(td.istapered, c.top == ttTapered);
        double area = 0;
        for (const auto& sb : td.blockboxes) {
            EXPECT_DOUBLE_EQ(sb->lengthbridgingsupport, c.lengthBridging);
            EXPECT_DOUBLE_EQ(sb->widthbridgingsupport, c.widthBridging);
            EXPECT_DOUBLE_EQ(sb->height, td.height);
            // Every area lies on the block's top.
            EXPECT_TRUE(td.FullyContains(*sb));
            area += sb->FootPrint();
        }
        if (c.top == ttTapered) {
            EXPECT_DOUBLE_EQ(td.taperinglosslength, 10);
            EXPECT_DOUBLE_EQ(area, 380 * 280);
        }
        if (c.top == ttPerimeter) {
            EXPECT_LT(area, td.FootPrint());
        }
    }
}

TEST(BlockOut, NoOpRoundTripLeavesTheLoadUnchanged) {
    AdapterModel m;
    m.Put(0, 0, 0);
    m.Put(400, 0, 0);
    m.Put(0, 0, 200);
    const auto before = Places(*m.load);
    TBlockMoveFunctions list;
    LoadBlocksToBlockList(*m.load, list, false);
    BlockListToLoadBlocks(*m.load, list);
    EXPECT_EQ(Places(*m.load), before);
    for (int32_t i = 0; i < m.load->blocks.Count(); ++i) {
        EXPECT_EQ(m.Block(i).conveyorseq, i);
        EXPECT_FALSE(m.Block(i).markedfordelete);
    }
    // The lowest bottom still to come after each block; the last one its own top.
    EXPECT_DOUBLE_EQ(m.Block(0).lowestheightcrdleft, 0);
    EXPECT_DOUBLE_EQ(m.Block(1).lowestheightcrdleft, 200);
    EXPECT_DOUBLE_EQ(m.Block(2).lowestheightcrdleft, 400);
}

TEST(BlockOut, MarkedBlockKeepsPlaceAndSequenceOthersAreRenumberedAndSorted) {
    AdapterModel m;
    tBlockInfo& a = m.Put(0, 0, 0);
    tBlockInfo& b = m.Put(400, 0, 0);
    tBlockInfo& c = m.Put(800, 0, 0);
    b.conveyorseq = 7;
    TBlockMoveFunctions list;
    LoadBlocksToBlockList(*m.load, list, false);
    // The step reversed the order, moved every block and marked the middle one.
    std::swap(list.blockList[0], list.blockList[2]);
    for (auto& td : list.blockList) td->crd.wcoord = 50;
    list.blockList[1]->markedfordelete = true;
    BlockListToLoadBlocks(*m.load, list);
    EXPECT_TRUE(b.markedfordelete);
    EXPECT_DOUBLE_EQ(b.crd.wcoord, 0);
    EXPECT_EQ(b.conveyorseq, 7);
    EXPECT_EQ(c.conveyorseq, 0);
    EXPECT_EQ(a.conveyorseq, 2);
    EXPECT_DOUBLE_EQ(a.crd.wcoord, 50);
    ASSERT_EQ(m.load->blocks.Count(), 3);
    EXPECT_EQ(m.load->blocks[0], &c);
    EXPECT_EQ(m.load->blocks[1], &a);
    EXPECT_EQ(m.load->blocks[2], &b);
}

TEST(BlockOut, IndexOutsideTheLoadIsSkipped) {
    AdapterModel m;
    tBlockInfo& a = m.Put(0, 0, 0);
    TBlockMoveFunctions list;
    LoadBlocksToBlockList(*m.load, list, false);
    list.blockList[0]->crd.lcoord = 100;
    for (int32_t bad : {-1, 1, 1000}) {
        auto td = std::make_unique<TBlockData>(10, 10, 10, T3DCoord{5, 5, 5});
        td->origblockindex = bad;
        list.blockList.push_back(std::move(td));
    }
    BlockListToLoadBlocks(*m.load, list);
    ASSERT_EQ(m.load->blocks.Count(), 1);
    EXPECT_DOUBLE_EQ(a.crd.lcoord, 100);
    EXPECT_DOUBLE_EQ(a.length, 400);
}

TEST(BlockOut, TurnedBlockTakesItsPartnerWithTheCountsAcross) {
    AdapterModel m;
    tConfigInfo& turned = m.AddConfig(*m.box, 10, 2);
    turned.length = 300;
    turned.width = 400;
    m.cfg->linkedConfig = &turned;
    turned.linkedConfig = m.cfg;
    tBlockInfo& b = m.AddBlock(*m.box, *m.cfg, T3DCoord{0, 0, 0}, 2, 1, 1);
    TBlockMoveFunctions list;
    LoadBlocksToBlockList(*m.load, list, false);
    TBlockData& td = *list.blockList[0];
    EXPECT_TRUE(td.turnable);
    td.Turn();
    td.turned = true;
    BlockListToLoadBlocks(*m.load, list);
    EXPECT_EQ(b.config, &turned);
    EXPECT_EQ(b.configIndex, 1);
    EXPECT_DOUBLE_EQ(b.length, 300);
    EXPECT_DOUBLE_EQ(b.width, 800);
    EXPECT_EQ(b.numdeep, 1);
    EXPECT_EQ(b.numwide, 2);
}

TEST(BlockMoves, CompactionClosesAGap) {
    AdapterModel m;
    m.Put(0, 0, 0);
    tBlockInfo& b = m.Put(500, 0, 0);  // 100 behind it stays empty
    CompactLoadBlocks(*m.load, false);
    EXPECT_DOUBLE_EQ(b.back(), 400);
}

TEST(BlockMoves, RollsAndEmptyLoadsStayAsTheyAre) {
    {
        AdapterModel m;
        m.bd.onlyRolls = true;
        m.Put(500, 100, 0);
        const auto before = Places(*m.load);
        CenterLoadBlocks(*m.load);
        CompactLoadBlocks(*m.load, true);
        EXPECT_EQ(Places(*m.load), before);
    }
    {
        AdapterModel m;
        CenterLoadBlocks(*m.load);
        CompactLoadBlocks(*m.load, true);
        SwapLoadBlocksByFrequency(*m.load);
        UnspreadAndMirrorTowers(*m.load);
        EXPECT_TRUE(m.load->blocks.IsEmpty());
    }
}

// A pinwheel of 32 x 21 x 44 cartons along the length at the pallet's left side, a carton at its
// right side: upright a and lying b on the floor, a lying carton on a (32 of its 44 carried, over the pattern's hole) and an
// upright one on b. The centring moves one block at a time and pulled such a pattern apart, so
// that the lying carton no longer belonged to one (the plan checker reported it). A load with a
// unit resting only as part of its pattern is not centred block by block; without that unit the
// same blocks are centred.
TEST(BlockMoves, CentringLeavesAPatternCarriedUnitsLoadAsItIs) {
    for (const bool withLyingTop : {true, false}) {
        SCOPED_TRACE(withLyingTop ? "pinwheel" : "without its lying top");
        LoadModel m(120, 80, 160);
        m.c->isPallet = true;
        m.c->minSupportFactor = m.c->settings.minsupportrequired = 0.75;
        tBoxInfo& carton = m.AddBox(32, 21, 44);
        tConfigInfo& upright = m.AddConfig(carton);
        tConfigInfo& lying = boxfix::AddConfig(carton, 44, 21, 32, 2);
        m.bd.boxTypeCount = 1;
        m.AddBlock(carton, upright, T3DCoord{0, 0, 0});
        m.AddBlock(carton, lying, T3DCoord{32, 0, 0});
        if (withLyingTop) m.AddBlock(carton, lying, T3DCoord{0, 0, 44});
        m.AddBlock(carton, upright, T3DCoord{44, 0, 32});
        m.AddBlock(carton, upright, T3DCoord{0, 59, 0});  // across the pallet: room to centre into
        EXPECT_EQ(UnitsBelowMinimumSupport(*m.load), withLyingTop ? 1 : 0);
        const auto before = Places(*m.load);
        CenterLoadBlocks(*m.load);
        EXPECT_EQ(Places(*m.load) == before, withLyingTop);
    }
}

TEST(BlockMoves, ForbiddenByRollsOrStructuredTops) {
    tBData bd(nullptr, nullptr);
    EXPECT_FALSE(BlockMovesForbidden(bd));
    bd.onlyRolls = true;
    EXPECT_TRUE(BlockMovesForbidden(bd));
    bd.onlyRolls = false;
    bd.rollsMixed = true;
    EXPECT_TRUE(BlockMovesForbidden(bd));
    bd.rollsMixed = false;
    bd.structuredTopsUsed = true;
    EXPECT_TRUE(BlockMovesForbidden(bd));
}

TEST(BlockSort, ConveyorSequenceAscendingEqualsKeepTheirOrder) {
    AdapterModel m;
    const int32_t seqs[] = {3, 1, 2, 1, 0};
    for (int32_t s : seqs) m.Put(0, 0, 0).conveyorseq = s;
    std::vector<tBlockInfo*> ones = {m.load->blocks[1], m.load->blocks[3]};
    SortByConveyorSeq(*m.load);
    const int32_t want[] = {0, 1, 1, 2, 3};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(m.Block(i).conveyorseq, want[i]);
    EXPECT_EQ(m.load->blocks[1], ones[0]);
    EXPECT_EQ(m.load->blocks[2], ones[1]);
}

}  // namespace
}  // namespace trv::cle

namespace trv::cle {
namespace {

TEST(GripperVariants, FewerPickupsThenFewerShiftsThenTheEarlier) {
    struct Case {
        const char* name;
        tGripperVariant v[4];
        int32_t chosen;
    };
    const Case cases[] = {
        {"all failing keeps the first", {{false, 3, 0}, {false, 1, 0}, {false, 1, 0}, {false, 1, 0}}, 0},
        {"fewer pickups", {{true, 4, 0}, {true, 3, 5}, {true, 3, 6}, {false, 1, 0}}, 1},
        {"fewer y-shifts", {{true, 3, 2}, {true, 3, 2}, {true, 3, 1}, {true, 3, 1}}, 2},
        {"a tie keeps the earlier", {{true, 2, 1}, {true, 2, 1}, {true, 2, 1}, {true, 2, 1}}, 0},
        {"a planned variant beats a failed first", {{false, 1, 0}, {false, 1, 0}, {false, 1, 0}, {true, 9, 9}}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseGripperVariant(c.v), c.chosen) << c.name;
}

// A finished gripper pallet: 1200 x 800, two layers of four unequal blocks.
struct GripperModel : LoadModel {
    std::unique_ptr<TFinalLoad> fl;
    GripperModel() : LoadModel(1200, 800, 1500) {
        fx.options.gripper = testgripper::SideFileGripper();
        fx.options.gripper.frontLoadDirection = 255;
        fx.options.gripper.conveyorDirection = 255;
        c->gripperLoaded = true;
        c->isPallet = true;
        c->pallet.palletloadingmode = "mcsgripper";
        fl = std::make_unique<TFinalLoad>(&bd, false, c, &fx.options, &gap, &fx.cdata);
        fl->Prepare();
    }
    void PutLayers() {
        const double lengths[] = {700, 500};
        const double widths[] = {450, 350};
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    tBoxInfo& b = AddBox(lengths[i], widths[j], 200);
                    tConfigInfo& cfg = AddConfig(b);
                    auto blk = fl->blocks.NewBlock(T3DCoord{i == 0 ? 0.0 : 700.0, j == 0 ? 0.0 : 450.0, h * 200.0},
                                                   lengths[i], widths[j], 200);
                    blk->box = &b;
                    blk->config = &cfg;
                    blk->numdeep = blk->numwide = blk->numhigh = 1;
                    blk->weight = cfg.weight;
                    fl->loadedWeight += blk->weight;
                    fl->blocks.Add(std::move(blk));
                }
    }
};

TEST(GripperPickups, EmptyLoadSucceedsWithNoPickups) {
    GripperModel m;
    tGripperFunctions plan;
    bool ok = false;
    PlanGripperPickups(*m.fl, plan, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(plan.pickupList.empty());
}

TEST(GripperPickups, BlocksTakeThePlansPickupsAndConveyorSequence) {
    GripperModel m;
    m.PutLayers();
    tGripperFunctions plan;
    bool ok = false;
    PlanGripperPickups(*m.fl, plan, ok);
    ASSERT_TRUE(ok);
    ASSERT_FALSE(plan.pickupList.empty());
    ASSERT_EQ(plan.blockList.size(), 8u);
    std::vector<int32_t> seqs;
    for (const auto& b : m.fl->blocks) {
        EXPECT_GE(b->layer, 0);
        EXPECT_LT(b->layer, static_cast<int32_t>(plan.pickupList.size()));
        seqs.push_back(b->conveyorseq);
    }
    // Every block carries the sequence of its own copy in the plan.
    for (const auto& td : plan.blockList) {
        const tBlockInfo& b = *m.fl->blocks[td->origblockindex];
        EXPECT_EQ(b.conveyorseq, td->conveyorseq);
        EXPECT_EQ(b.layer, td->pickup);
    }
    std::sort(seqs.begin(), seqs.end());
    EXPECT_EQ(std::adjacent_find(seqs.begin(), seqs.end()), seqs.end());
}

// A robot pallet whose later batch stands behind the earlier one: only the load mirrored in length
// can be loaded, and the load is left that way.
TEST(RobotSequence, MirroredInLengthWhenTheLoadAsItStandsFails) {
    LoadModel m(1200, 800, 1500);
    m.c->robotLoaded = true;
    m.c->robotMaxRelHeight = 9999999.0;
    tBoxInfo& late = m.AddBox(400, 300, 200);
    tBoxInfo& early = m.AddBox(400, 300, 200);
    late.sequence = 2;
    early.sequence = 1;
    tConfigInfo& lc = m.AddConfig(late);
    tConfigInfo& ec = m.AddConfig(early);
    auto zl = std::make_unique<tZoneLoad>(0, m.c, tRunSettings(), &m.fx.options, &m.gap, &m.fx.cdata, &m.bd);
    m.load = std::move(zl);
    tZoneLoad& load = static_cast<tZoneLoad&>(*m.load);
    tBlockInfo& a = m.AddBlock(late, lc, T3DCoord{0, 0, 0});
    tBlockInfo& b = m.AddBlock(early, ec, T3DCoord{400, 0, 0});
    EXPECT_TRUE(RobotSequenceOk(load));
    EXPECT_DOUBLE_EQ(a.back(), 800);
    EXPECT_DOUBLE_EQ(b.back(), 400);
    EXPECT_EQ(load.blocks[0], &b);
    EXPECT_EQ(load.blocks[1], &a);
    // Not robot-loaded or empty: nothing to check.
    m.c->robotLoaded = false;
    EXPECT_TRUE(RobotSequenceOk(load));
    m.c->robotLoaded = true;
    load.blocks.FreeAll();
    EXPECT_TRUE(RobotSequenceOk(load));
}

// A pallet's towers as one search left them: on a 96 x 63 base of 3 x 3 cartons 51 high, a row of
// three cartons, two cases lying flat, one carton, and a case reaching 13 over the base's side. The
// layers tidy mirrors towers inside what they cover together, which puts a carton over that side:
// 8 of its 21 cm carried. Kept only when no unit is left shorter of its support than before.
struct TowerModel : LoadModel {
    tZoneLoad* zone = nullptr;
    TowerModel() : LoadModel(120, 80, 160) {
        c->isPallet = true;
        tBoxInfo& carton = AddBox(32, 21, 51);
        tConfigInfo& upright = AddConfig(carton);
        tConfigInfo& turned = boxfix::AddConfig(carton, 21, 32, 51, 2);
        turned.weight = turned.stackWeight = 10;
        tBoxInfo& tray = AddBox(31, 55, 17);
        tConfigInfo& flat = AddConfig(tray);
        bd.boxTypeCount = 2;
        c->minSupportFactor = c->settings.minsupportrequired = 0.75;
        auto z = std::make_unique<tZoneLoad>(0, c, tRunSettings(), &fx.options, &gap, &fx.cdata, &bd);
        zone = z.get();
        load = std::move(z);
        AddBlock(carton, upright, T3DCoord{0, 0, 0}, 3, 3, 1);
        AddBlock(carton, turned, T3DCoord{96, 0, 0}, 1, 2, 1);
        AddBlock(carton, upright, T3DCoord{0, 0, 51}, 1, 3, 1);
        AddBlock(tray, flat, T3DCoord{32, 0, 51});
        AddBlock(carton, upright, T3DCoord{63, 0, 51});
        AddBlock(tray, flat, T3DCoord{32, 0, 68});
        AddBlock(tray, flat, T3DCoord{63, 21, 51});
    }
};

TEST(UnspreadAndMirrorTowers, ATidyThatLeavesAUnitShortIsNotKept) {
    TowerModel m;
    ASSERT_EQ(UnitsBelowMinimumSupport(*m.zone), 0);
    UnspreadAndMirrorTowers(*m.zone);
    EXPECT_GT(UnitsBelowMinimumSupport(*m.zone), 0) << "the tidy alone moves a carton off its support";

    TowerModel k;
    const std::vector<tPlace> before = Places(*k.zone);
    tZoneLoad scratch(0, k.c, tRunSettings(), &k.fx.options, &k.gap, &k.fx.cdata, &k.bd);
    UnspreadAndMirrorTowersKeepingSupport(*k.zone, scratch);
    EXPECT_EQ(UnitsBelowMinimumSupport(*k.zone), 0);
    EXPECT_TRUE(Places(*k.zone) == before);
}

}  // namespace
}  // namespace trv::cle

namespace trv::cle {
namespace {

// A pallet layer of four 400 x 300 units packed into the back-left corner of a 1200 x 800 pallet:
// the spreading opens them over the pallet, no two overlap and all stay on it; outside layer mode
// or with the layer override nothing moves.
TEST(SpreadAndImproveLayer, OpensTheLayerOverThePallet) {
    struct Case {
        bool layerMode;
        bool layerOverride;
        bool moves;
    };
    for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        LoadModel m(1200, 800, 1500);
        m.c->isPallet = true;
        m.c->pallet.spreadblocks = true;
        m.c->spreadGapL = m.c->spreadGapW = 100;
        m.c->savedLength = 1200;
        m.c->savedWidth = 800;
        tBoxInfo& box = m.AddBox(400, 300, 200);
        box.topLength = 400;
        box.topWidth = 300;
        tConfigInfo& cfg = m.AddConfig(box);
        cfg.maxStack = 999999;
        m.bd.boxTypeCount = 1;
        auto z = std::make_unique<tZoneLoad>(0, m.c, tRunSettings(), &m.fx.options, &m.gap, &m.fx.cdata, &m.bd);
        tZoneLoad& load = *z;
        m.load = std::move(z);
        load.layerMode = c.layerMode;
        load.layerOverride = c.layerOverride;
        load.layerNo = 1;
        for (double l : {0.0, 400.0})
            for (double w : {0.0, 300.0}) m.AddBlock(box, cfg, T3DCoord{l, w, 0}).layer = 1;
        const auto before = Places(load);
        SpreadAndImproveLayer(load);
        EXPECT_EQ(Places(load) != before, c.moves) << c.layerMode << c.layerOverride;
        for (int32_t i = 0; i < load.blocks.Count(); ++i) {
            const tBlockInfo& a = *load.blocks[i];
            EXPECT_GE(a.back(), -1e-9);
            EXPECT_LE(a.front(), 1200 + 1e-9);
            EXPECT_LE(a.right(), 800 + 1e-9);
            for (int32_t j = i + 1; j < load.blocks.Count(); ++j)
                EXPECT_FALSE(a.Overlaps3DSpace(*load.blocks[j])) << i << " " << j;
        }
    }
}

}  // namespace
}  // namespace trv::cle
