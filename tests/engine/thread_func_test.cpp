#include "engine/thread_func.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace trv {
namespace {

struct tFillCase {
    const char* name;
    double volume0, height0;  // stored first (0: leave the fresh state)
    bool allin0;
    double volume, height;    // the report
    bool allin;
    double wantVolume, wantHeight;
    bool wantAllIn;
};

TEST(ThreadFuncTest, SetFillVolumeRules) {
    const tFillCase cases[] = {
        {"fresh state answers nothing loaded", 0, 0, false, 0, 0, false, 0, 9999999.0, false},
        {"first report taken whole", 0, 0, false, 10, 200, true, 10, 200, true},
        {"better by more than 0.001 replaces all", 10, 200, false, 10.0011, 250, true, 10.0011, 250, true},
        {"better by exactly 0.001 lowers only the height", 10, 200, false, 10.001, 150, true, 10, 150, false},
        {"equal volume, higher height: nothing", 10, 200, true, 10, 210, false, 10, 200, true},
        {"0.001 below, lower height: height only", 10, 200, true, 9.999, 100, false, 10, 100, true},
        {"more than 0.001 below: nothing", 10, 200, false, 9.998, 100, true, 10, 200, false},
        {"zero resets whatever was stored", 10, 200, true, 0, 50, true, 0, 9999999.0, false},
        {"below 0.001 resets too", 10, 200, true, 0.0009, 50, true, 0, 9999999.0, false},
        {"all-in never changes with a lower height", 10, 200, false, 10, 100, true, 10, 100, false},
    };
    for (const tFillCase& c : cases) {
        SCOPED_TRACE(c.name);
        TThreadFunc f;
        if (c.volume0 > 0) f.SetFillVolume(c.volume0, c.height0, c.allin0);
        f.SetFillVolume(c.volume, c.height, c.allin);
        double v = -1, h = -1;
        bool a = !c.wantAllIn;
        f.GetFillVolume(v, h, a);
        EXPECT_DOUBLE_EQ(v, c.wantVolume);
        EXPECT_DOUBLE_EQ(h, c.wantHeight);
        EXPECT_EQ(a, c.wantAllIn);
    }
}

// The lowest container height is kept without its correction, so a thread with another correction
// still gets the shared lowest in its own terms; nothing resets it.
TEST(ThreadFuncTest, GetAndSetContainerHeightKeepsTheLowest) {
    struct tCall {
        double height, correction, want;
    };
    const tCall calls[] = {
        {100, 5, 100},   // fresh: 95 kept
        {120, 5, 100},   // 115 is higher: the kept 95 answers
        {90, 5, 90},     // 85 kept
        {90, 5, 90},     // a tie takes the new value: the same
        {100, 20, 100},  // 80 kept, answered with this caller's correction
        {100, 0, 80},    // another correction reads the same lowest
        {0, 0, 0},       // 0 kept
        {50, 10, 10},
    };
    TThreadFunc f;
    int i = 0;
    for (const tCall& c : calls) {
        SCOPED_TRACE(i++);
        EXPECT_DOUBLE_EQ(f.GetAndSetContainerHeight(c.height, c.correction), c.want);
    }
    // The fill reset leaves the lowest height alone.
    f.SetFillVolume(0, 0, false);
    EXPECT_DOUBLE_EQ(f.GetAndSetContainerHeight(500, 0), 0);
}

// Reports and reads from several threads at once: every read is one consistent report (a height
// always belongs with its volume), and the largest volume wins.
TEST(ThreadFuncTest, ConcurrentReportsStayConsistent) {
    TThreadFunc f;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&f, &torn, t] {
            for (int i = 1; i <= 200; ++i) {
                const double v = i * 4 + t;
                f.SetFillVolume(v, v * 2, (i % 2) == 0);
                double rv = 0, rh = 0;
                bool ra = false;
                f.GetFillVolume(rv, rh, ra);
                if (rh != rv * 2) torn = true;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_FALSE(torn.load());
    double v = 0, h = 0;
    bool a = false;
    f.GetFillVolume(v, h, a);
    EXPECT_DOUBLE_EQ(v, 803.0);
    EXPECT_DOUBLE_EQ(h, 1606.0);
    EXPECT_TRUE(a);
}

}  // namespace
}  // namespace trv
