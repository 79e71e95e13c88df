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

// The carton fixed in zone 1 of the two-zone truck with three stops.
void ZoneOneCartonHeld(const TCheckResult& result) { ExpectFixedHeldWithoutWarning(result, {{"P0", 25, 53, 0, 46, 21, 43}}); }

// The carton fixed near the rear axle of the truck whose first axle the goods bring to its limit.
void RearCartonHeld(const TCheckResult& result) { ExpectFixedHeldWithoutWarning(result, {{"P0", 81, 100, 0, 73, 21, 49}}); }

// The carton of stop 1 fixed at the door, in a lane 32 from the wall or 20 from it.
void DoorCartonHeld(const TCheckResult& result) {
    ExpectFixedHeldWithoutWarning(result, {{"P0", 557, 32, 0, 28, 77, 29}});
}
void DoorCartonNearWallHeld(const TCheckResult& result) {
    ExpectFixedHeldWithoutWarning(result, {{"P0", 557, 20, 0, 28, 77, 29}});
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
    // Two zones of a truck, three stops, a carton fixed in zone 1; zone 2 takes stops 2 and 3 and is
    // nearly empty: the pallet engine kept stop 2 alone there, since a zone's candidate that loads
    // every unit but fills the zone less than 0.05 more was refused.
    {"zones-stops-fixed-box-last-stop-left-out.xml", 0, 1, 20, true, 0, ZoneOneCartonHeld},
    {"zones-stops-fixed-box-second-zone-small-load.xml", 0, 1, 20, true, 0, ZoneOneCartonHeld},
    // A fixed carton, two stops and a first axle the goods fill to its limit: a load that holds fixed
    // boxes is never moved, so the tidy step that closed the towers up towards the back took the
    // first axle 0.3 kg over, counting on a forward shift the load never gets. The cartons the
    // first axle leaves no room for beside the load stand at the far end (43 of 47 there).
    {"fixed-box-axles-tidy-step-over-first-axle.xml", 0, 1, 20, true, 0, RearCartonHeld},
    // A carton of stop 1 fixed at the door closes its lane to stop 2 before it: stop 2 goes beside
    // the lane, where the spots along the front blocks never lay, and its units keep that place
    // (re-seated at the spot's corner, they stood in the lane). 29 and 34 of 40 were loaded.
    {"stops-fixed-box-at-door-later-stop-beside-its-lane.xml", 0, 1, 20, true, 0, DoorCartonHeld},
    {"stops-fixed-box-at-door-near-wall-later-stop-beside.xml", 0, 1, 20, true, 0, DoorCartonNearWallHeld},
    // Two zones, two axles of 854 (840) kg, three stops: the first zone's heavy cartons reach its
    // end (or leave 9.6 cm), so the load cannot move far enough to relieve the first axle once the
    // second zone's goods stand at that zone's start. They are carried at its far end, near the rear
    // axle. The container engine loaded 54 and 56 of 76.
    {"zones-axles-stops-first-zone-to-its-end.xml", 0, 1, 20, true},
    {"zones-axles-stops-first-zone-little-room-to-shift.xml", 0, 1, 20, true},
    // Two zones by matching code; 19 cartons that carry one unit of their own weight share zone 2
    // with 14 others and lie flat where 17 fit its floor: the rest stand on one of their kind.
    {"zones-weight-carrying-units-share-zone.xml", 0, 1, 20, true},
};
const TFixtureRow kWeightCarryingZoneRow = kCombinedRows.back();

TEST_F(CombinedFixtures, ContainerEngine) {
    Start("");
    for (const TFixtureRow& row : kCombinedRows) Judge(row);
    JudgeJsonTwin(kWeightCarryingZoneRow);
    // Orientations no set of flags can say (on end turned, on the side turned), from JSON.
    Judge({"line-orientations-turned-only.json", 0, -1, 50, true});
    // Two layered pallets: the first leaves the top layer to the top-only units.
    Judge({"layered-pallets-stacking-rules-two.xml", 0, 2, 20, true});
    JudgeJsonTwin(
        {"stops-fixed-box-at-door-later-stop-beside-its-lane.xml", 0, 1, 20, true, 0, DoorCartonHeld});
    JudgeJsonTwin({"zones-axles-stops-first-zone-to-its-end.xml", 0, 1, 20, true});
}

TEST_F(CombinedFixtures, PalletEngine) {
    Start("MPE");
    for (const TFixtureRow& row : kCombinedRows) Judge(row);
    JudgeJsonTwin({"zones-stops-fixed-box-second-zone-small-load.xml", 0, 1, 20, true, 0, ZoneOneCartonHeld});
    JudgeJsonTwin(
        {"stops-fixed-box-at-door-later-stop-beside-its-lane.xml", 0, 1, 20, true, 0, DoorCartonHeld});
    JudgeJsonTwin({"zones-axles-stops-first-zone-to-its-end.xml", 0, 1, 20, true});
    JudgeJsonTwin(kWeightCarryingZoneRow);
    Judge({"line-orientations-turned-only.json", 0, -1, 50, true});
    // Two such pallets hold all 32: the first may not take the top layer from the top-only units.
    Judge({"layered-pallets-stacking-rules-two.xml", 0, 2, 20, true});
}

}  // namespace
}  // namespace trv::plan_fixtures
