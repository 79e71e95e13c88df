// The pallet engine's load and block records: totals and fills, centre of gravity, the split into
// handling stacks, block copies with re-binding, and the block queries.
#include <gtest/gtest.h>

#include <stdexcept>

#include "mpe_fixture.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

// A load without blocks and a load whose blocks weigh nothing both have a total weight of 0, so
// the weighted mean would be 0 divided by 0. Both must give the origin instead.
TEST(MpeBaseLoad, CentreOfGravityOfEmptyAndWeightlessLoadsIsOrigin) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(10, 10, 10);
    tConfigInfo& c = m.AddConfig(b, 0);
    m.Make();
    m.load->ComputeCentreOfGravity();
    EXPECT_EQ(m.load->cogl + m.load->cogw + m.load->cogh, 0);
    // The middle of this block is at 55, 25, 5. An answer taken from the geometry instead of the
    // weights would make the sum below 85, not 0.
    m.AddBlock(b, c, T3DCoord{50, 20, 0});
    m.load->ComputeCentreOfGravity();
    EXPECT_EQ(m.load->cogl + m.load->cogw + m.load->cogh, 0);
}

// The centre is the mean of the block middles weighted by block weight: (1 x 5 + 3 x 25) / 4 = 20
// along the length, (5 + 135) / 4 = 35 across and (5 + 45) / 4 = 12.5 up. Half of the unit margin
// then comes off length and width, 1 and 2 here; the height stays as it is.
TEST(MpeBaseLoad, CentreOfGravityIsWeightedAndTakesHalfSpacingBack) {
    MpeModel m;
    m.c->settings.unitlengthmargin = 2;
    m.c->settings.unitwidthmargin = 4;
    tBoxInfo& b = m.AddBox(10, 10, 10);
    tConfigInfo& light = m.AddConfig(b, 1);
    tConfigInfo& heavy = m.AddConfig(b, 3);
    m.Make();
    m.AddBlock(b, light, T3DCoord{0, 0, 0});     // centre 5, 5, 5, weight 1
    m.AddBlock(b, heavy, T3DCoord{20, 40, 10});  // centre 25, 45, 15, weight 3
    m.load->ComputeCentreOfGravity();
    EXPECT_DOUBLE_EQ(m.load->cogl, 20 - 1);
    EXPECT_DOUBLE_EQ(m.load->cogw, 35 - 2);
    EXPECT_DOUBLE_EQ(m.load->cogh, 12.5);
}

TEST(MpeBaseLoad, FillsAndMinimums) {
    struct Case {
        const char* name;
        double volume, weight, minFill, minVolume, minWeight;
        bool reached;
    };
    // Container 120 x 80 x 200 = 1,920,000 and 2,000 kg.
    const Case cases[] = {
        {"volume fill", 960000, 0, 0.5, 0, 0, true},
        {"weight fill only", 96000, 1000, 0.5, 0, 0, true},
        {"neither", 96000, 100, 0.5, 0, 0, false},
        {"minimum volume missed", 960000, 1000, 0.5, 970000, 0, false},
        {"minimum weight missed", 960000, 1000, 0.5, 0, 1001, false},
        {"at the minimums within 1e-5", 960000 - 1e-6, 1000, 0.5, 960000, 1000, true},
    };
    // In the last row the weight fill is exactly 0.5 and carries the fill test, so the row depends
    // on the tolerance of the minimum volume alone, which is missed by 1e-6.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MpeModel m;
        m.c->minFillFraction = k.minFill;
        m.c->minVolumeToLoad = k.minVolume;
        m.c->minWeightToLoad = k.minWeight;
        m.Make();
        // No block is placed: the minimums and fills are worked out from the totals stored in the
        // load, so setting these two fields is enough.
        m.load->volume = k.volume;
        m.load->weight = k.weight;
        EXPECT_EQ(m.load->MinimumsReached(), k.reached);
    }
    MpeModel m;
    m.Make();
    m.load->volume = 480000;
    m.load->weight = 500;
    // 480,000 of 1,920,000 and 500 of 2,000 kg are both a quarter. WeightPercentage answers on a
    // scale of 100, the other two as fractions of 1.
    EXPECT_DOUBLE_EQ(m.load->VolumeFraction(), 0.25);
    EXPECT_DOUBLE_EQ(m.load->WeightPercentage(), 25);
    EXPECT_DOUBLE_EQ(m.load->MixedFill(0.5), 0.25);
    // A container without capacities holds nothing: fractions of 0, never inf or NaN.
    m.c->volumeCapacity = m.c->cappedVolume = 0;
    m.c->weightCapacity = 0;
    // The load still has its volume of 480,000 and its weight of 500 here, so a plain division by
    // the zero capacities would give infinity.
    EXPECT_EQ(m.load->VolumeFraction(), 0);
    EXPECT_EQ(m.load->WeightFraction(), 0);
    EXPECT_EQ(m.load->MixedFill(0.3), 0);
}

