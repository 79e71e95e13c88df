// The container's own shape (profiles and lost spaces) as both engines keep it after a placement:
// whole-load moves that keep every block clear of it, the count of blocks a step would leave in it,
// and the spots it opens to the construction.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/axle_loads.hpp"
#include "engine/unit_rest.hpp"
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
// clear of the shape; and a move of the whole load (every block) leaves no more units short of
// their rest than before, what the container carried (a raised floor, a step's top) counted where
// the load now stands.
template <class Blocks, class Moved = TEveryBlock>
bool MoveKeepsShape(const TContainerInfo& C, const Blocks& blocks, double d, TDirection axis,
                    Moved moved = {}) noexcept {
    if (!C.HasShape()) return true;
    bool all = true;
    for (const auto& b : blocks) {
        if (!moved(*b)) {
            all = false;
            continue;
        }
        T3DCoord at{b->back(), b->left(), b->bottom()};
        (axis == diBackFront ? at.lcoord : axis == diLeftRight ? at.wcoord : at.hcoord) += d;
        if (!C.ShapeAdmits(t3DSpace(b->length, b->width, b->height, at))) return false;
    }
    if (!all || axis == diBottomTop || !(C.floorVaries || !C.lostSpaces.empty())) return true;
    const double dl = axis == diBackFront ? d : 0;
    const double dw = axis == diLeftRight ? d : 0;
    return UnitsShortOfRestMoved(blocks, nullptr, C, dl, dw) <= UnitsShortOfRestMoved(blocks, nullptr, C, 0, 0);
}

// Whether the blocks `moved` picks, moved by d along `axis`, stay clear of every other block: a
// move of some blocks only (a zone's) may put them where other goods stand.
template <class Blocks, class Moved>
bool PartMoveKeepsApart(const Blocks& blocks, double d, TDirection axis, Moved moved) noexcept {
    const double dl = axis == diBackFront ? d : 0;
    const double dw = axis == diLeftRight ? d : 0;
    const double dh = axis == diBottomTop ? d : 0;
    for (const auto& a : blocks) {
        if (!moved(*a)) continue;
        for (const auto& b : blocks) {
            if (moved(*b)) continue;
            if (TolLess(a->back() + dl, b->front()) && TolLess(b->back(), a->front() + dl) &&
                TolLess(a->left() + dw, b->right()) && TolLess(b->left(), a->right() + dw) &&
                TolLess(a->bottom() + dh, b->top()) && TolLess(b->bottom(), a->top() + dh))
                return false;
        }
    }
    return true;
}

// Moves the blocks of `load` (either engine's) that `moved` picks by d along `axis` where that
// keeps the shape, keeps them clear of the other blocks and leaves no unit short of its rest that
// was not before (what they carried, or they themselves, may lose it); otherwise leaves them.
template <class TLoad, class Moved>
bool MovePartOfLoad(TLoad& load, double d, TDirection axis, Moved moved) {
    const TContainerInfo& C = *load.container;
    if (!MoveKeepsShape(C, load.blocks, d, axis, moved) || !PartMoveKeepsApart(load.blocks, d, axis, moved))
        return false;
    thread_local tRestGuardScratch rest;
    UnitsShortOfRestAt(load, rest.before);
    for (auto& b : load.blocks)
        if (moved(*b)) b->MoveBy(d, axis);
    UnitsShortOfRestAt(load, rest.after);
    if (NoNewUnitShort(rest.before, rest.after)) return true;
    for (auto& b : load.blocks)
        if (moved(*b)) b->MoveBy(-d, axis);
    return false;
}

