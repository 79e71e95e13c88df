// The real program and its input folder across stops, crashes, slow writers, a missing output
// folder, links and long load ids: every job file is answered, and answered once.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <atomic>
#include <thread>

#include "foundation/helpers.hpp"
#include "long_job.hpp"
#include "model/io_fixture.hpp"
#include "foundation/one_line.hpp"
#include "server_process.hpp"
#include "tcp_fixture.hpp"

extern char** environ;

namespace trv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The example job under another load id.
std::string ExampleJob(const std::string& loadId) {
    std::string job = ReadFile(std::string(TRV_EXAMPLES_DIR) + "/jobs/small_job.xml");
    for (std::size_t at = 0; (at = job.find("EXAMPLE-1", at)) != std::string::npos; at += loadId.size())
        job.replace(at, 9, loadId);
    return job;
}

// Scratch folders and a settings file for the program; the program can be started, stopped,
// killed and started again on them. Its log folder stays across starts.
class TFolderProgram {
public:
    explicit TFolderProgram(int threads, const std::string& extraData = {})
        : port(FreeLoopbackPort()),
          folders(extraData + "\nStaticDataFile=" + std::string(TRV_EXAMPLES_DIR) + "/data/master.xml\n[Options]\n" +
                  "NumberOfThreads=" + std::to_string(threads) + "\nLogFolder=" + LogsOf(port) +
                  "\n[TCP]\nAddress=127.0.0.1\nPort=" + std::to_string(port) + "\nControlHosts=127.0.0.1\n") {
        fs::create_directories(LogsOf(port));
    }
    ~TFolderProgram() {
        Kill();
        std::error_code ec;
        fs::remove_all(LogsOf(port), ec);
    }

    static std::string LogsOf(uint16_t port) {
        return (fs::temp_directory_path() / ("trv_ifiles_logs_" + std::to_string(::getpid()) + "_" + std::to_string(port)))
            .string();
    }
    // Starts it and waits (bounded) until it listens.
    bool Start() {
        const std::size_t listening = Count("TCP listener bound to");
        pid = SpawnTrevalo(folders.Ini(), folders.Path("console.txt"), true);
        return pid > 0 && WaitUntil([&] { return Count("TCP listener bound to") > listening; }, 60s);
    }
    // DIE, then waits (bounded) for the exit; its exit status, or -1.
    int Die() {
        {
            TClient client(port);
            if (!client.SendLine("DIE") || client.ReadLine() != "200 <trevalo reply=\"OK\"/>\r\n") return -1;
        }
        return WaitForExit();
    }
    void Kill() {
        KillAndReap(pid);
        pid = -1;
    }
    int WaitForExit() {
        bool ended = false;
        const int code = WaitForExitOf(pid, 120s, ended);
        if (ended) pid = -1;
        return code;
    }
    // Every log file of the program on that port, and how often a text stands in them.
    static std::string LogOf(uint16_t port) {
        std::string all;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(LogsOf(port), ec)) all += ReadFile(e.path());
        return all;
    }
    static std::size_t CountIn(uint16_t port, const std::string& part) {
        const std::string log = LogOf(port);
        std::size_t n = 0;
        for (std::size_t at = 0; (at = log.find(part, at)) != std::string::npos; at += part.size()) ++n;
        return n;
    }
    std::string Log() const { return LogOf(port); }
    std::size_t Count(const std::string& part) const { return CountIn(port, part); }
    // A job file written a minute ago, so that it is read at the first look.
    void Drop(const std::string& name, const std::string& text) {
        folders.Write("input/." + name + ".part", text);
        fs::last_write_time(folders.Path("input/." + name + ".part"), fs::file_time_type::clock::now() - 1min);
        fs::rename(folders.Path("input/." + name + ".part"), folders.Path("input/" + name));
    }
    bool Result(const std::string& loadId) const { return fs::is_regular_file(folders.Path("out/" + loadId + ".xml")); }
    std::size_t Saved(const std::string& loadId) const { return Count(" saved to " + folders.Dir("out") + loadId + ".xml"); }
    std::vector<std::string> LockFiles() const {
        std::vector<std::string> locks;
        for (const auto& e : fs::directory_iterator(folders.Path("input")))
            if (e.path().extension() == ".lock" && e.path().filename() != "TrevaloTCP.lock")
                locks.push_back(e.path().filename());
        return locks;
    }

    uint16_t port;
    TServerFolders folders;
    pid_t pid = -1;
};

// DIE while file jobs are queued and running: each job is either answered or back in the input
// folder, and after a restart every job is answered exactly once.
TEST(InputFolderProcess, DieThenRestartAnswersEveryJobOnce) {
    TFolderProgram program(2);
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    constexpr int kJobs = 8;
    for (int i = 0; i < kJobs; ++i) program.Drop("job" + std::to_string(i) + ".xml", ExampleJob("DIE-" + std::to_string(i)));
    ASSERT_TRUE(WaitUntil([&] { return program.Count(" added to queue") > 0; }, 60s));
    ASSERT_EQ(program.Die(), 0);
    for (int i = 0; i < kJobs; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_NE(program.Result("DIE-" + n), program.folders.Exists("input/job" + n + ".xml")) << n;
        // A done copy only for a job that ran.
        EXPECT_EQ(program.Result("DIE-" + n), program.folders.Exists("done/job" + n + "_xml.done")) << n;
    }
    EXPECT_TRUE(program.LockFiles().empty());

    ASSERT_TRUE(program.Start());
    for (int i = 0; i < kJobs; ++i)
        EXPECT_TRUE(WaitUntil([&] { return program.Result("DIE-" + std::to_string(i)); }, 120s)) << i;
    ASSERT_EQ(program.Die(), 0);
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(program.Saved("DIE-" + std::to_string(i)), 1u) << i;
    EXPECT_TRUE(program.LockFiles().empty());
}

