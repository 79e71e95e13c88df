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
#include "foundation/buffered_logger.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

constexpr double kNoLimit = 9999999.0;

// Library blocks are found in the load by the index they were given at block in; a step that
// invents an index must not write into another block or past the list.
tBlockInfo* LoadBlockAt(tBaseLoad& load, int32_t ix) {
    if (ix >= 0 && ix < load.blocks.Count()) return load.blocks[ix];
    GetBufferedLogger()->Log("Block post-processing handed back block " + std::to_string(ix) + " of a load of " +
                                 std::to_string(load.blocks.Count()) + " blocks; skipped",
                             0, LL_WARNING);
    return nullptr;
}

void AddSupportBox(TBlockData& td, double dl, double dw, double l, double w, double lengthBridging,
                   double widthBridging) {
    auto sb = std::make_unique<tSupportBox>(l, w, td.height, td.crd.lcoord + dl, td.crd.wcoord + dw, td.crd.hcoord);
    sb->lengthbridgingsupport = lengthBridging;
    sb->widthbridgingsupport = widthBridging;
    td.blockboxes.push_back(std::move(sb));
}

// The usable areas of the block's top by the top type as placed.
void AddSupportBoxes(TBlockData& td, const tBlockInfo& b, double minBridging) {
    const tConfigInfo& cfg = *b.config;
    const double L = td.length;
    const double W = td.width;
    const double Ew = cfg.EdgeAcrossWidth();
    const double El = cfg.EdgeAcrossLength();
    const uint8_t top = b.TopTypeAsPlaced();
    if (top >= ttPerimeter && top <= ttCorners) {
        td.isugly = true;
        td.lengthedge = Ew;
        td.widthedge = El;
    }
    switch (top) {
        case ttTapered: {
            const double Tl = cfg.TaperInsetLength();
            const double Tw = cfg.TaperInsetWidth();
            AddSupportBox(td, Tl, Tw, L - 2 * Tl, W - 2 * Tw, 0, 0);
            td.taperinglosslength = Tl;
            td.taperinglosswidth = Tw;
            break;
        }
        case ttPerimeter:
            AddSupportBox(td, 0, 0, L, Ew, 0, 0);
            AddSupportBox(td, 0, Ew, El, W - 2 * Ew, 0, 0);
            AddSupportBox(td, 0, W - Ew, L, Ew, 0, 0);
            AddSupportBox(td, L - El, Ew, El, W - 2 * Ew, 0, 0);
            break;
        case ttLengthBars:
            AddSupportBox(td, 0, 0, L, Ew, minBridging, 0);
            AddSupportBox(td, 0, W - Ew, L, Ew, minBridging, 0);
            break;
        case ttWidthBars:
            AddSupportBox(td, 0, 0, El, W, 0, minBridging);
            AddSupportBox(td, L - El, 0, El, W, 0, minBridging);
            break;
        case ttCorners:
            AddSupportBox(td, 0, 0, El, Ew, 0, 0);
            AddSupportBox(td, 0, W - Ew, El, Ew, 0, 0);
            AddSupportBox(td, L - El, 0, El, Ew, 0, 0);
            AddSupportBox(td, L - El, W - Ew, El, Ew, 0, 0);
            break;
        default:
            AddSupportBox(td, 0, 0, L, W, minBridging, minBridging);
            break;
    }
}

bool ComplexRule(const TXMLOptInfo& o) noexcept { return o.isHZV || o.isLomberk; }

// Mirrors the load in width and/or length; the same call undoes it.
void MirrorZone(tZoneLoad& load, bool inWidth, bool inLength) {
    if (inWidth) load.MirrorLoad(true);
    if (inLength) load.MirrorLoad(false);
}
void UnmirrorZone(tZoneLoad& load, bool inWidth, bool inLength) {
    if (inLength) load.MirrorLoad(false);
    if (inWidth) load.MirrorLoad(true);
}
void MirrorFinal(TFinalLoad& load, bool inWidth, bool inLength) {
    if (inWidth) load.MirrorAll(true);
    if (inLength) load.MirrorAll(false);
}

}  // namespace

