// Layer duplication of a load built in layers: copies of the last layer stacked on top instead of
// constructing every layer again, then the layers mirrored or turned so the stack interlocks.
#include <algorithm>

#include "cle/block_adapter.hpp"
#include "cle/zone_load.hpp"
#include "engine/layer_copy_rules.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

constexpr double kNoLimit = 9999999.0;

// Position of the first block of the run at the end of the list that shares the last block's layer
// and, but for parts that stand lower, its bottom: a free build of mixed layers numbers no layers,
// so the run would be the whole stack.
int32_t LastLayerStart(const tBlockList& blocks, bool complex) noexcept {
    const tBlockInfo& last = *blocks.Last();
    int32_t first = blocks.Count() - 1;
    while (first > 0 && blocks[first - 1]->layer == last.layer &&
           (complex || TolEqual(blocks[first - 1]->bottom(), last.bottom())))
        --first;
    return first;
}

// True when copies of blocks [first, end) raised to T meet no block: a free build need not end
// level with the layer it copies.
bool CopiesMeetNoBlock(const tBlockList& blocks, int32_t first, int32_t end, double T) noexcept {
    for (int32_t i = first; i < end; ++i) {
        const tBlockInfo& s = *blocks[i];
        for (const auto& b : blocks) {
            if (RectsOverlap(s.crd.lcoord, s.crd.lcoord + s.length, s.crd.wcoord, s.crd.wcoord + s.width,
                             b->crd.lcoord, b->crd.lcoord + b->length, b->crd.wcoord, b->crd.wcoord + b->width) &&
                RangesOverlap(T, T + s.height, b->bottom(), b->top()))
                return false;
        }
    }
    return true;
}

// The top a copy stands on: a nesting product sinks into the layer below.
double StackTop(const tBlockInfo& L, bool nested) noexcept {
    double T = L.top();
    if (nested) T -= L.box->height - L.box->stackHeight - L.config->heightPadding;
    return T;
}

}  // namespace

bool tZoneLoad::LastZoneUniform() const noexcept {
    const TXMLPallet& P = container->pallet;
    if (!P.mixedlayers && !P.palletstackingwithinlayersok) return true;
    if (blocks.IsEmpty() || boxData->boxTypeCount <= 1) return true;
    const tBlockInfo& last = *blocks.Last();
    for (const auto& b : blocks) {
        if (b.get() == &last || b->zoneIndex != last.zoneIndex) continue;
        if (b->box != last.box) return false;
        if (P.palletstackingwithinlayersok && b->bottom() != last.bottom()) return false;
    }
    return true;
}

