// Loading access: a container is loaded from the door along the length (across the width under
// ftrJZN, from below for bottom-to-top loading). A spot or a candidate behind blocks placed earlier,
// or deeper behind the loaded front than a forklift reaches, is of no use.
#include <cstdint>

#include "cle/build_load.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

bool tBuildLoad::SpotReachable(const tSpotInfo& spot, bool checkReach) const noexcept {
    if (options->isZZZ || options->isTressunCarsResh || container->isPallet || spot.batch == -1 ||
        options->sequencemeanspriority)
        return true;
    const double sBack = spot.back();
    const double sLeft = spot.left();
    const double sBottom = spot.bottom();
    const bool jzn = options->isJZN;
    // Whether a block starting at `start` takes some of the spot's corner region, which ends at
    // `end`. Fixed boxes stand out of loading order, so spots in front of one lie beside blocks
    // that reach further toward the door: there a block that only touches the region's far side
    // leaves the smallest unit's room free and does not block the spot. Loads without fixed boxes
    // keep the inclusive bound their plans were found with.
    const bool touchingFrees = boxData->hasFixedBoxes;
    const auto takes = [touchingFrees](double start, double end) {
        return touchingFrees ? TolLess(start, end) : TolLessEqual(start, end);
    };

    if (container->loadBottomToTop && !jzn) {
        for (const auto& bp : blocks) {
            const tBlockInfo& B = *bp;
            if (B.fixed || B.zoneIndex != zoneIndex) continue;
            if (takes(B.back(), sBack + boxData->minLength) && TolGreater(B.front(), sBack) &&
                takes(B.left(), sLeft + boxData->minWidth) && TolGreater(B.right(), sLeft) &&
                TolGreater(B.top(), sBottom))
                return false;
        }
    } else if (jzn) {
        for (const auto& bp : blocks) {
            const tBlockInfo& B = *bp;
            if (B.fixed) continue;
            if (TolGreater(B.front(), sBack) && TolGreater(B.right(), sLeft) && TolGreater(B.top(), sBottom))
                return false;
        }
    } else if (!container->settings.pinwheelspreferred) {
        for (const auto& bp : blocks) {
            const tBlockInfo& B = *bp;
            if (B.fixed || B.zoneIndex != zoneIndex) continue;
            if (TolGreater(B.front(), sBack) && takes(B.left(), sLeft + boxData->minWidth) &&
                TolGreater(B.right(), sLeft) && takes(B.bottom(), sBottom + boxData->minHeight) &&
                TolGreater(B.top(), sBottom))
                return false;
        }
    }

    if (!container->loadBottomToTop && checkReach && !boxData->percentUnitsUsed && space.stateFlagB) {
        // The loaded front: blocks beyond the spot, or more than one unit deep, move it forward.
        double f = 0;
        for (const auto& bp : blocks) {
            const tBlockInfo& B = *bp;
            if (!B.fixed && TolGreater(B.front(), f) && (TolGreater(B.back(), sBack) || B.numdeep > 1)) f = B.front();
        }
        if (TolLess(sBack, f - container->settings.maxreach)) return false;
    }
    return true;
}

void tBuildLoad::DropUnreachableSpots() {
    if (container->isPallet) return;
    for (int32_t i = spots.Count() - 1; i >= 0; --i)
        if (!SpotReachable(*spots[i], true)) DeleteSpot(i, false);
}

bool tBuildLoad::BlockedFromAccess(const tPackageInfo& package, const T3DCoord& corner) const noexcept {
    const bool jzn = options->isJZN;
    if (container->loadBottomToTop && !jzn) return false;
    const double top = corner.hcoord + package.height;
    const double right = corner.wcoord + package.width;
    const double front = corner.lcoord + package.length;

    if (!jzn) {
        for (const auto& bp : blocks) {
            const tBlockInfo& B = *bp;
            if (B.zoneIndex != zoneIndex || B.box == package.box) continue;
            const tGroupInfo* g = B.box != nullptr ? B.box->group : nullptr;
            const bool old = mixedSequences && B.batch + options->maxseqlookahead < currentBatch;
            const bool foreign =
                groupRestricted && g != seqGroup && !(runSettings.seqGroup2Active && g == seqGroup2);
            if (!old && !foreign) continue;
            if (TolGreater(B.back(), front) && TolLessEqual(B.left(), right) && TolGreater(B.right(), corner.wcoord) &&
                TolLessEqual(B.bottom(), top) && TolGreater(B.top(), corner.hcoord))
                return true;
        }
        return false;
    }
    if (container->loadBottomToTop) {
        for (const auto& bp : blocks) {
            const tBlockInfo& B = *bp;
            if (B.fixed) continue;
            if (TolGreater(B.front(), corner.lcoord) && TolGreater(B.right(), corner.wcoord) &&
                (TolGreater(B.top(), corner.hcoord) || TolGreater(B.bottom(), corner.hcoord)))
                return true;
        }
        return false;
    }
    const int32_t sequence = package.box != nullptr ? package.box->sequence : 0;
    for (const auto& bp : blocks) {
        const tBlockInfo& B = *bp;
        if (B.fixed || B.box == package.box || B.batch > sequence) continue;
        if (TolGreater(B.front(), corner.lcoord) && TolGreaterEqual(B.left(), right) && TolGreater(B.top(), corner.hcoord))
            return true;
    }
    return false;
}

}  // namespace trv::cle
