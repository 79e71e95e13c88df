// The removals the search runs after a build: blocks the job's rules do not allow in a finished
// container. Every removal goes through RemoveBlock, so units, totals and zone counters follow.
#include <algorithm>
#include <cstdlib>

#include "cle/zone_load.hpp"
#include "engine/zone_targets.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::cle {

namespace {

std::size_t Ix(const tBoxInfo& b) noexcept { return static_cast<std::size_t>(b.index); }

bool StandsOnFloor(const tBlockInfo& b) noexcept { return b.bottom() <= 1e-5; }

}  // namespace

void tZoneLoad::RemoveAllBlocks() {
    while (!blocks.IsEmpty()) RemoveBlock(0);
}

void tZoneLoad::RebuildPiecesIf(bool removed) {
    // A removed block's pieces would go on carrying and supporting what is placed next.
    if (removed) RebuildFootprintPieces(false);
}

void tZoneLoad::RemoveBlocksAfter(int32_t mark) { RebuildPiecesIf(RemoveBlocksAfterIndex(blocks, mark, RemoveAt())); }

bool tZoneLoad::ApplyUseOnlyIfRequired() {
    if (!container->useOnlyIfRequired) return false;
    if (!options->featureset.Contains(ftrWistaloon) && boxData->batches.size() >= 2 && options->eachseqmustbefinished)
        return false;
    const int32_t c = container->index;
    const auto numTypes = static_cast<int32_t>(containerSet->containers.size());
    const TBigSet& failed = containerSet->extraTypes;
    for (const auto& b : blocks) {
        if (b->box == nullptr || !b->box->containerSet.has_value()) continue;
        const TBigSet& allowed = *b->box->containerSet;
        bool onlyThis = allowed.Contains(c) && !failed.Contains(c);
        for (int32_t i = 0; onlyThis && i < numTypes; ++i)
            if (i != c && allowed.Contains(i) && !failed.Contains(i)) onlyThis = false;
        if (onlyThis) return false;  // no other container can take this box type
    }
    RemoveAllBlocks();
    return true;
}

void tZoneLoad::RepairAfterBuild(bool /*unused*/) {
    if (container->pallet.fulllayersonly) {
        // Only the layer mode's placements move the layer mark: after a free build (mixed layers,
        // or a zone whose layers are off) the mark would take all it placed.
        if (!FreeBuiltLayers()) RemoveBlocksAfterMark();
        RemovePartTopLayers();
    }
    ClearUnderfilledZone();
    RemoveLoneFloorBlocks();
    ClearIfOnlySingletonBoxes();
    RemoveUnsupportedZoneBlocks();
}

bool tZoneLoad::FreeBuiltLayers() const noexcept { return !layerMode && container->savedLayers; }

void tZoneLoad::RemoveBlocksAfterMark() { RemoveBlocksAfter(savedLastBlock); }

void tZoneLoad::RemovePartTopLayers() {
    // The mark follows every block split, so a part layer split before the repair lies inside it:
    // the top layer itself is measured, and a raised one short of the layer area goes.
    if (!layerMode && !FreeBuiltLayers()) return;
    // The space's length is what the zone has left of it, not the layer's floor.
    const double need = container->LoadFloorArea() * std::max(1.0, container->pallet.minutilforlayers) / 100;
    const double wm = container->settings.unitwidthmargin;
    const double lm = container->settings.unitlengthmargin;
    for (;;) {
        if (layerMode) {
            int32_t top = 0;
            for (const auto& b : blocks) top = std::max(top, b->layer);
            if (top < 1) return;
            double bottom = kUnlimitedValue;
            for (const auto& b : blocks)
                if (b->layer == top) bottom = std::min(bottom, b->bottom());
            if (AtFloorLevel(bottom)) return;
            double area = 0;
            for (const auto& b : blocks)
                if (b->layer == top && TolEqual(b->bottom(), bottom)) area += b->SpreadFootprintArea(wm, lm);
            if (TolGreaterEqual(area, need)) return;
            RemoveBlocksIf([top](const tBlockInfo& b) { return b.layer == top; });
            continue;
        }
        // A free build numbers none: its top layer is what stands within the layer height
        // difference of the highest bottom, above the floor, one unit high (its stacks split).
        // Nothing else stands on it. A top layer the zone put nothing in was judged by its own zone.
        if (blocks.Count() != numUnits) SplitBlocks(false, false, false);
        double high = 0;
        for (const auto& b : blocks) high = std::max(high, b->bottom());
        if (AtFloorLevel(high)) return;
        const double low = high - container->MaxHeightDiffAt(false, high);
        const auto inTop = [this, low](const tBlockInfo& b) {
            return TolGreaterEqual(b.bottom(), low) && !AtFloorLevel(b.bottom());
        };
        double area = 0;
        bool ours = false;
        for (const auto& b : blocks) {
            if (!inTop(*b)) continue;
            area += b->SpreadFootprintArea(wm, lm);
            ours = ours || b->zoneIndex == zoneIndex;
        }
        if (!ours || TolGreaterEqual(area, need)) return;
        RemoveBlocksIf(inTop);
    }
}