void tZoneLoad::DuplicateLayers(double maxHeight) {
    const TXMLOptInfo& O = *options;
    tBData& bd = *boxData;
    TContainerInfo& Cn = *container;
    if (blocks.IsEmpty()) return;
    if (Cn.pallet.fulllayersonly && !LayerAreaReached()) return;
    if (bd.heavyStackRisk && bd.boxTypeCount > 1) return;
    if (!LastZoneUniform()) return;

    tBlockInfo* L = blocks.Last();
    const tConfigInfo* C = L->config;
    int32_t K = L->extraHigh;
    const int32_t mirrorType = C->mirroring;
    const bool hzv = O.isHZV || O.isLomberk;
    const bool nested = hzv && C->HasPartSpaces() && L->box->hasStackHeight && L->box->stackHeight > 0;
    const bool complex = (hzv || O.isCruvelin) && C->HasPartSpaces();
    auto resetBlockIndexes = [this] {
        savedLastBlock = blocks.Count() - 1;
        savedWeightBlock = blocks.Count() - 1;
    };
    if (complex) {
        const int32_t ix = blocks.Count() - 1;
        L->ExpandComplexParts(blocks, O, loadedVolume);
        blocks.FreeBlock(ix);
        L = blocks.Last();
        resetBlockIndexes();
    }
    if (!bd.CanStackOn(C->stackCode, C->stackCode, 1, 1)) return;

    const double H = L->height;
    double T = StackTop(*L, nested);
    const int32_t firstLayer = L->layer;
    int32_t boxes = 0;
    for (int32_t i = LastLayerStart(blocks, complex); i < blocks.Count(); ++i) {
        const tBlockInfo& b = *blocks[i];
        if (b.config != C && b.config != C->linkedConfig) return;
        boxes += b.NumBoxes();
    }

    double limit = Cn.top();
    if (!O.isCruvelin) {
        double m = 0;
        const bool noMargin = hzv || (!bd.boxes.empty() && bd.boxes[0]->maxNumPerContainer > 0) ||
                              Cn.settings.productsuprightonly || blocks.First()->box->ConfigsMatchMainHeight();
        if (!noMargin) {
            for (const auto& box : bd.boxes) {
                if (box->remaining <= 0) continue;
                for (const auto& cfg : box->configs) m = std::max(m, cfg->height);
            }
            if (TolEqual(m, H)) m = 0;
        }
        m = LayerCopyReserve(m, T, H, std::min(maxHeight, Cn.top()), boxes, boxRemaining);
        limit = std::min(maxHeight, Cn.top() - m);
    }

    int32_t copies = 1;
    int32_t boxesSoFar = boxes;
    SplitBlocks(false, false, false);
    double running = 0;
    for (const auto& b : blocks) running += b->config->stackWeight;

    const TXMLSettings& S = Cn.settings;
    const auto onlyBoxLeft = [&](const tBoxInfo& B) {
        return std::none_of(bd.boxes.begin(), bd.boxes.end(),
                            [&](const auto& b) { return b.get() != &B && PerBox(boxRemaining, *b) > 0; });
    };
    bool partCopy = false;
    while (!partCopy && TolLessEqual(T + H, limit) && K >= 1) {
        L = blocks.Last();
        C = L->config;
        tBoxInfo& B = *L->box;
        // The last units of the load, fewer than a layer, go onto the places of the layer's first
        // blocks: each stands on its own twin. Built afresh, their part layer took the corners,
        // which a spread layer below does not carry, and the units went to another pallet. The
        // layer is counted on the split blocks: a stack split in height leaves its upper units on top.
        const int32_t copyStart = LastLayerStart(blocks, complex);
        int32_t copyEnd = blocks.Count();
        int32_t copyUnits = 0;
        int32_t copyBoxes = 0;
        for (int32_t i = copyStart; i < copyEnd; ++i) {
            copyUnits += blocks[i]->NumUnits();
            copyBoxes += blocks[i]->NumBoxes();
        }
        if (const int32_t left = PerBox(boxRemaining, B); left < copyBoxes) {
            if (left <= 0 || complex || !onlyBoxLeft(B)) break;
            copyUnits = 0;
            copyBoxes = 0;
            for (int32_t i = copyStart; i < blocks.Count(); ++i) {
                const tBlockInfo& b = *blocks[i];
                if (copyBoxes + b.NumBoxes() > left) break;
                copyUnits += b.NumUnits();
                copyBoxes += b.NumBoxes();
                copyEnd = i + 1;
            }
            if (copyBoxes == 0) break;
            partCopy = true;
        }
        if (!nested && !complex && !CopiesMeetNoBlock(blocks, copyStart, copyEnd, T)) break;
        if (!complex && copies + 1 > std::min(C->maxStack, S.overallmaxstack)) break;
        if (TolGreater(copies * C->stackWeight, C->maxSupportedWeight)) break;
        if (B.maxNumPerContainer > 0 && B.maxNumPerContainer < boxesSoFar + copyBoxes) break;
        if (TolGreater(Cn.usableVolume, Cn.cappedVolume) &&
            TolGreater(loadedVolume + copyUnits * C->volume, Cn.cappedVolume))
            break;
        if (TolGreater(loadedWeight + copyUnits * C->stackWeight, Cn.weightCapacity) && TolEqual(running, loadedWeight))
            break;
        if (!Cn.WithinValueMax(loadedCost + copyUnits * B.cost) || TolGreater(loadedQValue + copyUnits * B.qValue, 1))
            break;

        ++copies;
        ++layerNo;
        --K;
        boxesSoFar += copyBoxes;
        numUnits += copyBoxes;
        zoneUnits += copyBoxes;
        if (B.index >= 0 && static_cast<std::size_t>(B.index) < boxRemaining.size())
            boxRemaining[static_cast<std::size_t>(B.index)] -= copyBoxes;
        B.NextPriority(PerBox(boxRemaining, B));
        const double volume = copyUnits * C->volume;
        const double weight = copyUnits * C->stackWeight;
        loadedVolume += volume;
        effectiveVolume += copyUnits * C->effVolume;
        effectiveVolume2 += copyUnits * C->effVolume;
        zoneVolume += copyUnits * C->effVolume;
        loadedWeight += weight;
        zoneWeight += weight;
        loadedCost += copyUnits * C->units * B.cost;
        loadedQValue += copyUnits * C->units * B.qValue;
        if (B.optional) {
            optionalVolume += volume;
            optionalWeight += weight;
            optionalVolumeAlt += volume;
        } else {
            requiredVolume += volume;
        }
        if (S.keepitemsinonecontainer) {
            descriptionValue1 -= copyBoxes * B.UnitVolume();
            descriptionValue2 -= copyBoxes * B.UnitWeight();
        }

        const int32_t end = copyEnd;
        const double topOfL = L->top();
        for (int32_t i = copyStart; i < end; ++i) {
            tBlockInfo& src = *blocks[i];
            auto copy = blocks.NewBlock(src.crd, src.length, src.width, src.height);
            copy->Assign(src);
            copy->crd.hcoord = T;
            copy->topHeight = T + copy->height;
            copy->layer = layerNo;
            if (complex) {
                copy->extraHigh = 0;
                // A part that stands lower than the top of the layer rests on the one below it.
                copy->nested = TolLess(T, topOfL);
            } else {
                --src.extraHigh;
                copy->extraHigh = src.extraHigh;
            }
            running += copy->weight;
            blocks.Add(std::move(copy));
        }
        L = blocks.Last();
        T = StackTop(*L, nested);
        usedHeight = T;
        zoneUsedHeight = T - space.bottom();
    }

    if (bd.heavyStackRisk) MergeInHeight();
    RebuildFootprintPieces(false);
    resetBlockIndexes();
    ComputeUsedExtents();

    const int32_t newest = blocks.Last()->layer;
    if (hzv && complex) {
        for (int32_t l = firstLayer; l <= newest; ++l) MirrorLayer(mirrorType, l);
    } else if (!(O.isCorrith && !Cn.pallet.fliplayers)) {
        if (TolLessEqual(usedLength, Cn.width) && TolLessEqual(usedWidth, Cn.length)) {
            CenterLoadBlocks(*this);
            SplitBlocks(false, false, false);
            const int32_t type = !O.isCorrith || TolEqual(usedLength, usedWidth) ? 4 : 0;
            for (int32_t l = firstLayer; l <= newest; ++l) MirrorLayer(type, l);
        }
    }
    allIn = PerBox(boxRemaining, *blocks.Last()->box) <= 0;
}

