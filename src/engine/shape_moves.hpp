// Whole-load moves that keep the container's own shape: a finished load is moved along the length
// or across for its axles, centre of gravity or centring, and every block must stay under the
// ceiling, on the floor profile and out of the lost spaces where it lands.
#pragma once

#include <cstdint>

#include "foundation/base_object.hpp"
#include "foundation/engine_geometry.hpp"
#include "packing/container_info.hpp"

namespace trv {

struct TEveryBlock {
    template <class B>
    bool operator()(const B&) const noexcept {
        return true;
    }
};

// Every block of `blocks` (pointers to spaces) that `moved` selects, moved by d along axis, keeps
// clear of the shape.
template <class Blocks, class Moved = TEveryBlock>
bool MoveKeepsShape(const TContainerInfo& C, const Blocks& blocks, double d, TDirection axis,
                    Moved moved = {}) noexcept {
    if (!C.HasShape()) return true;
    for (const auto& b : blocks) {
        if (!moved(*b)) continue;
        T3DCoord at{b->back(), b->left(), b->bottom()};
        (axis == diBackFront ? at.lcoord : axis == diLeftRight ? at.wcoord : at.hcoord) += d;
        if (!C.ShapeAdmits(t3DSpace(b->length, b->width, b->height, at))) return false;
    }
    return true;
}

// Blocks of `blocks` that lie in the container's shape: a step that moves blocks keeps what it did
// only when it leaves no more of them than before.
template <class Blocks>
int32_t BlocksInShape(const TContainerInfo& C, const Blocks& blocks) noexcept {
    if (!C.HasShape()) return 0;
    int32_t n = 0;
    for (const auto& b : blocks)
        if (!C.ShapeAdmits(t3DSpace(b->length, b->width, b->height, T3DCoord{b->back(), b->left(), b->bottom()}))) ++n;
    return n;
}

}  // namespace trv
