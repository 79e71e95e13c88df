// The real program's start and stop as an operator meets them: settings read wrongly, folders that
// cannot be made and taken ports end the start with their reason and leave nothing behind; the
// stop says what it waits for and takes its lock file along. Bounds on time are guards only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "long_job.hpp"
#include "model/io_fixture.hpp"
#include "foundation/one_line.hpp"
#include "server_process.hpp"
#include "tcp_fixture.hpp"

namespace trv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kStartExamples = TRV_EXAMPLES_DIR;

// The program started in folder `cwd` (relative folder settings point there), console to a file;
// its exit code (-1 when it did not end within the guard, and then it is killed).
int RunIn(const std::string& cwd, std::vector<std::string> argv, const std::string& console) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    bool ended = false;
    const int rc = WaitForExitOf(pid, 120s, ended);
    if (!ended) KillAndReap(pid);
    return rc;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    return names;
}

// A loopback port held by a listening socket of the test; with reusePort the socket lets others of
// this user listen there too, as a second server with the library's default would.
class TTakenPort {
public:
    explicit TTakenPort(bool reusePort) : FSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
        const int yes = 1;
        if (reusePort) ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FSocket, 1);
        socklen_t len = sizeof a;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~TTakenPort() { ::close(FSocket); }
    uint16_t port = 0;

private:
    int FSocket;
};

// A number that is no number of its kind or lies outside its range ends the start with exit 2,
// naming the key, the value and the file, before any folder is made.
TEST(StartupProcess, NumericSettingsReadWronglyEndTheStartWithExit2) {
    struct TCase {
        const char* lines;
        const char* said;
    };
    const TCase cases[] = {
        {"[TCP]\nPort=99999", "TCP.Port=99999 is not a port from 1 to 65535"},
        {"[TCP]\nPort=-1", "TCP.Port=-1 is not a port from 1 to 65535"},
        {"[TCP]\nPort=65536", "TCP.Port=65536 is not a port from 1 to 65535"},
        {"[TCP]\nPort=abc", "TCP.Port=abc is not a port from 1 to 65535"},
        {"[WebServer]\nEnabled=1\nPort=0", "WebServer.Port=0 is not a port from 1 to 65535"},
        {"[Options]\nNumberOfThreads=two", "Options.NumberOfThreads=two is not a whole number from 1 to 256"},
        {"[Data]\nMaxInputRows=0", "Data.MaxInputRows=0 is not a whole number from 1 to 10000000"},
        {"[Graphics]\nShowLegend=yes", "Graphics.ShowLegend=yes is not 0 or 1"},
        {"[Graphics]\nLabelSize=100000", "Graphics.LabelSize=100000 is not a whole number from 1 to 72"},
        {"[Data]\nOutputFormat=CSV",
         "Data.OutputFormat=CSV is not a result format of its own (it would write the XML document): customcsv "
         "writes the CSV export"},
        {"[Data]\nOutputFormat=yaml",
         "Data.OutputFormat=yaml is not a result format: one of auto, xml, json, customcsv, locus, spider"},
    };
    TServerFolders scratch;
    for (const TCase& c : cases) {
        const std::string ini = scratch.Write("bad.ini", "[Data]\nInputFolder=" + scratch.Path("srv/in") +
                                                             "\nOutputFolder=" + scratch.Path("srv/out") + "\n" +
                                                             c.lines + "\n");
        for (const char* mode : {"", "--print-settings"}) {
            std::vector<std::string> argv{TRV_TREVALO_EXE, "-ini", ini};
            if (*mode != '\0') argv.push_back(mode);
            EXPECT_EQ(RunIn(scratch.Path(""), argv, scratch.Path("console.txt")), 2) << c.lines << " " << mode;
            const std::string console = scratch.Read("console.txt");
            EXPECT_NE(console.find(std::string("trevalo: the setting ") + c.said + " (settings file " + ini + ")"),
                      std::string::npos)
                << c.lines << " " << mode << "\n" << console;
            EXPECT_FALSE(scratch.Exists("srv")) << c.lines << " " << mode;
        }
    }
}

