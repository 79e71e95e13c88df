/*
 * Runs the post-processing steps of a load on library objects: settle how the load is divided into
 * blocks, copy them into a list, let the library work, write the result back. The two sides are
 * linked by each block's position in the load at copy time, so splitting, merging or sorting in
 * between would hand results to the wrong blocks. Block out sorts the load, which is why a further
 * library pass copies afresh. Steps that may move blocks onto unsuitable carriers have a wrapper
 * that compares the load before and after and restores it if it got worse.
 */
#include "cle/block_adapter.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "blocks/block_list_functions.hpp"
#include "blocks/block_move_functions.hpp"
#include "blocks/gripper_functions.hpp"
#include "blocks/layers_functions.hpp"
#include "blocks/robot_functions.hpp"
#include "cle/base_load.hpp"
#include "cle/final_load.hpp"
#include "cle/zone_load.hpp"
#include "engine/container_shape.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

constexpr double kNoLimit = 9999999.0;

bool ComplexRule(const TXMLOptInfo& o) noexcept { return o.isHZV || o.isLomberk; }

// Mirrors the load in width and/or length; the same call undoes it.
void MirrorZone(tZoneLoad& load, bool inWidth, bool inLength) {
    if (inWidth) load.MirrorLoad(true);
    if (inLength) load.MirrorLoad(false);
}
void MirrorFinal(TFinalLoad& load, bool inWidth, bool inLength) {
    if (inWidth) load.MirrorAll(true);
    if (inLength) load.MirrorAll(false);
}

}  // namespace

void LoadBlocksToBlockList(const tBaseLoad& load, TBlockListFunctions& list, bool withGripper) {
    const TXMLOptInfo& O = *load.options;
    const bool complexRule = ComplexRule(O);
    tBlocksIn in(list, *load.container, O, *load.boxData, withGripper);
    for (int32_t i = 0; i < load.blocks.Count(); ++i) {
        const tBlockInfo& b = *load.blocks[i];
        tHandoverBlock h;
        h.nearCrd = T3DCoord{b.back(), b.left(), b.bottom()};
        h.length = b.length;
        h.width = b.width;
        h.height = b.height;
        h.box = b.box;
        h.config = b.config;
        // Results find their way back by this number, so it must stay the position in load.blocks.
        h.index = i;
        h.layer = b.layer;
        h.zone = b.zoneIndex;
        h.fixed = b.fixed;
        h.nested = b.nested;
        h.numl = b.numdeep;
        h.numw = b.numwide;
        h.numh = b.numhigh;
        // Counts boxes, where numl, numw and numh count units: 2 x 3 x 4 units of a configuration
        // with 2 boxes give 48 here.
        h.boxes = b.NumBoxes();
        h.topType = b.TopTypeAsPlaced();
        h.handlingFlags = complexRule;
        // partCount is 1 unless the block comes from a complex product, so this marks parts of
        // products with six or more part spaces.
        h.donotsplitlayer = b.partCount >= 6;
        h.noturnpickuponly = b.partFlag;
        in.Add(h);
    }
}

void BlockListToLoadBlocks(tBaseLoad& load, const TBlockListFunctions& list) {
    // The callback turns only the configuration and unit counts; the footprint is written from the
    // list block.
    WriteBlocksBack(load.blocks, list, [](tBlockInfo& b) { b.TurnToPartner(); });
}

void SortByConveyorSeq(tBaseLoad& load) { SortBlockListByConveyorSeq(load.blocks); }

void TakePickupsAndMarks(TFinalLoad& load, const tGripperFunctions& list) {
    for (const auto& td : list.blockList) {
        tBlockInfo* b = HandedBackBlock(load.blocks, td->origblockindex);
        if (b == nullptr) continue;
        // layer changes its meaning here from layer number to pickup number, so a step that needs
        // the old layer must run earlier.
        b->layer = td->pickup;
        b->markedfordelete = td->markedfordelete;
        b->conveyorseq = td->conveyorseq;
    }
}

void TakePickups(TFinalLoad& load, const tGripperFunctions& list) {
    for (const auto& td : list.blockList) {
        tBlockInfo* b = HandedBackBlock(load.blocks, td->origblockindex);
        if (b == nullptr) continue;
        b->layer = td->pickup;
        b->conveyorseq = td->conveyorseq;
    }
}

bool RobotSequenceOk(tZoneLoad& load) {
    if (load.boxData->hasFixedBoxes || !load.container->robotLoaded) return true;
    if (load.blocks.IsEmpty()) return true;
    load.SplitBlocks(false, false, false);
    tRobotFunctions robot;
    // The list keeps the positions of the last frame tried.
    const bool ok = RobotOkInSomeFrame([&](bool inWidth, bool inLength) { MirrorZone(load, inWidth, inLength); },
                                       [&] {
                                           // Copied again for each frame, because mirroring
                                           // changes the positions the list holds.
                                           LoadBlocksToBlockList(load, robot, false);
                                           return robot.SequenceOneRobotOk(-1);
                                       });
    // Done after a failed check too: load and list both stand in the last frame tried, so they
    // agree.
    BlockListToLoadBlocks(load, robot);
    return ok;
}

