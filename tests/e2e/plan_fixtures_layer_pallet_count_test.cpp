// Layered pallets whose layer options (spread, flip, mixed layers) must cost no pallet and no unit
// that the goods on one pallet do not need: each job in both engines, the XML job and its JSON twin,
// every answer passing the checker.
#include <functional>
#include <span>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class LayerPalletCountFixtures : public PlanFixtures {
protected:
    // more: further judgements on each engine's server, after the rows.
    void JudgeBothEngines(std::span<const TFixtureRow> rows, const std::function<void()>& more = {}) {
        for (const char* engine : {"", "MPE"}) {
            SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
            Start(engine);
            for (const TFixtureRow& row : rows) Judge(row);
            if (more) more();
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
// Where the layers may mix they are built freely, which marks no layer: all 44 went, and so did
// 6 A and 7 B 60 x 40 x 20 (four a layer, three full layers of the two mixed).
const TFixtureRow kFullLayerRows[] = {
    {"fulllayersonly-part-layer-over-one-layer.xml", 2, 1, 20, true},
    {"fulllayersonly-part-layer-over-one-layer.json", 2, 1, 20, true},
    {"fulllayersonly-part-layer-over-five-layers.xml", 4, 1, 20, true},
    {"fulllayersonly-part-layer-over-five-layers.json", 4, 1, 20, true},
    {"fulllayersonly-mixed-layers-part-layer-over-five-layers.xml", 4, 1, 20, true},
    {"fulllayersonly-mixed-layers-part-layer-over-five-layers.json", 4, 1, 20, true},
    {"fulllayersonly-mixed-layers-two-products.xml", 1, 1, 20, true},
    {"fulllayersonly-mixed-layers-two-products.json", 1, 1, 20, true},
};

TEST_F(LayerPalletCountFixtures, FullLayersOnly) {
    // The mixed layers also with four search threads.
    JudgeBothEngines(kFullLayerRows, [this] {
        Judge(kFullLayerRows[4], "15");
        Judge(kFullLayerRows[6], "15");
    });
}

// Goods whose layers exceed their stack count, on a pallet whose height takes them only parted by
// another product's layer: 4 A 60 x 40 x 30 and 16 B 60 x 40 x 25 of `maxstack` 3 on 120 x 80 x 130
// hold all as B3 / A / B1. Mixed layers put A on the floor and three B layers on it, 16 of 20; so
// too B of `maxstack` 2 (12 of 16) and cartons 40 x 40 (6 A, 24 B: 24 of 30). Layers that do not
// mix (the second row) drew A or B at random for the floor.
const TFixtureRow kPartedLayerRows[] = {
    {"layered-mixed-maxstack3-parted-above-floor.xml", 0, 1, 20, true},
    {"layered-maxstack3-parted-above-floor.xml", 0, 1, 20, true},
    {"layered-mixed-maxstack2-parted-above-floor.xml", 0, 1, 20, true},
    {"layered-mixed-maxstack3-cartons-40-parted.xml", 0, 1, 20, true},
    // B too heavy for the pallet: A takes the floor all the same.
    {"layered-mixed-maxstack3-parted-type-too-heavy.xml", 16, 1, 20, true},
};

// One-high slabs 120 x 40 beyond the floor (4, the floor takes 2) and a top-only carton: the carton
// goes on the slabs' layer, 3 loaded, the other 2 slabs find no place; 16 slabs and 8 cartons on
// seven pallets, 22 of 24.
const TFixtureRow kOneHighRows[] = {
    {"layered-onehigh-excess-top-only-on-the-layer.xml", 2, 1, 20, true},
    {"layered-onehigh-top-only-seven-pallets.xml", 2, 7, 20, true},
};

TEST_F(LayerPalletCountFixtures, LayersBeyondTheStackCountParted) {
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        for (const TFixtureRow& row : kPartedLayerRows) {
            Judge(row);
            JudgeJsonTwin(row);
        }
        // Four search threads and ten times the tries.
        Judge(kPartedLayerRows[0], "15");
        Judge({kPartedLayerRows[0].file, 0, 1, 200, true});
        JudgeJson({"layered-mixed-maxstack3-parted-above-floor.json", 0, 1, 20, true});
        TearDown();
    }
}

TEST_F(LayerPalletCountFixtures, OneHighLayerCarriesTopOnlyGoods) {
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        for (const TFixtureRow& row : kOneHighRows) {
            Judge(row);
            JudgeJsonTwin(row);
        }
        Judge(kOneHighRows[0], "15");
        JudgeJson({"layered-onehigh-excess-top-only-on-the-layer.json", 2, 1, 20, true});
        TearDown();
    }
}

}  // namespace
}  // namespace trv::plan_fixtures
