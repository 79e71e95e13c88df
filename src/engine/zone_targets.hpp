// Box-target tests and zone measures that both engines' zone loads share, on the figures both
// loads carry (the per-box target and still-to-place arrays, the box data, the block list): the
// bound of the keep-together box draw, the completeness of set groups, the group the last block
// leaves split, the layer-area test, the content test and the used extents of a load and its zone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "foundation/engine_geometry.hpp"

namespace trv {

class TContainerInfo;
class tBData;
class tBoxInfo;
class tGroupInfo;
class tSpaceData;

// Box-index draws of the keep-together target choice before it takes the first open box type.
inline constexpr int64_t kOpenBoxDrawLimit = 100LL * 10001;

// Draws box indexes with draw() until open(index) holds. The walk of the random table need not
// reach an open box type soon: past kOpenBoxDrawLimit draws the first open one is taken, and
// log is called with the reason once per load (logged is the load's flag). -1: none is open.
template <class Draw, class Open, class Log>
int32_t DrawOpenBox(int32_t count, Draw draw, Open open, bool& logged, Log log) {
    for (int64_t draws = 0;; ++draws) {
        if (draws >= kOpenBoxDrawLimit) {
            if (!logged) {
                log("SelectBoxesForVolume: no open box type drawn in " + std::to_string(draws) +
                    " draws, the first open one is taken");
                logged = true;
            }
            for (int32_t i = 0; i < count; ++i)
                if (open(i)) return i;
            return -1;
        }
        const int32_t k = draw();
        if (k >= 0 && k < count && open(k)) return k;
    }
}

// The index of the heaviest box type a load holds (targets - still to place) where the weight left
// takes no further unit of it and a lighter unit is still to place; -1 otherwise. loaded: its units
// in the load. A build that holds this line to fewer units lets the weight carry more of the
// lighter goods (4 + 2 cartons of 20 and 10 kg fill 100 kg, where 2 + 5 carry 7 in 90).
int32_t HeavyLineToHold(const tBData& boxData, std::span<const int32_t> targets, std::span<const int32_t> remaining,
                        double weightRoom, int32_t& loaded) noexcept;

// False when a box type of a group treated as a set still has units to place.
bool FlaggedGroupsComplete(const tBData& boxData, std::span<const int32_t> remaining) noexcept;

// The real group of the last block's box when the load holds part of it (0 < targets - still to
// place < targets, summed over its box types), unless it is also the first block's group under
// group-splitting rule 3; nullptr otherwise.
tGroupInfo* SplitLastGroup(const tBData& boxData, const tBoxInfo* firstBox, const tBoxInfo* lastBox,
                           std::span<const int32_t> targets, std::span<const int32_t> remaining,
                           uint8_t groupSplittingRule) noexcept;

// The load holds part of group g: 0 < targets - still to place < targets, summed over its box
// types. Where groups are never split a load keeps no such group, not only the last block's.
bool GroupHeldInPart(const tBData& boxData, const tGroupInfo* g, std::span<const int32_t> targets,
                     std::span<const int32_t> remaining) noexcept;

// The group still has goods for the load space: a box type of it with units left, of `sequence`
// unless anySequence, that the space takes by its matching codes (whatever its codes with
// anyMatching). Goods that only another zone takes do not hold the group open in this one.
bool GroupHasGoodsForSpace(const tBData& boxData, const tGroupInfo* group, std::span<const int32_t> remaining,
                           const tSpaceData& space, int32_t sequence, bool anySequence,
                           bool anyMatching) noexcept;

// Every box type with a target that carries the layer flag finds enough footprint (x target)
// among the box types of like height (the container's allowed height difference) to cover the
// load floor area x "minutilforlayers" / 100.
bool LayerAreaAvailable(const TContainerInfo& container, const tBData& boxData,
                        std::span<const int32_t> targets) noexcept;

// The load holds something worth keeping: all in; nothing when no units and no fixed boxes; else
// a used height clearly below 0.7 of the unreduced height, or any fill of the used height.
bool HasContent(bool allIn, int32_t units, bool hasFixedBoxes, double usedHeight, double unreducedHeight,
                double fillOfUsedHeight) noexcept;

struct tUsedExtents {
    double length = 0;
    double width = 0;
    double height = 0;
};

// all: the largest front, right and top over the blocks (from 0); zone: the same over the blocks
// for which inZone(block) holds, less the space's back, left and bottom.
template <class Blocks, class InZone>
void ComputeUsedExtents(const Blocks& blocks, InZone inZone, const T3DBaseSpace& space, tUsedExtents& all,
                        tUsedExtents& zone) noexcept {
    all = tUsedExtents{};
    tUsedExtents z;
    for (const auto& b : blocks) {
        all.length = std::max(all.length, b->front());
        all.width = std::max(all.width, b->right());
        all.height = std::max(all.height, b->top());
        if (!inZone(*b)) continue;
        z.length = std::max(z.length, b->front());
        z.width = std::max(z.width, b->right());
        z.height = std::max(z.height, b->top());
    }
    zone.length = z.length - space.back();
    zone.width = z.width - space.left();
    zone.height = z.height - space.bottom();
}

}  // namespace trv
