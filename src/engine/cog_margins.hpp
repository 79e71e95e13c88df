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

// Built in a turned or mirrored frame, the load (weight W, its centre (cl, cw) in the frame, a
// candidate of weight candWeight included where cand is given) keeps the margins when, on each
// limited axis, the blocks of the zone being built (inZone) and the candidate can be moved along
// the container's own axis as far as its centre needs (either way: such a build may start at the
// container's far end or side), staying inside the zone's space and clear of the container's
// shape. The finished load makes that move (ZonesIntoMargins); a load that may not be moved (it
// holds fixed boxes) must keep them where it stands.
template <class Blocks, class InZone>
bool ZoneMoveKeepsMargins(const TContainerInfo& C, const Blocks& blocks, InZone inZone, const TUnitGrid* cand,
                          double candWeight, double W, double cl, double cw, const T3DBaseSpace& zone,
                          bool movable) noexcept {
    for (const bool across : {false, true}) {
        const tOwnMargins m = OwnMarginsOf(C, across);
        if (!m.on) continue;
        const double g = MarginShift(m, across ? OwnWidthAt(C, cl, cw) : C.OwnLengthAt(cl, cw));
        if (!TolGreater(std::fabs(g), 0)) continue;
        if (!movable) return false;
        double Wz = cand != nullptr ? candWeight : 0;
        for (const auto& b : blocks)
            if (inZone(*b)) Wz += b->weight;
        // Weightless goods: the centre is the candidate's own middle, which moves with it.
        if (W > 0 && !(Wz > 0)) return false;
        bool reversed = false;
        const TDirection axis = OwnAxisInFrame(C, across, reversed);
        const double d = (reversed ? -g : g) * (W > 0 ? W / Wz : 1.0);
        const bool alongLength = axis == diBackFront;
        const double zoneNear = alongLength ? zone.back() : zone.left();
        const double zoneFar = alongLength ? zone.front() : zone.right();
        const auto inside = [&](double nearEnd, double farEnd) {
            return !TolLess(nearEnd + d, zoneNear) && !TolGreater(farEnd + d, zoneFar);
        };
        if (cand != nullptr && !inside(alongLength ? cand->crd.lcoord : cand->crd.wcoord,
                                       alongLength ? cand->crd.lcoord + cand->length : cand->crd.wcoord + cand->width))
            return false;
        for (const auto& b : blocks)
            if (inZone(*b) && !inside(alongLength ? b->back() : b->left(), alongLength ? b->front() : b->right()))
                return false;
        if (C.HasShape()) {
            if (cand != nullptr) {
                T3DCoord at = cand->crd;
                (alongLength ? at.lcoord : at.wcoord) += d;
                if (!C.ShapeAdmits(t3DSpace(cand->length, cand->width, cand->height, at))) return false;
            }
            if (!MoveKeepsShape(C, blocks, d, axis, inZone)) return false;
        }
    }
    return true;
}

// The tidy steps of a build in a turned or mirrored frame keep what they do only where the load's
// margins could still be met as before (KeepingShape): the state of a zone load with that test.
template <class Blocks, class InZone>
bool ZoneMarginsReachable(const TContainerInfo& C, const Blocks& blocks, InZone inZone, double W, double cl,
                          double cw, const T3DBaseSpace& zone, bool judged, bool movable) noexcept {
    if (!judged || FrameIsOwn(C) || !(C.cogLengthLimited || C.cogWidthLimited)) return true;
    return ZoneMoveKeepsMargins(C, blocks, inZone, nullptr, 0, W, cl, cw, zone, movable);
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
