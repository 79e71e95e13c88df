// Whole-load turns and mirrors (so that every zone can be built from the back left corner), the
// length moves of a zone's blocks, the separator wall and zone gaps, and the corner pattern of the
// first layer. Blocks, footprint pieces, used extents and load space move together.
#include <algorithm>

#include "cle/zone_load.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

constexpr double kSeparatorLength = 160.0;

void TransposePieceRect(const T3DBaseObject& c, tPieceRect& r) noexcept {
    TransposeRect(c, r.back, r.front, r.left, r.right);
}

void MirrorRange(double extent, double& lo, double& hi) noexcept {
    const double oldLo = lo;
    lo = extent - hi;
    hi = extent - oldLo;
}

}  // namespace

void tZoneLoad::SwapLengthWidth(bool keepSpace) {
    const T3DBaseObject& c = *container;
    double minL = 0;
    double minW = 0;
    for (auto& b : blocks) {
        minL = std::min(minL, b->back());
        minW = std::min(minW, b->left());
        TransposeSpace(c, *b);
        std::swap(b->numdeep, b->numwide);
    }
    double lmax = usedLength;
    double wmax = usedWidth;
    TransposeRect(c, minL, lmax, minW, wmax);
    usedLength = lmax;
    usedWidth = wmax;
    TransposePoint(c, cogLength, cogWidth);
    for (auto& p : footprintPieces) {
        TransposeSpace(c, *p);
        std::swap(p->unitsAlongL, p->unitsAcrossW);
        TransposePieceRect(c, p->supportRect);
        TransposePieceRect(c, p->footRect);
        bool* s = p->sideOpen;
        const bool old0 = s[0], old1 = s[1], old2 = s[2], old3 = s[3];
        s[0] = old2;
        s[2] = old1;
        s[1] = old3;
        s[3] = old0;
    }
    std::swap(space.growLength, space.growWidth);
    if (!keepSpace) TransposeSpace(c, space);
}

void tZoneLoad::MirrorLoad(bool inWidth) {
    const TDirection dir = inWidth ? diLeftRight : diBackFront;
    const double extent = inWidth ? container->width : container->length;
    double lo = 0;
    for (auto& b : blocks) {
        lo = std::min(lo, inWidth ? b->left() : b->back());
        container->MirrorSpaceInside(*b, dir);
    }
    for (auto& p : footprintPieces) {
        container->MirrorSpaceInside(*p, dir);
        if (inWidth) {
            MirrorRange(extent, p->supportRect.left, p->supportRect.right);
            MirrorRange(extent, p->footRect.left, p->footRect.right);
            std::swap(p->sideOpen[2], p->sideOpen[3]);
        } else {
            MirrorRange(extent, p->supportRect.back, p->supportRect.front);
            MirrorRange(extent, p->footRect.back, p->footRect.front);
            std::swap(p->sideOpen[0], p->sideOpen[1]);
        }
    }
    double& used = inWidth ? usedWidth : usedLength;
    double hi = used;
    MirrorRange(extent, lo, hi);
    used = hi;
    container->MirrorSpaceInside(space, dir);
}

void tZoneLoad::CenterZoneInLength() {
    if (blocks.IsEmpty() || container->LostSpaceOverlaps(space)) return;
    double s = kUnlimitedValue;
    double e = -kUnlimitedValue;
    for (const auto& b : blocks) {
        if (b->zoneIndex != zoneIndex) continue;
        s = std::min(s, b->back());
        e = std::max(e, b->front());
    }
    if (s > e) return;  // no block in the zone
    const double a = std::max(space.back(), container->back());
    const double bEnd = std::min(space.front(), container->front());
    const double d = a + ((bEnd - a) - (e - s)) / 2 - s;
    for (auto& b : blocks)
        if (b->zoneIndex == zoneIndex) MoveBlockWithFootprint(*b, diBackFront, d);
}

