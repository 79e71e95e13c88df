// Support operations of the per-container search: the thread variant, the weighting of the mixed
// fill, the budget of optional box types, the compaction step, fixed boxes, mirroring, the
// carry-over from the previous container and a few accessors.
#include <algorithm>
#include <cmath>

#include "cle/sol.hpp"
#include "cle/sol_state.hpp"
#include "engine/container_mirror.hpp"
#include "engine/pallet_layers.hpp"
#include "engine/search_support.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_creation.hpp"

namespace trv::cle {

// Lets the job's threads search differently: with ftrYesNoLayers, variant 0 works without pallet
// layers and the other variants put layers first. The variant 3 rule below is tested separately,
// so both rules can apply to one thread.
void tSol::PrepareThreadVariant() {
    const int v = optInfo->ThreadVariant();
    if (Has(ftrYesNoLayers)) {
        if (v == 0)
            PalletLayersOff(*container);
        else
            optInfo->palletmodes.Include(pmLayersFirst);
    }
    if ((Has(ftrHZV) || Has(ftrLomberk)) && v == 3) PalletLayersAndFirstLayerZoneOff(*container);
}

void tSol::AdaptVolumeWeight(double remVol, double remWgt) {
    tDrawWeightFigures k;
    k.minFillHard = container->minFillIsHard;
    k.minFillFraction = container->minFillFraction;
    k.usableVolume = container->usableVolume;
    k.weightCapacity = container->weightCapacity;
    k.rolls = Has(ftrVantric) || bData->hasRolls || bData->onlyRolls || bData->rollsMixed;
    volumeWeight = DrawWeightFor(bestFillFraction, remVol, remWgt, k);
}

void tSol::RaiseVolumeWeight() {
    volumeWeight = RaisedDrawWeight(volumeWeight, container->minFillIsHard, best->MinimumsReached());
}

// The budget rests on best's load and on how long the zone has gone without improvement: at
// zoneIter 70 with lastImprovementIter 40, 30 iterations are passed on. Without optional boxes the
// answer is 0 and best is not touched.
double tSol::OptionalBudget() const {
    if (!bData->hasOptionalBoxes) return 0;
    tOptionalBudgetFigures f;
    f.loadedVolume = best->loadedVolume;
    f.bestFraction = best->VolumeFraction();
    f.usableVolume = container->usableVolume;
    f.maxNonImproveIters = best->container->settings.maxnonimproveiters;
    f.itersSinceImprovement = zoneIter - lastImprovementIter;
    return OptionalVolumeBudget(*bData, f);
}

uint32_t tSol::TimeLimit() const noexcept {
    // A negative limit leaves no time: as an unsigned count it would be weeks.
    return static_cast<uint32_t>(std::max(0, container->settings.maxruntime));
}

bool tSol::ZonesInSequence() const noexcept { return container->flexZoneChain; }

// Only a zone can leave part of the container out: a whole-container space that compaction shrank
// still counts as the whole container.
bool tSol::SpacePartial(const tSpaceData& s) const noexcept {
    return container->HasZones() && (TolLess(s.length, container->length) || TolLess(s.width, container->width) ||
                                     TolLess(s.height, container->height));
}

// Decides whether this iteration should build in a tighter space than best needed, and if so sets
// the height or length of cur's space. The refusals come first and change nothing. After them the
// step either shrinks afresh from best or loosens the previous target. True means a compaction was
// recorded, even where ftrVashtol leaves the length alone.
bool tSol::CompactionStep(uint32_t zoneElapsed) {
    tZoneLoad& C = *cur;
    tZoneLoad& B = *best;
    TContainerInfo& K = *container;
    if (Has(ftrVantric) || Has(ftrKrelliv) || K.flexiDims.flexibledims || replaceTest) return false;
    if (!Has(ftrFlexiZonesSeparated) && ((K.zones.size() > 1 && C.nothingPlaced) || zoneIter == 0)) return false;
    // The targets below are fractions of what best used in this zone, so best must have loaded
    // something there.
    if (!TolGreater(B.zoneVolume, 0)) return false;
    if (SpacePartial(C.space) && !(ZonesInSequence() && B.allIn)) return false;
    if (bData->hasFixedBoxes) return false;
    if (!Has(ftrHZV) && !Has(ftrLomberk) && !Has(ftrZamble) && !Has(ftrFlexiZonesSeparated) &&
        bData->prioritiesDiffer && !optInfo->configsequenceisstrict)
        return false;
    const int32_t m = K.settings.maxnonimproveiters;
    const uint32_t limit = TimeLimit();
    // n estimates the iteration at which the zone will end. With the last improvement at 40 and m
    // = 100 it is 140; if 50 iterations took 3000 ticks of a limit of 6000, the pace of about 60
    // lowers it to 100. The added 0.01 keeps the division defined when no tick has passed.
    int64_t n = static_cast<int64_t>(lastImprovementIter) + m;
    // The time bound needs the zone's pace: with no iteration yet in the zone it is skipped.
    if (limit <= 998000 && zoneIter > 0)
        n = std::min(n, RoundUp64(limit / ((zoneElapsed + 0.01) / zoneIter)));
    // Weight binds when 0.8 of best's weight share still exceeds its volume share: 900 of 1000
    // gives 0.72, which beats a volume share of 0.70.
    const double spaceVolume = C.space.length * C.space.width * C.space.height;
    // A zone without a weight limit or a volume is never weight-bound.
    const bool weightBound = C.space.weightLimit > 0 && spaceVolume > 0 &&
                             TolGreater(0.8 * B.zoneWeight / C.space.weightLimit, B.zoneVolume / spaceVolume);
    // For n = 100, and apart from the first line's cases, compaction starts at iteration 20 if
    // best took everything, at 66 if weight binds and at 80 otherwise. A weight-bound zone may
    // also go on earlier, once a candidate was accepted after a compaction.
    const bool due = B.space.compacting || (!K.gripperLoaded && B.allIn && K.isPallet) ||
                     (B.allIn && n / 5 <= zoneIter) || (n >= 50 && (4 * n) / 5 <= zoneIter) ||
                     (weightBound && ((2 * n) / 3 <= zoneIter ||
                                      (0 < lastCompactionIter && lastCompactionIter < lastAcceptIter)));
    if (!due) return false;
    // With no acceptance since the last compaction, the next one waits n / 30 iterations, at most
    // 10: 3 for n = 100, 10 for n = 600.
    if (lastCompactionIter >= lastAcceptIter && zoneIter < std::min<int64_t>(10, n / 30) + lastCompactionIter)
        return false;
    bData->ResetRemovedCounts();
    // A negative factor means not yet computed; once set, it is reused. A used share of 0.8 with
    // 200 iterations left gives k = 20 and a factor of 1 - 0.2 / 20 = 0.99, so fuller loads and
    // longer remaining runs shrink more gently.
    if (K.compactInHeight && compactFactor < 0) {
        // Without a usable volume the load counts as filling it.
        compactFactor = SafeDiv(B.zoneUsedLength * B.zoneUsedWidth * B.zoneUsedHeight, K.usableVolume, 1);
        const int64_t k = std::max<int64_t>(10, (n - zoneIter) / 10);
        compactFactor = 1 - (1 - compactFactor) / static_cast<double>(k);
    }
    if (lastAcceptIter > lastCompactionIter) {
        if (K.compactInHeight) {
            C.space.height = compactFactor * B.zoneUsedHeight;
            // The target must not fall below the largest minimum height that any of best's blocks
            // in this zone reports for its units.
            double mh = 0;
            for (int32_t i = 0; i < B.blocks.Count(); ++i) {
                const tBlockInfo& b = *B.blocks[i];
                if (b.zoneIndex != zoneIndex || b.box == nullptr) continue;
                const double h = b.box->MinHeightForUnits(b.NumUnits());
                if (TolGreater(h, mh)) mh = h;
            }
            if (C.space.height < mh) C.space.height = mh;
        } else if (!Has(ftrVashtol)) {
            C.space.length = 0.98 * B.zoneUsedLength;
        }
    } else if (K.compactInHeight) {
        // Nothing was accepted at the last height. A draw below 0.25 allows more than best's
        // height; otherwise the target rises by 1% but stays just under best.
        const double r = C.NextRandom();
        if (r < 0.25)
            C.space.height = B.zoneUsedHeight + gData->extraHeight;
        else
            C.space.height = std::min(1.01 * C.space.height, 0.999 * B.zoneUsedHeight);
    } else if (!Has(ftrVashtol)) {
        // Loosens a length that has led to no acceptance. With 10 used by best, 9.8 becomes 9.898
        // and then 9.99, where the cap holds it below best so that a success is still a gain.
        C.space.length = std::min(1.01 * C.space.length, 0.999 * B.zoneUsedLength);
    }
    lastCompactionIter = zoneIter;
    return true;
}

// The container's mirror flags are read here, so they must be settled before this call.
void tSol::PrepareFixedBoxes() {
    RaiseQuantitiesToFixedBoxes(*bData);
    // Sized before the mirror: the finished load mirrors the box's block back at the placed size.
    SizeFixedBoxes(*bData, *container);
    for (const auto& fp : bData->fixedBoxes)
        MirrorFixedBox(*fp, *container, container->mirroredInWidth, container->mirroredInLength);
}

// The leading :: is needed: inside the class the plain name finds this method, not the free
// function.
void tSol::MirrorContainerInWidth() { ::trv::MirrorContainerInWidth(*container, *bData); }

// Picks the first box type, in block order, that was loaded only in part: 25 of 40 qualifies, 40
// of 40 does not. Without consecutive loading, or with no such type, carryBox ends up null.
// LinkLoad hands carryBox to the loads, so it must run after this to pass on the new value.
tGroupInfo* tSol::PrepareCarryOver(TFinalLoad& aFinalLoad, TContainerInfo& aContainer) {
    carryBox = nullptr;
    if (aContainer.settings.loadproductsconsecutively) {
        for (int32_t i = 0; i < aFinalLoad.blocks.Count(); ++i) {
            tBoxInfo* box = aFinalLoad.blocks[i]->box;
            if (box == nullptr) continue;
            const int32_t loaded = tBuildLoad::PerBox(aFinalLoad.boxcounts, *box);
            if (loaded > 0 && loaded < box->remaining) {
                carryBox = box;
                break;
            }
        }
    }
    carryGroup = aFinalLoad.currentGroup;
    return carryGroup;
}

// The load receives plain pointers and the counters as they stand now; a later change of
// iterationCount or carryBox does not reach it until it is linked again.
void tSol::LinkLoad(tZoneLoad& load) const {
    load.container = container;
    load.searchCount1 = iterationCount;
    load.lcIndex = lcIndex;
    load.currentGroup = nullptr;
    load.searchRef = carryBox;
}

// Compares signatures only. A load already in the pool would match itself, so ask before adding
// it.
bool tSol::PoolHasNoTwin(const tZoneLoad& load) const noexcept {
    for (int32_t i = 0; i < pool.Count(); ++i)
        if (pool[i]->loadSignature == load.loadSignature) return false;
    return true;
}

// Merges a copy, so the caller's load keeps its blocks. The scratch load is created once and
// reused; its stop poll is set for the merge alone and does not linger into later uses.
int32_t tSol::CountMergedBlocks(tZoneLoad& load) {
    if (scratch == nullptr) scratch = NewLoad();
    load.CopyTo(*scratch, false);
    scratch->stopPoll = &mergeStop;
    scratch->MergeBlocks(4, false);
    scratch->stopPoll = nullptr;
    return scratch->blocks.Count();
}

// Appends independent copies that the list owns; entries already in it stay. The constructor takes
// only place and size, and Assign transfers the rest.
void tSol::CopyDrops(TObjList<TDrop>& list) const {
    if (finalLoad == nullptr) return;
    for (int32_t i = 0; i < finalLoad->drops.Count(); ++i) {
        const TDrop& d = *finalLoad->drops[i];
        auto c = std::make_unique<TDrop>(d.crd, d.length, d.width, d.height);
        c->Assign(d);
        list.Add(std::move(c));
    }
}

void tSol::ResetActiveBoxes() { bData->ResetActiveBoxes(); }

}  // namespace trv::cle
