// Standing rolls whose floor a square grid fills, through the real program in each engine at the
// jobs' own few tries without a gain: every answer passes the independent checker (standing rolls
// as circles in plan) and loads every roll, where staggered rows take one or two fewer.
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class RollFixtures : public PlanFixtures {
protected:
    void JudgeAll() {
        const TFixtureRow rows[] = {
            // 12 rolls 30 across in a truck 120 x 90: 4 x 3 square, 11 staggered.
            {"standing-rolls-square-grid.xml", 0, 1, 10, false},
            // 12 rolls 40 across on a pallet 120 x 80: 3 x 2 square, two levels.
            {"standing-rolls-square-grid-pallet.xml", 0, 1, 10, false},
            // 16 rolls 25 across in 100 x 100: 4 x 4 square, 14 staggered.
            {"standing-rolls-square-grid-25.xml", 0, 1, 10, false},
        };
        for (const TFixtureRow& row : rows) Judge(row);
    }
};

TEST_F(RollFixtures, PalletEngine) {
    Start("MPE");
    JudgeAll();
}

TEST_F(RollFixtures, ContainerEngine) {
    Start("");
    JudgeAll();
}

}  // namespace
}  // namespace trv::plan_fixtures
