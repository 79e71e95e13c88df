// The deadline the per-container search hands to its package set-up and constructions: the
// earliest of the zone's slice, the search's own limit and the run limit. Every case is decided by
// clock readings the test makes itself or by deadlines already passed, never by how fast it runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "cle/final_load.hpp"
#include "cle/sol.hpp"
#include "cle/sol_job.hpp"
#include "cle/zone_load.hpp"
#include "foundation/stop_poll.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {
namespace {

using test::tJobLine;

std::vector<tJobLine> DeadlineTypes() {
    return {{"A", 120, 50, 30, 30, 8}, {"B", 30, 80, 60, 50, 20}, {"C", 12, 120, 80, 60, 35}};
}

// n units of box type 0 in a row along the length, counted as the construction counts them.
void PlaceDeadlineRow(tZoneLoad& load, tBoxInfo& box, int32_t n) {
    const tConfigInfo& cfg = *box.configs[0];
    for (int32_t i = 0; i < n; ++i) {
        auto blk = std::make_unique<tBlockInfo>(T3DCoord{load.space.crd.lcoord + i * cfg.length, 0, 0}, cfg.length,
                                                cfg.width, cfg.height);
        test::SetUnits(*blk, box, cfg, 1, 1, 1);
        blk->zoneIndex = load.zoneIndex;
        load.blocks.Add(std::move(blk));
        load.numUnits += 1;
        load.loadedVolume += cfg.length * cfg.width * cfg.height;
        load.effectiveVolume += box.effUnitVolume;
        load.loadedWeight += cfg.weight;
        load.zoneUnits += 1;
        load.zoneVolume += cfg.length * cfg.width * cfg.height;
        load.zoneWeight += cfg.weight;
        load.boxRemaining[static_cast<std::size_t>(box.index)] -= 1;
    }
    load.nothingPlaced = n == 0;
    load.RecomputeUsedExtents();
    load.savedLastBlock = load.savedWeightBlock = load.blocks.Count() - 1;
}

TEST(SolDeadline, TheEarliestLimitInForce) {
    const int64_t now = 10'000'000;
    struct tCase {
        const char* name;
        int64_t searchAgo, zoneAgo;  // ms before now
        uint32_t slice, limit;
        int64_t runAgo, runLimit;    // the run's clock
        int64_t want;                // ms after now
    };
    const tCase cases[] = {
        {"one zone: the search's limit", 1000, 1000, 5000, 5000, 1000, 999999000, 4000},
        {"a zone's slice ends first", 3000, 200, 1000, 5000, 3000, 999999000, 800},
        {"the search's limit ends within the zone", 4000, 500, 5000, 5000, 4000, 999999000, 1000},
        {"a zone begun after the search's limit runs on its slice", 6000, 500, 5000, 5000, 6000, 999999000, 4500},
        {"the run limit ends first", 1000, 1000, 5000, 5000, 10000, 10500, 501},
        {"the run limit ended within the zone", 1000, 1000, 5000, 5000, 10000, 9500, -499},
        {"a run limit over before the zone began does not count", 1000, 1000, 5000, 5000, 10000, 8000, 4000},
        {"a run whose clock never started has no run limit", 1000, 1000, 5000, 5000, -999999, 999999000, 4000},
        {"the search's limit over, its zone's slice too", 9000, 6000, 5000, 2000, 9000, 999999000, -1000},
    };
    for (const tCase& c : cases) {
        TXMLOptInfo run;
        run.starttick = now - c.runAgo;
        run.maxoverallruntime = c.runLimit;
        const int64_t got = tSol::WorkDeadline(now, static_cast<uint32_t>(now - c.searchAgo),
                                               static_cast<uint32_t>(now - c.zoneAgo), c.slice, c.limit, run);
        EXPECT_EQ(got - now, c.want) << c.name;
    }
    // Nothing left when the zone began (a limit of 0): only the run limit, and when that was over
    // too, no deadline: the zone's one iteration runs whole.
    TXMLOptInfo started;
    started.starttick = now - 2000;
    started.maxoverallruntime = 5000;
    const auto ago = static_cast<uint32_t>(now - 1000);
    EXPECT_EQ(tSol::WorkDeadline(now, ago, ago, 0, 0, started) - now, 3001);
    started.maxoverallruntime = 500;
    EXPECT_EQ(tSol::WorkDeadline(now, ago, ago, 0, 0, started), TStopPoll::kNoDeadline);
    // A run limit of 0 and the zone begun in the run's first millisecond: nothing is left there
    // either (the whole iteration ran only when the clock had moved on by then).
    TXMLOptInfo noTime;
    noTime.starttick = now;
    noTime.maxoverallruntime = 0;
    const auto at = static_cast<uint32_t>(now);
    EXPECT_EQ(tSol::WorkDeadline(now, at, at, 0, 0, noTime), TStopPoll::kNoDeadline);
    EXPECT_EQ(tSol::WorkDeadline(now, at, at, 5000, 5000, noTime) - now, 5000);
    // The 32-bit ticks wrap between the search's start and now.
    const int64_t later = (int64_t{1} << 32) + 100;
    TXMLOptInfo run;
    run.starttick = later - 1000;
    const auto ago1000 = static_cast<uint32_t>(later - 1000);
    EXPECT_EQ(tSol::WorkDeadline(later, ago1000, ago1000, 5000, 5000, run) - later, 4000);
}

// A search of one zone with a time limit gives its construction the search's start plus the limit.
TEST(SolDeadline, TheSearchHandsItsLimitToTheConstruction) {
    tSol sol{0, nullptr, nullptr};
    const int32_t limit = 600000;
    std::unique_ptr<TFinalLoad> final = test::PrepareSearchJob(sol, 590, 235, 239, DeadlineTypes(), limit, 3);
    std::vector<int64_t> seen;
    sol.construct = [&](tZoneLoad& load, int32_t) { seen.push_back(load.deadlineMs); };
    const int64_t before = TStopPoll::NowMs();
    sol.Search();
    const int64_t after = TStopPoll::NowMs();
    ASSERT_FALSE(seen.empty());
    for (const int64_t d : seen) {
        EXPECT_GE(d, before + limit);
        EXPECT_LE(d, after + limit);
    }
    EXPECT_EQ(seen.front(), seen.back());  // one start, one limit
}

// A zone after the first that a stop cuts before its first candidate (here in the package copy of
// its first construction) leaves the fill of the earlier zones in the plan: the zone's head had
// emptied the best load.
TEST(SolDeadline, AZoneCutBeforeItsFirstCandidateKeepsTheEarlierZones) {
    tSol sol{0, nullptr, nullptr};
    std::unique_ptr<TFinalLoad> final = test::PrepareSearchJob(sol, 590, 235, 239, DeadlineTypes(), 999999000, 3);
    TContainerInfo& k = *sol.container;
    k.zones.clear();
    for (const double at : {0.0, 295.0}) {
        k.zones.emplace_back(T3DCoord{at, 0, 0}, 295, k.width, k.height);
        k.zones.back().matching.Include(0);
    }
    tBoxInfo& box = *sol.bData->boxes[0];
    int32_t zoneOneBuilds = 0;
    sol.construct = [&](tZoneLoad& load, int32_t) {
        if (sol.zoneIndex == 0) {
            PlaceDeadlineRow(load, box, 2);
            return;
        }
        ++zoneOneBuilds;
        load.stoppedInSetUp = true;  // as Build leaves a load whose copy was cut
    };
    sol.Search();
    EXPECT_EQ(zoneOneBuilds, 1);
    ASSERT_EQ(final->numUnits, 2);
    for (int32_t i = 0; i < final->blocks.Count(); ++i) EXPECT_EQ(final->blocks[i]->zoneIndex, 0);
}

}  // namespace
}  // namespace trv::cle
