// Layered pallets whose layers are spread and flipped under products with a supported-weight
// limit: every unit apart from the others, in both engines, the XML jobs and their JSON twins.
#include <string>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class LayeredSpreadFixtures : public PlanFixtures {};

TEST_F(LayeredSpreadFixtures, SpreadLayersKeepUnitsApart) {
    struct TEngineRow {
        const char* engine;
        TFixtureRow row;
    };
    const std::vector<TEngineRow> rows = {
        // Three pallets, two spread, one flipped; 40 x 30 x 25 units that carry 50 kg: a block placed
        // into a single 20 x 50 unit that the spread had moved (14 x 46 x 15 shared).
        {"MPE", {"layered-spread-weight-limited-three-pallets.xml", 0, 3, 20, true}},
        {"", {"layered-spread-weight-limited-three-pallets.xml", 0, 3, 20, true}},
        // Two spread pallets, 45 x 35 x 25 units that carry 60 kg: top-only units placed into two
        // spread blocks.
        {"MPE", {"layered-spread-weight-limited-two-pallets.xml", 0, 2, 20, true}},
        {"", {"layered-spread-weight-limited-two-pallets.xml", 0, 2, 20, true}},
        // 11 units 50 x 35 x 30 carrying 10 kg, spread, two pallets offered: one holds them all
        // (4, 4 and 3); the container engine left its third layer at 2 and took a second pallet.
        {"MPE", {"layered-spread-eleven-on-one-of-two-pallets.xml", 0, 1, 20, true}},
        {"", {"layered-spread-eleven-on-one-of-two-pallets.xml", 0, 1, 20, true}},
    };
    for (const char* engine : {"MPE", ""}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        for (const TEngineRow& r : rows) {
            if (std::string(r.engine) != engine) continue;
            Judge(r.row);
            JudgeJsonTwin(r.row);
        }
        TearDown();
    }
}

// Unmixed layers flipped on pallets 40 high: a layer spread to the pallet's 120 x 80 was mirrored
// about the load's extent from before the spread and stood at -20 (the XML answer writes a negative
// coordinate as 0, so only the JSON answer showed it). Two pallets, and three of three heights.
TEST_F(LayeredSpreadFixtures, MirroredSpreadLayerStaysOnThePallet) {
    const TFixtureRow rows[] = {
        {"flipped-spread-layer-mirrored-within-pallet.xml", 0, 2, 20, true},
        {"flipped-spread-layers-mirrored-within-three-pallets.xml", 0, 3, 20, true},
    };
    for (const char* engine : {"MPE", ""}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        for (const TFixtureRow& row : rows) {
            Judge(row);
            std::string json = row.file;
            json.replace(json.size() - 3, 3, "json");
            TFixtureRow twin = row;
            twin.file = json.c_str();
            JudgeJson(twin);
        }
        TearDown();
    }
}

}  // namespace
}  // namespace trv::plan_fixtures
