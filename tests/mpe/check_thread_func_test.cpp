/*
 * Tests how parallel optimizer threads agree on the best loaded container, how offers and whole
 * runs are ranked, and how the threads' results end up in thread 0. Stage builds the threads, the
 * coordination object over them and a barrier looked up by job id; the barrier must be started
 * before a thread calls CheckThreads. RunRounds drives the multi-round rendezvous tests with one
 * real thread per model and records what each load turned into. The ranking rules are checked from
 * tables through direct calls, without starting the barrier.
 */
#include "mpe/check_thread_func.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "sol_fixture.hpp"

namespace trv::mpe {
namespace {

using namespace std::chrono_literals;

// The barrier is looked up by job id, so each Stage needs its own: the first gets the suffix 0,
// the next 1. A repeated id would let two stages share one barrier.
std::string NextJobId() {
    static std::atomic<int> seq{0};
    return "mpe-rendezvous-" + std::to_string(seq++);
}

// Starts at zero throughout; the FindBestThreadIndex walk fills in units, containers and
// containerVolume and leaves the rest at zero.
struct tTotals {
    int32_t units = 0, ownBoxUnits = 0, containers = 0, ownBoxCount = 0;
    double containerVolume = 0, shippingCost = 0;
};

// An optimizer thread as the coordination sees it: a search object over its own model, its
// finished loaded containers and its best-run totals.
struct tThread {
    // Declared before resultLoads so that it is destroyed after them: the loads are built from raw
    // pointers into this model.
    std::unique_ptr<test::MpeSolModel> model;
    // Points into model and owns nothing. It may be null, which stands for a thread without a
    // search object.
    tSol* sol = nullptr;
    TObjList<TFinalLoad> resultLoads;
    tTotals bestRun;
};

using TCheck = TCheckThreadFunc<tThread>;

// Log lines of the server's log, kept in arrival order.
class TLines final : public IBufferedLogger {
public:
    // Reports nothing to fetch, because the lines stay here to be counted by the test.
    std::optional<TLogMessage> Dequeue() override { return std::nullopt; }
    int32_t getSize() const override { return 0; }
    using IBufferedLogger::Log;
    // Worker threads log at the same time, hence the lock. Levels other than LL_INFO are dropped,
    // so Count cannot find them.
    void Log(std::string s, int32_t /*verbosity*/, TLogLevel level) override {
        std::lock_guard g(FLock);
        if (level == LL_INFO) FLines.push_back(std::move(s));
    }
    void LogEvent(uint32_t, std::string, std::string_view) override {}
    void ResetTime() override {}
    // Matches whole lines exactly, so a test has to spell out the thread, the job id and the
    // container number; a partial text counts as 0.
    int32_t Count(const std::string& line) {
        std::lock_guard g(FLock);
        int32_t n = 0;
        for (const auto& l : FLines) n += l == line ? 1 : 0;
        return n;
    }

private:
    std::mutex FLock;
    std::vector<std::string> FLines;
};

// The threads of one stage with their barrier (not yet started) and the coordination object.
struct Stage {
    std::string jobId = NextJobId();
    std::vector<std::unique_ptr<tThread>> threads;
    // Same threads in the same order as in threads, without ownership. The coordination object is
    // built from the address of this vector, so it lives in the Stage and is declared before
    // check, which is therefore destroyed first.
    std::vector<tThread*> list;
    std::unique_ptr<TCheck> check;
    std::shared_ptr<TLines> lines = std::make_shared<TLines>();

    explicit Stage(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            auto t = std::make_unique<tThread>();
            t->model = std::make_unique<test::MpeSolModel>();
            t->sol = &t->model->sol;
            // The index equals the position in list, so the number a test passes to CheckThreads
            // and the one stored in the options name the same thread.
            t->sol->Options->threadindex = static_cast<TThreadIx>(i);
            t->sol->Options->threadmask = 15;
            // All threads of the stage carry the same job id, the one under which the barrier is
            // registered below.
            t->sol->Options->jobId = jobId;
            list.push_back(t.get());
            threads.push_back(std::move(t));
        }
        check = std::make_unique<TCheck>(&list);
        check->Logger = lines;
        // Only tells the barrier how many threads to expect. A test that uses the rendezvous calls
        // Start itself.
        GetThreadSync(jobId)->SetNumThreads(n);
    }
    // Gives up the barrier kept under this stage's id, also when a test returns early from a
    // failed ASSERT.
    ~Stage() { ReleaseThreadSync(jobId); }

