// Footprint pieces of the pallet engine's load: lean tests and piece look-ups.
#include <gtest/gtest.h>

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
    double minSupportFactor;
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
        m.c->minSupportFactor = c.minSupportFactor;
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

}  // namespace
}  // namespace trv::mpe
