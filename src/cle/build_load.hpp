// The construction state of one container load: a base load plus everything the builder needs
// while it places packages one by one: the open and parked placement spots, the packages of the
// build, the current load space, per-box targets and counts, the footprint pieces of the placed
// blocks, the walk through the random table, the strategy switches drawn at the start of a build,
// counters and marks.
//
// Owned by one engine thread: the search creates it once per candidate load, resets it before each
// construction and copies it between candidates. It owns its spots, packages, pieces, load space and
// scratch objects, and observes the container, box data, options and progress of its thread.
// Resetting and copying reuse every list's storage, so a search iteration allocates nothing here
// once the load has held its largest numbers of blocks, spots and pieces.
//
// Operations by concern: build_load.cpp (life cycle, counts, roll flag, quit test),
// build_load_queries.cpp (floor, wall and placement tests), build_load_spots.cpp (spot lists),
// build_load_reach.cpp (loading access), build_load_groups.cpp (group and lead box),
// build_load_swaps.cpp (stacked-block swaps), build_load_checks.cpp (stacking, bracing, door and
// weight-distribution checks, unstackable packages), build_load_pieces.cpp (footprint pieces, block
// merges, zone centre of gravity), build_load_footprints.cpp (the pieces of units and blocks,
// lowering), build_load_support_extents.cpp (supported extents, load on the supports),
// build_load_weights.cpp (supported-weight bookkeeping), candidate_geometry.cpp (the candidate on
// the blocks below), unit_support.cpp and candidate_support.cpp (support of a candidate),
// check_candidate.cpp (the feasibility check with its reject codes, reject_codes.hpp),
// build_load_score.cpp (candidate score), build_load_admission.cpp (package admission),
// build_load_new_spots.cpp (spots after a placement, spots made again), build_load_place.cpp
// (placement). The overlap resolver is tOverlapCheck.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "cle/base_load.hpp"
#include "cle/block_info.hpp"
#include "cle/cur_layer.hpp"
#include "cle/piece_index.hpp"
#include "engine/kept_pool.hpp"
#include "engine/load_measures.hpp"
#include "engine/overlap_info.hpp"
#include "engine/piece_list.hpp"
#include "engine/score_cap.hpp"
#include "engine/spot_info.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/obj_list.hpp"
#include "foundation/stop_poll.hpp"
#include "packing/package_info.hpp"
#include "packing/random_table.hpp"
#include "packing/space_data.hpp"

namespace trv {
class TProgress;
class tBoxInfo;
class tConfigInfo;
class tGroupInfo;
class tPackageInfo;
}  // namespace trv

namespace trv::cle {

struct tPlacedUnit;

class tOverlapCheck;

// The search's query of the best fill shared between threads: volume, top height, all loaded.
using tGetFillFn = std::function<void(double& volume, double& height, bool& allIn)>;

// Where a construction polls its quit flag: per package copied at set-up, per placement.
enum class tBuildStep : uint8_t { copy, place };

class tBuildLoad : public tBaseLoad {
public:
    // Create: the base load with the settings' trace switch; per-box arrays sized to the box data's
    // box types; the walk started for the options' thread variant.
    tBuildLoad(int32_t aThreadIndex, TContainerInfo* aContainer, const tRunSettings& aRunSettings,
               TXMLOptInfo* aOptions, tGData* aGapData, TCData* aContainerSet, tBData* aBoxData);
    ~tBuildLoad() override = default;