    tSol& Sol(int32_t i) { return *threads[static_cast<std::size_t>(i)]->sol; }
    // A loaded container on thread i's model; no container type with typed false.
    std::unique_ptr<TFinalLoad> Load(int32_t i, double volumeFraction, double height, bool typed = true) {
        tSol& s = Sol(i);
        // Null for an untyped load, so the container may not be dereferenced further down without
        // asking typed first.
        TContainerInfo* c = typed ? &s.CData->containers.front() : nullptr;
        auto l = std::make_unique<TFinalLoad>(s.BData.get(), false, c, s.Options.get(), s.GData.get(), s.CData.get());
        // The fraction refers to usableVolume, which lets a test recover it by dividing again: 0.7
        // goes in and 0.7 is read back. An untyped load has no container to scale by and gets 0.
        l->volume = typed ? volumeFraction * c->usableVolume : 0;
        l->usedheight = height;
        return l;
    }
};

// ---- the offer rule ----

void AddPickups(TFinalLoad& l, int32_t n) {
    // The entries are default-built, because the rows differ just in how many picks a load needs.
    for (int32_t i = 0; i < n; ++i) l.gripper->pickupList.push_back(std::make_unique<TPickupInfo>());
}

// Each row sets up two loads that agree on the earlier criteria and differ in the one under test.
// Fill is relative to the load's own container, so two containers of different size can still tie
// on fill.
TEST(OfferIsBetter, DecidesByFillContainerHeightAndThread) {
    struct tSide {
        double fill = 0.5;   // of the volume capacity
        double weight = 0;   // of the weight capacity
        double usable = 0;   // container's usable volume; 0: as built
        double height = 100;
        bool gripper = false;
        int32_t pickups = 0;
        double cog = 0;
        int32_t thread = 0;
    };
    struct tCase {
        const char* name;
        tSide cur, best;
        double a;
        bool better;
    };
    // In the 1e-5 row, 0.5 + 1e-9 counts as equal to 0.5, so the height decides and 200 loses to
    // 100. In the weight row, 0.5 would lose to 0.55 on volume alone; the weight of 0.9 against
    // 0.1 turns it. In the gripper rows, 109 with 3 picks beats 100 with 4, since it is within 10
    // %, while 111 loses even with 1 pick. The last row would be won by thread 0 without a
    // gripper; with one, the tie stays with the best.
    const tCase cases[] = {
        {"empty best loses to anything", {0.1}, {0}, 1.0, true},
        {"higher fill", {0.6}, {0.5}, 1.0, true},
        {"lower fill", {0.5}, {0.6}, 1.0, false},
        {"fill within 1e-5 of the best is no gain", {0.5 + 1e-9, 0, 0, 200}, {0.5}, 1.0, false},
        {"weight counts once it plays a role", {0.5, 0.9}, {0.55, 0.1}, 0.66666, true},
        {"equal fill: the smaller container", {0.5, 0, 900000}, {0.5, 0, 1000000}, 1.0, true},
        {"equal fill: the larger container loses", {0.5, 0, 1000000}, {0.5, 0, 900000}, 1.0, false},
        {"equal fill and container: the lower top", {0.5, 0, 0, 90}, {0.5}, 1.0, true},
        {"equal fill and container: the higher top loses", {0.5, 0, 0, 110}, {0.5}, 1.0, false},
        {"all equal: the lower thread", {0.5, 0, 0, 100, false, 0, 0, 0}, {0.5, 0, 0, 100, false, 0, 0, 1}, 1.0, true},
        {"all equal: the higher thread loses", {0.5, 0, 0, 100, false, 0, 0, 2}, {0.5, 0, 0, 100, false, 0, 0, 1}, 1.0,
         false},
        {"gripper: up to 10 % higher with fewer picks wins", {0.5, 0, 0, 109, true, 3}, {0.5, 0, 0, 100, true, 4}, 1.0,
         true},
        {"gripper: more than 10 % higher loses", {0.5, 0, 0, 111, true, 1}, {0.5, 0, 0, 100, true, 4}, 1.0, false},
        {"gripper: more than 10 % lower wins", {0.5, 0, 0, 89, true, 9}, {0.5, 0, 0, 100, true, 4}, 1.0, true},
        {"gripper: equal picks, lower", {0.5, 0, 0, 99, true, 4}, {0.5, 0, 0, 100, true, 4}, 1.0, true},
        {"gripper: all equal, lower centre of gravity", {0.5, 0, 0, 100, true, 4, 30}, {0.5, 0, 0, 100, true, 4, 40}, 1.0,
         true},
        {"gripper: all equal, no thread rule", {0.5, 0, 0, 100, true, 4, 40, 0}, {0.5, 0, 0, 100, true, 4, 40, 1}, 1.0,
         false},
    };
    for (const tCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A fresh stage per row, because make changes the container of the model in place and the
        // next row must start from the values as built.
        Stage st(3);
        auto make = [&](const tSide& s, int32_t i) {
            tSol& sol = st.Sol(i);
            TContainerInfo& c = sol.CData->containers.front();
            c.gripperLoaded = s.gripper;
            // Has to come before the volume is set below, so that VolumeCapacity is read from the
            // container in its final state.
            if (s.usable > 0) c.usableVolume = s.usable;
            auto l = st.Load(i, 0, s.height);
            // Replaces the 0 given by Load: here the fill is a share of VolumeCapacity, not of
            // usableVolume.
            l->volume = s.fill * c.VolumeCapacity();
            l->weight = s.weight * c.weightCapacity;
            l->cogh = s.cog;
            AddPickups(*l, s.pickups);
            return l;
        };
        // Each side on its own thread's model, so that the containers can differ.
        auto best = make(tc.best, 1);
        // The best offer occupies model 1, so a current thread 1 would move to model 2. Other
        // thread numbers serve directly as the model index and must therefore be 0 or 2 in the
        // table.
        auto cur = make(tc.cur, tc.cur.thread == 1 ? 2 : tc.cur.thread);
        // OfferIsBetter takes the current thread as an argument but has no such argument for the
        // best, whose thread has to come from the load itself. The row's number therefore
        // overwrites the index 1 that Stage gave this model.
        best->optinfo->threadindex = static_cast<TThreadIx>(tc.best.thread);
        EXPECT_EQ(OfferIsBetter(*cur, static_cast<TThreadIx>(tc.cur.thread), *best, tc.a), tc.better);
    }
}

TEST(OfferIsBetter, WeightBoundNeedsThreeQuartersOfBothAndMoreWeight) {
    struct tCase {
        double fill, weight;
        bool bound;
    };
    // 0.76 / 0.8 passes all conditions. The next two rows miss three quarters on one side each,
    // 0.9 / 0.8 is filled more by volume than by weight, and 0.75 / 0.75 shows that sitting
    // exactly on the limit with equal shares is not enough.
    const tCase cases[] = {{0.76, 0.8, true}, {0.76, 0.74, false}, {0.74, 0.8, false}, {0.9, 0.8, false}, {0.75, 0.75, false}};
    Stage st(1);
    for (const tCase& tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.fill << " / " << tc.weight);
        auto l = st.Load(0, 0, 100);
        // The volume share is measured against cappedVolume here, unlike in Load, which uses
        // usableVolume.
        l->volume = tc.fill * l->container->cappedVolume;
        l->weight = tc.weight * l->container->weightCapacity;
        EXPECT_EQ(WeightBound(*l), tc.bound);
    }
    // An untyped load has no container whose capacities could be compared; the answer must be
    // false.
    EXPECT_FALSE(WeightBound(*st.Load(0, 0, 0, false)));
}

