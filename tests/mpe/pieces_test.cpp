// Footprint pieces of the pallet engine's load: lean tests and piece look-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "mpe_fixture.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

// One block 40 x 40 x 50 at (0, 0, 0); a 20 x 20 x 30 space whose back-left corner is varied.
struct LeanCase {
    const char* name;
    T3DCoord spaceAt;
    double tolerance;  // the height tolerance at the top
    bool behind;
    bool left;
};

TEST(LeanOnNeighbour, BlockBehindOrLeft) {
    const LeanCase cases[] = {
        {"touching behind", {40, 10, 0}, 0, true, false},
        {"touching left", {10, 40, 0}, 0, false, true},
        {"gap within tolerance behind", {43, 10, 0}, 5, true, false},
        {"gap beyond tolerance", {46, 10, 0}, 5, false, false},
        {"not overlapping across", {40, 45, 0}, 0, false, false},
        {"block not above the space bottom by the tolerance", {40, 10, 46}, 5, false, false},
        {"block above the space bottom by more", {40, 10, 44}, 5, true, false},
        {"space at the container back never leans", {0, 40, 0}, 0, false, true},
        {"block front beyond the space back", {35, 10, 0}, 0, false, false},
    };
    for (const LeanCase& c : cases) {
        SCOPED_TRACE(c.name);
        MpeModel m;
        tBoxInfo& b = m.AddBox(40, 40, 50);
        tConfigInfo& cfg = m.AddConfig(b);
        tBuildLoad& load = m.Make();
        m.c->settings.maxsupportheightdiffattop = c.tolerance;
        m.AddBlock(b, cfg, T3DCoord{0, 0, 0});
        const t3DSpace space(20, 20, 30, c.spaceAt);
        EXPECT_EQ(load.HasBlockBehindToLean(space), c.behind);
        EXPECT_EQ(load.HasBlockLeftToLean(space), c.left);
    }
}

TEST(LeanOnNeighbour, BlockEntirelyAboveTheSpaceDoesNotCount) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(40, 40, 50);
    tConfigInfo& cfg = m.AddConfig(b);
    tBuildLoad& load = m.Make();
    m.AddBlock(b, cfg, T3DCoord{0, 0, 30});
    EXPECT_FALSE(load.HasBlockBehindToLean(t3DSpace(20, 20, 30, T3DCoord{40, 10, 0})));
    EXPECT_TRUE(load.HasBlockBehindToLean(t3DSpace(20, 20, 31, T3DCoord{40, 10, 0})));
}

TEST(LeanOnNeighbour, RobotFeaturesEachEnableIt) {
    for (TFeature f : {ftrKettrival, ftrMarnovi, ftrDRoK}) {
        MpeModel m;
        tBuildLoad& load = m.Make();
        EXPECT_FALSE(load.RobotSupportFeatures());
        m.fx.options.featureset.Include(f);
        EXPECT_TRUE(load.RobotSupportFeatures());
    }
}

TEST(FootprintPieceIndex, FindsPiecesInCreationOrder) {
    MpeModel m;
    tBuildLoad& load = m.Make();
    tOverlapInfo* a = load.AddFootprintPiece(T3DCoord{}, 0, kNotRound, 10, 10, 10);
    tOverlapInfo* b = load.AddFootprintPiece(T3DCoord{10, 0, 0}, 0, kNotRound, 10, 10, 10);
    EXPECT_EQ(load.PieceIndex(a), 0);
    EXPECT_EQ(load.PieceIndex(b), 1);
    EXPECT_EQ(load.PieceIndex(&load.ScratchOverlap), -1);
}

// A piece 40 x 40 x 10 placed at (20, 0, h) over a 40 x 40 x 50 piece at the origin; the support
// rectangle it gets from what lies below.
struct SupportCase {
    const char* name;
    double pieceBottom;
    double minSupportFactor;  // the settings' copy; the container's saved factor is set the other way
    int blockerStack;  // -1: no top-only piece of height 50 at (40, 0, 0); else its stack id
    tPieceRect expect;
};

