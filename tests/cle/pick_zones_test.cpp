#include "cle/pick_zones.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <future>
#include <initializer_list>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "packing/box_data.hpp"
#include "packing/box_fixture.hpp"
#include "packing/container_info.hpp"
#include "packing/fixture.hpp"
#include "packing/progress.hpp"
#include "cle/zone_model.hpp"

namespace trv::cle {
namespace {

// The matcher's model with what the tests read of its enumerations.
struct PickZoneModel : test::tZoneModel {
    // Entries built from enumeration e.
    std::vector<const tPickZoneMatching*> FromEnumeration(int32_t e) const {
        std::vector<const tPickZoneMatching*> out;
        for (const auto& m : zt.zoneMatchList)
            if (m->enumindex == e) out.push_back(m.get());
        return out;
    }

    std::vector<std::vector<int32_t>> Enumerations() const {
        std::vector<std::vector<int32_t>> out;
        for (int32_t e = 0; e < zt.numCntnrEnumerations; ++e) {
            const auto& en = zt.cntnrEnumeration[static_cast<std::size_t>(e)];
            EXPECT_EQ(zt.cntnrEnumerationCount[static_cast<std::size_t>(e)], static_cast<int32_t>(en.size()));
            out.push_back(en);
        }
        return out;
    }
};

// Whether some resource of the matching takes a zone only in part.
bool SplitsAZone(const tPickZoneMatching& m) {
    for (const tResource& r : m.matching)
        if (!(r.zones == r.priorityzones)) return true;
    return false;
}

struct VolCase {
    double a, b;
    bool eq, lt, gt, le, ge;
};

// The matching's volume compares share one 5e-9 margin.
TEST(PickZoneVolumeCompare, MarginIsFiveNanoUnits) {
    const VolCase cases[] = {
        {1.0, 1.0, true, false, false, true, true},
        {1.0, 1.0 + 4e-9, true, false, false, true, true},
        {1.0, 1.0 + 6e-9, false, true, false, true, false},
        {1.0 + 6e-9, 1.0, false, false, true, false, true},
        {0.0, 1e-8, false, true, false, true, false},
    };
    for (const VolCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(zonevol::eq(c.a, c.b), c.eq);
        EXPECT_EQ(zonevol::ne(c.a, c.b), !c.eq);
        EXPECT_EQ(zonevol::lt(c.a, c.b), c.lt);
        EXPECT_EQ(zonevol::gt(c.a, c.b), c.gt);
        EXPECT_EQ(zonevol::le(c.a, c.b), c.le);
        EXPECT_EQ(zonevol::ge(c.a, c.b), c.ge);
    }
}

// ---- small operations ------------------------------------------------------------------------------

TEST(PickZoneMatcher, ZoneVolumesByMustAndMay) {
    PickZoneModel m;
    m.Box(10, 2, {1});      // must come from 1
    m.Box(5, 4, {1, 4});    // may come from 1 or 4
    m.Box(7, 0, {4});       // nothing left
    m.bd.matchedZones.Include(4);  // 4 dropped: nobody may take from it
    tPickZoneVolumeArray must{}, may{};
    m.zt.CalcZoneMinMaxVolumes(must, may);
    EXPECT_DOUBLE_EQ(must[1], 20);
    EXPECT_DOUBLE_EQ(may[1], 40);
    EXPECT_DOUBLE_EQ(must[4], 0);
    EXPECT_DOUBLE_EQ(may[4], 0);

    m.bd.boxes[1]->pickZone = 4;
    tPickZoneVolumeArray alloc{};
    m.zt.CalcZoneAllocatedVolumes(alloc);
    EXPECT_DOUBLE_EQ(alloc[1], 0);  // box 0 holds no allocated zone
    EXPECT_DOUBLE_EQ(alloc[4], 20);
}

TEST(PickZoneMatcher, LargestContainerAndUsableVolume) {
    PickZoneModel m;
    m.Container(500);
    m.Container(800, 0);
    m.Container(800 + 4e-9);  // equal within the margin: the first stays
    EXPECT_EQ(m.zt.LargestContainer(), 1);  // availability is not looked at
    m.zt.utilizationestimate = 0.75;
    m.fx.Container(0).cappedVolume = 400;
    EXPECT_DOUBLE_EQ(m.zt.UsableVolume(0), std::min(0.75 * 500, 0.9 * 400));
    EXPECT_DOUBLE_EQ(m.zt.UsableVolume(1), 0);   // none available
    EXPECT_DOUBLE_EQ(m.zt.UsableVolume(7), 0);   // no such type
    PickZoneModel none;
    EXPECT_EQ(none.zt.LargestContainer(), -1);
}

TEST(PickZoneMatcher, FitAndZoneVolumeInContainer) {
    PickZoneModel m;
    const int32_t c = m.Container(1000);
    m.Box(100, 3, {2});
    m.Box(100, 2, {2});
    m.Box(100, 1, {3}, 500);  // too long for the container
    for (auto& b : m.bd.boxes) b->pickZone = b->pickZoneList[0];
    EXPECT_TRUE(m.zt.ZoneCntnrFitComplete(2, c));
    EXPECT_FALSE(m.zt.ZoneCntnrFitComplete(3, c));
    EXPECT_TRUE(m.zt.ZoneCntnrFitComplete(9, c));  // a zone without boxes
    EXPECT_DOUBLE_EQ(m.zt.MaxZoneCntnrVolume(2, c, 1000), 500);
    EXPECT_DOUBLE_EQ(m.zt.MaxZoneCntnrVolume(2, c, 250), 250);  // the running sum passed it
    EXPECT_DOUBLE_EQ(m.zt.MaxZoneCntnrVolume(3, c, 1000), 0);

    m.bd.boxes[0]->configs[0]->weight = 2e12;  // heavier than the container carries
    EXPECT_FALSE(tZoneThing::BoxFits(*m.bd.boxes[0], m.fx.Container(c)));
}

TEST(PickZoneMatcher, ZoneExistsInListReadsTheZoneCodes) {
    PickZoneModel m;
    m.Container(1000);
    m.Box(1, 1, {3, 7});
    m.zt.MatchBoxZones();
    int32_t ix = 5;
    EXPECT_TRUE(m.zt.ZoneExistsInList(7, ix));
    EXPECT_EQ(ix, 1);
    EXPECT_FALSE(m.zt.ZoneExistsInList(4, ix));
    EXPECT_EQ(ix, -1);
}

// ---- container enumerations ------------------------------------------------------------------------

struct EnumCase {
    const char* name;
    std::vector<std::pair<double, int32_t>> types;  // usable volume, sequence
    double remaining;
    std::vector<std::vector<int32_t>> expected;
};

TEST(PickZoneMatcher, ContainerEnumerations) {
    const EnumCase cases[] = {
        // Equal volumes keep their input order; a larger type goes first.
        {"equal volumes keep input order", {{1000, 0}, {1000, 0}, {2000, 0}}, 400, {{2}, {0}, {1}}},
        // [A,B] fixes the depth at 2: B alone never starts the three-container path B,B,B.
        {"depth limit falls to the shortest", {{600, 0}, {400, 0}}, 1000, {{0, 1}, {0, 0}}},
        // After A (sequence 5) the types of sequence <= 5 come first, each pass smallest first.
        {"two passes by sequence", {{1000, 5}, {600, 1}, {600, 9}}, 1500, {{0, 1}, {0, 0}, {0, 2}}},
        {"no type covers the volume", {{10, 0}}, 2551, {}},
    };
    for (const EnumCase& c : cases) {
        SCOPED_TRACE(c.name);
        PickZoneModel m;
        for (auto [vol, seq] : c.types) m.Container(vol, 9, seq);
        m.Box(c.remaining, 1, {0});
        m.zt.EnumContainers();
        EXPECT_EQ(m.Enumerations(), c.expected);
    }
}

TEST(PickZoneMatcher, AtMostNineEnumerations) {
    PickZoneModel m;
    for (int i = 0; i < 12; ++i) m.Container(1000 - i);
    m.Box(500, 1, {0});
    m.zt.EnumContainers();
    EXPECT_EQ(m.zt.numCntnrEnumerations, tZoneThing::kMaxEnumerations);
    PickZoneModel none;  // no availability anywhere: no enumeration
    none.Container(1000, 0);
    none.Box(500, 1, {0});
    none.zt.EnumContainers();
    EXPECT_EQ(none.zt.numCntnrEnumerations, 0);
}

// ---- storing -------------------------------------------------------------------------------------------

struct StoreStep {
    int32_t e;
    double score;
    bool split;
};
struct StoreCase {
    const char* name;
    std::vector<StoreStep> steps;
    std::vector<std::pair<int32_t, double>> expected;  // after entry 0: enumeration, score
};

TEST(PickZoneMatcher, StoringRules) {
    std::vector<StoreStep> twelve;
    for (int i = 1; i <= 12; ++i) twelve.push_back({0, double(i), true});
    std::vector<std::pair<int32_t, double>> nine;
    for (int i = 1; i <= 9; ++i) nine.push_back({0, double(i)});
    const StoreCase cases[] = {
        {"at most 10 entries", twelve, nine},
        {"the sixth of an enumeration evicts its worst",
         {{1, 10, false}, {1, 20, false}, {1, 30, false}, {1, 40, false}, {1, 50, false}, {1, 5, false}},
         {{1, 5}, {1, 10}, {1, 20}, {1, 30}, {1, 40}}},
        {"whole-zone matchings append up to 5 per enumeration",
         {{2, 1, false}, {2, 2, false}, {2, 3, false}, {2, 4, false}, {2, 5, false}, {2, 6, false}},
         {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}},
        {"split matchings append past 5",
         {{2, 1, true}, {2, 2, true}, {2, 3, true}, {2, 4, true}, {2, 5, true}, {2, 6, true}},
         {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}}},
        {"an equal score goes after", {{3, 10, false}, {4, 10, false}, {5, 5, false}, {6, 10, true}},
         {{5, 5}, {3, 10}, {4, 10}, {6, 10}}},
        {"an insertion into a full list leaves nine",
         {{0, 1, true}, {1, 2, true}, {2, 3, true}, {3, 4, true}, {4, 5, true}, {5, 6, true}, {6, 7, true},
          {7, 8, true}, {8, 9, true}, {8, 0.5, true}},
         {{8, 0.5}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        PickZoneModel m;
        m.Container(1000);
        m.Box(10, 1, {0});
        m.zt.CreateLargestFirstMatching();
        for (const StoreStep& s : c.steps) {
            auto zm = std::make_unique<tPickZoneMatching>();
            zm->enumindex = s.e;
            zm->matchingscore = s.score;
            m.zt.StoreMatching(std::move(zm), s.e, s.split);
        }
        ASSERT_EQ(m.zt.zoneMatchList.size(), c.expected.size() + 1);
        EXPECT_EQ(m.zt.zoneMatchList[0]->enumindex, -1);
        std::vector<int32_t> perEnum(10, 0);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const auto& got = *m.zt.zoneMatchList[i + 1];
            EXPECT_EQ(got.enumindex, c.expected[i].first) << "entry " << i + 1;
            EXPECT_EQ(got.matchingscore, c.expected[i].second) << "entry " << i + 1;
            ++perEnum[static_cast<std::size_t>(got.enumindex)];
        }
        for (int32_t e = 0; e < 9; ++e)
            EXPECT_EQ(m.zt.cntnrEnumerationNumMatchings[static_cast<std::size_t>(e)], perEnum[static_cast<std::size_t>(e)]);
    }
}

// ---- the matching as a whole ----------------------------------------------------------------------------

TEST(PickZoneMatcher, MatchingEdgeCases) {
    {
        SCOPED_TRACE("a zone larger than every free volume gives only split matchings");
        PickZoneModel m;
        m.Container(1000);
        m.Box(100, 15, {0});
        m.Box(100, 3, {1});
        m.zt.MatchBoxZones();
        ASSERT_GT(m.zt.zoneMatchList.size(), 1u);
        for (std::size_t i = 1; i < m.zt.zoneMatchList.size(); ++i) EXPECT_TRUE(SplitsAZone(*m.zt.zoneMatchList[i]));
    }
    {
        SCOPED_TRACE("no multi-zone box type: one evaluation, every box keeps its zone");
        PickZoneModel m;
        m.Container(1000);
        m.Box(100, 4, {0});
        m.Box(100, 4, {5});
        m.zt.MatchBoxZones();
        EXPECT_EQ(m.zt.stats.evaluations, 1);
        for (std::size_t k = 0; k < m.zt.zoneMatchList.size(); ++k) {
            m.zt.PrepareMatchingInfo(static_cast<int32_t>(k));
            EXPECT_EQ(m.bd.boxes[0]->pickZone, 0);
            EXPECT_EQ(m.bd.boxes[1]->pickZone, 5);
        }
    }
    {
        SCOPED_TRACE("entry 0 is the largest-first matching");
        PickZoneModel m;
        m.Container(400);
        m.Container(1000);
        m.Box(100, 25, {0, 1});
        m.Box(100, 5, {1});
        m.zt.MatchBoxZones();
        const tPickZoneMatching& lf = *m.zt.zoneMatchList[0];
        EXPECT_EQ(lf.enumindex, -1);
        EXPECT_EQ(lf.selectedZone[0], 1);  // zone 1 must take the single-zone box
        m.zt.PrepareMatchingInfo(0);
        EXPECT_EQ(m.zt.resources.score, 9999999.0);
        ASSERT_EQ(m.zt.resources.count, 3);  // 3000 in containers of 1000
        for (const tResource& r : m.zt.resources.source) {
            EXPECT_EQ(r.cntnrix, 1);
            EXPECT_EQ(r.zones, m.bd.pickZones);
            EXPECT_TRUE(r.priorityzones.IsEmpty());
        }
        EXPECT_EQ(m.bd.boxes[0]->sequence, 1);
        EXPECT_THROW(m.zt.PrepareMatchingInfo(static_cast<int32_t>(m.zt.zoneMatchList.size())), std::out_of_range);
    }
    {
        SCOPED_TRACE("a zone that fits no container is dropped at 25 x its volume");
        PickZoneModel m;
        m.Container(1000);
        m.Box(100, 15, {0});
        m.Box(500, 1, {1}, 500);
        for (auto& b : m.bd.boxes) b->pickZone = b->pickZoneList[0];
        m.zt.EnumContainers();
        ASSERT_EQ(m.Enumerations(), (std::vector<std::vector<int32_t>>{{0, 0}}));
        std::unique_ptr<tPickZoneMatching> zm;
        ASSERT_TRUE(m.zt.SplitMatchingFound(0, zm));
        // Zone 0 split (500 left + 100), its rest whole into the second container; zone 1 tried
        // in the second container (nothing of it fits: 500 + 100), then dropped (25 x 500); free
        // 0 and 500, the largest 500.
        EXPECT_DOUBLE_EQ(zm->matchingscore, 600 + 600 + 25 * 500 + 500 + 500);
    }
    {
        SCOPED_TRACE("two identical containers with equal room give one branch");
        PickZoneModel m;
        m.Container(1000);
        m.Box(900, 1, {0});
        m.Box(900, 1, {1});
        for (auto& b : m.bd.boxes) b->pickZone = b->pickZoneList[0];
        m.zt.EnumContainers();
        m.zt.CreateLargestFirstMatching();
        m.zt.NoSplitMatchingFound(0);
        EXPECT_EQ(m.FromEnumeration(0).size(), 1u);
        EXPECT_EQ(m.zt.stats.assignSteps, 2);
    }
    {
        SCOPED_TRACE("a multi-zone box outside the top 5 joins the first zone holding volume");
        PickZoneModel m;
        m.Container(100000);
        m.Box(10, 5, {0});
        m.Box(10, 5, {2});
        for (int i = 0; i < 5; ++i) m.Box(100, 10 + i, {0, 2});
        tBoxInfo& small = m.Box(1, 1, {1, 2});
        m.zt.MatchBoxZones();
        EXPECT_EQ(m.zt.stats.evaluations, 32);  // 2^5 combinations of the top 5
        ASSERT_GT(m.zt.zoneMatchList.size(), 1u);
        for (std::size_t i = 1; i < m.zt.zoneMatchList.size(); ++i)
            EXPECT_EQ(m.zt.zoneMatchList[i]->selectedZone[static_cast<std::size_t>(small.index)], 2);
        EXPECT_LE(m.zt.zoneMatchList.size(), 10u);
    }
}

// Zones are the codes the preprocessing keeps, not 0 .. count - 1; a code equal to the zone
// count is a zone like any other.
TEST(PickZoneMatcher, ZoneCodesAboveTheZoneCount) {
    for (auto codes : {std::pair{3, 7}, std::pair{0, 2}}) {
        SCOPED_TRACE(testing::Message() << codes.first << "," << codes.second);
        PickZoneModel m;
        m.Container(1000);
        m.Box(100, 6, {codes.first});
        m.Box(100, 6, {codes.second});
        ASSERT_EQ(m.bd.numPickZones, 2);
        m.zt.MatchBoxZones();
        ASSERT_GT(m.zt.zoneMatchList.size(), 1u);
        m.zt.PrepareMatchingInfo(1);
        EXPECT_EQ(m.bd.boxes[0]->pickZone, codes.first);
        EXPECT_EQ(m.bd.boxes[1]->pickZone, codes.second);
        EXPECT_TRUE(m.zt.BoxZoneAllocated(*m.bd.boxes[1]));
        TByteSet all;
        for (const tResource& r : m.zt.resources.source) all = all | r.priorityzones;
        EXPECT_TRUE(all.Contains(codes.first));
        EXPECT_TRUE(all.Contains(codes.second));
        m.zt.DeallocateBoxZone(*m.bd.boxes[1]);
        EXPECT_FALSE(m.zt.BoxZoneAllocated(*m.bd.boxes[1]));
    }
}

TEST(PickZoneMatcher, LargestFirstWithoutVolumeCapTakesOneContainer) {
    PickZoneModel m;
    m.Container(1000);
    m.fx.Container(0).cappedVolume = 0;
    m.Box(100, 30, {0});
    m.zt.CreateLargestFirstMatching();
    ASSERT_EQ(m.zt.zoneMatchList.size(), 1u);
    EXPECT_EQ(m.zt.zoneMatchList[0]->numMatchings, 1);
}

// Total is kept by subtraction: with volumes near 1e9 it ends a rounding residue above the
// margin after every zone is placed.
TEST(PickZoneMatcher, SplitAssignmentEndsOnARoundingResidue) {
    PickZoneModel m;
    m.Container(1e10);
    m.Box(304055220.592, 1, {0});
    m.Box(496348069.674, 1, {1});
    m.Box(459592851.831, 1, {2});
    for (auto& b : m.bd.boxes) b->pickZone = b->pickZoneList[0];
    m.zt.EnumContainers();
    ASSERT_GE(m.zt.numCntnrEnumerations, 1);
    std::unique_ptr<tPickZoneMatching> zm;
    EXPECT_FALSE(m.zt.SplitMatchingFound(0, zm));  // every zone placed whole
}

// 30 zones of nearly equal volume over containers of many sizes: the whole-zone search runs far
// longer than a test may take, so it only ends in time when the interrupt is seen.
TEST(PickZoneMatcher, InterruptEndsALargeMatching) {
    PickZoneModel m;
    TProgress progress(nullptr);
    m.zt.progress = &progress;
    for (int i = 0; i < 6; ++i) m.Container(4000 + 300 * i);
    for (int z = 0; z < 30; ++z) m.Box(97 + z, 10, {z});
    for (int i = 0; i < 5; ++i) m.Box(50 + i, 4, {i, i + 10, i + 20});
    auto run = std::async(std::launch::async, [&] { m.zt.MatchBoxZones(); });
    progress.quitting = true;
    // A bound against a hang only: that the interrupt was seen is what the flag below says; a loaded
    // machine may start the thread late.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    run.get();
    EXPECT_TRUE(m.zt.stats.interrupted);
    ASSERT_FALSE(m.zt.zoneMatchList.empty());
    EXPECT_EQ(m.zt.zoneMatchList[0]->enumindex, -1);
}

// A whole-zone search that reaches its step limit ends alone: the split assignment and the next
// enumeration still run, and the limit is logged once.
TEST(PickZoneMatcher, StepLimitEndsOneWholeZoneSearch) {
    auto previous = SetBufferedLoggerForTest(std::make_shared<TBufferedLogger>());
    PickZoneModel m;
    m.zt.assignStepLimit = 200;
    for (int i = 0; i < 6; ++i) m.Container(4000 + 300 * i);
    for (int z = 0; z < 30; ++z) m.Box(97 + z, 10, {z});
    m.zt.MatchBoxZones();
    std::vector<std::string> lines;
    while (auto msg = GetBufferedLogger()->Dequeue()) lines.push_back(msg->msg);
    SetBufferedLoggerForTest(previous);
    EXPECT_TRUE(m.zt.stats.stepLimitReached);
    EXPECT_FALSE(m.zt.stats.interrupted);
    ASSERT_GT(m.zt.numCntnrEnumerations, 1);
    EXPECT_LE(m.zt.stats.assignSteps, m.zt.numCntnrEnumerations * (m.zt.assignStepLimit + 1));
    EXPECT_GT(m.zt.stats.assignSteps, m.zt.assignStepLimit + 1);  // the next enumeration searched too
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& s) { return s.find("whole-zone search") != std::string::npos; }),
              1);
    EXPECT_GT(m.zt.zoneMatchList.size(), 1u);
}

}  // namespace
}  // namespace trv::cle
