// Bounds of the whole pick-zone matching: a step budget that ends it the same way on every run,
// the run's time limit once the matcher runs for a thread, and branches skipped only where
// nothing they hold could be kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cle/pick_zones.hpp"
#include "foundation/buffered_logger.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/box_fixture.hpp"
#include "packing/container_info.hpp"
#include "packing/fixture.hpp"
#include "packing/progress.hpp"
#include "cle/zone_model.hpp"

namespace trv::cle {
namespace {

// zones zones of two single-zone box types each, multi box types taken from three zones each,
// and containers of the given volumes; volumes are set directly and a container takes exactly
// its volume (utilisation estimate 1).
struct ZoneJob : test::tZoneModel {
    ZoneJob(int zones, int multi, const std::vector<double>& containers, uint32_t seed) {
        for (double vol : containers) Container(vol);
        std::mt19937 rnd(seed);
        auto range = [&](uint32_t lo, uint32_t hi) { return static_cast<int32_t>(lo + rnd() % (hi - lo + 1)); };
        for (int z = 0; z < zones; ++z)
            for (int i = 0; i < 2; ++i) Box(range(20, 120), range(5, 30), {z});
        for (int i = 0; i < multi; ++i) {
            const int first = range(0, static_cast<uint32_t>(zones - 1));
            Box(range(10, 40), range(5, 20), {first, (first + zones / 3 + 1) % zones, (first + 2 * (zones / 3 + 1)) % zones});
        }
    }
};

// Everything of the list a run of the matchings reads.
std::string Describe(const tZoneThing& zt) {
    std::string out;
    for (const auto& m : zt.zoneMatchList) {
        out += std::to_string(m->enumindex) + ":" + std::to_string(m->matchingscore) + " zones";
        for (int32_t z : m->selectedZone) out += " " + std::to_string(z);
        for (const tResource& r : m->matching) {
            out += " | " + std::to_string(r.cntnrix);
            for (int z = 0; z < kMaxPickZones; ++z) {
                if (r.zones.Contains(z)) out += " " + std::to_string(z);
                if (r.priorityzones.Contains(z)) out += "*";
            }
        }
        out += "\n";
    }
    return out;
}

std::vector<std::string> DrainLog() {
    std::vector<std::string> lines;
    while (auto msg = GetBufferedLogger()->Dequeue()) lines.push_back(msg->msg);
    return lines;
}

// Twenty zones and five multi-zone box types give 243 allocations of up to four enumerations each;
// every whole-zone search of them is far longer than its own limit. The budget ends the matching
// on a step count: the same matchings on every run, the first of them the largest-first one.
TEST(PickZoneMatchingBound, BudgetEndsATwentyZoneMatchingTheSameWayEveryRun) {
    auto previous = SetBufferedLoggerForTest(std::make_shared<TBufferedLogger>());
    std::string first;
    tZoneMatchStats firstStats;
    for (int run = 0; run < 2; ++run) {
        ZoneJob job(20, 5, {3000, 4500, 7000}, 11);
        // Bound by iterations: the run's clock is read but never decides.
        TProgress progress(nullptr);
        job.fx.options.maxoverallruntime = 999999000;
        job.fx.options.StartTimer();
        job.zt.progress = &progress;
        job.zt.assignStepLimit = 2000;
        job.zt.matchStepBudget = 12000;
        job.zt.MatchBoxZones();
        const auto lines = DrainLog();
        const tZoneMatchStats& st = job.zt.stats;
        EXPECT_TRUE(st.budgetReached);
        EXPECT_TRUE(st.stepLimitReached);
        EXPECT_FALSE(st.timeLimitReached);
        EXPECT_FALSE(st.interrupted);
        EXPECT_LE(st.steps, job.zt.matchStepBudget + 1);
        EXPECT_LT(st.evaluations, 243);
        EXPECT_GT(st.evaluations, 1);  // the search limit ended single searches before the budget ran out
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& s) { return s.find("matchings found so far are kept") != std::string::npos; }),
                  1);
        ASSERT_GT(job.zt.zoneMatchList.size(), 1u);
        EXPECT_EQ(job.zt.zoneMatchList[0]->enumindex, -1);
        if (run == 0) {
            first = Describe(job.zt);
            firstStats = st;
        } else {
            EXPECT_EQ(Describe(job.zt), first);
            EXPECT_EQ(st.steps, firstStats.steps);
            EXPECT_EQ(st.evaluations, firstStats.evaluations);
            EXPECT_EQ(st.assignSteps, firstStats.assignSteps);
        }
    }
    SetBufferedLoggerForTest(previous);
}

// The run's time limit binds a matcher that runs for an optimizer thread (progress set); one used
// on its own is bound by steps only.
TEST(PickZoneMatchingBound, TimeLimitEndsTheMatchingOfAThread) {
    auto previous = SetBufferedLoggerForTest(std::make_shared<TBufferedLogger>());
    struct Case {
        bool forThread;
        bool stopped;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.forThread ? "for a thread" : "on its own");
        ZoneJob job(5, 2, {3000, 4500}, 3);
        TProgress progress(nullptr);
        job.fx.options.maxoverallruntime = 0;
        job.fx.options.starttick = TXMLOptInfo::TickCountMs() - 1000;  // the limit passed a second ago
        if (c.forThread) job.zt.progress = &progress;
        job.zt.MatchBoxZones();
        EXPECT_EQ(job.zt.stats.timeLimitReached, c.stopped);
        EXPECT_EQ(job.zt.stats.evaluations == 0, c.stopped);
        ASSERT_FALSE(job.zt.zoneMatchList.empty());
        EXPECT_EQ(job.zt.zoneMatchList[0]->enumindex, -1);
        if (c.stopped) {
            EXPECT_EQ(job.zt.zoneMatchList.size(), 1u);
        }
    }
    DrainLog();
    SetBufferedLoggerForTest(previous);
}

// Skipping branches keeps exactly the matchings of the full search, for loose and for tight
// containers (whole-zone assignments found everywhere, or hardly anywhere), and small matchings
// stay far inside the budget.
TEST(PickZoneMatchingBound, SkippedBranchesKeepTheMatchingsOfTheFullSearch) {
    struct Case {
        const char* name;
        int zones, multi;
        std::vector<double> containers;
    };
    const Case cases[] = {
        {"five zones, three sizes", 5, 2, {6000, 9000, 14000}},
        {"seven zones, tight sizes", 7, 3, {5000, 6100, 7300}},
        {"eight zones, one size", 8, 2, {8000}},
        {"eight zones, many sizes", 8, 3, {3500, 5200, 7700, 9900, 15000}},
    };
    int64_t stepsFull = 0, stepsPruned = 0;
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            ZoneJob full(c.zones, c.multi, c.containers, seed);
            full.zt.pruneAssignments = false;
            full.zt.MatchBoxZones();
            ZoneJob pruned(c.zones, c.multi, c.containers, seed);
            pruned.zt.MatchBoxZones();
            ASSERT_FALSE(full.zt.stats.stepLimitReached);
            EXPECT_FALSE(pruned.zt.stats.budgetReached);
            EXPECT_EQ(Describe(pruned.zt), Describe(full.zt));
            EXPECT_LE(pruned.zt.stats.assignSteps, full.zt.stats.assignSteps);
            stepsFull += full.zt.stats.assignSteps;
            stepsPruned += pruned.zt.stats.assignSteps;
        }
    }
    EXPECT_LT(stepsPruned, stepsFull);
}

}  // namespace
}  // namespace trv::cle
