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

    static constexpr std::size_t kMaxWarningsLength = 255;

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

private:
    // Unit count, settings, totals, load flags, used extents, layer fields and group in progress.
    static void CopyTotals(const tBaseLoad& src, tBaseLoad& dest) noexcept;
};

}  // namespace trv::cle
