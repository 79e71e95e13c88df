// Repairs, wall moves, pushes, turns and mirrors of the pallet engine's zone load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "mpe/zone_load.hpp"
#include "mpe_fixture.hpp"

namespace trv::mpe::test {
namespace {

// A zone load over a 1200 x 800 pallet floor with one or more box types of 100 x 100 x 100 units
// (unless told otherwise) and targets of 20 units each.
struct ZoneModel : MpeModel {
    tZoneLoad* z = nullptr;
    std::vector<tConfigInfo*> cfg;

    explicit ZoneModel(int32_t boxTypes = 1, double L = 1200, double W = 800, double H = 1000,
                       const BuildOptions& o = BuildOptions())
        : MpeModel(L, W, H) {
        for (int32_t i = 0; i < boxTypes; ++i) {
            tBoxInfo& b = AddBox(100, 100, 100);
            b.remaining = 20;
            b.maxPerContainer = 100;
            cfg.push_back(&AddConfig(b));
        }
        bd.boxTypeCount = boxTypes;
        z = &MakeAs<tZoneLoad>(o);
        for (int32_t i = 0; i < boxTypes; ++i) z->TargetCount[i] = z->Remaining[i] = 20;
    }

    tBoxInfo& Box(int32_t i) { return *bd.boxes[static_cast<std::size_t>(i)]; }

    // A block of box type i as the construction leaves it: totals, remaining count, zone counters.
    tBlockInfo& Put(int32_t i, const T3DCoord& at, int32_t nl = 1, int32_t nw = 1, int32_t nh = 1, int32_t zone = 0) {
        tBlockInfo& b = AddBlock(Box(i), *cfg[static_cast<std::size_t>(i)], at, nl, nw, nh);
        b.zoneix = zone;
        z->Remaining[static_cast<std::size_t>(i)] -= b.NumBoxes();
        if (zone == z->ZoneIndex) {
            z->ZoneUnits += b.NumBoxes();
            z->ZoneVolume += b.NumUnits() * b.config->volume;
            z->ZoneWeight += b.weight;
        }
        return b;
    }

    // The load's totals, remaining counts and zone units are the sums over its blocks.
    void ExpectTotalsAreSums() const {
        int32_t boxes = 0;
        int32_t zoneUnits = 0;
        double volume = 0;
        double weight = 0;
        std::vector<int32_t> placed(z->TargetCount.size(), 0);
        for (const auto& b : z->blocks) {
            boxes += b->NumBoxes();
            volume += b->NumUnits() * b->config->volume;
            weight += b->weight;
            placed[static_cast<std::size_t>(b->box->index)] += b->NumBoxes();
            if (b->zoneix == z->ZoneIndex) zoneUnits += b->NumBoxes();
        }
        EXPECT_EQ(z->numboxes, boxes);
        EXPECT_NEAR(z->volume, volume, 1e-6);
        EXPECT_NEAR(z->weight, weight, 1e-6);
        EXPECT_EQ(z->ZoneUnits, zoneUnits);
        for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(z->Remaining[i], z->TargetCount[i] - placed[i]);
    }

