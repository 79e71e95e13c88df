/*
 * Sets up and tears down an optimizer thread and keeps the accounts of its runs. The constructor
 * creates the log, then the search object, and binds the thread to the model which that object
 * owns; the destructor undoes this in an order that frees the loads before the model. In between,
 * a run collects loads in curLCs with totals in curRun, a better run is copied to bestLCs and
 * bestRun, and the best is finally appended to resultLoads. List and totals belong together and
 * have to change together.
 */
#include "mpe/opt.hpp"

#include <algorithm>
#include <filesystem>

#include "engine/run_loads.hpp"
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

// A load stands for frequency identical containers, so one with 40 boxes and frequency 3 counts
// 120 units.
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
    // The logger is made before sol, which receives a plain pointer to it. At level 0 that pointer
    // is null.
    if (loggingLevel != 0)
        Logger = std::make_unique<TCLELogger>(loggingLevel, FolderOf(logDir),
                                              (job != nullptr ? job->getSolutionId() : std::string()) + "_" +
                                                  std::to_string(static_cast<int>(threadIx)));
    codesite = GetMyCodesite();
    sol = std::make_unique<tSol>(threadIx, Logger.get(), job);
    BindModel(*sol->Options, *sol->CData, *sol->BData, *sol->GData, *sol->Progress, Logger.get());
    this->CheckThreads = std::move(CheckThreads);
    // Copied here because the next line moves the parameter away.
    this->SetFlagInOtherThreads = SetFlagInOtherThreads;
    sol->OnSetFlagInOtherThreads = std::move(SetFlagInOtherThreads);
    sol->OnGetFillVolume = std::move(GetFillVolume);
    sol->OnSetFillVolume = std::move(SetFillVolume);
    sol->OnGetAndSetContainerHeight = std::move(GetAndSetContainerHeight);
}

TOpt::~TOpt() {
    if (Joinable()) {
        // The facade ends the barrier before it frees a thread that may still be waiting there.
        if (sol) Progress().StopRun();
        // Nothing below may start before the join, since the running thread works with the same
        // members.
        JoinThread();
    }
    // The loads observe the model that sol owns: they go first.
    loop.stored.reset();
    built_.reset();
    // Cleared so that the search does not keep pointing at a load freed above.
    if (sol) sol->LoadedContainer = nullptr;
    curLCs.Clear();
    bestLCs.Clear();
    resultLoads.Clear();
}

// ---- thread shell --------------------------------------------------------------------------

void TOpt::ReportFailure(const std::string& failure) noexcept {
    LogThreadFailure("Pallet optimizer thread", static_cast<int>(threadIx_), failure);
}

void TOpt::LeaveRendezvous() noexcept {
    // Leaving for good: the other threads must not wait for this one at any later rendezvous.
    if (CheckThreads) LeaveJobBarrier();
}

// ---- run bookkeeping -----------------------------------------------------------------------

void TOpt::KeepAsBest() {
    bestRun = curRun;
    bestLCs.Clear();
    // Clones keep the best run unaffected when curLCs is changed or emptied for the next run.
    for (int32_t i = 0; i < curLCs.Count(); ++i) bestLCs.Add(curLCs[i]->Clone());
}

void TOpt::AppendBestToResults() {
    // The count grows by the run's containers, repeats included, while the list gains one entry
    // per stored load.
    numResultLCs += bestRun.containers;
    for (int32_t i = 0; i < bestLCs.Count(); ++i) resultLoads.Add(bestLCs[i]->Clone());
}

bool TOpt::MoreUnitsThanBest() const {
    // Units moved out as own-box loads are no longer in the lists, so they are added from the
    // totals. Best 10 + 120 against current 0 + 130 is a tie, and both this test and
    // FewerUnitsThanBest answer false.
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