TEST(PieceBounds, SupportRectangleFromPiecesBelow) {
    const SupportCase cases[] = {
        {"rests on the lower piece's top", 50, 0, -1, {20, 40, 0, 40}},
        {"floor level keeps its own extents", 0, 0, -1, {20, 60, 0, 40}},
        {"strict support factor takes the whole piece", 50, 0.98, -1, {20, 60, 0, 40}},
        {"top below the bottom by more than the tolerance: none", 51, 0, -1, {60, 20, 40, 0}},
        {"top-only piece of another stack ends the search", 50, 0, 1, {60, 20, 40, 0}},
        {"top-only piece of the same stack carries too", 50, 0, 0, {20, 60, 0, 40}},
    };
    for (const SupportCase& c : cases) {
        SCOPED_TRACE(c.name);
        MpeModel m;
        tBuildLoad& load = m.Make();
        // The settings' copy decides (the thread variants lower it), not the saved factor.
        m.c->settings.minsupportrequired = c.minSupportFactor;
        m.c->minSupportFactor = c.minSupportFactor >= 0.98 ? 0.5 : 0.99;
        load.AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 40, 40, 50);
        if (c.blockerStack >= 0) {
            tOverlapInfo* q = load.AddFootprintPiece(T3DCoord{40, 0, 0}, 0, kNotRound, 40, 40, 50);
            q->stackIdOnly = true;
            q->stackid = c.blockerStack;
        }
        tOverlapInfo* p = load.AddFootprintPiece(T3DCoord{20, 0, c.pieceBottom}, 0, kNotRound, 40, 40, 10);
        load.SetPieceBounds(*p, true, true);
        EXPECT_DOUBLE_EQ(p->supportRect.back, c.expect.back);
        EXPECT_DOUBLE_EQ(p->supportRect.front, c.expect.front);
        EXPECT_DOUBLE_EQ(p->supportRect.left, c.expect.left);
        EXPECT_DOUBLE_EQ(p->supportRect.right, c.expect.right);
    }
}

TEST(PieceBounds, OnlyTheAskedDirectionsGrow) {
    MpeModel m;
    tBuildLoad& load = m.Make();
    load.AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 40, 40, 50);
    tOverlapInfo* p = load.AddFootprintPiece(T3DCoord{20, 0, 50}, 0, kNotRound, 40, 40, 10);
    load.SetPieceBounds(*p, true, false);
    EXPECT_DOUBLE_EQ(p->supportRect.back, 20);
    EXPECT_DOUBLE_EQ(p->supportRect.front, 40);
    // Across the width the piece keeps what it had.
    EXPECT_DOUBLE_EQ(p->supportRect.left, 0);
    EXPECT_DOUBLE_EQ(p->supportRect.right, 40);
}

TEST(PieceBounds, LeaningOnABlockBehindKeepsTheBack) {
    // The piece starts at 20 against a tall block; below it a piece carries from 30 to 60 only.
    for (bool robot : {false, true}) {
        SCOPED_TRACE(robot);
        MpeModel m;
        tBoxInfo& b = m.AddBox(20, 40, 80);
        tConfigInfo& cfg = m.AddConfig(b);
        tBuildLoad& load = m.Make();
        if (robot) m.fx.options.featureset.Include(ftrKettrival);
        m.AddBlock(b, cfg, T3DCoord{0, 0, 0});
        load.AddFootprintPiece(T3DCoord{30, 0, 0}, 0, kNotRound, 30, 40, 50);
        tOverlapInfo* p = load.AddFootprintPiece(T3DCoord{20, 0, 50}, 0, kNotRound, 60, 40, 10);
        load.SetPieceBounds(*p, true, false);
        EXPECT_DOUBLE_EQ(p->supportRect.back, robot ? 20 : 30);
        EXPECT_DOUBLE_EQ(p->supportRect.front, 60);
    }
}

