// The search of one loaded container: candidate loads built again and again with the randomised
// construction, repaired, judged against the best load found so far, and the best one finally
// handed to the loaded container that receives the result. Three nested loops: robot rounds (the
// whole search again at a lowered height while the finished load fails the robot check), zones
// (a container with load zones is filled zone by zone, each with its own slice of the time limit)
// and iterations (one candidate each, until a stop rule fires).
//
// Owned by one optimizer thread (TOpt) for the whole job; that thread points it at a container type
// and a loaded container before every Search. It owns the thread's precision object, container set,
// box data, progress writer and run options, and, during a Search only, its working loads. The
// engine log belongs to the optimizer thread. Other threads reach it only through progress (the
// quit flags) and optInfo.
//
// Operations by concern: sol.cpp (life cycle, stop tests, trace), sol_search.cpp (robot rounds and
// the zone loop), sol_iteration.cpp (one iteration), sol_support.cpp (support operations),
// sol_stable_tier.cpp (tiers of stable pallets), sol_compare.cpp (two loaded containers),
// sol_accept.cpp (candidate acceptance and pool).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cle/build_load.hpp"
#include "cle/drop.hpp"
#include "cle/final_load.hpp"
#include "cle/zone_load.hpp"
#include "engine/start_pool.hpp"
#include "engine/unit_loads.hpp"
#include "foundation/features.hpp"
#include "foundation/obj_list.hpp"
#include "foundation/stop_poll.hpp"

namespace trv {
class IMyCodesite;
class TCLELogger;
class TCData;
class TContainerInfo;
class TJob;
class TProgress;
class tBData;
class tBoxInfo;
class tGData;
class tGroupInfo;
class tSpaceData;
class tZoneInfo;
struct TXMLOptInfo;
}  // namespace trv

namespace trv::cle {

class tOverlapCheck;

// Reports the thread's best fill to the fill shared between threads: volume, top height, all in.
using tSetFillFn = std::function<void(double volume, double height, bool allIn)>;

class tSol {
public:
    // Create: the thread's own options (job id from the job), precision object, container set, box
    // data and progress writer; debug container and iteration from the job (-1 each without one).
    tSol(int32_t aThreadIndex, TCLELogger* aLogger, TJob* job);
    ~tSol();
    tSol(const tSol&) = delete;
    tSol& operator=(const tSol&) = delete;

    // ---- fields, in the order of the record ----
    std::unique_ptr<tZoneLoad> cur;      // candidate of the current iteration; only during Search
    std::unique_ptr<tZoneLoad> best;     // best load of the search; only during Search
    std::unique_ptr<tZoneLoad> scratch;  // CountMergedBlocks merges a copy here; only during Search
    tUnitLoadScratch unitLoads;          // the weight check of the towers step
    // The stop of CountMergedBlocks' merges (the run's quit flag and the construction's deadline),
    // armed before each acceptance; a count cut short only weighs candidates, it shapes no load.
    TStopPoll mergeStop;
    static constexpr uint32_t kMergeClockEvery = 256;  // polls between two clock reads
    double bestFillRatio = 0;            // highest current fill ratio among accepted candidates
    TObjList<tZoneLoad> pool;            // candidates stored in the current zone; start loads of the next
    int32_t lastImprovementIter = 0;     // zone iteration of the last improvement
    int32_t zoneIter = 0;                // iterations done in the current zone
    int32_t lastAcceptIter = 0;          // zone iteration of the last accepted candidate
    int32_t lastCompactionIter = -1;     // zone iteration of the last compaction step; -1 at zone start
    bool lastZone = false;               // the current zone is the last one to fill
    double volumeWeight = 1.0;           // a of the mixed fill a x volume + (1 - a) x weight fraction
    uint32_t zoneTimeSlice = 0;          // ms allowed to the iterations of the current zone
    double compactFactor = -1.0;         // shrink factor of the compaction in height; -1: not yet computed
    int32_t zoneIndex = 0;               // zone being filled
    double remainingVolume = 0;          // of the non-optional box types at the search's start
    double remainingWeight = 0;
    int32_t bestBlockCount = 0;          // block count of the best load after merging
    bool firstCandidate = false;         // the next candidate of the zone becomes the best unseen
    tGroupInfo* carryGroup = nullptr;    // group left partly loaded in the previous container; not owned
    tBoxInfo* carryBox = nullptr;        // box type split over the previous container; not owned
    bool accepted = false;               // a candidate was accepted in the current zone
    int32_t threadIndex = 0;
    std::unique_ptr<tGData> gData;
    std::unique_ptr<TCData> cData;
    std::unique_ptr<tBData> bData;
    std::unique_ptr<TProgress> progress;  // also carries the quit flags other threads set
    TCLELogger* logger = nullptr;         // the thread's engine log; not owned; may be null
    std::shared_ptr<IMyCodesite> trace;   // process-wide trace facade
    std::unique_ptr<TXMLOptInfo> optInfo;
    tSetFillFn onSetFill;                 // empty: not reported
    tGetFillFn onGetFill;                 // handed to every load the search creates
    int32_t lcIndex = 0;                  // containers already loaded in the current round
    int32_t containerIndex = 0;           // index of container in cData
    TContainerInfo* container = nullptr;  // container type being loaded; not owned
    int32_t containersAvailable = 0;      // containers still available in the round
    bool traceOn = false;                 // nothing sets it: only forced lines are traced
    int32_t debugLC = -1;                 // the job's debug container; -1: none
    int32_t debugIter = -1;               // the job's debug iteration; -1: none
    bool singleUnitRemoval = false;
    bool groupSplitAllowed = false;       // a group may stay split at the end of the container
    double bestFillFraction = 1.0;        // volume fraction of the best load after the last acceptance
    int32_t iterationCount = 0;           // iterations over all calls of Search
    bool replaceTest = false;             // re-load the box counts of finalLoad
    bool targetsFrozen = false;           // the iteration's box targets are no longer redrawn
    TFinalLoad* finalLoad = nullptr;      // receives the result; not owned
    // The construction of one candidate with the search's argument; empty: the load's own.
    std::function<void(tZoneLoad& load, int32_t value)> construct;

