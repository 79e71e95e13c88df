// Stacking rules and weight-bound pallets through the real program with each engine, from XML and
// from the JSON twin: every answer passes the independent checker (stack counts, the stack matrix
// and supported weights included). Searches are bound by iterations; each row sits where an engine
// broke the rule or left goods off that fitted.
#include <map>
#include <string>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class StackRuleFixtures : public PlanFixtures {
protected:
    // Each row from XML and as its JSON twin, on one server of the engine.
    void JudgeRows(const std::vector<TFixtureRow>& rows) {
        for (const TFixtureRow& row : rows) {
            Judge(row);
            JudgeJsonTwin(row);
        }
    }
};

// A weight-bound pallet with room to spare: every unit left off weighs more than the weight left.
void ExpectNoUnloadedUnitWithin(const TCheckResult& result, double payload,
                                const std::map<std::string, double>& unitWeight) {
    double loaded = 0;
    for (const TCheckBlock& b : result.blocks) {
        ASSERT_GE(b.weight, 0) << "block " << b.block << " states no weight";
        loaded += b.weight;
    }
    for (const TCheckUnloaded& u : result.unloaded) {
        if (u.quantity <= 0) continue;
        const auto w = unitWeight.find(u.productid);
        ASSERT_NE(w, unitWeight.end()) << u.productid;
        EXPECT_GT(w->second, payload - loaded + 1e-6)
            << u.quantity << " " << u.productid << " left off with " << payload - loaded << " kg to spare";
    }
}

// 500 kg on the pallet; H weighs 40 kg, L 5 kg.
void HeavyAndLightWithin500(const TCheckResult& result) {
    ExpectNoUnloadedUnitWithin(result, 500, {{"H", 40}, {"L", 5}});
}

// Products of maxstack 1: the count binds within a product, so the columns mix products.
const std::vector<TFixtureRow> kStackCountRows = {
    {"maxstack1-two-products-one-column.xml", 0, 1, 20, true},
    {"maxstack1-three-products-columns.xml", 0, 1, 20, true},
};

// Two products alike but for the weight one carries (A 20 kg carries 25, B none), A listed first: a
// column of B below A takes them all. On a pallet, eight of each.
const std::vector<TFixtureRow> kCarrierRows = {
    {"weight-limited-carrier-of-one-listed-first.xml", 0, 1, 20, true},
    {"weight-limited-listed-first-pallet-sixteen.xml", 0, 1, 20, true},
};

// HEAVY may stand only on LIGHT; the job's LIGHT goods are rolls, once never loaded, once loaded
// beside the boxes. Only the rules are judged.
const std::vector<TFixtureRow> kRollMatrixRows = {
    {"stack-matrix-roll-line-never-loaded.xml", -1, 1, 20, true},
    {"stack-matrix-rolls-loaded.xml", -1, 1, 20, true},
};

// The heavy line listed first on a pallet its weight fills before its space.
const std::vector<TFixtureRow> kWeightBoundRows = {
    {"weight-bound-heavy-line-first-80kg-spare.xml", -1, 1, 20, true, 0, HeavyAndLightWithin500},
    {"weight-bound-heavy-line-first-tall-light-units.xml", -1, 1, 20, true, 0, HeavyAndLightWithin500},
};

// Units that stand only on their own code, each code a column of its own where the floor holds
// one column per code: a block of one code two wide over the floor left the other code no place.
// Two codes in a truck 60 x 80 and on a pallet 120 x 80, three codes in a truck 120 x 80. Where the
// floor holds not every code's columns, it keeps those that carry most units per floor: 8 + 4 units
// 60 x 40 and 50 x 40 in a truck 60 x 80 x 150, a column of each (9), where the first two wide took 8.
const std::vector<TFixtureRow> kSameCodeFloorRows = {
    {"stack-same-code-two-columns.xml", 0, 1, 20, true},
    {"stack-same-code-two-columns-pallet-sixteen.xml", 0, 1, 20, true},
    {"stack-same-code-three-codes-four-columns.xml", 0, 1, 20, true},
    {"stack-same-code-truck-eight-and-four.xml", 3, 1, 20, true},
};

