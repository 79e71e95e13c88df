// The one box type a layer of a layered load takes, as both engines draw it: among the box types
// whose units left cover the floor, those the stacking rules put first. A bottom-only type stands
// nowhere but on the floor and a top-only one carries nothing, so drawn as any other type they left
// units off: a raised first layer left the bottom-only units no place, a top-only layer under the
// roof's room for more left the other units none.
#pragma once

#include <cstdint>

#include "foundation/geometry_basics.hpp"
#include "packing/box_info.hpp"

namespace trv {

// 0: not a candidate. On the floor a bottom-only type comes first; above it none is one. A top-only
// type comes first in the last layer the height leaves (nothing of the smallest height left fits on
// a layer of it) and last anywhere else.
inline int32_t LayerBoxRank(const tBoxInfo& b, int32_t remaining, double floorArea, bool onFloor, double spaceHeight,
                            double smallestHeight) noexcept {
    if (remaining < 1 || !TolGreaterEqual(b.length * b.width * remaining, floorArea)) return 0;
    if (b.bottomOnly) return onFloor ? 4 : 0;
    if (b.topOnly) return TolLess(spaceHeight, b.height + smallestHeight) ? 3 : 1;
    return 2;
}

// The box type a layer takes: one of those of the highest rank, the draw(n) giving which of the n
// (0 .. n - 1, each engine draws its own way); null when no type is a candidate.
template <class TBoxes, class TRank, class TDraw>
tBoxInfo* DrawLayerBox(const TBoxes& boxes, TRank rank, TDraw draw) {
    int32_t best = 0;
    int32_t n = 0;
    for (const auto& b : boxes) {
        const int32_t k = rank(*b);
        if (k > best) {
            best = k;
            n = 0;
        }
        if (k == best && k > 0) ++n;
    }
    if (n == 0) return nullptr;
    const int32_t pick = draw(n);
    int32_t j = 0;
    for (const auto& b : boxes)
        if (rank(*b) == best && j++ == pick) return b.get();
    return nullptr;
}

}  // namespace trv
