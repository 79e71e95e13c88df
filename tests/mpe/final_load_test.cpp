/*
 * Exercises a finished load on small models built by hand, from repeat counts and layer numbers to
 * copying, mirroring and shifting the centre of gravity. A test first adds box types and
 * configurations, then makes the final load, then places blocks in it and calls the method under
 * test. Blocks alone do not settle the derived state: where a method reads unit counts or used
 * extents, the test calls UpdateBoxCounts or sets the extents itself first. Every row of a case
 * table gets a new model, because several of these methods change the container type as well as
 * the load.
 */
#include "mpe/final_load.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/opt_info.hpp"
#include "mpe/mpe_fixture.hpp"
#include "mpe/zone_load.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

// The count is the units left divided by the units in the load: 200 / 20 = 10. A second container
// type or a second group takes one off, giving 9. 1000 / 20 = 50 is cut to the 20 available
// containers, and 10 / 20 = 0 is lifted to 1, since the load itself has been built.
TEST(FinalLoad, RepeatCount) {
    struct Case {
        const char* name;
        int32_t loaded;      // units of the one box type in the load
        // A load of 20 where 21 would fit is not full, so it is used once however many units are
        // left.
        int32_t maxfit;
        int32_t remaining;
        bool twoTypes;
        bool twoGroups;
        bool perSeqNo;
        int32_t expected;
    };
    const Case cases[] = {
        {"below its maxfit", 20, 21, 200, false, false, false, 1},
        {"ten loads' worth, one container type", 20, 20, 200, false, false, false, 10},
        {"ten loads' worth, two container types", 20, 20, 200, true, false, false, 9},
        {"at most the available containers", 20, 20, 1000, false, false, false, 20},
        {"two groups: one less", 20, 20, 200, false, true, false, 9},
        {"one container per sequence number", 20, 20, 200, false, false, true, 1},
        {"fewer left than the load holds: still once", 20, 20, 10, false, false, false, 1},
    };
    for (const Case& k : cases) {
        MpeModel m(120, 80, 200);
        tBoxInfo& b = m.AddBox(20, 20, 20);
        tConfigInfo& cfg = m.AddConfig(b);
        b.maxPerContainer = k.maxfit;
        b.remaining = k.remaining;
        m.c->availableCount = 20;
        if (k.twoTypes) {
            m.fx.AddContainer(fixture::MakeContainer(100, 80, 200));
            // Taken again after the container list has grown, so that m.c names type 0 whatever
            // the insertion did to the storage.
            m.c = &m.fx.Container(0);
        }
        if (k.twoGroups)
            for (int i = 0; i < 2; ++i) m.bd.groups.push_back(std::make_unique<tGroupInfo>());
        m.fx.options.onecontainerperseqno = k.perSeqNo;
        TFinalLoad& f = m.MakeFinal();
        // Without blocks the answer is 0, not the minimum of 1 that a load with blocks gets.
        EXPECT_EQ(f.RepeatCount(), 0) << k.name << ": no blocks";
        // 5 x 4 x 1 units make the 20 of the table and cover 100 x 80 of the floor.
        m.AddBlockTo(f, b, cfg, T3DCoord{0, 0, 0}, 5, 4, 1);
        // RepeatCount is asked again only once the counts match the blocks; the assertion below
        // stops the test if they do not, as the expected value would then mean nothing.
        f.UpdateBoxCounts();
        ASSERT_EQ(f.boxCounts[0], k.loaded) << k.name;
        EXPECT_EQ(f.RepeatCount(), k.expected) << k.name;
    }
}

// The counts come from the blocks alone: 2 x 1 x 1 plus 1 x 1 x 3 gives 5 for the first type. The
// second type has no block and still keeps an entry of 0, so that positions go on matching the box
// types.
TEST(FinalLoad, UpdateBoxCountsStartsFromZeros) {
    MpeModel m;
    tBoxInfo& a = m.AddBox(20, 20, 20);
    tConfigInfo& ca = m.AddConfig(a);
    tBoxInfo& b = m.AddBox(20, 20, 20);
    m.AddConfig(b);
    // Units still to load: never part of this load's counts.
    m.bd.counts = {50, 70};
    TFinalLoad& f = m.MakeFinal();
    m.AddBlockTo(f, a, ca, T3DCoord{0, 0, 0}, 2, 1, 1);
    m.AddBlockTo(f, a, ca, T3DCoord{0, 20, 0}, 1, 1, 3);
    // Stale values that would show up as 14 and 9 if the method added to what it finds.
    f.boxCounts = {9, 9};
    f.UpdateBoxCounts();
    EXPECT_EQ(f.boxCounts, (std::vector<int32_t>{5, 0}));
    EXPECT_EQ(f.TotalBoxes(), 5);
}

// Two columns of 40 x 40 units side by side; the second column's lower unit is `lowerB` high.
struct LayerCase {
    const char* name;
    double lowerB;
    double maxDiff;
    bool layered;
    int32_t numLayers;
    std::vector<int32_t> layers;  // per block: A, B, C on A, D on B
};

