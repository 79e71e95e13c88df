// Small queries and placement tests of the construction state: floor level, walls, stacking
// limits at a point, the container's separator space, side gaps, and how far the load has come.
// They read the state and change nothing but scratch spaces and the load space's fill level.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "cle/build_load.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

// The load space's bottom counts as floor for the whole container and for zones the job gave;
// a generated zone's bottom does not.
bool tBuildLoad::AtFloorLevel(double h) const noexcept { return IsFloorLevel(space, h); }

bool tBuildLoad::AtOrBelowFloorLevel(double h) const noexcept {
    return TolLessEqual(h, 0) || (space.notGenerated && TolLessEqual(h, space.bottom()));
}

bool tBuildLoad::OnFloor(const T3DCoord& crd) const noexcept {
    return AtFloorLevel(crd.hcoord) ||
           (container->floorVaries && TolLessEqual(crd.hcoord, container->FloorHeightAt(crd.lcoord, crd.wcoord)));
}

bool tBuildLoad::NearSideWall(const T3DBaseObject& item, const T3DCoord& crd) const noexcept {
    return TolGreaterEqual(crd.wcoord + 2 * item.width, 0.9 * container->width);
}

double tBuildLoad::WallFaceArea(const T3DBaseObject& item, const T3DCoord& crd) const noexcept {
    return TolEqual(crd.wcoord, 0) || NearSideWall(item, crd) ? item.length * item.height : 0;
}

double tBuildLoad::RaisedFootprintArea() const noexcept {
    const double b = space.bottom();
    const double d = container->MaxHeightDiffAt(false, b);
    double sum = 0;
    for (const auto& blk : blocks) {
        if (TolGreater(blk->top(), b + 2 * d))
            sum += blk->SpreadFootprintArea(container->settings.unitwidthmargin, container->settings.unitlengthmargin);
    }
    return sum;
}

void tBuildLoad::PositionAtSpot(const tPackageInfo& package, const t3DSpace& spot, t3DSpace& position) const noexcept {
    position.Startup(package, spot.crd);
    // Room for the clamps beside the package.
    if (package.config != nullptr) position.width += package.config->clampSpace;
}

bool tBuildLoad::BothZero(const std::pair<double, double>& pair) noexcept {
    return TolEqual(pair.first, 0) && TolEqual(pair.second, 0);
}

bool tBuildLoad::SupportsEnough(const tBlockInfo& block, const tBlockInfo& other) const noexcept {
    const double insetL = block.config != nullptr ? block.config->TaperInsetLength() : 0;
    const double insetW = block.config != nullptr ? block.config->TaperInsetWidth() : 0;
    const double factor = other.config != nullptr ? other.config->SupportFactor(*container) : container->minSupportFactor;
    const double loL = std::max(block.back() + insetL, other.back());
    const double hiL = std::min(block.front() - insetL, other.front());
    const double loW = std::max(block.left() + insetW, other.left());
    const double hiW = std::min(block.right() - insetW, other.right());
    return other.length * factor <= hiL - loL && other.width * factor <= hiW - loW;
}

namespace {

// The top-view point lies on the block's footprint, edges included.
inline bool HoldsPoint(const tBlockInfo& b, double l, double w) noexcept {
    return TolLessEqual(b.back(), l) && TolLessEqual(l, b.front()) && TolLessEqual(b.left(), w) &&
           TolLessEqual(w, b.right());
}

// The point lies more than the tolerance inside the footprint.
inline bool HoldsPointStrictly(const tBlockInfo& b, double l, double w) noexcept {
    return TolLess(b.back(), l) && TolLess(l, b.front()) && TolLess(b.left(), w) && TolLess(w, b.right());
}

}  // namespace

