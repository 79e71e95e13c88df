// Connects one engine search to its job record: writes how far the search is into the job's
// progress record and carries the flags with which an interrupt or the other search threads stop it.
//
// The flags are set by other threads (interrupt, thread rendezvous) and read by the search without a
// lock; the progress record is written field by field by all search threads of a run. Both are
// atomics, so a reader sees each value as some thread last wrote it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace trv {

class TJob;

class TProgress {
public:
    // ThisJob may be null: then every update is accepted and changes nothing. The job is not owned;
    // it outlives the engine run that reports into it.
    explicit TProgress(TJob* ThisJob);
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;
    ~TProgress() = default;

    uint32_t StartTime = 0;  // millisecond tick at creation; wraps like the 32-bit tick count
    uint32_t TotalTime = 0;
    TJob* Job = nullptr;
    std::atomic<bool> quitting{false};
    std::atomic<bool> robotokfound{false};
    std::atomic<bool> quitIsCurLC{false};

    // numloaded is taken for the callers' convenience but not written: only UpdateLoaded writes it.
    void Update(int32_t curiter, int32_t maxiter, int32_t realsec, int32_t maxsec, int32_t numloaded,
                double bestvolumeperc, double bestweightperc) noexcept;
    void UpdateLoaded(int32_t numloaded) noexcept;
    // A negative containercnt leaves both fields as they are.
    void UpdateCntnr(int32_t containercnt, int32_t containerix) noexcept;

    // The whole run is to stop, not just the current loaded container.
    bool QuittingNotJustCurLC() const noexcept;

    // Asking a thread to stop only its current loaded container, stopping its whole run, and ending
    // a current-container stop touch two flags; these keep an order in which QuittingNotJustCurLC
    // never mistakes either step for the other. A stop of the whole run is never taken back by
    // them: a later current-container stop leaves it as it is, and the end of one lets it stand
    // (a stop of the whole run that came while a current-container stop was pending was read as
    // one and ended with the container, so the run went on after an interrupt).
    void StopCurLC() noexcept;
    void StopRun() noexcept;
    void EndCurLCStop() noexcept;

private:
    std::mutex FStopWrite;  // one writer of the two flags at a time
    // Odd while a writer is changing the two flags; a reader that saw it change (a stop ended and
    // the next begun between its reads) reads both flags again.
    std::atomic<uint32_t> FCurLCSeq{0};

public:

    void Reset() noexcept {}
    void NextLCReset(int32_t /*dummy*/) noexcept {}
};

}  // namespace trv