// Killed while it runs the jobs: after a restart every job is answered.
TEST(InputFolderProcess, KillDuringAJobThenRestartAnswersIt) {
    TFolderProgram program(1);
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    constexpr int kJobs = 4;
    for (int i = 0; i < kJobs; ++i) program.Drop("job" + std::to_string(i) + ".xml", ExampleJob("KILL-" + std::to_string(i)));
    ASSERT_TRUE(WaitUntil([&] { return program.Count("Job extracted from list") > 0; }, 60s));
    program.Kill();
    ASSERT_TRUE(program.Start());
    for (int i = 0; i < kJobs; ++i)
        EXPECT_TRUE(WaitUntil([&] { return program.Result("KILL-" + std::to_string(i)); }, 120s)) << i;
    EXPECT_TRUE(WaitUntil([&] { return program.LockFiles().empty(); }, 60s));
    ASSERT_EQ(program.Die(), 0);
}

// A job file written in two parts is read whole: the second part lands after the first look and
// within its pause (10 s here, a long bound).
TEST(InputFolderProcess, FileWrittenInTwoPartsIsReadWhole) {
    TFolderProgram program(1, "InputSettleTime=10000");
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    const std::string job = ExampleJob("TWO-PARTS");
    const std::string path = program.folders.Path("input/slow.xml");
    {
        std::ofstream out(path, std::ios::binary);
        out << job.substr(0, 300);
    }
    ASSERT_TRUE(WaitUntil([&] { return program.Count("Suspect " + path + " is still being written") > 0; }, 60s));
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << job.substr(300);
    }
    ASSERT_TRUE(WaitUntil([&] { return program.Result("TWO-PARTS"); }, 120s));
    EXPECT_EQ(program.folders.Read("done/slow_xml.done"), job);
    EXPECT_NE(program.folders.Read("out/TWO-PARTS.xml").find("<loadedcontainer"), std::string::npos);
    ASSERT_EQ(program.Die(), 0);
}

// The result files of the output folder, by name.
std::vector<std::string> ResultFiles(const TFolderProgram& program) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(program.folders.Path("out")))
        if (e.path().filename().string().front() != '.') names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A job file written in two parts a few seconds apart, at the default settle times: the first part
// ends inside the document, so it is not answered; once the rest has come the job is answered
// once, whole. A document that never gets its rest is answered (as invalid) once it has stayed
// unchanged for Data.IncompleteInputSettleTime (this one was written a minute ago).
TEST(InputFolderProcess, AFileWrittenInTwoPartsAtTheDefaultSettleTimeIsAnsweredOnceWhole) {
    TFolderProgram program(1);
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    const struct {
        const char* file;
        std::string job;
        const char* result;
        const char* done;
    } cases[] = {
        {"slow.xml", ExampleJob("TWO-PARTS"), "out/TWO-PARTS.xml", "done/slow_xml.done"},
        {"slow.json", ReadFile(std::string(TRV_EXAMPLES_DIR) + "/jobs/small_job.json"), "out/EXAMPLE-1.json",
         "done/slow_json.done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = program.folders.Path(std::string("input/") + c.file);
        const std::string deferred = "Job file " + path + " ends before its document is complete";
        {
            std::ofstream out(path, std::ios::binary);
            out << c.job.substr(0, c.job.size() / 2);
        }
        ASSERT_TRUE(WaitUntil([&] { return program.Count(deferred) > 0; }, 60s)) << program.Log();
        EXPECT_FALSE(program.folders.Exists(c.result));
        EXPECT_FALSE(program.folders.Exists(c.done));
        // The claim is given back just after the line is logged.
        EXPECT_TRUE(WaitUntil([&] { return program.LockFiles().empty(); }, 60s));
        {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out << c.job.substr(c.job.size() / 2);
        }
        ASSERT_TRUE(WaitUntil([&] { return program.folders.Exists(c.result); }, 120s));
        EXPECT_EQ(program.folders.Read(c.done), c.job);
        EXPECT_NE(program.folders.Read(c.result).find("loadedcontainer"), std::string::npos);
    }
    // Never completed: answered as invalid data, once.
    program.Drop("cut.xml", ExampleJob("CUT").substr(0, 400));
    ASSERT_TRUE(WaitUntil([&] { return program.Count("it is answered as it stands") > 0; }, 120s)) << program.Log();
    ASSERT_TRUE(WaitUntil([&] { return program.folders.Exists("done/cut_xml.done"); }, 60s));
    ASSERT_TRUE(WaitUntil([&] { return program.LockFiles().empty(); }, 60s));
    ASSERT_EQ(program.Die(), 0);
    const std::vector<std::string> names = ResultFiles(program);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("cut_", 0) == 0; }), 1);
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(program.Count(" saved to "), 3u);
}

// A document that is wrong in a way no cut can make (a close tag of another element, a bracket of
// the other kind) is answered at once with the reader's reason, never waited for as a file still
// being written: here the wait for an unfinished document would be an hour.
TEST(InputFolderProcess, AMalformedDocumentIsAnsweredAtOnceWithTheReason) {
    TFolderProgram program(1, "IncompleteInputSettleTime=3600000");
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    const struct {
        const char* file;
        const char* text;
        const char* reason;
    } cases[] = {
        {"tags.xml", "<vexlo><loads></vexlo>", "not well-formed XML: "},
        {"brackets.json", R"({"vexlo":{"loads":[}})", "not well-formed JSON: "},
    };
    for (const auto& c : cases) program.Drop(c.file, c.text);
    for (const auto& c : cases) {
        const std::string stem = fs::path(c.file).stem().string() + "_";
        std::string result;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const std::string& name : ResultFiles(program))
                    if (name.rfind(stem, 0) == 0) result = program.folders.Read("out/" + name);
                return !result.empty();
            },
            120s))
            << program.Log();
        EXPECT_NE(result.find(c.reason), std::string::npos) << result;
        EXPECT_EQ(program.Count("input/" + std::string(c.file) + " ends before its document is complete"), 0u);
    }
    ASSERT_EQ(program.Die(), 0);
}

