/*
 * Claims a job file by creating a lock file exclusively or by locking one left on disk, and ends
 * the claim by removing that file. CreateInputClaim and TakeOverInputClaim hand the open
 * descriptor to a TInputClaim, which ends through Release, PutBack or PutBackFile; FDone records
 * that end, so later calls change nothing. For a shared claim, NewPart hands out parts that point
 * back to it, and their notes and ends are written through its descriptor under FNoteLock. Call
 * Seal after the last NewPart, since the claim ends itself only when sealed with no part open.
 */
#include "model/input_claim.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "foundation/buffered_logger.hpp"
#include "model/file_ops.hpp"

namespace trv {

namespace {

// The whole file, for as long as the description is open; the kernel drops it when the process
// ends, however it ends.
bool LockWhole(int fd) {
    // The zeroed l_start and l_len cover everything from offset 0 to the end, however far the file
    // grows. F_OFD_SETLK also requires l_pid to be 0, and it fails at once instead of waiting.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

TInputClaim::TInputClaim(std::string jobPath, std::string lockPath, int fd)
    : FJobPath(std::move(jobPath)), FLockPath(std::move(lockPath)), FFd(fd) {}

TInputClaim::~TInputClaim() {
    if (FFd >= 0) ::close(FFd);
}

void TInputClaim::Release() {
    if (FParent) {
        // A part: its end is noted in the file's journal.
        if (!FDone.exchange(true)) FParent->PartEnded(FDoneRecord);
        return;
    }
    if (FDone.exchange(true)) return;
    TFileIdentity now;
    // The job file goes before the lock file: a stop between the two leaves the claim on disk,
    // while the reverse order would leave a finished job unclaimed.
    if (FJobFileKept && FileIdentityOf(FJobPath, now) && now == FReadAs) ::unlink(FJobPath.c_str());
    ::unlink(FLockPath.c_str());
}

bool TInputClaim::PutBack(std::string_view text, std::string& error) {
    if (FDone.load()) return true;
    if (!FJobFileKept) {
        bool existed = false;
        if (!CreateFileContents(FJobPath, text, error, existed)) {
            if (existed) error = "a new file " + FJobPath + " arrived meanwhile";
            return false;
        }
    }
    // From here a later Release returns early; otherwise it could delete a kept job file that was
    // just put back. The failure paths leave FDone false, so the call can be repeated.
    FDone = true;
    ::unlink(FLockPath.c_str());
    return true;
}

bool TInputClaim::PutBackFile(const std::string& source, std::string& error) {
    if (FDone.load()) return true;
    if (!FJobFileKept) {
        // A link never replaces a file of that name; across file systems a copy is linked.
        if (::link(source.c_str(), FJobPath.c_str()) != 0) {
            int code = errno;
            if (code == EXDEV) {
                // The copy sits in the job file's own folder so that the second link stays within
                // one file system.
                const std::string temp = FJobPath + ".putback";
                std::string copyError;
                if (!ReplaceFileWithCopy(temp, source, copyError)) {
                    error = copyError;
                    return false;
                }
                code = ::link(temp.c_str(), FJobPath.c_str()) == 0 ? 0 : errno;
                ::unlink(temp.c_str());
            }
            if (code != 0) {
                error = code == EEXIST ? "a new file " + FJobPath + " arrived meanwhile" : SystemErrorText(code);
                return false;
            }
        }
    }
    FDone = true;
    ::unlink(FLockPath.c_str());
    return true;
}

std::shared_ptr<TInputClaim> TInputClaim::NewPart(std::string doneRecord) {
    {
        // Counted before the part exists, so a part is never missing from FOpenParts when it ends.
        std::lock_guard lock(FNoteLock);
        ++FOpenParts;
    }
    // With descriptor -1 the part closes nothing itself; its FParent reference keeps the shared
    // claim, and with it the lock, alive. shared_from_this needs this claim to be owned by a
    // shared_ptr already.
    auto part = std::make_shared<TInputClaim>(FJobPath, FLockPath, -1);
    part->FParent = shared_from_this();
    part->FDoneRecord = std::move(doneRecord);
    return part;
}

void TInputClaim::Seal() {
    bool end = false;
    {
        std::lock_guard lock(FNoteLock);
        FSealed = true;
        // Before sealing, the count may fall to 0 between two parts without ending the claim.
        // Whichever of Seal and the last PartEnded takes the lock second sees both conditions met.
        end = FOpenParts == 0;
    }
    if (end && !FDone.load()) {
        Release();
        GetBufferedLogger()->Log("Freeing lock file: " + FLockPath);
    }
}

void TInputClaim::PartEnded(const std::string& doneRecord) {
    bool end = false;
    {
        std::lock_guard lock(FNoteLock);
        std::string error;
        if (!NoteLocked(doneRecord, error))
            GetBufferedLogger()->Log("The end of a job of " + FJobPath + " cannot be noted in " + FLockPath + ": " +
                                         error + "; it runs again if the server stops before the file is done",
                                     0, LL_WARNING);
        // The part counts as ended even when its record could not be written, so a failed note
        // does not hold the claim open.
        --FOpenParts;
        end = FSealed && FOpenParts == 0;
    }
    if (end && !FDone.load()) {
        Release();
        GetBufferedLogger()->Log("Freeing lock file: " + FLockPath);
    }
}

bool TInputClaim::NoteLocked(std::string_view record, std::string& error) {
    if (FFd < 0) {
        error = "the lock file is not open";
        return false;
    }
    // Looked up at the first note, so records in a lock file taken over are kept and new ones
    // follow them.
    if (FEnd < 0 && (FEnd = ::lseek(FFd, 0, SEEK_END)) < 0) {
        error = SystemErrorText(errno);
        return false;
    }
    // One write a record at the end: a crash leaves at most the last one cut, which the reader
    // passes over.
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::pwrite(FFd, record.data() + done, record.size() - done, FEnd + off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = SystemErrorText(errno);
            return false;
        }
        done += std::size_t(n);
    }
    // Advances only after the whole record is written: with FEnd 40 and 25 bytes, a short write of
    // 10 continues at 50 and FEnd becomes 65. After an error it stays 40, and the next record
    // starts there again.
    FEnd += off_t(done);
    return true;
}

bool TInputClaim::Note(std::string_view record, std::string& error) {
    if (FParent) return FParent->Note(record, error);
    std::lock_guard lock(FNoteLock);
    return NoteLocked(record, error);
}

std::shared_ptr<TInputClaim> CreateInputClaim(const std::string& jobPath, const std::string& lockPath, int& error) {
    // O_EXCL decides the claim: when two processes try the same path, one creates the file and the
    // other gets EEXIST.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // A fresh file no one else can hold yet; a file system without these locks still claims.
    (void)LockWhole(fd);
    error = 0;
    return std::make_shared<TInputClaim>(jobPath, lockPath, fd);
}

std::shared_ptr<TInputClaim> TakeOverInputClaim(const std::string& jobPath, const std::string& lockPath) {
    // Opened without O_CREAT or O_TRUNC, so a missing file gives null and existing records
    // survive.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return nullptr;
    if (!LockWhole(fd)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<TInputClaim>(jobPath, lockPath, fd);
}

std::string DamagedLockName(const std::string& lockPath) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // For example, "a.lock" at 1500 ms after the epoch becomes "a.lock.1500.damaged".
    return lockPath + "." + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
           ".damaged";
}

std::shared_ptr<TInputClaim> ReclaimLockEntry(const std::string& jobPath, const std::string& lockPath,
                                              std::string& keptAs, std::string& error) {
    keptAs = DamagedLockName(lockPath);
    // rename moves the entry itself, so a link is set aside without touching its target. If the
    // claim then fails, keptAs still tells where the entry went.
    if (::rename(lockPath.c_str(), keptAs.c_str()) != 0) {
        error = SystemErrorText(errno);
        keptAs.clear();
        return nullptr;
    }
    int code = 0;
    std::shared_ptr<TInputClaim> claim = CreateInputClaim(jobPath, lockPath, code);
    if (!claim) error = SystemErrorText(code);
    return claim;
}

}  // namespace trv
