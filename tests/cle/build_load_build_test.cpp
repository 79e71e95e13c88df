#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "block_keys.hpp"
#include "cle/build_load.hpp"
#include "fill_driver.hpp"
#include "packing/progress.hpp"

namespace trv::cle::test {
namespace {

// What every construction must leave: blocks apart, no count below zero, totals that are the sums
// of the blocks, each block weighing its units' real weight (also where the model counts weights
// in units), and per box type the placed units plus those left equal to the target.
void ExpectSoundLoad(const drive::tFillJob& job, const std::vector<drive::tLine>& lines = drive::MixedJob()) {
    const tBuildLoad& b = *job.load;
    double volume = 0;
    double weight = 0;
    int32_t units = 0;
    std::vector<int32_t> placed(job.targets.size(), 0);
    for (int32_t i = 0; i < b.blocks.Count(); ++i) {
        const tBlockInfo& x = *b.blocks[i];
        volume += x.DimsVolume();
        weight += x.weight;
        for (const drive::tLine& line : lines) {
            if (x.box->id == line.id) {
                EXPECT_NEAR(x.weight, x.NumBoxes() * line.weight, 1e-6) << "block " << i;
            }
        }
        units += x.NumBoxes();
        placed[static_cast<std::size_t>(x.box->index)] += x.NumBoxes();
        EXPECT_TRUE(TolLessEqual(x.front(), b.container->length) && TolLessEqual(x.right(), b.container->width) &&
                    TolLessEqual(x.top(), b.container->height))
            << "block " << i << " leaves the container";
        for (int32_t j = i + 1; j < b.blocks.Count(); ++j) {
            const tBlockInfo& y = *b.blocks[j];
            const bool overlap = RangesOverlap(x.back(), x.front(), y.back(), y.front()) &&
                                 RangesOverlap(x.left(), x.right(), y.left(), y.right()) &&
                                 RangesOverlap(x.bottom(), x.top(), y.bottom(), y.top());
            EXPECT_FALSE(overlap) << i << " and " << j;
        }
    }
    EXPECT_NEAR(b.loadedVolume, volume, 1e-3);
    EXPECT_NEAR(b.loadedWeight, weight, 1e-6);
    EXPECT_EQ(b.numUnits, units);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_GE(b.boxRemaining[i], 0) << i;
        EXPECT_EQ(b.boxRemaining[i] + placed[i], job.targets[i]) << i;
    }
}

std::vector<drive::tLine> Times(int32_t n) {
    std::vector<drive::tLine> lines = drive::MixedJob();
    for (auto& l : lines) l.quantity *= n;
    return lines;
}

TEST(BuildLoadBuild, FillsTheMixedJobSoundly) {
    drive::tFillJob job;
    // The containers carry every unit: the model counts weights in units, the load in real weight.
    ASSERT_DOUBLE_EQ(job.bd.boxes.front()->weight, 1.0);
    job.load->Build(-1);
    const tBuildLoad& b = *job.load;
    ExpectSoundLoad(job);
    EXPECT_NEAR(b.loadedWeight, 120 * 8 + 30 * 20 + 12 * 35, 1e-6);
    // The 20-ft container takes the whole mixed job.
    EXPECT_EQ(b.numUnits, 162);
    EXPECT_GT(b.VolumePercentage(), 20.0);
    EXPECT_TRUE(b.packages.empty());
}

TEST(BuildLoadBuild, SameJobAndVariantGiveTheSameBlocks) {
    drive::tFillJob a;
    drive::tFillJob b;
    a.load->Build(-1);
    b.load->Build(-1);
    EXPECT_EQ(Keys(*a.load), Keys(*b.load));
    // A second load of the same job after a reset repeats the first when the walk starts again.
    a.Start();
    a.load->InitRandom();
    a.load->Build(-1);
    b.Start();
    b.load->InitRandom();
    b.load->Build(-1);
    EXPECT_EQ(Keys(*a.load), Keys(*b.load));
    ExpectSoundLoad(a);
}

TEST(BuildLoadBuild, TooManyUnitsForOneContainerStaySound) {
    // Three times the mixed job: the container fills up and what is left stays to place.
    drive::tFillJob job(Times(3));
    job.load->Build(-1);
    ExpectSoundLoad(job, Times(3));
    EXPECT_LT(job.load->numUnits, 486);
    EXPECT_GT(job.load->VolumePercentage(), 50.0);
}

TEST(BuildLoadBuild, APresetQuitFlagPlacesNothing) {
    drive::tFillJob job;
    TProgress progress(nullptr);
    progress.quitting = true;
    job.load->progress = &progress;
    job.load->Build(-1);
    EXPECT_EQ(job.load->blocks.Count(), 0);
    EXPECT_TRUE(job.load->packages.empty());
    job.load->progress = nullptr;
}

TEST(BuildLoadBuild, AnEmptySpotListEndsAtOnce) {
    drive::tFillJob job;
    tBuildLoad& b = *job.load;
    // Nothing fits: the load space has no room, so the initial spots are refused.
    b.space.SetDims(0, 0, 0);
    b.Build(-1);
    EXPECT_EQ(b.blocks.Count(), 0);
    EXPECT_TRUE(b.packages.empty());
}

}  // namespace
}  // namespace trv::cle::test