// A job file queued behind a busy worker at DIE goes back to the input folder whole and leaves no
// done copy behind, where an operator would read it as taken; after the restart it runs and keeps
// its copy.
TEST(InputFolderProcess, AJobReturnedAtAStopLeavesNoDoneCopy) {
    TFolderProgram program(1, "[Options]\nStopGrace=1\n[Data]");
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    const std::string job = ExampleJob("WAITS-1");
    {
        TClient busy(program.port);
        ASSERT_TRUE(busy.SendLine("OPTIMIZE " + LongJob()));
        ASSERT_TRUE(WaitUntil([&] { return program.Count("Launching optimizer for") > 0; }, 120s));
        program.Drop("waits.xml", job);
        ASSERT_TRUE(WaitUntil([&] { return program.Count(" added to queue") > 0; }, 60s));
        EXPECT_TRUE(program.folders.Exists("done/waits_xml.done"));
        ASSERT_EQ(program.Die(), 0) << program.Log();
    }
    ASSERT_EQ(program.Count("not started: returned to the input folder"), 1u) << program.Log();
    EXPECT_EQ(program.folders.Read("input/waits.xml"), job);
    EXPECT_FALSE(program.folders.Exists("done/waits_xml.done"));
    EXPECT_TRUE(program.LockFiles().empty());

    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(WaitUntil([&] { return program.Result("WAITS-1"); }, 120s));
    EXPECT_TRUE(WaitUntil([&] { return program.folders.Exists("done/waits_xml.done"); }, 60s));
    ASSERT_EQ(program.Die(), 0);
}

// An ASYNCOPTIMIZE job queued behind a busy worker at DIE is not run: the log names it and the stop
// messages count it, rather than its handle vanishing without a line. A synchronous OPTIMIZE still
// queued is answered as refused, in its job's format, saying why.
TEST(InputFolderProcess, ATcpJobQueuedAtAStopIsNamedAsDropped) {
    TFolderProgram program(1, "[Options]\nStopGrace=1\n[Data]");
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    TClient waiting(program.port);
    {
        TClient busy(program.port);
        ASSERT_TRUE(busy.SendLine("OPTIMIZE " + LongJob()));
        ASSERT_TRUE(WaitUntil([&] { return program.Count("Launching optimizer for") > 0; }, 120s));
        {
            TClient async(program.port);
            ASSERT_TRUE(async.SendLine("ASYNCOPTIMIZE " + OneLine(ExampleJob("QUEUED-1"))));
            EXPECT_NE(async.ReadLine().find("jobid="), std::string::npos);
        }
        ASSERT_TRUE(WaitUntil([&] { return program.Count("Job (Async) ") > 0; }, 60s));
        ASSERT_TRUE(waiting.SendLine("OPTIMIZE " + OneLine(ExampleJob("QUEUED-2"))));
        ASSERT_TRUE(WaitUntil([&] { return program.Count("CommandOptimize unlocklist: Job ") > 1; }, 60s));
        ASSERT_EQ(program.Die(), 0) << program.Log();
    }
    EXPECT_EQ(waiting.ReadToEnd(),
              "<trevalo><status result=\"refused\" reason=\"not started: the server stopped\"/></trevalo>\r\n.\r\n");
    EXPECT_EQ(program.Count("(sent over TCP) not started: dropped at the stop"), 2u) << program.Log();
    EXPECT_EQ(program.Count("Stop: 2 queued job(s) not started were dropped"), 1u) << program.Log();
}

// UTF-16 with its byte-order mark, as some editors save text, little- or big-endian: a job file
// is read as text and planned as its UTF-8 twin would be.
std::string AsUtf16(const std::string& ascii, bool little) {
    std::string out = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
    for (const char c : ascii) {
        out += little ? c : '\0';
        out += little ? '\0' : c;
    }
    return out;
}

TEST(InputFolderProcess, AUtf16JobFileIsReadAsText) {
    TFolderProgram program(1);
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    program.Drop("le.xml", AsUtf16(ExampleJob("UTF16-LE"), true));
    program.Drop("be.xml", AsUtf16(ExampleJob("UTF16-BE"), false));
    std::string json = ReadFile(std::string(TRV_EXAMPLES_DIR) + "/jobs/small_job.json");
    for (std::size_t at = 0; (at = json.find("EXAMPLE-1", at)) != std::string::npos;) json.replace(at, 9, "UTF16-JSON");
    program.Drop("be.json", AsUtf16(json, false));
    ASSERT_TRUE(WaitUntil([&] { return program.Result("UTF16-LE") && program.Result("UTF16-BE"); }, 120s)) << program.Log();
    ASSERT_TRUE(WaitUntil([&] { return program.folders.Exists("out/UTF16-JSON.json"); }, 120s)) << program.Log();
    for (const char* id : {"UTF16-LE", "UTF16-BE"}) {
        const std::string result = program.folders.Read(std::string("out/") + id + ".xml");
        EXPECT_NE(result.find("<loadedcontainer "), std::string::npos) << result.substr(0, 600);
        EXPECT_EQ(result.find("status result="), std::string::npos) << result.substr(0, 600);
    }
    const std::string result = program.folders.Read("out/UTF16-JSON.json");
    EXPECT_NE(result.find("\"loadedcontainer\""), std::string::npos) << result.substr(0, 600);
    EXPECT_EQ(result.find("Error"), std::string::npos) << result.substr(0, 600);
    ASSERT_EQ(program.Die(), 0);
}

