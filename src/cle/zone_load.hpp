// The candidate load of one container that the per-container search builds, repairs, measures and
// compares in every iteration: the construction state plus what the search keeps between
// iterations and zones (fill-target factor, saved box targets, representative box types of similar
// boxes, layer-mirroring phases and the zone's geometry as the search opened it).
//
// Owned by the search (its start, best and working loads), copied between them with CopyTo. Owns
// what the construction state owns; observes the thread's model like it.
//
// Operations by concern: zone_load.cpp (life cycle, box targets, measures), zone_load_repairs.cpp
// (removals after a build), zone_load_transforms.cpp (turns, mirrors, length moves, corners),
// zone_load_space.cpp (flexible dimensions, load-space draws, flexible-size measures).
#pragma once

#include <cstdint>
#include <vector>

#include "cle/build_load.hpp"
#include "engine/container_shape.hpp"
#include "engine/zone_moves.hpp"
#include "engine/zone_repairs.hpp"

namespace trv::cle {

class tZoneLoad : public tBuildLoad {
public:
    // Create: the construction state, then the per-box arrays sized to the box types.
    tZoneLoad(int32_t aThreadIndex, TContainerInfo* aContainer, const tRunSettings& aRunSettings,
              TXMLOptInfo* aOptions, tGData* aGapData, TCData* aContainerSet, tBData* aBoxData);
    ~tZoneLoad() override = default;

    double fillTargetFactor = 0.4;       // share of the usable volume a zero target takes; x 0.9 per use
    int32_t quarterTurnCount = 0;        // 0..3, advanced by the layer mirroring
    int32_t mirrorLengthPhase = 0;       // 0 or 1
    int32_t mirrorWidthPhase = 0;        // 0 or 1
    std::vector<tBoxInfo*> representative;  // per box index: the box type standing in for it; nullptr: none
    bool useSavedTargets = false;        // ApplySavedBoxTargets acts only when set
    bool restartedFromZoneStart = false;  // the iteration started again from the zone's start load
    std::vector<int32_t> savedTargets;   // per box index
    double zoneLength = 0;               // the load space when the search opened the zone
    double zoneWidth = 0;
    double zoneHeight = 0;
    double zoneStartLength = 0;
    double zoneStartWidth = 0;
    // Written by the per-container search and its acceptance; copied with the load.
    int32_t loadSignature = 0;       // sum of units x g x g over the blocks, wrapped at 32 bits
    int32_t splitCount = 0;          // box types loaded short though one container takes more; 999999: poor fill
    bool compacting = false;         // the load space's compaction flag when the load was judged
    bool poorFill = false;           // latch: the best load stayed poorly filled in the last zone
    bool bestHoldsAll = false;       // the search's best load holds every unit of the run
    bool firstZone = false;          // the load space is the round's first zone
    int32_t lcIndex = 0;             // containers loaded before this one in the round
    double layerHeightLimit = 0;     // top that layer duplication may reach

    // ---- life cycle and box targets (zone_load.cpp) ----
    // The construction state (with the load space when withSpace), the representatives, saved
    // targets, mirroring fields, useSavedTargets and the search's marks; not the fill-target
    // factor, the restart flag or the zone fields.
    void CopyTo(tZoneLoad& dest, bool withSpace);
    void ResetZoneCounters();
    // Targets whose volume matches targetVolume (0: a falling share of the usable volume); acts
    // only when groups are sets.
    void SelectBoxesForVolume(double targetVolume);
    void SaveBoxTargets();
    void ApplySavedBoxTargets();
    void MergeSimilarBoxTargets();
    void SplitMergedBoxes();

    // ---- tests and measures (zone_load.cpp) ----
    bool FlaggedGroupsComplete() const noexcept;
    bool AllRequiredBoxesLoaded() const noexcept;
    bool FirstBlockCombiCodeDone() const noexcept;
    void ComputeUsedExtents() noexcept;
    double UsedExtentAlongGrowth() const noexcept;
    // 0 when nothing is loaded or a divisor is 0.
    double CurrentFillRatio() const noexcept;
    bool FillTargetReached() const noexcept;
    double FillOfUsedHeight() const noexcept;
    bool FullEnough() const noexcept;
    // A unit left to load weighs less than a loaded one.
    bool LighterUnitLeft() const noexcept;
    bool HasContent() const noexcept;
    double MixedFillEffective(double a) const noexcept;
    double MixedFillEffectiveRequired(double a) const noexcept;
    bool LayerAreaAvailable() const noexcept;

