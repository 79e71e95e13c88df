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
    {"layered-bottomonly-three-units-part-floor.xml", 0, 1, 20, true},
    {"layered-bottomonly-one-unit-under-layers.xml", 0, 1, 20, true},
    {"layered-bottomonly-part-floor-two-pallets-offered.xml", 0, 1, 20, true},
    {"layered-pallets-bottomonly-three.xml", 0, 3, 20, true},
    {"layered-mixed-bottomonly-part-floor.xml", 0, 1, 20, true},
    {"layered-mixed-bottomonly-floor.xml", 0, 1, 20, true},
    {"layered-mixed-bottomonly-own-pallet.xml", 0, 1, 20, true},
    {"layered-mixed-spread-bottomonly-one-pallet.xml", 0, 1, 20, true},
    // Two bottom-only 40 x 40 units under six others, the layers turned off part way: 6 of 8.
    {"layered-pallet-bottom-only-after-layers-off.xml", 0, 1, 20, true},
};

// Bottom-only goods beyond the floor: a raised one stands on its own kind, so the fuller layer
// whose units left stand on it is no layer that leaves goods without a place. Counted as one, it
// lost to thinner layers of the same goods: 6 B where the floor takes 4 under 8 M, three turned
// layers of 3 (9 of 14) where B4 / M4 / M4 hold 12; 18 bottom-only units, spread, under 11
// top-only ones, 25 of 29 (28).
const TFixtureRow kBottomOnlyOwnKindRows[] = {
    {"layered-bottomonly-excess-fuller-floor.xml", 2, 1, 20, true},
    {"layered-pallet-spread-bottomonly-under-top-only.xml", 1, 1, 20, true},
};

// Two carton types a pallet 120 x 80 takes four to a layer, turned three to a layer where height was
// to spare: 15 of 29 (the layers of 4 E and of 4 A hold 20 in 140 of the 150), 15 of 23 where the
// mixed layers hold 20; and a flipped pallet of layers that do not mix, 27 of 28 on two.
void AtMostThreeLeftOff(const TCheckResult& result) { EXPECT_LE(UnitsUnloaded(result), 3); }
const TFixtureRow kTurnedLayerRows[] = {
    {"layered-unmixed-two-heights-turned-layers.xml", 9, 1, 20, true},
    {"layered-mixed-two-sizes-turned-layers.xml", -1, 1, 20, true, 0, AtMostThreeLeftOff},
    {"layered-flip-unmixed-two-pallets.xml", 0, 2, 20, true},
};

TEST_F(PalletLayerFixtures, FullLayersWhereTheyHoldMore) {
    Start("MPE");
    JudgeRows(kTurnedLayerRows);
}

TEST_F(PalletLayerFixtures, BottomOnlyGoodsKeepTheFloor) {
    Start("MPE");
    JudgeRows(kBottomOnlyFloorRows);
    // Four search threads draw their own courses: each keeps the floor for them.
    Judge(kBottomOnlyFloorRows[0], "15");
}

TEST_F(PalletLayerFixtures, BottomOnlyGoodsStandOnTheirOwnKind) {
    Start("MPE");
    JudgeRows(kBottomOnlyOwnKindRows);
    Judge(kBottomOnlyOwnKindRows[0], "15");
}

}  // namespace
}  // namespace trv::plan_fixtures
