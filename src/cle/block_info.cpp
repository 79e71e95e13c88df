#include "cle/block_info.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "model/opt_info.hpp"

namespace trv::cle {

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
    zoneSlot = -1;
}

void tBlockInfo::TurnToPartner() noexcept {
    if (config == nullptr || config->linkedConfig == nullptr) return;
    config = config->linkedConfig;
    if (box != nullptr) {
        for (std::size_t i = 0; i < box->configs.size(); ++i)
            if (box->configs[i].get() == config) configIndex = static_cast<int32_t>(i);
    }
    std::swap(numdeep, numwide);
}

uint8_t tBlockInfo::TopTypeAsPlaced() const noexcept {
    if (box == nullptr) return ttFull;
    const uint8_t t = box->topType;
    if (config != nullptr && config->orientation == 2) {
        if (t == ttLengthBars) return ttWidthBars;
        if (t == ttWidthBars) return ttLengthBars;
    }
    return t;
}

bool tBlockInfo::CanGrowAlongAxis(uint8_t axis, int32_t n) const noexcept {
    if (config == nullptr) return false;
    const tConfigInfo& c = *config;
    if (c.stackQty == 1 || c.cfIndex >= 0) return true;
    // 64-bit sums: counts come from outside and must not wrap.
    switch (axis) {
        case kAxisLength: return c.HeightAlongLength() && int64_t{n} + numdeep <= c.stackQty;
        case kAxisWidth: return c.HeightAlongWidth() && int64_t{n} + numwide <= c.stackQty;
        default: return c.IsUpright() && int64_t{n} + numhigh <= c.stackQty;
    }
}

bool tBlockInfo::CanMergeWith(const tBlockInfo& other, uint8_t axis) const noexcept {
    if (config == nullptr || other.config == nullptr) return false;
    if (box != other.box || config->orientation != other.config->orientation ||
        config->cfIndex != other.config->cfIndex || rotation != other.rotation || fixed != other.fixed ||
        zoneIndex != other.zoneIndex || zoneSlot != other.zoneSlot)
        return false;
    int32_t n;
    switch (axis) {
        case kAxisLength:
            if (numwide != other.numwide || numhigh != other.numhigh) return false;
            n = other.numdeep;
            break;
        case kAxisWidth:
            if (numdeep != other.numdeep || numhigh != other.numhigh) return false;
            n = other.numwide;
            break;
        default:
            if (numdeep != other.numdeep || numwide != other.numwide) return false;
            n = other.numhigh;
            break;
    }
    return CanGrowAlongAxis(axis, n);
}

void tBlockInfo::MergeWith(const tBlockInfo& other, uint8_t axis, double gap) noexcept {
    switch (axis) {
        case kAxisLength:
            length = length + other.length + gap;
            numdeep += other.numdeep;
            break;
        case kAxisWidth:
            width = width + other.width + gap;
            numwide += other.numwide;
            break;
        default: {
            const bool nests = config != nullptr && config->UsesNesting();
            const double step = nests ? box->stackHeight : 0.0;
            if (nests && TolEqual(other.crd.hcoord, crd.hcoord + numhigh * step))
                height += std::min(other.height, other.numhigh * step);
            else
                height += other.height;
            numhigh += other.numhigh;
            break;
        }
    }
    weight += other.weight;
}

bool tBlockInfo::NestsOnTop(const tBlockInfo& other, uint8_t axis) const noexcept {
    if (axis != kAxisHeight || box == nullptr || !box->hasStackHeight) return false;
    return PreciselyAbove(other, box->stackHeight);
}

bool tBlockInfo::SameKeysOf(const tBlockInfo& other) const noexcept {
    if (config == nullptr || other.config == nullptr || box == nullptr || other.box == nullptr) return false;
    return config->stackCode == other.config->stackCode &&
           TolEqual(config->maxSupportedWeight, other.config->maxSupportedWeight) && box->po == other.box->po;
}

bool tBlockInfo::SameDims(const tBlockInfo& other) const noexcept {
    return TolEqual(height, other.height) && TolEqual(length, other.length) && TolEqual(width, other.width) &&
           SameKeysOf(other);
}

bool tBlockInfo::SameDimsTurned(const tBlockInfo& other) const noexcept {
    return TolEqual(height, other.height) && TolEqual(width, other.length) && TolEqual(length, other.width) &&
           SameKeysOf(other);
}

double tBlockInfo::SpreadFootprintArea(double dw, double dl) const noexcept {
    if (config == nullptr) return (width - dw) * (length - dl);
    const double w = config->width;
    const double l = config->length;
    const double spreadWidth = numwide * w + 0.25 * (numwide - 1) * w;
    const double spreadLength = numdeep * l + 0.25 * (numdeep - 1) * l;
    return (std::min(spreadWidth, width) - dw) * (std::min(spreadLength, length) - dl);
}

void tBlockInfo::ExpandComplexParts(TObjList<tBlockInfo>& list, const TXMLOptInfo& options, double& volume) const {
    if (box == nullptr || config == nullptr || config->partSpaces.empty()) return;
    const tConfigInfo* base = &box->baseConfig;
    const tConfigInfo* linked = base;
    if (!base->LinkedConfig(linked, true)) return;

    volume -= config->volume;
    const auto parts = static_cast<int32_t>(config->partSpaces.size());
    for (const t3DSpace& part : config->partSpaces) {
        T3DCoord at;
        AddCoords(at, crd, part.crd);
        auto b = std::make_unique<tBlockInfo>(at, part.length, part.width, part.height);
        b->Assign(*this);
        b->SetDims(part.length, part.width, part.height);
        b->crd = at;
        b->numdeep = b->numwide = b->numhigh = 1;
        b->weight = base->weight;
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
