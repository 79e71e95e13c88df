// Spots of the pallet engine's construction.
#include <gtest/gtest.h>

#include "mpe_fixture.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

struct SpotModel : MpeModel {
    tBoxInfo* bx;
    tConfigInfo* cf;
    SpotModel() : MpeModel(120, 80, 200) {
        bx = &AddBox(20, 20, 20);
        cf = &AddConfig(*bx);
        Make();
    }
    tBuildLoad& L() { return *load; }
};

TEST(MpeSpots, AddingAtAnExistingCornerOnlyEnlarges) {
    SpotModel m;
    tSpotInfo* s = m.L().AddSpot(T3DCoord{20, 0, 0}, false, 30, 40, 50, nullptr, false, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(m.L().AddSpot(T3DCoord{20, 0, 0}, false, 60, 10, 0, nullptr, false, 0), nullptr);
    ASSERT_EQ(m.L().Spots.Count(), 1);
    EXPECT_DOUBLE_EQ(s->length, 60);
    EXPECT_DOUBLE_EQ(s->width, 40);
    EXPECT_DOUBLE_EQ(s->height, 50);  // a new height of 0 leaves it
}

TEST(MpeSpots, RoomTestsAndForcedSpots) {
    SpotModel m;
    // Less than the smallest unit (10) left before the load space's end.
    EXPECT_EQ(m.L().AddSpot(T3DCoord{115, 0, 0}, false, 5, 80, 200, nullptr, false, 0), nullptr);
    EXPECT_EQ(m.L().AddSpot(T3DCoord{0, 0, 195}, false, 120, 80, 5, nullptr, false, 0), nullptr);
    // A forced spot skips the room tests and the merge.
    EXPECT_NE(m.L().AddSpot(T3DCoord{115, 0, 0}, true, 5, 80, 200, nullptr, false, 0), nullptr);
    EXPECT_NE(m.L().AddSpot(T3DCoord{115, 0, 0}, true, 5, 80, 200, nullptr, false, 0), nullptr);
    EXPECT_EQ(m.L().Spots.Count(), 2);
    // Above the highest place coordinate nothing is made, forced or not.
    m.c->highestPlaceCoord = 50;
    EXPECT_EQ(m.L().AddSpot(T3DCoord{0, 0, 60}, true, 10, 10, 10, nullptr, false, 0), nullptr);
}

TEST(MpeSpots, NeighboursBesideAndBehindAreRecorded) {
    SpotModel m;
    tConfigInfo& other = m.AddConfig(*m.bx);
    m.AddBlock(*m.bx, *m.cf, T3DCoord{0, 0, 0});    // behind the spot
    m.AddBlock(*m.bx, other, T3DCoord{20, 0, 0});  // beside it
    tSpotInfo* s = m.L().AddSpot(T3DCoord{20, 20, 0}, false, 40, 40, 40, m.cf, true, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sideConfig, &other);
    EXPECT_EQ(s->backConfig, nullptr);  // the block behind does not hold the spot's width
    tSpotInfo* t = m.L().AddSpot(T3DCoord{20, 10, 0}, false, 40, 40, 40, nullptr, false, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->backConfig, m.cf);
    EXPECT_EQ(s->baseConfig, m.cf);  // on top of its source
    EXPECT_EQ(t->baseConfig, nullptr);
    EXPECT_EQ(s->kind, 1);
}

TEST(MpeSpots, ThreeSpotsAtOneCornerMergeIntoTheFirst) {
    SpotModel m;
    const T3DCoord at{20, 20, 0};
    m.L().AddSpot(at, true, 30, 10, 10, nullptr, false, 0);
    m.L().AddSpot(T3DCoord{60, 0, 0}, true, 10, 10, 10, nullptr, false, 0);
    m.L().AddSpot(at, true, 10, 50, 10, nullptr, false, 0);
    m.L().AddSpot(at, true, 10, 10, 70, nullptr, false, 0);
    m.L().MergeDuplicateSpots();
    ASSERT_EQ(m.L().Spots.Count(), 2);
    EXPECT_EQ(m.L().SavedSpots.Count(), 2);
    const tSpotInfo& s = *m.L().Spots[0];
    EXPECT_DOUBLE_EQ(s.length, 30);
    EXPECT_DOUBLE_EQ(s.width, 50);
    EXPECT_DOUBLE_EQ(s.height, 70);
    // A spot on a box that forbids overhang on its top is left alone.
    SpotModel n;
    n.bx->noOverhangOnTop = true;
    n.L().AddSpot(at, true, 30, 10, 10, n.cf, true, 0);
    n.L().AddSpot(at, true, 10, 50, 10, nullptr, false, 0);
    n.L().MergeDuplicateSpots();
    EXPECT_EQ(n.L().Spots.Count(), 2);
}

TEST(MpeSpots, ABlockSplitsOrRemovesTheSpotsItCovers) {
    SpotModel m;
    m.L().AddSpot(T3DCoord{0, 0, 0}, true, 120, 80, 200, nullptr, false, 0);   // at the block's corner
    m.L().AddSpot(T3DCoord{10, 10, 0}, true, 110, 70, 200, nullptr, false, 0);  // inside its footprint
    const tBlockInfo& blk = m.AddBlock(*m.bx, *m.cf, T3DCoord{0, 0, 0}, 2, 2, 1);  // 40 x 40
    m.L().SplitSpotsByBlock(blk);
    // The corner spot goes without a front copy; the inner one leaves a copy in front of the block
    // and moves beside it.
    ASSERT_EQ(m.L().Spots.Count(), 2);
    const tSpotInfo& beside = *m.L().Spots[0];
    const tSpotInfo& front = *m.L().Spots[1];
    EXPECT_DOUBLE_EQ(beside.crd.lcoord, 10);
    EXPECT_DOUBLE_EQ(beside.crd.wcoord, 40);
    EXPECT_EQ(beside.sideConfig, m.cf);
    EXPECT_DOUBLE_EQ(front.crd.lcoord, 40);
    EXPECT_DOUBLE_EQ(front.crd.wcoord, 10);
    EXPECT_EQ(front.backConfig, m.cf);
}

TEST(MpeSpots, RemovalsAndReclaim) {
    SpotModel m;
    tSpotInfo* a = m.L().AddSpot(T3DCoord{0, 0, 0}, true, 10, 10, 10, nullptr, false, 0);
    m.L().AddSpot(T3DCoord{0, 0, 0}, true, 10, 10, 10, nullptr, false, 0);
    m.L().AddSpot(T3DCoord{20, 0, 0}, true, 10, 10, 10, nullptr, false, 0);
    m.L().RemoveDuplicateSpots();
    ASSERT_EQ(m.L().Spots.Count(), 2);
    EXPECT_EQ(m.L().Spots[0], a);
    m.L().RemoveSpotsAt(T3DCoord{20, 0, 0});
    EXPECT_EQ(m.L().Spots.Count(), 1);
    // A saved spot at the same width line and a height within the allowance comes back.
    m.L().AddSpot(T3DCoord{30, 0, 20}, true, 10, 10, 10, nullptr, false, 0);
    m.L().SetSpotAside(1);
    tSpotInfo* probe = m.L().AddSpot(T3DCoord{0, 0, 20}, true, 10, 10, 10, nullptr, false, 0);
    m.L().ReclaimSavedSpot(*probe);
    EXPECT_EQ(m.L().SavedSpots.Count(), 0);
    EXPECT_EQ(m.L().Spots.Count(), 3);
    m.L().RemoveSpot(probe, true);
    EXPECT_EQ(m.L().Spots.Count(), 2);
}

TEST(MpeSpots, PointSupportedOnFloorAndInsidePieces) {
    SpotModel m;
    m.L().AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 20, 20, 20);
    EXPECT_TRUE(m.L().PointSupported(T3DCoord{50, 50, 0}));
    EXPECT_TRUE(m.L().PointSupported(T3DCoord{10, 10, 20}));
    EXPECT_FALSE(m.L().PointSupported(T3DCoord{20, 10, 20}));  // on the piece's edge
    EXPECT_FALSE(m.L().PointSupported(T3DCoord{10, 10, 30}));  // above its top
}

