#include "server/service_host.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "server/run.hpp"
#include "server_process.hpp"
#include "run_fixture.hpp"
#include "worker_fixture.hpp"

namespace trv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Records what an installation would change on the machine; fails where a test asks it to.
class TFakeSystem final : public IServiceSystem {
public:
    explicit TFakeSystem(std::string unitFolder) : FUnitFolder(std::move(unitFolder)) {}
    std::string UnitFolder() override { return FUnitFolder; }
    bool EnsureUser(const std::string& user, std::string& error) override {
        calls.push_back("user " + user);
        if (failUser) error = "useradd: cannot lock /etc/passwd";
        return !failUser;
    }
    bool GiveToUser(const std::string& folder, const std::string& user, std::string& error) override {
        calls.push_back("give " + folder + " to " + user);
        if (failGive) error = "chown " + folder + ": Operation not permitted";
        return !failGive;
    }
    int Systemctl(const std::vector<std::string>& args, std::string& output) override {
        std::string line = "systemctl";
        for (const std::string& a : args) line += " " + a;
        // Notes whether a unit file lay in the folder at the moment of the call. That lets a test
        // prove the order of steps: written before the reload at install, still there for disable
        // and gone before the reload at uninstall.
        calls.push_back(line + (UnitFiles() ? " (unit present)" : " (no unit)"));
        output = systemctlExit == 0 ? "" : "System has not been booted with systemd";
        return systemctlExit;
    }
    // Any entry in the folder counts, whatever its name. The folder may not exist yet; that reads
    // as no unit and does not throw.
    bool UnitFiles() const {
        std::error_code ec;
        return fs::exists(FUnitFolder, ec) && !fs::is_empty(FUnitFolder, ec);
    }

    std::vector<std::string> calls;
    bool failUser = false;
    bool failGive = false;
    // Any value but 0 makes every systemctl call fail with the "not booted" text.
    int systemctlExit = 0;

private:
    std::string FUnitFolder;
};

// A scratch server (settings, folders) and a service host over a fake machine.
struct TServiceScratch {
    // A fake with its folder inside this scratch, so nothing reaches the real unit folder.
    TServiceScratch() : system(std::make_shared<TFakeSystem>(env.folders.Path("units"))) {}
    TServiceHostSeams Seams() {
        TServiceHostSeams s;
        s.system = system;
        s.flushLog = [] {};
        // A fixed path, so the expected ExecStart lines can be written out in full.
        s.exePath = "/opt/trv/trevalo";
        s.workingDirectory = Root();
        return s;
    }
    // Puts the program path in front as argv[0] and uses a new host each time. The fake stays the
    // same, so its calls add up over several runs until a test clears them.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "/opt/trv/trevalo");
        TTrevalo5 service(args, Seams());
        return service.RunApplication();
    }
    // The working folder of the installed service: relative folders and settings files are there.
    std::string Root() const { return fs::path(env.folders.Path("x")).parent_path().string(); }
    std::string Unit(const std::string& name) { return env.folders.Read("units/" + name + ".service"); }
    // In the order in which an installation hands them over; the install test compares the calls
    // one by one.
    std::vector<std::string> Folders() {
        return {env.folders.Dir("logs"), env.folders.Dir("input"), env.folders.Dir("done"), env.folders.Dir("out"),
                env.folders.Dir("img")};
    }

    // Declared before system, which is built from its folders; members are initialised in this
    // order.
    TWorkerEnv env{"\n[Options]\nLogFolder=logs\n"};
    std::shared_ptr<TFakeSystem> system;
};

