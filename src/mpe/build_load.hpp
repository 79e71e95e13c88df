// The construction state of one pallet-engine load while the randomised spot construction fills
// it: open and set-aside spots, per-box-type counters, the totals of the current zone or layer,
// the current layer, scratch geometry, footprint pieces and the repeatable random walk. The base
// of the zone load; tests create it directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <span>
#include <utility>
#include <vector>

#include "engine/choice_rules.hpp"
#include "engine/kept_pool.hpp"
#include "engine/overlap_info.hpp"
#include "engine/piece_list.hpp"
#include "engine/score_cap.hpp"
#include "engine/spot_info.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/obj_list.hpp"
#include "mpe/base_load.hpp"
#include "packing/random_table.hpp"
#include "packing/space_data.hpp"

namespace trv {
class TProgress;
class tPackageInfo;
}  // namespace trv

namespace trv::mpe {

class tOverlapCheck;

// The layer being built.
struct TCurLayer {
    tBoxInfo* Box = nullptr;
    double MinConfigHeight = 0;
    double Height = 0;
    double FreeTopArea = 0;
    double NetFootprint = 0;
    double Weight = 0;
    uint8_t SingleBox = 0;
    double MaxUnitFootprint = 0;
    int32_t Units = 0;
    uint64_t AboveOnly = 0;  // mixed layers: the types kept out of this layer (KeptOutOfMixedLayer)

    void Init() noexcept { *this = TCurLayer{nullptr, 9999999.0, 0, 0, 0, 0, 1, 0, 0}; }
    static void Copy(TCurLayer& dest, const TCurLayer& src) noexcept { dest = src; }
};

class tBuildLoad : public tBaseLoad {
public:
    // Create: the load is empty; the search calls ResetLoad before a build.
    tBuildLoad(int32_t aThreadIx, TContainerInfo* aContainer, const BuildOptions& options, TXMLOptInfo* aOptinfo,
               tGData* aGdat, TCData* aCdat, tBData* aBdat);
    ~tBuildLoad() override = default;