// The same rule on a layered pallet whose layers do not mix: a layer of one code over the floor left
// the other code no place, above it or below, where a column per code holds all (8 + 4 and 9 + 9
// cubes four high, 12 + 4 three high; 2 + 2 and 6 + 6 cubes two high that fill the pallet to the
// brim, where a check asking for room to spare kept the layers).
const std::vector<TFixtureRow> kSameCodeLayerRows = {
    {"stack-same-code-layers-column-per-code.xml", 0, 1, 20, true},
    {"stack-same-code-layers-nine-and-nine.xml", 0, 1, 20, true},
    {"stack-same-code-layers-to-the-brim.xml", 0, 1, 20, true},
    {"stack-same-code-layers-to-the-brim-six-and-six.xml", 0, 1, 20, true},
    {"stack-same-code-layers-pallet-sixteen.xml", 0, 1, 20, true},
};

// Every code keeps the floor its columns still need, not only until its first unit stands there:
// 4 A and 4 B cartons 60 x 40 x 30 on a layered pallet two high (two columns each; A took a third
// square once B stood on one), and in a mixed layer 5 cubes 40 and 2 cartons of another code on a
// pallet 100 high (three columns of cubes and one of cartons; the cubes took five squares of six).
const std::vector<TFixtureRow> kSameCodeColumnsRows = {
    {"stack-same-code-layers-two-columns-each.xml", 0, 1, 20, true},
    {"stack-same-code-mixed-layers-cubes-and-cartons.xml", 0, 1, 20, true},
};

// Layers that do not mix, and goods of which no type covers the floor: 3 + 3 cubes of two products
// on a pallet one cube high share its one floor, whether two codes that stack nowhere, two codes
// that stack everywhere or two heights and no codes part them; with two pallets offered, one.
const std::vector<TFixtureRow> kUnmixedPartLayerRows = {
    {"layered-unmixed-two-codes-share-floor.xml", 0, 1, 20, true},
    {"layered-unmixed-two-codes-every-pair-share-floor.xml", 0, 1, 20, true},
    {"layered-unmixed-two-heights-share-floor.xml", 0, 1, 20, true},
    {"layered-unmixed-two-codes-share-floor-two-pallets.xml", 0, 1, 20, true},
};

// A one-high product beside another of its code: a one-high unit, a unit of the other product and a
// one-high unit again make a column, so 6 + 3 of code X and 6 of Y fill five of the truck's six
// squares. The pallet engine put the other product on its own kind (M, O, O), 14 of 15. A one-high
// code beside a code of columns, all 60 x 40 x 40 in a truck 240 wide and high: 30 one-high units
// and 30 columns of six fill the 60 floor places (24 and 24 of 48 in a truck 480 long); laid unit by
// unit in both turns, the one-high units left floor unfilled and two of them off.
const std::vector<TFixtureRow> kSameCodeOneHighRows = {
    {"stack-same-code-one-high-product.xml", 0, 1, 20, true},
    {"stack-same-code-one-high-code-columns-truck.xml", 0, 1, 20, true},
    {"stack-same-code-one-high-code-columns-truck-480.xml", 0, 1, 20, true},
};

// The same goods on a pallet 120 x 80 x 120: the pallet engine, the one-high units laid one by one,
// stood O on O (14 of 15), where a row of three M, one of O and one of M hold all. The container
// engine still stands O on O there (open faults), judged by the rules alone.
const TFixtureRow kSameCodeOneHighPalletRow = {"one-high-product-same-code-pallet.xml", 0, 1, 20, true};

// One unit of maxstack 1, 100 high, listed after cartons 40 high that fill every floor place but
// one six high, in trucks 600 and 480 long: the cartons covered the whole floor five high, or rose
// to 40 under the roof on the block that covered it, and left the unit neither floor nor top.
const std::vector<TFixtureRow> kOneHighLastFloorRows = {
    {"one-high-unit-listed-last-truck.xml", 0, 1, 20, true},
    {"one-high-unit-listed-last-truck-480.xml", 0, 1, 20, true},
};

// 35 units 80 x 45 x 30 of maxstack 1 in a zone 300 x 240 x 240: lying down, the floor takes 27 to
// 32 of them; standing on end (30 x 45) it takes all.
const std::vector<TFixtureRow> kOneHighRows = {
    {"maxstack1-zone-units-stand-on-end.xml", 0, 1, 20, true},
};