// A CSV file saved as UTF-16 is read as text, as a job file is, little- or big-endian, line ends
// CR LF or LF; its copy in the done folder is the file as it came.
TEST(InputFolderProcess, AUtf16CSVFileIsReadAsText) {
    TFolderProgram program(1, "[Options]\nFeatureCode=SIMPLECSV 023\n[Data]");
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    const std::string le = AsUtf16("U16-LE,CARTON-S,2\r\nU16-LE,CARTON-L,1\r\nU16-NEXT,CARTON-S,1\r\n", true);
    const std::string be = AsUtf16("U16-BE,CARTON-S,3\nU16-BE,CARTON-L,1", false);
    program.Drop("le.csv", le);
    program.Drop("be.csv", be);
    ASSERT_TRUE(WaitUntil(
        [&] { return program.Result("U16-LE") && program.Result("U16-BE") && program.Result("U16-NEXT"); }, 120s))
        << program.Log();
    for (const auto& [id, units] : {std::pair{"U16-LE", 3}, std::pair{"U16-BE", 4}, std::pair{"U16-NEXT", 1}}) {
        const std::string result = program.folders.Read(std::string("out/") + id + ".xml");
        EXPECT_NE(result.find("loadedunits=\"" + std::to_string(units) + "\""), std::string::npos)
            << result.substr(0, 600);
        EXPECT_EQ(result.find("unloadedproduct"), std::string::npos) << result.substr(0, 600);
    }
    ASSERT_TRUE(WaitUntil([&] { return program.LockFiles().empty(); }, 60s));
    ASSERT_EQ(program.Die(), 0);
    EXPECT_EQ(program.folders.Read("done/le_csv.orig"), le);
    EXPECT_EQ(program.folders.Read("done/be_csv.orig"), be);
}

// Keeps the program's one worker on a long job and drops a CSV file behind it; returns once the
// file is retired (its loads noted in its lock file, none run).
void RetireCSVBehindABusyWorker(TFolderProgram& program, TClient& busy, const std::string& csv) {
    ASSERT_TRUE(busy.SendLine("OPTIMIZE " + LongJob()));
    ASSERT_TRUE(WaitUntil([&] { return program.Count("Launching optimizer for") > 0; }, 120s));
    program.Drop("rows.csv", csv);
    // Retired: copied to the done folder and gone from the input folder (the copy comes first).
    ASSERT_TRUE(WaitUntil(
        [&] { return program.folders.Exists("done/rows_csv.orig") && !program.folders.Exists("input/rows.csv"); }, 60s));
}

// A worker busy with a long job, a CSV file of five loads retired behind it: at DIE (or a crash)
// none of the loads has run; the file's lock file keeps them, and after the restart each is
// answered, once. The kept loads are queued before the first look at the input folder, so a CSV
// file dropped after the restart is answered after them by the one worker: once its load is
// answered the kept ones are too, or never will be (a lost load fails at once, not after a bound).
TEST(InputFolderProcess, CSVLoadsNotAnsweredAtAStopOrACrashAreAnsweredAfterTheRestart) {
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "kill -9" : "DIE");
        TFolderProgram program(1, "[Options]\nFeatureCode=SIMPLECSV 023\nStopGrace=1\n[Data]");
        ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
        TClient busy(program.port);
        std::string csv;
        for (int i = 1; i <= 5; ++i) csv += "HELD-" + std::to_string(i) + ",CARTON-S,2\n";
        RetireCSVBehindABusyWorker(program, busy, csv);
        if (crash)
            program.Kill();
        else
            ASSERT_EQ(program.Die(), 0);
        for (int i = 1; i <= 5; ++i) EXPECT_FALSE(program.Result("HELD-" + std::to_string(i))) << i;
        EXPECT_EQ(program.LockFiles(), std::vector<std::string>{"rows_csv.lock"});

        ASSERT_TRUE(program.Start());
        program.Drop("after.csv", "AFTER,CARTON-S,1\n");
        ASSERT_TRUE(WaitUntil([&] { return program.Result("AFTER"); }, 120s));
        for (int i = 1; i <= 5; ++i) ASSERT_TRUE(program.Result("HELD-" + std::to_string(i))) << i;
        EXPECT_TRUE(WaitUntil([&] { return program.LockFiles().empty(); }, 60s));
        ASSERT_EQ(program.Die(), 0);
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(program.Saved("HELD-" + std::to_string(i)), 1u) << i;
    }
}

// One load id from several sources: an input file, a peer's "022" job, another peer, a second
// input file. None replaces another's result; a source that sends its id again replaces its own,
// also after a restart. In one CSV file a load id that comes back gets a result of its own, and
// the file sent again replaces its own results.
TEST(InputFolderProcess, AResultIsReplacedOnlyByItsOwnSource) {
    {
        TFolderProgram program(1, "[Options]\nFeatureCode=022\n[Data]");
        ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
        const std::string job = OneLine(ExampleJob("SHARED"));
        const auto optimize = [&](const char* from) {
            TClient client(program.port, from);
            client.SetTimeout(600);
            ASSERT_TRUE(client.SendLine("OPTIMIZE " + job));
            EXPECT_NE(client.ReadBlock().find("loadedcontainer"), std::string::npos);
        };
        const auto owner = [&](const std::string& name) { return program.folders.Read("out/.owners/" + name); };
        const auto drop = [&](const char* file, std::size_t saved) {
            program.Drop(file, ExampleJob("SHARED"));
            ASSERT_TRUE(WaitUntil([&] { return program.Count(" saved to ") == saved; }, 120s));
        };
        drop("a.xml", 1);
        optimize("127.0.0.1");
        optimize("127.0.0.2");
        drop("b.xml", 2);
        const std::vector<std::string> four = {"SHARED.xml", "SHARED_2.xml", "SHARED_3.xml", "SHARED_4.xml"};
        ASSERT_EQ(ResultFiles(program), four);
        EXPECT_EQ(owner("SHARED.xml"), "file a.xml");
        EXPECT_EQ(owner("SHARED_2.xml"), "peer 127.0.0.1");
        EXPECT_EQ(owner("SHARED_3.xml"), "peer 127.0.0.2");
        EXPECT_EQ(owner("SHARED_4.xml"), "file b.xml");
        ASSERT_EQ(program.Die(), 0);

        ASSERT_TRUE(program.Start());
        drop("a.xml", 3);
        optimize("127.0.0.2");
        EXPECT_EQ(ResultFiles(program), four);
        EXPECT_EQ(program.Saved("SHARED"), 2u);
        EXPECT_EQ(owner("SHARED_3.xml"), "peer 127.0.0.2");
        ASSERT_EQ(program.Die(), 0);
    }
    {
        TFolderProgram program(1, "[Options]\nFeatureCode=SIMPLECSV 023\n[Data]");
        ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
        const std::string csv = "TWICE,CARTON-S,2\nONCE,CARTON-S,1\nTWICE,CARTON-L,1\n";
        for (std::size_t round = 1; round <= 2; ++round) {
            program.Drop("rows.csv", csv);
            ASSERT_TRUE(WaitUntil([&] { return program.Count(" saved to ") == 3 * round; }, 120s));
            ASSERT_TRUE(WaitUntil([&] { return program.LockFiles().empty(); }, 60s));
        }
        EXPECT_EQ(ResultFiles(program), (std::vector<std::string>{"ONCE.xml", "TWICE.xml", "TWICE_2.xml"}));
        EXPECT_NE(program.folders.Read("out/TWICE.xml").find("CARTON-S"), std::string::npos);
        EXPECT_NE(program.folders.Read("out/TWICE_2.xml").find("CARTON-L"), std::string::npos);
        EXPECT_EQ(program.folders.Read("out/.owners/TWICE_2.xml"), "file rows.csv #2");
        ASSERT_EQ(program.Die(), 0);
    }
}

