// The construction state of one pallet-engine load while the randomised spot construction fills
// it: open and set-aside spots, per-box-type counters, the totals of the current zone or layer,
// the current layer, scratch geometry, footprint pieces and the repeatable random walk. The base
// of the zone load; tests create it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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
    std::function<void(tBuildLoad&)> OnEvent;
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
    void RecreateSpots(bool withSpaceSpots);
    bool PointSupported(const T3DCoord& point) const noexcept;
    static bool CornerInSpace(const T3DBaseSpace& spot, const tSpaceData& space) noexcept;

    // Footprint pieces: append and free (pieces freed are kept for reuse).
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

    // ---- support, supported weight and position tests ----
    // (members of build_load_support.cpp and build_load_position.cpp)

    // ---- fit check ----
    // (members of fit_check.cpp)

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

    // ---- placement and construction bookkeeping ----
    // (members of build_load_place.cpp and build_load_bookkeeping.cpp)

private:
    tKeptPool<tSpotInfo> spotPool_;
    tKeptPool<tOverlapInfo> piecePool_;
    tPieceCopyScratch pieceCopy_;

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