    TObjList<tSpotInfo> Spots;
    TObjList<tSpotInfo> SavedSpots;
    TRandomWalk RandomWalk;               // RandIndex, RandStep, RandOffset
    int32_t UnitsToLoad = 0;
    double VolumeToLoad = 0;
    double WeightToLoad = 0;
    uint8_t GroupRestricted = 0;
    int32_t CurBatch = 0;
    double BuildRatio = 0;
    int32_t SeqFloor = 0;
    int32_t CurSeq = 0;
    int32_t PrevSeq = 0;
    int32_t PrevSeq2 = 0;
    tGroupInfo* GroupA = nullptr;
    tGroupInfo* GroupB = nullptr;
    int32_t MinSeqInGroup = 0;
    uint8_t FloorAreaTight = 0;
    uint8_t TopAreaTight = 0;
    uint8_t WeakTopsToLoad = 0;  // weak-topped goods that may stand raised are still to load
    uint8_t OneHighTypes = 0;    // some box type has a configuration of maxstack 1
    uint8_t RollsPending = 0;
    uint8_t KindOneOnly = 0;
    uint8_t BuildSwitchA = 0, BuildSwitchB = 0, BuildSwitchC = 0, BuildSwitchD = 0;
    uint8_t SortDistances = 0, AltScoreWeights = 0;
    double StartEffVolume = 0;
    double BuildFactor = 0;
    std::vector<int32_t> PickedCount;
    tOverlapInfo ScratchOverlap{T3DCoord{}, 0, kNotRound, 1, 1, 1};
    t3DSpace ScratchSpace1{1, 1, 1, T3DCoord{}}, ScratchSpace2{1, 1, 1, T3DCoord{}}, ScratchSpace3{1, 1, 1, T3DCoord{}},
        ScratchSpace4{1, 1, 1, T3DCoord{}}, ScratchSpace5{1, 1, 1, T3DCoord{}};
    std::vector<tPackageInfo*> Packages;  // not owned
    tBoxInfo* LastBox = nullptr;
    double BuildValueA = 0, BuildValueB = 0;
    double PosWeight1 = 0, PosWeight2 = 0, PosWeight3 = 0, PosWeight4 = 0;
    int32_t PlaceCount = 0;
    uint8_t ComplexBuild = 0;
    std::vector<tOverlapInfo*> PieceRefs;  // not owned
    std::vector<tOverlapInfo*> OverlapList1, OverlapList2, OverlapList3;  // not owned
    std::vector<tOverlapInfo*> WeightScratchPieces;  // SupportedWeightOk's pieces below a package; not owned
    std::vector<double> WeightScratchCharges;        // and the weight its units put on each
    tOverlapCheck* OverlapCheck = nullptr;  // set from outside
    int32_t DiffBoxesUsed = 0;
    int32_t POsUsed = 0;
    double PlacedVolume = 0;
    double PlacedVolumeOptional = 0;
    double ReservedVolume = 0, ReservedWeight = 0;
    int32_t BlockMark1 = -1, BlockMark2 = -1;
    double OptionalVolume = 0, OptionalWeight = 0;
    tBoxInfo* SingleSpaceBox = nullptr;
    double CogSum = 0;
    std::function<bool(tBuildLoad&)> OnEvent;  // a customer's hook between cycles; true: stop the build
    // For measurement only, over every build of this load (no reset or copy touches them): fit
    // checks made, and candidate spots whose pre-test spared the check.
    int64_t FitChecksRun = 0;
    int64_t FitChecksSaved = 0;
    tSpaceData LoadSpace;
    int32_t ZoneIndex = 0;
    int32_t LayerNo = 0;
    int32_t IterRef = 0, ZoneRound = 0, IterNo = 0;
    tGroupInfo* CurGroup = nullptr;
    tGroupInfo* NextGroup = nullptr;
    uint8_t IsLastType = 0;
    uint8_t ZoneFlag = 0;
    tBoxInfo* FirstBox = nullptr;
    tBuildLoad* RefLoad = nullptr;  // not owned
    TProgress* Progress = nullptr;  // not owned
    TCurLayer CurLayer;
    int32_t CompareCount = 0;
    int32_t AcceptCount = 0;
    int32_t ZoneUnits = 0;
    double UsedLength = 0, UsedWidth = 0, UsedHeight = 0;
    double ZoneVolume = 0, ZoneWeight = 0;
    double TargetVolume = 0;
    double PlacedEffVolume = 0;
    uint8_t BuildSwitchE = 0, TargetsFromStart = 0, BuildSwitchF = 0, BuildSwitchG = 0;
    std::vector<int32_t> TargetCount;
    std::vector<int32_t> Remaining;
    uint8_t AllBoxesIn = 0;
    TObjList<tOverlapInfo> FootprintPieces;
    std::vector<tOverlapInfo*> TopShapes;  // not owned
    int32_t DiffBoxTarget = 0;
    uint8_t NoPlacementYet = 0;
    int32_t PlacementSteps = 0;
    uint8_t LowFill = 0;
    double RandomScale = 5.0;
    uint8_t FinalContainer = 0;
    // The goods left, as counted at the reset, fit the container by volume and weight (to the
    // brim: FinalContainer asks for a tenth to spare).
    bool GoodsLeftFit() const noexcept {
        return TolLessEqual(VolumeToLoad, container->VolumeCapacity()) &&
               TolLessEqual(WeightToLoad, container->weightCapacity);
    }
    uint8_t SearchFlag = 0;
    double HeightLimit = 0;
    uint8_t BuildSwitchH = 0;
    t3DShape ScratchShape{1, 1, 1, T3DCoord{}, kNotRound, 0};

    // ---- life cycle and state ----
    void ResetLoad();
    // Copies the construction state into dest (dest keeps its own objects); with withSpace the
    // load space and the sequence values too. dest must hold per-box arrays of the same length and
    // be another load: otherwise std::logic_error and nothing changes.
    void CopyTo(tBuildLoad& dest, bool withSpace) const;

    void InitRandom() noexcept;
    double NextRandom() noexcept { return RandomWalk.NextRandom(); }
    double RandomBetween(double lo, double hi) noexcept { return lo + NextRandom() * (hi - lo); }
    int32_t RandomInt(int32_t n) noexcept { return RandomWalk.RandomInt(n); }

    // Takes a placed block out (freed) and returns its units.
    void RemoveBlock(tBlockInfo* block);
    void MarkBlockCount() noexcept { BlockMark1 = BlockMark2 = blocks.Count() - 1; }
    void SplitBlocks(bool boxflag, bool batchflag, bool topflag) override;
    void MergeInHeight();
    void MoveBlockWithFootprint(tBlockInfo& block, TDirection axis, double distance);
    double UsedExtentAlongGrowth() const noexcept;
    bool DiffBoxTargetActive() const noexcept;
    bool POTargetActive() const noexcept;
    void UpdateRollsPending() noexcept;
    void CountBoxTypesToLoad() noexcept;
    void RecomputeUsedExtents() noexcept;
    bool IsFloorLevel(double h) const noexcept;
    void SingleBoxLayersTest();

