#include "mpe/block_adapter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "blocks/block_move_functions.hpp"
#include "blocks/gripper_functions.hpp"
#include "blocks/layers_functions.hpp"
#include "engine/unit_rest.hpp"
#include "model/gripper_fixture.hpp"
#include "mpe/final_load.hpp"
#include "mpe/mpe_fixture.hpp"
#include "mpe/zone_load.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

// Where each block stands and what it is, in list order, to compare a load before and after.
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

// A 1200 x 800 pallet with one 400 x 300 x 200 box type and a zone load over it.
struct AdapterModel : MpeModel {
    tBoxInfo* box = nullptr;
    tConfigInfo* cfg = nullptr;
    tZoneLoad* zone = nullptr;
    AdapterModel() : MpeModel(1200, 800, 1500) {
        box = &AddBox(400, 300, 200);
        cfg = &AddConfig(*box);
        bd.boxTypeCount = 1;
        zone = &MakeAs<tZoneLoad>();
    }
    tBlockInfo& Put(double l, double w, double h) { return AddBlock(*box, *cfg, T3DCoord{l, w, h}); }
    void Feature(TFeature f) { fx.options.featureset.Include(f); }
};

TEST(CopyBlocksIn, SettingsAndBlockFigures) {
    AdapterModel m;
    m.c->settings.unitlengthmargin = 4;
    m.c->settings.unitwidthmargin = 6;
    m.c->settings.maxreach = 500;
    m.c->robotMaxRelHeight = 350;
    m.c->gripperLoaded = true;
    m.fx.options.gripper.maxReach = 777;
    m.fx.options.numstagingpositions = 3;
    m.box->autoId = 41;
    m.box->sequence = 5;
    m.box->stackHeight = 150;  // nests 50 into the unit below
    m.cfg->stackCode = 9;
    m.cfg->stackWeight = 25;
    tBlockInfo& b = m.AddBlock(*m.box, *m.cfg, T3DCoord{100, 50, 0}, 2, 1, 3);
    b.layerix = 2;
    b.zoneix = 1;
    b.fixed = true;
    b.nested = true;

    for (const bool forGripper : {false, true}) {
        SCOPED_TRACE(forGripper);
        TBlockListFunctions list;
        CopyBlocksIn(*m.load, list, forGripper);
        EXPECT_DOUBLE_EQ(list.fullLength, 1200);
        EXPECT_DOUBLE_EQ(list.setting.maxreach, 9999999.0);
        EXPECT_DOUBLE_EQ(list.maxHcoordDiff, 350);
        EXPECT_TRUE(list.wehavegripper);
        EXPECT_EQ(list.numstagingpositions, 3);
        EXPECT_DOUBLE_EQ(list.gripper.maxReach, forGripper ? 777 : TXMLGripper().maxReach);
        ASSERT_EQ(list.blockList.size(), 1u);
        const TBlockData& td = *list.blockList[0];
        EXPECT_DOUBLE_EQ(td.crd.lcoord, 100);
        EXPECT_DOUBLE_EQ(td.crd.wcoord, 50);
        EXPECT_DOUBLE_EQ(td.length, forGripper ? 796 : 800);
        EXPECT_DOUBLE_EQ(td.width, forGripper ? 294 : 300);
        EXPECT_DOUBLE_EQ(td.height, 600);
        EXPECT_EQ(td.id, m.box->id);
        EXPECT_EQ(td.origblockindex, 0);
        EXPECT_EQ(td.autoid, 41);
        EXPECT_EQ(td.batch, 5);
        EXPECT_EQ(td.layerix, 2);
        EXPECT_EQ(td.zoneix, 1);
        EXPECT_TRUE(td.fixed);
        EXPECT_EQ(td.numdeep * 100 + td.numwide * 10 + td.numhigh, 213);
        EXPECT_EQ(td.quantity, 6);
        EXPECT_DOUBLE_EQ(td.weight, 6 * 25);
        EXPECT_DOUBLE_EQ(td.nestingdrop, 50);
        EXPECT_DOUBLE_EQ(td.unitlength, 400);
        EXPECT_EQ(td.origstackindex, 9);
        EXPECT_FALSE(td.turnable);
    }
}

