/*
 * Copies, turns and merges placed blocks and breaks complex products into their parts. The tests
 * for growing, merging, nesting and equal size hand the block to shared block rules, with a zone
 * and slot check added for merging. Expansion builds on the field copy: each part starts as a copy
 * of the product and then gets its own size, corner and configuration.
 */
#include "cle/block_info.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "model/opt_info.hpp"

namespace trv::cle {

// A field added to the class has to be added here too, or the target keeps its old value for it.
void tBlockInfo::Assign(const tBlockInfo& src) {
    box = src.box;
    rotation = src.rotation;
    configIndex = src.configIndex;
    config = src.config;
    batch = src.batch;
    SetDims(src.length, src.width, src.height);
    crd = src.crd;
    numdeep = src.numdeep;
    numwide = src.numwide;
    numhigh = src.numhigh;
    weight = src.weight;
    layer = src.layer;
    shortSpace = src.shortSpace;
    zoneIndex = src.zoneIndex;
    placementNo = src.placementNo;
    stackid = src.stackid;
    nested = src.nested;
    diagonal = src.diagonal;
    topOnly = src.topOnly;
    packageKey = src.packageKey;
    lowestheightcrdleft = src.lowestheightcrdleft;
    fixed = src.fixed;
    extraHigh = src.extraHigh;
    packageKey2 = src.packageKey2;
    partCount = src.partCount;
    partFlag = src.partFlag;
    topHeight = src.topHeight;
    isPart = src.isPart;
    partTotal = src.partTotal;
    markedfordelete = src.markedfordelete;
    mirrorCode = src.mirrorCode;
    seqGroupKey = src.seqGroupKey;
    // Merging compares slots, so a copy cannot join blocks that already have a slot until it gets
    // the same one.
    zoneSlot = -1;
}

void tBlockInfo::TurnToPartner() noexcept {
    if (config == nullptr || config->linkedConfig == nullptr) return;
    config = config->linkedConfig;
    if (box != nullptr) {
        // Found by address; if the partner is not in this box's list, the index stays as it was.
        for (std::size_t i = 0; i < box->configs.size(); ++i)
            if (box->configs[i].get() == config) configIndex = static_cast<int32_t>(i);
    }
    // 3 deep by 2 wide becomes 2 deep by 3 wide; the height count is unaffected.
    std::swap(numdeep, numwide);
}

uint8_t tBlockInfo::TopTypeAsPlaced() const noexcept { return trv::TopTypeAsPlaced(box, config); }

bool tBlockInfo::CanGrowAlongAxis(uint8_t axis, int32_t n) const noexcept {
    return CanGrowBlockAlong(*this, axis, n);
}

bool tBlockInfo::CanMergeWith(const tBlockInfo& other, uint8_t axis) const noexcept {
    return zoneIndex == other.zoneIndex && zoneSlot == other.zoneSlot && CanMergeBlocks(*this, other, axis);
}

void tBlockInfo::MergeWith(const tBlockInfo& other, uint8_t axis, double gap) noexcept {
    MergeBlocks(*this, other, axis, gap);
}

bool tBlockInfo::NestsOnTop(const tBlockInfo& other, uint8_t axis) const noexcept {
    return NestsOnTopOf(*this, other, axis);
}

bool tBlockInfo::SameDims(const tBlockInfo& other) const noexcept { return SameBlockDims(*this, other, false); }

bool tBlockInfo::SameDimsTurned(const tBlockInfo& other) const noexcept { return SameBlockDims(*this, other, true); }

double tBlockInfo::SpreadFootprintArea(double dw, double dl) const noexcept {
    // The shared function takes dl before dw, the reverse of this method.
    return SpreadBlockFootprint(*this, dl, dw);
}

void tBlockInfo::ExpandComplexParts(TObjList<tBlockInfo>& list, const TXMLOptInfo& options, double& volume) const {
    if (box == nullptr || config == nullptr || config->partSpaces.empty()) return;
    const tConfigInfo* base = &box->baseConfig;
    const tConfigInfo* linked = base;
    if (!base->LinkedConfig(linked, true)) return;

    // The product's volume goes out and each part's comes in: a total of 100 with a product of 10
    // and four parts of 2 ends at 98.
    volume -= config->volume;
    const auto parts = static_cast<int32_t>(config->partSpaces.size());
    for (const t3DSpace& part : config->partSpaces) {
        T3DCoord at;
        AddCoords(at, crd, part.crd);
        auto b = std::make_unique<tBlockInfo>(at, part.length, part.width, part.height);
        b->Assign(*this);
        // Assign has just copied the product's size and corner, so the part's own must be set
        // after it.
        b->SetDims(part.length, part.width, part.height);
        b->crd = at;
        b->numdeep = b->numwide = b->numhigh = 1;
        b->weight = base->weight;
        // With a base length of 60, a part 60 long takes the base configuration and one 40 long
        // the linked one.
        b->config = TolEqual(part.length, base->length) ? base : linked;
        b->extraHigh = (options.isHZV || options.isLomberk) ? 0 : extraHigh;
        b->partCount = parts;
        b->topOnly = config->TopOnly();
        b->partFlag = config->secondFlag;
        b->packageKey = packageKey;
        b->nested = box->hasStackHeight && !TolEqual(part.crd.hcoord, 0);
        b->isPart = true;
        b->partTotal = config->givenUnits;
        volume += b->config->volume;
        list.Add(std::move(b));
    }
}

}  // namespace trv::cle
