// A whole per-container search on a pallet loaded in layers with one box type whose footprint
// tiles the pallet: bound by its iterations, it must load at least the full layers the pallet's
// height holds, whatever the unit height. With mixed goods that make no more layers, the rest of
// the pallet is loaded freely.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "mpe/build_fixture.hpp"
#include "mpe/final_load.hpp"
#include "mpe/sol.hpp"
#include "mpe/sol_job.hpp"

namespace trv::mpe {
namespace {

using test::tSpaceCase;

struct tLayeredCase {
    const char* name;
    double l, w, h;
    int32_t perLayer;  // units of a full layer on 1200 x 800
};

void PrintTo(const tLayeredCase& c, std::ostream* os) { *os << c.name; }

class LayeredSearch : public ::testing::TestWithParam<tLayeredCase> {};

TEST_P(LayeredSearch, LoadsTheFullLayersThePalletHolds) {
    const tLayeredCase& c = GetParam();
    // About 1.3 times the pallet's volume.
    const double pallet = 1200.0 * 800 * 1600;
    const auto quantity = static_cast<int32_t>(1.3 * pallet / (c.l * c.w * c.h)) + 1;
    const tSpaceCase k{c.name, 1200, 800, 1600, true, true, 0, {{"L", quantity, c.l, c.w, c.h, 5}}};
    tSol sol(0, nullptr, nullptr);
    const std::unique_ptr<TFinalLoad> result = test::PrepareSearchJob(sol, k, test::tSearchLimits{999000, 50});
    sol.BuildContainer();
    const auto layers = static_cast<int32_t>(std::floor(1600 / c.h));
    EXPECT_GE(result->numboxes, c.perLayer * layers) << "after " << sol.IterationsInContainer << " iterations";
    std::vector<int32_t> targets;
    for (const auto& b : sol.BData->boxes) targets.push_back(b->remaining);
    for (const std::string& fault : test::LoadFaults(*result, targets, nullptr)) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Units, LayeredSearch,
                         ::testing::Values(tLayeredCase{"Flat240x160", 240, 160, 200, 25},
                                           tLayeredCase{"Flat240x400", 240, 400, 200, 10},
                                           tLayeredCase{"Tall300x160", 300, 160, 477, 20},
                                           tLayeredCase{"Square400", 400, 400, 157, 6},
                                           tLayeredCase{"Tall400x160", 400, 160, 434, 15}),
                         [](const ::testing::TestParamInfo<tLayeredCase>& info) { return std::string(info.param.name); });

// Eight box types of two to five units each, half the pallet's volume: no box type makes more than
// a part layer, so after a layer or two the layers are over. The rest of the pallet is loaded
// without layers, around and on the part layers, and every unit goes on the one pallet.
TEST(LayeredSearchMixedGoods, ThePalletTakesWhatMakesNoMoreLayers) {
    const tSpaceCase k{"mixed",
                       1200,
                       800,
                       1600,
                       true,
                       true,
                       0,
                       {{"P1", 2, 320, 250, 450, 16},
                        {"P3", 2, 510, 240, 500, 10},
                        {"P4", 2, 570, 230, 340, 19},
                        {"P6", 3, 590, 240, 240, 17},
                        {"P9", 5, 390, 220, 310, 4},
                        {"P10", 2, 360, 490, 270, 3},
                        {"P11", 2, 250, 310, 380, 12},
                        {"P12", 2, 290, 410, 430, 17}}};
    tSol sol(0, nullptr, nullptr);
    const std::unique_ptr<TFinalLoad> result = test::PrepareSearchJob(sol, k, test::tSearchLimits{999000, 20});
    sol.BuildContainer();
    EXPECT_EQ(result->numboxes, 20) << "after " << sol.IterationsInContainer << " iterations";
    std::vector<int32_t> targets;
    for (const auto& b : sol.BData->boxes) targets.push_back(b->remaining);
    for (const std::string& fault : test::LoadFaults(*result, targets, nullptr)) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace trv::mpe
