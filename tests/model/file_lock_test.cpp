/*
 * Tests the lock that keeps server processes from claiming the same input file, first alone and
 * then under the folder scanner. TFileLock holds a range of a small file in the input folder;
 * TOtherHolder opens that file separately and so competes with it inside one process. The tests
 * cover exclusion, removal and remaking of the file, and giving up after a limited number of
 * tries. The last one forks two real processes that race for the same jobs.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/file_lock.hpp"
#include "model/io.hpp"
#include "model/io_fixture.hpp"

namespace trv {
namespace {

using test::CountOf;
using test::TLogCapture;
using test::TServerFolders;

// Gives up after five tries, so the tests that expect a refusal end quickly.
const TFileLockBudget kShortBudget{5, std::chrono::milliseconds(1)};

// Another open of the lock file holding its range, as another server process would.
class TOtherHolder {
public:
    // Opens without creating, so a TFileLock must have made the file beforehand. If the open
    // fails, Set returns false.
    explicit TOtherHolder(const std::string& path) : FHandle(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    // Closing the only descriptor of this open also drops its range, so leaving a scope frees the
    // lock without an explicit F_UNLCK.
    ~TOtherHolder() {
        if (FHandle >= 0) ::close(FHandle);
    }
    // Takes the range with F_WRLCK and gives it up with F_UNLCK, returning at once instead of
    // waiting. The zeroed start and length cover the whole file, and the zero l_pid is required
    // for this kind of lock. It belongs to the open file, not to the process; ordinary
    // process-wide record locks would never conflict within one test process.
    bool Set(short type) {
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        return FHandle >= 0 && ::fcntl(FHandle, F_OFD_SETLK, &fl) == 0;
    }

private:
    int FHandle;
};

TEST(FileLock, LockFileIsMadeOnceAndExcludesOtherOpensAndThreads) {
    TLogCapture log;
    TServerFolders folders;
    const std::string path = folders.Dir("input") + "TrevaloTCP.lock";
    {
        TFileLock lock(folders.Dir("input"), kShortBudget);
        EXPECT_EQ(lock.LockFilename(), path);
        // The constructor already writes the file, before any Lock call.
        EXPECT_EQ(folders.Read("input/TrevaloTCP.lock"), "0123456789");
        ASSERT_TRUE(lock.Lock());
        TOtherHolder other(path);
        EXPECT_FALSE(other.Set(F_WRLCK));
        bool otherThread = true;
        // Both threads use the same TFileLock, so excluding other opens of the file is not enough
        // here. The main thread waits in join and keeps the lock for the whole attempt.
        std::thread([&] { otherThread = lock.Lock(); }).join();
        EXPECT_FALSE(otherThread);
        lock.Unlock();
        EXPECT_TRUE(other.Set(F_WRLCK));
    }
    // A file left by an earlier run is used as it is.
    folders.Write("input/TrevaloTCP.lock", "left over");
    TFileLock again(folders.Dir("input"), kShortBudget);
    EXPECT_TRUE(again.Lock());
    again.Unlock();
    EXPECT_EQ(folders.Read("input/TrevaloTCP.lock"), "left over");
}

// A process that stops in order removes the lock file, but one still running goes on excluding
// the processes that start later: each lock falls on the one file of that name, made anew.
TEST(FileLock, ARetiredLockFileIsMadeAnewAndStillExcludes) {
    TLogCapture log;
    TServerFolders folders;
    const std::string path = folders.Dir("input") + "TrevaloTCP.lock";
    // Held by pointer so that it can be destroyed while running lives on, as one server stopping
    // beside another.
    auto stopping = std::make_unique<TFileLock>(folders.Dir("input"), kShortBudget);
    TFileLock running(folders.Dir("input"), kShortBudget);
    // Not while another holds the range: the file stays.
    {
        TOtherHolder holder(path);
        ASSERT_TRUE(holder.Set(F_WRLCK));
        EXPECT_FALSE(stopping->Retire());
        EXPECT_TRUE(folders.Exists("input/TrevaloTCP.lock"));
    }
    ASSERT_TRUE(stopping->Retire());
    stopping.reset();
    EXPECT_FALSE(folders.Exists("input/TrevaloTCP.lock"));

    // The file that running opened at construction has been removed, so Lock has to make and lock
    // a new one. A lock on the removed file would not conflict with started, which opens the file
    // by its name.
    ASSERT_TRUE(running.Lock());
    EXPECT_EQ(folders.Read("input/TrevaloTCP.lock"), "0123456789");
    TFileLock started(folders.Dir("input"), kShortBudget);
    EXPECT_FALSE(started.Lock());
    TOtherHolder other(path);
    EXPECT_FALSE(other.Set(F_WRLCK));
    running.Unlock();
    EXPECT_TRUE(started.Lock());
    started.Unlock();
}

TEST(FileLock, LockHeldElsewhereBeyondTheBudgetFails) {
    TLogCapture log;
    TServerFolders folders;
    TFileLock lock(folders.Dir("input"), kShortBudget);
    TOtherHolder other(lock.LockFilename());
    ASSERT_TRUE(other.Set(F_WRLCK));
    // Drops the lines logged so far, so that the comparison below sees only those of the failing
    // Lock.
    log.Drain();
    EXPECT_FALSE(lock.Lock());
    const std::vector<TLogMessage> logged = log.Drain();
    std::vector<std::string> expected;
    // One line for each of the five tries and one closing warning make six in all.
    for (int i = 1; i <= 5; ++i) expected.push_back("LockFile FC: " + std::to_string(i));
    expected.push_back("Lockout is greater than 10 seconds: Trevalo is resetting its lock");
    ASSERT_EQ(logged.size(), expected.size());
    for (std::size_t i = 0; i < logged.size(); ++i) {
        EXPECT_EQ(logged[i].msg, expected[i]);
        EXPECT_EQ(logged[i].verbosity, 9);
    }
    EXPECT_EQ(logged.back().level, LL_WARNING);

    ASSERT_TRUE(other.Set(F_UNLCK));
    EXPECT_TRUE(lock.Lock());  // the reopened file serves as before
    lock.Unlock();
}

TEST(FileLock, ScannerClaimsNothingWhileTheLockIsHeldElsewhere) {
    TLogCapture log;
    TServerFolders folders;
    TIO io(folders.Ini());
    io.SetWriteWaitForTests(std::chrono::milliseconds(0));
    const auto lock = std::make_shared<TFileLock>(folders.Dir("input"), kShortBudget);
    // Installs the lock the scanner will use; its short budget makes the refused scan return soon.
    ResetFileLockForTests(lock);
    folders.Write("input/job.xml", "<vexlo/>");
    {
        TOtherHolder other(lock->LockFilename());
        ASSERT_TRUE(other.Set(F_WRLCK));
        EXPECT_FALSE(io.NewXMLFileAvailable());
        // The refused scan must leave no claim file, or the job would look taken to later scans.
        EXPECT_FALSE(folders.Exists("input/job_xml.lock"));
    }
    EXPECT_TRUE(io.NewXMLFileAvailable());
    EXPECT_TRUE(folders.Exists("input/job_xml.lock"));
    // Takes this test's lock out again, so that later tests do not use one tied to this scratch
    // folder.
    ResetFileLockForTests();
}

// Scans until nothing is left and writes every claimed path to its own file; runs in a child.
[[noreturn]] void ClaimAll(const TServerFolders& folders, int startPipe, const std::string& out) {
    // Blocks until the last write end of the pipe is closed; no byte is ever sent, so the read
    // ends at end of file.
    char go;
    (void)::read(startPipe, &go, 1);
    // Made after the fork, so each child has its own open of the lock file. One opened before it
    // would be shared by both children and would not keep them apart. The default budget leaves
    // room for real waiting.
    ResetFileLockForTests(std::make_shared<TFileLock>(folders.Dir("input")));
    TLogCapture log;
    TIO io(folders.Ini());
    io.SetWriteWaitForTests(std::chrono::milliseconds(0));
    std::string claimed;
    while (io.NewXMLFileAvailable()) {
        claimed += io.GetProperties().currentFilename() + "\n";
        log.Drain();
    }
    // The temporary stream is flushed and closed at the end of this statement. That must happen
    // before the _exit, which runs no destructors.
    std::ofstream(out) << claimed;
    ::_exit(0);
}

TEST(FileLock, TwoProcessesClaimEveryFileExactlyOnce) {
    TServerFolders folders;
    constexpr int kFiles = 200;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "input/job%03d.xml", i);
        folders.Write(name, "<vexlo/>");
    }
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < 2; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child first closes its own copy of the write end; otherwise its read would wait for
        // itself forever.
        if (pid == 0) {
            ::close(start[1]);
            ClaimAll(folders, start[0], folders.Path("claims" + std::to_string(c)));
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);  // both children start at once
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Counts each path over both children: 200 different paths mean none was missed, and a count
    // of 2 would mean both took that file. How the files are shared out, say 120 and 80, does not
    // matter.
    std::map<std::string, int> claims;
    for (int c = 0; c < 2; ++c) {
        std::istringstream lines(folders.Read("claims" + std::to_string(c)));
        for (std::string line; std::getline(lines, line);) ++claims[line];
    }
    EXPECT_EQ(claims.size(), std::size_t(kFiles));
    for (const auto& [path, count] : claims) EXPECT_EQ(count, 1) << path;
}

}  // namespace
}  // namespace trv