// A 40 x 40 unit at the origin with the top type; tapered tops are 30 x 20.
struct TopCase {
    TTopType type;
    tPieceRect surface;
    double area;
};

TEST(PieceBounds, SurfaceAndAreaByTopType) {
    const TopCase cases[] = {
        {ttFull, {0, 40, 0, 40}, 1600},
        {ttTapered, {5, 35, 10, 30}, 600},
        {ttPerimeter, {0, 40, 0, 40}, 400},
        {ttCorners, {0, 40, 0, 40}, 400},
        {ttLengthBars, {0, 40, 0, 40}, 800},
        {ttWidthBars, {0, 40, 0, 40}, 800},
    };
    for (const TopCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        MpeModel m;
        tBoxInfo& b = m.AddBox(40, 40, 50);
        b.topType = c.type;
        b.topLength = 30;
        b.topWidth = 20;
        tConfigInfo& cfg = m.AddConfig(b);
        tBuildLoad& load = m.Make();
        tOverlapInfo* p = load.AddFootprintPiece(T3DCoord{}, 0, kNotRound, 40, 40, 50);
        p->config = &cfg;
        load.SetPieceBounds(*p, true, true);
        EXPECT_DOUBLE_EQ(p->footRect.back, c.surface.back);
        EXPECT_DOUBLE_EQ(p->footRect.front, c.surface.front);
        EXPECT_DOUBLE_EQ(p->footRect.left, c.surface.left);
        EXPECT_DOUBLE_EQ(p->footRect.right, c.surface.right);
        EXPECT_DOUBLE_EQ(p->footArea, c.area);
        // At floor level the support is the piece, cut to a tapered top.
        EXPECT_DOUBLE_EQ(p->supportRect.back, c.surface.back);
        EXPECT_DOUBLE_EQ(p->supportRect.right, c.surface.right);
        // The whole of a structured top bears nothing itself.
        p->outline = true;
        p->footArea = 1;
        load.SetPieceBounds(*p, true, true);
        EXPECT_DOUBLE_EQ(p->footArea, 1);
    }
}

// A 20 x 20 x 10 piece over two blocks at the origin (tops 30 and 50, the second set aside in
// x), dropped to the highest top below it.
struct SettleCase {
    const char* name;
    double pieceBottom;
    bool layered;
    bool rollsPending;
    double expectBottom;
};

TEST(SettlePieces, DropsOntoTheHighestBlockBelow) {
    const SettleCase cases[] = {
        {"from above onto the higher top", 80, false, false, 50},
        {"only tops under the piece count", 40, false, false, 30},
        {"layered loads keep it", 80, true, false, 80},
        {"rolls pending keep it", 80, false, true, 80},
    };
    for (const SettleCase& c : cases) {
        SCOPED_TRACE(c.name);
        MpeModel m;
        tBoxInfo& b = m.AddBox(40, 40, 30);
        tConfigInfo& cfg = m.AddConfig(b);
        tBuildLoad& load = m.Make();
        load.layered = c.layered;
        load.RollsPending = c.rollsPending ? 1 : 0;
        m.AddBlock(b, cfg, T3DCoord{0, 0, 0});
        tBlockInfo& high = m.AddBlock(b, cfg, T3DCoord{0, 40, 0});
        high.toph = 50;
        high.SetDims(40, 40, 50);
        // Beside both blocks: never counts.
        tBlockInfo& aside = m.AddBlock(b, cfg, T3DCoord{60, 0, 0});
        aside.toph = 70;
        tOverlapInfo* p = load.AddFootprintPiece(T3DCoord{10, 30, c.pieceBottom}, 0, kNotRound, 20, 20, 10);
        load.SettlePiece(*p);
        EXPECT_DOUBLE_EQ(p->crd.hcoord, c.expectBottom);
        EXPECT_DOUBLE_EQ(p->pieceTop, c.expectBottom + 10);
    }
}

