// Placed blocks and drops: creation values, the partial copy, the merge and growth rules, the
// spread footprint and the expansion of complex products.
#include <gtest/gtest.h>

#include "cle/block_info.hpp"
#include "cle/drop.hpp"
#include "load_fixture.hpp"

namespace trv::cle {
namespace {

using test::LoadModel;

// Assign is a partial copy, so src gets values that differ from dst's in both the copied and the
// uncopied fields; a field wrongly added to or dropped from the copy then shows in the checks
// below.
TEST(BlockInfo, CreateAndPartialAssign) {
    const tBlockInfo b(T3DCoord{10, 20, 30}, 100, 50, 40);
    // The top is derived from the bottom and the height at creation: 30 + 40 = 70.
    EXPECT_DOUBLE_EQ(b.topHeight, 70);
    EXPECT_EQ(b.zoneSlot, -1);
    EXPECT_EQ(b.partCount, 1);
    EXPECT_EQ(b.zoneIndex, 0);
    EXPECT_EQ(b.layer, 0);
    EXPECT_EQ(b.box, nullptr);
    EXPECT_FALSE(b.diagonal || b.nested || b.topOnly || b.partFlag || b.isPart || b.markedfordelete);

    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tBlockInfo src(T3DCoord{1, 2, 3}, 200, 50, 40);
    src.box = &box;
    src.config = &m.AddConfig(box);
    src.numdeep = 2;
    src.numwide = src.numhigh = 1;
    src.weight = 20;
    src.zoneIndex = 3;
    src.zoneSlot = 7;
    src.conveyorseq = 9;
    src.percentPaired = true;
    src.extraHigh = 4;
    src.packageKey2 = 5;
    src.markedfordelete = true;
    src.diagonal = true;

    tBlockInfo dst(T3DCoord{}, 1, 1, 1);
    // Differs from src's 9, so that a copied sequence could not pass for a kept one.
    dst.conveyorseq = 11;
    dst.Assign(src);
    EXPECT_EQ(dst.box, &box);
    EXPECT_DOUBLE_EQ(dst.length, 200);
    EXPECT_DOUBLE_EQ(dst.crd.hcoord, 3);
    EXPECT_EQ(dst.NumUnits(), 2);
    EXPECT_EQ(dst.zoneIndex, 3);
    EXPECT_EQ(dst.extraHigh, 4);
    EXPECT_EQ(dst.packageKey2, 5);
    EXPECT_TRUE(dst.markedfordelete);
    EXPECT_TRUE(dst.diagonal);
    EXPECT_EQ(dst.zoneSlot, -1);     // never copied
    EXPECT_EQ(dst.conveyorseq, 11);  // kept
    // True in src, so this shows that the flag stays behind in the copy.
    EXPECT_FALSE(dst.percentPaired);
}

// Units are the product of the three counts, boxes are units times the configuration's units: 2 x
// 3 x 4 = 24 units, and 24 x 6 = 144 boxes.
TEST(BlockInfo, UnitsAndBoxes) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tConfigInfo& cfg = m.AddConfig(box);
    cfg.units = 6;  // a configuration of six boxes
    tBlockInfo& one = m.AddBlock(box, cfg, T3DCoord{});
    EXPECT_EQ(one.NumUnits(), 1);
    EXPECT_EQ(one.NumBoxes(), 6);
    tBlockInfo& many = m.AddBlock(box, cfg, T3DCoord{200, 0, 0}, 2, 3, 4);
    EXPECT_EQ(many.NumUnits(), 24);
    EXPECT_EQ(many.NumBoxes(), 144);
    // The block was placed before the product type changes, yet its answer follows: IsShaped reads
    // the box at each call and keeps no copy.
    for (const TProdType t : {ptBox, ptRoll, ptSofa, ptComplex}) {
        box.productType = t;
        EXPECT_EQ(one.IsShaped(), t == ptSofa || t == ptComplex) << int(t);
    }
}

// Bars run along the box, so turning the box swaps length bars and width bars. Orientation 2 swaps
// them and 3 does not; corners stay corners even at 2. One block serves all the cases because the
// top type and orientation are read when asked.
TEST(BlockInfo, TopTypeAsPlaced) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tConfigInfo& cfg = m.AddConfig(box);
    tBlockInfo& b = m.AddBlock(box, cfg, T3DCoord{});
    struct Case {
        uint8_t top;
        uint8_t orientation;
        uint8_t placed;
    } cases[] = {
        {ttLengthBars, 1, ttLengthBars}, {ttLengthBars, 2, ttWidthBars}, {ttWidthBars, 2, ttLengthBars},
        {ttWidthBars, 3, ttWidthBars},   {ttCorners, 2, ttCorners},      {ttTapered, 5, ttTapered},
    };
    for (const auto& c : cases) {
        box.topType = c.top;
        cfg.orientation = c.orientation;
        EXPECT_EQ(b.TopTypeAsPlaced(), c.placed) << int(c.top) << " o" << int(c.orientation);
    }
}