// Slack is shared out between the units, so the step is 10 + 6 / 2 = 13 and the last unit ends at
// 136, where the block ended. The weight is the block's own 30 divided by three, not the 5 of the
// config.
TEST(MpeBaseLoad, SplitSharesSlackAndWeightByUnits) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(10, 20, 30);
    tConfigInfo& c = m.AddConfig(b, 5);
    m.Make();
    tBlockInfo& blk = m.AddBlock(b, c, T3DCoord{100, 0, 0}, 3, 1, 1);
    blk.length = 36;  // 3 units of 10 with 6 of slack
    blk.weight = 30;
    // SplitBlocks does nothing when numboxes equals the number of blocks. The split tests
    // therefore set a count that cannot match.
    m.load->numboxes = 99;  // not every block one box
    m.load->SplitBlocks(false, false, false);
    // An ASSERT, because the loop below reads three blocks by index and must not run on a shorter
    // list.
    ASSERT_EQ(m.load->blocks.Count(), 3);
    const double backs[] = {100, 113, 126};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(m.Block(i).back(), backs[i]);
        EXPECT_DOUBLE_EQ(m.Block(i).length, 10);
        EXPECT_EQ(m.Block(i).numl, 1);
        EXPECT_DOUBLE_EQ(m.Block(i).weight, 10);
    }
    // The build load marks the count after its split.
    EXPECT_EQ(m.load->BlockMark1, 2);
}

// Five units with a stack quantity of 2 become stacks of 2, 2 and 1 from the bottom up. With units
// 20 high they start at 0, 40 and 80, and the last stack takes what is left over.
TEST(MpeBaseLoad, SplitUprightStacksBottomFirstWithTheirOwnWeight) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(10, 10, 20);
    tConfigInfo& c = m.AddConfig(b, 4);
    c.stackQty = 2;
    m.Make();
    tBlockInfo& blk = m.AddBlock(b, c, T3DCoord{0, 0, 0}, 1, 1, 5);
    blk.toph = 100;
    m.load->numboxes = 99;
    m.load->SplitBlocks(false, false, false);
    ASSERT_EQ(m.load->blocks.Count(), 3);
    const int32_t counts[] = {2, 2, 1};
    const double bottoms[] = {0, 40, 80};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.Block(i).numh, counts[i]);
        EXPECT_DOUBLE_EQ(m.Block(i).bottom(), bottoms[i]);
        EXPECT_DOUBLE_EQ(m.Block(i).height, counts[i] * 20);
        EXPECT_DOUBLE_EQ(m.Block(i).weight, counts[i] * 4);
    }
    // Only the stack that reaches the block's top keeps its stacking top.
    EXPECT_DOUBLE_EQ(m.Block(0).toph, 40);
    EXPECT_DOUBLE_EQ(m.Block(2).toph, 100);
}

// Three units with a stack quantity of 3 already form one handling stack, so there is nothing to
// divide.
TEST(MpeBaseLoad, SplitLeavesWholeStacksAndSingleBoxLoadsAlone) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(10, 10, 20);
    tConfigInfo& c = m.AddConfig(b);
    c.stackQty = 3;
    m.Make();
    m.AddBlock(b, c, T3DCoord{0, 0, 0}, 1, 1, 3);
    m.load->numboxes = 99;
    m.load->SplitBlocks(false, false, false);
    EXPECT_EQ(m.load->blocks.Count(), 1);
    // Every block one box: nothing is looked at, even a block that would split.
    MpeModel n;
    tBoxInfo& d = n.AddBox(10, 10, 20);
    tConfigInfo& e = n.AddConfig(d);
    n.Make();
    n.AddBlock(d, e, T3DCoord{0, 0, 0}, 2, 1, 1);
    // The block holds two units, yet the count of 1 equals the number of blocks, and that
    // comparison alone ends the split before the block is examined.
    n.load->numboxes = 1;
    n.load->SplitBlocks(false, false, false);
    EXPECT_EQ(n.load->blocks.Count(), 1);
}

// A quantity of 0 has to count as 1: stacks of no units would never use up the three units of the
// block.
TEST(MpeBaseLoad, StackQuantityBelowOneSplitsUnitByUnit) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(10, 10, 20);
    tConfigInfo& c = m.AddConfig(b);
    c.stackQty = 0;
    m.Make();
    m.AddBlock(b, c, T3DCoord{0, 0, 0}, 1, 1, 3);
    m.load->numboxes = 99;
    m.load->SplitBlocks(false, false, false);
    ASSERT_EQ(m.load->blocks.Count(), 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(m.Block(i).numh, 1);
}