    // ---- search (sol_search.cpp) ----
    // Searches container and copies the best load into finalLoad; container is restored to its
    // input dimensions afterwards. The working loads are freed on every exit.
    void Search();
    // A trace line when traceOn or force.
    void Log(std::string_view text, bool force = false) const;
    // The same with a printf format; nothing is formatted unless the line is written.
    template <class... A>
    void Logf(bool force, const char* format, const A&... args) const {
        if (!traceOn && !force) return;
        char buf[512];
        std::snprintf(buf, sizeof buf, format, args...);
        Log(buf, force);
    }
    // The run is quitting or over its time limit; label names the check point.
    bool StopRequested(std::string_view label) const;
    // StopRequested, or a zone count that is a multiple of maxseqlookahead under
    // usesequenceovercontainers (a lookahead of 0 or less never stops).
    bool IterationStopRequested(std::string_view label) const;
    // The zone-count stop of IterationStopRequested alone.
    bool ZoneCountStop() const;
    // Whether the zone loop ends: a stop of the run or the container, or the zone-count stop; past
    // the time limit the zones left still get their one construction each.
    bool ZoneLoopStopRequested() const;

    // ---- support operations (sol_support.cpp) ----
    void PrepareThreadVariant();
    void AdaptVolumeWeight(double remVol, double remWgt);
    void RaiseVolumeWeight();
    double OptionalBudget() const;
    // True when it shrank cur's load space.
    bool CompactionStep(uint32_t zoneElapsed);
    void PrepareFixedBoxes();
    void MirrorContainerInWidth();
    tGroupInfo* PrepareCarryOver(TFinalLoad& aFinalLoad, TContainerInfo& aContainer);
    void LinkLoad(tZoneLoad& load) const;
    // ms; the container's maxoptimizationtime.
    uint32_t TimeLimit() const noexcept;
    // When the zone's set-up and constructions must end, ms of the steady clock (TStopPoll::NowMs):
    // the earliest of the zone's slice, the search's own limit and the run limit, each as the stop
    // rules read it; a limit already over when the zone began does not count (kNoDeadline when
    // none does: the zone's one iteration then runs whole, as the stop rules let it).
    static int64_t WorkDeadline(int64_t nowMs, uint32_t searchStart, uint32_t zoneStart, uint32_t zoneSlice,
                                uint32_t limit, const TXMLOptInfo& run) noexcept;
    bool PoolHasNoTwin(const tZoneLoad& load) const noexcept;
    int32_t CountMergedBlocks(tZoneLoad& load);
    void CopyDrops(TObjList<TDrop>& list) const;
    void ResetActiveBoxes();
    static void InitBuildArgument(int32_t& value) noexcept { value = -1; }
    void AfterContainerUpdate() noexcept {}

    // ---- tiers of stable pallets (sol_stable_tier.cpp) ----
    // s: the round's first sequence number; -1 when sequences may mix.
    void PlanStableTier(int32_t s);

    // ---- two loaded containers (sol_compare.cpp) ----
    bool IsBetterLoadedContainer(const TFinalLoad& a, const TFinalLoad& b) const;

