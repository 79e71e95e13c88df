// Layered pallets, mostly of layers that may mix (`mixedlayers`), through the real program: a layer
// of one type that covers the floor and a thinner turned one whose copies carry more. Every answer
// passes the independent checker and loads what the rows say, from XML and from the JSON twin kept
// beside it.
#include <span>
#include <string>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class MixedLayerFixtures : public PlanFixtures {
protected:
    void JudgeRows(std::span<const TFixtureRow> rows) {
        for (const TFixtureRow& row : rows) {
            Judge(row);
            std::string json = row.file;
            json.replace(json.size() - 3, 3, "json");
            TFixtureRow twin = row;
            twin.file = json.c_str();
            JudgeJson(twin);
        }
    }
};

// Three cartons turned across 120 x 60 copy into three layers that carry all 9 A, where four fit the
// floor: the B cartons then find only the 120 x 60 top and one is left off (15 of 16; over two
// pallets both were used at 39 %). Four and four, then A and B beside each other, carry all 16.
// Two heights on a pallet 150 high: the full layer of the taller cartons came first and the turned
// one replaced it, so no later zone built on the full one (15 of 20).
const TFixtureRow kFullerLayerRows[] = {
    {"mixed-layers-fuller-layer-leaves-room.xml", 0, 1, 20, true},
    {"mixed-layers-fuller-layer-drawn-first.xml", 0, 1, 20, true},
};

// Cartons 80 x 60 x 30 and 60 x 40 x 30 (3 and 10) on a pallet 140 high: three 60 x 40 turned
// across 120 x 60, copied three times, left a top that holds one 80 x 60 (11 of 13).
const TFixtureRow kTwoSizesRow = {"mixed-layers-fuller-layer-two-sizes.xml", 0, 1, 20, true};

// Layers that do not mix: 10 B of 5 kg and 6 A of 40 kg on two pallets 90 high carrying 200 kg.
// Two layers of 4 B under a layer of 4 A hold 12 within the weight; three turned layers of 3 B took
// the first pallet, five A the second, and one A and one B were left off (14 of 16).
const TFixtureRow kTwoPalletsRow = {"layered-two-pallets-fuller-layer-under-heavy-layer.xml", 0, 2, 20, true};

// One product 50 x 35 x 20 on mixed layers, built freely: no layer is numbered, so the layer a copy
// repeats is the top run of one bottom. Copied as the whole stack, 9 units stood at 80 where 4 fit
// (25 of 25 answered, 20 fit); over two pallets 32 went onto the first. With flipped and spread
// layers the same.
const TFixtureRow kFreeBuildCopyRows[] = {
    {"mixed-layers-free-build-copies-top-layer-only.xml", 5, 1, 20, true},
    {"mixed-layers-free-build-two-pallets-copies-apart.xml", 0, 2, 20, true},
    {"mixed-layers-flipped-spread-copies-top-layer-only.xml", 5, 1, 20, true},
};

TEST_F(MixedLayerFixtures, FreeBuildCopiesOnlyTheTopLayer) {
    for (const char* engine : {"MPE", ""}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        JudgeRows(kFreeBuildCopyRows);
        TearDown();
    }
}

TEST_F(MixedLayerFixtures, PalletEngineKeepsTheFullerLayer) {
    Start("MPE");
    JudgeRows(kFullerLayerRows);
    // Two pallets offered: one holds all.
    Judge({"mixed-layers-fuller-layer-leaves-room-two-pallets.xml", 0, 1, 20, true});
    Judge(kTwoSizesRow);
    JudgeJsonTwin(kTwoSizesRow);
    JudgeRows({&kTwoPalletsRow, 1});
}

TEST_F(MixedLayerFixtures, ContainerEngine) {
    Start("");
    JudgeRows(kFullerLayerRows);
    JudgeRows({&kTwoPalletsRow, 1});
}

}  // namespace
}  // namespace trv::plan_fixtures