// Load ids that cleaning maps onto one name, ids alike in their first 200 bytes, job files that
// cannot be read and a file over the size cap: each gets a result file of its own.
TEST(InputFolderProcess, CollidingLoadIdsGetAResultFileEach) {
    TFolderProgram program(2, "MaxInputFileSize=4096");
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    const std::string longId(230, 'L');
    const std::vector<std::string> ids = {".hidden", "trail.", "..", "   ", "../../../x", "A/B", "A*B", "A_B",
                                          "C:evil-colon", "X:EXAMPLE-1", "EXAMPLE-1", longId + "-a", longId + "-b"};
    for (std::size_t i = 0; i < ids.size(); ++i) program.Drop("job" + std::to_string(i) + ".xml", ExampleJob(ids[i]));
    program.Drop("broken1.xml", "<vexlo><loads>");
    program.Drop("broken2.json", "{\"vexlo\":");
    program.Drop("big.xml", ExampleJob("BIG") + "<!--" + std::string(5000, '-') + "-->");
    ASSERT_TRUE(WaitUntil([&] { return ResultFiles(program).size() >= ids.size() + 3; }, 240s))
        << ResultFiles(program).size();
    ASSERT_TRUE(WaitUntil([&] { return program.LockFiles().empty(); }, 60s));
    const std::vector<std::string> names = ResultFiles(program);
    EXPECT_EQ(names.size(), ids.size() + 3);
    // Ids that are safe names keep their names; the rest carry their job's id.
    EXPECT_NE(program.folders.Read("out/EXAMPLE-1.xml").find("\"EXAMPLE-1\""), std::string::npos);
    EXPECT_NE(program.folders.Read("out/A_B.xml").find("\"A_B\""), std::string::npos);
    const auto startingWith = [&](const std::string& prefix) {
        return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(startingWith("file_"), 5);
    EXPECT_EQ(startingWith("A_B"), 3);
    EXPECT_EQ(startingWith("EXAMPLE-1"), 2);
    EXPECT_EQ(startingWith(std::string(175, 'L') + "_"), 2);
    EXPECT_EQ(startingWith("broken1_"), 1);
    EXPECT_EQ(startingWith("broken2_"), 1);
    ASSERT_EQ(startingWith("big_"), 1);
    const std::string big = *std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("big_", 0) == 0; });
    EXPECT_EQ(program.folders.Read("out/" + big),
              "<vexlo><status result=\"failed\" reason=\"refused: the file is larger than 4096 bytes "
              "(Data.MaxInputFileSize)\"/></vexlo>\r\n");
    EXPECT_TRUE(program.folders.Exists("done/big_xml.done"));
    ASSERT_EQ(program.Die(), 0);
}

// CSV files: an empty one is retired after its bounded wait without holding back the next; one
// over the row cap is answered as refused through a result file of its own.
TEST(InputFolderProcess, EmptyAndOversizedCSVFilesAreAnswered) {
    TFolderProgram program(1, "MaxInputRows=3\n[Options]\nFeatureCode=SIMPLECSV 023\n[Data]");
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    program.Drop("a.csv", "");
    program.Drop("b.csv", "B,CARTON-S,1\nB,CARTON-S,2\nB,CARTON-S,3\nB,CARTON-S,4\n");
    program.Drop("c.csv", "CSV-OK,CARTON-S,2\n");
    ASSERT_TRUE(WaitUntil([&] { return program.Result("CSV-OK"); }, 120s)) << program.Log();
    ASSERT_TRUE(WaitUntil([&] { return ResultFiles(program).size() == 2; }, 60s));
    const std::vector<std::string> names = ResultFiles(program);
    const auto refused = std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("b_", 0) == 0; });
    ASSERT_NE(refused, names.end()) << names[0];
    EXPECT_EQ(program.folders.Read("out/" + *refused),
              "<vexlo><status result=\"failed\" reason=\"refused: the file has more than 3 rows "
              "(Data.MaxInputRows)\"/></vexlo>\r\n");
    // The copies and the log line come from other threads than the results: wait for each.
    for (const char* copy : {"done/a_csv.orig", "done/b_csv.orig", "done/c_csv.orig"})
        EXPECT_TRUE(WaitUntil([&] { return program.folders.Exists(copy); }, 60s)) << copy;
    EXPECT_TRUE(WaitUntil([&] { return program.Count("holds no rows: it is retired without a job") >= 1; }, 60s));
    ASSERT_EQ(program.Die(), 0);
    EXPECT_EQ(program.Count("holds no rows: it is retired without a job"), 1u);
}

