// Layered pallets in the pallet engine, through the real program: every answer passes the
// independent checker and loads what the rows say, from XML and from its JSON twin.
#include <span>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class PalletLayerFixtures : public PlanFixtures {
protected:
    void JudgeRows(std::span<const TFixtureRow> rows) {
        for (const TFixtureRow& row : rows) {
            Judge(row);
            JudgeJsonTwin(row);
        }
    }
};

// Bottom-only goods too few to cover the floor: the others' layers took the whole floor and left
// them off (4 BH 50 x 35 under 8 G: 8 of 12; one BH: 8 of 9), or put them on a pallet of their own
// where one holds all. Layers that mix kept them off the floor alike (8 of 12; a second and a third
// pallet for a few bottom-only units).
const TFixtureRow kBottomOnlyFloorRows[] = {
    {"layered-bottomonly-part-floor-under-layers.xml", 0, 1, 20, true},
    {"layered-bottomonly-one-unit-under-layers.xml", 0, 1, 20, true},
    {"layered-bottomonly-part-floor-two-pallets-offered.xml", 0, 1, 20, true},
    {"layered-pallets-bottomonly-three.xml", 0, 3, 20, true},
    {"layered-mixed-bottomonly-part-floor.xml", 0, 1, 20, true},
    {"layered-mixed-bottomonly-floor.xml", 0, 1, 20, true},
    {"layered-mixed-bottomonly-own-pallet.xml", 0, 1, 20, true},
    {"layered-mixed-spread-bottomonly-one-pallet.xml", 0, 1, 20, true},
};

TEST_F(PalletLayerFixtures, BottomOnlyGoodsKeepTheFloor) {
    Start("MPE");
    JudgeRows(kBottomOnlyFloorRows);
    // Four search threads draw their own courses: each keeps the floor for them.
    Judge(kBottomOnlyFloorRows[0], "15");
}

}  // namespace
}  // namespace trv::plan_fixtures
