// The container's own shape (profiles and lost spaces) as both engines keep it after a placement:
// whole-load moves that keep every block clear of it, the count of blocks a step would leave in it,
// and the spots it opens to the construction.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/axle_loads.hpp"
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

// The container itself carries the point (l, w) of a bottom at height h: its floor (profile) or the
// top of a lost space that may be stood on lies within the allowed step below it.
inline bool ContainerCarries(const TContainerInfo& C, double l, double w, double h) noexcept {
    const double low = h - C.MaxHeightDiffAt(false, h);
    if (TolGreaterEqual(C.FloorHeightAt(l, w), low)) return true;
    for (const tLostSpaceInfo& s : C.lostSpaces)
        if (!s.noStacking && TolGreaterEqual(s.top(), low) && TolLessEqual(s.top(), h) && TolLessEqual(s.back(), l) &&
            TolLessEqual(l, s.front()) && TolLessEqual(s.left(), w) && TolLessEqual(w, s.right()))
            return true;
    return false;
}

// Every block of `blocks` (pointers to spaces) that `moved` selects, moved by d along axis, keeps
// clear of the shape, and what the container itself carried of it (a raised floor, a step's top)
// it still carries there: blocks carried by blocks move with them.
template <class Blocks, class Moved = TEveryBlock>
bool MoveKeepsShape(const TContainerInfo& C, const Blocks& blocks, double d, TDirection axis,
                    Moved moved = {}) noexcept {
    if (!C.HasShape()) return true;
    constexpr double kIn = 1e-3;  // probe points just inside the bottom's edges
    const double dl = axis == diBackFront ? d : 0;
    const double dw = axis == diLeftRight ? d : 0;
    for (const auto& b : blocks) {
        if (!moved(*b)) continue;
        T3DCoord at{b->back(), b->left(), b->bottom()};
        (axis == diBackFront ? at.lcoord : axis == diLeftRight ? at.wcoord : at.hcoord) += d;
        if (!C.ShapeAdmits(t3DSpace(b->length, b->width, b->height, at))) return false;
        if (axis == diBottomTop) continue;
        for (const double fl : {0.0, 0.5, 1.0})
            for (const double fw : {0.0, 0.5, 1.0}) {
                const double l = b->back() + std::clamp(fl * b->length, kIn, std::max(kIn, b->length - kIn));
                const double w = b->left() + std::clamp(fw * b->width, kIn, std::max(kIn, b->width - kIn));
                if (ContainerCarries(C, l, w, b->bottom()) && !ContainerCarries(C, l + dl, w + dw, b->bottom()))
                    return false;
            }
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

// What a load keeps of the container's own rules: how many of its blocks lie in the shape, and
// whether one forward shift brings its weight W at centre c within the axle groups and, with
// margins, the centre-of-gravity margins along the length, every block moved so keeping the shape
// and staying within `end`.
struct TShapeState {
    int32_t inShape = 0;
    bool weightOk = true;
};

template <class Blocks>
TShapeState ShapeStateOf(const TContainerInfo& C, const Blocks& blocks, double W, double c, bool margins, double end) {
    TShapeState state;
    state.inShape = BlocksInShape(C, blocks);
    tAxleLever lever;
    if (!C.hasAxleLimits || !AxleLeverOf(C.axleLimits, lever)) return state;
    const TXMLSettings& S = C.settings;
    const tLengthMargins m{margins && C.cogLengthLimited, S.lengthcogbackmargin, S.lengthcogfrontmargin, end};
    const tLengthShift shift = LengthShiftFor(&lever, m, W, c);
    state.weightOk = shift.ok;
    if (!state.weightOk || !TolGreater(shift.least, 0)) return state;
    for (const auto& b : blocks)
        if (TolGreater(b->front() + shift.least, end)) state.weightOk = false;
    state.weightOk = state.weightOk && MoveKeepsShape(C, blocks, shift.least, diBackFront);
    return state;
}

// Runs step(load), a tidy step that moves or adds blocks, and keeps what it did only when the load
// holds no more blocks in the container's shape than before and, where its weight could be brought
// within the axles and margins before, still can (state(load) tells both); otherwise the load as it
// was comes back from scratch. TLoad is either engine's zone load (CopyTo(dest, withSpace)).
template <class TLoad, class FStep, class FState>
bool KeepingShape(TLoad& load, TLoad& scratch, FStep&& step, FState&& state) {
    const TContainerInfo* C = load.container;
    if (C == nullptr || (!C->HasShape() && !C->hasAxleLimits)) {
        step(load);
        return true;
    }
    load.CopyTo(scratch, true);
    const TShapeState before = state(load);
    step(load);
    const TShapeState after = state(load);
    if (after.inShape <= before.inShape && (after.weightOk || !before.weightOk)) return true;
    scratch.CopyTo(load, true);
    return false;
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