// With the output folder gone no input file is taken; once it is back every job is answered. A
// result that cannot be written at its time is written by a later minute check.
TEST(InputFolderProcess, OutputFolderGoneThenBackGetsEveryResult) {
    TFolderProgram program(2);
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    fs::remove_all(program.folders.Path("out"));
    for (int i = 0; i < 3; ++i) program.Drop("job" + std::to_string(i) + ".xml", ExampleJob("OUT-" + std::to_string(i)));
    ASSERT_TRUE(WaitUntil([&] { return program.Count("does not take writes") > 0; }, 60s));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(program.folders.Exists("input/job" + std::to_string(i) + ".xml"));
    EXPECT_TRUE(program.LockFiles().empty());
    fs::create_directories(program.folders.Path("out"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(WaitUntil([&] { return program.Result("OUT-" + std::to_string(i)); }, 120s)) << i;

    // A folder in the place of a result this file wrote before: this one result cannot be written
    // until the folder goes.
    fs::create_directories(program.folders.Path("out/LATE.xml/x"));
    fs::create_directories(program.folders.Path("out/.owners"));
    program.folders.Write("out/.owners/LATE.xml", "file late.xml");
    program.Drop("late.xml", ExampleJob("LATE"));
    ASSERT_TRUE(WaitUntil([&] { return program.Count("will be saved to") > 0; }, 120s));
    EXPECT_TRUE(program.folders.Exists("input/late_xml.lock"));
    fs::remove_all(program.folders.Path("out/LATE.xml"));
    // The minute check writes it: a bound over one minute.
    EXPECT_TRUE(WaitUntil([&] { return program.Result("LATE"); }, 150s));
    EXPECT_TRUE(WaitUntil([&] { return program.LockFiles().empty(); }, 60s));
    ASSERT_EQ(program.Die(), 0);
}

// A symbolic link in the input folder is never read; a load id of any length gives a result file;
// log files are not readable by others.
TEST(InputFolderProcess, LinksAreNotReadAndLongLoadIdsAreSaved) {
    TFolderProgram program(1);
    program.folders.Write("secret.xml", ExampleJob("SECRET-MARKER"));
    fs::create_symlink(program.folders.Path("secret.xml"), program.folders.Path("input/evil.xml"));
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    std::string longId;
    while (longId.size() < 300) longId += "Lieferung-\xc3\xa9tag-";  // two-byte characters on the way
    program.Drop("long.xml", ExampleJob(longId));
    // The cleaned id is cut, so it is no longer the id: the job's own number follows it.
    const std::string stem = SafeFileName(longId, "").substr(0, 100);
    std::string name;
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(program.folders.Path("out"), ec)) {
                const std::string n = e.path().filename().string();
                if (n.rfind(stem, 0) == 0 && n.ends_with(".xml") && e.is_regular_file()) name = n;
            }
            return !name.empty();
        },
        120s));
    EXPECT_LE(name.size(), 255u);
    EXPECT_NE(program.folders.Read("out/" + name).find(longId), std::string::npos);
    // The log thread writes the line after the scan that saw the link; wait for it, then make sure
    // the link was reported once only.
    EXPECT_TRUE(WaitUntil([&] { return program.Count("evil.xml is not a regular file") >= 1; }, 60s));
    EXPECT_TRUE(fs::is_symlink(program.folders.Path("input/evil.xml")));
    EXPECT_FALSE(program.folders.Exists("input/evil_xml.lock"));
    EXPECT_FALSE(program.Result("SECRET-MARKER"));
    EXPECT_EQ(program.Log().find("SECRET-MARKER"), std::string::npos);
    for (const auto& e : fs::directory_iterator(TFolderProgram::LogsOf(program.port))) {
        struct stat st {};
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << e.path();
    }
    ASSERT_EQ(program.Die(), 0);
    EXPECT_EQ(program.Count("evil.xml is not a regular file"), 1u);
}

// A file written a byte at a time holds no later file back: a job file dropped after it is
// answered while the writer still writes, and the slow file is answered once, whole, when its
// writer is done (the bound is below what waiting on the slow file in place took).
TEST(InputFolderProcess, ASlowWriterHoldsNoLaterFileBack) {
    TFolderProgram program(1);
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    const std::string job = ExampleJob("SLOW");
    const std::string path = program.folders.Path("input/a-slow.xml");
    std::atomic<bool> done{false};
    std::string written;
    std::thread writer([&] {
        std::ofstream out(path, std::ios::binary);
        // Cut after a tag, where blanks may stand: the writer adds one a quarter second until the
        // test has what it waits for, so the file is still being written however slow the machine.
        const std::size_t at = job.find('>', 200) + 1;
        written = job.substr(0, at);
        out << written << std::flush;
        while (!done.load()) {
            std::this_thread::sleep_for(250ms);
            out << ' ' << std::flush;
            written += ' ';
        }
        out << job.substr(at) << std::flush;
        written += job.substr(at);
    });
    ASSERT_TRUE(WaitUntil([&] { return program.Count("Suspect " + path + " is still being written") > 0; }, 60s));
    program.Drop("b.xml", ExampleJob("AFTER"));
    const bool after = WaitUntil([&] { return program.Result("AFTER"); }, 60s);
    done = true;
    writer.join();
    ASSERT_TRUE(after) << program.Log();
    ASSERT_TRUE(WaitUntil([&] { return program.Result("SLOW"); }, 120s)) << program.Log();
    EXPECT_EQ(program.folders.Read("done/a-slow_xml.done"), written);
    ASSERT_TRUE(WaitUntil([&] { return program.LockFiles().empty(); }, 60s));
    ASSERT_EQ(program.Die(), 0);
    EXPECT_EQ(program.Saved("SLOW"), 1u);
    EXPECT_EQ(program.Saved("AFTER"), 1u);
}

