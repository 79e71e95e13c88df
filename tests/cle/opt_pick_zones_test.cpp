#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <memory>
#include <vector>

#include "cle/block_info.hpp"
#include "cle/final_load.hpp"
#include "cle/opt.hpp"
#include "cle/pick_zones.hpp"
#include "cle/sol.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/box_fixture.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/fixture.hpp"
#include "packing/progress.hpp"
#include "opt_stage.hpp"

namespace trv::cle {
namespace {

// A box type's pick zones, as the box preprocessing collects them.
void GiveZones(tBData& bd, tBoxInfo& b, const std::vector<int>& zones) {
    for (int z : zones) {
        b.extraCodes.Include(z);
        b.pickZoneList[static_cast<std::size_t>(b.pickZoneCount++)] = static_cast<uint8_t>(z);
        if (!bd.pickZones.Contains(z)) {
            bd.pickZones.Include(z);
            ++bd.numPickZones;
        }
    }
}

// An optimizer thread that is never started; its model is filled directly. Containers are
// 100 x 100 x 100 with volume and cap set as given, boxes 1 x 1 x 1 with the volume given.
struct ZoneOpt {
    TOpt opt{nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, 0};

    ZoneOpt() { opt.GapData().gap = 0.1; }

    int32_t Container(double vol, int32_t avail = 9) {
        TCData& cd = opt.Containers();
        const auto cix = static_cast<int32_t>(cd.containers.size());
        cd.containers.emplace_back(opt.Options());
        TContainerInfo& c = cd.containers.back();
        c.PutContainer(cix, fixture::MakeContainer(100, 100, 100));
        c.usableVolume = c.cappedVolume = vol;
        c.availability = c.inputAvailability = c.availableCount = avail;
        c.weightCapacity = 1e12;
        return cix;
    }

    tBoxInfo& Box(double unitVol, int32_t qty, const std::vector<int>& zones) {
        tBData& bd = opt.Boxes();
        bd.boxes.push_back(boxfix::MakeBox(1, 1, 1));
        tBoxInfo& b = *bd.boxes.back();
        boxfix::AddConfig(b, 1, 1, 1).volume = unitVol;
        b.index = static_cast<int32_t>(bd.boxes.size() - 1);
        b.quantity = b.roundQuantity = b.remaining = qty;
        GiveZones(bd, b, zones);
        bd.ResetActiveBoxes();
        return b;
    }

    // A loaded container of type c with the effective volume given.
    std::unique_ptr<TFinalLoad> Load(int32_t c, double effective) {
        auto l = std::make_unique<TFinalLoad>(&opt.Boxes(), false, &opt.Containers().containers[static_cast<std::size_t>(c)],
                                              &opt.Options(), &opt.GapData(), &opt.Containers());
        l->effectiveVolume = effective;
        return l;
    }