TEST(CopyBlocksIn, BatchesAndMultibatch) {
    struct Case {
        const char* name;
        bool priority, depalletizing;
        int32_t firstSeq, secondSeq;
        int32_t wantBatch2;
        bool multibatch;
    };
    const Case cases[] = {
        {"one sequence", false, false, 3, 3, 3, false},
        {"two sequences", false, false, 3, 4, 4, true},
        {"sequence means priority", true, false, 3, 4, 1, false},
        {"sequence only for depalletizing", false, true, 3, 4, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterModel m;
        m.fx.options.sequencemeanspriority = c.priority;
        m.c->pallet.palletsequenceonlyfordepalletizing = c.depalletizing;
        tBoxInfo& other = m.AddBox(400, 300, 200);
        tConfigInfo& ocfg = m.AddConfig(other);
        m.box->sequence = c.firstSeq;
        other.sequence = c.secondSeq;
        m.Put(0, 0, 0);
        m.AddBlock(other, ocfg, T3DCoord{400, 0, 0});
        TBlockListFunctions list;
        CopyBlocksIn(*m.load, list, false);
        EXPECT_EQ(list.blockList[1]->batch, c.wantBatch2);
        EXPECT_EQ(list.multibatch, c.multibatch);
    }
}

TEST(CopyBlocksIn, SupportAreasPerTopType) {
    struct Case {
        uint8_t top;
        bool layerTop;
        size_t areas;
        double lengthBridging, widthBridging;
        bool ugly, tapered;
        double area;  // total support area, 0: not checked
    };
    const Case cases[] = {
        {ttFull, false, 1, 25, 25, false, false, 400 * 300},
        {ttTapered, false, 1, 0, 0, false, true, 380 * 280},
        {ttPerimeter, false, 4, 0, 0, true, false, 2 * 400 * 30 + 2 * 20 * 240},
        {ttLengthBars, false, 2, 25, 0, true, false, 2 * 400 * 30},
        {ttWidthBars, false, 2, 0, 25, true, false, 2 * 20 * 300},
        {ttCorners, false, 4, 0, 0, true, false, 4 * 20 * 30},
        // A top the layer evened out carries over all of it, whatever the box's top.
        {ttPerimeter, true, 1, 25, 25, false, false, 400 * 300},
        {ttTapered, true, 1, 25, 25, false, true, 400 * 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + (c.layerTop ? " layer top" : ""));
        AdapterModel m;
        m.c->pallet.palletminbridgingsupport = 25;
        m.box->topType = c.top;
        m.box->lengthEdgeThickness = 30;
        m.box->widthEdgeThickness = 20;
        m.box->topLength = 380;
        m.box->topWidth = 280;
        m.Put(100, 100, 0).layertopset = c.layerTop;
        TBlockListFunctions list;
        CopyBlocksIn(*m.load, list, false);
        const TBlockData& td = *list.blockList[0];
        ASSERT_EQ(td.blockboxes.size(), c.areas);
        EXPECT_EQ(td.isugly, c.ugly);
        EXPECT_EQ(td.istapered, c.tapered);
        double area = 0;
        for (const auto& sb : td.blockboxes) {
            EXPECT_DOUBLE_EQ(sb->lengthbridgingsupport, c.lengthBridging);
            EXPECT_DOUBLE_EQ(sb->widthbridgingsupport, c.widthBridging);
            EXPECT_DOUBLE_EQ(sb->height, td.height);
            EXPECT_TRUE(td.FullyContains(*sb));
            area += sb->FootPrint();
        }
        EXPECT_NEAR(area, c.area, 1e-6);
        if (c.ugly) {
            EXPECT_DOUBLE_EQ(td.lengthedge, m.cfg->EdgeAcrossWidth());
            EXPECT_DOUBLE_EQ(td.widthedge, m.cfg->EdgeAcrossLength());
        }
    }
}

// The two gripper handling flags go along only under ftrHZV.
TEST(CopyBlocksIn, HandlingFlagsOnlyWithHzv) {
    struct Case {
        TFeature feature;
        bool set;
    };
    for (const Case c : {Case{ftrHZV, true}, Case{ftrLomberk, false}, Case{ftrMarnovi, false}}) {
        SCOPED_TRACE(int(c.feature));
        AdapterModel m;
        m.Feature(c.feature);
        tBlockInfo& many = m.Put(0, 0, 0);
        many.numparts = 6;
        many.noturnpickuponly = true;
        m.Put(400, 0, 0).numparts = 5;
        TBlockListFunctions list;
        CopyBlocksIn(*m.load, list, false);
        EXPECT_EQ(list.blockList[0]->donotsplitlayer, c.set);
        EXPECT_EQ(list.blockList[0]->noturnpickuponly, c.set);
        EXPECT_FALSE(list.blockList[1]->donotsplitlayer);
    }
}

// Copying into a list that held blocks before renews them: nothing a step left on the old ones
// survives, and support areas that the new top no longer has are gone. That holds as well for the
// blocks a smaller load left over when a larger one takes them back.
TEST(CopyBlocksIn, ACopyIntoAUsedListStartsFresh) {
    AdapterModel m;
    m.box->topType = ttCorners;
    m.box->lengthEdgeThickness = 30;
    m.box->widthEdgeThickness = 20;
    m.Put(0, 0, 0);
    m.Put(400, 0, 0);
    TBlockMoveFunctions list;
    CopyBlocksIn(*m.load, list, false);
    const TBlockData* first = list.blockList[0].get();
    const TBlockData* second = list.blockList[1].get();
    for (auto& td : list.blockList) {
        td->markedfordelete = true;
        td->turned = true;
        td->pickup = 7;
        td->MoveBy(50, diBackFront);
    }
    m.box->topType = ttFull;
    m.load->blocks.Clear();
    m.Put(0, 300, 0);
    CopyBlocksIn(*m.load, list, false);
    ASSERT_EQ(list.blockList.size(), 1u);
    EXPECT_EQ(list.blockList[0].get(), first);
    const TBlockData& td = *list.blockList[0];
    EXPECT_FALSE(td.markedfordelete);
    EXPECT_FALSE(td.turned);
    EXPECT_FALSE(td.isugly);
    EXPECT_EQ(td.pickup, -1);
    EXPECT_DOUBLE_EQ(td.crd.lcoord, 0);
    EXPECT_DOUBLE_EQ(td.crd.wcoord, 300);
    ASSERT_EQ(td.blockboxes.size(), 1u);
    EXPECT_DOUBLE_EQ(td.blockboxes[0]->crd.wcoord, 300);
    EXPECT_DOUBLE_EQ(td.blockboxes[0]->FootPrint(), 400 * 300);

    // The block the smaller load left over comes back for a larger one, renewed like the first.
    m.Put(400, 300, 0);
    CopyBlocksIn(*m.load, list, false);
    ASSERT_EQ(list.blockList.size(), 2u);
    EXPECT_EQ(list.blockList[0].get(), first);
    EXPECT_EQ(list.blockList[1].get(), second);
    const TBlockData& back = *list.blockList[1];
    EXPECT_EQ(back.origblockindex, 1);
    EXPECT_FALSE(back.markedfordelete);
    EXPECT_FALSE(back.turned);
    EXPECT_FALSE(back.isugly);
    EXPECT_EQ(back.pickup, -1);
    EXPECT_DOUBLE_EQ(back.crd.lcoord, 400);
    EXPECT_DOUBLE_EQ(back.crd.wcoord, 300);
    ASSERT_EQ(back.blockboxes.size(), 1u);
    EXPECT_DOUBLE_EQ(back.blockboxes[0]->crd.lcoord, 400);
    EXPECT_DOUBLE_EQ(back.blockboxes[0]->FootPrint(), 400 * 300);
}

TEST(CopyBlocksOut, PositionsTurnsMarksAndOrderComeBack) {
    AdapterModel m;
    tConfigInfo& turned = m.AddConfig(*m.box, 10, 2);
    turned.length = 300;
    turned.width = 400;
    m.cfg->linkedConfig = &turned;
    turned.linkedConfig = m.cfg;
    tBlockInfo& a = m.AddBlock(*m.box, *m.cfg, T3DCoord{0, 0, 0}, 2, 1, 1);
    tBlockInfo& b = m.Put(800, 0, 0);
    tBlockInfo& c = m.Put(0, 300, 200);
    b.conveyorseq = 7;
    TBlockMoveFunctions list;
    CopyBlocksIn(*m.load, list, false);
    EXPECT_TRUE(list.blockList[0]->turnable);
    // The step turned a, reversed the order, moved every block across and marked b.
    list.blockList[0]->Turn();
    list.blockList[0]->turned = true;
    std::swap(list.blockList[0], list.blockList[2]);
    for (auto& td : list.blockList) td->crd.wcoord += 100;
    list.blockList[1]->markedfordelete = true;
    CopyBlocksOut(*m.load, list);

    // Marked: the mark only.
    EXPECT_TRUE(b.markedfordelete);
    EXPECT_DOUBLE_EQ(b.left(), 0);
    EXPECT_EQ(b.conveyorseq, 7);
    // The others: where the step put them, numbered and sorted by their list position.
    EXPECT_FALSE(a.markedfordelete);
    EXPECT_EQ(c.conveyorseq, 0);
    EXPECT_EQ(a.conveyorseq, 2);
    EXPECT_DOUBLE_EQ(c.left(), 400);
    EXPECT_DOUBLE_EQ(a.left(), 100);
    EXPECT_EQ(a.config, &turned);
    EXPECT_EQ(a.configix, 1);
    EXPECT_DOUBLE_EQ(a.length, 300);
    EXPECT_DOUBLE_EQ(a.width, 800);
    EXPECT_EQ(a.numl, 1);
    EXPECT_EQ(a.numw, 2);
    // Lowest bottom of what comes after; the last block its own top.
    EXPECT_DOUBLE_EQ(c.lowestheightcrdleft, 0);
    EXPECT_DOUBLE_EQ(a.lowestheightcrdleft, a.top());
    ASSERT_EQ(m.load->blocks.Count(), 3);
    EXPECT_EQ(m.load->blocks[0], &c);
    EXPECT_EQ(m.load->blocks[1], &a);
    EXPECT_EQ(m.load->blocks[2], &b);
}

// A library block naming a block outside the load is skipped; the others still come back.
TEST(CopyBlocksOut, IndexOutsideTheLoadIsSkipped) {
    AdapterModel m;
    tBlockInfo& a = m.Put(0, 0, 0);
    TBlockMoveFunctions list;
    CopyBlocksIn(*m.load, list, false);
    list.blockList[0]->crd.lcoord = 100;
    for (int32_t bad : {-1, 1, 1000}) {
        auto td = std::make_unique<TBlockData>(10, 10, 10, T3DCoord{5, 5, 5});
        td->origblockindex = bad;
        td->markedfordelete = bad == 1;
        list.blockList.push_back(std::move(td));
    }
    CopyBlocksOut(*m.load, list);
    ASSERT_EQ(m.load->blocks.Count(), 1);
    EXPECT_DOUBLE_EQ(a.back(), 100);
    EXPECT_DOUBLE_EQ(a.length, 400);
    EXPECT_FALSE(a.markedfordelete);
    EXPECT_EQ(a.conveyorseq, 0);

    // The result takers skip them too.
    tGripperFunctions plan;
    CopyBlocksIn(*m.load, plan, true);
    plan.blockList[0]->origblockindex = 3;
    plan.blockList[0]->conveyorseq = 9;
    TakePickResults(*m.load, plan);
    TakeSequenceResults(*m.load, plan);
    EXPECT_EQ(a.conveyorseq, 0);
}

TEST(CopyBlocksOut, AnEmptyListOnlySorts) {
    AdapterModel m;
    const int32_t seqs[] = {3, 1, 2, 1, 0};
    for (int32_t s : seqs) m.Put(0, 0, 0).conveyorseq = s;
    std::vector<tBlockInfo*> ones = {m.load->blocks[1], m.load->blocks[3]};
    const auto before = Places(*m.load);
    TBlockMoveFunctions list;
    CopyBlocksOut(*m.load, list);
    EXPECT_EQ(Places(*m.load), before);
    const int32_t want[] = {0, 1, 1, 2, 3};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(m.Block(i).conveyorseq, want[i]);
    EXPECT_EQ(m.load->blocks[1], ones[0]);
    EXPECT_EQ(m.load->blocks[2], ones[1]);
}

TEST(TakeResults, PicksCarryTheMarkSequencesTheGroups) {
    for (const bool picks : {true, false}) {
        SCOPED_TRACE(picks);
        AdapterModel m;
        tBlockInfo& a = m.Put(0, 0, 0);
        tGripperFunctions plan;
        CopyBlocksIn(*m.load, plan, true);
        TBlockData& td = *plan.blockList[0];
        td.pickup = 4;
        td.conveyorseq = 9;
        td.markedfordelete = true;
        td.pruvelSeqgroup = 2;
        td.pruvelSeq = 5;
        td.crd.lcoord = 300;  // positions do not come back
        if (picks)
            TakePickResults(*m.load, plan);
        else
            TakeSequenceResults(*m.load, plan);
        EXPECT_EQ(a.layerix, 4);
        EXPECT_EQ(a.conveyorseq, 9);
        EXPECT_EQ(a.markedfordelete, picks);
        EXPECT_EQ(a.pruvelSeqgroup, picks ? 0 : 2);
        EXPECT_EQ(a.pruvelSeq, picks ? 0 : 5);
        EXPECT_DOUBLE_EQ(a.back(), 0);
    }
}

}  // namespace
}  // namespace trv::mpe

