// An interrupt reaches a construction while it runs: during the set-up copy of the packages (which
// takes seconds with a thousand box types) and between placements. The quit flag is raised from the
// construction's step hook, so every case is decided by counts, not by time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "block_keys.hpp"
#include "cle/build_load.hpp"
#include "cle/final_load.hpp"
#include "cle/sol.hpp"
#include "cle/sol_job.hpp"
#include "cle/zone_load.hpp"
#include "fill_driver.hpp"
#include "foundation/stop_poll.hpp"
#include "packing/progress.hpp"

namespace trv::cle::test {
namespace {

// Counts the construction's steps and raises the quit flag at the given one of a kind.
struct tStepCounter {
    TProgress progress{nullptr};
    int32_t copies = 0;
    int32_t placements = 0;
    tBuildStep quitKind = tBuildStep::copy;
    int32_t quitAt = -1;  // -1: never

    void Attach(tBuildLoad& load) {
        load.progress = &progress;
        load.stepHook = [this](tBuildStep step) {
            int32_t& n = step == tBuildStep::copy ? copies : placements;
            ++n;
            if (step == quitKind && n == quitAt) progress.quitting = true;
        };
    }
};

TEST(BuildStop, AQuitDuringTheSetUpEndsItBeforeTheRestIsCopied) {
    drive::tFillJob job;
    const auto total = static_cast<int32_t>(job.bd.packages.size());
    ASSERT_GT(total, 10);
    tStepCounter count;
    count.quitAt = 3;
    count.Attach(*job.load);
    job.load->Build(-1);
    EXPECT_EQ(count.copies, 3);
    EXPECT_EQ(count.placements, 0);
    EXPECT_TRUE(job.load->stoppedInSetUp);
    EXPECT_EQ(job.load->blocks.Count(), 0);
    EXPECT_EQ(job.load->numUnits, 0);
    // The partial copy goes back to the pool: nothing of it is left for a later build to trip on.
    EXPECT_TRUE(job.load->packages.empty());
}

TEST(BuildStop, AQuitAfterAPlacementEndsTheLoopWithWhatWasPlacedSoFar) {
    drive::tFillJob whole;
    tStepCounter wholeCount;
    wholeCount.Attach(*whole.load);
    whole.load->Build(-1);
    const std::vector<tBlockKey> all = Keys(*whole.load);
    ASSERT_GT(wholeCount.placements, 6);
    EXPECT_FALSE(whole.load->stoppedInSetUp);

    for (const int32_t n : {1, 5}) {
        drive::tFillJob job;
        tStepCounter count;
        count.quitKind = tBuildStep::place;
        count.quitAt = n;
        count.Attach(*job.load);
        job.load->Build(-1);
        EXPECT_EQ(count.placements, n) << n;
        EXPECT_FALSE(job.load->stoppedInSetUp) << n;
        EXPECT_TRUE(job.load->packages.empty()) << n;
        // The stop only cuts the fill short: what stands is where the whole fill put it.
        const std::vector<tBlockKey> part = Keys(*job.load);
        ASSERT_FALSE(part.empty()) << n;
        ASSERT_LT(part.size(), all.size()) << n;
        EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin())) << n;
        EXPECT_LT(job.load->numUnits, whole.load->numUnits) << n;
    }
}

TEST(BuildStop, PollingWithoutAQuitChangesNoBlock) {
    drive::tFillJob plain;
    plain.load->Build(-1);
    drive::tFillJob watched;
    tStepCounter count;
    count.Attach(*watched.load);
    watched.load->Build(-1);
    EXPECT_EQ(count.copies, static_cast<int32_t>(watched.bd.packages.size()));
    EXPECT_EQ(Keys(*watched.load), Keys(*plain.load));
    EXPECT_EQ(watched.load->numUnits, 162);
}

// The search, stopped while its second construction is still copying, ends as one stopped after
// its first construction: the cut construction is never judged.
TEST(BuildStop, ASearchStoppedInASetUpEndsAsOneStoppedBetweenIterations) {
    const std::vector<tJobLine> lines = {{"A", 120, 50, 30, 30, 8}, {"B", 30, 80, 60, 50, 20},
                                         {"C", 12, 120, 80, 60, 35}};
    auto run = [&](bool cutSecond) {
        tSol sol{0, nullptr, nullptr};
        std::unique_ptr<TFinalLoad> final = PrepareSearchJob(sol, 590, 235, 239, lines, 999999000, 100);
        int32_t builds = 0;
        sol.construct = [&](tZoneLoad& load, int32_t value) {
            ++builds;
            load.stepHook = nullptr;
            if (builds == 2 && cutSecond) {
                load.stepHook = [&](tBuildStep step) {
                    if (step == tBuildStep::copy) sol.progress->quitting = true;
                };
            }
            load.Build(value);
            load.stepHook = nullptr;
            if (builds == 1 && !cutSecond) sol.progress->quitting = true;
        };
        sol.Search();
        return std::make_pair(builds, Keys(*final));
    };
    const auto [cutBuilds, cutKeys] = run(true);
    const auto [oneBuild, oneKeys] = run(false);
    EXPECT_EQ(cutBuilds, 2);
    EXPECT_EQ(oneBuild, 1);
    ASSERT_FALSE(oneKeys.empty());
    EXPECT_EQ(cutKeys, oneKeys);
}