// Two blocks may merge only when all their keys agree and the configuration allows growth along
// the axis. The first half changes one key at a time, the second half tests the stack limit.
TEST(BlockInfo, CanMergeWith) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tConfigInfo& cfg = m.AddConfig(box);
    tBlockInfo& a = m.AddBlock(box, cfg, T3DCoord{});
    tBlockInfo& b = m.AddBlock(box, cfg, T3DCoord{100, 0, 0});
    EXPECT_TRUE(a.CanMergeWith(b, kAxisLength));
    EXPECT_TRUE(a.CanMergeWith(b, kAxisHeight));

    // Any one key apart, with the same box and configuration, stops it.
    struct Case {
        const char* what;
        void (*change)(tBlockInfo&);
    } cases[] = {
        {"zone", [](tBlockInfo& x) { x.zoneIndex = 1; }},
        {"zoneSlot", [](tBlockInfo& x) { x.zoneSlot = 2; }},
        {"fixed", [](tBlockInfo& x) { x.fixed = true; }},
        {"rotation", [](tBlockInfo& x) { x.rotation = 1; }},
        {"cross-section", [](tBlockInfo& x) { x.numwide = 2; }},
    };
    for (const auto& c : cases) {
        // A fresh copy of b per case keeps the changes from adding up, so each refusal comes from
        // the one key named. The zone slot is not copied by Assign and stays at its creation value
        // of -1 until its own case sets it.
        tBlockInfo other(T3DCoord{100, 0, 0}, 100, 50, 40);
        other.Assign(b);
        c.change(other);
        EXPECT_FALSE(a.CanMergeWith(other, kAxisLength)) << c.what;
    }

    // An orientation configuration of pre-built stacks of 3 standing upright grows only in
    // height and only up to 3 units; an input configuration (cfIndex set) grows freely.
    cfg.stackQty = 3;
    a.numhigh = 2;
    b.numhigh = 1;
    // The second argument is the number of units to add, not the new total: 2 + 1 reaches the
    // limit of 3, 2 + 2 passes it.
    EXPECT_TRUE(a.CanGrowAlongAxis(kAxisHeight, 1));
    EXPECT_FALSE(a.CanGrowAlongAxis(kAxisHeight, 2));
    tBlockInfo c(T3DCoord{}, 100, 50, 40);
    c.Assign(a);
    EXPECT_FALSE(a.CanMergeWith(c, kAxisHeight));  // 2 + 2 > 3
    c.numhigh = 2;
    // Brings b level with a, so that the refusals in length and width come from the stack rule and
    // not from unequal counts.
    b.numhigh = 2;
    EXPECT_FALSE(a.CanMergeWith(b, kAxisLength));
    EXPECT_FALSE(a.CanMergeWith(b, kAxisWidth));
    // Index 0 already counts as set. It lifts both limits: the merge in length passes, and so does
    // growing from 2 to 7 units high.
    cfg.cfIndex = 0;
    EXPECT_TRUE(a.CanMergeWith(b, kAxisLength));
    EXPECT_TRUE(a.CanGrowAlongAxis(kAxisHeight, 5));
}

