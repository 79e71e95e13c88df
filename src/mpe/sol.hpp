// The search of one loaded container of one pallet-engine thread: candidate zone loads built
// again and again by the randomised construction, repaired, compared with the best, and the best
// over all height passes handed to the finished load that receives the result.
//
// Owned by one optimizer thread for the whole job; that thread points it at a container type and a
// finished load before every BuildContainer. It owns the thread's precision object, container set,
// box data, progress writer and run options, the pool of start points, and, during one
// BuildContainer only, its working loads. The engine log belongs to the optimizer thread. Other
// threads reach it only through the progress quit flags and the four hooks of the thread
// coordination, which may be empty.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/obj_list.hpp"
#include "foundation/stop_poll.hpp"
#include "mpe/base_load.hpp"
#include "mpe/zone_load.hpp"

namespace trv {
class IMyCodesite;
class TCLELogger;
class TCData;
class TContainerInfo;
class TJob;
class TProgress;
class tBData;
class tBoxInfo;
class tFixedboxInfo;
class tGData;
class tGroupInfo;
struct TXMLOptInfo;
}  // namespace trv

namespace trv::mpe {

class TFinalLoad;

// The thread coordination's shared fill and height (empty: not connected).
using tSetFillVolumeFn = std::function<void(double volume, double height, bool allIn)>;
using tGetFillVolumeFn = std::function<void(double& volume, double& height, bool& allIn)>;
using tGetAndSetContainerHeightFn = std::function<double(double height, double correction)>;
using tSetFlagInOtherThreadsFn = std::function<void(TThreadIx notThisThread, TThreadIx specificThread)>;

class tSol {
public:
    // Create: the thread's own options (job id from the job), precision object, container set, box
    // data and progress writer; the debug numbers from the job (-1 each without one).
    tSol(int32_t aThreadIndex, TCLELogger* aLogger, TJob* job);
    ~tSol();
    tSol(const tSol&) = delete;
    tSol& operator=(const tSol&) = delete;

    // ---- fields, in the order of the record ----
    std::unique_ptr<tZoneLoad> Candidate;     // only during BuildContainer
    std::unique_ptr<tZoneLoad> Best;          // best of the current height pass
    std::unique_ptr<tZoneLoad> HeightBest;    // best over all height passes
    std::unique_ptr<tZoneLoad> MergeScratch;  // scratch of MergedBlockCount, the layers tidy and the shape guard
    // The stop of MergedBlockCount's merges: the run's quit flag and the search's time (the
    // container's limit and the run's, whichever is still ahead when the count starts).
    TStopPoll mergeStop;
    static constexpr uint32_t kMergeClockEvery = 256;  // polls between two clock reads
    double BestFillRatio = 0;
    TObjList<tZoneLoad> Pool;                 // stored start points
    int32_t LastImprovedIter = 0;
    int32_t Iteration = 0;
    int32_t LastAcceptIter = 0;
    int32_t LastShrinkIter = -1;
    bool LastZone = false;
    double DrawWeight = 1.0;
    int32_t ZoneTimeSlice = 0;                // ms
    double ShrinkFactor = -1.0;
    int32_t ZoneIndex = 0;
    double RemainingVolume = 0;
    double RemainingWeight = 0;
    int32_t BestMergedBlocks = 0;
    bool ForceNext = false;
    tGroupInfo* OpenGroup = nullptr;          // not owned
    tBoxInfo* SplitBox = nullptr;             // not owned
    bool Accepted = false;
    bool Compacting = false;
    int32_t RestartIndex = -1;
    std::unique_ptr<tZoneLoad> ZoneStart;
    tZoneLoad* StartLoad = nullptr;           // an entry of ZoneStarts; not owned
    std::unique_ptr<tZoneLoad> SavedCandidate;
    TObjList<tZoneLoad> ZoneStarts;
    int32_t FirstSeqGroup = -1;
    int32_t BuildArg = -1;
    int32_t ElapsedMs = 0;
    std::unique_ptr<T3DBaseSpace> LayerRef;   // only during BuildContainer
    std::array<bool, 3> ZoneFlags{};
    int64_t StartTick = 0;                    // ms
    int32_t ZoneIterTotal = 0;
    int32_t DiffBoxSteps = 0;
    double SavedHeight = 0;
    int32_t PrevBestBoxes = 0;
    int32_t RobotSteps = 20;
    bool EachSeqMustBeFinished = false;
    bool RestoreTargets = false;
    bool FirstZone = true;
    int32_t ThreadIndex = 0;
    std::unique_ptr<tGData> GData;
    std::unique_ptr<TCData> CData;
    std::unique_ptr<tBData> BData;
    std::unique_ptr<TProgress> Progress;
    TCLELogger* Logger = nullptr;             // not owned; may be null
    std::shared_ptr<IMyCodesite> Trace;
    std::unique_ptr<TXMLOptInfo> Options;
    tSetFillVolumeFn OnSetFillVolume;
    tGetFillVolumeFn OnGetFillVolume;
    tGetAndSetContainerHeightFn OnGetAndSetContainerHeight;
    tSetFlagInOtherThreadsFn OnSetFlagInOtherThreads;
    int32_t RunTimeCap = 999999000;           // ms
    int32_t LCIndex = 0;
    int32_t ContainerIx = 0;
    TContainerInfo* Container = nullptr;      // not owned
    int32_t ContainersAvailable = 0;
    BuildOptions BuildOpts;
    double BestVolumeFraction = 1.0;
    int32_t IterationsInContainer = 0;
    // Iterations over every container this search has searched: for measurement only (nothing
    // decides by it); read once the thread has ended.
    int64_t IterationsRun = 0;
    double LowestTop = 9999999.0;
    double HeightTop = 0;
    double HeightBottom = 0;
    bool BottomRaised = false;
    bool HeightOverrun = false;
    bool BandAboveLayers = false;  // a pass searched a layer band over the layers of an earlier zone
    bool ReplaceTest = false;
    bool KeepTargets = false;
    TFinalLoad* LoadedContainer = nullptr;    // receives the result; not owned
    bool ReuseOpenGroup = false;

