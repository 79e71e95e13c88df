/*
 * Carries one container's load from the search result to the caller's plan. Blocks, drops and
 * totals are copied in, the boxes are counted per type, and blocks may then be taken out again
 * before the repeat count and the warning text are made. The block list is the base of all this;
 * totals, box counts and used extents are kept beside it and do not follow a change by themselves.
 * RemoveBlock corrects only the totals. CountBoxes has to run before RepeatCount, which reads its
 * counts. Copies that change model find their container, boxes and configurations by index.
 */
#include "cle/final_load.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cle/zone_load.hpp"
#include "engine/final_load_rules.hpp"
#include "engine/unit_rest.hpp"
#include "foundation/engine_geometry.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::cle {

namespace {

// Null box data gives zero types, so CopyTo then copies no per-box counts.
std::size_t NumBoxTypes(const tBData* bd) noexcept { return bd != nullptr ? bd->boxes.size() : 0; }

// The index serves as subscript into boxcounts and remaining; the block must have a box.
std::size_t BoxIx(const tBlockInfo& b) noexcept { return static_cast<std::size_t>(b.box->index); }

}  // namespace

// The gripper plan is created here and not on demand, because CopyTo and BuildWarnings dereference
// it without testing for null.
TFinalLoad::TFinalLoad(tBData* aBoxData, bool logging, TContainerInfo* aContainer, TXMLOptInfo* aOptions,
                       tGData* aGapData, TCData* aContainerSet)
    : tBaseLoad(0, logging, aContainer, aOptions, aGapData, aContainerSet, aBoxData),
      gripperSolution(std::make_unique<tGripperFunctions>()) {
    numUnits = 0;
}

TFinalLoad::~TFinalLoad() = default;

void TFinalLoad::Prepare() { PrepareFinal(*this, frequency, NumBoxTypes(boxData), boxcounts, remaining); }

// Leaves out the centre of gravity: CopyTo adds it by hand, and after CopyFromZoneLoad it has to
// be computed.
void TFinalLoad::CopyTotals(const tBaseLoad& src, tBaseLoad& dest) noexcept {
    dest.numUnits = src.numUnits;
    dest.runSettings = src.runSettings;
    dest.loadedVolume = src.loadedVolume;
    dest.effectiveVolume = src.effectiveVolume;
    dest.loadedWeight = src.loadedWeight;
    dest.loadedCost = src.loadedCost;
    dest.loadedQValue = src.loadedQValue;
    dest.mixedSequences = src.mixedSequences;
    dest.sequenceComplete = src.sequenceComplete;
    dest.allIn = src.allIn;
    dest.usedLength = src.usedLength;
    dest.usedWidth = src.usedWidth;
    dest.usedHeight = src.usedHeight;
    dest.layerMode = src.layerMode;
    dest.singleTypePattern = src.singleTypePattern;
    dest.cornerPattern = src.cornerPattern;
    dest.currentGroup = src.currentGroup;
}

void TFinalLoad::CopyFromZoneLoad(const tZoneLoad& load) {
    Prepare();
    // The arrays may differ in length: only the common part is copied, and further entries keep
    // what Prepare left in them.
    const std::size_t n = std::min(remaining.size(), load.boxRemaining.size());
    std::copy_n(load.boxRemaining.begin(), n, remaining.begin());
    CopyBlockList(blocks, load.blocks, nullptr);
    CopyDropList(drops, load.drops);
    CopyTotals(load, *this);
}

void TFinalLoad::CopyTo(TFinalLoad& dest, bool rebind) const {
    if (&dest == this) return;
    dest.Prepare();
    dest.frequency = frequency;
    dest.numlayers = numlayers;
    dest.warnings = warnings;
    dest.stabilityindex = stabilityindex;
    // Without rebind both loads point at the same container object, so a later change to its size
    // shows in both.
    dest.container = rebind ? SameIndexContainer(*dest.containerSet, *container) : container;
    dest.gripperSolution->Assign(*gripperSolution);
    const std::size_t n = NumBoxTypes(boxData);
    // Grown where needed but not cut: entries of dest beyond this load's box types keep their
    // values.
    dest.remaining.resize(std::max(dest.remaining.size(), n));
    dest.boxcounts.resize(std::max(dest.boxcounts.size(), n));
    std::copy_n(remaining.begin(), std::min(n, remaining.size()), dest.remaining.begin());
    std::copy_n(boxcounts.begin(), std::min(n, boxcounts.size()), dest.boxcounts.begin());
    CopyBlockList(dest.blocks, blocks, rebind ? dest.boxData : nullptr);
    CopyTotals(*this, dest);
    dest.cogLength = cogLength;
    dest.cogWidth = cogWidth;
    dest.cogHeight = cogHeight;
}