// A layer is closed when its tops differ by no more than the allowed height. With 100 and 150 the
// difference of 50 fails against 0, so numbering stops after layer 1 and the upper blocks keep 0.
// Against 60 it passes, but C starts at 100, below B's top at 150, so C and then D fall into layer
// 1 as well and the load does not count as layered.
TEST(FinalLoad, NumberLayers) {
    const LayerCase cases[] = {
        {"two even layers", 100, 0, true, 2, {1, 1, 2, 2}},
        {"first layer too uneven: the rest stays unnumbered", 150, 0, false, 1, {1, 1, 0, 0}},
        // Within the allowed difference, but a block starts below the layer's highest top.
        {"a block reaches into the next layer", 150, 60, false, 1, {1, 1, 1, 1}},
    };
    for (const LayerCase& k : cases) {
        MpeModel m(120, 80, 400);
        m.c->settings.maxsupportheightdiff = k.maxDiff;
        tBoxInfo& box = m.AddBox(40, 40, 100);
        tConfigInfo& cfg = m.AddConfig(box);
        TFinalLoad& f = m.MakeFinal();
        m.AddBlockTo(f, box, cfg, T3DCoord{0, 0, 0});
        // The height is changed on the block alone; the box stays 100 high, so D, standing on this
        // block, is still 100 high.
        m.AddBlockTo(f, box, cfg, T3DCoord{40, 0, 0}).height = k.lowerB;
        m.AddBlockTo(f, box, cfg, T3DCoord{0, 0, 100});
        m.AddBlockTo(f, box, cfg, T3DCoord{40, 0, k.lowerB});
        // Starts as the opposite of the expected answer, so a call that leaves the argument
        // unwritten fails.
        bool layered = !k.layered;
        f.NumberLayers(layered);
        EXPECT_EQ(layered, k.layered) << k.name;
        EXPECT_EQ(f.numLayers, k.numLayers) << k.name;
        std::vector<int32_t> got;
        for (const auto& b : f.blocks) got.push_back(b->layerix);
        EXPECT_EQ(got, k.layers) << k.name;
    }
}

// No height difference can be as small as -5, so a layer search relying on this setting would have
// nothing it could accept. Two stacked blocks must still come out as two layers, which also shows
// that the call returns.
TEST(FinalLoad, NumberLayersEndsWithANegativeHeightSetting) {
    MpeModel m;
    m.c->settings.maxsupportheightdiff = -5;
    m.c->pallet.loadinlayers = true;  // the layers' own height difference (0) decides evenness
    tBoxInfo& box = m.AddBox(40, 40, 100);
    tConfigInfo& cfg = m.AddConfig(box);
    TFinalLoad& f = m.MakeFinal();
    m.AddBlockTo(f, box, cfg, T3DCoord{0, 0, 0});
    m.AddBlockTo(f, box, cfg, T3DCoord{0, 0, 100});
    bool layered = false;
    f.NumberLayers(layered);
    EXPECT_TRUE(layered);
    EXPECT_EQ(f.numLayers, 2);
}

TEST(FinalLoad, StabilityIndex) {
    // The index is the mean of two parts, 1 and 2/3, or about 0.833. It is not a mean over the
    // three blocks: the case without footprint has 0 as its second part and expects (1 + 0) / 2 =
    // 0.5, where three blocks would give 2/3.
    const double raised = (1.0 + 2.0 / 3.0) / 2.0;  // one unit carried by an equal unit below
    struct Case {
        const char* name;
        bool raise;
        bool lowerDiagonal;  // the carrying block keeps its corner at its front, right
        double unitLength;
        double expected;
    };
    const Case cases[] = {
        {"on the floor only", false, false, 40, 1.0},
        // Every container type, this truck included.
        {"one raised unit on an equal one", true, false, 40, raised},
        {"carried units taken from the near corner", true, true, 40, raised},
        {"a unit without footprint carries nothing and divides by nothing", true, false, 0, 0.5},
    };
    for (const Case& k : cases) {
        MpeModel m(120, 80, 400);
        tBoxInfo& box = m.AddBox(k.unitLength, 40, 50);
        tConfigInfo& cfg = m.AddConfig(box);
        TFinalLoad& f = m.MakeFinal();
        tBlockInfo& low = m.AddBlockTo(f, box, cfg, T3DCoord{0, 0, 0});
        m.AddBlockTo(f, box, cfg, T3DCoord{60, 0, 0});
        // A diagonal block is stored by its opposite corner. Moving the coordinate by the block's
        // own length and width keeps it on the same floor area, 0 to 40 both ways, so the index
        // must equal that of the plain case.
        if (k.lowerDiagonal) {
            low.diagonal = true;
            low.crd.lcoord = low.length;
            low.crd.wcoord = low.width;
        }
        if (k.raise) m.AddBlockTo(f, box, cfg, T3DCoord{0, 0, 50});
        f.ComputeStabilityIndex();
        // With a unit length of 0 the footprint is 0, and a division by it would give infinity or
        // NaN.
        EXPECT_TRUE(std::isfinite(f.stabilityIndex)) << k.name;
        EXPECT_NEAR(f.stabilityIndex, k.expected, 1e-12) << k.name;
    }
}

