// Pallets cut by the job's time limit, the weights of blocks whose products share a size, units
// resting on their share, and slabs under cartons on layered pallets, through the real program in
// each engine: every answer passes the independent checker (support, stacking rules and block
// weights included) and loads every unit.
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class PalletFixtures : public PlanFixtures {
protected:
    void JudgeAll(const std::vector<TFixtureRow>& own) {
        // The time-limit rows leave the job no time to search, so their plans do not depend on the
        // machine: past the limit every zone still gets its one construction.
        const std::vector<TFixtureRow> both = {
            // Layered mixed pallets: left after their layer zone, 81 of 136 on 4 pallets.
            {"pallet-layers-time-cut.xml", 0, 3, 0, true, 20},
            // Zone 2's line was left unloaded when the limit ended the search in zone 1.
            {"container-engine-zone-crossed.xml", 0, 1, 0, true, 20, ZonesHeld},
            // Two products of one size searched as one: a block of the 50-kg units said 200 for 20.
            {"block-weight-same-size.xml", 0, 1, 50, true},
        };
        for (const TFixtureRow& row : both) Judge(row);
        for (const TFixtureRow& row : own) Judge(row);
    }
};

TEST_F(PalletFixtures, ContainerEngine) {
    Start("");
    JudgeAll({
        // Layer mode, 106 cartons of 4 pallets' volume: the upper lying units of upright pinwheels
        // stand on the pattern (67.6 % of their base), every other unit on its share.
        {"pallet-layers-overlap-floating.xml", 0, 5, 100, true},
    });
}

TEST_F(PalletFixtures, PalletEngine) {
    Start("MPE");
    JudgeAll({});
}

// Layered pallets of a few upright cartons and slabs that their tops cannot hold: the slabs go
// below and carry the cartons. Both engines, the XML jobs and their JSON twins.
TEST_F(PalletFixtures, SlabsGoUnderTheCartons) {
    const std::vector<TFixtureRow> rows = {
        // 3 cartons 50 x 30 x 40 and a slab 100 x 80 x 10, mixed layers (3 of 4 in the pallet engine).
        {"layered-pallet-slab-under-cartons.xml", 0, 1, 20, true},
        // 8 cartons 20 x 27 x 34 and two slabs 80 x 80 x 6, mixed layers (8 of 10).
        {"layered-pallet-two-slabs-under-cartons.xml", 0, 1, 20, true},
    };
    JudgeInBothEngines(rows);
}

}  // namespace
}  // namespace trv::plan_fixtures