TEST(PieceBounds, SurfaceKeepsTheUnitSpacingAtFrontAndRight) {
    for (TTopType type : {ttFull, ttTapered}) {
        SCOPED_TRACE(static_cast<int>(type));
        MpeModel m;
        tBoxInfo& b = m.AddBox(40, 40, 50);
        b.topType = type;
        b.topLength = 30;
        b.topWidth = 20;
        tConfigInfo& cfg = m.AddConfig(b);
        tBuildLoad& load = m.Make();
        m.c->settings.unitlengthmargin = 2;
        m.c->settings.unitwidthmargin = 3;
        tOverlapInfo* p = load.AddFootprintPiece(T3DCoord{}, 0, kNotRound, 40, 40, 50);
        p->config = &cfg;
        load.SetPieceBounds(*p, true, true);
        const tPieceRect expect = type == ttFull ? tPieceRect{0, 38, 0, 37} : tPieceRect{5, 33, 10, 27};
        EXPECT_DOUBLE_EQ(p->footRect.back, expect.back);
        EXPECT_DOUBLE_EQ(p->footRect.front, expect.front);
        EXPECT_DOUBLE_EQ(p->footRect.left, expect.left);
        EXPECT_DOUBLE_EQ(p->footRect.right, expect.right);
    }
}

// One part of a structured top as made: place and size, and the outer sides ("B", "F", "L", "R")
// that lose their open flag.
struct PartExpect {
    double l, w, length, width;
    const char* closed;
};

struct TopPiecesCase {
    const char* name;
    TTopType boxTop;
    uint8_t orientation;
    int parts;
    PartExpect expect[4];
};

bool OpenSide(const tOverlapInfo& p, char side) {
    switch (side) {
        case 'B': return p.openBack;
        case 'F': return p.openFront;
        case 'L': return p.openLeft;
        default: return p.openRight;
    }
}