namespace trv::mpe {
namespace {

// Whether a wrapper went through the library: block out numbers the blocks afresh, so every block
// starts with a conveyor number no list position has.
void MarkUnrun(tBaseLoad& load) {
    for (auto& b : load.blocks) b->conveyorseq = 42;
}
bool Ran(const tBaseLoad& load) {
    for (const auto& b : load.blocks)
        if (b->conveyorseq == 42) return false;
    return true;
}

TEST(WrapperConditions, RunOnlyWhereTheirConditionHolds) {
    struct Case {
        const char* name;
        void (*setup)(AdapterModel&);
        void (*run)(AdapterModel&);
        bool runs;
    };
    const auto plain = [](AdapterModel&) {};
    const auto robot = [](AdapterModel& m) { (void)CheckRobotSequence(*m.zone); };
    const auto center = [](AdapterModel& m) { CenterZoneLoad(*m.zone); };
    const auto spread = [](AdapterModel& m) {
        SpreadAndImproveLayer(*m.zone, T3DBaseSpace(1200, 800, 1500, T3DCoord{0, 0, 0}));
    };
    const auto unspread = [](AdapterModel& m) { UnspreadAndMirrorTowers(*m.zone); };
    const auto towers = [](AdapterModel& m) { BuildMarnoviTowers(*m.zone); };
    const auto lower = [](AdapterModel& m) { LowerBlocks(*m.zone); };
    const auto compact = [](AdapterModel& m) { CompactLoadBlocks(*m.zone, false); };
    const auto layered = [](AdapterModel& m) {
        m.zone->layered = true;
        m.c->pallet.spreadblocks = true;
    };
    const Case cases[] = {
        {"robot: not robot-loaded", plain, robot, false},
        {"robot: robot-loaded", [](AdapterModel& m) { m.c->robotLoaded = true; }, robot, true},
        {"robot: fixed boxes are checked too",
         [](AdapterModel& m) {
             m.c->robotLoaded = true;
             m.bd.hasFixedBoxes = true;
         },
         robot, true},
        {"center: plain", plain, center, true},
        {"center: only rolls", [](AdapterModel& m) { m.bd.onlyRolls = true; }, center, false},
        {"center: rolls mixed", [](AdapterModel& m) { m.bd.rollsMixed = true; }, center, false},
        {"center: structured tops", [](AdapterModel& m) { m.bd.structuredTopsUsed = true; }, center, false},
        {"center: structured tops under ftrQuarters",
         [](AdapterModel& m) {
             m.bd.structuredTopsUsed = true;
             m.Feature(ftrQuarters);
         },
         center, true},
        {"spread: layered with spreadblocks", layered, spread, true},
        {"spread: not layered", [](AdapterModel& m) { m.c->pallet.spreadblocks = true; }, spread, false},
        {"spread: spreadblocks off", [](AdapterModel& m) { m.zone->layered = true; }, spread, false},
        {"spread: BuildSwitchF",
         [](AdapterModel& m) {
             m.zone->layered = true;
             m.c->pallet.spreadblocks = true;
             m.zone->BuildSwitchF = 1;
         },
         spread, false},
        {"unspread: plain", plain, unspread, true},
        {"unspread: robot-loaded", [](AdapterModel& m) { m.c->robotLoaded = true; }, unspread, false},
        {"unspread: gripper-loaded", [](AdapterModel& m) { m.c->gripperLoaded = true; }, unspread, false},
        {"towers: without ftrMarnovi", plain, towers, false},
        {"towers: ftrMarnovi", [](AdapterModel& m) { m.Feature(ftrMarnovi); }, towers, true},
        {"lower: without ftrMarnovi", plain, lower, false},
        {"lower: ftrMarnovi", [](AdapterModel& m) { m.Feature(ftrMarnovi); }, lower, true},
        {"compact: plain", plain, compact, true},
        {"compact: only rolls", [](AdapterModel& m) { m.bd.onlyRolls = true; }, compact, false},
        {"compact: rolls mixed", [](AdapterModel& m) { m.bd.rollsMixed = true; }, compact, false},
        {"compact: structured tops", [](AdapterModel& m) { m.bd.structuredTopsUsed = true; }, compact, false},
        {"compact: structured tops under ftrQuarters",
         [](AdapterModel& m) {
             m.bd.structuredTopsUsed = true;
             m.Feature(ftrQuarters);
         },
         compact, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterModel m;
        m.Put(0, 0, 0);
        m.Put(0, 300, 0);
        m.Put(0, 0, 200);
        c.setup(m);
        MarkUnrun(*m.zone);
        const auto before = Places(*m.zone);
        c.run(m);
        EXPECT_EQ(Ran(*m.zone), c.runs);
        if (!c.runs) {
            EXPECT_EQ(Places(*m.zone), before);
        }
        EXPECT_EQ(m.zone->blocks.Count(), 3);
    }
}

// A robot pallet whose later batch stands behind the earlier one: only the load mirrored in length
// can be loaded, and the load is left that way, in the robot's order.
TEST(CheckRobotSequence, MirroredInLengthWhenTheLoadAsItStandsFails) {
    AdapterModel m;
    m.c->robotLoaded = true;
    m.c->robotMaxRelHeight = 9999999.0;
    tBoxInfo& early = m.AddBox(400, 300, 200);
    tConfigInfo& ec = m.AddConfig(early);
    m.box->sequence = 2;
    early.sequence = 1;
    tBlockInfo& late = m.Put(0, 0, 0);
    tBlockInfo& first = m.AddBlock(early, ec, T3DCoord{400, 0, 0});
    EXPECT_TRUE(CheckRobotSequence(*m.zone));
    EXPECT_DOUBLE_EQ(late.back(), 800);
    EXPECT_DOUBLE_EQ(first.back(), 400);
    EXPECT_EQ(m.zone->blocks[0], &first);
    EXPECT_EQ(m.zone->blocks[1], &late);
}

// Where the blocks stand, without which configuration they use (for comparing two models).
std::vector<std::array<double, 5>> Geometry(const tBaseLoad& load) {
    std::vector<std::array<double, 5>> out;
    for (const auto& p : Places(load)) out.push_back({p.l, p.w, p.h, p.length, p.width});
    return out;
}

// A column of three blocks along the pallet, the wider one in the middle: the spreading keeps the
// layer on the pallet without overlaps, and the back-edge push brings the wider block to the edge;
// under ftrChimney the pushes are left out and the narrow block stays at the back.
TEST(SpreadAndImproveLayer, OpensTheLayerAndPushesEdgesUnlessChimney) {
    std::vector<std::array<double, 5>> result[2];
    for (const bool chimney : {false, true}) {
        SCOPED_TRACE(chimney);
        AdapterModel m;
        if (chimney) m.Feature(ftrChimney);
        m.c->isPallet = true;
        m.c->pallet.spreadblocks = true;
        m.c->pallet.palletmaxspreadgap = 100;
        m.c->spreadGapL = m.c->spreadGapW = 100;
        m.box->topLength = 400;
        m.box->topWidth = 300;
        m.cfg->maxStack = 999999;
        tBoxInfo& wide = m.AddBox(400, 400, 200);
        wide.topLength = 400;
        wide.topWidth = 400;
        tConfigInfo& wc = m.AddConfig(wide);
        wc.maxStack = 999999;
        m.bd.boxTypeCount = 2;
        m.zone->layered = true;
        m.zone->LayerNo = 1;
        m.Put(0, 0, 0).layerix = 1;
        m.AddBlock(wide, wc, T3DCoord{400, 0, 0}).layerix = 1;
        m.Put(800, 0, 0).layerix = 1;
        const auto before = Geometry(*m.zone);
        SpreadAndImproveLayer(*m.zone, T3DBaseSpace(1200, 800, 1500, T3DCoord{0, 0, 0}));
        EXPECT_NE(Geometry(*m.zone), before);
        const tBlockInfo* atBack = nullptr;
        for (int32_t i = 0; i < m.zone->blocks.Count(); ++i) {
            const tBlockInfo& a = *m.zone->blocks[i];
            EXPECT_GE(a.back(), -1e-9);
            EXPECT_LE(a.front(), 1200 + 1e-9);
            EXPECT_LE(a.right(), 800 + 1e-9);
            if (atBack == nullptr || a.back() < atBack->back()) atBack = &a;
            for (int32_t j = i + 1; j < m.zone->blocks.Count(); ++j)
                EXPECT_FALSE(a.Overlaps3DSpace(*m.zone->blocks[j])) << i << " " << j;
        }
        ASSERT_NE(atBack, nullptr);
        EXPECT_DOUBLE_EQ(atBack->width, chimney ? 300 : 400);
        result[chimney] = Geometry(*m.zone);
    }
    EXPECT_NE(result[0], result[1]);
}

// A pallet's towers as one search left them: on a 96 x 63 base of 3 x 3 cartons 51 high, a row of
// three cartons, two cases lying flat, one carton, and a case reaching 13 over the base's side. The
// layers tidy mirrors towers inside what they cover together, which puts a carton over that side:
// 8 of its 21 cm carried. Kept only when no unit is left shorter of its support than before.
struct TowerModel : MpeModel {
    tBoxInfo* carton = nullptr;
    tConfigInfo* upright = nullptr;
    tConfigInfo* turned = nullptr;
    tBoxInfo* tray = nullptr;
    tConfigInfo* flat = nullptr;
    tZoneLoad* zone = nullptr;
    TowerModel() : MpeModel(120, 80, 160) {
        carton = &AddBox(32, 21, 51);
        upright = &AddConfig(*carton);
        turned = &boxfix::AddConfig(*carton, 21, 32, 51, 2);
        turned->weight = turned->stackWeight = 10;
        tray = &AddBox(31, 55, 17);
        flat = &AddConfig(*tray);
        c->minSupportFactor = c->settings.minsupportrequired = 0.75;
        zone = &MakeAs<tZoneLoad>();
        AddBlock(*carton, *upright, T3DCoord{0, 0, 0}, 3, 3, 1);
        AddBlock(*carton, *turned, T3DCoord{96, 0, 0}, 1, 2, 1);
        AddBlock(*carton, *upright, T3DCoord{0, 0, 51}, 1, 3, 1);
        AddBlock(*tray, *flat, T3DCoord{32, 0, 51});
        AddBlock(*carton, *upright, T3DCoord{63, 0, 51});
        AddBlock(*tray, *flat, T3DCoord{32, 0, 68});
        AddBlock(*tray, *flat, T3DCoord{63, 21, 51});
    }
};

TEST(UnspreadAndMirrorTowers, ATidyThatLeavesAUnitShortIsNotKept) {
    TowerModel m;
    ASSERT_EQ(UnitsBelowMinimumSupport(*m.zone), 0);
    UnspreadAndMirrorTowers(*m.zone);
    EXPECT_GT(UnitsBelowMinimumSupport(*m.zone), 0) << "the tidy alone moves a carton off its support";

    TowerModel k;
    const std::vector<tPlace> before = Places(*k.zone);
    tZoneLoad scratch(0, k.c, BuildOptions(), &k.fx.options, &k.gap, &k.fx.cdata, &k.bd);
    UnspreadAndMirrorTowersKeepingSupport(*k.zone, scratch);
    EXPECT_EQ(UnitsBelowMinimumSupport(*k.zone), 0);
    EXPECT_TRUE(Places(*k.zone) == before);
}

// The wrappers that ask for blocks leave an empty load alone; the others take it without harm.
TEST(WrapperConditions, AnEmptyLoad) {
    AdapterModel m;
    m.c->robotLoaded = true;
    m.zone->layered = true;
    m.c->pallet.spreadblocks = true;
    m.Feature(ftrMarnovi);
    const T3DBaseSpace space(1200, 800, 1500, T3DCoord{0, 0, 0});
    EXPECT_TRUE(CheckRobotSequence(*m.zone));
    CenterZoneLoad(*m.zone);
    SpreadAndImproveLayer(*m.zone, space);
    m.c->robotLoaded = false;
    UnspreadAndMirrorTowers(*m.zone);
    BuildMarnoviTowers(*m.zone);
    LowerBlocks(*m.zone);
    ApplyPruvelSeqGroups(*m.zone);
    CompactLoadBlocks(*m.zone, true);
    EXPECT_TRUE(m.zone->blocks.IsEmpty());
}

// One small block in the corner of the layer does not carry a layer above; while BuildSwitchF is
// on the check is not made.
TEST(CheckLayerStable, AskedOnlyWithoutBuildSwitchF) {
    AdapterModel m;
    tLayerCheckScratch scratch;
    m.c->pallet.palletmaxspreadgap = 50;
    const T3DBaseSpace space(1200, 800, 1500, T3DCoord{0, 0, 0});
    m.zone->LayerNo = 1;
    m.Put(0, 0, 0).layerix = 1;
    EXPECT_FALSE(CheckLayerStable(*m.zone, space, scratch));
    m.zone->BuildSwitchF = 1;
    EXPECT_TRUE(CheckLayerStable(*m.zone, space, scratch));
    // A layer covering the whole space stands.
    m.zone->BuildSwitchF = 0;
    m.load->blocks.Clear();
    for (double l : {0.0, 400.0, 800.0})
        for (double w : {0.0, 300.0}) m.Put(l, w, 0).layerix = 1;
    const T3DBaseSpace covered(1200, 600, 1500, T3DCoord{0, 0, 0});
    EXPECT_TRUE(CheckLayerStable(*m.zone, covered, scratch));
}

// The search keeps one scratch for all its checks: each check must see only its own load and its
// own space. A covered layer high up raises the scratch's space; a small load after a large one
// leaves records over; a large one after it takes them back.
TEST(CheckLayerStable, AReusedScratchCarriesNothingOver) {
    struct tStep {
        const char* name;
        int32_t layer;
        double bottom;
        bool covered;  // six blocks over the space, else one in its corner
        bool stable;
    };
    static constexpr tStep kSteps[] = {
        {"covered layer 2", 2, 200, true, true},
        {"covered layer 1 below it", 1, 0, true, true},
        {"one block after six", 1, 0, false, false},
        {"six after one", 1, 0, true, true},
        {"one block high up", 2, 200, false, false},
    };
    AdapterModel m;
    m.c->pallet.palletmaxspreadgap = 50;
    const T3DBaseSpace space(1200, 600, 1500, T3DCoord{0, 0, 0});
    tLayerCheckScratch kept;
    for (const tStep& s : kSteps) {
        SCOPED_TRACE(s.name);
        m.load->blocks.Clear();
        m.zone->LayerNo = s.layer;
        if (s.covered) {
            for (double l : {0.0, 400.0, 800.0})
                for (double w : {0.0, 300.0}) m.Put(l, w, s.bottom).layerix = s.layer;
        } else {
            m.Put(0, 0, s.bottom).layerix = s.layer;
        }
        tLayerCheckScratch fresh;
        EXPECT_EQ(CheckLayerStable(*m.zone, space, fresh), s.stable);
        EXPECT_EQ(CheckLayerStable(*m.zone, space, kept), s.stable);
        EXPECT_EQ(kept.layers.blockList.size(), static_cast<std::size_t>(m.load->blocks.Count()));
    }
}

TEST(ApplyPruvelSeqGroups, EveryBlockGetsAGroup) {
    AdapterModel m;
    for (double l : {0.0, 400.0}) m.Put(l, 0, 0).pruvelSeqgroup = -5;
    ApplyPruvelSeqGroups(*m.zone);
    ASSERT_EQ(m.zone->blocks.Count(), 2);
    for (const auto& b : m.zone->blocks) EXPECT_GE(b->pruvelSeqgroup, 0);
}

TEST(CompactLoadBlocks, ClosesAGap) {
    AdapterModel m;
    m.Put(0, 0, 0);
    tBlockInfo& b = m.Put(500, 0, 0);  // 100 behind it stays empty
    CompactLoadBlocks(*m.zone, false);
    EXPECT_DOUBLE_EQ(b.back(), 400);
}

// Quarter pallets go through the library but keep their places; a plain pallet is centred.
TEST(CenterZoneLoad, QuartersKeepTheirPlaces) {
    for (const bool quarters : {false, true}) {
        SCOPED_TRACE(quarters);
        AdapterModel m;
        if (quarters) m.Feature(ftrQuarters);
        m.c->pallet.maxlengthoverhang = m.c->pallet.maxwidthoverhang = 50;
        m.Put(0, 0, 0);
        m.Put(600, 0, 0);
        m.Put(0, 300, 0);
        MarkUnrun(*m.zone);
        const auto before = Places(*m.zone);
        CenterZoneLoad(*m.zone);
        EXPECT_TRUE(Ran(*m.zone));
        EXPECT_EQ(Places(*m.zone) != before, !quarters);
    }
}

}  // namespace
}  // namespace trv::mpe

namespace trv::mpe {
namespace {

// A finished gripper pallet: 1200 x 800, two layers of four unequal blocks.
struct GripperModel : MpeModel {
    TFinalLoad* fl = nullptr;
    GripperModel() : MpeModel(1200, 800, 1500) {
        fx.options.gripper = testgripper::SideFileGripper();
        fx.options.gripper.frontLoadDirection = 255;
        fx.options.gripper.conveyorDirection = 255;
        c->gripperLoaded = true;
        c->isPallet = true;
        c->pallet.palletloadingmode = "mcsgripper";
        fl = &MakeFinal();
    }
    void PutLayers() {
        const double lengths[] = {700, 500};
        const double widths[] = {450, 350};
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    tBoxInfo& b = AddBox(lengths[i], widths[j], 200);
                    tConfigInfo& cfg = AddConfig(b);
                    AddBlockTo(*fl, b, cfg, T3DCoord{i == 0 ? 0.0 : 700.0, j == 0 ? 0.0 : 450.0, h * 200.0});
                }
        bd.boxTypeCount = 8;
    }
};

TEST(PlanGripperPicks, OneRunSucceedsAndTheBlocksTakeItsPlan) {
    for (const bool hzv : {false, true}) {
        SCOPED_TRACE(hzv);
        GripperModel m;
        if (hzv) m.fx.options.featureset.Include(ftrHZV);
        m.PutLayers();
        tGripperFunctions plan;
        bool ok = false;
        PlanGripperPicks(*m.fl, plan, ok);
        ASSERT_TRUE(ok);
        ASSERT_FALSE(plan.pickupList.empty());
        ASSERT_EQ(plan.blockList.size(), 8u);
        for (const auto& td : plan.blockList) {
            const tBlockInfo& b = *m.fl->blocks[td->origblockindex];
            EXPECT_EQ(b.conveyorseq, td->conveyorseq);
            EXPECT_EQ(b.layerix, td->pickup);
            EXPECT_GE(b.layerix, 0);
            EXPECT_LT(b.layerix, static_cast<int32_t>(plan.pickupList.size()));
        }
    }
}

// No frame plans: the load stands as before, the plan is that of the load as it stands, and
// planning failed.
TEST(PlanGripperPicks, NoRunSucceeds) {
    GripperModel m;
    m.fx.options.gripper.conveyorDirection = 1;  // conveyor and front loading disagree
    m.PutLayers();
    // The planning reorders the blocks by support; each stays where it stood.
    const auto byBottom = [](std::vector<tPlace> v) {
        std::sort(v.begin(), v.end(), [](const tPlace& a, const tPlace& b) {
            return std::tie(a.h, a.l, a.w) < std::tie(b.h, b.l, b.w);
        });
        return v;
    };
    const auto before = byBottom(Places(*m.fl));
    tGripperFunctions plan;
    bool ok = true;
    PlanGripperPicks(*m.fl, plan, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(plan.pickupList.empty());
    EXPECT_EQ(plan.blockList.size(), 8u);
    EXPECT_EQ(byBottom(Places(*m.fl)), before);
    for (const auto& td : plan.blockList) {
        const tBlockInfo& b = *m.fl->blocks[td->origblockindex];
        EXPECT_DOUBLE_EQ(td->crd.lcoord, b.back());
        EXPECT_DOUBLE_EQ(td->crd.wcoord, b.left());
    }
}

TEST(PlanGripperPicks, AnEmptyLoadPlansNothing) {
    GripperModel m;
    tGripperFunctions plan;
    bool ok = false;
    PlanGripperPicks(*m.fl, plan, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(plan.pickupList.empty());
    EXPECT_TRUE(plan.blockList.empty());
}

}  // namespace
}  // namespace trv::mpe
