/*
 * Runs the server as a child process in a folder tree of its own and talks to it over loopback
 * TCP. Start writes the settings file, forks and watches the server's log until the listener is
 * reported; Stop asks the server to end and falls back to Kill. A positive FPid stands for a child
 * not yet reaped, and whichever method reaps it resets the field. TLineClient sends a line and
 * collects the reply under one shared deadline, keeping surplus bytes in FPending for the next
 * call. ResultDocument then cuts the document out of a response block.
 */
#include "quality/server_session.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace trv {
namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// The kernel picks a port nobody holds; another process may still take it before the server binds
// it, which Start notices and retries.
uint16_t FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // sin_port stays 0 from the initialiser, which asks the kernel for a free port; getsockname
    // then tells which one it chose.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    // Still 0 if binding or reading the name failed, which Start reports as an error.
    return port;
}

// A file that cannot be opened reads as empty text, so the logs can be polled before the server
// has written anything.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Capped at 200 ms so that a long wait returns regularly and Wait can look at the stop flag; 0
// once the deadline has passed.
int MillisLeft(TClock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 200));
}

}  // namespace

TQualityServer::~TQualityServer() {
    if (FPid > 0) Stop(std::chrono::seconds(30));
}

bool TQualityServer::Start(const TServerStart& start, std::string& error) {
    if (FPid > 0) {
        error = "the server runs already";
        return false;
    }
    // Checked up front because a failing execv happens in the child, where it would show only as
    // an early exit with code 127.
    if (::access(start.exe.c_str(), X_OK) != 0) {
        error = "cannot run " + start.exe;
        return false;
    }
    // A port the caller prescribes gets a single try, as there is no other to move to.
    if (start.port != 0) {
        bool portTaken = false;
        return StartOnce(start, start.port, error, portTaken);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint16_t port = FreeLoopbackPort();
        if (port == 0) {
            error = "no free loopback port";
            return false;
        }
        bool portTaken = false;
        if (StartOnce(start, port, error, portTaken)) return true;
        // Only a taken port is worth another attempt with a new number; other failures end the
        // start at once.
        if (!portTaken) return false;
    }
    return false;
}