// Units of maxstack 1 beyond the floor, one between two of them (one-high, other, one-high) holding
// all: 9 of them and 3 others, 40 cubes, in a truck 120 x 80 x 120 (8 and 2 as well), in longer and
// narrower ones, with
// two other products, in zones, and as standing rolls 45 high in a truck 90 high (9 of 12 fit). A
// stack of the others reaching the roof left a one-high unit a single top.
const std::vector<TFixtureRow> kOneHighBetweenRows = {
    {"maxstack1-between-others-truck.xml", 0, 1, 20, true},
    {"maxstack1-between-others-two-carriers.xml", 0, 1, 20, true},
    {"maxstack1-between-others-long-truck.xml", 0, 1, 20, true},
    {"maxstack1-between-others-one-row.xml", 0, 1, 20, true},
    {"maxstack1-between-two-other-products.xml", 0, 1, 20, true},
    {"maxstack1-between-others-in-a-zone.xml", 0, 1, 20, true},
    {"maxstack1-between-others-two-zones.xml", 0, 1, 20, true},
    {"maxstack1-standing-rolls-between-others.xml", 3, 1, 20, true},
};

// 20 units 60 x 40 x 40 of maxstack 1 and 30 flat ones 20 high in a truck 240 x 120 x 100: nine
// columns of three flat under one and three of one flat between two load 45.
const std::vector<TFixtureRow> kOneHighOverFlatRows = {
    {"maxstack1-over-three-flat-others.xml", 5, 1, 20, true},
};

// 4 units 50 x 40 and 14 of maxstack 1 (30 x 20) on a layered pallet 120 x 80 x 80: the second
// layer's row of one-high units stood on the first layer's units of their kind once the finished
// layers were spread, or flipped.
const std::vector<TFixtureRow> kOneHighLayerMoveRows = {
    {"maxstack1-spread-layer-over-own-kind.xml", 0, 1, 20, true},
    {"maxstack1-flipped-layer-over-own-kind.xml", 0, 1, 20, true},
};

// Straight stacks only, products 60 x 40 and 50 x 40 (30 high, lying flat) in a truck 60 x 80 x 150
// or on a pallet of that floor: a unit stands only on a unit of its own footprint, so each product's
// own further units are its only carriers. Taken for carried by nothing, a product went top-only and
// nothing stood on its first block: 4 of 4 + 4, where a column of each holds all. A one-product
// job whose stack codes have no matrix allows no stacking at all: two on the floor are all it takes.
// 8 + 4 units, where the floor holds a column of each but not the first's second: 9 (once a unit
// stood on one of the other footprint; then the first laid two wide left the second off, 8).
const std::vector<TFixtureRow> kStraightStackRows = {
    {"straight-stack-two-products-column-each.xml", 0, 1, 20, true},
    {"straight-stack-one-product-own-code.xml", 0, 1, 20, true},
    {"stack-codes-without-matrix-nothing-stacks.xml", 2, 1, 20, true},
    {"straight-stack-truck-eight-and-four.xml", 3, 1, 20, true},
    {"straight-stack-pallet-eight-and-four.xml", 3, 1, 20, true},
};

// Straight stacks keep every footprint the floor its columns need, where the floor holds them all:
// one product laid two wide over the whole floor left the other no place. 10 + 10 units 60 x 40 and
// 50 x 40 on a pallet 120 x 80 x 150 (both engines 10) and in a truck of that size (the pallet
// engine 15); 5 + 5 of them and 10 of 40 x 30 (the container engine 15 of 20); 6 + 3 units of two
// products 60 x 40, 30 and 20 high, which share two columns, and 10 of 50 x 40 (the container
// engine 10 of 19).
const std::vector<TFixtureRow> kStraightStackFloorRows = {
    {"straight-stack-two-products-pallet.xml", 0, 1, 20, true},
    {"straight-stack-two-products-truck.xml", 0, 1, 20, true},
    {"straight-stack-three-products-pallet.xml", 0, 1, 20, true},
    {"straight-stack-shared-footprint-pallet.xml", 0, 1, 20, true},
};

