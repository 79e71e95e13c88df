// Removals both engines' zone loads make after a build, on either engine's block list. The engines
// take a block out their own way (the totals and counts go back with it), so the caller hands its
// removal over as remove(list index); each answers whether a block went, and the caller rebuilds
// its footprint pieces then.
#pragma once

#include <cstdint>

#include "foundation/base_object.hpp"
#include "foundation/spatial_relations.hpp"

namespace trv {

// Walks the blocks from the last to the first and removes each for which take(block) holds.
template <class Blocks, class Take, class Remove>
bool RemoveBlocksWhere(Blocks& blocks, Take take, Remove remove) {
    bool removed = false;
    for (int32_t i = blocks.Count() - 1; i >= 0; --i) {
        if (!take(*blocks[i])) continue;
        remove(i);
        removed = true;
    }
    return removed;
}

// The blocks after list index mark (-1: all of them), from the last down.
template <class Blocks, class Remove>
bool RemoveBlocksAfterIndex(Blocks& blocks, int32_t mark, Remove remove) {
    bool removed = false;
    for (int32_t i = blocks.Count() - 1; i > mark && i >= 0; --i) {
        remove(i);
        removed = true;
    }
    return removed;
}

// Every block of the zone (inZone) when the zone holds fewer units than its minimum.
template <class Blocks, class InZone, class Remove>
bool ClearZoneBelowMinimum(Blocks& blocks, int32_t zoneUnits, int32_t minUnits, InZone inZone, Remove remove) {
    if (zoneUnits >= minUnits) return false;
    return RemoveBlocksWhere(blocks, inZone, remove);
}

// Some block other than space itself lies directly above it (a gap of at most maxHeightDiff).
template <class Blocks>
bool AnyBlockDirectlyAbove(const Blocks& blocks, const T3DBaseSpace& space, double maxHeightDiff) noexcept {
    for (const auto& o : blocks)
        if (static_cast<const T3DBaseSpace*>(o.get()) != &space && o->DirectlyAbove(space, maxHeightDiff)) return true;
    return false;
}

}  // namespace trv
