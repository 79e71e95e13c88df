#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cle/final_load.hpp"
#include "cle/load_fixture.hpp"
#include "model/opt_info.hpp"

namespace trv::cle {
namespace {

// A finished load of an L x W container; blocks of 400 x 300 x 200 units weighing 100 each.
struct PostModel : test::FinalLoadModel {
    tBoxInfo* box = nullptr;
    tConfigInfo* cfg = nullptr;

    explicit PostModel(double L = 1200, double W = 800) : FinalLoadModel(L, W, 1500) {
        c->savedLength = L;
        c->savedWidth = W;
        box = &AddBox(400, 300, 200);
        cfg = &AddConfig(*box, 100);
        MakeFinal();
    }
    tBlockInfo& Put(const T3DCoord& at, double l = 400, double w = 300, double h = 200) {
        tBlockInfo& blk = PutBlock(*box, *cfg, at, l, w, h);
        Cover(blk);
        return blk;
    }
};

TEST(PositionLoad, FixedBoxesTakeOnlyTheMirrorFlags) {
    PostModel m;
    m.c->pallet.centerload = true;
    m.c->mirroredInWidth = true;
    m.bd.hasFixedBoxes = true;
    tBlockInfo& b = m.Put(T3DCoord{0, 0, 0});
    m.fl->PositionLoad();
    EXPECT_DOUBLE_EQ(b.back(), 0);   // no centring
    EXPECT_DOUBLE_EQ(b.left(), 500);  // mirrored across the width
}

// One block of 1000 at the length centre 200 on axles at a0 and a1 where the first carries at
// most 500: the load moves forward until the first axle carries exactly its limit.
TEST(PositionLoad, FirstAxleRelievedOnlyWithALeverAndAWeight) {
    struct Case {
        const char* name;
        std::vector<tAxleLimit> axles;
        double weight;
        double shift;
    };
    const Case cases[] = {
        {"relieved", {{200, 500}, {1000, 9999}}, 1000, 400},
        {"at its limit", {{200, 1000}, {1000, 9999}}, 1000, 0},
        {"one axle", {{200, 500}}, 1000, 0},
        {"axles at one place", {{500, 500}, {500, 9999}}, 1000, 0},
        {"no weight", {{200, 500}, {1000, 9999}}, 0, 0},
    };
    for (const Case& c : cases) {
        PostModel m(2000, 800);
        m.c->hasAxleLimits = true;
        m.c->axleLimits = c.axles;
        tBlockInfo& b = m.Put(T3DCoord{0, 0, 0});
        b.weight = c.weight;
        m.fl->loadedWeight = c.weight;
        m.fl->PositionLoad();
        EXPECT_DOUBLE_EQ(b.back(), c.shift) << c.name;
        if (c.shift > 0) {
            const double cog = b.lMid();
            EXPECT_NEAR(c.weight * (1000 - cog) / 800, 500, 1e-9) << c.name;
        }
    }
}

// A pallet whose deck runs from 50 to 1250: the floor block at the front may stand 20.5 over the
// edge (0.94875 of a 400 unit must be carried), so the centring stops short of the half-way
// shift 25; a gripper pallet moves by whole units.
TEST(PositionLoad, CentringKeepsFloorOverhangWithinItsAllowance) {
    for (bool gripper : {false, true}) {
        PostModel m(1300, 800);
        m.c->pallet.centerload = true;
        m.c->pallet.maxlengthoverhang = 50;
        m.c->gripperLoaded = gripper;
        m.box->minSupportFactor = 0.94875;
        tBlockInfo& floor = m.Put(T3DCoord{850, 250, 0});
        m.Put(T3DCoord{0, 250, 200});
        m.fl->PositionLoad();
        const double shift = floor.back() - 850;
        EXPECT_NEAR(shift, gripper ? 20 : 20.5, 1e-9);
        EXPECT_LE(floor.front() - 1250, 20.5 + 1e-9);
        if (gripper) {
            EXPECT_EQ(shift, std::trunc(shift));
        }
    }
}

TEST(PositionLoad, CentreOfGravityLimitsPullTheLoadForward) {
    PostModel m(1000, 800);
    m.c->cogLengthLimited = true;
    m.c->settings.lengthcogbackmargin = 0.4;
    m.c->settings.lengthcogfrontmargin = 0.6;
    tBlockInfo& b = m.Put(T3DCoord{0, 0, 0});
    m.fl->PositionLoad();
    // Centre 200 to the middle of the limits at 500, as far as the front wall allows.
    EXPECT_DOUBLE_EQ(b.back(), 300);
    EXPECT_DOUBLE_EQ(m.fl->cogLength, 500);
}

// A centre beyond the front or right margin (a load built in a turned or mirrored frame) comes back
// toward the margins' middle; with zones each zone's blocks move, from the last zone, no further
// than their zone: blocks 400 x 300 of equal weight in a truck 1000 x 800.
TEST(PositionLoad, CentreOfGravityLimitsFromEitherSide) {
    {
        SCOPED_TRACE("beyond the front margin");
        PostModel m(1000, 800);
        m.c->cogLengthLimited = true;
        m.c->settings.lengthcogbackmargin = 0.4;
        m.c->settings.lengthcogfrontmargin = 0.6;
        tBlockInfo& b = m.Put(T3DCoord{600, 0, 0});
        m.fl->PositionLoad();
        EXPECT_DOUBLE_EQ(b.back(), 300);
        EXPECT_DOUBLE_EQ(m.fl->cogLength, 500);
    }
    {
        SCOPED_TRACE("beyond the right margin");
        PostModel m(1000, 800);
        m.c->cogWidthLimited = true;
        m.c->settings.widthcogleftmargin = 0.3;
        m.c->settings.widthcogrightmargin = 0.6;
        tBlockInfo& b = m.Put(T3DCoord{0, 500, 0});
        m.fl->PositionLoad();
        EXPECT_DOUBLE_EQ(b.left(), 210);  // centre 650 to 360
    }
    {
        // Zones 0 .. 500 and 500 .. 1000, margins 200 .. 450: the centre 500 comes to 450, zone 1's
        // block held at its zone's back.
        SCOPED_TRACE("zones beyond the front margin");
        PostModel m(1000, 800);
        m.c->origLength = 1000;
        m.c->cogLengthLimited = true;
        m.c->settings.lengthcogbackmargin = 0.2;
        m.c->settings.lengthcogfrontmargin = 0.45;
        m.c->zones.emplace_back(T3DCoord{0, 0, 0}, 500, 800, 1500);
        m.c->zones.emplace_back(T3DCoord{500, 0, 0}, 500, 800, 1500);
        tBlockInfo& a = m.Put(T3DCoord{0, 0, 0});
        tBlockInfo& b = m.Put(T3DCoord{600, 0, 0});
        a.zoneIndex = 0;
        b.zoneIndex = 1;
        m.fl->PositionLoad();
        EXPECT_DOUBLE_EQ(a.back(), 0);
        EXPECT_DOUBLE_EQ(b.back(), 500);
        EXPECT_DOUBLE_EQ(m.fl->cogLength, 450);
    }
}

TEST(FinishedLoad, RaiseRestoreAndPalletCoordinates) {
    PostModel m;
    tBlockInfo& b = m.Put(T3DCoord{100, 50, 0});
    m.fl->usedHeight = 200;
    m.fl->RaiseBy(5e-6);
    EXPECT_DOUBLE_EQ(b.bottom(), 0);
    m.fl->RaiseBy(15);
    EXPECT_DOUBLE_EQ(b.bottom(), 15);
    EXPECT_DOUBLE_EQ(m.fl->usedHeight, 215);

    m.c->origLength = 1100;
    m.fl->RestorePalletBase();  // without HZV nothing changes
    EXPECT_DOUBLE_EQ(b.back(), 100);
    EXPECT_DOUBLE_EQ(m.c->length, 1200);
    m.SetFeature(ftrHZV);
    m.c->origWidth = 800;
    m.fl->RestorePalletBase();
    EXPECT_DOUBLE_EQ(b.back(), 50);
    EXPECT_DOUBLE_EQ(m.c->length, 1100);
    EXPECT_DOUBLE_EQ(m.c->savedLength, 1100);
    EXPECT_DOUBLE_EQ(m.c->pallet.maxlengthoverhang, -50);

    m.c->pallet.maxlengthoverhang = 20;
    m.c->pallet.maxwidthoverhang = 10;
    m.fl->ToPalletCoordinates();
    EXPECT_DOUBLE_EQ(b.back(), 30);
    EXPECT_DOUBLE_EQ(b.left(), 40);
    EXPECT_DOUBLE_EQ(m.c->length, 1060);
    EXPECT_DOUBLE_EQ(m.c->width, 780);
}

// The left side holds two floor blocks one behind the other, each with a block on top; the right
// side one block from the front.
TEST(SortIntoQuarters, FloorThenTopAlongEachSide) {
    PostModel m(1000, 800);
    tBlockInfo& top2 = m.Put(T3DCoord{400, 0, 200});
    tBlockInfo& right = m.Put(T3DCoord{600, 500, 0});
    tBlockInfo& floor1 = m.Put(T3DCoord{0, 0, 0});
    tBlockInfo& top1 = m.Put(T3DCoord{0, 0, 200});
    tBlockInfo& floor2 = m.Put(T3DCoord{400, 0, 0});
    m.fl->SortIntoQuarters();
    const tBlockInfo* want[] = {&floor1, &top1, &floor2, &top2, &right};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(m.fl->blocks[i], want[i]) << i;
    EXPECT_EQ(floor2.zoneIndex, 0);
    EXPECT_EQ(right.zoneIndex, 3);
}

// Two blocks wider than long at the back and the front of the left side leave a gap of 400; a turn
// takes 100 of it and must leave more than the minimum gap.
TEST(TurnBlocksIntoGaps, TurnsOnlyWhereTheGapLeavesTheMinimum) {
    struct Case {
        double minGap;
        int32_t turns;
    };
    for (const Case c : {Case{500, 0}, Case{350, 0}, Case{250, 1}, Case{50, 2}}) {
        PostModel m(1000, 800);
        tConfigInfo& turned = m.AddConfig(*m.box, 100, 2);
        turned.length = 300;
        turned.width = 400;
        turned.linkedConfig = m.cfg;
        m.cfg->linkedConfig = &turned;
        m.c->settings.minlengthgap = c.minGap;
        tBlockInfo& a = m.Put(T3DCoord{0, 0, 0}, 300, 400);
        tBlockInfo& b = m.Put(T3DCoord{700, 0, 0}, 300, 400);
        a.config = b.config = &turned;
        m.fl->TurnBlocksIntoGaps();
        const int32_t turns = (a.config == m.cfg ? 1 : 0) + (b.config == m.cfg ? 1 : 0);
        EXPECT_EQ(turns, c.turns) << c.minGap;
        for (const tBlockInfo* t : {&a, &b}) {
            EXPECT_DOUBLE_EQ(t->length, t->config == m.cfg ? 400 : 300) << c.minGap;
        }
        EXPECT_LE(a.front(), b.back() + 1e-9) << c.minGap;  // the turns took their length out of the gap
        EXPECT_LE(b.front(), 1000 + 1e-9) << c.minGap;
    }
}

TEST(NumberSequenceGroups, SameLayerAndProductShareTheFirstPosition) {
    PostModel m;
    tBoxInfo& other = m.AddBox(400, 300, 200);
    other.id = "Q";
    m.Put(T3DCoord{0, 0, 0});
    m.Put(T3DCoord{400, 0, 0}).box = &other;
    m.Put(T3DCoord{800, 0, 0});
    m.Put(T3DCoord{0, 0, 200}).layer = 2;
    m.fl->NumberSequenceGroups();
    const int32_t want[] = {0, 1, 0, 3};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(m.fl->blocks[i]->seqGroupKey, want[i]) << i;
}

}  // namespace
}  // namespace trv::cle
