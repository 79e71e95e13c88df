// One optimizer thread of the pallet engine. The engine facade creates one TOpt per engine thread
// of a job stage (not started), fills the thread's own packing model through its search object
// `sol`, starts it once and waits for its completion signal. The thread plans the whole stage on
// its own: piece by piece (sequence numbers, purchase orders or the whole stage) it runs rounds of
// complete runs of the loaded-container loop, meets the stage's other threads after every loaded
// container, and appends the best run of each piece to `resultLoads`, which the facade reads once
// the thread has finished.
//
// Owned by the facade. Everything but the shared fill, the rendezvous and the progress flags is
// this thread's own; `resultLoads` and the totals are read by others only after completion or
// while this thread waits at the rendezvous.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/opt_thread.hpp"
#include "engine/run_totals.hpp"
#include "foundation/big_set.hpp"
#include "foundation/cle_logger.hpp"
#include "foundation/features.hpp"
#include "foundation/obj_list.hpp"
#include "mpe/final_load.hpp"
#include "mpe/sol.hpp"

namespace trv {
class IMyCodesite;
class TJob;
class TContainerInfo;
}  // namespace trv

namespace trv::mpe {

// The run totals of this engine are the shared ones.
using TRunTotals = tRunTotals;

// What the run totals count of a loaded container.
inline tRunLoad FiguresOf(const TFinalLoad& load) {
    return {load.frequency, load.container, load.volume, load.numboxes, load.usedheight};
}

// The rendezvous: offers curLC and leaves with a copy of the best offer of all threads in it.
using TCheckThreadsFn = std::function<bool(TThreadIx threadIx, TFinalLoad& curLC)>;

// "No container type chosen" inside the optimizer thread.
inline constexpr int32_t kNoContainer = 1025;

// Working state of one run of the loaded-container loop; the container choice and the replacement
// read and change it as the loop's own.
struct tLoopState {
    std::vector<uint8_t> excluded;   // per container type: not to be chosen again for this loaded container
    TBigSet cand{0};                 // candidate types of the current loaded container
    int32_t remainingMandatory = 0;  // remaining units of non-optional boxes
    double remainingVolume = 0;      // of the boxes with units left, per loaded container
    double remainingWeight = 0;
    bool newLC = true;               // a loaded container was stored in the last iteration
    bool retry = false;              // a type was taken out because it stayed empty
    bool noMoreChoice = false;       // the choice found no type at all under its rule
    bool acceptFirst = false;        // the first loaded container built in the chosen type is final
    std::unique_ptr<TFinalLoad> stored;  // the loaded container kept for this iteration; null: none
    double storedVolume = 0;
    int32_t iterations = 0;          // iterations started in this run

    static constexpr int32_t kMaxIterations = 5000;
};

class TOpt : public TEngineThread {
public:
    // Creates the thread, not started. With loggingLevel non-zero the thread writes an engine log
    // (file name part: the job's solution id, "_" and the thread index) into logDir's folder; a log
    // that cannot be created throws std::runtime_error. Job may be null; it must outlive the thread.
    TOpt(TJob* job, TThreadIx threadIx, tSetFlagInOtherThreadsFn SetFlagInOtherThreads, TCheckThreadsFn CheckThreads,
         tGetAndSetContainerHeightFn GetAndSetContainerHeight, tGetFillVolumeFn GetFillVolume,
         tSetFillVolumeFn SetFillVolume, const std::string& logDir, int32_t loggingLevel);
    // A thread still running is asked to quit and waited for.
    ~TOpt() override;

    // ---- fields ----
    TObjList<TFinalLoad> curLCs;      // loaded containers of the run in progress
    TObjList<TFinalLoad> bestLCs;     // the best run of the current rounds (copies)
    int32_t numResultLCs = 0;         // loaded containers (counting repeats) appended to resultLoads
    int32_t numLCsLoaded = 0;         // of the run in progress, counting repeats (progress display)
    int32_t numUnitsLoaded = 0;       // units of the run in progress (progress display)
    bool flexiFitWanted = false;      // the rounds end with a "flexi fit" round
    std::unique_ptr<TCLELogger> Logger;     // the engine log; null when the thread does not log
    std::shared_ptr<IMyCodesite> codesite;  // the process-wide trace facade
    TCheckThreadsFn CheckThreads;           // the stage's rendezvous; empty: none
    tSetFlagInOtherThreadsFn SetFlagInOtherThreads;  // empty: none
    std::unique_ptr<tSol> sol;              // the search and, through it, the thread's packing model
    TObjList<TFinalLoad> resultLoads;       // the best run of every piece, in planning order
    int64_t startTick = 0;                  // ms of the steady clock at creation
    TRunTotals curRun;                      // totals of the run in progress
    TRunTotals bestRun;                     // totals of the best run
    tLoopState loop;                        // state of the loaded-container loop in progress

