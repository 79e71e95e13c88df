// The candidate load of one zone or layer that the pallet engine's per-container search builds,
// repairs, measures and compares in every iteration: the construction state plus what the search
// keeps between constructions (fill-target factor, saved targets, representative box types of
// paired boxes, layer stacks and mirroring phases, the drawn load-space base).
//
// Owned by the search (its start, best and working loads), copied between them with CopyTo. Owns
// what the construction state owns; observes the thread's model like it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/container_shape.hpp"
#include "mpe/build_load.hpp"

namespace trv::mpe {

class tZoneLoad : public tBuildLoad {
public:
    // Create: the construction state, then both per-box arrays sized to the box types.
    tZoneLoad(int32_t aThreadIx, TContainerInfo* aContainer, const BuildOptions& options, TXMLOptInfo* aOptinfo,
              tGData* aGdat, TCData* aCdat, tBData* aBdat);
    ~tZoneLoad() override;

    double filltargetfactor = 0.4;       // share of the volume capacity a zero target aims at; x 0.9 per use
    int32_t quarterturns = 0;            // 0..3, advanced by MirrorLayer
    int32_t mirrorlength = 0;            // 0 or 1
    int32_t mirrorwidth = 0;             // 0 or 1
    std::vector<tBoxInfo*> representative;  // per box index: the representative of its pair; nullptr: none
    int32_t tlcount = 0;                 // layer zones the last take-back removed (1 or 2)
    bool targetssaved = false;
    bool forcedrestart = false;
    double maxlayerstart = 0;            // a new layer zone opens only below this height
    double maxstacktop = 0;              // the layer stacks stay open while their top is at most this
    bool backside = false;
    bool frontopen = false;
    bool backopen = false;
    bool takeback = false;
    bool tlfront = false;
    bool tlback = false;
    std::vector<int32_t> savedtargets;   // per box index
    double drawlength = 0;               // the load-space base DrawSpaceExtents draws from
    double drawwidth = 0;
    double drawheight = 0;
    double drawlstart = 0;
    double drawwstart = 0;

    // ---- life cycle, box targets and measures (zone_load.cpp) ----
    // The construction state (with the load space when withspace), then representative,
    // savedtargets, the three mirroring fields and targetssaved; nothing else of this class.
    // Allocates nothing between loads of the same box data.
    void CopyTo(tZoneLoad& target, bool withspace) const;
    using tBuildLoad::CopyTo;  // into a plain construction state
    // The zone-load copies the calling thread made and the wall time they took: what the search
    // spends copying, for measurement only (nothing decides by it).
    struct tCopyStats {
        int64_t count = 0;
        int64_t nanoseconds = 0;
    };
    static tCopyStats& CopyStats() noexcept;
    void ResetZoneCounters() noexcept;
    // Targets whose volume is about v (0: a falling share of the volume capacity); acts only when
    // groups are treated as sets. Allocates nothing.
    void SelectBoxesForVolume(double v);
    void SaveTargets();
    // Only when targetssaved: the saved targets come back, the units still to place follow them.
    void ApplySavedBoxTargets() noexcept;
    // Pairs interchangeable box types: the first of a pair takes the other's open target and
    // becomes the representative of both.
    void MergeSimilarBoxTargets();
    // Gives every block built with a representative a real box type back.
    void SplitMergedBoxes();
    // Under "neversplitboxes" or "keepitemsinonecontainer": the blocks of box types loaded in part
    // go (RemovePartialBoxBlocks), and a box type loaded in part by less than its minimum partial
    // quantity gets target 0. True when a block was removed; false otherwise.
    bool DropSplitBoxTargets();
    bool GroupsComplete() const noexcept;
    // The real group the last block leaves partly loaded; nullptr: none.
    tGroupInfo* IncompleteGroup() const noexcept;
    void RemoveIncompleteGroup();
    // The load's and the current zone's used extents from the blocks (the zone's less the load
    // space's start); hides the base's, which knows only the load's.
    void RecomputeUsedExtents() noexcept;

    // Fill and shape measures; a divisor of 0 gives 0.
    bool FullEnough() const noexcept;
    bool HasContent() const noexcept;
    bool LastZoneUniform() const noexcept;
    bool LayersStackable() const noexcept;
    double MixedFillEffective(double a) const noexcept;
    double MixedFillEffectiveRequired(double a) const noexcept;
    double FillRatio() const noexcept;
    bool FillTargetReached() const noexcept;
    double FillOfUsedHeight() const noexcept;
    double LayerWeightRatio() const noexcept;
    double FlexVolume() const noexcept;
    // cornerpattern: 0 empty; 1 one unit length at all four corners of layer 1; 2 one diagonal
    // pair differs; 3 the diagonals match each other but not across; 4 both diagonals differ.
    void ClassifyFirstLayerCorners() noexcept;

