#include "mpe/block_adapter.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "blocks/layers_functions.hpp"
#include "blocks/robot_functions.hpp"
#include "engine/stop_order.hpp"
#include "engine/unit_loads.hpp"
#include "engine/container_shape.hpp"
#include "mpe/base_load.hpp"
#include "mpe/final_load.hpp"
#include "mpe/zone_load.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

namespace {

constexpr double kNoLimit = 9999999.0;

// The quarter turn onto the turned partner: the partner's index, and the unit counts along length
// and width exchanged so that they match the turned footprint.
void TurnToPartner(tBlockInfo& b) noexcept {
    if (b.config == nullptr || b.config->linkedConfig == nullptr) return;
    b.config = b.config->linkedConfig;
    if (b.box != nullptr) {
        for (std::size_t i = 0; i < b.box->configs.size(); ++i)
            if (b.box->configs[i].get() == b.config) b.configix = static_cast<int32_t>(i);
    }
    std::swap(b.numl, b.numw);
}

bool Has(const tBaseLoad& load, TFeature f) { return RunHasFeature(*load.optinfo, f); }

// The whole container as the space of a layer step.
T3DBaseSpace ContainerSpace(const TContainerInfo& c) { return T3DBaseSpace(c.length, c.width, c.height, c.crd); }

void MirrorZone(tZoneLoad& load, bool inWidth, bool inLength) {
    if (inWidth) load.MirrorLoad(true);
    if (inLength) load.MirrorLoad(false);
}

void MirrorFinal(TFinalLoad& load, bool inWidth, bool inLength) {
    if (inWidth) load.MirrorLoad(true);
    if (inLength) load.MirrorLoad(false);
}

void MergeForLayerStep(tBaseLoad& load) {
    load.SwapAndMergeBlocks(kAxisWidth, kNoLimit);
    load.MergeAlongAxis(kAxisLength, kNoLimit);
}

// Under limiting supported weights the footprint pieces keep each placement's weight and are never
// rebuilt, so a step that moves the current layer's blocks must move their pieces with them: the
// next build places against the pieces, and pieces left where a block stood let it place a unit
// into the block where it stands now. The layer's blocks are the top of the load, so nothing stands
// on their pieces yet; where a block moved, the layer's pieces are dropped and made again at the
// blocks' new places (their weight charged once more to the layer below, on the safe side).
class tLayerPiecesFollow {
public:
    explicit tLayerPiecesFollow(tZoneLoad& load) : load_(load), on_(load.bdat->heavyStackRisk) {
        if (!on_) return;
        before_.clear();
        for (const auto& b : load_.blocks)
            if (b->layerix == load_.LayerNo) before_.push_back(Extent(*b));
    }
    tLayerPiecesFollow(const tLayerPiecesFollow&) = delete;
    tLayerPiecesFollow& operator=(const tLayerPiecesFollow&) = delete;
    ~tLayerPiecesFollow() {
        if (!on_ || !Moved()) return;
        for (const t3DSpace& s : before_) load_.DropBlockPieces(s);
        for (const auto& b : load_.blocks)
            if (b->layerix == load_.LayerNo) load_.AddBlockPieces(*b);
    }

private:
    static t3DSpace Extent(const tBlockInfo& b) {
        return t3DSpace(b.length, b.width, b.height, T3DCoord{b.back(), b.left(), b.bottom()});
    }
    // Whether some block of the layer stands where no block stood before (merges and splits that
    // keep every block's extent move nothing).
    bool Moved() const {
        int32_t n = 0;
        for (const auto& b : load_.blocks) {
            if (b->layerix != load_.LayerNo) continue;
            ++n;
            const t3DSpace now = Extent(*b);
            const bool stood = std::any_of(before_.begin(), before_.end(), [&](const t3DSpace& s) {
                return TolEqual(s.back(), now.back()) && TolEqual(s.left(), now.left()) &&
                       TolEqual(s.bottom(), now.bottom()) && TolEqual(s.length, now.length) &&
                       TolEqual(s.width, now.width) && TolEqual(s.height, now.height);
            });
            if (!stood) return true;
        }
        return n != static_cast<int32_t>(before_.size());
    }

