// What both engines' finished loaded containers compute alike, on the plain values both load and
// block records carry: the reset to an empty load, re-binding to the receiving thread's model,
// raising and mirroring the blocks, the container types that take every box type of the load, the
// repeat count, the warnings texts, the stability index and the footprint density. Blocks are
// either engine's tBlockInfo (box, config, weight, UnitsAlong, NumBoxes) in an owning list.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/block_rules.hpp"
#include "foundation/big_set.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv {

struct TXMLOptInfo;

constexpr std::size_t kMaxWarningsLength = 255;

// Back to an empty finished load with one copy: the load's own reset, then the per-box arrays
// sized to the box types (entries 0) when the first of them is still empty; otherwise they keep
// their contents.
template <class Load, class... More>
void PrepareFinal(Load& load, int32_t& frequency, std::size_t numBoxTypes, std::vector<int32_t>& first,
                  More&... more) {
    load.Reset();
    if (first.empty()) {
        first.assign(numBoxTypes, 0);
        (more.assign(numBoxTypes, 0), ...);
    }
    frequency = 1;
}

// The container of the same index in containers; std::out_of_range when it has none.
inline TContainerInfo* SameIndexContainer(TCData& containers, const TContainerInfo& container) {
    return &containers.containers.at(static_cast<std::size_t>(container.index));
}

// Every block's box := the box of the same index in boxData, its configuration := that box's
// configuration at the block's configuration index (a part block's base configuration maps to the
// base configuration). std::out_of_range when an index does not exist there; blocks without a box
// are left alone.
template <class Blocks, class Block>
void RebindBlocksByIndex(Blocks& blocks, int32_t Block::*configIndex, const tBData& boxData) {
    for (auto& b : blocks) {
        if (b->box == nullptr) continue;
        tBoxInfo* box = boxData.boxes.at(static_cast<std::size_t>(b->box->index)).get();
        const bool base = b->config == &b->box->baseConfig;
        b->config = base ? &box->baseConfig : box->configs.at(static_cast<std::size_t>((*b).*configIndex)).get();
        b->box = box;
    }
}

// Every block and the used height up by dh; nothing when |dh| is within 1e-5 of 0.
template <class Blocks>
void RaiseBlocksBy(Blocks& blocks, double& usedHeight, double dh) {
    if (!TolGreater(std::abs(dh), 0)) return;
    usedHeight += dh;
    for (auto& b : blocks) b->MoveBy(dh, diBottomTop);
}

// Every block mirrored inside the container across the width (inWidth) or along the length; the
// used extent of that axis := the container's extent less min(0, the smallest block start before
// the mirror). Twice with the same argument gives the blocks back.
template <class Blocks>
void MirrorBlocksInside(Blocks& blocks, const TContainerInfo& container, bool inWidth, double& usedLength,
                        double& usedWidth) noexcept {
    double smallest = 0;
    for (const auto& b : blocks) smallest = std::min(smallest, inWidth ? b->left() : b->back());
    for (auto& b : blocks) container.MirrorSpaceInside(*b, inWidth ? diLeftRight : diBackFront);
    if (inWidth)
        usedWidth = container.width - smallest;
    else
        usedLength = container.length - smallest;
}

// Container indexes every box type of the blocks may go into, among the types still available;
// {0} with a single container type. A box type repeated in consecutive blocks is tested once; a box
// type without an allowed set allows none.
template <class Blocks>
TBigSet ContainersForAllBoxes(const Blocks& blocks, const TCData& containers) {
    const auto numTypes = static_cast<int32_t>(containers.containers.size());
    TBigSet set(numTypes);
    if (numTypes == 1) {
        set.Add(0);
        return set;
    }
    for (int32_t i = 0; i < numTypes; ++i) {
        if (containers.containers[static_cast<std::size_t>(i)].availableCount <= 0) continue;
        bool all = true;
        const tBoxInfo* last = nullptr;
        for (const auto& b : blocks) {
            if (b->box == last) continue;
            last = b->box;
            if (b->box == nullptr || !b->box->containerSet.has_value() || !b->box->containerSet->Contains(i)) {
                all = false;
                break;
            }
        }
        if (all) set.Add(i);
    }
    return set;
}

template <class Blocks>
int32_t TotalBoxesOf(const Blocks& blocks) noexcept {
    int32_t n = 0;
    for (const auto& b : blocks) n += b->NumBoxes();
    return n;
}

// Every block has the first block's box type (true without blocks).
template <class Blocks>
bool AllOneBoxType(const Blocks& blocks) noexcept {
    for (const auto& b : blocks)
        if (b->box != (*blocks.begin())->box) return false;
    return true;
}

