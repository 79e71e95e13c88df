#include "model/file_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "foundation/buffered_logger.hpp"
#include "model/file_ops.hpp"
#include "model/io.hpp"

namespace trv {

namespace {

constexpr char kLockFileName[] = "TrevaloTCP.lock";
constexpr char kLockFileContent[] = "0123456789";

std::mutex& FileLockUnitLock() {
    static std::mutex m;
    return m;
}

std::shared_ptr<IFileLock>& FileLockInstance() {
    static std::shared_ptr<IFileLock> lock;
    return lock;
}

std::string InFolder(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

struct flock Range(short type, int64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = off_t(length);
    fl.l_pid = 0;  // must be 0 for open-file-description locks
    return fl;
}

}  // namespace

TFileLock::TFileLock(const std::string& inputFolder, TFileLockBudget budget)
    : FLockFilename(InFolder(inputFolder, kLockFileName)), FBudget(budget) {
    CreateAndOpen();
    if (FHandle >= 0)
        GetBufferedLogger()->Log("Created lock file " + FLockFilename);
    else
        GetBufferedLogger()->Log("Cannot make the lock file " + FLockFilename + ": " + SystemErrorText(errno), 0,
                                 LL_ERROR);
}

void TFileLock::CreateAndOpen() {
    // Only the first process writes the content; a file left by an earlier run is used as it is.
    const int fd = ::open(FLockFilename.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, kLockFileContent, sizeof kLockFileContent - 1);
        ::close(fd);
    }
    OpenLockFile();
}

bool TFileLock::HandleNamesTheFile() const {
    struct stat open {}, named {};
    return ::fstat(FHandle, &open) == 0 && ::stat(FLockFilename.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

TFileLock::~TFileLock() {
    Unlock();
    if (FHandle >= 0) ::close(FHandle);
}

void TFileLock::OpenLockFile() {
    FHandle = ::open(FLockFilename.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    FSize = FHandle >= 0 && ::fstat(FHandle, &st) == 0 ? int64_t(st.st_size) : 0;
}

bool TFileLock::TryLockOnce() {
    // A second request of the holder fails like any other (the range is taken).
    if (FOwner.load() == std::this_thread::get_id() || !FProcessLock.try_lock()) return false;
    // A file removed by a process that stopped in order is made anew: all who lock must lock the one
    // file of that name. Checked while holding the range, so the name cannot go meanwhile (a process
    // removes it only under the lock).
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct flock fl = Range(F_WRLCK, FSize);
        if (FHandle < 0 || ::fcntl(FHandle, F_OFD_SETLK, &fl) != 0) break;
        if (HandleNamesTheFile()) {
            FOwner.store(std::this_thread::get_id());
            return true;
        }
        // The name is gone or another file: take that one, made anew when missing.
        const int old = FHandle;
        const int64_t oldSize = FSize;
        CreateAndOpen();
        if (FHandle < 0) {
            // Nothing can be made there (the folder is gone): the open file still excludes the
            // processes that have it open, as it did before the name went.
            FHandle = old;
            FSize = oldSize;
            FOwner.store(std::this_thread::get_id());
            return true;
        }
        struct flock un = Range(F_UNLCK, oldSize);
        ::fcntl(old, F_OFD_SETLK, &un);
        ::close(old);
    }
    if (FHandle < 0) CreateAndOpen();  // the folder may be back
    FProcessLock.unlock();
    return false;
}

bool TFileLock::Retire() {
    if (!Lock()) return false;
    const bool removed = ::unlink(FLockFilename.c_str()) == 0;
    Unlock();
    return removed;
}

void TFileLock::Reopen() {
    // A thread of this process holding the lock uses the handle; it is fine then and stays.
    if (!FProcessLock.try_lock()) return;
    if (FHandle >= 0) ::close(FHandle);
    OpenLockFile();
    FProcessLock.unlock();
}

bool TFileLock::Lock() {
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    try {
        for (int32_t counter = 0;;) {
            if (TryLockOnce()) return true;
            std::this_thread::sleep_for(FBudget.interval);
            ++counter;
            log->Log("LockFile FC: " + std::to_string(counter), 9, LL_INFO);
            if (counter >= FBudget.tries) {
                log->Log("Lockout is greater than 10 seconds: Trevalo is resetting its lock", 9, LL_WARNING);
                Reopen();
                // Going on without the lock could let two servers claim one file.
                return false;
            }
        }
    } catch (const std::exception& e) {
        log->Log(std::string("Error during lockfile lock ") + e.what(), 0, LL_ERROR);
        return false;
    }
}

void TFileLock::Unlock() {
    if (FOwner.load() != std::this_thread::get_id()) return;
    struct flock fl = Range(F_UNLCK, FSize);
    if (::fcntl(FHandle, F_OFD_SETLK, &fl) != 0)
        GetBufferedLogger()->Log(std::string("Error during lockfile unlock ") + SystemErrorText(errno), 0, LL_ERROR);
    FOwner.store(std::thread::id{});
    FProcessLock.unlock();
}

std::shared_ptr<IFileLock> GetFileLock() {
    std::lock_guard lock(FileLockUnitLock());
    std::shared_ptr<IFileLock>& instance = FileLockInstance();
    if (!instance) instance = std::make_shared<TFileLock>(GetIO()->GetProperties().InputFolder());
    return instance;
}

void ResetFileLockForTests(std::shared_ptr<IFileLock> replacement) {
    std::shared_ptr<IFileLock> old;
    std::lock_guard lock(FileLockUnitLock());
    old.swap(FileLockInstance());
    FileLockInstance() = std::move(replacement);
}

}  // namespace trv
