// Layered pallets (stack matrices, weight limits, bottom-only goods, layers over the whole floor),
// through the real program: every answer passes the independent checker (the matrix included) and
// loads what the rows say.
#include <span>
#include <string_view>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class LayerOrderFixtures : public PlanFixtures {
protected:
    void JudgeRows(std::span<const TFixtureRow> rows) {
        for (const TFixtureRow& row : rows) {
            Judge(row);
            JudgeJsonTwin(row);
        }
    }
};

// Two codes that may stand only on each other, 8 C and 4 D of one size: a swap of two stacked blocks
// put C on C (the pair's own order was tested, not what stood below and above it).
const TFixtureRow kSwapRows[] = {
    {"layered-matrix-swap-same-code.xml", 0, 1, 20, true},
    // Not layered: the same swap; the plan is judged on the matrix only.
    {"matrix-swap-same-code-unlayered.xml", -1, 1, 20, true},
};

// Layer order on a layered pallet where a single type per layer must follow the matrix or the
// weight one type carries: C/D/C for two codes that stand only on each other (the larger count
// first), cartons/slab/cartons, and the weak type (it carries one unit) on top.
const TFixtureRow kOrderRows[] = {
    {"layered-matrix-alternating.xml", 0, 1, 20, true},
    {"layered-matrix-slab-between.xml", 0, 1, 20, true},
    {"layered-weight-limited-listed-first.xml", 0, 1, 20, true},
    // Weight-limited goods that took the floor: C1 (carries 20 kg) under C0, 24 of 31; cartons
    // that carry one carton over the slab that fits only under them, 12 of 13; over two pallets,
    // 19 of 32.
    {"layered-weight-limited-room-on-top.xml", 0, 1, 20, true},
    {"layered-slab-below-weight-limited.xml", 0, 1, 20, true},
    {"layered-pallets-weight-limited-two.xml", 0, 2, 20, true},
};

// Layered pallets whose layer band above the first layers takes nothing, so the pallet's rest is
// loaded freely: on the best's layers, not on another arrangement of the same goods whose layers
// reach higher (where nothing more fits). Four 40-kg cartons over three layers of light ones within
// 300 kg, 16 of 18; a layer of small cartons on the large, 20 of 21; slabs under cartons and on
// full carton layers, all of them.
const TFixtureRow kRestOnBestRows[] = {
    {"layered-pallet-heavy-layer-over-light-layers.xml", 2, 1, 20, true},
    {"layered-pallet-small-cartons-layer-on-large.xml", 1, 1, 20, true},
    {"layered-pallet-slabs-under-two-cartons.xml", 0, 1, 20, true},
    {"layered-pallet-two-slabs-on-full-layers.xml", 0, 1, 20, true},
    {"layered-pallet-two-slabs-on-full-layers-height.xml", 0, 1, 20, true},
};

// Layered pallets whose layer band opens on the best's layers, where only the layers below it can
// carry what it holds: A (two high at most) and B of one size, 20 in five layers (15 of 20 where
// the band stood on nothing); three products in layers that do not mix, all 88 (81). The container
// engine loads 77 of the 88 (open-faults.md): it is judged on the first only.
const TFixtureRow kBandOnLayersRows[] = {
    {"layered-pallet-maxstack-band-on-layers.xml", 0, 1, 20, true},
    {"layered-pallet-unmixed-three-products-band-on-layers.xml", 0, 1, 20, true},
};

// Layered pallets whose goods make a layer that covers more floor and one that copies more often:
// the copies of the thinner layer fill the height and leave goods over that fit above the fuller
// one. 7 cartons 60 x 40 x 50 on a pallet 100 high (3 turned twice: 6); 7 of them under 17 top-only
// cartons (the top-only layer on a full one, 20 of 24); top-only cartons over two full layers,
// 12 of 12; top-only, bottom-only and three-high cartons over two pallets, all 11.
const TFixtureRow kFullerLayerRows[] = {
    {"layered-pallet-fuller-layer-leaves-room.xml", 0, 1, 20, true},
    {"layered-pallet-top-only-cartons-on-full-layer.xml", 4, 1, 20, true},
    {"layered-pallet-top-only-layer-over-full-layers.xml", 0, 1, 20, true},
    {"layered-pallets-top-only-bottom-only-mixed.xml", 0, 2, 20, true},
};

