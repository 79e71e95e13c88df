// Position tests of the pallet engine's fit check: stack limits at points, later blocks in front,
// the pallet base, under-hang, the position grid, settling on structured tops, same footprints,
// stack room and bracing at the back.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/structured_top.hpp"
#include "foundation/features.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "mpe/block_info.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {

namespace {

// Answers whether a package may stand at a candidate corner, by scanning the placed blocks with no
// index or cache. Each method checks one rule on its own and leaves the load unchanged;
// SnapToBoxGrid and AlignOnStructuredTop instead adjust the position handed to them. The tests of
// what lies underneath share the blocks' DirectlyBelow check with a height tolerance from the
// container, and several pass at once on the floor. Stack room relies on values stored in the
// blocks when they were placed.
constexpr double kEps = 1e-5;

// Missing run options count as the feature being off.
bool HasFeature(const TXMLOptInfo* o, TFeature f) noexcept { return o != nullptr && RunHasFeature(*o, f); }


}  // namespace

// Adds up the stacked units of all blocks that cover the point and refuses once the package would
// exceed the space's limit. With a limit of 5, two blocks of 2 already there and a package 2 high,
// the sum of 6 is refused.
bool tBuildLoad::StackLimitOkAt(const tPackageInfo& package, double l, double w) const noexcept {
    const int32_t n = LoadSpace.stackLimit;
    if (n > 9998) return true;
    // Without a smallest configuration height the container gives no bound on the stack count.
    const double minH = bdat != nullptr ? bdat->minHeightAtPrep : 0;
    // A limit the container height can never reach needs no scan: a height of 240 with a smallest
    // unit of 50 allows 4, so a limit of 4 or more passes.
    if (minH > 0 && n >= std::trunc(container->height / minH)) return true;
    int32_t sum = 0;
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const tBlockInfo& b = *blocks[i];
        // The point must lie strictly inside the block, so a block that only touches it with an
        // edge does not count.
        if (l - b.back() > kEps && b.front() - l > kEps && w - b.left() > kEps && b.right() - w > kEps) {
            sum += b.numh;
            if (n < sum + package.nh) return false;
        }
    }
    return true;
}

// True means an obstacle: a block of the same zone, but another box, stands further along the
// length in the package's path and breaks the batch or group order. Loading from bottom to top has
// no such path.
bool tBuildLoad::HasLaterBlockInFront(const tPackageInfo& package, const T3DCoord& corner) const noexcept {
    if (container->loadBottomToTop) return false;
    const double f = corner.lcoord + package.length;
    const double rw = corner.wcoord + package.width;
    const double tp = corner.hcoord + package.height;
    const int32_t lookahead = optinfo != nullptr ? optinfo->maxseqlookahead : 0;
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const tBlockInfo& b = *blocks[i];
        if (b.zoneix != ZoneIndex || b.box == package.box) continue;
        // The limits are not symmetric. A block starting exactly at the package's right edge or
        // top is still in the way; one ending exactly at its left edge or bottom is not.
        if (!(b.back() > f + kEps && b.left() <= rw + kEps && b.right() > corner.wcoord + kEps &&
              b.bottom() <= tp + kEps && b.top() > corner.hcoord + kEps))
            continue;
        const tGroupInfo* group = b.box != nullptr ? b.box->group : nullptr;
        // With a look-ahead of 1 and current batch 3, a block of batch 2 is accepted and one of
        // batch 1 is not.
        const bool batchOk = !multibatch || b.batch + lookahead >= CurBatch;
        const bool groupOk = GroupRestricted == 0 || group == GroupA ||
                             (buildOptions.SecondGroupSwitch && group == GroupB);
        if (!(batchOk && groupOk)) return true;
    }
    return false;
}

// Where overhang is allowed, every bottom unit must have its support share on the pallet, judged
// separately along length and width and not by area.
bool tBuildLoad::PalletBaseSupportOk(const tPackageInfo& package, const T3DCoord& corner) const noexcept {
    if (corner.hcoord > kEps) return true;
    if (!container->OverhangAllowed()) return IsFloorLevel(corner.hcoord);
    const TXMLPallet& pallet = container->pallet;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tBoxinpack slot = package.Slot(i);
        if (!slot.atBottom) continue;
        if (slot.config == nullptr) return false;
        const double s = slot.config->SupportFactor(*container);
        const double bl = package.BoxLength(i);
        const double bw = package.BoxWidth(i);
        const double lo = corner.lcoord + package.BoxOffsetL(i);
        const double left = corner.wcoord + package.BoxOffsetW(i);
        // The pallet begins at the overhang, not at 0. With an overhang of 5, a unit of 40 at 0
        // has 35 on the pallet: enough for a factor of 0.8, which needs 32, but not for 0.9, which
        // needs 36.
        const double onL = std::min(lo + bl, container->LengthLessOverhang()) - std::max(lo, pallet.maxlengthoverhang);
        const double onW =
            std::min(left + bw, container->WidthLessOverhang()) - std::max(left, pallet.maxwidthoverhang);
        if (s * bl - onL > kEps || s * bw - onW > kEps) return false;
    }
    return true;
}

