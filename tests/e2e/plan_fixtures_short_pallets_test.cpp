// Pallets once planned short of units that fit, through the real program, XML and its JSON twin,
// every answer judged by the independent checker: weight-bound pallets whose spare weight a light
// carton fits, and a few upright cartons with flat slabs as wide as the pallet.
#include <vector>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class ShortPalletFixtures : public PlanFixtures {};

// Both engines load every unit of these.
const std::vector<TFixtureRow>& SlabRows() {
    static const std::vector<TFixtureRow> rows = {
        // Four cartons 50 x 30 x 30 and a slab 80 x 80 x 20 on a pallet 120 x 80: a row of the
        // cartons along the pallet leaves the slab neither floor nor enough top to stand on.
        {"pallet-cartons-and-slab.xml", 0, 1, 20, true},
        // Three cartons 60 x 40 x 20 and two such slabs, in mixed layers.
        {"pallet-layers-cartons-and-two-slabs.xml", 0, 1, 20, true},
        // Four cartons 60 x 30 x 30 and a slab 90 x 100 x 20 on a pallet 120 x 100.
        {"pallet-cartons-and-wide-slab.xml", 0, 1, 20, true},
    };
    return rows;
}

TEST_F(ShortPalletFixtures, ContainerEngine) {
    std::vector<TFixtureRow> rows = SlabRows();
    // Two pallets of 100 kg for 23 cartons of 10 kg, 3 of 5 kg and 17 of 1 kg: 36 at most, the
    // 1-kg cartons all on the pallet that keeps weight to spare.
    rows.push_back({"weight-bound-pallets-light-carton-on-spare-weight.xml", 7, 2, 20, true});
    JudgeBoth(rows, "");
}

TEST_F(ShortPalletFixtures, PalletEngine) { JudgeBoth(SlabRows(), "MPE"); }

}  // namespace
}  // namespace trv::plan_fixtures
