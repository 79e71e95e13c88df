/*
 * Keeps the running state of a load under construction: what is still to be loaded, what has been
 * placed, and the footprint pieces of the placed blocks. ResetLoad derives the starting totals and
 * flags from the remaining box counts, RemoveBlock takes one block out of all the totals again,
 * and CopyTo turns another load of the same size into an independent copy. FootprintPieces owns
 * the pieces in use while TopShapes and the work lists only point at them, so these lists are
 * emptied or rebuilt whenever the pieces change hands. The per-box arrays are indexed by the box
 * index and keep the length given at construction.
 */
#include "mpe/build_load.hpp"

#include <algorithm>
#include <stdexcept>

#include "engine/load_measures.hpp"
#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

tBuildLoad::tBuildLoad(int32_t aThreadIx, TContainerInfo* aContainer, const BuildOptions& options,
                       TXMLOptInfo* aOptinfo, tGData* aGdat, TCData* aCdat, tBData* aBdat)
    : tBaseLoad(aThreadIx, aBdat, aCdat, aGdat, aOptinfo, aContainer, options.DebugTrace) {
    buildOptions = options;
    InitRandom();
    // Without box data the arrays are empty, but ResetLoad reads bdat untested and needs it set.
    const std::size_t n = bdat != nullptr ? bdat->boxes.size() : 0;
    TargetCount.assign(n, 0);
    Remaining.assign(n, 0);
    PickedCount.assign(n, 0);
    LoadSpace.Startup(0, 0, 0, T3DCoord{});
}

void tBuildLoad::InitRandom() noexcept { RandomWalk.InitRandom(optinfo != nullptr ? optinfo->ThreadVariant() : 0); }

void tBuildLoad::ResetLoad() {
    Reset();
    PlacedEffVolume = OptionalVolume = OptionalWeight = PlacedVolume = PlacedVolumeOptional = 0;
    BuildValueA = BuildValueB = ReservedVolume = ReservedWeight = TargetVolume = 0;
    CurBatch = UnitsToLoad = PlacementSteps = PlaceCount = LayerNo = CompareCount = POsUsed = DiffBoxesUsed = 0;
    ZoneUnits = 0;
    AcceptCount = PrevSeq = PrevSeq2 = 999999;
    TargetsFromStart = 0;
    BuildSwitchG = 1;
    bdat->CopyRemaining(PickedCount);
    // CopyRemaining fills the array from the box data; this brings it back to the common length,
    // with zeros for anything added, which the length check in CopyTo relies on.
    PickedCount.resize(TargetCount.size(), 0);

    VolumeToLoad = WeightToLoad = 0;
    WeakTopsToLoad = 0;
    OneHighTypes = 0;
    for (const auto& b : bdat->boxes) {
        const int32_t c = b->remaining;
        // Types with nothing left are passed over, so the flags set below speak only of boxes
        // still to come.
        if (c <= 0) continue;
        UnitsToLoad += c;
        if (b->weakTop && !b->bottomOnly) WeakTopsToLoad = 1;
        if (std::any_of(b->configs.begin(), b->configs.end(), [](const auto& c) { return c->maxStack == 1; }))
            OneHighTypes = 1;
        // Optional boxes count as units but not as volume or weight: 10 required and 5 optional
        // boxes of volume 2 give 15 units and a VolumeToLoad of 20.
        if (!b->optional) {
            VolumeToLoad += b->UnitVolume() * c;
            WeightToLoad += b->UnitWeight() * c;
        }
    }
    // The required rest must stay below 90 percent of the volume capacity and leave some weight to
    // spare. With a capacity of 100 a volume of 80 passes and 95 does not; a weight exactly at the
    // limit fails too.
    FinalContainer = gdat->LessByHalfGap(VolumeToLoad, 0.9 * container->VolumeCapacity()) &&
                     container->weightCapacity - WeightToLoad > 1e-5;
    // The order matters: this counts the types with a positive TargetCount into
    // bdat->boxTypeCount, and SingleBoxLayersTest reads that number.
    CountBoxTypesToLoad();
    SingleBoxLayersTest();

    UsedLength = UsedWidth = UsedHeight = 0;
    const double floor = container->length * container->width;
    // Tight means more than half the floor: on a floor of 120 by 80, which is 9600, an area of
    // 5000 sets the flag and one of 4800 does not.
    FloorAreaTight = bdat->UnstackableFloorArea(*container) > floor / 2;
    TopAreaTight = bdat->TopOnlyArea(*container) > floor / 2;
    IsLastType = 0;
    SingleSpaceBox = nullptr;
    BlockMark1 = BlockMark2 = -1;
    NoPlacementYet = 1;
    SearchFlag = 0;
    frontlayertop = backlayertop = frontlayerbase = backlayerbase = 0;
    CurLayer.Init();
    LastBox = nullptr;
    KindOneOnly = 1;
    PosWeight1 = PosWeight2 = PosWeight3 = 1.0;
    PosWeight4 = 3.0;

    ClearSpots(Spots);
    ClearSpots(SavedSpots);
    TopShapes.clear();
    ClearFootprintPieces();
    cogl = cogw = cogh = 0;
}

