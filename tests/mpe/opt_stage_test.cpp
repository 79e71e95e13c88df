// A stage run the way the engine facade runs it: one optimizer thread per engine thread, each with
// its own model, bound to the shared best fill, the rendezvous and the job's barrier; the
// per-container search replaced by the stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/thread_func.hpp"
#include "foundation/thread_sync.hpp"
#include "model/opt_info.hpp"
#include "mpe/opt_threads.hpp"
#include "opt_fixture.hpp"
#include "packing/progress.hpp"

namespace trv::mpe {
namespace {

using namespace std::chrono_literals;
using test::OptModel;

std::string UniqueJobId() {
    static std::atomic<int> seq{0};
    return "mpe-stage-" + std::to_string(seq++);
}

struct OptStageThreads {
    std::string jobId = UniqueJobId();
    TThreadFunc fill;
    std::vector<TOpt*> list;
    TOptCheckThreadFunc check{&list};
    std::vector<std::unique_ptr<OptModel>> models;

    explicit OptStageThreads(int32_t n) {
        GetThreadSync(jobId)->SetNumThreads(n);
        for (int32_t t = 0; t < n; ++t) {
            auto m = std::make_unique<OptModel>(MakeOptThread(nullptr, static_cast<TThreadIx>(t), fill, check, "", 0));
            TXMLOptInfo& opts = m->o.Options();
            opts.jobId = jobId;
            opts.threadindex = static_cast<TThreadIx>(t);
            opts.threadmask = (1 << n) - 1;
            opts.containerselectionrule = 2;
            m->Pallet(120, 80, 160, 5);
            m->Box(30, 20, 10, 100);
            m->Ready();
            m->UseStandIn();
            list.push_back(&m->o);
            models.push_back(std::move(m));
        }
    }
    ~OptStageThreads() {
        if (!AllFinishedWithin(60s)) {
            ADD_FAILURE() << "a thread did not finish";
            Interrupt();
            AllFinishedWithin(60s);
        }
        models.clear();
        ReleaseThreadSync(jobId);
    }
    void Start() {
        GetThreadSync(jobId)->Start();
        for (auto& m : models) m->o.Start();
    }
    bool AllFinishedWithin(std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (auto& m : models) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (!m->o.WaitFor(std::max(left, 0ms))) return false;
        }
        return true;
    }
    void Interrupt() {
        for (auto& m : models) m->o.Progress().quitting = true;
        GetThreadSync(jobId)->Interrupt();
    }
    static int32_t Units(const TOpt& o) {
        int32_t n = 0;
        for (int32_t i = 0; i < o.resultLoads.Count(); ++i) n += o.resultLoads[i]->frequency * o.resultLoads[i]->numboxes;
        return n;
    }
};

TEST(OptStage, ThreadsMeetAfterEveryPalletAndAllFinish) {
    OptStageThreads s(3);
    s.Start();
    ASSERT_TRUE(s.AllFinishedWithin(60s));
    for (auto& m : s.models) {
        EXPECT_TRUE(m->o.Failure().empty()) << m->o.Failure();
        EXPECT_EQ(OptStageThreads::Units(m->o), 100);
    }
}

// One thread fails at its third pallet, outside the guarded step; another ends its run early
// (it takes nothing); the rest still finish, nobody waits for them at the barrier.
TEST(OptStage, FailureAndEarlyEndDoNotHoldTheOthers) {
    OptStageThreads s(3);
    OptModel& failing = *s.models[1];
    failing.o.SetSearchForTest([&failing](TOpt& t, TFinalLoad& load) {
        failing.searched.push_back(t.sol->ContainerIx);
        if (failing.searched.size() == 3) throw 3;
        OptModel::FillWithUnits(load, 40);
    });
    s.models[2]->o.Boxes().boxes[0]->remaining = 0;
    s.models[2]->o.Boxes().boxes[0]->roundQuantity = 0;
    s.Start();
    ASSERT_TRUE(s.AllFinishedWithin(60s));
    EXPECT_EQ(failing.o.Failure(), "unknown failure");
    EXPECT_TRUE(s.models[0]->o.Failure().empty());
    EXPECT_EQ(OptStageThreads::Units(s.models[0]->o), 100);
}

// Thread 0 is told to stop its current pallet before it has begun its first (another thread
// loaded a pallet full, and such a stop reaches every thread whatever it is doing), so its search
// comes back empty. It still meets the others, takes their pallet and plans on: before, it read
// the stop as the end of its run and the job, answered from thread 0, came back with nothing.
TEST(OptStage, AStopOfTheCurrentPalletEndsNoRun) {
    OptStageThreads s(3);
    OptModel& first = *s.models[0];
    first.o.SetSearchForTest([&first](TOpt& t, TFinalLoad& load) {
        first.searched.push_back(t.sol->ContainerIx);
        OptModel::FillWithUnits(load, t.Progress().quitting.load() ? 0 : 40);
    });
    first.o.Progress().StopCurLC();
    s.Start();
    ASSERT_TRUE(s.AllFinishedWithin(60s));
    for (auto& m : s.models) {
        EXPECT_TRUE(m->o.Failure().empty()) << m->o.Failure();
        EXPECT_EQ(OptStageThreads::Units(m->o), 100);
    }
    EXPECT_FALSE(first.o.Progress().quitting.load()) << "the stop ended with the pallet it was meant for";
}

// Thread 0 may choose no pallet type (its candidate set is empty), the others may: at every meeting
// it arrives without a container type, takes the best offer and books it as the others do, so the
// plan it answers with (the driver reads thread 0) is whole. An arrival that left with its own
// empty load ended its run with nothing booked, and the job came back without its units.
TEST(OptStage, AnArrivalWithoutAContainerTypeGoesOnFromTheBest) {
    OptStageThreads s(3);
    OptModel& first = *s.models[0];
    first.o.Containers().allTypes = TBigSet(1);
    s.Start();
    ASSERT_TRUE(s.AllFinishedWithin(60s));
    EXPECT_TRUE(first.searched.empty()) << "it had no pallet type to search";
    for (auto& m : s.models) {
        EXPECT_TRUE(m->o.Failure().empty()) << m->o.Failure();
        EXPECT_EQ(OptStageThreads::Units(m->o), 100);
    }
}

// An interrupt from inside a run (the facade's flags and the barrier's end) ends every thread.
TEST(OptStage, InterruptEndsEveryThread) {
    OptStageThreads s(2);
    OptModel& first = *s.models[0];
    first.o.SetSearchForTest([&](TOpt&, TFinalLoad& load) {
        first.searched.push_back(0);
        if (first.searched.size() == 2) s.Interrupt();
        OptModel::FillWithUnits(load, 10);
    });
    s.Start();
    ASSERT_TRUE(s.AllFinishedWithin(60s));
    EXPECT_LT(OptStageThreads::Units(first.o), 100);
}

}  // namespace
}  // namespace trv::mpe