// ---- the rendezvous ----

// One offer: a volume fraction and a height; typed false for a load without container type.
struct tOffer {
    double fill = 0.5;
    double height = 100;
    // When false, Load ignores fill: an offer of {0.9, 100, false} has volume 0 and no container.
    bool typed = true;
};

// Every thread i runs rounds[r][i] in order, each from its own thread; a thread whose entries end
// early leaves the barrier for good (its run ended). Returns per round and thread the volume
// fraction it left with (-1 for a load without container type, -2 when it did not take part, -3
// for a copy bound to another thread's model).
std::vector<std::vector<double>> RunRounds(Stage& st, const std::vector<std::vector<tOffer>>& rounds,
                                           const std::vector<int32_t>& roundsOf) {
    const auto n = static_cast<int32_t>(st.threads.size());
    auto sync = GetThreadSync(st.jobId);
    // Comes before the workers are launched, so that no thread reaches the rendezvous at a barrier
    // that is not started.
    sync->Start();
    // All cells exist before the threads start and each worker writes only to its own column, so
    // the results need no lock. Cells that are not written keep the -2.
    std::vector<std::vector<double>> out(rounds.size(), std::vector<double>(static_cast<std::size_t>(n), -2));
    std::vector<std::future<void>> workers;
    for (int32_t t = 0; t < n; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because this function waits for all workers before it returns.
        workers.push_back(std::async(std::launch::async, [&, t] {
            for (int32_t r = 0; r < roundsOf[static_cast<std::size_t>(t)]; ++r) {
                const tOffer& of = rounds[static_cast<std::size_t>(r)][static_cast<std::size_t>(t)];
                auto lc = st.Load(t, of.fill, of.height, of.typed);
                // Containers are numbered from 1; this is the number the log lines show in
                // parentheses, so round index 1 logs as (2).
                st.Sol(t).LCIndex = r + 1;
                // The load is passed by reference and may come back holding the winner's content,
                // so everything below looks at the result and no longer at the offer.
                st.check->CheckThreads(static_cast<TThreadIx>(t), *lc);
                // A copy must be re-bound to this thread's own model (-3 otherwise).
                const bool own = lc->container == nullptr || (lc->container == &st.Sol(t).CData->containers.front() &&
                                                              lc->optinfo == st.Sol(t).Options.get());
                // The order of the tests matters: a foreign binding is reported first, and the
                // null container is sorted out before the division that would dereference it.
                out[static_cast<std::size_t>(r)][static_cast<std::size_t>(t)] =
                    !own ? -3 : lc->container == nullptr ? -1 : lc->volume / lc->container->usableVolume;
            }
            // After its last round the thread no longer counts at the barrier. Without this,
            // threads with more rounds would go on waiting for it.
            sync->Leave(t);
        }));
    }
    // Only a guard against a hang: every thread must get through without it.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The deadline is shared, so the wait is about 60 s in total and not 60 s per thread.
    bool stuck = false;
    for (auto& w : workers)
        if (w.wait_until(deadline) != std::future_status::ready) stuck = true;
    if (stuck) {
        ADD_FAILURE() << "a thread stayed at the rendezvous";
        // Frees the threads still waiting, since the get calls below would otherwise block for
        // good and the failure would never be reported.
        sync->Interrupt();
    }
    // Besides joining, get rethrows an exception from a worker, so it fails the test and is not
    // lost.
    for (auto& w : workers) w.get();
    return out;
}