// Compares each bottom unit with each block beneath it, one pair at a time. With a setting of 10,
// a block of 80 under a unit of 60 starting at the same edge sticks out by 20 and fails, even if a
// neighbouring unit covers the rest. A setting above the container length turns the test off.
bool tBuildLoad::UnderhangOk(const tPackageInfo& package, const T3DCoord& corner) const noexcept {
    const double x = container->settings.absmaxunitunderhangontop;
    if (x > container->length || IsFloorLevel(corner.hcoord)) return true;
    const double maxHD = container->MaxHeightDiffAt(false, corner.hcoord);
    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tBoxinpack slot = package.Slot(i);
        if (!slot.atBottom || slot.config == nullptr) continue;
        T3DCoord lo;
        package.BoxCoord(lo, corner, i);
        const T3DCoord hi{lo.lcoord + slot.config->length, lo.wcoord + slot.config->width,
                          lo.hcoord + slot.config->height};
        for (int32_t k = 0; k < blocks.Count(); ++k) {
            const tBlockInfo& b = *blocks[k];
            if (!b.DirectlyBelow(lo, hi, maxHD)) continue;
            // No tolerance: sticking out by exactly the setting passes.
            if (lo.lcoord - b.back() > x || b.front() - hi.lcoord > x || lo.wcoord - b.left() > x ||
                b.right() - hi.wcoord > x)
                return false;
        }
    }
    return true;
}

// Moves the corner so the package lines up with the step grid of blocks of the same box beneath
// it. On false the corner may already have been shifted and is not put back, so a caller that goes
// on needs its own copy.
bool tBuildLoad::SnapToBoxGrid(const tPackageInfo& package, T3DCoord& corner) const noexcept {
    if (IsFloorLevel(corner.hcoord) || package.box == nullptr || package.box->minConfigUnits <= 1) return true;
    if (package.config != nullptr && package.config->isPredefinedLayer) return true;
    const double step = package.box->positionStep;
    // A grid without a positive step has no position to be off.
    if (!(step > 0)) return true;
    const double maxHD = container->MaxHeightDiffAt(false, corner.hcoord);
    // Takes the distance in steps and looks at the fraction: with a step of 10, a distance of 24
    // is 2.4 steps and off the grid.
    const auto offGrid = [step](double a, double b) {
        const double q = std::fabs(a - b) / step;
        return q - std::trunc(q) >= 0.001;
    };
    // Ahead of the block's start the position is rounded up, so 24 from a block at 0 goes to 30.
    // Before it, the nearest step is taken, so 26 against a block at 50 also goes to 30, but 24
    // goes back to 20.
    const auto onGrid = [step](double blockStart, double start) {
        if (blockStart <= start)
            return blockStart + static_cast<double>(RoundUp64((start - blockStart) / step)) * step;
        return blockStart - static_cast<double>(RoundHalfEven((blockStart - start) / step)) * step;
    };
    bool snappedL = false;
    bool snappedW = false;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tBoxinpack slot = package.Slot(i);
        if (!slot.atBottom || slot.config == nullptr) continue;
        for (int32_t k = 0; k < blocks.Count(); ++k) {
            const tBlockInfo& b = *blocks[k];
            if (b.box != package.box) continue;
            // The box moves with the corner: place it again for every block.
            T3DCoord lo;
            package.BoxCoord(lo, corner, i);
            const T3DCoord hi{lo.lcoord + slot.config->length, lo.wcoord + slot.config->width,
                              lo.hcoord + slot.config->height};
            if (!b.DirectlyBelow(lo, hi, maxHD)) continue;
            if (offGrid(b.back(), lo.lcoord)) {
                // Each axis may move once. If another block still finds the package off its grid
                // after that, the two grids do not agree and the position is refused.
                if (snappedL) return false;
                corner.lcoord += onGrid(b.back(), lo.lcoord) - lo.lcoord;
                snappedL = true;
            }
            if (offGrid(b.left(), lo.wcoord)) {
                if (snappedW) return false;
                corner.wcoord += onGrid(b.left(), lo.wcoord) - lo.wcoord;
                snappedW = true;
            }
        }
    }
    return true;
}