    // Passes of the batch-mode target choice after the first before the last one.
    static constexpr int32_t kTargetPasses = 2000;

private:
    // CopyTo without its measurement.
    void CopyFigures(tZoneLoad& target, bool withspace) const;
    // Scratch of the target choice and the split, sized to the box types once.
    std::vector<uint8_t> marked_;   // SelectBoxesForVolume: per box index, closed
    std::vector<int32_t> counts_;   // SplitMergedBoxes: units handed to each box type
    bool openDrawLimitLogged_ = false;  // the bound of the keep-together draw was logged
    void SelectBatches(double v, double rem, double w);
    void SelectKeepTogether(double v, double w);
    // t: GCD of the quantities of g's box types with units; u: the volume of one set (divided by
    // the final t). false when t is 0.
    bool SetOfGroup(const tGroupInfo* g, int32_t& t, double& u) const noexcept;

public:

    // ---- layer zones, layer copies and drawn dimensions (zone_load_layers.cpp) ----
    // Records the zone just built in the front or back layer stack and opens the next layer zone
    // in the container's zone list, or takes the last one or two zones back once both stacks are
    // closed, or ends layer loading. zonecount: the caller's zone index, lowered on a take-back.
    // repeat is always cleared.
    void NextLayerZone(bool force, int32_t& zonecount, bool& repeat);
    // Smallest back (largest front) of the layered blocks whose top lies strictly above h; the
    // container's front (back) when there is none.
    double LayerBlocksStartAbove(double h) const noexcept;
    double LayerBlocksEndAbove(double h) const noexcept;
    // Copies the top layer upward while height (up to limit), stacking rules and the load's limits
    // allow, every second copy mirrored inside the layer's extent. 0: ran; 1: no blocks; 2: full
    // layers only and the layer area is not reached; 3: limiting supported weights with several
    // box types; 4: the last zone mixes boxes; 5: the top configuration may not stand on itself.
    int32_t DuplicateLayers(double limit);
    // kind 1 mirrors layer in length, 2 in width, 3 in both, 4 turns it a quarter per turn already
    // made; the phases alternate, so every second call mirrors. Nothing when the layer's first
    // block has no linked configuration. The footprint pieces follow the blocks.
    void MirrorLayer(uint8_t kind, int32_t layer);
    // Draws the load space's length, width and height for a container of flexible dimensions so
    // that ref's load still fits; after 1001 draws without such a space the old size stays.
    void DrawFlexibleDims(const tZoneLoad& ref);
    // Draws the load space's extent along each direction in which it may grow.
    void DrawSpaceExtents();
    // Moves the back (or left) of the current zone's load space up to the blocks loaded before.
    void AdvanceSpacePastBlocks();

    // ---- repairs, moves and turns (zone_load_repairs.cpp, zone_load_transforms.cpp) ----
    // Every removal goes through RemoveBlock; the footprint pieces follow (rebuilt, or under
    // limiting supported weights dropped and added block by block).

    // Takes out the blocks of box types loaded in part under "neversplitboxes" (a block carrying
    // another stays unless the box data's switch says otherwise); first raises the minimum partial
    // quantities. True when a block was removed.
    bool RemovePartialBoxBlocks(bool log);
    // Some block lies directly on space (within the allowed height difference at its top).
    bool HasBlockAbove(const T3DBaseSpace& space) const noexcept;
    // The blocks after BlockMark1 (BlockMark2): -1 empties the load.
    void RemoveBlocksAfterMark();
    void RemoveBlocksAfterWeightMark();
    // The current zone's blocks when it holds fewer units than the load space's minimum.
    void ClearUnderfilledZone();
    void RepairAfterBuild();
    // ftrChimney: the blocks no wall can reach go (non-strict: a block that may reach a wall is
    // moved against the nearest one first); so does every block left standing on nothing.
    void RemoveUnreachableBlocks(bool strict);
    // Wall tests of RemoveUnreachableBlocks: x at 0, flush; otherwise within x of the wall with no
    // other block between.
    bool TouchesBackWall(const tBlockInfo& b, double x) const noexcept;
    bool TouchesLeftWall(const tBlockInfo& b, double x) const noexcept;
    bool TouchesRightWall(const tBlockInfo& b, double x) const noexcept;
    bool TouchesFrontWall(const tBlockInfo& b, double x) const noexcept;
    bool StandsOnSomething(const tBlockInfo& b) const noexcept;
    // Moves b against the nearest load-space wall it may reach; true when it moved.
    bool MoveToNearestWall(tBlockInfo& b);

    // The current zone's blocks along the length between the load space's back (or the
    // container's) and min(load space front, container front): centred, spread unit by unit, or
    // the far half of the floor row moved to the end.
    // What the load keeps of its container's shape and weight rules (engine/container_shape.hpp), the
    // centre of gravity computed again first: the tidy steps that move blocks are held to it.
    TShapeState ShapeState();
    void CenterZoneInLength();
    void SpreadZoneInLength();
    void MoveFloorRowToSpaceEnd();
    // A load space that grows in length (width) and was drawn up to the container's end: the
    // current zone's blocks and pieces move to that end.
    void PushZoneToContainerEnd();
    // A quarter turn of the whole load in top view (keepSpace: the load space stays).
    void SwapLengthWidth(bool keepSpace);
    void MirrorLoad(bool inWidth);

private:
    std::vector<uint8_t> removalMark_;  // RemovePartialBoxBlocks: per box index, a block was marked
    void RemoveRepairBlock(tBlockInfo* block);
    bool TouchesAnyWall(const tBlockInfo& b, double x) const noexcept;
};

}  // namespace trv::mpe
