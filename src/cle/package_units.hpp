// The units of a package as the construction's candidate tests see them: where a unit stands when
// the package's corner is at a given point, and which units stand at the package's bottom.
#pragma once

#include <cstdint>

#include "foundation/geometry_basics.hpp"
#include "packing/config_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

// One unit of a package placed at a corner: its back-left-bottom and front-right-top corners.
struct tPlacedUnit {
    T3DCoord lo;
    T3DCoord hi;
    const tConfigInfo* config = nullptr;
    tBoxinpack slot;
};

// Unit i of the package with the package's corner at corner; false for a unit without
// configuration, which has no extent to test.
inline bool PlaceUnit(const tPackageInfo& package, const T3DCoord& corner, int32_t i, tPlacedUnit& u) noexcept {
    u.slot = package.Slot(i);
    u.config = u.slot.config;
    if (u.config == nullptr) return false;
    package.BoxCoord(u.lo, corner, i);
    u.hi = T3DCoord{u.lo.lcoord + u.config->length, u.lo.wcoord + u.config->width, u.lo.hcoord + u.config->height};
    return true;
}

// The same for a unit at the package's bottom only.
inline bool PlaceBottomUnit(const tPackageInfo& package, const T3DCoord& corner, int32_t i, tPlacedUnit& u) noexcept {
    return PlaceUnit(package, corner, i, u) && u.slot.atBottom;
}

}  // namespace trv::cle