// Built as free loads, these left whole layers out: the first candidate of each layer was the only
// one judged, a layer above the first lost the floor over the layer below, and the layer order
// followed the general score.
const TFixtureRow kLayerRows[] = {
    // 4 bottom-only units on the floor, 8 others in two layers on them.
    {"layered-bottomonly-floor-then-two-layers.xml", 0, 1, 20, true},
    // 6 bottom-only units where the floor takes 4, then two layers of the others; compacting in
    // length. 12 of 14.
    {"layered-bottomonly-excess-compact-length.xml", 2, 1, 20, true},
    // Room for 4 layers of 4 of 18 units, within 300 kg; compacting in length.
    {"layered-weight-bound-compact-length.xml", 2, 1, 20, true},
    // Cartons and a slab whose codes let them stand only on each other: the slab, then two layers.
    {"layered-matrix-slab-cartons.xml", 0, 1, 20, true},
    // A slab that carries 50 kg goes on top of the two carton layers.
    {"layered-weight-limited-slab-on-top.xml", 0, 1, 20, true},
    // Three pallets, each two carton layers and a slab.
    {"layered-pallets-three-with-slabs.xml", 0, 3, 20, true},
    // Two products of one size compacting in length (the JSON default): five layers, one type each.
    {"layered-pallet-two-products-compact-length.xml", 0, 1, 20, true},
};

// Top-only cartons 80 x 60 x 30 whose layer covers the floor, beside goods that make no layer of
// their own and may not stand on them (6 top-only cartons 40 x 30 x 20; 7 plain ones): the
// top-only layer took the floor and the others found no place (3 loaded). Each takes its share of
// the floor.
const TFixtureRow kSharedFloorRows[] = {
    {"layered-pallet-two-top-only-products-share-the-floor.xml", 0, 1, 20, true},
    {"layered-pallet-top-only-layer-leaves-plain-cartons-the-floor.xml", 0, 1, 20, true},
};

// Two top-only types on a pallet of layers that do not mix (6 + 6 cartons 60 x 40, 4 a layer): each
// refuses the other's layer, yet each counted as making a layer below the other's, so the layers
// stayed on, a layer of one took the floor and the other found no place (6 of 12). The layers go off
// and the pallet is loaded freely; the free build still leaves up to 3 off (open-faults.md), so the
// row judges that bound.
void AtMostThreeLeftOff(const TCheckResult& result) { EXPECT_LE(UnitsUnloaded(result), 3); }
const TFixtureRow kTopOnlyFloorRows[] = {
    {"layered-pallet-two-top-only-products-refuse-each-other.xml", -1, 1, 20, true, 0, AtMostThreeLeftOff},
};

// 18 bottom-only units (carrying 20 kg) and 11 others on a pallet of layers that do not mix: a
// bottom-only layer stands on the floor or on a layer of its own kind, never on a layer of the
// others (a layer's space starts above the floor, and its bottom is no floor). With no layer of its
// own kind ranked over the floor layer, the bottom-only units left had no place (19 of 29).
const TFixtureRow kBottomOnlyLayerRow = {"layered-bottomonly-never-on-another-layer.xml", -1, 1, 20, true, 0,
                                         AtMostThreeLeftOff};
// The pallet engine loads 27 of them, at 10 to 100 tries alike (open-faults.md).
void AtMostTwoLeftOff(const TCheckResult& result) { EXPECT_LE(UnitsUnloaded(result), 2); }
const TFixtureRow kBottomOnlyLayerPalletRow = {"layered-bottomonly-never-on-another-layer.xml", -1, 1, 20, true, 0,
                                               AtMostTwoLeftOff};

// 7 bottom-only units 60 x 40 x 20 and 8 others 40 x 30 x 30, layers that mix, spread, three pallets
// offered: one holds all; the container engine's search, a draw, takes one or two (open-faults.md).
const TFixtureRow kMixedSpreadBottomOnlyRow = {"layered-mixed-spread-bottomonly-one-pallet.xml", 0, 2, 20, true};

