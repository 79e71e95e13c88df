// Bottom-only goods beside pairs of two products, and stops whose goods carry stacking rules,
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
            {"bottomonly-on-pair-maxnumpos0.xml", 0, 1, 20, true},
            // A bottom-only block over a pair side by side, half of it on the plain carton.
            {"bottomonly-over-pair-side-by-side.xml", 0, 1, 20, true},
        };
        for (const TFixtureRow& row : pairs) {
            Judge(row);
            JudgeJsonTwin(row);
        }
        JudgeJson({"bottomonly-on-pair-maxnumpos0.json", 0, 1, 20, true});

        // Two stops, bottom-only and weight-limited goods: a second-stop unit stood on a first-stop
        // one at the front wall with first-stop units ahead of it towards the door.
        for (const int32_t tries : {10, 50}) {
            SCOPED_TRACE(testing::Message() << tries << " tries without a gain");
            Judge({"two-stops-stacking-rules-truck.xml", -1, 1, tries, true});
        }

        const TFixtureRow stops[] = {
            // Three stops on a truck the search splits into one zone per stop: a unit of a later stop
            // stood nearer the front wall than an earlier stop's unit in its lane (the JSON twins).
            // A raised unit stands by its probe points on less than the share: not judged.
            {"truck-three-stops-stop-zones-share-one-load.xml", 0, 2, 15, false},
            {"truck-three-stops-maxstack-one-first-stop-ahead-of-later.xml", 0, 2, 15, true},
            // Six units of the first stop that may carry none of their kind, four of which the floor
            // takes, under ten of the second stop: the build ended at the first stop's last spot and
            // loaded 4 of the 16.
            {"maxstack-one-first-stop-beyond-the-floor.xml", 2, 1, 15, true},
        };
        for (const TFixtureRow& row : stops) {
            Judge(row);
            JudgeJsonTwin(row);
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