    // ---- fields, in the order of the record ----
    TObjList<tSpotInfo> spots;          // active placement spots, in creation order
    TObjList<tSpotInfo> parkedSpots;    // spots set aside; a spot is in exactly one of the two lists
    TRandomWalk randomWalk;             // randomIndex, randomStep, randomOffset; never copied
    double spareWallArea = 0;           // wall face area left for loadonoutside boxes
    double sideAreaUsed = 0;            // wall face area taken so far
    int32_t unitsToLoad = 0;            // remaining units of all box types at reset
    double volumeToLoad = 0;            // remaining volume of the non-optional box types at reset
    double weightToLoad = 0;            // remaining weight of the same
    bool groupRestricted = false;       // the spot code counts only blocks of the current sequence group
    tBoxInfo* lastPackage = nullptr;    // box type of the last (ftrVantric: first stack-coded mixed) package; nullptr: none
    int32_t currentBatch = 0;           // batch being loaded; stamped on new blocks and spots
    double drawnRatio = 1.0;            // strategy ratio drawn by the builder; 1.0 without a draw
    int32_t seqLimit = 0;               // sequence limit of the builder; -1 at the start of a build
    int32_t currentSequence = 0;        // loading sequence being loaded; 999999: none
    int32_t minSeqA = kUnlimitedCount;  // builder marks; 999999 at reset, -1 at the start of a build
    int32_t minSeqB = kUnlimitedCount;
    tGroupInfo* seqGroup = nullptr;     // group of the current sequence; nullptr: any
    tGroupInfo* seqGroup2 = nullptr;    // second group of the current sequence; nullptr: none
    int32_t nextSequence = kUnlimitedCount;  // smallest sequence left in the current group; 999999: none
    bool bigFloorDemand = false;        // unstackable boxes need more than half the floor
    bool oneHighTypes = false;          // some box type of the job has a configuration of maxstack 1
    bool bigTopOnlyDemand = false;      // top-only boxes need more than half the floor
    bool scoreSwitch = false;           // score switch
    bool rollsPending = false;          // some box type with units to load is a roll
    bool allRolls = true;               // every package placed so far is a roll
    bool drawPreferLow = false;         // strategy draw; also the fixed-box strategy flag
    bool frontRowSwitch = false;        // placement switch
    bool openSideSwitch = false;        // every package homogeneous, of the first block's box and orientation
    bool descriptionChecked = false;    // keep-together admission rules released
    bool feasibilitySwitch = false;     // feasibility switch
    int32_t unitsWithStackCode = 0;     // remaining units of box types with a stack-coded configuration
    int32_t descriptionCount = 0;       // stack-coded one-high packages placed
    bool drawSwitchA = false;           // strategy draw above 0.5
    bool drawSwitchB = false;           // strategy draw below 0.5
    double savedEffectiveVolume = 0;    // effective volume recorded by the builder at a step
    double heightFractionCap = 1.0;     // share of the height the random height limit may use; 1.0: all
    std::vector<int32_t> boxRemainingAtReset;  // per box index: the box data's remaining counts at reset, plus units placed
    tOverlapInfo probePiece;            // scratch piece (round axis 4)
    t3DSpace probeSpace3;               // scratch spaces
    t3DSpace probeSpace4;
    t3DSpace probeSpace5;
    t3DSpace candidateSpace;            // the package at a spot (PositionAtSpot)
    t3DSpace probeSpace6;
    tPackageRefs packages;              // the box data's packages the current build may still place
    double batchVolume = 0;             // total volume of the current sequence's batch
    double pendingVolume = 0;           // nested-stack volume of the box type started with loadProductTogether
    double batchVolumeLoaded = 0;       // volume placed since the sequence started
    double pendingVolumeDone = 0;       // volume placed since pendingVolume was set
    double scoreWeight1 = 1.0;          // score weights drawn by the builder
    double scoreWeight2 = 1.0;
    double scoreWeight3 = 1.0;
    double scoreWeight4 = 3.0;
    int32_t placementCount = 0;         // packages placed; stamped on blocks
    bool singleRowSwitch = false;       // builder switch for the score and the feasibility check
    std::vector<tOverlapInfo*> pieceRefs;   // placement's pieces; not owned
    std::vector<tOverlapInfo*> pieceList2;  // scratch lists of the support code; not owned
    std::vector<tOverlapInfo*> pieceList3;
    std::vector<tOverlapInfo*> pieceList4;
    std::vector<tOverlapInfo*> weightScratchPieces;  // SupportWeightOk's pieces below a package; not owned
    std::vector<double> weightScratchCharges;        // and the weight its units put on each
    std::vector<const tBlockInfo*> blockOrderScratch;  // RebuildPiecesCarryingWeight's blocks, bottom first
    tOverlapCheck* overlapCheck = nullptr;  // overlap resolver bound to this load; not owned
    int32_t blockCountA = 0;            // different box types placed
    int32_t blockCountB = 0;            // different purchase orders placed
    double requiredVolume = 0;          // volume of the placed non-optional packages
    double optionalVolumeAlt = 0;       // volume of the placed optional packages
    double descriptionValue1 = 0;       // volume held back for box types kept in one container
    double descriptionValue2 = 0;       // weight held back for the same
    int32_t savedLastBlock = -1;        // block count - 1 after the last split; -1: none
    int32_t savedWeightBlock = -1;
    double optionalVolume = 0;          // volume and weight of the placed optional packages
    double optionalWeight = 0;
    tBoxInfo* firstBox = nullptr;       // box type of the first package placed; nullptr: none
    double zoneCogLength = 0;           // weight-weighted length centre of the current zone
    tBoxInfo* currentBox = nullptr;     // box type the build continues with; nullptr: none
    tGetFillFn callback;                // query of the shared best fill (TThreadFunc::GetFillVolume); empty: none
    // Test hook: runs just before each quit poll of Build's package take-over and after each
    // placement.
    std::function<void(tBuildStep)> stepHook;
    bool stoppedInSetUp = false;        // the last Build quit before its first placement pass
    // The construction's deadline, ms of the steady clock (TStopPoll::NowMs): a Build still running
    // then ends as at a quit. Set by the search before every Build; kNoDeadline: none.
    int64_t deadlineMs = TStopPoll::kNoDeadline;
    // Moves the deadline, also of a Build in progress (from its own thread: the step hook).
    void SetDeadline(int64_t ms) noexcept {
        deadlineMs = ms;
        deadlinePoll_.MoveDeadline(ms);
    }
    tSpaceData space;                   // the current load space
    int32_t zoneIndex = 0;              // current zone; stamped on new blocks
    int32_t layerNo = 0;                // layer or zone-pass counter; stamped on new blocks in layer mode
    int32_t searchCount1 = 0;           // search and builder counters
    int32_t zonePass = 0;
    int32_t searchCount2 = 0;
    tGroupInfo* searchGroup1 = nullptr;  // search and builder groups; not owned
    tGroupInfo* searchGroup2 = nullptr;
    bool searchSwitch = false;
    tBoxInfo* searchRef = nullptr;      // box type the first block must have; nullptr: any
    tBaseLoad* startLoad = nullptr;     // the search's best load; not owned
    TProgress* progress = nullptr;      // quit flags of the run; nullptr: never quit
    TCurLayer curLayer;                 // layer being built
    uint64_t partedKeptOut = 0;  // mixed layers: types kept off the zone's first layer, bits by box index
    double partedFloor = 0;      // spots up to this height lie in the zone's first layer
    uint64_t spentKeptOut = 0;   // mixed layers: types kept off the cycle's spots (KeepSpendingTypesOff)
    bool spentOff = false;       // a cycle found nothing without them: none kept off until a placement
    int32_t searchCount3 = 0;
    int32_t bestCountLimit = kUnlimitedCount;
    int32_t zoneUnits = 0;              // boxes placed in the current zone
    double zoneUsedLength = 0;          // used extents of the current zone's blocks
    double zoneUsedWidth = 0;
    double zoneUsedHeight = 0;
    double zoneVolume = 0;              // volume and weight placed in the current zone
    double zoneWeight = 0;
    double searchValue = 0;             // volume allowance for optional packages
    double effectiveVolume2 = 0;        // second effective-volume total of the placed blocks
    bool steadyBuild = false;           // the builder leaves out its random early spot choice
    bool predefinedLayers = false;      // layer mode admits predefined-layer configurations only
    bool drawSwitchC = true;            // builder draw read by the overlap ranking
    std::vector<int32_t> boxTarget;     // per box index: units to load in this container
    std::vector<int32_t> boxRemaining;  // per box index: boxTarget less the units placed
    TObjList<tOverlapInfo> footprintPieces;    // pieces of the placed blocks; never reordered
    tPieceIndex pieceIndex;                    // footprintPieces indexed during a candidate pass only
    std::vector<tOverlapInfo*> supportPieces;  // the same pieces in the same order; not owned
    int32_t targetNumDiffBoxes = 0;     // the settings' target number of different box types
    int32_t searchCount4 = 0;
    bool nothingPlaced = true;          // no package placed since the search reset it
    int32_t searchCount5 = 0;           // combination packages placed
    bool keepTogetherWaived = false;    // admission skips the keep-in-one-container reservation
    double drawnWeight = 5.0;           // builder draw x 50, read by the overlap ranking
    bool lightLoad = false;             // what is left is well below the container's capacities
    bool mixGroups = false;             // treatgroupsassets or ftrMixGroups
    double searchValue2 = 0;            // set by the search, read by the score
    bool placedSinceRespot = false;     // a package was placed since the spots were last made
    bool layerOverride = false;         // strategy: pallet layers count from 20 % utilisation
    bool prioritiesAdvanced = false;    // the builder moved configuration priorities on in this zone
    int32_t sequenceChanges = 0;        // sequence changes of the builder
    t3DShape probeShape;                // scratch shape (not round)