    TThreadIx ThreadIndex() const noexcept { return threadIx_; }
    // The model getters and the engine log helpers are the shell's (TEngineThread).

    // ---- rounds ----
    void RunRounds();
    void KeepAsBest();
    void AppendBestToResults();
    bool MoreUnitsThanBest() const;
    bool FewerUnitsThanBest() const;
    void TakeOutUnitLoads(bool& more);
    void ResetBoxes();
    void DropBestBelowHardMinimums();
    // The run in progress beats the best one.
    bool RunIsBetter() const;
    static void SubtractFromTotals(TRunTotals& totals, const TFinalLoad& load);

    // ---- loaded-container loop ----
    void OptimizeOnce();
    // Appends load to curLCs or merges it into an identical entry (load becomes null then).
    void AddLoadedContainer(std::unique_ptr<TFinalLoad>& load);
    void UndoUnmetHardMinimums(int32_t& remainingMandatory);

    // ---- container type choice and replacement ----
    bool ChooseContainer(TBigSet& cand, int32_t& containerIx, bool& noMoreChoice);
    bool TryReplaceContainer(int32_t origIx, int32_t& newIx);
    bool TestReplace(int32_t origIx, int32_t newIx);

    // ---- test hook ----
    // Replaces the per-container search (and the replacement test's search): the hook fills
    // sol->LoadedContainer for sol->Container. Set before Start.
    using TSearchHook = std::function<void(TOpt& opt, TFinalLoad& loadedContainer)>;
    void SetSearchForTest(TSearchHook hook) { searchHook_ = std::move(hook); }

protected:
    void Execute() override;
    void ReportFailure(const std::string& failure) noexcept override;
    void LeaveRendezvous() noexcept override;

private:
    // The per-container search of sol->Container into sol->LoadedContainer (or the test hook).
    void SearchContainer();
    // A fresh loaded container for sol->Container, handed to the search.
    void NewLoadedContainer();
    // One iteration of the loaded-container loop; false leaves the loop.
    bool OneIteration();
    void DropUseOnlyIfRequired();
    // The chosen types built one by one, the best kept; false when an exception ended it.
    void ChooseAndBuild();
    // The loaded container just built, when it has units: replacement, then kept when better.
    void KeepBuiltLoad();
    bool ChoosingEnds() const;
    void Rendezvous();
    // The stored loaded container finished for its container kind and booked into the run.
    void FinishStored();
    void FinishByContainerKind(TFinalLoad& L, TContainerInfo& C, bool debugStop);
    void BookStored(TFinalLoad& L, TContainerInfo& C);
    void BookKeepingOfTypes(bool storedOne, int32_t chosenIx);
    // The type leaves this loaded container's choice: excluded, no availability, out of the
    // candidates and, with alsoBoxes, out of every box type's allowed containers.
    void ExcludeType(int32_t i, bool alsoBoxes);
    // The size check of rules 2 and 5: a smaller type that still holds what one container takes.
    void SizeCheck(const TBigSet& cand, int32_t& containerIx, double& best, double& bestWeight);
    // The part of the remaining boxes that one container of type ix takes.
    double FitVolume(int32_t ix);
    // The rounds of one piece, with the leave-one-out runs.
    void OneRound(int32_t round, bool twoRounds);

    TJob* job_ = nullptr;
    TThreadIx threadIx_ = 0;
    TSearchHook searchHook_;
    std::unique_ptr<TFinalLoad> built_;  // the search's result while a type is tried
    int32_t chosenIx_ = kNoContainer;    // type chosen in the current iteration
};

}  // namespace trv::mpe