// Sets the block on the highest top beneath it and then slides it towards the centre of a
// structured top. The height is left alone in layered loads and when the space has its flag set.
void tBuildLoad::AlignOnStructuredTop(t3DSpace& block, bool centre) const noexcept {
    if (IsFloorLevel(block.bottom())) return;
    const tBlockInfo* single = nullptr;
    int32_t below = 0;
    double top = 0;
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const tBlockInfo& b = *blocks[i];
        if (!b.DirectlyBelow(block, container->MaxHeightDiffBetween(b, block))) continue;
        // The first block found always sets the top, so the starting 0 never competes with a real
        // value.
        if (below == 0 || b.toph > top) top = b.toph;
        single = &b;
        ++below;
    }
    if (below == 0) return;
    if (!layered && !LoadSpace.stateFlagC) block.crd.hcoord = top;
    // Sliding needs one unambiguous partner, a single column beneath. With several blocks below,
    // single holds just the last one found, so it is not used.
    if (below != 1 || single->config == nullptr || !single->config->IsUprightStructuredTop() || single->numl != 1 ||
        single->numw != 1)
        return;
    const tBlockInfo& b = *single;
    const tTopSlideAxes axes = StructuredTopSlideAxes(*b.config, b.TopTypeAsPlaced(), block.length, block.width);
    if (axes.alongLength) block.crd.lcoord += SlideTowardCentre(b.back(), b.length, block.back(), block.length, centre);
    if (axes.acrossWidth) block.crd.wcoord += SlideTowardCentre(b.left(), b.width, block.left(), block.width, centre);
}

// One block has to match in both sizes and both edges; several blocks that form the same outline
// together do not count. There is no shortcut for the floor, so callers handle that case
// themselves.
bool tBuildLoad::SameFootprintBelow(const t3DSpace& block) const noexcept {
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const tBlockInfo& b = *blocks[i];
        if (b.DirectlyBelow(block, container->MaxHeightDiffBetween(b, block)) && TolEqual(b.length, block.length) &&
            TolEqual(b.width, block.width) && TolEqual(b.back(), block.back()) && TolEqual(b.left(), block.left()))
            return true;
    }
    return false;
}

// Only blocks with the same stack id count. Their stackroom already has their own units taken off,
// so a room of 1 refuses a package 2 high.
bool tBuildLoad::StackRoomOk(const tPackageInfo& package, const t3DSpace& block) const noexcept {
    if (IsFloorLevel(block.bottom())) return true;
    const int32_t stackId = package.config != nullptr ? package.config->stackId : -1;
    const bool marnovi = HasFeature(optinfo, ftrMarnovi);
    const bool variantFour = optinfo != nullptr && optinfo->ThreadVariant() == 4;
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const tBlockInfo& b = *blocks[i];
        if (b.stackid != stackId || !b.DirectlyBelow(block, container->MaxHeightDiffBetween(b, block))) continue;
        // Turned stacks of another configuration may go higher on these runs.
        const bool exempt = (b.config != package.config || b.numparts != 1) && marnovi && b.config != nullptr &&
                            package.config != nullptr && b.config->orientation != package.config->orientation &&
                            !variantFour;
        if (!exempt && b.stackroom < package.nh) return false;
    }
    return true;
}

// Every unit that starts a row needs something behind it covering at least half its width, unless
// one of the early exits applies, such as standing against the back of the container or of the
// space.
bool tBuildLoad::BracedAtBack(const tPackageInfo& package, const T3DCoord& corner) const noexcept {
    if (!container->settings.braceunitsatback) return true;
    if (TolEqual(corner.lcoord, container->back())) return true;
    if ((RefLoad == nullptr || RefLoad->AllBoxesIn == 0) && TolEqual(corner.lcoord, LoadSpace.back())) return true;
    if (!package.IsSofa() && BuildSwitchA != 0) return true;
    if (HasFeature(optinfo, ftrMarnovi) && package.config != nullptr &&
        1.5 * package.config->length > package.config->height)
        return true;
    const double reach = container->maxBracingDistance;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tBoxinpack slot = package.Slot(i);
        if (!slot.firstInRow) continue;
        if (slot.config == nullptr) return false;
        T3DCoord at;
        package.BoxCoord(at, corner, i);
        const double bw = slot.config->width;
        const double bh = slot.config->height;
        double lo = std::numeric_limits<double>::max();
        double hi = std::numeric_limits<double>::lowest();
        for (int32_t k = 0; k < blocks.Count(); ++k) {
            const tBlockInfo& b = *blocks[k];
            // A block braces only if its front ends at the unit's back or at most the bracing
            // distance behind it.
            if (b.front() > at.lcoord + kEps || b.front() < at.lcoord - reach - kEps) continue;
            // It must also reach a quarter of the unit's height: for a unit of 100 standing at 50,
            // its top has to be at 75 or more.
            if (b.top() < at.hcoord + 0.25 * bh - kEps) continue;
            if (!RangesOverlap(b.left(), b.right(), at.wcoord, at.wcoord + bw) ||
                !RangesOverlap(b.bottom(), b.top(), at.hcoord, at.hcoord + bh))
                continue;
            // Keeps the outermost ends of the braced width, not the sum of the parts. For a unit
            // from 0 to 40, blocks covering 0 to 5 and 35 to 40 give a span of 40.
            lo = std::min(lo, std::max(b.left(), at.wcoord));
            hi = std::max(hi, std::min(b.right(), at.wcoord + bw));
        }
        // If nothing braces the unit, lo and hi keep their extreme start values, the difference is
        // hugely negative and the unit is refused.
        if (hi - lo < 0.5 * bw - kEps) return false;
    }
    return true;
}

}  // namespace trv::mpe
