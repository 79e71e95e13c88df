// Jobs whose rules each held alone and broke together (zones with axles and stops, fixed boxes in a
// later zone, without autoids or with axles, orientations on several lines, layered pallets with
// stacking rules, three stops), through the real program with each engine: every answer passes the
// independent checker (line orientations, zones, stops, axles and stacking rules included), loads
// everything and holds every box where the job fixes it. Searches are bound by iterations; each row
// sits where the engines of the time broke the rule.
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class CombinedFixtures : public PlanFixtures {};

// Each box stands where the job fixes it, and no warning excuses one that does not.
void ExpectFixedHeldWithoutWarning(const TCheckResult& result, const std::vector<test::TFixedPlace>& places) {
    test::ExpectFixedPlaces(result, places);
    for (const std::string& w : result.warnings) ADD_FAILURE() << "warning: " << w;
}

// The box fixed at the corner of zone 2 (300-600), which takes its product, and one in zone 1.
void SecondZoneBoxesHeld(const TCheckResult& result) {
    ExpectFixedHeldWithoutWarning(result, {{"DRY", 300, 0, 0, 60, 40, 40}, {"FROZ", 240, 0, 0, 60, 40, 40}});
}

// The lines carry no autoid: each box belongs to its product's line.
void UnnumberedBoxesHeld(const TCheckResult& result) {
    ExpectFixedHeldWithoutWarning(result, {{"DRY", 540, 200, 0, 60, 40, 40}, {"FROZ", 240, 0, 0, 60, 40, 40}});
}

// The 1,000 kg box near the rear stays there; the cartons keep the first axle within its limit.
void HeavyBoxHeld(const TCheckResult& result) {
    ExpectFixedHeldWithoutWarning(result, {{"HEAVY", 1100, 0, 0, 120, 100, 100}});
}

// The rows of both engines; three stops broke the container engine at 20 tries, the pallet engine at
// 100, so both counts are asked of both.
const std::vector<TFixtureRow> kCombinedRows = {
    // Zone 1 takes stops 1 and 2, zone 2 stop 3, two axles near their limits: zone 2's whole line
    // was cut off by the weight mark, which judged the load where it stands while the placements
    // counted on moving it forward.
    {"zones-axles-stops.xml", 0, 1, 100, true},
    {"fixed-box-second-zone.xml", 0, 1, 100, true, 0, SecondZoneBoxesHeld},
    {"fixed-boxes-without-autoid.xml", 0, 1, 100, true, 0, UnnumberedBoxesHeld},
    // Each line's own orientations (the checker reads them).
    {"line-orientations-two-lines.xml", 0, 1, 100, true},
    // Bottom-only, weight-limited and top-only units that fill the pallet in four layers.
    {"layered-pallet-stacking-rules.xml", 0, 1, 100, true},
    {"fixed-box-axles.xml", 0, 1, 100, true, 0, HeavyBoxHeld},
    {"three-stops-pallet-engine.xml", 0, 1, 20, true},
    {"three-stops-pallet-engine.xml", 0, 1, 100, true},
};

TEST_F(CombinedFixtures, ContainerEngine) {
    Start("");
    for (const TFixtureRow& row : kCombinedRows) Judge(row);
    // Orientations no set of flags can say (on end turned, on the side turned), from JSON.
    Judge({"line-orientations-turned-only.json", 0, -1, 50, false});
    // Two layered pallets: the first leaves the top layer to the top-only units.
    Judge({"layered-pallets-stacking-rules-two.xml", 0, 2, 20, true});
}

TEST_F(CombinedFixtures, PalletEngine) {
    Start("MPE");
    for (const TFixtureRow& row : kCombinedRows) Judge(row);
    Judge({"line-orientations-turned-only.json", 0, -1, 50, false});
    // Two such pallets hold all 32: the first may not take the top layer from the top-only units.
    Judge({"layered-pallets-stacking-rules-two.xml", 0, 2, 20, true});
}

}  // namespace
}  // namespace trv::plan_fixtures