// Bottom-only goods too few to cover the floor, 3 or 4 units 50 x 35 under 8 others, and with a
// second pallet offered: the others' layers took the floor and left them off (8 of 12), or gave
// them a pallet of their own. Under 25 others, more than the room over the 3 holds, the floor
// beside their part layer stayed empty (21 of 28): the others' layers take it, the 3 left off.
const TFixtureRow kBottomOnlyPartFloorRows[] = {
    {"layered-bottomonly-part-floor-under-layers.xml", 0, 1, 20, true},
    {"layered-bottomonly-three-units-part-floor.xml", 0, 1, 20, true},
    {"layered-bottomonly-part-floor-two-pallets-offered.xml", 0, 1, 20, true},
    {"layered-bottomonly-three-units-under-many.xml", -1, 1, 20, true, 0, AtMostThreeLeftOff},
};

TEST_F(LayerOrderFixtures, ContainerEngine) {
    Start("");
    JudgeRows(kSwapRows);
    JudgeRows(kOrderRows);
    JudgeRows(kRestOnBestRows);
    JudgeRows(std::span(kBandOnLayersRows).first(1));
    // Top-only cartons over full layers: built one type a layer, the container engine loads 10 of 12
    // (open-faults.md).
    for (const TFixtureRow& row : kFullerLayerRows) {
        if (std::string_view(row.file) != "layered-pallet-top-only-layer-over-full-layers.xml")
            JudgeRows({&row, 1});
    }
}

// The container engine builds these in its layer mode, one type a layer over the whole floor; the
// 100-type pallet, whose types make no layer of their own, is loaded freely.
TEST_F(LayerOrderFixtures, ContainerEngineLayerMode) {
    Start("");
    JudgeRows(kLayerRows);
    JudgeRows(kSharedFloorRows);
    JudgeRows(kTopOnlyFloorRows);
    Judge({"pallet-layers-mostly-empty.xml", 0, 9, 10, true});
    JudgeRows({&kBottomOnlyLayerRow, 1});
    JudgeRows(kBottomOnlyPartFloorRows);
    JudgeRows({&kMixedSpreadBottomOnlyRow, 1});
    // Four search threads find the one pallet.
    Judge({kMixedSpreadBottomOnlyRow.file, 0, 1, 20, true}, "15");
}

TEST_F(LayerOrderFixtures, PalletEngine) {
    Start("MPE");
    JudgeRows(kSwapRows);
    JudgeRows(kOrderRows);
    JudgeRows(kRestOnBestRows);
    JudgeRows(kBandOnLayersRows);
    JudgeRows(kFullerLayerRows);
    JudgeRows(kSharedFloorRows);
    JudgeRows({&kBottomOnlyLayerPalletRow, 1});
}

// Mixed layers whose goods carry (almost) nothing: they go on top, so the layer under them must be
// of the goods that carry them. A layer of 40 x 40 cartons carrying 1 kg took the floor and the 2 kg
// cartons had no place (6 of 12); the same with the layer spread, 60 x 40 cartons (4 of 8), a second
// carrier type (14 of 18), and cartons that carry one carton of their own, two layers over the
// carrier (15 of 18).
const TFixtureRow kMixedOverCarrierRows[] = {
    {"mixed-layers-light-goods-over-carrier.xml", 0, 1, 20, true},
    {"mixed-layers-light-goods-spread-over-carrier.xml", 0, 1, 20, true},
    {"mixed-layers-light-goods-over-carrier-60x40.xml", 0, 1, 20, true},
    {"mixed-layers-light-goods-over-two-carriers.xml", 0, 1, 20, true},
    {"mixed-layers-limited-goods-two-layers-over-carrier.xml", 0, 1, 20, true},
};

// Two layered pallets of one type a layer, weight-limited goods and goods that carry them: each
// pallet takes a carrier layer under the limited goods, not one pallet carrier over carrier and the
// other the limited goods alone (18 of 24 at two layers, 30 of 36 at three).
const TFixtureRow kCarrierOnEachPalletRows[] = {
    {"layered-two-pallets-light-layer-on-each.xml", 0, 2, 20, true},
    {"layered-two-pallets-limited-layers-on-each.xml", 0, 2, 20, true},
};

// The same with layers that may mix, 40 x 40 cartons carrying 1 kg and 60 x 40 cartons carrying
// 2 kg over 3 kg carriers: the pallet engine's rest zone, scoring the light goods and the carriers
// alike on the first layer, stood carriers over carriers (18 of 24, 12 of 16). The container
// engine still does so (open-faults.md).
const TFixtureRow kMixedCarrierOnEachPalletRows[] = {
    {"layered-mixed-two-pallets-light-layer-on-each.xml", 0, 2, 20, true},
    {"layered-mixed-two-pallets-weak-layer-on-each-60x40.xml", 0, 2, 20, true},
};

