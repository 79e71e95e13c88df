// The copies of a layered pallet's layers are turned as whole layers: every block of a layer keeps
// apart from the others, in both engines.
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class LayerMoveFixtures : public PlanFixtures {};

TEST_F(LayerMoveFixtures, CopiedLayersKeepBlocksApart) {
    const std::vector<TFixtureRow> rows = {
        // 59 upright cartons 31 x 27 x 29 on 80 x 60 pallets in pinwheel layers, neither spread nor
        // alternated: turning half of each copied pinwheel put two cartons in one place.
        {"layered-pallet-pinwheel-copies.xml", 0, 7, 20, true},
    };
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        for (const TFixtureRow& row : rows) Judge(row);
        TearDown();
    }
}

}  // namespace
}  // namespace trv::plan_fixtures
