#include "server/run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "server/server_signal.hpp"
#include "run_fixture.hpp"

namespace trv {

struct TRunTestAccess {
    static void ReloadStaticDataFiles(TRun& r) { r.ReloadStaticDataFiles(); }
    static void MinuteCheck(TRun& r) {
        bool rollOff = false;
        int minute = -1;
        r.MinuteCheck(rollOff, minute);
    }
    static void ActOnRequest(TRun& r) {
        bool quit = false;
        r.ActOnRequest(quit, ServerSignal().Count(TServerSignal::evRequest));
    }
};

namespace test {
namespace {

using namespace std::chrono_literals;

const char* const kMasterTemplate =
    "<masterdata><containers><container containerid=\"%s\" depth=\"100\" width=\"100\" height=\"100\"/>"
    "</containers></masterdata>";

std::string MasterWith(const std::string& id) {
    std::string s = kMasterTemplate;
    s.replace(s.find("%s"), 2, id);
    return s;
}

bool HasContainer(const std::string& id) { return static_cast<bool>(GetStaticData()->ContainerList().Find(id)); }

// Lets a held engine run go on when the test ends, also after a failed assertion, so that the
// orchestrator's stop never waits for it. Made after the orchestrator: it goes first.
struct TReleaseAtExit {
    std::mutex& lock;
    std::condition_variable& changed;
    bool& release;
    ~TReleaseAtExit() {
        {
            std::lock_guard l(lock);
            release = true;
        }
        changed.notify_all();
    }
};

TEST(Run, ServesAFileJobAndShutsDownInOrder) {
    TWorkerEnv env("[Options]\nNumberOfThreads=2\n", "", 2);
    TLogLines lines(env.log);
    {
        TRun run(FastRunOptions());
        EXPECT_EQ(GetStaticData()->OptimizerThreadList().size(), 2u);
        run.Start();
        env.folders.Write("input/job.xml", JobXml("FILE-1", {{1, 1, "BOX", 5}, {1, 2, "LONG", 1}}));
        ASSERT_TRUE(WaitUntil([&] { return env.folders.Exists("out/FILE-1.xml"); }));
        EXPECT_NE(env.folders.Read("out/FILE-1.xml").find("<unloadedproduct id=\"LONG\""), std::string::npos);
        // Saved with delete-after-saving: the job leaves the asynchronous list.
        EXPECT_TRUE(WaitUntil([] { return GetStaticData()->ASyncLoadList().Count() == 0; }));
        run.TCP->action = S_DIE;
        ASSERT_TRUE(WaitUntil([&] { return run.Finished(); }));
    }
    const std::vector<std::string> expected = {
        "Client requests shutdown",   "Quitting and Terminating",  "Free: Internals thread",
        "Free: File scanner & handler", "Free: Optimizer threads", "Stop: Optimizer thread #0",
        "Free: Optimizer thread #0",  "Stop: Optimizer thread #1", "Free: Optimizer thread #1",
        "Free: ReportHandler",        "Free: Graphics",            "Free: TCP/SOAP interface",
        "Free: Logger"};
    const std::vector<std::string>& all = lines.All();
    auto at = all.begin();
    for (const std::string& e : expected) {
        at = std::find(at, all.end(), e);
        ASSERT_NE(at, all.end()) << "missing or out of order: " << e;
    }
    EXPECT_TRUE(GetStaticData()->OptimizerThreadList().empty());
}

// The orchestrator's own file intake: CSV rows become jobs ("SIMPLECSV") and UPDATE reaches it.
TEST(Run, CSVJobsAndUpdatesGoThroughTheFileIntake) {
    TServerFolders scratch;
    TWorkerEnv env("StaticContainerFile=" + scratch.Write("containers.json", "{\"vexlo\":{}}"), "SIMPLECSV");
    TLogLines lines(env.log);
    TRun run(FastRunOptions());
    run.Start();
    env.folders.Write("input/orders.csv", "CSV-1,BOX,5\n");
    EXPECT_TRUE(WaitUntil([&] { return env.folders.Exists("out/CSV-1.xml"); }));
    EXPECT_EQ(Transcript(run.TCP->ListeningPort(), {"UPDATE {\"vexlo\":{\"containers\":{\"container\":[]}}}"}),
              "{\"trevalo\":\"OK\"}\r\n\r\n.\r\n");
    EXPECT_TRUE(WaitUntil([&] { return lines.Has("File thread: Container queue trigger"); }));
    run.TCP->action = S_DIE;
    ASSERT_TRUE(WaitUntil([&] { return run.Finished(); }));
}

// A worker that stays busy longer than the parking bound makes the reload give up; the request
// is dropped and the workers go on.
TEST(Run, ReloadGivesUpWhileAWorkerStaysBusy) {
    TServerFolders scratch;
    const std::string file = scratch.Path("master.xml");  // written once the worker runs
    TWorkerEnv env("StaticDataFile=" + file);
    TLogLines lines(env.log);
    std::mutex lock;
    std::condition_variable changed;
    bool running = false;
    bool release = false;
    InstallDriver({[&](TJob&, int32_t, int32_t) {
                       std::unique_lock l(lock);
                       running = true;
                       changed.notify_all();
                       changed.wait_for(l, 600s, [&] { return release; });
                   },
                   nullptr});
    // The worker is held until released: short checks cannot let it park, and they keep the test quick.
    TRunOptions o = FastRunOptions();
    o.lockCheckInterval = 1ms;
    TRun run(o);
    const TReleaseAtExit releaseAtExit{lock, changed, release};
    run.Start();
    auto job = MakeJob(JobXml("L1", {{1, 1, "BOX", 5}}));
    GetStaticData()->IncomingLoadList().Add(job);
    {
        std::unique_lock l(lock);
        ASSERT_TRUE(changed.wait_for(l, 60s, [&] { return running; }));
    }
    scratch.Write("master.xml", MasterWith("NEW"));  // a reload has something to read
    run.TCP->action = S_RELOAD;
    EXPECT_TRUE(WaitUntil([&] { return lines.Has("All Optimizers NOT LOCKED - try again later"); }));
    EXPECT_TRUE(WaitUntil([&] { return run.TCP->action.load() == S_NORMAL; }));
    {
        std::lock_guard l(lock);
        release = true;
    }
    changed.notify_all();
    EXPECT_TRUE(WaitUntil([&] { return IsDone(*job); }));
    run.TCP->action = S_DIE;
    EXPECT_TRUE(WaitUntil([&] { return run.Finished(); }));
}

// A touched master-data file is found by the minute check, which asks for a reload; the reload
// parks the (idle) workers and reads the file again.
TEST(Run, TouchedStaticFileIsReloaded) {
    TServerFolders scratch;
    const std::string file = scratch.Write("master.xml", MasterWith("OLD"));
    TWorkerEnv env("StaticDataFile=" + file);
    TRun run(FastRunOptions());  // not started: the test runs the loop's steps itself
    TRunTestAccess::ReloadStaticDataFiles(run);
    ASSERT_TRUE(HasContainer("OLD"));

    TRunTestAccess::MinuteCheck(run);
    EXPECT_EQ(run.TCP->action.load(), S_NORMAL);  // unchanged: nothing to do

    scratch.Write("master.xml", MasterWith("NEW"));
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() + 10s);
    TRunTestAccess::MinuteCheck(run);
    ASSERT_EQ(run.TCP->action.load(), S_RELOAD);
    TRunTestAccess::ActOnRequest(run);
    EXPECT_EQ(run.TCP->action.load(), S_NORMAL);
    EXPECT_TRUE(HasContainer("NEW"));
}

// A RELOAD with no master-data file newer than loaded parks nobody: a job queued meanwhile is
// taken while another still runs. A RELOAD after DIE leaves the stop in place.
TEST(Run, ReloadWithNothingChangedParksNobodyAndNeverCancelsAStop) {
    TServerFolders scratch;
    const std::string file = scratch.Write("master.xml", MasterWith("OLD"));
    TWorkerEnv env("StaticDataFile=" + file + "\n[Options]\nNumberOfThreads=2\n", "", 2);
    TLogLines lines(env.log);
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
    bool release = false;
    InstallDriver({[&](TJob& job, int32_t, int32_t) {
                       std::unique_lock l(lock);
                       ++running;
                       changed.notify_all();
                       // The first job runs until released; the second ends at once.
                       if (job.getIdStr(JIF_SHORT) == "L1") changed.wait_for(l, 60s, [&] { return release; });
                   },
                   nullptr});
    TRun run(FastRunOptions());
    run.Start();
    ASSERT_TRUE(WaitUntil([&] { return HasContainer("OLD"); }));
    auto first = MakeJob(JobXml("L1", {{1, 1, "BOX", 5}}));
    first->putId("L1", "127.0.0.1", 10101);
    GetStaticData()->IncomingLoadList().Add(first);
    {
        std::unique_lock l(lock);
        ASSERT_TRUE(changed.wait_for(l, 20s, [&] { return running == 1; }));
    }
    run.TCP->action = S_RELOAD;
    EXPECT_TRUE(WaitUntil([&] { return run.TCP->action.load() == S_NORMAL; }));
    EXPECT_TRUE(lines.HasPart("nothing to reload"));
    auto second = MakeJob(JobXml("L2", {{1, 1, "BOX", 5}}));
    GetStaticData()->IncomingLoadList().Add(second);
    EXPECT_TRUE(WaitUntil([&] { return IsDone(*second); }, 60s));
    EXPECT_FALSE(IsDone(*first));
    EXPECT_FALSE(lines.HasPart("Lock all optimizers"));

    run.TCP->action = S_DIE;
    run.TCP->action = S_RELOAD;
    run.TCP->action = S_CLEAR;
    {
        std::lock_guard l(lock);
        release = true;
    }
    changed.notify_all();
    EXPECT_TRUE(WaitUntil([&] { return run.Finished(); }));
    EXPECT_TRUE(lines.Has("Client requests shutdown"));
    EXPECT_FALSE(run.TCP->Active());
}

// RELOAD answers with what its own reload did: nothing read while a running job keeps the worker
// from parking, and once the worker is free the changed file read.
TEST(Run, ReloadAnswersWhatItsReloadDid) {
    TServerFolders scratch;
    const std::string file = scratch.Write("master.xml", MasterWith("OLD"));
    TWorkerEnv env("StaticDataFile=" + file + "\n");
    std::mutex lock;
    std::condition_variable changed;
    bool running = false;
    bool release = false;
    InstallDriver({[&](TJob&, int32_t, int32_t) {
                       std::unique_lock l(lock);
                       running = true;
                       changed.notify_all();
                       changed.wait_for(l, 600s, [&] { return release; });
                   },
                   nullptr});
    // Short checks: the held worker makes the first answer the busy one whatever their length.
    TRunOptions o = FastRunOptions();
    o.lockCheckInterval = 100ms;
    TRun run(o);
    const TReleaseAtExit releaseAtExit{lock, changed, release};
    run.Start();
    ASSERT_TRUE(WaitUntil([&] { return HasContainer("OLD"); }));
    auto job = MakeJob(JobXml("L1", {{1, 1, "BOX", 5}}));
    GetStaticData()->IncomingLoadList().Add(job);
    {
        std::unique_lock l(lock);
        ASSERT_TRUE(changed.wait_for(l, 60s, [&] { return running; }));
    }
    scratch.Write("master.xml", MasterWith("NEW"));
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() + 10s);
    const auto reload = [&] {
        TClient client(run.TCP->ListeningPort());
        client.SendLine("RELOAD");
        return client.ReadBlock();
    };
    const std::string busy =
        "<trevalo reply=\"Failed\" reason=\"jobs under way kept the workers from parking for 3 checks: "
        "no master-data file was read; the minute check reads changed files later\"/>\r\n.\r\n";
    EXPECT_EQ(reload(), busy);
    EXPECT_FALSE(HasContainer("NEW"));
    {
        std::lock_guard l(lock);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(WaitUntil([&] { return IsDone(*job); }, 60s));
    // The worker parks on its own turn: on a loaded machine the short checks can pass before it
    // gets one, and that answer is the busy one; asked again, the reload reads the file.
    std::string answer;
    ASSERT_TRUE(WaitUntil([&] { return (answer = reload()) != busy; }, 60s));
    EXPECT_EQ(answer, "<trevalo reply=\"OK\"/>\r\n.\r\n");
    EXPECT_TRUE(HasContainer("NEW"));
    run.TCP->action = S_DIE;
    EXPECT_TRUE(WaitUntil([&] { return run.Finished(); }));
}

// One UPDATE holding containers and products under "Brenn" and "BrennFeed": each collection is
// merged into its own document, and once the documents are written the master data in memory has
// the change, with no RELOAD and no restart.
TEST(Run, AnUpdateReachesEachDocumentAndTheMasterDataInMemory) {
    TServerFolders scratch;
    const std::string containers = scratch.Write(
        "containers.json",
        R"({"vexlo":{"containers":{"container":[{"containerid":"C1","depth":100,"width":100,"height":100}]}}})");
    // The customer's file names: only these are read as its products and customers.
    const std::string products = scratch.Write(
        "BrennProducts.json",
        R"({"vexlo":{"products":{"product":[{"productid":"P1","length":10,"width":10,"height":10,"weight":1}]}}})");
    const std::string customers = scratch.Write(
        "BrennCustomers.json", R"({"vexlo":{"brenncustomers":{"brenncustomer":[{"customernumber":"K1"}]}}})");
    TWorkerEnv env("StaticContainerFile=" + containers + "\nStaticProductFile=" + products +
                       "\nStaticCustomerFile=" + customers,
                   "Brenn BrennFeed");
    TRunOptions o = FastRunOptions();
    o.fileThread.feedDelay = 1ms;
    o.fileThread.feedRetry = 1ms;
    o.fileThread.idleScan = 5ms;
    o.fileThread.mergeSettle = 5ms;
    TRun run(o);
    run.Start();
    const auto inStore = [](const char* container, const char* product) {
        return HasContainer(container) && GetStaticData()->ProductList().Contains(product);
    };
    ASSERT_TRUE(WaitUntil([&] { return inStore("C1", "P1"); }));
    Transcript(run.TCP->ListeningPort(),
               {R"(UPDATE {"vexlo":{"containers":{"container":[{"containerid":"C2","depth":50,"width":50,"height":50}]},)"
                R"("products":{"product":[{"productid":"P2","length":5,"width":5,"height":5,"weight":1}]}}})"});
    EXPECT_TRUE(WaitUntil([&] { return inStore("C2", "P2"); }, 60s));
    const std::string containerDoc = scratch.Read("containers.json"), productDoc = scratch.Read("BrennProducts.json");
    EXPECT_NE(containerDoc.find("\"C2\""), std::string::npos) << containerDoc;
    EXPECT_EQ(containerDoc.find("\"P2\""), std::string::npos) << containerDoc;
    EXPECT_NE(productDoc.find("\"P2\""), std::string::npos) << productDoc;
    EXPECT_EQ(productDoc.find("\"C2\""), std::string::npos) << productDoc;
    EXPECT_NE(scratch.Read("BrennCustomers.json").find("\"K1\""), std::string::npos);
    run.TCP->action = S_DIE;
    ASSERT_TRUE(WaitUntil([&] { return run.Finished(); }));
}

// Under "Brenn" the side files are optional: a site without them starts and reloads without an
// error line; one that has them reads them.
TEST(Run, BrennSideFilesAreReadOnlyWhenTheyExist) {
    TServerFolders scratch;
    const std::string master = scratch.Write("master.xml", MasterWith("OLD"));
    TWorkerEnv env("StaticDataFile=" + master, "Brenn");
    TLogLines lines(env.log);
    TRun run(FastRunOptions());
    run.Start();
    ASSERT_TRUE(WaitUntil([&] { return lines.HasPart("No side file") && lines.HasPart("BrennExceptionTable.xml"); }));
    run.TCP->action = S_RELOAD;
    EXPECT_TRUE(WaitUntil([&] { return run.TCP->action.load() == S_NORMAL; }));
    run.TCP->action = S_DIE;
    ASSERT_TRUE(WaitUntil([&] { return run.Finished(); }));
    EXPECT_FALSE(lines.HasPart("Cannot open file"));
    EXPECT_FALSE(lines.HasPart("Loading Brenn Pallets"));
}

// Under "Brenn" an empty master-data list (a site without customers) is said, and a reload asked
// for, once; not again every minute while it stays empty.
TEST(Run, AnEmptyListIsReportedOnceNotEveryMinute) {
    TWorkerEnv env("", "Brenn");
    TLogLines lines(env.log);
    TRun run(FastRunOptions());  // not started: the test runs the minute check itself
    TRunTestAccess::MinuteCheck(run);
    EXPECT_EQ(run.TCP->action.load(), S_RELOAD);
    run.TCP->action = S_NORMAL;
    TRunTestAccess::MinuteCheck(run);
    EXPECT_EQ(run.TCP->action.load(), S_NORMAL);
    const auto& all = lines.All();
    EXPECT_EQ(std::count(all.begin(), all.end(), "Zero list size detected - FORCE RELOAD"), 1);
    // No file is said to have changed (none is named, none changed); the reload reads them all.
    EXPECT_FALSE(lines.HasPart("has changed on disk"));
    EXPECT_TRUE(lines.Has("Static data reload forced (a master-data list is empty): every file is read again NOW"));
    EXPECT_TRUE(run.TCP->reloadEverything.load());
}

// PROGRESS of a finished job counts what it loaded, its last container too (the engine counts a
// container only when the next one begins).
TEST(Run, ProgressOfAFinishedJobCountsItsContainersAndUnits) {
    TWorkerEnv env;
    InstallDriver({nullptr, [](TVolatileData& vd, int32_t stage) {
                       LoadEverything(vd, stage, 2);
                       for (auto& lc : vd.loadedContainersList) lc->numunits = 3;
                   }});
    TRun run(FastRunOptions());
    run.Start();
    const uint16_t port = run.TCP->ListeningPort();
    const std::string reply = Transcript(port, {"ASYNCOPTIMIZE " + JobXml("P-1", {{1, 1, "BOX", 6}})});
    const std::size_t at = reply.find("jobid=\"");
    ASSERT_NE(at, std::string::npos) << reply;
    const std::string id = reply.substr(at + 7, reply.find('"', at + 7) - at - 7);
    std::string progress;
    ASSERT_TRUE(WaitUntil([&] {
        progress = Transcript(port, {"PROGRESS " + id});
        return progress.find("status=\"Completed\"") != std::string::npos;
    }));
    EXPECT_NE(progress.find(" containercnt=\"2\""), std::string::npos) << progress;
    EXPECT_NE(progress.find(" numloaded=\"6\""), std::string::npos) << progress;
    run.TCP->action = S_DIE;
    ASSERT_TRUE(WaitUntil([&] { return run.Finished(); }));
}

}  // namespace
}  // namespace test
}  // namespace trv