// A thread without a load of its own still leaves with the best, bound to its own model.
TEST(CheckThreads, ThreeThreadsLeaveWithTheBestOfferIncludingOneWithoutALoad) {
    Stage st(3);
    const std::vector<std::vector<tOffer>> rounds = {
        {{0.5, 100}, {0.7, 100}, {0.6, 100}},
        {{0.4, 100}, {0.9, 100, false}, {0.3, 100}},  // thread 1 bails: nothing to offer
        {{0.2, 90}, {0.2, 80}, {0.2, 100}},           // equal fill: the lowest top
        {{0.1, 100}, {0.1, 100, false}, {0.1, 100, false}},
    };
    // In the second round thread 1 has nothing to offer, yet it must leave with 0.4 like the
    // others. The 0.7 that won the first round is higher than anything offered there and must not
    // come back.
    const auto out = RunRounds(st, rounds, {4, 4, 4});
    EXPECT_EQ(out[0], (std::vector<double>{0.7, 0.7, 0.7}));
    EXPECT_EQ(out[1], (std::vector<double>{0.4, 0.4, 0.4})) << "a stale winner is never adopted again";
    EXPECT_EQ(out[2], (std::vector<double>{0.2, 0.2, 0.2}));
    EXPECT_EQ(out[3], (std::vector<double>{0.1, 0.1, 0.1}));
    EXPECT_EQ(st.check->LCCopyCnt, 0);
    // Each rendezvous has two waits, one after arriving and one after updating, so four rounds
    // give 4 * 2 = 8 releases.
    EXPECT_EQ(GetThreadSync(st.jobId)->ReleaseCount(), 8u) << "two releases per rendezvous";
    // Round index 1 is container 2, where thread 1 brought an untyped load.
    EXPECT_EQ(st.lines->Count("1 for " + st.jobId + " bails on empty curLC (2)"), 1);
    // Threads that bail are included: having no load does not excuse a thread from either wait, so
    // the three lines must appear exactly once per thread and container.
    for (int32_t t = 0; t < 3; ++t)
        for (int32_t lc = 1; lc <= 4; ++lc) {
            const std::string who = std::to_string(t) + " for " + st.jobId;
            const std::string at = " (" + std::to_string(lc) + ")";
            EXPECT_EQ(st.lines->Count(who + " arrives, signals wait" + at), 1);
            EXPECT_EQ(st.lines->Count(who + " updated, signals wait" + at), 1);
            EXPECT_EQ(st.lines->Count(who + " released for next LC" + at), 1);
        }
}

