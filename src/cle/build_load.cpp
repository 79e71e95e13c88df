// Life cycle of the construction state: creation, the reset before each construction, the copy
// between candidate loads, and the counts and flags kept beside the blocks.
#include "cle/build_load.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>

#include "foundation/features.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/load_targets.hpp"
#include "packing/progress.hpp"

namespace trv::cle {

// Keeps the state of one load under construction consistent over its life. The constructor fixes
// the length of the per-box arrays; ResetLoad empties the load and derives the job's totals and
// strategy flags from the box data and container; CopyStateTo carries the state over to another
// candidate of equal array lengths. The remaining methods rebuild derived values, such as used
// extents and remaining counts, from the blocks and targets. Spots and pieces circulate between
// their lists and pools, and pointer lists such as supportPieces must be refreshed whenever the
// pieces they refer to change.
tBuildLoad::tBuildLoad(int32_t aThreadIndex, TContainerInfo* aContainer, const tRunSettings& aRunSettings,
                       TXMLOptInfo* aOptions, tGData* aGapData, TCData* aContainerSet, tBData* aBoxData)
    : tBaseLoad(aThreadIndex, aRunSettings.logging, aContainer, aOptions, aGapData, aContainerSet, aBoxData),
      probePiece(T3DCoord{}, 0, kNotRound, 1, 1, 1) {
    runSettings = aRunSettings;
    // Reads options, which the base constructor has set by now.
    InitRandom();
    // Without box data the three arrays stay empty. Their length is fixed here, and CopyStateTo
    // refuses a target of another length.
    const std::size_t n = boxData != nullptr ? boxData->boxes.size() : 0;
    boxTarget.assign(n, 0);
    boxRemaining.assign(n, 0);
    boxRemainingAtReset.assign(n, 0);
}

// Starts the walk from the thread variant, or from 0 without options. CopyStateTo leaves the walk
// alone, so a copied load goes on with its own draws.
void tBuildLoad::InitRandom() noexcept { randomWalk.InitRandom(options != nullptr ? options->ThreadVariant() : 0); }

// Frees from the end, so no remaining spot has to move up.
void tBuildLoad::FreeAllSpots(TObjList<tSpotInfo>& list) {
    while (!list.IsEmpty()) FreeSpot(list, list.Count() - 1);
}

// The piece goes to the end of both lists, which keeps entry i of supportPieces pointing at
// footprintPieces[i]. The list owns the piece, and the reference is good until the piece is freed.
tOverlapInfo& tBuildLoad::AddFootprintPiece(const T3DCoord& aCrd, uint8_t aKind, uint8_t aRoundAxis, double aLength,
                                            double aWidth, double aHeight) {
    tOverlapInfo* p = footprintPieces.Get(
        footprintPieces.Add(piecePool_.Take(aCrd, aKind, aRoundAxis, aLength, aWidth, aHeight)));
    supportPieces.push_back(p);
    return *p;
}

// Freed pieces go to the pool and AddFootprintPiece hands them out again, so a pointer left behind
// would silently refer to some other piece.
void tBuildLoad::ClearFootprintPieces() {
    // Nothing may keep pointing at a freed piece.
    supportPieces.clear();
    pieceRefs.clear();
    pieceList2.clear();
    pieceList3.clear();
    pieceList4.clear();
    while (!footprintPieces.IsEmpty()) piecePool_.Keep(footprintPieces.DeleteButKeep(footprintPieces.Count() - 1));
}

// Works from the remaining counts in boxData and from boxTarget, which nothing in this body fills,
// so the caller must have the targets set first.
void tBuildLoad::ResetLoad() {
    Reset();
    effectiveVolume2 = 0;
    optionalVolume = 0;
    optionalWeight = 0;
    currentBatch = 0;
    requiredVolume = 0;
    unitsToLoad = 0;
    volumeToLoad = 0;
    weightToLoad = 0;
    searchCount4 = 0;
    unitsWithStackCode = 0;
    descriptionCount = 0;
    searchCount5 = 0;
    batchVolume = 0;
    pendingVolume = 0;
    batchVolumeLoaded = 0;
    pendingVolumeDone = 0;
    bestCountLimit = kUnlimitedCount;
    drawSwitchC = true;
    minSeqA = kUnlimitedCount;
    minSeqB = kUnlimitedCount;

    // The arrays keep the length they were created with.
    boxData->CopyRemaining(boxRemainingAtReset);
    // Cuts the copied counts, or pads them with zeros, to the length of boxTarget.
    boxRemainingAtReset.resize(boxTarget.size(), 0);

    for (const auto& b : boxData->boxes) {
        const int32_t q = b->remaining;
        if (q < 1) continue;
        unitsToLoad += q;
        // Optional boxes count in unitsToLoad but not in the volume and weight: 10 required units
        // of volume 2 and 5 optional ones give 15 units and a volume of 20.
        if (b->optional) continue;
        volumeToLoad += b->UnitVolume() * q;
        weightToLoad += b->UnitWeight() * q;
        if (b->HasStackCodeConfig()) unitsWithStackCode += q;
    }

    // Without isVantric both limits must hold: at a capped volume of 100, a volume of 80 is light
    // if the weight is below capacity too, while 95 is not, whatever the weight.
    if (options->isVantric)
        lightLoad = gapData->LessByHalfGap(volumeToLoad, 0.75 * container->cappedVolume);
    else
        lightLoad = TolLess(volumeToLoad, 0.9 * container->cappedVolume) &&
                    TolLess(weightToLoad, container->weightCapacity);

    CountBoxTypesToLoad();
    DecideLayerMode();

    blockCountA = 0;
    blockCountB = 0;
    zoneUnits = 0;
    zoneUsedLength = 0;
    zoneUsedWidth = 0;
    zoneUsedHeight = 0;

    const double halfFloor = container->FootPrint() * 0.5;
    // Exactly half the floor is not yet a big demand: with a floor of 20, an area of 10 gives
    // false and 12 gives true.
    bigFloorDemand = !TolGreaterEqual(halfFloor, boxData->UnstackableFloorArea(*container));
    oneHighTypes = std::any_of(boxData->boxes.begin(), boxData->boxes.end(), [](const auto& b) {
        return std::any_of(b->configs.begin(), b->configs.end(), [](const auto& c) { return c->maxStack == 1; });
    });
    bigTopOnlyDemand = !TolGreaterEqual(halfFloor, boxData->TopOnlyArea(*container));
    // Overrides the result just computed, so it has to follow it.
    if (container->zones.size() > 2 && container->zones.front().kind == 2) bigTopOnlyDemand = false;

    scoreSwitch = false;
    searchSwitch = false;
    firstBox = nullptr;
    savedLastBlock = -1;
    savedWeightBlock = -1;
    descriptionChecked = false;
    nothingPlaced = true;

    mixGroups = options->treatgroupsassets || RunHasFeature(*options, ftrMixGroups);

    layerNo = 0;
    curLayer.Init();

    // Both long walls, less one container's share of the outside faces, times 0.75. Length 10,
    // height 2 and a share of 12 give 0.75 * (40 - 12) = 21. The result is negative when the share
    // exceeds the walls.
    spareWallArea = 0.75 * (container->length * 2 * container->GetHeight() - OutsideFaceAreaPerContainer());

    sideAreaUsed = 0;
    searchValue = 0;
    optionalVolumeAlt = 0;
    currentBox = nullptr;
    lastPackage = nullptr;
    placementCount = 0;
    descriptionValue1 = 0;
    descriptionValue2 = 0;
    searchCount3 = 0;

    // True for an empty load, so that it can mean every package placed so far is a roll.
    allRolls = true;
    scoreWeight1 = 1.0;
    scoreWeight2 = 1.0;
    scoreWeight3 = 1.0;
    scoreWeight4 = 3.0;

    FreeAllSpots(spots);
    FreeAllSpots(parkedSpots);
    ClearFootprintPieces();
    cogLength = 0;
    cogWidth = 0;
    cogHeight = 0;
}

// The target keeps its own spots, packages and random walk. Box and group pointers are copied as
// they are, so both loads must work on the same box data.
void tBuildLoad::CopyStateTo(tBuildLoad& target, bool withSpace) {
    // A copy onto itself would free the pieces it copies from; arrays of another length would be
    // written past their end.
    if (&target == this) throw std::logic_error("CopyStateTo: a load cannot be copied onto itself");
    // Both tests stand before the first write, so a throw leaves the target unchanged.
    if (target.boxTarget.size() != boxTarget.size() || target.boxRemaining.size() != boxRemaining.size() ||
        target.boxRemainingAtReset.size() != boxRemainingAtReset.size())
        throw std::logic_error("CopyStateTo: the loads count different box types");

    target.numUnits = numUnits;
    std::copy(boxTarget.begin(), boxTarget.end(), target.boxTarget.begin());
    std::copy(boxRemaining.begin(), boxRemaining.end(), target.boxRemaining.begin());
    std::copy(boxRemainingAtReset.begin(), boxRemainingAtReset.end(), target.boxRemainingAtReset.begin());
    target.usedLength = usedLength;
    target.usedWidth = usedWidth;
    target.usedHeight = usedHeight;
    target.zoneUsedLength = zoneUsedLength;
    target.zoneUsedWidth = zoneUsedWidth;
    target.zoneUsedHeight = zoneUsedHeight;

    // Without withSpace the target keeps its own load space and sequence marks.
    if (withSpace) {
        target.seqLimit = seqLimit;
        target.currentSequence = currentSequence;
        target.space.CopySpaceData(space);
    }

    CopyBlockList(target.blocks, blocks, nullptr);
    CopyDropList(target.drops, drops);

    target.savedLastBlock = savedLastBlock;
    target.savedWeightBlock = savedWeightBlock;
    target.loadedVolume = loadedVolume;
    target.effectiveVolume = effectiveVolume;
    target.effectiveVolume2 = effectiveVolume2;
    target.optionalVolume = optionalVolume;
    target.loadedWeight = loadedWeight;
    target.optionalWeight = optionalWeight;
    target.loadedCost = loadedCost;
    target.loadedQValue = loadedQValue;
    target.zoneUnits = zoneUnits;
    target.zoneVolume = zoneVolume;
    target.zoneWeight = zoneWeight;
    target.zoneCogLength = zoneCogLength;
    target.sequenceComplete = sequenceComplete;
    target.lightLoad = lightLoad;
    target.placedSinceRespot = placedSinceRespot;
    target.bestCountLimit = bestCountLimit;
    target.spareWallArea = spareWallArea;
    target.sideAreaUsed = sideAreaUsed;
    target.searchValue = searchValue;
    target.optionalVolumeAlt = optionalVolumeAlt;
    target.volumeToLoad = volumeToLoad;
    target.requiredVolume = requiredVolume;
    target.blockCountA = blockCountA;
    target.blockCountB = blockCountB;
    target.mixedSequences = mixedSequences;
    target.groupRestricted = groupRestricted;
    target.layerNo = layerNo;
    target.curLayer.Assign(curLayer);
    target.frontRowSwitch = frontRowSwitch;
    target.currentBox = currentBox;
    target.lastPackage = lastPackage;
    target.currentBatch = currentBatch;
    target.descriptionValue1 = descriptionValue1;
    target.descriptionValue2 = descriptionValue2;
    target.drawnRatio = drawnRatio;
    target.searchCount4 = searchCount4;
    target.unitsWithStackCode = unitsWithStackCode;
    target.descriptionCount = descriptionCount;
    target.searchCount5 = searchCount5;
    target.steadyBuild = steadyBuild;
    target.singleTypePattern = singleTypePattern;
    target.cornerPattern = cornerPattern;
    target.batchVolume = batchVolume;
    target.pendingVolume = pendingVolume;
    target.batchVolumeLoaded = batchVolumeLoaded;
    target.pendingVolumeDone = pendingVolumeDone;
    target.placementCount = placementCount;

    // The pieces are copied as objects of the target's own, since each load frees its pieces into
    // its own pool.
    CopyPiecesTo(target);

    target.searchCount3 = searchCount3;
    target.bigFloorDemand = bigFloorDemand;
    target.oneHighTypes = oneHighTypes;
    target.bigTopOnlyDemand = bigTopOnlyDemand;
    target.scoreSwitch = scoreSwitch;
    target.allRolls = allRolls;
    target.currentGroup = currentGroup;
    target.layerMode = layerMode;
    // The best load is a copy: without its all-in flag every rule that asks whether the best took
    // everything reads no.
    target.allIn = allIn;

    // Computed from the target's own state instead of copied, so it must come after the blocks are
    // in place.
    target.ComputeCentreOfGravity();
}

void tBuildLoad::CopyPiecesTo(tBuildLoad& target) const {
    CopyPieceList(footprintPieces, target.footprintPieces, target.piecePool_, target.pieceCopy_);
    const int32_t n = target.footprintPieces.Count();
    // Copying the source's supportPieces would leave the target pointing at pieces the source
    // owns. The pointers are therefore taken from the target's new pieces, in the same order.
    target.supportPieces.resize(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) target.supportPieces[static_cast<std::size_t>(i)] = target.footprintPieces[i];
}

// The extents can only grow here. After a block is removed or moved back, RecomputeUsedExtents has
// to start again from zero.
void tBuildLoad::UpdateUsedExtents(const tBlockInfo& block) noexcept {
    usedLength = std::max(usedLength, block.front());
    usedWidth = std::max(usedWidth, block.right());
    usedHeight = std::max(usedHeight, block.top());
}

void tBuildLoad::RecomputeUsedExtents() noexcept {
    usedLength = 0;
    usedWidth = 0;
    usedHeight = 0;
    for (const auto& b : blocks) UpdateUsedExtents(*b);
}

// Starts from the targets and takes off the placed units: a target of 10 with blocks of 4 and 3
// boxes leaves 3. Blocks without a box, or with an index outside the array, are passed over. More
// units placed than targeted give a negative count.
void tBuildLoad::RecountRemaining() noexcept {
    std::copy(boxTarget.begin(), boxTarget.end(), boxRemaining.begin());
    for (const auto& b : blocks) {
        if (b->box == nullptr) continue;
        const int32_t ix = b->box->index;
        if (ix >= 0 && static_cast<std::size_t>(ix) < boxRemaining.size())
            boxRemaining[static_cast<std::size_t>(ix)] -= b->NumBoxes();
    }
}

// The count is stored in boxData and not in this load, so loads sharing that box data see the
// latest one.
void tBuildLoad::CountBoxTypesToLoad() noexcept {
    boxData->boxTypeCount = static_cast<int32_t>(std::count_if(boxTarget.begin(), boxTarget.end(), [](int32_t t) { return t > 0; }));
}

// Each box counts with the mean face of its configurations: faces of 2 and 6 average 4, and a
// target of 5 units adds 20. It uses boxTarget, so placing units does not lower the sum.
double tBuildLoad::RemainingOutsideFaceArea() const noexcept {
    double sum = 0;
    for (const auto& b : boxData->boxes) {
        // A box without configurations must be left out, as the mean divides by their number.
        if (!b->loadOnOutside || b->configs.empty()) continue;
        double face = 0;
        for (const auto& c : b->configs) face += c->length * c->height;
        sum += PerBox(boxTarget, *b) * (face / static_cast<double>(b->configs.size()));
    }
    return sum;
}

// Spreads the area over the containers the remaining volume needs: volume 250 at 100 usable each
// makes 3, so an area of 60 gives 20. Nothing left to load makes n zero, which the return tests
// before dividing.
double tBuildLoad::OutsideFaceAreaPerContainer() const noexcept {
    // A container without usable volume needs no containers: nothing is shared out.
    const int32_t n = container->usableVolume > 0 ? RoundUp(TotalRemainingVolume(*boxData) / container->usableVolume) : 0;
    return n == 0 ? 0 : RemainingOutsideFaceArea() / n;
}

// Splitting changes list positions, so indexes saved earlier would point at other blocks. An empty
// list gives -1, the value for none.
void tBuildLoad::SplitBlocks(bool onlyNoOverhangOnTop, bool onlyFlaggedBoxes, bool onlyShapedTops) {
    tBaseLoad::SplitBlocks(onlyNoOverhangOnTop, onlyFlaggedBoxes, onlyShapedTops);
    savedLastBlock = blocks.Count() - 1;
    savedWeightBlock = blocks.Count() - 1;
}

// Goes by the targets, so a roll type counts until its target is zero, even with all its units
// placed.
void tBuildLoad::UpdateRollsPending() noexcept {
    rollsPending = false;
    if (!boxData->hasRolls) return;
    for (const auto& b : boxData->boxes) {
        if (PerBox(boxTarget, *b) > 0 && b->IsRoll()) {
            rollsPending = true;
            return;
        }
    }
}

// Without progress the deadline alone can stop the build. The flag is tested first, so a quit is
// seen at once, while the deadline poll reads its clock less often unless readClock is set.
bool tBuildLoad::QuitRequested(bool readClock) const noexcept {
    // A poll: the flag's order against other data does not matter here.
    if (progress != nullptr && progress->quitting.load(std::memory_order_relaxed)) return true;
    return deadlinePoll_.Stopped(readClock);
}

// Builds work on boxData's packages by reference, so marks from one build would otherwise carry
// over into the next.
void tBuildLoad::RestorePackageFlags() noexcept {
    for (tPackageInfo* p : boxData->packages) p->ResetBuildState();
}

}  // namespace trv::cle
