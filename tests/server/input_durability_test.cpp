// Jobs of the input folder survive a stop: an untaken job goes back into the folder, a claimed one
// keeps its lock file until it is delivered, and the next start runs what a stop left claimed.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "server/pending_results.hpp"
#include "server/run.hpp"
#include "run_fixture.hpp"
#include "worker_fixture.hpp"

namespace trv::test {
namespace {

using namespace std::chrono_literals;

// A job file written a minute ago, so that it is read at the first look.
void DropJob(TServerFolders& folders, const std::string& name, const std::string& text) {
    folders.Write("input/" + name, text);
    std::filesystem::last_write_time(folders.Path("input/" + name),
                                      std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
}

std::size_t LinesWith(TLogLines& lines, const std::string& part) {
    const std::vector<std::string>& all = lines.All();
    return std::size_t(std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// One worker held in its first job; two more jobs wait in the queue when the server stops. They go
// back into the input folder whole, the held job is delivered, and the next start runs the two
// returned jobs and a job a crash left claimed, each once.
TEST(InputDurability, StopReturnsUntakenJobsAndTheNextStartRunsThem) {
    TWorkerEnv env;
    TLogLines lines(env.log);
    std::mutex lock;
    std::condition_variable changed;
    bool running = false, release = false;
    InstallDriver({[&](TJob&, int32_t, int32_t) {
                       std::unique_lock l(lock);
                       running = true;
                       changed.notify_all();
                       changed.wait_for(l, 60s, [&] { return release; });
                   },
                   nullptr});
    const std::string a = JobXml("A", {{1, 1, "BOX", 5}}), b = JobXml("B", {{1, 1, "BOX", 6}}),
                      c = JobXml("C", {{1, 1, "BOX", 7}});
    auto run = std::make_unique<TRun>(FastRunOptions());
    run->Start();
    DropJob(env.folders, "a.xml", a);
    {
        std::unique_lock l(lock);
        ASSERT_TRUE(changed.wait_for(l, 60s, [&] { return running; }));
    }
    DropJob(env.folders, "b.xml", b);
    DropJob(env.folders, "c.xml", c);
    ASSERT_TRUE(WaitUntil([&] { return GetStaticData()->IncomingLoadList().Count() == 2; }, 60s));
    for (const char* claimed : {"input/a_xml.lock", "input/b_xml.lock", "input/c_xml.lock"})
        EXPECT_TRUE(env.folders.Exists(claimed)) << claimed;

    run->TCP->action = S_DIE;
    std::thread stopping([&] { run.reset(); });
    ASSERT_TRUE(WaitUntil([&] { return LinesWith(lines, "returned to the input folder") == 2; }, 60s));
    EXPECT_EQ(env.folders.Read("input/b.xml"), b);
    EXPECT_EQ(env.folders.Read("input/c.xml"), c);
    EXPECT_FALSE(env.folders.Exists("input/b_xml.lock"));
    EXPECT_FALSE(env.folders.Exists("input/c_xml.lock"));
    EXPECT_TRUE(env.folders.Exists("input/a_xml.lock"));  // still running
    // A returned job was not taken: no done copy says it was; the running one keeps its copy.
    EXPECT_FALSE(env.folders.Exists("done/b_xml.done"));
    EXPECT_FALSE(env.folders.Exists("done/c_xml.done"));
    EXPECT_TRUE(env.folders.Exists("done/a_xml.done"));
    {
        std::lock_guard l(lock);
        release = true;
    }
    changed.notify_all();
    stopping.join();
    EXPECT_TRUE(env.folders.Exists("out/A.xml"));
    EXPECT_FALSE(env.folders.Exists("input/a_xml.lock"));
    EXPECT_FALSE(env.folders.Exists("out/B.xml"));

    // A crash left D read and retired but undelivered.
    env.folders.Write("input/d_xml.lock", "");
    env.folders.Write("done/d_xml.done", JobXml("D", {{1, 1, "BOX", 8}}));
    run = std::make_unique<TRun>(FastRunOptions());
    run->Start();
    for (const char* result : {"out/B.xml", "out/C.xml", "out/D.xml"})
        EXPECT_TRUE(WaitUntil([&] { return env.folders.Exists(result); }, 60s)) << result;
    EXPECT_TRUE(WaitUntil([&] { return !env.folders.Exists("input/d_xml.lock"); }, 60s));
    run->TCP->action = S_DIE;
    ASSERT_TRUE(WaitUntil([&] { return run->Finished(); }, 60s));
    run.reset();
    for (const char* id : {"A", "B", "C", "D"})
        EXPECT_EQ(LinesWith(lines, " saved to " + env.folders.Dir("out") + id + ".xml"), 1u) << id;
    for (const auto& e : std::filesystem::directory_iterator(env.folders.Path("input")))
        if (e.path().filename() != "TrevaloTCP.lock") ADD_FAILURE() << "left in the input folder: " << e.path();
}

// A result that cannot be written keeps its job's lock file and is written once the folder takes it.
TEST(InputDurability, UnwrittenResultIsWrittenLaterAndOnlyThenReleased) {
    TWorkerEnv env;
    TLogLines lines(env.log);
    auto run = std::make_unique<TRun>(FastRunOptions());
    run->Start();
    // A folder in the place of a result this job file wrote before: the output folder takes
    // writes, this file does not.
    std::filesystem::create_directories(env.folders.Path("out/E.xml/x"));
    std::filesystem::create_directories(env.folders.Path("out/.owners"));
    env.folders.Write("out/.owners/E.xml", "file e.xml");
    DropJob(env.folders, "e.xml", JobXml("E", {{1, 1, "BOX", 5}}));
    ASSERT_TRUE(WaitUntil([&] { return LinesWith(lines, "will be saved to " + env.folders.Dir("out") + "E.xml") == 1; }, 60s));
    EXPECT_TRUE(env.folders.Exists("input/e_xml.lock"));
    EXPECT_EQ(PendingResults().Retry(*GetBufferedLogger()), 1u);
    EXPECT_TRUE(env.folders.Exists("input/e_xml.lock"));
    std::filesystem::remove_all(env.folders.Path("out/E.xml"));
    EXPECT_EQ(PendingResults().Retry(*GetBufferedLogger()), 0u);
    EXPECT_TRUE(std::filesystem::is_regular_file(env.folders.Path("out/E.xml")));
    EXPECT_FALSE(env.folders.Exists("input/e_xml.lock"));
    EXPECT_TRUE(WaitUntil([] { return GetStaticData()->ASyncLoadList().Count() == 0; }));

    // No input file is claimed while the output folder is gone; every one is once it is back.
    std::filesystem::remove_all(env.folders.Path("out"));
    // A scan under way may have looked at the folder before it went: drop the job only once a scan
    // has seen it gone. A few passes later it must still lie there unclaimed (a slow machine just
    // runs fewer of them).
    ASSERT_TRUE(WaitUntil([&] { return LinesWith(lines, "does not take writes") == 1; }, 60s));
    DropJob(env.folders, "f.xml", JobXml("F", {{1, 1, "BOX", 5}}));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(env.folders.Exists("input/f.xml"));
    EXPECT_FALSE(env.folders.Exists("input/f_xml.lock"));
    std::filesystem::create_directories(env.folders.Path("out"));
    EXPECT_TRUE(WaitUntil([&] { return env.folders.Exists("out/F.xml"); }, 60s));
    run->TCP->action = S_DIE;
    ASSERT_TRUE(WaitUntil([&] { return run->Finished(); }, 60s));
    run.reset();
    EXPECT_EQ(LinesWith(lines, "does not take writes"), 1u);  // said once, not every pass
}

}  // namespace
}  // namespace trv::test
