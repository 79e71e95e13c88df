// Profiles the pallet engine once planned short of what fits, through the real program in both
// engines, every answer judged by the independent checker: a ceiling dip over part of the length,
// and a floor level to half its length and then rising (no step allowed, so the level half takes
// all it holds and the slope none), a well across the width between two raised sides, and tall
// goods stacked past a ceiling dip.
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
        // A ceiling of 120 from 200 to 400 over 120 cartons 60 x 40 x 40 and 30 upright 80 x 60 x 100:
        // the tall units' second tier stands on their first past the dip, where the top of the tier
        // reaching under the dip is the only spot; across the width in front view alike.
        for (const char* file :
             {"ceiling-dip-mixed-goods-tier-behind-dip.xml", "ceiling-dip-across-width-mixed-goods.xml"}) {
            SCOPED_TRACE(file);
            const TFixtureRow tier{file, 0, 1, 20, true};
            Judge(tier);
            JudgeJsonTwin(tier);
        }
        // In front view a floor of 40 at both sides and a well of 120 between them, partial loads on
        // the floor refused: every carton, none over the unfilled well on the raised sides alone.
        for (const char* file :
             {"floor-well-across-width-no-partial-floor.xml", "floor-well-across-width-300-cartons.xml"}) {
            SCOPED_TRACE(file);
            const TFixtureRow well{file, 0, 1, 20, true};
            Judge(well);
            Judge(well, "15");
            JudgeJsonTwin(well);
        }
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
