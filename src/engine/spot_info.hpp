// A placement spot: a corner (back, left, bottom) where the builder may put a package's own
// back-left-bottom corner, with the free extent in front of it, to its right and above it. Owned
// by one of the construction state's two spot lists; refers to configurations without owning them.
#pragma once

#include <cstdint>

#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"
#include "packing/config_info.hpp"

namespace trv {

class tSpotInfo : public t3DSpace {
public:
    // Create: the corner and the free extent; the own fields cleared.
    tSpotInfo(const T3DCoord& aCrd, double aLength, double aWidth, double aHeight)
        : t3DSpace(aLength, aWidth, aHeight, aCrd) {}
    // Back to what Create makes, so that a freed spot can serve again.
    void Renew(const T3DCoord& aCrd, double aLength, double aWidth, double aHeight) noexcept {
        *this = tSpotInfo(aCrd, aLength, aWidth, aHeight);
    }

    const tConfigInfo* sourceConfig = nullptr;  // the placed package whose corner or top made it; nullptr: load space, lost space or zone
    const tConfigInfo* baseConfig = nullptr;    // sourceConfig when the spot stands on it, else nullptr
    const tConfigInfo* sideConfig = nullptr;    // nearest placed block on the left; nullptr: none
    const tConfigInfo* backConfig = nullptr;    // nearest placed block behind; nullptr: none
    uint8_t kind = 0;                           // 1: made from a box whose top is not Full; 0 otherwise
    int32_t batch = 0;                          // the load's batch when made; -1: any
};

}  // namespace trv