    // The entry of box in a per-box array (boxTarget, boxRemaining, ...); 0 for a box outside it.
    static int32_t PerBox(const std::vector<int32_t>& counts, const tBoxInfo& box) noexcept {
        return box.index >= 0 && static_cast<std::size_t>(box.index) < counts.size()
                   ? counts[static_cast<std::size_t>(box.index)]
                   : 0;
    }

    // ---- life cycle and counts (build_load.cpp) ----
    // Empties the load and recounts what is left to load; spots and pieces are kept for reuse.
    void ResetLoad();
    // Copies this state into another load of the same thread; withSpace copies the load space and
    // sequence marks too. Throws std::logic_error, changing nothing, when target is this load or
    // its per-box arrays differ in length.
    void CopyStateTo(tBuildLoad& target, bool withSpace);
    void UpdateUsedExtents(const tBlockInfo& block) noexcept;
    void RecomputeUsedExtents() noexcept;
    void RecountRemaining() noexcept;
    void CountBoxTypesToLoad() noexcept;
    tOverlapCheck* OverlapCheck() const noexcept { return overlapCheck; }
    void SetOverlapCheck(tOverlapCheck* check) noexcept { overlapCheck = check; }
    double RemainingOutsideFaceArea() const noexcept;
    double OutsideFaceAreaPerContainer() const noexcept;
    // The base split, then both saved block indexes := block count - 1.
    void SplitBlocks(bool onlyNoOverhangOnTop, bool onlyFlaggedBoxes, bool onlyShapedTops) override;
    void UpdateRollsPending() noexcept;
    // Another thread may set the quit flag at any time; the deadline is read every
    // kClockEveryPolls polls, and at once with readClock. A stop once seen by Build stays.
    bool QuitRequested(bool readClock = false) const noexcept;
    // The last Build was cut by its deadline.
    bool TimedOut() const noexcept { return deadlinePoll_.TimedOut(); }
    static constexpr uint32_t kClockEveryPolls = 256;
    // Every package of the box data as it was made again (a build changes them as it works).
    void RestorePackageFlags() noexcept;
    // ---- construction (build_load_build*.cpp) ----
    // One entry of the candidate list: a feasible position of a package at a spot.
    struct tCandidate {
        double score = 9999999.0;        // lower is better; 9999999 and above: empty
        tPackageInfo* package = nullptr;  // not owned
        tSpotInfo* spot = nullptr;        // not owned; lives for the pass that found it
        T3DCoord position;
        double length = 0;                // the package's length and width as checked (a spread
        double width = 0;                 // package may have been stretched)
        int32_t supportCode = 4;          // the package's state value after the check
        bool Empty() const noexcept { return score >= 9999999.0; }
    };
    static constexpr int32_t kCandidates = 5;
    using tCandidateList = std::array<tCandidate, kCandidates>;

    // State of one Build call beside the load's own fields.
    struct tBuildCall {
        int32_t value = -1;               // highest sequence to load; -1: every sequence
        int32_t containerIndex = 0;       // the container's position in the container set
        tCandidateList list;              // started afresh for every pass
        bool firstPlacement = true;       // nothing placed yet in this call
        double minSpotHeight = 0;         // lowest active spot of the pass
        tSpotInfo* current = nullptr;     // spots of the pass; not owned
        tSpotInfo* second = nullptr;
        bool wideFirst = false;           // strategy draw read by the spot choice
        bool severalGroups = false;       // boxes still to place belong to two groups
        bool separatorStop = false;       // the zone may close at the next sequence change
        int32_t negativeTraces = 0;       // trace lines written for negative counts
        bool stopPass = false;            // a package that must stand alone was found
        bool foundAtCurrent = false;      // a feasible position was found at the spot
        bool foundAtSecond = false;
        bool listChanged = false;
        int32_t lowestSequence = kUnlimitedCount;  // lowest package sequence of the pass
        int64_t checksSaved = 0;          // candidates the pre-test kept from the check
        int64_t checksRun = 0;
    };

