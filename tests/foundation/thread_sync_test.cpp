#include "foundation/thread_sync.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/buffered_logger.hpp"

namespace trv {
namespace {

using namespace std::chrono_literals;
constexpr auto kWakeBound = 20s;  // generous: only a waiter that never wakes runs into it

std::string UniqueJobId(const char* stem) {
    static std::atomic<int> seq{0};
    return std::string(stem) + "-" + std::to_string(seq++);
}

// Joins the futures within the bound; a barrier that leaves a waiter blocked fails the test, and
// the rescue ends the barrier so that the test itself cannot hang.
void ExpectAllReturn(std::vector<std::future<void>>& futures, const std::shared_ptr<TThreadSync>& rescue) {
    const auto deadline = std::chrono::steady_clock::now() + kWakeBound;
    bool stuck = false;
    for (auto& f : futures)
        if (f.wait_until(deadline) != std::future_status::ready) stuck = true;
    if (stuck) {
        ADD_FAILURE() << "a thread stayed blocked at the barrier";
        rescue->SignalDone();
    }
    for (auto& f : futures) f.get();
}

// Spins (yielding) until cond holds or the bound runs out.
bool Eventually(const std::function<bool()>& cond) {
    const auto deadline = std::chrono::steady_clock::now() + kWakeBound;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

bool TryFromOtherThread(TOpportunisticMutex& m) {
    return std::async(std::launch::async, [&m] {
               const bool got = m.TryAcquire();
               if (got) m.Release();
               return got;
           })
        .get();
}

TEST(OpportunisticMutex, OwnerReentersAndMustReleaseAsOften) {
    TOpportunisticMutex m;
    m.Acquire();
    m.Acquire();
    EXPECT_TRUE(m.TryAcquire());
    EXPECT_FALSE(TryFromOtherThread(m));
    EXPECT_TRUE(m.Release());
    EXPECT_TRUE(m.Release());
    EXPECT_FALSE(TryFromOtherThread(m)) << "still held once";
    EXPECT_TRUE(m.Release());
    EXPECT_TRUE(TryFromOtherThread(m));
}

TEST(OpportunisticMutex, ReleaseByNonOwnerOrOnFreeLockIsRefused) {
    TOpportunisticMutex m;
    EXPECT_FALSE(m.Release()) << "free lock";
    EXPECT_TRUE(m.TryAcquire());

    const bool strangerReleased = std::async(std::launch::async, [&m] { return m.Release(); }).get();
    EXPECT_FALSE(strangerReleased);
    EXPECT_FALSE(TryFromOtherThread(m)) << "a stranger's release must not free the owner's hold";

    EXPECT_TRUE(m.Release());
    EXPECT_FALSE(m.Release()) << "released once too often";
    EXPECT_TRUE(TryFromOtherThread(m));
}

TEST(OpportunisticMutex, ExcludesUnderContention) {
    TOpportunisticMutex m;
    int64_t counter = 0;  // guarded by m; TSan reports any unguarded access
    constexpr int kThreads = 6;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard outer(m);
                std::lock_guard inner(m);  // re-entrant hold inside a held region
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, int64_t{kThreads} * kRounds);
    EXPECT_TRUE(TryFromOtherThread(m));
}

TEST(ThreadSync, CycleReleasesOnlyWhenEveryThreadHasArrived) {
    auto sync = TThreadSync::Create("job");
    EXPECT_FALSE(sync->GetEventId(0)) << "no events before SetNumThreads";
    sync->Signal(0);  // ignored: no events yet
    sync->SetNumThreads(4);
    EXPECT_EQ(sync->NumThreads(), 4);
    sync->Start();

    sync->Signal(0);
    sync->Signal(0);  // a second arrival in the same cycle counts once
    sync->Signal(1);
    sync->Signal(2);
    sync->Signal(7);   // outside the barrier: ignored
    sync->Signal(-1);
    EXPECT_EQ(sync->ReleaseCount(), 0u);
    sync->Signal(3);
    EXPECT_EQ(sync->ReleaseCount(), 1u);
    // Each go-on stays set until its thread consumes it, so a late waiter passes.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(sync->GetEventId(i).Wait()) << i;

    // The next cycle starts from no arrivals.
    sync->Signal(3);
    EXPECT_EQ(sync->ReleaseCount(), 1u);
    sync->SignalAll();
    EXPECT_EQ(sync->ReleaseCount(), 2u);
    EXPECT_FALSE(sync->GetEventId(4));
}

TEST(ThreadSync, ArrivalsBeforeStartAreKeptAndStartWithoutEventsEnds) {
    auto sync = TThreadSync::Create("job");
    sync->SetNumThreads(2);
    sync->Signal(0);
    sync->Signal(1);
    EXPECT_EQ(sync->ReleaseCount(), 0u) << "not started";
    sync->Start();
    EXPECT_EQ(sync->ReleaseCount(), 1u);
    sync->Start();  // only the first start counts
    EXPECT_EQ(sync->ReleaseCount(), 1u);

    auto empty = TThreadSync::Create("other");
    empty->Start();
    EXPECT_TRUE(empty->AllDone());
}

// Several threads, many two-phase rendezvous as the engines hold them: data written before the
// first arrival is read by every thread after the release, then rewritten only after the second.
// The plain (non-atomic) array lets ThreadSanitizer check that each release orders the phases.
TEST(ThreadSync, ManyCyclesUnderContention) {
    constexpr int kThreads = 4;
    constexpr int kCycles = 1500;
    const std::string id = UniqueJobId("contention");
    auto sync = GetThreadSync(id);
    sync->SetNumThreads(kThreads);
    sync->Start();

    std::array<int, kThreads> offered{};
    std::atomic<int> mismatches{0};
    std::vector<std::future<void>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(std::async(std::launch::async, [&, t] {
            for (int cycle = 0; cycle < kCycles; ++cycle) {
                offered[t] = cycle;
                GetThreadSync(id)->Signal(t);
                if (!GetThreadSync(id)->GetEventId(t).Wait()) return;
                for (int other = 0; other < kThreads; ++other)
                    if (offered[other] != cycle) ++mismatches;
                GetThreadSync(id)->Signal(t);
                if (!GetThreadSync(id)->GetEventId(t).Wait()) return;
            }
        }));
    }
    ExpectAllReturn(threads, sync);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(sync->ReleaseCount(), uint64_t{2} * kCycles);
    ReleaseThreadSync(id);
}

// However the barrier ends, a thread blocked at it (one search thread never arrives) wakes, and a
// thread arriving later passes straight through.
TEST(ThreadSync, EndingOrInterruptingNeverLeavesAWaiterBlocked) {
    enum class End { SignalDone, Interrupt, Release };
    for (End end : {End::SignalDone, End::Interrupt, End::Release}) {
        SCOPED_TRACE(static_cast<int>(end));
        const std::string id = UniqueJobId("end");
        auto sync = GetThreadSync(id);
        sync->SetNumThreads(4);
        sync->Start();

        std::atomic<int> arrived{0};
        std::atomic<int> released{0};
        std::vector<std::future<void>> waiters;
        for (int t = 0; t < 3; ++t) {
            waiters.push_back(std::async(std::launch::async, [&, t] {
                auto mine = GetThreadSync(id);
                mine->Signal(t);
                auto event = mine->GetEventId(t);
                ++arrived;
                if (event.Wait()) ++released;
            }));
        }
        ASSERT_TRUE(Eventually([&] { return arrived == 3; }));
        switch (end) {
            case End::SignalDone: sync->SignalDone(); break;
            case End::Interrupt: sync->Interrupt(); break;
            case End::Release: ReleaseThreadSync(id); break;
        }
        ExpectAllReturn(waiters, sync);
        EXPECT_EQ(released.load(), 0) << "no cycle was complete";
        EXPECT_TRUE(sync->AllDone());
        EXPECT_EQ(sync->Interrupted(), end == End::Interrupt);

        // The late thread, through whatever the registry now gives it.
        auto late = GetThreadSync(id);
        EXPECT_EQ(late == sync, end != End::Release) << "only ReleaseThreadSync removes the entry";
        late->Signal(3);
        EXPECT_FALSE(late->GetEventId(3)) << "nothing to wait for";
        EXPECT_FALSE(sync->GetEventId(3).Wait());
        ReleaseThreadSync(id);
    }
}

// Threads looping through cycles while the barrier is ended at an arbitrary moment all get out.
TEST(ThreadSync, EndDuringRunningCyclesFreesEveryThread) {
    for (int round = 0; round < 20; ++round) {
        const std::string id = UniqueJobId("running");
        auto sync = GetThreadSync(id);
        sync->SetNumThreads(4);
        sync->Start();
        std::vector<std::future<void>> threads;
        for (int t = 0; t < 4; ++t) {
            threads.push_back(std::async(std::launch::async, [&id, t] {
                for (;;) {
                    auto mine = GetThreadSync(id);
                    mine->Signal(t);
                    if (!mine->GetEventId(t).Wait()) return;
                }
            }));
        }
        const uint64_t target = static_cast<uint64_t>(round) * 5;
        ASSERT_TRUE(Eventually([&] { return sync->ReleaseCount() >= target; }));
        if (round % 2 == 0)
            sync->Interrupt();
        else
            ReleaseThreadSync(id);
        ExpectAllReturn(threads, sync);
        ReleaseThreadSync(id);
    }
}

// Leaving takes a thread out of every later cycle: the ones still taking part are released without
// it, whether it leaves before or after the others arrive, and an arrival it made is taken back.
TEST(ThreadSync, LeavingThreadIsNoLongerWaitedFor) {
    auto sync = TThreadSync::Create("job");
    sync->SetNumThreads(3);
    sync->Start();

    sync->Signal(0);
    sync->Signal(1);
    sync->Leave(2);  // the others had arrived: the cycle completes
    EXPECT_EQ(sync->ReleaseCount(), 1u);
    EXPECT_EQ(sync->Participants(), 2);
    EXPECT_EQ(sync->NumThreads(), 3);
    EXPECT_FALSE(sync->GetEventId(2)) << "a thread that has left has nothing to wait for";
    EXPECT_TRUE(sync->GetEventId(0).Wait());
    EXPECT_TRUE(sync->GetEventId(1).Wait());

    sync->Signal(2);  // ignored from now on
    sync->Signal(0);
    EXPECT_EQ(sync->ReleaseCount(), 1u);
    sync->Leave(0);  // takes its arrival back: thread 1 alone is not enough yet...
    sync->Leave(0);  // ...and leaving twice changes nothing
    EXPECT_EQ(sync->Participants(), 1);
    EXPECT_EQ(sync->ReleaseCount(), 1u);
    sync->Signal(1);
    EXPECT_EQ(sync->ReleaseCount(), 2u);
    sync->Leave(7);  // outside: nothing
    sync->Leave(-1);
    EXPECT_EQ(sync->Participants(), 1);

    sync->Leave(1);  // nobody left: no cycle to complete, nothing ends either
    EXPECT_EQ(sync->ReleaseCount(), 2u);
    EXPECT_FALSE(sync->AllDone());
    sync->SetNumThreads(2);  // a new set of events: everybody takes part again
    EXPECT_EQ(sync->Participants(), 2);
}

// A waiter whose own thread is made to leave (the engine ending it) wakes with false.
TEST(ThreadSync, LeaveWakesTheLeavingThreadsOwnWait) {
    auto sync = TThreadSync::Create("job");
    sync->SetNumThreads(2);
    sync->Start();
    auto event = sync->GetEventId(1);
    std::vector<std::future<void>> waiter;
    std::atomic<bool> result{true};
    waiter.push_back(std::async(std::launch::async, [&] { result = event.Wait(); }));
    sync->Leave(1);
    ExpectAllReturn(waiter, sync);
    EXPECT_FALSE(result.load());
}

// Threads that run different numbers of cycles and leave when done: the ones still cycling are never
// held up by one that has gone (the threads of an engine whose searches end at different times).
TEST(ThreadSync, ThreadsLeavingAtDifferentCyclesHoldNobodyUp) {
    constexpr int kThreads = 4;
    const std::string id = UniqueJobId("leave");
    auto sync = GetThreadSync(id);
    sync->SetNumThreads(kThreads);
    sync->Start();
    std::vector<std::future<void>> threads;
    std::atomic<int> cycles{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(std::async(std::launch::async, [&, t] {
            auto mine = GetThreadSync(id);
            for (int cycle = 0; cycle < 50 * (t + 1); ++cycle) {
                mine->Signal(t);
                if (!mine->GetEventId(t).Wait()) break;
                ++cycles;
            }
            mine->Leave(t);
        }));
    }
    ExpectAllReturn(threads, sync);
    EXPECT_EQ(cycles.load(), 50 * (1 + 2 + 3 + 4));
    EXPECT_EQ(sync->ReleaseCount(), 200u);
    ReleaseThreadSync(id);
}

TEST(ThreadSync, RegistryGivesOneBarrierPerIdUnderRace) {
    const std::string id = UniqueJobId("race");
    std::vector<std::future<std::shared_ptr<TThreadSync>>> getters;
    std::atomic<bool> go{false};
    for (int i = 0; i < 8; ++i)
        getters.push_back(std::async(std::launch::async, [&] {
            while (!go) std::this_thread::yield();
            return GetThreadSync(id);
        }));
    go = true;
    std::set<TThreadSync*> seen;
    for (auto& g : getters) seen.insert(g.get().get());
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(GetThreadSync(id)->Id(), id);

    // Ids are case-sensitive.
    EXPECT_NE(GetThreadSync(id + "X"), GetThreadSync(id + "x"));
    ReleaseThreadSync(id);
    ReleaseThreadSync(id + "X");
    ReleaseThreadSync(id + "x");
    ReleaseThreadSync("never registered");  // nothing happens
}

TEST(ThreadSync, InterruptIsLogged) {
    auto previous = SetBufferedLoggerForTest(std::make_shared<TBufferedLogger>());
    auto sync = TThreadSync::Create("J42");
    sync->Interrupt();
    auto logger = GetBufferedLogger();
    auto m = logger->Dequeue();
    SetBufferedLoggerForTest(previous);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->msg, "INTERRUPT ThreadSync for J42");
    EXPECT_EQ(m->verbosity, 4);
    EXPECT_EQ(m->level, LL_INFO);
}

