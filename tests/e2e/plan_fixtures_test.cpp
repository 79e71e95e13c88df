// Jobs once answered with plainly wrong plans, through the real program with the engine each table
// names: every answer passes the independent checker (its support and stacking rules included, on
// pallets too) and loads what the job must load, on no more containers than it needs.
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

TEST_F(PlanFixtures, ContainerEngine) {
    const std::vector<TFixtureRow> rows = {
        // The load's time limit bounds the whole job, and the answer still loads every unit.
        {"pallet-overall-runtime.xml", 0, -1, 0, true, 20},
        // Units left out of near-empty containers.
        {"truck-cartons-left-out.xml", 0, 1, 50, true},
        {"truck-obvious-fit-2.xml", 0, 1, 50, true},
        {"truck-obvious-fit-3.xml", 0, 1, 50, true},
        {"pallet-carton-left-on-empty-pallet.xml", 0, 1, 100, true},
        // Extra pallets for a remainder.
        {"pallet-remainder-split.xml", 0, 9, 100, true},
        {"pallet-extra-for-unloadable-line.xml", 2, 1, 100, true},
        {"pallet-container-engine-three-pallets.xml", 0, 1, 100, true},
        // Two flat layers of square cartons fill a pallet loaded to 100 cm.
        {"pallet-cartons-off-height-limit.xml", 0, 1, 100, true},
        // 201 units: 100 of 100 kg may not stand on the 101 that carry at most 2 kg.
        {"weight-limit-over-200-units.xml", 0, 1, 50, true},
        // A unit 86 % carried, its probe point over a hole: one short corner was forgiven.
        {"container-engine-pallet-support.xml", 0, 1, 100, true},
        // The job's own rules: units of a zone inside it, batch 1 loaded first whatever the
        // order of the lines, a fixed box where the job fixes it.
        {"container-engine-zone-crossed.xml", 0, 1, 50, true, 0, ZonesHeld},
        {"container-engine-stop-order.xml", 0, 1, 50, true, 0, BatchOrderHeld},
        {"container-engine-fixed-box.xml", 0, 1, 50, true, 0, FixedBoxHeld},
        // A 2,000 kg unit between two axles: its centre anywhere in 650..925 keeps both; five
        // heavy units and 40 light ones: 631..763.
        {"pallet-engine-axle-overload.xml", 0, 1, 50, true},
        {"axle-limits-several-units.xml", 0, 1, 50, true},
        {"carried-axles-1-with-axles.xml", 0, 1, 50, true},
        // Two stages asked for, one described: the answer says stage 2 was not planned.
        {"two-stages-without-stages.xml", 0, -1, 50, true},
        // 48 cartons on pallets, the pallets on a truck.
        {"truck-pallet-patterns-two-stages.xml", 0, -1, 50, true},
    };
    Start("");
    for (const TFixtureRow& row : rows) Judge(row);
}

// The thread fixtures through the container engine too, and the reason of a line whose unit fits
// the crate only in an orientation it may not take.
TEST_F(PlanFixtures, ContainerEngineThreadsAndUnloadedReason) {
    Start("");
    JudgeUnderThreads();
    JudgeUnloadedReason("unloaded-reason-orientation.json", "dims ");
}

TEST_F(PlanFixtures, PalletEngine) {
    const std::vector<TFixtureRow> rows = {
        // Layer mode: a layer of blocks at two heights was copied up into itself and over a gap, on
        // 6 pallets; 106 cartons of 4 pallets' volume.
        {"pallet-layers-overlap-floating.xml", 0, 5, 100, true},
        // Layer mode with 100 box types: 12 pallets a layer or two high and 160 cartons left out;
        // 288 cartons of 7 pallets' volume.
        {"pallet-layers-mostly-empty.xml", 0, 9, 10, true},
        // 653 cartons of 14.3 kg: 69 a pallet (987 kg) carry them all on 10.
        {"pallet-weight-bound-underfilled.xml", 0, 10, 100, true},
        // The load's time limit bounds the whole job, and the answer still loads every unit.
        {"pallet-overall-runtime.xml", 0, -1, 0, true, 20},
        // 24 units (5.3 % of the truck): a load shrunk to a lower space replaced the all-in one.
        {"pallet-engine-obvious-fit.xml", 0, 1, 50, true},
        // 6 cartons (8 % of the pallet): the 27 x 55 x 40 one was left out the same way.
        {"pallet-carton-left-on-empty-pallet.xml", 0, 1, 100, true},
        // A layers tidy put a carton on 38 % of its base; units rest on their share and probes.
        {"pallet-support-below-minimum.xml", 0, 6, 100, true},
        // Extra pallets for a remainder.
        {"pallet-remainder-split.xml", 0, 9, 100, true},
        {"pallet-extra-for-unloadable-line.xml", 2, 1, 100, true},
        // 12 cartons 40 x 40 x 50 on a pallet loaded to 100 cm: whole rows of square cartons were
        // scored as too long, and one block on its side left 4 off; two flat layers hold all.
        {"pallet-cartons-off-height-limit.xml", 0, 1, 100, true},
        // 201 units: 100 of 100 kg may not stand on the 101 that carry at most 2 kg.
        {"weight-limit-over-200-units.xml", 0, 1, 50, true},
        {"container-engine-zone-crossed.xml", 0, 1, 50, true, 0, ZonesHeld},
        {"container-engine-stop-order.xml", 0, 1, 50, true, 0, BatchOrderHeld},
        {"container-engine-fixed-box.xml", 0, 1, 50, true, 0, FixedBoxHeld},
        // Axle limits, held as the container engine holds them.
        {"pallet-engine-axle-overload.xml", 0, 1, 50, true},
        {"axle-limits-several-units.xml", 0, 1, 50, true},
        {"carried-axles-1-with-axles.xml", 0, 1, 50, true},
        // Two stages asked for, one described: the answer says stage 2 was not planned.
        {"two-stages-without-stages.xml", 0, -1, 50, true},
        {"truck-pallet-patterns-two-stages.xml", 0, -1, 50, true},
    };
    Start("MPE");
    for (const TFixtureRow& row : rows) Judge(row);
}

TEST_F(PlanFixtures, PalletEngineThreadsAndUnloadedReason) {
    Start("MPE");
    JudgeUnderThreads();
    JudgeUnloadedReason("unloaded-reason-orientation.json", "dims ");
}

// Axles and zones one job gave container "TL" never reach the next job naming that id.
TEST_F(PlanFixtures, ContainerRulesOfOneJobNeverReachTheNext) {
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        JudgeCarried("carried-axles-1-with-axles.xml", "carried-axles-2-without.xml");
        JudgeCarried("carried-zones-1-with-zones.xml", "carried-zones-2-without.xml");
        TearDown();
    }
}

// Truck pallet patterns: each unit is a pallet laid by the pattern search, which has no time limit.
TEST_F(PlanFixtures, TruckPalletPatterns) {
    const std::vector<TFixtureRow> rows = {
        // Blocks with their weight and the stage with its totals.
        {"truck-pallet-patterns-figures.xml", 0, 1, 0, true},
        // 48 cartons on pallets, then a truck: both stages planned.
        {"truck-pallet-patterns-two-stages.xml", 0, -1, 0, true},
        {"two-stages-without-stages.xml", 0, -1, 0, true},
    };
    Start("D&Q");
    for (const TFixtureRow& row : rows) Judge(row);
}

}  // namespace
}  // namespace trv::plan_fixtures