// The load with a candidate (not yet placed) moved by d as a whole: MoveKeepsShape over both.
template <class Blocks>
bool LoadMoveKeepsShape(const TContainerInfo& C, const Blocks& blocks, const TUnitGrid& candidate, double d,
                        TDirection axis) noexcept {
    if (!C.HasShape()) return true;
    T3DCoord at = candidate.crd;
    (axis == diBackFront ? at.lcoord : at.wcoord) += d;
    if (!C.ShapeAdmits(t3DSpace(candidate.length, candidate.width, candidate.height, at))) return false;
    if (!MoveKeepsShape(C, blocks, d, axis)) return false;
    if (!(C.floorVaries || !C.lostSpaces.empty())) return true;
    const double dl = axis == diBackFront ? d : 0;
    const double dw = axis == diLeftRight ? d : 0;
    return UnitsShortOfRestMoved(blocks, &candidate, C, dl, dw) <= UnitsShortOfRestMoved(blocks, &candidate, C, 0, 0);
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
// whether one forward shift brings its weight W at centre (cl, cw) within the axle groups and, with
// margins, the centre-of-gravity margins along the length, every block moved so keeping the shape
// and staying within `end`. A load that may not be moved (it holds fixed boxes) must keep them
// where it stands; so must one in a zone's turned frame, whose length is not the one the finished
// load moves along (its axles are judged at the centre's place along the container's own length).
struct TShapeState {
    int32_t inShape = 0;
    bool weightOk = true;
};

template <class Blocks>
TShapeState ShapeStateOf(const TContainerInfo& C, const Blocks& blocks, double W, double cl, double cw, bool margins,
                         double end, bool movable) {
    TShapeState state;
    state.inShape = BlocksInShape(C, blocks);
    tAxleLever lever;
    if (!C.hasAxleLimits || !AxleLeverOf(C.axleLimits, lever)) return state;
    if (!C.LengthAxisOwn()) {
        state.weightOk = AxleLoadsWithin(lever, W, C.OwnLengthAt(cl, cw));
        return state;
    }
    const double c = C.OwnLengthAt(cl, cw);
    const TXMLSettings& S = C.settings;
    const tLengthMargins m{margins && C.cogLengthLimited, S.lengthcogbackmargin, S.lengthcogfrontmargin, end};
    const tLengthShift shift = LengthShiftFor(&lever, m, W, c);
    state.weightOk = shift.ok;
    if (!state.weightOk || !TolGreater(shift.least, 0)) return state;
    if (!movable) {
        state.weightOk = false;
        return state;
    }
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
    // In a zone's turned or mirrored frame the margins are judged too (each engine's state).
    const bool marginsTurned =
        C != nullptr && (C->rotation != 0 || C->frameMirrored) && (C->cogLengthLimited || C->cogWidthLimited);
    if (C == nullptr || (!C->HasShape() && !C->hasAxleLimits && !marginsTurned)) {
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

// Blocks of a load (either engine's) that lie in its container's profiles or lost spaces.
template <class TLoad>
int32_t ShapeCount(const TLoad& load) noexcept {
    return load.container == nullptr ? 0 : BlocksInShape(*load.container, load.blocks);
}

// Runs step(load) and keeps what it did only when it leaves no bottom unit short of its rest but
// those that were short before, where they stood (a step may not trade one short unit for
// another), no more blocks in the container's shape than before, and where the load's weight could
// be brought within its axles and margins, still can (TLoad::ShapeState); otherwise the load as it
// was comes back from scratch. Answers whether the step was kept. TLoad is either engine's zone
// load (CopyTo(dest, withSpace)).
template <class TLoad, class FStep>
bool KeepingSupport(TLoad& load, TLoad& scratch, FStep&& step) {
    thread_local tRestGuardScratch places;
    load.CopyTo(scratch, true);
    UnitsShortOfRestAt(load, places.before);
    const TShapeState shape = load.ShapeState();
    step(load);
    const TShapeState after = load.ShapeState();
    UnitsShortOfRestAt(load, places.after);
    if (NoNewUnitShort(places.before, places.after) && after.inShape <= shape.inShape &&
        (after.weightOk || !shape.weightOk))
        return true;
    scratch.CopyTo(load, true);
    return false;
}

// A block's place and size, and the configuration it stands in, as KeepingSupportInPlace puts
// them back.
struct tSavedPlace {
    T3DBaseSpace space;
    const void* config = nullptr;
};

// Runs step() and keeps what it did to the load's blocks only when it leaves no bottom unit short of
// its rest but those short before, where they stood, and no more blocks in the container's shape
// than before; otherwise every block goes back to its place and size, and a block the step turned
// onto its partner configuration (a quarter turn) is turned back. For steps that move, resize or
// turn blocks but never add, remove or reorder them (a step that changed the count is kept: there
// is nothing to put back; the finished load's own check takes off what it left short). saved is the
// caller's scratch. keep(), asked after the step, may refuse it on a rule of its own.
template <class TLoad, class FStep, class FKeep>
bool KeepingSupportInPlace(TLoad& load, std::vector<tSavedPlace>& saved, FStep&& step, FKeep&& keep) {
    thread_local tRestGuardScratch places;
    saved.clear();
    for (const auto& b : load.blocks) saved.push_back({static_cast<const T3DBaseSpace&>(*b), b->config});
    UnitsShortOfRestAt(load, places.before);
    const int32_t inShape = ShapeCount(load);
    step();
    if (saved.size() != static_cast<std::size_t>(load.blocks.Count())) return true;
    UnitsShortOfRestAt(load, places.after);
    if (NoNewUnitShort(places.before, places.after) && ShapeCount(load) <= inShape && keep()) return true;
    std::size_t i = 0;
    for (auto& b : load.blocks) {
        const tSavedPlace& p = saved[i++];
        static_cast<T3DBaseSpace&>(*b) = p.space;
        if constexpr (requires { b->TurnToPartner(); }) {
            if (b->config != p.config) b->TurnToPartner();
        }
    }
    return false;
}

template <class TLoad, class FStep>
bool KeepingSupportInPlace(TLoad& load, std::vector<tSavedPlace>& saved, FStep&& step) {
    return KeepingSupportInPlace(load, saved, step, [] { return true; });
}

// A finished load moved forward for its axles and, with margins, its centre-of-gravity margins
// along the length (weight W at centre c, the container's end at `end`): by the preferred shift
// where it keeps the shape, else by the least the placements were judged with, never further than
// roomAhead (what keeps every block inside the container and its zone). A load whose margins and
// axles cannot both hold keeps the axles. move(d) makes a shift and answers whether it could (each
// engine's whole-load move).
template <class FMove>
void ShiftForAxlesAndMargins(const TContainerInfo& C, double W, double c, bool margins, double end, double roomAhead,
                             FMove move) {
    tAxleLever lever;
    if (!AxleLeverOf(C.axleLimits, lever)) return;
    const TXMLSettings& S = C.settings;
    tLengthMargins m{margins && C.cogLengthLimited, S.lengthcogbackmargin, S.lengthcogfrontmargin, end};
    tLengthShift shift = LengthShiftFor(&lever, m, W, c);
    if (!shift.ok && m.on) {
        m.on = false;
        shift = LengthShiftFor(&lever, m, W, c);
    }
    if (!shift.ok || !TolGreater(shift.preferred, 0)) return;
    // No block leaves the container or its zone: as far as the placements counted on.
    const double room = std::min(shift.preferred, roomAhead);
    if (!TolGreater(room, 0)) return;
    if (!move(room) && TolLess(shift.least, room)) move(std::min(shift.least, room));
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

// The floor corners a ceiling profile opens in `space`: wherever the ceiling rises again, by a step
// or at the high end of a slope up, at the floor's height there, past a dip too low for the lowest
// unit (`minH` high). Nothing in front can then stand under the dip and give a spot past it, so the
// floor behind it would otherwise be reached only from tops; where goods fit under the dip they
// reach that floor from the front, and a corner of its own only draws them past the dip early.
// f(corner) for each, in the order of the points.
template <class F>
void ForEachCeilingRiseCorner(const TContainerInfo& C, const T3DBaseSpace& space, double minH, F f) {
    if (!C.ceilingVaries) return;
    const auto along = [&](const T3DCoordPt& p) { return C.frontView ? p.crd.wcoord : p.crd.lcoord; };
    const double from = C.frontView ? space.left() : space.back();
    const double to = C.frontView ? space.right() : space.front();
    double last = -1;
    for (const auto& p : C.heightPoints) {
        const double q = along(p);
        if (!TolGreater(q, from) || !TolLess(q, to) || TolEqual(q, last)) continue;
        // The points may stand in any order (a mirrored container): the nearest one before q.
        double prev = q;
        for (const auto& o : C.heightPoints)
            if (TolLess(along(o), q) && (!TolLess(prev, q) || TolGreater(along(o), prev))) prev = along(o);
        const double below = C.ProfileAlong(true, q, true);
        // A step up at q, or a slope that climbs to q from the point before it.
        const bool slope = TolLess(prev, q) && TolLess(C.ProfileAlong(true, prev, false), below);
        const bool rises = TolLess(below, C.ProfileAlong(true, q, false)) || slope;
        if (!rises) continue;
        last = q;
        const double h = C.ProfileAlong(false, q, false);
        const double dip = slope ? C.ProfileAlong(true, prev, false) : below;
        if (TolGreaterEqual(dip - h, minH)) continue;
        f(C.frontView ? T3DCoord{space.back(), q, h} : T3DCoord{q, space.left(), h});
    }
}

// Where the ceiling over goods topped at `top`, between `from` and `to` along the profile's axis,
// rises from too low for a unit minH high to room for one: f(q) once for each such place, in the
// order of the points. A spot at the back of such a top, under the low part, takes nothing.
template <class F>
void ForEachCeilingRiseOver(const TContainerInfo& C, double from, double to, double top, double minH, F f) {
    if (!C.ceilingVaries) return;
    const double need = top + minH;
    double last = -1;
    for (const auto& p : C.heightPoints) {
        const double q = C.frontView ? p.crd.wcoord : p.crd.lcoord;
        if (!TolGreater(q, from) || !TolLess(q, to) || TolEqual(q, last)) continue;
        if (TolLess(C.ProfileAlong(true, q, true), need) && TolGreaterEqual(C.ProfileAlong(true, q, false), need)) {
            last = q;
            f(q);
        }
    }
}

}  // namespace trv
