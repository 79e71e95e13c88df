// How far a whole load may still move forward along the length. Both engines move a finished load
// forward to bring its first axle down to its limit, and let a placement count on that move; the
// move keeps every block inside the container and, where the job gave zones, inside its own zone.
// Where it cannot move far enough, a unit may stand further ahead instead (FarEndBack).
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/geometry_basics.hpp"
#include "packing/container_info.hpp"

namespace trv {

// The far end along the length that a block of zone z may reach: its zone's front when the job gave
// the zones, `end` (the container's) otherwise.
inline double ZoneLengthLimit(const TContainerInfo& K, int32_t z, double end) noexcept {
    if (!K.HasGivenZones() || z < 0 || static_cast<std::size_t>(z) >= K.zones.size()) return end;
    const tZoneInfo& zone = K.zones[static_cast<std::size_t>(z)];
    return zone.generated ? end : std::min(end, zone.front());
}

// The smallest room ahead of the blocks, each within its limit; zoneOf gives a block's zone.
template <class TBlocks, class TZoneOf>
double RoomAheadAlongLength(const TBlocks& blocks, const TContainerInfo& K, double end, TZoneOf zoneOf) noexcept {
    double room = end;
    for (const auto& b : blocks) room = std::min(room, ZoneLengthLimit(K, zoneOf(*b), end) - b->front());
    return room;
}

// Where a unit refused for the axles is tried once more: at the far end of the free room ahead of
// it, nearer the rear axle. The room ends `keptRoom` before `end` (the room the rest of the load
// keeps for its move), or at the back of the first block ahead that shares the unit's lane and
// height, against which it closes up. Below the unit's own back when there is no such room.
template <class TBlocks, class TUnit>
double FarEndBack(const TBlocks& blocks, const TUnit& unit, double end, double keptRoom) noexcept {
    double limit = end - std::max(0.0, keptRoom);
    for (const auto& b : blocks) {
        if (TolLess(b->back(), unit.front())) continue;
        if (!TolGreater(std::min(b->right(), unit.right()), std::max(b->left(), unit.left()))) continue;
        if (!TolGreater(std::min(b->top(), unit.top()), std::max(b->bottom(), unit.bottom()))) continue;
        limit = std::min(limit, b->back());
    }
    return limit - unit.length;
}

// The same across the frame, where a zone's quarter turn lays the container's own length: the far
// end of the free room to the unit's right, at `end` or closed up against the first block there
// that shares its stretch of the frame's length and its height. Below the unit's own left when
// there is no such room.
template <class TBlocks, class TUnit>
double FarEndLeft(const TBlocks& blocks, const TUnit& unit, double end) noexcept {
    double limit = end;
    for (const auto& b : blocks) {
        if (TolLess(b->left(), unit.right())) continue;
        if (!TolGreater(std::min(b->front(), unit.front()), std::max(b->back(), unit.back()))) continue;
        if (!TolGreater(std::min(b->top(), unit.top()), std::max(b->bottom(), unit.bottom()))) continue;
        limit = std::min(limit, b->left());
    }
    return limit - unit.width;
}

}  // namespace trv