TEST(ThreadMask, SlotOfWorker) {
    struct Case {
        int32_t mask;
        int8_t worker;
        int32_t slot;
    };
    const Case cases[] = {
        {15, 0, 0}, {15, 3, 3}, {12, 1, 3}, {12, 2, 4}, {8, 0, 3},  {10, 0, 1},
        {10, 1, 3}, {1, 0, 0},  {0, 0, 0},  {-5, 1, 0}, {5, -1, 3}, {0x40000000, 0, 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SlotOfWorker(c.mask, c.worker), c.slot) << "mask " << c.mask << " worker " << int{c.worker};
    // Near the top of the range the walk must not overflow.
    EXPECT_EQ(SlotOfWorker(0x7FFFFFFF, 30), 30);
    EXPECT_EQ(SlotOfWorker(0x7FFFFFFF, 31), 31);
}

TEST(ThreadMask, WorkerOfSlot) {
    struct Case {
        int32_t mask;
        int32_t slot;
        int32_t worker;
    };
    const Case cases[] = {
        {15, 0, 0}, {15, 3, 3}, {10, 3, 1}, {10, 1, 0}, {15, 4, 3}, {15, 5, 3}, {12, 2, 0}, {12, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(WorkerOfSlot(c.mask, c.slot), c.worker) << "mask " << c.mask << " slot " << c.slot;
    // The two routines agree on masks of up to four bits.
    for (int32_t mask = 1; mask < 16; ++mask) {
        int8_t worker = 0;
        for (int32_t slot = 0; slot < 4; ++slot) {
            if ((mask & (1 << slot)) == 0) continue;
            EXPECT_EQ(SlotOfWorker(mask, worker), slot) << mask;
            EXPECT_EQ(WorkerOfSlot(mask, slot), worker) << mask;
            ++worker;
        }
    }
}

}  // namespace
}  // namespace trv
