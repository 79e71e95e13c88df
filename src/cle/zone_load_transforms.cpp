// Whole-load turns and mirrors (so that every zone can be built from the back left corner), the
// length moves of a zone's blocks, the separator wall and zone gaps, and the corner pattern of the
// first layer. Blocks, footprint pieces, used extents and load space move together.
#include <algorithm>
#include <cmath>

#include "cle/zone_load.hpp"
#include "engine/axle_loads.hpp"
#include "engine/cog_margins.hpp"
#include "engine/container_shape.hpp"
#include "engine/zone_moves.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

// In the container's own frame without zones the finished load moves as a whole toward the margins
// (TFinalLoad::PositionInFrame): a centre c outside them along the axis is one that the move onto
// the nearer margin brings within, every block kept in the container and clear of its shape. The
// axles' shift judges the length where the container has them.
template <class Blocks>
bool WholeLoadMoveKeepsMargins(const TContainerInfo& K, const Blocks& blocks, bool across, double c, bool movable) {
    const tOwnMargins m = OwnMarginsOf(K, across);
    if (!m.on) return true;
    const double g = MarginShift(m, c);
    if (!TolGreater(std::fabs(g), 0)) return true;
    if (!movable) return false;
    const double end = across ? K.savedWidth : K.savedLength;
    for (const auto& b : blocks) {
        const double nearEnd = across ? b->left() : b->back();
        const double farEnd = across ? b->right() : b->front();
        if (TolLess(nearEnd + g, 0) || TolGreater(farEnd + g, end)) return false;
    }
    return MoveKeepsShape(K, blocks, g, across ? diLeftRight : diBackFront);
}

}  // namespace

TShapeState tZoneLoad::ShapeState() {
    const TContainerInfo& K = *container;
    ComputeCentreOfGravity();
    const bool movable = !boxData->hasFixedBoxes;
    TShapeState state = ShapeStateOf(K, blocks, loadedWeight, cogLength, cogWidth, feasibilitySwitch, K.savedLength, movable);
    state.weightOk = state.weightOk && ZoneMarginsReachable(
                                           K, blocks, [](const tBlockInfo& b) { return b.zoneIndex; }, zoneIndex,
                                           tLoadCentre{loadedWeight, cogLength, cogWidth}, space, feasibilitySwitch,
                                           movable);
    // Judged whatever the build's switch: a step keeps a load it finds outside the margins as it may,
    // and may not take one within them out of reach.
    if (FrameIsOwn(K) && !K.HasZones() && loadedWeight > 0) {
        tAxleLever lever;
        const bool axles = K.hasAxleLimits && AxleLeverOf(K.axleLimits, lever) && !lever.single;
        state.weightOk = state.weightOk && (axles || WholeLoadMoveKeepsMargins(K, blocks, false, cogLength, movable)) &&
                         WholeLoadMoveKeepsMargins(K, blocks, true, cogWidth, movable);
    }
    return state;
}

namespace {

constexpr double kSeparatorLength = 160.0;

// The container engine's side flags (kSide*): the side of a bar, post or column on the unit's edge.
void TurnSideFlags(tOverlapInfo& p) noexcept {
    bool* s = p.sideOpen;
    const bool old0 = s[0], old1 = s[1], old2 = s[2], old3 = s[3];
    s[0] = old2;
    s[2] = old1;
    s[1] = old3;
    s[3] = old0;
}

void MirrorSideFlags(tOverlapInfo& p, bool inWidth) noexcept {
    if (inWidth)
        std::swap(p.sideOpen[2], p.sideOpen[3]);
    else
        std::swap(p.sideOpen[0], p.sideOpen[1]);
}

}  // namespace

tLoadFigures<tBlockInfo> tZoneLoad::Figures() noexcept {
    return tLoadFigures<tBlockInfo>{blocks, footprintPieces, usedLength, usedWidth, cogLength, cogWidth, space};
}

void tZoneLoad::SwapLengthWidth(bool keepSpace) { TurnLoadQuarter(*container, Figures(), keepSpace, TurnSideFlags); }

void tZoneLoad::MirrorLoad(bool inWidth) { MirrorLoadInside(*container, Figures(), inWidth, MirrorSideFlags); }

void tZoneLoad::CenterZoneInLength() {
    if (blocks.IsEmpty() || container->LostSpaceOverlaps(space)) return;
    CentreZoneAlongLength(blocks, footprintPieces, InZone(), std::max(space.back(), container->back()),
                          std::min(space.front(), container->front()));
}

void tZoneLoad::SpreadZoneInLength() {
    if (blocks.IsEmpty()) return;
    SpreadZoneAlongLength(blocks, footprintPieces, InZone(), space.back(),
                          std::min(space.front(), container->front()));
}

void tZoneLoad::MoveFloorRowToSpaceEnd() {
    if (blocks.IsEmpty()) return;
    MoveFloorRowToEnd(blocks, InZone(), std::min(space.front(), container->front()));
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
