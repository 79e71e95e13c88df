// The roll ranking shared by both engines' overlap checks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>

#include "engine/overlap_shared.hpp"
#include "packing/box_info.hpp"
#include "packing/fixture.hpp"
#include "packing/package_info.hpp"
#include "packing/random_table.hpp"

namespace trv {
namespace {

using fixture::MakeContainer;
using fixture::PackingFixture;

// A 600 x 240 container whose ceiling falls from 250 at the back to 200 at the front.
struct Sloped {
    PackingFixture f;
    const TContainerInfo* c = nullptr;
    Sloped() {
        f.SetFeature(ftrDEWNA);  // keep the profile where it was given
        const int32_t cix = f.AddContainer(MakeContainer(600, 240, 250));
        f.PutHeightPoint(cix, 0, 0, 250);
        f.PutHeightPoint(cix, 0, 240, 250);
        f.PutHeightPoint(cix, 600, 0, 200);
        f.PutHeightPoint(cix, 600, 240, 200);
        f.Prepare();
        c = &f.Container(cix);
    }
};

TEST(SharedOverlap, FitsContainerProfileFarCornerOnlyWhenAsked) {
    struct Case {
        const char* name;
        T3DCoord at;
        double height;
        bool nearOnly, withFar;
    };
    // The ceiling is 245 at length 60 and 205 at length 540.
    const Case cases[] = {
        {"under both corners", {60, 0, 0}, 200, true, true},
        {"under the back only", {60, 0, 0}, 230, true, false},
        {"over the back", {60, 0, 0}, 246, false, false},
        {"past the front", {121, 0, 0}, 100, false, false},
        {"past the side", {60, 1, 0}, 100, false, false},
    };
    Sloped s;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const t3DSpace shape(480, 240, k.height, k.at);
        EXPECT_EQ(FitsContainerProfile(*s.c, shape, false), k.nearOnly);
        EXPECT_EQ(FitsContainerProfile(*s.c, shape, true), k.withFar);
    }
}

// Distances of a 100 x 60 x 50 shape at (40, 30, 20) in a load space at the origin.
TEST(SharedOverlap, CornerDistanceByRule) {
    PackingFixture f;
    TContainerInfo& c = f.Container(f.AddContainer(MakeContainer(600, 240, 250)));
    const t3DSpace space(600, 240, 250, T3DCoord{});
    const t3DSpace shape(100, 60, 50, T3DCoord{40, 30, 20});
    const T3DCoord origin{10, 10, 0};
    struct Case {
        const char* name;
        tCornerDistanceRule rule;
        TDirection axis;
        bool bottomToTop;
        double expected;
    };
    const Case cases[] = {
        // side 20 from the origin's width, 30 along, weight x length coordinate 40
        {"drawn mix, coin", {true, true, 2, 1}, diBottomTop, false, 20 + 30 + 2 * 40},
        {"drawn mix, other side", {true, false, 2, 1}, diBottomTop, false, 220 + 30 + 2 * 40},
        {"drawn mix, bottom to top", {true, true, 2, 1}, diBottomTop, true, 20 + 30 + 2 * 20},
        {"standing: back-left corner", {false, true, 2, 1}, diBottomTop, false, std::hypot(40.0, 30.0)},
        {"standing: length weighed more", {false, true, 2, 1.5}, diBottomTop, false, std::hypot(60.0, 30.0)},
        {"across the width: back-bottom edge", {false, true, 2, 1.5}, diLeftRight, false, std::hypot(40.0, 20.0)},
        {"along the length: nearer bottom edge", {false, true, 2, 1.5}, diBackFront, false, std::hypot(30.0, 20.0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.loadBottomToTop = k.bottomToTop;
        EXPECT_DOUBLE_EQ(CornerDistance(k.rule, origin, shape, k.axis, c, space), k.expected);
    }
}

// Without the drawn mix the candidate is scaled by exactly one draw in [0.8, 1.2].
TEST(SharedOverlap, AcceptCandidateScalesByOneDraw) {
    TRandomWalk walk;
    TRandomWalk copy = walk;
    const double f = copy.RandomBetween(0.8, 1.2);
    double c = 50;
    EXPECT_EQ(AcceptCandidate(c, 100, 80, false, walk), 100 - 50 * f > 1e-5);
    EXPECT_DOUBLE_EQ(c, 50 * f);
    EXPECT_EQ(walk.randomIndex, copy.randomIndex);
    c = 200;
    EXPECT_FALSE(AcceptCandidate(c, 100, 80, false, walk));
}

// The axis constructions refuse a roll off their axis only where its box may lie on that axis
// within the container: a roll that cannot take it keeps its own, and what is not round is free.
TEST(SharedOverlap, AxisConstructionRefusesOnlyRollsThatMayTakeItsAxis) {
    PackingFixture f;
    const int32_t lowIx = f.AddContainer(MakeContainer(100, 120, 50));
    const int32_t shallowIx = f.AddContainer(MakeContainer(80, 120, 50));
    const TContainerInfo& low = f.Container(lowIx);  // after both: adding moves the containers
    const TContainerInfo& shallow = f.Container(shallowIx);
    // A roll 40 across and 90 long: along, across and standing.
    tBoxInfo box;
    for (const auto& [l, w, h, axis] : {std::tuple{90.0, 40.0, 40.0, diBackFront}, std::tuple{40.0, 90.0, 40.0, diLeftRight},
                                        std::tuple{40.0, 40.0, 90.0, diBottomTop}}) {
        box.configs.push_back(std::make_unique<tConfigInfo>(&box, l, w, h, false));
        box.configs.back()->rollAxis = static_cast<uint8_t>(axis);
    }
    struct Case {
        const char* name;
        int64_t construction;
        uint8_t axis;
        const TContainerInfo* container;
        bool refused;
    };
    const Case cases[] = {
        {"along: a roll across refused", 4, diLeftRight, &low, true},
        {"along: a roll along kept", 4, diBackFront, &low, false},
        {"along: a roll across kept where along does not fit", 4, diLeftRight, &shallow, false},
        {"across: a roll along refused", 8, diBackFront, &low, true},
        {"standing: lying rolls kept under a ceiling they cannot stand under", 12, diBackFront, &low, false},
        {"the next along: a roll across refused", 16, diLeftRight, &low, true},
        {"a free construction", 5, diLeftRight, &low, false},
        {"a square construction", 6, diLeftRight, &low, false},
        {"not round", 4, kNotRound, &low, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tPackageInfo package;
        package.box = &box;
        package.rollAxis = k.axis;
        EXPECT_EQ(OffConstructionRollAxis(package, *k.container, k.construction), k.refused);
    }
}

// Rolls 40 across in a space 200 x 75: the hollow between the first roll of the row at the left
// wall (centre 20, 20) and the first of the row at the right wall (39.36, 55) lies 0.73 off the
// left wall. Against it, touching the roll before it, the row keeps its pitch of 40.
TEST(SharedOverlap, NestAgainstWallKeepsTheRowsPitch) {
    const double off = std::sqrt(40.0 * 40.0 - 35.0 * 35.0);  // the second row's offset, 19.36
    const tRollCircle back{20, 20, 20};
    const tRollCircle across{20 + off, 55, 20};
    // The hollow touching both, on the far side of the line between them.
    const double dx = across.c1 - back.c1;
    const double dy = across.c2 - back.c2;
    tRollCircle nest{back.c1 + dx / 2 + dy * std::sqrt(3.0) / 2, back.c2 + dy / 2 - dx * std::sqrt(3.0) / 2, 20};
    ASSERT_NEAR(nest.c2 - 20, 0.73, 0.01);
    ASSERT_TRUE(NestAgainstWall(nest, back, across, 0, 200, 0, 75));
    EXPECT_NEAR(nest.c1, 60, 1e-9);
    EXPECT_NEAR(nest.c2, 20, 1e-9);

    // The middle row of three is no wall's: its hollow stays.
    tRollCircle middle{20 + off, 55, 20};
    const tRollCircle left{20, 20, 20};
    const tRollCircle right{20, 90, 20};
    EXPECT_FALSE(NestAgainstWall(middle, left, right, 0, 200, 0, 110));
    EXPECT_EQ(middle.c1, 20 + off);
    EXPECT_EQ(middle.c2, 55);
    // Touching a wall already: nothing to move.
    tRollCircle atWall{60, 20, 20};
    EXPECT_FALSE(NestAgainstWall(atWall, back, across, 0, 200, 0, 75));
}

}  // namespace
}  // namespace trv
