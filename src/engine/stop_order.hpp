// Stops in a container loaded through its door: the lowest stop goes in first, deepest, and the
// stops come out the other way round. A unit of an earlier stop must therefore never stand in the
// lane ahead of a unit of a later one (nearer the door, overlapping it across the width and in
// height): it would block that unit's way out. Both engines judge a place by it, whatever is still
// left to load.
#pragma once

#include <cstdint>

#include "foundation/geometry_basics.hpp"
#include "packing/container_info.hpp"

namespace trv {

// A container whose units leave through the door: not a pallet, and not loaded from above by the
// job's own setting (the searches switch that flag on for a compaction; the saved value is the job's).
inline bool LoadedThroughDoor(const TContainerInfo& K) noexcept { return !K.isPallet && !K.savedLoadBottomToTop; }

// Some block of a stop earlier than `sequence` (by more than the look-ahead) stands in the lane ahead
// of the place [back..front] x [left..right] x [bottom..top]: its back at or beyond the place's
// front. `skip` leaves blocks out (another zone's).
template <class TBlocks, class TSkip>
bool EarlierStopAhead(const TBlocks& blocks, int32_t sequence, int32_t lookahead, double front, double left,
                      double right, double bottom, double top, TSkip skip) noexcept {
    for (const auto& bp : blocks) {
        const auto& b = *bp;
        if (b.box == nullptr || b.box->sequence + lookahead >= sequence || skip(b)) continue;
        if (TolGreaterEqual(b.back(), front) && TolGreater(right, b.left()) && TolGreater(b.right(), left) &&
            TolGreater(top, b.bottom()) && TolGreater(b.top(), bottom))
            return true;
    }
    return false;
}

}  // namespace trv