void CompactLoadBlocks(tBaseLoad& load, bool completely) {
    CompactWithLibrary(
        *load.boxData, load.blocks.IsEmpty(), completely,
        [&](TBlockListFunctions& list) { LoadBlocksToBlockList(load, list, false); },
        [&](const TBlockListFunctions& list) { BlockListToLoadBlocks(load, list); });
}

void CenterLoadBlocks(tBaseLoad& load) {
    if (BlockMovesForbidden(*load.boxData) || load.blocks.IsEmpty()) return;
    // A unit short of its own rest stands there only as part of the pattern it was placed in (the
    // upper lying unit of a pinwheel over the pattern's hole). The centring moves one block at a
    // time and would pull such a pattern apart; the whole load is still centred at the finish.
    if (UnitsBelowMinimumSupport(load) > 0) return;
    TBlockMoveFunctions moves;
    LoadBlocksToBlockList(load, moves, false);
    moves.CenterBlocks(load.container->robotLoaded, false, false);
    BlockListToLoadBlocks(load, moves);
}

void PlanGripperPickups(TFinalLoad& load, tGripperFunctions& gripper, bool& success) {
    if (load.blocks.IsEmpty()) {
        // Nothing to pick: an empty plan, which the caller must not take for a failure.
        tGripperFunctions empty;
        gripper.Assign(empty);
        success = true;
        return;
    }
    // Division and order must be final before the plans are filled, as all four refer to blocks by
    // position.
    load.SplitBlocks(false, false, false);
    load.SortBlocksBySupport();
    tGripperFunctions plans[4];
    const int32_t chosen = PlanPicksInFourFrames(
        plans, success, [&](bool inWidth, bool inLength) { MirrorFinal(load, inWidth, inLength); },
        [&](tGripperFunctions& plan) { LoadBlocksToBlockList(load, plan, true); });
    // A plan's coordinates hold only in the frame it was made in, so the load has to be mirrored
    // the same way.
    MirrorFinal(load, kMirrorFrames[chosen][0], kMirrorFrames[chosen][1]);
    // Copied out because the four plans end with this call. It happens whatever success says, so
    // the caller has to check that.
    gripper.Assign(plans[chosen]);
    if (ComplexRule(*load.options))
        TakePickupsAndMarks(load, gripper);
    else
        TakePickups(load, gripper);
}

namespace {

// Whether a column of units of b's stack id, from `above` units over b down through b, passes the
// maximum stack of b or of a block of its kind below it.
bool KindColumnTooHigh(const tBaseLoad& load, const tBlockInfo& b, int32_t above, int32_t depth) {
    const int32_t units = above + b.numhigh;
    // Each block is held to its own limit, counting what stands above it on this path: with a
    // maximum of 5, a block of 2 units passes, then a block of 4 below it gets above = 2, makes 6
    // and fails. b.config must not be null; the callers filter that.
    if (units > b.config->maxStack) return true;
    // Ends the descent on very deep chains; beyond this depth the column counts as not too high.
    if (depth > 64) return false;
    for (const auto& dp : load.blocks) {
        const tBlockInfo& d = *dp;
        if (&d == &b || d.config == nullptr || d.stackid != b.stackid || !b.DirectlyAbove(d, 0)) continue;
        if (KindColumnTooHigh(load, d, units, depth + 1)) return true;
    }
    return false;
}

// KeepingSupport that also takes the step back where it stood more blocks on carriers they may not
// stand on (layer moves carry blocks whole, whatever is below). True when the step was kept.
template <class FStep>
bool KeepingSupportAndCarriers(tZoneLoad& load, tZoneLoad& scratch, FStep&& step) {
    // Taken before the step, because the load may already hold such blocks and only an increase
    // matters: 2 before and 2 after is kept, 3 after is taken back.
    const int32_t forbidden = BlocksOnForbiddenCarriers(load);
    if (!KeepingSupport(load, scratch, step)) return false;
    if (BlocksOnForbiddenCarriers(load) <= forbidden) return true;
    // Relies on scratch still holding the load from before the step.
    scratch.CopyTo(load, true);
    return false;
}

}  // namespace