void LoadBlocksToBlockList(const tBaseLoad& load, TBlockListFunctions& list, bool withGripper) {
    list.ClearList();
    const TContainerInfo& C = *load.container;
    const TXMLOptInfo& O = *load.options;
    const tBData& bd = *load.boxData;
    list.pallet = C.pallet;
    list.bottomToTopLoading = C.loadBottomToTop;
    list.fullLength = C.length;
    list.fullWidth = C.width;
    list.fullHeight = C.height;
    list.fullCrd = C.crd;
    list.maxSpread = C.spreadGapL;
    list.maxBraceDist = C.maxBracingDistance;
    if (withGripper) list.gripper = O.gripper;
    list.setting = C.settings;
    list.setting.maxreach = kNoLimit;
    list.maxHcoordDiff = C.robotMaxRelHeight;
    list.threadIx = O.threadindex;
    list.wehavegripper = C.gripperLoaded;
    list.features = O.featureset;
    list.palletmodes = O.palletmodes;
    list.multibatch = false;
    list.smallestldim = bd.minLengthAtPrep;
    list.smallestwdim = bd.minWidthAtPrep;
    list.numstagingpositions = O.numstagingpositions;

    const bool batchOne = O.sequencemeanspriority || C.pallet.palletsequenceonlyfordepalletizing;
    const bool complexRule = ComplexRule(O);
    const double lessL = withGripper ? C.settings.unitlengthmargin : 0;
    const double lessW = withGripper ? C.settings.unitwidthmargin : 0;
    list.blockList.reserve(static_cast<std::size_t>(load.blocks.Count()));
    int32_t firstBatch = 0;
    for (int32_t i = 0; i < load.blocks.Count(); ++i) {
        const tBlockInfo& b = *load.blocks[i];
        const tBoxInfo& box = *b.box;
        const tConfigInfo& cfg = *b.config;
        auto td = std::make_unique<TBlockData>(b.length - lessL, b.width - lessW, b.height,
                                               T3DCoord{b.back(), b.left(), b.bottom()});
        td->id = box.id;
        td->origblockindex = i;
        td->autoid = box.autoId;
        if (batchOne) {
            td->batch = 1;
        } else {
            td->batch = box.sequence;
            if (i == 0)
                firstBatch = td->batch;
            else if (td->batch != firstBatch)
                list.multibatch = true;
        }
        td->layerix = b.layer;
        td->zoneix = b.zoneIndex;
        td->orientation = cfg.orientation;
        td->fixed = b.fixed;
        td->use2forks = box.userFlag;
        td->numitems = box.numItems;
        td->stepdim = box.positionStep;
        td->donotmove = cfg.secondFlag;
        if (complexRule) {
            td->donotsplitlayer = b.partCount >= 6;
            td->noturnpickuponly = b.partFlag;
        }
        if (b.nested) td->nestingdrop = box.height - box.stackHeight;
        td->unitlength = cfg.length;
        td->unitwidth = cfg.width;
        td->unitheight = cfg.height;
        td->numdeep = b.numdeep;
        td->numwide = b.numwide;
        td->numhigh = b.numhigh;
        td->quantity = b.NumBoxes();
        td->istapered = b.TopTypeAsPlaced() == ttTapered;
        td->issamefootprint = box.supportsSameFootprintOnly || box.sameFootprintIfSameStack;
        td->weight = b.NumUnits() * cfg.stackWeight;
        td->turnable = cfg.linkedConfig != nullptr;
        td->origstackindex = cfg.stackCode;
        AddSupportBoxes(*td, b, C.pallet.palletminbridgingsupport);
        list.blockList.push_back(std::move(td));
    }
}

