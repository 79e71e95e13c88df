// A stand-in for the service manager in the service tests, built under the file name "systemd" so
// that the program it starts sees the service manager as its parent.
//
//   systemd UNIT NOTIFY_SOCKET CONSOLE
//
// Reads ExecStart= and WorkingDirectory= of the unit, binds a notify socket, starts the command
// with NOTIFY_SOCKET set and its output into CONSOLE, and prints on stdout, one line each:
// "STARTED <pid>" once the service runs, "NOTIFY <assignment>" for every line of every notification, "SIGTERM sent" when it passes its
// own SIGTERM on to the service (as `systemctl stop` does), "EXIT <code>" or "KILLED <signal>"
// when the service ends. It then exits 0; 2 when it could not start the service.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The words of an ExecStart value: double quotes group, "\" escapes the next character inside
// them, "%%" and "$$" stand for "%" and "$".
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < line.size()) {
                word += line[++i];
            } else if ((c == '%' || c == '$') && i + 1 < line.size() && line[i + 1] == c) {
                word += line[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
        } else if ((c == '%' || c == '$') && i + 1 < line.size() && line[i + 1] == c) {
            word += line[++i];
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::string Unescaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        out += value[i];
        if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%') ++i;
    }
    return out;
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Prints every notification waiting on the socket.
void DrainNotifications(int sock) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) return;
        std::string message(buffer, std::size_t(n));
        std::size_t from = 0;
        while (from < message.size()) {
            std::size_t end = message.find('\n', from);
            if (end == std::string::npos) end = message.size();
            if (end > from) Say("NOTIFY " + message.substr(from, end - from));
            from = end + 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: systemd UNIT NOTIFY_SOCKET CONSOLE\n");
        return 2;
    }
    std::ifstream unit(argv[1]);
    std::string line, execStart, workingDirectory;
    while (std::getline(unit, line)) {
        if (line.rfind("ExecStart=", 0) == 0) execStart = line.substr(10);
        if (line.rfind("WorkingDirectory=", 0) == 0) workingDirectory = Unescaped(line.substr(17));
    }
    std::vector<std::string> words = SplitCommandLine(execStart);
    if (words.empty()) {
        std::fprintf(stderr, "systemd: no ExecStart in %s\n", argv[1]);
        return 2;
    }

    const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[2], sizeof address.sun_path - 1);
    ::unlink(argv[2]);
    if (sock < 0 || ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("systemd: notify socket");
        return 2;
    }

    // SIGTERM and SIGCHLD are read from a descriptor; the service starts with no signal blocked.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &handled, nullptr);
    const int signals = ::signalfd(-1, &handled, SFD_CLOEXEC);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "NOTIFY_SOCKET=", 14) != 0) env.emplace_back(*e);
    env.push_back(std::string("NOTIFY_SOCKET=") + argv[2]);
    std::vector<char*> envp, args;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t service = -1;
    const int spawned = posix_spawn(&service, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        std::fprintf(stderr, "systemd: cannot start %s: %s\n", args[0], std::strerror(spawned));
        return 2;
    }
    Say("STARTED " + std::to_string(service));

    for (;;) {
        pollfd fds[2] = {{sock, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & POLLIN) DrainNotifications(sock);
        if (!(fds[1].revents & POLLIN)) continue;
        signalfd_siginfo info{};
        if (::read(signals, &info, sizeof info) != ssize_t(sizeof info)) continue;
        if (info.ssi_signo == SIGTERM) {
            ::kill(service, SIGTERM);
            Say("SIGTERM sent");
            continue;
        }
        int status = 0;
        if (::waitpid(service, &status, WNOHANG) != service) continue;
        DrainNotifications(sock);
        Say(WIFEXITED(status) ? "EXIT " + std::to_string(WEXITSTATUS(status))
                              : "KILLED " + std::to_string(WTERMSIG(status)));
        ::unlink(argv[2]);
        return 0;
    }
}