    // ---- spots ----
    tSpotInfo* AddSpot(const T3DCoord& corner, bool force, double length, double width, double height,
                       const tConfigInfo* source, bool onTop, uint8_t shapedTop);
    void SetSpotAside(int32_t index);
    void ReloadSpots();
    void ReclaimSavedSpot(const tSpotInfo& spot);
    void MergeDuplicateSpots();
    void RemoveSpot(tSpotInfo* spot, bool alsoFromSaved);
    void RemoveSpotsAt(const T3DCoord& corner);
    void RemoveDuplicateSpots();
    void SplitSpotsByBlock(const tBlockInfo& block);
    void SplitSpotsByAllBlocks();
    void AddSpotsAroundPackage(const tPackageInfo& package, const T3DCoord& corner, const T3DCoord& refCorner,
                               bool force, bool sideOnly);
    void InitSpots();
    // Spots the container's own shape opens: in front of, beside and on its lost spaces, and on a
    // floor profile where it changes; none inside a lost space.
    void AddShapeSpots();
    void RecreateSpots(bool withSpaceSpots);
    bool PointSupported(const T3DCoord& point) const noexcept;
    static bool CornerInSpace(const T3DBaseSpace& spot, const tSpaceData& space) noexcept;

    // Footprint pieces: append and free (pieces freed are kept for reuse); freeing empties every
    // list that refers to pieces.
    tOverlapInfo* AddFootprintPiece(const T3DCoord& crd, uint8_t kind, uint8_t roundAxis, double l, double w, double h);
    void ClearFootprintPieces();

    // ---- footprint pieces and the load network (build_load_pieces.cpp) ----
    // Index of piece in FootprintPieces; -1 when absent.
    int32_t PieceIndex(const tOverlapInfo* piece) const noexcept;
    // The run lets a unit lean on a neighbouring block to find support.
    bool RobotSupportFeatures() const noexcept;
    // A placed block ends at the space's back (left) within the top height tolerance, overlaps it
    // across (along) and stands higher than the space's bottom by more than that tolerance.
    bool HasBlockBehindToLean(const T3DBaseSpace& space) const noexcept;
    bool HasBlockLeftToLean(const T3DBaseSpace& space) const noexcept;
    // Surface rectangle (footRect), support rectangle (supportRect, from the pieces below unless at
    // floor level) and bearing area of a piece by its top type.
    void SetPieceBounds(tOverlapInfo& piece, bool alongLength, bool alongWidth) const noexcept;
    // Lowers space onto the highest placed block below it (or the floor); nothing for layered
    // loads, rolls or a pallet loaded in layers at the load space's bottom.
    void SettleOnBlocks(T3DBaseSpace& space) const noexcept;
    void SettlePiece(tOverlapInfo& piece) const noexcept;
    // The region a unit on piece may rest on, grown over the pieces whose tops meet its bottom;
    // a range left inverted means no support in that direction.
    void ExtendSupportRect(const tOverlapInfo& piece, int32_t stackid, double& back, double& front, double& left,
                           double& right, bool alongLength, bool alongWidth) const noexcept;