std::unique_ptr<TFinalLoad> TFinalLoad::Clone() const {
    auto copy = std::make_unique<TFinalLoad>(boxData, runSettings.logging, container, options, gapData, containerSet);
    // CopyTo does not carry the tracer, so it is set separately.
    copy->tracer = tracer;
    CopyTo(*copy, false);
    copy->ComputeCentreOfGravity();
    return copy;
}

void TFinalLoad::Rebind() {
    // Checked access throughout: a clone from a model with other indexes must not read past a list.
    TContainerInfo* newContainer = SameIndexContainer(*containerSet, *container);
    RebindBlocksByIndex(blocks, &tBlockInfo::configIndex, *boxData);
    // Assigned only after the container lookup and the re-binding of the blocks have succeeded; an
    // exception from either leaves the old pointer in place.
    container = newContainer;
}

// Counts the boxes per type and, on the way, books optional blocks onto another box type with the
// same id while required boxes are still to place. Since remaining is changed as well, a second
// call starts from the figures the first one left.
void TFinalLoad::CountBoxes() {
    boxData->CopyZeroCounts(boxcounts);
    if (remaining.size() < boxcounts.size()) remaining.resize(boxcounts.size(), 0);
    bool substitute = false;
    if (boxData->hasOptionalBoxes) {
        for (const auto& b : boxData->boxes)
            if (!b->optional && remaining[static_cast<std::size_t>(b->index)] > 0) substitute = true;
    }
    for (auto& blk : blocks) {
        blk->zoneSlot = -1;  // the merge tag
        const int32_t n = blk->NumBoxes();
        // Booked over whole or not at all, and only onto the first type with the same id. With 4
        // boxes in the block, 10 remaining of that type and 3 of the optional one, the remainders
        // become 6 and 7 and the 4 count for the new type; with 3 remaining the block stays
        // optional.
        if (substitute && blk->box->optional) {
            for (const auto& c : boxData->boxes) {
                if (!blk->box->SameId(*c)) continue;
                const std::size_t ci = static_cast<std::size_t>(c->index);
                if (remaining[ci] < n) break;
                remaining[BoxIx(*blk)] += n;
                remaining[ci] -= n;
                blk->config = c->FindEquivalentConfig(blk->config);
                blk->box = c.get();
                break;
            }
        }
        boxcounts[BoxIx(*blk)] += n;
    }
}

int32_t TFinalLoad::TotalBoxes() const noexcept { return TotalBoxesOf(blocks); }

// Works on boxcounts, so CountBoxes must have run on the present blocks.
int32_t TFinalLoad::RepeatCount() const noexcept {
    return RepeatCountOf(!blocks.IsEmpty(), boxcounts, *container, *containerSet, *boxData, *options);
}

// Pickups take precedence over the divider text, and that over the thread's own text. For
// isVantric the result is dropped and replaced by codes: a load too light and too high for the
// door gives "005;003;". The cut comes last so that it covers whichever text was chosen.
void TFinalLoad::BuildWarnings() {
    const int variant = options->ThreadVariant();
    const auto pickups = static_cast<int32_t>(gripperSolution->pickupList.size());
    if (pickups > 0)
        warnings = PickupWarning(pickups, options->isHZV, numUnits, variant);
    else if (options->featureset.Contains(ftrMorquell))
        warnings = std::to_string(container->dividerIndex == 4 ? 3 : container->dividerIndex);
    else
        warnings = ThreadWarning(variant);
    if (options->isVantric) {
        warnings.clear();
        if (loadedWeight < container->minWeightToLoad) warnings += "005;";
        const double maxGap = container->settings.maxlengthgap;
        if (TolGreater(GapInZonePair(0, false), maxGap) || TolGreater(GapInZonePair(2, false), maxGap))
            warnings += "001;";
        for (const auto& b : blocks) {
            if (TolGreater(b->bottom() + b->height, container->doorHeight)) {
                warnings += "003;";
                break;
            }
        }
    }
    CutWarnings(warnings);
}

void TFinalLoad::ComputeStabilityIndex() {
    stabilityindex =
        container->isPallet ? StabilityIndexOf(blocks, container->settings.maxsupportheightdiff, false) : 1.0;
}

// Boxes and units are separate counts: for a block with NumBoxes 6 and NumUnits 3, numUnits falls
// by 6 and cost by 6 box costs, but volume by 3 configuration volumes. The box counts are left to
// the caller. The block is freed last because b refers into it.
void TFinalLoad::RemoveBlock(int32_t ix) {
    const tBlockInfo& b = *blocks[ix];
    const int32_t n = b.NumBoxes();
    const int32_t u = b.NumUnits();
    numUnits -= n;
    if (b.config != nullptr) {
        loadedVolume -= u * b.config->volume;
        effectiveVolume -= u * b.config->effVolume;
    }
    loadedWeight -= b.weight;
    if (b.box != nullptr) {
        loadedCost -= n * b.box->cost;
        loadedQValue -= n * b.box->qValue;
    }
    blocks.FreeBlock(ix);
}

