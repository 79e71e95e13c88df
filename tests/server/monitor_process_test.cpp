// The console monitor of the real program under a pseudo-terminal: keys in, screen text out.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "model/io_fixture.hpp"
#include "server_process.hpp"
#include "tcp_fixture.hpp"

extern char** environ;

namespace trv::test {
namespace {

using namespace std::chrono_literals;

// `trevalo /monitor -ini <ini>` on the slave side of a pseudo-terminal of 100 × 30 cells.
class TMonitorTerminal {
public:
    explicit TMonitorTerminal(const std::string& ini) {
        winsize size{};
        size.ws_row = 30;
        size.ws_col = 100;
        std::string exe = TRV_TREVALO_EXE, sw = "/monitor", iniSw = "-ini", iniArg = ini, term = "TERM=xterm";
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("TERM=", 0) != 0) env.push_back(*e);
        env.push_back(term.data());
        env.push_back(nullptr);
        char* argv[] = {exe.data(), sw.data(), iniSw.data(), iniArg.data(), nullptr};
        pid = ::forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            ::execve(exe.c_str(), argv, env.data());
            ::_exit(127);
        }
        if (master >= 0) ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~TMonitorTerminal() {
        if (!exited) KillAndReap(pid);
        if (master >= 0) ::close(master);
    }

    void Send(const std::string& keys) { EXPECT_EQ(::write(master, keys.data(), keys.size()), ssize_t(keys.size())); }

    // Reads what the program draws until text appears (and forgets what came before it). Curses
    // sends only changed cells, so every second of waiting asks for a full repaint (Ctrl-L). The
    // bound is a guard only.
    bool WaitForText(const std::string& text, std::chrono::seconds bound = 120s) {
        const auto until = std::chrono::steady_clock::now() + bound;
        auto nudge = std::chrono::steady_clock::now() + 1s;
        for (;;) {
            const std::size_t at = screen.find(text);
            if (at != std::string::npos) {
                seen = screen.substr(0, at + text.size());
                screen.erase(0, at + text.size());
                return true;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now > until) return false;
            if (now > nudge) {
                Send("\x0c");
                nudge = now + 1s;
            }
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 200) > 0 && !Drain()) return screen.find(text) != std::string::npos;
        }
    }
    // False once the program's side is closed.
    bool Drain() {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                screen.append(buf, std::size_t(n));
                continue;
            }
            return n < 0 && errno == EAGAIN;
        }
    }
    // The exit status once the program ended (bounded), or -1.
    int WaitForExit(std::chrono::seconds bound) {
        int status = 0;
        exited = WaitUntil(
            [&] {
                Drain();
                return ::waitpid(pid, &status, WNOHANG) == pid;
            },
            bound);
        return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int master = -1;
    pid_t pid = -1;
    bool exited = false;
    std::string screen;
    std::string seen;  // what the last wait read, through its text
};

TEST(MonitorProcess, RunInTheMonitorAndCloseOnlyOnYes) {
    const uint16_t port = FreeLoopbackPort();
    const std::string examples = TRV_EXAMPLES_DIR;
    struct TLogs {
        std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("trv_monitor_logs_" + std::to_string(::getpid()) + "_" + std::to_string(FreeLoopbackPort()));
        ~TLogs() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } logs;
    TServerFolders folders("StaticDataFile=" + examples + "/data/master.xml\n[Options]\nNumberOfThreads=2\nLogFolder=" +
                           logs.dir.string() + "\n[TCP]\nAddress=127.0.0.1\nPort=" + std::to_string(port) +
                           "\nControlHosts=127.0.0.1\n");
    TMonitorTerminal term(folders.Ini());
    ASSERT_GT(term.pid, 0);
    ASSERT_TRUE(term.WaitForText("as service")) << term.screen;
    if (term.seen.find("Not Installed as service") == std::string::npos)
        GTEST_SKIP() << "this machine has the service installed: the monitor offers no run in it";

    term.Send("r");
    ASSERT_TRUE(term.WaitForText("Trevalo Running")) << term.screen;
    term.Send("q");
    ASSERT_TRUE(term.WaitForText("Do you want to continue closing?")) << term.screen;
    term.Send("n");
    // Still there, and the server in it still answers.
    ASSERT_TRUE(term.WaitForText("Trevalo Running")) << term.screen;
    {
        TClient client(port);
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.SendLine("STATS"));
        EXPECT_NE(client.ReadBlock().find("<"), std::string::npos);
    }
    term.Send("q");
    ASSERT_TRUE(term.WaitForText("Do you want to continue closing?")) << term.screen;
    term.Send("y");
    // The stop says what it waits for while it holds the screen.
    EXPECT_TRUE(term.WaitForText("no job is running")) << term.screen;
    EXPECT_EQ(term.WaitForExit(300s), 0) << term.screen;
    // The server in the monitor stopped in order.
    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(logs.dir)) log += ReadFile(e.path());
    EXPECT_NE(log.find("Closing down"), std::string::npos) << log;
}

