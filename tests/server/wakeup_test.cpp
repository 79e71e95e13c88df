// Jobs and their answers move on the event itself, never on a pause running out: every pause and
// tick here is an hour, so a missed wake-up fails the test's own bound instead of passing late.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "server/run.hpp"
#include "worker_fixture.hpp"

namespace trv::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kHour = std::chrono::milliseconds(std::chrono::hours(1));
constexpr auto kBound = 20s;  // far below every pause, far above any real wake-up

// Runs f and fails the test when it has not returned within the bound; a hang ends the test
// binary rather than the whole run.
void EndsWithinBound(const char* what, const std::function<void()>& f) {
    std::packaged_task<void()> task(f);
    std::future<void> done = task.get_future();
    std::thread t(std::move(task));
    if (done.wait_for(kBound) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not end within the bound";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    t.join();
}

std::unique_ptr<TOptimizerThread> HourWorker() {
    auto w = std::make_unique<TOptimizerThread>(0, false, TOptimizerThreadOptions{kHour, kHour});
    w->Start();  // parked, as every worker starts
    return w;
}

// A worker that does nothing but answer: the engine run is empty.
void InstallEmptyEngine() { InstallDriver({nullptr, nullptr}); }

TEST(Wakeup, IdleWorkerTakesEachQueuedJobAtOnce) {
    TWorkerEnv env;
    InstallEmptyEngine();
    auto worker = HourWorker();
    worker->Park(false);  // also ends the parked pause
    // One by one, so that each job finds the worker waiting after a pass without a job; both ways
    // of queueing are covered (the TCP server queues through the locked view).
    for (int i = 0; i < 4; ++i) {
        auto job = MakeJob(JobXml("L" + std::to_string(i), {{1, 1, "BOX", 2}}));
        if (i % 2 == 0)
            GetStaticData()->IncomingLoadList().Add(job);
        else
            GetStaticData()->IncomingLoadList().LockList()->push_back(job);
        ASSERT_TRUE(WaitUntil([&] { return IsDone(*job); }, kBound)) << "job " << i;
    }
}

TEST(Wakeup, ParkingIsAnsweredAtOnceAndAParkedWorkerTakesNothing) {
    TWorkerEnv env;
    InstallEmptyEngine();
    auto worker = HourWorker();
    worker->Park(false);
    ASSERT_TRUE(WaitUntil([&] { return !worker->nowWaiting.load(); }, kBound));
    worker->Park(true);
    ASSERT_TRUE(WaitUntil([&] { return worker->nowWaiting.load(); }, kBound));
    auto job = MakeJob(JobXml("P1", {{1, 1, "BOX", 2}}));
    GetStaticData()->IncomingLoadList().Add(job);
    // Parked, the worker takes no job: the queue's wake-up must not end the hand-shake.
    EXPECT_EQ(job->Status.load(), jsQueued);
    EXPECT_TRUE(worker->nowWaiting.load());
    worker->Park(false);
    EXPECT_TRUE(WaitUntil([&] { return IsDone(*job); }, kBound));
}

TEST(Wakeup, EndingAWaitingWorkerIsPrompt) {
    for (const bool parked : {true, false}) {
        TWorkerEnv env;
        auto worker = HourWorker();
        if (!parked) {
            worker->Park(false);
            ASSERT_TRUE(WaitUntil([&] { return !worker->nowWaiting.load() && worker->GotoSleep.load(); }, kBound));
        }
        EndsWithinBound(parked ? "ending a parked worker" : "ending an idle worker", [&] { worker.reset(); });
    }
}

TTCPIPOptions HourTick() {
    TTCPIPOptions o = FastOptions();
    o.WaitTick = kHour;
    return o;
}

TEST(Wakeup, OptimizeIsAnsweredWhenItsJobCompletes) {
    TTcpServer s("", HourTick());
    TFakeWorker worker;
    // TClient gives up reading after 20 s: a wait that only the tick ends fails here.
    EXPECT_EQ(Transcript(s.Port(), {"OPTIMIZE <vexlo><load/></vexlo>"}), "<vexlo>done</vexlo>\r\n.\r\n");
}

// An interrupt ending a waiting OPTIMIZE at once: TcpServer.InterruptOfAQueuedSynchronousJobEndsItsWaitWith504.

TEST(Wakeup, StoppingTheServerEndsAWaitAtOnce) {
    TTcpServer s("", HourTick());
    TFakeWorker worker;
    worker.Hold(true);  // taken and never finished: only the stop can end the wait
    TClient waiting(s.Port());
    waiting.SendLine("OPTIMIZE <vexlo><load/></vexlo>");
    ASSERT_TRUE(WaitUntil([&] { return worker.LastTaken() != nullptr; }));
    EndsWithinBound("stopping the server", [&] { s.server.reset(); });
    EXPECT_EQ(waiting.ReadToEnd(), "{\"status\":504}\r\n.\r\n");
}

// The whole road with every pause at an hour: the TCP server queues, a real worker wakes and runs
// the job, the waiting handler wakes and answers; DIE then ends the orchestrator and its workers.
TEST(Wakeup, OrchestratedServerAnswersAndShutsDownWithoutItsPauses) {
    TWorkerEnv env("[Options]\nNumberOfThreads=2\n", "", 2);
    InstallEmptyEngine();
    TRunOptions o;
    o.tcp = HourTick();
    o.worker = TOptimizerThreadOptions{kHour, kHour};
    o.idlePass = 2ms;  // the orchestrator's own loop looks for input files and requests
    o.startLogThread = false;
    auto run = std::make_unique<TRun>(o);
    run->Start();
    TClient client(run->TCP->ListeningPort());
    for (const char* load : {"R1", "R2"}) {
        client.SendLine("OPTIMIZE " + JobXml(load, {{1, 1, "BOX", 2}}));
        const std::string answer = client.ReadBlock();
        EXPECT_EQ(answer.rfind("<vexlo>", 0), 0u) << answer;
        EXPECT_NE(answer.find("loadid=\"" + std::string(load) + "\""), std::string::npos) << answer;
    }
    run->TCP->action = S_DIE;
    ASSERT_TRUE(WaitUntil([&] { return run->Finished(); }, kBound));
    EndsWithinBound("freeing the orchestrator and its workers", [&] { run.reset(); });
}

}  // namespace
}  // namespace trv::test
