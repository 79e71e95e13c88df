#include <gtest/gtest.h>

#include <cstdint>

#include "cle/build_load.hpp"
#include "load_fixture.hpp"

namespace trv::cle::test {
namespace {

// A construction state over the whole 1000 x 240 x 260 container; smallest box 50 x 40 x 30.
struct SpotModel : LoadModel {
    tBuildLoad& b;

    SpotModel() : b(MakeBuildLoad()) {
        b.space.SetFromContainer(*c, false);
        bd.minLength = 50;
        bd.minWidth = 40;
        bd.minHeight = 30;
        bd.maxLength = 200;
        bd.maxWidth = 100;
    }

    tSpotInfo* Add(const T3DCoord& at, double l = 100, double w = 100, double h = 100, bool skipChecks = false) {
        return b.AddSpot(at, skipChecks, l, w, h, nullptr, false, 0);
    }
};

TEST(BuildLoadSpots, AddSpotRefusesPointsOutsideTheLoadSpace) {
    struct Case {
        const char* name;
        T3DCoord at;
        bool pallet;
        bool refused;
    };
    const Case cases[] = {
        {"inside", {100, 100, 0}, false, false},
        {"below the space", {100, 100, -1}, false, true},
        {"less than the smallest height below the top", {100, 100, 231}, false, true},
        {"behind the space", {-1, 100, 0}, false, true},
        {"less than the smallest length before the front", {951, 100, 0}, false, true},
        {"less than the smallest width before the side", {100, 201, 0}, false, true},
        // On a pallet a package may hang over by (1 - 0.75) x 0.5 x 200 = 25.
        {"pallet: over the front by the overhang", {975, 100, 0}, true, false},
        {"pallet: beyond the overhang", {976, 100, 0}, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SpotModel m;
        m.c->isPallet = k.pallet;
        EXPECT_EQ(m.Add(k.at) == nullptr, k.refused);
    }
    SpotModel m;
    m.c->highestPlaceCoord = 100;
    EXPECT_EQ(m.Add(T3DCoord{0, 0, 100.001}, 10, 10, 10, true), nullptr);  // even unchecked
    EXPECT_NE(m.Add(T3DCoord{0, 0, 100}, 10, 10, 10, true), nullptr);
}

TEST(BuildLoadSpots, ASpotAtAnExistingCornerOnlyEnlargesIt) {
    SpotModel m;
    tSpotInfo* s = m.Add(T3DCoord{100, 0, 0}, 100, 100, 100);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(m.Add(T3DCoord{100.000001, 0, 0}, 300, 0, 50), nullptr);
    EXPECT_EQ(m.b.spots.Count(), 1);
    EXPECT_DOUBLE_EQ(s->length, 300);
    EXPECT_DOUBLE_EQ(s->width, 100);  // a zero argument leaves it
    EXPECT_DOUBLE_EQ(s->height, 100);
}

TEST(BuildLoadSpots, NeighboursWidenTowardANewPointWhichStillGetsItsSpot) {
    struct Case {
        const char* name;
        T3DCoord at;
        double length, width, height;  // the first spot's after the second is added
    };
    // The first spot is 100 x 100 x 100 at (100, 0, 0); the second 200 x 50 x 60.
    const Case cases[] = {
        {"further along the length", {300, 0, 0}, 400, 100, 100},
        {"further across the width", {100, 120, 0}, 200, 170, 100},
        {"straight above, within its height", {100, 0, 80}, 200, 100, 140},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SpotModel m;
        tSpotInfo* s = m.Add(T3DCoord{100, 0, 0});
        tSpotInfo* t = m.b.AddSpot(k.at, true, 200, 50, 60, nullptr, false, 0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(m.b.spots.Count(), 2);
        EXPECT_DOUBLE_EQ(s->length, k.length);
        EXPECT_DOUBLE_EQ(s->width, k.width);
        EXPECT_DOUBLE_EQ(s->height, k.height);
    }
    // A spot on a top that nothing may hang over leaves its neighbours as they are.
    SpotModel m;
    tBoxInfo& box = m.AddBox(100, 100, 100);
    box.noOverhangOnTop = true;
    tConfigInfo& cfg = m.AddConfig(box);
    tSpotInfo* s = m.Add(T3DCoord{100, 0, 0});
    ASSERT_NE(m.b.AddSpot(T3DCoord{300, 0, 0}, true, 200, 50, 60, &cfg, true, 1), nullptr);
    EXPECT_DOUBLE_EQ(s->length, 100);
    EXPECT_EQ(m.b.spots[1]->baseConfig, &cfg);
    EXPECT_EQ(m.b.spots[1]->kind, 1);
}

TEST(BuildLoadSpots, NewSpotsKnowTheBlocksBesideAndBehindThem) {
    SpotModel m;
    tBoxInfo& box = m.AddBox(100, 100, 100);
    tConfigInfo& side = m.AddConfig(box);
    tConfigInfo& behind = m.AddConfig(box);
    tBoxInfo& narrow = m.AddBox(100, 50, 100);
    tConfigInfo& otherZone = m.AddConfig(narrow);
    m.AddBlock(box, side, T3DCoord{150, 60, 0});      // its right side at the spot's width
    m.AddBlock(box, behind, T3DCoord{100, 160, 0});   // its front at the spot's length
    m.AddBlock(narrow, otherZone, T3DCoord{150, 110, 0}).zoneIndex = 1;  // nearer, but another zone
    m.b.currentBatch = 4;
    tSpotInfo* s = m.Add(T3DCoord{200, 160, 0});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sideConfig, &side);
    EXPECT_EQ(s->backConfig, &behind);
    EXPECT_EQ(s->batch, 4);
    EXPECT_EQ(s->baseConfig, nullptr);
}

TEST(BuildLoadSpots, UnsupportedSpotsAreParkedAndRevived) {
    SpotModel m;
    tSpotInfo* up = m.Add(T3DCoord{100, 0, 50});
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(m.b.spots.Count(), 0);
    ASSERT_EQ(m.b.parkedSpots.Count(), 1);
    EXPECT_EQ(m.b.parkedSpots[0], up);
    EXPECT_EQ(m.Add(T3DCoord{100, 200, 0})->back(), 100);  // at floor level: active
    EXPECT_EQ(m.b.spots.Count(), 1);

    // A spot at another left or far below revives nothing; one within the allowed step does.
    m.c->settings.maxsupportheightdiff = 5;
    const tSpotInfo other(T3DCoord{300, 10, 52}, 1, 1, 1);
    m.b.ReviveParkedSpot(other);
    EXPECT_EQ(m.b.parkedSpots.Count(), 1);
    const tSpotInfo low(T3DCoord{300, 0, 44}, 1, 1, 1);
    m.b.ReviveParkedSpot(low);
    EXPECT_EQ(m.b.parkedSpots.Count(), 1);
    const tSpotInfo near(T3DCoord{300, 0, 46}, 1, 1, 1);
    m.b.ReviveParkedSpot(near);
    EXPECT_EQ(m.b.parkedSpots.Count(), 0);
    EXPECT_EQ(m.b.spots[1], up);

    // A piece below the point supports it; so do a lost space and a floor profile.
    m.b.AddFootprintPiece(T3DCoord{0, 140, 0}, 0, kNotRound, 200, 100, 48);
    EXPECT_TRUE(m.b.PointSupported(T3DCoord{100, 190, 50}));  // within the step of 5
    EXPECT_FALSE(m.b.PointSupported(T3DCoord{100, 190, 54}));
    EXPECT_FALSE(m.b.PointSupported(T3DCoord{200, 190, 50}));  // on the piece's front edge
    EXPECT_TRUE(m.b.PointSupported(T3DCoord{0, 140, 50}));     // its back-left corner is over it
    m.c->lostSpaces.emplace_back(T3DDim{100, 100, 60}, T3DCoord{500, 0, 0});
    EXPECT_TRUE(m.b.PointSupported(T3DCoord{550, 50, 60}));
    m.c->lostSpaces.back().noStacking = true;
    EXPECT_FALSE(m.b.PointSupported(T3DCoord{550, 50, 60}));
    // On a pallet nothing is parked.
    m.c->isPallet = true;
    EXPECT_EQ(m.Add(T3DCoord{700, 0, 50})->back(), 700);
    EXPECT_EQ(m.b.parkedSpots.Count(), 0);
}

TEST(BuildLoadSpots, ReloadSpots) {
    SpotModel m;
    m.b.ReloadSpots(true);
    EXPECT_EQ(m.b.spots.Count(), 0);
    EXPECT_EQ(m.b.parkedSpots.Count(), 0);

    tBoxInfo& box = m.AddBox(300, 100, 100);
    tConfigInfo& cfg = m.AddConfig(box);
    m.AddBlock(box, cfg, T3DCoord{0, 0, 0});
    m.b.usedLength = 300;
    m.Add(T3DCoord{300, 0, 0}, 10, 10, 10);       // beyond the used length
    m.Add(T3DCoord{100, 100, 0}, 10, 10, 10);     // within it
    m.Add(T3DCoord{0, 0, 100}, 10, 10, 10, true); // on the block
    m.b.space.length = 800;
    m.b.ReloadSpots(false);
    ASSERT_EQ(m.b.spots.Count(), 3);
    EXPECT_DOUBLE_EQ(m.b.spots[0]->back(), 300);
    EXPECT_DOUBLE_EQ(m.b.spots[0]->length, 500);  // to the space's front
    EXPECT_DOUBLE_EQ(m.b.spots[1]->length, 200);  // to the used length
    EXPECT_DOUBLE_EQ(m.b.spots[2]->length, 10);   // raised spots keep their length
    EXPECT_DOUBLE_EQ(m.b.spots[2]->height, 160);  // the space's height less the bottom
    EXPECT_DOUBLE_EQ(m.b.spots[1]->height, 260);

    // Spots that left the space are parked; they come back once it grows again.
    m.b.space.length = 250;
    m.b.ReloadSpots(false);
    EXPECT_EQ(m.b.spots.Count(), 2);
    EXPECT_EQ(m.b.parkedSpots.Count(), 1);
    m.b.space.length = 1000;
    m.b.ReloadSpots(false);
    EXPECT_EQ(m.b.spots.Count(), 3);
    EXPECT_EQ(m.b.parkedSpots.Count(), 0);
}

TEST(BuildLoadSpots, MergeSpots) {
    {
        SpotModel m;
        m.bd.onlyRolls = true;
        m.Add(T3DCoord{0, 0, 0}, 100, 100, 100, true);
        m.Add(T3DCoord{100, 0, 0}, 100, 100, 100, true);
        m.b.MergeSpots();
        EXPECT_EQ(m.b.spots.Count(), 2);  // rolls keep every spot
    }
    SpotModel m;
    tSpotInfo* a = m.Add(T3DCoord{0, 0, 0}, 100, 100, 100, true);
    // Made directly, so AddSpot's own widening stays out of the way.
    m.b.spots.Add(std::make_unique<tSpotInfo>(T3DCoord{150, 0, 0}, 100, 120, 90));
    m.b.spots.Add(std::make_unique<tSpotInfo>(T3DCoord{300, 0, 0}, 100, 80, 80));
    m.b.parkedSpots.Add(std::make_unique<tSpotInfo>(T3DCoord{150, 0, 0}, 5, 5, 5));
    m.b.MergeSpots();
    // A takes in (150, 0, 0) along the length; the spot that moved into its place is not
    // compared with A in the same pass and stays.
    ASSERT_EQ(m.b.spots.Count(), 2);
    EXPECT_EQ(m.b.spots[0], a);
    EXPECT_DOUBLE_EQ(a->back(), 0);
    EXPECT_DOUBLE_EQ(a->length, 250);
    EXPECT_DOUBLE_EQ(a->width, 120);
    EXPECT_DOUBLE_EQ(a->height, 100);
    EXPECT_DOUBLE_EQ(m.b.spots[1]->back(), 300);
    // The merged spot is parked; the parked one at its corner is gone.
    ASSERT_EQ(m.b.parkedSpots.Count(), 1);
    EXPECT_DOUBLE_EQ(m.b.parkedSpots[0]->length, 100);
}

TEST(BuildLoadSpots, SpotInSpaceExcludesTheFarFaces) {
    tSpaceData s;
    s.SetDims(100, 100, 100);
    s.crd = T3DCoord{0, 0, 0};
    EXPECT_TRUE(tBuildLoad::SpotInSpace(t3DSpace(1, 1, 1, T3DCoord{0, 0, 0}), s));
    EXPECT_TRUE(tBuildLoad::SpotInSpace(t3DSpace(1, 1, 1, T3DCoord{99.9, 50, 50}), s));
    EXPECT_FALSE(tBuildLoad::SpotInSpace(t3DSpace(1, 1, 1, T3DCoord{100, 50, 50}), s));
    EXPECT_FALSE(tBuildLoad::SpotInSpace(t3DSpace(1, 1, 1, T3DCoord{50, 50, 100}), s));
}

TEST(BuildLoadSpots, RemovingSpots) {
    SpotModel m;
    for (double l : {0.0, 100.0, 0.0, 200.0, 100.0})
        m.b.spots.Add(std::make_unique<tSpotInfo>(T3DCoord{l, 0, 0}, 1, 1, 1));
    tSpotInfo* first = m.b.spots[0];
    m.b.RemoveDuplicateSpots();
    ASSERT_EQ(m.b.spots.Count(), 3);
    EXPECT_EQ(m.b.spots[0], first);  // the earlier spot of a corner stays
    m.b.spots.Add(std::make_unique<tSpotInfo>(T3DCoord{200, 0, 0}, 1, 1, 1));
    m.b.RemoveSpotsAt(T3DCoord{200.000001, 0, 0});
    EXPECT_EQ(m.b.spots.Count(), 2);
    m.b.parkedSpots.Add(std::make_unique<tSpotInfo>(T3DCoord{9, 9, 9}, 1, 1, 1));
    const tSpotInfo* parked = m.b.parkedSpots[0];
    EXPECT_EQ(m.b.RemoveSpot(parked, false, false), -1);
    EXPECT_EQ(m.b.parkedSpots.Count(), 1);
    EXPECT_EQ(m.b.RemoveSpot(parked, true, false), -1);
    EXPECT_EQ(m.b.parkedSpots.Count(), 0);
    EXPECT_EQ(m.b.RemoveSpot(m.b.spots[1], true, true), 1);
    m.b.DeleteSpot(0, true);
    EXPECT_EQ(m.b.spots.Count(), 0);
}

TEST(BuildLoadReach, BlocksBetweenTheSpotAndTheDoor) {
    struct Case {
        const char* name;
        T3DCoord block;  // a 100 x 100 x 100 block; the spot is at (100, 0, 0)
        int32_t spotBatch;
        bool priority;   // sequencemeanspriority
        bool reachable;
    };
    const Case cases[] = {
        {"no block", {-1000, -1000, -1000}, 0, false, true},
        {"in front, in its way", {300, 0, 0}, 0, false, false},
        {"touching the back plane", {0, 0, 0}, 0, false, true},
        {"beside it", {300, 150, 0}, 0, false, true},
        {"above its reach", {300, 0, 40}, 0, false, true},
        {"any batch", {300, 0, 0}, -1, false, true},
        {"sequence means priority", {300, 0, 0}, 0, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SpotModel m;
        m.fx.options.sequencemeanspriority = k.priority;
        tBoxInfo& box = m.AddBox(100, 100, 100);
        tConfigInfo& cfg = m.AddConfig(box);
        if (k.block.lcoord >= -1) m.AddBlock(box, cfg, k.block);
        tSpotInfo spot(T3DCoord{100, 0, 0}, 100, 100, 100);
        spot.batch = k.spotBatch;
        EXPECT_EQ(m.b.SpotReachable(spot, true), k.reachable);
    }
}

TEST(BuildLoadReach, ReachLimitFromTheLoadedFront) {
    SpotModel m;
    m.c->settings.maxreach = 500;
    tBoxInfo& box = m.AddBox(600, 100, 100);
    tConfigInfo& cfg = m.AddConfig(box);
    m.AddBlock(box, cfg, T3DCoord{0, 100, 0});  // one unit deep behind the spot: no front
    tSpotInfo spot(T3DCoord{100, 0, 0}, 100, 100, 100);
    EXPECT_TRUE(m.b.SpotReachable(spot, true));
    tBlockInfo& far = m.AddBlock(box, cfg, T3DCoord{300, 200, 0});  // front at 900: reach from 400
    EXPECT_FALSE(m.b.SpotReachable(spot, true));
    EXPECT_TRUE(m.b.SpotReachable(spot, false));
    far.fixed = true;  // a pre-placed box never moves the front
    EXPECT_TRUE(m.b.SpotReachable(spot, true));
    far.fixed = false;

    m.b.spots.Add(std::make_unique<tSpotInfo>(spot.crd, 100, 100, 100));
    m.b.spots.Add(std::make_unique<tSpotInfo>(T3DCoord{450, 0, 0}, 100, 100, 100));
    m.c->isPallet = true;
    m.b.DropUnreachableSpots();
    EXPECT_EQ(m.b.spots.Count(), 2);
    m.c->isPallet = false;
    m.b.DropUnreachableSpots();
    ASSERT_EQ(m.b.spots.Count(), 1);
    EXPECT_DOUBLE_EQ(m.b.spots[0]->back(), 450);
}

TEST(BuildLoadReach, BlockedFromAccessByOldOrForeignBlocks) {
    struct Case {
        const char* name;
        bool sameBox;
        int32_t blockBatch;  // current batch 5, no look-ahead
        bool mixed;
        bool bottomToTop;
        bool blocked;
    };
    const Case cases[] = {
        {"an old block in front", false, 2, true, false, true},
        {"a block of this batch", false, 5, true, false, false},
        {"sequences not mixed", false, 2, false, false, false},
        {"the candidate's own box type", true, 2, true, false, false},
        {"loaded from below", false, 2, true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SpotModel m;
        m.c->loadBottomToTop = k.bottomToTop;
        tBoxInfo& box = m.AddBox(100, 100, 100);
        tConfigInfo& cfg = m.AddConfig(box);
        tBoxInfo& other = m.AddBox(100, 100, 100);
        tConfigInfo& ocfg = m.AddConfig(other);
        m.b.currentBatch = 5;
        m.b.mixedSequences = k.mixed;
        tBlockInfo& blk = k.sameBox ? m.AddBlock(box, cfg, T3DCoord{300, 0, 0}) : m.AddBlock(other, ocfg, T3DCoord{300, 0, 0});
        blk.batch = k.blockBatch;
        auto p = boxfix::MakeBlock(box, cfg, 1, 1, 1);
        EXPECT_EQ(m.b.BlockedFromAccess(*p, T3DCoord{100, 0, 0}), k.blocked);
    }
}

}  // namespace
}  // namespace trv::cle::test
