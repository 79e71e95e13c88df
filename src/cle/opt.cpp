#include "cle/opt.hpp"

#include <exception>
#include <filesystem>
#include <limits>

#include "cle/opt_text.hpp"
#include "cle/pick_zones.hpp"
#include "cle/sol.hpp"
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
    BindModel(*sol->optInfo, *sol->cData, *sol->bData, *sol->gData, *sol->progress, logger.get());
    sol->onSetFill = std::move(SetFillVolume);
    sol->onGetFill = std::move(GetFillVolume);
    checkThreads = std::move(CheckThreads);
    setFlagInOtherThreads = std::move(SetFlagInOtherThreads);
    zones = std::make_unique<tZoneThing>(&Boxes(), &Containers(), &GapData(), &Options(), true);
}

TOpt::~TOpt() {
    if (Joinable()) {
        // The facade ends the barrier before it frees a thread that may still be waiting there.
        if (sol) Progress().StopRun();
        JoinThread();
    }
}

// ---- thread shell ----------------------------------------------------------------------

void TOpt::ReportFailure(const std::string& failure) noexcept {
    LogThreadFailure("Optimizer thread", static_cast<int>(threadIx_), failure);
}

void TOpt::LeaveRendezvous() noexcept {
    // Leaving for good: the other threads must not wait for this one at any later rendezvous.
    if (checkThreads) LeaveJobBarrier();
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
