// The stop poll of long loops: the quit flag at every poll, a deadline every n polls or on demand,
// and a stop that stays. Deadlines are far past or far ahead, so no case depends on the clock's pace.
#include <gtest/gtest.h>

#include <atomic>

#include "foundation/stop_poll.hpp"

namespace trv {
namespace {

TEST(StopPoll, DeadlineReadEveryNPollsOrOnDemand) {
    const int64_t past = TStopPoll::NowMs() - 1;
    TStopPoll p(nullptr, past, 4);
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(p.Stopped()) << i;  // the clock is not read yet
    EXPECT_TRUE(p.Stopped());
    EXPECT_TRUE(p.TimedOut());
    EXPECT_TRUE(p.Seen());

    TStopPoll q(nullptr, past, 1000);
    EXPECT_FALSE(q.Stopped());
    EXPECT_TRUE(q.Stopped(true));  // read at once

    TStopPoll ahead(nullptr, TStopPoll::NowMs() + 3600000, 1);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(ahead.Stopped(true));
    ahead.MoveDeadline(past);
    EXPECT_TRUE(ahead.Stopped());

    TStopPoll none;
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(none.Stopped(true));
    EXPECT_FALSE(none.Seen());
}

TEST(StopPoll, QuitAtEveryPollAndAStopStaysUntilArmedAgain) {
    std::atomic<bool> quit{false};
    TStopPoll p(&quit, TStopPoll::kNoDeadline, 1000);
    EXPECT_FALSE(p.Stopped());
    quit = true;
    EXPECT_TRUE(p.Stopped());
    EXPECT_FALSE(p.TimedOut());
    quit = false;
    EXPECT_TRUE(p.Stopped());  // seen once, it stays
    p.Arm(&quit, TStopPoll::kNoDeadline, 1000);
    EXPECT_FALSE(p.Stopped());
}

}  // namespace
}  // namespace trv
