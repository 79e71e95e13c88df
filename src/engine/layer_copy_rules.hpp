// Layer copies: the rule both engines apply alike to the room kept free above copied layers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "foundation/geometry_basics.hpp"

namespace trv {

// The room kept free above the copies of a layer (top of the layer `top`, height `layerHeight`,
// `boxesPerCopy` boxes a copy) below `limit`: `reserve` (the tallest configuration still to come),
// or 0 when the copies that reach `limit` take every box in `boxesLeft` (per box type, what the
// load still has to place): nothing would stand in that room, and kept, it left the last layers
// of a pallet that the layers fill exactly unloaded.
inline double LayerCopyReserve(double reserve, double top, double layerHeight, double limit, int64_t boxesPerCopy,
                               std::span<const int32_t> boxesLeft) noexcept {
    if (!(reserve > 0) || boxesPerCopy < 1 || !(layerHeight > 0)) return reserve;
    int64_t left = 0;
    for (const int32_t n : boxesLeft) left += std::max(n, 0);
    int64_t copies = 0;
    while (copies * boxesPerCopy < left &&
           TolLessEqual(top + static_cast<double>(copies + 1) * layerHeight, limit))
        ++copies;
    return copies * boxesPerCopy >= left ? 0.0 : reserve;
}

}  // namespace trv