TEST(BlockInfo, MergeWithAddsUnitsGapAndNestingStep) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tConfigInfo& cfg = m.AddConfig(box);
    tBlockInfo& a = m.AddBlock(box, cfg, T3DCoord{});
    tBlockInfo& b = m.AddBlock(box, cfg, T3DCoord{100.5, 0, 0}, 1, 1, 1);
    // The gap becomes part of the merged length: 100 + 0.5 + 100 = 200.5.
    a.MergeWith(b, kAxisLength, 0.5);
    EXPECT_DOUBLE_EQ(a.length, 200.5);
    EXPECT_EQ(a.numdeep, 2);
    EXPECT_DOUBLE_EQ(a.weight, 20);
    // MergeWith adds up without testing the match: a is 2 deep by now and b still 1, and the
    // heights become 40 + 40 = 80. Whether two blocks fit together is for CanMergeWith to tell
    // beforehand.
    a.MergeWith(b, kAxisHeight, 7);  // the gap plays no part in height
    EXPECT_DOUBLE_EQ(a.height, 80);

    // Nested stacks: the upper stack adds only its nesting steps.
    tBoxInfo& cup = m.AddBox(30, 30, 20);
    cup.hasStackHeight = true;
    cup.stackHeight = 5;
    tConfigInfo& cc = m.AddConfig(cup, 1);
    tBlockInfo& lower = m.AddBlock(cup, cc, T3DCoord{}, 1, 1, 2);
    lower.height = 25;  // 20 + one step
    tBlockInfo& upper = m.AddBlock(cup, cc, T3DCoord{0, 0, 10}, 1, 1, 2);
    upper.height = 25;
    lower.MergeWith(upper, kAxisHeight, 0);
    // Each of the upper stack's 2 units adds one step of 5: 25 + 2 x 5 = 35. That equals one full
    // cup and three steps, 20 + 3 x 5, for the 4 units.
    EXPECT_DOUBLE_EQ(lower.height, 35);  // below the sum of 50
    EXPECT_EQ(lower.numhigh, 4);
    // Its bottom at 5 lies inside the merged stack, which spans 0 to 35, yet it counts as nesting
    // on top because both are the same nesting box. This holds for the height axis only.
    tBlockInfo stacked(T3DCoord{0, 0, 5}, 30, 30, 20);
    stacked.box = &cup;
    EXPECT_TRUE(stacked.NestsOnTop(lower, kAxisHeight));
    EXPECT_FALSE(stacked.NestsOnTop(lower, kAxisLength));
}

// Equal size is not enough for SameDims: order, stack code and supported weight must agree too.
// The box itself may be another one, as p and q are.
TEST(BlockInfo, SameDimsAndTurned) {
    LoadModel m;
    tBoxInfo& p = m.AddBox(100, 50, 40);
    tBoxInfo& q = m.AddBox(100, 50, 40);
    tConfigInfo& pc = m.AddConfig(p);
    tConfigInfo& qc = m.AddConfig(q);
    tBlockInfo& a = m.AddBlock(p, pc, T3DCoord{});
    tBlockInfo& b = m.AddBlock(q, qc, T3DCoord{0, 100, 0});
    EXPECT_TRUE(a.SameDims(b));
    b.length = 50;
    b.width = 100;
    EXPECT_FALSE(a.SameDims(b));
    EXPECT_TRUE(a.SameDimsTurned(b));
    // The size is restored first, and below each attribute is put back before the next one
    // changes, so that every refusal has a single cause.
    b.length = 100;
    b.width = 50;
    q.po = 3;  // another order
    EXPECT_FALSE(a.SameDims(b));
    q.po = p.po;
    qc.stackCode = 2;
    EXPECT_FALSE(a.SameDims(b));
    qc.stackCode = pc.stackCode;
    qc.maxSupportedWeight = pc.maxSupportedWeight + 1;
    EXPECT_FALSE(a.SameDims(b));
}

TEST(BlockInfo, SpreadFootprintArea) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tConfigInfo& cfg = m.AddConfig(box);
    tBlockInfo& one = m.AddBlock(box, cfg, T3DCoord{});
    EXPECT_DOUBLE_EQ(one.SpreadFootprintArea(0, 0), 5000);
    one.length = 90;  // a block narrower than its unit: clipped to the block
    EXPECT_DOUBLE_EQ(one.SpreadFootprintArea(0, 0), 4500);
    // 3 x 2 units spread to 350 x 112.5; the block (330 x 120) clips the length.
    tBlockInfo& many = m.AddBlock(box, cfg, T3DCoord{200, 0, 0}, 3, 2, 1);
    many.length = 330;
    many.width = 120;
    // The width of 112.5 stays under the block's 120 and counts in full, the length is cut at the
    // block's 330: 110 x 320 = 35200.
    EXPECT_DOUBLE_EQ(many.SpreadFootprintArea(2.5, 10), (112.5 - 2.5) * (320));
}

