// The two spot lists of the construction state: adding a spot (refusing points outside the load
// space, widening neighbours, taking in a spot at the same corner), parking spots nothing
// supports yet, reviving them, reloading and merging the lists.
#include <algorithm>
#include <cstdint>

#include "cle/build_load.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

inline bool SameCorner(const T3DCoord& a, const T3DCoord& b) noexcept { return !CoordsDiffer(a, b); }

// MergeSpots leaves such spots alone, since growing one would invite a package to hang over a top
// that must not be overhung. A spot without a base configuration does not count as one.
inline bool NoOverhangBase(const tSpotInfo& s) noexcept {
    return s.baseConfig != nullptr && s.baseConfig->NoOverhangOnTop();
}

}  // namespace

// Null means either that the point was refused or that an existing spot at the same corner took in
// its size, so callers cannot read it as a failure. Otherwise the new spot is owned by one of the
// two lists, and it may have been parked at once.
tSpotInfo* tBuildLoad::AddSpot(const T3DCoord& crd, bool skipChecks, double l, double w, double h,
                               const tConfigInfo* sourceConfig, bool keepBase, uint8_t kind) {
    // This limit holds even with skipChecks.
    if (crd.hcoord > container->highestPlaceCoord) return nullptr;

    double marginL = boxData->minLength;
    double marginW = boxData->minWidth;
    double marginH = boxData->minHeight;
    if ((rollsPending || boxData->onlyRolls) && container->settings.rollloadingrule == 0) {
        // Halved margins accept spots closer to the far edges: with minLength 60, a spot may start
        // 30 before the front instead of 60.
        marginL /= 2;
        marginW /= 2;
        marginH /= 2;
    }
    const double d = container->MaxHeightDiffAt(false, crd.hcoord);

    if (!skipChecks) {
        if (TolLess(crd.hcoord, space.bottom()) || TolGreater(crd.hcoord, space.top() - marginH) ||
            TolGreater(crd.hcoord, container->GetHeight() - marginH))
            return nullptr;
        if (TolLess(crd.lcoord, space.back()) || TolLess(crd.wcoord, space.left())) return nullptr;
        double x = crd.lcoord;
        double y = crd.wcoord;
        if (container->isPallet) {
            // A package may hang over the pallet's front by its unsupported share.
            const double free = 1 - container->settings.minsupportrequired;
            // x and y serve just the front and right tests below, and the spot itself keeps crd.
            // With a required support of 0.8 and maxLength 100, x moves back by 0.2 * 0.5 * 100 =
            // 10, but not behind the space.
            x = std::max(crd.lcoord - free * 0.5 * boxData->maxLength, space.back());
            if (!options->isVashtol) y = std::max(crd.wcoord - free * 0.5 * boxData->maxWidth, space.left());
        }
        if (TolGreater(x, space.front() - marginL) || TolGreater(y, space.right() - marginW) ||
            TolGreater(x, container->length - marginL) || TolGreater(y, container->WidthLessMargin() - marginW))
            return nullptr;
    }

    // Such a spot must not widen its neighbours, because that would let them reach over the
    // protected top. A spot at the same corner still takes in its size.
    const bool keepsOwnTop = sourceConfig != nullptr && sourceConfig->NoOverhangOnTop() && keepBase;
    for (const auto& sp : spots) {
        tSpotInfo& S = *sp;
        if (SameCorner(crd, S.crd)) {
            // The existing spot keeps its configurations and batch and just grows. Dimensions of
            // zero or less are ignored.
            if (l > 0) S.length = std::max(S.length, l);
            if (w > 0) S.width = std::max(S.width, w);
            if (h > 0) S.height = std::max(S.height, h);
            return nullptr;
        }
        if (keepsOwnTop) continue;
        uint8_t direction = 4;
        // The neighbour grows toward the new corner but is not replaced: the new spot is still
        // created after the loop, so both can be tried.
        if (CornerDirection(S, crd, direction, d) && SpotClearOfPieces(S) && TolLessEqual(crd.hcoord, S.top())) {
            switch (direction) {
                case 1:
                    S.length = std::max(S.length, l);
                    // The new width is measured from the neighbour's left side: left 0 and width
                    // 50 with a new corner at 40 and w 60 gives max(50, 40 + 60 - 0) = 100.
                    S.width = std::max(S.width, crd.wcoord + w - S.left());
                    S.height = std::max(S.height, h);
                    break;
                case 2:
                    S.length = std::max(S.length, l);
                    S.width = std::max(S.width, w);
                    S.height = std::max(S.height, crd.hcoord + h - S.bottom());
                    break;
                default:
                    S.length = std::max(S.length, crd.lcoord + l - S.back());
                    S.width = std::max(S.width, w);
                    S.height = std::max(S.height, h);
                    break;
            }
        }
    }

    std::unique_ptr<tSpotInfo> made = NewSpot(crd, l, w, h);
    tSpotInfo& spot = *made;
    spot.sourceConfig = sourceConfig;
    spot.kind = kind;
    spot.batch = currentBatch;

    double dW = kUnlimitedValue;
    double dL = kUnlimitedValue;
    for (const auto& bp : blocks) {
        const tBlockInfo& B = *bp;
        if (B.zoneIndex != zoneIndex || !TolLessEqual(B.bottom(), crd.hcoord) || !TolGreater(B.top(), crd.hcoord))
            continue;
        if (TolLessEqual(B.back(), crd.lcoord) && TolGreater(B.front(), crd.lcoord) && TolLess(B.left(), crd.wcoord) &&
            TolGreaterEqual(B.right(), crd.wcoord)) {
            const double e = crd.wcoord - B.left();
            // Among the blocks touching or covering the corner from the left, the one whose left
            // side is nearest wins. For a corner at 100 and blocks starting at 0 and 60, the
            // distances are 100 and 40, so the second sets sideConfig; on a tie the first stays.
            // backConfig is found the same way along the length.
            if (TolGreater(dW, e)) {
                dW = e;
                spot.sideConfig = B.config;
            }
        }
        if (TolLessEqual(B.left(), crd.wcoord) && TolGreater(B.right(), crd.wcoord) && TolLess(B.back(), crd.lcoord) &&
            TolGreaterEqual(B.front(), crd.lcoord)) {
            const double e = crd.lcoord - B.back();
            if (TolGreater(dL, e)) {
                dL = e;
                spot.backConfig = B.config;
            }
        }
    }
    spot.baseConfig = keepBase ? sourceConfig : nullptr;

    // A raised point with nothing below it waits in the parked list until a supporting block
    // arrives. Pallets, varying floors, stable pallets and calls with skipChecks bypass this test.
    const bool park = !skipChecks && !container->isPallet && !container->floorVaries && !options->isStablePallet &&
                      !AtFloorLevel(crd.hcoord) && !PointSupported(crd);
    (park ? parkedSpots : spots).Add(std::move(made));
    // The reference outlives the move because moving the pointer hands over ownership and leaves
    // the spot at its address.
    return &spot;
}