// A unit 40 long and 60 wide as placed, bars 5 thick along the length's sides (8 in orientation
// 2) and 8 thick across it (5 in orientation 2), capacity 400.
TEST(FootprintPieceMakers, PiecesPerTopType) {
    const TopPiecesCase cases[] = {
        {"full", ttFull, 1, 0, {}},
        {"perimeter", ttPerimeter, 1, 4,
         {{0, 0, 40, 5, "L"}, {0, 5, 8, 50, "B"}, {0, 55, 40, 5, "R"}, {32, 5, 8, 50, "F"}}},
        {"length bars", ttLengthBars, 1, 2, {{0, 0, 40, 5, "L"}, {0, 55, 40, 5, "R"}}},
        {"width bars", ttWidthBars, 1, 2, {{0, 0, 8, 60, "B"}, {32, 0, 8, 60, "F"}}},
        {"width bars turned are length bars", ttWidthBars, 2, 2, {{0, 0, 40, 8, "L"}, {0, 52, 40, 8, "R"}}},
        {"corners", ttCorners, 1, 4,
         {{0, 0, 8, 5, "LB"}, {0, 55, 8, 5, "BR"}, {32, 55, 8, 5, "RF"}, {32, 0, 8, 5, "FL"}}},
    };
    for (const TopPiecesCase& c : cases) {
        SCOPED_TRACE(c.name);
        MpeModel m;
        tBoxInfo& b = c.orientation == 1 ? m.AddBox(40, 60, 20) : m.AddBox(60, 40, 20);
        b.topType = c.boxTop;
        b.lengthEdgeThickness = 5;
        b.widthEdgeThickness = 8;
        b.noOverhangOnTop = true;
        tConfigInfo& cfg = boxfix::AddConfig(b, 40, 60, 20, c.orientation);
        tBuildLoad& load = m.Make();
        load.ZoneIndex = 3;
        load.MakeFootprintPieces(cfg, cfg, &b, 0, false, 0, false, 2, T3DCoord{0, 0, 0}, true, 11, 400, 7, 9);
        ASSERT_EQ(load.FootprintPieces.Count(), 1 + c.parts);
        ASSERT_EQ(load.TopShapes.size(), static_cast<std::size_t>(1 + c.parts));
        const tOverlapInfo& whole = *load.FootprintPieces[0];
        EXPECT_DOUBLE_EQ(whole.length, 40);
        EXPECT_DOUBLE_EQ(whole.width, 60);
        EXPECT_EQ(whole.outline, c.parts > 0);
        EXPECT_EQ(whole.supportPieceCount, c.parts);
        EXPECT_DOUBLE_EQ(whole.weightBudget, 400);
        // Only a closed top keeps the package's top-only and the box's overhang flag.
        EXPECT_EQ(whole.stackIdOnly, c.parts == 0);
        EXPECT_EQ(whole.noOverhangOnTop, c.parts == 0);
        for (int i = 0; i < c.parts; ++i) {
            SCOPED_TRACE(i);
            const tOverlapInfo& p = *load.FootprintPieces[1 + i];
            const PartExpect& e = c.expect[i];
            EXPECT_DOUBLE_EQ(p.crd.lcoord, e.l);
            EXPECT_DOUBLE_EQ(p.crd.wcoord, e.w);
            EXPECT_DOUBLE_EQ(p.length, e.length);
            EXPECT_DOUBLE_EQ(p.width, e.width);
            EXPECT_DOUBLE_EQ(p.height, 20);
            EXPECT_TRUE(p.partPiece);
            EXPECT_EQ(p.parentPiece, &whole);
            EXPECT_DOUBLE_EQ(p.weightBudget, 400.0 / c.parts);
            EXPECT_EQ(p.stackCode, 7);
            EXPECT_EQ(p.stackid, 9);
            EXPECT_EQ(p.sequence, 11);
            EXPECT_EQ(p.zoneIndex, 2);
            EXPECT_EQ(p.config, &cfg);
            EXPECT_EQ(p.roundAxis, kNotRound);
            const std::string closed = e.closed;
            for (char side : std::string("BFLR")) EXPECT_EQ(OpenSide(p, side), closed.find(side) == std::string::npos) << side;
        }
    }
}

// A Perimeter block three units high with its top set to the layer's top at 70, rebuilt from the
// blocks: the whole is three units tall, the parts reach the layer top; the block's own stack
// values go to the pieces and never into the configuration.
TEST(FootprintPieceMakers, ThreeHighBlockRebuilt) {
    for (bool layerTop : {false, true}) {
        SCOPED_TRACE(layerTop);
        MpeModel m;
        tBoxInfo& b = m.AddBox(40, 60, 20);
        b.topType = ttPerimeter;
        b.lengthEdgeThickness = 5;
        b.widthEdgeThickness = 8;
        tConfigInfo& cfg = m.AddConfig(b, 10);
        cfg.maxSupportedWeight = 500;
        tBuildLoad& load = m.Make();
        tBlockInfo& blk = m.AddBlock(b, cfg, T3DCoord{0, 0, 0}, 1, 1, 3);
        blk.stackix = 4;
        blk.stackid = 6;
        blk.layertopset = layerTop;
        blk.toph = layerTop ? 70 : 60;
        load.RebuildFootprintPieces(false);
        ASSERT_EQ(load.FootprintPieces.Count(), 5);
        EXPECT_DOUBLE_EQ(load.FootprintPieces[0]->height, 60);
        EXPECT_DOUBLE_EQ(load.FootprintPieces[0]->weightBudget, 500 - 2 * 10);
        for (int i = 1; i < 5; ++i) {
            const tOverlapInfo& p = *load.FootprintPieces[i];
            EXPECT_DOUBLE_EQ(p.top(), layerTop ? 70 : 60);
            EXPECT_EQ(p.toLayerTop, layerTop);
            EXPECT_DOUBLE_EQ(p.weightBudget, 480.0 / 4);
            EXPECT_EQ(p.stackCode, 4);
            EXPECT_EQ(p.stackid, 6);
        }
        EXPECT_EQ(cfg.stackCode, -1);
        EXPECT_EQ(cfg.stackId, -1);
    }
}

