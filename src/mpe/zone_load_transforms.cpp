// Whole-load turns and mirrors, the length moves of the current zone's blocks, and the push of a
// growing zone to the container's end. Blocks, footprint pieces, used extents and load space move
// together; the turns, mirrors and length moves are the ones both engines share.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/cog_margins.hpp"
#include "engine/zone_moves.hpp"
#include "mpe/zone_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

TShapeState tZoneLoad::ShapeState() {
    const TContainerInfo& K = *container;
    ComputeCentreOfGravity();
    TShapeState state =
        ShapeStateOf(K, blocks, weight, cogl, cogw, BuildSwitchD != 0, K.PreparedLength(), bdat->fixedBoxes.empty());
    state.weightOk = state.weightOk && ZoneMarginsReachable(
                                           K, blocks, [](const tBlockInfo& b) { return b.zoneix; }, ZoneIndex,
                                           tLoadCentre{weight, cogl, cogw}, LoadSpace, BuildSwitchD != 0,
                                           bdat->fixedBoxes.empty());
    return state;
}

namespace {

// The sides of a piece that are not the outer side of an edge bar or corner post.
void TurnOpenFlags(tOverlapInfo& p) noexcept {
    const bool back = p.openBack, front = p.openFront, left = p.openLeft, right = p.openRight;
    p.openFront = right;
    p.openRight = back;
    p.openBack = left;
    p.openLeft = front;
}

void MirrorOpenFlags(tOverlapInfo& p, bool inWidth) noexcept {
    if (inWidth)
        std::swap(p.openRight, p.openLeft);
    else
        std::swap(p.openFront, p.openBack);
}

}  // namespace

void tZoneLoad::SwapLengthWidth(bool keepSpace) {
    TurnLoadQuarter(*container, tLoadFigures<tBlockInfo>{blocks, FootprintPieces, usedlength, usedwidth, cogl, cogw,
                                                         LoadSpace},
                    keepSpace, TurnOpenFlags);
}

void tZoneLoad::MirrorLoad(bool inWidth) {
    MirrorLoadInside(*container, tLoadFigures<tBlockInfo>{blocks, FootprintPieces, usedlength, usedwidth, cogl, cogw,
                                                          LoadSpace},
                     inWidth, MirrorOpenFlags);
}

void tZoneLoad::CenterZoneInLength() {
    if (blocks.IsEmpty()) return;
    const auto inZone = [z = ZoneIndex](const tBlockInfo& b) { return b.zoneix == z; };
    CentreZoneAlongLength(blocks, FootprintPieces, inZone, std::max(LoadSpace.back(), container->back()),
                          std::min(LoadSpace.front(), container->front()));
}

void tZoneLoad::SpreadZoneInLength() {
    const auto inZone = [z = ZoneIndex](const tBlockInfo& b) { return b.zoneix == z; };
    SpreadZoneAlongLength(blocks, FootprintPieces, inZone, LoadSpace.back(),
                          std::min(LoadSpace.front(), container->front()));
}

void tZoneLoad::MoveFloorRowToSpaceEnd() {
    const auto inZone = [z = ZoneIndex](const tBlockInfo& b) { return b.zoneix == z; };
    MoveFloorRowToEnd(blocks, inZone, std::min(LoadSpace.front(), container->front()));
}

void tZoneLoad::PushZoneToContainerEnd() {
    const bool inLength = LoadSpace.growLength;
    const bool inWidth = LoadSpace.growWidth;
    if (!inLength && !inWidth) return;
    if (inLength && std::fabs(drawlstart + drawlength - container->front()) > 1e-5) return;
    if (inWidth && std::fabs(drawwstart + drawwidth - container->right()) > 1e-5) return;
    if ((inLength && container->cogLengthLimited) || (inWidth && container->cogWidthLimited)) return;
    const TDirection dir = inLength ? diBackFront : diLeftRight;
    const double d = inLength ? container->length - usedlength : container->width - usedwidth;
    for (auto& b : blocks)
        if (b->zoneix == ZoneIndex) b->MoveBy(d, dir);
    for (auto& p : FootprintPieces) {
        if (p->zoneIndex != ZoneIndex) continue;
        p->MoveBy(d, dir);
        // Both rectangles describe the piece's top where it now stands.
        for (tPieceRect* r : {&p->supportRect, &p->footRect}) {
            if (inLength) {
                r->back += d;
                r->front += d;
            } else {
                r->left += d;
                r->right += d;
            }
        }
    }
    // The used extents follow the blocks, so that a second push finds nothing left to move.
    tBuildLoad::RecomputeUsedExtents();
    ComputeCentreOfGravity();
}

}  // namespace trv::mpe
