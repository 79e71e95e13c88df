// Whole-load turns and mirrors and the length moves of one zone's blocks, as both engines' zone
// loads make them. The engines name the figures of a load apart and hand them over in
// tLoadFigures; blocks give their unit counts through UnitsAlong. Blocks, footprint pieces (both
// rectangles), used extents, centre of gravity and load space move together. The side flags of
// the pieces are each engine's own: the caller's hook turns or mirrors them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/block_rules.hpp"
#include "engine/overlap_info.hpp"
#include "engine/piece_list.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/obj_list.hpp"
#include "packing/space_data.hpp"

namespace trv {

template <class Block>
struct tLoadFigures {
    TObjList<Block>& blocks;
    TObjList<tOverlapInfo>& pieces;
    double& usedLength;
    double& usedWidth;
    double& cogLength;
    double& cogWidth;
    tSpaceData& space;
};

inline void TransposePieceRect(const T3DBaseObject& container, tPieceRect& r) noexcept {
    TransposeRect(container, r.back, r.front, r.left, r.right);
}

// lo, hi := extent - hi, extent - lo.
inline void MirrorRangeIn(double extent, double& lo, double& hi) noexcept {
    const double oldLo = lo;
    lo = extent - hi;
    hi = extent - oldLo;
}

// A quarter turn in top view across the container width. The used extents are turned as the
// rectangle from min(0, smallest back or left) to them; turnFlags(piece) turns a piece's side flags.
template <class Block, class FlagHook>
void TurnLoadQuarter(const T3DBaseObject& container, const tLoadFigures<Block>& f, bool keepSpace,
                     FlagHook turnFlags) {
    double minL = 0;
    double minW = 0;
    for (auto& b : f.blocks) {
        minL = std::min(minL, b->back());
        minW = std::min(minW, b->left());
        TransposeSpace(container, *b);
        std::swap(b->UnitsAlong(kAxisLength), b->UnitsAlong(kAxisWidth));
    }
    double lmax = f.usedLength;
    double wmax = f.usedWidth;
    TransposeRect(container, minL, lmax, minW, wmax);
    f.usedLength = lmax;
    f.usedWidth = wmax;
    TransposePoint(container, f.cogLength, f.cogWidth);
    for (auto& p : f.pieces) {
        TransposeSpace(container, *p);
        std::swap(p->unitsAlongL, p->unitsAcrossW);
        TransposePieceRect(container, p->supportRect);
        TransposePieceRect(container, p->footRect);
        turnFlags(*p);
    }
    std::swap(f.space.growLength, f.space.growWidth);
    if (!keepSpace) TransposeSpace(container, f.space);
}

// Mirrors the whole load inside the container across the width (inWidth) or along the length. The
// used extent becomes the extent less min(0, the smallest near side); mirrorFlags(piece, inWidth)
// exchanges a piece's side flags.
template <class Block, class FlagHook>
void MirrorLoadInside(const T3DBaseSpace& container, const tLoadFigures<Block>& f, bool inWidth,
                      FlagHook mirrorFlags) {
    const TDirection dir = inWidth ? diLeftRight : diBackFront;
    const double extent = inWidth ? container.width : container.length;
    double lo = 0;
    for (auto& b : f.blocks) {
        lo = std::min(lo, inWidth ? b->left() : b->back());
        container.MirrorSpaceInside(*b, dir);
    }
    for (auto& p : f.pieces) {
        container.MirrorSpaceInside(*p, dir);
        if (inWidth) {
            MirrorRangeIn(extent, p->supportRect.left, p->supportRect.right);
            MirrorRangeIn(extent, p->footRect.left, p->footRect.right);
        } else {
            MirrorRangeIn(extent, p->supportRect.back, p->supportRect.front);
            MirrorRangeIn(extent, p->footRect.back, p->footRect.front);
        }
        mirrorFlags(*p, inWidth);
    }
    double& used = inWidth ? f.usedWidth : f.usedLength;
    double hi = used;
    MirrorRangeIn(extent, lo, hi);
    used = hi;
    container.MirrorSpaceInside(f.space, dir);
}

// The blocks for which inZone holds, moved along the length with the piece at each one's corner so
// that together they sit in the middle of [start, end].
template <class Block, class InZone>
void CentreZoneAlongLength(TObjList<Block>& blocks, TObjList<tOverlapInfo>& pieces, InZone inZone, double start,
                           double end) {
    double s = kUnlimitedValue;
    double e = -kUnlimitedValue;
    for (const auto& b : blocks) {
        if (!inZone(*b)) continue;
        s = std::min(s, b->back());
        e = std::max(e, b->front());
    }
    if (s > e) return;  // no block in the zone
    const double d = start + ((end - start) - (e - s)) / 2 - s;
    for (auto& b : blocks)
        if (inZone(*b)) MoveBlockWithFootprint(pieces, *b, diBackFront, d);
}

// The zone's units spread evenly from start to end along the length, in list order, with equal
// gaps also between the units inside a block (a block of k units grows by k - 1 gaps). Nothing
// for a zone of one unit along the length.
template <class Block, class InZone>
void SpreadZoneAlongLength(TObjList<Block>& blocks, TObjList<tOverlapInfo>& pieces, InZone inZone, double start,
                           double end) {
    int32_t n = 0;
    double T = 0;
    for (const auto& b : blocks) {
        if (!inZone(*b)) continue;
        n += b->UnitsAlong(kAxisLength);
        T += b->length;
    }
    if (n <= 1) return;
    const double d = (end - start - T) / (n - 1);
    double p = start;
    for (auto& b : blocks) {
        if (!inZone(*b)) continue;
        MoveBlockWithFootprint(pieces, *b, diBackFront, p - b->back());
        const int32_t k = b->UnitsAlong(kAxisLength);
        if (k > 1) b->length += (k - 1) * d;
        p += b->length + d;
    }
}

// The far half of the zone's floor row (length D in all; middles from D / 2 on), with what stands
// in that half, moved by end - D along the length; the pieces stay where they are.
template <class Block, class InZone>
void MoveFloorRowToEnd(TObjList<Block>& blocks, InZone inZone, double end) {
    double h0 = kUnlimitedValue;
    for (const auto& b : blocks)
        if (inZone(*b)) h0 = std::min(h0, b->bottom());
    double D = 0;
    for (const auto& b : blocks)
        if (inZone(*b) && b->bottom() == h0) D += b->length;
    const double g = end - D;
    for (auto& b : blocks)
        if (inZone(*b) && TolGreaterEqual(b->crd.lcoord + b->length / 2, D / 2)) b->MoveBy(g, diBackFront);
}

}  // namespace trv