void tZoneLoad::MirrorLayer(int32_t type, int32_t layer) {
    if (type == 0) return;
    const double L = container->length;
    const double W = container->width;
    const bool inLength = type == 1 || type == 3;
    const bool inWidth = type == 2 || type == 3;
    // The layer moves as one, or not at all: a block left where it stood while the others mirror or
    // turn lands in their places (half of a pinwheel turned onto its other half).
    bool wholeTurn = type == 4;
    for (const auto& bp : blocks) {
        const tBlockInfo& b = *bp;
        if (b.layer != layer) continue;
        if (b.config->linkedConfig == nullptr) return;
        const bool odd = layer % 2 != 0;
        if (odd ? !TolGreater(b.length, b.width) : !TolGreater(b.width, b.length)) wholeTurn = false;
    }
    bool turned = false;
    for (auto& bp : blocks) {
        tBlockInfo& b = *bp;
        if (b.layer != layer) continue;
        if (inLength && mirrorLengthPhase == 1) {
            b.crd.lcoord = L - (b.crd.lcoord + b.length);
            b.mirrorCode = 4;
        }
        if (inWidth && mirrorWidthPhase == 0) b.crd.wcoord = W - (b.crd.wcoord + b.width);
        if (wholeTurn) {
            const double oldL = b.crd.lcoord;
            const double newWidth = b.config->linkedConfig->width;
            b.crd.lcoord = b.crd.wcoord;
            b.crd.wcoord = std::max(usedLength, usedWidth) - oldL - newWidth;
            std::swap(b.length, b.width);
            b.TurnToPartner();
            turned = true;
        }
    }
    if (inLength) mirrorLengthPhase = 1 - mirrorLengthPhase;
    if (inWidth) mirrorWidthPhase = 1 - mirrorWidthPhase;
    if (type == 4 && turned) quarterTurnCount = (quarterTurnCount + 1) % 4;
}

}  // namespace trv::cle