// With equal fill and height the volume cannot show who won, so the mark does: the loads carry 10,
// 11 and 12, and each thread must leave with thread 0's 10.
TEST(CheckThreads, TieOnFillAndTopGoesToTheLowerThread) {
    Stage st(3);
    std::vector<double> heights(3, 0);
    auto sync = GetThreadSync(st.jobId);
    sync->Start();
    std::vector<std::future<int32_t>> workers;
    for (int32_t t = 0; t < 3; ++t)
        workers.push_back(std::async(std::launch::async, [&, t] {
            auto lc = st.Load(t, 0.5, 100);
            lc->numLayers = 10 + t;  // marks whose load a thread leaves with
            st.check->CheckThreads(static_cast<TThreadIx>(t), *lc);
            return lc->numLayers;
        }));
    for (auto& w : workers) {
        ASSERT_EQ(w.wait_for(60s), std::future_status::ready);
        EXPECT_EQ(w.get(), 10);
    }
}

TEST(CheckThreads, ThreadThatEndsEarlyHoldsNobodyUp) {
    Stage st(3);
    const std::vector<std::vector<tOffer>> rounds(5, {{0.5, 100}, {0.6, 100}, {0.8, 100}});
    // Thread 2's 0.8 wins the first round. Afterwards it has left, its remaining entries are not
    // offered, and the best of the other two is 0.6; its own cells stay at -2.
    const auto out = RunRounds(st, rounds, {5, 5, 1});  // thread 2 ends after its first container
    EXPECT_EQ(out[0], (std::vector<double>{0.8, 0.8, 0.8}));
    for (std::size_t r = 1; r < rounds.size(); ++r) EXPECT_EQ(out[r], (std::vector<double>{0.6, 0.6, -2}));
    EXPECT_EQ(st.check->LCCopyCnt, 0) << "every rendezvous was reset by its last copier";
}

// The quit flag does not end the loop in RunRounds, so thread 0 keeps arriving. It must still take
// part in the exchange and get 0.6 in place of its own 0.5.
TEST(CheckThreads, AQuitForGoodStillTakesBothWaitsAndSpreads) {
    Stage st(3);
    st.Sol(0).Progress->quitting = true;  // thread 0 stops for good
    const std::vector<std::vector<tOffer>> rounds(3, {{0.5, 100}, {0.6, 100}, {0.4, 100}});
    const auto out = RunRounds(st, rounds, {3, 3, 3});
    for (const auto& r : out) EXPECT_EQ(r, (std::vector<double>{0.6, 0.6, 0.6}));
    // Three rounds with two waits each give 6, the same count as without a quit.
    EXPECT_EQ(GetThreadSync(st.jobId)->ReleaseCount(), 6u) << "no release left pending";
    // The flag was set on thread 0 only; threads 1 and 2 can have it just because the rendezvous
    // passed it on.
    for (int32_t t = 0; t < 3; ++t) EXPECT_TRUE(st.Sol(t).Progress->QuittingNotJustCurLC());
}

// Two of three expected threads arrive, so the barrier cannot open by count and the interrupt is
// what lets them go. CheckThreads reports this by returning false.
TEST(CheckThreads, InterruptedBarrierLetsEveryArrivalGo) {
    Stage st(3);
    auto sync = GetThreadSync(st.jobId);
    sync->Start();
    std::vector<std::future<bool>> workers;
    for (int32_t t = 0; t < 2; ++t)  // thread 2 never arrives
        workers.push_back(std::async(std::launch::async, [&, t] {
            auto lc = st.Load(t, 0.5, 100);
            return st.check->CheckThreads(static_cast<TThreadIx>(t), *lc);
        }));
    // Nothing orders this against the workers, so a thread may arrive before or after the
    // interrupt. Both cases must end with false.
    sync->Interrupt();
    for (auto& w : workers) {
        ASSERT_EQ(w.wait_for(60s), std::future_status::ready);
        EXPECT_FALSE(w.get());
    }
}

// ---- flags in other threads ----

