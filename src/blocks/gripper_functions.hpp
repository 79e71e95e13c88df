// The plan of a multi-fork robot gripper: which blocks of a finished load it takes off the
// conveyor in one pickup, where its forks stand, and where it sets them down in one drop. The
// planner owns its blocks (through the block list) and its pickups; pickups own their forks and
// drops; drops and forks only point at blocks of the planner's own list. A finished container keeps
// one plan, copied with Assign.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "blocks/block_move_functions.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv {

// How the gripper works on a drop: the direction of its fork row and the side it comes from.
enum tGripperView : uint8_t {
    vwFrontLeft,  // row across the width, approach -1
    vwLeftFront,  // row along the length, approach +1
    vwLeftBack,   // row along the length, approach -1
    vwNone,       // never produced
};

// Maps the blocks of one list to the blocks at the same positions in another: the copy of the
// i-th block of a plan is the i-th block of the copied list.
class TBlockRebinder {
public:
    TBlockRebinder(const TBlockDataList& selfblocklist, const TBlockDataList& incomingblocklist);
    // nullptr for nullptr, for a block not in the incoming list, or for a position past the end of
    // the own list.
    TBlockData* Map(const TBlockData* incoming) const noexcept;

private:
    const TBlockDataList& FSelf;
    std::vector<std::pair<const TBlockData*, size_t>> FIncoming;  // sorted by block address
};

// One fork of the gripper.
struct TForkInfo {
    TBlockData* block = nullptr;  // the block it carries, observed; nullptr = none
    TCoord3D pos;                 // x: along the fork row in the gripper frame; y: insertion depth; z: height offset at the drop

    // The same block and position.
    void AssignShallow(const TForkInfo& otherfork) noexcept;
    // The same position; the block at the source block's position, found through the lists.
    void Assign(const TForkInfo& otherfork, const TBlockDataList& selfblocklist,
                const TBlockDataList& incomingblocklist);
    void Assign(const TForkInfo& otherfork, const TBlockRebinder& rebind) noexcept;
};

// Where the blocks of one pickup are set down.
class TDropInfo {
public:
    std::vector<TBlockData*> blocks;  // set down here, observed (they belong to the planner's list)
    int32_t orient = 0;               // 0: fork row across the width; 90: along the length
    int32_t approach = 0;             // +1 or -1: the side a length-row gripper works from
    TCoord3D robotCrd;                // gripper reference point: x width, y length, z height
    std::vector<TForkInfo> forks;     // indexed like the pickup's forks
    bool allconnected = false;        // the blocks touch each other in row order

    // With a gripper, one fork per gripper fork.
    explicit TDropInfo(const TXMLGripper* gripper = nullptr);
    TDropInfo(const TDropInfo&) = delete;
    TDropInfo& operator=(const TDropInfo&) = delete;

    // A copy whose blocks and forks point into selfblocklist, by position in incomingblocklist. A
    // block not found there is left out, a fork's block becomes nullptr.
    void Assign(const TDropInfo& drop, const TBlockDataList& selfblocklist, const TBlockDataList& incomingblocklist);
    void Assign(const TDropInfo& drop, const TBlockRebinder& rebind);

    tGripperView View() const noexcept;
    // Neighbours in list order touch along the fork row; the caller sorts the blocks first.
    bool BlocksConnected() const noexcept;
};

// One pickup of blocks from the conveyor.
class TPickupInfo {
public:
    std::vector<TForkInfo> forks;                     // the gripper's forks, index 0 first
    std::vector<std::unique_ptr<TDropInfo>> drops;    // the planner makes exactly one
    double xpos = 99999.0;                            // shift of the forks along the row; 99999 = not placed

    // With a gripper, one fork per gripper fork.
    explicit TPickupInfo(const TXMLGripper* gripper = nullptr);
    TPickupInfo(const TPickupInfo&) = delete;
    TPickupInfo& operator=(const TPickupInfo&) = delete;

    // A copy re-bound into selfblocklist by position in incomingblocklist (see TDropInfo::Assign).
    void Assign(const TPickupInfo& pickup, const TBlockDataList& selfblocklist,
                const TBlockDataList& incomingblocklist);
    void Assign(const TPickupInfo& pickup, const TBlockRebinder& rebind);
};

// The gripper planner. Created per planning attempt and filled by an engine's block adapter; the
// kept plan travels with the loaded container (shared, since the engine may still hold it).
class tGripperFunctions : public TBlockMoveFunctions {
private:
    int32_t viewbListcount = 0;          // leading entries of viewbList still on the load
    std::vector<TBlockData*> viewbList;  // blockList in planning order, observed
    int32_t sortseq = 0;                 // running conveyor number of the forward planning

    // A group of blocks one pickup could lift, in row order (descending left or back).
    struct TGroup {
        std::vector<TBlockData*> blocks;
        tGripperView view = vwNone;
        double rowsum = -1;  // sizes along the fork row
        int32_t forks = 0;
    };
    // Working state of FindPickups, kept so that planning allocates only when a group outgrows
    // the largest so far.
    TGroup FGroup;
    TGroup FBest;
    // The blocks standing on each block of blockList (by its place in FBlockIndex): positions do
    // not change while pickups form, so this is worked out once per planning.
    std::vector<std::pair<const TBlockData*, int32_t>> FBlockIndex;  // sorted by address
    std::vector<int32_t> FOnTopStart;                                 // per block, into FOnTop; one more at the end
    std::vector<const TBlockData*> FOnTop;
    mutable bool FWalkLimitLogged = false;  // the step limit of a fork walk is logged once per planner

public:
    std::vector<std::unique_ptr<TPickupInfo>> pickupList;  // planned pickups, newest first
    int32_t yshiftcnt = 0;  // pickups in which some fork stands at another depth than in its drop