    // Builds the load from the current state: fixed boxes first, then package after package until
    // no spot or package is left, the quit flag is set or (with callback) another thread has loaded
    // everything. value: the highest loading sequence to load; -1: every sequence. A quit during
    // the set-up (while it takes the packages over) ends it at once with stoppedInSetUp: nothing
    // placed, no candidate.
    void Build(int32_t value);
    // Layer mode (singleTypePattern): one box type to load on a pallet loaded in layers, whose
    // base unit suits a layer pattern.
    void DecideLayerMode() noexcept;
    // The strategy of one build, drawn in a fixed order from the walk.
    void DrawStrategy(tBuildCall& call);
    // The per-pass alternate switch.
    void DrawAlternateSwitch() noexcept;
    // Chooses call.current (and maybe call.second) among the active spots.
    void ChooseSpot(tBuildCall& call);
    // The sequence the next pass may load up to (999999: none); sets call.separatorStop.
    int32_t NextSequence(tBuildCall& call, int32_t anchor);
    // Evaluates the packages at the pass's spots into call.list; true when the list changed.
    bool EvaluatePackages(tBuildCall& call);
    // The index of the entry to place, from the filled entries and one draw.
    int32_t ChooseCandidate(tBuildCall& call);
    // Pre-test (routine T) and insertion (routine I) of a candidate against entry k.
    bool PreTest(const tCandidate& c, double& s, const tCandidate& entry, const tSpotInfo& spot) const noexcept;
    bool InsertAt(tCandidateList& list, int32_t k, int32_t last, tCandidate& c);
    // Area already covered above the layer base inside the load space's footprint.
    double LayerTopArea() const noexcept;
    // Statistics of the last Build calls: checks run and checks the pre-test saved.
    int64_t checksRun = 0;
    int64_t checksSaved = 0;

    // Takes block ix out: its units go back to the box type's count still to place, the totals
    // and zone counters drop, the all-in flag clears, the used extents are recomputed and the
    // continuing box follows the new last block (build_load_removal.cpp).
    void RemoveBlock(int32_t ix);

    // A new piece appended to footprintPieces and supportPieces, from the kept pieces when there
    // are any.
    tOverlapInfo& AddFootprintPiece(const T3DCoord& aCrd, uint8_t aKind, uint8_t aRoundAxis, double aLength,
                                    double aWidth, double aHeight);
    // Frees every piece (kept for reuse) and empties supportPieces and every scratch list of pieces.
    void ClearFootprintPieces();

    // ---- random draws: the walk through the shared table ----
    void InitRandom() noexcept;
    double NextRandom() noexcept { return randomWalk.NextRandom(); }
    double RandomBetween(double lo, double hi) noexcept { return randomWalk.RandomBetween(lo, hi); }
    double RandomMultiple(double lo, double hi, double step) noexcept { return randomWalk.RandomMultiple(lo, hi, step); }
    // 0 .. n; a negative n answers 0 without drawing.
    int32_t RandomInt(int32_t n) noexcept { return randomWalk.RandomInt(n); }

    // ---- floor, wall and placement tests (build_load_queries.cpp) ----
    bool AtFloorLevel(double h) const noexcept;
    bool AtOrBelowFloorLevel(double h) const noexcept;
    bool OnFloor(const T3DCoord& crd) const noexcept;
    bool NearSideWall(const T3DBaseObject& item, const T3DCoord& crd) const noexcept;
    double WallFaceArea(const T3DBaseObject& item, const T3DCoord& crd) const noexcept;
    double RaisedFootprintArea() const noexcept;
    void PositionAtSpot(const tPackageInfo& package, const t3DSpace& spot, t3DSpace& position) const noexcept;
    static bool BothZero(const std::pair<double, double>& pair) noexcept;
    bool SupportsEnough(const tBlockInfo& block, const tBlockInfo& other) const noexcept;
    bool StackLimitOk(const tPackageInfo& package, double l, double w) const noexcept;
    bool SeparatorSpaceOk(const tPackageInfo& package, const t3DSpace& position) noexcept;
    bool WidthGapOk(const t3DSpace& position, double clearance) const noexcept;
    // Sets the load space's fill level.
    void EstimateLoadedFront() noexcept;

    // ---- spots (build_load_spots.cpp) ----
    // The new spot (in spots or parked), or nullptr when the point is refused or an existing spot
    // at the same corner took it in.
    tSpotInfo* AddSpot(const T3DCoord& crd, bool skipChecks, double l, double w, double h,
                       const tConfigInfo* sourceConfig, bool keepBase, uint8_t kind);
    void ParkSpot(int32_t ix);
    void ReviveParkedSpot(const t3DSpace& spot);
    void ReloadSpots(bool checkReach);
    void MergeSpots();
    bool SpotClearOfPieces(const t3DSpace& spot) const noexcept;
    bool PointSupported(const T3DCoord& crd) const noexcept;
    void RemoveDuplicateSpots();
    void DeleteSpot(int32_t ix, bool alsoParked);
    // The spot's former index in spots; -1 when it was not there.
    int32_t RemoveSpot(const tSpotInfo* spot, bool alsoParked, bool trace);
    void RemoveSpotsAt(const T3DCoord& corner);
    static bool SpotInSpace(const t3DSpace& spot, const tSpaceData& aSpace) noexcept;
    void TraceSpot(const tSpotInfo& /*spot*/, std::string_view /*text*/) const noexcept {}

    // ---- loading access (build_load_reach.cpp) ----
    bool SpotReachable(const tSpotInfo& spot, bool checkReach) const noexcept;
    void DropUnreachableSpots();
    bool BlockedFromAccess(const tPackageInfo& package, const T3DCoord& corner) const noexcept;

    // ---- group and lead box (build_load_groups.cpp) ----
    tBoxInfo* PickLeadBox() const noexcept;
    void SetNextSequence(const tGroupInfo* group) noexcept;
    void ChooseNextGroup(tGroupInfo*& group) noexcept;

    // ---- stacked-block swaps (build_load_swaps.cpp) ----
    void SwapStackedBlocks();