void tBuildLoad::CopyTo(tBuildLoad& dest, bool withSpace) const {
    // A copy onto itself would free what it copies; arrays of another length would be written past.
    if (&dest == this)
        throw std::logic_error("CopyTo: a load cannot be copied onto itself");
    if (dest.TargetCount.size() != TargetCount.size() || dest.Remaining.size() != Remaining.size() ||
        dest.PickedCount.size() != PickedCount.size())
        throw std::logic_error("CopyTo: the loads hold per-box arrays of different lengths");
    std::copy(TargetCount.begin(), TargetCount.end(), dest.TargetCount.begin());
    std::copy(Remaining.begin(), Remaining.end(), dest.Remaining.begin());
    std::copy(PickedCount.begin(), PickedCount.end(), dest.PickedCount.begin());
    dest.UsedLength = UsedLength;
    dest.UsedWidth = UsedWidth;
    dest.UsedHeight = UsedHeight;
    // Without withSpace, dest keeps its own LoadSpace, SeqFloor and CurSeq, while everything else
    // is still taken over.
    if (withSpace) {
        dest.SeqFloor = SeqFloor;
        dest.CurSeq = CurSeq;
        dest.LoadSpace.CopySpaceData(LoadSpace);
    }
    dest.CopyBlockList(dest.blocks, blocks, nullptr);
    dest.BlockMark1 = BlockMark1;
    dest.BlockMark2 = BlockMark2;
    dest.PlacedEffVolume = PlacedEffVolume;
    dest.OptionalVolume = OptionalVolume;
    dest.OptionalWeight = OptionalWeight;
    dest.ZoneUnits = ZoneUnits;
    dest.ZoneVolume = ZoneVolume;
    dest.ZoneWeight = ZoneWeight;
    dest.CogSum = CogSum;
    dest.AllBoxesIn = AllBoxesIn;
    dest.FinalContainer = FinalContainer;
    dest.BuildSwitchH = BuildSwitchH;
    dest.AcceptCount = AcceptCount;
    dest.TargetVolume = TargetVolume;
    dest.PlacedVolumeOptional = PlacedVolumeOptional;
    dest.VolumeToLoad = VolumeToLoad;
    dest.PlacedVolume = PlacedVolume;
    dest.DiffBoxesUsed = DiffBoxesUsed;
    dest.POsUsed = POsUsed;
    dest.GroupRestricted = GroupRestricted;
    dest.LayerNo = LayerNo;
    TCurLayer::Copy(dest.CurLayer, CurLayer);
    dest.BuildSwitchB = BuildSwitchB;
    // Only the pointer is copied: both loads then refer to the same box type.
    dest.LastBox = LastBox;
    dest.CurBatch = CurBatch;
    dest.ReservedVolume = ReservedVolume;
    dest.ReservedWeight = ReservedWeight;
    dest.BuildRatio = BuildRatio;
    dest.PlacementSteps = PlacementSteps;
    dest.BuildSwitchE = BuildSwitchE;
    dest.BuildValueA = BuildValueA;
    dest.BuildValueB = BuildValueB;
    dest.PlaceCount = PlaceCount;
    dest.HeightLimit = HeightLimit;
    dest.numboxes = numboxes;
    dest.usedlength = usedlength;
    dest.usedwidth = usedwidth;
    dest.usedheight = usedheight;
    dest.volume = volume;
    dest.effvolume = effvolume;
    dest.weight = weight;
    dest.value = value;
    dest.qvalue = qvalue;
    dest.multibatch = multibatch;
    dest.allloaded = allloaded;
    dest.singleboxlayers = singleboxlayers;
    dest.cornerpattern = cornerpattern;
    dest.curgroup = curgroup;
    dest.layered = layered;

    // Pieces are copied whole, their references re-aimed at the copies.
    CopyPieceList(FootprintPieces, dest.FootprintPieces, dest.piecePool_, dest.pieceCopy_);
    // Nothing of the copy names dest's earlier pieces: those it dropped go back to its pool, and
    // its work lists, which named its earlier pieces, start empty.
    while (dest.droppedPieces_.Count() > 0)
        dest.piecePool_.Keep(dest.droppedPieces_.DeleteButKeep(dest.droppedPieces_.Count() - 1));
    dest.PieceRefs.clear();
    dest.OverlapList1.clear();
    dest.OverlapList2.clear();
    dest.OverlapList3.clear();
    // Rebuilt from dest's own pieces. Copying the source's list would leave dest pointing at
    // pieces that the other load may free or move.
    dest.TopShapes.clear();
    for (const auto& p : dest.FootprintPieces) dest.TopShapes.push_back(p.get());

    dest.CompareCount = CompareCount;
    dest.FloorAreaTight = FloorAreaTight;
    dest.TopAreaTight = TopAreaTight;
    dest.WeakTopsToLoad = WeakTopsToLoad;
    dest.OneHighTypes = OneHighTypes;
    dest.KindOneOnly = KindOneOnly;
    // Worked out anew from the copied blocks and totals, so it has to stay behind them.
    dest.ComputeCentreOfGravity();
}