    // ---- piece makers, rebuild and the load network ----
    // (members of build_load_network.cpp)
    // The pieces of one unit or block at crd: one piece of obj's size for a closed top, else the
    // whole footprint and its bars or posts (of the configuration's size, extraHeight taller).
    // stackix and stackid are the pieces' stack values (the configuration's or a block's own);
    // settle lowers the piece or whole onto the blocks below; toLayerTop stretches the piece or the
    // parts up to topLevel.
    void MakeFootprintPieces(const T3DBaseObject& obj, const tConfigInfo& config, const tBoxInfo* box, double topLevel,
                             bool toLayerTop, double extraHeight, bool settle, int32_t zoneix, const T3DCoord& crd,
                             bool toponly, int32_t batch, double capacity, int32_t stackix, int32_t stackid);
    // The pieces of unit i of a package placed with that unit at crd.
    void MakeUnitPieces(const tPackageInfo& package, int32_t i, const T3DCoord& crd);
    // The pieces of a placed block, with the block's own stack values.
    void MakeBlockPieces(const tBlockInfo& block);
    // Frees every piece and makes the placed blocks' pieces again (with onlyInSpace of those in
    // the load space); nothing under limiting supported weights, whose network a rebuild would lose.
    void RebuildFootprintPieces(bool onlyInSpace);
    // Under limiting supported weights, where blocks leave or join without a rebuild: drops the
    // pieces that a removed block (its extents) left, with their contacts; makes and links the
    // pieces of an added block and charges its weight to what it stands on. The other pieces keep
    // their history.
    void DropBlockPieces(const T3DBaseSpace& removed);
    void AddBlockPieces(const tBlockInfo& block);
    // The load network: the weight of the package placed at crd is charged to the pieces its
    // bottom units stand on and on down; PushLoadDown passes weight from piece to the pieces it
    // rests on; LinkNewPieces links the new pieces and recomputes capacities and pressure limits.
    void DistributeWeight(const tPackageInfo& package, const T3DCoord& crd);
    void PushLoadDown(tOverlapInfo& piece, double weight);
    void LinkNewPieces();

    // ---- support, supported weight and position tests ----
    // (members of build_load_support.cpp and build_load_position.cpp)
    // The package at corner rests well enough on the floor or on the pieces below, box by box over
    // its bottom row. Writes the package's supportCode: 4, or 3 when one corner of a box was
    // forgiven by the inner square.
    bool SupportOk(tPackageInfo& package, const T3DCoord& corner);
    // Every bottom box of the package at corner stands wholly on tops of lost spaces that may carry
    // (within the allowed height difference below it): it stands as on a raised floor.
    bool OnLostSpaceTops(const tPackageInfo& package, const T3DCoord& corner) const noexcept;
    // Two support lines across (or along) a lying roll each rest on a piece.
    bool LyingRollSupportOk(const tPackageInfo& package, const T3DCoord& corner) const noexcept;
    // A unit of config at start on a same-footprint piece keeps that piece's size and grid.
    bool SameFootprintIfSameStackOk(const tConfigInfo& config, const T3DCoord& start) noexcept;
    // A corner strip finds a piece below that carries it both ways; a top-only piece of another
    // stack id under it refuses it.
    bool StripSupported(const tPackageInfo& package, const T3DBaseSpace& strip, bool atBack,
                        bool atLeft) const noexcept;
    // The strip sits on the box's position grid counted from the first same-box block below.
    bool AlignedOnSameBoxBelow(const tPackageInfo& package, const T3DBaseSpace& strip) const noexcept;
    // No gap between the pieces under the unit space is wider than the pallet lets a unit bridge.
    bool BridgingOk(const T3DBaseSpace& space, const tConfigInfo& config);
    // The extent of the layer the package stands on (ftrMarnovi only).
    bool LayerBelowExtent(const tPackageInfo& package, const T3DCoord& corner, t3DSpace& extent) noexcept;
    // A single tapered unit nests on a block of its own configuration at the same back and left.
    bool StandsOnSameTaperedUnit(const tPackageInfo& package, const T3DCoord& corner) const noexcept;

    // On a pallet: pushes the candidate to the load space's edge, stretches spread packages over
    // the room left and sets the block back by the overhang its support factor allows.
    void AdjustCandidate(tPackageInfo& package, const tSpotInfo& spot, t3DSpace& block);
    // How far the units of a spread package may move apart along (across) in total.
    double SpreadAllowance(const tPackageInfo& package, bool alongLength) const noexcept;

    // The stack rules, cross stacking, roll axes and the remaining carrying capacity of the pieces
    // below allow the package at corner. Writes the pieces' supportShare.
    bool SupportedWeightOk(const tPackageInfo& package, const T3DCoord& corner) noexcept;
    // Where weights are limited and what the package at `at` carries reaches a limit (its own, or
    // one below it), weight must go down unit by unit: one piece over the whole package would
    // spread the load of what stands on part of it over all it stands on.
    bool WeightGoesDownByUnit(const tPackageInfo& p, const T3DCoord& at) const noexcept;
    // The box [lMin, lMax] x [wMin, wMax] of the support under the footprint start..end.
    void SupportExtent(const T3DCoord& start, const T3DCoord& end, bool alongLength, bool alongWidth, double& wMax,
                       double& wMin, double& lMax, double& lMin, int32_t stackId) const noexcept;
    // Area of rect inside the footprint start..end; 0 when apart on either axis.
    static double OverlapAreaInRect(const tPieceRect& rect, const T3DCoord& start, const T3DCoord& end) noexcept;