// Rebuilding frees every piece and makes the blocks' again; with limiting supported weights the
// pieces keep their network untouched.
TEST(FootprintPieceMakers, RebuildFromTheBlocks) {
    struct Case {
        const char* name;
        bool limits;
        bool onlyInSpace;
        int pieces;
    };
    const Case cases[] = {
        {"all blocks", false, false, 2},
        {"only the blocks in the load space", false, true, 1},
        {"limits keep the pieces", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpeModel m;
        tBoxInfo& b = m.AddBox(40, 40, 30);
        tConfigInfo& cfg = m.AddConfig(b);
        tBuildLoad& load = m.Make();
        m.bd.heavyStackRisk = c.limits;
        m.AddBlock(b, cfg, T3DCoord{0, 0, 0});
        m.AddBlock(b, cfg, T3DCoord{60, 0, 0});
        load.LoadSpace.SetDims(50, 80, 200);
        tOverlapInfo* kept = load.AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 40, 40, 30);
        load.PieceRefs.push_back(kept);
        load.RebuildFootprintPieces(c.onlyInSpace);
        ASSERT_EQ(load.FootprintPieces.Count(), c.pieces);
        EXPECT_EQ(load.TopShapes.size(), static_cast<std::size_t>(c.pieces));
        if (c.limits) {
            EXPECT_EQ(load.FootprintPieces[0], kept);
        } else {
            // Nothing refers to the freed pieces any more.
            EXPECT_TRUE(load.PieceRefs.empty());
            EXPECT_DOUBLE_EQ(load.FootprintPieces[0]->length, 40);
            EXPECT_EQ(load.FootprintPieces[0]->config, &cfg);
        }
    }
}

TEST(FootprintPieceMakers, ClearingEmptiesEveryListOfPieces) {
    MpeModel m;
    tBuildLoad& load = m.Make();
    tOverlapInfo* p = load.AddFootprintPiece(T3DCoord{}, 0, kNotRound, 10, 10, 10);
    load.PieceRefs.push_back(p);
    load.OverlapList1.push_back(p);
    load.OverlapList2.push_back(p);
    load.OverlapList3.push_back(p);
    load.ClearFootprintPieces();
    EXPECT_EQ(load.FootprintPieces.Count(), 0);
    EXPECT_TRUE(load.TopShapes.empty());
    EXPECT_TRUE(load.PieceRefs.empty());
    EXPECT_TRUE(load.OverlapList1.empty());
    EXPECT_TRUE(load.OverlapList2.empty());
    EXPECT_TRUE(load.OverlapList3.empty());
}

// The units of a package, marked at the bottom level as the package generation does.
std::unique_ptr<tPackageInfo> BottomMarked(tBoxInfo& b, tConfigInfo& cfg, int32_t nl, int32_t nw, int32_t nh) {
    auto p = boxfix::MakeBlock(b, cfg, nl, nw, nh);
    for (tBoxinpack& s : p->StoredSlots()) s.atBottom = s.offH == 0;
    return p;
}

