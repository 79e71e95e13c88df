// Boxes the job fixes against the stacking rules of the units under them and the container's shape
// (its floor, ceiling and lost spaces): a box the rules do not let stand where the job fixes it is
// refused with the reason, and no free unit stands on a fixed box against its rules. Through the
// real program with each engine, from XML and as the JSON twin; the checker judges every answer
// (supported weights, stacking codes, numfixed per container).
#include <string>
#include <vector>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures::fixed_stacking {
namespace {

class FixedBoxStackingFixtures : public PlanFixtures {
protected:
    void JudgeEveryRow();
};

// The fixed boxes `held` stand where the job fixes them; the answer's only warning refuses the box of
// `product` for `reason`, its unit loaded freely.
void HeldAndRefused(const TCheckResult& r, const std::vector<test::TFixedPlace>& held, const std::string& product,
                    const std::string& reason) {
    test::ExpectFixedPlaces(r, held);
    ASSERT_EQ(r.warnings.size(), 1u);
    const std::string& w = r.warnings.front();
    EXPECT_NE(w.find("fixed box of product " + product + " "), std::string::npos) << w;
    EXPECT_NE(w.find("is not held: " + reason + "; its unit is loaded freely"), std::string::npos) << w;
}

// The line's maxstack is 1: the box fixed on the other (exactly, or offset by 10) is refused.
void OverLineMaxStack(const TCheckResult& r) {
    HeldAndRefused(r, {{"K", 200, 0, 0, 60, 40, 40}}, "K",
                   "it would stand 2 units of its product high, and its line lets at most 1 stand one on another");
}
// K carries 5 kg; K2 (10 kg) fixed on it is refused and loaded beside it.
void OverSupportedWeight(const TCheckResult& r) {
    HeldAndRefused(r, {{"K", 200, 0, 0, 60, 40, 40}}, "K2",
                   "the fixed box of product K under it carries at most 5.00, less than its weight 10.00");
}
// LIGHT (code 2) may not stand on HEAVY (code 1); the refused box is listed before the one under it.
void OverForbiddenCode(const TCheckResult& r) {
    HeldAndRefused(r, {{"A", 200, 0, 0, 60, 40, 40}}, "B", "the units under it may not carry it: their stacking rules forbid it, or they are not held");
}
// A column of three places: K fixed on the floor carries 5 kg, so the 10-kg K2 cannot stand in the
// column at all (the checker judges the supported weights); the 4-kg K3 stands on K.
void FreeUnitsKeepTheFixedBoxsRules(const TCheckResult& r) {
    test::ExpectFixedPlaces(r, {{"K", 0, 0, 0, 60, 40, 40}, {"K3", 0, 0, 40, 60, 40, 40}});
    EXPECT_TRUE(r.warnings.empty());
}
// Two lines of one product, a box fixed for each, the second's on the first's: both held, whether
// the engine keeps the lines apart or joins them into one box type.
void TwoLinesStacked(const TCheckResult& r) {
    test::ExpectFixedPlaces(r, {{"K", 200, 0, 0, 60, 40, 40}, {"K", 200, 0, 40, 60, 40, 40}});
    EXPECT_TRUE(r.warnings.empty());
}
// Groups never split, 9 pallet places: the 6 B of group 2 are loaded whole, the 4 A of group 1 (one
// fixed) are not; the fixed A is said to be out with its group, not "loaded freely".
void GroupLeftOut(const TCheckResult& r) {
    ASSERT_EQ(r.warnings.size(), 1u);
    const std::string& w = r.warnings.front();
    EXPECT_NE(w.find("fixed box of product A "), std::string::npos) << w;
    EXPECT_NE(w.find("is not held: its group is not loaded, and a group is never split"), std::string::npos) << w;
    EXPECT_EQ(w.find("loaded freely"), std::string::npos) << w;
}
// The second of two containers holds the fixed box; the first may hold a free unit at the same
// place, which is not a fixed box of its own (the checker judges numfixed per container).
void NoWarning(const TCheckResult& r) { EXPECT_TRUE(r.warnings.empty()); }

// A floor raised to 60 from 300 on: E fixed at 400 on the truck's own floor level would sink into
// it; E fixed at 250 on the raised level stands on it for 70 of its 120 cm.
void SunkIntoTheFloor(const TCheckResult& r) {
    HeldAndRefused(r, {}, "E", "it sinks into the container's floor, raised to 60.00 under it");
}
void AcrossTheFloorStep(const TCheckResult& r) {
    HeldAndRefused(r, {}, "E", "it stands on too little of the container's raised floor under it");
}
// The container's shape refuses a fixed box as it refuses any unit: K fixed partly inside a lost
// space, E (150 high) where the ceiling comes down to 120.
void InALostSpace(const TCheckResult& r) {
    HeldAndRefused(r, {}, "K", "it enters the container's lost space at 200.00/100.00/0.00 (100.00 x 140.00 x 100.00)");
}
void ThroughTheCeiling(const TCheckResult& r) {
    HeldAndRefused(r, {}, "E", "it rises through the container's ceiling, lowered to 120.00 over it");
}

const std::vector<TFixtureRow> kRows = {
    {"fixed-box-over-line-maxstack-refused.xml", 0, 1, 20, true, 0, OverLineMaxStack},
    {"fixed-box-offset-over-line-maxstack-refused.xml", 0, 1, 20, true, 0, OverLineMaxStack},
    {"fixed-box-over-supported-weight-refused.xml", 0, 1, 20, true, 0, OverSupportedWeight},
    {"fixed-box-over-stack-code-refused.xml", 0, 1, 20, true, 0, OverForbiddenCode},
    {"fixed-box-free-unit-over-supported-weight.xml", 1, 1, 20, true, 0, FreeUnitsKeepTheFixedBoxsRules},
    {"fixed-box-second-container-free-unit-same-place.xml", 0, 2, 20, true, 0, NoWarning},
    {"fixed-boxes-stacked-two-lines-same-product.xml", 0, 1, 20, true, 0, TwoLinesStacked},
    {"fixed-box-group-left-out-never-split.xml", 4, 1, 20, true, 0, GroupLeftOut},
    {"fixed-box-sunk-into-raised-floor-refused.xml", 0, 1, 20, true, 0, SunkIntoTheFloor},
    {"fixed-box-across-floor-step-refused.xml", 0, 1, 20, true, 0, AcrossTheFloorStep},
    {"fixed-box-in-lost-space-refused.xml", 0, 1, 20, true, 0, InALostSpace},
    {"fixed-box-through-lowered-ceiling-refused.xml", 0, 1, 20, true, 0, ThroughTheCeiling},
};

void FixedBoxStackingFixtures::JudgeEveryRow() {
    for (const TFixtureRow& row : kRows) {
        Judge(row);
        JudgeJsonTwin(row);
    }
}

TEST_F(FixedBoxStackingFixtures, ContainerEngine) {
    Start("");
    JudgeEveryRow();
}

TEST_F(FixedBoxStackingFixtures, PalletEngine) {
    Start("MPE");
    JudgeEveryRow();
}

}  // namespace
}  // namespace trv::plan_fixtures::fixed_stacking
