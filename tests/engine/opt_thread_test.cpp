#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/opt_thread.hpp"
#include "foundation/thread_sync.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/fixture.hpp"
#include "packing/progress.hpp"

namespace trv {
namespace {

// A thread over a model of its own that takes part in the barrier of its job; its body fails
// when asked to.
class TTestThread final : public TEngineThread {
public:
    TTestThread(const std::string& jobId, int32_t threadIx, bool fails) : fails_(fails) {
        options.jobId = jobId;
        options.threadindex = static_cast<TThreadIx>(threadIx);
        BindModel(options, containers, boxes, gaps, progress, nullptr);
    }
    ~TTestThread() override { JoinThread(); }

    TXMLOptInfo options;
    TCData containers{options};
    tGData gaps;
    tBData boxes{&options, &gaps};
    TProgress progress{nullptr};

protected:
    void Execute() override {
        if (fails_) throw std::runtime_error("boom");
    }
    void ReportFailure(const std::string& failure) noexcept override {
        LogThreadFailure("Test thread", static_cast<int>(Options().threadindex), failure);
    }
    void LeaveRendezvous() noexcept override { LeaveJobBarrier(); }

private:
    bool fails_;
};

// Whatever the body does, the thread leaves its job's barrier for good; only a failure gives the
// server log line naming the thread and the job.
TEST(EngineThread, LeavesTheBarrierAndReportsAFailureWithItsJob) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "body fails" : "body ends normally");
        const std::string job = fails ? "fold-shell-fails" : "fold-shell-ends";
        fixture::LogCapture log;
        auto sync = GetThreadSync(job);
        sync->SetNumThreads(3);
        {
            TTestThread th(job, 2, fails);
            EXPECT_EQ(&th.Boxes(), &th.boxes);
            EXPECT_EQ(&th.Progress(), &th.progress);
            th.Log("no engine log: nothing happens");
            th.LogFmt("%d", 1);
            ASSERT_TRUE(th.Start());
            th.WaitFor();
            EXPECT_EQ(th.Failure(), fails ? "boom" : "");
        }
        EXPECT_EQ(sync->Participants(), 2);
        const std::vector<std::string> expected =
            fails ? std::vector<std::string>{"Test thread 2 of job " + job + " failed: boom"} : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(LL_ERROR), expected);
        ReleaseThreadSync(job);
    }
}

}  // namespace
}  // namespace trv