    void Resources(std::initializer_list<int32_t> types, double score) {
        tAvailableResources& r = opt.zones->resources;
        r.source.clear();
        for (int32_t c : types) r.source.push_back(tResource{c, TByteSet{}, TByteSet{}});
        r.count = static_cast<int32_t>(r.source.size());
        r.score = score;
    }
};

TEST(PickZoneRuns, DropUnneededZones) {
    ZoneOpt m;
    m.Container(1000);
    m.Box(10, 5, {2});
    m.Box(10, 5, {3});
    tBoxInfo& multi = m.Box(10, 5, {1, 2, 3});  // zone 1 only through a box with other zones
    m.opt.Boxes().matchedZones.Include(7);      // left from before: emptied first
    m.opt.DropUnneededZones();
    const tBData& bd = m.opt.Boxes();
    EXPECT_TRUE(bd.matchedZones.Contains(1));
    EXPECT_FALSE(bd.matchedZones.Contains(7));
    EXPECT_FALSE(bd.matchedZones.Contains(2));
    EXPECT_FALSE(bd.pickZones.Contains(1));
    EXPECT_TRUE(bd.pickZones.Contains(2));
    EXPECT_FALSE(multi.extraCodes.Contains(1));
    ASSERT_EQ(multi.pickZoneCount, 2);
    EXPECT_EQ(multi.pickZoneList[0], 3);  // the last entry took the dropped zone's place
    EXPECT_EQ(multi.pickZoneList[1], 2);
    EXPECT_EQ(m.opt.zones->progress, &m.opt.Progress());
}

TEST(PickZoneRuns, PrepassWithoutAZoneThatFillsTheLargestContainer) {
    ZoneOpt m;
    m.Container(500);
    m.Container(1000);
    m.Box(10, 60, {0});
    m.Box(10, 60, {1});  // 1200 in all, but no zone reaches 1000
    int searches = 0;
    m.opt.SetSearchForTest([&](TOpt&, TFinalLoad&) { ++searches; });
    m.opt.SingleZonePrepass();
    EXPECT_EQ(searches, 0);
    EXPECT_TRUE(m.opt.resultLoads.IsEmpty());
    ASSERT_EQ(m.opt.zones->resources.count, 1);
    EXPECT_EQ(m.opt.zones->resources.source[0].cntnrix, 1);
    m.opt.EstimateUtilization();
    EXPECT_DOUBLE_EQ(m.opt.zones->utilizationestimate, 0.75);
}

TEST(PickZoneRuns, MatchingMayBeBetter) {
    ZoneOpt m;
    const int32_t small = m.Container(500);
    const int32_t large = m.Container(1000);
    m.opt.bestLoads.Add(m.Load(large, 700));
    m.opt.bestLoads.Add(m.Load(small, 300));
    m.Resources({large, large, small}, 10);
    EXPECT_FALSE(m.opt.MatchingMayBeBetter());  // more resources than best loads
    m.Resources({large, large}, 10);
    EXPECT_FALSE(m.opt.MatchingMayBeBetter());  // 2000 of containers against 1500
    m.Resources({large, small}, 10);
    EXPECT_TRUE(m.opt.MatchingMayBeBetter());   // 1500 against 1500: within half the gap
    m.Resources({small, small}, 10);
    EXPECT_TRUE(m.opt.MatchingMayBeBetter());
}

struct RunCase {
    const char* name;
    std::vector<std::pair<int32_t, double>> current, best;  // container type, effective volume
    double bestScore, score;
    bool better;
};

TEST(PickZoneRuns, MatchingRunIsBetter) {
    // Types: 0 holds 500, 1 holds 1000; the gap is 0.1.
    const RunCase cases[] = {
        {"fewer containers", {{1, 100}}, {{1, 900}, {0, 10}}, 0, 0, true},
        {"more containers", {{1, 900}, {0, 10}}, {{1, 100}}, 0, 0, false},
        {"more effective volume", {{1, 900.1}}, {{1, 900}}, 0, 0, true},
        {"less effective volume", {{0, 899.9}}, {{1, 900}}, 0, 0, false},
        {"same volume in a smaller container", {{0, 450}}, {{1, 450.04}}, 0, 0, true},
        {"same volume in a larger container", {{1, 450}}, {{0, 450}}, 9, 1, false},
        {"a tie: lower score by more than 1e-5", {{1, 450}}, {{1, 450}}, 5, 5 - 2e-5, true},
        {"a tie: lower score within 1e-5", {{1, 450}}, {{1, 450}}, 5, 5 - 5e-6, false},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneOpt m;
        m.Container(500);
        m.Container(1000);
        for (auto [t, e] : c.current) m.opt.currentLoads.Add(m.Load(t, e));
        for (auto [t, e] : c.best) m.opt.bestLoads.Add(m.Load(t, e));
        m.opt.bestMatchingScore = c.bestScore;
        m.Resources({1}, c.score);
        EXPECT_EQ(m.opt.MatchingRunIsBetter(), c.better);
    }
}

}  // namespace
}  // namespace trv::cle

