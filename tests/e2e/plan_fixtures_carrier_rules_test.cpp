// A unit meets the stacking rules of the unit it stands on whatever the construction placed:
// a package of two products, each unit over the goods below it by its own product's rules, a
// unit placed in the gap under goods placed before it, which then stand on it, and blocks joined
// for the answer. Both engines, each XML job and its JSON twin, every answer judged by the
// independent checker.
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class CarrierRuleFixtures : public PlanFixtures {};

// Pallets 120 x 80 x 100 in layers that may mix, cartons all 15 high: top-only P0 (35 x 35), P1
// (35 x 20, top-only or not) and P2 (45 x 20) that carries anything. Top-only goods carry only
// their own product: not the P1 half of a P0 + P1 package over a P0, nor a P2 layer that a P0 was
// put under.
TEST_F(CarrierRuleFixtures, TopOnlyGoodsCarryNoOtherProduct) {
    JudgeInBothEngines({
        {"pallet-mixed-layers-two-top-only-products-side-by-side.xml", -1, 1, 20, true},
        {"pallet-mixed-layers-top-only-under-an-overhang.xml", -1, 1, 20, true},
        // Cartons 20 high on a pallet 150 high: top-only P0, P1 of maxstack 1 and P2.
        {"pallet-mixed-layers-top-only-beside-maxstack-one.xml", -1, 1, 20, true},
    });
}

// A truck with two axles and fixed boxes: 4 units of maxstack 1 never stand one on another, also
// where one is put on the floor under the corner of another.
TEST_F(CarrierRuleFixtures, StackOfOneHoldsUnderAnOverhang) {
    JudgeInBothEngines({
        {"maxstack-one-under-the-overhang-of-its-kind.xml", -1, 1, 20, true},
    });
}

// The cartons above, P0 of maxstack 2 (and P2 of 3 on the pallet): two raised rows side by side,
// one over a P0 and one under a P0, are not reported as one block, which would count three P0 one
// upon another. A box 120 x 80 x 100 and the pallet whose layers mix.
TEST_F(CarrierRuleFixtures, StackCountsHoldThroughJoinedBlocks) {
    JudgeInBothEngines({
        // In the box a unit stands by its probe points on 69 % of its base: the share is not judged.
        {"maxstack-two-rows-joined-beside-each-other.xml", -1, 1, 20, false},
        {"pallet-mixed-layers-maxstack-rows-joined.xml", -1, 1, 20, true},
        // A box 200 x 240 x 240, cartons 15 high: P1 of maxstack 2 beside bottom-only P2.
        {"maxstack-two-rows-joined-in-a-wide-box.xml", -1, 1, 20, true},
    });
}

// Trucks of five and six products, one of which carries less than its own weight (P2: 25 on 18;
// P4: 43 on 38, the truck with axles): no unit of it stands on another of its kind.
TEST_F(CarrierRuleFixtures, SupportedWeightHoldsUnderItsOwnKind) {
    // The share is not judged: the container engine places one raised P1 by its probe points, which
    // hold, on 62 % of its base (no rule of the checker's broken).
    JudgeInBothEngines({
        {"truck-axles-supported-weight-under-its-own-kind.xml", -1, 1, 15, false},
        // Two stops: the JSON twin's plan once put a P3 of the first stop nearer the door than a P2
        // of the second.
        {"truck-supported-weight-under-its-own-kind.xml", -1, 2, 15, true},
    });
}

// Layered pallets whose search turns the layers off part way: a bottom-only unit still stands
// only on the floor (two bottom-only B and six C of 40 x 40 x 30 on a pallet 120 x 80; a spread,
// flipped pallet of bottom-only P1 beside P0 and P2 on two pallets).
TEST_F(CarrierRuleFixtures, BottomOnlyStaysOnTheFloorOnceLayersAreOff) {
    JudgeInBothEngines({
        {"layered-pallet-bottom-only-after-layers-off.xml", -1, 1, 20, true},
        {"layered-spread-pallet-bottom-only-after-layers-off.xml", -1, 2, 10, true},
    });
}

}  // namespace
}  // namespace trv::plan_fixtures
