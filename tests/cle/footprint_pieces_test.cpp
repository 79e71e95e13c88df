/*
 * Checks how a build load turns a unit or a placed block into footprint pieces, and how a load
 * space drops onto what lies below it. A test sets up a LoadModel, gives the load's space the
 * container, adds pieces for a box or a block, then reads them back from footprintPieces. Piece 0
 * spans the whole footprint; where the top consists of bars or posts, further pieces follow it and
 * point back to it as their parent. The lowering test calls the load directly with a space and
 * compares the resulting bottom.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cle/build_load.hpp"
#include "load_fixture.hpp"

namespace trv::cle::test {
namespace {

// Offsets l and w count from the unit's own corner, so a row holds wherever the unit is placed.
struct PieceRow {
    double l, w, length, width;
    std::vector<uint8_t> closed;  // sides cleared in sideOpen
};

// Shifts the row by the unit's position before comparing: with the unit at width 20, a bar at w 70
// must have its left at 90.
void ExpectPiece(const tOverlapInfo& p, const PieceRow& row, const T3DCoord& at) {
    EXPECT_DOUBLE_EQ(p.back(), at.lcoord + row.l);
    EXPECT_DOUBLE_EQ(p.left(), at.wcoord + row.w);
    EXPECT_DOUBLE_EQ(p.length, row.length);
    EXPECT_DOUBLE_EQ(p.width, row.width);
    for (uint8_t side = 0; side < 4; ++side) {
        bool closed = false;
        // Sides missing from the list must be open, so a side cleared by mistake fails just as one
        // left open does.
        for (uint8_t c : row.closed) closed = closed || c == side;
        EXPECT_EQ(p.sideOpen[side], !closed) << "side " << int(side);
    }
}

// A 100 x 80 x 50 unit whose bars along the length are 10 thick and across the width 5 thick.
TEST(FootprintPieces, OneUnitByTopType) {
    struct Case {
        const char* name;
        uint8_t topType;
        double share;  // budget share of each bar or post
        std::vector<PieceRow> parts;
    };
    // Parts are compared by index, so their order counts. The far bar starts at 80 - 10 = 70
    // across the width or 100 - 5 = 95 along the length; perimeter cross bars fit between the long
    // ones, 80 - 2 * 10 = 60 wide. A closed side is the one facing the hollow middle or a
    // neighbouring post.
    const Case cases[] = {
        {"full", ttFull, 0, {}},
        {"tapered", ttTapered, 0, {}},
        {"length bars", ttLengthBars, 200, {{0, 0, 100, 10, {kSideRight}}, {0, 70, 100, 10, {kSideLeft}}}},
        {"width bars", ttWidthBars, 200, {{0, 0, 5, 80, {kSideFront}}, {95, 0, 5, 80, {kSideBack}}}},
        {"corners",
         ttCorners,
         100,
         {{0, 0, 5, 10, {kSideRight, kSideFront}},
          {0, 70, 5, 10, {kSideFront, kSideLeft}},
          {95, 70, 5, 10, {kSideLeft, kSideBack}},
          {95, 0, 5, 10, {kSideBack, kSideRight}}}},
        {"perimeter",
         ttPerimeter,
         100,
         {{0, 0, 100, 10, {kSideRight}},
          {0, 10, 5, 60, {kSideFront}},
          {0, 70, 100, 10, {kSideLeft}},
          {95, 10, 5, 60, {kSideBack}}}},
    };
    const T3DCoord at{200, 20, 0};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh model per case keeps the pieces of the previous top type out of the counts.
        LoadModel m;
        tBoxInfo& box = m.AddBox(100, 80, 50);
        box.topType = k.topType;
        // The smaller 80 x 60 top must not shrink the piece: the tapered row still expects 100 x
        // 80.
        box.topLength = 80;
        box.topWidth = 60;
        box.lengthEdgeThickness = 10;
        box.widthEdgeThickness = 5;
        tConfigInfo& c = m.AddConfig(box);
        c.stackId = 3;
        c.stackCode = 7;
        tBuildLoad& b = m.MakeBuildLoad();
        b.space.SetFromContainer(*m.c, false);
        b.zoneIndex = 2;
        auto p = boxfix::MakeBlock(box, c, 1, 1, 1);
        // Source of the shares in the table: two bars get 400 / 2 = 200, four parts 400 / 4 = 100.
        p->supportedWeight = 400;
        p->sequence = 5;
        b.AddPiecesForBox(*p, 0, at);

        const int32_t n = k.parts.empty() ? 1 : 1 + static_cast<int32_t>(k.parts.size());
        // Fatal on a wrong count, because the loop below indexes up to n.
        ASSERT_EQ(b.footprintPieces.Count(), n);
        ASSERT_EQ(b.supportPieces.size(), static_cast<std::size_t>(n));
        const tOverlapInfo& first = *b.footprintPieces[0];
        ExpectPiece(first, {0, 0, 100, 80, {}}, at);
        // The outline mark goes with having parts; a lone piece carries the load itself and stays
        // unmarked.
        EXPECT_EQ(first.outline, n > 1);
        EXPECT_EQ(first.supportPieceCount, n - 1);
        EXPECT_DOUBLE_EQ(first.weightBudget, 400);
        for (int32_t i = 0; i < n; ++i) {
            const tOverlapInfo& q = *b.footprintPieces[i];
            // Both lists must hold the same objects in the same order, not copies.
            EXPECT_EQ(b.supportPieces[static_cast<std::size_t>(i)], &q);
            EXPECT_EQ(q.stackid, 3);
            EXPECT_EQ(q.stackCode, 7);
            EXPECT_EQ(q.sequence, 5);
            EXPECT_EQ(q.zoneIndex, 2);
            EXPECT_EQ(q.config, &c);
            EXPECT_DOUBLE_EQ(q.height, 50);
            if (i == 0) continue;
            SCOPED_TRACE(i);
            ExpectPiece(q, k.parts[static_cast<std::size_t>(i - 1)], at);
            EXPECT_TRUE(q.partPiece);
            EXPECT_FALSE(q.outline);
            EXPECT_EQ(q.parentPiece, &first);
            EXPECT_DOUBLE_EQ(q.weightBudget, k.share);
        }
    }
}

// A piece built from position and size alone gets no configuration, so both questions must answer
// no without one.
TEST(FootprintPieces, SofaPiecesHaveNoConfigurationToAsk) {
    tOverlapInfo piece(T3DCoord{}, 0, ShapeNotRound, 10, 10, 10);
    EXPECT_FALSE(piece.IsUprightShaped());
    EXPECT_FALSE(piece.IsUprightStructuredTop());
}

// A unit placed 10 above a block is lowered onto it; the pieces of a placed block stay where the
// block stands, three units high and carrying two unit weights less.
TEST(FootprintPieces, UnitPiecesAreLoweredBlockPiecesNot) {
    // Covers a single piece as well as an outline with two bars, which must all move together.
    for (const uint8_t top : {ttFull, ttLengthBars}) {
        SCOPED_TRACE(int(top));
        LoadModel m;
        tBoxInfo& box = m.AddBox(100, 80, 50);
        box.topType = top;
        box.lengthEdgeThickness = 10;
        box.widthEdgeThickness = 5;
        tConfigInfo& c = m.AddConfig(box, 20);
        c.stackWeight = 20;
        c.maxSupportedWeight = 500;
        tBuildLoad& b = m.MakeBuildLoad();
        b.space.SetFromContainer(*m.c, false);
        m.AddBlock(box, c, T3DCoord{0, 0, 0});

        auto p = boxfix::MakeBlock(box, c, 1, 1, 1);
        // The block below tops out at 50, so the unit asked for at 60 drops by 10 and spans 50 to
        // 100.
        b.AddPiecesForBox(*p, 0, T3DCoord{0, 0, 60});
        for (const auto& q : b.footprintPieces) {
            EXPECT_DOUBLE_EQ(q->bottom(), 50);
            EXPECT_DOUBLE_EQ(q->pieceTop, 100);
        }
        // Without this the unit's pieces would be counted and checked along with the block's.
        b.ClearFootprintPieces();

        // Stands at length 300, clear of the first block, with nothing beneath its bottom at 60.
        tBlockInfo& high = m.AddBlock(box, c, T3DCoord{300, 0, 60}, 1, 1, 3);
        // These differ from the configuration's values, which shows that the pieces take their
        // stack id, stack code and sequence from the block.
        high.stackid = 9;
        high.packageKey = 4;
        high.batch = 6;
        b.AddPiecesForBlock(high);
        ASSERT_EQ(b.footprintPieces.Count(), top == ttFull ? 1 : 3);
        // Two upper units rest on the lowest one: 500 - 40 = 460, or 230 for each of two bars.
        const double budget = 500 - 2 * 20;
        for (const auto& q : b.footprintPieces) {
            EXPECT_DOUBLE_EQ(q->bottom(), 60);
            EXPECT_DOUBLE_EQ(q->height, 150);
            EXPECT_EQ(q->stackid, 9);
            EXPECT_EQ(q->stackCode, 4);
            EXPECT_EQ(q->sequence, 6);
            EXPECT_DOUBLE_EQ(q->weightBudget, q->partPiece ? budget / 2 : budget);
        }
        // The configuration keeps its own stack id and code.
        EXPECT_EQ(c.stackId, -1);
    }
}

// A block whose units stand apart (a spread layer) carries with each unit's footprint: one piece
// over the whole block would offer the gaps between them as support.
TEST(FootprintPieces, SpreadUnitsCarryWithTheirOwnFootprints) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(40, 30, 20);
    tConfigInfo& c = m.AddConfig(box);
    tBuildLoad& b = m.MakeBuildLoad();
    b.space.SetFromContainer(*m.c, false);
    // Two units of 40 fill 80 along the length, so stretching the block to 100 opens a gap of 20.
    tBlockInfo& row = m.AddBlock(box, c, T3DCoord{0, 0, 0}, 2, 2, 1);
    row.length = 100;  // along the length at 0 and 60; across the width side by side
    b.AddPiecesForBlock(row);
    // Two pieces rather than four: units touching across the width share one piece, 2 * 30 = 60
    // wide.
    ASSERT_EQ(b.footprintPieces.Count(), 2);
    EXPECT_DOUBLE_EQ(b.footprintPieces[0]->back(), 0);
    EXPECT_DOUBLE_EQ(b.footprintPieces[0]->front(), 40);
    EXPECT_DOUBLE_EQ(b.footprintPieces[1]->back(), 60);
    for (const auto& q : b.footprintPieces) EXPECT_DOUBLE_EQ(q->width, 60);
}

TEST(FootprintPieces, LowerOntoSupport) {
    struct Case {
        const char* name;
        bool block;       // a block 0..50 high under the space
        bool lostSpace;   // a lost space 0..70 high under it
        bool raised;      // the load space has its own floor at 30
        bool noLowering;  // layer mode, a floor profile or a rolls-only job
        // Read only when noLowering is set.
        int what;         // 0 layer mode, 1 floor profile, 2 only rolls
        double expected;
    };
    const Case cases[] = {
        {"nothing below on the container floor: stays", false, false, false, false, 0, 120},
        {"nothing below on a raised floor: onto it", false, false, true, false, 0, 30},
        {"onto the block", true, false, false, false, 0, 50},
        {"onto the higher lost space", true, true, false, false, 0, 70},
        {"layer mode", true, false, false, true, 0, 120},
        {"floor profile", true, false, false, true, 1, 120},
        {"only rolls", true, false, false, true, 2, 120},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoadModel m;
        // Overlaps the tested space in part, from 20 to 110 along the length, and that is enough
        // to hold it up at 70.
        if (k.lostSpace) m.c->lostSpaces.emplace_back(T3DDim{100, 80, 70}, T3DCoord{20, 0, 0});
        tBoxInfo& box = m.AddBox(100, 80, 50);
        tConfigInfo& c = m.AddConfig(box);
        tBuildLoad& b = m.MakeBuildLoad();
        b.space.SetFromContainer(*m.c, false);
        if (k.raised) {
            b.space.crd.hcoord = 30;
            b.space.notGenerated = true;
        }
        if (k.block) m.AddBlock(box, c, T3DCoord{0, 0, 0});
        // Turns on exactly one of the three switches. The block at 50 is present in these cases,
        // so staying at 120 can only come from the switch.
        if (k.noLowering) {
            b.layerMode = k.what == 0;
            m.c->floorVaries = k.what == 1;
            m.bd.onlyRolls = k.what == 2;
        }
        t3DSpace s(100, 80, 50, T3DCoord{10, 10, 120});
        b.LowerOntoSupport(s);
        EXPECT_DOUBLE_EQ(s.bottom(), k.expected);
    }
}

}  // namespace
}  // namespace trv::cle::test