// The sets are intersected in block order, and an empty result is replaced by the next block's
// set. {1, 2} and {2, 3} leave {2}, {4} empties it, and {4, 5} then starts afresh. Block order
// therefore matters, and the result need not match every block. Emptying at the last block leaves
// nothing to restart from, so the result stays empty.
TEST(FinalLoad, CommonMatchCodesRestartsAfterEmptying) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> sets;  // the matching codes of each block's box, in block order
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"no blocks", {}, {}},
        {"intersection", {{1, 2}, {2, 3}}, {2}},
        {"emptied at the last block", {{1}, {2}}, {}},
        {"emptied, then the next block's set", {{1, 2}, {2, 3}, {4}, {4, 5}}, {4, 5}},
        {"emptied, then the next block's set narrowed", {{1}, {2, 3}, {2, 3}, {3, 9}}, {3}},
    };
    for (const Case& k : cases) {
        MpeModel m;
        std::vector<tBoxInfo*> boxes;
        for (const auto& codes : k.sets) {
            tBoxInfo& b = m.AddBox(10, 10, 10);
            m.AddConfig(b);
            // Drops whatever codes the new box came with, so the table row alone decides the set.
            b.matching.Clear();
            for (int c : codes) b.matching.Include(c);
            boxes.push_back(&b);
        }
        TFinalLoad& f = m.MakeFinal();
        double at = 0;
        for (tBoxInfo* b : boxes) {
            m.AddBlockTo(f, *b, *b->configs[0], T3DCoord{at, 0, 0});
            at += 10;
        }
        TByteSet want{};
        for (int c : k.expected) want.Include(c);
        EXPECT_EQ(f.CommonMatchCodes(), want) << k.name;
    }
}

// A model with two box types (the second with two configurations) and one group; built the same
// way for every thread.
struct FinalCopyModel : MpeModel {
    // Two models built by this constructor hold their box types, configurations and groups at the
    // same positions. The tests across threads depend on that: an object of one model is matched
    // with its counterpart in the other by position.
    FinalCopyModel() {
        tBoxInfo& a = AddBox(20, 20, 20);
        AddConfig(a);
        tBoxInfo& b = AddBox(40, 20, 20);
        AddConfig(b);
        // A second, turned configuration, so that a copy which falls back to the first one is
        // noticed.
        boxfix::AddConfig(b, 20, 40, 20, 2).weight = 10;
        for (int32_t i = 1; i <= 2; ++i) {
            bd.groups.push_back(std::make_unique<tGroupInfo>());
            bd.groups.back()->index = i;
        }
        MakeFinal();
    }
};

TEST(FinalLoad, CopyFromZoneLoadTakesTheLoadButNotItsCentreOrLayerFlag) {
    FinalCopyModel m;
    tZoneLoad& z = m.MakeAs<tZoneLoad>();
    m.AddBlockTo(z, *m.bd.boxes[1], *m.bd.boxes[1]->configs[1], T3DCoord{0, 0, 0}, 2, 1, 1);
    z.usedlength = 40;
    z.usedwidth = 40;
    z.usedheight = 20;
    z.cornerpattern = 3;
    z.singleboxlayers = true;
    z.curgroup = m.bd.groups[1].get();
    z.frontlayertop = 20;
    z.backlayerbase = 5;
    z.multibatch = true;
    z.buildOptions.DebugLC = 4;
    z.layered = true;
    z.cogl = 77;
    TFinalLoad& f = *m.finalLoad;
    // Set to values the zone load cannot supply: the frequency must return to 1, as a newly taken
    // load stands for one container, while cogl must survive the copy unchanged.
    f.frequency = 5;
    f.cogl = 1;
    f.CopyFromZoneLoad(z);
    EXPECT_EQ(f.frequency, 1);
    EXPECT_EQ(f.boxCounts.size(), 2u);
    ASSERT_EQ(f.blocks.Count(), 1);
    // The final load gets block objects of its own, so later moves do not reach the zone load.
    // Configurations belong to the shared model and are referenced, not duplicated.
    EXPECT_NE(f.blocks[0], z.blocks[0]);
    EXPECT_EQ(f.blocks[0]->config, z.blocks[0]->config);
    EXPECT_EQ(f.numboxes, 2);
    EXPECT_EQ(f.volume, z.volume);
    EXPECT_EQ(f.usedlength, 40);
    EXPECT_EQ(f.cornerpattern, 3);
    EXPECT_TRUE(f.singleboxlayers);
    EXPECT_EQ(f.curgroup, m.bd.groups[1].get());
    EXPECT_EQ(f.frontlayertop, 20);
    EXPECT_EQ(f.backlayerbase, 5);
    EXPECT_TRUE(f.multibatch);
    EXPECT_EQ(f.buildOptions.DebugLC, 4);
    // The zone load had this flag set and a cogl of 77; neither may come across.
    EXPECT_FALSE(f.layered);
    EXPECT_EQ(f.cogl, 1);
}

