/*
 * Writes a search's progress figures into its job's record and holds the stop requests put to that
 * search. The update methods store field by field and do nothing without a job. The stop methods
 * change quitting and quitIsCurLC under FStopWrite and keep FCurLCSeq odd meanwhile, so
 * QuittingNotJustCurLC can read the pair without the lock, retrying until both flags belong to one
 * state.
 */
#include "packing/progress.hpp"

#include <chrono>

#include "model/job.hpp"

namespace trv {

namespace {

uint32_t TickCount32() noexcept {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Keeps the low 32 bits, so the tick wraps after about 49.7 days; an unsigned difference of
    // two ticks stays right across one wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

}  // namespace

TProgress::TProgress(TJob* ThisJob) : StartTime(TickCount32()), Job(ThisJob) {}

// Readers only need each field as some thread last wrote it, not a consistent record: relaxed.
void TProgress::Update(int32_t curiter, int32_t maxiter, int32_t realsec, int32_t maxsec,
                       int32_t /*numloaded*/, double bestvolumeperc, double bestweightperc) noexcept {
    if (Job == nullptr) return;
    TJobProgress& p = Job->Progress;
    p.curiter.store(curiter, std::memory_order_relaxed);
    p.maxiter.store(maxiter, std::memory_order_relaxed);
    p.realsec.store(realsec, std::memory_order_relaxed);
    p.maxsec.store(maxsec, std::memory_order_relaxed);
    p.bestvolumeperc.store(bestvolumeperc, std::memory_order_relaxed);
    p.bestweightperc.store(bestweightperc, std::memory_order_relaxed);
}

void TProgress::UpdateLoaded(int32_t numloaded) noexcept {
    if (Job == nullptr) return;
    Job->Progress.numloaded.store(numloaded, std::memory_order_relaxed);
}

void TProgress::UpdateCntnr(int32_t containercnt, int32_t containerix) noexcept {
    if (Job == nullptr || containercnt < 0) return;
    Job->Progress.containercnt.store(containercnt, std::memory_order_relaxed);
    Job->Progress.containerix.store(containerix, std::memory_order_relaxed);
}

bool TProgress::QuittingNotJustCurLC() const noexcept {
    for (;;) {
        const uint32_t before = FCurLCSeq.load();
        if ((before & 1U) != 0) continue;
        const bool quit = quitting.load();
        const bool curOnly = quitIsCurLC.load();
        // The same even count before and after means no writer came between the two loads; 4
        // before and 6 after means the flags may be mixed, so both are read again.
        if (FCurLCSeq.load() == before) return quit && !curOnly;
    }
}

void TProgress::StopCurLC() noexcept {
    std::lock_guard guard(FStopWrite);
    if (quitting.load() && !quitIsCurLC.load()) return;  // the whole run stops already
    FCurLCSeq.fetch_add(1);
    quitIsCurLC.store(true);
    quitting.store(true);
    FCurLCSeq.fetch_add(1);
}

void TProgress::StopRun() noexcept {
    std::lock_guard guard(FStopWrite);
    FCurLCSeq.fetch_add(1);
    // Turns a pending current-container stop into a stop of the whole run, which EndCurLCStop then
    // leaves alone.
    quitIsCurLC.store(false);
    quitting.store(true);
    FCurLCSeq.fetch_add(1);
}

void TProgress::EndCurLCStop() noexcept {
    std::lock_guard guard(FStopWrite);
    if (!quitIsCurLC.load()) return;  // no current-container stop, or the whole run stops
    FCurLCSeq.fetch_add(1);
    quitting.store(false);
    quitIsCurLC.store(false);
    FCurLCSeq.fetch_add(1);
}

}  // namespace trv
