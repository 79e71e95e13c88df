#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "cle/build_load.hpp"
#include "engine/unit_rest.hpp"
#include "load_fixture.hpp"
#include "packing/box_data.hpp"

namespace trv::cle::test {
namespace {

// A one-unit-high block of units of one configuration with its bottom units marked.
std::unique_ptr<tPackageInfo> BottomBlock(tBoxInfo& box, tConfigInfo& c, int32_t nl, int32_t nw, double probe) {
    auto p = boxfix::MakeBlock(box, c, nl, nw, 1);
    MarkBottomUnits(*p, c, probe);
    return p;
}

// A 100 x 100 x 50 box type and a construction state over a container (or pallet) 1000 x 240.
struct SupportModel : LoadModel {
    tBoxInfo& box = AddBox(100, 100, 50);
    tConfigInfo& cfg = AddConfig(box);
    tBuildLoad& b = MakeBuildLoad();

    // A placed top of height 50 at (l, w), set up as the placement would.
    tOverlapInfo& Piece(double l, double w, double len, double wid) {
        tOverlapInfo& p = b.AddFootprintPiece(T3DCoord{l, w, 0}, 0, kNotRound, len, wid, 50);
        b.SetupFootprintPiece(p, false, false);
        return p;
    }
};

TEST(CandidateSupport, ProbeMethodTestsTheSecondProbeAboveHalfSupport) {
    // Carried only near its back-left corner: probe 1 (20, 20) rests, probe 2 (80, 80) does not.
    for (const double factor : {0.5, 0.75}) {
        SCOPED_TRACE(factor);
        SupportModel m;
        m.c->settings.minsupportrequired = factor;
        m.Piece(0, 0, 60, 60);
        auto p = BottomBlock(m.box, m.cfg, 1, 1, 20);
        EXPECT_EQ(m.b.SupportOk(*p, T3DCoord{0, 0, 50}), factor <= 0.5);
        EXPECT_EQ(p->supportCode, 4);
    }
}

// A package built in a zone's turned or mirrored frame is judged in the job's frame: its probes are
// the job's back-left and front-right insets wherever those corners lie in the frame. A 100 x 100
// unit carried everywhere but over 75 to 85 x 15 to 25: the frame's own probes (20, 20) and
// (80, 80) are held, the other diagonal's (80, 20) is not.
TEST(CandidateSupport, ProbesOfTheJobsFrameInATurnedOrMirroredFrame) {
    struct Case {
        const char* name;
        int32_t rotation;
        bool frameMirrored, mirroredInLength;
        bool supported;
    };
    const Case cases[] = {
        {"the job's own frame", 0, false, false, true},
        {"two turns: the same diagonal", 2, false, false, true},
        {"one turn", 1, false, false, false},
        {"three turns", 3, false, false, false},
        {"mirrored across the width", 0, true, false, false},
        {"one turn and mirrored: the same diagonal", 1, true, false, true},
        {"the normalisation's mirror in length", 0, false, true, false},
        {"one turn of a frame mirrored in length", 1, false, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SupportModel m;
        m.c->settings.minsupportrequired = 0.75;
        m.c->rotation = k.rotation;
        m.c->frameMirrored = k.frameMirrored;
        m.c->mirroredInLength = k.mirroredInLength;
        m.Piece(0, 0, 100, 15);
        m.Piece(0, 15, 75, 10);
        m.Piece(85, 15, 15, 10);
        m.Piece(0, 25, 100, 75);
        auto p = BottomBlock(m.box, m.cfg, 1, 1, 20);
        EXPECT_EQ(m.b.SupportOk(*p, T3DCoord{0, 0, 50}), k.supported);
    }
}

TEST(CandidateSupport, NoOverhangOnTopKeepsThePackageOnOneUnit) {
    struct Case {
        const char* name;
        double at;
        bool supported;
    };
    // A piece of two units along the length (0..100, 100..200) that allows no overhang on top.
    const Case cases[] = {
        {"straddles both units", 50, false},
        {"flush on the first unit", 0, true},
        {"flush on the second unit", 100, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SupportModel m;
        tOverlapInfo& piece = m.Piece(0, 0, 200, 100);
        piece.noOverhangOnTop = true;
        piece.unitsAlongL = 2;
        auto p = BottomBlock(m.box, m.cfg, 1, 1, 20);
        EXPECT_EQ(m.b.SupportOk(*p, T3DCoord{k.at, 0, 50}), k.supported);
    }
}

TEST(CandidateSupport, PalletUnitOneCornerShort) {
    // Piece 1 carries the unit from its left side up to w1, piece 2 beside it reaches l2 along the
    // length: the front-right corner region (75..100 x 75..100) rests on nothing, and the 40 %
    // region there (60..100 x 60..100) reaches piece 1. A forgiven corner still asks the unit's
    // share and its probe points (75, 75) and (25, 25): with piece 2 ending at 70 the first lies
    // over the hole, on 88 % of the base.
    struct Case {
        const char* name;
        double w1, l2;
        bool fourCorners;
        bool supported;
    };
    const Case cases[] = {
        {"one corner forgiven", 74, 75, false, true},
        {"four corners asked for", 74, 75, true, false},
        {"a probe point over the hole", 60, 70, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SupportModel m;
        m.c->isPallet = true;
        m.c->minSupportFactor = 0.75;
        if (k.fourCorners) m.fx.SetPalletMode(pmFourCornerSupport);
        m.Piece(0, 0, 100, k.w1);
        m.Piece(0, k.w1, k.l2, 100 - k.w1);
        auto p = BottomBlock(m.box, m.cfg, 1, 1, 10);
        EXPECT_EQ(m.b.SupportOk(*p, T3DCoord{0, 0, 50}), k.supported);
        if (k.supported) {
            EXPECT_EQ(p->supportCode, 3);
        }
    }
    {
        SupportModel m;  // fully carried: the normal code
        m.c->isPallet = true;
        m.c->minSupportFactor = 0.75;
        m.Piece(0, 0, 100, 100);
        auto p = BottomBlock(m.box, m.cfg, 1, 1, 10);
        EXPECT_TRUE(m.b.SupportOk(*p, T3DCoord{0, 0, 50}));
        EXPECT_EQ(p->supportCode, 4);
    }
}

TEST(CandidateSupport, GapsBridgedInTheMiddleUpToTheSpreadGap) {
    // Supporters 0..40 and 60..100 along the length leave a middle gap of 20.
    struct Case {
        double spreadGap;
        bool bridged;
    };
    for (const Case k : {Case{20, true}, Case{19.99, false}}) {
        SCOPED_TRACE(k.spreadGap);
        SupportModel m;
        m.c->pallet.palletmaxspreadgap = k.spreadGap;
        m.Piece(0, 0, 40, 100);
        m.Piece(60, 0, 40, 100);
        const t3DSpace unit(100, 100, 50, T3DCoord{0, 0, 50});
        EXPECT_EQ(m.b.GapsBridged(unit, m.cfg), k.bridged);
    }
}

TEST(CandidateSupport, GapsBridgedTakesEachSupporterOnceFromTheFront) {
    // The front sweep meets a piece that ends short of the unit's front; it must not be offered
    // again. The piece then splits the gap, and the larger part touches the unit's front.
    SupportModel m;
    m.c->pallet.palletmaxspreadgap = 0;
    m.Piece(0, 0, 30, 100);
    m.Piece(50, 0, 20, 100);
    const t3DSpace unit(100, 100, 50, T3DCoord{0, 0, 50});
    EXPECT_TRUE(m.b.GapsBridged(unit, m.cfg));
}

// A roll in the groove of two rolls stands on them as on a top: only where the job's stack matrix
// lets its code stand on theirs does it rest there, placed or in the load. Rolls 120 long and 40
// across on the floor of a truck 120 x 80, codes 1 below and 2 in their groove.
TEST(CandidateSupport, ARollInAGrooveKeepsTheStackCodes) {
    const double nest = 20 * std::sqrt(3.0);
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "the matrix lets code 2 stand on code 1" : "it does not");
        LoadModel m(120, 80, 160);
        tBoxInfo& roll = m.AddBox(120, 40, 40, ptRoll);
        tConfigInfo& below = m.AddConfig(roll);
        below.rollAxis = diBackFront;
        below.stackCode = 1;
        tConfigInfo& above = m.AddConfig(roll);
        above.rollAxis = diBackFront;
        above.stackCode = 2;
        m.bd.InitStacks(2);
        m.bd.stackCodesUsed = true;
        if (allowed) tBData::SetStackRuleCell(m.bd.stackRules[static_cast<std::size_t>(2 * m.bd.stackRuleSize + 1)], 1);
        m.AddBlock(roll, below, T3DCoord{0, 0, 0});
        m.AddBlock(roll, below, T3DCoord{0, 40, 0});
        const T3DCoord at{0, 20, nest};
        EXPECT_EQ(LyingRollRests(m.load->blocks, above, at, 1, 1, *m.c, 0, &m.bd, 0), allowed) << "placed";
        m.AddBlock(roll, above, at);
        EXPECT_EQ(UnitsBelowMinimumSupport(*m.load), allowed ? 0 : 1) << "in the load";
    }
}

TEST(CandidateGeometry, AlignToPositionGrid) {
    struct Case {
        const char* name;
        double blockBack;
        double unitBack;
        bool ok;
        double alignedBack;
    };
    const Case cases[] = {
        {"behind the block's grid: up to the next line", 0, 23, true, 30},
        {"block starting after the unit: nearest line", 31, 23, true, 21},
        {"a hair off the grid stays", 0, 10.005, true, 10.005},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SupportModel m;
        m.box.positionStep = 10;
        m.box.minConfigUnits = 2;
        m.AddBlock(m.box, m.cfg, T3DCoord{k.blockBack, 0, 0});
        auto p = BottomBlock(m.box, m.cfg, 1, 1, 10);
        T3DCoord corner{k.unitBack, 0, 50};
        EXPECT_EQ(m.b.AlignToPositionGrid(*p, corner), k.ok);
        EXPECT_NEAR(corner.lcoord, k.alignedBack, 1e-9);
        EXPECT_DOUBLE_EQ(corner.wcoord, 0);
    }
    {
        // Two blocks below on different grids along the length: a second move is refused.
        SupportModel m;
        m.box.positionStep = 10;
        m.box.minConfigUnits = 2;
        m.AddBlock(m.box, m.cfg, T3DCoord{0, 0, 0});
        m.AddBlock(m.box, m.cfg, T3DCoord{105, 100, 0});
        auto p = BottomBlock(m.box, m.cfg, 2, 2, 10);
        T3DCoord corner{3, 0, 50};
        EXPECT_FALSE(m.b.AlignToPositionGrid(*p, corner));
    }
}

TEST(CandidateGeometry, SettleOnBlockLowersAndCentresOnABarTop) {
    // A 100 x 100 block with bars across the width at 100..200, top at 50; a candidate 60 wide
    // and 5 above it.
    struct Case {
        const char* name;
        double back;
        double length;
        bool centreOnly;
        double settledBack;
    };
    const Case cases[] = {
        {"behind the centre: moved forward to it", 110, 60, true, 120},
        {"longer than the block: centred", 80, 120, true, 90},
        {"longer than the block: never past its end", 80, 120, false, 80},
        {"past the centre: never moved backward", 145, 60, true, 145},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SupportModel m;
        m.c->settings.maxsupportheightdiff = 10;
        m.box.topType = ttWidthBars;
        m.AddBlock(m.box, m.cfg, T3DCoord{100, 0, 0});
        t3DSpace cand(k.length, 60, 40, T3DCoord{k.back, 20, 55});
        m.b.SettleOnBlock(cand, k.centreOnly);
        EXPECT_DOUBLE_EQ(cand.bottom(), 50);
        EXPECT_DOUBLE_EQ(cand.back(), k.settledBack);
        EXPECT_DOUBLE_EQ(cand.left(), 20);
    }
}

}  // namespace
}  // namespace trv::cle::test
