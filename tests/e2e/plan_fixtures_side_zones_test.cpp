// Feature code "007" loads a container along its side walls, in zones at most 65 wide around a gap
// in the middle: a unit that fits the container but no such zone is left off, and the answer says
// why, in both engines, from XML and JSON alike.
#include <string>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

constexpr const char* kTooWide =
    "product A (line 1) is not loaded: under feature code 007 a container is loaded in zones along its side "
    "walls, at most 65 wide, and no size its unit may take fits them, though it fits the container";

void SaysTooWide(const TCheckResult& result) {
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0], kTooWide);
}

void SaysNothing(const TCheckResult& result) { EXPECT_TRUE(result.warnings.empty()); }

class SideZoneFixtures : public PlanFixtures {};

// One unit 120 x 80 x 100 that may not turn on its side, in an empty 600 x 240 truck; and one
// 120 x 60, which a zone takes. The JSON job asks for the reasons of its unloaded lines.
TEST_F(SideZoneFixtures, AUnitWiderThanTheSideZonesIsLeftOffWithItsReason) {
    for (const char* engine : {"007", "007,MPE"}) {
        SCOPED_TRACE(engine);
        Start(engine);
        const TFixtureRow tooWide{"feature-007-unit-wider-than-side-zones.xml", 1, 1, 20, true, 0, SaysTooWide};
        Judge(tooWide);
        JudgeJsonTwin(tooWide);
        JudgeUnloadedReason("feature-007-unit-wider-than-side-zones.json", "dims ");
        Judge({"feature-007-unit-within-side-zones.xml", 0, 1, 20, true, 0, SaysNothing});
        TearDown();
    }
}

// Without the feature code the truck is one space and takes the unit.
TEST_F(SideZoneFixtures, WithoutTheFeatureTheUnitIsLoaded) {
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        const TFixtureRow row{"feature-007-unit-wider-than-side-zones.xml", 0, 1, 20, true, 0, SaysNothing};
        Judge(row);
        JudgeJsonTwin(row);
        TearDown();
    }
}

}  // namespace
}  // namespace trv::plan_fixtures
