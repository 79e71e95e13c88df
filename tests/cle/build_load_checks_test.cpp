/*
 * Calls single checks and small steps of tBuildLoad directly, without running a whole Build, and
 * compares them with hand-worked numbers. A test sets up a LoadModel with box types and
 * configurations, takes the tBuildLoad from MakeBuildLoad, then adds blocks or footprint pieces
 * and sets the fields the method reads. The container settings in m.c and the load b are shared
 * state, so changing a setting between two calls changes the next answer. Table tests build a new
 * model per case; the others alter one model step by step, and there the order of the statements
 * matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "cle/build_load.hpp"
#include "load_fixture.hpp"

namespace trv::cle::test {
namespace {

// With a gap limit the expected allowance is the limit times the joints between units: three units
// along the length have two joints, 2 x 10 = 20, and two across have one, 10. Without a limit a
// plain unit gets half its own size, 50 and 40. A tapered one gets twice its inset per joint, 2 x
// 20 = 40 and 1 x 20 = 20.
TEST(BuildLoadChecks, SpreadAllowance) {
    struct Case {
        const char* name;
        bool tapered;  // top 80 x 60 of a 100 x 80 unit: insets 10 and 10
        double gap;
        double alongLength, acrossWidth;
    };
    // Three units along the length, two across the width.
    const Case cases[] = {
        {"plain, no gap limit", false, 9999999, 50, 40},
        {"plain, gap 10", false, 10, 20, 10},
        {"tapered, no gap limit", true, 9999999, 40, 20},
        {"tapered, gap 5", true, 5, 10, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoadModel m;
        m.c->pallet.palletmaxspreadgap = k.gap;
        tBoxInfo& box = m.AddBox(100, 80, 50);
        if (k.tapered) {
            box.topType = ttTapered;
            box.topLength = 80;
            box.topWidth = 60;
        }
        tConfigInfo& c = m.AddConfig(box);
        tBuildLoad& b = m.MakeBuildLoad();
        auto p = boxfix::MakeBlock(box, c, 3, 2, 1);
        EXPECT_DOUBLE_EQ(b.SpreadAllowance(*p, true), k.alongLength);
        EXPECT_DOUBLE_EQ(b.SpreadAllowance(*p, false), k.acrossWidth);
    }
}

// The package is two units high, so a block it rests on must still be able to carry two more, and
// one is not enough. The limit binds only where the package's bottom meets the block's top at 50
// and both have stack id 7; a bottom at 60 leaves a gap and the block has no say.
TEST(BuildLoadChecks, StackCountAllowedByTheBlocksBelow) {
    struct Case {
        const char* name;
        double bottom;
        int32_t blockStackId;
        int32_t extraHigh;  // units the block below may still carry
        bool allowed;
    };
    const Case cases[] = {
        {"on the floor", 0, 7, 0, true},
        {"room for both units", 50, 7, 2, true},
        {"room for one of two", 50, 7, 1, false},
        {"another stack id below", 50, 8, 0, true},
        {"above the block with a gap", 60, 7, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoadModel m;
        tBoxInfo& box = m.AddBox(100, 100, 50);
        tConfigInfo& c = m.AddConfig(box);
        c.stackId = 7;
        tBuildLoad& b = m.MakeBuildLoad();
        tBlockInfo& below = m.AddBlock(box, c, T3DCoord{0, 0, 0});
        below.stackid = k.blockStackId;
        below.extraHigh = k.extraHigh;
        auto p = boxfix::MakeBlock(box, c, 1, 1, 2);
        EXPECT_EQ(b.StackCountAllowed(*p, t3DSpace(100, 100, 100, T3DCoord{0, 0, k.bottom})), k.allowed);
    }
}

// A package counts as braced when blocks behind it reach both its side edges, stand high enough
// and end close enough to its back. The edges are at 50 and 150, so blocks over 40..60 and
// 140..160 suffice together, while one of them leaves an edge free. The height needed is a quarter
// of the package's 100, or more than that under ftrYondal. With a bracing distance of 10, a front
// at 290 braces a back at 300 and one at 289 does not.
TEST(BuildLoadChecks, BracedAtBack) {
    struct Block {
        double left, width, front, height;
    };
    struct Case {
        const char* name;
        bool brace;
        double at;  // the package's back; the zone starts at 200
        double separator;
        bool roll;
        bool yondal;
        std::vector<Block> blocks;  // behind the 100 wide package, which stands at widths 50..150
        bool braced;
    };
    const Case cases[] = {
        {"no bracing asked", false, 300, 0, false, false, {}, true},
        {"at the container's back", true, 0, 0, false, false, {}, true},
        {"a roll while low places are preferred", true, 300, 0, true, false, {}, true},
        {"at the zone's back with separators", true, 200, 5, false, false, {}, true},
        {"at the zone's back without separators", true, 200, 0, false, false, {}, false},
        {"nothing behind it", true, 300, 0, false, false, {}, false},
        {"two narrow blocks at both edges", true, 300, 0, false, false, {{40, 20, 300, 100}, {140, 20, 300, 100}}, true},
        {"one narrow block", true, 300, 0, false, false, {{40, 20, 300, 100}}, false},
        {"a wide block too low", true, 300, 0, false, false, {{0, 240, 300, 20}}, false},
        {"a wide block a quarter high", true, 300, 0, false, false, {{0, 240, 300, 25}}, true},
        {"a quarter is not half under ftrYondal", true, 300, 0, false, true, {{0, 240, 300, 25}}, false},
        {"a wide block too far back", true, 300, 0, false, false, {{0, 240, 289, 100}}, false},
        {"a wide block within the bracing distance", true, 300, 0, false, false, {{0, 240, 290, 100}}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoadModel m;
        if (k.yondal) m.SetFeature(ftrYondal);
        m.c->settings.braceunitsatback = k.brace;
        m.c->settings.seqseparatorthickness = k.separator;
        m.c->maxBracingDistance = 10;
        tBoxInfo& box = m.AddBox(100, 100, 100);
        tConfigInfo& c = m.AddConfig(box);
        tBuildLoad& b = m.MakeBuildLoad();
        b.space.SetFromContainer(*m.c, false);
        // The load space starts at 200 instead of 0, which keeps two cases apart: the container's
        // own back braces by itself, the zone's back only when the separators have a thickness.
        b.space.crd.lcoord = 200;
        // On for the whole table, yet it decides only the roll case: the plain package with
        // nothing behind it stays unbraced with the same setting.
        b.drawPreferLow = true;
        for (const Block& x : k.blocks) {
            // The coordinate is the block's back, so the wanted front less the depth of 50 gives
            // it. SetDims then replaces the size taken from the 100 x 100 x 100 box type.
            tBlockInfo& blk = m.AddBlock(box, c, T3DCoord{x.front - 50, x.left, 0});
            blk.SetDims(50, x.width, x.height);
        }
        auto p = boxfix::MakeBlock(box, c, 2, 1, 1);
        // The package is two units deep and one wide, so exactly one of its two units is marked as
        // the first of its row.
        for (auto& s : p->StoredSlots()) s.firstInRow = s.indexL == 0;
        if (k.roll) p->productType = ptRoll;
        EXPECT_EQ(b.BracedAtBack(*p, T3DCoord{k.at, 50, 0}), k.braced);
    }
}

// The unit measures 100 in all three original directions, so no way of turning it gets it under a
// door 90 high. A package without units has nothing that could fail and passes.
TEST(BuildLoadChecks, PackageFitsThroughDoor) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 100, 100);
    tConfigInfo& c = m.AddConfig(box);
    c.origLength = c.origWidth = c.origHeight = 100;
    tBuildLoad& b = m.MakeBuildLoad();
    auto p = boxfix::MakeBlock(box, c, 2, 1, 1);
    EXPECT_TRUE(b.PackageFitsThroughDoor(*p));
    m.c->doorHeight = 90;
    EXPECT_FALSE(b.PackageFitsThroughDoor(*p));
    tPackageInfo empty(10, 10, 10);  // no unit records
    EXPECT_TRUE(b.PackageFitsThroughDoor(empty));
}

TEST(BuildLoadChecks, CentreOfGravityLimits) {
    LoadModel m;  // 1000 x 240; one block centred at (50, 50)
    m.c->origLength = 1000;
    m.c->origWidth = 240;
    tBoxInfo& box = m.AddBox(100, 100, 100);
    tConfigInfo& c = m.AddConfig(box);
    tBuildLoad& b = m.MakeBuildLoad();
    m.AddBlock(box, c, T3DCoord{0, 0, 0});
    EXPECT_TRUE(b.CogWithinLimits());  // no limits
    m.c->cogLengthLimited = true;      // default fractions: anywhere inside
    EXPECT_TRUE(b.CogWithinLimits());
    EXPECT_DOUBLE_EQ(b.cogLength, 50);
    m.c->settings.widthcogleftmargin = 0.25;  // the width is tested as well: 50 < 60
    EXPECT_FALSE(b.CogWithinLimits());
    // The width margin goes back to zero first, so that the next refusal can come from the length
    // alone: 0.04 of 1000 is 40, and the centre lies at 50.
    m.c->settings.widthcogleftmargin = 0;
    m.c->settings.lengthcogfrontmargin = 0.04;  // 50 > 40
    EXPECT_FALSE(b.CogWithinLimits());
    // No axle limits are set in this model, so the refusal by the combined check stems from the
    // centre of gravity.
    EXPECT_FALSE(b.WeightDistributionOk());
}

// With two axles the weight is split by the lever rule: the front one takes 1000 x (1000 - 250) /
// 1000 = 750 and the rear one the other 250. A single axle takes the whole weight wherever it
// stands, and a load equal to its limit still passes. Two axles at one place have no distance to
// divide by, and the overload must still be reported.
TEST(BuildLoadChecks, AxleLoads) {
    struct Case {
        const char* name;
        std::vector<tAxleLimit> axles;
        bool ok;
    };
    // 1000 weight with its centre at 250: 750 on an axle at 0, 250 on one at 1000.
    const Case cases[] = {
        {"no axles", {}, true},
        {"within both", {{0, 800}, {1000, 300}}, true},
        {"front axle over", {{0, 700}, {1000, 300}}, false},
        {"rear axle over", {{0, 800}, {1000, 200}}, false},
        {"one axle carries it all", {{0, 1000}}, true},
        {"one axle over", {{0, 999}}, false},
        {"two axles at one place over", {{500, 1}, {500, 1}}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoadModel m;
        m.c->axleLimits = k.axles;
        m.c->hasAxleLimits = !k.axles.empty();
        tBoxInfo& box = m.AddBox(500, 100, 100);
        tConfigInfo& c = m.AddConfig(box, 1000);
        tBuildLoad& b = m.MakeBuildLoad();
        m.AddBlock(box, c, T3DCoord{0, 0, 0});
        EXPECT_EQ(b.AxleLoadsWithinLimits(), k.ok);
        // No centre-of-gravity limit is set here, so the combined check has to give the same
        // answer as the axle check.
        EXPECT_EQ(b.WeightDistributionOk(), k.ok);
    }
}

TEST(BuildLoadChecks, LayerAreaAndSequencesLeft) {
    LoadModel m;  // a 1000 x 240 load space
    tBoxInfo& a = m.AddBox(100, 100, 100);
    tBoxInfo& z = m.AddBox(100, 100, 100);
    z.sequence = 2;
    tBuildLoad& b = m.MakeBuildLoad();
    b.space.SetFromContainer(*m.c, false);
    m.c->pallet.minutilforlayers = 75;
    b.curLayer.area = 179999;  // 75 % of 240000 is 180000
    EXPECT_FALSE(b.LayerAreaReached());
    b.curLayer.area = 180000;
    EXPECT_TRUE(b.LayerAreaReached());
    // Half a percent of 240000 would be 1200, but the threshold does not drop below one percent,
    // so 2400 is the smallest area that passes and 2399 fails.
    m.c->pallet.minutilforlayers = 0.5;  // at least 1 %
    b.curLayer.area = 2400;
    EXPECT_TRUE(b.LayerAreaReached());
    b.curLayer.area = 2399;
    EXPECT_FALSE(b.LayerAreaReached());

    // The counts follow the order in which the box types were added. A type with nothing left does
    // not count, so the sequence 2 of z matters only once it has a unit to place; with equal
    // sequences two types with units left are still one sequence.
    b.boxRemaining = {3, 0};
    EXPECT_FALSE(b.SeveralSequencesRemaining());
    b.boxRemaining = {3, 1};
    EXPECT_TRUE(b.SeveralSequencesRemaining());
    z.sequence = a.sequence;
    EXPECT_FALSE(b.SeveralSequencesRemaining());
}

// The result tells none, one and several apart and is not a true count: at the end four blocks, at
// 0, 50, 100 and 150, have their tops at the underside of the 200 long space, and the answer is
// still 2.
TEST(BuildLoadChecks, CountSupportsBelowStopsAtTwo) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(50, 50, 100);
    tConfigInfo& c = m.AddConfig(box);
    tBuildLoad& b = m.MakeBuildLoad();
    const t3DSpace above(200, 200, 100, T3DCoord{0, 0, 100});
    EXPECT_EQ(b.CountSupportsBelow(above), 0);
    m.AddBlock(box, c, T3DCoord{0, 0, 0});
    EXPECT_EQ(b.CountSupportsBelow(above), 1);
    for (double l : {50.0, 100.0, 150.0}) m.AddBlock(box, c, T3DCoord{l, 0, 0});
    EXPECT_EQ(b.CountSupportsBelow(above), 2);
}

// A package is marked when no configuration still to be loaded may stand on it. Marking adds the
// top-only code and lifts the supported weight to kUnlimitedValue. It depends on the targets, the
// stacking rules and the lost spaces, and the blocks below vary these one at a time.
TEST(BuildLoadChecks, MarkUnstackablePackages) {
    // X (100 x 100) carries nothing: straight stacking, and Y's footprint differs. Y (50 x 50)
    // carries its own turned configuration, since two of it are to be loaded.
    struct Model : LoadModel {
        tBoxInfo& X = AddBox(100, 100, 100);
        tConfigInfo& xc = AddConfig(X);
        tBoxInfo& Y = AddBox(50, 50, 50);
        tConfigInfo& yc = AddConfig(Y);
        tConfigInfo& yc2 = AddConfig(Y, 10, 2);
        tBuildLoad& b = MakeBuildLoad();
        tPackageList packages;
        Model() {
            c->settings.straightstackonly = true;
            b.boxTarget = {1, 2};
            packages.AddCopy(*boxfix::MakeBlock(X, xc, 1, 1, 1));
            packages.AddCopy(*boxfix::MakeBlock(Y, yc, 1, 1, 1));
            // The preset of 100 shows whether a package was touched: a marked one ends at
            // kUnlimitedValue, an unmarked one keeps 100.
            for (auto& p : packages) p->supportedWeight = 100;
        }
    };
    {
        Model m;
        m.b.MarkUnstackablePackages(m.packages.Items());
        EXPECT_EQ(m.packages[0]->bottomTopOnly, kTopOnlyBit);
        EXPECT_DOUBLE_EQ(m.packages[0]->supportedWeight, kUnlimitedValue);
        EXPECT_EQ(m.packages[1]->bottomTopOnly, 0);
        EXPECT_DOUBLE_EQ(m.packages[1]->supportedWeight, 100);
    }
    {
        Model m;  // bottom-only and carrying nothing: both codes
        m.xc.bottomTopOnly = kBottomOnlyBit;
        m.b.MarkUnstackablePackages(m.packages.Items());
        EXPECT_EQ(m.packages[0]->bottomTopOnly, 3);
    }
    {
        // With a target of zero for Y only one box type is left, and then nothing is marked,
        // although straight stacking is still in force.
        Model m;  // one box type to load
        m.b.boxTarget = {1, 0};
        m.b.MarkUnstackablePackages(m.packages.Items());
        EXPECT_EQ(m.packages[0]->bottomTopOnly, 0);
    }
    {
        // Without the straight stacking rule the differing footprint no longer keeps Y off X, so X
        // stays unmarked.
        Model m;  // no stacking rule in force
        m.c->settings.straightstackonly = false;
        m.b.MarkUnstackablePackages(m.packages.Items());
        EXPECT_EQ(m.packages[0]->bottomTopOnly, 0);
    }
    {
        Model m;  // lost spaces
        // A single lost space, however small, turns the marking off for X, which the same model
        // marks without it.
        m.c->lostSpaces.emplace_back(T3DDim{10, 10, 10}, T3DCoord{});
        m.b.MarkUnstackablePackages(m.packages.Items());
        EXPECT_EQ(m.packages[0]->bottomTopOnly, 0);
    }
    {
        // Y was spared only because a second Y could stand on it. With a target of one there is no
        // second unit, and X does not fit its footprint either.
        Model m;  // one Y to load: Y no longer carries itself
        m.b.boxTarget = {1, 1};
        m.b.MarkUnstackablePackages(m.packages.Items());
        EXPECT_EQ(m.packages[1]->bottomTopOnly, kTopOnlyBit);
    }
    {
        // Packages of carried and uncarried configurations mixed: only the uncarried ones are
        // marked, each with its own configuration's code.
        Model m;
        m.packages.AddCopy(*boxfix::MakeBlock(m.Y, m.yc2, 1, 1, 1));
        m.packages.AddCopy(*boxfix::MakeBlock(m.X, m.xc, 2, 1, 1));
        // Set again because the two packages just added did not get the preset in the model's
        // constructor.
        for (auto& p : m.packages) p->supportedWeight = 100;
        m.b.MarkUnstackablePackages(m.packages.Items());
        // The order is X, Y, turned Y, X. The last X is two units deep and is marked like the
        // single one, so the configuration decides and not the size of the package.
        const int want[] = {kTopOnlyBit, 0, 0, kTopOnlyBit};
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(m.packages[i]->bottomTopOnly, want[i]) << i;
            EXPECT_DOUBLE_EQ(m.packages[i]->supportedWeight, want[i] != 0 ? kUnlimitedValue : 100) << i;
        }
        Model n;  // one Y to load: every configuration is uncarried; the bottom-only one gets both codes
        n.xc.bottomTopOnly = kBottomOnlyBit;
        n.b.boxTarget = {1, 1};
        n.packages.AddCopy(*boxfix::MakeBlock(n.Y, n.yc2, 1, 1, 1));
        n.packages.AddCopy(*boxfix::MakeBlock(n.X, n.xc, 2, 1, 1));
        n.b.MarkUnstackablePackages(n.packages);
        const int all[] = {3, kTopOnlyBit, kTopOnlyBit, 3};
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(n.packages[i]->bottomTopOnly, all[i]) << i;
    }
}

TEST(BuildLoadPieces, ZoneCentreOfGravity) {
    LoadModel m;
    m.c->settings.unitlengthmargin = 2;
    tBoxInfo& box = m.AddBox(100, 100, 100);
    tConfigInfo& c = m.AddConfig(box, 10);
    tBuildLoad& b = m.MakeBuildLoad();
    // A value left from before, to show that a zone without weight resets the result to 0 instead
    // of keeping it or dividing by zero.
    b.zoneCogLength = 7;
    b.ComputeZoneCogLength();
    EXPECT_EQ(b.zoneCogLength, 0);  // nothing weighs in the zone
    m.AddBlock(box, c, T3DCoord{0, 0, 0});
    m.AddBlock(box, c, T3DCoord{200, 0, 0});
    // This block belongs to another zone and must not count; its centre at 650 would pull the
    // result far to the front.
    m.AddBlock(box, c, T3DCoord{600, 0, 0}).zoneIndex = 1;
    b.zoneWeight = 20;
    b.ComputeZoneCogLength();
    // The two blocks of the zone have their centres at 50 and 250, which gives 3000 / 20 = 150.
    // Half the unit length margin of 2 is then taken off, leaving 149.
    EXPECT_DOUBLE_EQ(b.zoneCogLength, (50 * 10 + 250 * 10) / 20.0 - 1);
}

TEST(BuildLoadPieces, MoveBlockWithFootprint) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 100, 100);
    tConfigInfo& c = m.AddConfig(box);
    tBuildLoad& b = m.MakeBuildLoad();
    tBlockInfo& blk = m.AddBlock(box, c, T3DCoord{100, 0, 0});
    b.AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 100, 100, 100);
    tOverlapInfo& p = b.AddFootprintPiece(T3DCoord{100, 0, 0}, 0, kNotRound, 100, 100, 100);
    // The 25 is a distance and not a target. The piece at the block's place must move along with
    // its support region, from 100..200 to 125..225, while the piece at 0 stays.
    b.MoveBlockWithFootprint(blk, diBackFront, 25);
    EXPECT_DOUBLE_EQ(blk.back(), 125);
    EXPECT_DOUBLE_EQ(p.back(), 125);
    EXPECT_DOUBLE_EQ(p.supportRect.back, 125);
    EXPECT_DOUBLE_EQ(p.supportRect.front, 225);
    EXPECT_DOUBLE_EQ(b.footprintPieces[0]->back(), 0);
}

TEST(BuildLoadPieces, MergeInHeightRunsInLayerModeAndRestoresIt) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 100, 50);
    tConfigInfo& c = m.AddConfig(box);
    tBuildLoad& b = m.MakeBuildLoad();
    m.AddBlock(box, c, T3DCoord{0, 0, 0});
    m.AddBlock(box, c, T3DCoord{0, 0, 50});
    m.c->pallet.loadinlayers = true;
    b.layerMode = true;
    b.MergeInHeight();
    EXPECT_EQ(b.blocks.Count(), 1);
    EXPECT_EQ(b.blocks[0]->numhigh, 2);
    // This is the index of the last block while there were still two. After the merge only index 0
    // exists, so the saved value no longer points into the list.
    EXPECT_EQ(b.savedLastBlock, 1);  // recorded by the split before the merge
    EXPECT_TRUE(m.c->pallet.loadinlayers);
    EXPECT_TRUE(b.layerMode);
}

TEST(BuildLoadPieces, MergeInLengthAndWidthKeepsToHalfTheContainer) {
    LoadModel m;  // 1000 long: blocks grow to 550 at most
    tBoxInfo& box = m.AddBox(200, 100, 50);
    tConfigInfo& c = m.AddConfig(box);
    tBuildLoad& b = m.MakeBuildLoad();
    for (double l : {0.0, 200.0, 400.0}) m.AddBlock(box, c, T3DCoord{l, 0, 0});
    b.MergeInLengthAndWidth();
    ASSERT_EQ(b.blocks.Count(), 2);
    // Two units make 400 and fit under 550, three would make 600, so one block has to stay apart.
    // Which two are joined is left open; the test asks only that no unit is lost.
    EXPECT_EQ(b.blocks[0]->numdeep + b.blocks[1]->numdeep, 3);
    EXPECT_LE(std::max(b.blocks[0]->length, b.blocks[1]->length), 550);
}

// The foot area of a full top is the whole 100 x 80 = 8000, although the foot rectangle is
// shortened by the spacings to 98 x 79. Perimeter and corner tops count a quarter of it, 2000, and
// length bars half, 4000. A tapered top is drawn in by (100 - 80) / 2 = 10 and (80 - 60) / 2 = 10
// on each side, giving 80 x 60. An outline piece counts as full whatever its top.
TEST(BuildLoadPieces, SetupFootprintPiece) {
    struct Case {
        const char* name;
        uint8_t topType;
        bool outline;
        double footArea;
        tPieceRect foot;
    };
    // A 100 x 80 unit at (0, 0, 0); spacings 2 along the length and 1 across.
    const Case cases[] = {
        {"full top", ttFull, false, 8000, {0, 98, 0, 79}},
        {"tapered: drawn in, spacings gone", ttTapered, false, 80 * 60, {10, 90, 10, 70}},
        {"perimeter", ttPerimeter, false, 2000, {0, 98, 0, 79}},
        {"corners", ttCorners, false, 2000, {0, 98, 0, 79}},
        {"length bars", ttLengthBars, false, 4000, {0, 98, 0, 79}},
        {"structured top of an outline piece", ttWidthBars, true, 8000, {0, 98, 0, 79}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoadModel m;
        m.c->settings.unitlengthmargin = 2;
        m.c->settings.unitwidthmargin = 1;
        tBoxInfo& box = m.AddBox(100, 80, 50);
        box.topType = k.topType;
        // Set for every case, but only the tapered top may follow these sizes; the others must
        // ignore them.
        box.topLength = 80;
        box.topWidth = 60;
        tConfigInfo& c = m.AddConfig(box);
        tBuildLoad& b = m.MakeBuildLoad();
        tOverlapInfo& p = b.AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 100, 80, 50);
        // AddFootprintPiece is given no configuration, so the link is made here, before the setup
        // that depends on the kind of top.
        p.config = &c;
        p.outline = k.outline;
        b.SetupFootprintPiece(p, false, false);
        EXPECT_DOUBLE_EQ(p.footArea, k.footArea);
        EXPECT_DOUBLE_EQ(p.footRect.back, k.foot.back);
        EXPECT_DOUBLE_EQ(p.footRect.front, k.foot.front);
        EXPECT_DOUBLE_EQ(p.footRect.left, k.foot.left);
        EXPECT_DOUBLE_EQ(p.footRect.right, k.foot.right);
        // The support region is clipped to a tapered top and otherwise the piece's own.
        EXPECT_DOUBLE_EQ(p.supportRect.back, k.topType == ttTapered ? 10 : 0);
        // The spacing is not taken off the support region: it ends at 80 where the foot ends at
        // 79.
        EXPECT_DOUBLE_EQ(p.supportRect.right, k.topType == ttTapered ? 70 : 80);
    }
}

TEST(BuildLoadPieces, SetupFootprintPieceOnARaisedFloorEdge) {
    LoadModel m;
    // The floor rises to 20 from length 100 on.
    for (double l : {0.0, 99.99})
        for (double w : {0.0, 240.0}) m.c->floorPoints.emplace_back(T3DCoord{l, w, 0});
    // The floor points at 99.99 and 100 lie so close together that the rise is practically an
    // upright step, with its edge exactly at the back of the piece added below.
    for (double l : {100.0, 1000.0})
        for (double w : {0.0, 240.0}) m.c->floorPoints.emplace_back(T3DCoord{l, w, 20});
    m.c->floorVaries = true;
    tBuildLoad& b = m.MakeBuildLoad();
    b.space.SetFromContainer(*m.c, false);
    tOverlapInfo& p = b.AddFootprintPiece(T3DCoord{100, 0, 20}, 0, kNotRound, 100, 80, 50);
    p.supportRect = tPieceRect{150, 200, 0, 80};  // as if carried from 150 on
    b.SetupFootprintPiece(p, false, false);
    EXPECT_DOUBLE_EQ(p.supportRect.back, 100);  // carried by the step from its back edge on
    m.c->uniformRaisedFloor = true;
    // The first setup moved the edge to 100, so it is put back to 150 before the second one. With
    // a uniformly raised floor there is no step to carry the piece, and the edge must stay where
    // it is.
    p.supportRect.back = 150;
    b.SetupFootprintPiece(p, false, false);
    EXPECT_DOUBLE_EQ(p.supportRect.back, 150);
}

}  // namespace
}  // namespace trv::cle::test