// Unlike the copy from a zone load, a clone keeps the frequency, layer data and warnings. The
// centre is the exception: it is worked out from the blocks, as (10 x 10 + 10 x 70) / 20 = 40,
// although the source's cogl was not set here.
TEST(FinalLoad, CloneKeepsEverythingAndComputesTheCentre) {
    FinalCopyModel m;
    TFinalLoad& f = *m.finalLoad;
    m.AddBlockTo(f, *m.bd.boxes[0], *m.bd.boxes[0]->configs[0], T3DCoord{0, 0, 0});
    m.AddBlockTo(f, *m.bd.boxes[1], *m.bd.boxes[1]->configs[1], T3DCoord{60, 0, 0});
    f.UpdateBoxCounts();
    f.frequency = 3;
    f.numLayers = 2;
    f.warnings = "Thread: 1";
    f.stabilityIndex = 0.5;
    f.layered = true;
    f.usedheight = 20;
    f.gripper->yshiftcnt = 4;
    std::unique_ptr<TFinalLoad> copy = f.Clone();
    EXPECT_EQ(copy->frequency, 3);
    EXPECT_EQ(copy->numLayers, 2);
    EXPECT_EQ(copy->warnings, "Thread: 1");
    EXPECT_EQ(copy->stabilityIndex, 0.5);
    EXPECT_TRUE(copy->layered);
    EXPECT_EQ(copy->usedheight, 20);
    EXPECT_EQ(copy->boxCounts, f.boxCounts);
    EXPECT_EQ(copy->gripper->yshiftcnt, 4);
    // A clone stays in the model of its source, so container and CS are the same objects until it
    // is re-bound.
    EXPECT_EQ(copy->container, f.container);
    EXPECT_EQ(copy->CS, f.CS);
    ASSERT_EQ(copy->blocks.Count(), 2);
    EXPECT_EQ(copy->blocks[1]->box, m.bd.boxes[1].get());
    // Weights 10 and 10 at the block middles 10 and 70 (no spacing to take back).
    EXPECT_DOUBLE_EQ(copy->cogl, 40);
}

TEST(FinalLoad, CloneReboundIntoAnotherThreadsModel) {
    FinalCopyModel a;
    FinalCopyModel other;
    TFinalLoad& f = *a.finalLoad;
    // The position is given along with the pointer: the second configuration of the second box
    // type must be found again in a model where the pointer itself is of no use.
    a.AddBlockTo(f, *a.bd.boxes[1], *a.bd.boxes[1]->configs[1], T3DCoord{0, 0, 0}).configix = 1;
    f.curgroup = a.bd.groups[1].get();
    f.frequency = 2;

    // A clone handed to the other thread, then re-bound to that thread's objects.
    std::unique_ptr<TFinalLoad> clone = f.Clone();
    // Both data pointers have to be switched before the re-binding, which looks up its
    // replacements through them. Until then the clone's blocks, container and group still refer to
    // the first model.
    clone->bdat = &other.bd;
    clone->cdat = &other.fx.cdata;
    clone->RebindToOwnData();
    EXPECT_EQ(clone->container, other.c);
    EXPECT_EQ(clone->blocks[0]->box, other.bd.boxes[1].get());
    EXPECT_EQ(clone->blocks[0]->config, other.bd.boxes[1]->configs[1].get());
    EXPECT_EQ(clone->curgroup, other.bd.groups[1].get());
    EXPECT_EQ(clone->frequency, 2);

    // The same through a copy into a load of the other thread.
    TFinalLoad& dest = *other.finalLoad;
    f.CopyTo(dest, true);
    EXPECT_EQ(dest.container, other.c);
    EXPECT_EQ(dest.blocks[0]->box, other.bd.boxes[1].get());
    EXPECT_EQ(dest.blocks[0]->config, other.bd.boxes[1]->configs[1].get());
    EXPECT_EQ(dest.curgroup, other.bd.groups[1].get());

    // A model without that box type: an error, never a reference into the wrong thread.
    MpeModel small;
    // One box type only, so position 1, where the block's box stands in its own model, does not
    // exist here.
    small.AddConfig(small.AddBox(20, 20, 20));
    std::unique_ptr<TFinalLoad> lost = f.Clone();
    lost->bdat = &small.bd;
    lost->cdat = &small.fx.cdata;
    EXPECT_THROW(lost->RebindToOwnData(), std::out_of_range);
    TFinalLoad& smallDest = small.MakeFinal();
    // std::out_of_range derives from std::logic_error, so this check accepts either. A failed copy
    // must also leave the destination without blocks, not with part of the load.
    EXPECT_THROW(f.CopyTo(smallDest, true), std::logic_error);
    EXPECT_EQ(smallDest.blocks.Count(), 0);
}