void BlockListToLoadBlocks(tBaseLoad& load, const TBlockListFunctions& list) {
    const TBlockDataList& L = list.blockList;
    const int32_t n = static_cast<int32_t>(L.size());
    // Smallest bottom after each position, walked from the end so the pass stays linear.
    double lowestAfter = kNoLimit;
    for (int32_t i = n - 1; i >= 0; --i) {
        const TBlockData& td = *L[static_cast<std::size_t>(i)];
        const double below = lowestAfter;
        if (TolLess(td.bottom(), lowestAfter)) lowestAfter = td.bottom();
        tBlockInfo* b = LoadBlockAt(load, td.origblockindex);
        if (b == nullptr) continue;
        if (td.markedfordelete) {
            b->markedfordelete = true;
            continue;
        }
        b->markedfordelete = false;
        b->length = td.length;
        b->width = td.width;
        // A far-corner block keeps its kind of corner.
        if (b->diagonal)
            b->MoveToCoord(td.crd.lcoord + td.length, td.crd.wcoord + td.width, td.crd.hcoord);
        else
            b->MoveToCoord(td.crd);
        if (td.turned) b->TurnToPartner();
        b->lowestheightcrdleft = i == n - 1 ? b->top() : below;
        b->conveyorseq = i;
    }
    SortByConveyorSeq(load);
}

void SortByConveyorSeq(tBaseLoad& load) {
    // A stable sort by the number is the bubble sort's result (it exchanges only where the later
    // block has the smaller number), without its quadratic passes when a step reordered the list.
    auto& items = load.blocks.Items();
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->conveyorseq < b->conveyorseq; });
}

void TakePickupsAndMarks(TFinalLoad& load, const tGripperFunctions& list) {
    for (const auto& td : list.blockList) {
        tBlockInfo* b = LoadBlockAt(load, td->origblockindex);
        if (b == nullptr) continue;
        b->layer = td->pickup;
        b->markedfordelete = td->markedfordelete;
        b->conveyorseq = td->conveyorseq;
    }
}

void TakePickups(TFinalLoad& load, const tGripperFunctions& list) {
    for (const auto& td : list.blockList) {
        tBlockInfo* b = LoadBlockAt(load, td->origblockindex);
        if (b == nullptr) continue;
        b->layer = td->pickup;
        b->conveyorseq = td->conveyorseq;
    }
}

bool BlockMovesForbidden(const tBData& boxData) noexcept {
    return boxData.onlyRolls || boxData.rollsMixed || boxData.structuredTopsUsed;
}

bool RobotSequenceOk(tZoneLoad& load) {
    if (load.boxData->hasFixedBoxes || !load.container->robotLoaded) return true;
    if (load.blocks.IsEmpty()) return true;
    load.SplitBlocks(false, false, false);
    tRobotFunctions robot;
    // As is, mirrored in width, in length, in both: each variant is undone right after its
    // check, the list keeps the positions of the last one tried.
    static constexpr bool kVariants[4][2] = {{false, false}, {true, false}, {false, true}, {true, true}};
    bool ok = false;
    for (const auto& v : kVariants) {
        MirrorZone(load, v[0], v[1]);
        LoadBlocksToBlockList(load, robot, false);
        ok = robot.SequenceOneRobotOk(-1);
        UnmirrorZone(load, v[0], v[1]);
        if (ok) break;
    }
    BlockListToLoadBlocks(load, robot);
    return ok;
}

void CompactLoadBlocks(tBaseLoad& load, bool completely) {
    if (BlockMovesForbidden(*load.boxData) || load.blocks.IsEmpty()) return;
    TBlockMoveFunctions moves;
    LoadBlocksToBlockList(load, moves, false);
    moves.CompactBlocks(false, false, completely);
    BlockListToLoadBlocks(load, moves);
}

void CenterLoadBlocks(tBaseLoad& load) {
    if (BlockMovesForbidden(*load.boxData) || load.blocks.IsEmpty()) return;
    TBlockMoveFunctions moves;
    LoadBlocksToBlockList(load, moves, false);
    moves.CenterBlocks(load.container->robotLoaded, false, false);
    BlockListToLoadBlocks(load, moves);
}