// A pallet 140 high: 12 bottom-only cartons, 11 of 30 x 30 x 15 carrying 2 kg and 8 of 40 x 40 x 25
// carrying 4 kg, neither holding a layer of its own kind under all the goods left. Taking the 30 x 30
// type over the bottom-only layer always (it holds less per area) left its 120 x 60 layer with
// nothing on it: 14 of 31, at 10 tries as at 20. The 40 x 40 layer under the 30 x 30 one loads 20,
// and the bottom-only cartons a layer of their own kind 22.
const TFixtureRow kWeakTypesDrawnRows[] = {
    {"layered-pallet-weak-types-drawn-alike.xml", 9, 1, 10, true},
    {"layered-pallet-weak-types-drawn-alike.xml", 9, 1, 20, true},
};

// Pallets that others of their type follow, whose goods of a stacking limit the later pallets
// cannot all carry: each pallet keeps room (or carriers) for its share of them. 48 heavy cartons
// and 24 that carry one of their own on three pallets loaded freely (56 of 72, the first two
// pallets heavy cartons alone); 24 cartons that carry one of their own and 12
// carriers on two pallets with mixed layers (30 of 36, carriers over carriers on the first);
// 8 cartons that carry nothing over 8 carriers on two pallets 50 high (15 of 16).
const TFixtureRow kLaterPalletCarrierRows[] = {
    {"three-pallets-weight-limited-goods-on-top.xml", 0, 3, 20, true},
    {"layered-mixed-two-pallets-limited-layers-on-each.xml", 0, 2, 20, true},
    {"layered-two-pallets-weak-layer-on-each-60x40.xml", 0, 2, 20, true},
};

// Slabs that stand one high and top-only cartons on seven pallets with mixed layers: the first
// pallet took six cartons on their own kind (full by volume) and left the slabs two floors short
// (20 of 24; 22 hold a slab layer on each and the cartons over it).
const TFixtureRow kLaterPalletFloorRows[] = {
    {"mixed-layers-one-high-slabs-under-top-only-seven-pallets.xml", 2, 7, 20, true},
};

TEST_F(LayerOrderFixtures, ContainerEngineCarrierLayersFirst) {
    Start("");
    JudgeRows(kMixedOverCarrierRows);
    JudgeRows(kCarrierOnEachPalletRows);
    JudgeRows(kWeakTypesDrawnRows);
    JudgeRows(kLaterPalletFloorRows);
}

TEST_F(LayerOrderFixtures, PalletEngineCarrierLayersFirst) {
    Start("MPE");
    JudgeRows(kMixedOverCarrierRows);
    JudgeRows(kCarrierOnEachPalletRows);
    JudgeRows(kMixedCarrierOnEachPalletRows);
    JudgeRows(kLaterPalletCarrierRows);
}

// Two layered pallets 100 high, 24 cartons and 8 that carry nothing (a weight limit of 0), all
// 60 x 40 x 25: the type that carries nothing took the floor of each pallet as its layer and nothing
// stood on it (8 of 32; with mixed layers 24). The pallet engine loads all; the container engine
// fills the first pallet with the carriers and leaves 4 off (open-faults.md). The large cartons
// carrying nothing over 40 x 30 ones: a layer of 8 small, one of 4 large on each pallet, 16.
const TFixtureRow kCarriesNothingRows[] = {
    {"layered-pallets-top-layer-carries-nothing.xml", 0, 2, 20, true},
    {"layered-mixed-pallets-top-layer-carries-nothing.xml", 0, 2, 20, true},
    {"layered-pallets-large-cartons-carry-nothing.xml", 16, 2, 20, true},
};

TEST_F(LayerOrderFixtures, ContainerEngineCarriesNothingOnTop) {
    Start("");
    const TFixtureRow rows[] = {
        {kCarriesNothingRows[0].file, 4, 2, 20, true},
        {kCarriesNothingRows[1].file, 4, 2, 20, true},
        kCarriesNothingRows[2],
    };
    JudgeRows(rows);
}

TEST_F(LayerOrderFixtures, PalletEngineCarriesNothingOnTop) {
    Start("MPE");
    JudgeRows(kCarriesNothingRows);
}

}  // namespace
}  // namespace trv::plan_fixtures