TEST(SetFlagInOtherThreads, RobotFlagOnDRoKAndQuitOfOneThread) {
    Stage st(3);
    st.check->SetFlagInOtherThreads(0, -1);  // thread 0 without ftrDRoK: nothing
    EXPECT_FALSE(st.Sol(1).Progress->robotokfound);
    // The option is read from the thread named by the first argument. With it set, the other
    // threads learn of the find, while thread 0 itself is left out.
    st.Sol(0).Options->isDRoK = true;
    st.check->SetFlagInOtherThreads(0, 2);  // notthisthread decides; no quit
    EXPECT_FALSE(st.Sol(0).Progress->robotokfound);
    EXPECT_TRUE(st.Sol(1).Progress->robotokfound);
    EXPECT_TRUE(st.Sol(2).Progress->robotokfound);
    EXPECT_FALSE(st.Sol(2).Progress->quitting);

    // With -1 as the first argument no thread is the sender, and the second argument names the one
    // thread that is told to quit.
    st.check->SetFlagInOtherThreads(-1, 1);
    EXPECT_TRUE(st.Sol(1).Progress->quitting);
    EXPECT_TRUE(st.Sol(1).Progress->quitIsCurLC) << "without ftrSelvorn only the current container";
    // The feature is set on the target's own model: it turns the quit from the current container
    // into one for the whole run.
    st.threads[2]->model->SetFeature(ftrSelvorn);
    st.check->SetFlagInOtherThreads(-1, 2);
    EXPECT_TRUE(st.Sol(2).Progress->QuittingNotJustCurLC());
    // Thread 0 was never a target, so the two quits above must not have reached it.
    EXPECT_FALSE(st.Sol(0).Progress->quitting);

    // Only the pointer is cleared; the model stays alive. The call must check for null before it
    // touches the thread's progress.
    st.threads[1]->sol = nullptr;  // a thread without a search object is left alone
    st.check->SetFlagInOtherThreads(-1, 1);
    st.check->SetFlagInOtherThreads(7, -9);  // both outside: nothing
}

// ---- the best thread ----

