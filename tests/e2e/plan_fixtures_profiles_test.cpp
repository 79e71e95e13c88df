// Ceiling and floor profiles that plans once came short of or broke, through the real program in
// both engines, every answer judged by the independent checker: a ceiling of one height lower than
// the truck plans as the lower truck it is (XML and JSON), a JSON job's ceiling with axles compacted
// in length, and what a sloping floor carries.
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
};

TEST_F(ProfileFixtures, FlatCeilingContainerEngine) {
    Start("");
    JudgeFlatCeiling();
}

TEST_F(ProfileFixtures, FlatCeilingPalletEngine) {
    Start("MPE");
    JudgeFlatCeiling();
    // A JSON job (compacting in length, its default) whose ceiling of 120 lies 150 below the
    // truck's height, with a 2,000 kg unit between two axles.
    Judge({"json-axles-ceiling.json", 0, 1, 50, true});
    // Its XML twin compacting in length under a ceiling sloping from 150 to 130, with a post from
    // floor to ceiling between the axles.
    Judge({"axles-sloping-ceiling-post-compact-length.xml", 0, 1, 50, true});
}

}  // namespace
}  // namespace trv::plan_fixtures