// A Perimeter unit 40 x 40 at the floor (side bars 15 thick, back and front bars 5 thick, each part
// bearing a quarter of 1600) under a 40 x 40 unit two high of 45 each: a bar's share is lowered to
// its bearing area, so the side bars take 400 / 900 of the 90 and the back and front bars 50 / 900.
TEST(LoadNetworkOnPallets, DistributeWeightLowersShapedShares) {
    MpeModel m;
    tBoxInfo& base = m.AddBox(40, 40, 30);
    base.topType = ttPerimeter;
    base.lengthEdgeThickness = 15;
    base.widthEdgeThickness = 5;
    tConfigInfo& baseCfg = m.AddConfig(base);
    tBoxInfo& upper = m.AddBox(40, 40, 20);
    tConfigInfo& upCfg = m.AddConfig(upper, 45);
    tBuildLoad& load = m.Make();
    load.MakeFootprintPieces(baseCfg, baseCfg, &base, 0, false, 0, false, 0, T3DCoord{}, false, 0, 400, 0, -1);
    ASSERT_EQ(load.FootprintPieces.Count(), 5);
    auto pkg = BottomMarked(upper, upCfg, 1, 1, 2);
    load.DistributeWeight(*pkg, T3DCoord{0, 0, 30});
    const double side = 90.0 * 400 / 900, end = 90.0 * 50 / 900;
    EXPECT_NEAR(load.FootprintPieces[1]->weightBudget, 100 - side, 1e-9);
    EXPECT_NEAR(load.FootprintPieces[2]->weightBudget, 100 - end, 1e-9);
    EXPECT_NEAR(load.FootprintPieces[3]->weightBudget, 100 - side, 1e-9);
    EXPECT_NEAR(load.FootprintPieces[4]->weightBudget, 100 - end, 1e-9);
    // The whole carries the sum of its parts' loads.
    EXPECT_NEAR(load.FootprintPieces[0]->weightBudget, 400 - 90, 1e-9);
    ASSERT_EQ(load.PieceRefs.size(), 1u);
    EXPECT_EQ(load.PieceRefs[0], load.FootprintPieces[0]);
}

// A unit over a bar that bears nothing inside it (its bearing rectangle left empty) passes no
// weight: the shares' sum is 0, and the capacity must not turn into NaN.
TEST(LoadNetworkOnPallets, NothingCarryingInsideTheUnitTakesNoWeight) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(40, 40, 30);
    tConfigInfo& cfg = m.AddConfig(b, 20);
    tBuildLoad& load = m.Make();
    tOverlapInfo* below = load.AddFootprintPiece(T3DCoord{}, 0, kNotRound, 40, 40, 30);
    below->weightBudget = 100;
    below->partPiece = true;
    below->supportRect = tPieceRect{40, 0, 40, 0};
    auto pkg = BottomMarked(b, cfg, 1, 1, 1);
    load.DistributeWeight(*pkg, T3DCoord{0, 0, 30});
    EXPECT_DOUBLE_EQ(below->weightBudget, 100);
    EXPECT_TRUE(load.PieceRefs.empty());
    // At floor level nothing is charged at all.
    load.DistributeWeight(*pkg, T3DCoord{0, 0, 0});
    EXPECT_DOUBLE_EQ(below->weightBudget, 100);
}

// Three stacked blocks under limiting supported weights, linked as the placements leave them.
struct StackedBlocks {
    MpeModel m;
    tBoxInfo* b = nullptr;
    tConfigInfo* cfg = nullptr;
    tBuildLoad* load = nullptr;

    StackedBlocks() {
        b = &m.AddBox(40, 40, 30);
        cfg = &m.AddConfig(*b, 20);
        cfg->maxSupportedWeight = 1000;
        load = &m.Make();
        m.bd.heavyStackRisk = true;
        for (int k = 0; k < 3; ++k) {
            load->MakeBlockPieces(m.AddBlock(*b, *cfg, T3DCoord{0, 0, 30.0 * k}));
            load->LinkNewPieces();
        }
    }
    tOverlapInfo& Piece(int i) { return *load->FootprintPieces[i]; }
};

