// Spots of the pallet engine's construction.
#include <gtest/gtest.h>

#include <vector>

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

// Once a pallet's layers are over, the rest is loaded without layers around the layers' blocks: a
// block of a layer that leaves floor free gets its spots in front and beside as any block does
// (else the free floor beside a part layer is never reached). In a layered load it gets none, nor
// under the layers-first schemes, which have zones of their own for the rest.
TEST(MpeSpots, LayerBlocksGetFrontAndSideSpotsOnceTheLoadIsNotLayered) {
    struct Case {
        const char* name;
        bool layered;
        bool layersFirst;
        bool spots;
    };
    for (const Case& c : {Case{"not layered", false, false, true}, Case{"layered", true, false, false},
                          Case{"not layered, layers first", false, true, false}}) {
        SpotModel m;
        if (c.layersFirst) m.fx.options.palletmodes.Include(pmLayersFirst);
        m.L().LoadSpace.SetFromContainer(*m.c, false);
        m.L().layered = c.layered;
        m.L().LoadSpace.layerLoading = c.layered;
        tBlockInfo& b = m.AddBlock(*m.bx, *m.cf, T3DCoord{0, 0, 0});
        b.layerix = 1;
        m.L().numboxes = 1;
        m.L().RecreateSpots(true);
        auto has = [&](double l, double w, double h) {
            for (const auto& s : m.L().Spots)
                if (!CoordsDiffer(s->crd, T3DCoord{l, w, h})) return true;
            return false;
        };
        EXPECT_EQ(has(20, 0, 0), c.spots) << c.name;  // in front
        EXPECT_EQ(has(0, 20, 0), c.spots) << c.name;  // beside
    }
}

