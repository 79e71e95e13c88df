// Rules a job gives that the engines once broke or applied where the job never gave them: each
// container's own same-code and same-sequence rules, a unit that carries little listed first,
// orientation lists and line orientations, maxstack through the swaps of stacked blocks, stack
// matrices on layered pallets, and the totals of a stage no engine runs for. Both
// engines, the XML jobs and their JSON twins (or the JSON job where only JSON says it), every answer
// judged by the independent checker.
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class RuleFixtures : public PlanFixtures {
protected:
    // Every row in both engines, the XML job and its JSON twin, one server per engine.
    void JudgeInBothEngines(const std::vector<TFixtureRow>& xmlRows, const std::vector<TFixtureRow>& jsonRows = {}) {
        for (const char* engine : {"", "MPE"}) {
            SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
            Start(engine);
            for (const TFixtureRow& row : xmlRows) {
                Judge(row);
                JudgeJsonTwin(row);
            }
            for (const TFixtureRow& row : jsonRows) JudgeJson(row);
            TearDown();
        }
    }
};

// Products A (code X) and B (code Y), 60 x 40 x 40, in trucks one unit wide and two high.
TEST_F(RuleFixtures, EachContainerStacksByItsOwnSameCodeAndSameSequenceRules) {
    JudgeInBothEngines({
        // The rule on T1's settings only (T1 takes nothing): T2 lets A stand on B, 2 of 2.
        {"samecode-rule-of-other-container-applied.xml", 0, 1, 50, true},
        {"samesequence-rule-of-other-container-applied.xml", 0, 1, 50, true},
        // The rule on T2's settings only: in T2 A never stands on B, 1 of 2.
        {"samecode-rule-of-own-container-dropped.xml", 1, 1, 50, true},
        // The rule on T2 only and a matrix X on Y, Y on X: T1 stacks A on B, never B on B; T2 one
        // code per column, so one of A and B is left.
        {"samecode-rule-leaks-to-first-truck.xml", 1, 2, 50, true},
    });
}

// W (5 kg, carries 3 kg) listed before H (50 kg) and G (8 kg): every W goes on top of a column.
TEST_F(RuleFixtures, UnitCarryingLittleListedFirstGoesOnTop) {
    JudgeInBothEngines({
        {"weight-limited-listed-first.xml", 0, 1, 50, true},
        {"weight-limited-three-products.xml", 0, 1, 50, true},
    });
}

// Orientation records numbered from other than 1 are the product's list; a line's orientations
// choose orientations only and keep the product's maxstack and weight limit.
TEST_F(RuleFixtures, OrientationListsAndLineOrientationsKeepTheProductsRules) {
    JudgeInBothEngines(
        {
            // Only orientation 5 (standing, 100 high) in a truck 30 high: left out.
            {"orientation-list-not-from-1.xml", 1, 1, 50, true},
            // Only orientation 2 (turned): loaded, turned.
            {"orientation-list-only-turned.xml", 0, 1, 50, true},
        },
        {
            // Line orientations 1 and 2, maxstack 2, one column 200 high: 2 of 5.
            {"json-line-orientations-drop-maxstack.json", 3, 1, 50, true},
            // Line orientations 1 and 2, W carries 3 kg and weighs 5: 1 of 2.
            {"json-line-orientations-drop-weight-limit.json", 1, 1, 50, true},
        });
}

// maxstack 1: no unit stands on one of its own kind, also where the finishing swaps stacked blocks
// (P2 moved down onto the P2 that carried a P3).
TEST_F(RuleFixtures, StackOfOneHoldsThroughTheSwaps) {
    JudgeInBothEngines({
        {"cle-maxstack1-ninth-unit-stacked.xml", 0, 1, 50, true},
        {"cle-maxstack1-toponly-turned-units.xml", -1, 1, 50, true},
    });
}

// Two stops in a truck, lines in batch order: a batch-1 unit may overhang batch-2 units with room
// between, resting on its own batch; the later units are drawn out toward the door beneath it.
// The pallet engine's stop order is judged with its own faults.
TEST_F(RuleFixtures, ContainerEngineStopOrderWithOverhang) {
    Start("");
    // 10 tries without a gain: the plan with the overhang.
    const TFixtureRow row{"cle-stop-order-overhang-batch-order.xml", 0, 1, 10, true};
    Judge(row);
    JudgeJsonTwin(row);
}

// Layered pallets whose stack matrix lets one code stand only on another: the layer that carries the
// other goods, by their codes and on its top, goes below them, whichever line comes first.
TEST_F(RuleFixtures, LayeredPalletPutsTheCarryingCodeBelow) {
    JudgeInBothEngines({
        // MID only on HEAVY, HEAVY listed first, 4 + 4 on a floor of 4.
        {"layered-pallet-matrix-carrier-first.xml", 0, 1, 20, true},
        // TOP only on MID, MID only on BASE, TOP listed first, three layers of 6.
        {"layered-pallet-matrix-chain-of-three.xml", 0, 1, 20, true},
        // The matrix lets the slab (120 x 80) stand on the cartons, but their tops cannot hold it:
        // the slab goes below, one pallet of the two for all 10.
        {"layered-pallet-matrix-slab-first.xml", 0, 1, 20, true},
    });
}

// A line naming a product nobody defines: the stage still answers the two units its lines order.
TEST_F(RuleFixtures, StageOfUnknownProductCountsItsLines) {
    JudgeInBothEngines({{"unknown-product-stage-totals.xml", 2, 0, 50, true}});
}

}  // namespace
}  // namespace trv::plan_fixtures