// A start that cannot run says why on the console and makes nothing in the folder it was started in
// (where the default folder settings point); removing the service makes nothing there either.
TEST(StartupProcess, AStartThatFailsSaysWhyAndLeavesNothingBehind) {
    TServerFolders scratch;
    fs::create_directories(scratch.Path("work"));
    fs::create_directories(scratch.Path("conf.ini"));
    TTakenPort held(false);
    // Every folder at its default: relative to the working folder.
    const std::string defaults = scratch.Write("defaults.ini", "[TCP]\nPort=" + std::to_string(held.port) + "\n");
    const std::string unmakeable = scratch.Write(
        "proc.ini", "[Data]\nInputFolder=/proc/trv_no_such_" + std::to_string(::getpid()) + "/in\n[TCP]\nPort=" +
                        std::to_string(FreeLoopbackPort()) + "\n");
    struct TCase {
        std::vector<std::string> args;
        int exitCode;  // -1: any
        std::string said;
    };
    const TCase cases[] = {
        {{"-ini"}, 2, "trevalo: -ini needs the name of a settings file"},
        {{"-inifile"}, 2, "trevalo: -inifile needs the name of a settings file"},
        {{"-ini", scratch.Path("conf.ini")}, 2, "is a folder, not a file"},
        {{"-ini", unmakeable}, 1, "(Data.InputFolder) cannot be made: "},
        {{"-ini", defaults}, 1, "the TCP command server cannot listen on"},
        {{"/uninstall", "/name", "TrvNoSuchService" + std::to_string(::getpid()), "-ini", defaults}, -1, ""},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> argv{TRV_TREVALO_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const std::string what = OneLine(testing::PrintToString(c.args));
        const int rc = RunIn(scratch.Path("work"), argv, scratch.Path("console.txt"));
        if (c.exitCode >= 0) {
            EXPECT_EQ(rc, c.exitCode) << what;
        }
        const std::string console = scratch.Read("console.txt");
        EXPECT_NE(console.find(c.said), std::string::npos) << what << "\n" << console;
        // Nothing claims a lock in a folder that is not there.
        EXPECT_EQ(console.find("Created lock file"), std::string::npos) << what << "\n" << console;
        // No log is named that the start then took back.
        for (const std::string said : {", log ", "the log is "})
            if (const std::size_t at = console.find(said); at != std::string::npos) {
                const std::size_t from = at + said.size();
                const std::string path = console.substr(from, console.find('\n', from) - from);
                EXPECT_TRUE(fs::is_regular_file(fs::path(scratch.Path("work")) / path)) << what << "\n" << console;
            }
        EXPECT_EQ(Entries(scratch.Path("work")), std::vector<std::string>{}) << what << "\n" << console;
    }
}

// --prepare-job says on its exit code whether the job was sound: names no master data defines are
// errors (exit 1, listing still printed); with the master data that defines them it is 0.
TEST(StartupProcess, PreparingAJobWithUnknownNamesExits1) {
    TServerFolders scratch;
    const std::string job = scratch.Write(
        "job.xml",
        "<vexlo><loads><load loadid=\"L1\" numstages=\"1\"/></loads><containerstoload><containertoload loadid=\"L1\" "
        "stage=\"1\" containerid=\"C1\" containernum=\"1\" sequence=\"1\"/></containerstoload><productstoload>"
        "<producttoload loadid=\"L1\" stage=\"1\" autoid=\"1\" productid=\"P1\" quantity=\"3\"/></productstoload></vexlo>");
    const std::string master = scratch.Write(
        "master.xml",
        "<vexlo><containers><container containerid=\"C1\" depth=\"600\" width=\"240\" height=\"240\" "
        "maxweight=\"9000\"/></containers><products><product productid=\"P1\" length=\"60\" width=\"40\" "
        "height=\"40\" weight=\"10\"/></products></vexlo>");
    EXPECT_EQ(RunIn(scratch.Path(""), {TRV_TREVALO_EXE, "--prepare-job", job}, scratch.Path("console.txt")), 1);
    EXPECT_NE(scratch.Read("console.txt").find("E: Unknown container: C1"), std::string::npos)
        << scratch.Read("console.txt");
    EXPECT_NE(scratch.Read("console.txt").find("# stage 1"), std::string::npos);
    EXPECT_EQ(RunIn(scratch.Path(""), {TRV_TREVALO_EXE, "--prepare-job", job, "--static", master},
                    scratch.Path("console.txt")),
              0)
        << scratch.Read("console.txt");
    // Without a settings file a sound run of one job on the built-in settings says nothing of it.
    const std::string console = scratch.Read("console.txt");
    EXPECT_EQ(console.find("E: "), std::string::npos) << console;
    EXPECT_EQ(console.find("settings file"), std::string::npos) << console;
}

// A second server on the status page port of a first: the port is taken, however the first holds
// it, and the start ends with exit 1 before anything is claimed.
TEST(StartupProcess, ATakenStatusPagePortIsNotShared) {
    TTakenPort shared(true);
    TServerFolders folders("[TCP]\nAddress=127.0.0.1\nPort=" + std::to_string(FreeLoopbackPort()) +
                           "\n[WebServer]\nEnabled=1\nPort=" + std::to_string(shared.port) + "\n");
    folders.Write("input/small_job.xml", ReadFile(kStartExamples + "/jobs/small_job.xml"));
    const int rc = RunIn(folders.Path(""), {TRV_TREVALO_EXE, "-ini", folders.Ini()}, folders.Path("console.txt"));
    EXPECT_EQ(rc, 1) << folders.Read("console.txt");
    // With the system's reason; the input folder was there before and keeps no lock file.
    EXPECT_NE(folders.Read("console.txt").find("the status page cannot listen on port " + std::to_string(shared.port) +
                                               " (WebServer.Port): Address already in use"),
              std::string::npos)
        << folders.Read("console.txt");
    EXPECT_TRUE(folders.Exists("input/small_job.xml"));
    EXPECT_FALSE(folders.Exists("input/TrevaloTCP.lock"));
}

// A master-data file that is not well formed is named on the console as well as in the log; an
// orderly stop takes the input folder's lock file along.
TEST(StartupProcess, MalformedMasterDataIsOnTheConsoleAndTheLockFileGoesAtTheStop) {
    const uint16_t port = FreeLoopbackPort();
    // An output folder that cannot be made now: the server starts and says so on the console.
    const std::string output = "/proc/trv_no_such_" + std::to_string(::getpid()) + "/out/";
    TServerFolders folders("StaticDataFile={root}master.xml\nStaticProductFile={root}products.json\n[TCP]\n"
                           "Address=127.0.0.1\nControlHosts=127.0.0.1\nPort=" +
                           std::to_string(port) + "\n");
    std::string ini = folders.Read("trevalo.ini");
    const std::string given = "OutputFolder=" + folders.Dir("out");
    ini.replace(ini.find(given), given.size(), "OutputFolder=" + output);
    for (std::size_t at; (at = ini.find("{root}")) != std::string::npos;) ini.replace(at, 6, folders.Path(""));
    folders.Write("trevalo.ini", ini);
    folders.Write("master.xml", "<vexlo><products><product productid=\"A\"</products></vexlo>");
    folders.Write("products.json", "{\"products\": [");
    const pid_t pid = SpawnTrevalo(folders.Ini(), folders.Path("console.txt"));
    ASSERT_GT(pid, 0);
    bool exited = false;
    ASSERT_TRUE(WaitUntil([&] { return folders.Exists("input/TrevaloTCP.lock"); }, 120s)) << folders.Read("console.txt");
    const std::string console = folders.Read("console.txt");
    for (const std::string& line :
         {"trevalo: Static data file " + folders.Path("master.xml") + " (Data.StaticDataFile) is not well-formed XML (",
          "trevalo: Static data file " + folders.Path("products.json") +
              " (Data.StaticProductFile) is not well-formed JSON (",
          "trevalo: the folder " + output + " (Data.OutputFolder) cannot be made: No such file or directory; the "
              "server starts and writes there once it can"})
        EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << console;
    ASSERT_TRUE(WaitUntil(
        [&] {
            TClient client(port);
            return client.Connected() && client.SendLine("DIE") && !client.ReadToEnd().empty();
        },
        120s));
    EXPECT_EQ(WaitForExitOf(pid, 120s, exited), 0);
    if (!exited) KillAndReap(pid);
    EXPECT_FALSE(folders.Exists("input/TrevaloTCP.lock"));
}

// SHUTDOWN with a job running: the console says what the stop waits for and how long, then that
// the job is interrupted; the job's client still gets its plan and the process ends with 0.
TEST(StartupProcess, AStopSaysWhatItWaitsForAndHowLong) {
    const uint16_t port = FreeLoopbackPort();
    TServerFolders folders("[Options]\nNumberOfThreads=1\nStopGrace=1\n[TCP]\nAddress=127.0.0.1\nControlHosts=127.0.0.1\n"
                           "Port=" +
                           std::to_string(port) + "\n");
    const pid_t pid = SpawnTrevalo(folders.Ini(), folders.Path("console.txt"));
    ASSERT_GT(pid, 0);
    const auto logged = [&](const std::string& part) {
        return WaitUntil(
            [&] {
                for (const auto& e : fs::directory_iterator(folders.Path("done")))
                    if (ReadFile(e.path()).find(part) != std::string::npos) return true;
                return false;
            },
            120s);
    };
    bool exited = false;
    ASSERT_TRUE(logged("TCP listener bound to")) << folders.Read("console.txt");
    TClient job(port);
    ASSERT_TRUE(job.SendLine("OPTIMIZE " + OneLine(LongJob())));
    ASSERT_TRUE(logged("Job extracted from list: "));
    {
        TClient control(port);
        ASSERT_TRUE(control.SendLine("SHUTDOWN"));
        control.ReadToEnd();
    }
    EXPECT_EQ(WaitForExitOf(pid, 300s, exited), 0) << folders.Read("console.txt");
    if (!exited) KillAndReap(pid);
    job.SetTimeout(60);
    EXPECT_NE(job.ReadToEnd().find("<vexlo"), std::string::npos);
    const std::string console = folders.Read("console.txt");
    const std::size_t waits =
        console.find("trevalo: stopping: waiting up to 1 s (Options.StopGrace) for 1 running job(s) to finish; then "
                     "they are interrupted and deliver their best result within 30 s\n");
    const std::size_t interrupted =
        console.find("trevalo: stopping: jobs still running after 1 s (Options.StopGrace) are interrupted");
    EXPECT_NE(waits, std::string::npos) << console;
    EXPECT_NE(interrupted, std::string::npos) << console;
    EXPECT_LT(waits, interrupted) << console;
}

}  // namespace
}  // namespace trv::test
