// The bridge between a load of the container loading engine and the block post-processing
// library: "block in" copies a load's blocks into a fresh library list, one library step runs,
// "block out" writes the result back into the load. Plain functions: every wrapper creates its
// library object, uses it and frees it before it returns, so nothing survives between calls.
// Called from one engine thread on its own load. A load handed in must not change until its
// blocks are handed out again: block out finds each block by its position at block in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/block_handover.hpp"

namespace trv::cle {

class tBaseLoad;
class tBuildLoad;
class tZoneLoad;
class TFinalLoad;

// Block in: clears list, copies the container's and the run's settings into it, then appends one
// library block per load block in block order. withGripper: the gripper settings go along and
// the blocks lose the unit spacings from their length and width.
void LoadBlocksToBlockList(const tBaseLoad& load, TBlockListFunctions& list, bool withGripper);
// Block out: writes position, size, turned configuration, delete mark, lowest remaining height
// and conveyor sequence back through each library block's origblockindex, then sorts the load by
// conveyor sequence. An index outside the load is logged and skipped.
void BlockListToLoadBlocks(tBaseLoad& load, const TBlockListFunctions& list);
// Bubble sort of the load's blocks by ascending conveyor sequence (stable).
void SortByConveyorSeq(tBaseLoad& load);
// From a gripper plan: each load block gets its pickup as layer, its conveyor sequence and (with
// the marks) its delete mark.
void TakePickupsAndMarks(TFinalLoad& load, const tGripperFunctions& list);
void TakePickups(TFinalLoad& load, const tGripperFunctions& list);

// Whether a robot can place the blocks in list order, as they stand or mirrored in width, in
// length or both; the load is left arranged as the last variant tried. True for an empty load.
bool RobotSequenceOk(tZoneLoad& load);
// Closes the gaps of the load (completely: block by block); nothing when moves are forbidden or
// the load is empty.
void CompactLoadBlocks(tBaseLoad& load, bool completely);
// Pulls the blocks toward the middle of the load; nothing when moves are forbidden, the load is
// empty or a unit in it rests only as part of its pattern (below its own minimum support).
void CenterLoadBlocks(tBaseLoad& load);
// The gripper pick plan of the best of four variants (as is, mirrored in width, in length, both);
// the load stays mirrored as the chosen plan requires and takes its pickups and conveyor
// sequence. success: some variant planned every block. An empty load succeeds with no pickups.
void PlanGripperPickups(TFinalLoad& load, tGripperFunctions& gripper, bool& success);
// BlockMovesForbidden, tGripperVariant and ChooseGripperVariant are shared with the pallet engine
// (blocks/block_handover.hpp).

// Blocks standing on a block they may not stand on: a top-only unit of another kind, a code the
// stacking rules keep from carrying theirs, or a column of their own kind higher than its maximum
// stack. Steps that move a layer's blocks whole (spreading, mirroring, compacting) do not ask what
// carries them, and a layer that does not cover the one below lands its units on such a block.
int32_t BlocksOnForbiddenCarriers(const tBaseLoad& load);

// Spreads the current layer of a layered load over the pallet and improves its four edges.
void SpreadAndImproveLayer(tBuildLoad& load);
// The same, kept only when it leaves no more units short of their rest and no more blocks on
// forbidden carriers than before and keeps the container's shape (a part layer spread over a
// spread layer below lands its units over the gaps); scratch holds the load as it was meanwhile.
void SpreadAndImproveLayerKeepingSupport(tZoneLoad& load, tZoneLoad& scratch);
// On a pallet load after its build: closes the top blocks' units and mirrors towers.
void UnspreadAndMirrorTowers(tBaseLoad& load);
// The same, kept only when it leaves no more units short of their support, nor more blocks on
// forbidden carriers, than before (closing
// units up and mirroring towers move blocks without asking what carries them); scratch holds the
// load as it was meanwhile. True when the step was kept.
bool UnspreadAndMirrorTowersKeepingSupport(tZoneLoad& load, tZoneLoad& scratch);
// Exchanges equally sized blocks so that the more frequent products stand lower.
void SwapLoadBlocksByFrequency(tBaseLoad& load);

}  // namespace trv::cle
