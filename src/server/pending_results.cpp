/*
 * Holds finished results whose file could not be written and tries them again on request. Retry
 * takes the whole list, writes without the lock and puts back what failed, so Add and Count need
 * not wait for the disk.
 */
#include "server/pending_results.hpp"

#include <utility>

#include "foundation/buffered_logger.hpp"
#include "model/file_ops.hpp"
#include "model/input_claim.hpp"
#include "model/job.hpp"
#include "model/static_data.hpp"
#include "server/result_files.hpp"

namespace trv {

void TPendingResults::Add(std::shared_ptr<TJob> job, std::string target, TJobList* deleteFrom) {
    std::lock_guard lock(FLock);
    FEntries.push_back({std::move(job), std::move(target), deleteFrom});
}

std::size_t TPendingResults::Retry(IBufferedLogger& log) {
    std::vector<TEntry> entries;
    {
        std::lock_guard lock(FLock);
        // Until the failed entries return, Count misses them and Clear cannot drop them.
        entries.swap(FEntries);
    }
    std::vector<TEntry> left;
    for (TEntry& e : entries) {
        std::string error;
        const std::string longId = e.job->getIdStr(JIF_LONG);
        // The note made when the name was picked may have failed with the write.
        NoteResultOwner(e.target, e.job->getResultSource());
        if (!ReplaceFileContents(e.target, e.job->getPayloadOut() + "\r\n", error)) {
            log.Log("Result of job " + longId + " still not written: " + error, 0, LL_ERROR);
            left.push_back(std::move(e));
            continue;
        }
        log.Log("Job " + longId + " saved to " + e.target, 0, LL_WARNING);
        ReleaseInputClaim(*e.job);
        // The entry's shared pointer keeps the job alive through the removal; the list is not
        // owned and must outlive the entry.
        if (e.deleteFrom != nullptr) e.deleteFrom->Remove(e.job.get());
    }
    std::lock_guard lock(FLock);
    // Failed entries go before those added meanwhile: A and B taken, B failing, C added gives B, C
    // and returns 2.
    FEntries.insert(FEntries.begin(), std::make_move_iterator(left.begin()), std::make_move_iterator(left.end()));
    return FEntries.size();
}

std::size_t TPendingResults::Count() const {
    std::lock_guard lock(FLock);
    return FEntries.size();
}

void ReleaseInputClaim(TJob& job) {
    if (const std::shared_ptr<TInputClaim> claim = job.takeInputClaim()) {
        GetBufferedLogger()->Log("Freeing lock", 9, LL_INFO);
        claim->Release();
    }
}

void TPendingResults::Clear() {
    // Declared before the guard, so the entries are destroyed after the lock is released.
    std::vector<TEntry> dropped;
    std::lock_guard lock(FLock);
    dropped.swap(FEntries);
}

TPendingResults& PendingResults() {
    static TPendingResults results;
    return results;
}

}  // namespace trv
