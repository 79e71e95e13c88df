// Result files of input-folder jobs that could not be written (the output folder missing, not
// writable or full). The orchestrator writes them again from its minute check and once more at the
// stop, until each is written; the job's input claim (its lock file) is released only then, so a
// stop before that leaves the job for the next start to run again.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trv {

class TJob;
class TJobList;
class IBufferedLogger;

class TPendingResults {
public:
    // The job's output goes to target once it can be written; deleteFrom (when not null) is the
    // list the job leaves then, as after an ordinary save with delete-after-saving.
    void Add(std::shared_ptr<TJob> job, std::string target, TJobList* deleteFrom);
    // Tries every pending write once; the number still pending.
    std::size_t Retry(IBufferedLogger& log);
    std::size_t Count() const;
    // Forgets every pending write (their lock files stay for the next start).
    void Clear();

private:
    struct TEntry {
        std::shared_ptr<TJob> job;
        std::string target;
        TJobList* deleteFrom;
    };
    mutable std::mutex FLock;
    std::vector<TEntry> FEntries;  // guarded by FLock
};

// The process-wide list.
TPendingResults& PendingResults();

// The job is delivered (or dropped on request): its input claim, if any, ends (lock file deleted).
void ReleaseInputClaim(TJob& job);

}  // namespace trv
