#include "foundation/thread_sync.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace trv {
namespace {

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
