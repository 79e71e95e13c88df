// Footprint pieces of placed blocks (their set-up and moving them with their block), the block
// merges the search runs on a construction state, and the length centre of the current zone.
#include <algorithm>

#include "cle/build_load.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

// Keeps footprint pieces in step with placed blocks, merges blocks for the search and finds the
// zone's length centre. A piece gets two rectangles, one for the area it stands on and one for its
// support, and the piece's shape and a raised floor then adjust them. Both merges first call
// SplitBlocks, so they start from the same kind of block list, and then join along their axes. The
// length centre relies on zoneWeight matching the blocks that carry the current zone index.
void tBuildLoad::MoveBlockWithFootprint(tBlockInfo& block, TDirection axis, double distance) {
    trv::MoveBlockWithFootprint(footprintPieces, block, axis, distance);
}

void tBuildLoad::MergeInHeight() {
    SplitBlocks(false, false, false);
    // The height merge leaves layered loads alone; here it must run.
    const bool layers = container->pallet.loadinlayers;
    const bool mode = layerMode;
    container->pallet.loadinlayers = false;
    layerMode = false;
    try {
        MergeAlongAxis(kAxisHeight, kUnlimitedValue);
    } catch (...) {
        // Both flags outlive this call, and one belongs to the container, so a failed merge must
        // not leave them cleared.
        container->pallet.loadinlayers = layers;
        layerMode = mode;
        throw;
    }
    container->pallet.loadinlayers = layers;
    layerMode = mode;
}

void tBuildLoad::MergeInLengthAndWidth() {
    SplitBlocks(false, false, false);
    // Length goes before width, so the width merge sees blocks already joined in length. The limit
    // passed is 55% of the container: 660 for a length of 1200.
    MergeAlongAxis(kAxisLength, 0.55 * container->length);
    MergeAlongAxis(kAxisWidth, 0.55 * container->width);
}

void tBuildLoad::ComputeZoneCogLength() noexcept {
    zoneCogLength = 0;
    // An empty or weightless zone keeps a centre of 0 and avoids the division.
    if (TolEqual(zoneWeight, 0)) return;
    double sum = 0;
    for (const auto& b : blocks)
        if (b->zoneIndex == zoneIndex) sum += (b->back() + b->length / 2) * b->weight;
    // Weights 10 and 30 centred at 100 and 300 give (1000 + 9000) / 40 = 250, less half the unit
    // margin.
    zoneCogLength = sum / zoneWeight - 0.5 * container->settings.unitlengthmargin;
}

void tBuildLoad::SetupFootprintPiece(tOverlapInfo& piece, bool a, bool b) {
    const TXMLSettings& st = container->settings;
    tPieceRect& foot = piece.footRect;
    tPieceRect& sup = piece.supportRect;
    // The margin sits at the front and right of a piece, so the foot leaves it out there.
    foot = tPieceRect{piece.back(), piece.front() - st.unitlengthmargin, piece.left(), piece.right() - st.unitwidthmargin};

    if (!OnFloor(piece.crd)) SupportRegionFromBelow(piece, a, b);

    const tConfigInfo* c = piece.config;
    if (c != nullptr && c->IsUpright() && !(c->IsUprightStructuredTop() && piece.outline)) {
        switch (c->TopType()) {
            case ttTapered: {
                // The inset comes off both ends: a piece from 0 to 100 with inset 10 has its foot
                // from 10 to 90, and the support rectangle is cut to the same range.
                const double il = c->TaperInsetLength();
                const double iw = c->TaperInsetWidth();
                foot = tPieceRect{piece.back() + il, piece.front() - il, piece.left() + iw, piece.right() - iw};
                sup.back = std::max(sup.back, foot.back);
                sup.front = std::min(sup.front, foot.front);
                sup.left = std::max(sup.left, foot.left);
                sup.right = std::min(sup.right, foot.right);
                piece.footArea = c->TopLength() * c->TopWidth();
                break;
            }
            case ttPerimeter:
            case ttCorners:
                piece.footArea = c->FootPrint() / 4;
                break;
            case ttLengthBars:
            case ttWidthBars:
                piece.footArea = c->FootPrint() / 2;
                break;
            default:
                break;
        }
    }

    // A piece standing on the raised floor at one edge is carried up to that edge.
    if (container->floorVaries && !container->uniformRaisedFloor) {
        const double bottom = piece.bottom();
        // The view decides which pair of edges may be extended. The first edge whose floor height
        // matches the bottom wins, and the other is then not tested.
        if (container->frontView) {
            if (TolEqual(container->FloorHeightAt(foot.back, foot.left), bottom))
                sup.left = foot.left;
            else if (TolEqual(container->FloorHeightAt(foot.back, foot.right), bottom))
                sup.right = foot.right;
        } else {
            if (TolEqual(container->FloorHeightAt(foot.back, foot.left), bottom))
                sup.back = foot.back;
            else if (TolEqual(container->FloorHeightAt(foot.front, foot.left), bottom))
                sup.front = foot.front;
        }
    }
}

}  // namespace trv::cle