bool TQualityServer::StartOnce(const TServerStart& start, uint16_t port, std::string& error, bool& portTaken) {
    // LogText and ConsoleText read below FRoot, so it must be set before the start is watched.
    FRoot = start.root;
    const fs::path root = start.root;
    std::error_code ec;
    for (const char* sub : {"input", "processed", "output", "logs", "images"}) fs::create_directories(root / sub, ec);
    // Log files of an earlier attempt would hide this one's start.
    for (const auto& e : fs::directory_iterator(root / "logs", ec)) fs::remove(e.path(), ec);
    const fs::path ini = root / "trevalo.ini";
    {
        // The inner scope closes the file, and with that flushes it, before the child is started
        // to read it.
        std::ofstream out(ini, std::ios::binary);
        // dataSettings goes in verbatim at the end of the [Data] section, so its text has to close
        // its own last line, or the [Options] heading would be joined to it. LogToFile has to stay
        // on, because the start is recognised from the log files.
        out << "[Data]\nInputFolder=" << (root / "input").string() << "\nOriginalDataFolder="
            << (root / "processed").string() << "\nOutputFolder=" << (root / "output").string()
            << "\nOutputFormat=auto\nStaticDataFile=" << start.staticDataFile << "\n" << start.dataSettings
            << "[Options]\nLogFolder=" << (root / "logs").string()
            << "\nLoggingLevel=15\nLogToFile=1\nNumberOfThreads=" << start.workers << "\n"
            << (start.featureCode.empty() ? std::string() : "FeatureCode=" + start.featureCode + "\n")
            << "[TCP]\nAddress=127.0.0.1\nPort=" << port << "\nRFCCodes=0\nControlHosts=127.0.0.1\n"
            << "[Graphics]\nCreateLoadImage=0\nCreateLoadImageFromTCP=0\nImageFolder=" << (root / "images").string()
            << "\n[WebServer]\nEnabled=0\n";
        if (!out) {
            error = "cannot write " + ini.string();
            return false;
        }
    }

    // Everything the child needs is made before the fork: after it, only plain system calls.
    const std::string console = (root / "console.txt").string();
    const std::string iniText = ini.string();
    // execv wants writable, zero-terminated strings, hence the copies; argv itself ends with a
    // null pointer.
    std::vector<char> exe(start.exe.begin(), start.exe.end());
    exe.push_back('\0');
    std::vector<char> iniArg(iniText.begin(), iniText.end());
    iniArg.push_back('\0');
    char iniSwitch[] = "-ini";
    char* argv[] = {exe.data(), iniSwitch, iniArg.data(), nullptr};
    // Taken before the fork so that the child can tell whether its parent is still the same
    // process.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = "cannot start " + start.exe;
        return false;
    }
    if (pid == 0) {
        // Its own process group: a Ctrl-C at the terminal reaches the driver, which stops the server
        // with DIE. SIGTERM when the driver dies without stopping it.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after prctl. If it was gone before, the
        // child already has another parent and ends itself here.
        if (::getppid() != parent) ::_exit(127);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in >= 0) ::dup2(in, 0);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    // Set before the loop, since Running and Kill act on FPid.
    FPid = pid;
    FPort = port;

    const std::string bound = "TCP listener bound to 127.0.0.1:" + std::to_string(port);
    const auto until = TClock::now() + start.startBound;
    while (TClock::now() < until) {
        // Tested on each round so that a crash at startup is reported at once with its output, not
        // after the whole start bound.
        if (!Running()) {
            error = "the server ended at its start: " + ConsoleText() + LogText();
            return false;
        }
        const std::string log = LogText();
        if (log.find(bound) != std::string::npos) return true;
        if (log.find("cannot bind to the address specified") != std::string::npos) {
            portTaken = true;
            error = "port " + std::to_string(port) + " taken";
            // A server that could not bind may still be alive; it has to be gone before the next
            // attempt reuses the folders.
            Kill();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // portTaken stays false here, so Start does not try again after a timeout.
    error = "the server did not listen within " + std::to_string(start.startBound.count()) + " s: " + ConsoleText();
    Kill();
    return false;
}

// Not a pure query: a child that has ended is reaped here and its exit code is dropped, so a later
// Stop returns -1. ECHILD means there is no such child left to wait for.
bool TQualityServer::Running() {
    if (FPid <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(FPid, &status, WNOHANG);
    if (r == FPid || (r < 0 && errno == ECHILD)) {
        FPid = -1;
        return false;
    }
    return true;
}

// Returns the server's exit code, or -1 when none was running, it died by a signal or it had to be
// killed.
int32_t TQualityServer::Stop(std::chrono::seconds bound) {
    if (!Running()) return -1;
    {
        TLineClient client(FPort);
        std::string reply;
        // The reply is not examined, as only the end of the process counts. The scope closes the
        // connection before the wait begins.
        if (client.Connected()) client.AskLine("DIE", reply, std::chrono::seconds(10));
    }
    const auto until = TClock::now() + bound;
    while (TClock::now() < until) {
        int status = 0;
        // waitpid is called directly because Running would discard the status needed for the exit
        // code.
        const pid_t r = ::waitpid(FPid, &status, WNOHANG);
        if (r == FPid) {
            FPid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (r < 0 && errno != EINTR) {
            FPid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Kill();
    return -1;
}

// The negative pid reaches the whole process group, including helpers the server started. The
// second kill covers a child that has not yet made its own group. Waiting afterwards reaps the
// process, so no zombie remains.
void TQualityServer::Kill() {
    if (FPid <= 0) return;
    ::kill(-FPid, SIGKILL);
    ::kill(FPid, SIGKILL);
    while (::waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
}

std::string TQualityServer::LogText() const {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fs::path(FRoot) / "logs", ec))
        if (e.is_regular_file(ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());  // dated names: a run over midnight reads in order
    std::string all;
    for (const fs::path& f : files) all += ReadText(f);
    return all;
}

std::string TQualityServer::ConsoleText() const { return ReadText(fs::path(FRoot) / "console.txt"); }

TLineClient::TLineClient(uint16_t port, const std::atomic<bool>* stop) : FStop(stop) {
    // Close-on-exec keeps a server started later from inheriting this connection.
    FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(FSocket);
        // Marks the client as unconnected and keeps the destructor from closing the same
        // descriptor number twice.
        FSocket = -1;
    }
}

TLineClient::~TLineClient() {
    if (FSocket >= 0) ::close(FSocket);
}

// Returns 1 when the socket is ready, 0 when the caller should simply try again and -1 to give up,
// on a stop request, a poll error or a passed deadline.
int TLineClient::Wait(short events, TClock::time_point until) {
    if (FStop && FStop->load()) return -1;
    pollfd p{FSocket, events, 0};
    const int ready = ::poll(&p, 1, MillisLeft(until));
    if (ready < 0 && errno != EINTR) return -1;
    // An error or hang-up counts as ready too; the send or recv that follows brings it to light.
    if (ready > 0) return 1;
    return TClock::now() >= until ? -1 : 0;
}

bool TLineClient::Send(const std::string& line, TClock::time_point until) {
    const std::string wire = line + "\r\n";
    for (std::size_t done = 0; done < wire.size();) {
        const int ready = Wait(POLLOUT, until);
        if (ready < 0) return false;
        if (ready == 0) continue;
        // The socket itself is blocking, so MSG_DONTWAIT is what keeps this call within the
        // deadline. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(FSocket, wire.data() + done, wire.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        // send may take only part of the data; the loop goes on from the first unsent byte.
        done += std::size_t(n);
    }
    return true;
}

// Reads through a line that is exactly `terminator` (a response block's "." line), or through the
// first line end when terminator is null; `text` is what came before it.
bool TLineClient::ReadUntil(const char* terminator, std::string& text, TClock::time_point until) {
    std::size_t from = 0;
    for (;;) {
        if (terminator == nullptr) {
            const std::size_t lf = FPending.find('\n', from);
            if (lf != std::string::npos) {
                text = FPending.substr(0, lf);
                if (!text.empty() && text.back() == '\r') text.pop_back();
                FPending.erase(0, lf + 1);
                return true;
            }
        } else {
            for (std::size_t at = FPending.find(terminator, from); at != std::string::npos;
                 at = FPending.find(terminator, at + 1)) {
                // The terminator counts only at the start of a line: with ".\r\n", a line ending
                // in "3.\r\n" is passed over.
                if (at == 0 || FPending[at - 1] == '\n') {
                    text = FPending.substr(0, at);
                    FPending.erase(0, at + std::char_traits<char>::length(terminator));
                    return true;
                }
            }
        }
        // A terminator can be split between two reads, so the search steps back four bytes: if
        // ".\r" has come and "\n" follows, the new scan still sees all three. This suits
        // terminators of up to five characters.
        from = FPending.size() < 4 ? 0 : FPending.size() - 4;
        const int ready = Wait(POLLIN, until);
        if (ready < 0) return false;
        if (ready == 0) continue;
        char buf[65536];
        const ssize_t n = ::recv(FSocket, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // 0 means the peer closed the connection; a reply cut short that way is a failure, and
        // text is left untouched.
        if (n <= 0) return false;
        FPending.append(buf, std::size_t(n));
    }
}

bool TLineClient::Ask(const std::string& line, std::string& block, std::chrono::milliseconds bound) {
    block.clear();
    // One deadline covers sending and reading together, so a slow send leaves less time for the
    // answer.
    const auto until = TClock::now() + bound;
    return Connected() && Send(line, until) && ReadUntil(".\r\n", block, until);
}

bool TLineClient::AskLine(const std::string& line, std::string& reply, std::chrono::milliseconds bound) {
    reply.clear();
    const auto until = TClock::now() + bound;
    return Connected() && Send(line, until) && ReadUntil(nullptr, reply, until);
}

std::string ResultDocument(const std::string& block) {
    // A JSON answer opens with "{" before any "<".
    const std::size_t brace = block.find('{');
    // find gives npos, the largest value, when there is no "<", so the comparison also holds for
    // JSON without any.
    const bool json = brace != std::string::npos && brace < block.find('<');
    const std::size_t first = json ? brace : block.find('<');
    const std::size_t last = block.rfind(json ? '}' : '>');
    if (first == std::string::npos || last == std::string::npos || last < first) return {};
    // Whatever surrounds the document in the block is dropped: "OK\r\n<a/>\r\n" yields "<a/>".
    std::string doc = block.substr(first, last - first + 1);
    if (json) {
        // A status reply (a busy server's {"status":429}) is JSON too, but no answer.
        const nlohmann::json parsed = nlohmann::json::parse(doc, nullptr, false);
        // Parsing without exceptions yields a discarded value for broken JSON. The empty return
        // makes RunQualityJob report the block as not being a result document.
        if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("vexlo")) return {};
    }
    return doc;
}

}  // namespace trv