// Removing the margin shrinks the container type by the overhang on both sides and moves the
// blocks by one side's share: 130 - 2 x 5 = 120 and 86 - 2 x 3 = 80. An underhang is negative and
// works the other way, 130 + 2 x 4 = 138.
TEST(FinalLoad, OverhangMarginIsGivenBackExactly) {
    struct Case {
        const char* name;
        double lengthOverhang;
        double widthOverhang;
        double lengthUnderhang;
        double widthUnderhang;
        double dl;  // how far the blocks move
        double dw;
    };
    const Case cases[] = {
        {"overhang", 5, 3, 0, 0, -5, -3},
        {"underhang", 0, 0, -4, -2, 4, 2},
        {"overhang along, underhang across", 5, 0, 0, -2, -5, 2},
    };
    for (const Case& k : cases) {
        MpeModel m(130, 86, 200);
        m.c->pallet.maxlengthoverhang = k.lengthOverhang;
        m.c->pallet.maxwidthoverhang = k.widthOverhang;
        m.c->negLengthOverhang = k.lengthUnderhang;
        m.c->negWidthOverhang = k.widthUnderhang;
        tBoxInfo& box = m.AddBox(20, 20, 20);
        tConfigInfo& cfg = m.AddConfig(box);
        TFinalLoad& f = m.MakeFinal();
        m.AddBlockTo(f, box, cfg, T3DCoord{10, 10, 0});
        // Three gripper pallets in a row: the type must come back to its size every time.
        for (int round = 0; round < 3; ++round) {
            // The returned margins must be handed back to GiveBackOverhangMargin. The container
            // type outlives the load, so a size not restored exactly would drift from pallet to
            // pallet.
            const tOverhangMargins taken = f.RemoveOverhangMargin();
            EXPECT_DOUBLE_EQ(m.c->length, 130 + 2 * k.dl) << k.name;
            EXPECT_DOUBLE_EQ(m.c->width, 86 + 2 * k.dw) << k.name;
            f.GiveBackOverhangMargin(taken);
            EXPECT_DOUBLE_EQ(m.c->length, 130) << k.name;
            EXPECT_DOUBLE_EQ(m.c->width, 86) << k.name;
        }
        // Giving the margin back restores the type's size but not the blocks, so three rounds add
        // up: with an overhang of 5 the block goes from 10 to -5.
        EXPECT_DOUBLE_EQ(f.blocks[0]->crd.lcoord, 10 + 3 * k.dl) << k.name;
        EXPECT_DOUBLE_EQ(f.blocks[0]->crd.wcoord, 10 + 3 * k.dw) << k.name;
    }
}

TEST(FinalLoad, FillDensity) {
    MpeModel m(120, 80, 200);
    tBoxInfo& box = m.AddBox(20, 20, 20);
    tConfigInfo& cfg = m.AddConfig(box);
    TFinalLoad& f = m.MakeFinal();
    // No pallet base, nothing used: no box to fill, and no division by 0.
    EXPECT_EQ(f.FillDensity(), 0.0);
    m.AddBlockTo(f, box, cfg, T3DCoord{0, 0, 0}, 2, 1, 1);
    f.usedlength = 40;
    f.usedwidth = 20;
    f.usedheight = 20;
    m.c->savedLength = 120;
    m.c->savedWidth = 80;
    m.c->pallet.maxlengthoverhang = 10;  // the pallet base is 100 x 80
    // Two units of 8000 make 16000. The base length is the saved 120 less 10 on both sides, so
    // 16000 / 100 / 80 = 2, and dividing by 35 gives about 0.057.
    EXPECT_DOUBLE_EQ(f.FillDensity(), 16000.0 / 100 / 80 / 35);
}

// Without pickups the text names the thread even under ftrHZV, which also avoids a division by 0.
// With 12 pickups the feature shows units per pickup, 30 / 12 = 2.5, in place of the thread.
TEST(FinalLoad, BuildWarnings) {
    struct Case {
        const char* name;
        bool hzv;
        int32_t pickups;
        std::string expected;
    };
    const Case cases[] = {
        {"no gripper plan", false, 0, "Thread: 2"},
        {"no gripper plan under ftrHZV", true, 0, "Thread: 2"},
        {"pickups by thread", false, 3, "Th 2 | #Pck 3"},
        {"units per pickup under ftrHZV", true, 12, "12 - 2.5"},
    };
    for (const Case& k : cases) {
        MpeModel m;
        m.fx.SetThreadVariant(2);
        if (k.hzv) m.fx.SetFeature(ftrHZV);
        TFinalLoad& f = m.MakeFinal();
        f.numboxes = 30;
        for (int32_t i = 0; i < k.pickups; ++i) f.gripper->pickupList.push_back(std::make_unique<TPickupInfo>());
        f.BuildWarnings();
        EXPECT_EQ(f.warnings, k.expected) << k.name;
    }
}

