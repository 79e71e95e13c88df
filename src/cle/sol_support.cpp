// Support operations of the per-container search: the thread variant, the weighting of the mixed
// fill, the budget of optional box types, the compaction step, fixed boxes, mirroring, the
// carry-over from the previous container and a few accessors.
#include <algorithm>
#include <cmath>

#include "cle/sol.hpp"
#include "cle/sol_state.hpp"
#include "engine/pallet_layers.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_creation.hpp"

namespace trv::cle {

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
    volumeWeight = 1.0;
    if (container->minFillIsHard && container->minFillFraction > 0.8) return;
    if (bestFillFraction > 0.99999)
        bestFillFraction = Has(ftrVantric) || bData->hasRolls || bData->onlyRolls || bData->rollsMixed ? 0.65 : 0.9;
    if (bestFillFraction < 0.25) {
        volumeWeight = 0.6;
        return;
    }
    if (!std::isfinite(remVol) || !std::isfinite(remWgt)) return;
    // Without a usable volume or a weight capacity the weight does not decide: the weighting stays 1.
    const double perContainer = bestFillFraction * container->usableVolume;
    if (perContainer <= 0 || container->weightCapacity <= 0) return;
    int64_t n = RoundUp64(remVol / perContainer);
    if (n < 1) n = 1;
    const double e = remWgt / (static_cast<double>(n) * container->weightCapacity);
    if (e >= 1 - 0.00001)
        volumeWeight = 0.4;
    else if (e > 0.97)
        volumeWeight = 0.6;
    else if (e > 0.94)
        volumeWeight = 0.9;
    else
        volumeWeight = 0.99;
}

void tSol::RaiseVolumeWeight() {
    if (container->minFillIsHard && !best->MinimumsReached()) volumeWeight = std::min(1.0, 1.02 * volumeWeight);
}

