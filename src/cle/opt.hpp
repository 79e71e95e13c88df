// One search thread of the container loading engine. The engine facade creates one TOpt per engine
// thread of a job stage (not started), fills the thread's own packing model through its search
// object `sol`, starts it once and waits for its completion signal. While it runs the thread plans
// the whole stage on its own: piece by piece (sequence numbers, purchase orders or the whole stage)
// it runs rounds of complete runs, each run loading containers one after another, meeting the
// stage's other threads after every loaded container, and appends the best run of each piece to
// `resultLoads`, which the facade reads once the thread has finished.
//
// Owned by the facade. Everything but the shared fill level, the rendezvous and the job progress
// is this thread's own; `resultLoads` and the totals are read by others only after completion or
// while this thread waits at the rendezvous.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cle/drop.hpp"
#include "cle/final_load.hpp"
#include "cle/sol.hpp"
#include "engine/opt_thread.hpp"
#include "engine/run_totals.hpp"
#include "foundation/big_set.hpp"
#include "foundation/cle_logger.hpp"
#include "foundation/features.hpp"
#include "foundation/format.hpp"
#include "foundation/helpers.hpp"
#include "foundation/obj_list.hpp"

namespace trv {
class TJob;
class TContainerInfo;
class tGData;
}  // namespace trv

namespace trv::cle {

class tZoneThing;

// The rendezvous: offers curLC and leaves with a copy of the best offer of all threads in it (an
// offer without container type takes no part and stays as it is). True when some thread offered a
// loaded container with a container type; false also when the barrier has ended.
using TCheckThreads = std::function<bool(TThreadIx threadIx, TFinalLoad& curLC)>;
// Sets the robot-found flag in the threads other than notthisthread, or the quit flag of
// specificthread (-1: none).
using TSetFlagInOtherThreads = std::function<void(TThreadIx notthisthread, TThreadIx specificthread)>;

// "No container type chosen" inside the optimizer thread.
inline constexpr int32_t kNoContainerIndex = 1025;

// State of one run of the loaded-container loop; the container choice and the replacement read
// and change it as the loop's own.
struct tLoopState {
    TBigSet candidates{0};              // container-type positions that may take the next container
    std::vector<uint8_t> closed;        // per container type: not to be tried again in this pass
    int32_t pass = 0;                   // passes made; at most kMaxPasses
    int32_t nonOptionalRemaining = 0;   // remaining units of the non-optional box types
    bool made = false;                  // this pass produced a loaded container
    bool restart = false;               // a type was shut: run another pass even without a container
    double remainingVolume = 0;         // non-optional boxes, at the start of the pass
    double remainingWeight = 0;
    std::unique_ptr<TFinalLoad> kept;   // the best load of the pass (a copy); null: none
    double previousVolume = 0;          // loaded volume of the pass's last kept load
    int32_t tries = 0;                  // container types tried in the pass
    bool final = false;                 // the chosen type is the only one to try in this pass
    bool fellBack = false;              // the choice fell back outside the rule
    int32_t step = 0;                   // step of the container loop in progress, for failure lines
    int32_t repeat = 0;                 // repeat count of the pass's loaded container; 0: none
    int32_t chosenIndex = kNoContainerIndex;  // type chosen in this pass; kNoContainerIndex: none
    bool bookedNeverSplit = false;      // the container type just booked never splits boxes

    static constexpr int32_t kMaxPasses = 5000;
};

// Where a thread's time went; written by the thread only, read after completion (benchmarks).
struct tThreadFigures {
    int64_t searches = 0;          // per-container searches run by the thread
    int64_t searchIterations = 0;  // iterations of those searches
    int64_t searchNs = 0;          // time inside those searches
    int64_t rendezvousNs = 0;      // time inside the rendezvous: offer, both waits, the winner's copy
    int64_t rendezvousWaitNs = 0;  // of that, the waits for the other threads
};

// What the run totals count of a loaded container.
inline tRunLoad FiguresOf(const TFinalLoad& load) {
    return {load.frequency, load.container, load.loadedVolume, load.TotalBoxes(), load.usedHeight};
}

class TOpt : public TEngineThread {
public:
    // Creates the thread, not started. With logToFile above 0 the thread writes an engine log
    // (file name part: the job's solution id, "_" and the thread index) into logDir's folder; a log
    // that cannot be created throws std::runtime_error naming the file, and nothing is left
    // running. Job may be null (no progress reporting); it must outlive the thread.
    TOpt(TJob* Job, int32_t logToFile, const std::string& logDir, tSetFillFn SetFillVolume,
         tGetFillFn GetFillVolume, TCheckThreads CheckThreads, TSetFlagInOtherThreads SetFlagInOtherThreads,
         TThreadIx threadIx);
    // A thread still running is asked to quit and waited for.
    ~TOpt();
    TOpt(const TOpt&) = delete;
    TOpt& operator=(const TOpt&) = delete;