    tZoneLoad& load_;
    bool on_;
    // Kept per thread: the step runs once per try and allocates nothing after the first.
    static thread_local std::vector<t3DSpace> before_;
};

thread_local std::vector<t3DSpace> tLayerPiecesFollow::before_;

// After a tower step that changed the blocks.
void RefreshMeasures(tZoneLoad& zoneLoad) {
    zoneLoad.RecomputeUsedExtents();
    zoneLoad.ComputeCentreOfGravity();
}

}  // namespace

void CopyBlocksIn(const tBaseLoad& load, TBlockListFunctions& funcs, bool forGripper) {
    const bool hzv = Has(load, ftrHZV);
    tBlocksIn in(funcs, *load.container, *load.optinfo, *load.bdat, forGripper);
    for (int32_t i = 0; i < load.blocks.Count(); ++i) {
        const tBlockInfo& b = *load.blocks[i];
        tHandoverBlock h;
        h.nearCrd = T3DCoord{b.back(), b.left(), b.bottom()};
        h.length = b.length;
        h.width = b.width;
        h.height = b.height;
        h.box = b.box;
        h.config = b.config;
        h.index = i;
        h.layer = b.layerix;
        h.zone = b.zoneix;
        h.fixed = b.fixed;
        h.nested = b.nested;
        h.numl = b.numl;
        h.numw = b.numw;
        h.numh = b.numh;
        h.boxes = b.NumBoxes();
        h.topType = b.TopTypeAsPlaced();
        // A top the layer evened out carries over its whole area.
        h.wholeTopCarries = b.layertopset;
        h.handlingFlags = hzv;
        h.donotsplitlayer = b.numparts > 5;
        h.noturnpickuponly = b.noturnpickuponly;
        in.Add(h);
    }
}

void CopyBlocksOut(tBaseLoad& load, const TBlockListFunctions& funcs) {
    WriteBlocksBack(load.blocks, funcs, [](tBlockInfo& b) { TurnToPartner(b); });
}

void SortBlocksByConveyorSeq(tBaseLoad& load) { SortBlockListByConveyorSeq(load.blocks); }

void TakePickResults(tBaseLoad& load, const tGripperFunctions& gripper) {
    for (const auto& td : gripper.blockList) {
        tBlockInfo* b = HandedBackBlock(load.blocks, td->origblockindex);
        if (b == nullptr) continue;
        b->layerix = td->pickup;
        b->markedfordelete = td->markedfordelete;
        b->conveyorseq = td->conveyorseq;
    }
}

void TakeSequenceResults(tBaseLoad& load, const TBlockListFunctions& funcs) {
    for (const auto& td : funcs.blockList) {
        tBlockInfo* b = HandedBackBlock(load.blocks, td->origblockindex);
        if (b == nullptr) continue;
        b->layerix = td->pickup;
        b->pruvelSeqgroup = td->pruvelSeqgroup;
        b->pruvelSeq = td->pruvelSeq;
        b->conveyorseq = td->conveyorseq;
    }
}

bool CheckRobotSequence(tZoneLoad& zoneLoad) {
    if (!zoneLoad.container->robotLoaded) return true;
    zoneLoad.SplitBlocks(false, false, false);
    tRobotFunctions robot;
    const bool ok = RobotOkInSomeFrame([&](bool inWidth, bool inLength) { MirrorZone(zoneLoad, inWidth, inLength); },
                                       [&] {
                                           CopyBlocksIn(zoneLoad, robot, false);
                                           return robot.SequenceOneRobotOk(-1);
                                       });
    CopyBlocksOut(zoneLoad, robot);
    return ok;
}