// Tries the floor, then the lost spaces, then the footprint pieces. A piece carries points from
// its back and left sides up to, but not including, its front and right, so a corner just past a
// block is unsupported. With a top at 100 and an allowance of 5, a height of 105 still counts and
// 106 does not.
bool tBuildLoad::PointSupported(const T3DCoord& crd) const noexcept {
    if (TolLessEqual(crd.hcoord, container->FloorHeightAt(crd.lcoord, crd.wcoord))) return true;
    for (const auto& ls : container->lostSpaces)
        if (!ls.noStacking && ls.CoordSupported(crd)) return true;
    if (container->LostSpaceCarries(crd)) return true;
    for (const auto& P : footprintPieces) {
        if (TolLessEqual(P->back(), crd.lcoord) && TolLess(crd.lcoord, P->front()) && TolLessEqual(P->left(), crd.wcoord) &&
            TolLess(crd.wcoord, P->right()) &&
            TolLessEqual(crd.hcoord, P->top() + container->MaxHeightDiffAt(false, P->top())) &&
            TolGreater(crd.hcoord, P->bottom()))
            return true;
    }
    return false;
}

bool tBuildLoad::SpotClearOfPieces(const t3DSpace& spot) const noexcept {
    for (const auto& P : footprintPieces)
        if (P->Overlaps3DSpace(spot)) return false;
    return true;
}

