// Units standing on units of their kind and carrying weight from above, through the real program
// with each engine, from XML and from the JSON twin: every answer passes the independent checker
// (stack counts and supported weights included) and loads what fits. Searches are bound by
// iterations; each row sits where an engine broke the rule.
#include <string>
#include <vector>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class StackedUnitFixtures : public PlanFixtures {
protected:
    void JudgeRows(const std::vector<TFixtureRow>& rows) {
        for (const TFixtureRow& row : rows) {
            Judge(row);
            JudgeJsonTwin(row);
        }
    }
};

// Goods of maxstack 1 whose two orientations turned against each other (four units, two high)
// fill the room best: in a truck of two zones with axles and stops, and alone on a pallet whose
// floor holds five of the eight.
// A unit weighing on a piece where it overhangs its carriers: 28 kg units lying across a row of
// cartons that reach 4 past the column of weight-limited units (21 kg each) carrying them.
const std::vector<TFixtureRow> kRows = {
    {"zones-axles-stops-maxstack-one-upright-pinwheel.xml", 0, 1, 20, true},
    {"maxstack-one-pallet-upright-pinwheel.xml", 3, 1, 20, true},
    {"supported-weight-unit-over-carrier-overhang.xml", 0, 1, 20, true},
};

TEST_F(StackedUnitFixtures, ContainerEngine) {
    Start("");
    JudgeRows(kRows);
}

TEST_F(StackedUnitFixtures, PalletEngine) {
    Start("MPE");
    JudgeRows(kRows);
}

}  // namespace
}  // namespace trv::plan_fixtures
