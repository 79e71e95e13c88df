// Placement rules both engines apply alike when they book a package as blocks.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/geometry_basics.hpp"
#include "foundation/spatial_relations.hpp"
#include "packing/config_info.hpp"
#include "packing/container_info.hpp"

namespace trv {

// A raised bottom-only unit stands only on units of its own stack: every block whose top carries
// it (within the step supports may differ by) has that stack id. The spot names one unit below,
// at its corner; a package reaching over two products' units (a pair placed side by side) would
// otherwise stand on the other product as well.
template <class TBlocks>
bool OnOwnStackOnly(const TBlocks& blocks, const T3DBaseSpace& block, int32_t stackId, double step) noexcept {
    for (const auto& b : blocks) {
        if (!block.OverlapsLengthWidth(*b) || TolGreater(b->top(), block.bottom()) ||
            TolGreater(block.bottom() - step, b->top()))
            continue;
        if (b->config == nullptr || b->config->stackId != stackId) return false;
    }
    return true;
}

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

// Whether a block of stack id `id` holding `units` units high may go down to `bottom` (where the
// block it swaps with stands): every unit of its stack directly below that place has room for it.
template <class Blocks, class Room>
bool StackRoomForDrop(const Blocks& blocks, const T3DBaseSpace& upper, int32_t id, int32_t units, double bottom,
                      bool atFloor, const TContainerInfo& container, Room room) noexcept {
    const t3DSpace down(upper.length, upper.width, upper.height, T3DCoord{upper.back(), upper.left(), bottom});
    return StackRoomBelow(blocks, down, id, atFloor, container, room) >= units;
}

// Whether the stack matrix still holds once `lower` and `upper`, standing on it, trade heights:
// upper then stands on what carried lower, and what stood on upper stands on lower. The pair's own
// order is the caller's test; canStack(top, bottom) reads the matrix.
template <class Blocks, class Block, class CanStack>
bool StackRulesHoldAfterSwap(const Blocks& blocks, const Block& lower, const Block& upper,
                             const TContainerInfo& container, CanStack canStack) noexcept {
    for (const auto& c : blocks) {
        const Block& x = *c;
        if (&x == &lower || &x == &upper || x.config == nullptr) continue;
        if (x.DirectlyBelow(lower, container.MaxHeightDiffAt(false, lower.bottom())) && !canStack(upper, x))
            return false;
        if (x.DirectlyAbove(upper, container.MaxHeightDiffAt(false, x.bottom())) && !canStack(x, lower)) return false;
    }
    return true;
}

// The units that may still stand on a block where it stands now: its own limit and the room of the
// units of its stack below it.
template <class Blocks, class Block, class Room>
int32_t StackRoomOn(const Blocks& blocks, const Block& block, int32_t maxStack, int32_t units, bool atFloor,
                    const TContainerInfo& container, Room room) noexcept {
    return std::min(maxStack, StackRoomBelow(blocks, block, block.stackid, atFloor, container, room)) - units;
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
