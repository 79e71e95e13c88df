// The centre-of-gravity margins as both engines hold them where a load is built in a frame other
// than the container's own (a zone's quarter turns and width mirror), and where the finished load
// is positioned in that own frame. The margins are always the container's own; a centre of the
// frame is taken to the own frame before it is judged.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/container_shape.hpp"
#include "foundation/engine_geometry.hpp"
#include "packing/container_info.hpp"

namespace trv {

// Neither turned nor mirrored: the frame is the container's own.
inline bool FrameIsOwn(const TContainerInfo& C) noexcept { return C.LengthAxisOwn() && !C.frameMirrored; }

// The counterpart of OwnLengthAt across the container's own width (from its left wall): each turn
// takes (l, w) to (W - w, l), the mirror follows the turns, savedLength and savedWidth turn with
// the frame.
inline double OwnWidthAt(const TContainerInfo& C, double l, double w) noexcept {
    const double turned = C.frameMirrored ? C.frameMirrorSum - w : w;
    switch (C.rotation) {
        case 1: return C.savedLength - l;
        case 2: return C.savedWidth - turned;
        case 3: return l;
        default: return turned;
    }
}

// The axis of the frame along which the container's own width (across) or length runs, and whether
// it runs the other way there (a move of d along the own axis is one of -d along it): as
// OwnLengthAt and OwnWidthAt read the frame.
inline TDirection OwnAxisInFrame(const TContainerInfo& C, bool across, bool& reversed) noexcept {
    const int32_t r = C.rotation;
    if (across ? (r == 1 || r == 3) : (r == 0 || r == 2)) {
        reversed = across ? r == 1 : r == 2;
        return diBackFront;
    }
    reversed = (across ? r == 2 : r == 3) != C.frameMirrored;
    return diLeftRight;
}

// The container's own margins of one axis as fractions, and the size they are fractions of.
struct tOwnMargins {
    bool on = false;
    double low = 0;
    double high = 1;
    double size = 0;
};

inline tOwnMargins OwnMarginsOf(const TContainerInfo& C, bool across) noexcept {
    const TXMLSettings& S = C.settings;
    if (across) return {C.cogWidthLimited, S.widthcogleftmargin, S.widthcogrightmargin, C.PreparedWidth()};
    return {C.cogLengthLimited, S.lengthcogbackmargin, S.lengthcogfrontmargin, C.PreparedLength()};
}

// The move along the own axis that brings centre c onto the nearer margin: 0 when it lies within.
inline double MarginShift(const tOwnMargins& m, double c) noexcept {
    if (TolLess(c, m.low * m.size)) return m.low * m.size - c;
    if (TolGreater(c, m.high * m.size)) return m.high * m.size - c;
    return 0;
}

// A load's weight and its centre in the frame it is built in.
struct tLoadCentre {
    double W = 0;
    double l = 0;
    double w = 0;
};

// How far the centre along one of the container's own axes stays from the nearer margin once the
// finished load has made its zone moves, judged in the frame being built: as ZonesIntoMargins
// makes them, zone by zone from the last, each zone's blocks moved along the own axis as far as
// the centre still needs and no further than the zone's bounds (the container's for a zone the
// engine laid out), a move that would not keep the shape not made. The zone being built
// (candZone, holding the candidate where cand is given) is bounded by its load space. A load that
// may not be moved (it holds fixed boxes) stays where it stands. 0: the margin is reached.
template <class Blocks, class ZoneOf>
double MarginMissAfterZoneMoves(const TContainerInfo& C, const Blocks& blocks, ZoneOf zoneOf,
                                const TUnitGrid* cand, double candWeight, int32_t candZone,
                                const tLoadCentre& at, const T3DBaseSpace& space, bool movable,
                                bool across) noexcept {
    const tOwnMargins m = OwnMarginsOf(C, across);
    if (!m.on) return 0;
    const double g = MarginShift(m, across ? OwnWidthAt(C, at.l, at.w) : C.OwnLengthAt(at.l, at.w));
    if (!TolGreater(std::fabs(g), 0) || !movable) return std::fabs(g);
    bool reversed = false;
    const TDirection axis = OwnAxisInFrame(C, across, reversed);
    const bool alongLength = axis == diBackFront;
    double need = reversed ? -g : g;  // the centre's move along the frame's axis
    const auto zoneCount = static_cast<int32_t>(C.zones.size());
    for (int32_t z = std::max(zoneCount - 1, candZone); z >= 0 && TolGreater(std::fabs(need), 0); --z) {
        // Blocks of a zone the container does not list stay where they are (as in the final move).
        if (z >= zoneCount && z != candZone) continue;
        const bool withCand = cand != nullptr && z == candZone;
        double Wz = withCand ? candWeight : 0;
        double nearEnd = 9999999.0;
        double farEnd = -9999999.0;
        if (withCand) {
            nearEnd = alongLength ? cand->crd.lcoord : cand->crd.wcoord;
            farEnd = nearEnd + (alongLength ? cand->length : cand->width);
        }
        bool any = withCand;
        for (const auto& b : blocks) {
            if (zoneOf(*b) != z) continue;
            any = true;
            Wz += b->weight;
            nearEnd = std::min(nearEnd, alongLength ? b->back() : b->left());
            farEnd = std::max(farEnd, alongLength ? b->front() : b->right());
        }
        // Weightless goods: the centre is the candidate's own middle, which moves with it.
        const double share = at.W > 0 ? Wz / at.W : (withCand ? 1.0 : 0.0);
        if (!any || !(share > 0)) continue;
        double zoneNear = alongLength ? space.back() : space.left();
        double zoneFar = alongLength ? space.front() : space.right();
        if (z != candZone) {
            const tZoneInfo& zone = C.zones[static_cast<std::size_t>(z)];
            const bool own = !zone.generated;
            const T3DBaseSpace& bounds = own ? static_cast<const T3DBaseSpace&>(zone) : C;
            zoneNear = alongLength ? bounds.back() : bounds.left();
            zoneFar = alongLength ? bounds.front() : bounds.right();
        }
        const double d = std::max(zoneNear - nearEnd, std::min(zoneFar - farEnd, need / share));
        if (!TolGreater(std::fabs(d), 0)) continue;
        if (C.HasShape()) {
            if (withCand) {
                T3DCoord moved = cand->crd;
                (alongLength ? moved.lcoord : moved.wcoord) += d;
                if (!C.ShapeAdmits(t3DSpace(cand->length, cand->width, cand->height, moved))) continue;
            }
            if (!MoveKeepsShape(C, blocks, d, axis, [&zoneOf, z](const auto& b) { return zoneOf(b) == z; }))
                continue;
        }
        need -= d * share;
    }
    return std::fabs(need);
}

// The candidate test of the margins where the finished load meets them by zone moves (a zone's
// turned or mirrored frame, or a container with zones): on each limited axis the load with the
// candidate (weight and centre `with`) must reach the margins by the zone moves of the finished
// load, every zone's, not only the zone being built's: the goods of a zone built earlier stand
// where its build put them.
template <class Blocks, class ZoneOf>
bool ZoneMovesKeepMargins(const TContainerInfo& C, const Blocks& blocks, ZoneOf zoneOf,
                          const TUnitGrid& cand, double candWeight, int32_t candZone, const tLoadCentre& with,
                          const T3DBaseSpace& space, bool movable) noexcept {
    for (const bool across : {false, true})
        if (TolGreater(MarginMissAfterZoneMoves(C, blocks, zoneOf, &cand, candWeight, candZone, with, space,
                                                movable, across),
                       0))
            return false;
    return true;
}

// The tidy steps of a build in a turned or mirrored frame keep what they do only where the load's
// margins could still be met as before (KeepingShape): the state of a zone load with that test.
template <class Blocks, class ZoneOf>
bool ZoneMarginsReachable(const TContainerInfo& C, const Blocks& blocks, ZoneOf zoneOf, int32_t zone,
                          const tLoadCentre& at, const T3DBaseSpace& space, bool judged,
                          bool movable) noexcept {
    if (!judged || FrameIsOwn(C) || !(C.cogLengthLimited || C.cogWidthLimited)) return true;
    for (const bool across : {false, true})
        if (TolGreater(
                MarginMissAfterZoneMoves(C, blocks, zoneOf, nullptr, 0, zone, at, space, movable, across), 0))
            return false;
    return true;
}

// A finished load, in the container's own frame with zones, brought within its margins along one
// axis: zone by zone from the last built (the one whose placements counted on its move), each
// zone's blocks moved toward the margins' middle as far as the centre needs and no further than the
// zone's bounds (the container's for a zone the engine laid out); where that move would not keep
// the shape, only onto the nearer margin. zoneOf(block) gives a block's zone, move(z, d) moves zone
// z's blocks by d along the axis, keeping the shape, and answers whether it did; cog is the
// engine's centre along the axis, which move brings up to date.
template <class Blocks, class ZoneOf, class FMove>
void ZonesIntoMargins(const TContainerInfo& C, const Blocks& blocks, bool across, double W, const double& cog,
                      ZoneOf zoneOf, FMove move) {
    const tOwnMargins m = OwnMarginsOf(C, across);
    if (!m.on || !(W > 0)) return;
    for (std::size_t k = C.zones.size(); k-- > 0;) {
        const double g = MarginShift(m, cog);
        if (!TolGreater(std::fabs(g), 0)) return;
        const auto z = static_cast<int32_t>(k);
        double Wz = 0;
        double nearEnd = 9999999.0;
        double farEnd = -9999999.0;
        for (const auto& b : blocks) {
            if (zoneOf(*b) != z) continue;
            Wz += b->weight;
            nearEnd = std::min(nearEnd, across ? b->left() : b->back());
            farEnd = std::max(farEnd, across ? b->right() : b->front());
        }
        if (!(Wz > 0)) continue;
        const tZoneInfo& zone = C.zones[k];
        const bool own = !zone.generated;
        const double zoneNear = own ? (across ? zone.left() : zone.back()) : (across ? C.left() : C.back());
        const double zoneFar = own ? (across ? zone.right() : zone.front()) : (across ? C.right() : C.front());
        const auto held = [&](double d) {
            return std::max(zoneNear - nearEnd, std::min(zoneFar - farEnd, d * W / Wz));
        };
        const double preferred = held((m.low + m.high) / 2 * m.size - cog);
        const double least = held(g);
        if (TolGreater(std::fabs(preferred), 0) && move(z, preferred)) continue;
        if (TolGreater(std::fabs(least), 0)) move(z, least);
    }
}

}  // namespace trv