    int32_t TraceCount(const std::string& text) const {
        int32_t n = 0;
        for (const std::string& s : trace->lines) n += s.find(text) != std::string::npos;
        return n;
    }
};

BuildOptions Traced() {
    BuildOptions o;
    o.DebugTrace = true;
    return o;
}

// ---- partial box types ----

struct PartialCase {
    const char* name;
    bool neverSplit;
    bool blockOnTop;      // a block of a fully loaded second box type stands on box 0's top block
    bool removalSwitch;   // the box data's switch that removes a carrying block all the same
    bool marnovi;
    int32_t maxPerContainer;  // 0: the container count test fails
    int32_t expectBlocks;
    bool expectResult;
    int32_t expectRemovedCount;
    int32_t removedLines;     // "Block removed" trace lines
    int32_t keptLines;        // "Block not removed" trace lines
};

class PartialBoxes : public ::testing::TestWithParam<PartialCase> {};

TEST_P(PartialBoxes, RemovesWhatMayNotBeSplit) {
    const PartialCase& c = GetParam();
    ZoneModel m(2, 1200, 800, 1000, Traced());
    tZoneLoad& z = *m.z;
    m.c->settings.neversplitboxes = c.neverSplit;
    m.bd.finishEachSequence = c.removalSwitch;
    if (c.marnovi) m.fx.options.featureset.Include(ftrMarnovi);
    m.Box(0).maxPerContainer = c.maxPerContainer;
    m.Box(0).workCounterA = 2;
    z.DiffBoxesUsed = 1;
    // Box 0: 6 of 20 placed in two blocks; box 1: all 2 of its target placed.
    z.TargetCount[1] = z.Remaining[1] = 2;
    m.Put(0, T3DCoord{0, 0, 0}, 3, 1, 1);
    m.Put(0, T3DCoord{0, 100, 0}, 3, 1, 1);
    if (c.blockOnTop) m.Put(1, T3DCoord{0, 100, 100}, 2, 1, 1);

    EXPECT_EQ(z.RemovePartialBoxBlocks(true), c.expectResult);
    EXPECT_EQ(z.blocks.Count(), c.expectBlocks);
    // The minimum partial quantity rises to the units placed whatever else happens.
    EXPECT_EQ(m.Box(0).workCounterA, 6);
    EXPECT_EQ(m.Box(0).removedCount, c.expectRemovedCount);
    EXPECT_EQ(m.Box(1).removedCount, 0);
    const std::string tail = " - qty 3 $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$ P0";
    EXPECT_EQ(m.TraceCount("Block removed" + tail), c.removedLines);
    EXPECT_EQ(m.TraceCount("Block not removed" + tail), c.keptLines);
    m.ExpectTotalsAreSums();
}

INSTANTIATE_TEST_SUITE_P(
    ZoneRepairs, PartialBoxes,
    ::testing::Values(
        PartialCase{"SettingOff", false, false, false, false, 100, 2, false, 0, 0, 0},
        PartialCase{"BothBlocksGo", true, false, false, false, 100, 0, true, 1, 2, 0},
        // The carrying block stays, the one beside it goes; the box type of the block on top is
        // loaded in full and never considered.
        PartialCase{"CarryingBlockStays", true, true, false, false, 100, 2, true, 1, 1, 1},
        PartialCase{"SwitchRemovesCarrying", true, true, true, false, 100, 1, true, 1, 2, 0},
        PartialCase{"ContainerCountChanges", true, false, false, false, 0, 2, false, 0, 0, 0},
        PartialCase{"MarnoviIgnoresCount", true, false, false, true, 0, 0, true, 1, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZoneRepairs, PartialRemovalKeepsWholeBoxTypesAndTheOwnMinimumWithSeveralTypes) {
    ZoneModel m(2);
    tZoneLoad& z = *m.z;
    m.c->settings.neversplitboxes = true;
    z.DiffBoxesUsed = 2;
    z.TargetCount[1] = z.Remaining[1] = 1;
    m.Put(0, T3DCoord{0, 0, 0}, 2, 1, 1);
    m.Put(1, T3DCoord{0, 100, 0});  // fully loaded: stays
    EXPECT_TRUE(z.RemovePartialBoxBlocks(false));
    ASSERT_EQ(z.blocks.Count(), 1);
    EXPECT_EQ(z.blocks[0]->box, &m.Box(1));
    // Two box types in the data and in the load: the minimum partial quantity stays.
    EXPECT_EQ(m.Box(0).workCounterA, 0);
    EXPECT_TRUE(m.trace->lines.empty());
    m.ExpectTotalsAreSums();
}

TEST(ZoneRepairs, PartialRemovalUnderLimitingWeightsDropsTheBlocksPieces) {
    ZoneModel m(1);
    tZoneLoad& z = *m.z;
    m.c->settings.neversplitboxes = true;
    m.bd.heavyStackRisk = true;
    m.Put(0, T3DCoord{0, 0, 0}, 2, 1, 1);
    z.AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 200, 100, 100);
    z.AddFootprintPiece(T3DCoord{500, 0, 0}, 0, kNotRound, 100, 100, 100);  // another block's
    EXPECT_TRUE(z.RemovePartialBoxBlocks(false));
    EXPECT_EQ(z.blocks.Count(), 0);
    ASSERT_EQ(z.FootprintPieces.Count(), 1);
    EXPECT_EQ(z.FootprintPieces[0]->back(), 500.0);
}

// ---- removals after a mark and of an underfilled zone ----

struct MarkCase {
    int32_t mark;
    int32_t expectLeft;
};

TEST(ZoneRepairs, RemovalsAfterEitherMark) {
    for (const MarkCase c : {MarkCase{-1, 0}, MarkCase{0, 1}, MarkCase{1, 2}, MarkCase{2, 3}, MarkCase{7, 3}}) {
        for (const bool weightMark : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mark " << c.mark << (weightMark ? " (weight)" : ""));
            ZoneModel m;
            tZoneLoad& z = *m.z;
            for (int k = 0; k < 3; ++k) m.Put(0, T3DCoord{100.0 * k, 0, 0});
            z.RebuildFootprintPieces(false);
            z.RecomputeUsedExtents();
            (weightMark ? z.BlockMark2 : z.BlockMark1) = c.mark;
            if (weightMark)
                z.RemoveBlocksAfterWeightMark();
            else
                z.RemoveBlocksAfterMark();
            EXPECT_EQ(z.blocks.Count(), c.expectLeft);
            EXPECT_EQ(z.FootprintPieces.Count(), c.expectLeft);  // the pieces follow the blocks
            EXPECT_NEAR(z.usedlength, 100.0 * c.expectLeft, 1e-9);
            m.ExpectTotalsAreSums();
        }
    }
}

TEST(ZoneRepairs, UnderfilledZoneAndTheRepairAfterABuild) {
    struct Case {
        int32_t minUnits;
        bool fullLayersOnly;
        int32_t expectLeft;
    };
    // Zone 1 (current) holds 3 units in blocks 1..3; block 0 is of zone 0. BlockMark1 = 1.
    // With full layers only, the mark removal leaves the zone one unit; the zone test follows.
    for (const Case c : {Case{3, false, 4}, Case{4, false, 1}, Case{1, true, 2}, Case{2, true, 1}}) {
        SCOPED_TRACE(testing::Message() << "min " << c.minUnits << " full layers " << c.fullLayersOnly);
        ZoneModel m;
        tZoneLoad& z = *m.z;
        z.ZoneIndex = 1;
        m.Put(0, T3DCoord{0, 0, 0}, 1, 1, 1, 0);
        for (int k = 1; k <= 3; ++k) m.Put(0, T3DCoord{100.0 * k, 0, 0}, 1, 1, 1, 1);
        z.LoadSpace.minUnits = c.minUnits;
        z.BlockMark1 = 1;
        m.c->pallet.fulllayersonly = c.fullLayersOnly;
        z.RepairAfterBuild();
        EXPECT_EQ(z.blocks.Count(), c.expectLeft);
        EXPECT_EQ(z.blocks[0]->zoneix, 0);  // the other zone's block stays
        m.ExpectTotalsAreSums();
    }
}

// ---- blocks no wall can reach ----

struct ReachCase {
    const char* name;
    bool strict;
    T3DCoord at;
    bool expectKept;
    T3DCoord expectAt;  // where the kept block stands afterwards
};

class Unreachable : public ::testing::TestWithParam<ReachCase> {};

TEST_P(Unreachable, OneFloorBlockByItsWalls) {
    const ReachCase& c = GetParam();
    ZoneModel m;
    tZoneLoad& z = *m.z;
    m.fx.options.featureset.Include(ftrChimney);
    m.Put(0, c.at);
    z.RebuildFootprintPieces(false);
    z.RemoveUnreachableBlocks(c.strict);
    ASSERT_EQ(z.blocks.Count(), c.expectKept ? 1 : 0);
    if (c.expectKept) {
        EXPECT_FALSE(CoordsDiffer(z.blocks[0]->crd, c.expectAt));
        // The piece stands where the block stands.
        ASSERT_EQ(z.FootprintPieces.Count(), 1);
        EXPECT_FALSE(CoordsDiffer(z.FootprintPieces[0]->crd, c.expectAt));
    } else {
        EXPECT_EQ(z.FootprintPieces.Count(), 0);
    }
    m.ExpectTotalsAreSums();
}

INSTANTIATE_TEST_SUITE_P(
    ZoneRepairs, Unreachable,
    ::testing::Values(
        ReachCase{"StrictFiveFromBack", true, {5, 350, 0}, true, {5, 350, 0}},
        ReachCase{"StrictFiveFromLeft", true, {550, 5, 0}, true, {550, 5, 0}},
        ReachCase{"StrictFiveFromRight", true, {550, 695, 0}, true, {550, 695, 0}},
        ReachCase{"StrictFiveFromFront", true, {1095, 350, 0}, true, {1095, 350, 0}},
        ReachCase{"StrictSixFromEveryWall", true, {6, 6, 0}, false, {}},
        ReachCase{"StrictFloating", true, {0, 0, 50}, false, {}},
        ReachCase{"LeftNearest", false, {400, 300, 0}, true, {400, 0, 0}},
        ReachCase{"RightNearest", false, {700, 400, 0}, true, {700, 700, 0}},
        ReachCase{"BackNearest", false, {200, 250, 0}, true, {0, 250, 0}},
        ReachCase{"FrontNearest", false, {850, 300, 0}, true, {1100, 300, 0}},
        ReachCase{"Flush", false, {0, 350, 0}, true, {0, 350, 0}},
        ReachCase{"CentredStaysThenGoes", false, {550, 350, 0}, false, {}},
        ReachCase{"LooseFloating", false, {0, 0, 50}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZoneRepairs, UnreachableNeedsTheFeature) {
    ZoneModel m;
    m.Put(0, T3DCoord{550, 350, 50});
    m.z->RemoveUnreachableBlocks(true);
    EXPECT_EQ(m.z->blocks.Count(), 1);
}

TEST(ZoneRepairs, UnreachableBehindOtherBlocks) {
    // A block boxed in by a block on each side: no wall within 999 is free of blocks.
    ZoneModel m;
    tZoneLoad& z = *m.z;
    m.fx.options.featureset.Include(ftrChimney);
    m.Put(0, T3DCoord{550, 350, 0});
    m.Put(0, T3DCoord{0, 350, 0});
    m.Put(0, T3DCoord{1100, 350, 0});
    m.Put(0, T3DCoord{550, 0, 0});
    m.Put(0, T3DCoord{550, 700, 0});
    tBlockInfo& boxedIn = m.Block(0);
    EXPECT_TRUE(z.TouchesBackWall(m.Block(1), 0));
    EXPECT_FALSE(z.TouchesBackWall(boxedIn, 999));
    EXPECT_FALSE(z.TouchesFrontWall(boxedIn, 999));
    EXPECT_FALSE(z.TouchesLeftWall(boxedIn, 999));
    EXPECT_FALSE(z.TouchesRightWall(boxedIn, 999));
    z.RemoveUnreachableBlocks(false);
    ASSERT_EQ(z.blocks.Count(), 4);
    for (const auto& b : z.blocks) EXPECT_FALSE(TolEqual(b->back(), 550) && TolEqual(b->left(), 350));
    m.ExpectTotalsAreSums();
}

TEST(ZoneRepairs, CentredBlockFindsNoNearestWall) {
    ZoneModel m;
    tBlockInfo& b = m.Put(0, T3DCoord{550, 350, 0});
    EXPECT_FALSE(m.z->MoveToNearestWall(b));
    EXPECT_FALSE(CoordsDiffer(b.crd, T3DCoord{550, 350, 0}));
}

TEST(ZoneRepairs, BlockLeftOnNothingByAMoveBelowIsRemoved) {
    // A (200 long) moves back from 100 to the wall; B stood on A's far end and reaches the left
    // wall itself, so it is not moved: after the move nothing carries it.
    ZoneModel m(2);
    tZoneLoad& z = *m.z;
    m.fx.options.featureset.Include(ftrChimney);
    m.cfg[0]->length = 200;
    m.cfg[0]->width = 200;
    m.cfg[1]->length = 200;
    m.cfg[1]->width = 400;
    tBlockInfo& a = m.Put(0, T3DCoord{100, 300, 0});
    m.Put(1, T3DCoord{250, 0, 100});
    ASSERT_TRUE(z.StandsOnSomething(m.Block(1)));
    z.RemoveUnreachableBlocks(false);
    ASSERT_EQ(z.blocks.Count(), 1);
    EXPECT_EQ(z.blocks[0], &a);
    EXPECT_FALSE(CoordsDiffer(a.crd, T3DCoord{0, 300, 0}));
    m.ExpectTotalsAreSums();
}

// ---- wall alignments along the length ----

struct AlignCase {
    const char* name;
    int op;  // 0 centre, 1 spread, 2 floor row to the end
    double spaceBack;
    double spaceLength;
    std::vector<double> expectBacks;  // zone blocks in list order
};

class WallAlignments : public ::testing::TestWithParam<AlignCase> {};

TEST_P(WallAlignments, MoveTheCurrentZoneOnly) {
    const AlignCase& c = GetParam();
    ZoneModel m(1, 4000, 800, 1000);
    tZoneLoad& z = *m.z;
    z.LoadSpace.crd.lcoord = c.spaceBack;
    z.LoadSpace.length = c.spaceLength;
    const double b0 = c.spaceBack;
    if (c.op == 2) {
        // Floor row of two 300-long blocks, a block standing on the far one.
        m.cfg[0]->length = 300;
        m.Put(0, T3DCoord{b0, 0, 0});
        m.Put(0, T3DCoord{b0 + 300, 0, 0});
        m.Put(0, T3DCoord{b0 + 300, 0, 100});
    } else {
        m.Put(0, T3DCoord{b0, 0, 0}, 2, 1, 1);  // 200 long, two units
        m.Put(0, T3DCoord{b0 + 200, 0, 0});
    }
    m.Put(0, T3DCoord{3900, 700, 0}, 1, 1, 1, 5);  // another zone's block
    z.RebuildFootprintPieces(false);
    switch (c.op) {
        case 0: z.CenterZoneInLength(); break;
        case 1: z.SpreadZoneInLength(); break;
        default: z.MoveFloorRowToSpaceEnd(); break;
    }
    ASSERT_EQ(z.blocks.Count(), static_cast<int32_t>(c.expectBacks.size()) + 1);
    for (std::size_t i = 0; i < c.expectBacks.size(); ++i)
        EXPECT_NEAR(z.blocks[static_cast<int32_t>(i)]->back(), c.expectBacks[i], 1e-9) << "block " << i;
    EXPECT_EQ(z.blocks.Last()->back(), 3900.0);
    if (c.op != 2) {
        // The piece at each block's corner moved with it.
        for (const auto& b : z.blocks) {
            bool found = false;
            for (const auto& p : z.FootprintPieces) found = found || !CoordsDiffer(p->crd, b->crd);
            EXPECT_TRUE(found) << "block at " << b->back();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ZoneRepairs, WallAlignments,
    ::testing::Values(
        // Three units over 300 in [0, 1200]: centred at [450, 750].
        AlignCase{"CentreFromZero", 0, 0, 1200, {450, 650}},
        // The same in [1000, 2200]: centred in the space, not from 0.
        AlignCase{"CentreBeyondZero", 0, 1000, 1200, {1450, 1650}},
        // Three units spread over [0, 1200]: gaps of 450; the two-unit block grows by one gap.
        AlignCase{"SpreadFromZero", 1, 0, 1200, {0, 1100}},
        AlignCase{"SpreadBeyondZero", 1, 1000, 1200, {1000, 2100}},
        // Row of 600: the far half (middle from 300 on) and what stands on it end at 1200.
        AlignCase{"FloorRowToEnd", 2, 0, 1200, {0, 900, 900}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZoneRepairs, SpreadOfOneUnitDoesNothing) {
    ZoneModel m;
    tZoneLoad& z = *m.z;
    m.Put(0, T3DCoord{300, 0, 0});
    z.SpreadZoneInLength();
    EXPECT_EQ(z.blocks[0]->back(), 300.0);
    EXPECT_EQ(z.blocks[0]->length, 100.0);
}

TEST(ZoneRepairs, SpreadBlockGrowsByItsInnerGaps) {
    ZoneModel m;
    tZoneLoad& z = *m.z;
    m.Put(0, T3DCoord{0, 0, 0}, 2, 1, 1);
    m.Put(0, T3DCoord{200, 0, 0});
    z.SpreadZoneInLength();
    EXPECT_NEAR(z.blocks[0]->length, 650.0, 1e-9);  // 200 + one gap of 450
    EXPECT_NEAR(z.blocks[1]->front(), 1200.0, 1e-9);
}

// ---- push to the container end ----

struct PushCase {
    const char* name;
    bool growLength;
    bool growWidth;
    double drawEnd;  // drawlstart + drawlength (or across the width)
    bool cogLimit;
    double expectShiftL;
    double expectShiftW;
};

class Push : public ::testing::TestWithParam<PushCase> {};

TEST_P(Push, MovesTheZoneToTheEnd) {
    const PushCase& c = GetParam();
    ZoneModel m;
    tZoneLoad& z = *m.z;
    z.ZoneIndex = 1;
    m.Put(0, T3DCoord{0, 0, 0}, 1, 1, 1, 0);
    m.Put(0, T3DCoord{100, 0, 0}, 7, 3, 1, 1);  // zone 1 up to 800 long, 300 wide
    z.RebuildFootprintPieces(false);
    z.RecomputeUsedExtents();
    z.ComputeCentreOfGravity();
    z.LoadSpace.growLength = c.growLength;
    z.LoadSpace.growWidth = c.growWidth;
    z.drawlstart = 0;
    z.drawlength = c.growLength ? c.drawEnd : 0;
    z.drawwstart = 0;
    z.drawwidth = c.growWidth ? c.drawEnd : 0;
    m.c->cogLengthLimited = c.cogLimit && c.growLength;
    m.c->cogWidthLimited = c.cogLimit && c.growWidth;
    const double cogl = z.cogl;
    struct At {
        double back, left, supportBack, supportLeft, footBack, footLeft;
    };
    std::vector<At> before;
    for (const auto& p : z.FootprintPieces)
        before.push_back(At{p->back(), p->left(), p->supportRect.back, p->supportRect.left, p->footRect.back,
                            p->footRect.left});
    ASSERT_FALSE(before.empty());
    for (int pass = 0; pass < 2; ++pass) {  // a second push finds nothing to move
        z.PushZoneToContainerEnd();
        EXPECT_NEAR(m.Block(1).back(), 100 + c.expectShiftL, 1e-9);
        EXPECT_NEAR(m.Block(1).left(), c.expectShiftW, 1e-9);
        EXPECT_EQ(m.Block(0).back(), 0.0);
        for (int32_t i = 0; i < z.FootprintPieces.Count(); ++i) {
            const tOverlapInfo& p = *z.FootprintPieces[i];
            const At& a = before[static_cast<std::size_t>(i)];
            const double dl = p.zoneIndex == 1 ? c.expectShiftL : 0;
            const double dw = p.zoneIndex == 1 ? c.expectShiftW : 0;
            EXPECT_NEAR(p.back(), a.back + dl, 1e-9);
            EXPECT_NEAR(p.left(), a.left + dw, 1e-9);
            EXPECT_NEAR(p.supportRect.back, a.supportBack + dl, 1e-9);
            EXPECT_NEAR(p.supportRect.left, a.supportLeft + dw, 1e-9);
            EXPECT_NEAR(p.footRect.back, a.footBack + dl, 1e-9);
            EXPECT_NEAR(p.footRect.left, a.footLeft + dw, 1e-9);
        }
    }
    if (c.expectShiftL > 0) {
        EXPECT_GT(z.cogl, cogl);
    }
    EXPECT_NEAR(z.usedlength, std::max(100.0, 800 + c.expectShiftL), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(ZoneRepairs, Push,
                         ::testing::Values(PushCase{"Length", true, false, 1200, false, 400, 0},
                                           PushCase{"Width", false, true, 800, false, 0, 500},
                                           PushCase{"DrawnShort", true, false, 1100, false, 0, 0},
                                           PushCase{"CogLimited", true, false, 1200, true, 0, 0},
                                           PushCase{"NoGrowth", false, false, 1200, false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- turns and mirrors ----

struct Snapshot {
    std::vector<double> v;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const tZoneLoad& z) {
    Snapshot s;
    auto& v = s.v;
    for (const auto& b : z.blocks)
        v.insert(v.end(), {b->crd.lcoord, b->crd.wcoord, b->crd.hcoord, b->length, b->width, double(b->numl),
                           double(b->numw)});
    for (const auto& p : z.FootprintPieces) {
        v.insert(v.end(), {p->crd.lcoord, p->crd.wcoord, p->length, p->width, double(p->unitsAlongL),
                           double(p->unitsAcrossW), p->supportRect.back, p->supportRect.front, p->supportRect.left,
                           p->supportRect.right, p->footRect.back, p->footRect.front, p->footRect.left,
                           p->footRect.right, double(p->openBack), double(p->openFront), double(p->openLeft),
                           double(p->openRight)});
    }
    // Not the used extents: they are turned as the box from 0 to them, which a turn moves to the far side.
    v.insert(v.end(), {z.cogl, z.cogw, z.LoadSpace.crd.lcoord, z.LoadSpace.crd.wcoord,
                       z.LoadSpace.length, z.LoadSpace.width, double(z.LoadSpace.growLength),
                       double(z.LoadSpace.growWidth)});
    return s;
}

// An L-shaped load of two blocks on a 1200 x 800 floor with pieces whose rectangles and side flags
// differ on every side.
ZoneModel& TurnModel(ZoneModel& m) {
    tZoneLoad& z = *m.z;
    m.Put(0, T3DCoord{0, 0, 0}, 3, 2, 1);
    m.Put(0, T3DCoord{300, 500, 0}, 1, 3, 2);
    z.RebuildFootprintPieces(false);
    z.RecomputeUsedExtents();
    z.ComputeCentreOfGravity();
    tOverlapInfo& p = *z.FootprintPieces[0];
    p.supportRect = tPieceRect{10, 290, 20, 180};
    p.footRect = tPieceRect{0, 280, 0, 190};
    p.unitsAlongL = 3;
    p.unitsAcrossW = 2;
    p.openBack = true;
    p.openFront = false;
    p.openLeft = false;
    p.openRight = true;
    z.LoadSpace.length = 1000;
    z.LoadSpace.growLength = true;
    return m;
}

TEST(ZoneTurns, FourQuarterTurnsAndTwoMirrorsGiveTheLoadBack) {
    ZoneModel m;
    tZoneLoad& z = *TurnModel(m).z;
    const Snapshot start = Take(z);
    z.SwapLengthWidth(false);
    // A quarter turn across the width 800: the right side comes to the back.
    EXPECT_EQ(m.Block(1).back(), 800.0 - (500 + 300));
    EXPECT_EQ(m.Block(1).left(), 300.0);
    EXPECT_EQ(m.Block(1).numl, 3);
    const tOverlapInfo& p = *z.FootprintPieces[0];
    // Back <- left, left <- front, front <- right, right <- back.
    EXPECT_FALSE(p.openBack);
    EXPECT_FALSE(p.openLeft);
    EXPECT_TRUE(p.openFront);
    EXPECT_TRUE(p.openRight);
    EXPECT_EQ(p.unitsAlongL, 2);
    // Both rectangles of the piece and the centre of gravity turn with the load.
    EXPECT_EQ(p.supportRect.back, 800.0 - 180);
    EXPECT_EQ(p.supportRect.right, 290.0);
    EXPECT_EQ(p.footRect.back, 800.0 - 190);
    EXPECT_EQ(p.footRect.front, 800.0);
    EXPECT_EQ(p.footRect.right, 280.0);
    EXPECT_EQ(z.cogl, 800.0 - 375);
    EXPECT_EQ(z.cogw, 250.0);
    EXPECT_TRUE(z.LoadSpace.growWidth);
    EXPECT_FALSE(z.LoadSpace.growLength);
    z.SwapLengthWidth(false);
    // A half turn: new back = W - old front, new left = W - old right.
    EXPECT_EQ(m.Block(0).back(), 800.0 - 300);
    EXPECT_EQ(m.Block(0).left(), 800.0 - 200);
    EXPECT_EQ(p.supportRect.back, 800.0 - 290);
    z.SwapLengthWidth(false);
    z.SwapLengthWidth(false);
    EXPECT_EQ(Take(z), start);

    for (const bool inWidth : {false, true}) {
        z.MirrorLoad(inWidth);
        EXPECT_FALSE(Take(z) == start);
        z.MirrorLoad(inWidth);
        EXPECT_EQ(Take(z), start) << (inWidth ? "width" : "length");
    }
}

TEST(ZoneTurns, MirrorUsesTheContainerExtentForEverything) {
    ZoneModel m;
    tZoneLoad& z = *TurnModel(m).z;
    z.MirrorLoad(false);
    EXPECT_EQ(m.Block(0).back(), 1200.0 - 300);
    const tOverlapInfo& p = *z.FootprintPieces[0];
    EXPECT_EQ(p.supportRect.back, 1200.0 - 290);
    EXPECT_EQ(p.footRect.front, 1200.0 - 0);
    EXPECT_FALSE(p.openBack);
    EXPECT_TRUE(p.openFront);
    EXPECT_EQ(z.usedlength, 1200.0);
    EXPECT_EQ(z.LoadSpace.back(), 200.0);
    z.MirrorLoad(true);
    EXPECT_EQ(m.Block(1).left(), 800.0 - 800);
    EXPECT_TRUE(p.openLeft);
    EXPECT_FALSE(p.openRight);
    EXPECT_EQ(z.usedwidth, 800.0);
}

TEST(ZoneTurns, KeepSpaceTurnsOnlyTheGrowthFlags) {
    ZoneModel m;
    tZoneLoad& z = *TurnModel(m).z;
    z.SwapLengthWidth(true);
    EXPECT_EQ(z.LoadSpace.length, 1000.0);
    EXPECT_EQ(z.LoadSpace.back(), 0.0);
    EXPECT_TRUE(z.LoadSpace.growWidth);
}

}  // namespace
}  // namespace trv::mpe::test