// Beside a server started from a shell: the monitor connects to it, shows the log folder's files
// with the tail of the day's log and what it is, and asks before installing the service (the
// answer here is always No: nothing is installed).
TEST(MonitorProcess, ConnectsToAShellServerShowsLogAndAboutAndAsksBeforeInstalling) {
    const uint16_t port = FreeLoopbackPort();
    const std::string examples = TRV_EXAMPLES_DIR;
    TServerFolders folders("StaticDataFile=" + examples + "/data/master.xml\n[Options]\nNumberOfThreads=1\n[TCP]\n"
                           "Address=127.0.0.1\nPort=" + std::to_string(port) + "\nControlHosts=127.0.0.1\n");
    const std::string unit = "/usr/local/lib/systemd/system/Trevalo5.service";
    const bool unitBefore = std::filesystem::exists(unit);
    struct TShellServer {
        pid_t pid;
        bool exited = false;
        ~TShellServer() {
            if (!exited) KillAndReap(pid);
        }
    } server{SpawnTrevalo(folders.Ini(), folders.Path("console.txt"))};
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return TClient(port).Connected(); }, 120s)) << folders.Read("console.txt");

    TMonitorTerminal term(folders.Ini());
    ASSERT_GT(term.pid, 0);
    ASSERT_TRUE(term.WaitForText("as service")) << term.screen;
    const bool installed = term.seen.find("Not Installed as service") == std::string::npos;
    term.Send("c");
    ASSERT_TRUE(term.WaitForText("<systemstatistics")) << term.screen;

    term.Send("3");
    ASSERT_TRUE(term.WaitForText("Log folder")) << term.screen;
    ASSERT_TRUE(term.WaitForText("Trevalo_")) << term.screen;  // the day's log, listed
    ASSERT_TRUE(term.WaitForText("-I-")) << term.screen;  // and its tail shown, line by line
    term.Send("6");
    ASSERT_TRUE(term.WaitForText("Settings file")) << term.screen;
    ASSERT_TRUE(term.WaitForText(folders.Ini())) << term.screen;

    if (!installed) {
        term.Send("4");
        ASSERT_TRUE(term.WaitForText("Service State")) << term.screen;
        term.Send("i");
        ASSERT_TRUE(term.WaitForText("Install the service Trevalo5?")) << term.screen;
        ASSERT_TRUE(term.WaitForText("[n] No")) << term.screen;
        term.Send("n");
        // Still the monitor, on its Service page.
        ASSERT_TRUE(term.WaitForText("Service State")) << term.screen;
    }
    term.Send("q");
    EXPECT_EQ(term.WaitForExit(120s), 0) << term.screen;
    EXPECT_EQ(std::filesystem::exists(unit), unitBefore);
    {
        TClient client(port);
        client.SendLine("DIE");
        client.ReadToEnd();
    }
    bool ended = false;
    EXPECT_EQ(WaitForExitOf(server.pid, 120s, ended), 0);
    server.exited = ended;
}

TEST(MonitorProcess, NeedsATerminal) {
    TServerFolders folders;
    const std::string console = folders.Path("console.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string exe = TRV_TREVALO_EXE, sw = "/monitor", iniSw = "-ini", ini = folders.Ini();
    char* argv[] = {exe.data(), sw.data(), iniSw.data(), ini.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    bool ended = false;
    EXPECT_EQ(WaitForExitOf(pid, 120s, ended), 2);
    if (!ended) KillAndReap(pid);
    EXPECT_NE(ReadFile(console).find("/monitor needs a terminal"), std::string::npos);
}

}  // namespace
}  // namespace trv::test
