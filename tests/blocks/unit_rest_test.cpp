// The rest of a raised unit, the rule both engines and the shared block moves hold: its share of
// its base on the tops within the step below it, and its probe points.
#include "blocks/unit_rest.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace trv {
namespace {

// A 100 x 100 unit at height 50, a step of 2 below it, no overhang limit.
bool Rests(std::initializer_list<tRestRect> tops, double factor = 0.75, double overhang = 1000,
           std::initializer_list<double> heights = {}) {
    tUnitRest rest(T3DCoord{0, 0, 50}, 100, 100, factor, factor > 0.5, 2, overhang, false);
    const double* h = heights.begin();
    for (const tRestRect& r : tops) {
        const double top = h != heights.end() ? *h++ : 50;
        if (rest.Carries(top)) rest.Offer(r);
    }
    return rest.Rests();
}

TEST(UnitRest, ShareAndProbePoints) {
    struct Case {
        const char* name;
        std::initializer_list<tRestRect> tops;
        double factor;
        double overhang;
        bool rests;
    };
    const Case cases[] = {
        {"carried whole", {{0, 0, 100, 100}}, 0.75, 1000, true},
        {"three quarters, probes (75, 75) and (25, 25) on the front-right edge", {{0, 0, 75, 100}, {75, 0, 80, 75}},
         0.75, 1000, true},
        {"88 %, the probe (75, 75) over the hole", {{0, 0, 100, 60}, {0, 60, 70, 100}}, 0.75, 1000, false},
        {"both probes held, 71 % of the base", {{0, 0, 70, 100}, {70, 70, 80, 80}}, 0.75, 1000, false},
        {"two ledges of 5 across a gap", {{0, 0, 100, 5}, {0, 95, 100, 100}}, 0.5, 1000, false},
        {"a top starting at the probe point does not hold it", {{0, 0, 75, 74}, {75, 0, 100, 100}}, 0.75, 1000, false},
        {"up to one half only the first probe, (40, 40)", {{0, 0, 50, 100}}, 0.4, 1000, true},
        {"an overhang limit of 10 sets the probes in to 90", {{0, 0, 85, 100}}, 0.75, 10, false},
        {"the overhang limit met", {{0, 0, 90, 100}}, 0.75, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rests(c.tops, c.factor, c.overhang), c.rests);
    }
}

TEST(UnitRest, OnlyTopsWithinTheStepCarry) {
    // The same whole top at 47 (3 below the unit) carries nothing; at 48 it is within the step.
    EXPECT_FALSE(Rests({{0, 0, 100, 100}}, 0.75, 1000, {47}));
    EXPECT_TRUE(Rests({{0, 0, 100, 100}}, 0.75, 1000, {48}));
    // A top above the unit's bottom is no support.
    EXPECT_FALSE(Rests({{0, 0, 100, 100}}, 0.75, 1000, {51}));
}

TEST(UnitRest, OnTheFloorNothingIsAsked) {
    tUnitRest rest(T3DCoord{0, 0, 0}, 100, 100, 0.75, true, 2, 1000, true);
    EXPECT_TRUE(rest.OnFloor());
    EXPECT_TRUE(rest.Rests());
}

}  // namespace
}  // namespace trv