    // Robot height steps: fewer under the HZV rules.
    static constexpr int32_t kRobotSteps = 20;
    static constexpr int32_t kRobotStepsHZV = 5;

    // ---- state, stop tests and trace (sol.cpp) ----
    // A trace line when forced or when the build options ask for tracing.
    void Log(std::string_view text, bool forced = false) const;
    template <class... A>
    void Logf(bool forced, const char* format, const A&... args) const {
        if (!forced && !BuildOpts.DebugTrace) return;
        char buf[512];
        std::snprintf(buf, sizeof buf, format, args...);
        Log(buf, forced);
    }
    // The run is quitting or over its time limit; the label names the check point.
    bool StopRequested(std::string_view label) const;
    bool ZoneStopRequested(std::string_view label) const;
    // ms: the container's limit, at most RunTimeCap.
    int32_t TimeLimit() const noexcept;
    // The settings every zone load of the search starts with.
    void SetupZoneLoad(tZoneLoad& load) const;
    // A new zone load on the thread's model with the search's options and settings.
    std::unique_ptr<tZoneLoad> NewZoneLoad() const;

    // ---- candidate comparison and pool (sol_compare.cpp) ----
    // The iteration's candidate against the best of the height pass: true when the candidate was
    // taken (by a take with a reason, also one a later test stopped, or by a tie chain).
    bool CompareCandidate();
    // Units of the goods the load leaves that the pallets after this one surely cannot carry
    // (engine/later_carriers.hpp); 0 where no pallet of this type follows or others are offered.
    int32_t LaterShortfall(const tZoneLoad& load) const noexcept;
    // The candidate becomes the best, with the reason on the trace, and goes into the pool.
    void Accept(bool clearPool, std::string_view reason);
    // A copy of the candidate appended to the pool, the pool first kept within its size.
    void StoreInPool(bool clearPool);
    // No pool entry has the load's CompareCount.
    bool NotInPool(const tZoneLoad& load) const noexcept;
    // The load's block count once merged (merged on MergeScratch; the load stays as it is).
    int32_t MergedBlockCount(const tZoneLoad& load);
    // The earliest of the container's and the run's time limits that lies after nowMs;
    // TStopPoll::kNoDeadline when both are over (a plan past the limit is shaped whole).
    int64_t MergeDeadline(int64_t nowMs) const noexcept;
    // Sum over the blocks of units x g x g, g the grid units of the configuration's length; units
    // x g where that product leaves the integer range. Summed modulo 2^32: equal arrangements give
    // equal counts, and no sum overflows.
    static int32_t CompareCountOf(const tZoneLoad& load) noexcept;