double tSol::OptionalBudget() const {
    if (!bData->hasOptionalBoxes) return 0;
    double required = 0;
    double unit = 0;
    for (const tBoxInfo* b : bData->activeBoxes) {
        if (!b->optional)
            required += b->unitVolume * b->remaining;
        else if (b->remaining >= 1)
            unit += b->unitVolume;
    }
    const double usable = container->usableVolume;
    // Without a usable volume the optional share is its smallest band.
    const double x = SafeDiv(unit, usable, 0);
    const double f = best->VolumeFraction();
    double r;
    if (f < 0.8)
        r = std::clamp(x, 0.05, 0.2);
    else if (f < 0.9)
        r = std::clamp(x, 0.03, 0.1);
    else if (f < 0.95)
        r = std::clamp(x, 0.02, 0.05);
    else
        r = 0.01;
    const int32_t m = best->container->settings.maxnonimproveiters;
    if (m == 0)
        r = 0;
    else
        r = (static_cast<double>(m - (zoneIter - lastImprovementIter)) * 0.9 / m + 0.1) * r;
    return std::max(0.0, best->loadedVolume - required + r * usable);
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

bool tSol::CompactionStep(uint32_t zoneElapsed) {
    tZoneLoad& C = *cur;
    tZoneLoad& B = *best;
    TContainerInfo& K = *container;
    if (Has(ftrVantric) || Has(ftrKrelliv) || K.flexiDims.flexibledims || replaceTest) return false;
    if (!Has(ftrFlexiZonesSeparated) && ((K.zones.size() > 1 && C.nothingPlaced) || zoneIter == 0)) return false;
    if (!TolGreater(B.zoneVolume, 0)) return false;
    if (SpacePartial(C.space) && !(ZonesInSequence() && B.allIn)) return false;
    if (bData->hasFixedBoxes) return false;
    if (!Has(ftrHZV) && !Has(ftrLomberk) && !Has(ftrZamble) && !Has(ftrFlexiZonesSeparated) &&
        bData->prioritiesDiffer && !optInfo->configsequenceisstrict)
        return false;
    const int32_t m = K.settings.maxnonimproveiters;
    const uint32_t limit = TimeLimit();
    int64_t n = static_cast<int64_t>(lastImprovementIter) + m;
    // The time bound needs the zone's pace: with no iteration yet in the zone it is skipped.
    if (limit <= 998000 && zoneIter > 0)
        n = std::min(n, RoundUp64(limit / ((zoneElapsed + 0.01) / zoneIter)));
    const double spaceVolume = C.space.length * C.space.width * C.space.height;
    // A zone without a weight limit or a volume is never weight-bound.
    const bool weightBound = C.space.weightLimit > 0 && spaceVolume > 0 &&
                             TolGreater(0.8 * B.zoneWeight / C.space.weightLimit, B.zoneVolume / spaceVolume);
    const bool due = B.space.compacting || (!K.gripperLoaded && B.allIn && K.isPallet) ||
                     (B.allIn && n / 5 <= zoneIter) || (n >= 50 && (4 * n) / 5 <= zoneIter) ||
                     (weightBound && ((2 * n) / 3 <= zoneIter ||
                                      (0 < lastCompactionIter && lastCompactionIter < lastAcceptIter)));
    if (!due) return false;
    if (lastCompactionIter >= lastAcceptIter && zoneIter < std::min<int64_t>(10, n / 30) + lastCompactionIter)
        return false;
    bData->ResetRemovedCounts();
    if (K.compactInHeight && compactFactor < 0) {
        // Without a usable volume the load counts as filling it.
        compactFactor = SafeDiv(B.zoneUsedLength * B.zoneUsedWidth * B.zoneUsedHeight, K.usableVolume, 1);
        const int64_t k = std::max<int64_t>(10, (n - zoneIter) / 10);
        compactFactor = 1 - (1 - compactFactor) / static_cast<double>(k);
    }
    if (lastAcceptIter > lastCompactionIter) {
        if (K.compactInHeight) {
            C.space.height = compactFactor * B.zoneUsedHeight;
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
        const double r = C.NextRandom();
        if (r < 0.25)
            C.space.height = B.zoneUsedHeight + gData->extraHeight;
        else
            C.space.height = std::min(1.01 * C.space.height, 0.999 * B.zoneUsedHeight);
    } else if (!Has(ftrVashtol)) {
        C.space.length = std::min(1.01 * C.space.length, 0.999 * B.zoneUsedLength);
    }
    lastCompactionIter = zoneIter;
    return true;
}

namespace {

// What a zone start adds to a fixed box's spaced size: the unit spacing once more and the padding.
double FixedBoxExtraLength(const TXMLSettings& s, const tBoxInfo* b) noexcept {
    return s.unitlengthmargin + (b != nullptr ? b->lengthPadding : 0);
}
double FixedBoxExtraWidth(const TXMLSettings& s, const tBoxInfo* b) noexcept {
    return s.unitwidthmargin + (b != nullptr ? b->widthPadding : 0);
}

}  // namespace

void SizeFixedBoxes(tBData& bd, const TContainerInfo& K) {
    const TXMLSettings& s = K.settings;
    for (const auto& fp : bd.fixedBoxes) {
        tFixedboxInfo& f = *fp;
        const tBoxInfo* b = f.box;
        const bool roll = b != nullptr && b->IsRoll();
        const double mw = roll ? s.unitlengthmargin : s.unitwidthmargin;
        // Back to the size the unit spacing gives, then the spacing and padding once more; the
        // spaced record takes the grown size so that the next spacing starts from the same base.
        SpaceFixedBox(f, s.unitlengthmargin, mw, s.unitheightmargin);
        f.SetDims(f.length + FixedBoxExtraLength(s, b), f.width + FixedBoxExtraWidth(s, b),
                  f.height + s.unitheightmargin + (b != nullptr ? b->heightPadding : 0));
        f.spacedLength = f.length;
        f.spacedWidth = f.width;
        f.spacedHeight = f.height;
    }
}

void tSol::PrepareFixedBoxes() {
    // The pre-placed count of a box type is what the job places of it, taken from the input: the
    // quantity is raised to it once, never again on later zones and rounds.
    for (const auto& f : bData->fixedBoxes) {
        if (f->box == nullptr) continue;
        tBoxInfo& b = *f->box;
        int32_t placed = 0;
        for (const auto& g : bData->fixedBoxes) placed += g->box == f->box ? 1 : 0;
        if (placed > b.quantity) {
            const int32_t diff = placed - b.quantity;
            bData->totalUnits += diff;
            b.quantity = placed;
            b.remaining += diff;
        }
    }
    // Sized before the mirror: the finished load mirrors the box's block back at the placed size.
    SizeFixedBoxes(*bData, *container);
    // The mirror flags name the job's axes; a zone turned by a quarter has them exchanged.
    const bool turned = container->rotation % 2 != 0;
    const bool inWidth = turned ? container->mirroredInLength : container->mirroredInWidth;
    const bool inLength = turned ? container->mirroredInWidth : container->mirroredInLength;
    for (const auto& fp : bData->fixedBoxes) {
        tFixedboxInfo& f = *fp;
        if (inWidth) f.crd.wcoord = container->width - (f.crd.wcoord + f.width);
        if (inLength) f.crd.lcoord = container->length - (f.crd.lcoord + f.length);
    }
}

void tSol::MirrorContainerInWidth() {
    TContainerInfo& K = *container;
    for (auto& f : bData->fixedBoxes) K.MirrorSpaceInside(*f, diLeftRight);
    for (auto& ls : K.lostSpaces) K.MirrorSpaceInside(ls, diLeftRight);
    for (auto& z : K.zones) K.MirrorSpaceInside(z, diLeftRight);
    const double left = K.settings.widthcogleftmargin;
    const double right = K.settings.widthcogrightmargin;
    K.settings.widthcogleftmargin = 1 - right;
    K.settings.widthcogrightmargin = 1 - left;
}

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

void tSol::LinkLoad(tZoneLoad& load) const {
    load.container = container;
    load.searchCount1 = iterationCount;
    load.lcIndex = lcIndex;
    load.currentGroup = nullptr;
    load.searchRef = carryBox;
}

bool tSol::PoolHasNoTwin(const tZoneLoad& load) const noexcept {
    for (int32_t i = 0; i < pool.Count(); ++i)
        if (pool[i]->loadSignature == load.loadSignature) return false;
    return true;
}

int32_t tSol::CountMergedBlocks(tZoneLoad& load) {
    if (scratch == nullptr) scratch = NewLoad();
    load.CopyTo(*scratch, false);
    scratch->MergeBlocks(4, false);
    return scratch->blocks.Count();
}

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
