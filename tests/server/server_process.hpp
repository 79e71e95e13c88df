// Starting the real program for process tests: spawned (no shell) on a settings file, console to a
// file, reaped with a bounded wait. Bounds are guards only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tcp_fixture.hpp"

extern char** environ;

namespace trv::test {

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A program (argv[0] its path) with stdout and stderr into `console` (appended when asked); its pid,
// or -1.
inline pid_t SpawnProgram(std::vector<std::string> argv, const std::string& console, bool append = false,
                          char** envp = environ) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC),
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (argv.empty() || posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// `trevalo -ini <ini>` with stdout and stderr into `console` (appended when asked); its pid, or -1.
inline pid_t SpawnTrevalo(const std::string& ini, const std::string& console, bool append = false,
                          char** envp = environ) {
    return SpawnProgram({TRV_TREVALO_EXE, "-ini", ini}, console, append, envp);
}

// Waits (bounded) for the process to end: its exit status, or -1 when it did not end or was killed
// by a signal. `ended` tells whether it was reaped.
inline int WaitForExitOf(pid_t pid, std::chrono::seconds bound, bool& ended) {
    int status = 0;
    ended = pid > 0 && WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, bound);
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void KillAndReap(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace trv::test
