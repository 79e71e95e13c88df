// A job file of the input folder that this process has claimed. Its lock file stays until the
// job is delivered or put back, so that a crash leaves the claim for the next start to find; an
// open-file-description lock on the lock file, held while the claim lives, tells a live claim of
// any server sharing the folder from one a dead process left behind.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "model/file_ops.hpp"

namespace trv {

class TInputClaim : public std::enable_shared_from_this<TInputClaim> {
public:
    // Takes over the open, locked lock file fd.
    TInputClaim(std::string jobPath, std::string lockPath, int fd);
    ~TInputClaim();  // closes the lock file; the file itself stays
    TInputClaim(const TInputClaim&) = delete;
    TInputClaim& operator=(const TInputClaim&) = delete;

    const std::string& JobPath() const { return FJobPath; }
    const std::string& LockPath() const { return FLockPath; }
    // The job file was read but could not be retired to its done copy: it stays in the folder,
    // claimed, until the job is delivered. read: how it stood when it was read.
    void KeepJobFile(const TFileIdentity& read) {
        FJobFileKept = true;
        FReadAs = read;
    }
    bool JobFileKept() const { return FJobFileKept; }
    // The file was not read, only answered: why (empty: it was read).
    void Refuse(std::string reason) { FRefusal = std::move(reason); }
    const std::string& Refusal() const { return FRefusal; }
    // The job is delivered (or dropped on request): a kept job file goes, then the lock file. A
    // kept file that changed since it was read is left for the scanners to take again.
    void Release();
    // The job goes back to the folder unstarted: its text under the original name (written under
    // a temporary name, then linked; a file of that name that arrived meanwhile is never
    // replaced), then the lock file goes. False with the reason; the claim then stays on disk.
    bool PutBack(std::string_view text, std::string& error);
    // The same with the bytes of the file source (the done copy of a file refused unread).
    bool PutBackFile(const std::string& source, std::string& error);

    // A file that becomes several jobs (the loads of a CSV file) shares its claim: each job holds
    // a part of it. The lock file is then the journal of the parts: Note appends a record to it,
    // and a part's Release notes its doneRecord there. The claim itself ends (the lock file goes,
    // "Freeing lock file: " is logged) once it is sealed (no part follows) and every part has
    // ended; a stop or a crash before that leaves the journal for the next start.
    std::shared_ptr<TInputClaim> NewPart(std::string doneRecord);
    void Seal();
    bool IsPart() const { return FParent != nullptr; }
    // Appends a record to the lock file (a part notes in its file's); false with the reason.
    bool Note(std::string_view record, std::string& error);

private:
    void PartEnded(const std::string& doneRecord);
    bool NoteLocked(std::string_view record, std::string& error);  // under FNoteLock

    const std::string FJobPath;
    const std::string FLockPath;
    int FFd;
    bool FJobFileKept = false;
    TFileIdentity FReadAs;  // of a kept job file, as it was read
    std::string FRefusal;
    std::atomic<bool> FDone{false};
    // Of a shared claim: its parts not yet ended and whether more may come; under FNoteLock.
    std::mutex FNoteLock;
    int64_t FOpenParts = 0;
    bool FSealed = false;
    int64_t FEnd = -1;  // the lock file's end, where the next record goes; -1: not yet looked up
    // Of a part: the file's claim, and what its end notes there.
    std::shared_ptr<TInputClaim> FParent;
    std::string FDoneRecord;
};

// Creates the lock file exclusively and locks it; null with errno in error when it could not.
std::shared_ptr<TInputClaim> CreateInputClaim(const std::string& jobPath, const std::string& lockPath, int& error);
// Takes over an existing lock file that no live process holds; null when it is held or cannot be
// opened.
std::shared_ptr<TInputClaim> TakeOverInputClaim(const std::string& jobPath, const std::string& lockPath);
// Where a lock file's damaged content (or whatever stood in its place) is kept: beside it, under
// its name, the time and ".damaged", so that no scan takes it for a lock file.
std::string DamagedLockName(const std::string& lockPath);
// Something that is no regular file stands where the lock file goes (a folder, a link): it is set
// aside (keptAs) and the job file claimed afresh. Null with the reason when either step failed.
std::shared_ptr<TInputClaim> ReclaimLockEntry(const std::string& jobPath, const std::string& lockPath,
                                              std::string& keptAs, std::string& error);

}  // namespace trv
