/*
 * Checks the questions a load under construction answers about a position or about its own state:
 * floor level, wall faces, support, stack limits, separator space, width gaps, loaded front and
 * raised footprint. Most tests run a table of cases, and each case builds its own LoadModel, so no
 * blocks, spots or features carry over. The usual path is to set up the container and box data,
 * make the tBuildLoad, add blocks or pieces, and compare one answer. Two queries write their
 * result into the load instead of returning it: PositionAtSpot fills the space passed in and
 * EstimateLoadedFront sets space.auxValue.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "cle/build_load.hpp"
#include "load_fixture.hpp"

namespace trv::cle::test {
namespace {

TEST(BuildLoadQueries, FloorLevelFollowsTheLoadSpace) {
    struct Case {
        const char* name;
        bool generatedZone;  // the load space is a zone the engine made, not one the job gave
        double bottom;
        double h;
        bool atFloor;
        bool atOrBelow;
    };
    const Case cases[] = {
        {"within the tolerance of 0", false, 0, 0.000005, true, true},
        {"given zone raised to 0.1", false, 0.1, 0.1, true, true},
        {"generated zone raised to 0.1", true, 0.1, 0.1, false, false},
        {"0.1 over a floor at 0", false, 0, 0.1, false, false},
        {"below a raised bottom", false, 0.1, 0.05, false, true},
        {"below a raised generated bottom", true, 0.1, 0.05, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoadModel m;
        tBuildLoad& b = m.MakeBuildLoad();
        tZoneInfo zone(T3DCoord{0, 0, k.bottom}, 1000, 240, 200);
        zone.generated = k.generatedZone;
        // The zone's generated flag has to be set before this call, which hands the zone to the
        // load space.
        b.space.SetFromZone(*m.c, zone, false);
        EXPECT_EQ(b.AtFloorLevel(k.h), k.atFloor);
        EXPECT_EQ(b.AtOrBelowFloorLevel(k.h), k.atOrBelow);
    }
    // The whole container's bottom is its floor.
    LoadModel m;
    tBuildLoad& b = m.MakeBuildLoad();
    b.space.SetFromContainer(*m.c, false);
    EXPECT_TRUE(b.AtFloorLevel(0));
    EXPECT_FALSE(b.AtFloorLevel(0.1));
}

TEST(BuildLoadQueries, OnFloorAlsoOnARaisedFloorProfile) {
    LoadModel m;
    tBuildLoad& b = m.MakeBuildLoad();
    b.space.SetFromContainer(*m.c, false);
    EXPECT_FALSE(b.OnFloor(T3DCoord{500, 100, 20}));
    // One point in each corner of the container floor, all 20 high, describes a level floor, so
    // the profile is 20 high at the probed point too.
    for (double l : {0.0, 1000.0})
        for (double w : {0.0, 240.0}) m.c->floorPoints.emplace_back(T3DCoord{l, w, 20});
    m.c->floorVaries = true;
    EXPECT_TRUE(b.OnFloor(T3DCoord{500, 100, 20}));
    // The container's own bottom still counts as floor under the raised profile, while 25 matches
    // neither height.
    EXPECT_TRUE(b.OnFloor(T3DCoord{500, 100, 0}));
    EXPECT_FALSE(b.OnFloor(T3DCoord{500, 100, 25}));
}

TEST(BuildLoadQueries, WallFaceAreaAtEitherWall) {
    LoadModel m;  // 240 wide: near the right wall from 0.9 x 240 = 216 on
    tBuildLoad& b = m.MakeBuildLoad();
    const T3DBaseObject item(100, 30, 50);
    // The face along the wall is length times height, 100 x 50; the width of 30 only matters for
    // nearness.
    EXPECT_DOUBLE_EQ(b.WallFaceArea(item, T3DCoord{0, 0, 0}), 5000);
    EXPECT_DOUBLE_EQ(b.WallFaceArea(item, T3DCoord{0, 156, 0}), 5000);  // 156 + 2 x 30 = 216
    // Here 150 + 2 x 30 = 210 falls short of 216, and the item is away from the left wall as well.
    EXPECT_DOUBLE_EQ(b.WallFaceArea(item, T3DCoord{0, 150, 0}), 0);
    // The two queries differ at the left wall: this position has a wall face of 5000 above, yet
    // NearSideWall says no.
    EXPECT_FALSE(b.NearSideWall(item, T3DCoord{0, 0, 0}));
}

TEST(BuildLoadQueries, PositionAtSpotLeavesRoomForClamps) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 80, 50);
    tConfigInfo& c = m.AddConfig(box);
    c.clampSpace = 12;
    tBuildLoad& b = m.MakeBuildLoad();
    auto p = boxfix::MakeBlock(box, c, 2, 1, 1);
    tSpotInfo spot(T3DCoord{10, 20, 30}, 500, 200, 200);
    // Two units deep and one wide, the package is 200 x 80. The clamp space of 12 is added to the
    // width only, giving 92, and the back left corner stays at the spot.
    b.PositionAtSpot(*p, spot, b.candidateSpace);
    EXPECT_DOUBLE_EQ(b.candidateSpace.back(), 10);
    EXPECT_DOUBLE_EQ(b.candidateSpace.left(), 20);
    EXPECT_DOUBLE_EQ(b.candidateSpace.length, 200);
    EXPECT_DOUBLE_EQ(b.candidateSpace.width, 92);
    // Values within a small tolerance count as zero, and a single value outside it is enough for
    // false.
    EXPECT_TRUE(tBuildLoad::BothZero({0.000001, -0.000001}));
    EXPECT_FALSE(tBuildLoad::BothZero({0, 0.1}));
}

TEST(BuildLoadQueries, SupportsEnoughByTheSupportFactorOnBothAxes) {
    struct Case {
        const char* name;
        double shift;  // of the upper block along the length
        bool tapered;  // the lower box's top is drawn in by 10 on each side
        bool enough;
    };
    const Case cases[] = {
        {"80 of 100 under it", 20, false, true},
        {"70 of 100 under it", 30, false, false},
        {"80 under it, 70 of them on the tapered top", 20, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoadModel m;
        // The share carried must reach 0.75 along the length; the width is fully covered in each
        // case. A shift of 20 leaves 80 of 100, a shift of 30 only 70. The tapered top spans 10 to
        // 90, so a block starting at 20 rests on just 70 of it.
        m.c->minSupportFactor = 0.75;
        tBoxInfo& lower = m.AddBox(100, 100, 50);
        tConfigInfo& lc = m.AddConfig(lower);
        if (k.tapered) {
            lower.topType = ttTapered;
            lower.topLength = 80;
            lower.topWidth = 100;
        }
        tBoxInfo& upper = m.AddBox(100, 100, 50);
        tConfigInfo& uc = m.AddConfig(upper);
        tBuildLoad& b = m.MakeBuildLoad();
        tBlockInfo& A = m.AddBlock(lower, lc, T3DCoord{0, 0, 0});
        tBlockInfo& B = m.AddBlock(upper, uc, T3DCoord{k.shift, 0, 50});
        EXPECT_EQ(b.SupportsEnough(A, B), k.enough);
    }
}

TEST(BuildLoadQueries, StackLimitAtAPoint) {
    struct Case {
        const char* name;
        int32_t stackLimit;
        // Bounds how many units a stack can have: 260 / 50 allows 5, so a limit of 6 can never be
        // reached and even 2 + 9 units pass without being counted.
        double minHeight;  // of the box data's configurations
        int32_t packageHigh;
        // At 100 the point lies on the end of the block, whose 2 units then do not count, so the
        // package's own 2 stay within 3.
        double l;          // the point; the block below spans 0..100
        bool ok;
    };
    // The block below holds 2 units; the container is 260 high.
    const Case cases[] = {
        {"no stack limit", 999999, 50, 9, 50, true},
        {"limit reaches every stack the container holds", 6, 50, 9, 50, true},
        {"2 below + 1 within 3", 3, 50, 1, 50, true},
        {"2 below + 2 beyond 3", 3, 50, 2, 50, false},
        {"on the block's edge it is not below", 3, 50, 2, 100, true},
        // Without a smallest height no stack count bounds the container: the real count decides.
        {"no smallest height", 3, 0, 2, 50, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoadModel m;
        tBoxInfo& box = m.AddBox(100, 100, 50);
        tConfigInfo& c = m.AddConfig(box);
        tBuildLoad& b = m.MakeBuildLoad();
        b.space.stackLimit = k.stackLimit;
        m.bd.minHeight = k.minHeight;
        m.AddBlock(box, c, T3DCoord{0, 0, 0}, 1, 1, 2);
        auto p = boxfix::MakeBlock(box, c, 1, 1, k.packageHigh);
        EXPECT_EQ(b.StackLimitOk(*p, k.l, 50), k.ok);
    }
}

TEST(BuildLoadQueries, StackLimitPerBlockSpareUnderTressunCarsResh) {
    // Two blocks at the point: the lower one's spare count falls by the units above it.
    for (int32_t lowerMax : {3, 4}) {
        SCOPED_TRACE(lowerMax);
        LoadModel m;
        m.SetFeature(ftrTressunCarsResh);
        tBoxInfo& box = m.AddBox(100, 100, 50);
        tConfigInfo& lc = m.AddConfig(box);
        lc.maxStack = lowerMax;
        tConfigInfo& uc = m.AddConfig(box);
        // The upper block has 5 - 2 = 3 units to spare in both runs, so the lower block alone
        // decides.
        uc.maxStack = 5;
        tBuildLoad& b = m.MakeBuildLoad();
        // Keeps the limit of the load space out of the result.
        b.space.stackLimit = 999999;
        m.AddBlock(box, lc, T3DCoord{0, 0, 0}, 1, 1, 1);
        m.AddBlock(box, uc, T3DCoord{0, 0, 50}, 1, 1, 2);
        auto p = boxfix::MakeBlock(box, uc, 1, 1, 1);
        // lower: lowerMax - 1 - 2 spare for one more unit.
        EXPECT_EQ(b.StackLimitOk(*p, 50, 50), lowerMax == 4);
    }
}

TEST(BuildLoadQueries, SeparatorSpace) {
    struct Case {
        const char* name;
        bool gap;
        bool palletized;
        bool onePalletFlag;  // the configuration's second palletized flag
        // Plain goods may end exactly at 600 but not reach into the gap. For pallets the 100 deep
        // units are looked at one by one: from 500 the joint falls on 600 and passes, from 450 the
        // second unit covers 550 to 650 and fails. With the second flag the first unit has to
        // reach across: 550 to 650 does, 450 to 550 does not.
        double back;         // of a two-unit-deep package 200 long; the gap spans 600..745
        double bottom;
        bool ok;
    };
    const Case cases[] = {
        {"no separator", false, false, false, 550, 0, true},
        {"raised", true, false, false, 550, 10, true},
        {"plain goods across it", true, false, false, 550, 0, false},
        {"plain goods behind it", true, false, false, 400, 0, true},
        {"pallets, one unit across", true, true, false, 500, 0, true},
        {"pallets, half a unit across", true, true, false, 450, 0, false},
        {"pallets, clear in front", true, true, false, 745, 0, true},
        {"one pallet: first unit across", true, true, true, 550, 0, true},
        {"one pallet: first unit short of it", true, true, true, 450, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The gap at 600 to 745 belongs to this 1360 long container, not to the model's usual
        // 1000.
        LoadModel m(1360, 245, 270);
        if (k.gap) m.c->CreateMiddleGap();
        tBoxInfo& box = m.AddBox(100, 80, 100);
        tConfigInfo& c = m.AddConfig(box);
        c.palletized = k.palletized;
        c.secondFlag = k.onePalletFlag;
        tBuildLoad& b = m.MakeBuildLoad();
        auto p = boxfix::MakeBlock(box, c, 2, 1, 1);
        // The position is given directly and must match the package: two units of 100 make the
        // length of 200.
        const t3DSpace pos(200, 80, 100, T3DCoord{k.back, 0, k.bottom});
        EXPECT_EQ(b.SeparatorSpaceOk(*p, pos), k.ok);
    }
}

TEST(BuildLoadQueries, WidthGaps) {
    struct Case {
        const char* name;
        bool vantric;
        bool acrossGap;       // the candidate crosses the separator space along the length
        // The gap is this value less 100. Beside the separator 5 is too little and 6 is enough;
        // elsewhere only the configured smallest gap counts, and a clearance of 5 lets a gap of 5
        // pass where 10 is asked for.
        double pieceLeft;     // a piece beside the candidate, which spans widths 0..100
        double minGap;
        double clearance;
        bool ok;
    };
    const Case cases[] = {
        {"other customers", false, true, 105, 0, 0, true},
        {"beside the separator, 5", true, true, 105, 0, 0, false},
        {"beside the separator, 6", true, true, 106, 0, 0, true},
        {"no gap rules", true, false, 101, 0, 0, true},
        {"below the smallest gap", true, false, 105, 10, 0, false},
        {"clearance taken off", true, false, 105, 10, 5, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoadModel m(1360, 245, 270);
        if (k.vantric) m.SetFeature(ftrVantric);
        m.c->CreateMiddleGap();  // 600..745
        m.c->settings.minwidthgap = k.minGap;
        // The upper bound is real only together with a smallest gap; otherwise it is too large to
        // matter.
        m.c->settings.maxwidthgap = k.minGap > 0 ? 50 : 9999999;
        tBuildLoad& b = m.MakeBuildLoad();
        // The piece has the same back and length as the candidate, so they lie side by side over
        // the full 200. From 550 both cross the separator, from 100 both end well before it.
        b.AddFootprintPiece(T3DCoord{k.acrossGap ? 550.0 : 100.0, k.pieceLeft, 0}, 0, kNotRound, 200, 60, 100);
        const t3DSpace pos(200, 100, 100, T3DCoord{k.acrossGap ? 550.0 : 100.0, 0, 0});
        EXPECT_EQ(b.WidthGapOk(pos, k.clearance), k.ok);
    }
}

TEST(BuildLoadQueries, EstimateLoadedFront) {
    LoadModel m;  // 1000 x 240 x 260
    tBoxInfo& box = m.AddBox(300, 100, 100);
    tConfigInfo& c = m.AddConfig(box);
    tBuildLoad& b = m.MakeBuildLoad();
    b.space.SetFromContainer(*m.c, false);
    m.AddBlock(box, c, T3DCoord{0, 0, 0});
    b.AddSpot(T3DCoord{200, 0, 0}, true, 800, 240, 260, nullptr, false, 0);
    b.AddSpot(T3DCoord{300, 0, 0}, true, 700, 240, 260, nullptr, false, 0);
    // Half of the pending volume is done, which leaves 1e6 still to place.
    b.pendingVolume = 2e6;
    b.pendingVolumeDone = 1e6;
    b.EstimateLoadedFront();
    // 100 x 100 x 100 of the block lies beyond the first spot's back.
    EXPECT_DOUBLE_EQ(b.space.auxValue, (1e6 + 1e6) * 1.1 / (240 * 260) + 200);
    b.space.width = 0;  // no cross-section: the level stays at the spots
    b.EstimateLoadedFront();
    EXPECT_DOUBLE_EQ(b.space.auxValue, 200);
    // The changes add up from here on: the spots stay cleared for the remaining checks. Without a
    // spot to start from, the level goes to 1000, the full length.
    b.spots.Clear();
    b.EstimateLoadedFront();
    EXPECT_DOUBLE_EQ(b.space.auxValue, 1000);
    m.c->isPallet = true;
    b.EstimateLoadedFront();
    EXPECT_DOUBLE_EQ(b.space.auxValue, b.space.front());
    // The pallet flag is still set, so loading bottom to top takes over from the pallet's front
    // and the level becomes a height.
    m.c->loadBottomToTop = true;
    b.EstimateLoadedFront();
    EXPECT_DOUBLE_EQ(b.space.auxValue, b.space.top());
}

TEST(BuildLoadQueries, RaisedFootprintAreaCountsBlocksAboveTheStep) {
    LoadModel m;
    m.c->settings.unitwidthmargin = 2;
    m.c->settings.unitlengthmargin = 1;
    tBoxInfo& box = m.AddBox(100, 100, 100);
    tConfigInfo& c = m.AddConfig(box);
    tBuildLoad& b = m.MakeBuildLoad();
    b.space.SetFromContainer(*m.c, false);
    m.AddBlock(box, c, T3DCoord{0, 0, 0});
    m.AddBlock(box, c, T3DCoord{0, 100, 0}, 1, 1, 2);
    // Each block counts once, however many units high: 100 - 2 across times 100 - 1 along is 9702,
    // and two blocks give 19404.
    EXPECT_DOUBLE_EQ(b.RaisedFootprintArea(), 2 * 98 * 99);
    b.space.crd.hcoord = 150;  // only the two-high block reaches above
    EXPECT_DOUBLE_EQ(b.RaisedFootprintArea(), 98 * 99);
}

}  // namespace
}  // namespace trv::cle::test