// A block whose units are spread apart carries on its units only: a top spot over each, none over
// the gap between them.
TEST(MpeSpots, ASpreadBlockHasATopSpotOverEachUnit) {
    SpotModel m;
    m.L().LoadSpace.SetFromContainer(*m.c, false);
    tBlockInfo& b = m.AddBlock(*m.bx, *m.cf, T3DCoord{0, 0, 0}, 2, 1, 1);
    b.length = 60;  // units at 0 and 40
    b.toph = 20;
    m.L().numboxes = 2;
    m.L().RecreateSpots(true);
    std::vector<double> tops;
    for (const auto& s : m.L().Spots)
        if (TolEqual(s->crd.hcoord, 20)) tops.push_back(s->crd.lcoord);
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_DOUBLE_EQ(tops[0], 0);
    EXPECT_DOUBLE_EQ(tops[1], 40);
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

// A plain block of nl x nw x nh units of m's 20-cube configuration.
tPackageInfo Block20(SpotModel& m, int32_t nl, int32_t nw, int32_t nh) {
    tPackageInfo p;
    p.SetDims(20.0 * nl, 20.0 * nw, 20.0 * nh);
    p.config = m.cf;
    p.box = m.bx;
    p.nl = nl;
    p.nw = nw;
    p.nh = nh;
    p.slotCount = nl * nw * nh;
    p.singleBox = true;
    tBlockLayout lay;
    lay.unitL = lay.unitW = lay.stepH = lay.extentL = lay.extentW = 20;
    p.SetBlockLayout(lay);
    return p;
}

const tSpotInfo* SpotAt(tBuildLoad& l, double x, double y, double z) {
    for (const auto& s : l.Spots)
        if (!CoordsDiffer(s->crd, T3DCoord{x, y, z})) return s.get();
    return nullptr;
}

TEST(MpeSpots, StacksThatForbidOverhangGetOneTopSpotEach) {
    struct Case {
        const char* name;
        double l;        // package corner along the length
        int32_t nh;      // levels
        double firstL;   // room length of the first stack's spot
    };
    const Case cases[] = {
        {"one level", 0, 1, 40},
        {"two levels: only the top units", 0, 2, 40},
        {"front near the container end", 75, 1, 45},  // 75 + 40 passes 120 - 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpotModel m;
        m.bx->noOverhangOnTop = true;
        m.L().LoadSpace.stackLimit = 99;
        const tPackageInfo p = Block20(m, 2, 2, c.nh);
        const double top = 20.0 * c.nh;
        m.L().AddSpotsAroundPackage(p, T3DCoord{c.l, 0, 0}, T3DCoord{c.l, 0, 0}, false, false);
        int32_t onTop = 0;
        for (const auto& s : m.L().Spots) onTop += TolEqual(s->crd.hcoord, top) ? 1 : 0;
        EXPECT_EQ(onTop, 4);
        const tSpotInfo* first = SpotAt(m.L(), c.l, 0, top);
        const tSpotInfo* last = SpotAt(m.L(), c.l + 20, 20, top);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        EXPECT_DOUBLE_EQ(first->length, c.firstL);
        EXPECT_DOUBLE_EQ(first->width, 40);
        EXPECT_DOUBLE_EQ(last->length, c.firstL - 20);
        EXPECT_DOUBLE_EQ(last->width, 20);
        EXPECT_DOUBLE_EQ(last->height, 200 - top);
        EXPECT_EQ(last->baseConfig, m.cf);
    }
    // Without the flag the package top is one spot.
    SpotModel m;
    m.L().LoadSpace.stackLimit = 99;
    m.L().AddSpotsAroundPackage(Block20(m, 2, 2, 1), T3DCoord{0, 0, 0}, T3DCoord{0, 0, 0}, false, false);
    EXPECT_EQ(SpotAt(m.L(), 20, 20, 20), nullptr);
    ASSERT_NE(SpotAt(m.L(), 0, 0, 20), nullptr);
    EXPECT_DOUBLE_EQ(SpotAt(m.L(), 0, 0, 20)->length, 40);
}

TEST(MpeSpots, TopSpotOfAPackageLiesOnItsTop) {
    struct Case {
        const char* name;
        int32_t nh;       // levels of a column of 20-cubes; 0: a row of a 20-cube and a 30-high unit
        double top;
    };
    const Case cases[] = {
        {"one unit", 1, 20},
        {"two units", 2, 40},
        {"a column three high", 3, 60},
        {"a column four high", 4, 80},
        {"a combination: the lower of its first two units", 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpotModel m;
        m.L().LoadSpace.stackLimit = 99;
        tPackageInfo p;
        if (c.nh > 0) {
            p = Block20(m, 1, 1, c.nh);
        } else {
            tBoxInfo& tall = m.AddBox(20, 20, 30);
            tConfigInfo& tc = m.AddConfig(tall);
            p.SetDims(40, 20, 30);
            p.config = m.cf;
            p.box = m.bx;
            p.nl = 2;
            p.nw = p.nh = 1;
            p.slotCount = 2;
            p.StoreSlots(2);
            p.StoredSlots()[0].box = m.bx;
            p.StoredSlots()[0].config = m.cf;
            p.StoredSlots()[1].box = &tall;
            p.StoredSlots()[1].config = &tc;
            p.StoredSlots()[1].offL = 20;
        }
        m.L().AddSpotsAroundPackage(p, T3DCoord{0, 0, 0}, T3DCoord{0, 0, 0}, false, false);
        const tSpotInfo* s = SpotAt(m.L(), 0, 0, c.top);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->baseConfig, m.cf);
        for (const auto& x : m.L().Spots)  // none inside the package
            EXPECT_FALSE(x->crd.lcoord < 20 && x->crd.hcoord > 0 && x->crd.hcoord < c.top - 1e-5)
                << x->crd.lcoord << " " << x->crd.hcoord;
    }
}

TEST(MpeSpots, TaperedTopSpotRoom) {
    struct Case {
        const char* name;
        T3DCoord corner;
        double L, W, H;
    };
    // Top 16 x 12 on a 20-cube: inset 2 along the length, 4 across.
    const Case cases[] = {
        {"open room: the package's size", {0, 0, 0}, 20, 20, 20},
        {"near the container end", {95, 0, 0}, 120 - 97, 20, 20},   // 95 + 20 passes 120 - 10
        {"near the side wall", {0, 55, 0}, 20, 80 - 59, 20},
        {"near the roof", {0, 0, 175}, 20, 20, 200 - 195},          // 195 passes 200 - 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpotModel m;
        m.bx->topType = ttTapered;
        m.bx->topLength = 16;
        m.bx->topWidth = 12;
        m.L().LoadSpace.stackLimit = 99;
        const tPackageInfo p = Block20(m, 1, 1, 1);
        m.L().AddSpotsAroundPackage(p, c.corner, c.corner, true, false);
        const tSpotInfo* s = SpotAt(m.L(), c.corner.lcoord + 2, c.corner.wcoord + 4, c.corner.hcoord + 20);
        ASSERT_NE(s, nullptr);
        EXPECT_DOUBLE_EQ(s->length, c.L);
        EXPECT_DOUBLE_EQ(s->width, c.W);
        EXPECT_DOUBLE_EQ(s->height, c.H);
        EXPECT_EQ(s->kind, 1);
    }
}

TEST(MpeSpots, ComplexPackageLeavesRoomOverItsSeat) {
    SpotModel m;
    m.bx->productType = ptSofa;
    m.bd.shapes.emplace_back(20, 80, 50);  // back rest
    m.bd.shapes.emplace_back(40, 80, 20);  // seat
    m.cf->shapeIndex = {0, 1, 0, 1, 0, 1, 0, 1};
    m.L().LoadSpace.stackLimit = 1;  // nothing on top, so only the seat spot lies above the floor
    tPackageInfo p = Block20(m, 1, 1, 1);
    p.SetDims(60, 80, 50);
    p.sofaPartC = T3DCoord{20, 0, 0};
    m.L().AddSpotsAroundPackage(p, T3DCoord{10, 0, 0}, T3DCoord{10, 0, 0}, true, false);
    const tSpotInfo* s = SpotAt(m.L(), 30, 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->length, 40);
    EXPECT_DOUBLE_EQ(s->width, 80);
    EXPECT_DOUBLE_EQ(s->height, 30);
    EXPECT_EQ(s->kind, 0);
    EXPECT_EQ(s->baseConfig, nullptr);
    // A configuration whose part shapes are missing makes no seat spot.
    SpotModel n;
    n.bx->productType = ptSofa;
    n.cf->shapeIndex = {5, 6, 5, 6, 5, 6, 5, 6};
    n.L().LoadSpace.stackLimit = 1;
    tPackageInfo q = Block20(n, 1, 1, 1);
    q.sofaPartC = T3DCoord{5, 0, 0};
    n.L().AddSpotsAroundPackage(q, T3DCoord{10, 0, 0}, T3DCoord{10, 0, 0}, true, false);
    EXPECT_EQ(SpotAt(n.L(), 15, 0, 0), nullptr);
}

// A rebuild gives a complex product's block a spot over its seat only in its first orientation
// turned once.
TEST(MpeSpots, RebuildMakesASeatSpotOnlyForTheFirstOrientationTurnedOnce) {
    struct Case {
        uint8_t orientation;
        int32_t rotation;
        bool seat;
    };
    for (const Case c : {Case{1, 1, true}, Case{2, 1, false}, Case{1, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.orientation) + " " + std::to_string(c.rotation));
        MpeModel m(120, 80, 200);
        tBoxInfo& sofa = m.AddBox(60, 80, 50, ptSofa);
        tConfigInfo& cf = m.AddConfig(sofa, 10, c.orientation);
        cf.partSpaces.emplace_back(20, 80, 50, T3DCoord{0, 0, 0});   // back rest
        cf.partSpaces.emplace_back(40, 80, 20, T3DCoord{20, 0, 0});  // seat
        m.Make();
        m.load->LoadSpace.SetFromContainer(*m.c, false);
        m.AddBlock(sofa, cf, T3DCoord{0, 0, 0}).rotation = c.rotation;
        m.load->RecreateSpots(true);
        EXPECT_EQ(SpotAt(*m.load, 20, 0, 20) != nullptr, c.seat);
    }
}

}  // namespace
}  // namespace trv::mpe
