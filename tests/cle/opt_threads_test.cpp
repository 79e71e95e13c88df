#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "cle/opt.hpp"
#include "foundation/buffered_logger.hpp"
#include "opt_stage.hpp"
#include "packing/container_info.hpp"
#include "packing/fixture.hpp"
#include "packing/progress.hpp"

namespace trv::cle {
namespace {

using namespace std::chrono_literals;
using stage::Stage;

const std::vector<stage::tCarton> kThreadCartons = {{"A", 100, 50, 30, 30, 8}};

// The search stand-in: at most perContainer units of what is left, the same in every thread.
TOpt::TSearchHook UpTo(int32_t perContainer) {
    return [perContainer](TOpt&, TFinalLoad& load) { stage::FillWithUnits(load, perContainer); };
}

// Units and repeat counts of a thread's result, entry by entry.
std::vector<std::pair<int32_t, int32_t>> Plan(const TOpt& o) {
    std::vector<std::pair<int32_t, int32_t>> plan;
    for (int32_t i = 0; i < o.resultLoads.Count(); ++i)
        plan.emplace_back(o.resultLoads[i]->numUnits, o.resultLoads[i]->frequency);
    return plan;
}

// 100 units, 40 per container: two identical containers booked as one entry repeated twice, then
// the last 20; every thread plans the same, whatever the number of threads.
TEST(OptThreads, StagePlannedWithOneTwoAndFourThreads) {
    for (int32_t n : {1, 2, 4}) {
        SCOPED_TRACE(n);
        Stage st(n, {stage::tTruck{}}, kThreadCartons);
        st.SetSearch(UpTo(40));
        st.Start();
        ASSERT_TRUE(st.AllFinishedWithin(20s));
        for (auto& o : st.threads) {
            EXPECT_TRUE(o->Failure().empty()) << o->Failure();
            EXPECT_EQ(Plan(*o), (std::vector<std::pair<int32_t, int32_t>>{{40, 2}, {20, 1}}));
            EXPECT_EQ(o->resultCount, 3);
            EXPECT_EQ(o->bestTotals.units, 100);
        }
        EXPECT_EQ(GetThreadSync(st.jobId)->Participants(), 0) << "every thread left the barrier";
    }
}

// Thread 1's rendezvous fails at its third container: its body ends, it is logged, its completion
// is signalled, and the others go on without it to the end.
TEST(OptThreads, ThreadFailingAtItsThirdContainerHoldsNobodyUp) {
    fixture::LogCapture log;
    Stage st(2, {stage::tTruck{590, 235, 239, 20}}, kThreadCartons);
    st.SetSearch([](TOpt&, TFinalLoad& load) { stage::FillHalfOfWhatIsLeft(load); });
    auto real = st.threads[1]->checkThreads;
    auto calls = std::make_shared<int>(0);
    st.threads[1]->checkThreads = [real, calls](TThreadIx t, TFinalLoad& lc) {
        if (++*calls == 3) throw std::runtime_error("rendezvous broke");
        return real(t, lc);
    };
    st.Start();
    ASSERT_TRUE(st.AllFinishedWithin(20s));
    EXPECT_EQ(st.threads[1]->Failure(), "rendezvous broke");
    EXPECT_TRUE(st.threads[0]->Failure().empty());
    int32_t units = 0;
    for (const auto& [u, f] : Plan(*st.threads[0])) units += u * f;
    EXPECT_EQ(units, 100) << "the other thread planned the whole stage";
    const auto errors = log.Messages(LL_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find("rendezvous broke"), std::string::npos);
}

// A search that fails is caught by the container loop: the pass goes on without a load of its own
// and takes the other thread's container at the rendezvous.
TEST(OptThreads, FailingSearchIsCaughtByTheLoopAndTheOtherThreadsLoadAdopted) {
    Stage st(2, {stage::tTruck{590, 235, 239, 20}}, kThreadCartons);
    auto calls = std::make_shared<std::atomic<int>>(0);
    st.SetSearch([calls](TOpt& o, TFinalLoad& load) {
        if (o.ThreadIndex() == 1 && ++*calls == 3) throw std::runtime_error("search broke");
        stage::FillHalfOfWhatIsLeft(load);
    });
    st.Start();
    ASSERT_TRUE(st.AllFinishedWithin(20s));
    for (auto& o : st.threads) {
        EXPECT_TRUE(o->Failure().empty());
        EXPECT_EQ(o->bestTotals.units, 100);
    }
    EXPECT_EQ(Plan(*st.threads[0]), Plan(*st.threads[1]));
}

// An interrupt while one thread searches and the others wait at the rendezvous ends them all.
TEST(OptThreads, InterruptEndsSearchingAndWaitingThreadsPromptly) {
    Stage st(4, {stage::tTruck{}}, kThreadCartons);
    auto searching = std::make_shared<std::atomic<int>>(0);
    st.SetSearch([searching](TOpt& o, TFinalLoad& load) {
        if (o.ThreadIndex() != 2) {
            stage::FillWithUnits(load, 10);
            return;
        }
        // A long search that polls its quit flag, as the real one does between iterations.
        ++*searching;
        while (!o.Progress().quitting) std::this_thread::yield();
    });
    st.Start();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (searching->load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_GT(searching->load(), 0);
    st.Interrupt();
    // Nothing but the interrupt ends the search or the rendezvous: a bound only a hang meets, not
    // one a loaded machine can meet while the threads wait for their turn.
    EXPECT_TRUE(st.AllFinishedWithin(20s));
}

// One thread's pass finds no candidate container type (its only type needs more than is left): it
// still meets the others, its run ends early and it keeps meeting them until they are done.
TEST(OptThreads, EmptyCandidateSetInOneThreadHangsNobody) {
    Stage st(3, {stage::tTruck{}}, kThreadCartons);
    TContainerInfo& c = st.threads[1]->Containers().containers.front();
    c.minFillIsHard = true;
    c.minFillFraction = 0.99;
    st.SetSearch(UpTo(25));
    st.Start();
    ASSERT_TRUE(st.AllFinishedWithin(20s));
    EXPECT_TRUE(st.threads[1]->resultLoads.IsEmpty());
    for (int t : {0, 2}) EXPECT_EQ(st.threads[static_cast<std::size_t>(t)]->bestTotals.units, 100);
}

// Thread 0 may choose no container type (its candidate set is empty), the others may: at every
// meeting it arrives without a container type, takes the best offer and books it as the others
// do, so the plan it answers with (the driver reads thread 0) is whole.
TEST(OptThreads, AnArrivalWithoutAContainerTypeGoesOnFromTheBest) {
    Stage st(3, {stage::tTruck{}}, kThreadCartons);
    st.SetSearch(UpTo(40));
    st.threads[0]->Containers().allTypes = TBigSet(1);
    st.Start();
    ASSERT_TRUE(st.AllFinishedWithin(20s));
    for (auto& o : st.threads) {
        EXPECT_TRUE(o->Failure().empty()) << o->Failure();
        EXPECT_EQ(o->bestTotals.units, 100);
    }
}

// Thread 0 is told to stop its current container before it has begun its first; its search comes
// back empty. It still meets the others, takes their container and plans on, and the stop ends
// with that container.
TEST(OptThreads, AStopOfTheCurrentContainerEndsNoRun) {
    Stage st(3, {stage::tTruck{}}, kThreadCartons);
    st.SetSearch(UpTo(40));
    st.threads[0]->SetSearchForTest(
        [](TOpt& o, TFinalLoad& load) { stage::FillWithUnits(load, o.Progress().quitting.load() ? 0 : 40); });
    st.threads[0]->Progress().StopCurLC();
    st.Start();
    ASSERT_TRUE(st.AllFinishedWithin(20s));
    for (auto& o : st.threads) {
        EXPECT_TRUE(o->Failure().empty()) << o->Failure();
        EXPECT_EQ(o->bestTotals.units, 100);
    }
    EXPECT_FALSE(st.threads[0]->Progress().quitting.load());
}

TEST(OptThreads, SameStageTwiceGivesTheSameResults) {
    std::vector<std::vector<std::pair<int32_t, int32_t>>> runs;
    for (int run = 0; run < 2; ++run) {
        Stage st(4, {stage::tTruck{}, stage::tTruck{300, 235, 239, 5}}, {{"A", 60, 50, 30, 30, 8}, {"B", 25, 80, 60, 50, 20}});
        st.SetSearch([](TOpt& o, TFinalLoad& load) {
            stage::FillWithUnits(load, 10 + 5 * o.ThreadIndex() + static_cast<int32_t>(load.container->length / 100));
        });
        st.Start();
        ASSERT_TRUE(st.AllFinishedWithin(20s));
        for (auto& o : st.threads) runs.push_back(Plan(*o));
    }
    for (std::size_t t = 0; t < 4; ++t) EXPECT_EQ(runs[t], runs[t + 4]) << "thread " << t;
}

TEST(OptLifeCycle, StartsOnceAndSignalsCompletion) {
    Stage st(1, {stage::tTruck{}}, kThreadCartons);
    TOpt& o = *st.threads.front();
    EXPECT_TRUE(o.WaitFor(0ms)) << "a thread never started has nothing to wait for";
    EXPECT_FALSE(o.Finished());
    st.SetSearch(UpTo(50));
    st.Start();
    EXPECT_FALSE(o.Start()) << "started once only";
    o.WaitFor();
    EXPECT_TRUE(o.Finished());
}

// An engine log that cannot be created fails the thread's creation with the file named, in the
// exception and in one server error line; nothing is left running.
TEST(OptLifeCycle, EngineLogThatCannotBeCreatedFailsCreationCleanly) {
    fixture::LogCapture log;
    const std::string dir = (std::filesystem::temp_directory_path() / "trv-no-such-dir" / "deeper" / "").string();
    try {
        TOpt o(nullptr, 1, dir, nullptr, nullptr, nullptr, nullptr, 0);
        FAIL() << "created";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("trv-no-such-dir"), std::string::npos) << e.what();
    }
    const auto errors = log.Messages(LL_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find("trv-no-such-dir"), std::string::npos);
}

}  // namespace
}  // namespace trv::cle
