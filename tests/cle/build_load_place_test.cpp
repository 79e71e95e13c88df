#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "cle/build_load.hpp"
#include "cle/overlap_check.hpp"
#include "engine/stop_order.hpp"
#include "load_fixture.hpp"

namespace trv::cle::test {
namespace {

// A construction state over the whole 1000 x 240 x 260 container with two box types of
// 100 x 100 x 50 (20 units each to load).
struct PlaceModel : LoadModel {
    tBoxInfo& a;
    tConfigInfo& ca;
    tBoxInfo& b2;
    tConfigInfo& cb;
    tBuildLoad& b;

    PlaceModel()
        : a(AddBox(100, 100, 50)), ca(AddConfig(a)), b2(AddBox(100, 100, 50)), cb(AddConfig(b2)), b(MakeBuildLoad()) {
        b.space.SetFromContainer(*c, false);
        bd.minLength = 50;
        bd.minWidth = 40;
        bd.minHeight = 30;
        b.boxTarget = {20, 20};
        b.boxRemaining = {20, 20};
        a.remaining = b2.remaining = 20;
        a.masterId = 1;
        b2.masterId = 2;
    }

    std::unique_ptr<tPackageInfo> Package(tBoxInfo& box, tConfigInfo& cfg, int32_t nl = 1, int32_t nw = 1,
                                          int32_t nh = 1) {
        auto p = boxfix::MakeBlock(box, cfg, nl, nw, nh);
        p->volume = p->origVolume = p->grossOrigVolume = p->DimsVolume();
        p->weight = 10.0 * p->units;
        return p;
    }
    void Place(tPackageInfo& p, T3DCoord at, bool fixed = false) {
        const T3DCoord corner = at;
        b.PlacePackage(p, at, fixed, corner);
    }
};

TEST(PlacePackage, APlainPackageMakesOneBlockAndOnePieceAndCountsAtOnce) {
    PlaceModel m;
    auto p = m.Package(m.a, m.ca, 2, 2, 1);
    m.Place(*p, T3DCoord{0, 0, 0});
    ASSERT_EQ(m.b.blocks.Count(), 1);
    const tBlockInfo& blk = *m.b.blocks[0];
    EXPECT_EQ(blk.numdeep, 2);
    EXPECT_EQ(blk.numwide, 2);
    EXPECT_DOUBLE_EQ(blk.length, 200);
    EXPECT_EQ(blk.box, &m.a);
    EXPECT_EQ(m.b.footprintPieces.Count(), 1);
    EXPECT_EQ(m.b.supportPieces.size(), 1u);
    EXPECT_EQ(m.b.boxRemaining[0], 16);
    EXPECT_EQ(m.b.boxRemainingAtReset[0], 4);
    EXPECT_EQ(m.b.numUnits, 4);
    EXPECT_DOUBLE_EQ(m.b.loadedWeight, 40);
    EXPECT_DOUBLE_EQ(m.b.loadedVolume, p->volume);
    EXPECT_EQ(m.b.zoneUnits, 4);
    EXPECT_DOUBLE_EQ(m.b.usedLength, 200);
    EXPECT_DOUBLE_EQ(m.b.zoneUsedWidth, 200);
    EXPECT_EQ(m.b.firstBox, &m.a);
    EXPECT_EQ(m.b.currentBox, &m.a);
    EXPECT_FALSE(m.b.nothingPlaced);
    EXPECT_EQ(m.b.placementCount, 1);
}

TEST(PlacePackage, ASpreadPackageMakesOnePiecePerColumnFromBackToFront) {
    PlaceModel m;
    auto p = m.Package(m.a, m.ca, 3, 2, 1);
    p->length = 340;  // 40 of gaps between three rows
    m.Place(*p, T3DCoord{0, 0, 0});
    ASSERT_EQ(m.b.footprintPieces.Count(), 6);
    EXPECT_DOUBLE_EQ(m.b.footprintPieces[0]->back(), 0);
    EXPECT_DOUBLE_EQ(m.b.footprintPieces[2]->back(), 120);
    EXPECT_DOUBLE_EQ(m.b.footprintPieces[4]->front(), 340);
    EXPECT_DOUBLE_EQ(m.b.footprintPieces[1]->left(), 100);
    EXPECT_TRUE(m.b.footprintPieces[0]->sideOpen[kSideBack]);
    EXPECT_FALSE(m.b.footprintPieces[0]->sideOpen[kSideFront]);
    EXPECT_EQ(m.b.blocks.Count(), 1);
}

TEST(PlacePackage, RecordingFlags) {
    PlaceModel m;
    const T3DCoord spot{100, 0, 0};
    auto one = m.Package(m.a, m.ca);
    EXPECT_FALSE(m.b.PackageMoved(*one, T3DCoord{120, 10, 0}, spot)) << "one unit never moves";
    auto row = m.Package(m.a, m.ca, 2, 1, 1);
    EXPECT_TRUE(m.b.PackageMoved(*row, T3DCoord{120, 10, 0}, spot));
    EXPECT_FALSE(m.b.PackageMoved(*row, T3DCoord{90, 10, 0}, spot)) << "the spot lies beyond the position";
    EXPECT_FALSE(m.b.PackageMoved(*row, spot, spot));
    auto stack = m.Package(m.a, m.ca, 1, 1, 2);
    EXPECT_FALSE(m.b.PackageMoved(*stack, T3DCoord{120, 10, 0}, spot)) << "stacks count as not moved";

    EXPECT_FALSE(m.b.PackageReSeats(*one, false));
    m.bd.totalUnits = 40;
    EXPECT_TRUE(m.b.PackageReSeats(*row, true));
    m.bd.totalUnits = 101;
    EXPECT_FALSE(m.b.PackageReSeats(*row, true)) << "too many units to re-seat";
    // A re-seated package is recorded unit by unit.
    EXPECT_TRUE(m.b.PackageUnitWise(*row, spot, true));
    EXPECT_FALSE(m.b.PackageUnitWise(*row, spot, false));
    EXPECT_FALSE(m.b.PackageUnitWise(*one, spot, true));
}

// A package checked at one place and recorded with its units at the spot's corner: a unit of stop 2
// re-seated there holds the stop order where it ends up, lowered onto what is under it. Stop-1 units
// of box a: a column 100 high at depth 150 to 250 and a unit 50 high at 40 to 140 in the same lane;
// a row of two stop-2 units of b2 is checked on the column's top (150, 0, 100) from a spot at
// (40, 0, 100), where its first unit would come down onto the low unit, behind the column.
TEST(PlacePackage, AReSeatedUnitKeepsTheStopOrder) {
    for (const int32_t stops : {1, 2}) {
        SCOPED_TRACE(testing::Message() << stops << " stops");
        PlaceModel m;
        tOverlapCheck check(m.b);
        m.b.SetOverlapCheck(&check);
        m.bd.totalUnits = 40;
        m.bd.numBatches = stops;
        m.a.sequence = 1;
        m.b2.sequence = stops;
        m.AddBlock(m.a, m.ca, T3DCoord{150, 0, 0}, 1, 1, 2);
        m.AddBlock(m.a, m.ca, T3DCoord{40, 0, 0});
        auto p = m.Package(m.b2, m.cb, 2, 1, 1);
        p->sequence = stops;
        T3DCoord at{150, 0, 100};
        m.b.PlacePackage(*p, at, false, T3DCoord{40, 0, 100});
        ASSERT_EQ(m.b.blocks.Count(), 4);
        const tBlockInfo& first = *m.b.blocks[2];
        if (stops == 1) {
            // Nothing to keep apart: the unit is re-seated and comes down onto the low unit.
            EXPECT_DOUBLE_EQ(first.back(), 40);
            EXPECT_DOUBLE_EQ(first.bottom(), 50);
        } else {
            EXPECT_TRUE(StopOrderKept(m.b.blocks, 0, tStopDoor{true}));
            EXPECT_DOUBLE_EQ(first.back(), 150);
            EXPECT_DOUBLE_EQ(first.bottom(), 100);
        }
    }
}

TEST(PlacePackage, AUnitWisePackageMakesABlockPerUnit) {
    PlaceModel m;
    m.a.supportsSameFootprintOnly = true;
    auto p = m.Package(m.a, m.ca, 2, 1, 1);
    m.Place(*p, T3DCoord{0, 0, 0});
    ASSERT_EQ(m.b.blocks.Count(), 2);
    EXPECT_DOUBLE_EQ(m.b.blocks[1]->back(), 100);
    EXPECT_EQ(m.b.blocks[1]->NumUnits(), 1);
    EXPECT_EQ(m.b.boxRemaining[0], 18);
    EXPECT_EQ(m.b.numUnits, 2);
}

TEST(PlacePackage, DifferentBoxCountsOnlyNewBoxTypesAndOrders) {
    PlaceModel m;
    m.c->settings.targetnumdiffboxes = 1;
    m.bd.numBoxTypes = 3;
    m.c->settings.maxnumpospercontainer = 1;
    m.bd.highestComponent = 2;
    m.a.po = 0;
    m.b2.po = 1;
    auto p = m.Package(m.a, m.ca);
    m.Place(*p, T3DCoord{0, 0, 0});
    EXPECT_EQ(m.b.blockCountA, 1);
    EXPECT_EQ(m.b.blockCountB, 1);
    auto q = m.Package(m.a, m.ca);
    m.Place(*q, T3DCoord{100, 0, 0});
    EXPECT_EQ(m.b.blockCountA, 1) << "a box type already loaded";
    EXPECT_EQ(m.b.blockCountB, 1);
    auto r = m.Package(m.b2, m.cb);
    m.Place(*r, T3DCoord{200, 0, 0});
    EXPECT_EQ(m.b.blockCountA, 2);
    EXPECT_EQ(m.b.blockCountB, 2);
}

TEST(PlacePackage, PlacementCounterCountsWhereTheBuildChangesBoxType) {
    PlaceModel m;
    m.b2.masterId = -1;
    for (tBoxInfo* box : {&m.a, &m.a, &m.b2, &m.b2}) {
        auto p = m.Package(*box, box == &m.a ? m.ca : m.cb);
        m.Place(*p, T3DCoord{100.0 * m.b.blocks.Count(), 0, 0});
    }
    // The first placement, and the one after a box type without master id.
    EXPECT_EQ(m.b.placementCount, 2);
    EXPECT_EQ(m.b.currentBox, nullptr);
}

TEST(PlacePackage, AFixedBoxIsNeverLowered) {
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        PlaceModel m;
        m.AddBlock(m.b2, m.cb, T3DCoord{0, 0, 0});  // 50 high
        auto p = m.Package(m.a, m.ca);
        m.Place(*p, T3DCoord{0, 0, 80}, fixed);  // 30 above the block
        const double expected = fixed ? 80 : 50;
        EXPECT_DOUBLE_EQ(m.b.blocks.Last()->bottom(), expected);
        EXPECT_DOUBLE_EQ(m.b.footprintPieces.Last()->bottom(), expected);
    }
}

// The model as a 1000 x 240 pallet that spreads blocks (gaps of up to 20), loaded by the gripper
// robot, with units carried to 70 % (a 30-long share may stand out).
struct PalletModel : PlaceModel {
    PalletModel() {
        c->isPallet = true;
        c->pallet.spreadblocks = true;
        c->savedLength = 1000;
        c->savedWidth = 240;
        c->spreadGapL = c->spreadGapW = 20;
        c->gripperLoaded = true;
        ca.minSupportFactor = cb.minSupportFactor = 0.7;
    }
    // A package whose units all stand on the bottom, each probed probe in from its corners.
    std::unique_ptr<tPackageInfo> Bottom(int32_t nl, int32_t nw, double probe = 0) {
        auto p = Package(a, ca, nl, nw, 1);
        MarkBottomUnits(*p, ca, probe);
        return p;
    }
    // A placed block of b2 under the package, with its top piece.
    void Base(double back) { b.AddPiecesForBlock(AddBlock(b2, cb, T3DCoord{back, 0, 0})); }
};

TEST(PlacePackage, PalletSpreadShiftMovesSingleColumnsOutToTheGapWhileSupported) {
    struct Case {
        const char* name;
        double base;  // back of the block below; < 0: on the floor
        T3DCoord at;
        double probe;
        double supportFactor;
        int32_t supportCode;
        double back, left;  // where the block ends up
    };
    const Case cases[] = {
        // front 970: the gap (20) is less than the pallet edge (30) and the free share (30)
        {"on the floor, to the gap", -1, {870, 0, 0}, 0, 0.7, 4, 890, 0},
        {"fully carried units stay", -1, {870, 0, 0}, 0, 1.0, 4, 870, 0},
        {"across the width to the pallet edge", -1, {0, 130, 0}, 0, 0.7, 4, 0, 140},
        {"accepted one corner short: no spread", -1, {870, 0, 0}, 0, 0.7, 3, 870, 0},
        {"raised, still carried", 860, {860, 0, 50}, 5, 0.7, 4, 880, 0},
        {"raised, the back probe keeps to the support", 860, {860, 0, 50}, 90, 0.7, 4, 870, 0},
        {"raised, the front would rest on nothing", 840, {860, 0, 50}, 5, 0.7, 4, 860, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PalletModel m;
        m.ca.minSupportFactor = k.supportFactor;
        if (k.base >= 0) m.Base(k.base);
        auto p = m.Bottom(1, 1, k.probe);
        p->supportCode = k.supportCode;
        T3DCoord at = k.at;
        m.b.PlacePackage(*p, at, false, k.at);
        const tBlockInfo& blk = *m.b.blocks.Last();
        EXPECT_DOUBLE_EQ(blk.back(), k.back);
        EXPECT_DOUBLE_EQ(blk.left(), k.left);
        EXPECT_DOUBLE_EQ(blk.bottom(), k.at.hcoord);
        EXPECT_DOUBLE_EQ(blk.length, 100);
        EXPECT_EQ(blk.packageKey2, k.supportCode) << "the block keeps the code the package was accepted with";
        EXPECT_DOUBLE_EQ(at.lcoord, k.back) << "the caller sees the shifted position";
        EXPECT_DOUBLE_EQ(m.b.footprintPieces.Last()->back(), k.back);
        EXPECT_DOUBLE_EQ(m.b.footprintPieces.Last()->left(), k.left);
        EXPECT_DOUBLE_EQ(m.b.usedLength, std::max(k.back + 100, k.base + 100));
        EXPECT_DOUBLE_EQ(m.b.zoneUsedWidth, k.left + 100);
    }
}

TEST(PlacePackage, PalletSpreadStretchesSeveralColumnsToTheEdge) {
    PalletModel m;
    auto p = m.Bottom(2, 1);
    T3DCoord at{770, 0, 0};  // front 970: 30 to the edge, less than two gaps of 20
    m.b.PlacePackage(*p, at, false, at);
    const tBlockInfo& blk = *m.b.blocks.Last();
    EXPECT_DOUBLE_EQ(blk.back(), 785);
    EXPECT_DOUBLE_EQ(blk.length, 215);
    EXPECT_DOUBLE_EQ(blk.front(), 1000);
    EXPECT_DOUBLE_EQ(m.b.footprintPieces.Last()->length, 215);
    EXPECT_DOUBLE_EQ(m.b.usedLength, 1000);

    // Not spread: nothing moves.
    PalletModel n;
    n.fx.options.isHZV = true;
    auto q = n.Bottom(2, 1);
    T3DCoord still{770, 0, 0};
    n.b.PlacePackage(*q, still, false, still);
    EXPECT_DOUBLE_EQ(n.b.blocks.Last()->back(), 770);
    EXPECT_DOUBLE_EQ(n.b.blocks.Last()->length, 200);
}

TEST(PlacePackage, StructuredTopEdgeShiftMovesTheUnitsOutWhenStillSupported) {
    struct Case {
        const char* name;
        double base;  // back of the block below; < 0: on the floor
        int32_t supportCode;
        double back;  // where the first unit ends up
    };
    // One unit deep, two wide, front 970 (from 870): no box of the job fits the 30 in front.
    const Case cases[] = {
        {"on the floor, to the gap", -1, 4, 890},
        {"raised, its probe still carried", 810, 4, 890},
        {"raised, its probe would leave the block", 790, 4, 870},
        {"accepted one corner short", -1, 3, 870},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PlaceModel m;
        m.a.topType = ttPerimeter;
        m.a.supportsSameFootprintOnly = true;  // recorded unit by unit
        m.c->spreadGapL = m.c->spreadGapW = 20;
        m.c->savedLength = 1000;
        m.c->savedWidth = 240;
        m.c->settings.minsupportrequired = 0.5;  // the back probe only
        const double h = k.base >= 0 ? 50 : 0;
        if (k.base >= 0) m.b.AddPiecesForBlock(m.AddBlock(m.b2, m.cb, T3DCoord{k.base, 0, 0}, 1, 2));
        auto p = m.Package(m.a, m.ca, 1, 2, 1);
        p->supportStartL = p->supportStartW = 10;
        p->supportCode = k.supportCode;
        const int32_t before = m.b.blocks.Count();
        T3DCoord at{870, 0, h};
        m.b.PlacePackage(*p, at, false, at);
        ASSERT_EQ(m.b.blocks.Count(), before + 2);
        EXPECT_DOUBLE_EQ(m.b.blocks[before]->back(), k.back);
        EXPECT_DOUBLE_EQ(m.b.blocks[before + 1]->back(), k.back) << "the other units follow the position";
        EXPECT_DOUBLE_EQ(m.b.blocks[before + 1]->left(), 100);
        EXPECT_DOUBLE_EQ(at.lcoord, k.back);
        EXPECT_DOUBLE_EQ(m.b.usedLength, std::max(k.back + 100, k.base + 100));
        EXPECT_EQ(m.b.blocks[before]->packageKey2, k.supportCode);
    }
}

TEST(FootprintPieces, ClearingLeavesNoListPointingAtAFreedPiece) {
    PlaceModel m;
    auto p = m.Package(m.a, m.ca, 2, 1, 1);
    p->length = 220;  // spread: two pieces
    m.Place(*p, T3DCoord{0, 0, 0});
    ASSERT_EQ(m.b.footprintPieces.Count(), 2);
    m.b.pieceRefs.push_back(m.b.footprintPieces[0]);
    m.b.pieceList2.push_back(m.b.footprintPieces[1]);
    m.b.pieceList3.push_back(m.b.footprintPieces[0]);
    m.b.pieceList4.push_back(m.b.footprintPieces[1]);
    m.b.ClearFootprintPieces();
    EXPECT_TRUE(m.b.supportPieces.empty());
    EXPECT_TRUE(m.b.pieceRefs.empty());
    EXPECT_TRUE(m.b.pieceList2.empty());
    EXPECT_TRUE(m.b.pieceList3.empty());
    EXPECT_TRUE(m.b.pieceList4.empty());
}

}  // namespace
}  // namespace trv::cle::test