int32_t BlocksOnForbiddenCarriers(const tBaseLoad& load) {
    const tBData& bd = *load.boxData;
    int32_t n = 0;
    for (const auto& up : load.blocks) {
        const tBlockInfo& u = *up;
        if (u.config == nullptr) continue;
        bool onOwnKind = false;
        for (const auto& dp : load.blocks) {
            const tBlockInfo& d = *dp;
            if (&d == &u || d.config == nullptr || !u.DirectlyAbove(d, 0)) continue;
            // Counts pairs, not blocks: a block over two unsuitable carriers adds 2. A top-only
            // carrier may bear its own stack id, but the stacking codes are checked even then.
            if ((d.config->TopOnly() && d.stackid != u.stackid) ||
                !bd.CanStackOn(u.config->stackCode, d.config->stackCode, 1, 1))
                ++n;
            onOwnKind = onOwnKind || d.stackid == u.stackid;
        }
        // Adds at most one per block. The walk starts with nothing above u, since blocks of its
        // kind on top of u start walks of their own.
        if (onOwnKind && KindColumnTooHigh(load, u, 0, 0)) ++n;
    }
    return n;
}

void SpreadAndImproveLayer(tBuildLoad& load) {
    if (!load.layerMode || !load.container->pallet.spreadblocks || load.layerOverride || load.blocks.IsEmpty())
        return;
    const TContainerInfo& C = *load.container;
    T3DBaseSpace spreadSpace(C.length, C.width, C.height, T3DCoord{0, 0, 0});
    tLayersFunctions layers(spreadSpace);
    // With one box type the layer is spread in split blocks; with several, neighbours are first
    // joined across the width, then along the length.
    if (load.boxData->boxTypeCount == 1) {
        load.SplitBlocks(false, false, false);
    } else {
        load.SwapAndMergeBlocks(kAxisWidth, kNoLimit);
        load.MergeAlongAxis(kAxisLength, kNoLimit);
    }
    LoadBlocksToBlockList(load, layers, false);
    layers.SpreadTheLayer(load.layerNo, false);
    BlockListToLoadBlocks(load, layers);
    static constexpr TSide kSides[4] = {siBack, siRight, siFront, siLeft};
    for (int32_t s = 0; s < 4; ++s) {
        // Back and front (s = 0 and 2) join across the width first, right and left (s = 1 and 3)
        // along the length.
        load.SwapAndMergeBlocks(s % 2 == 1 ? kAxisLength : kAxisWidth, kNoLimit);
        LoadBlocksToBlockList(load, layers, false);
        layers.ImproveLayer(load.layerNo, kSides[s]);
        BlockListToLoadBlocks(load, layers);
        load.SwapAndMergeBlocks(kAxisWidth, kNoLimit);
        load.MergeAlongAxis(kAxisLength, kNoLimit);
    }
}

void SpreadAndImproveLayerKeepingSupport(tZoneLoad& load, tZoneLoad& scratch) {
    // Nothing to spread: no copy of the load.
    if (!load.layerMode || !load.container->pallet.spreadblocks || load.layerOverride || load.blocks.IsEmpty())
        return;
    KeepingSupportAndCarriers(load, scratch, [](tZoneLoad& l) { SpreadAndImproveLayer(l); });
}

void UnspreadAndMirrorTowers(tBaseLoad& load) {
    if (load.blocks.IsEmpty()) return;
    const TContainerInfo& C = *load.container;
    T3DBaseSpace spreadSpace(C.length, C.width, C.height, C.crd);
    tLayersFunctions layers(spreadSpace);
    layers.plainOnly = load.PlainForms();
    load.SwapAndMergeBlocks(kAxisWidth, kNoLimit);
    load.MergeAlongAxis(kAxisLength, kNoLimit);
    LoadBlocksToBlockList(load, layers, false);
    const tBData& bd = *load.boxData;
    // Closing up is left out when top types are in use or there is a single box type; the tower
    // search runs either way.
    if (!bd.topTypesUsed && bd.boxTypeCount > 1) layers.UnspreadTopBlocks();
    layers.FindMirrorTowers();
    BlockListToLoadBlocks(load, layers);
    // Towers are searched twice, first over merged blocks and then over split ones; the split
    // changes positions, hence the fresh copy.
    load.SplitBlocks(false, false, false);
    LoadBlocksToBlockList(load, layers, false);
    layers.FindMirrorTowers();
    BlockListToLoadBlocks(load, layers);
}

bool UnspreadAndMirrorTowersKeepingSupport(tZoneLoad& load, tZoneLoad& scratch) {
    return KeepingSupportAndCarriers(load, scratch, [](tZoneLoad& l) { UnspreadAndMirrorTowers(l); });
}

void SwapLoadBlocksByFrequency(tBaseLoad& load) {
    if (load.blocks.IsEmpty()) return;
    load.LogAllBlocks("Freq in", false, -1.0);
    TBlockMoveFunctions moves;
    LoadBlocksToBlockList(load, moves, false);
    moves.SwapBlocksByFrequency();
    BlockListToLoadBlocks(load, moves);
    load.LogAllBlocks("Freq after read", false, -1.0);
}

}  // namespace trv::cle
