// A whole per-container search is repeatable: one thread, bound by its iterations (no time rule
// decides), searched twice from the same input gives the same blocks bit for bit after the same
// number of iterations, for the first thread variant and for another one.
#include <gtest/gtest.h>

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

// What one search left: the finished load's blocks and the iterations it took.
struct tOutcome {
    std::vector<test::tBlockKey> keys;
    int32_t iterations = 0;
    int32_t boxes = 0;
};

// Bound by iterations: a time limit no time rule reaches and 20 iterations without a gain.
tOutcome Search(const tSpaceCase& k, int32_t threadMask, int32_t variant) {
    tSol sol(0, nullptr, nullptr);
    const std::unique_ptr<TFinalLoad> result = test::PrepareSearchJob(sol, k, test::tSearchLimits{999000, 20}, threadMask);
    // The one thread of the mask runs the variant of the mask's first bit.
    EXPECT_EQ(sol.Options->ThreadVariant(), variant);
    sol.BuildContainer();
    tOutcome o{test::Keys(*result), sol.IterationsInContainer, result->numboxes};
    // Whatever the variant, the result is a sound load of the job's units.
    std::vector<int32_t> targets;
    for (const auto& b : sol.BData->boxes) targets.push_back(b->remaining);
    for (const std::string& fault : test::LoadFaults(*result, targets, nullptr)) ADD_FAILURE() << fault;
    return o;
}

struct tRepeatCase {
    tSpaceCase space;
    int32_t threadMask;
    int32_t variant;
};

void PrintTo(const tRepeatCase& k, std::ostream* os) { *os << k.space.name << " mask " << k.threadMask; }

class SearchRepeats : public ::testing::TestWithParam<tRepeatCase> {};

TEST_P(SearchRepeats, SameBlocksAfterTheSameIterations) {
    const tRepeatCase& k = GetParam();
    const tOutcome first = Search(k.space, k.threadMask, k.variant);
    ASSERT_GT(first.boxes, 0) << "nothing was loaded";
    ASSERT_FALSE(first.keys.empty());
    EXPECT_GT(first.iterations, 0);
    const tOutcome second = Search(k.space, k.threadMask, k.variant);
    EXPECT_EQ(second.iterations, first.iterations);
    EXPECT_EQ(second.boxes, first.boxes);
    EXPECT_TRUE(second.keys == first.keys) << "the same input must give the same blocks bit for bit";
}

// Four cartons on a euro pallet 160 high; one carton loaded in layers; a box container of mixed
// cartons, more than fit.
const tSpaceCase kMixedPallet{"MixedPallet", 120, 80, 160, true, false, 0,
                              {{"A", 14, 40, 30, 30, 12}, {"B", 8, 30, 20, 15, 5}, {"C", 10, 60, 40, 25, 18},
                               {"D", 8, 25, 25, 20, 4}}};
const tSpaceCase kLayeredPallet{"LayeredPallet", 120, 80, 140, true, true, 0, {{"L", 300, 24, 16, 10, 3}}};
const tSpaceCase kBoxContainer{"BoxContainer", 240, 120, 110, false, false, 0,
                               {{"A", 30, 40, 30, 30, 12}, {"B", 40, 50, 35, 25, 8}, {"C", 20, 60, 40, 45, 20}}};

INSTANTIATE_TEST_SUITE_P(Variants, SearchRepeats,
                         ::testing::Values(tRepeatCase{kMixedPallet, 1, 0}, tRepeatCase{kMixedPallet, 4, 2},
                                           tRepeatCase{kLayeredPallet, 1, 0}, tRepeatCase{kLayeredPallet, 4, 2},
                                           tRepeatCase{kBoxContainer, 1, 0}, tRepeatCase{kBoxContainer, 4, 2}),
                         [](const ::testing::TestParamInfo<tRepeatCase>& info) {
                             return std::string(info.param.space.name) + "Mask" +
                                    std::to_string(info.param.threadMask);
                         });

}  // namespace
}  // namespace trv::mpe