int32_t TFinalLoad::TakeOffUnitsShortOfRest() {
    // Scratch list kept per thread, so that repeated calls can reuse its memory.
    thread_local std::vector<int32_t> doomed;
    const auto remove = [&](int32_t ix) {
        const tBlockInfo& b = *blocks[ix];
        // A block without a box gets an index past the end, which the next test skips. The count
        // is lowered before RemoveBlock, which frees the block.
        const auto bi = b.box != nullptr ? static_cast<std::size_t>(b.box->index) : boxcounts.size();
        if (bi < boxcounts.size()) boxcounts[bi] -= b.NumBoxes();
        RemoveBlock(ix);
    };
    const int32_t taken = TakeOffBlocksShortOfRest(*this, remove, doomed);
    if (taken == 0) return 0;
    allIn = false;
    // A maximum cannot be corrected by subtraction, so the extents are built anew from the blocks
    // left; with none left they stay 0.
    usedLength = usedWidth = usedHeight = 0;
    for (const auto& q : blocks) {
        usedLength = std::max(usedLength, q->front());
        usedWidth = std::max(usedWidth, q->right());
        usedHeight = std::max(usedHeight, q->top());
    }
    ComputeCentreOfGravity();
    Log("support: " + std::to_string(taken) + " blocks taken off short of their rest", true);
    return taken;
}

// Compares tops, not bottoms: a block with its top at 300 over part of the footprint of one with
// its top at 200 counts, one with an equal top does not.
bool TFinalLoad::HasHigherOverlappingBlock(const tBlockInfo& block) const noexcept {
    for (const auto& b : blocks) {
        if (b.get() == &block) continue;
        if (TolGreater(b->top(), block.top()) &&
            RectsOverlap(b->back(), b->front(), b->left(), b->right(), block.back(), block.front(), block.left(),
                         block.right()))
            return true;
    }
    return false;
}

// Takes out the blocks marked for deletion, from the end of the list and only where no higher
// block overlaps them. Passes repeat until one removes nothing, since each removal may uncover a
// marked block below.
void TFinalLoad::CustomerRepack() {
    bool removed = true;
    while (removed) {
        removed = false;
        for (int32_t i = blocks.Count() - 1; i >= 0; --i) {
            if (i >= blocks.Count()) continue;
            const tBlockInfo& b = *blocks[i];
            if (!b.markedfordelete) continue;
            // The last block stays even when marked, so the load is not emptied here.
            if (blocks.Count() == 1) break;
            if (HasHigherOverlappingBlock(b)) continue;
            const int32_t pickup = b.layer;
            // The layer field serves as pickup number here. Removing pickup 2 of 1 to 4 turns 3
            // and 4 into 2 and 3, which keeps the blocks in step with the gripper plan.
            gripperSolution->RemovePickup(pickup);
            for (auto& other : blocks)
                if (other->layer > pickup) --other->layer;
            RemoveBlock(i);
            removed = true;
        }
    }
}

// The trv:: is needed: without it the name would find this member instead of the free function.
TBigSet TFinalLoad::ContainersForAllBoxes() const { return trv::ContainersForAllBoxes(blocks, *containerSet); }

// Whatever the caller had in codes is lost; an empty load gives an empty set.
void TFinalLoad::MatchingCodesUnion(TByteSet& codes) const noexcept {
    codes.Clear();
    for (const auto& b : blocks) codes = codes | b->box->matching;
}

bool TFinalLoad::SingleBoxType() const noexcept { return AllOneBoxType(blocks); }

// Without a divider, or with at most one combination code, no pair needs checking. Otherwise each
// pair is tested once, the earlier block's code first.
bool TFinalLoad::HasForbiddenCombination() const noexcept {
    if (container->dividerIndex == 0 || boxData->numCombiCodes <= 1) return false;
    for (int32_t i = 0; i < blocks.Count(); ++i)
        for (int32_t j = i + 1; j < blocks.Count(); ++j)
            if (!boxData->CombinationAllowed(blocks[i]->box->combiCode, blocks[j]->box->combiCode)) return true;
    return false;
}

void TFinalLoad::MirrorAll(bool inWidth) noexcept {
    MirrorBlocksInside(blocks, *container, inWidth, usedLength, usedWidth);
}

double TFinalLoad::FootprintDensity() const noexcept {
    return trv::FootprintDensity(loadedVolume, usedLength, usedWidth, usedHeight, *container);
}

}  // namespace trv::cle
