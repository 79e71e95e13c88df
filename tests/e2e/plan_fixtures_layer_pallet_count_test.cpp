// Layered pallets whose layer options (spread, flip, mixed layers) must cost no pallet and no unit
// that the goods on one pallet do not need: each job in both engines, the XML job and its JSON twin,
// every answer passing the checker.
#include <span>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class LayerPalletCountFixtures : public PlanFixtures {
protected:
    void JudgeBothEngines(std::span<const TFixtureRow> rows) {
        for (const char* engine : {"", "MPE"}) {
            SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
            Start(engine);
            for (const TFixtureRow& row : rows) Judge(row);
            TearDown();
        }
    }
};

// Cartons of one kind whose last layer is a part layer over spread layers: the part layer stands
// on the places of the spread layer below, never on corners it does not carry. 19 cartons
// 50 x 35 x 20 (four a layer, the fifth layer 3), flipped and spread; 10 cartons 55 x 30 x 20 on a
// pallet 80 high. Each took a second pallet for its last units.
const TFixtureRow kPartLayerRows[] = {
    {"layered-flip-part-layer-over-spread-layers.xml", 0, 1, 20, true},
    {"layered-flip-part-layer-over-spread-layers.json", 0, 1, 20, true},
    {"layered-spread-part-layer-over-spread-layers.xml", 0, 1, 20, true},
    {"layered-spread-part-layer-over-spread-layers.json", 0, 1, 20, true},
    {"layered-spread-part-layer-low-pallet.xml", 0, 1, 20, true},
    {"layered-spread-part-layer-low-pallet.json", 0, 1, 20, true},
    // 18 cartons and 2 top-only ones of one size: after four layers the last 2 of each go on the
    // spread layer freely. Judged on the goods left before the layers below were built, the last
    // zone kept its layers, spread a layer of 2 over the length and left the other 2 no room.
    {"layered-flip-last-layer-two-products-loaded-freely.xml", 0, 1, 20, true},
    {"layered-flip-last-layer-two-products-loaded-freely.json", 0, 1, 20, true},
    {"layered-spread-last-layer-two-products-loaded-freely.xml", 0, 1, 20, true},
    {"layered-spread-last-layer-two-products-loaded-freely.json", 0, 1, 20, true},
};

// Layers that may mix, flipped: built freely in their layer zones, judged by what they load, and
// given up for stacked goods when the layers leave units out. Top-only goods stacked on their own
// kind (37 units, three pallets before), two cartons (19 units, three pallets). The third job's
// flip must not turn a part of a layer onto a top-only unit of another kind (26 of 28 on three
// pallets before; a flipped layer stood on a top-only unit once the layers were searched).
const TFixtureRow kMixedLayerRows[] = {
    {"pallet-mixed-layers-top-only-stacks-one-pallet.xml", 0, 1, 10, true},
    {"pallet-mixed-layers-top-only-stacks-one-pallet.json", 0, 1, 10, true},
    {"pallet-mixed-layers-flip-two-cartons-one-pallet.xml", 0, 1, 10, true},
    {"pallet-mixed-layers-flip-two-cartons-one-pallet.json", 0, 1, 10, true},
    {"pallet-mixed-layers-flip-keeps-top-only-clear.xml", 0, 2, 10, true},
    {"pallet-mixed-layers-flip-keeps-top-only-clear.json", 0, 2, 10, true},
};

// Top-only cartons over layers that may not mix, spread or flipped: 8 plain and 8 top-only cartons
// 50 x 35 x 20, four a layer, on 120 x 80 x 80. The top-only layers stand on the spread layer's
// units, not on the corners a layer grows from (one top-only carton a layer before, 10 of 16).
const TFixtureRow kOverSpreadLayerRows[] = {
    {"layered-flip-top-only-layers-over-spread-layer.xml", 0, 1, 20, true},
    {"layered-flip-top-only-layers-over-spread-layer.json", 0, 1, 20, true},
    {"layered-spread-top-only-layers-over-spread-layer.xml", 0, 1, 20, true},
    {"layered-spread-top-only-layers-over-spread-layer.json", 0, 1, 20, true},
};

TEST_F(LayerPalletCountFixtures, PartLayerOverSpreadLayers) { JudgeBothEngines(kPartLayerRows); }

TEST_F(LayerPalletCountFixtures, LayersOverSpreadLayers) { JudgeBothEngines(kOverSpreadLayerRows); }

TEST_F(LayerPalletCountFixtures, MixedLayers) { JudgeBothEngines(kMixedLayerRows); }

// Full layers only, at 90 % of the floor: cartons 40 x 30 x 25, eight a layer on 120 x 80. 10 and
// 44 of them: the part layer of 2 (25 %) over the first and of 4 (50 %) over the fifth stayed on.
const TFixtureRow kFullLayerRows[] = {
    {"fulllayersonly-part-layer-over-one-layer.xml", 2, 1, 20, true},
    {"fulllayersonly-part-layer-over-one-layer.json", 2, 1, 20, true},
    {"fulllayersonly-part-layer-over-five-layers.xml", 4, 1, 20, true},
    {"fulllayersonly-part-layer-over-five-layers.json", 4, 1, 20, true},
};

TEST_F(LayerPalletCountFixtures, FullLayersOnly) { JudgeBothEngines(kFullLayerRows); }

}  // namespace
}  // namespace trv::plan_fixtures
