#include "mpe/opt.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "engine/run_loads.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/thread_sync.hpp"
#include "model/job.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/progress.hpp"

namespace trv::mpe {

namespace {

// The folder part of a path as the log takes it: everything before the last separator.
std::string FolderOf(const std::string& logDir) { return std::filesystem::path(logDir).parent_path().string(); }

int32_t UnitsOf(const TObjList<TFinalLoad>& loads) {
    int32_t n = 0;
    for (int32_t i = 0; i < loads.Count(); ++i) n += loads[i]->frequency * loads[i]->numboxes;
    return n;
}

}  // namespace

TOpt::TOpt(TJob* job, TThreadIx threadIx, tSetFlagInOtherThreadsFn SetFlagInOtherThreads, TCheckThreadsFn CheckThreads,
           tGetAndSetContainerHeightFn GetAndSetContainerHeight, tGetFillVolumeFn GetFillVolume,
           tSetFillVolumeFn SetFillVolume, const std::string& logDir, int32_t loggingLevel)
    : bestRun(TRunTotals::Unbeaten()), job_(job), threadIx_(threadIx) {
    startTick = TXMLOptInfo::TickCountMs();
    if (loggingLevel != 0)
        Logger = std::make_unique<TCLELogger>(loggingLevel, FolderOf(logDir),
                                              (job != nullptr ? job->getSolutionId() : std::string()) + "_" +
                                                  std::to_string(static_cast<int>(threadIx)));
    codesite = GetMyCodesite();
    sol = std::make_unique<tSol>(threadIx, Logger.get(), job);
    this->CheckThreads = std::move(CheckThreads);
    this->SetFlagInOtherThreads = SetFlagInOtherThreads;
    sol->OnSetFlagInOtherThreads = std::move(SetFlagInOtherThreads);
    sol->OnGetFillVolume = std::move(GetFillVolume);
    sol->OnSetFillVolume = std::move(SetFillVolume);
    sol->OnGetAndSetContainerHeight = std::move(GetAndSetContainerHeight);
}

TOpt::~TOpt() {
    if (Joinable()) {
        // The facade ends the barrier before it frees a thread that may still be waiting there.
        if (sol) Progress().quitting = true;
        JoinThread();
    }
    // The loads observe the model that sol owns: they go first.
    loop.stored.reset();
    built_.reset();
    if (sol) sol->LoadedContainer = nullptr;
    curLCs.Clear();
    bestLCs.Clear();
    resultLoads.Clear();
}

TXMLOptInfo& TOpt::Options() const { return *sol->Options; }
TCData& TOpt::Containers() const { return *sol->CData; }
tBData& TOpt::Boxes() const { return *sol->BData; }
tGData& TOpt::GapData() const { return *sol->GData; }
TProgress& TOpt::Progress() const { return *sol->Progress; }

// ---- thread shell --------------------------------------------------------------------------

void TOpt::ReportFailure(const std::string& failure) noexcept {
    try {
        Log("Exception found in Execute: " + failure);
        char buf[512];
        std::snprintf(buf, sizeof buf, "Pallet optimizer thread %d of job %s failed: %s", static_cast<int>(threadIx_),
                      Options().jobId.c_str(), failure.c_str());
        GetBufferedLogger()->Log(buf, 0, LL_ERROR);
    } catch (...) {
    }
}

void TOpt::LeaveRendezvous() noexcept {
    try {
        if (CheckThreads) GetThreadSync(Options().jobId)->Leave(Options().threadindex);
    } catch (...) {
    }
}

// ---- logging -------------------------------------------------------------------------------

void TOpt::Log(std::string_view s) {
    if (Logger) Logger->log(s);
}

void TOpt::LogFmt(const char* format, ...) {
    if (!Logger) return;
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n >= 0) Logger->log(std::string_view(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1)));
}

// ---- run bookkeeping -----------------------------------------------------------------------

void TOpt::KeepAsBest() {
    bestRun = curRun;
    bestLCs.Clear();
    for (int32_t i = 0; i < curLCs.Count(); ++i) bestLCs.Add(curLCs[i]->Clone());
}

void TOpt::AppendBestToResults() {
    numResultLCs += bestRun.containers;
    for (int32_t i = 0; i < bestLCs.Count(); ++i) resultLoads.Add(bestLCs[i]->Clone());
}

bool TOpt::MoreUnitsThanBest() const {
    return bestRun.ownBoxUnits + UnitsOf(bestLCs) < curRun.ownBoxUnits + UnitsOf(curLCs);
}

bool TOpt::FewerUnitsThanBest() const {
    return bestRun.ownBoxUnits + UnitsOf(bestLCs) > curRun.ownBoxUnits + UnitsOf(curLCs);
}

void TOpt::TakeOutUnitLoads(bool& more) { more = ExtractOwnBoxLoads(curLCs, curRun); }

void TOpt::ResetBoxes() {
    numLCsLoaded = 0;
    numUnitsLoaded = 0;
    ResetBoxesForRun(Boxes(), Containers());
}

void TOpt::DropBestBelowHardMinimums() { DropLoadsBelowHardMinimums(bestLCs, bestRun); }

bool TOpt::RunIsBetter() const { return trv::RunIsBetter(curRun, bestRun, GapData(), flexiFitWanted); }

void TOpt::SubtractFromTotals(TRunTotals& totals, const TFinalLoad& load) {
    trv::SubtractFromTotals(totals, FiguresOf(load));
}

void TOpt::AddLoadedContainer(std::unique_ptr<TFinalLoad>& load) { MergeIdenticalLoads(curLCs, load); }

void TOpt::UndoUnmetHardMinimums(int32_t& remainingMandatory) {
    ReturnLoadsBelowHardMinimums(curLCs, curRun, Boxes(), remainingMandatory, sol->ContainersAvailable);
}

}  // namespace trv::mpe
