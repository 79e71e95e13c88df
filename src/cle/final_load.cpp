#include "cle/final_load.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cle/zone_load.hpp"
#include "foundation/engine_geometry.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::cle {

namespace {

std::size_t NumBoxTypes(const tBData* bd) noexcept { return bd != nullptr ? bd->boxes.size() : 0; }

std::size_t BoxIx(const tBlockInfo& b) noexcept { return static_cast<std::size_t>(b.box->index); }

// Unit (i, j, k) of a block (0-based), from the block's stored corner whatever its diagonal flag.
void UnitSpace(const tBlockInfo& b, int32_t i, int32_t j, int32_t k, t3DSpace& u) noexcept {
    u.diagonal = false;
    u.SetDims(b.config->length, b.config->width, b.config->height);
    u.crd.lcoord = b.crd.lcoord + i * b.length / b.numdeep;
    u.crd.wcoord = b.crd.wcoord + j * b.width / b.numwide;
    u.crd.hcoord = b.crd.hcoord + k * b.height / b.numhigh;
}

bool HasUnits(const tBlockInfo& b) noexcept {
    return b.config != nullptr && b.numdeep > 0 && b.numwide > 0 && b.numhigh > 0;
}

}  // namespace

TFinalLoad::TFinalLoad(tBData* aBoxData, bool logging, TContainerInfo* aContainer, TXMLOptInfo* aOptions,
                       tGData* aGapData, TCData* aContainerSet)
    : tBaseLoad(0, logging, aContainer, aOptions, aGapData, aContainerSet, aBoxData),
      gripperSolution(std::make_unique<tGripperFunctions>()) {
    numUnits = 0;
}

TFinalLoad::~TFinalLoad() = default;

void TFinalLoad::Prepare() {
    Reset();
    if (boxcounts.empty()) {
        boxcounts.assign(NumBoxTypes(boxData), 0);
        remaining.assign(NumBoxTypes(boxData), 0);
    }
    frequency = 1;
}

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
    dest.container =
        rebind ? &dest.containerSet->containers.at(static_cast<std::size_t>(container->index)) : container;
    dest.gripperSolution->Assign(*gripperSolution);
    const std::size_t n = NumBoxTypes(boxData);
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
    copy->tracer = tracer;
    CopyTo(*copy, false);
    copy->ComputeCentreOfGravity();
    return copy;
}

void TFinalLoad::Rebind() {
    // Checked access throughout: a clone from a model with other indexes must not read past a list.
    TContainerInfo* newContainer = &containerSet->containers.at(static_cast<std::size_t>(container->index));
    for (auto& b : blocks) {
        tBoxInfo* box = boxData->boxes.at(static_cast<std::size_t>(b->box->index)).get();
        const bool base = b->config == &b->box->baseConfig;
        b->config = base ? &box->baseConfig : box->configs.at(static_cast<std::size_t>(b->configIndex)).get();
        b->box = box;
    }
    container = newContainer;
}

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

int32_t TFinalLoad::TotalBoxes() const noexcept {
    int32_t n = 0;
    for (const auto& b : blocks) n += b->NumBoxes();
    return n;
}

int32_t TFinalLoad::RepeatCount() const noexcept {
    int32_t n = 0;
    if (blocks.IsEmpty()) {
        n = 0;
    } else if (options->onecontainerperseqno || options->configsequenceisstrict ||
               container->settings.loadproductsconsecutively) {
        n = 1;
    } else {
        n = container->availableCount;
        for (const auto& b : boxData->boxes) {
            const std::size_t ix = static_cast<std::size_t>(b->index);
            const int32_t c = ix < boxcounts.size() ? boxcounts[ix] : 0;
            if (c < 1) continue;
            const int32_t d = c < b->maxPerContainer ? 1 : std::max(1, b->remaining / c);
            n = std::min(n, d);
        }
        if (containerSet->containers.size() > 1 && n > 1) --n;
    }
    if (boxData->groups.size() > 1 && n > 1) --n;
    return n;
}

void TFinalLoad::BuildWarnings() {
    char buf[64];
    const int variant = options->ThreadVariant() & 0x7F;
    const auto pickups = static_cast<int32_t>(gripperSolution->pickupList.size());
    if (pickups > 0) {
        if (options->isHZV)
            std::snprintf(buf, sizeof buf, "%d - %.1f", pickups, static_cast<double>(numUnits) / pickups);
        else
            std::snprintf(buf, sizeof buf, "Th %d | #Pck %d", variant, pickups);
    } else if (options->featureset.Contains(ftrMorquell)) {
        std::snprintf(buf, sizeof buf, "%d", container->dividerIndex == 4 ? 3 : container->dividerIndex);
    } else {
        std::snprintf(buf, sizeof buf, "Thread: %d", variant);
    }
    warnings = buf;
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
    if (warnings.size() > kMaxWarningsLength) warnings.resize(kMaxWarningsLength);
}