bool tBuildLoad::StackLimitOk(const tPackageInfo& package, double l, double w) const noexcept {
    const bool perBlockSpare = options->isTressunCarsResh;
    if (perBlockSpare) {
        // Each block's spare count is lowered by every later block at the point: walking backwards
        // the later blocks' units are already summed when a block is reached.
        int64_t later = 0;
        for (int32_t i = blocks.Count() - 1; i >= 0; --i) {
            const tBlockInfo& b = *blocks[i];
            if (!HoldsPoint(b, l, w)) continue;
            const int64_t maxStack = b.config != nullptr ? b.config->maxStack : kUnlimitedCount;
            if (maxStack - b.numhigh - later - package.nh < 0) return false;
            later += b.numhigh;
        }
    }
    const int32_t maxStack = space.stackLimit;
    // Without a smallest height no stack count bounds the container: only the real count decides.
    const double minH = boxData->minHeight;
    const int32_t fitting = minH > 0 ? Trunc32(container->GetHeight() / minH) : std::numeric_limits<int32_t>::max();
    if (maxStack > 9998 || maxStack >= fitting) return true;
    if (perBlockSpare) return true;
    int64_t stacked = 0;
    for (const auto& b : blocks)
        if (HoldsPointStrictly(*b, l, w)) stacked += b->numhigh;
    return maxStack >= package.nh + stacked;
}

bool tBuildLoad::SeparatorSpaceOk(const tPackageInfo& package, const t3DSpace& position) noexcept {
    if (!container->middleGap.has_value() || TolGreater(position.bottom(), 0)) return true;
    const t3DSpace& sep = *container->middleGap;
    const tConfigInfo* c = package.config;
    if (c == nullptr || !c->palletized) return !position.OverlapsLengthWidth(sep);
    const int32_t deep = std::max(package.nl, 1);
    if (c->secondFlag) {
        // One unit of the package, from its back.
        probeSpace.CopyFrom(position);
        probeSpace.length = position.length / deep;
        return probeSpace.OverlapsLengthWidth(sep);
    }
    if (TolLessEqual(position.front(), sep.back()) || TolGreaterEqual(position.back(), sep.front()) || deep == 1)
        return true;
    const double shared = std::min(position.front(), sep.front()) - std::max(position.back(), sep.back());
    return TolGreaterEqual(shared, (deep - 1) * package.length / deep);
}

bool tBuildLoad::WidthGapOk(const t3DSpace& position, double clearance) const noexcept {
    if (!options->isVantric) return true;
    const TXMLSettings& st = container->settings;
    if (container->middleGap.has_value() &&
        RangesOverlap(position.back(), position.front(), container->middleGap->back(), container->middleGap->front())) {
        for (const auto& p : footprintPieces) {
            if (!p->OverlapsLengthHeight(position)) continue;
            double gap = kUnlimitedValue;
            if (TolGreaterEqual(p->left(), position.right()))
                gap = p->left() - position.right();
            else if (TolLessEqual(p->right(), position.left()))
                gap = position.left() - p->right();
            if (!TolGreaterEqual(gap, 6)) return false;
        }
        return true;
    }
    if (TolEqual(st.minwidthgap, 0) && st.maxwidthgap > 999999) return true;
    for (const auto& p : footprintPieces) {
        if (!p->OverlapsLengthHeight(position)) continue;
        double gap = kUnlimitedValue;
        if (TolGreaterEqual(p->left(), position.right() - clearance))
            gap = p->left() - (position.right() - clearance);
        else if (TolLessEqual(p->right(), position.left() + clearance))
            gap = position.left() + clearance - p->right();
        if (!TolGreaterEqual(gap, st.minwidthgap) || !TolLessEqual(gap, st.maxwidthgap)) return false;
    }
    return true;
}

void tBuildLoad::EstimateLoadedFront() noexcept {
    if (container->loadBottomToTop) {
        space.auxValue = space.top();
        return;
    }
    if (container->isPallet) {
        space.auxValue = space.front();
        return;
    }
    double c = container->length;
    if (!spots.IsEmpty()) {
        c = kUnlimitedValue;
        for (const auto& s : spots) c = std::min(c, s->back());
    }
    double v = 0;
    for (const auto& b : blocks) {
        if (TolGreater(b->front(), c)) v += b->height * b->width * (b->front() - std::max(b->back(), c));
    }
    // A load space without cross-section has no depth to fill: the level stays at the spots.
    const double crossSection = space.width * space.height;
    space.auxValue = crossSection != 0 ? (v + pendingVolume - pendingVolumeDone) * 1.1 / crossSection + c : c;
}

}  // namespace trv::cle