TEST(MpeSpots, InitSpotsRebuildsFrontSideAndTopSpotsFromTheBlocks) {
    SpotModel m;
    m.L().LoadSpace.SetFromContainer(*m.c, false);
    m.AddBlock(*m.bx, *m.cf, T3DCoord{0, 0, 0});
    m.L().numboxes = 1;
    m.L().InitSpots();
    auto has = [&](double l, double w, double h) {
        for (const auto& s : m.L().Spots)
            if (!CoordsDiffer(s->crd, T3DCoord{l, w, h})) return true;
        return false;
    };
    EXPECT_TRUE(has(20, 0, 0));   // in front
    EXPECT_TRUE(has(0, 20, 0));   // beside
    EXPECT_TRUE(has(0, 0, 20));   // on top
    EXPECT_FALSE(has(0, 0, 0));   // the forced corner spot lies under the block
    for (const auto& s : m.L().Spots) {
        if (!CoordsDiffer(s->crd, T3DCoord{0, 0, 20})) {
            EXPECT_EQ(s->baseConfig, m.cf);
        }
    }
}

TEST(MpeSpots, SpotsAroundAPlacedPackage) {
    SpotModel m;
    m.L().LoadSpace.SetFromContainer(*m.c, false);
    m.L().LoadSpace.stackLimit = 99;
    tPackageInfo p;
    p.SetDims(40, 20, 20);
    p.config = m.cf;
    p.box = m.bx;
    p.nl = 2;
    p.nw = 1;
    p.nh = 1;
    m.L().AddSpotsAroundPackage(p, T3DCoord{0, 0, 0}, T3DCoord{0, 0, 0}, false, false);
    ASSERT_EQ(m.L().Spots.Count(), 3);
    const tSpotInfo& front = *m.L().Spots[0];
    const tSpotInfo& side = *m.L().Spots[1];
    const tSpotInfo& top = *m.L().Spots[2];
    EXPECT_DOUBLE_EQ(front.crd.lcoord, 40);
    EXPECT_DOUBLE_EQ(front.length, 80);
    EXPECT_DOUBLE_EQ(side.crd.wcoord, 20);
    EXPECT_DOUBLE_EQ(side.width, 60);
    EXPECT_DOUBLE_EQ(top.crd.hcoord, 20);
    EXPECT_EQ(top.baseConfig, m.cf);
    EXPECT_DOUBLE_EQ(top.height, 180);
    // Side only: no spot in front.
    SpotModel n;
    n.L().LoadSpace.SetFromContainer(*n.c, false);
    n.L().AddSpotsAroundPackage(p, T3DCoord{0, 0, 0}, T3DCoord{0, 0, 0}, false, true);
    for (const auto& s : n.L().Spots) EXPECT_FALSE(TolEqual(s->crd.lcoord, 40));
}

}  // namespace
}  // namespace trv::mpe
