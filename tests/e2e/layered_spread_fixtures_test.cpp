// Layered pallets whose layers are spread and flipped under products with a supported-weight
// limit: every unit apart from the others, in both engines, the XML jobs and their JSON twins.
#include <string>
#include <vector>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

// A fixture row for one engine ("MPE": the pallet engine, "": the container engine).
struct TEngineRow {
    const char* engine;
    TFixtureRow row;
};

class LayeredSpreadFixtures : public PlanFixtures {
protected:
    // Each engine's rows on a server of that engine, the XML job and its JSON twin.
    void JudgeEngineRows(const std::vector<TEngineRow>& rows) {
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
};

TEST_F(LayeredSpreadFixtures, SpreadLayersKeepUnitsApart) {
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
    JudgeEngineRows(rows);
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

// 8 cartons 50 x 35 x 20 and 4 of 60 x 40 x 25 that carry 20 kg, layers that do not mix, spread:
// the first layer is 4 of the plain cartons spread to the corners, where no layer of the others
// stands (73 % of a unit's base). The container engine then ended the pallet with 4 of 12 loaded;
// the rest goes on freely above the layer. At most the 4 weight-limited cartons are left (they stand
// on no spread pair of columns yet; the pallet engine loads all 12).
void AtMostTheWeightLimitedFourLeft(const TCheckResult& result) { EXPECT_LE(UnitsUnloaded(result), 4); }

TEST_F(LayeredSpreadFixtures, ALayerWithoutAPlaceLeavesTheRestToTheFreeBuild) {
    const std::vector<TEngineRow> rows = {
        {"MPE", {"layered-spread-weight-limited-layer-without-place.xml", 0, 1, 20, true}},
        {"", {"layered-spread-weight-limited-layer-without-place.xml", -1, 1, 20, true, 0,
              AtMostTheWeightLimitedFourLeft}},
        // The same goods twice on two pallets: 20 of 24 loaded, where both pallets take all.
        {"MPE", {"layered-spread-weight-limited-layer-without-place-two-pallets.xml", 0, 2, 20, true}},
        {"", {"layered-spread-weight-limited-layer-without-place-two-pallets.xml", 0, 2, 20, true}},
        // 9 plain cartons, 6 carrying 40 kg and 2 slabs 80 x 60 carrying 20 kg, flipped layers: the
        // container engine took three pallets, each ending at its first layer that found no place.
        {"MPE", {"layered-flip-weight-limited-layer-without-place.xml", 0, 1, 20, true}},
        {"", {"layered-flip-weight-limited-layer-without-place.xml", 0, 2, 20, true}},
    };
    JudgeEngineRows(rows);
}

}  // namespace
}  // namespace trv::plan_fixtures
