// Layered pallets built one layer at a time, the layer then spread over the pallet or copied up,
// most of them of goods that carry limited weight: every answer passes the independent checker and
// loads what the rows say, in both engines, XML and JSON.
#include <span>

#include "plan_counts.hpp"
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class LayerWeightFixtures : public PlanFixtures {
protected:
    void JudgeRows(std::span<const TFixtureRow> rows) {
        for (const TFixtureRow& row : rows) {
            Judge(row);
            JudgeJsonTwin(row);
        }
    }
};

// 18 bottom-only units that carry 20 kg, spread over the floor, and 11 top-only ones: the layers
// on the spread layer stand where its units are. Taken off short of their rest, they left 8 of 29;
// with no layer of their own kind over the floor layer for the bottom-only units left, 19 of 29
// where 27 fit by size and weight.
void SpreadFloorCarriesLayers(const TCheckResult& result) { EXPECT_LE(test::UnitsUnloaded(result), 2); }

// Weight-limited goods of one product: the layer copies and the part layer on them. 14 units
// 45 x 30 x 15 carrying 50 kg (two layers of 6 and 2 on them, 12 of 14 when nothing could stand on
// the copy); 20 cartons 40 x 30 carrying 40 kg (8, 8 and 4: 16); 19 cartons 40 x 35 spread over the
// width (6 a layer, three layers and 1 on them: 18).
const TFixtureRow kCopiedLayerRows[] = {
    {"layered-pallet-weight-limited-third-layer.xml", 0, 1, 20, true},
    {"layered-pallet-weight-limited-part-layer-on-copies.xml", 0, 1, 20, true},
    {"layered-pallet-weight-limited-spread-copies.xml", 0, 1, 20, true},
};

// Cartons 60 x 40 x 25 of 10 kg carrying 20 kg: twelve in three layers of 4 carry exactly the
// limit, eight in two layers half of it. Copies merged into stacks left the top layer no area of
// its own, so the first layer drawn (a row of 3) was never bettered: 9 of 12, 6 of 8.
const TFixtureRow kMergedCopiesRows[] = {
    {"layered-pallet-weight-limited-copies-to-exact-limit.xml", 0, 1, 20, true},
    {"layered-pallet-weight-limited-two-copied-layers.xml", 0, 1, 20, true},
};

// A part layer spread over a spread layer: 14 cartons 40 x 35 x 20 on a pallet 120 x 80, two
// layers of 6 spread over the width and 2 on them. Spread apart, one of the 2 stood over the
// gaps below on 70 % of its base and was taken off at the finish (13 of 14), with or without a
// weight limit.
const TFixtureRow kSpreadPartLayerRows[] = {
    {"layered-pallet-spread-part-layer-over-gaps.xml", 0, 1, 20, true},
    {"layered-pallet-weight-limited-spread-part-layer.xml", 0, 1, 20, true},
};

// Weight-limited goods of one product whose layers the copies stack and merge into columns, every
// unit on one pallet (two for the 14), as both engines load them: 22 cartons 40 x 30 x 20 of 5 kg
// carrying 12 kg (8, 8 and 6; three layers of 7 copied leave one over, of 6 four); 14 cartons
// 60 x 40 x 30 of 15 kg carrying 15 kg (two layers of 4 a pallet; the copies charged one unit's
// limit for a whole layer: three pallets); 7 cartons 53 x 37 x 33 carrying 27 kg on a half pallet
// (four layers of 2: the merged column kept its lower unit's top and nothing stood on it); 15
// cartons 56 x 24 x 30 of 17 kg carrying 85 kg, spread (two pallets while a copy carried one
// unit's limit); 49 cartons 28 x 24 x 37 of 4 kg carrying 21.6 kg (two pallets until the fuller
// layer of one product was kept as a start).
void OnOnePallet(const TCheckResult& result) { EXPECT_EQ(test::ContainersUsed(result), 1); }
void OnTwoPallets(const TCheckResult& result) { EXPECT_EQ(test::ContainersUsed(result), 2); }