void tBuildLoad::ParkSpot(int32_t ix) { MoveSpot(spots, ix, parkedSpots); }

// Brings back at most one spot, searching from the end of the parked list. Left side and height
// must match, the height within the allowance d, but the back position is not compared.
void tBuildLoad::ReviveParkedSpot(const t3DSpace& spot) {
    if (AtFloorLevel(spot.bottom())) return;
    const double d = container->MaxHeightDiffAt(false, spot.bottom());
    for (int32_t i = parkedSpots.Count() - 1; i >= 0; --i) {
        const tSpotInfo& P = *parkedSpots[i];
        if (TolEqual(P.left(), spot.left()) && TolLessEqual(P.bottom(), spot.bottom() + d) &&
            TolGreaterEqual(P.bottom(), spot.bottom() - d) && SpotInSpace(P, space)) {
            MoveSpot(parkedSpots, i, spots);
            return;
        }
    }
}

// Parks every active spot first, so that old and parked ones pass the same tests. Those out of
// reach go to the pool and do not return, the rest become active, and those outside the space are
// parked again for a later reload. Merging comes last, on the final sizes.
void tBuildLoad::ReloadSpots(bool checkReach) {
    for (int32_t i = spots.Count() - 1; i >= 0; --i) ParkSpot(i);
    for (int32_t i = parkedSpots.Count() - 1; i >= 0; --i) {
        std::unique_ptr<tSpotInfo> P = parkedSpots.DeleteButKeep(i);
        if (!SpotReachable(*P, checkReach)) {
            spotPool_.Keep(std::move(P));
            continue;
        }
        if (AtFloorLevel(P->bottom()))
            P->length = TolLessEqual(usedLength, P->back()) ? space.front() - P->back() : usedLength - P->back();
        // The space's height, not its top: a raised space keeps the room its spots had above.
        if (!container->isPallet) P->height = space.height - P->bottom();
        spots.Add(std::move(P));
    }
    for (int32_t i = spots.Count() - 1; i >= 0; --i)
        if (!SpotInSpace(*spots[i], space)) ParkSpot(i);
    EstimateLoadedFront();
    MergeSpots();
}