void tZoneLoad::RemoveBlocksAfterWeightMark() { RemoveBlocksAfter(savedWeightBlock); }

void tZoneLoad::ClearUnderfilledZone() {
    RebuildPiecesIf(ClearZoneBelowMinimum(blocks, zoneUnits, space.minUnits, InZone(), RemoveAt()));
}

void tZoneLoad::RemoveLoneFloorBlocks() {
    if (!options->isVantric || lightLoad || allIn) return;
    RemoveBlocksIf([this](const tBlockInfo& b) {
        if (!StandsOnFloor(b) || b.config == nullptr || b.config->stackQty <= 1 || b.numhigh > 1) return false;
        for (const auto& o : blocks)
            if (o.get() != &b && o->OverlapsLengthWidth(b)) return false;
        return true;
    });
}

void tZoneLoad::ClearIfOnlySingletonBoxes() {
    if (!options->isCallomere || blocks.IsEmpty()) return;
    for (const auto& b : blocks)
        if (b->box == nullptr || b->box->maxNumPerContainer != 1) return;
    RemoveAllBlocks();
}

void tZoneLoad::RemoveUnsupportedZoneBlocks() {
    const auto z = static_cast<std::size_t>(zoneIndex);
    if (container->zones.size() < 2 || zoneIndex < 0 || z >= container->zones.size() ||
        container->zones[z].maxStack != 2)
        return;
    SplitBlocks(false, false, false);
    // A floor block not stacked to the limit needs a block of the zone on top of it.
    RemoveBlocksIf([this](const tBlockInfo& b) {
        if (b.zoneIndex != zoneIndex || !StandsOnFloor(b) || b.numhigh == space.stackLimit) return false;
        const double tol = container->MaxHeightDiffAt(false, b.top());
        for (const auto& o : blocks)
            if (o.get() != &b && o->zoneIndex == zoneIndex && !StandsOnFloor(*o) && o->DirectlyAbove(b, tol))
                return false;
        return true;
    });
}

void tZoneLoad::LimitBlockCount() {
    const int32_t limit = container->settings.maxnumblocksperlc;
    if (limit >= blocks.Count()) return;
    MergeBlocks(kAxisWidth, false);
    bool removed = false;
    // A negative limit would ask for fewer than no blocks: stop at an empty list.
    while (blocks.Count() > limit && !blocks.IsEmpty()) {
        int32_t pick = 0;
        for (int32_t i = 1; i < blocks.Count(); ++i) {
            const tBlockInfo& b = *blocks[i];
            const tBlockInfo& p = *blocks[pick];
            if (b.NumUnits() < p.NumUnits() || (b.NumUnits() == p.NumUnits() && b.bottom() > p.bottom())) pick = i;
        }
        RemoveBlock(pick);
        removed = true;
    }
    RebuildPiecesIf(removed);
}

bool tZoneLoad::HasBlockAbove(const tBlockInfo& block) const noexcept {
    return AnyBlockDirectlyAbove(blocks, block, container->MaxHeightDiffAt(false, block.top()));
}

