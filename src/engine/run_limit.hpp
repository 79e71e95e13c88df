// How both engines' runs stop, and the share of a job's time limit each stage gets.
//
// A run stops in two ways. A quit (the job's interrupt, a server stop) ends the run where it stands.
// The run's time limit only ends the search: every search check point stops at it (the zone's
// iterations, the robot steps, the height passes, further runs and rounds), but the run still
// plans what is left, each further container with one construction per zone, so that an answer
// given at the limit loads every unit that fits. A stop aimed at the current loaded container
// (another thread has a load good enough) is no quit: it ends that container's search only, and
// the thread still meets the others, books the container and plans the rest.
#pragma once

#include <algorithm>
#include <cstdint>

#include "model/opt_info.hpp"
#include "packing/progress.hpp"

namespace trv {

// The search stops: the run quits or is past its time limit.
inline bool RunSearchStopRequested(const TProgress& progress, const TXMLOptInfo& options) {
    return progress.quitting.load() || !options.WithinTimeLimit();
}

// A container's zones stop on a stop of the run or of the current container, never on the time
// limit: past it every zone still gets its one construction, so that the layers of a pallet, the
// rest zone above them and the zones a job gives are all planned (left at the first zone, a pallet
// came back one product's layers high and the rest of the job went unloaded).
inline bool ZonesStopRequested(const TProgress& progress) { return progress.quitting.load(); }

// The run ends where it stands: only a quit of the whole run, never the time limit nor a stop of
// the current loaded container (read there, it left a thread's run before its next container, or
// its booked units in the plan's remainder: the thread answered short or planned them again).
inline bool RunQuitRequested(const TProgress& progress) { return progress.QuittingNotJustCurLC(); }

// Milliseconds a stage may run: the options' limit, and within the job's own limit (the load's
// seconds) what the job's earlier stages left of it; 0 once the job's limit is spent (a limit of 0
// leaves no time to search). A negative limit sets none.
constexpr int64_t StageRunLimitMs(int64_t optionsLimitMs, int64_t jobLimitSeconds, int64_t jobElapsedMs) noexcept {
    if (jobLimitSeconds < 0) return optionsLimitMs;
    const int64_t left = jobLimitSeconds * 1000 - std::max<int64_t>(jobElapsedMs, 0);
    return std::min(optionsLimitMs, std::max<int64_t>(left, 0));
}

}  // namespace trv