    // The load space's stack limit holds at the point (l, w) with the package on top.
    bool StackLimitOkAt(const tPackageInfo& package, double l, double w) const noexcept;
    // A block of another box type of this zone, not exempt by batch or group, stands in front.
    bool HasLaterBlockInFront(const tPackageInfo& package, const T3DCoord& corner) const noexcept;
    // The bottom boxes rest on the pallet base by their support factors.
    bool PalletBaseSupportOk(const tPackageInfo& package, const T3DCoord& corner) const noexcept;
    // No bottom box lets a block below stick out from under it further than the setting.
    bool UnderhangOk(const tPackageInfo& package, const T3DCoord& corner) const noexcept;
    // Moves corner onto the position grid of the same-box blocks below; false when one axis would
    // need a second move.
    bool SnapToBoxGrid(const tPackageInfo& package, T3DCoord& corner) const noexcept;
    // Settles block on the stacking tops below and slides it, never backward, onto a single
    // structured top: to its centre, or (centre false) no further than its front or right.
    void AlignOnStructuredTop(t3DSpace& block, bool centre) const noexcept;
    // A block below has the block's footprint at its back and left.
    bool SameFootprintBelow(const t3DSpace& block) const noexcept;
    // The same-stack blocks below have room for the package's units.
    bool StackRoomOk(const tPackageInfo& package, const t3DSpace& block) const noexcept;
    // Every back-row box is braced by blocks behind it over half its width.
    bool BracedAtBack(const tPackageInfo& package, const T3DCoord& corner) const noexcept;

    // ---- fit check ----
    // (members of fit_check.cpp)
    // The per-container search attaches the checker of its candidate load; not owned.
    void SetOverlapCheck(tOverlapCheck* check) noexcept { OverlapCheck = check; }
    tOverlapCheck* GetOverlapCheck() const noexcept { return OverlapCheck; }
    // May the package stand at the spot? block is the candidate block at the spot's corner with the
    // package's size; the check moves it (spreading, edge alignment, overlap shifts, alignment on a
    // structured top) and may stretch the package. code: the reject code of the last test entered,
    // -1 when it stopped before the tests.
    bool FitCheck(tPackageInfo& package, const tSpotInfo& spot, int32_t& code, t3DSpace& block);
    // The check itself with the block where it stands (FitCheck adds one more try for the axles).
    bool FitCheckAt(tPackageInfo& package, const tSpotInfo& spot, int32_t& code, t3DSpace& block);
    static void RejectReasonText(int32_t code, std::string& text);
    static bool IsAtOrigin(const T3DCoord& corner) noexcept;
    // A standing roll above both the floor profile and floor level.
    bool IsRaisedStandingRoll(const tPackageInfo& package, const T3DBaseSpace& block) const noexcept;
    // The package at corner overlaps no footprint piece.
    bool IsFreeAt(const tPackageInfo& package, const T3DCoord& corner);

    // ---- candidate filter and score ----
    // (members of build_load_candidates.cpp and build_load_score.cpp)
    // True: the package is not tried at a spot of this height. The first failing filter decides;
    // changes nothing but the random walk (one draw of the layer length rule, layered loads only).
    bool SkipPackage(const tPackageInfo& package, double spotHeight);
    // The target number of different box types is reached and the package brings a new one.
    bool DiffBoxLimitReached(const tPackageInfo& package) const noexcept;
    // The purchase-order limit is reached and no placed block has the package's order.
    bool POLimitReached(const tPackageInfo& package) const noexcept;
    // The first package of a zone or layer: enough remaining units of like height to fill the
    // layer to "minutilforlayers" less 10 per cent.
    bool LayerCanBeFilled(const tPackageInfo& package, double spotHeight);
    // Some units of the box type are placed in this load.
    bool BoxStarted(const tBoxInfo& box) const noexcept;
    // Rating of the package placed as block at the spot; lower is better. Draws only for
    // nesting configurations and the first block of a single remaining box type.
    double Score(const tPackageInfo& package, const tSpotInfo& spot, const T3DBaseSpace& block);
    // s := x, never above the cap (the shared rule of both engines).
    static void CapScore(double& s, double x) noexcept { trv::CapScore(s, x); }
    // Placed blocks directly below block (within the allowed height difference), 0 .. 2.
    int32_t CountBlocksBelow(const T3DBaseSpace& block) noexcept;
    // A one-high package on the load space's floor at block leaves too little floor for one unit of
    // another kind of its stop still left, and nothing placed in the space carries.
    bool TakesLastFloor(const tPackageInfo& package, const T3DBaseSpace& block) const noexcept;
    // The package at block fills the height over a carrier (its own units two or more high, or
    // one unit on other goods) where one unit lower a one-high unit left could stand on it.
    bool ClosesOneHighTop(const tPackageInfo& package, const T3DBaseSpace& block) noexcept;

private:
    // Box types gathered by the layer fill test, with their main configuration height; grows once.
    struct tLayerFillEntry {
        const tBoxInfo* box = nullptr;
        double height = 0;
    };
    std::vector<tLayerFillEntry> layerFill_;
    bool KeepTogetherAllows(const tPackageInfo& package) const noexcept;
    bool LayerFillByHeights(const tPackageInfo& package, double need, double g);

public:

