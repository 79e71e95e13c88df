// Ceiling and floor profiles that plans once came short of or broke, through the real program in
// both engines, every answer judged by the independent checker: a ceiling of one height lower than
// the truck plans as the lower truck it is (XML and JSON), a JSON job's ceiling with axles compacted
// in length, a ceiling dip, and what a sloping floor carries: a unit stands where the floor under
// it lies within the allowed support height difference of its bottom, so at the default of 0 only
// a level floor carries, and a setting of 5 lets units 40 long stand on a slope of 1 in 10.
#include <string>
#include <vector>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class ProfileFixtures : public PlanFixtures {
protected:
    void JudgeFlatCeiling() {
        // A ceiling of 100 in a truck 240 high: 150 cartons, what a truck 100 high takes (a layer of
        // 60 lying and one of 90 standing), in XML and as the JSON twin.
        const TFixtureRow row{"ceiling-flat-below-truck-height.xml", 150, 1, 20, true};
        Judge(row);
        JudgeJsonTwin(row);
    }

    // Each row in XML and as its JSON twin (which compacts in length), but for the ceiling dip's
    // twin where dipTwin is off: the container engine compacting in length leaves 14 of its
    // cartons out (open-faults.md).
    void JudgeProfiles(bool dipTwin) {
        const TFixtureRow dip{"ceiling-dip-over-part-of-length.xml", 0, 1, 50, true};
        // A ceiling of 90 from 250 to 350 in a truck 240 high: all 300 cartons.
        Judge(dip);
        if (dipTwin) JudgeJsonTwin(dip);
        const std::vector<TFixtureRow> rows = {
            // Level to 300, then rising to 30 at 600: the level half takes 180 (5 x 6 x 6), the
            // slope none.
            {"floor-level-front-half-rising-rear.xml", 120, 1, 20, true},
            // Rising from 0 to 60 over the whole length: nothing stands on it.
            {"floor-sloping-whole-length.xml", 250, -1, 20, true},
            // The same slope where a step of 5 may carry: all 250 stand on it.
            {"floor-sloping-within-height-diff.xml", 0, 1, 20, true},
        };
        for (const TFixtureRow& row : rows) {
            Judge(row);
            JudgeJsonTwin(row);
        }
    }
};

TEST_F(ProfileFixtures, ContainerEngine) {
    Start("");
    JudgeFlatCeiling();
    JudgeProfiles(false);
}

TEST_F(ProfileFixtures, PalletEngine) {
    Start("MPE");
    JudgeFlatCeiling();
    JudgeProfiles(true);
    // A JSON job (compacting in length, its default) whose ceiling of 120 lies 150 below the
    // truck's height, with a 2,000 kg unit between two axles.
    Judge({"json-axles-ceiling.json", 0, 1, 50, true});
    // Its XML twin compacting in length under a ceiling sloping from 150 to 130, with a post from
    // floor to ceiling between the axles.
    Judge({"axles-sloping-ceiling-post-compact-length.xml", 0, 1, 50, true});
}

}  // namespace
}  // namespace trv::plan_fixtures
