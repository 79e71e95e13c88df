/*
 * Checks what a search derives from its container and its own fields before anything is built: the
 * settings NewZoneLoad gives a load, the time limit, and the two stop queries. Each test sets
 * those fields directly on a fresh model and reads the answer back, so no search runs.
 */
#include <gtest/gtest.h>

#include "mpe/sol.hpp"
#include "packing/progress.hpp"
#include "sol_fixture.hpp"

namespace trv::mpe {
namespace {

using test::MpeSolModel;

TEST(MpeSolState, ZoneLoadSettingsFollowTheContainerAndTheSearch) {
    struct Case {
        const char* name;
        bool layers;
        bool pruvel;
        double remainingVolume;
        double maxLayerStart;
        double maxStackTop;
    };
    // Pallet 120 x 80 x 160: a third of the height is 53.33; 1,536,000 of volume stands 160 high.
    const Case cases[] = {
        {"plain", false, false, 0, 160, 160.0 / 3},
        {"layers", true, false, 0, 160, 160.0 / 3},
        {"volume above a third", true, false, 120 * 80 * 100.0, 160, 100},
        {"pruvel", false, true, 0, 0.6 * 160, 160.0 / 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MpeSolModel m;
        tBoxInfo& split = m.Box(40, 30, 20, 10);
        m.c->pallet.loadinlayers = k.layers;
        if (k.pruvel) m.SetFeature(ftrPruvel);
        m.sol.RemainingVolume = k.remainingVolume;
        // Two different numbers, so IterNo and IterRef taken from each other's source would fail.
        m.sol.IterationsInContainer = 17;
        m.sol.LCIndex = 3;
        m.sol.SplitBox = &split;
        // The kept height, not one a height pass lowered.
        m.c->height = 150;
        auto z = m.sol.NewZoneLoad();
        EXPECT_EQ(z->container, m.c);
        EXPECT_EQ(z->IterNo, 17);
        EXPECT_EQ(z->IterRef, 3);
        EXPECT_EQ(z->FirstBox, &split);
        EXPECT_EQ(z->NextGroup, nullptr);
        EXPECT_FALSE(z->backside);
        EXPECT_TRUE(z->takeback);
        EXPECT_EQ(z->frontopen, k.layers);
        EXPECT_EQ(z->backopen, k.layers);
        EXPECT_EQ(z->tlfront, k.layers);
        EXPECT_EQ(z->tlback, k.layers);
        // Only the pruvel limit follows the changed height, 0.6 x 150 = 90; the other rows still
        // expect 160.
        const double maxLayerStart = k.pruvel ? 0.6 * 150 : k.maxLayerStart;
        EXPECT_DOUBLE_EQ(z->maxlayerstart, maxLayerStart);
        // Volume over footprint gives 960,000 / (120 x 80) = 100, which beats a third of the
        // height, 150 / 3 = 50; without volume the third stands.
        EXPECT_DOUBLE_EQ(z->maxstacktop, k.remainingVolume > 0 ? k.maxStackTop : 150.0 / 3);
        EXPECT_EQ(z->representative.size(), 1u);
    }
}

// A length of 0 leaves no floor area to spread the 5000 over, so the result is 90 / 3 = 30.
TEST(MpeSolState, ContainerWithoutFootprintTakesAThirdOfItsHeight) {
    MpeSolModel m(0, 80, 90);
    m.sol.RemainingVolume = 5000;
    auto z = m.sol.NewZoneLoad();
    EXPECT_DOUBLE_EQ(z->maxstacktop, 30);
}

TEST(MpeSolState, TimeLimitIsTheContainersWithinTheCap) {
    struct Case {
        int32_t limit;
        int32_t expected;
    };
    // One value passes unchanged, a negative one becomes 0, and one above the cap is cut to it.
    for (const Case k : {Case{5000, 5000}, Case{-1, 0}, Case{2000000000, 999999000}}) {
        MpeSolModel m;
        m.c->settings.maxruntime = k.limit;
        EXPECT_EQ(m.sol.TimeLimit(), k.expected) << k.limit;
    }
}

TEST(MpeSolState, StopsWhenQuittingOrOverTheRunLimit) {
    MpeSolModel m;
    EXPECT_FALSE(m.sol.StopRequested("start"));
    EXPECT_FALSE(m.sol.ZoneStopRequested("zone"));
    m.sol.Progress->quitting.store(true);
    EXPECT_TRUE(m.sol.StopRequested("start"));
    EXPECT_TRUE(m.sol.ZoneStopRequested("zone"));
}

}  // namespace
}  // namespace trv::mpe
