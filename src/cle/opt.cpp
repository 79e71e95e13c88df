#include "cle/opt.hpp"

#include <cstdarg>
#include <exception>
#include <filesystem>
#include <limits>

#include "cle/opt_text.hpp"
#include "cle/pick_zones.hpp"
#include "cle/sol.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/thread_sync.hpp"
#include "model/job.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/progress.hpp"

namespace trv::cle {

namespace {

// The folder part of a path as the log takes it: everything before the last separator.
std::string FolderOf(const std::string& logDir) { return std::filesystem::path(logDir).parent_path().string(); }

}  // namespace

TOpt::TOpt(TJob* Job, int32_t logToFile, const std::string& logDir, tSetFillFn SetFillVolume,
           tGetFillFn GetFillVolume, TCheckThreads CheckThreads, TSetFlagInOtherThreads SetFlagInOtherThreads,
           TThreadIx threadIx)
    : job_(Job), threadIx_(threadIx) {
    bestTotals.containers = 999999;
    bestTotals.containerVolume = std::numeric_limits<double>::max();
    bestTotals.units = 999999;
    bestTotals.shippingCost = 9999999.0;
    startTick = TXMLOptInfo::TickCountMs();
    // A log that cannot be created throws here, before anything runs.
    if (logToFile != 0)
        logger = std::make_unique<TCLELogger>(logToFile, FolderOf(logDir),
                                              (Job != nullptr ? Job->getSolutionId() : std::string()) + "_" +
                                                  std::to_string(static_cast<int>(threadIx)));
    trace = GetMyCodesite();
    sol = std::make_unique<tSol>(threadIx, logger.get(), Job);
    sol->onSetFill = std::move(SetFillVolume);
    sol->onGetFill = std::move(GetFillVolume);
    checkThreads = std::move(CheckThreads);
    setFlagInOtherThreads = std::move(SetFlagInOtherThreads);
    zones = std::make_unique<tZoneThing>(&Boxes(), &Containers(), &GapData(), &Options(), true);
}

TOpt::~TOpt() {
    if (Joinable()) {
        // The facade ends the barrier before it frees a thread that may still be waiting there.
        if (sol) Progress().quitting = true;
        JoinThread();
    }
}

TXMLOptInfo& TOpt::Options() const { return *sol->optInfo; }
TCData& TOpt::Containers() const { return *sol->cData; }
tBData& TOpt::Boxes() const { return *sol->bData; }
tGData& TOpt::GapData() const { return *sol->gData; }
TProgress& TOpt::Progress() const { return *sol->progress; }

// ---- thread shell ----------------------------------------------------------------------

void TOpt::ReportFailure(const std::string& failure) noexcept {
    try {
        Log("Exception found in Execute: " + failure);
        GetBufferedLogger()->Log(OptFmt("Optimizer thread %d of job %s failed: %s", static_cast<int>(threadIx_),
                                        Options().jobId.c_str(), failure.c_str()),
                                 0, LL_ERROR);
    } catch (...) {
    }
}

void TOpt::LeaveRendezvous() noexcept {
    // Leaving for good: the other threads must not wait for this one at any later rendezvous.
    try {
        if (checkThreads) GetThreadSync(Options().jobId)->Leave(Options().threadindex);
    } catch (...) {
    }
}

// ---- logging -------------------------------------------------------------------------------

void TOpt::Log(std::string_view s) {
    if (logger) logger->log(s);
}

void TOpt::LogFmt(const char* format, ...) {
    if (!logger) return;
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n >= 0) logger->log(std::string_view(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1)));
}

// ---- run bookkeeping -----------------------------------------------------------------------

void TOpt::KeepAsBest() {
    bestTotals = runTotals;
    if (Options().isFandrel) bestMatchingScore = zones->resources.score;
    bestLoads.ClearWithFree();
    for (int32_t i = 0; i < currentLoads.Count(); ++i) bestLoads.Add(currentLoads[i]->Clone());
}

void TOpt::AppendBestToResults() {
    resultCount += bestTotals.containers;
    for (int32_t i = 0; i < bestLoads.Count(); ++i) resultLoads.Add(bestLoads[i]->Clone());
}

void TOpt::AppendFirstToResults() {
    resultCount += runTotals.containers;
    if (!currentLoads.IsEmpty()) resultLoads.Add(currentLoads.First()->Clone());
}

void TOpt::SubtractFromTotals(tRunTotals& totals, const TFinalLoad& load) {
    trv::SubtractFromTotals(totals, FiguresOf(load));
}

void TOpt::ResetRunState() {
    runContainerCount = 0;
    runUnitCount = 0;
    ResetBoxesForRun(Boxes(), Containers());
}

}  // namespace trv::cle
