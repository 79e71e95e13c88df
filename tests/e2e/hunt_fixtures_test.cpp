// Jobs a fault hunt once got wrong answers to: several lines of one product (with and without an
// order rule per pallet) and a stack matrix whose chain the lines list from the top. Each through the real program with both engines, XML and its JSON twin,
// every answer judged by the independent checker and the rules the checker does not know asserted
// here.
#include <map>
#include <set>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

// Every line of the job has its own order: a first-stage container holds the units of one line.
void OneOrderPerContainer(const TCheckResult& result) {
    std::map<int32_t, std::set<int32_t>> lines;  // container: lines on it
    for (const TCheckBlock& b : result.blocks)
        if (b.stage == 1) lines[b.containerseqno].insert(b.autoid);
    EXPECT_EQ(lines.size(), 4u) << "one container per order";
    for (const auto& [seqno, on] : lines) EXPECT_EQ(on.size(), 1u) << "container " << seqno << " holds several orders";
}

class HuntFixtures : public PlanFixtures {};

const std::vector<TFixtureRow>& HuntFixtureRows() {
    static const std::vector<TFixtureRow> rows = {
        // Two lines of one product, 1 + 1 and 3 + 2: each line credited its own units, none twice.
        {"lines-one-product-one-each.xml", 0, 1, 50, true},
        {"lines-one-product-three-and-two.xml", 0, 1, 50, true},
        // Four lines of one product, each its own order, at most one order per pallet: four pallets;
        // and those pallets carried into a truck whose floor takes two.
        {"orders-one-per-pallet.xml", 0, 4, 50, true, 0, OneOrderPerContainer},
        {"orders-one-per-pallet-two-stages.xml", 2, -1, 50, true, 0, OneOrderPerContainer},
        // MID on HEAVY, LIGHT on MID, the LIGHT line first; and a chain of four codes, top first.
        {"stack-matrix-chain-upper-first.xml", 0, 1, 50, true},
        {"stack-matrix-chain-four-codes.xml", 0, 1, 50, true},
    };
    return rows;
}

TEST_F(HuntFixtures, ContainerEngine) { JudgeBoth(HuntFixtureRows(), ""); }

TEST_F(HuntFixtures, PalletEngine) { JudgeBoth(HuntFixtureRows(), "MPE"); }

// The container engine merges lines of one product and order under this code: the same lines.
TEST_F(HuntFixtures, ContainerEngineMergingLines) {
    const std::vector<TFixtureRow> rows(HuntFixtureRows().begin(), HuntFixtureRows().begin() + 4);
    JudgeBoth(rows, "USE_MASTERID");
}

}  // namespace
}  // namespace trv::plan_fixtures
