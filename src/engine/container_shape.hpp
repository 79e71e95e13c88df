// The container's own shape (profiles and lost spaces) as both engines keep it after a placement:
// whole-load moves that keep every block clear of it, the count of blocks a step would leave in it,
// and the spots it opens to the construction.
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

// The corners a floor profile opens in `space`: where the profile starts and wherever it changes, at
// the floor's height from there on. f(corner) for each, in the order of the points.
template <class F>
void ForEachFloorCorner(const TContainerInfo& C, const T3DBaseSpace& space, F f) {
    if (!C.floorVaries) return;
    const auto at = [&](double q) {
        const double h = C.ProfileAlong(false, q, false);
        f(C.frontView ? T3DCoord{space.back(), q, h} : T3DCoord{q, space.left(), h});
    };
    at(C.frontView ? space.left() : space.back());
    for (const auto& p : C.floorPoints) at(C.frontView ? p.crd.wcoord : p.crd.lcoord);
}

}  // namespace trv