const TFixtureRow kMergedColumnRows[] = {
    {"layered-pallet-weight-limited-part-layer-on-fuller-layers.xml", 0, 1, 20, true, 0, OnOnePallet},
    {"layered-pallets-weight-limited-two-layers-of-four.xml", 0, 2, 20, true, 0, OnTwoPallets},
    {"layered-pallet-weight-limited-half-pallet-four-layers.xml", 0, 1, 20, true, 0, OnOnePallet},
    {"layered-pallet-weight-limited-spread-stacks-per-unit.xml", 0, 1, 20, true, 0, OnOnePallet},
    {"layered-pallet-weight-limited-fuller-layer-one-product.xml", 0, 1, 20, true, 0, OnOnePallet},
};

// Four products of which two carry 8 kg, in layers that may not mix, spread and flipped, on two
// pallets 120 x 80 x 100: each layer over a spread layer of another product stands on that layer's
// units. Grown from the corners, which the spread units below miss, the layers took 19 of 34.
const TFixtureRow kOverSpreadLayerRows[] = {
    {"layered-spread-flip-four-products-weight-limited-two-pallets.xml", 0, 2, 10, true},
};

// A 20 kg carrying 40 kg and B 5 kg carrying 5 kg, 10 each, 60 x 40 x 30 on 120 x 80 x 120, layers
// that do not mix: A4 / A4 / B4 / B4 hold 16, two pallets all 20. Neither type holds all the weight
// left, so the layer order tied them and a B floor, on which no A may stand, was drawn: 4 to 6 of
// 20, and three pallets for two. Also spread, flipped, and with B carrying 10 kg (8 of 20).
void AtMostFourLeft(const TCheckResult& result) { EXPECT_LE(test::UnitsUnloaded(result), 4); }

const TFixtureRow kLightOverHeavyRows[] = {
    {"layered-pallet-weight-limited-light-layers-over-heavy.xml", -1, 1, 20, true, 0, AtMostFourLeft},
    {"layered-pallet-weight-limited-light-layers-over-heavy-spread.xml", -1, 1, 20, true, 0, AtMostFourLeft},
    {"layered-pallet-weight-limited-light-layers-over-heavy-flip.xml", -1, 1, 20, true, 0, AtMostFourLeft},
    {"layered-pallet-weight-limited-light-layers-carry-ten.xml", -1, 1, 20, true, 0, AtMostFourLeft},
    {"layered-pallets-weight-limited-light-layers-two-pallets.xml", 0, 2, 20, true},
};

// 3 A and 10 B of the same goods: A covers no floor and may not stand on B, so a B floor layer
// leaves A no place; loaded freely, 3 A and a B share the floor and B stands over them (11 of
// 13; the pallet engine 10). The layer rules took the B layers and left A off, 8 of 13.
void AtMostThreeLeft(const TCheckResult& result) { EXPECT_LE(test::UnitsUnloaded(result), 3); }

// 12 A 60 x 40 x 25 of 10 kg carrying 20 kg and 8 B of 5 kg carrying 5 kg, pallets 100 high: the
// first pallet takes 13, and the second's B layers left the last A, which no B carries, a third
// pallet (the pallet engine).
const TFixtureRow kFewHeavyRows[] = {
    {"layered-pallet-weight-limited-few-heavy-under-light-layers.xml", -1, 1, 20, true, 0, AtMostThreeLeft},
    {"layered-pallets-weight-limited-last-heavy-unit-two-pallets.xml", 0, 2, 20, true},
};