namespace trv::cle {
namespace {

using namespace std::chrono_literals;

const stage::tTruck kBig{590, 235, 239, 5};    // room for 736 cartons
const stage::tTruck kSmall{300, 235, 239, 5};  // room for 374 cartons

// The search stand-in of the pick-zone stages: fills the container up to its volume cap with the
// units the active zone set admits, box type by box type, as the real search's package generation
// would admit them. Records the active zone set of every search.
struct PickZoneSearch {
    struct tSearch {
        bool prepass;
        int32_t run;      // runs of the thread so far, this one included
        double score;     // score of the matching in force
        TByteSet active;  // the box data's active zone set
        int32_t containerIndex;
        int32_t units;
    };
    std::vector<tSearch> searches;
    int32_t runs = 0;
    TByteSet loadsNothing;  // zones whose containers stay empty

    void operator()(TOpt& t, TFinalLoad& load) {
        const tBData& bd = *load.boxData;
        if (t.sol->lcIndex == 0 && t.loop.pass == 1 && t.loop.tries == 1) ++runs;
        load.Prepare();
        int32_t units = 0;
        const bool skip = SetsIntersect(loadsNothing, bd.zoneFilter);
        double room = t.sol->container->cappedVolume;
        int32_t left = 0;
        for (const auto& b : bd.boxes) left += b->remaining;
        for (const auto& bp : bd.boxes) {
            tBoxInfo& b = *bp;
            if (skip || b.remaining <= 0 || b.configs.empty()) continue;
            if (!bd.zoneFilter.IsEmpty() && (b.pickZone < 0 || !bd.zoneFilter.Contains(b.pickZone))) continue;
            const tConfigInfo& cfg = *b.configs.front();
            const double unit = cfg.length * cfg.width * cfg.height;
            const int32_t n = std::min(b.remaining, static_cast<int32_t>(room / unit));
            if (n <= 0) continue;
            auto blk = std::make_unique<tBlockInfo>(T3DCoord{load.usedLength, 0, 0}, n * cfg.length, cfg.width, cfg.height);
            blk->box = &b;
            blk->config = b.configs.front().get();
            blk->numdeep = n;
            blk->numwide = blk->numhigh = 1;
            blk->weight = cfg.weight * n;
            room -= n * unit;
            units += n;
            load.loadedWeight += blk->weight;
            load.loadedVolume += blk->DimsVolume();
            load.usedLength += blk->length;
            load.usedWidth = std::max(load.usedWidth, blk->width);
            load.usedHeight = std::max(load.usedHeight, blk->height);
            load.blocks.Add(std::move(blk));
        }
        load.numUnits = units;
        load.effectiveVolume = load.loadedVolume;
        load.allIn = units > 0 && units == left;
        searches.push_back({t.prepassRunning, runs, t.zones->resources.score, bd.zoneFilter, t.sol->containerIndex, units});
    }
};

TByteSet Zones(std::initializer_list<int> zones) {
    TByteSet s;
    for (int z : zones) s.Include(z);
    return s;
}

// Cartons of 50 x 30 x 30 with their pick zones, one box type each.
struct tZoneCarton {
    const char* id;
    int32_t quantity;
    std::vector<int> zones;
};

std::vector<stage::tCarton> PlainCartons(const std::vector<tZoneCarton>& cartons) {
    std::vector<stage::tCarton> plain;
    for (const tZoneCarton& c : cartons) plain.push_back({c.id, c.quantity, 50, 30, 30, 8});
    return plain;
}

// A built thread model made a rule-10 one: the cartons' zones as the box preprocessing collects them.
void GiveZones(TOpt& o, const std::vector<tZoneCarton>& cartons) {
    tBData& bd = o.Boxes();
    for (std::size_t i = 0; i < cartons.size(); ++i) GiveZones(bd, *bd.boxes[i], cartons[i].zones);
    TXMLOptInfo& opts = o.Options();
    opts.containerselectionrule = 10;
    opts.isFandrel = true;
    opts.featureset.Include(ftrFandrel);
    o.GapData().gap = 1e-8;  // as the facade sets it for a precision of 0.0001
}

void BuildZoneModel(TOpt& o, const std::string& jobId, const std::vector<stage::tTruck>& trucks,
                    const std::vector<tZoneCarton>& cartons) {
    stage::BuildModel(o, jobId, 0, 1, trucks, PlainCartons(cartons));
    GiveZones(o, cartons);
}

// One thread of a rule-10 stage run to its end (bounded: a hang fails the test, and the thread is
// asked to quit when it is destroyed).
struct ZoneStage {
    std::string jobId = stage::UniqueJobId("zones");
    TOpt o{nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, 0};
    PickZoneSearch search;

