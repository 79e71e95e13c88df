#include "mpe/block_info.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "foundation/features.hpp"
#include "foundation/spatial_relations.hpp"

namespace trv::mpe {

void tBlockInfo::Assign(const tBlockInfo& src) { *this = src; }

uint8_t tBlockInfo::TopTypeAsPlaced() const noexcept {
    if (box == nullptr) return ttFull;
    const uint8_t t = box->topType;
    if (config != nullptr && config->orientation == 2) {
        if (t == ttLengthBars) return ttWidthBars;
        if (t == ttWidthBars) return ttLengthBars;
    }
    return t;
}

double tBlockInfo::SpreadFootprintArea(double dl, double dw) const noexcept {
    if (config == nullptr) return (length - dl) * (width - dw);
    const double ul = config->length;
    const double uw = config->width;
    const double l = std::min(length, numl * ul + 0.25 * (numl - 1) * ul);
    const double w = std::min(width, numw * uw + 0.25 * (numw - 1) * uw);
    return (l - dl) * (w - dw);
}

bool tBlockInfo::CanGrowAlongAxis(uint8_t axis, int32_t n) const noexcept {
    if (config == nullptr) return false;
    const tConfigInfo& c = *config;
    if (c.stackQty == 1 || c.cfIndex >= 0) return true;
    // 64-bit sums: counts come from outside and must not wrap.
    switch (axis) {
        case kAxisLength: return c.HeightAlongLength() && int64_t{n} + numl <= c.stackQty;
        case kAxisWidth: return c.HeightAlongWidth() && int64_t{n} + numw <= c.stackQty;
        default: return c.IsUpright() && int64_t{n} + numh <= c.stackQty;
    }
}

bool tBlockInfo::CanMergeWith(const tBlockInfo& other, uint8_t axis) const noexcept {
    if (config == nullptr || other.config == nullptr) return false;
    if (box != other.box || config->orientation != other.config->orientation ||
        config->cfIndex != other.config->cfIndex || rotation != other.rotation || fixed != other.fixed ||
        zoneix != other.zoneix)
        return false;
    int32_t n;
    switch (axis) {
        case kAxisLength:
            if (numw != other.numw || numh != other.numh) return false;
            n = other.numl;
            break;
        case kAxisWidth:
            if (numl != other.numl || numh != other.numh) return false;
            n = other.numw;
            break;
        default:
            if (numl != other.numl || numw != other.numw) return false;
            n = other.numh;
            break;
    }
    return CanGrowAlongAxis(axis, n);
}

void tBlockInfo::MergeWith(const tBlockInfo& other, uint8_t axis, double gap) noexcept {
    switch (axis) {
        case kAxisLength:
            length = length + other.length + gap;
            numl += other.numl;
            break;
        case kAxisWidth:
            width = width + other.width + gap;
            numw += other.numw;
            break;
        default: {
            const bool nests = config != nullptr && config->UsesNesting();
            const double step = nests ? box->stackHeight : 0.0;
            if (nests && TolEqual(other.crd.hcoord, crd.hcoord + numh * step))
                height += std::min(other.height, other.numh * step);
            else
                height += other.height;
            numh += other.numh;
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

void tBlockInfo::ExpandComplexParts(TObjList<tBlockInfo>& list, const TContainerInfo& /*container*/,
                                    double& volume) const {
    if (box == nullptr || config == nullptr) return;
    const tConfigInfo* base = &box->baseConfig;
    const tConfigInfo* linked = base;
    if (!base->LinkedConfig(linked, true)) return;
    if (config->partSpaces.empty()) return;

    volume -= config->volume;
    const auto parts = static_cast<int32_t>(config->partSpaces.size());
    for (const t3DSpace& e : config->partSpaces) {
        T3DCoord at;
        AddCoords(at, crd, e.crd);
        auto b = std::make_unique<tBlockInfo>(at, e.length, e.width, e.height);
        b->Assign(*this);
        b->SetDims(e.length, e.width, e.height);
        b->crd = at;
        b->numl = b->numw = b->numh = 1;
        b->weight = base->weight;
        b->config = TolEqual(e.length, base->length) ? base : linked;
        b->stackroom = 0;
        b->numparts = parts;
        b->toponly = config->TopOnly();
        b->noturnpickuponly = config->secondFlag;
        b->stackix = stackix;
        b->nested = box->hasStackHeight && TolGreater(at.hcoord, crd.hcoord);
        b->ispart = true;
        b->partgroup = config->givenUnits;
        volume += b->config->volume;
        list.Add(std::move(b));
    }
}

}  // namespace trv::mpe
