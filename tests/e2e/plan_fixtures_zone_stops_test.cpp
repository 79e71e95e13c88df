// Three stops in one zone over a truck, the zone loaded from each corner, from the left and from
// the right: the zone is loaded and unloaded from the side opposite its start corner, and every
// plan keeps the stops in order from that side and loads all 50 units, in both engines, from XML
// and JSON (the rows are named by start corner, loadstart less one). Judged from the far end of the
// truck whatever the corner, the plans of loadstart 3, 4, -2 and -3 had the first stop's units
// nearer that end than the later stops', in both engines.
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class ZoneStopFixtures : public PlanFixtures {};

TEST_F(ZoneStopFixtures, ThreeStopsInAZoneFromEveryCorner) {
    JudgeInBothEngines({
        {"zone-three-stops-from-corner-0.xml", 0, 1, 20, true},
        {"zone-three-stops-from-corner-2.xml", 0, 1, 20, true},
        {"zone-three-stops-from-corner-3.xml", 0, 1, 20, true},
        {"zone-three-stops-from-right-corner-0.xml", 0, 1, 20, true},
        {"zone-three-stops-from-right-corner-2.xml", 0, 1, 20, true},
        {"zone-three-stops-from-right-corner-3.xml", 0, 1, 20, true},
        // In a quarter-turned frame the container engine's probes read the job's corners: a
        // last-stop unit had stood with a probe point over a hole.
        {"zone-three-stops-from-corner-1.xml", 0, 1, 20, true},
        {"zone-three-stops-from-right-corner-1.xml", 0, 1, 20, true},
    });
}

// A zone over the front 860 of the truck from the right at corner 2, with margins and axles: two
// units of stop 2 and nine of stop 1, loaded from the zone's near end. The job is kept in JSON too.
TEST_F(ZoneStopFixtures, AZoneOverPartOfTheTruckFromTheRightAtCorner2) {
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        Judge({"zone-stops-drawn-order.xml", 0, 1, 20, true});
        JudgeJson({"zone-stops-drawn-order.json", 0, 1, 20, true});
        TearDown();
    }
}

}  // namespace
}  // namespace trv::plan_fixtures