// Each block's placeno becomes the index of the first block with the same box id in the same
// layer. Block 4 finds q at index 1 although another box lies between them. Block 3 is p again but
// in layer 2, so it starts a new group at 3, which block 5 joins.
TEST(FinalLoad, GroupSameLayerBoxes) {
    MpeModel m;
    tBoxInfo& p = m.AddBox(10, 10, 10);
    tConfigInfo& cp = m.AddConfig(p);
    tBoxInfo& q = m.AddBox(10, 10, 10);
    tConfigInfo& cq = m.AddConfig(q);
    tBoxInfo& samePId = m.AddBox(10, 10, 10);
    tConfigInfo& cs = m.AddConfig(samePId);
    // A separate box object with the same id: the grouping goes by id, not by object, so it joins
    // p's group at 0.
    samePId.id = p.id;
    TFinalLoad& f = m.MakeFinal();
    const struct {
        tBoxInfo* box;
        const tConfigInfo* cfg;
        int32_t layer;
    } blocks[] = {{&p, &cp, 1}, {&q, &cq, 1}, {&samePId, &cs, 1}, {&p, &cp, 2}, {&q, &cq, 1}, {&p, &cp, 2}};
    double at = 0;
    for (const auto& b : blocks) {
        m.AddBlockTo(f, *b.box, *b.cfg, T3DCoord{at, 0, 0}).layerix = b.layer;
        at += 10;
    }
    f.GroupSameLayerBoxes();
    std::vector<int32_t> got;
    for (const auto& b : f.blocks) got.push_back(b->placeno);
    EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 0, 3, 1, 3}));
}

// A mirrored coordinate is the container size less the old coordinate less the block's size: 80 -
// 0 - 30 = 50 across and 120 - 0 - 20 = 100 along. Doing it twice gives the old coordinate back.
TEST(FinalLoad, MirrorLoadTwiceRestores) {
    MpeModel m(120, 80, 200);
    tBoxInfo& box = m.AddBox(20, 30, 20);
    tConfigInfo& cfg = m.AddConfig(box);
    TFinalLoad& f = m.MakeFinal();
    m.AddBlockTo(f, box, cfg, T3DCoord{0, 0, 0});
    m.AddBlockTo(f, box, cfg, T3DCoord{50, 40, 0});
    for (const bool inWidth : {true, false}) {
        f.MirrorLoad(inWidth);
        EXPECT_EQ(f.blocks[0]->crd.wcoord, inWidth ? 50.0 : 0.0);
        // Holds in both directions: mirroring across leaves the length alone, and along it 120 -
        // 50 - 20 is 50 again.
        EXPECT_EQ(f.blocks[1]->crd.lcoord, 50.0);
        EXPECT_EQ(f.blocks[0]->crd.lcoord, inWidth ? 0.0 : 100.0);
        // The block from the origin now touches the far side, so the used extent has to grow to
        // the full container size; before, the blocks ended at 70 both ways.
        EXPECT_EQ(inWidth ? f.usedwidth : f.usedlength, inWidth ? 80.0 : 120.0);
        f.MirrorLoad(inWidth);
        EXPECT_EQ(f.blocks[0]->crd.lcoord, 0.0);
        EXPECT_EQ(f.blocks[0]->crd.wcoord, 0.0);
        EXPECT_EQ(f.blocks[1]->crd.wcoord, 40.0);
    }
}

TEST(FinalLoad, RaiseBlocksAndContainerQueries) {
    MpeModel m;
    tBoxInfo& a = m.AddBox(20, 20, 20);
    tConfigInfo& ca = m.AddConfig(a);
    tBoxInfo& b = m.AddBox(20, 20, 20);
    tConfigInfo& cb = m.AddConfig(b);
    TFinalLoad& f = m.MakeFinal();
    m.AddBlockTo(f, a, ca, T3DCoord{0, 0, 0});
    EXPECT_TRUE(f.SingleBoxType());
    EXPECT_TRUE(f.AllowedContainers().Contains(0));  // a single container type
    m.AddBlockTo(f, b, cb, T3DCoord{20, 0, 0});
    EXPECT_FALSE(f.SingleBoxType());
    f.usedheight = 20;
    // A rise this small counts as none: neither the blocks nor the used height may move.
    f.RaiseBlocks(0.000001);
    EXPECT_EQ(f.usedheight, 20);
    EXPECT_EQ(f.blocks[1]->crd.hcoord, 0);
    f.RaiseBlocks(12);
    EXPECT_EQ(f.usedheight, 32);
    EXPECT_EQ(f.blocks[1]->crd.hcoord, 12);

    m.fx.AddContainer(fixture::MakeContainer(100, 80, 200));
    // The load's own container pointer is renewed together with the model's, as both were taken
    // before the list grew.
    m.c = f.container = &m.fx.Container(0);
    // Both types get the same count, so the boxes' container sets alone tell them apart.
    m.fx.Container(0).availableCount = m.fx.Container(1).availableCount = 1;
    a.containerSet = TBigSet(2);
    a.containerSet->Add({0, 1});
    b.containerSet = TBigSet(2);
    b.containerSet->Add({1});
    // A container is allowed when every box type in the load accepts it: {0, 1} and {1} leave 1.
    const TBigSet allowed = f.AllowedContainers();
    EXPECT_FALSE(allowed.Contains(0));
    EXPECT_TRUE(allowed.Contains(1));
}