    // ---- zones and iterations (sol_zones.cpp) ----
    // The zones (or layer zones) of the container one after the other, each with its time slice,
    // then the best's post-processing; true when the best needs no further robot step.
    bool BuildZones();
    // One zone: its load space, turn and mirror, then iterations until a stop rule fires; skipped
    // when the zone was abandoned before its iterations or the debug stop applies after them.
    void SearchZones(int32_t zone, bool& skipped);
    // Every thread stops its current container.
    void StopOtherThreads();
    // Fixed boxes and zones mirrored across the width; the width centre-of-gravity limits swap.
    void MirrorAcrossWidth();
    // Iterations of one zone at most, whatever the other stop rules say.
    static constexpr int32_t kZoneIterationCap = 50000;
    // ms: the share of the container's limit a zone gets. Pure, so that the rule is tested
    // without a clock. batches: the run has batches (else the zone count is raised to the layers
    // the height holds).
    static int32_t ZoneSliceMs(int32_t limitMs, int64_t elapsedMs, int32_t zone, int32_t zoneCount, bool lastZone,
                               bool batches, double containerHeight, double avgUnitHeight) noexcept;
    // What the stop rules of a zone's iterations read.
    struct tZoneStopFigures {
        bool stopRequested = false;   // quitting or over the run's limit
        bool fullEnough = false;      // the best is full enough
        int64_t inZoneMs = 0;         // ms since the zone started
        int32_t sliceMs = 0;          // the zone's time slice
        int64_t elapsedMs = 0;        // ms since StartTick
        int32_t limitMs = 0;          // TimeLimit
        int32_t iteration = 0;
        int32_t lastImprovedIter = 0;
        int32_t maxNonImproveIters = 0;
    };
    // The first stop rule that holds, in their order (1 stop requested, 2 full enough, 3 slice
    // spent, 4 limit spent, 5 no improvement, 6 the iteration cap); 0 when none holds.
    static int32_t ZoneStopRule(const tZoneStopFigures& f) noexcept;
    // The clock of the zone search, in ms.
    static int64_t NowMs() noexcept;

private:
    // C's package flag for the package list of the zone (single units); set for the last zone of
    // quarter zones, cleared at every zone start.
    bool packageFlag_ = false;
    // C, B, the given loads, the box data and the container a quarter turn further.
    void TurnZoneFrame(TObjList<tZoneLoad>& loads);
    // C, B and the given loads mirrored across the width, then the container's zones and fixed boxes.
    void MirrorZoneFrame(TObjList<tZoneLoad>& loads);
    // The zone's end: dims and height back, the mirror and the q quarter turns undone on C, B and
    // loads, the saved targets back on B and loads.
    void EndZoneFrame(int32_t turns, bool mirrored, TObjList<tZoneLoad>& loads);
    // The space is flexible: marked so, or made from a flexible zone.
    bool SpaceFlexible(const tSpaceData& space) const noexcept;
    // The special-layers shortening of the layer zone between iterations; s as in the zone loop.
    void ShortenLayerZone(int32_t& s);

public:

    // ---- one iteration and its support (sol_iterate.cpp) ----
    // One randomised build of the zone from a stored start point, repaired and compared.
    void Iterate();
    // The compaction switch: true when the candidate's space was shrunk for compaction.
    bool TryShrinkLoadSpace(int32_t elapsedInZone);
    // A build's hold on the best's heaviest line (HoldHeavyLine): the box index (-1: none) and the
    // units taken from its still-to-place count, given back after the build.
    struct tHeldLine {
        int32_t index = -1;
        int32_t units = 0;
    };
    tHeldLine HoldHeavyLine();
    // The weighting of the mixed fill against the weight still to load.
    void SetDrawWeight(double remainingWeight, double remainingVolume);
    void RaiseDrawWeight();
    // The volume the optional box types may add.
    double MaxFillVolume() const;
    // Pre-placed boxes counted, sized and mirrored for the zone.
    void PrepareFixedBoxes();
    // The height class of a stable pallet's zone.
    void PlanStablePalletZone();
    // Totals, zone totals, remaining counts and used extents remade from the blocks, as after a
    // construction cut short.
    static void ReconcileTotals(tZoneLoad& load) noexcept;

private:
    // The mirrors PrepareFixedBoxes has applied to each fixed box (in the job's axes) and the
    // container extent each used, so that a repeated call applies nothing twice.
    struct tFixedMirror {
        const tFixedboxInfo* box = nullptr;
        bool inWidth = false;
        bool inLength = false;
        double width = 0;
        double length = 0;
    };
    std::vector<tFixedMirror> fixedMirrors_;
    // C := the start load of index q (-1: the zone start); StartLoad follows.
    void CopyStartLoad(int32_t q);
    // The layer-zone judgement after a build: true when the layer is short.
    bool LayerZoneShort(tZoneLoad& C, const tZoneLoad& B);

public:

    // ---- container level and height passes (sol_container.cpp) ----
    // The whole search of Container; the result ends in LoadedContainer.
    void BuildContainer();
    // The settings of this thread's variant.
    void PrepareThreadVariant();
    // Special layers on a pallet shorter than wide: the search runs on the turned container.
    bool ShouldTurnContainer() const;
    // The candidate's height limit for a flat top.
    void SetFlatTopLimit();
    // The robot step k's container height: from step steps div 2 + 1 on, height x (steps - k) / 10.
    static double RobotStepHeight(double height, int32_t k, int32_t steps) noexcept;
    // The lower bound of the height search: the height the remaining volume needs at 80 % fill, at
    // least twice the largest configuration height, at most the container height.
    static double StartHeightBottom(double remainingVolume, double usableVolume, double height,
                                    double largestConfigHeight) noexcept;
    // The robot steps end: another thread filled more while this step is neither done nor all in,
    // or the step is done, the run stops, or the steps are used up (k counted after the step).
    static bool RobotStepsEnd(bool done, bool allIn, double bestVolume, double sharedVolume, bool stop, int32_t k,
                              int32_t steps) noexcept;

private:
    // Attached to Candidate during BuildContainer only.
    std::shared_ptr<class tOverlapCheck> overlapCheck_;
    // The working loads of BuildContainer freed (also after an exception).
    void FreeWorkingLoads() noexcept;
    // The shared fill; without a hook nothing is shared (volume 0, no height, not all in).
    void GetFill(double& volume, double& height, bool& allIn) const;
    // The height passes of BuildContainer.
    void HeightPasses();
    // The robot steps of one pass.
    void RobotLoop();
    // Rules after a pass's robot steps: true when the passes end.
    bool PassEnds(int32_t pass, int32_t& passesLeft, bool turned);
    // A layered pallet's pass again with its bands standing on the layers below them, kept where it
    // holds more volume and no fewer units than the pass before.
    void LayerBandPass(double height);
    // A pass's targets (kept under a replacement test), rolls pending and removed counts.
    void PreparePassTargets();

public:

    // ---- loaded-container comparison and hand-over (sol_handover.cpp) ----
    // a (the load just built) beats b (the load kept so far), by the run's selection rule.
    bool IsBetterLoadedContainer(const TFinalLoad& a, const TFinalLoad& b) const;
    // After a loaded container: the box type it left split (under "loadProductsConsecutively")
    // becomes SplitBox, its open group OpenGroup, which is returned.
    tGroupInfo* RememberOpenGroup(const TFinalLoad& load, const TContainerInfo& container);
    // Before a new finished load is made: nothing to do in this engine.
    void NextContainerHook() noexcept {}
    // Every box type active again.
    void ResetActiveBoxes();

private:
    // The comparison in progress has taken the candidate at least once.
    bool compareTaken_ = false;
    // The comparison in progress keeps the pool on a take: the best it replaces is a start point.
    bool keepPool_ = false;
    // Candidate and best measures of one comparison, and its branches.
    struct tCompareMeasures;
    bool TakeWith(bool clearPool, const char* label, tCompareMeasures& m);
    // After a take that goes on: the best's measures that later tests read.
    void RefreshBest(tCompareMeasures& m);
    bool CompareLayerStacking(tCompareMeasures& m, bool& decided);
    bool ComparePartialLayer(tCompareMeasures& m);
    bool ComparePartialZone(tCompareMeasures& m);
    bool CompareWhole(tCompareMeasures& m);
    bool AllInTieChain(tCompareMeasures& m);
    bool MixedFillRule(tCompareMeasures& m);
    bool EqualFillTieChain(tCompareMeasures& m);
    void LogNewBest(const char* label);
    // The candidate's merged block count, made once per comparison.
    int32_t CandidateMergedBlocks(tCompareMeasures& m);
    bool BookTake();
    // Entries the pool let go, kept for its next stores (at most as many as it holds), so that a
    // store allocates nothing once the pool has been full.
    std::vector<std::unique_ptr<tZoneLoad>> spareLoads_;
    // The layer check's work objects, made at the first check of a BuildContainer.
    std::unique_ptr<struct tLayerCheckScratch> layerCheck_;
    void KeepSpareLoad(std::unique_ptr<tZoneLoad> load);
    // A spare made on this model, as a new load would stand; else a new load.
    std::unique_ptr<tZoneLoad> TakeSpareLoad();
};

}  // namespace trv::mpe
