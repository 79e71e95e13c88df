// Layered pallets through the container engine, each job also as its JSON twin: every layer zone is
// built in the engine's layer mode (one type a layer when layers may not mix, the type drawn by the
// stacking rules and weight limits), over the whole floor, and every answer passes the independent
// checker and loads what the row says.
#include <span>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class LayerModeFixtures : public PlanFixtures {
protected:
    void JudgeRows(std::span<const TFixtureRow> rows) {
        for (const TFixtureRow& row : rows) {
            Judge(row);
            JudgeJsonTwin(row);
        }
    }
};

// Built as free loads, these left whole layers out: the first candidate of each layer was the only
// one judged, a layer above the first lost the floor over the layer below, and the layer order
// followed the general score.
const TFixtureRow kLayerRows[] = {
    // 4 bottom-only units on the floor, 8 others in two layers on them.
    {"layered-bottomonly-floor-then-two-layers.xml", 0, 1, 20, true},
    // 6 bottom-only units where the floor takes 4; compacting in length. 12 of 14.
    {"layered-bottomonly-excess-compact-length.xml", 2, 1, 20, true},
    // 300 kg: 4 layers of 4 hold all 6 heavy units and 10 light ones; compacting in length.
    {"layered-weight-bound-compact-length.xml", 2, 1, 20, true},
    // Cartons and a slab whose codes let them stand only on each other.
    {"layered-matrix-slab-cartons.xml", 0, 1, 20, true},
    // A slab that carries 50 kg goes on top of the carton layers.
    {"layered-weight-limited-slab-on-top.xml", 0, 1, 20, true},
    // Three pallets, each two carton layers and a slab.
    {"layered-pallets-three-with-slabs.xml", 0, 3, 20, true},
    // Two products of one size compacting in length (the JSON default): a layer of each type.
    {"layered-pallet-two-products-compact-length.xml", 0, 1, 20, true},
};

TEST_F(LayerModeFixtures, ContainerEngine) {
    Start("");
    JudgeRows(kLayerRows);
    // 100 types, too few units of each for a layer of its own: the pallets are loaded freely, not a
    // part layer of one type each.
    Judge({"pallet-layers-mostly-empty.xml", 0, 9, 10, true});
}

}  // namespace
}  // namespace trv::plan_fixtures