    // ---- candidate and load checks (build_load_checks.cpp) ----
    double SpreadAllowance(const tPackageInfo& package, bool alongLength) const noexcept;
    bool StackCountAllowed(const tPackageInfo& package, const t3DSpace& position) const noexcept;
    // A package of units of more than one stack id (two products side by side or one on the
    // other): each unit's stacking rules are its own, not the package's.
    bool MixedStackIds(const tPackageInfo& package) const noexcept;
    // The units of u's stack id in the package whose footprint shares u's (u's own counted).
    int32_t UnitsOfStackOver(const tPackageInfo& package, const T3DCoord& corner, const tPlacedUnit& u) const noexcept;
    // A place under blocks placed before (the gap under an overhang): every block that would stand on
    // the package must be allowed there as though placed on it (top-only, bottom-only, stack codes,
    // stack count, supported weight).
    bool CarriesWhatStandsAbove(const tPackageInfo& package, const t3DSpace& position) const noexcept;
    // Every block of the stack id below base, down the stack, still within its maximum stack with
    // `units` more of its kind standing on it.
    bool KindCountsHoldBelow(const t3DSpace& base, int32_t stackId, int32_t units, int32_t depth) const noexcept;
    // Units of b's stack id one upon another from b up, b's own counted.
    int32_t KindHeightFrom(const tBlockInfo& b, int32_t depth) const noexcept;
    static constexpr int32_t kMaxStackWalk = 64;
    bool BracedAtBack(const tPackageInfo& package, const T3DCoord& position) noexcept;
    bool PackageFitsThroughDoor(const tPackageInfo& package) const noexcept;
    bool CogWithinLimits() noexcept;
    // Within the limits as the finished load will stand: moved forward to relieve the first axle
    // where it has the room (PositionLoad), as the placements counted on.
    bool AxleLoadsWithinLimits() noexcept;
    // How far the whole load may move forward: each block inside the container and its zone.
    double RoomAhead() const noexcept;
    bool WeightDistributionOk() noexcept { return CogWithinLimits() && AxleLoadsWithinLimits(); }
    bool LayerAreaReached() const noexcept;
    bool SeveralSequencesRemaining() const noexcept;
    // 0, 1 or 2: counting stops at 2.
    int32_t CountSupportsBelow(const t3DSpace& position) noexcept;
    void MarkUnstackablePackages(std::span<tPackageInfo* const> list) const noexcept;
    bool ClosesOneHighTop(const tPackageInfo& package, const t3DSpace& candidate, double freeTop) const noexcept;
    bool TakesLastFloor(const tPackageInfo& package, const t3DSpace& candidate) const noexcept;

    // ---- footprint pieces, merges, zone centre (build_load_pieces.cpp) ----
    void MoveBlockWithFootprint(tBlockInfo& block, TDirection axis, double distance);
    void MergeInHeight();
    void MergeInLengthAndWidth();
    void ComputeZoneCogLength() noexcept;
    // a and b are handed on unchanged to the support-extent search of the pieces below.
    void SetupFootprintPiece(tOverlapInfo& piece, bool a, bool b);
    static bool TraceOn() noexcept { return false; }
    void TraceBlock(const tBlockInfo& /*block*/, std::string_view /*text*/) const noexcept {}

    // ---- candidate score (build_load_score.cpp) ----
    // Lower is better; shifted: the feasibility check moved the candidate. Every call takes its
    // own draws from the walk.
    double ScoreCandidate(const tPackageInfo& package, const tSpotInfo& spot, const t3DSpace& candidate,
                          bool shifted) noexcept;

    // ---- package admission (build_load_admission.cpp) ----
    // A plain block of one box type and one configuration.
    static bool Homogeneous(const tPackageInfo& package) noexcept;
    // Some units of the box type are placed in this load.
    bool BoxStarted(const tBoxInfo& box) const noexcept;
    bool DiffBoxTargetActive() const noexcept;
    bool POLimitActive() const noexcept;
    // True: the build drops the package from its list.
    bool PackageUnusable(const tPackageInfo& package) const noexcept;
    // True: the package may not be tried at this spot. Takes one draw in layer mode.
    bool PackageRefused(const tPackageInfo& package, const T3DCoord& spotCorner) noexcept;
    bool DiffBoxLimitReached(const tPackageInfo& package) const noexcept;
    bool POLimitReached(const tPackageInfo& package) const noexcept;
    bool LayerCanBeFilled(const tPackageInfo& package, double height) const noexcept;
    bool ConfigPriorityReached(const tPackageInfo& package) const noexcept;
    bool CombinationCodesAllowed(const tPackageInfo& package) const noexcept;
    bool CurrentBoxCanContinue() const noexcept;
    bool BoxHasConfigFor(const tBoxInfo& box, int32_t units) const noexcept;

    // ---- spots after a placement and spots made again (build_load_new_spots.cpp) ----
    // Spots the block covers move to its front or right side, or go.
    void NewSpotsAfterBlock(const tBlockInfo& block);
    void NewSpotsAfterAllBlocks();
    // The front, side, top and seat spots of a package placed at position from the spot at
    // spotCorner; noChecks for fixed boxes; secondPass for the builder's second call on pallets.
    void AddSpotsAtPackage(const tPackageInfo& package, const T3DCoord& position, const T3DCoord& spotCorner,
                           bool noChecks, bool secondPass);
    // Both spot lists rebuilt for the current load space.
    void InitialSpots();
    // Adds the spots the placed blocks offer in the load space; one draw per block that opens front
    // and side spots.
    void RecreateSpots(bool keep);
    bool BatchVolumeExceeded() const noexcept;

    // ---- placement (build_load_place.cpp) ----
    // Places the package with its back-left-bottom corner at position (which a pallet edge shift
    // may move), found from the spot at spotCorner; a fixed box passes its own position as both.
    void PlacePackage(tPackageInfo& package, T3DCoord& position, bool fixed, const T3DCoord& spotCorner);
    // A new block of the package at crd, not yet in blocks; answers whether its units nest.
    bool AddBlockFromPackage(const tPackageInfo& package, bool fixed, std::unique_ptr<tBlockInfo>& block,
                             const T3DCoord& crd, double length, double width);
    // The fewest further units the same-stack blocks right below the block allow; 999999 at floor
    // level or with none.
    int32_t StackLimitBelow(const tPackageInfo& package, const tBlockInfo& block) const noexcept;
    // How PlacePackage records the package.
    bool PackageMoved(const tPackageInfo& package, const T3DCoord& position, const T3DCoord& spotCorner) const noexcept;
    bool PackageReSeats(const tPackageInfo& package, bool moved) const noexcept;
    bool PackageUnitWise(const tPackageInfo& package, const T3DCoord& position, bool reSeat) const noexcept;
    // Frees every piece and makes the pieces of the placed blocks again (with onlyInSpace of those
    // in the load space); does nothing while supported weights are kept, which a rebuild would lose.
    void RebuildFootprintPieces(bool onlyInSpace);