    ZoneStage(const std::vector<stage::tTruck>& trucks, const std::vector<tZoneCarton>& cartons) {
        BuildZoneModel(o, jobId, trucks, cartons);
    }
    void Run() {
        o.SetSearchForTest([this](TOpt& t, TFinalLoad& load) { search(t, load); });
        o.Start();
        ASSERT_TRUE(o.WaitFor(20s)) << "the stage did not end";
        EXPECT_TRUE(o.Failure().empty()) << o.Failure();
    }
    std::vector<TByteSet> PrepassZones() const {
        std::vector<TByteSet> z;
        for (const auto& s : search.searches)
            if (s.prepass) z.push_back(s.active);
        return z;
    }
};

// Per loaded container the box ids it holds, each once, in block order; with its repeat count.
std::vector<std::string> LoadIds(const TObjList<TFinalLoad>& loads) {
    std::vector<std::string> ids;
    for (int32_t i = 0; i < loads.Count(); ++i) {
        std::string id;
        for (const auto& b : loads[i]->blocks)
            if (id.find(b->box->id) == std::string::npos) id += b->box->id;
        ids.push_back(id + " x" + std::to_string(loads[i]->frequency));
    }
    return ids;
}

// Two zones that fill the truck by themselves with the same volume: the later one is loaded first,
// each container goes straight to the results, and the matchings get only what is left.
TEST(PickZonePrepass, EqualZonesTheLaterFirst) {
    ZoneStage s({kBig}, {{"A", 800, {1}}, {"B", 800, {2}}});
    s.Run();
    EXPECT_EQ(s.PrepassZones(), (std::vector<TByteSet>{Zones({2}), Zones({1})}));
    const std::vector<std::string> ids = LoadIds(s.o.resultLoads);
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[0], "B x1");
    EXPECT_EQ(ids[1], "A x1");
    int32_t loaded = 0;
    for (int32_t i = 0; i < s.o.resultLoads.Count(); ++i)
        loaded += s.o.resultLoads[i]->frequency * s.o.resultLoads[i]->TotalBoxes();
    EXPECT_EQ(loaded, 1600);
}

// A zone whose pre-pass container stays empty is done: the pre-pass does not offer it again.
TEST(PickZonePrepass, ZoneThatLoadsNothingIsNotRetried) {
    ZoneStage s({kBig}, {{"A", 800, {1}}, {"B", 800, {2}}});
    s.search.loadsNothing = Zones({2});
    s.Run();
    const std::vector<TByteSet> z = s.PrepassZones();
    ASSERT_FALSE(z.empty());
    EXPECT_EQ(z.front(), Zones({2}));
    EXPECT_EQ(std::count(z.begin(), z.end(), Zones({2})), 1);
}

// Matchings set by hand (as the matcher leaves them), run by the rounds: the largest-first one
// first, every later one only when it may beat the best run, the best kept by container count,
// effective volume, container volume and finally the matching score.
TEST(PickZoneRuns, MatchingRunsKeepTheBestMatching) {
    const std::string jobId = stage::UniqueJobId("matchings");
    TOpt o{nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, 0};
    BuildZoneModel(o, jobId, {kBig, kSmall}, {{"A", 900, {1}}, {"B", 300, {2}}});
    PickZoneSearch search;
    o.SetSearchForTest([&](TOpt& t, TFinalLoad& load) { search(t, load); });
    auto matching = [&](double score, std::vector<std::pair<int32_t, TByteSet>> resources) {
        auto m = std::make_unique<tPickZoneMatching>();
        m->matchingscore = score;
        m->selectedZone = {1, 2};
        for (const auto& [c, z] : resources) m->matching.push_back(tResource{c, z, z});
        m->numMatchings = static_cast<int32_t>(m->matching.size());
        o.zones->zoneMatchList.push_back(std::move(m));
    };
    const int32_t big = 0, small = 1;
    matching(0, {{big, Zones({1})}, {big, Zones({2})}});       // largest first
    matching(5, {{small, Zones({2})}, {big, Zones({1})}});     // the same plan, a better score: wins
    matching(1, {{small, Zones({2})}, {small, Zones({1})}});   // a better score but three containers
    matching(0.5, {{big, Zones({1, 2})}, {big, Zones({1})}, {small, Zones({2})}});  // more resources: not run
    o.RunRounds();

    std::vector<double> runScores;
    for (const auto& sr : search.searches)
        if (runScores.size() < static_cast<std::size_t>(sr.run)) runScores.push_back(sr.score);
    EXPECT_EQ(runScores, (std::vector<double>{9999999.0, 5, 1}));
    // A run's first container is the largest of its matching's resources, searched with that
    // resource's zones; the matching's last container takes what is left from every zone.
    std::vector<TByteSet> firstZones, lastZones;
    for (std::size_t i = 0; i < search.searches.size(); ++i) {
        const auto& sr = search.searches[i];
        if (i == 0 || search.searches[i - 1].run != sr.run) firstZones.push_back(sr.active);
        if (i + 1 == search.searches.size() || search.searches[i + 1].run != sr.run) lastZones.push_back(sr.active);
    }
    EXPECT_EQ(firstZones, (std::vector<TByteSet>{Zones({1}), Zones({1}), Zones({2})}));
    EXPECT_EQ(lastZones, (std::vector<TByteSet>(3, Zones({1, 2}))));
    EXPECT_DOUBLE_EQ(o.bestMatchingScore, 5);
    EXPECT_EQ(o.bestLoads.Count(), 2);
    EXPECT_EQ(o.bestTotals.units, 1200);
}

// A whole rule-10 stage as the facade runs it, two threads meeting after every container:
// no stand-in warning, every container searched with an active zone set, every unit loaded, the
// two threads agreeing, and a second run of the same stage giving the same plan.
TEST(PickZoneRuns, RuleTenStageWithTwoThreads) {
    const std::vector<tZoneCarton> cartons = {{"A", 500, {1}}, {"B", 300, {2}}, {"C", 200, {3}},
                                              {"D", 150, {2, 3}}, {"E", 900, {4}}, {"F", 120, {1, 4}}};
    int32_t total = 0;
    for (const auto& c : cartons) total += c.quantity;
    auto runStage = [&] {
        fixture::LogCapture log;
        stage::Stage st(2, {kBig, kSmall}, PlainCartons(cartons), 3);
        for (auto& o : st.threads) GiveZones(*o, cartons);
        std::vector<PickZoneSearch> searches(2);
        for (auto& o : st.threads)
            o->SetSearchForTest([&searches](TOpt& t, TFinalLoad& load) { searches[static_cast<std::size_t>(t.ThreadIndex())](t, load); });
        st.Start();
        EXPECT_TRUE(st.AllFinishedWithin(20s)) << "the stage did not end";
        std::vector<std::vector<std::string>> ids;
        for (auto& o : st.threads) {
            EXPECT_TRUE(o->Failure().empty()) << o->Failure();
            ids.push_back(LoadIds(o->resultLoads));
            int32_t loaded = 0;
            for (int32_t i = 0; i < o->resultLoads.Count(); ++i)
                loaded += o->resultLoads[i]->frequency * o->resultLoads[i]->TotalBoxes();
            EXPECT_EQ(loaded, total) << "thread " << static_cast<int>(o->ThreadIndex());
        }
        for (const auto& ts : searches) {
            EXPECT_GT(ts.runs, 1) << "more than the largest-first matching";
            for (const auto& sr : ts.searches) EXPECT_FALSE(sr.active.IsEmpty());
        }
        EXPECT_EQ(ids[0], ids[1]) << "the threads adopt the same containers";
        EXPECT_TRUE(log.Messages(LL_WARNING).empty());
        return ids[0];
    };
    const std::vector<std::string> first = runStage();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(runStage(), first);
}

}  // namespace
}  // namespace trv::cle