// Job files whose names leave no room for their lock files (a name of 251 to 255 bytes, the lock
// file's five more) are renamed and answered as any other; a CSV file too.
TEST(InputFolderProcess, JobFilesWithNamesTooLongForTheirLockFilesAreAnswered) {
    for (const bool csv : {false, true}) {
        SCOPED_TRACE(csv ? "csv" : "xml");
        TFolderProgram program(1, csv ? "[Options]\nFeatureCode=SIMPLECSV 023\n[Data]" : "");
        ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
        const std::vector<std::size_t> lengths = {250, 251, 253, 255};
        for (const std::size_t length : lengths) {
            const std::string ext = csv ? ".csv" : ".xml";
            const std::string name = std::string(length - ext.size(), 'n') + ext;
            const std::string id = "LONG-" + std::to_string(length);
            // Written in place: no longer name fits beside it.
            program.folders.Write("input/" + name, csv ? id + ",CARTON-S,2\n" : ExampleJob(id));
        }
        for (const std::size_t length : lengths)
            EXPECT_TRUE(WaitUntil([&] { return program.Result("LONG-" + std::to_string(length)); }, 120s))
                << length << "\n" << program.Log();
        ASSERT_TRUE(WaitUntil([&] { return program.LockFiles().empty(); }, 60s));
        for (const auto& e : fs::directory_iterator(program.folders.Path("input")))
            EXPECT_EQ(e.path().extension() == ".xml" || e.path().extension() == ".csv", false) << e.path();
        ASSERT_EQ(program.Die(), 0);
        EXPECT_EQ(program.Count("leaves no room for its lock file"), 3u);
    }
}

// A second server on the same folders: its settings are the first's with a port and a log folder
// of its own.
class TSharingProgram {
public:
    explicit TSharingProgram(const TFolderProgram& first) : port(FreeLoopbackPort()), FFirst(first) {
        std::string ini = first.folders.Read("trevalo.ini");
        const auto replace = [&ini](const std::string& from, const std::string& to) {
            const std::size_t at = ini.find(from);
            if (at != std::string::npos) ini.replace(at, from.size(), to);
        };
        replace("Port=" + std::to_string(first.port), "Port=" + std::to_string(port));
        replace("LogFolder=" + TFolderProgram::LogsOf(first.port), "LogFolder=" + TFolderProgram::LogsOf(port));
        fs::create_directories(TFolderProgram::LogsOf(port));
        FIni = first.folders.Write("second.ini", ini);
    }
    ~TSharingProgram() {
        KillAndReap(pid);
        std::error_code ec;
        fs::remove_all(TFolderProgram::LogsOf(port), ec);
    }
    bool Start() {
        pid = SpawnTrevalo(FIni, FFirst.folders.Path("second-console.txt"), true);
        return pid > 0 && WaitUntil([&] { return Count("TCP listener bound to") > 0; }, 60s);
    }
    std::string Log() const { return TFolderProgram::LogOf(port); }
    std::size_t Count(const std::string& part) const { return TFolderProgram::CountIn(port, part); }
    int Die() {
        {
            TClient client(port);
            if (!client.SendLine("DIE") || client.ReadLine() != "200 <trevalo reply=\"OK\"/>\r\n") return -1;
        }
        bool ended = false;
        const int code = WaitForExitOf(pid, 120s, ended);
        if (ended) pid = -1;
        return code;
    }

    uint16_t port;
    pid_t pid = -1;

private:
    const TFolderProgram& FFirst;
    std::string FIni;
};

// Two servers on one input folder. The first, its worker busy, holds job files (or a CSV file's
// loads) queued when it is killed; the second, running since before the kill, takes them over at
// its next scans and answers each, once.
TEST(InputFolderProcess, ASecondServerTakesOverWhatAKilledOneHeld) {
    for (const bool csv : {false, true}) {
        SCOPED_TRACE(csv ? "csv" : "xml");
        TFolderProgram first(1, csv ? "[Options]\nFeatureCode=SIMPLECSV 023\n[Data]" : "");
        ASSERT_TRUE(first.Start()) << first.folders.Read("console.txt");
        TClient busy(first.port);
        ASSERT_TRUE(busy.SendLine("OPTIMIZE " + LongJob()));
        ASSERT_TRUE(WaitUntil([&] { return first.Count("Launching optimizer for") > 0; }, 120s));
        const std::vector<std::string> ids = {"HELD-1", "HELD-2"};
        if (csv) {
            first.Drop("rows.csv", "HELD-1,CARTON-S,2\nHELD-2,CARTON-S,3\n");
            ASSERT_TRUE(WaitUntil([&] { return first.folders.Exists("done/rows_csv.orig"); }, 60s));
        } else {
            first.Drop("held1.xml", ExampleJob("HELD-1"));
            first.Drop("held2.xml", ExampleJob("HELD-2"));
            ASSERT_TRUE(WaitUntil([&] { return first.Count(" added to queue") == 2; }, 60s)) << first.Log();
        }
        TSharingProgram second(first);
        ASSERT_TRUE(second.Start()) << first.folders.Read("second-console.txt");
        // Held by a live server: the second's start leaves them.
        ASSERT_TRUE(WaitUntil([&] { return second.Count("All Optimizers unlocked") > 0; }, 60s));
        EXPECT_EQ(second.Count("Job file "), 0u);
        first.Kill();
        for (const std::string& id : ids)
            EXPECT_TRUE(WaitUntil([&] { return first.Result(id); }, 120s)) << id << "\n" << second.Log();
        EXPECT_TRUE(WaitUntil([&] { return first.LockFiles().empty(); }, 60s));
        ASSERT_EQ(second.Die(), 0);
        for (const std::string& id : ids)
            EXPECT_EQ(second.Count(" saved to " + first.folders.Dir("out") + id + ".xml"), 1u) << id;
        EXPECT_GT(second.Count(csv ? "not answered by a server that has ended are queued again"
                                   : "left by a server that has ended"),
                  0u);
    }
}

