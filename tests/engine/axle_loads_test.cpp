#include "engine/axle_loads.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "packing/container_info.hpp"

namespace trv {
namespace {

// Axles at 100 (1000 kg) and 1200 (1500 kg): 2000 kg keep both only with their centre in 650..925.
TEST(AxleLoads, TheLeverRuleAndTheForwardRelief) {
    tAxleLever lever;
    ASSERT_TRUE(AxleLeverOf({{100, 1000}, {1200, 1500}}, lever));
    struct TRow {
        double weight, centre;
        bool within;   // where it stands
        bool ok;       // once moved forward as far as the first axle needs
        double shift;
    };
    const TRow rows[] = {
        {2000, 60, false, true, 590},    // at the back: forward to 650
        {2000, 650, true, true, 0},      // both limits met at the window's ends
        {2000, 925, true, true, 0},
        {2000, 800, true, true, 0},
        {2000, 1000, false, false, 0},   // too far forward: no backward relief
        {3000, 60, false, false, 773.333333333},  // over both limits together: nowhere
        {0, 60, true, true, 0},          // weightless goods load no axle
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(testing::Message() << r.weight << " kg at " << r.centre);
        EXPECT_EQ(AxleLoadsWithin(lever, r.weight, r.centre), r.within);
        const tAxleRelief relief = AxleReliefFor(lever, r.weight, r.centre);
        EXPECT_EQ(relief.ok, r.ok);
        EXPECT_NEAR(relief.shift, r.shift, 1e-6);
    }
    EXPECT_NEAR(RearAxleLoad(lever, 2000, 60), 2072.727272727, 1e-6);
    EXPECT_NEAR(FrontAxleLoad(lever, 2000, 60), -72.727272727, 1e-6);
}

// One axle, or two at one place, share nothing: no lever, so no limit.
TEST(AxleLoads, NoLeverWithoutTwoAxlesApart) {
    tAxleLever lever;
    EXPECT_FALSE(AxleLeverOf({}, lever));
    EXPECT_FALSE(AxleLeverOf({{100, 1000}}, lever));
    EXPECT_FALSE(AxleLeverOf({{100, 1000}, {100, 1500}}, lever));
    // Only the first two count, whatever follows.
    ASSERT_TRUE(AxleLeverOf({{100, 1000}, {1200, 1500}, {1300, 1}}, lever));
    EXPECT_EQ(lever.front, 1200);
    EXPECT_EQ(lever.frontMax, 1500);
}

}  // namespace
}  // namespace trv