    tGripperFunctions();
    ~tGripperFunctions() override;

    // Releases the first drop's blocks (they stay in the list) and deletes pickup pix; the others
    // keep their order. false, and nothing changes, for an index outside pickupList or a pickup
    // without a drop.
    bool RemovePickup(int32_t pix);
    // The first block of a drop (pickups, drops and blocks in order) with the id oldId (exact) gets
    // newId and newauto.
    void RenameOneBlock(const std::string& oldId, const std::string& newId, int32_t newauto);
    // Becomes a copy of gripperfunc: its gripper settings, fullLength, yshiftcnt, deep copies of its
    // blocks and its pickups pointing at the copies. The planning state starts afresh.
    void Assign(const tGripperFunctions& gripperfunc);

    // 1 or 2: a block too heavy, too large along the row, or marked for two forks needs two.
    int32_t ForksNeeded(const TBlockData& block, bool rowAlongWidth) const noexcept;
    // Both the load direction and the conveyor run forward.
    bool ConveyorForward() const noexcept;

    // Takes the load apart from the top, one pickup per cycle, places the forks and finishes the
    // plan. Plans nothing unless the conveyor runs the way the load is loaded. success: every
    // block went into a pickup without the last-resort view. A failed plan keeps its pickups;
    // blocks in none keep pickup -1. Changes the planner's gripper copy, so plan once.
    void FindPickups(bool& success);
    // The plan to the tracer (all pickups, or targetpu alone) and every block.
    void PrintTheLot(const std::string& introtxt, const TPickupInfo* targetpu) const;

    // Placing forks and drops when the conveyor runs against the loading direction.
    // numforks of every dropped block.
    void SetForkCounts();
    // Forks of the pickup on the fork grid, blocks pushed together; the drop's forks and
    // reference point at the blocks' planned places.
    void PlaceForks(TPickupInfo& pickup);
    // Mirrors the plan across the width unless the load direction is -1.
    void MirrorPlanInWidth();
    // Shifts the forks of every pickup but a left-front one so that the last fork's base stays
    // at or above 0.
    void SetPickupShift();

    // Placing forks and drops when both run forward.
    // A block alone in its pickup is marked for deletion.
    void MarkSingleBlockPickups();
    // Forks from the top end of the frame, drop forks and reference point, conveyor numbers
    // from counter + 1 on.
    void PlaceForksForward(TPickupInfo& pickup, int32_t& counter);

    // Finishing a plan.
    // Drop data from the fork frame to the gripper frame: frame clearance, centre of the spread.
    void ApplyFrameOffsets();
    // Conveyor numbers from 0 in pickup order; blockList in conveyor order.
    void FinalBlockSort();
    // Reference points, fork positions and dropped blocks in the configured pallet origin.
    void ToPalletOrigin();
    void ToPalletOriginForward();

private:
    // Pickup formation.
    bool NothingOnTop(const TBlockData& block) const noexcept;
    bool ApproachClear(const TBlockData& block, tGripperView view) const noexcept;
    // The block's forks find room when it starts at x along the row (reverse) or ends at x
    // (forward).
    bool ForksFit(const TBlockData& block, bool rowAlongLength, double x) const;
    bool ForksFitForward(const TBlockData& block, bool rowAlongWidth, double x) const;
    bool RowFits(const std::vector<TBlockData*>& group, bool rowAlongLength) const;
    bool RowFitsForward(const std::vector<TBlockData*>& group, bool rowAlongWidth) const;
    void InsertByPosition(TBlockData* block, std::vector<TBlockData*>& group, bool rowAlongWidth) const;
    void InsertByPositionForward(TBlockData* block, std::vector<TBlockData*>& group, bool rowAlongWidth) const;
    // Room the unused forks take along the row.
    double SpareForksSpan(int32_t forksUsed) const noexcept;
    void PlanForks();
    bool ForksShiftInY(const TPickupInfo& pickup, const TXMLGripper& grip) const noexcept;

    void FindBlocksOnTop();
    TBlockData* FirstBlock(tGripperView view, const TBlockData* previous) const;
    void GrowGroup(tGripperView view, TBlockData& first);
    // Keeps the group just formed when it beats the best one; success false for the last resort.
    void ChooseGroup(bool& success);
    void CommitBest(TPickupInfo& pickup);
    // Counts the steps of one fork walk; false once it reached the limit.
    bool WalkStep(int32_t& steps) const;
};

// The planner's block orders, each "a goes before b". Coordinates compare with the tolerance, so
// sort with SortBlocksBy.
// Highest bottom first, then the back furthest forward, then leftmost.
bool GripperSortBlocksOnTop(const TBlockData& a, const TBlockData& b) noexcept;
// conveyorseq ascending, exact.
bool CompareConveyorSeq(const TBlockData& a, const TBlockData& b) noexcept;
bool CompareBackAsc(const TBlockData& a, const TBlockData& b) noexcept;
bool CompareLeftAsc(const TBlockData& a, const TBlockData& b) noexcept;
bool CompareBackDesc(const TBlockData& a, const TBlockData& b) noexcept;
bool CompareLeftDesc(const TBlockData& a, const TBlockData& b) noexcept;

}  // namespace trv