    // ---- footprint pieces of units and blocks, lowering (build_load_footprints.cpp) ----
    // The pieces of one unit at corner: one plain piece (of source's size) for a Full or Tapered
    // top, else the outline and its bars or posts. stackid and stackCode are the pieces' stack id
    // and stack code (the configuration's, or a block's own); lower lowers the plain piece or the
    // outline onto what lies below before it is appended.
    void AddFootprintPieces(const T3DBaseObject& source, const tConfigInfo& config, double heightOffset, bool lower,
                            int32_t aZoneIndex, const T3DCoord& corner, bool topOnly, int32_t sequence,
                            double weightBudget, const tBoxInfo* box, int32_t stackid, int32_t stackCode);
    // The pieces of unit slot i of a package being placed, at place.
    void AddPiecesForBox(const tPackageInfo& package, int32_t i, const T3DCoord& place);
    // The pieces of a placed block, as when the pieces are rebuilt: never lowered.
    void AddPiecesForBlock(const tBlockInfo& block);
    // Lowers a just-placed block or piece onto the highest block or lost space below it.
    void LowerOntoSupport(t3DSpace& space) const noexcept;
    // LowerOntoSupport, then the piece's top follows.
    void LowerPiece(tOverlapInfo& piece) const noexcept;
    // The package at crd overlaps no footprint piece.
    bool FreeOfFootprints(const tPackageInfo& package, const T3DCoord& crd);

    // ---- supported extents and load on the supports (build_load_support_extents.cpp) ----
    // The supported surface below the footprint start..end (start.hcoord is its bottom), found
    // among the pieces whose top lies within the allowed step below; empty (back > front) when
    // nothing counts and the container has no floor profile.
    tPieceRect SupportExtents(const T3DCoord& start, const T3DCoord& end, bool alongLength, bool alongWidth,
                              int32_t stackid) const noexcept;
    // The same for a piece, from its corner to its parent's front and right; its own extent when
    // nothing below counts.
    tPieceRect PieceSupportExtents(const tOverlapInfo& piece, int32_t stackid, bool alongWidth,
                                   bool alongLength) const noexcept;
    // The stack rules and the remaining carrying capacity of the pieces below allow the package at
    // c. Writes the pieces' supportShare.
    bool SupportWeightOk(const tPackageInfo& package, const T3DCoord& c) noexcept;
    // Every bottom unit of the package over the piece is of the piece's stack id.
    bool BottomUnitsOfStackOn(const tPackageInfo& package, const T3DCoord& c, const tOverlapInfo& piece) const noexcept;
    // Where weights are limited and what the package at position carries reaches a limit (its
    // own, or one below it), weight must go down unit by unit: one piece over the whole package
    // would spread the load of what stands on part of it over all it stands on.
    bool WeightGoesDownByUnit(const tPackageInfo& package, const T3DCoord& position) const noexcept;
    // Position of the piece in footprintPieces; -1 when absent.
    int32_t PieceIndex(const tOverlapInfo* piece) const noexcept;

    // ---- supported-weight bookkeeping (build_load_weights.cpp) ----
    // Charges the package's weight to the pieces it stands on and on down the stacks; pieceRefs
    // collects the pieces whose limits must be recomputed.
    void DistributePackageWeight(const tPackageInfo& package, const T3DCoord& position);
    // Shares weight out over the pieces the piece rests on, in proportion to the areas, and on down.
    void PassWeightDown(tOverlapInfo& piece, double weight);
    // Links new pieces to the pieces below them, then recomputes the budgets and load-ratio caps
    // upward from the lowest piece in pieceRefs.
    void PropagateSupportLimits();
    // While supported weights are kept: frees every piece and makes the pieces of the placed
    // blocks again from the bottom up, one piece per unit column, each block's weight charged to
    // what it stands on as its placement charged it. For steps that add or move whole blocks
    // (spread, copied and turned layers), whose pieces the plain rebuild cannot make.
    void RebuildPiecesCarryingWeight();
    // ---- candidate geometry on the blocks below (candidate_geometry.cpp) ----
    // A one-unit package may nest into a tapered unit of its own configuration right below.
    bool NestsOnSameConfig(const tPackageInfo& package, const T3DCoord& corner) const noexcept;
    // Lowers the candidate onto the highest block below (above base level, outside layer mode) and
    // moves it forward or right toward the centre of a single one-unit block with a frame top;
    // with centreOnly clear never past that block's end.
    void SettleOnBlock(t3DSpace& candidate, bool centreOnly) const noexcept;
    // Moves corner onto the position grid of the same box type below; false when a second move
    // along one axis would be needed.
    bool AlignToPositionGrid(const tPackageInfo& package, T3DCoord& corner) const noexcept;
    bool UnderhangOk(const tPackageInfo& package, const T3DCoord& corner) const noexcept;
    bool StackBaseOk(const tPackageInfo& package, const T3DCoord& corner) const noexcept;
    bool SameFootprintBelow(const t3DSpace& candidate) const noexcept;

    // ---- pallet units: grid, corner regions, bridging (unit_support.cpp) ----
    // k: the unit's configuration; u: its back-left-bottom corner.
    bool UnitStackAlignmentOk(const tConfigInfo& k, const T3DCoord& u) const noexcept;
    bool CornerRegionSupported(const t3DSpace& region, const tPackageInfo& package, bool atBack,
                               bool atLeft) const noexcept;
    bool CornerOnSameBoxGrid(const tPackageInfo& package, const t3DSpace& region) const noexcept;
    // Uses pieceList2 and pieceList3 as scratch.
    bool GapsBridged(const t3DSpace& unit, const tConfigInfo& config) noexcept;

