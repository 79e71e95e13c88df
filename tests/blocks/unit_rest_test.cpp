// The rest of a raised unit, the rule both engines and the shared block moves hold: its share of
// its base on the tops within the step below it, and its probe points.
#include "blocks/unit_rest.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "packing/container_info.hpp"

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

// A floor profile carries where it reaches the step under the unit, over that part of its base: two
// points of it (the unit's corner and centre) say nothing of a well between them.
TEST(UnitRest, AFloorProfileCarriesWhereItReaches) {
    struct Case {
        const char* name;
        bool frontView;
        double step;
        T3DCoord at;
        double l, w;
        bool onFloor, rests;
        bool goodsInWell = false;  // a top at 40 over the well, 60 to 180 across
    };
    // Front view: floor 40 from 0 to 60 and from 180 across, 0 between. Along the length: a floor
    // rising straight from 0 to 6 over 600.
    const Case cases[] = {
        {"wholly on the raised side", true, 0, {400, 0, 40}, 60, 40, true, true},
        {"corner and centre raised, two thirds of the base over the well", true, 0, {400, 20, 40}, 40, 60, false, false},
        {"the same unit, the goods in the well carrying the rest", true, 0, {400, 20, 40}, 40, 60, false, true, true},
        {"at the well's bottom", true, 0, {400, 60, 0}, 60, 40, true, true},
        {"on the slope at its highest point under it, no step", false, 0, {0, 0, 0.6}, 60, 40, false, false},
        {"on the slope within a step of 1", false, 1, {0, 0, 0.6}, 60, 40, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXMLOptInfo options;
        TContainerInfo k(options);
        k.length = 600;
        k.width = 240;
        k.height = 240;
        k.frontView = c.frontView;
        k.floorVaries = true;
        k.settings.maxsupportheightdiff = c.step;
        k.settings.maxsupportheightdiffattop = c.step;
        if (c.frontView) {
            for (const auto& [w, h] : {std::pair{0.0, 40.0}, {60, 40}, {60, 0}, {180, 0}, {180, 40}, {240, 40}})
                k.floorPoints.emplace_back(T3DCoord{0, w, h});
        } else {
            k.floorPoints.emplace_back(T3DCoord{0, 0, 0});
            k.floorPoints.emplace_back(T3DCoord{600, 0, 6});
        }
        tUnitRest rest(k, c.at, c.l, c.w, 0.75, true);
        EXPECT_EQ(rest.OnFloor(), c.onFloor);
        if (c.goodsInWell && rest.Carries(40)) rest.Offer(tRestRect{0, 60, 600, 180});
        EXPECT_EQ(rest.Rests(), c.rests);
    }
}

// A unit planned in a zone's turned or mirrored frame is judged in the job's frame: its probes are
// the job's back-left and front-right insets wherever those corners lie in the frame. A 100 x 100
// unit carried everywhere but over 70 to 80 x 20 to 30: the frame's own probes (25, 25) and
// (75, 75) are held, the other diagonal's (75, 25) is not.
TEST(UnitRest, ProbesOfTheJobsFrameInATurnedOrMirroredFrame) {
    struct Case {
        const char* name;
        int32_t rotation;
        bool frameMirrored, mirroredInLength;
        bool rests;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXMLOptInfo options;
        TContainerInfo k(options);
        k.length = 600;
        k.width = 600;
        k.height = 240;
        k.rotation = c.rotation;
        k.frameMirrored = c.frameMirrored;
        k.frameMirrorSum = 600;
        k.mirroredInLength = c.mirroredInLength;
        k.settings.maxsupportheightdiff = 2;
        k.settings.maxsupportheightdiffattop = 2;
        tUnitRest rest(k, T3DCoord{0, 0, 50}, 100, 100, 0.75, true);
        for (const tRestRect& r : {tRestRect{0, 0, 100, 20}, tRestRect{0, 20, 70, 30}, tRestRect{80, 20, 100, 30},
                                   tRestRect{0, 30, 100, 100}})
            if (rest.Carries(50)) rest.Offer(r);
        EXPECT_EQ(rest.Rests(), c.rests);
    }
}

}  // namespace
}  // namespace trv