// A 120 x 80 pallet (of a 130 x 90 type with 5 overhang on each side) with one 40 x 40 unit of
// 10 kg standing at (back, left).
struct CogModel : MpeModel {
    tBoxInfo* box = nullptr;
    CogModel() : MpeModel(130, 90, 200) {
        c->origLength = c->savedLength = 130;
        c->origWidth = c->savedWidth = 90;
        c->savedHeight = 200;
        c->pallet.maxlengthoverhang = 5;
        c->pallet.maxwidthoverhang = 5;
        box = &AddBox(40, 40, 40);
        tConfigInfo& cfg = AddConfig(*box);
        // The load has to exist before a block can be placed in it, and its used height is then
        // set by hand to the block's 40.
        MakeFinal();
        AddBlockTo(*finalLoad, *box, cfg, T3DCoord{0, 0, 0});
        finalLoad->usedheight = 40;
    }
};

// With every block of equal weight the moves can be worked out by hand. Centring puts the block's
// middle at 130 / 2 = 65 and 90 / 2 = 45, so a 40 x 40 block starts at 45 and 25. Limits are
// shares of the type's original size, and a load outside them goes to their middle, not just to
// the nearest limit. An axis that is neither limited nor centred keeps its position.
TEST(FinalLoad, AdjustCentreOfGravity) {
    struct Case {
        const char* name;
        void (*setup)(CogModel&);
        double back;  // where the block ends up
        double left;
    };
    const Case cases[] = {
        {"nothing asked", [](CogModel&) {}, 0, 0},
        {"centred on the pallet", [](CogModel& m) { m.c->pallet.centerload = true; }, 45, 25},
        // A raised block at the back spans the whole type with the floor unit at the front: the
        // floor unit may stand over the pallet's front edge by 2.5 (1 - 0.9375 of 40), no more.
        {"centred, floor units no further over the edge than they may",
         [](CogModel& m) {
             // The two middles, 110 and 20, average 65, so the length is centred already. The
             // shift from 90 to 87.5 comes from the edge rule alone: the pallet ends at 125, and
             // 125 + 2.5 - 40 = 87.5.
             m.c->pallet.centerload = true;
             m.c->minSupportFactor = 0.9375;
             m.finalLoad->blocks[0]->crd = T3DCoord{90, 0, 0};
             m.AddBlockTo(*m.finalLoad, *m.box, *m.box->configs[0], T3DCoord{0, 0, 40});
         },
         87.5, 25},
        {"inside the limits already: nothing moves",
         [](CogModel& m) {
             // The block's middle is at 60 and 50, inside 13 to 117 along and 9 to 81 across, so
             // even a load off the centre stays put.
             m.c->cogLengthLimited = m.c->cogWidthLimited = true;
             m.c->settings.lengthcogbackmargin = 0.1;
             m.c->settings.lengthcogfrontmargin = 0.9;
             m.c->settings.widthcogleftmargin = 0.1;
             m.c->settings.widthcogrightmargin = 0.9;
             m.finalLoad->blocks[0]->crd = T3DCoord{40, 30, 0};
         },
         40, 30},
        {"behind the back limit: toward the middle of the limits",
         [](CogModel& m) {
             // The limits are 0.4 x 130 = 52 and 0.6 x 130 = 78. The middle at 20 lies behind them
             // and goes to 65, so the block starts at 45.
             m.c->cogLengthLimited = true;
             m.c->settings.lengthcogbackmargin = 0.4;
             m.c->settings.lengthcogfrontmargin = 0.6;
         },
         45, 0},
        {"beyond the front limit: back toward the middle of the limits",
         [](CogModel& m) {
             m.c->cogLengthLimited = true;
             m.c->settings.lengthcogbackmargin = 0.4;
             m.c->settings.lengthcogfrontmargin = 0.6;
             m.finalLoad->blocks[0]->crd = T3DCoord{90, 0, 0};
         },
         45, 0},
        {"beyond the right limit: left toward the middle of the limits",
         [](CogModel& m) {
             // Across, the limits are 9 and 45 with their middle at 27. The block's middle at 70
             // is beyond them, and 27 - 20 = 7 is the new left side.
             m.c->cogWidthLimited = true;
             m.c->settings.widthcogleftmargin = 0.1;
             m.c->settings.widthcogrightmargin = 0.5;
             m.finalLoad->blocks[0]->crd = T3DCoord{0, 50, 0};
         },
         0, 7},
        {"fixed boxes: nothing moves",
         [](CogModel& m) {
             // Centring is requested here too, so the block stays at the origin because of the
             // fixed box and not for want of a reason to move.
             m.c->pallet.centerload = true;
             m.bd.fixedBoxes.push_back(std::make_unique<tFixedboxInfo>());
         },
         0, 0},
        {"low ftrMarnovi load: to the origin",
         [](CogModel& m) {
             // The feature overrides centring for a low load: the block moves from (30, 20) to the
             // origin, not to (45, 25).
             m.fx.SetFeature(ftrMarnovi);
             m.c->pallet.centerload = true;
             m.finalLoad->blocks[0]->crd = T3DCoord{30, 20, 0};
         },
         0, 0},
        {"ftrMarnovi load of a tall type and above 90: centred as usual",
         [](CogModel& m) {
             m.fx.SetFeature(ftrMarnovi);
             m.c->pallet.centerload = true;
             m.c->savedHeight = 1000;
             m.finalLoad->usedheight = 950;
         },
         45, 25},
    };
    for (const Case& k : cases) {
        // A fresh model per case, since the setup functions change settings and features that
        // would otherwise leak into the next one.
        CogModel m;
        k.setup(m);
        m.finalLoad->AdjustCentreOfGravity();
        const tBlockInfo& b = *m.finalLoad->blocks[0];
        EXPECT_DOUBLE_EQ(b.back(), k.back) << k.name;
        EXPECT_DOUBLE_EQ(b.left(), k.left) << k.name;
        // The centre follows the blocks (all of equal weight).
        double l = 0;
        double w = 0;
        for (const auto& x : m.finalLoad->blocks) {
            l += (x->back() + x->length / 2) / m.finalLoad->blocks.Count();
            w += (x->left() + x->width / 2) / m.finalLoad->blocks.Count();
        }
        EXPECT_DOUBLE_EQ(m.finalLoad->cogl, l) << k.name;
        EXPECT_DOUBLE_EQ(m.finalLoad->cogw, w) << k.name;
    }
}

