// Stops: the lowest stop is loaded first and unloaded last. A unit of an earlier stop must therefore
// never stand above a unit of a later one (over its footprint), nor, in a container unloaded through
// its door, in the lane ahead of it (nearer the door, overlapping it across the width and in
// height): either way it would block that unit's way out. Both engines judge every place by it,
// whatever is still left to load, and undo the block moves after the search that break it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/geometry_basics.hpp"
#include "packing/container_info.hpp"

namespace trv {

// A container whose units leave through the door: not a pallet, and not loaded from above by the
// job's own setting (the searches switch that flag on for a compaction; the saved value is the job's).
inline bool LoadedThroughDoor(const TContainerInfo& K) noexcept { return !K.isPallet && !K.savedLoadBottomToTop; }

// Where the door lies in the frame the blocks are placed in: at the frame's far end along its
// length, the side a zone built from its start corner is loaded and unloaded from (a zone's quarter
// turns and width mirror turn the door with it). The normalisation's length mirror is no loading
// direction: a truck mirrored so because its floor or ceiling varies still unloads through the door
// at the far end of the job's length, the near end of the frame.
struct tStopDoor {
    bool through = false;   // units leave through the door (else lifted off from above)
    bool reversed = false;  // the door lies at the frame's near end
};

inline tStopDoor StopDoorOf(const TContainerInfo& K) noexcept { return {LoadedThroughDoor(K), K.mirroredInLength}; }

// A box [back..front] x [left..right] x [bottom..top].
struct tStopPlace {
    double back = 0, front = 0, left = 0, right = 0, bottom = 0, top = 0;
};

template <class TBlock>
tStopPlace StopPlaceOf(const TBlock& b) noexcept {
    return {b.back(), b.front(), b.left(), b.right(), b.bottom(), b.top()};
}

// The unit at `early` (an earlier stop) blocks the way out of the unit at `late`: above it, or
// nearer the door in its lane (overlapping it across the width and in height).
inline bool BlocksWayOut(const tStopPlace& early, const tStopPlace& late, const tStopDoor& door) noexcept {
    if (!TolGreater(std::min(early.right, late.right), std::max(early.left, late.left))) return false;
    if (TolGreater(std::min(early.front, late.front), std::max(early.back, late.back)) &&
        TolGreaterEqual(early.bottom, late.top))
        return true;
    const bool nearer = door.reversed ? TolGreaterEqual(late.back, early.front) : TolGreaterEqual(early.back, late.front);
    return door.through && nearer && TolGreater(std::min(early.top, late.top), std::max(early.bottom, late.bottom));
}

// Zones the job gives are places of their own: a stop's units stand where their zone is, so the
// order is held within each such zone. The zones a search makes (one per stop along a truck, layer
// bands on a pallet) share one load space, and the order holds across them.
inline bool StopZonesApart(const TContainerInfo& K, int32_t zoneA, int32_t zoneB) noexcept {
    if (zoneA == zoneB || !K.HasGivenZones()) return false;
    const auto given = [&K](int32_t z) {
        return z >= 0 && static_cast<std::size_t>(z) < K.zones.size() && !K.zones[static_cast<std::size_t>(z)].generated;
    };
    return given(zoneA) && given(zoneB);
}

// A unit of stop `sequence` at `place` would stand out of order with some block of another stop
// (beyond the look-ahead): an earlier one above it or ahead of it, a later one (a fixed box) below
// it or behind it. `skip` leaves blocks out (another zone's).
template <class TBlocks, class TSkip>
bool StopOrderBrokenAt(const TBlocks& blocks, int32_t sequence, int32_t lookahead, const tStopPlace& place,
                       const tStopDoor& door, TSkip skip) noexcept {
    for (const auto& bp : blocks) {
        const auto& b = *bp;
        if (b.box == nullptr || skip(b)) continue;
        const int32_t s = b.box->sequence;
        if (s + lookahead < sequence) {
            if (BlocksWayOut(StopPlaceOf(b), place, door)) return true;
        } else if (sequence + lookahead < s) {
            if (BlocksWayOut(place, StopPlaceOf(b), door)) return true;
        }
    }
    return false;
}

// No pair of blocks stands out of order: the rule a plan is judged by.
template <class TBlocks>
bool StopOrderKept(const TBlocks& blocks, int32_t lookahead, const tStopDoor& door) noexcept {
    for (const auto& ap : blocks) {
        const auto& a = *ap;
        if (a.box == nullptr) continue;
        for (const auto& bp : blocks) {
            const auto& b = *bp;
            if (b.box == nullptr || a.box->sequence + lookahead >= b.box->sequence) continue;
            if (BlocksWayOut(StopPlaceOf(a), StopPlaceOf(b), door)) return false;
        }
    }
    return true;
}

}  // namespace trv
