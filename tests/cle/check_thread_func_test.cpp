#include "cle/check_thread_func.hpp"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <vector>

#include "cle/opt.hpp"
#include "opt_stage.hpp"
#include "packing/container_info.hpp"
#include "packing/progress.hpp"

namespace trv::cle {
namespace {

using namespace std::chrono_literals;
using stage::Stage;

const std::vector<stage::tCarton> kCartons = {{"A", 100, 50, 30, 30, 8}};

// One offer of a scripted rendezvous; units mark whose offer a thread leaves with.
struct tOffer {
    bool hasType = true;
    double volume = 0;  // fraction of the container's volume capacity
    double weight = 0;  // fraction of its weight capacity
    double height = 100;
    int32_t units = 0;  // 0 with volume 0: an empty load
};

// Every thread offers its entry of each round, all rounds in order, each from its own thread.
// Returns per round and thread what the thread left with (units; -1 for a load without type) and
// what CheckThreads answered.
struct tOutcome {
    std::vector<std::vector<int32_t>> units;
    std::vector<std::vector<char>> offered;  // not vector<bool>: threads write neighbouring entries
};

tOutcome RunScript(Stage& st, const std::vector<std::vector<tOffer>>& rounds) {
    const int32_t n = static_cast<int32_t>(st.threads.size());
    GetThreadSync(st.jobId)->Start();
    tOutcome out;
    out.units.assign(rounds.size(), std::vector<int32_t>(static_cast<std::size_t>(n), -2));
    out.offered.assign(rounds.size(), std::vector<char>(static_cast<std::size_t>(n), 0));
    std::vector<std::future<void>> workers;
    for (int32_t t = 0; t < n; ++t) {
        workers.push_back(std::async(std::launch::async, [&, t] {
            TOpt& o = *st.threads[static_cast<std::size_t>(t)];
            TContainerInfo& c = o.Containers().containers.front();
            for (std::size_t r = 0; r < rounds.size(); ++r) {
                const tOffer& of = rounds[r][static_cast<std::size_t>(t)];
                TFinalLoad lc(&o.Boxes(), false, of.hasType ? &c : nullptr, &o.Options(), &o.GapData(), &o.Containers());
                if (of.units > 0) stage::FillWithUnits(lc, of.units);
                lc.loadedVolume = of.volume * c.VolumeCapacity();
                lc.loadedWeight = of.weight * c.weightCapacity;
                lc.usedHeight = of.height;
                const bool offered = st.check->CheckThreads(static_cast<TThreadIx>(t), lc);
                out.offered[r][static_cast<std::size_t>(t)] = offered ? 1 : 0;
                out.units[r][static_cast<std::size_t>(t)] = lc.container == nullptr ? -1 : lc.numUnits;
            }
        }));
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool stuck = false;
    for (auto& w : workers)
        if (w.wait_until(deadline) != std::future_status::ready) stuck = true;
    if (stuck) {
        ADD_FAILURE() << "a thread stayed at the rendezvous";
        GetThreadSync(st.jobId)->Interrupt();
    }
    for (auto& w : workers) w.get();
    return out;
}

struct tRendezvousCase {
    const char* name;
    std::vector<std::vector<tOffer>> rounds;  // [round][thread]
    std::vector<int32_t> winners;             // per round: the units every competing thread leaves with
};

// Every thread leaves each rendezvous with the same loaded container: the best offer, whatever the
// order of arrival.
TEST(CheckThreads, EveryThreadLeavesWithTheBestOffer) {
    const std::vector<tRendezvousCase> cases = {
        {"one thread: its own offer", {{{true, 0.5, 0.1, 100, 7}}}, {7}},
        {"two threads: higher fill wins", {{{true, 0.5, 0.1, 100, 3}, {true, 0.6, 0.1, 100, 4}}}, {4}},
        {"four threads: equal fill, lowest top wins",
         {{{true, 0.5, 0.1, 120, 1}, {true, 0.5, 0.1, 90, 2}, {true, 0.5, 0.1, 100, 3}, {true, 0.5, 0.1, 95, 4}}},
         {2}},
        {"four threads: full tie goes to the lowest thread index",
         {{{true, 0.5, 0.1, 100, 5}, {true, 0.5, 0.1, 100, 6}, {true, 0.5, 0.1, 100, 7}, {true, 0.5, 0.1, 100, 8}}},
         {5}},
        {"every offer empty: the empty load wins and the next rendezvous starts afresh",
         {{{true, 0, 0, 0, 0}, {true, 0, 0, 0, 0}}, {{true, 0.3, 0.1, 100, 9}, {true, 0.2, 0.1, 100, 4}}},
         {0, 9}},
        {"a stale winner is never adopted again",
         {{{true, 0.9, 0.1, 100, 9}, {true, 0.2, 0.1, 100, 4}}, {{true, 0.1, 0.1, 100, 2}, {true, 0.2, 0.1, 100, 3}}},
         {9, 3}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Stage st(static_cast<int32_t>(tc.rounds.front().size()), {stage::tTruck{}}, kCartons);
        const tOutcome out = RunScript(st, tc.rounds);
        for (std::size_t r = 0; r < tc.rounds.size(); ++r)
            for (std::size_t t = 0; t < tc.rounds[r].size(); ++t) {
                EXPECT_EQ(out.units[r][t], tc.winners[r]) << "round " << r << " thread " << t;
                EXPECT_TRUE(out.offered[r][t]);
            }
    }
}

// An arrival without a container type offers nothing but leaves with the best like the others;
// with no type offered at all the rendezvous says so and every load stays as it came.
TEST(CheckThreads, ArrivalWithoutContainerTypeTakesTheBestOffer) {
    Stage st(3, {stage::tTruck{}}, kCartons);
    const tOutcome out = RunScript(st, {
                                           {{false, 0.9, 0.9, 10, 0}, {true, 0.4, 0.1, 100, 6}, {true, 0.3, 0.1, 100, 2}},
                                           {{false}, {false}, {false}},
                                           {{true, 0.2, 0.1, 100, 1}, {false}, {true, 0.1, 0.1, 100, 3}},
                                       });
    EXPECT_EQ(out.units[0], (std::vector<int32_t>{6, 6, 6}));
    EXPECT_EQ(out.offered[0], (std::vector<char>{1, 1, 1}));
    EXPECT_EQ(out.units[1], (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(out.offered[1], (std::vector<char>{0, 0, 0}));
    EXPECT_EQ(out.units[2], (std::vector<int32_t>{1, 1, 1}));
}

// Once an offer was weight-limited, later rendezvous rank by a mixed fill that counts weight: the
// heavy, less voluminous offer then beats the light one it lost to before.
TEST(CheckThreads, WeightLimitedOfferSwitchesTheRankingForGood) {
    Stage st(2, {stage::tTruck{}}, kCartons);
    const tOffer light{true, 0.8, 0.1, 100, 1};
    const tOffer heavy{true, 0.7, 0.9, 100, 2};
    const tOffer limited{true, 0.76, 0.8, 100, 3};
    const tOutcome out = RunScript(st, {{light, heavy}, {limited, {true, 0.1, 0.1, 100, 4}}, {light, heavy}});
    EXPECT_EQ(out.units[0], (std::vector<int32_t>{1, 1})) << "by volume alone the light offer wins";
    EXPECT_EQ(out.units[1], (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(out.units[2], (std::vector<int32_t>{2, 2})) << "weight now plays a role";
    EXPECT_TRUE(st.check->weightplaysarole);
}

// A thread that leaves the barrier for good (its run ended) no longer holds the others up, and the
// copy count follows the threads still taking part.
TEST(CheckThreads, ThreadThatLeftHoldsNobodyUp) {
    Stage st(3, {stage::tTruck{}}, kCartons);
    GetThreadSync(st.jobId)->Leave(2);
    std::vector<std::vector<tOffer>> rounds(5, {{true, 0.5, 0.1, 100, 1}, {true, 0.6, 0.1, 100, 2}, {}});
    // Thread 2 takes no part: run the two others only.
    auto sync = GetThreadSync(st.jobId);
    sync->Start();
    std::vector<std::future<std::vector<int32_t>>> workers;
    for (int32_t t = 0; t < 2; ++t) {
        workers.push_back(std::async(std::launch::async, [&, t] {
            TOpt& o = *st.threads[static_cast<std::size_t>(t)];
            TContainerInfo& c = o.Containers().containers.front();
            std::vector<int32_t> got;
            for (const auto& round : rounds) {
                TFinalLoad lc(&o.Boxes(), false, &c, &o.Options(), &o.GapData(), &o.Containers());
                stage::FillWithUnits(lc, round[static_cast<std::size_t>(t)].units);
                lc.loadedVolume = round[static_cast<std::size_t>(t)].volume * c.VolumeCapacity();
                st.check->CheckThreads(static_cast<TThreadIx>(t), lc);
                got.push_back(lc.numUnits);
            }
            return got;
        }));
    }
    for (auto& w : workers) {
        ASSERT_EQ(w.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(w.get(), (std::vector<int32_t>(5, 2)));
    }
    EXPECT_EQ(st.check->LCCopyCnt, 0) << "every rendezvous was reset by its last copier";
}

TEST(CheckThreads, InterruptedBarrierLetsEveryArrivalGo) {
    Stage st(3, {stage::tTruck{}}, kCartons);
    auto sync = GetThreadSync(st.jobId);
    sync->Start();
    std::vector<std::future<bool>> workers;
    for (int32_t t = 0; t < 2; ++t) {  // thread 2 never arrives
        workers.push_back(std::async(std::launch::async, [&, t] {
            TOpt& o = *st.threads[static_cast<std::size_t>(t)];
            TFinalLoad lc(&o.Boxes(), false, &o.Containers().containers.front(), &o.Options(), &o.GapData(),
                          &o.Containers());
            stage::FillWithUnits(lc, 3);
            return st.check->CheckThreads(static_cast<TThreadIx>(t), lc);
        }));
    }
    st.Interrupt();
    for (auto& w : workers) {
        ASSERT_EQ(w.wait_for(20s), std::future_status::ready);
        EXPECT_FALSE(w.get());
    }
}

TEST(SetFlagInOtherThreads, QuitsOneThreadOrMarksTheRobotFlagInTheOthers) {
    Stage st(3, {stage::tTruck{}}, kCartons);
    st.check->SetFlagInOtherThreads(-1, 1);
    EXPECT_TRUE(st.threads[1]->Progress().quitting);
    EXPECT_TRUE(st.threads[1]->Progress().quitIsCurLC) << "without ftrSelvorn only the current container";
    EXPECT_FALSE(st.threads[0]->Progress().quitting);

    st.threads[2]->Options().featureset.Include(ftrSelvorn);
    st.check->SetFlagInOtherThreads(-1, 2);
    EXPECT_TRUE(st.threads[2]->Progress().QuittingNotJustCurLC());

    st.check->SetFlagInOtherThreads(0, -1);  // thread 0 without ftrHZV: nothing
    EXPECT_FALSE(st.threads[1]->Progress().robotokfound);
    st.threads[0]->Options().isHZV = true;
    st.check->SetFlagInOtherThreads(0, -1);
    EXPECT_FALSE(st.threads[0]->Progress().robotokfound);
    EXPECT_TRUE(st.threads[1]->Progress().robotokfound);
    EXPECT_TRUE(st.threads[2]->Progress().robotokfound);

    st.check->SetFlagInOtherThreads(7, 9);  // both outside: nothing
}

}  // namespace
}  // namespace trv::cle

namespace trv::cle {
namespace {

// What a finished thread leaves for the best-thread choice: its last loaded container and totals.
struct tThreadResult {
    bool has = true;
    int32_t units = 100;       // bestTotals.units
    int32_t containers = 2;    // bestTotals.containers
    double volume = 0.5;       // of the last loaded container, fraction of its capacity
    double height = 100;       // top of the last loaded container
    double containerVolume = 2;  // bestTotals.containerVolume
};

struct tBestCase {
    const char* name;
    std::vector<tThreadResult> threads;
    int32_t expected;
};

TEST(FindBestThreadIndex, ChoosesByUnitsContainersVolumeAndHeight) {
    const std::vector<tBestCase> cases = {
        {"one thread", {{}}, 0},
        {"no results", {{false}, {false}}, 0},
        {"the first with a result starts", {{false}, {}, {true, 100, 3}}, 1},
        {"all loaded beats not all loaded", {{true, 90}, {true, 100}}, 1},
        {"all loaded: fewer containers", {{}, {true, 100, 1}}, 1},
        {"all loaded: more containers loses", {{true, 100, 1}, {}}, 0},
        {"not all loaded: more units", {{true, 80}, {true, 85}}, 1},
        {"equal units: more volume in the last container", {{true, 80, 2, 0.5}, {true, 80, 2, 0.6}}, 1},
        {"equal so far: smaller container volume", {{true, 100, 2, 0.5, 100, 3}, {true, 100, 2, 0.5, 100, 2}}, 1},
        {"equal so far: lower top", {{}, {true, 100, 2, 0.5, 90}}, 1},
        {"all equal: the earliest", {{}, {}, {}}, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        stage::Stage st(static_cast<int32_t>(tc.threads.size()), {stage::tTruck{}}, {{"A", 100, 50, 30, 30, 8}});
        for (std::size_t i = 0; i < tc.threads.size(); ++i) {
            const tThreadResult& r = tc.threads[i];
            TOpt& o = *st.threads[i];
            if (!r.has) continue;
            TContainerInfo& c = o.Containers().containers.front();
            auto l = std::make_unique<TFinalLoad>(&o.Boxes(), false, &c, &o.Options(), &o.GapData(), &o.Containers());
            stage::FillWithUnits(*l, 10);
            l->loadedVolume = r.volume * c.VolumeCapacity();
            l->usedHeight = r.height;
            o.resultLoads.Add(std::move(l));
            o.bestTotals = tRunTotals{};
            o.bestTotals.units = r.units;
            o.bestTotals.containers = r.containers;
            o.bestTotals.containerVolume = r.containerVolume;
        }
        EXPECT_EQ(st.check->FindBestThreadIndex(), tc.expected);
    }
}

}  // namespace
}  // namespace trv::cle
