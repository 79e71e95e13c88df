// Bottom-only goods beside pairs of two products, and two stops whose goods carry stacking rules,
// through the real program in each engine: every answer passes the independent checker (stacking
// rules and stop order included) and loads what the rows say.
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class StackingStopFixtures : public PlanFixtures {
protected:
    void JudgeAll() {
        // No limit on purchase orders (the JSON default) lets the package generation pair a
        // bottom-only unit with another product's: a bottom-only unit stood on the other product.
        const TFixtureRow pairs[] = {
            // A bottom-only carton under a plain one as a pair: the second bottom-only carton went on
            // the plain one; on its own kind, 3 of 3.
            {"bottomonly-on-pair-maxnumpos0.xml", 0, 1, 20, false},
            // A bottom-only block over a pair side by side, half of it on the plain carton.
            {"bottomonly-over-pair-side-by-side.xml", 0, 1, 20, false},
        };
        for (const TFixtureRow& row : pairs) {
            Judge(row);
            JudgeJsonTwin(row);
        }
        JudgeJson({"bottomonly-on-pair-maxnumpos0.json", 0, 1, 20, false});

        // Two stops, bottom-only and weight-limited goods: a second-stop unit stood on a first-stop
        // one at the front wall with first-stop units ahead of it towards the door.
        for (const int32_t tries : {10, 50}) {
            SCOPED_TRACE(testing::Message() << tries << " tries without a gain");
            Judge({"two-stops-stacking-rules-truck.xml", -1, 1, tries, false});
        }
    }
};

TEST_F(StackingStopFixtures, PalletEngine) {
    Start("MPE");
    JudgeAll();
}

TEST_F(StackingStopFixtures, ContainerEngine) {
    Start("");
    JudgeAll();
}

}  // namespace
}  // namespace trv::plan_fixtures
