// Jobs and their answers move on the event itself, never on a pause running out: every pause and
// tick here is an hour, so a missed wake-up fails the test's own bound instead of passing late.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include <condition_variable>
#include <filesystem>
#include <mutex>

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
    o.ClearTick = kHour;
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

TRunOptions HourRun() {
    TRunOptions o;
    o.tcp = HourTick();
    o.worker = TOptimizerThreadOptions{kHour, kHour};
    o.idlePass = kHour;
    o.clearRetryPause = kHour;
    o.lockCheckInterval = kHour;
    o.startLogThread = false;
    return o;
}

// The whole road with every pause at an hour: the TCP server queues, a real worker wakes and runs
// the job, the waiting handler wakes and answers; DIE then wakes the orchestrator, which ends
// itself and its workers.
TEST(Wakeup, OrchestratedServerAnswersAndShutsDownWithoutItsPauses) {
    TWorkerEnv env("[Options]\nNumberOfThreads=2\n", "", 2);
    InstallEmptyEngine();
    auto run = std::make_unique<TRun>(HourRun());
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

namespace trv::test {
namespace {

// An engine whose first run holds its worker busy until the test lets it go; later runs pass.
class THeldEngine {
public:
    THeldEngine() {
        InstallDriver({[this](TJob&, int32_t, int32_t) {
                           std::unique_lock l(FLock);
                           FRunning = true;
                           FChanged.notify_all();
                           FChanged.wait_for(l, kBound, [this] { return FReleased; });
                       },
                       nullptr});
    }
    ~THeldEngine() { Release(); }
    bool WaitRunning() {
        std::unique_lock l(FLock);
        return FChanged.wait_for(l, kBound, [this] { return FRunning; });
    }
    void Release() {
        {
            std::lock_guard l(FLock);
            FReleased = true;
        }
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FRunning = false;
    bool FReleased = false;
};

const char kOldMaster[] =
    "<masterdata><containers><container containerid=\"OLD\" depth=\"100\" width=\"100\" height=\"100\"/>"
    "</containers></masterdata>";

bool HasOld() { return static_cast<bool>(GetStaticData()->ContainerList().Find("OLD")); }

// The server's three waits for its workers, each with its pause at an hour and a worker busy when
// the wait begins: each must end when the worker frees itself, not when its pause runs out.
TEST(Wakeup, ControlRequestsGoOnWhenTheBusyWorkerIsFree) {
    enum TKind { kClear, kAsyncClear, kReload };
    for (const TKind kind : {kClear, kAsyncClear, kReload}) {
        TServerFolders scratch;
        const std::string master = scratch.Write("master.xml", kOldMaster);
        TWorkerEnv env("StaticDataFile=" + master);
        TLogLines lines(env.log);
        THeldEngine engine;
        TRun run(HourRun());
        run.Start();
        ASSERT_TRUE(WaitUntil(HasOld, kBound));
        TOptimizerThread& worker = *GetStaticData()->OptimizerThreadList().front();
        auto busy = MakeJob(JobXml("BUSY", {{1, 1, "BOX", 2}}));
        GetStaticData()->IncomingLoadList().Add(busy);
        ASSERT_TRUE(engine.WaitRunning());

        TClient client(run.TCP->ListeningPort());
        std::shared_ptr<TJob> next;
        switch (kind) {
            case kClear:
                client.SendLine("CLEAR");  // waits, holding the queue, for the worker
                ASSERT_TRUE(WaitUntil([&] { return lines.HasPart("Clear entire static database..."); }, kBound));
                break;
            case kAsyncClear:
                client.SendLine("ASYNCCLEAR");
                ASSERT_TRUE(WaitUntil([&] { return lines.Has("...static data still in use"); }, kBound));
                break;
            case kReload:
                std::filesystem::last_write_time(master, std::filesystem::file_time_type::clock::now() + 10s);
                client.SendLine("RELOAD");  // answered once its reload has ended
                ASSERT_TRUE(WaitUntil([&] { return worker.pleaseWait.load(); }, kBound));
                // Queued while the worker parks: taken once the reload has let it go.
                next = MakeJob(JobXml("NEXT", {{1, 1, "BOX", 2}}));
                GetStaticData()->IncomingLoadList().Add(next);
                break;
        }
        engine.Release();
        EXPECT_TRUE(WaitUntil([&] { return IsDone(*busy); }, kBound)) << kind;
        switch (kind) {
            case kClear:
                EXPECT_EQ(client.ReadToEnd(), "200 <trevalo reply=\"OK\"/>\r\n");
                EXPECT_FALSE(HasOld());
                EXPECT_FALSE(lines.HasPart("...static database still in use"));
                break;
            case kAsyncClear:
                EXPECT_TRUE(WaitUntil([&] { return lines.Has("...entire static data cleared"); }, kBound));
                EXPECT_FALSE(HasOld());
                break;
            case kReload:
                EXPECT_EQ(client.ReadLine(), "<trevalo reply=\"OK\"/>\r\n");
                EXPECT_TRUE(WaitUntil([&] { return next && IsDone(*next); }, kBound));
                EXPECT_TRUE(lines.Has("All Optimizers LOCKED"));
                EXPECT_TRUE(lines.Has("Reload of Static Data - complete"));
                break;
        }
        EXPECT_EQ(run.TCP->action.load(), S_NORMAL) << kind;
        run.TCP->action = S_DIE;
        ASSERT_TRUE(WaitUntil([&] { return run.Finished(); }, kBound)) << kind;
    }
}

// Input files wait while the incoming queue is full; a worker taking a job makes room, and the
// orchestrator picks the next file then, not after its pause.
TEST(Wakeup, InputFileIsPickedWhenAWorkerMakesRoom) {
    TWorkerEnv env;  // one worker: the queue is full at two jobs
    THeldEngine engine;
    const std::vector<std::string> loads = {"F1", "F2", "F3", "F4"};
    for (const std::string& load : loads) env.folders.Write("input/" + load + ".xml", JobXml(load, {{1, 1, "BOX", 2}}));
    TRun run(HourRun());
    run.Start();
    ASSERT_TRUE(engine.WaitRunning());
    // One job held, two queued: the last file waits for room.
    ASSERT_TRUE(WaitUntil([] { return GetStaticData()->IncomingLoadList().Count() == 2; }, kBound));
    engine.Release();
    for (const std::string& load : loads)
        EXPECT_TRUE(WaitUntil([&] { return env.folders.Exists("out/" + load + ".xml"); }, kBound)) << load;
    run.TCP->action = S_DIE;
    ASSERT_TRUE(WaitUntil([&] { return run.Finished(); }, kBound));
}

TEST(Wakeup, StoppingTheServerEndsAClearWait) {
    TTcpServer s("", HourTick());
    auto worker = std::make_shared<TOptimizerThread>(0, false);
    worker->GotoSleep = false;  // never started: busy for good
    GetStaticData()->OptimizerThreadList().push_back(worker);
    TLogLines lines(s.log);
    TClient waiting(s.Port());
    waiting.SendLine("CLEAR");
    ASSERT_TRUE(WaitUntil([&] { return lines.HasPart("Clear entire static database..."); }, kBound));
    EndsWithinBound("stopping the server", [&] { s.server.reset(); });
    EXPECT_EQ(waiting.ReadToEnd(), "200 <trevalo reply=\"OK\"/>\r\n");
    GetStaticData()->OptimizerThreadList().clear();
}

}  // namespace
}  // namespace trv::test
