// Pallets once planned short of units that fit, through the real program, XML and its JSON twin,
// every answer judged by the independent checker: weight-bound pallets whose spare weight a light
// carton fits or whose heavier cartons come first, a few upright cartons with flat slabs as wide
// as the pallet, and whole layers of cartons that stand tall.
#include <map>
#include <string>
#include <vector>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class ShortPalletFixtures : public PlanFixtures {};

// Two pallets of 100 kg, far from full by volume: no unit left out weighs no more than a pallet's
// spare weight.
void NoUnitLeftOutFitsTheSpareWeight(const TCheckResult& result) {
    const std::map<std::string, double> kg = {{"A", 10}, {"B", 5}, {"C", 1}};
    std::map<int32_t, double> loaded;
    for (const TCheckBlock& b : result.blocks) loaded[b.containerseqno] += kg.at(b.productid) * b.quantity;
    for (const TCheckUnloaded& u : result.unloaded)
        for (const auto& [seqno, weight] : loaded)
            EXPECT_GT(kg.at(u.productid), 100 - weight + 1e-6) << u.productid << " fits pallet " << seqno;
}

// Both engines hold these.
const std::vector<TFixtureRow>& BothEnginesRows() {
    static const std::vector<TFixtureRow> rows = {
        // Four cartons 50 x 30 x 30 and a slab 80 x 80 x 20 on a pallet 120 x 80: a row of the
        // cartons along the pallet leaves the slab neither floor nor enough top to stand on.
        {"pallet-cartons-and-slab.xml", 0, 1, 20, true},
        // Three cartons 60 x 40 x 20 and two such slabs, in mixed layers.
        {"pallet-layers-cartons-and-two-slabs.xml", 0, 1, 20, true},
        // Four cartons 60 x 30 x 30 and a slab 90 x 100 x 20 on a pallet 120 x 100.
        {"pallet-cartons-and-wide-slab.xml", 0, 1, 20, true},
        // A pallet of 120 kg, 6 cartons of 30 kg listed before 6 of 10 kg: 4 + 0 fill the weight,
        // 2 + 6 carry 8 in it (and more volume).
        {"weight-bound-pallet-heavy-cartons-first.xml", 4, 1, 20, true},
        // A pallet of 100 kg, 5 cartons of 20 kg listed before 5 of 10 kg: 4 + 2 fill the weight,
        // 2 + 5 carry 7 in 90 kg (or 3 + 4 in 100).
        {"weight-bound-pallet-heavy-line-first.xml", 3, 1, 20, true},
        // Two pallets of 100 kg for 23 cartons of 10 kg, 3 of 5 kg and 17 of 1 kg: the 1-kg
        // cartons all on the pallet that keeps weight to spare.
        {"weight-bound-pallets-light-carton-on-spare-weight.xml", -1, 2, 20, true, 0,
         NoUnitLeftOutFitsTheSpareWeight},
        // Cartons that stand tall in their flat layer, whole layers to the pallet's height: 45
        // cartons 40 x 16 x 39 on 120 x 80 x 117 (three layers of 3 x 5), and 50 cartons
        // 24 x 20 x 63 on 120 x 100 x 126 (two layers of 5 x 5). The sub-rows of one turn score
        // alike and fill the candidate list before the package that fills the layer.
        {"pallet-tall-cartons-three-layers.xml", 0, 1, 100, true},
        {"pallet-tall-cartons-two-layers.xml", 0, 1, 100, true},
    };
    return rows;
}

TEST_F(ShortPalletFixtures, ContainerEngine) { JudgeBoth(BothEnginesRows(), ""); }

TEST_F(ShortPalletFixtures, PalletEngine) { JudgeBoth(BothEnginesRows(), "MPE"); }

}  // namespace
}  // namespace trv::plan_fixtures