// With zones the centre is brought within the margins from either side, zone by zone from the
// last, each zone's blocks toward the margins' middle and no further than their zone: zone 0
// (0 .. 50) holds a block 20 long at 0, zone 1 (50 .. 130) one at `at`; equal weights, margins
// over a length of 100.
TEST(FinalLoad, AdjustCentreOfGravityMovesZonesTowardTheMargins) {
    struct Case {
        const char* name;
        double back, front;  // the margins
        double at;           // zone 1's block
        double moved;        // where it ends up
        // The mean of the two block middles. In the held case they start at 10 and 110, a centre
        // of 60; the block stops at its zone's start, 50, and (10 + 60) / 2 = 35 is just the front
        // margin, not the middle of the margins.
        double cog;
    };
    const Case cases[] = {
        // Centre 35 short of 40: zone 1's block forward by 2 x 15, the centre at the middle 50.
        {"short of the back margin", 0.4, 0.6, 50, 80, 50},
        // Centre 62.5 beyond 60: zone 1's block back by 2 x 17.5, the centre at the middle 45.
        {"beyond the front margin", 0.3, 0.6, 105, 70, 45},
        // Centre 55 beyond 30: the middle 22.5 would take the block 65 back, its zone only 50.
        {"beyond the front margin, held in its zone", 0.1, 0.35, 100, 50, 35},
        {"within the margins", 0.3, 0.6, 80, 80, 50},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CogModel m;
        m.c->cogLengthLimited = true;
        m.c->settings.lengthcogbackmargin = k.back;
        m.c->settings.lengthcogfrontmargin = k.front;
        // The margins are shares of this length, not of the type's 130, so 0.4 means 40.
        m.c->origLength = 100;
        m.c->zones.emplace_back(T3DCoord{0, 0, 0}, 50, 90, 200);
        m.c->zones.emplace_back(T3DCoord{50, 0, 0}, 80, 90, 200);
        tConfigInfo& cfg = *m.box->configs[0];
        TFinalLoad& f = *m.finalLoad;
        // Shortening the block leaves its weight alone, so the two blocks still weigh the same and
        // the load's centre moves by half of what one block moves.
        f.blocks[0]->length = 20;
        f.blocks[0]->zoneix = 0;
        m.AddBlockTo(f, *m.box, cfg, T3DCoord{k.at, 0, 0}).zoneix = 1;
        f.blocks[1]->length = 20;
        f.AdjustCentreOfGravity();
        // Zone 0's block stays where it is: zones are handled from the last, and either zone 1's
        // move was enough or this block already stands at the back of its zone.
        EXPECT_DOUBLE_EQ(f.blocks[0]->back(), 0);
        EXPECT_DOUBLE_EQ(f.blocks[1]->back(), k.moved);
        EXPECT_DOUBLE_EQ(f.cogl, k.cog);
    }
}

}  // namespace
}  // namespace trv::mpe