    // ---- repairs after a build (zone_load_repairs.cpp) ----
    // true when it emptied the load.
    bool ApplyUseOnlyIfRequired();
    void RepairAfterBuild(bool unused);
    void LimitBlockCount();
    void RemoveBlocksAfterMark();
    // With full layers only: the raised top layers that fall short of the layer area go (after a
    // free build, the layers as their bottoms lie).
    void RemovePartTopLayers();
    // A layered pallet's zone built freely (mixed layers, or its layers off): no layer mark.
    bool FreeBuiltLayers() const noexcept;
    void RemoveBlocksAfterWeightMark();
    void ClearUnderfilledZone();
    void RemoveLoneFloorBlocks();
    void ClearIfOnlySingletonBoxes();
    void RemoveUnsupportedZoneBlocks();
    // true when a block was removed.
    bool RemovePartialBoxBlocks();
    bool HasBlockAbove(const tBlockInfo& block) const noexcept;
    void RemoveUnpairedPercentBlocks();
    // The group the last block leaves partly loaded; nullptr: none.
    tGroupInfo* SplitLastGroup() const noexcept;
    void RemoveSplitLastGroup();
    bool TrimBoxTargets();

    // ---- transforms (zone_load_transforms.cpp) ----
    void SwapLengthWidth(bool keepSpace);
    void MirrorLoad(bool inWidth);
    // What the load keeps of its container's shape and weight rules (engine/container_shape.hpp), the
    // centre of gravity computed again first: the tidy steps that move blocks are held to it.
    TShapeState ShapeState();
    void CenterZoneInLength();
    void SpreadZoneInLength();
    void MoveFloorRowToSpaceEnd();
    void PlaceSeparatorBeforeZone(int32_t zone);
    void CloseZoneGaps();
    void ClassifyFirstLayerCorners() noexcept;

    // ---- layer duplication (layer_duplication.cpp) ----
    // Stacks copies of the last layer up to maxHeight as far as stacking, weight, counts and the
    // container's limits allow, then interlocks the copies; nothing when a precondition fails.
    void DuplicateLayers(double maxHeight);
    // The last zone holds one box type (and, when stacking within layers is allowed, one bottom).
    bool LastZoneUniform() const noexcept;
    // type 0 none, 1 length, 2 width, 3 both, 4 quarter turn.
    void MirrorLayer(int32_t type, int32_t layer);

    // ---- flexible dimensions and load-space draws (zone_load_space.cpp) ----
    void DrawFlexibleDims(const tZoneLoad& best);
    void AdvanceSpacePastBlocks();
    void DrawSpaceExtents();
    double FlexDimsSpread() const noexcept;
    double FlexCrossDiagonal() const noexcept;
    double LengthPlusGirth() const noexcept;
    double FlexBoxVolume() const noexcept;
    bool FlexDimsWithin(double limit) const noexcept;

    // Draws of DrawFlexibleDims before it gives up, and the count past which it keeps the old size.
    static constexpr int32_t kFlexTryLimit = 50000;
    static constexpr int32_t kFlexKeepAfter = 25000;

private:
    std::vector<uint8_t> open_;         // SelectBoxesForVolume: per box index, still open
    std::vector<int32_t> counts_;       // SplitMergedBoxes: units handed to each box type
    std::vector<uint8_t> marked_;       // RemovePartialBoxBlocks: per box index
    bool openDrawLimitLogged_ = false;  // the draw bound of the keep-together choice was logged

    void SelectKeepTogether(double x, float f);
    void SelectBatches(double x, double A, float f);
    // Usable volume of the container, the divisor of the target shares.
    double UsableVolume() const noexcept;
    // Removes every block from the front of the list; the pieces are left as they are.
    void RemoveAllBlocks();
    void RemoveBlocksAfter(int32_t mark);
    // Walks the blocks from the last to the first and removes each for which remove(block) holds;
    // rebuilds the pieces when one went.
    template <class Pred>
    void RemoveBlocksIf(Pred remove) {
        RebuildPiecesIf(RemoveBlocksWhere(blocks, remove, RemoveAt()));
    }
    void RebuildPiecesIf(bool removed);
    // The figures the shared turns and mirrors move; the current zone's test; list removal by index.
    tLoadFigures<tBlockInfo> Figures() noexcept;
    auto InZone() const noexcept {
        return [z = zoneIndex](const tBlockInfo& b) { return b.zoneIndex == z; };
    }
    auto RemoveAt() noexcept {
        return [this](int32_t i) { RemoveBlock(i); };
    }
    // Dimensions of the current zone's used box, each raised to its flexible minimum.
    void FlexUsedDims(double& l, double& w, double& h) const noexcept;
};

}  // namespace trv::cle