void tZoneLoad::SpreadZoneInLength() {
    if (blocks.IsEmpty()) return;
    int32_t n = 0;
    double T = 0;
    for (const auto& b : blocks) {
        if (b->zoneIndex != zoneIndex) continue;
        n += b->numdeep;
        T += b->length;
    }
    if (n <= 1) return;
    const double d = (std::min(space.front(), container->front()) - space.back() - T) / (n - 1);
    double p = space.back();
    for (auto& b : blocks) {
        if (b->zoneIndex != zoneIndex) continue;
        MoveBlockWithFootprint(*b, diBackFront, p - b->back());
        if (b->numdeep > 1) b->length += (b->numdeep - 1) * d;
        p += b->length + d;
    }
}

void tZoneLoad::MoveFloorRowToSpaceEnd() {
    if (blocks.IsEmpty()) return;
    double h0 = kUnlimitedValue;
    for (const auto& b : blocks)
        if (b->zoneIndex == zoneIndex) h0 = std::min(h0, b->bottom());
    double D = 0;
    for (const auto& b : blocks)
        if (b->zoneIndex == zoneIndex && b->bottom() == h0) D += b->length;
    const double g = std::min(space.front(), container->front()) - D;
    for (auto& b : blocks)
        if (b->zoneIndex == zoneIndex && TolGreaterEqual(b->crd.lcoord + b->length / 2, D / 2))
            b->MoveBy(g, diBackFront);
}

void tZoneLoad::PlaceSeparatorBeforeZone(int32_t zone) {
    if (zone == 0 || zone == 2 || !container->middleGap.has_value()) {
        container->CreateMiddleGap();
        if (zone == 0 || zone == 2) return;
    }
    double c = kUnlimitedValue;
    double e = -kUnlimitedValue;
    for (const auto& b : blocks)
        if (b->zoneIndex == zone - 1) {
            c = std::min(c, b->back());
            e = std::max(e, b->front());
        }
    double at = c - kSeparatorLength;
    // A previous zone loaded from the back wall (not turned for this zone) leaves no room behind its
    // blocks: the wall then stands right after them, and where it fits nowhere the container has none.
    if (TolLess(at, container->back())) {
        at = e;
        if (TolGreater(at + kSeparatorLength, container->front())) {
            container->middleGap.reset();
            return;
        }
    }
    t3DSpace& gap = *container->middleGap;
    gap.length = kSeparatorLength;
    SetLCoord(gap, at);
}

void tZoneLoad::CloseZoneGaps() {
    const double g1 = GapInZonePair(0, false);
    const double g3 = GapInZonePair(2, false);
    const double half = container->length / 2;
    for (auto& b : blocks) {
        if (b->zoneIndex != 1 && b->zoneIndex != 3) continue;
        if (!TolLess(b->crd.lcoord + b->length / 2, half)) continue;
        const bool first = b->zoneIndex == 1;
        SetLCoord(*b, b->back() - (first ? g1 : g3));
        b->zoneIndex = first ? 0 : 2;
    }
}

void tZoneLoad::ClassifyFirstLayerCorners() noexcept {
    cornerPattern = 0;
    const tBlockInfo* corner[4] = {nullptr, nullptr, nullptr, nullptr};  // BL, BR, FL, FR
    double best[4] = {0, 0, 0, 0};
    const double cr = container->right();
    const double cf = container->front();
    for (const auto& b : blocks) {
        if (b->layer != 1) continue;
        const double d[4] = {b->back() + b->left(), (cr - b->right()) + b->back(), (cf - b->front()) + b->left(),
                             (cf - b->front()) + (cr - b->right())};
        for (int k = 0; k < 4; ++k)
            if (corner[k] == nullptr || TolLess(d[k], best[k])) {
                corner[k] = b.get();
                best[k] = d[k];
            }
    }
    // No first layer (or a block without configuration): no pattern to tell.
    for (const tBlockInfo* b : corner)
        if (b == nullptr || b->config == nullptr) return;
    const auto differ = [](const tBlockInfo* x, const tBlockInfo* y) {
        return !TolEqual(x->config->length, y->config->length);
    };
    const bool diag1 = differ(corner[0], corner[3]);
    const bool diag2 = differ(corner[1], corner[2]);
    if (diag1 && diag2)
        cornerPattern = 4;
    else if (diag1 != diag2)
        cornerPattern = 2;
    else
        cornerPattern = differ(corner[0], corner[1]) ? 3 : 1;
}

}  // namespace trv::cle