void tBuildLoad::RemoveBlock(tBlockInfo* block) {
    int32_t ix = -1;
    for (int32_t i = 0; i < blocks.Count(); ++i)
        if (blocks[i] == block) ix = i;
    // A block that is not in this load, or lacks its box or configuration, is left alone and no
    // total changes.
    if (ix < 0 || block->box == nullptr || block->config == nullptr) return;
    allloaded = false;
    AllBoxesIn = 0;
    const tBoxInfo& box = *block->box;
    // Boxes and units differ: 2 x 3 x 1 units of a configuration of 4 boxes are 6 units but 24
    // boxes. Volumes go by units; Remaining, numboxes, ZoneUnits and the values go by boxes.
    const int32_t b = block->NumBoxes();
    const int32_t u = block->NumUnits();
    const double v = u * block->config->volume;
    const double e = u * block->config->effVolume;
    if (box.index >= 0 && static_cast<std::size_t>(box.index) < Remaining.size())
        Remaining[static_cast<std::size_t>(box.index)] += b;
    numboxes -= b;
    volume -= v;
    effvolume -= e;
    PlacedEffVolume -= e;
    if (box.optional) {
        OptionalVolume -= v;
        OptionalWeight -= block->weight;
        PlacedVolumeOptional -= v;
    } else {
        PlacedVolume -= v;
    }
    weight -= block->weight;
    // The zone totals cover just the current zone, so a block of another zone must not reduce
    // them.
    if (block->zoneix == ZoneIndex) {
        ZoneVolume -= v;
        ZoneWeight -= block->weight;
        ZoneUnits -= b;
    }
    value -= b * box.cost;
    qvalue -= b * box.qValue;
    // Everything needed from the block has been read by now; after this call the caller's pointer
    // must not be used as this block any more.
    FreeBlock(ix);
    RecomputeUsedExtents();

    // The removed block may have been the reason for LastBox, so its picked count is cleared and
    // it is chosen again: the type of the block now last in the list, but only if boxes of it
    // remain and it has a masterId. Remaining already includes the boxes just given back.
    if (LastBox != nullptr) {
        if (LastBox->index >= 0 && static_cast<std::size_t>(LastBox->index) < PickedCount.size())
            PickedCount[static_cast<std::size_t>(LastBox->index)] = 0;
        LastBox = nullptr;
    }
    if (blocks.Count() > 0) {
        tBoxInfo* last = blocks.Last()->box;
        if (last != nullptr && last->index >= 0 && static_cast<std::size_t>(last->index) < Remaining.size() &&
            Remaining[static_cast<std::size_t>(last->index)] > 0 && last->masterId != -1)
            LastBox = last;
    }
}

void tBuildLoad::SplitBlocks(bool boxflag, bool batchflag, bool topflag) {
    tBaseLoad::SplitBlocks(boxflag, batchflag, topflag);
    MarkBlockCount();
}

void tBuildLoad::MergeInHeight() {
    // Done while layered still has its real value; only the merge below runs with the flags off.
    SplitBlocks(false, false, false);
    // The height merge leaves layered loads alone; here it must run.
    const bool layers = container->pallet.loadinlayers;
    const bool mode = layered;
    container->pallet.loadinlayers = false;
    layered = false;
    MergeAlongAxis(kAxisHeight, 9999999.0);
    // Both flags have to come back: the container's setting outlives this call, and layered steers
    // later merges and sorts. The sort at the end of MergeAlongAxis still ran with them off.
    container->pallet.loadinlayers = layers;
    layered = mode;
}

void tBuildLoad::MoveBlockWithFootprint(tBlockInfo& block, TDirection axis, double distance) {
    trv::MoveBlockWithFootprint(FootprintPieces, block, axis, distance);
}

// Length goes before width, and height is the answer when neither grows. These are the capitalised
// extents, a separate set from the usedlength group that RecomputeUsedExtents fills.
double tBuildLoad::UsedExtentAlongGrowth() const noexcept {
    if (LoadSpace.growLength) return UsedLength;
    if (LoadSpace.growWidth) return UsedWidth;
    return UsedHeight;
}