    // ---- fields ----
    TObjList<TFinalLoad> currentLoads;  // loaded containers of the run in progress
    TObjList<TFinalLoad> bestLoads;     // the best run of the current rounds (copies)
    int32_t resultCount = 0;            // loaded containers (counting repeats) appended to resultLoads
    int32_t runContainerCount = 0;      // containers of the run in progress, counting repeats
    int32_t runUnitCount = 0;           // units loaded in the run in progress
    bool flexiRound = false;            // the rounds end with a "flexi fit" round (rule 9 at their start)
    double bestMatchingScore = 0;       // pick-zone matching score taken with the best run (ftrFandrel)
    bool prepassRunning = false;        // the pick-zone single-zone pre-pass is running
    TByteSet zoneSet;                   // priority zones of the pick-zone resource in use; empty otherwise
    std::unique_ptr<TCLELogger> logger;  // the engine log; null when the thread does not log
    std::shared_ptr<IMyCodesite> trace;  // the process-wide trace facade
    TCheckThreads checkThreads;          // the stage's rendezvous; empty: none
    TSetFlagInOtherThreads setFlagInOtherThreads;  // empty: none
    std::unique_ptr<tSol> sol;           // the search and, through it, the thread's packing model
    TObjList<TFinalLoad> resultLoads;    // the best plan of every piece, in planning order
    TObjList<TDrop> drops;               // drop positions collected under ftrDEWNA
    int64_t startTick = 0;               // ms of the steady clock at creation
    std::string roundLabel;              // printed at the end of the zone-length round lines
    std::unique_ptr<tZoneThing> zones;   // the pick-zone matcher
    tRunTotals runTotals;                // totals of the run in progress
    tRunTotals bestTotals;               // totals of the best run
    tLoopState loop;                     // state of the loaded-container loop in progress
    tThreadFigures figures;              // counted once per search and rendezvous, never per iteration

    TThreadIx ThreadIndex() const noexcept { return threadIx_; }
    TJob* Job() const noexcept { return job_; }
    // The model getters and the engine log helpers are the shell's (TEngineThread).

    // ---- run bookkeeping ----
    void KeepAsBest();
    void AppendBestToResults();
    void AppendFirstToResults();
    static void SubtractFromTotals(tRunTotals& totals, const TFinalLoad& load);
    void ResetRunState();

    // ---- rounds ----
    void RunRounds();
    void ExtractOwnBoxLoads(bool& extracted);
    void DropLoadsBelowHardMinimums();
    void RecomputeRemaining(const TObjList<TFinalLoad>& loads);
    bool CurrentLoadsMoreUnits() const;
    bool CurrentLoadsFewerUnits() const;
    bool CurrentUsesZonedContainer() const;

    // ---- loaded-container loop ----
    void OptimizeOnce();
    void ReturnLoadsBelowHardMinimums(int32_t& nonOptionalRemaining);

    // ---- container type choice and replacement ----
    bool NextContainerFound(TBigSet& candidateSet, int32_t& containerIndex, bool& fellBack);
    bool TryReplaceContainer(int32_t current, int32_t& other);
    bool TestReplace(int32_t from, int32_t to);
    // The rule is 3 or 8 and current's cost exceeds candidate's by more than 1e-5.
    bool CheaperThanCurrent(const TContainerInfo& current, const TContainerInfo& candidate) const;

    // ---- finishing a loaded container ----
    // The geometry and block list of the pass's kept load made ready for output, and its repeat
    // count set.
    void FinishLoadedContainer(TFinalLoad& kept);
    static int32_t BoxesInLayer(const TFinalLoad& load, int32_t layer);
    // Appends load to currentLoads or merges it into an identical entry (load becomes null then).
    void MergeIdenticalLoads(std::unique_ptr<TFinalLoad>& load);

    // ---- pick-zone runs (built with the pick-zone matcher, in opt_pick_zones.cpp) ----
    void DropUnneededZones();
    void SingleZonePrepass();
    void EstimateUtilization();
    bool MatchingMayBeBetter();
    bool MatchingRunIsBetter();

    // ---- test hook ----
    // Replaces the per-container search (and the replacement test's search): the hook fills the
    // loaded container it is given for the search's current container type. Set before Start.
    using TSearchHook = std::function<void(TOpt& opt, TFinalLoad& finalLoad)>;
    void SetSearchForTest(TSearchHook hook) { searchHook_ = std::move(hook); }

private:
    // The thread body: the stage split into pieces, each planned by the rounds.
    void Execute() override;
    void ReportFailure(const std::string& failure) noexcept override;
    void LeaveRendezvous() noexcept override;
    // The per-container search of the current container type (or the test hook).
    void SearchContainer();
    // One pass of the loaded-container loop; false ends the run.
    bool OnePass();
    void ShutUseOnlyIfRequired();
    // The candidate types tried one by one, the best load kept (the loop's failure guard inside).
    void ContainerLoop();
    void LogFailure(const std::exception& e);
    void CloseAfterRule4(TFinalLoad& load, int32_t containerIndex);
    // A searched load with units: replacement, then kept when it beats the kept one.
    void KeepSearchedLoad(TFinalLoad* finalLoad, int32_t& containerIndex);
    // The pass's rendezvous with the other threads.
    void Rendezvous();
    // The finished kept load booked into the run and added to currentLoads.
    void BookKept();
    // Finishing of a pallet loaded in layers: merges, spreading, layer patterns, gripper picks.
    void FinishPalletLayers(TFinalLoad& kept);
    // The size check of rules 2 and 5: a smaller type that still holds what one container takes.
    void SizeCheck(const TBigSet& candidateSet, int32_t& containerIndex);
    // The three kinds of rounds.
    void MatchingRuns();
    void ZoneLengthRounds();
    void ContainerSelectionRounds();
    // With a debug iteration set only the debug round runs with it; false stops the rounds.
    bool DebugRound(int32_t savedDebugIter, int32_t round);
    // The judgement of a run against the best one by volume, counts, container volume and cost.
    bool RunIsBetter(const tGData& g) const;
    // The layer sequence groups of the keep-together sort.
    void NumberSequenceGroupsOf(TFinalLoad& kept);
    // After a run ended: keeps meeting the other threads with empty offers until a rendezvous at
    // which no thread offers a loaded container, so that nobody waits for this thread.
    void DrainRendezvous();

    TJob* job_ = nullptr;
    TThreadIx threadIx_ = 0;
    TSearchHook searchHook_;
};

}  // namespace trv::cle