// A sofa block two units across: an odd number of quarter turns (5 is a turn mirrored in width)
// lays its units across, so the split steps them by their length along the width.
TEST(MpeBaseLoad, SplitTurnsShapedUnitsByOddQuarterTurns) {
    // Even turns leave the sofa 100 long and 50 wide, so the second unit starts at 50. Odd turns
    // make it 50 long and 100 wide, so it starts at 100.
    for (const int32_t rotation : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(rotation);
        const bool across = rotation % 2 == 1;
        MpeModel m;
        tBoxInfo& sofa = m.AddBox(100, 50, 40, ptSofa);
        tConfigInfo& c = m.AddConfig(sofa);
        m.Make();
        tBlockInfo& blk = m.AddBlock(sofa, c, T3DCoord{0, 0, 0}, 1, 2, 1);
        // The config keeps its unturned 100 x 50, so the turn is known from the block's rotation
        // alone. Length and width are set to agree with it, since a mismatch would count as slack
        // between the units.
        blk.rotation = rotation;
        blk.length = across ? 50 : 100;
        blk.width = across ? 200 : 100;
        m.load->numboxes = 99;
        m.load->SplitBlocks(false, false, false);
        ASSERT_EQ(m.load->blocks.Count(), 2);
        EXPECT_DOUBLE_EQ(m.Block(1).left(), across ? 100 : 50);
        EXPECT_DOUBLE_EQ(m.Block(1).length, across ? 50 : 100);
        EXPECT_DOUBLE_EQ(m.Block(1).width, across ? 100 : 50);
    }
}

// Nested cups: the upper stacks step by the nesting height and are marked nested whenever the step
// is below the unit height, by however little (this engine compares without tolerance).
TEST(MpeBaseLoad, SplitNestsUpperStacksByTheNestingStep) {
    // With a step of 5 the four cups are 20 + 3 x 5 = 35 high. The upper pair starts at 10, inside
    // the lower pair, which reaches up to 25.
    for (const double nestStep : {5.0, 20 - 1e-6}) {
        SCOPED_TRACE(nestStep);
        MpeModel m;
        tBoxInfo& cup = m.AddBox(30, 30, 20);
        cup.hasStackHeight = true;
        cup.stackHeight = nestStep;
        tConfigInfo& c = m.AddConfig(cup);
        c.stackQty = 2;
        m.Make();
        tBlockInfo& blk = m.AddBlock(cup, c, T3DCoord{0, 0, 0}, 1, 1, 4);
        blk.height = 20 + 3 * nestStep;
        m.load->numboxes = 99;
        m.load->SplitBlocks(false, false, false);
        ASSERT_EQ(m.load->blocks.Count(), 2);
        // The lowest stack has no cups of its block beneath it, so it is not marked nested
        // whatever the step.
        EXPECT_FALSE(m.Block(0).nested);
        EXPECT_DOUBLE_EQ(m.Block(1).bottom(), 2 * nestStep);
        EXPECT_TRUE(m.Block(1).nested);
    }
}

TEST(MpeBlockInfo, TopTypeAsPlacedAndSpreadFootprint) {
    struct Case {
        uint8_t top, orientation, expected;
    };
    // Orientation 2 swaps length and width, so bars along one become bars along the other. Corners
    // have no direction and stay the same.
    const Case cases[] = {{ttLengthBars, 2, ttWidthBars}, {ttLengthBars, 1, ttLengthBars}, {ttWidthBars, 2, ttLengthBars},
                          {ttCorners, 2, ttCorners}};
    for (const Case& k : cases) {
        MpeModel m;
        tBoxInfo& b = m.AddBox(10, 10, 10);
        b.topType = k.top;
        tConfigInfo& c = m.AddConfig(b, 1, k.orientation);
        tBlockInfo blk(T3DCoord{}, 10, 10, 10);
        blk.box = &b;
        blk.config = &c;
        EXPECT_EQ(blk.TopTypeAsPlaced(), k.expected) << int(k.top) << " in " << int(k.orientation);
    }
    MpeModel m;
    tBoxInfo& b = m.AddBox(10, 20, 10);
    tConfigInfo& c = m.AddConfig(b);
    tBlockInfo blk(T3DCoord{}, 35, 40, 10);  // 3 x 2 units, spread would be 35 x 45
    blk.config = &c;
    blk.numl = 3;
    blk.numw = 2;
    // The two arguments come off length and width once, not once per unit: 30 x 30 = 900.
    EXPECT_DOUBLE_EQ(blk.SpreadFootprintArea(5, 10), (35 - 5) * (40 - 10));
}