// A stop seen by the package set-up of a zone ends the search before any construction: a partial
// package list is never built from.
TEST(BuildStop, AStopBeforeTheZoneSetUpBuildsNothing) {
    const std::vector<tJobLine> lines = {{"A", 120, 50, 30, 30, 8}, {"B", 30, 80, 60, 50, 20}};
    tSol sol{0, nullptr, nullptr};
    std::unique_ptr<TFinalLoad> final = PrepareSearchJob(sol, 590, 235, 239, lines, 999999000, 100);
    int32_t builds = 0;
    sol.construct = [&](tZoneLoad& load, int32_t value) {
        ++builds;
        load.Build(value);
    };
    sol.progress->quitting = true;
    sol.Search();
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(final->numUnits, 0);
    EXPECT_EQ(final->blocks.Count(), 0);
}

// The deadline ends a construction as a quit does: the hook moves it to the present at a counted
// step, so the case is decided by counts, not by how fast the machine runs.
TEST(BuildStop, ADeadlineAfterAPlacementEndsTheLoopWithWhatWasPlacedSoFar) {
    drive::tFillJob whole;
    whole.load->Build(-1);
    const std::vector<tBlockKey> all = Keys(*whole.load);
    for (const int32_t n : {1, 5}) {
        drive::tFillJob job;
        tBuildLoad& load = *job.load;
        int32_t placements = 0;
        load.stepHook = [&](tBuildStep step) {
            if (step == tBuildStep::place && ++placements == n) load.SetDeadline(TStopPoll::NowMs());
        };
        load.Build(-1);
        EXPECT_EQ(placements, n) << n;
        EXPECT_TRUE(load.TimedOut()) << n;
        EXPECT_FALSE(load.stoppedInSetUp) << n;
        const std::vector<tBlockKey> part = Keys(load);
        ASSERT_FALSE(part.empty()) << n;
        ASSERT_LT(part.size(), all.size()) << n;
        EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin())) << n;
    }
}

// A deadline already passed stops the package copy at its first clock reading (a few hundred
// packages in), or, with fewer packages, at the top of the first pass: nothing is placed either way.
TEST(BuildStop, APassedDeadlineStopsTheCopyAtItsFirstClockReading) {
    drive::tFillJob big;
    ASSERT_GT(big.bd.packages.size(), 2 * tBuildLoad::kClockEveryPolls);
    drive::tFillJob small({{"A", 2, 120, 50, 30, 8}});
    ASSERT_LT(small.bd.packages.size(), tBuildLoad::kClockEveryPolls);
    ASSERT_GT(small.bd.packages.size(), 0u);
    for (drive::tFillJob* job : {&big, &small}) {
        tBuildLoad& load = *job->load;
        int32_t copies = 0;
        int32_t placements = 0;
        load.stepHook = [&](tBuildStep step) { ++(step == tBuildStep::copy ? copies : placements); };
        load.deadlineMs = TStopPoll::NowMs();
        load.Build(-1);
        const bool cutInCopy = job == &big;
        EXPECT_EQ(copies, cutInCopy ? static_cast<int32_t>(tBuildLoad::kClockEveryPolls)
                                    : static_cast<int32_t>(job->bd.packages.size()));
        EXPECT_EQ(load.stoppedInSetUp, cutInCopy);
        EXPECT_TRUE(load.TimedOut());
        EXPECT_EQ(placements, 0);
        EXPECT_EQ(load.blocks.Count(), 0);
        EXPECT_TRUE(load.packages.empty());
    }
}

// The search cuts the construction that meets its deadline, judges what it placed, and stops: the
// plan is the one a quit at the same placement gives.
TEST(BuildStop, ASearchCutByItsDeadlineJudgesWhatTheConstructionPlaced) {
    const std::vector<tJobLine> lines = {{"A", 120, 50, 30, 30, 8}, {"B", 30, 80, 60, 50, 20},
                                         {"C", 12, 120, 80, 60, 35}};
    auto run = [&](bool byDeadline) {
        tSol sol{0, nullptr, nullptr};
        std::unique_ptr<TFinalLoad> final = PrepareSearchJob(sol, 590, 235, 239, lines, 999999000, 100);
        int32_t builds = 0;
        sol.construct = [&](tZoneLoad& load, int32_t value) {
            ++builds;
            EXPECT_NE(load.deadlineMs, TStopPoll::kNoDeadline);
            int32_t placed = 0;
            load.stepHook = [&](tBuildStep step) {
                if (step != tBuildStep::place || ++placed != 4) return;
                if (byDeadline) {
                    // The search's own limit is over from here on.
                    sol.container->settings.maxruntime = 0;
                    load.SetDeadline(TStopPoll::NowMs());
                } else {
                    sol.progress->quitting = true;
                }
            };
            load.Build(value);
            load.stepHook = nullptr;
        };
        sol.Search();
        return std::make_pair(builds, Keys(*final));
    };
    const auto [cutBuilds, cutKeys] = run(true);
    const auto [quitBuilds, quitKeys] = run(false);
    EXPECT_EQ(cutBuilds, 1);
    EXPECT_EQ(quitBuilds, 1);
    ASSERT_FALSE(cutKeys.empty());
    EXPECT_EQ(cutKeys, quitKeys);
}

}  // namespace
}  // namespace trv::cle::test
