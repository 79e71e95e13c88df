// The lock that several server processes watching one input folder share, so that checking for a
// job file's lock file and creating it is one step across processes.
//
// An open-file-description lock on "TrevaloTCP.lock" in the input folder excludes other processes
// (and other opens of the file); a mutex tried without blocking excludes the other threads of this
// process, which share the one open file and would otherwise pass the record lock together.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace trv {

class IFileLock {
public:
    virtual ~IFileLock() = default;
    // Waits for the lock within the try budget. False when it was not taken: the caller claims
    // nothing and tries again later.
    virtual bool Lock() = 0;
    // Releases the lock when the calling thread holds it.
    virtual void Unlock() = 0;
    // At an orderly stop: removes the lock file from the folder, under the lock, so that no other
    // process is between its check and its claim. Other processes still using the folder make the
    // file anew at their next Lock. False when the lock was not taken (the file stays).
    virtual bool Retire() { return false; }
};

// How long Lock keeps trying: tries × interval (about 10 s).
struct TFileLockBudget {
    int32_t tries = 101;
    std::chrono::milliseconds interval{100};
};

class TFileLock final : public IFileLock {
public:
    // The lock file in that folder (ending with "/") is created with "0123456789" when it is
    // missing, then opened; a file that cannot be opened leaves every Lock failing.
    explicit TFileLock(const std::string& inputFolder, TFileLockBudget budget = {});
    ~TFileLock() override;
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    bool Lock() override;
    void Unlock() override;
    bool Retire() override;

    const std::string& LockFilename() const { return FLockFilename; }

private:
    bool TryLockOnce();
    // Whether the open file is still the one of that name (a stopping process may have removed it).
    bool HandleNamesTheFile() const;
    // Makes the file when it is missing (with its content), then opens it.
    void CreateAndOpen();
    // Opens the lock file anew; only while no thread of this process holds the lock.
    void Reopen();
    void OpenLockFile();

    const std::string FLockFilename;
    const TFileLockBudget FBudget;
    std::mutex FProcessLock;  // held by the thread that holds the lock
    // The handle and the locked length (the file's size when opened, 0 = the whole file) are
    // touched only under FProcessLock or while no other thread can reach this object.
    int FHandle = -1;
    int64_t FSize = 0;
    std::atomic<std::thread::id> FOwner{};
};

// The process-wide lock of Data.InputFolder, created on first use.
std::shared_ptr<IFileLock> GetFileLock();

// Test-only: replaces the process-wide lock (nullptr: the next GetFileLock creates a new one).
void ResetFileLockForTests(std::shared_ptr<IFileLock> replacement = nullptr);

}  // namespace trv
