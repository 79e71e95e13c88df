/*
 * Runs the grid and the greedy fill of tFillJob and judges the loads by their blocks: none
 * overlap, raised ones are carried, and after the grid no open spot lies inside one.
 * ExpectTotalsFromBlocks sums the blocks again and compares the sums with the totals the load
 * keeps itself. Repeatability is tested twice, between two jobs built alike and for one job
 * started again, which holds only while Start puts back whatever a fill changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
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
    // The volume gets the wider tolerance because its sums are far larger, up to about 33 million
    // for the full container, and rounding error grows with them.
    EXPECT_NEAR(b.loadedVolume, volume, 1e-3);
    EXPECT_NEAR(b.loadedWeight, weight, 1e-6);
    EXPECT_EQ(b.numUnits, units);
    // With a target of 10 and 7 units placed, 3 must remain. The three lists share the box index,
    // so a unit lost or counted twice shows up at its own type.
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
            // The back, left and bottom faces count as inside, the front, right and top faces do
            // not. For a block from 0 to 50 in depth, a spot at 0 is taken while one at 50 is free
            // for the next block.
            const bool inside = TolLessEqual(blk->back(), spot.back()) && TolLess(spot.back(), blk->front()) &&
                                TolLessEqual(blk->left(), spot.left()) && TolLess(spot.left(), blk->right()) &&
                                TolLessEqual(blk->bottom(), spot.bottom()) && TolLess(spot.bottom(), blk->top());
            EXPECT_FALSE(inside) << "spot " << s;
        }
    }
}

void ExpectSameBlock(const tBlockInfo& x, const tBlockInfo& y, int32_t i) {
    EXPECT_EQ(x.box->index, y.box->index) << i;
    EXPECT_EQ(x.NumBoxes(), y.NumBoxes()) << i;
    // Compared exactly, without a tolerance: a repeated fill does the same arithmetic, so even a
    // tiny difference means it took another path.
    EXPECT_TRUE(x.crd.lcoord == y.crd.lcoord && x.crd.wcoord == y.crd.wcoord && x.crd.hcoord == y.crd.hcoord) << i;
    EXPECT_TRUE(x.length == y.length && x.width == y.width && x.height == y.height) << i;
}

void ExpectSameBlocks(const tBuildLoad& a, const tBuildLoad& b) {
    // Ends this helper before the loop could index past the shorter list; the calling test itself
    // goes on.
    ASSERT_EQ(a.blocks.Count(), b.blocks.Count());
    for (int32_t i = 0; i < b.blocks.Count(); ++i) ExpectSameBlock(*a.blocks[i], *b.blocks[i], i);
}

// Depth of the overlap of two ranges; 0 or less when they are apart.
double Depth(double a0, double a1, double b0, double b1) { return std::min(a1, b1) - std::max(a0, b0); }

// A raised block's probe point(s) on the top of a block directly below, judged from the blocks only:
// the back-left corner, and with two probes also the front-right one.
bool RestsAt(const tBuildLoad& b, const tBlockInfo& x, double l, double w) {
    const double step = b.container->MaxHeightDiffAt(false, x.bottom());
    for (const auto& y : b.blocks) {
        if (y.get() == &x) continue;
        // The carrying top may lie lower than the block's bottom by the step the container allows,
        // but not higher. With a bottom at 60 and a step of 2, tops from 58 to 60 carry it.
        if (y->top() > x.bottom() + 1e-5 || y->top() < x.bottom() - step - 1e-5) continue;
        if (l >= y->back() - 1e-5 && l <= y->front() + 1e-5 && w >= y->left() - 1e-5 && w <= y->right() + 1e-5) {
            return true;
        }
    }
    return false;
}

TEST(FillDriver, TheMixedJobFillsWithoutOverlapsOnCarriedBlocksAndRepeats) {
    drive::tFillJob job;
    const auto stats = job.Fill();
    const tBuildLoad& b = *job.load;
    // Without a placement the loops below would have nothing to check and would pass.
    ASSERT_GT(stats.placements, 0);
    EXPECT_EQ(b.blocks.Count(), stats.placements);
    EXPECT_GE(stats.checked, stats.placements);
    for (int32_t i = 0; i < b.blocks.Count(); ++i) {
        const tBlockInfo& x = *b.blocks[i];
        for (int32_t j = i + 1; j < b.blocks.Count(); ++j) {
            const tBlockInfo& y = *b.blocks[j];
            // Blocks that touch are allowed: 0 to 50 against 50 to 100 gives a depth of 0. Only
            // blocks that cut into each other on all three axes overlap.
            const bool overlap = Depth(x.back(), x.front(), y.back(), y.front()) > 1e-5 &&
                                 Depth(x.left(), x.right(), y.left(), y.right()) > 1e-5 &&
                                 Depth(x.bottom(), x.top(), y.bottom(), y.top()) > 1e-5;
            EXPECT_FALSE(overlap) << i << " and " << j;
        }
        if (x.bottom() <= 1e-5) continue;
        EXPECT_TRUE(RestsAt(b, x, x.back(), x.left())) << "block " << i;
        // Only above one half is the corner diagonally opposite probed as well; at exactly 0.5 the
        // back-left corner is enough.
        if (b.container->settings.minsupportrequired > 0.5) {
            EXPECT_TRUE(RestsAt(b, x, x.front(), x.right())) << "block " << i;
        }
    }
    ExpectTotalsFromBlocks(job);
    // The job is well below the container's volume: every unit finds room.
    for (std::size_t i = 0; i < job.targets.size(); ++i) EXPECT_EQ(b.boxRemaining[i], 0) << i;

    // Same job, same walk: the identical block list.
    drive::tFillJob again;
    again.Fill();
    ExpectSameBlocks(*again.load, b);
}

TEST(FillDriver, StartingTheSameJobAgainRepeatsItsFill) {
    drive::tFillJob job;
    const auto first = job.Fill();
    // Copied by value, because Start empties the load that holds the originals.
    std::vector<tBlockInfo> blocks;
    for (const auto& blk : job.load->blocks) blocks.push_back(*blk);
    job.Start();
    const auto second = job.Fill();
    EXPECT_EQ(second.placements, first.placements);
    // An equal number of checked candidates shows that the search repeated too, not just its
    // result.
    EXPECT_EQ(second.checked, first.checked);
    ASSERT_EQ(job.load->blocks.Count(), static_cast<int32_t>(blocks.size()));
    for (int32_t i = 0; i < job.load->blocks.Count(); ++i) ExpectSameBlock(*job.load->blocks[i], blocks[static_cast<std::size_t>(i)], i);
    // Fails if Start left totals of the first fill behind, since the blocks now cover only the
    // second.
    ExpectTotalsFromBlocks(job);
}

}  // namespace
}  // namespace trv::cle::test