TEST(MpeBaseLoad, CopyBlockListCopiesEveryFieldIntoOtherObjects) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(10, 10, 10);
    tConfigInfo& c = m.AddConfig(b, 7);
    m.Make();
    tBlockInfo& s = m.AddBlock(b, c, T3DCoord{1, 2, 3}, 2, 1, 1);
    s.stackroom = 4;
    s.supportcode = 3;
    s.layertopset = true;
    s.toph = 77;
    s.partgroup = 5;
    s.pruvelSeq = 9;
    TObjList<tBlockInfo> target;
    // Without box data to bind to, the copies keep pointing at the same box and config as the
    // source blocks.
    m.load->CopyBlockList(target, m.load->blocks, nullptr);
    ASSERT_EQ(target.Count(), 1);
    const tBlockInfo& t = *target[0];
    EXPECT_NE(&t, &s);
    EXPECT_EQ(t.box, &b);
    EXPECT_EQ(t.config, &c);
    EXPECT_DOUBLE_EQ(t.back() + t.left() + t.bottom(), 6);
    EXPECT_DOUBLE_EQ(t.length, 20);
    EXPECT_EQ(t.numl, 2);
    EXPECT_EQ(t.stackroom, 4);
    EXPECT_EQ(t.supportcode, 3);
    EXPECT_TRUE(t.layertopset);
    EXPECT_DOUBLE_EQ(t.toph, 77);
    EXPECT_EQ(t.partgroup, 5);
    EXPECT_EQ(t.pruvelSeq, 9);
}

// Re-binding goes by index: the block's box is number 1 and its config the first of that box, and
// the copy must point at the objects in the same places of the other box data.
TEST(MpeBaseLoad, CopyBlockListRebindsOrThrowsWithAnEmptyTarget) {
    MpeModel m;
    tBoxInfo& b0 = m.AddBox(10, 10, 10);
    tBoxInfo& b1 = m.AddBox(20, 10, 10);
    tConfigInfo& c1 = m.AddConfig(b1);
    m.AddConfig(b0);
    m.Make();
    m.AddBlock(b1, c1, T3DCoord{});
    // The other thread's copy of the box data.
    tBData other(m.bd);
    TObjList<tBlockInfo> target;
    m.load->CopyBlockList(target, m.load->blocks, &other);
    ASSERT_EQ(target.Count(), 1);
    EXPECT_EQ(target[0]->box, other.boxes[1].get());
    EXPECT_EQ(target[0]->config, other.boxes[1]->configs[0].get());

    // Box data without that box index: nothing may point at it afterwards.
    tGData gap;
    tBData short_(&m.fx.options, &gap);
    short_.boxes.push_back(boxfix::MakeBox(10, 10, 10));
    // The block needs box index 1, but this box data has index 0 only.
    EXPECT_THROW(m.load->CopyBlockList(target, m.load->blocks, &short_), std::logic_error);
    // The target still held the block of the first copy, so the failed call must drop the old
    // content too, not just the block it could not bind.
    EXPECT_EQ(target.Count(), 0);
}

// Each part space becomes a block of its own. A part as long as the base config uses that config,
// the turned one uses the config linked to it. The group number 8 comes from givenUnits.
TEST(MpeBlockInfo, ExpandComplexPartsMakesOneBlockPerElement) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(40, 20, 30, ptComplex);
    tConfigInfo& turned = m.AddConfig(b);
    b.baseConfig.weight = 6;
    b.baseConfig.linkedConfig = &turned;
    tConfigInfo& whole = m.AddConfig(b);
    whole.partSpaces.emplace_back(40, 20, 10, T3DCoord{0, 0, 0});
    whole.partSpaces.emplace_back(20, 40, 20, T3DCoord{0, 0, 10});
    whole.givenUnits = 8;
    tBlockInfo blk(T3DCoord{5, 5, 0}, 40, 40, 30);
    blk.box = &b;
    blk.config = &whole;
    blk.stackroom = 3;
    TObjList<tBlockInfo> list;
    // The volume is passed in and changed: the whole unit's volume is taken off and the volumes of
    // the element configs are added, while the other 1,000 stays untouched.
    double volume = 1000 + whole.volume;
    blk.ExpandComplexParts(list, *m.c, volume);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0]->config, &b.baseConfig);  // same length as the base
    EXPECT_EQ(list[1]->config, &turned);
    EXPECT_DOUBLE_EQ(list[1]->bottom(), 10);
    EXPECT_TRUE(list[1]->ispart);
    EXPECT_EQ(list[1]->numparts, 2);
    // The stack room of 3 belongs to the whole block and is not handed on to its elements.
    EXPECT_EQ(list[1]->stackroom, 0);
    EXPECT_EQ(list[1]->partgroup, 8);
    EXPECT_DOUBLE_EQ(list[1]->weight, 6);
    EXPECT_DOUBLE_EQ(volume, 1000 + b.baseConfig.volume + turned.volume);
}

}  // namespace
}  // namespace trv::mpe