void TFinalLoad::ComputeStabilityIndex() {
    if (!container->isPallet) {
        stabilityindex = 1.0;
        return;
    }
    const double maxDiff = container->settings.maxsupportheightdiff;
    double sum = 1.0;
    int64_t count = 1;
    t3DSpace u;
    t3DSpace v;
    for (const auto& b : blocks) {
        if (!TolGreater(std::fabs(b->bottom()), 0) || !HasUnits(*b)) continue;
        for (int32_t i = 0; i < b->numdeep; ++i)
            for (int32_t j = 0; j < b->numwide; ++j)
                for (int32_t k = 0; k < b->numhigh; ++k) {
                    ++count;
                    UnitSpace(*b, i, j, k, u);
                    double area = 0;
                    double largest = 0;
                    for (const auto& c : blocks) {
                        if (c.get() == b.get() || !HasUnits(*c) || !c->Supports3DSpace(u, maxDiff)) continue;
                        for (int32_t ci = 0; ci < c->numdeep; ++ci)
                            for (int32_t cj = 0; cj < c->numwide; ++cj)
                                for (int32_t ck = 0; ck < c->numhigh; ++ck) {
                                    UnitSpace(*c, ci, cj, ck, v);
                                    if (!v.Supports3DSpace(u, maxDiff)) continue;
                                    const double a = FootprintOverlapArea(u, v);
                                    if (TolGreater(a, largest)) largest = a;
                                    area += a;
                                }
                    }
                    const double fp = u.FootPrint();
                    // A unit without footprint has nothing to stand on: it adds nothing.
                    const double r = fp > 0 ? std::min(1.0, (area - 0.5 * largest) / fp / 0.75) : 0.0;
                    sum += r;
                }
    }
    stabilityindex = sum / static_cast<double>(count);
}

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

void TFinalLoad::CustomerRepack() {
    bool removed = true;
    while (removed) {
        removed = false;
        for (int32_t i = blocks.Count() - 1; i >= 0; --i) {
            if (i >= blocks.Count()) continue;
            const tBlockInfo& b = *blocks[i];
            if (!b.markedfordelete) continue;
            if (blocks.Count() == 1) break;
            if (HasHigherOverlappingBlock(b)) continue;
            const int32_t pickup = b.layer;
            gripperSolution->RemovePickup(pickup);
            for (auto& other : blocks)
                if (other->layer > pickup) --other->layer;
            RemoveBlock(i);
            removed = true;
        }
    }
}

TBigSet TFinalLoad::ContainersForAllBoxes() const {
    const auto numTypes = static_cast<int32_t>(containerSet->containers.size());
    TBigSet set(numTypes);
    if (numTypes == 1) {
        set.Add(0);
        return set;
    }
    for (int32_t i = 0; i < numTypes; ++i) {
        if (containerSet->containers[static_cast<std::size_t>(i)].availableCount <= 0) continue;
        bool all = true;
        const tBoxInfo* last = nullptr;
        for (const auto& b : blocks) {
            if (b->box == last) continue;
            last = b->box;
            if (!b->box->containerSet.has_value() || !b->box->containerSet->Contains(i)) {
                all = false;
                break;
            }
        }
        if (all) set.Add(i);
    }
    return set;
}

void TFinalLoad::MatchingCodesUnion(TByteSet& codes) const noexcept {
    codes.Clear();
    for (const auto& b : blocks) codes = codes | b->box->matching;
}

bool TFinalLoad::SingleBoxType() const noexcept {
    for (const auto& b : blocks)
        if (b->box != blocks[0]->box) return false;
    return true;
}

bool TFinalLoad::HasForbiddenCombination() const noexcept {
    if (container->dividerIndex == 0 || boxData->numCombiCodes <= 1) return false;
    for (int32_t i = 0; i < blocks.Count(); ++i)
        for (int32_t j = i + 1; j < blocks.Count(); ++j)
            if (!boxData->CombinationAllowed(blocks[i]->box->combiCode, blocks[j]->box->combiCode)) return true;
    return false;
}

void TFinalLoad::MirrorAll(bool inWidth) noexcept {
    double smallest = 0;
    for (const auto& b : blocks) smallest = std::min(smallest, inWidth ? b->left() : b->back());
    for (auto& b : blocks) container->MirrorSpaceInside(*b, inWidth ? diLeftRight : diBackFront);
    if (inWidth)
        usedWidth = container->width - smallest;
    else
        usedLength = container->length - smallest;
}

double TFinalLoad::FootprintDensity() const noexcept {
    const double l = std::max(usedLength, container->PalletLength());
    const double w = std::max(usedWidth, container->PalletWidth());
    const double h = usedHeight + 15;
    // An empty load on a container without a pallet base has no box to fill.
    if (l <= 0 || w <= 0 || h <= 0) return 0;
    return loadedVolume / l / w / h;
}

}  // namespace trv::cle