void CenterZoneLoad(tZoneLoad& zoneLoad) {
    const tBData& bd = *zoneLoad.bdat;
    const bool quarters = Has(zoneLoad, ftrQuarters);
    if (bd.onlyRolls || bd.rollsMixed || !(quarters || !bd.structuredTopsUsed)) return;
    TBlockMoveFunctions moves;
    CopyBlocksIn(zoneLoad, moves, false);
    if (!quarters && !bd.structuredTopsUsed) moves.CenterBlocks(zoneLoad.container->robotLoaded, false, false);
    CopyBlocksOut(zoneLoad, moves);
}

void PlanGripperPicks(TFinalLoad& load, tGripperFunctions& gripperOut, bool& success) {
    load.SplitBlocks(false, false, false);
    load.SortBlocksBySupport();
    tGripperFunctions plans[4];
    const int32_t chosen = PlanPicksInFourFrames(
        plans, success, [&](bool inWidth, bool inLength) { MirrorFinal(load, inWidth, inLength); },
        [&](tGripperFunctions& plan) { CopyBlocksIn(load, plan, true); });
    MirrorFinal(load, kMirrorFrames[chosen][0], kMirrorFrames[chosen][1]);
    gripperOut.Assign(plans[chosen]);
    if (Has(load, ftrHZV))
        TakePickResults(load, gripperOut);
    else
        TakeSequenceResults(load, gripperOut);
}

bool CheckLayerStable(tZoneLoad& zoneLoad, const T3DBaseSpace& spreadSpace, tLayerCheckScratch& scratch) {
    if (zoneLoad.BuildSwitchF != 0) return true;
    // The check raises the space's bottom: it works on a copy, renewed each call.
    scratch.space = spreadSpace;
    scratch.layers.spreadspace = &scratch.space;
    CopyBlocksIn(zoneLoad, scratch.layers, false);
    return scratch.layers.CheckLayer(zoneLoad.LayerNo);
}

void SpreadAndImproveLayer(tZoneLoad& zoneLoad, const T3DBaseSpace& spreadSpace) {
    if (!zoneLoad.layered || !zoneLoad.container->pallet.spreadblocks || zoneLoad.BuildSwitchF != 0 ||
        zoneLoad.blocks.IsEmpty())
        return;
    tLayerPiecesFollow follow(zoneLoad);
    T3DBaseSpace space(spreadSpace);
    tLayersFunctions layers(space);
    if (zoneLoad.bdat->boxTypeCount == 1)
        zoneLoad.SplitBlocks(false, false, false);
    else
        MergeForLayerStep(zoneLoad);
    CopyBlocksIn(zoneLoad, layers, false);
    layers.SpreadTheLayer(zoneLoad.LayerNo, false);
    CopyBlocksOut(zoneLoad, layers);
    // Chimney pallets keep their spread layer as it is: the edge pushes would close the chimney.
    if (Has(zoneLoad, ftrChimney)) return;
    static constexpr TSide kSides[4] = {siBack, siRight, siFront, siLeft};
    for (int32_t s = 0; s < 4; ++s) {
        zoneLoad.SwapAndMergeBlocks(s % 2 == 1 ? kAxisLength : kAxisWidth, kNoLimit);
        CopyBlocksIn(zoneLoad, layers, false);
        layers.ImproveLayer(zoneLoad.LayerNo, kSides[s]);
        CopyBlocksOut(zoneLoad, layers);
        MergeForLayerStep(zoneLoad);
    }
}

void UnspreadAndMirrorTowers(tZoneLoad& zoneLoad) {
    const TContainerInfo& C = *zoneLoad.container;
    if (zoneLoad.blocks.IsEmpty() || C.robotLoaded || C.gripperLoaded) return;
    MergeForLayerStep(zoneLoad);
    T3DBaseSpace space = ContainerSpace(C);
    tLayersFunctions layers(space);
    layers.plainOnly = zoneLoad.PlainForms();
    CopyBlocksIn(zoneLoad, layers, false);
    if ((!Has(zoneLoad, ftrMarnovi) || !zoneLoad.bdat->topTypesUsed) && !Has(zoneLoad, ftrSpreadTopLayer))
        layers.UnspreadTopBlocks();
    layers.FindMirrorTowers();
    CopyBlocksOut(zoneLoad, layers);
    zoneLoad.SplitBlocks(false, false, false);
    CopyBlocksIn(zoneLoad, layers, false);
    layers.FindMirrorTowers();
    CopyBlocksOut(zoneLoad, layers);
}

