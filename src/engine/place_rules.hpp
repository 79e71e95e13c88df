// Placement rules both engines apply alike when they book a package as blocks.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/geometry_basics.hpp"
#include "packing/config_info.hpp"
#include "packing/container_info.hpp"

namespace trv {

// The smallest stacking room (room(b)) of the placed blocks of stack id `id` that lie directly
// below `block` within the container's height tolerance between them; kUnlimitedCount on the floor
// or without such a block.
template <class Blocks, class Block, class Room>
int32_t StackRoomBelow(const Blocks& blocks, const Block& block, int32_t id, bool atFloor,
                       const TContainerInfo& container, Room room) noexcept {
    if (atFloor) return kUnlimitedCount;
    int32_t limit = kUnlimitedCount;
    for (const auto& b : blocks) {
        if (b->stackid == id && b->DirectlyBelow(block, container.MaxHeightDiffBetween(*b, block)))
            limit = std::min(limit, room(*b));
    }
    return limit;
}

// How far a single unit whose far side lies at `front` moves out toward the pallet edge (or the
// container's end when the pallet edge lies behind it) when no box as small as `smallest` could
// use the gap before the end; at most `gap`, 0 for no move.
inline double EdgeTakeUpGap(bool single, double smallest, double end, double palletEnd, double gap,
                            double front) noexcept {
    if (!single || !TolGreater(smallest, end - front)) return 0.0;
    double g = std::min(palletEnd - front, gap);
    if (TolLess(g, 0)) g = std::min(gap, end - front);
    return TolGreater(g, 0) ? g : 0.0;
}

}  // namespace trv