// Compares each active spot with the later ones; the earlier one grows to cover both and the later
// one is parked, not freed. Loads of rolls alone are left unmerged.
void tBuildLoad::MergeSpots() {
    if (boxData->onlyRolls) return;
    for (int32_t i = 0; i < spots.Count() - 1; ++i) {
        tSpotInfo& A = *spots[i];
        if (NoOverhangBase(A)) continue;
        // After a merge the spot that moves into B's place is not compared with A in this pass.
        for (int32_t j = i + 1; j < spots.Count(); ++j) {
            tSpotInfo& B = *spots[j];
            if (NoOverhangBase(B)) continue;
            if (SameCorner(A.crd, B.crd)) {
                A.length = std::max(A.length, B.length);
                A.width = std::max(A.width, B.width);
                A.height = std::max(A.height, B.height);
                ParkSpot(j);
                continue;
            }
            // Corners on neither the same length nor the same width line never meet: spare the
            // height allowance for the pairs that can.
            if (!TolEqual(A.crd.lcoord, B.crd.lcoord) && !TolEqual(A.crd.wcoord, B.crd.wcoord)) continue;
            uint8_t direction = 4;
            if (!SpotCornerDirection(A, B.crd, direction, container->MaxHeightDiffAt(false, B.bottom()))) continue;
            switch (direction) {
                case 1: {
                    A.length = std::max(A.length, B.length);
                    // Both ends are read before MoveTo, since moving A changes its left and right
                    // sides. A from 0 to 40 and B from 40 to 100 give left 0 and width 100; the
                    // other directions follow the same order.
                    const double lo = std::min(A.left(), B.left());
                    const double hi = std::max(A.right(), B.right());
                    A.MoveTo(lo, diLeftRight);
                    A.width = hi - lo;
                    A.height = std::max(A.height, B.height);
                    break;
                }
                case 2: {
                    A.length = std::max(A.length, B.length);
                    A.width = std::max(A.width, B.width);
                    const double lo = std::min(A.bottom(), B.bottom());
                    const double hi = std::max(A.top(), B.top());
                    A.MoveTo(lo, diBottomTop);
                    A.height = hi - lo;
                    break;
                }
                default: {
                    const double lo = std::min(A.back(), B.back());
                    const double hi = std::max(A.front(), B.front());
                    A.MoveTo(lo, diBackFront);
                    A.length = hi - lo;
                    A.width = std::max(A.width, B.width);
                    A.height = std::max(A.height, B.height);
                    break;
                }
            }
            // Frees a parked spot at B's corner before B joins that list, so that this corner is
            // not parked twice.
            for (int32_t k = parkedSpots.Count() - 1; k >= 0; --k) {
                if (SameCorner(parkedSpots[k]->crd, B.crd)) {
                    FreeSpot(parkedSpots, k);
                    break;
                }
            }
            ParkSpot(j);
        }
    }
}

// The spot with the lowest index at a corner survives. After a removal the inner loop must stop,
// because index i no longer names the spot being compared.
void tBuildLoad::RemoveDuplicateSpots() {
    for (int32_t i = spots.Count() - 1; i >= 1; --i) {
        for (int32_t k = i - 1; k >= 0; --k) {
            if (SameCorner(spots[i]->crd, spots[k]->crd)) {
                RemoveSpot(spots[i], false, false);
                break;
            }
        }
    }
}

void tBuildLoad::DeleteSpot(int32_t ix, bool alsoParked) {
    // Each spot is owned by one list, so the active spot at ix is never also parked: alsoParked has
    // nothing to take out here.
    (void)alsoParked;
    FreeSpot(spots, ix);
}

// Returns the index the spot had among the active ones. Tracing comes first because it reads the
// spot, which may be freed below; the caller's pointer must not be used afterwards.
int32_t tBuildLoad::RemoveSpot(const tSpotInfo* spot, bool alsoParked, bool trace) {
    if (trace && spot != nullptr) TraceSpot(*spot, "gone2");
    if (alsoParked) {
        const int32_t p = parkedSpots.IndexOf(spot);
        if (p >= 0) FreeSpot(parkedSpots, p);
    }
    const int32_t ix = spots.IndexOf(spot);
    if (ix >= 0) FreeSpot(spots, ix);
    return ix;
}

void tBuildLoad::RemoveSpotsAt(const T3DCoord& corner) {
    // Runs downward so that a removal does not shift the entries still to be visited.
    for (int32_t i = spots.Count() - 1; i >= 0; --i)
        if (SameCorner(spots[i]->crd, corner)) RemoveSpot(spots[i], false, true);
}

// Tests just the starting corner: it may lie on the back, left or bottom side but not on the
// front, right or top. A spot that starts inside and sticks out still passes.
bool tBuildLoad::SpotInSpace(const t3DSpace& spot, const tSpaceData& aSpace) noexcept {
    return TolLessEqual(aSpace.back(), spot.back()) && TolLess(spot.back(), aSpace.front()) &&
           TolLessEqual(aSpace.left(), spot.left()) && TolLess(spot.left(), aSpace.right()) &&
           TolLessEqual(aSpace.bottom(), spot.bottom()) && TolLess(spot.bottom(), aSpace.top());
}

}  // namespace trv::cle