// A crash after a CSV file was retired, its journal then cut at half: the journal is kept and
// named in an error, and every load not noted as answered runs from the file's copy.
TEST(InputFolderProcess, ACSVJournalCutAtHalfLosesNoLoad) {
    // The copy of a file saved as UTF-16 is read again as text.
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "UTF-8");
        TFolderProgram program(1, "[Options]\nFeatureCode=SIMPLECSV 023\nStopGrace=1\n[Data]");
        ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
        TClient busy(program.port);
        std::string csv;
        for (int i = 1; i <= 6; ++i) csv += "CUT-" + std::to_string(i) + ",CARTON-S,2\n";
        RetireCSVBehindABusyWorker(program, busy, utf16 ? AsUtf16(csv, true) : csv);
        program.Kill();
        const std::string journal = program.folders.Read("input/rows_csv.lock");
        // Cut inside a record, never at its end: a journal cut between records reads to its end.
        std::size_t half = journal.size() / 2;
        while (half > 1 && journal[half - 1] == '\n') --half;
        program.folders.Write("input/rows_csv.lock", journal.substr(0, half));
        ASSERT_TRUE(program.Start());
        for (int i = 1; i <= 6; ++i)
            EXPECT_TRUE(WaitUntil([&] { return program.Result("CUT-" + std::to_string(i)); }, 120s)) << i;
        EXPECT_TRUE(WaitUntil([&] { return program.LockFiles().empty(); }, 60s));
        ASSERT_EQ(program.Die(), 0);
        EXPECT_EQ(
            program.Count("its journal " + program.folders.Path("input/rows_csv.lock") + " does not read to its end"),
            1u);
        for (int i = 1; i <= 6; ++i) EXPECT_EQ(program.Saved("CUT-" + std::to_string(i)), 1u) << i;
    }
}

// CSV rows that cannot be read are answered as refused lines of their load, with their reason;
// under "SIMPLECSV" an XML or JSON file in the input folder is named as not taken.
TEST(InputFolderProcess, CSVRowsThatCannotBeReadAreListedInTheAnswer) {
    TFolderProgram program(1, "[Options]\nFeatureCode=SIMPLECSV 023\n[Data]");
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    program.Drop("rows.csv", "ROWS,CARTON-S,2\nROWS,CARTON-L,abc\nROWS,CARTON-S,-3\nROWS,CARTON-L,1\n");
    program.Drop("job.xml", ExampleJob("NOT-TAKEN"));
    ASSERT_TRUE(WaitUntil([&] { return program.Result("ROWS"); }, 120s)) << program.Log();
    const std::string answer = program.folders.Read("out/ROWS.xml");
    EXPECT_NE(answer.find("bad_quantity"), std::string::npos) << answer;
    ASSERT_TRUE(WaitUntil([&] { return program.Count("job.xml is not taken: with the feature code") > 0; }, 60s));
    ASSERT_EQ(program.Die(), 0);
    EXPECT_EQ(program.Count("job.xml is not taken: with the feature code"), 1u);
    EXPECT_TRUE(program.folders.Exists("input/job.xml"));
    EXPECT_FALSE(program.Result("NOT-TAKEN"));
}

// Without "SIMPLECSV" a CSV file in the input folder is named once as not taken, and stays; the
// job files beside it are answered.
TEST(InputFolderProcess, ACSVFileWithoutTheCSVFeatureIsNamedAsNotTaken) {
    TFolderProgram program(1);
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    program.Drop("rows.csv", "ROWS,CARTON-S,2\n");
    program.Drop("job.xml", ExampleJob("TAKEN"));
    ASSERT_TRUE(WaitUntil([&] { return program.Result("TAKEN"); }, 120s)) << program.Log();
    const std::string said = "rows.csv is not taken: the input folder takes CSV files only with the feature code";
    ASSERT_TRUE(WaitUntil([&] { return program.Count(said) > 0; }, 60s));
    ASSERT_EQ(program.Die(), 0);
    EXPECT_EQ(program.Count(said), 1u);
    EXPECT_TRUE(program.folders.Exists("input/rows.csv"));
}

// A burst of updates, merged together: every one of them reaches the product file and the running
// server, and the stop that follows leaves nothing unwritten.
TEST(InputFolderProcess, ABurstOfUpdatesReachesTheFileAndTheServerWhole) {
    TServerFolders data;
    std::string products = "{\"vexlo\":{\"products\":{\"product\":[";
    for (int i = 0; i < 2000; ++i) products += (i ? "," : "") + std::string("{\"productid\":\"OLD") + std::to_string(i) +
                                               "\",\"length\":10,\"width\":10,\"height\":10,\"weight\":1}";
    products += "]}}}";
    const std::string file = data.Write("products.json", products);
    TFolderProgram program(1, "StaticProductFile=" + file);
    ASSERT_TRUE(program.Start()) << program.folders.Read("console.txt");
    constexpr int kUpdates = 40;
    {
        TClient client(program.port);
        for (int i = 0; i < kUpdates; ++i) {
            ASSERT_TRUE(client.SendLine("UPDATE {\"vexlo\":{\"products\":{\"product\":[{\"productid\":\"NEW" +
                                        std::to_string(i) + "\",\"length\":12,\"width\":11,\"height\":10,\"weight\":2}]}}}"));
            EXPECT_EQ(client.ReadBlock(), "{\"trevalo\":\"OK\"}\r\n\r\n.\r\n") << i;
        }
        const auto all = [&] {
            const std::string now = ReadFile(file);
            for (int i = 0; i < kUpdates; ++i)
                if (now.find("\"NEW" + std::to_string(i) + "\"") == std::string::npos) return false;
            return now.find("\"OLD1999\"") != std::string::npos;
        };
        ASSERT_TRUE(WaitUntil(all, 120s)) << program.Log();
        for (const int i : {0, kUpdates - 1}) {
            std::string answer;
            EXPECT_TRUE(WaitUntil(
                [&] {
                    EXPECT_TRUE(client.SendLine("VALIDATE product NEW" + std::to_string(i)));
                    answer = client.ReadBlock();
                    return answer.find("status=\"OK\"") != std::string::npos;
                },
                120s))
                << answer;
        }
    }
    ASSERT_EQ(program.Die(), 0);
    EXPECT_EQ(program.Count("Product merge start"), std::size_t(kUpdates));
    EXPECT_EQ(program.Count("Product merge error"), 0u);
}

}  // namespace
}  // namespace trv::test