// Identical copies of a loaded container to plan; 0 without blocks. Per loaded box type the
// copies its remaining units fill (1 below its per-container estimate, never below 1), at most
// the available containers, one less with several container types; one less again with several
// groups.
int32_t RepeatCountOf(bool hasBlocks, const std::vector<int32_t>& boxCounts, const TContainerInfo& container,
                      const TCData& containers, const tBData& boxData, const TXMLOptInfo& options) noexcept;

// The warnings texts: with gripper pickups "p - units per pickup" (perPickup) or "Th v | #Pck p",
// else "Thread: v"; v is the thread variant's lowest 7 bits. Cut to kMaxWarningsLength.
std::string PickupWarning(int32_t pickups, bool perPickup, int32_t units, int32_t variant);
std::string ThreadWarning(int32_t variant);
void CutWarnings(std::string& text) noexcept;

// Loaded volume over the used box (at least the pallet's base) with 15 added to the height; 0
// where that box has no volume.
double FootprintDensity(double volume, double usedLength, double usedWidth, double usedHeight,
                        const TContainerInfo& container) noexcept;

// Unit (i, j, k) of a block (0-based) as a space of its configuration's size, from the block's
// near corner (fromNearCorner) or its stored corner.
template <class Block>
void UnitSpaceOf(const Block& b, int32_t i, int32_t j, int32_t k, bool fromNearCorner, t3DSpace& u) noexcept {
    const int32_t nl = b.UnitsAlong(kAxisLength);
    const int32_t nw = b.UnitsAlong(kAxisWidth);
    const int32_t nh = b.UnitsAlong(kAxisHeight);
    u.diagonal = false;
    u.SetDims(b.config->length, b.config->width, b.config->height);
    u.crd.lcoord = (fromNearCorner ? b.back() : b.crd.lcoord) + i * b.length / nl;
    u.crd.wcoord = (fromNearCorner ? b.left() : b.crd.wcoord) + j * b.width / nw;
    u.crd.hcoord = (fromNearCorner ? b.bottom() : b.crd.hcoord) + k * b.height / nh;
}

template <class Block>
bool HasUnitSpaces(const Block& b) noexcept {
    return b.config != nullptr && b.UnitsAlong(kAxisLength) > 0 && b.UnitsAlong(kAxisWidth) > 0 &&
           b.UnitsAlong(kAxisHeight) > 0;
}

// How well a raised unit u is carried: the footprint overlap with every unit of other blocks that
// supports it (within maxHeightDiff), less half the largest single contact, over 0.75 of u's
// footprint, at most 1. A unit of no footprint is carried by nothing: 0.
template <class Blocks, class Block>
double UnitSupportShare(const Blocks& blocks, const Block& owner, const t3DSpace& u, double maxHeightDiff,
                        bool fromNearCorner, t3DSpace& v) noexcept {
    double area = 0;
    double largest = 0;
    for (const auto& c : blocks) {
        if (c.get() == &owner || !HasUnitSpaces(*c) || !c->Supports3DSpace(u, maxHeightDiff)) continue;
        for (int32_t ci = 0; ci < c->UnitsAlong(kAxisLength); ++ci)
            for (int32_t cj = 0; cj < c->UnitsAlong(kAxisWidth); ++cj)
                for (int32_t ck = 0; ck < c->UnitsAlong(kAxisHeight); ++ck) {
                    UnitSpaceOf(*c, ci, cj, ck, fromNearCorner, v);
                    if (!v.Supports3DSpace(u, maxHeightDiff)) continue;
                    const double a = FootprintOverlapArea(u, v);
                    if (TolGreater(a, largest)) largest = a;
                    area += a;
                }
    }
    const double fp = u.FootPrint();
    return fp > 0 ? std::min(1.0, (area - 0.5 * largest) / fp / 0.75) : 0.0;
}

// (1 + the support shares of every unit of every block off the floor) / (1 + those units).
template <class Blocks>
double StabilityIndexOf(const Blocks& blocks, double maxHeightDiff, bool fromNearCorner) noexcept {
    double sum = 1.0;
    int64_t count = 1;
    t3DSpace u;
    t3DSpace v;
    for (const auto& b : blocks) {
        if (!TolGreater(std::abs(b->bottom()), 0) || !HasUnitSpaces(*b)) continue;
        for (int32_t i = 0; i < b->UnitsAlong(kAxisLength); ++i)
            for (int32_t j = 0; j < b->UnitsAlong(kAxisWidth); ++j)
                for (int32_t k = 0; k < b->UnitsAlong(kAxisHeight); ++k) {
                    ++count;
                    UnitSpaceOf(*b, i, j, k, fromNearCorner, u);
                    sum += UnitSupportShare(blocks, *b, u, maxHeightDiff, fromNearCorner, v);
                }
    }
    return sum / static_cast<double>(count);
}

}  // namespace trv
