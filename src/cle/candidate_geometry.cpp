// How a candidate sits on the placed blocks directly below it: nesting into a tapered unit of the
// same configuration, settling onto the highest block (and toward the centre of a one-unit block
// with a frame top), the box type's position grid, the underhang of the blocks below, what may
// carry the package under the stack-base rule, and a block of the same footprint below.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "cle/build_load.hpp"
#include "cle/package_units.hpp"
#include "engine/structured_top.hpp"
#include "foundation/features.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

namespace {

// The block's top lies within mhd below the unit's bottom and their footprints overlap.
inline bool BlockBelowUnit(const tBlockInfo& b, const tPlacedUnit& u, double mhd) noexcept {
    return b.DirectlyBelow(u.lo, u.hi, mhd);
}


}  // namespace

bool tBuildLoad::NestsOnSameConfig(const tPackageInfo& package, const T3DCoord& corner) const noexcept {
    if (package.nl > 1 || package.nw > 1) return false;
    if (AtFloorLevel(corner.hcoord) || layerMode) return false;
    if (package.config == nullptr || package.config->TopType() != ttTapered) return false;
    const double mhd = container->MaxHeightDiffAt(false, corner.hcoord);
    for (const auto& b : blocks) {
        if (b->config != package.config) continue;
        if (TolEqual(b->back(), corner.lcoord) && TolEqual(b->left(), corner.wcoord) &&
            TolGreaterEqual(b->top(), corner.hcoord - mhd) && TolLessEqual(b->top(), corner.hcoord))
            return true;
    }
    return false;
}

void tBuildLoad::SettleOnBlock(t3DSpace& candidate, bool centreOnly) const noexcept {
    if (AtFloorLevel(candidate.bottom())) return;
    const tBlockInfo* single = nullptr;
    int32_t below = 0;
    double h = 0;
    for (const auto& b : blocks) {
        if (!b->DirectlyBelow(candidate, container->MaxHeightDiffBetween(*b, candidate))) continue;
        if (below == 0 || TolGreater(b->top(), h)) h = b->top();
        single = b.get();
        ++below;
    }
    if (below == 0) return;
    if (!layerMode && !space.stateFlagC) candidate.SetBottom(h);

    if (below != 1 || single->config == nullptr || !single->config->IsUprightStructuredTop() ||
        single->numdeep != 1 || single->numwide != 1)
        return;
    const tBlockInfo& b = *single;
    const tTopSlideAxes axes = StructuredTopSlideAxes(*b.config, b.TopTypeAsPlaced(), candidate.length, candidate.width);
    // Non-virtual moves: the candidate is a plain space and the check runs for every spot.
    if (axes.alongLength)
        candidate.T3DBaseSpace::MoveBy(
            SlideTowardCentre(b.back(), b.length, candidate.back(), candidate.length, centreOnly), diBackFront);
    if (axes.acrossWidth)
        candidate.T3DBaseSpace::MoveBy(
            SlideTowardCentre(b.left(), b.width, candidate.left(), candidate.width, centreOnly), diLeftRight);
}

bool tBuildLoad::AlignToPositionGrid(const tPackageInfo& package, T3DCoord& corner) const noexcept {
    if (AtFloorLevel(corner.hcoord) || package.box == nullptr || package.box->minConfigUnits <= 1) return true;
    if (package.config != nullptr && package.config->isPredefinedLayer) return true;
    const double g = package.box->positionStep;
    // A grid without a positive step has no position to be off.
    if (!(g > 0)) return true;
    const double mhd = container->MaxHeightDiffAt(false, corner.hcoord);
    auto offGrid = [g](double a, double b) {
        const double q = std::fabs(a - b) / g;
        return q - std::trunc(q) >= 0.001;
    };
    // The move that puts start on the grid of a block starting at blockStart.
    auto onGrid = [g](double blockStart, double start) {
        if (TolLessEqual(blockStart, start))
            return blockStart + static_cast<double>(RoundUp64((start - blockStart) / g)) * g;
        return blockStart - static_cast<double>(RoundHalfEven((blockStart - start) / g)) * g;
    };
    bool movedL = false;
    bool movedW = false;
    tPlacedUnit u;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        if (!PlaceBottomUnit(package, corner, i, u)) continue;
        for (const auto& b : blocks) {
            if (b->box != package.box) continue;
            // The unit moves with the corner: place it again for every block.
            PlaceUnit(package, corner, i, u);
            if (!BlockBelowUnit(*b, u, mhd)) continue;
            if (offGrid(b->back(), u.lo.lcoord)) {
                if (movedL) return false;
                corner.lcoord += onGrid(b->back(), u.lo.lcoord) - u.lo.lcoord;
                movedL = true;
            }
            if (offGrid(b->left(), u.lo.wcoord)) {
                if (movedW) return false;
                corner.wcoord += onGrid(b->left(), u.lo.wcoord) - u.lo.wcoord;
                movedW = true;
            }
        }
    }
    return true;
}

bool tBuildLoad::UnderhangOk(const tPackageInfo& package, const T3DCoord& corner) const noexcept {
    const double x = container->settings.absmaxunitunderhangontop;
    if (x > container->length || AtFloorLevel(corner.hcoord)) return true;
    const double mhd = container->MaxHeightDiffAt(false, corner.hcoord);
    tPlacedUnit u;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        if (!PlaceBottomUnit(package, corner, i, u)) continue;
        for (const auto& b : blocks) {
            if (!BlockBelowUnit(*b, u, mhd)) continue;
            if (TolGreater(u.lo.lcoord - b->back(), x) || TolGreater(b->front() - u.hi.lcoord, x) ||
                TolGreater(u.lo.wcoord - b->left(), x) || TolGreater(b->right() - u.hi.wcoord, x))
                return false;
        }
    }
    return true;
}

bool tBuildLoad::StackBaseOk(const tPackageInfo& package, const T3DCoord& corner) const noexcept {
    if (!options->featureset.Contains(ftrPavroloUK) || AtFloorLevel(corner.hcoord)) return true;
    const TXMLSettings& st = container->settings;
    const double mhd = container->MaxHeightDiffAt(false, corner.hcoord);
    tPlacedUnit u;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        if (!PlaceBottomUnit(package, corner, i, u)) continue;
        const tConfigInfo& k = *u.config;
        for (const auto& b : blocks) {
            if (b->config == nullptr || !BlockBelowUnit(*b, u, mhd)) continue;
            const tConfigInfo& c = *b->config;
            if (TolLess(c.weight, k.weight) || TolGreater(k.length - c.length, st.absmaxunitoverhang) ||
                TolGreater(c.length - k.length, st.absmaxunitunderhangontop) ||
                TolGreater(k.width - c.width, st.absmaxunitoverhang) ||
                TolGreater(c.width - k.width, st.absmaxunitunderhangontop))
                return false;
        }
    }
    return true;
}

bool tBuildLoad::SameFootprintBelow(const t3DSpace& candidate) const noexcept {
    for (const auto& b : blocks) {
        if (b->DirectlyBelow(candidate, container->MaxHeightDiffBetween(*b, candidate)) &&
            TolEqual(b->length, candidate.length) && TolEqual(b->width, candidate.width) &&
            TolEqual(b->back(), candidate.back()) && TolEqual(b->left(), candidate.left()))
            return true;
    }
    return false;
}

}  // namespace trv::cle