TEST(FindBestThreadIndex, RulesInOrder) {
    struct tCase {
        const char* name;
        tThreadResult c;
        tBestThread best;
        bool beats;
    };
    // Requested and loadable are both 100, so a result with 100 units is all in and one with 99 is
    // not. The container volume of 10 matches the one in best, which keeps that rule neutral
    // unless a row changes it.
    auto res = [](int32_t units, int32_t lcs, double vol, double h) {
        tThreadResult r;
        r.units = units;
        r.lcs = lcs;
        r.volume = vol;
        r.height = h;
        r.requested = r.loadable = 100;
        r.containerVolume = 10;
        return r;
    };
    // allIn is given by the row and not worked out from units, so the two have to be kept
    // consistent by hand.
    auto best = [](int32_t units, int32_t lcs, double vol, double h, bool allIn) {
        tBestThread b;
        b.units = units;
        b.lcs = lcs;
        b.volume = vol;
        b.height = h;
        b.allIn = allIn;
        b.containerVolume = 10;
        return b;
    };
    // Takes the result by value and returns the changed copy, so a row can adjust single fields
    // inside the table's initializer.
    auto with = [](tThreadResult r, auto change) {
        change(r);
        return r;
    };
    auto withB = [](tBestThread b, auto change) {
        change(b);
        return b;
    };
    // The rows follow the order of the rules, and the later values are often set against the
    // expected winner to prove that order: with costs, 1 beats 2 although volume 11 and height 900
    // are worse. Gripper rows weigh height against picks: 95 with 7 picks loses to 100 with 5, 95
    // with 6 wins, and 89 wins even with 20, being 11 % lower. For HZV not all in, 4.975 is 0.5 %
    // below 5 and still wins at height 97.
    const tCase cases[] = {
        {"all loadable units beat a best that is not all in", res(100, 9, 1, 900), best(90, 1, 5, 10, false), true},
        {"fewer than loadable never beat an all-in best", res(99, 1, 9, 1), best(100, 2, 1, 100, true), false},
        {"all in: fewer containers, before fill or height", res(100, 1, 1, 900), best(100, 2, 9, 10, true), true},
        {"all in: more containers", res(100, 3, 9, 1), best(100, 2, 1, 100, true), false},
        {"not all in: more units", res(95, 9, 1, 900), best(90, 1, 9, 10, false), true},
        {"not all in: fewer units", res(85, 1, 9, 1), best(90, 1, 1, 100, false), false},
        {"not all in: more volume", res(90, 1, 6, 900), best(90, 1, 5, 10, false), true},
        {"not all in: less volume", res(90, 1, 4, 1), best(90, 1, 5, 100, false), false},
        {"smaller container volume", with(res(100, 1, 5, 900), [](auto& r) { r.containerVolume = 9; }),
         best(100, 1, 5, 10, true), true},
        {"larger container volume", with(res(100, 1, 5, 1), [](auto& r) { r.containerVolume = 11; }),
         best(100, 1, 5, 100, true), false},
        {"with costs: cheaper beats a smaller volume",
         with(res(100, 1, 5, 900), [](auto& r) { r.costsInUse = true; r.cost = 1; r.containerVolume = 11; }),
         withB(best(100, 1, 5, 10, true), [](auto& b) { b.cost = 2; }), true},
        {"lower top", res(100, 1, 5, 90), best(100, 1, 5, 100, true), true},
        {"higher top", res(100, 1, 5, 110), best(100, 1, 5, 100, true), false},
        {"equal top: lower centre of gravity", with(res(100, 1, 5, 100), [](auto& r) { r.cog = 30; }),
         withB(best(100, 1, 5, 100, true), [](auto& b) { b.cog = 40; }), true},
        {"equal top and centre of gravity: the earlier stays", with(res(100, 1, 5, 100), [](auto& r) { r.cog = 40; }),
         withB(best(100, 1, 5, 100, true), [](auto& b) { b.cog = 40; }), false},
        {"gripper: equal top, two picks fewer", with(res(100, 1, 5, 100), [](auto& r) { r.gripperLoaded = true; r.pickups = 3; }),
         withB(best(100, 1, 5, 100, true), [](auto& b) { b.pickups = 5; }), true},
        {"gripper: lower top but two picks more", with(res(100, 1, 5, 95), [](auto& r) { r.gripperLoaded = true; r.pickups = 7; }),
         withB(best(100, 1, 5, 100, true), [](auto& b) { b.pickups = 5; }), false},
        {"gripper: more than 10 % lower whatever the picks",
         with(res(100, 1, 5, 89), [](auto& r) { r.gripperLoaded = true; r.pickups = 20; }),
         withB(best(100, 1, 5, 100, true), [](auto& b) { b.pickups = 5; }), true},
        {"gripper: one pick more, lower", with(res(100, 1, 5, 95), [](auto& r) { r.gripperLoaded = true; r.pickups = 6; }),
         withB(best(100, 1, 5, 100, true), [](auto& b) { b.pickups = 5; }), true},
        {"HZV all in: 3 % lower with one pick more",
         with(res(100, 1, 5, 97), [](auto& r) { r.hzv = true; r.pickups = 6; }),
         withB(best(100, 1, 5, 100, true), [](auto& b) { b.pickups = 5; }), true},
        {"HZV all in: 1 % lower needs fewer picks", with(res(100, 1, 5, 99), [](auto& r) { r.hzv = true; r.pickups = 5; }),
         withB(best(100, 1, 5, 100, true), [](auto& b) { b.pickups = 5; }), false},
        {"HZV all in, later variant on a multi-layer best: 3 % lower is not enough",
         with(res(100, 1, 5, 97), [](auto& r) { r.hzv = true; r.pickups = 6; r.variant = 2; }),
         withB(best(100, 1, 5, 100, true), [](auto& b) { b.pickups = 5; b.multiLayer = true; }), false},
        {"HZV not all in: more volume", with(res(90, 1, 5.1, 200), [](auto& r) { r.hzv = true; }),
         best(90, 1, 5, 100, false), true},
        {"HZV not all in: 0.5 % less volume, 3 % lower", with(res(90, 1, 4.975, 97), [](auto& r) { r.hzv = true; }),
         best(90, 1, 5, 100, false), true},
        {"HZV not all in, later variant: 2 % more volume and higher",
         with(res(90, 1, 5.1, 102), [](auto& r) { r.hzv = true; r.variant = 3; }),
         withB(best(90, 1, 5, 100, false), [](auto& b) { b.multiLayer = true; b.variant = 1; }), false},
    };
    // Built on no model at all; the rows are judged by the return value alone.
    TFinalLoad trace(nullptr, false, nullptr, nullptr, nullptr, nullptr);
    for (const tCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(BeatsBestThread(tc.c, tc.best, trace), tc.beats);
    }
}