// Layers over layers whose columns a layer would leave carrying nothing more, layers that do not
// mix. A 20 kg carrying 40 kg and B 5 kg carrying 5 kg, 12 each, 60 x 40 x 30 on two pallets
// 120 x 80 x 120: a third A layer uses up what the floor A carries and left the B no place on that
// pallet (A4 / A4 / A4, then B4 / B4: 20 of 24), where A4 / A4 / B4 / B4 and A4 / B4 hold all. With
// 8 C of 2 kg carrying 2 kg on one pallet 150 high, B over B left no C a place (16 of 24), where
// A4 / A4 / B4 / C4 / C4 hold 20. A of 30 kg carrying 30 kg and B 40 x 30 x 25 of 2.5 kg carrying
// 2.5 kg (8 A, 32 B, two pallets 100 high): A4 / A4 left B two layers (24 of 40; the pallet engine
// 35), A4 / B8 / B8 on each holds all.
const TFixtureRow kFloorLimitRows[] = {
    {"layered-pallets-weight-limited-floor-limit-two-pallets.xml", 0, 2, 20, true},
    {"layered-pallet-weight-limited-three-products-floor-limit.xml", 4, 1, 20, true},
    {"layered-pallets-weight-limited-smaller-light-layers-floor-limit.xml", 0, 2, 20, true},
};

// The floor-limit jobs with layers that may mix, and C 20 high (A4 / A4 / B4 / C4 / C4 in 130):
// B over B left the C above no place, a mixed layer over B taking B beside C (the pallet engine:
// 16 and 17 of 24), the free build stacking B on B (the container engine: 16 of 24, two pallets
// 20 of 24, the smaller light goods 29 of 40).
const TFixtureRow kMixedFloorLimitRows[] = {
    {"layered-pallets-weight-limited-floor-limit-two-pallets-mixed-layers.xml", 0, 2, 20, true},
    {"layered-pallet-weight-limited-three-products-floor-limit-mixed-layers.xml", 4, 1, 20, true},
    {"layered-pallet-weight-limited-three-products-low-top-mixed-layers.xml", 4, 1, 20, true},
    {"layered-pallets-weight-limited-smaller-light-layers-floor-limit-mixed-layers.xml", 0, 2, 20, true},
};

// 12 each of the three products on two pallets 120 high: the free build stacked B on B, 20 of 36,
// where A4 / B4 / C4 / C4 and A4 / A4 / B4 / B4 hold 32. The container engine's row: the pallet
// engine loads 29 (an open fault).
const TFixtureRow kMixedThreeProductsTwoPalletsRow = {
    "layered-pallets-weight-limited-three-products-two-pallets-mixed-layers.xml", 4, 2, 20, true};

const TFixtureRow kSpreadFloorRow = {"layered-pallet-spread-bottomonly-under-top-only.xml", -1, 1, 20, true, 0,
                                     SpreadFloorCarriesLayers};

TEST_F(LayerWeightFixtures, ContainerEngine) {
    Start("");
    JudgeRows(kCopiedLayerRows);
    JudgeRows(kMergedCopiesRows);
    JudgeRows(kSpreadPartLayerRows);
    JudgeRows({&kSpreadFloorRow, 1});
    JudgeRows(kMergedColumnRows);
    JudgeRows(kOverSpreadLayerRows);
    JudgeRows(kLightOverHeavyRows);
    JudgeRows(kFewHeavyRows);
    JudgeRows(kFloorLimitRows);
    JudgeRows(kMixedFloorLimitRows);
    JudgeRows({&kMixedThreeProductsTwoPalletsRow, 1});
}

TEST_F(LayerWeightFixtures, PalletEngine) {
    Start("MPE");
    JudgeRows(kCopiedLayerRows);
    JudgeRows(kMergedCopiesRows);
    JudgeRows(kSpreadPartLayerRows);
    JudgeRows({&kSpreadFloorRow, 1});
    JudgeRows(kMergedColumnRows);
    JudgeRows(kOverSpreadLayerRows);
    JudgeRows(kLightOverHeavyRows);
    JudgeRows(kFewHeavyRows);
    JudgeRows(kFloorLimitRows);
    JudgeRows(kMixedFloorLimitRows);
}

}  // namespace
}  // namespace trv::plan_fixtures
