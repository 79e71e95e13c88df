#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cle/build_load.hpp"
#include "fill_driver.hpp"

namespace trv::cle::test {
namespace {

// Sums over the blocks of a load against the load's own totals, and per box type the units placed
// plus those remaining against the target.
void ExpectTotalsFromBlocks(const drive::tFillJob& job) {
    const tBuildLoad& b = *job.load;
    double volume = 0;
    double weight = 0;
    int32_t units = 0;
    std::vector<int32_t> placed(job.targets.size(), 0);
    for (const auto& blk : b.blocks) {
        volume += blk->DimsVolume();
        weight += blk->weight;
        units += blk->NumBoxes();
        placed[static_cast<std::size_t>(blk->box->index)] += blk->NumBoxes();
    }
    EXPECT_NEAR(b.loadedVolume, volume, 1e-3);
    EXPECT_NEAR(b.loadedWeight, weight, 1e-6);
    EXPECT_EQ(b.numUnits, units);
    for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(b.boxRemaining[i] + placed[i], job.targets[i]) << i;
}

void ExpectNoOverlaps(const tBuildLoad& b) {
    for (int32_t i = 0; i < b.blocks.Count(); ++i) {
        for (int32_t j = i + 1; j < b.blocks.Count(); ++j) {
            const tBlockInfo& x = *b.blocks[i];
            const tBlockInfo& y = *b.blocks[j];
            const bool overlap = RangesOverlap(x.back(), x.front(), y.back(), y.front()) &&
                                 RangesOverlap(x.left(), x.right(), y.left(), y.right()) &&
                                 RangesOverlap(x.bottom(), x.top(), y.bottom(), y.top());
            EXPECT_FALSE(overlap) << i << " and " << j;
        }
    }
}

TEST(FillDriver, AGridOfPlacedUnitsKeepsTheLoadsTotalsAndSpotsOutsideTheBlocks) {
    drive::tFillJob job;
    ASSERT_TRUE(job.SeedGrid(100));
    const tBuildLoad& b = *job.load;
    EXPECT_EQ(b.blocks.Count(), 100);
    ExpectNoOverlaps(b);
    ExpectTotalsFromBlocks(job);
    // The spot repair leaves no open spot inside a block.
    for (int32_t s = 0; s < b.spots.Count(); ++s) {
        const tSpotInfo& spot = *b.spots[s];
        for (const auto& blk : b.blocks) {
            const bool inside = TolLessEqual(blk->back(), spot.back()) && TolLess(spot.back(), blk->front()) &&
                                TolLessEqual(blk->left(), spot.left()) && TolLess(spot.left(), blk->right()) &&
                                TolLessEqual(blk->bottom(), spot.bottom()) && TolLess(spot.bottom(), blk->top());
            EXPECT_FALSE(inside) << "spot " << s;
        }
    }
}

}  // namespace
}  // namespace trv::cle::test