// Looks for a line break plus the key, so the key matches only at the start of a line and the
// first line is never found. In "# x\nUser=trevalo\n" the break is at 3 and the next at 16, which
// gives the 12 characters "User=trevalo". A last line without a break is returned up to its end.
std::string LineOf(const std::string& text, const std::string& key) {
    const std::size_t at = text.find("\n" + key);
    if (at == std::string::npos) return {};
    const std::size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

bool EndsWith(const std::string& s, const std::string& tail) {
    // The length is checked first, because the subtraction would wrap round for a text shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ServiceHost, InstallWritesTheUnitOfTheNamedService) {
    struct TCase {
        std::vector<std::string> args;
        std::string name, description, execStart;
    };
    // Switches may start with a slash or a dash, in any case, with the value after a blank or a
    // colon. A /name without a value falls back to Trevalo5. A percent sign is doubled because
    // systemd reads a single one as a specifier, and a relative settings path is written in full
    // from the working folder.
    const TCase cases[] = {
        {{"/install", "/name", "Plant2", "/displayname", "PlantTwo"},
         "Plant2",
         "PlantTwo",
         "ExecStart=\"/opt/trv/trevalo\" /name Plant2"},
        {{"-INSTALL", "-Name:Plant3"}, "Plant3", "Trevalo5", "ExecStart=\"/opt/trv/trevalo\" /name Plant3"},
        {{"/install", "-ini", "conf/trevalo.ini", "/displayname", "100% Plant"},
         "Trevalo5",
         "100%% Plant",
         "ExecStart=\"/opt/trv/trevalo\" -ini \"<root>/conf/trevalo.ini\" /name Trevalo5"},
        {{"/install", "/name"}, "Trevalo5", "Trevalo5", "ExecStart=\"/opt/trv/trevalo\" /name Trevalo5"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        TServiceScratch s;
        ASSERT_EQ(s.Run(c.args), 0);
        const std::string unit = s.Unit(c.name);
        ASSERT_FALSE(unit.empty());
        EXPECT_EQ(unit.substr(0, unit.find('\n')), std::string("# ") + kServiceDescription);
        EXPECT_EQ(LineOf(unit, "Description="), "Description=" + c.description);
        std::string execStart = c.execStart;
        // The scratch folder differs from run to run, so the table holds a six-character mark that
        // is filled in here.
        if (const std::size_t at = execStart.find("<root>"); at != std::string::npos) execStart.replace(at, 6, s.Root());
        EXPECT_EQ(LineOf(unit, "ExecStart="), execStart);
        // The name stays last even when a settings file is given.
        EXPECT_TRUE(EndsWith(LineOf(unit, "ExecStart="), " /name " + c.name));
        // With this type systemd counts the service as started only once it has sent READY=1,
        // which the run tests below check.
        EXPECT_EQ(LineOf(unit, "Type="), "Type=notify");
        EXPECT_EQ(LineOf(unit, "User="), "User=trevalo");
        EXPECT_EQ(LineOf(unit, "WorkingDirectory="), "WorkingDirectory=" + s.Root());
        // The user first, then the folders it is to own, then systemd reads the written unit.
        std::vector<std::string> expected = {"user trevalo"};
        for (const std::string& f : s.Folders()) expected.push_back("give " + f + " to trevalo");
        expected.push_back("systemctl daemon-reload (unit present)");
        // Compares the whole list, so a missing, extra or misplaced step fails.
        EXPECT_EQ(s.system->calls, expected);
    }
}

TEST(ServiceHost, InstallRefusesWhatWouldChangeTheUnitOrItsPath) {
    // A name becomes a file name, a systemctl argument and part of ExecStart, so separators,
    // blanks, a leading dash, "@" and shell signs are refused. A line break in a display name or
    // settings path would add lines of its own to the unit, such as the ExecStartPre here.
    const std::vector<std::string> cases[] = {
        {"/install", "/name", "../../etc/systemd/system/x"},
        {"/install", "/name", "Plant 2"},
        {"/install", "/name", "-now"},
        {"/install", "/name", "Plant@2"},
        {"/install", "/name", "x$(id)"},
        {"/install", "/name", std::string(201, 'a')},
        {"/install", "/displayname", "Plant\n[Service]\nExecStartPre=/bin/sh -c id"},
        {"/install", "/displayname", "Plant\\"},
        {"/install", "-ini", "a\nb.ini"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        TServiceScratch s;
        EXPECT_NE(s.Run(args), 0);
        // The refusal must come before the first step: no user made, no folder handed over, no
        // unit written.
        EXPECT_TRUE(s.system->calls.empty());
        EXPECT_FALSE(s.system->UnitFiles());
    }
}

TEST(ServiceHost, InstallStopsAtTheFirstFailureAndSaysSo) {
    struct TCase {
        const char* what;
        bool failUser, failGive;
        int systemctlExit;
        // True only for the reload, which comes after the unit is written; the user and folder
        // steps come before it and must leave no unit behind.
        bool unitWritten;
    };
    const TCase cases[] = {
        {"no user", true, false, 0, false},
        {"folders not handed over", false, true, 0, false},
        {"systemd not reloaded", false, false, 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TServiceScratch s;
        s.system->failUser = c.failUser;
        s.system->failGive = c.failGive;
        s.system->systemctlExit = c.systemctlExit;
        EXPECT_EQ(s.Run({"/install", "/name", "Plant2"}), 1);
        EXPECT_EQ(s.system->UnitFiles(), c.unitWritten);
        // The two messages differ because after a failed reload the unit is already in place.
        EXPECT_TRUE(StartsWithAny(s.env.log.Texts(), c.unitWritten ? "systemctl daemon-reload failed"
                                                                   : "Service not installed: "));
    }
}

TEST(ServiceHost, UninstallDisablesAndRemovesOnlyItsOwnUnit) {
    TServiceScratch s;
    ASSERT_EQ(s.Run({"/install", "/name", "Plant2"}), 0);
    // Forgets the steps of the installation, so that only those of the removal are compared.
    s.system->calls.clear();
    EXPECT_EQ(s.Run({"/uninstall", "/name", "Plant2"}), 0);
    // `disable` needs the unit file to find its links, so it runs while the file is there; the
    // reload follows the removal so that systemd drops the unit.
    EXPECT_EQ(s.system->calls, (std::vector<std::string>{"systemctl disable Plant2.service (unit present)",
                                                         "systemctl daemon-reload (no unit)"}));
    s.system->calls.clear();
    EXPECT_EQ(s.Run({"/uninstall", "/name", "Plant2"}), 1);  // nothing left to remove

    // A unit of the same name that this program did not write stays, installing over it too.
    const std::string foreign = "[Service]\nExecStart=/usr/sbin/sshd -D\n";
    s.env.folders.Write("units/sshd.service", foreign);
    EXPECT_EQ(s.Run({"/uninstall", "/name", "sshd"}), 1);
    EXPECT_EQ(s.Run({"/install", "/name", "sshd"}), 1);
    EXPECT_EQ(s.Unit("sshd"), foreign);
    // Covers the three runs since the last clear: removing a missing unit, removing a foreign one
    // and installing over it. All end with 1 before any step on the machine.
    EXPECT_TRUE(s.system->calls.empty());
}

TEST(ServiceHost, ShippedUnitIsTheRenderingForTheDefaultName) {
    // Only the path is set, the rest are the defaults. A change to a default or to the rendering
    // therefore needs the same change in the shipped file.
    TServiceUnit unit;
    unit.exePath = "/usr/local/bin/trevalo";
    EXPECT_EQ(ReadFile(std::string(TRV_SOURCE_DIR) + "/dist/systemd/trevalo5.service"), ServiceUnitText(unit));
}

// Quoting and escaping as systemd reads them: the program's path holds a blank, a specifier and a
// variable, which must all stay as they are.
TEST(ServiceHost, SystemdAcceptsARenderingForTheBuiltProgram) {
    std::string analyze;
    for (const char* p : {"/usr/bin/systemd-analyze", "/bin/systemd-analyze"})
        if (::access(p, X_OK) == 0) analyze = p;
    if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed";
    TServerFolders scratch;
    const fs::path bin = scratch.Path("bin 100%n $HOME");  // %n would be the unit's name
    fs::create_directories(bin);
    // A link to the built program, since the verification also checks that the command in
    // ExecStart exists and can be run.
    fs::create_symlink(TRV_TREVALO_EXE, bin / "trevalo");
    TServiceUnit unit;
    unit.name = "Plant2";
    unit.displayName = "Plant Two 100%";
    unit.exePath = (bin / "trevalo").string();
    unit.iniPath = scratch.Ini();
    unit.workingDirectory = scratch.Path("work dir");
    const std::string file = scratch.Write("Plant2.service", ServiceUnitText(unit));
    std::string output;
    EXPECT_EQ(RunProgram(analyze, {"verify", file}, output), 0) << output;
    // The tool can print a warning about a unit and still end with 0, so its output is searched
    // for this unit's name too.
    EXPECT_EQ(output.find("Plant2.service:"), std::string::npos) << output;
}

TEST(ServiceHost, ProgramsRunWithoutAShell) {
    std::string output;
    // A shell would split at the semicolon, run `id` and expand the star; here each argument
    // arrives as it was given.
    EXPECT_EQ(RunProgram("/bin/echo", {"a;b", "$(id)", "*", "x y"}, output), 0);
    EXPECT_EQ(output, "a;b $(id) * x y\n");
    EXPECT_EQ(RunProgram("/bin/sh", {"-c", "exit 3"}, output), 3);
    // -1 stands for a program that could not be started, apart from any exit status a program
    // gives itself, such as the 3 above.
    EXPECT_EQ(RunProgram("/nonexistent/systemctl", {"daemon-reload"}, output), -1);
}

// Both ends of a service run: a stop request from systemd, and DIE from a client.
TEST(ServiceHost, ServiceRunTellsSystemdAndTearsTheServerDownInOrder) {
    for (const bool bySignal : {true, false}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "DIE");
        TWorkerEnv env("[Options]\nNumberOfThreads=2\n", "", 2);
        TLogLines lines(env.log);
        std::mutex lock;
        std::vector<std::string> told;
        TRun* run = nullptr;
        TServiceHostSeams seams;
        seams.notify = [&](const std::string& state) {
            std::lock_guard l(lock);
            told.push_back(state);
        };
        seams.makeRun = [&] {
            auto r = std::make_unique<TRun>(FastRunOptions());
            // Kept to reach the server from the wait hook below. The service owns the object, so
            // the pointer must not be used after the run has ended.
            run = r.get();
            return r;
        };
        const auto until = std::chrono::steady_clock::now() + 60s;  // guard only
        // True means that a stop was asked for, false that the service should go on. The signal
        // case stops at the first call. The DIE case returns false, so the service has to end by
        // noticing the action itself.
        seams.waitForStop = [&](std::chrono::milliseconds) {
            if (bySignal || std::chrono::steady_clock::now() > until) return true;
            // Sets what a client's DIE command would set; it is set again at each poll until the
            // service reacts.
            run->TCP->action = S_DIE;
            std::this_thread::sleep_for(1ms);
            return false;
        };
        TTrevalo5 service({"/opt/trv/trevalo", "/name", "Plant2"}, seams);
        EXPECT_EQ(service.RunApplication(), 0);
        // The server object must be gone by the time RunApplication returns.
        EXPECT_EQ(service.Run, nullptr);
        // The exact list: ready once and stopping once, in both cases.
        EXPECT_EQ(told, (std::vector<std::string>{"READY=1\nSTATUS=Serving as Plant2", "STOPPING=1"}));
        if (!bySignal) {
            // Proves that the client's request ended the run; had the 60 s guard ended it, the
            // other checks could still pass.
            EXPECT_TRUE(lines.Has("Client requests shutdown"));
        }
        // The threads are freed before the TCP interface and the logger last of these, so that the
        // steps before it can still be logged.
        const std::vector<std::string> expected = {"Service Plant2 started", "Free: Internals thread",
                                                   "Free: Optimizer thread #1", "Free: TCP/SOAP interface",
                                                   "Free: Logger", "Service Plant2 stopped"};
        const std::vector<std::string>& all = lines.All();
        auto at = all.begin();
        for (const std::string& e : expected) {
            // Searches on from the last match, so other lines may lie between but a line that
            // comes too early is not found.
            at = std::find(at, all.end(), e);
            ASSERT_NE(at, all.end()) << "missing or out of order: " << e;
        }
    }
}

TEST(ServiceHost, AFailingStartIsToldToSystemdAndEndsTheProcessNonZero) {
    TWorkerEnv env;
    std::vector<std::string> told;
    TServiceHostSeams seams;
    seams.notify = [&](const std::string& state) { told.push_back(state); };
    // Fails in place of a server whose port is taken, before anything has been started.
    seams.makeRun = []() -> std::unique_ptr<TRun> { throw std::runtime_error("cannot bind 0.0.0.0:10101"); };
    seams.waitForStop = [](std::chrono::milliseconds) { return true; };
    TTrevalo5 service({"/opt/trv/trevalo"}, seams);
    EXPECT_EQ(service.RunApplication(), 1);
    // Only the status text with the cause, and no READY=1, so systemd does not take the service
    // for started.
    EXPECT_EQ(told, (std::vector<std::string>{"STATUS=The server could not start: cannot bind 0.0.0.0:10101"}));
    EXPECT_TRUE(StartsWithAny(env.log.Texts(), "The server could not start: cannot bind"));
}

// The installed unit run as systemd runs it: the stand-in service manager reads ExecStart, starts
// the program as its child with a notify socket, and passes its own SIGTERM on as `systemctl stop`.
TEST(ServiceHost, TheUnitStartsAndStopsTheServer) {
    const std::string examples = TRV_EXAMPLES_DIR;
    const uint16_t port = FreeLoopbackPort();
    TServerFolders folders("StaticDataFile=" + examples + "/data/master.xml\n[Options]\nNumberOfThreads=2\n" +
                           "LogFolder=" + std::string(fs::temp_directory_path()) + "/trv_svc_e2e_" +
                           std::to_string(::getpid()) + "/\n[TCP]\nAddress=127.0.0.1\nPort=" + std::to_string(port) +
                           "\nControlHosts=127.0.0.1\n");
    // Must be the same path as LogFolder in the settings above. The process id keeps test runs at
    // the same time apart, and since the folder lies outside the scratch folder it is removed
    // separately below.
    const std::string logs = fs::temp_directory_path() / ("trv_svc_e2e_" + std::to_string(::getpid()));
    TServiceUnit unit;
    unit.name = "Plant2";
    unit.displayName = "PlantTwo";
    unit.exePath = TRV_TREVALO_EXE;
    unit.iniPath = folders.Ini();
    unit.workingDirectory = folders.Path("");
    const std::string unitFile = folders.Write("Plant2.service", ServiceUnitText(unit));
    const std::string manager = folders.Path("manager.txt");
    // The manager's own lines go to manager.txt, the service's output to console.txt; the test
    // follows the run by reading the first.
    pid_t pid =
        SpawnProgram({TRV_FAKE_SYSTEMD, unitFile, folders.Path("notify"), folders.Path("console.txt")}, manager);
    ASSERT_GT(pid, 0);
    pid_t service = -1;
    // Cleans up on every way out, as a failed ASSERT returns from the middle of the test. It holds
    // references to the process ids, so it sees the service's id although that is read only later.
    struct TCleanUp {
        pid_t& manager;
        pid_t& service;
        std::string logs;
        bool ended = false;
        ~TCleanUp() {
            // Once the manager has been reaped its id may belong to another process, so nothing is
            // killed then.
            if (!ended) {
                // The id stays -1 until the manager has reported it, and kill with -1 would signal
                // every process this user may signal. The service is the manager's child, so it
                // can be killed here but not reaped.
                if (service > 0) ::kill(service, SIGKILL);
                KillAndReap(manager);
            }
            std::error_code ec;
            fs::remove_all(logs, ec);
        }
    } cleanUp{pid, service, logs};

    // Reads the file afresh each time, as the manager is still writing to it.
    const auto told = [&](const std::string& line) { return ReadFile(manager).find(line) != std::string::npos; };
    ASSERT_TRUE(WaitUntil([&] { return told("NOTIFY READY=1"); }, 120s))
        << ReadFile(manager) << folders.Read("console.txt");
    const std::string out = ReadFile(manager);
    // The mark "STARTED " has 8 characters, so the number starts right behind it: "STARTED 4711"
    // gives 4711. The line is there by now, because the service has to be started before it can
    // report READY=1.
    service = std::stoi(out.substr(out.find("STARTED ") + 8));

    std::string job = ReadFile(examples + "/jobs/small_job.xml");
    // The job goes out as one line, so its line breaks have to go. A newline becomes a blank and
    // is not just removed, or words on neighbouring lines would run together.
    std::erase(job, '\r');
    std::replace(job.begin(), job.end(), '\n', ' ');
    {
        // Lives in a block of its own, so the connection is closed before the server is told to
        // stop.
        TClient client(port);
        client.SetTimeout(600);  // a real plan on a busy machine can take minutes
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.SendLine("OPTIMIZE " + job));
        const std::string reply = client.ReadBlock();
        EXPECT_NE(reply.find("<vexlo"), std::string::npos) << reply.substr(0, 400);
        EXPECT_NE(reply.find("<block "), std::string::npos) << reply.substr(0, 400);
    }

    // Sent to the manager, not to the service, so that the stop takes the way it would take under
    // systemd.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // Sets the flag that keeps the clean-up from killing. The exit status is the manager's; the
    // service's own is checked by its EXIT line below.
    EXPECT_EQ(WaitForExitOf(pid, 300s, cleanUp.ended), 0);
    const std::string said = ReadFile(manager);
    EXPECT_NE(said.find("NOTIFY STOPPING=1"), std::string::npos) << said;
    EXPECT_NE(said.find("EXIT 0"), std::string::npos) << said << folders.Read("console.txt");
    std::string log;
    for (const auto& e : fs::directory_iterator(logs)) log += ReadFile(e.path());
    std::size_t at = 0;
    for (const char* line : {"Prepare service: ", "Service Plant2 started", "Free: Internals thread",
                             "Free: Optimizer thread #1", "Free: TCP/SOAP interface", "Free: Logger",
                             "Service Plant2 stopped", "Closing down"}) {
        // Each search starts at the last match, so the lines must come in this order, from the
        // preparation to the very end of the program.
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    }
}

}  // namespace
}  // namespace trv::test