    // ---- support of a candidate (candidate_support.cpp) ----
    // Writes the package's supportCode: 4, or 3 when a pallet unit was accepted one corner short.
    bool SupportOk(tPackageInfo& package, const T3DCoord& corner) noexcept;
    // c: the candidate corner; p: the probe; f: the far point (f.hcoord = the lowest carrying top).
    bool ProbePointSupported(const T3DCoord& c, const T3DCoord& p, const T3DCoord& f,
                             const tPackageInfo& package) const noexcept;
    bool LyingRollSupported(const tPackageInfo& package, const T3DCoord& c) const noexcept;
    bool OverhangSupportOk(const tPackageInfo& package, const T3DCoord& c) const noexcept;
    bool FloorSlopeOk(const tPackageInfo& package, const T3DCoord& c) const noexcept;

    // ---- the candidate feasibility check (check_candidate.cpp) ----
    // May the package stay at candidate, the package's box placed at spot? The check may move the
    // candidate and, for a spread package, lengthen or widen both candidate and package. reason:
    // the code of the first failed test (RejectCodeText), -1 when it stopped before the tests;
    // shifted: the candidate overlapped a lost space of the container.
    bool CheckCandidate(tPackageInfo& package, const tSpotInfo& spot, t3DSpace& candidate, bool& shifted,
                        int32_t& reason);
    // The check itself at the candidate's place (CheckCandidate adds the retries after its refusals).
    bool CheckCandidateAt(tPackageInfo& package, const tSpotInfo& spot, t3DSpace& candidate, bool& shifted,
                          int32_t& reason);
    // The check once more with the unit at the far end of the free room ahead of it (axles).
    bool CheckAtFarEnd(tPackageInfo& package, const tSpotInfo& spot, const t3DSpace& asked, t3DSpace& candidate,
                       bool& shifted, int32_t& reason);
    // Profiles, and upright rolls standing above the floor, rule out aligning the candidate to
    // pallet edges and shifting it away from placed goods.
    bool ShiftingBlocked(const tPackageInfo& package, const t3DSpace& candidate) const noexcept;

private:
    friend class tBuildLoadProbe;  // tests of the construction's private steps

    // Spot choice routines over the eligible spots (height at most call.minSpotHeight + band).
    // Weights: a height, c width, d length; (lA, wA, hA) first and (lB, wB, hB) second values.
    tSpotInfo* NearestSpot(tBuildCall& call, double a, double c, double d);
    void BestTwoSpots(tBuildCall& call, double lA, double wA, double hA, double lB, double wB, double hB);
    void CentreSpots(tBuildCall& call, double lA, double wA, double hA, double lB, double wB, double hB);
    void TwoSpots(tBuildCall& call, bool centre, double lA, double wA, double hA, double lB, double wB, double hB);
    bool SpotEligible(const tBuildCall& call, const tSpotInfo& spot) const noexcept;
    // Deletes an active spot while the pass may refer to it: the pass forgets it first.
    void DeletePassSpot(tBuildCall& call, int32_t ix, bool alsoParked);
    // Steps of Build.
    void PlaceFixedBoxes(tBuildCall& call);
    // The fixed box's place lies in the container, no placed block takes any of it, and a unit of
    // that configuration rests there (FixedPlaceHolds).
    bool FixedPlaceFree(const tFixedboxInfo& fb, const tConfigInfo* config) const noexcept;
    void RecordDrops(tBuildCall& call);
    void StartSequence(tBuildCall& call, bool skipForLomberk, bool newZoneSpots);
    void PrepareSpotSupport(tSpotInfo& spot) const noexcept;
    void CollectNearRoundPieces(const tBuildCall& call);
    // The layer mode's type for a new layer: curLayer.box.
    void ChooseLayerBox();
    // Mixed layers: the types kept off the zone's first layer (partedKeptOut, partedFloor).
    void KeepPartedLayerApart();
    // Mixed layers over goods that carry limited weight: the types kept off the cycle's spots
    // (spentKeptOut), those whose units would use up what the columns below a spot carry where the
    // type the layer order puts first leaves the goods left a place there.
    void KeepSpendingTypesOff(const tBuildCall& call);
    uint64_t SpendingTypesAt(const tSpotInfo& spot) const;
    // The layer type drawn by the stacking rules for the layer at the space's bottom; mixed: the
    // first of the order, whose kept-out types it records, else curLayer.box by a draw.
    void DrawZoneLayer(bool mixed);
    void RetireSpot(tBuildCall& call, tSpotInfo* spot);
    void AfterPlacement(tBuildCall& call, const tCandidate& chosen);
    bool SpotsExhausted(tBuildCall& call);
    void ForgetProductBox() noexcept { currentBox = nullptr; }
    bool SeveralGroupsRemain() const noexcept;
    bool AnyUnitsLeft(int32_t maxSequence) const noexcept;
    void EndProductIfDone();
    void RefreshDimensionStats(bool useStrict);
    bool AdvanceAllPriorities(bool reset, bool skip);
    // The build's package list: the box data's packages, each as it was made, by reference (a
    // copy of each took as long as the build's first passes with a thousand box types, and as much
    // memory again as the box data's list). false: the quit flag cut it short (the list is left
    // partial).
    bool CopyPackagesFromBoxData();
    // A package found unusable in a pass is marked, and the marked ones leave the list together at
    // the pass's end: one erase each would shift the rest of a list of hundreds of thousands.
    // Marks come in descending positions, as the pass walks the list from its end.
    void DropPackage(int32_t ix) { droppedPackages_.push_back(ix); }
    void DropMarkedPackages();
    void EmptyPackages();
    std::vector<int32_t> droppedPackages_;  // marked by DropPackage, in descending order
    std::vector<int32_t> activeCounts_;  // scratch: counts by active box
    mutable TStopPoll deadlinePoll_;      // armed with deadlineMs by Build
    // Scratch of MarkUnstackablePackages: box type and configuration that nothing carries.
    mutable std::vector<std::pair<const tConfigInfo*, const tBoxInfo*>> unstackable_;

