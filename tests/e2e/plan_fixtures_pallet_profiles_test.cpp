// Profiles the pallet engine once planned short of what fits, through the real program in both
// engines, every answer judged by the independent checker: a ceiling dip over part of the length,
// and a floor level to half its length and then rising (no step allowed, so the level half takes
// all it holds and the slope none).
#include <vector>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class PalletProfileFixtures : public PlanFixtures {
protected:
    // Each row in XML and as its JSON twin (which compacts in length).
    void JudgeAll() {
        // A ceiling of 90 from 250 to 350 in a truck 240 high: all 300 cartons.
        const TFixtureRow dip{"ceiling-dip-over-part-of-length.xml", 0, 1, 50, true};
        Judge(dip);
        JudgeJsonTwin(dip);
        // Level to 300, then rising to 30 at 600: the level half takes 180 (5 x 6 x 6 lying).
        const TFixtureRow rising{"floor-rear-slope-no-step.xml", 120, 1, 20, true};
        Judge(rising);
        JudgeJsonTwin(rising);
    }
};

TEST_F(PalletProfileFixtures, ContainerEngine) {
    Start("");
    JudgeAll();
}

TEST_F(PalletProfileFixtures, PalletEngine) {
    Start("MPE");
    JudgeAll();
}

}  // namespace
}  // namespace trv::plan_fixtures