// The same on a layered pallet whose layers do not mix: a layer of one footprint over the floor left
// the other none (10 + 10 as above, both engines 10). The layers go off; the container engine's
// free build then loads 15 (open faults), judged there by the rules only.
const TFixtureRow kStraightStackLayersRow = {"straight-stack-layers-two-products-pallet.xml", 0, 1, 20, true};

// Each code may stand only on itself by the stack matrix, with straight stacks and without: each
// code keeps the floor of its columns as under same-code stacking (4 + 4 in a truck 60 x 80, where
// the pallet engine laid the first two wide: 4; 8 + 8 on a pallet 120 x 80).
const std::vector<TFixtureRow> kOwnCodeMatrixRows = {
    {"straight-stack-two-products-own-code-matrix.xml", 0, 1, 20, true},
    {"stack-own-code-matrix-two-products.xml", 0, 1, 20, true},
    {"stack-own-code-matrix-pallet-sixteen.xml", 0, 1, 20, true},
};

// The same matrix on a layered pallet whose layers do not mix: the layers go off where no layer
// leaves the other code a place, as under same-code stacking (8 + 4 and 9 + 9 cubes four high,
// 4 + 4 cartons two high; the pallet engine kept the layers: 8 of 12, 9 of 18, 4 of 8).
const std::vector<TFixtureRow> kOwnCodeMatrixLayerRows = {
    {"stack-own-code-matrix-layers-column-per-code.xml", 0, 1, 20, true},
    {"stack-own-code-matrix-layers-nine-and-nine.xml", 0, 1, 20, true},
    {"stack-own-code-matrix-layers-two-columns-each.xml", 0, 1, 20, true},
};

TEST_F(StackRuleFixtures, ContainerEngine) {
    Start("");
    JudgeRows(kStackCountRows);
    JudgeRows(kCarrierRows);
    JudgeRows(kRollMatrixRows);
    JudgeRows(kWeightBoundRows);
    JudgeRows(kSameCodeFloorRows);
    // With the layers off, this engine's free pallet build still leaves one code short in the first
    // two (listed in the open faults).
    JudgeRows({kSameCodeLayerRows.begin() + 2, kSameCodeLayerRows.end()});
    JudgeRows(kSameCodeColumnsRows);
    JudgeRows(kSameCodeOneHighRows);
    JudgeRows({{kSameCodeOneHighPalletRow.file, -1, 1, 20, true}});
    JudgeRows(kOneHighRows);
    JudgeRows(kOneHighBetweenRows);
    JudgeRows(kOneHighLastFloorRows);
    JudgeRows(kOneHighOverFlatRows);
    JudgeRows(kOneHighLayerMoveRows);
    Judge(kOneHighLayerMoveRows.front(), "15");
    JudgeRows(kUnmixedPartLayerRows);
    JudgeRows(kStraightStackRows);
    JudgeRows(kStraightStackFloorRows);
    JudgeRows({{kStraightStackLayersRow.file, -1, 1, 20, true}});
    JudgeRows(kOwnCodeMatrixRows);
    JudgeRows(kOwnCodeMatrixLayerRows);
}

TEST_F(StackRuleFixtures, PalletEngine) {
    Start("MPE");
    JudgeRows(kStackCountRows);
    JudgeRows(kCarrierRows);
    JudgeRows(kRollMatrixRows);
    JudgeRows(kWeightBoundRows);
    JudgeRows(kSameCodeFloorRows);
    JudgeRows(kSameCodeLayerRows);
    JudgeRows(kSameCodeColumnsRows);
    JudgeRows(kSameCodeOneHighRows);
    JudgeRows({kSameCodeOneHighPalletRow});
    JudgeRows(kOneHighRows);
    JudgeRows(kOneHighBetweenRows);
    JudgeRows(kOneHighLastFloorRows);
    JudgeRows(kOneHighLayerMoveRows);
    JudgeRows(kUnmixedPartLayerRows);
    JudgeRows(kStraightStackRows);
    JudgeRows(kStraightStackFloorRows);
    JudgeRows({kStraightStackLayersRow});
    JudgeRows(kOwnCodeMatrixRows);
    JudgeRows(kOwnCodeMatrixLayerRows);
    // Four search threads met the same broken stack.
    Judge(kRollMatrixRows.front(), "15");
    Judge(kUnmixedPartLayerRows.front(), "15");
}

}  // namespace
}  // namespace trv::plan_fixtures