    // ---- spot choice, slots and set-up ----
    // (members of build_load_choice.cpp and build_load_setup.cpp)
    // One of the five best candidates of a cycle, ordered by score (lower is better).
    struct tSlot {
        double score = kEmptyChoiceScore;  // 9999999 and above: empty or unusable
        int32_t pkg = -1;                  // index into Packages
        tSpotInfo* spot = nullptr;         // the spot it fitted at; not owned, lives for the cycle
        T3DCoord corner;                   // the placement corner its fit check left
    };
    std::array<tSlot, kChoiceSlots> Slots;
    // The cycle's spots (spot2 nullptr: none) and the spot of the last candidate checked. Not owned.
    tSpotInfo* spot1 = nullptr;
    tSpotInfo* spot2 = nullptr;
    tSpotInfo* curSpot = nullptr;
    double lowestBottom = 0;      // lowest spot bottom of the cycle
    bool wideSpotSwitch = false;  // drawn once per build
    bool firstPlacement = true;   // nothing placed yet in this build
    int32_t containerIx = 0;      // the container's position in the run's container list

    // Chooses spot1 and maybe spot2 among Spots (both nullptr when Spots is empty).
    void ChooseSpot();
    // spot1 by the least weighted value a x back + b x left + c x bottom among the spots in the band.
    void PickSpot(double a, double b, double c);
    // spot1 by (a, b, c) and, with the second-spot build option, spot2 by (a2, b2, c2).
    void PickTwoSpots(double a, double b, double c, double a2, double b2, double c2);
    // As PickTwoSpots, on the distances from the load space's centre and the used height.
    void PickCentredSpots(double a, double b, double c, double a2, double b2, double c2);
    // P lies at or beyond Z on every axis and matches it on two: it cannot beat Z.
    static bool InLineBehind(const tSpotInfo& P, const tSpotInfo& Z) noexcept;

    // Every slot empty, with distinct start scores so that empty slots keep their order.
    void ResetSlots() noexcept;
    // A candidate of package p competes only for slots 0 to 2 (the first placements of a build
    // with several box types, when those slots already hold p's box type).
    bool ThreeSlotsOnly(const tPackageInfo& p) const noexcept;
    // Package i could take slot k at spot S; may mark score unusable (19999998).
    bool CandidatePreTest(const tSpotInfo* S, int32_t i, int32_t k, double& score) const noexcept;
    // Puts package i into slot k (shifting the worse ones down) or settles it there; may raise score.
    bool InsertCandidate(tSpotInfo* S, int32_t i, int32_t k, double& score, bool three) noexcept;
    // Empties the runners-up that this cycle must not draw.
    void TrimSlots() noexcept;
    // The slot to place: one draw; never an unusable slot (-1: none is usable).
    int32_t DrawSlot() noexcept;

    // Readies the load for the cycles of a build and draws the build's strategy.
    void SetupBuild();
    // Places the run's fixed boxes (the builds of the container's first zone).
    void PlaceFixedBoxes();

private:
    double SpotValue(const tSpotInfo& s, double a, double b, double c) const noexcept;
    bool SpotFactorApplies(const tSpotInfo& s, bool twoSpotRule) const noexcept;
    bool InBand(const tSpotInfo& s) const noexcept;
    int32_t FirstInBand() const noexcept;
    bool RandomTie() noexcept;
    bool PartlyLoaded(const tBoxInfo* box) const noexcept;
    void PickTwo(double a, double b, double c, double a2, double b2, double c2, bool centred);
    bool AdvanceAllPriorities(bool reset, bool skip);
    std::vector<int32_t> activeCounts_;  // scratch: Remaining by active box

public:

    // ---- stacked-block swap ----
    // (members of build_load_swap.cpp)
    // Where a block stands directly on another that should rather be above it (lighter, weaker,
    // smaller, lower), the two exchange heights; never when a block would be left unsupported.
    void SwapStackedBlocks();
    // U's configuration, standing where B stands, supports B's configuration on both axes.
    bool SwapSupportOk(const tBlockInfo& U, const tBlockInfo& B) const noexcept;
    // Split into stacks, then merged along the length and width up to 0.55 of the container.
    void MergeForSwap();

private:
    void RefreshStackRoom(tBlockInfo& b) const noexcept;
    bool SwapAllowed(const tBlockInfo& B, const tBlockInfo& U) noexcept;
    bool PrefersBelow(const tBlockInfo& B, const tBlockInfo& U) const noexcept;
    bool UnitsCarried(const tBlockInfo& X) const noexcept;
    bool CarriedAfterSwap(tBlockInfo& B, tBlockInfo& U) noexcept;

public:
    // ---- construction main loop ----
    // (members of build_load_build.cpp)
    // Fills the load space by the randomised construction, one placement per cycle; fixedSeq
    // confines the build to that loading sequence (-1: free choice).
    void Build(int32_t fixedSeq);

private:
    // The cycle's flags: something fitted at spot1, at another spot, entered the slots.
    struct tCycleFlags {
        bool fitAt1 = false;
        bool fitElsewhere = false;
        bool entered = false;
    };
    // Package i at the cycle's spots: score, pre-test, fit check and insertion into the slots;
    // lastTaken is set when its configuration must be placed last.
    void TryCandidate(int32_t i, tCycleFlags& flags, bool& lastTaken);
    void FindTopShapes();
    void GiveSpotsBelowConfig();
    void DeletePackage(int32_t i) noexcept;
    bool PackageSkipped(const tPackageInfo& p, int32_t fixedSeq) const noexcept;
    void PlaceChosen(int32_t k);
    void AfterPlacementGroups(const tPackageInfo& p);
    void StartBatch(int32_t seq);
    // Handles the end of the spots; false: the build ends.
    bool RefillSpots();
    int64_t RemainingUpToSeq(int32_t seq) const noexcept;

public:

    // ---- placement and construction bookkeeping ----
    // (members of build_load_place.cpp and build_load_bookkeeping.cpp)
    int32_t NegativeCountLines = 0;  // "< 0" lines of NextSequence written in this build; at most 2

    // Package placement classes and piece capacities back to their saved values.
    void ResetPackageClasses();
    // Marks the packages whose configuration nothing of the run can stand on.
    void FlagTopPackages(std::span<tPackageInfo* const> packages);
    // Restricts FootprintPieces to the pieces that reach into the load space, with every piece
    // tied to them. Dropped pieces stay alive, kept by the load until its next reset.
    void KeepPiecesInSpace();
    // The next loading sequence at or above floor (below it only with staging positions); seq is
    // unchanged when none is left.
    void NextSequence(int32_t floor, int32_t& seq);
    void GroupLowestSeq(const tGroupInfo* group);
    void ChooseNextGroup(tGroupInfo*& group);
    bool PackageUsedUp(const tPackageInfo& package) const noexcept;
    bool PickQuantityOk(const tPackageInfo& package) const noexcept;
    bool CombinesWithLoad(const tPackageInfo& package) const noexcept;
    bool LoadedPatternOk() const noexcept;
    bool BatchAheadOfTarget() const noexcept;
    bool CogWithinLimits() noexcept;
    // Within the limits as the finished load will stand: moved forward to relieve the first axle
    // where it has the room (RelieveFirstAxle), as the placements counted on.
    bool AxleLoadsWithinLimits() noexcept;
    // How far the whole load may move forward: each block inside the container and its zone.
    double RoomAhead() const noexcept;
    bool WeightDistributionOk() noexcept { return CogWithinLimits() && AxleLoadsWithinLimits(); }
    // X where it stands keeps the stops in order with every other stop's block.
    bool StopsKeptAt(const tBlockInfo& X) const noexcept;
    bool MultipleSequences() const noexcept;
    // Remaining := TargetCount less what the placed blocks hold.
    void RecountRemaining() noexcept;
    double CoveredBottomArea() const noexcept;
    void PlaceScratchSpace(const tPackageInfo& package, const tSpotInfo& spot, T3DBaseSpace& space) const noexcept;
    // Frees the spot at index of Spots (nothing for an index outside the list).
    void RemoveSpotAt(int32_t index, bool fromSaved);
    bool RunQuitting() const noexcept;
    static constexpr bool TraceOn() noexcept { return false; }
    // Units left of a box type (0 for a box outside the per-box arrays).
    int32_t RemainingOf(const tBoxInfo& box) const noexcept;

