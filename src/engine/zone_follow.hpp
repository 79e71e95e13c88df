// How one load zone continues the zone before it: both engines move the start of a zone's load
// space up to the blocks already loaded only when the zone lies right behind (along the length) or
// right beside (across the width) the previous one, with the same height and cross-section.
#pragma once

#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv {

enum class tZoneFollow { None, AlongLength, AcrossWidth };

// Z after P: along the length when Z starts at P's back or front with P's left and width; across
// the width when Z starts at P's left or right with P's back and length; none when their heights
// differ or neither holds (all within 1e-5).
inline tZoneFollow ZoneFollows(const T3DBaseSpace& P, const T3DBaseSpace& Z) noexcept {
    if (!TolEqual(P.height, Z.height)) return tZoneFollow::None;
    if ((TolEqual(Z.back(), P.back()) || TolEqual(Z.back(), P.front())) && TolEqual(P.left(), Z.left()) &&
        TolEqual(P.width, Z.width))
        return tZoneFollow::AlongLength;
    if ((TolEqual(Z.left(), P.left()) || TolEqual(Z.left(), P.right())) && TolEqual(P.back(), Z.back()) &&
        TolEqual(P.length, Z.length))
        return tZoneFollow::AcrossWidth;
    return tZoneFollow::None;
}

}  // namespace trv