    // ---- candidate acceptance and pool (sol_accept.cpp) ----
    // True when cur became the new best.
    bool CompareCandidate();
    // Units of the goods the load leaves that the pallets after this one surely cannot carry
    // (engine/later_carriers.hpp); 0 where no pallet of this type follows or others are offered.
    int32_t LaterShortfall(const tZoneLoad& load) const noexcept;
    // Makes cur the best, with the reason on the trace, and stores it in the pool.
    void Accept(bool clearPool, std::string_view reason);
    void StoreInPool(bool clear);
    // Sum over the blocks of units x g x g (g: the grid units of the configuration's length),
    // wrapping at 32 bits.
    int32_t LoadSignature(const tZoneLoad& load) const noexcept;

    // A zone's share in ms of the container's time limit, elapsed ms of the search gone, for zone z
    // of Z; the last zone takes the whole limit.
    static uint32_t ZoneTimeSlice(uint32_t limit, uint32_t elapsed, int32_t Z, int32_t z, bool last,
                                  bool layers) noexcept;

    // Robot rounds allowed: fewer with the HZV rules.
    static constexpr int32_t kRobotRounds = 20;
    static constexpr int32_t kRobotRoundsHZV = 5;
    // Iterations of one zone at most.
    static constexpr int32_t kZoneIterationCap = 50000;
    // Pool size before an append: ordinary and single-container thread modes.
    static constexpr int32_t kPoolLimit = kStartPoolLimit;
    static constexpr int32_t kPoolLimitSingleLC = kStartPoolLimitSingleLC;

private:
    struct tSearchState;

    static uint32_t NowTick() noexcept;
    int64_t WorkDeadline(const tSearchState& s) const noexcept;
    // Search's body; FreeWorkingLoads runs after it on every exit.
    void SearchRounds(tSearchState& s);
    void FreeWorkingLoads(tSearchState& s) noexcept;
    // The debug case of the job: its debug container, at or past its debug iteration.
    bool DebugCase() const noexcept;
    // The round's box targets, optional-box targets, first sequence and box-type target.
    void PrepareRoundTargets(tSearchState& s);
    // The zone's iterations, its end (false: go on) and what follows it.
    bool ZoneEnd(tSearchState& s, bool mirror, int32_t turns);
    void GenerateZones(tSearchState& s, int32_t z);
    void HandOver(tSearchState& s);
    void QuarterTurn(TObjList<tZoneLoad>& others);
    // The zone's layers are given up: one plain zone to the top.
    void LayersOffForSpace(bool dropSplitGroup);
    void CopyStart(tSearchState& s, int32_t index);
    void RunConstruction(tSearchState& s);
    static void BuildCandidate(tZoneLoad& load, int32_t value);
    // Totals, counts still to place and extents made again from the blocks.
    static void ReconcileTotals(tZoneLoad& load) noexcept;
    bool ZonesGenerated() const noexcept;
    // Zones the search appended or inserted carry this kind; the round's end deletes them.
    static constexpr uint8_t kSearchZoneKind = 250;
    void DropSearchZones();
    bool ReachBack() const noexcept;
    static bool RemainingFits(const tZoneLoad& load) noexcept { return load.lightLoad; }
    // The goods left fit the container to the brim (RemainingFits asks for a tenth to spare).
    static bool RemainingFitsToTheBrim(const tZoneLoad& load) noexcept;
    void ZonePostFlags(const tZoneInfo& zone, tSearchState& s) const noexcept;

    // The parts of Search: one robot round's zones, one zone's iterations, one iteration (false:
    // the zone's iterations end), the finishing check of a round.
    void ZoneLoop(tSearchState& s);
    void ZoneIterations(tSearchState& s);
    bool Iteration(tSearchState& s);
    bool FinishRound(tSearchState& s);
    // UnspreadAndMirrorTowers on load, undone where it leaves a unit carrying more than its
    // maximum supported weight (on scratch).
    void UnspreadAndMirrorTowersWithinLimits(tZoneLoad& load);
    // The finished pallet's blocks centred one by one, undone where it takes a centre of gravity
    // within the margins out of their reach (on scratch).
    void CenterLoadBlocksWithinMargins(tZoneLoad& load);
    void ReportProgress(tSearchState& s);
    // The last steps of the acceptance: equal all-in loads, then the fill, then equal fills.
    bool AllInTieBreak();
    bool FillComparison(double mfrN, double mfrB, double mfeN, double mfeB);
    bool EqualFillTieBreak(double mfrN, double mfrB);
    // After a better final comparison: cur becomes the best with n as its merged block count.
    bool TakeAsBest(int32_t n, const char* label);
    // A new load of this thread over container, bound to the search.
    std::unique_ptr<tZoneLoad> NewLoad() const;
    tRunSettings RunSettings() const noexcept;
    bool Has(TFeature f) const noexcept;
    // The container loads its zones one after the other.
    bool ZonesInSequence() const noexcept;
    // The load space leaves part of the container out.
    bool SpacePartial(const tSpaceData& s) const noexcept;
};

}  // namespace trv::cle