    // Places package p with its corner at X (R: the corner of the spot it was tried at; fixed:
    // a pre-placed box): books it in every total, makes its blocks and footprint pieces and leaves
    // both centres of gravity current. X comes back moved when the package was taken up to an edge.
    void PlacePackage(tPackageInfo& p, T3DCoord& X, bool fixed, const T3DCoord& R);
    // The block of a whole package at X, of the given width and length and p's height.
    void MakeBlock(const tPackageInfo& p, bool fixed, std::unique_ptr<tBlockInfo>& block, const T3DCoord& X,
                   double width, double length);
    // Units that may still stand on the blocks of p's stack id right below block; 999999 at floor
    // level or without such a block.
    int32_t FindStackRoom(const tPackageInfo& p, const tBlockInfo& block) const noexcept;
    void RaiseUsedExtents(const tBlockInfo& block) noexcept;
    bool LayerAreaReached() const noexcept;
    // CogSum := the length centre of gravity of the current zone's blocks.
    void ZoneCog() noexcept;

private:
    // The far end of the support under corner..far along (across), for the edge take-up.
    double SupportFrontLimit(const T3DCoord& corner, const T3DCoord& far, bool alongLength, int32_t stackid) const;
    bool UnitOverlapsTopShapes(const tConfigInfo& config, const T3DCoord& crd);

    // Placement steps (build_load_place.cpp).
    tOverlapInfo* AddPackagePiece(const tPackageInfo& p, const T3DCoord& at, double l, double w, double h,
                                  uint8_t kind, uint8_t roundAxis, double capacity);
    void FillBlockFields(tBlockInfo& block, const tPackageInfo& p, tBoxInfo* box, const tConfigInfo& c,
                         int32_t rotation, bool fixed, int32_t units);
    bool UnitEdgeTakeUp(tPackageInfo& p, T3DCoord& K, T3DCoord& X);
    // Edge take-up on a spreading pallet; false when the support check moved the corner back.
    bool SpreadTakeUp(tPackageInfo& p, T3DCoord& corner, double& length, double& width);
    void RaiseForPackageAt(const tPackageInfo& p, const T3DCoord& at) noexcept;
    void ExpandIfComplex(tBlockInfo& block);

    tKeptPool<tSpotInfo> spotPool_;
    tKeptPool<tOverlapInfo> piecePool_;
    tPieceCopyScratch pieceCopy_;
    // Pieces KeepPiecesInSpace took out of FootprintPieces: pieces left may still name them, so
    // they live until the load's reset returns them to piecePool_.
    TObjList<tOverlapInfo> droppedPieces_;
    std::vector<std::pair<const tOverlapInfo*, int32_t>> pieceOrder_;  // KeepPiecesInSpace scratch
    std::vector<uint8_t> pieceFlags_;                                   // KeepPiecesInSpace scratch
    std::vector<const tConfigInfo*> topConfigs_;                        // FlagTopPackages scratch

    std::unique_ptr<tSpotInfo> NewSpot(const T3DCoord& crd, double l, double w, double h) {
        return spotPool_.Take(crd, l, w, h);
    }
    void FreeSpot(TObjList<tSpotInfo>& list, int32_t ix) { spotPool_.Keep(list.DeleteButKeep(ix)); }
    void ClearSpots(TObjList<tSpotInfo>& list) {
        while (list.Count() > 0) FreeSpot(list, list.Count() - 1);
    }
    void MinRoom(double& l, double& w, double& h) const noexcept;
    // A spot at corner with room up to the load space's far ends and top.
    void AddSpaceSpot(const T3DCoord& corner, bool force);
    bool BlockSpotAllowed(int32_t i, const T3DCoord& c) const noexcept;
};

}  // namespace trv::mpe
