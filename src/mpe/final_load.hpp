// One finished loaded container of the pallet engine: the blocks of the best zone load the
// per-container search found, plus what the loaded-container loop adds afterwards (repeat count,
// units per box type, layer numbers, gripper pick plan, stability index, warnings text). Result
// lists of the optimizer threads hold these; the thread rendezvous clones them between threads
// and re-binds the clones to the receiving thread's model.
//
// Owns its blocks (through tBaseLoad), its per-box counts and its gripper plan; observes the
// container, options, box data and container set of the thread that created it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "blocks/gripper_functions.hpp"
#include "foundation/big_set.hpp"
#include "foundation/geometry_basics.hpp"
#include "mpe/base_load.hpp"

namespace trv::mpe {

class tZoneLoad;

// What RemoveOverhangMargin took off at each side of the container (negative: an underhang given
// back); the container grows back by exactly twice these.
struct tOverhangMargins {
    double length = 0;
    double width = 0;
};

class TFinalLoad : public tBaseLoad {
public:
    // Create: thread index 0, an empty load; frequency 1, stability 1.0, an empty gripper plan.
    TFinalLoad(tBData* aBdat, bool logging, TContainerInfo* aContainer, TXMLOptInfo* aOptinfo, tGData* aGdat,
               TCData* aCdat);
    ~TFinalLoad() override;

    int32_t frequency = 1;             // identical copies of this loaded container
    std::vector<int32_t> boxCounts;    // per box index: units in one copy
    int32_t numLayers = 0;
    std::string warnings;              // at most 255 characters
    double stabilityIndex = 1.0;
    std::unique_ptr<tGripperFunctions> gripper;  // the gripper pick plan; owned

    // ---- operations (final_load.cpp) ----
    // Back to an empty load with frequency 1; boxCounts is sized on first use and keeps its
    // contents, as do the layer count, warnings, stability index and gripper plan.
    void ClearLoad();
    // Takes over the search's best zone load (same box data; no centre of gravity, no layer flag).
    void CopyFromZoneLoad(const tZoneLoad& zoneLoad);
    // Into dest; with rebind, dest's container, blocks and open group are taken from dest's own
    // model by index (std::out_of_range or std::logic_error when an index does not exist there).
    void CopyTo(TFinalLoad& dest, bool rebind) const;
    // Same model, same logging; the centre of gravity computed afresh.
    std::unique_ptr<TFinalLoad> Clone() const;
    // Container, boxes, configurations and open group re-aimed at this load's own model by index;
    // std::out_of_range when an index does not exist there.
    void RebindToOwnData();
    // Container indexes every box type of the load may go into (among those still available).
    TBigSet AllowedContainers() const;
    // Intersection of the boxes' matching codes in block order; one that empties starts again from
    // the next block's set.
    TByteSet CommonMatchCodes() const noexcept;
    // Every block and the used height up by dh.
    void RaiseBlocks(double dh);
    // The centre of gravity, then the load moved toward the container's limits or centred on the
    // pallet (pushed to the origin for low ftrMarnovi loads); nothing with fixed boxes. Every move
    // keeps the container's shape.
    void AdjustCentreOfGravity();
    // Coordinates from the pallet's corner instead of the overhang's (or underhang's); the
    // container shrinks by both margins. Returns what it took, for GiveBackOverhangMargin.
    tOverhangMargins RemoveOverhangMargin();
    // The container back to its size before RemoveOverhangMargin; the blocks stay.
    void GiveBackOverhangMargin(const tOverhangMargins& taken) noexcept;
    // boxCounts := the units of each box type in this load (from zeros).
    void UpdateBoxCounts();
    // Takes block ix off with its units, volume, weight and value; the used extents follow.
    void RemoveBlock(int32_t ix);
    // Takes off every block with a unit short of its rest that no pattern carries (and what is then
    // left short on it): its units go back to the remainder. Answers the blocks taken off.
    int32_t TakeOffUnitsShortOfRest();
    void MirrorLoad(bool inWidth) noexcept;
    // Numbers the blocks into layers bottom-up (from 1); layered: the layers are even enough.
    void NumberLayers(bool& layered);
    int32_t TotalBoxes() const noexcept;
    // Identical copies of this loaded container; 0 for an empty load.
    int32_t RepeatCount() const noexcept;
    // Blocks of one layer and box id share the placement number of the first of them.
    void GroupSameLayerBoxes();
    void BuildWarnings();
    void ComputeStabilityIndex();
    bool SingleBoxType() const noexcept;
    // Loaded volume over the used box (at least the pallet's base) with 15 added to the height.
    double FillDensity() const noexcept;

private:
    // Every block and the centre of gravity by s along the length or the width; a move that would
    // take a block into the container's shape (its profiles or lost spaces) is not made (false).
    bool ShiftAll(double s, bool alongLength) noexcept;
    // The load to the middle of the pallet along one axis, floor units overhanging no more than
    // their support factor allows.
    void CentreOnPallet(bool alongLength);
    // The load toward the middle of the centre-of-gravity limits along one axis.
    void ShiftIntoCogLimits(bool alongLength);
    // Forward by what the axle groups and the centre-of-gravity margins need together (as far as
    // the room ahead allows).
    void ShiftForAxles();
    // The figures CopyFromZoneLoad and CopyTo take over alike.
    static void CopyLoadFigures(const tBaseLoad& src, tBaseLoad& dest) noexcept;
};

}  // namespace trv::mpe
