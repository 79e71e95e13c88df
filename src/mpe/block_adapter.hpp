// The pallet engine's bridge to the block post-processing library: copy a load's blocks into a
// library list, run one step, copy positions, sizes, turns and sequence numbers back. Plain
// functions without state; each wrapper makes its function object, uses it once and frees it,
// except the layer check, which runs once per search iteration on the caller's scratch.
// Called from one engine thread on its own load. Between copying in and out the load's block list
// must not change: the library blocks find their engine blocks by position (origblockindex).
#pragma once

#include <cstdint>

#include "blocks/block_handover.hpp"
#include "blocks/layers_functions.hpp"

namespace trv::mpe {

class tBaseLoad;
class tZoneLoad;
class TFinalLoad;

// Empties funcs, fills its settings from the load's container and run, appends one library block
// per load block in block order. forGripper: the gripper settings go along and the blocks lose the
// unit spacings from their length and width.
void CopyBlocksIn(const tBaseLoad& load, TBlockListFunctions& funcs, bool forGripper);
// Writes each library block back into its load block (marked ones only take the mark), numbers
// conveyorseq by list position, then sorts the load by it. An index outside the load is logged and
// skipped.
void CopyBlocksOut(tBaseLoad& load, const TBlockListFunctions& funcs);
// Ascending conveyorseq; equal numbers keep their order.
void SortBlocksByConveyorSeq(tBaseLoad& load);
// From a gripper plan: each block's pickup into layerix, its delete mark and conveyorseq.
void TakePickResults(tBaseLoad& load, const tGripperFunctions& gripper);
// From a step that sequenced the blocks: pickup into layerix, the sequence group and position,
// conveyorseq.
void TakeSequenceResults(tBaseLoad& load, const TBlockListFunctions& funcs);

// Robot-loaded containers: can one robot place the blocks in list order, as they stand or mirrored
// in width, in length or both? The blocks keep the positions and order of the last frame tried.
// True when the container is not robot-loaded.
bool CheckRobotSequence(tZoneLoad& zoneLoad);
// Moves the blocks outward toward the pallet edges (not for rolls; with ftrQuarters or structured
// tops the blocks only go through the library unmoved).
void CenterZoneLoad(tZoneLoad& zoneLoad);
// The gripper plan of the best of four frames (as is, mirrored in width, in length, both) into
// gripperOut; the load is left in the chosen frame and takes the plan's pickups and sequence.
// success: some frame planned every block.
void PlanGripperPicks(TFinalLoad& load, tGripperFunctions& gripperOut, bool& success);
// The layer check's work objects, kept by the search from call to call: each check copies the
// space and the load's blocks into them again, so once they have grown a check allocates nothing.
struct tLayerCheckScratch {
    T3DBaseSpace space;
    tLayersFunctions layers{space};
};

// Whether the current layer stands stable within spreadSpace; true while BuildSwitchF is on.
// scratch carries nothing from one call to the next.
bool CheckLayerStable(tZoneLoad& zoneLoad, const T3DBaseSpace& spreadSpace, tLayerCheckScratch& scratch);
// Spreads the current layer over spreadSpace and pushes it out on each side (no side pushes under
// ftrChimney). Only for layered loads with "spreadblocks" and BuildSwitchF off.
void SpreadAndImproveLayer(tZoneLoad& zoneLoad, const T3DBaseSpace& spreadSpace);
// Closes the top blocks onto those below and mirrors towers; not for robot or gripper loading.
void UnspreadAndMirrorTowers(tZoneLoad& zoneLoad);
// The same, kept only when it leaves no more units short of their support than before (closing
// units up and mirroring towers move blocks without asking what carries them); scratch holds the
// load as it was meanwhile.
void UnspreadAndMirrorTowersKeepingSupport(tZoneLoad& zoneLoad, tZoneLoad& scratch);
// ftrMarnovi: the tower rebuild; the extents and centre of gravity follow when it changed anything.
void BuildMarnoviTowers(tZoneLoad& zoneLoad);
// ftrMarnovi: blocks lowered or turned into free room below; the same follow-up.
void LowerBlocks(tZoneLoad& zoneLoad);
// ftrPruvel: sequence groups and positions into the blocks.
void ApplyPruvelSeqGroups(tBaseLoad& load);
// Closes the gaps between blocks (completely: block by block); not for rolls or structured tops.
void CompactLoadBlocks(tBaseLoad& load, bool completely);

}  // namespace trv::mpe
