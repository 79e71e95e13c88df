// One loaded container of an optimizer thread's plan: the best zone load the per-container search
// found, taken over and then post-processed, counted, repeated and described for the caller. The
// optimizer thread keeps its plans as owning lists of these; the thread rendezvous clones them
// between threads and re-binds the clones to the receiving thread's model.
//
// Owns its blocks and drops (through tBaseLoad), both per-box arrays and the gripper plan; observes
// the container, options, box data and container set of the thread that created it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "blocks/gripper_functions.hpp"
#include "cle/base_load.hpp"
#include "engine/final_load_rules.hpp"
#include "foundation/big_set.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv::cle {

class tZoneLoad;

class TFinalLoad : public tBaseLoad {
public:
    // Create: thread index 0; frequency 1, stability 1.0, an empty gripper plan.
    TFinalLoad(tBData* aBoxData, bool logging, TContainerInfo* aContainer, TXMLOptInfo* aOptions, tGData* aGapData,
               TCData* aContainerSet);
    ~TFinalLoad() override;

    int32_t frequency = 1;              // identical copies of this container in the plan; 1 after Prepare
    std::vector<int32_t> boxcounts;     // per box index: units of the box type in this container (CountBoxes)
    std::vector<int32_t> remaining;     // per box index: the zone load's count still to place when taken over
    int32_t numlayers = 0;              // layers found by the layer numbering
    std::string warnings;               // text handed to the caller; at most kMaxWarningsLength characters
    double stabilityindex = 1.0;        // 0..1; 1.0 for containers that are not pallets
    std::unique_ptr<tGripperFunctions> gripperSolution;  // the gripper pick plan; owned

    static constexpr std::size_t kMaxWarningsLength = trv::kMaxWarningsLength;

    // Back to an empty load with frequency 1; the arrays are sized on first use and keep their
    // contents, as do warnings, stability index and gripper plan.
    void Prepare();
    // Takes over the search's best zone load (no re-binding; no centre of gravity, no layer flag).
    void CopyFromZoneLoad(const tZoneLoad& load);
    // Into dest; with rebind, dest's container and blocks are taken from dest's own model by index
    // (std::out_of_range or std::logic_error when an index does not exist there). Drops stay.
    void CopyTo(TFinalLoad& dest, bool rebind) const;
    std::unique_ptr<TFinalLoad> Clone() const;
    // Re-aims container, boxes and configurations at this load's own model objects by index;
    // std::out_of_range when an index does not exist there.
    void Rebind();

    void CountBoxes();
    int32_t TotalBoxes() const noexcept;
    // Identical copies of this container to plan; 0 for an empty load (the caller stores 1).
    int32_t RepeatCount() const noexcept;
    void BuildWarnings();
    void ComputeStabilityIndex();
    // Takes the block's units and totals out and frees it; used extents and centre stay.
    void RemoveBlock(int32_t ix);
    // Takes off every block with a unit short of its rest that no pattern carries (and what is then
    // left short on it): its units go back to the remainder with the box counts. Answers the blocks
    // taken off.
    int32_t TakeOffUnitsShortOfRest();
    bool HasHigherOverlappingBlock(const tBlockInfo& block) const noexcept;
    void CustomerRepack();
    // Container indexes every box type of the load may go into (among those still available).
    TBigSet ContainersForAllBoxes() const;
    void MatchingCodesUnion(TByteSet& codes) const noexcept;
    bool SingleBoxType() const noexcept;
    bool HasForbiddenCombination() const noexcept;
    void MirrorAll(bool inWidth) noexcept;
    // Loaded volume over the used box (at least the pallet's base) with 15 added to the height;
    // 0 where that box has no volume.
    double FootprintDensity() const noexcept;

    // ---- layers of a finished pallet (final_layers.cpp) ----
    // Numbers the blocks into layers bottom-up (layer from 1); numlayers := layers found. flat: the
    // last layer numbered has an even top; mixed: some block's box type differs from the last one's.
    void NumberLayers(bool& flat, bool& mixed);
    // Height of the first block of the layer; 0 when the layer has none.
    double LayerHeight(int32_t layer) const noexcept;
    // How far the block can move within its layer toward each pallet edge.
    double BackLimit(const tBlockInfo& block) const noexcept;
    double FrontLimit(const tBlockInfo& block) const noexcept;
    double LeftLimit(const tBlockInfo& block) const noexcept;
    double RightLimit(const tBlockInfo& block) const noexcept;
    // Pulls the units of the layer's blocks apart and the blocks toward the pallet edges.
    void SpreadLayerBlocks(int32_t layer);
    void CenterLayerInLength(int32_t layer);
    void CenterLayerInWidth(int32_t layer);
    // stop: the layer covers too little of the pallet to be spread (and later layers neither).
    void SpreadLayer(int32_t layer, bool& stop);
    // Which way successive layers alternate: 0 none, 1..3; unchanged for linked configurations.
    void ClassifyLayerCorners(int32_t layer, int32_t& pattern) const;
    void MirrorLayer(int32_t layer, bool inLength);
    // kind 1: mirror in length; kind 4: quarter turn (a six-block load only).
    void CorrithMirrorLayer(int32_t kind, int32_t layer, bool flip);

    // ---- post-processing of a finished container (final_post.cpp) ----
    void RestorePalletBase();
    // Every block and the used height up by h.
    void RaiseBy(double h);
    // Shifts for the axles, the centre-of-gravity limits, the zones and centring, judged where the
    // load was built (the container's own frame, where its axles, profiles and lost spaces lie), then
    // the mirror flags: the blocks end in the job's frame.
    void PositionLoad();
    // The blocks mirrored between the container's frame and the job's (the flags the normalisation
    // set); twice is no change.
    void MirrorFrame();
    // Coordinates from the pallet's corner instead of the overhang's; the container shrinks to it.
    void ToPalletCoordinates();
    void PushRearHalfBack(bool merge);
    // Two-sided trailers: four groups (left from back, left from front, right ...) as zone index.
    void SortIntoQuarters();
    void TurnBlocksIntoGaps();
    void MakeInterlocks();
    void NumberSequenceGroups();

private:
    // Every block and the centre of gravity by s along the length or the width; a move that would
    // take a block into the container's shape (its profiles or lost spaces) is not made (false).
    bool MoveAllBy(double s, TDirection direction);
    // The blocks of zone z moved by d, where every moved block keeps clear of the shape.
    bool MoveZoneBy(int32_t z, double d, TDirection direction);
    void PositionInFrame();
    // The whole load along one axis toward the middle of the margins [low, high] where its centre
    // lies outside them, between nearWall and farWall; onto the nearer margin where the move to the
    // middle would not keep the container's shape.
    void MoveIntoMargins(bool across, double low, double high, double nearWall, double farWall);
    // Along the length for the axle groups and the centre-of-gravity margins together.
    void ShiftForAxles();
    // The load to the middle of the pallet along one axis, floor units overhanging by no more than
    // their configuration allows.
    void CenterAlong(bool alongLength);
    // Unit count, settings, totals, load flags, used extents, layer fields and group in progress.
    static void CopyTotals(const tBaseLoad& src, tBaseLoad& dest) noexcept;
};

}  // namespace trv::cle