TEST(FindBestThreadIndex, WalksTheThreadsInOrder) {
    // An empty pair of braces means a thread that loaded all 100 units into 2 containers, so a row
    // spells out only what differs from that.
    struct tThreadCase {
        bool has = true;
        int32_t units = 100;
        int32_t containers = 2;
        double fill = 0.5;
        double height = 100;
    };
    struct tCase {
        const char* name;
        std::vector<tThreadCase> threads;
        int32_t expected;
    };
    // In the third row thread 0 has no result, so thread 1 becomes the first best with 3
    // containers and thread 2 with 4 cannot replace it. A return of 0 can also mean that no thread
    // has a result.
    const tCase cases[] = {
        {"one thread: 0 without looking", {{false}}, 0},
        {"no results", {{false}, {false}, {false}}, 0},
        {"the first with a result starts", {{false}, {true, 100, 3}, {true, 100, 4}}, 1},
        {"all loaded beats not all loaded", {{true, 90}, {true, 100}, {true, 95}}, 1},
        {"all loaded: fewer containers", {{}, {true, 100, 1}, {}}, 1},
        {"equal so far: lower top", {{}, {true, 100, 2, 0.5, 90}, {true, 100, 2, 0.5, 95}}, 1},
        {"all equal: the lowest thread", {{}, {}, {}}, 0},
    };
    for (const tCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        Stage st(static_cast<int32_t>(tc.threads.size()));
        for (std::size_t i = 0; i < tc.threads.size(); ++i) {
            const tThreadCase& r = tc.threads[i];
            // Sets the scale for the units in the table: 100 is everything, 90 or 95 is not. It is
            // set before the skip below, so threads without a result have it too.
            st.Sol(static_cast<int32_t>(i)).BData->requestedUnits = 100;
            st.Sol(static_cast<int32_t>(i)).BData->totalUnits = 100;
            if (!r.has) continue;
            tThread& t = *st.threads[i];
            // One load per thread is enough: it supplies the height, while the number of
            // containers comes from bestRun, as the row won by 1 against 2 shows.
            t.resultLoads.Add(st.Load(static_cast<int32_t>(i), r.fill, r.height));
            t.bestRun.units = r.units;
            t.bestRun.containers = r.containers;
            // The same for all threads, so that container volume never decides a row.
            t.bestRun.containerVolume = 2;
        }
        EXPECT_EQ(st.check->FindBestThreadIndex(), tc.expected);
    }
}

// ---- merging the threads' results ----

TEST(CombineThreadResults, GathersIntoThreadZero) {
    struct tCase {
        const char* name;
        bool drok;
        std::vector<std::vector<std::pair<double, bool>>> loads;  // per thread: fill, all loaded
        std::vector<double> expected;                            // thread 0's fills afterwards
    };
    // Without DRoK everything is gathered. With it, 0.3 is dropped in the second row as thread 1's
    // second container. Once a thread has loaded everything, the incomplete ones go, including
    // thread 0's own 0.1 in the third row; in the fourth that 0.1 is complete and stays ahead of
    // 0.4.
    const tCase cases[] = {
        {"every container of the others, thread after thread", false,
         {{{0.1, false}}, {{0.2, false}, {0.3, true}}, {}, {{0.4, false}}},
         {0.1, 0.2, 0.3, 0.4}},
        {"DRoK without an all-in: first containers only", true,
         {{{0.1, false}}, {{0.2, false}, {0.3, false}}, {{0.4, false}}},
         {0.1, 0.2, 0.4}},
        {"DRoK with an all-in: only those that loaded everything", true,
         {{{0.1, false}}, {{0.2, false}}, {{0.4, true}}},
         {0.4}},
        {"DRoK: thread 0 all in keeps its own", true,
         {{{0.1, true}}, {{0.2, false}}, {{0.4, true}}},
         {0.1, 0.4}},
        {"DRoK: thread 0 without results", true, {{}, {{0.2, true}}, {{0.4, false}}}, {0.2}},
    };
    for (const tCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto n = static_cast<int32_t>(tc.loads.size());
        Stage st(n);
        // Set on thread 0 alone, the thread that receives the merged results.
        st.Sol(0).Options->isDRoK = tc.drok;
        for (int32_t i = 0; i < n; ++i)
            for (const auto& [fill, all] : tc.loads[static_cast<std::size_t>(i)]) {
                // Built on thread i's model, so a load that moves to thread 0 starts out bound to
                // the wrong one and the checks below can tell whether it was re-bound.
                auto l = st.Load(i, fill, 100);
                l->allloaded = all;
                st.threads[static_cast<std::size_t>(i)]->resultLoads.Add(std::move(l));
            }
        st.check->CombineThreadResults();
        std::vector<double> got;
        // Read in list order, so the comparison also proves that the loads were appended thread by
        // thread.
        for (const auto& l : st.threads[0]->resultLoads) {
            got.push_back(l->volume / l->container->usableVolume);
            EXPECT_EQ(l->container, &st.Sol(0).CData->containers.front()) << "re-bound to thread 0's model";
            EXPECT_EQ(l->bdat, st.Sol(0).BData.get());
        }
        EXPECT_EQ(got, tc.expected);
        // Without DRoK the loads are handed over, not copied, so the other lists must end up
        // empty. For DRoK the test makes no statement about them.
        if (!tc.drok) {
            for (int32_t i = 1; i < n; ++i) EXPECT_TRUE(st.threads[static_cast<std::size_t>(i)]->resultLoads.IsEmpty());
        }
    }
}

}  // namespace
}  // namespace trv::mpe
