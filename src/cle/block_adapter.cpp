#include "cle/block_adapter.hpp"

#include "blocks/block_list_functions.hpp"
#include "blocks/gripper_functions.hpp"
#include "cle/base_load.hpp"
#include "cle/final_load.hpp"
#include "cle/zone_load.hpp"
#include "packing/box_data.hpp"

namespace trv::cle {

// not built yet
void LoadBlocksToBlockList(const tBaseLoad&, TBlockListFunctions& list, bool) { list.ClearList(); }
// not built yet
void BlockListToLoadBlocks(tBaseLoad&, const TBlockListFunctions&) {}
// not built yet
void SortByConveyorSeq(tBaseLoad&) {}
// not built yet
void TakePickupsAndMarks(TFinalLoad&, const tGripperFunctions&) {}
// not built yet
void TakePickups(TFinalLoad&, const tGripperFunctions&) {}
// not built yet
bool BlockMovesForbidden(const tBData&) noexcept { return false; }
// not built yet
bool RobotSequenceOk(tZoneLoad&) { return true; }
// not built yet
void CompactLoadBlocks(tBaseLoad&, bool) {}
// not built yet
void CenterLoadBlocks(tBaseLoad&) {}
// not built yet
void PlanGripperPickups(TFinalLoad&, tGripperFunctions&, bool& success) { success = true; }
// not built yet
void SpreadAndImproveLayer(tBuildLoad&) {}
// not built yet
void UnspreadAndMirrorTowers(tBaseLoad&) {}
// not built yet
void SwapLoadBlocksByFrequency(tBaseLoad&) {}

}  // namespace trv::cle
