// Merge and growth rules both engines apply to their placed blocks. The engines name their unit
// counts apart; a block gives them by axis through UnitsAlong.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "foundation/spatial_relations.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"
#include "packing/repeated_sum.hpp"

namespace trv {

// A configuration whose maximum stack is below what the container's height holds of it: what stands
// on what counts for it. A configuration without height could stand any number of times.
inline bool StackCountBinds(const tConfigInfo& c, double containerHeight) noexcept {
    return c.maxStack < Trunc32(SafeDiv(containerHeight, c.height, kUnlimitedValue));
}

// Merge and growth axes of blocks: length, width; every other value means height.
constexpr uint8_t kAxisLength = 0;
constexpr uint8_t kAxisWidth = 2;
constexpr uint8_t kAxisHeight = 4;

// The box's top type; a unit turned a quarter in the floor plane exchanges length and width bars.
inline uint8_t TopTypeAsPlaced(const tBoxInfo* box, const tConfigInfo* config) noexcept {
    if (box == nullptr) return ttFull;
    const uint8_t t = box->topType;
    if (config != nullptr && config->orientation == 2) {
        if (t == ttLengthBars) return ttWidthBars;
        if (t == ttWidthBars) return ttLengthBars;
    }
    return t;
}

// May n more units join along the axis? Only orientation configurations of pre-built stacks are
// limited: along the axis of the box's own height, up to stackQty units.
template <class Block>
bool CanGrowBlockAlong(const Block& b, uint8_t axis, int32_t n) noexcept {
    if (b.config == nullptr) return false;
    const tConfigInfo& c = *b.config;
    if (c.stackQty == 1 || c.cfIndex >= 0) return true;
    // 64-bit sums: counts come from outside and must not wrap.
    switch (axis) {
        case kAxisLength: return c.HeightAlongLength() && int64_t{n} + b.UnitsAlong(kAxisLength) <= c.stackQty;
        case kAxisWidth: return c.HeightAlongWidth() && int64_t{n} + b.UnitsAlong(kAxisWidth) <= c.stackQty;
        default: return c.IsUpright() && int64_t{n} + b.UnitsAlong(kAxisHeight) <= c.stackQty;
    }
}

// What the block's units weigh in its configuration, summed as placement sums a package: a block
// handed to another box type of its size (the split of box types searched as one) weighs that
// type's units, not the ones it was built with.
template <class Block>
double UnitsWeight(const Block& b) noexcept {
    if (b.config == nullptr) return 0;
    const int64_t n = int64_t{b.UnitsAlong(kAxisLength)} * b.UnitsAlong(kAxisWidth) * b.UnitsAlong(kAxisHeight);
    return RepeatedSum(0.0, b.config->stackWeight, n);
}

// Same kind of unit, the same counts across the axis, and a may take b's units along it. The
// engines add their own zone keys.
template <class Block>
bool CanMergeBlocks(const Block& a, const Block& b, uint8_t axis) noexcept {
    if (a.config == nullptr || b.config == nullptr) return false;
    if (a.box != b.box || a.config->orientation != b.config->orientation ||
        a.config->cfIndex != b.config->cfIndex || a.rotation != b.rotation || a.fixed != b.fixed)
        return false;
    if (axis != kAxisLength && axis != kAxisWidth) axis = kAxisHeight;
    for (const uint8_t across : {kAxisLength, kAxisWidth, kAxisHeight})
        if (across != axis && a.UnitsAlong(across) != b.UnitsAlong(across)) return false;
    return a.CanGrowAlongAxis(axis, b.UnitsAlong(axis));
}

// Two blocks merged along the length or width across `gap` become one block whose units stand
// evenly apart. The merge keeps every unit where it stands only when the gap is the spacing each
// block's own units already have; a block of one unit along the axis has none to keep, and a block
// laid another way than its configuration counts as touching units.
template <class Block>
bool MergeKeepsUnitsInPlace(const Block& a, const Block& b, uint8_t axis, double gap) noexcept {
    if (axis != kAxisLength && axis != kAxisWidth) return true;
    const auto keeps = [&](const Block& x) {
        const int32_t n = x.UnitsAlong(axis);
        if (n <= 1 || x.config == nullptr) return true;
        const double extent = axis == kAxisLength ? x.length : x.width;
        const double unit = std::min(axis == kAxisLength ? x.config->length : x.config->width, extent / n);
        return TolEqual((extent - n * unit) / (n - 1), gap);
    };
    return keeps(a) && keeps(b);
}

// a takes b's units along the axis; gap is the distance between the two (ignored in height, where
// nested units add only their nesting step).
template <class Block>
void MergeBlocks(Block& a, const Block& b, uint8_t axis, double gap) noexcept {
    switch (axis) {
        case kAxisLength:
            a.length = a.length + b.length + gap;
            a.UnitsAlong(kAxisLength) += b.UnitsAlong(kAxisLength);
            break;
        case kAxisWidth:
            a.width = a.width + b.width + gap;
            a.UnitsAlong(kAxisWidth) += b.UnitsAlong(kAxisWidth);
            break;
        default: {
            const bool nests = a.config != nullptr && a.config->UsesNesting();
            const double step = nests ? a.box->stackHeight : 0.0;
            const int32_t high = a.UnitsAlong(kAxisHeight);
            if (nests && TolEqual(b.crd.hcoord, a.crd.hcoord + high * step))
                a.height += std::min(b.height, b.UnitsAlong(kAxisHeight) * step);
            else
                a.height += b.height;
            a.UnitsAlong(kAxisHeight) += b.UnitsAlong(kAxisHeight);
            break;
        }
    }
    a.weight += b.weight;
}

// Height axis only: a stands one nesting step above b, same footprint.
template <class Block>
bool NestsOnTopOf(const Block& a, const Block& b, uint8_t axis) noexcept {
    if (axis != kAxisHeight || a.box == nullptr || !a.box->hasStackHeight) return false;
    return a.PreciselyAbove(b, a.box->stackHeight);
}

template <class Block>
bool SameBlockKeys(const Block& a, const Block& b) noexcept {
    if (a.config == nullptr || b.config == nullptr || a.box == nullptr || b.box == nullptr) return false;
    return a.config->stackCode == b.config->stackCode &&
           TolEqual(a.config->maxSupportedWeight, b.config->maxSupportedWeight) && a.box->po == b.box->po;
}

// Equal dimensions, stack code, supported weight and order; turned compares the footprint across.
template <class Block>
bool SameBlockDims(const Block& a, const Block& b, bool turned) noexcept {
    const double l = turned ? b.width : b.length;
    const double w = turned ? b.length : b.width;
    return TolEqual(a.height, b.height) && TolEqual(a.length, l) && TolEqual(a.width, w) && SameBlockKeys(a, b);
}

// Footprint of the units spread a quarter unit apart, never larger than the block, less dl, dw.
template <class Block>
double SpreadBlockFootprint(const Block& b, double dl, double dw) noexcept {
    if (b.config == nullptr) return (b.length - dl) * (b.width - dw);
    const double ul = b.config->length;
    const double uw = b.config->width;
    const int32_t nl = b.UnitsAlong(kAxisLength);
    const int32_t nw = b.UnitsAlong(kAxisWidth);
    const double l = std::min(b.length, nl * ul + 0.25 * (nl - 1) * ul);
    const double w = std::min(b.width, nw * uw + 0.25 * (nw - 1) * uw);
    return (l - dl) * (w - dw);
}

// Two blocks trade their box types where their sizes allow (the same, or the same turned when both
// configurations have a partner); the weight goes with the box. False: they stay as they are.
template <class Block>
bool ExchangeBoxes(Block& a, Block& b) noexcept {
    if (a.SameDims(b)) {
        // as they are
    } else if (a.SameDimsTurned(b) && a.config->linkedConfig != nullptr && b.config->linkedConfig != nullptr) {
        a.config = a.config->linkedConfig;
        b.config = b.config->linkedConfig;
    } else {
        return false;
    }
    std::swap(a.box, b.box);
    std::swap(a.weight, b.weight);
    std::swap(a.config, b.config);
    return true;
}

}  // namespace trv