// A target that could not restrict anything counts as off: with 8 box types a target of 3 is
// active, one of 8 is not, nor is 0. In the final container it holds only if the settings ask for
// it.
bool tBuildLoad::DiffBoxTargetActive() const noexcept {
    const int32_t t = container->settings.targetnumdiffboxes;
    return (container->settings.usetargetinfinalcontainer || !FinalContainer) && t > 0 &&
           t < static_cast<int32_t>(bdat->boxes.size());
}

bool tBuildLoad::POTargetActive() const noexcept {
    const int32_t m = container->settings.maxnumpospercontainer;
    // With a highestComponent of 4, a limit of 4 is active and one of 5 is not.
    return m > 0 && m < bdat->highestComponent + 1;
}

void tBuildLoad::UpdateRollsPending() noexcept {
    RollsPending = 0;
    if (!bdat->rollsMixed) return;
    for (const auto& b : bdat->boxes) {
        // A negative index becomes a huge number here and fails the bound below, so one comparison
        // covers both ends.
        const std::size_t i = static_cast<std::size_t>(b->index);
        if (i < TargetCount.size() && TargetCount[i] > 0 && b->IsRoll()) {
            RollsPending = 1;
            return;
        }
    }
}

void tBuildLoad::CountBoxTypesToLoad() noexcept {
    int32_t n = 0;
    for (const int32_t c : TargetCount) n += c > 0 ? 1 : 0;
    bdat->boxTypeCount = n;
}

// Measured afresh over all blocks, because a maximum cannot be reduced by subtracting one block.
// An empty load gives zeros.
void tBuildLoad::RecomputeUsedExtents() noexcept {
    usedlength = usedwidth = usedheight = 0;
    for (const auto& b : blocks) {
        usedlength = std::max(usedlength, b->front());
        usedwidth = std::max(usedwidth, b->right());
        usedheight = std::max(usedheight, b->top());
    }
}

bool tBuildLoad::IsFloorLevel(double h) const noexcept { return trv::IsFloorLevel(LoadSpace, h); }

void tBuildLoad::SingleBoxLayersTest() {
    singleboxlayers = container->pallet.loadinlayers && bdat->boxTypeCount == 1;
    // With isHZV set, or without boxes, the answer of the line above stands; otherwise the tests
    // below can only take it back.
    if (!singleboxlayers || optinfo->isHZV || bdat->boxes.empty()) return;
    const tBoxInfo& B = *bdat->boxes.front();
    const tConfigInfo& U = B.baseConfig;
    if (U.length <= 0 || U.width <= 0) {
        // A floor of 120 by 80 is 9600, and two layers need 19200. Units of 40 by 30 cover 1200
        // each, so 16 remaining ones are enough and 15 are not.
        singleboxlayers = false;  // no base unit
    } else if (2 * container->LoadFloorArea() - U.length * U.width * B.remaining > 1e-5) {
        // The unit's longer side may be at most half the container's shorter side: on 120 by 80 a
        // side of 40 passes and 45 fails.
        singleboxlayers = false;  // fewer units than two full layers
    } else if (std::max(U.length, U.width) - std::min(container->length, container->width) / 2 > 1e-5) {
        singleboxlayers = false;
    } else {
        // One configuration of another height than the base is enough to fail, since layers mixed
        // from both would not be level.
        for (const auto& c : B.configs)
            if (TolLess(c->height, U.height) || TolGreater(c->height, U.height)) singleboxlayers = false;
    }
}

// FootprintPieces owns the new piece; TopShapes and the caller get a bare pointer, which ends with
// the next ClearFootprintPieces at the latest.
tOverlapInfo* tBuildLoad::AddFootprintPiece(const T3DCoord& crd, uint8_t kind, uint8_t roundAxis, double l, double w,
                                            double h) {
    FootprintPieces.Add(piecePool_.Take(crd, kind, roundAxis, l, w, h));
    tOverlapInfo* p = FootprintPieces.Last();
    TopShapes.push_back(p);
    return p;
}

// Dropped pieces and those in use both go back to piecePool_, where AddFootprintPiece takes its
// pieces from. Each list is emptied from its end, so no remaining entry has to move up.
void tBuildLoad::ClearFootprintPieces() {
    // Every list that points at pieces would dangle once they are freed.
    TopShapes.clear();
    PieceRefs.clear();
    OverlapList1.clear();
    OverlapList2.clear();
    OverlapList3.clear();
    while (droppedPieces_.Count() > 0) piecePool_.Keep(droppedPieces_.DeleteButKeep(droppedPieces_.Count() - 1));
    while (FootprintPieces.Count() > 0) piecePool_.Keep(FootprintPieces.DeleteButKeep(FootprintPieces.Count() - 1));
}

}  // namespace trv::mpe