void UnspreadAndMirrorTowersKeepingSupport(tZoneLoad& zoneLoad, tZoneLoad& scratch) {
    // The step moves blocks the load network never saw move: where weights are limited, a move
    // that leaves a unit carrying more than it may is undone as one that leaves a unit short is.
    // It knows no stops either: a move that puts a stop's units above or ahead of a later stop's
    // is undone too.
    thread_local tUnitLoadScratch loads;
    const bool limits = zoneLoad.bdat->heavyStackRisk;
    const int32_t overBefore = limits ? ColumnsOverSupportedWeight(zoneLoad.blocks, *zoneLoad.container, loads) : 0;
    const int32_t lookahead = zoneLoad.optinfo != nullptr ? zoneLoad.optinfo->maxseqlookahead : 0;
    const tStopDoor door = StopDoorOf(*zoneLoad.container);
    const bool stops = zoneLoad.bdat->numBatches > 1 && StopOrderKept(zoneLoad.blocks, lookahead, door);
    if (!KeepingSupport(zoneLoad, scratch, [](tZoneLoad& load) { UnspreadAndMirrorTowers(load); })) return;
    if ((limits && ColumnsOverSupportedWeight(zoneLoad.blocks, *zoneLoad.container, loads) > overBefore) ||
        (stops && !StopOrderKept(zoneLoad.blocks, lookahead, door)))
        scratch.CopyTo(zoneLoad, true);
}

void BuildMarnoviTowers(tZoneLoad& zoneLoad) {
    if (!Has(zoneLoad, ftrMarnovi) || zoneLoad.blocks.IsEmpty()) return;
    T3DBaseSpace space = ContainerSpace(*zoneLoad.container);
    tLayersFunctions layers(space);
    zoneLoad.SplitBlocks(false, false, false);
    CopyBlocksIn(zoneLoad, layers, false);
    const bool changed = layers.MarnoviTowers();
    CopyBlocksOut(zoneLoad, layers);
    if (changed) RefreshMeasures(zoneLoad);
}

void LowerBlocks(tZoneLoad& zoneLoad) {
    if (!Has(zoneLoad, ftrMarnovi) || zoneLoad.blocks.IsEmpty()) return;
    T3DBaseSpace space = ContainerSpace(*zoneLoad.container);
    tLayersFunctions layers(space);
    zoneLoad.SplitBlocks(false, false, false);
    CopyBlocksIn(zoneLoad, layers, false);
    const bool changed = layers.PlaceBlocksLower();
    CopyBlocksOut(zoneLoad, layers);
    if (changed) RefreshMeasures(zoneLoad);
}

void ApplyPruvelSeqGroups(tBaseLoad& load) {
    if (load.blocks.IsEmpty()) return;
    T3DBaseSpace space = ContainerSpace(*load.container);
    tLayersFunctions layers(space);
    load.SplitBlocks(false, false, false);
    CopyBlocksIn(load, layers, false);
    layers.DoPruvelSeqGroups();
    TakeSequenceResults(load, layers);
    load.SplitBlocks(false, false, false);
}

void CompactLoadBlocks(tBaseLoad& load, bool completely) {
    CompactWithLibrary(
        *load.bdat, load.blocks.IsEmpty(), completely,
        [&](TBlockListFunctions& list) { CopyBlocksIn(load, list, false); },
        [&](const TBlockListFunctions& list) { CopyBlocksOut(load, list); });
}

}  // namespace trv::mpe
