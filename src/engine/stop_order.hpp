// Stops in a container loaded through its door: the lowest stop goes in first, deepest, and the
// stops come out the other way round. A unit of an earlier stop must therefore never stand in the
// lane ahead of a unit of a later one (nearer the door, overlapping it across the width and in
// height): it would block that unit's way out. Both engines judge a place by it, whatever is still
// left to load.
#pragma once

#include <algorithm>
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

// No unit of an earlier stop stands above a unit of a later one (overlapping it in the top view),
// nor, through a door, in the lane ahead of it: the rule a plan is judged by. Steps that move
// finished blocks (the towers step) are undone when they break it. Stops within the look-ahead mix.
template <class TBlocks>
bool StopOrderKept(const TBlocks& blocks, int32_t lookahead, bool throughDoor) noexcept {
    for (const auto& ap : blocks) {
        const auto& a = *ap;
        if (a.box == nullptr) continue;
        for (const auto& bp : blocks) {
            const auto& b = *bp;
            if (b.box == nullptr || a.box->sequence + lookahead >= b.box->sequence) continue;
            if (!TolGreater(std::min(a.right(), b.right()), std::max(a.left(), b.left()))) continue;
            const bool along = TolGreater(std::min(a.front(), b.front()), std::max(a.back(), b.back()));
            if (along && TolGreaterEqual(a.bottom(), b.top())) return false;
            if (throughDoor && TolGreaterEqual(a.back(), b.front()) &&
                TolGreater(std::min(a.top(), b.top()), std::max(a.bottom(), b.bottom())))
                return false;
        }
    }
    return true;
}

}  // namespace trv