    tKeptPool<tSpotInfo> spotPool_;        // freed spots of both lists
    tKeptPool<tOverlapInfo> piecePool_;    // freed footprint pieces
    // Scratch of CopyStateTo: a hash table of the source's pieces by address, with their list
    // positions.
    tPieceCopyScratch pieceCopy_;

    std::unique_ptr<tSpotInfo> NewSpot(const T3DCoord& crd, double l, double w, double h) {
        return spotPool_.Take(crd, l, w, h);
    }
    void FreeSpot(TObjList<tSpotInfo>& list, int32_t ix) { spotPool_.Keep(list.DeleteButKeep(ix)); }
    void FreeAllSpots(TObjList<tSpotInfo>& list);
    void MoveSpot(TObjList<tSpotInfo>& from, int32_t ix, TObjList<tSpotInfo>& to) { to.Add(from.DeleteButKeep(ix)); }
    void CopyPiecesTo(tBuildLoad& target) const;
    // The support region of a raised piece from the pieces below it (see SetupFootprintPiece).
    void SupportRegionFromBelow(tOverlapInfo& piece, bool a, bool b);
    // Charges every pending weight to its outline and passes it on down.
    void PassPendingWeights();
    // SwapStackedBlocks: the room left on a moved block; may A (lower) and B (upper) change places?
    void RefreshStackRoom(tBlockInfo& b) const noexcept;
    bool SwapWanted(const tBlockInfo& A, const tBlockInfo& B) noexcept;
    // GapsBridged along the length or across the width, over the pieces below in pieceList2.
    bool GapBridgedAlong(const t3DSpace& unit, const tConfigInfo& config, bool across) noexcept;
    // SupportOk's two methods: probe points (p1: the first probe, mhd: the allowed step), and
    // corner regions per bottom unit.
    bool SupportByProbes(const tPackageInfo& package, const T3DCoord& c, const T3DCoord& p1,
                         double mhd) const noexcept;
    bool SupportByCorners(tPackageInfo& package, const T3DCoord& c) noexcept;
    // Admission helpers: a placed block has the box type; unit i of the package brings a box type
    // that neither an earlier unit nor a placed block has; the box type's remaining and per-container
    // counts allow boxes more; the room held back for kept-together box types allows this much.
    bool BoxOnPlacedBlock(const tBoxInfo* box) const noexcept;
    bool NewBoxTypeInPackage(const tPackageInfo& package, int32_t i) const noexcept;
    bool CountsAllow(const tBoxInfo& box, int32_t boxes) const noexcept;
    bool KeepTogetherRoom(double volume, double weight) const noexcept;
    // Spot helpers: the height of a front or side spot at corner; a top spot, revived when AddSpot
    // parked it; a block after position i has its corner at corner.
    double SpotHeightAt(const T3DCoord& corner, const T3DCoord& spotCorner, double baseHeight) const noexcept;
    void AddTopSpot(const T3DCoord& corner, bool noChecks, double l, double w, double h, const tConfigInfo* config,
                    uint8_t kind);
    bool CornerTakenAfter(int32_t i, const T3DCoord& corner) const noexcept;
    // Placement helpers.
    void FillBlock(tBlockInfo& block, const tPackageInfo& package, const tConfigInfo& config, bool fixed) const;
    tOverlapInfo& AddPackagePiece(const tPackageInfo& package, const T3DCoord& at, double length, double width,
                                  uint8_t kind, uint8_t roundAxis, double weightBudget);
    void RecordHomogeneous(tPackageInfo& package, T3DCoord& position, bool fixed);
    void RecordUnit(tPackageInfo& package, int32_t i, T3DCoord& position, const T3DCoord& spotCorner,
                    bool fixed, bool reSeat);
    // A homogeneous package at position is spread toward the pallet edges.
    bool SpreadsOnPallet(const tPackageInfo& package, const T3DCoord& position) const noexcept;
    // SupportOk at a shifted place; a rejection leaves the package's support code as it was.
    bool ShiftedSupportOk(tPackageInfo& package, const T3DCoord& at) noexcept;
    // Moves at toward the pallet's front and right edges and stretches a package of several columns
    // or rows (length, width); answers the single-column and single-row moves, which the support
    // check must still accept.
    T3DCoord PalletSpreadShift(const tPackageInfo& package, T3DCoord& at, double& length, double& width) const noexcept;
    // PalletSpreadShift with the support check; false when it took a single-column or -row move
    // back.
    bool SpreadSupported(tPackageInfo& package, T3DCoord& at, double& length, double& width) noexcept;
    // The first unit of a structured-top package at an edge gap no box could use moves out to the
    // edge, and the package's position with it, when it is still supported there.
    bool StructuredTopEdgeShift(tPackageInfo& package, T3DCoord& place, T3DCoord& position) noexcept;
    // A sofa configuration's back rest or seat shape for a rotation; nullptr where none is named.
    const t3DObject* SofaPartShape(const tConfigInfo& config, int32_t rotation, bool seat) const noexcept;
    // Replaces a block of a complex product by its parts.
    void ExpandIfComplex(tBlockInfo& block, const tConfigInfo& config);
    // A re-seated unit's place lies in the container and overlaps no placed unit or lost space.
    bool ReSeatFits(const tPackageInfo& package, const tConfigInfo& c, int32_t rotation, const T3DCoord& r);
    void UpdateZoneUsedExtents(const T3DCoord& position, double length, double width, double height) noexcept;
    // The load's and the zone's used length and width after a package moved forward or right.
    void ExtentsAfterShift(const T3DCoord& position, double length, double width, double height) noexcept;
    static void AddToPerBox(std::vector<int32_t>& counts, const tBoxInfo& box, int32_t n) noexcept;
};

}  // namespace trv::cle