int32_t ChooseGripperVariant(const tGripperVariant (&variants)[4]) noexcept {
    int32_t chosen = 0;
    for (int32_t v = 1; v < 4; ++v) {
        const tGripperVariant& c = variants[v];
        const tGripperVariant& best = variants[chosen];
        if (!c.planned) continue;
        if (!best.planned || c.pickups < best.pickups || (c.pickups == best.pickups && c.yshifts < best.yshifts))
            chosen = v;
    }
    return chosen;
}

void PlanGripperPickups(TFinalLoad& load, tGripperFunctions& gripper, bool& success) {
    if (load.blocks.IsEmpty()) {
        // Nothing to pick: an empty plan, which the caller must not take for a failure.
        tGripperFunctions empty;
        gripper.Assign(empty);
        success = true;
        return;
    }
    load.SplitBlocks(false, false, false);
    load.SortBlocksBySupport();
    // As is, mirrored in width, in length, in both; each variant undone right after its planning.
    static constexpr bool kVariants[4][2] = {{false, false}, {true, false}, {false, true}, {true, true}};
    tGripperFunctions plans[4];
    tGripperVariant results[4];
    for (int32_t v = 0; v < 4; ++v) {
        MirrorFinal(load, kVariants[v][0], kVariants[v][1]);
        LoadBlocksToBlockList(load, plans[v], true);
        plans[v].FindPickups(results[v].planned);
        results[v].pickups = plans[v].pickupList.size();
        results[v].yshifts = plans[v].yshiftcnt;
        MirrorFinal(load, kVariants[v][0], kVariants[v][1]);
    }
    success = results[0].planned || results[1].planned || results[2].planned || results[3].planned;
    const int32_t chosen = ChooseGripperVariant(results);
    MirrorFinal(load, kVariants[chosen][0], kVariants[chosen][1]);
    gripper.Assign(plans[chosen]);
    if (ComplexRule(*load.options))
        TakePickupsAndMarks(load, gripper);
    else
        TakePickups(load, gripper);
}

void SpreadAndImproveLayer(tBuildLoad& load) {
    if (!load.layerMode || !load.container->pallet.spreadblocks || load.layerOverride || load.blocks.IsEmpty())
        return;
    const TContainerInfo& C = *load.container;
    T3DBaseSpace spreadSpace(C.length, C.width, C.height, T3DCoord{0, 0, 0});
    tLayersFunctions layers(spreadSpace);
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
        load.SwapAndMergeBlocks(s % 2 == 1 ? kAxisLength : kAxisWidth, kNoLimit);
        LoadBlocksToBlockList(load, layers, false);
        layers.ImproveLayer(load.layerNo, kSides[s]);
        BlockListToLoadBlocks(load, layers);
        load.SwapAndMergeBlocks(kAxisWidth, kNoLimit);
        load.MergeAlongAxis(kAxisLength, kNoLimit);
    }
}

void UnspreadAndMirrorTowers(tBaseLoad& load) {
    if (load.blocks.IsEmpty()) return;
    const TContainerInfo& C = *load.container;
    T3DBaseSpace spreadSpace(C.length, C.width, C.height, C.crd);
    tLayersFunctions layers(spreadSpace);
    load.SwapAndMergeBlocks(kAxisWidth, kNoLimit);
    load.MergeAlongAxis(kAxisLength, kNoLimit);
    LoadBlocksToBlockList(load, layers, false);
    const tBData& bd = *load.boxData;
    if (!bd.topTypesUsed && bd.boxTypeCount > 1) layers.UnspreadTopBlocks();
    layers.FindMirrorTowers();
    BlockListToLoadBlocks(load, layers);
    load.SplitBlocks(false, false, false);
    LoadBlocksToBlockList(load, layers, false);
    layers.FindMirrorTowers();
    BlockListToLoadBlocks(load, layers);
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