bool tZoneLoad::RemovePartialBoxBlocks() {
    marked_.assign(boxData->boxes.size(), 0);
    const bool singleOrFirst = boxData->boxTypeCount == 1 || placementCount == 1;
    for (const auto& b : boxData->boxes) {
        const std::size_t i = Ix(*b);
        const int32_t loaded = boxTarget[i] - boxRemaining[i];
        // the largest loaded count
        if (loaded > b->workCounterA && singleOrFirst) b->workCounterA = loaded;
    }
    bool removed = false;
    for (int32_t i = blocks.Count() - 1; i >= 0; --i) {
        tBoxInfo* B = blocks[i]->box;
        if (B == nullptr) continue;
        const std::size_t bi = Ix(*B);
        const int32_t still = boxRemaining[bi];
        const int32_t target = boxTarget[bi];
        if (!(still > 0 && still < target) || !B->RemovalKeepsContainerCount(target - still)) continue;
        marked_[bi] = 1;
        if (!container->settings.neversplitboxes) continue;
        if (!boxData->finishEachSequence && HasBlockAbove(*blocks[i])) continue;
        RemoveBlock(i);
        removed = true;
    }
    for (const auto& b : boxData->boxes)
        if (marked_[Ix(*b)] != 0) ++b->workCounterB;  // the count of partial loads
    RebuildPiecesIf(removed);
    return removed;
}

void tZoneLoad::RemoveUnpairedPercentBlocks() {
    if (!boxData->percentUnitsUsed) return;
    SplitBlocks(false, false, false);
    const auto paired = [](const tBlockInfo& b) {
        return b.box == nullptr || !b.box->configUnitIsPerc || b.config == nullptr || b.config->units == 100;
    };
    bool anyUnpaired = false;
    for (auto& b : blocks) {
        b->percentPaired = paired(*b);
        anyUnpaired = anyUnpaired || !b->percentPaired;
    }
    if (!anyUnpaired) return;
    bool removed = false;
    int32_t i = 0;
    while (i < blocks.Count()) {
        tBlockInfo& b = *blocks[i];
        if (b.percentPaired) {
            ++i;
            continue;
        }
        bool found = false;
        for (int32_t j = i + 1; j < blocks.Count(); ++j) {
            tBlockInfo& o = *blocks[j];
            if (!o.percentPaired && o.box == b.box && o.config != nullptr && b.config->units + o.config->units == 100) {
                o.percentPaired = true;
                b.percentPaired = true;
                found = true;
                break;
            }
        }
        if (found) {
            ++i;
        } else {
            RemoveBlock(i);
            removed = true;
        }
    }
    RebuildPiecesIf(removed);
}

tGroupInfo* tZoneLoad::SplitLastGroup() const noexcept {
    if (blocks.IsEmpty()) return nullptr;
    return trv::SplitLastGroup(*boxData, blocks[0]->box, blocks.Last()->box, boxTarget, boxRemaining,
                               options->groupsplittingrule);
}

void tZoneLoad::RemoveSplitLastGroup() {
    if (blocks.IsEmpty()) return;
    const uint8_t rule = options->groupsplittingrule;
    if ((rule == 2 || rule == 3) && boxData->groups.size() <= 1) return;
    if (rule == 4) {
        // Never split: a group held in part goes whichever block is last. Kept, such a load beat
        // loads of whole groups only to be dropped with its group after the run.
        for (const auto& gp : boxData->groups) {
            tGroupInfo* h = gp.get();
            if (!h->IsGroup() || !GroupHeldInPart(*boxData, h, boxTarget, boxRemaining)) continue;
            h->cutOff = true;
            RemoveBlocksIf([h](const tBlockInfo& b) { return b.box != nullptr && b.box->group == h; });
        }
        return;
    }
    tGroupInfo* g = SplitLastGroup();
    if (g == nullptr) return;
    if (rule != 4) {
        for (const auto& gp : boxData->groups) gp->split = false;
        g->split = true;
    }
    RemoveBlocksIf([g](const tBlockInfo& b) { return b.box != nullptr && b.box->group == g; });
}

bool tZoneLoad::TrimBoxTargets() {
    if (runSettings.debugIteration != -1) return false;
    bool result = false;
    if (container->settings.neversplitboxes || container->settings.keepitemsinonecontainer)
        result = RemovePartialBoxBlocks();
    RemoveUnpairedPercentBlocks();
    for (const auto& b : boxData->boxes) {
        const std::size_t i = Ix(*b);
        if (boxRemaining[i] <= 0) continue;
        const int32_t loaded = boxTarget[i] - boxRemaining[i];
        if (boxRemaining[i] < boxTarget[i] && loaded < b->workCounterA) boxTarget[i] = 0;
    }
    return result;
}

}  // namespace trv::cle