TEST(BlockInfo, ExpandComplexPartsAppendsPartsAndFixesVolume) {
    LoadModel m;
    tBoxInfo& sofa = m.AddBox(200, 100, 80, ptComplex);
    sofa.hasStackHeight = true;
    sofa.baseConfig.SetDims(200, 60, 80);
    sofa.baseConfig.volume = 200 * 60 * 80;
    sofa.baseConfig.weight = 15;
    tConfigInfo& back = m.AddConfig(sofa);
    back.SetDims(200, 40, 40);
    back.volume = 200 * 40 * 40;
    sofa.baseConfig.linkedConfig = &back;
    tConfigInfo& whole = m.AddConfig(sofa, 30);
    whole.volume = 200 * 100 * 80;
    whole.secondFlag = true;
    whole.givenUnits = 2;
    // Part positions are relative to the block's corner; the expansion adds the block's own
    // position.
    whole.partSpaces.emplace_back(200, 60, 80, T3DCoord{0, 0, 0});
    whole.partSpaces.emplace_back(150, 40, 40, T3DCoord{0, 60, 40});

    tBlockInfo& b = m.AddBlock(sofa, whole, T3DCoord{10, 20, 0});
    b.extraHigh = 3;
    b.packageKey = 8;
    // The running total must already hold the whole product's volume, since the expansion takes
    // that out and puts the parts' volumes in.
    double volume = 1e6 + whole.volume;
    TObjList<tBlockInfo> parts;
    b.ExpandComplexParts(parts, m.fx.options, volume);
    ASSERT_EQ(parts.Count(), 2);
    // 1600000 goes out, 960000 + 320000 comes in. The second part counts with its configuration's
    // volume, not with the 150 x 40 x 40 = 240000 of its space.
    EXPECT_DOUBLE_EQ(volume, 1e6 + sofa.baseConfig.volume + back.volume);
    const tBlockInfo& p0 = *parts[0];
    const tBlockInfo& p1 = *parts[1];
    EXPECT_EQ(p0.config, &sofa.baseConfig);  // same length as the base configuration
    // The part is 150 long and the base configuration 200, so it takes the linked one.
    EXPECT_EQ(p1.config, &back);
    EXPECT_DOUBLE_EQ(p1.crd.lcoord, 10);
    // Block at 20 plus part offset 60.
    EXPECT_DOUBLE_EQ(p1.crd.wcoord, 80);
    EXPECT_DOUBLE_EQ(p1.crd.hcoord, 40);
    EXPECT_DOUBLE_EQ(p1.length, 150);
    EXPECT_EQ(p1.NumUnits(), 1);
    EXPECT_DOUBLE_EQ(p1.weight, 15);
    EXPECT_FALSE(p0.nested);
    EXPECT_TRUE(p1.nested);  // raised part of a nesting box
    EXPECT_TRUE(p1.isPart && p1.partFlag);
    EXPECT_EQ(p1.partCount, 2);
    EXPECT_EQ(p1.partTotal, 2);
    EXPECT_EQ(p1.packageKey, 8);
    EXPECT_EQ(p1.extraHigh, 3);
    EXPECT_EQ(m.load->blocks.Count(), 1);  // the caller removes the expanded block

    // With this feature on, the parts no longer inherit the block's extraHigh of 3.
    m.SetFeature(ftrHZV);
    parts.Clear();
    b.ExpandComplexParts(parts, m.fx.options, volume);
    EXPECT_EQ(parts[0]->extraHigh, 0);

    // Without a linked base configuration nothing happens.
    sofa.baseConfig.linkedConfig = nullptr;
    // The expansion appends, so leftovers from the call before would spoil the count of 0.
    parts.Clear();
    const double before = volume;
    b.ExpandComplexParts(parts, m.fx.options, volume);
    EXPECT_EQ(parts.Count(), 0);
    EXPECT_DOUBLE_EQ(volume, before);
}

// Unlike a block's Assign, a drop's Assign leaves the diagonal flag of the target alone: e set it,
// d did not, and it survives the copy of position, size, box, start side and score.
TEST(Drop, CreateAndAssign) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(10, 10, 10);
    TDrop d(T3DCoord{1, 2, 3}, 4, 5, 6);
    EXPECT_EQ(d.box, nullptr);
    EXPECT_EQ(d.startside, 0);
    EXPECT_DOUBLE_EQ(d.score, 0);
    d.box = &box;
    d.startside = 3;
    d.score = 2.5;
    TDrop e(T3DCoord{}, 1, 1, 1);
    e.diagonal = true;
    e.Assign(d);
    EXPECT_EQ(e.box, &box);
    EXPECT_EQ(e.startside, 3);
    EXPECT_DOUBLE_EQ(e.score, 2.5);
    EXPECT_DOUBLE_EQ(e.width, 5);
    EXPECT_DOUBLE_EQ(e.crd.hcoord, 3);
    EXPECT_TRUE(e.diagonal);
}

}  // namespace
}  // namespace trv::cle
