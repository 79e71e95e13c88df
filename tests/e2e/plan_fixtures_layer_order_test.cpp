// Stack matrices and weight limits on layered pallets, through the real program: every answer passes
// the independent checker (the matrix included) and loads what the rows say.
#include <span>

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

TEST_F(LayerOrderFixtures, ContainerEngine) {
    Start("");
    JudgeRows(kSwapRows);
    JudgeRows(kOrderRows);
}

TEST_F(LayerOrderFixtures, PalletEngine) {
    Start("MPE");
    JudgeRows(kSwapRows);
    JudgeRows(kOrderRows);
}

}  // namespace
}  // namespace trv::plan_fixtures