TEST(LoadNetworkOnPallets, DroppingARemovedBlocksPiecesTakesTheirContacts) {
    StackedBlocks s;
    tOverlapInfo* bottom = &s.Piece(0);
    tOverlapInfo* top = &s.Piece(2);
    tOverlapInfo* middle = &s.Piece(1);
    ASSERT_EQ(bottom->piecesAbove.size(), 1u);
    ASSERT_EQ(top->supportsBelow.size(), 1u);
    s.load->OverlapList1.push_back(middle);
    s.load->PieceRefs.push_back(middle);
    const t3DSpace removed(40, 40, 30, T3DCoord{0, 0, 30});
    s.load->DropBlockPieces(removed);
    ASSERT_EQ(s.load->FootprintPieces.Count(), 2);
    EXPECT_EQ(&s.Piece(0), bottom);
    EXPECT_EQ(&s.Piece(1), top);
    EXPECT_TRUE(bottom->piecesAbove.empty());
    EXPECT_DOUBLE_EQ(bottom->areaAbove, 0);
    EXPECT_TRUE(top->supportsBelow.empty());
    EXPECT_DOUBLE_EQ(top->areaBelow, 0);
    EXPECT_EQ(s.load->TopShapes.size(), 2u);
    EXPECT_TRUE(s.load->OverlapList1.empty());
    EXPECT_TRUE(s.load->PieceRefs.empty());
    // The rest keeps its history: a weight passed from the top now stops there.
    const double before = bottom->weightBudget;
    s.load->PushLoadDown(*top, 50);
    EXPECT_DOUBLE_EQ(bottom->weightBudget, before);
}

TEST(LoadNetworkOnPallets, AddedBlockIsLinkedAndChargesWhatItStandsOn) {
    StackedBlocks s;
    const double middleBefore = s.Piece(1).weightBudget;
    const double topBefore = s.Piece(2).weightBudget;
    tBlockInfo& added = s.m.AddBlock(*s.b, *s.cfg, T3DCoord{0, 0, 90}, 1, 1, 2);
    s.load->AddBlockPieces(added);
    ASSERT_EQ(s.load->FootprintPieces.Count(), 4);
    tOverlapInfo& piece = s.Piece(3);
    EXPECT_FALSE(piece.newPiece);
    ASSERT_EQ(piece.supportsBelow.size(), 1u);
    EXPECT_EQ(piece.supportsBelow[0].piece, &s.Piece(2));
    // Its own capacity (1000 less its upper unit) is held to what the stack below still carries.
    EXPECT_DOUBLE_EQ(piece.weightBudget, 1000 - 40);
    // Its two units weigh 40 on each piece down the stack.
    EXPECT_DOUBLE_EQ(s.Piece(2).weightBudget, topBefore - 40);
    EXPECT_DOUBLE_EQ(s.Piece(1).weightBudget, middleBefore - 40);
    EXPECT_EQ(s.Piece(2).piecesAbove.size(), 1u);
}

// A layer copy of two units that carry limited weight: each unit carries its own limit, as placed
// units do, and each presses its own weight on the unit below. One piece over both shared one
// unit's limit between them, so that a layer on the copy was refused as if it stood on one unit.
TEST(LoadNetworkOnPallets, AddedBlockOfLimitedUnitsCarriesUnitByUnit) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(40, 40, 30);
    tConfigInfo& cfg = m.AddConfig(b, 20);
    cfg.maxSupportedWeight = 50;
    tBuildLoad& load = m.Make();
    m.bd.heavyStackRisk = true;
    for (const double l : {0.0, 40.0}) {
        load.MakeBlockPieces(m.AddBlock(b, cfg, T3DCoord{l, 0, 0}));
        load.LinkNewPieces();
    }
    load.AddBlockPieces(m.AddBlock(b, cfg, T3DCoord{0, 0, 30}, 2, 1, 1));
    ASSERT_EQ(load.FootprintPieces.Count(), 4);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Each unit below carries its own 20 of the copy: 30 left.
        EXPECT_DOUBLE_EQ(load.FootprintPieces[i]->weightBudget, 30);
        const tOverlapInfo& unit = *load.FootprintPieces[2 + i];
        EXPECT_DOUBLE_EQ(unit.length, 40);
        EXPECT_DOUBLE_EQ(unit.back(), 40.0 * i);
        // A unit's own 50, held to what the unit below still carries.
        EXPECT_DOUBLE_EQ(unit.weightBudget, 30);
    }
}

}  // namespace
}  // namespace trv::mpe
