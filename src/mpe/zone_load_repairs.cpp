// The removals the search runs after a build: blocks of box types that may not be split, blocks
// after a recorded block count, an underfilled zone, and under ftrChimney the blocks no wall can
// reach. Every removal goes through RemoveBlock, so units, totals and zone counters follow.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/zone_repairs.hpp"
#include "model/opt_info.hpp"
#include "mpe/zone_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

namespace {

// Coordinates within this distance count as equal, so rounding left over from moves does not break
// contact with a wall or the floor.
constexpr double kTol = 1e-5;

bool AtZero(double v) noexcept { return std::fabs(v) <= kTol; }

// The distance of a wall that no side reaches.
constexpr double kNoWall = 99999.0;

}  // namespace

// Pieces are dropped while the block can still be read, so this step has to come before
// RemoveBlock. Callers rebuild the footprint pieces once, after their last removal.
void tZoneLoad::RemoveRepairBlock(tBlockInfo* block) {
    // A rebuild keeps nothing under limiting supported weights: there the block's own pieces go.
    if (bdat->heavyStackRisk) DropBlockPieces(*block);
    RemoveBlock(block);
}

// Takes out blocks of box types that are only partly placed, and returns true if at least one
// block went. The counter update in the first loop runs even when splitting is allowed and nothing
// is removed.
bool tZoneLoad::RemovePartialBoxBlocks(bool log) {
    const bool single = bdat->boxTypeCount == 1 || DiffBoxesUsed == 1;
    removalMark_.assign(bdat->boxes.size(), 0);
    for (const auto& x : bdat->boxes) {
        const auto i = static_cast<std::size_t>(x->index);
        if (i >= TargetCount.size()) continue;
        // With a target of 10 and 3 remaining, 7 are placed. The counter below only ever rises,
        // and only when a single box type is in play.
        const int32_t placed = TargetCount[i] - Remaining[i];
        if (x->workCounterA < placed && single) x->workCounterA = placed;
    }
    if (!container->settings.neversplitboxes) return false;

    bool removed = false;
    // Walking from the last block down means a removal does not shift the indexes still to be
    // visited.
    for (int32_t k = blocks.Count() - 1; k >= 0; --k) {
        tBlockInfo* b = blocks[k];
        tBoxInfo* x = b->box;
        if (x == nullptr || b->config == nullptr) continue;
        const auto i = static_cast<std::size_t>(x->index);
        if (i >= TargetCount.size()) continue;
        // Read afresh for each block, since removing an earlier block of the same type may have
        // changed it.
        const int32_t r = Remaining[i];
        const int32_t target = TargetCount[i];
        // Zero remaining means the type is complete, and remaining equal to the target means none
        // of it is placed; neither is a split. With a target of 10, only 1 to 9 remaining goes on.
        if (!(0 < r && r < target)) continue;
        if (!RunHasFeature(*optinfo, ftrMarnovi) && !x->RemovalKeepsContainerCount(target - r)) continue;
        // Marked before the decision to take the block, so a type whose block is held back by one
        // above it still counts.
        if (i < removalMark_.size()) removalMark_[i] = 1;
        const bool take = bdat->finishEachSequence || !HasBlockAbove(*b);
        if (log && Logging())
            Log(std::string(take ? "Block removed" : "Block not removed") + " - qty " + std::to_string(b->NumBoxes()) +
                " $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$ " + x->id);
        if (!take) continue;
        RemoveRepairBlock(b);
        removed = true;
    }
    if (removed) RebuildFootprintPieces(false);
    // The mark raises a type's count by one per call, however many of its blocks were handled.
    for (const auto& x : bdat->boxes) {
        const auto i = static_cast<std::size_t>(x->index);
        if (i < removalMark_.size() && removalMark_[i] != 0) ++x->removedCount;
    }
    return removed;
}

bool tZoneLoad::HasBlockAbove(const T3DBaseSpace& space) const noexcept {
    return AnyBlockDirectlyAbove(blocks, space, container->MaxHeightDiffAt(false, space.top()));
}

void tZoneLoad::RemoveBlocksAfterMark() {
    if (RemoveBlocksAfterIndex(blocks, BlockMark1, [this](int32_t i) { RemoveRepairBlock(blocks[i]); }))
        RebuildFootprintPieces(false);
}

void tZoneLoad::RemoveBlocksAfterWeightMark() {
    if (RemoveBlocksAfterIndex(blocks, BlockMark2, [this](int32_t i) { RemoveRepairBlock(blocks[i]); }))
        RebuildFootprintPieces(false);
}

void tZoneLoad::ClearUnderfilledZone() {
    // The zone index is copied into the test, so it stays fixed while blocks are being removed.
    const auto inZone = [z = ZoneIndex](const tBlockInfo& b) { return b.zoneix == z; };
    if (ClearZoneBelowMinimum(blocks, ZoneUnits, LoadSpace.minUnits, inZone,
                              [this](int32_t i) { RemoveRepairBlock(blocks[i]); }))
        RebuildFootprintPieces(false);
}

void tZoneLoad::RepairAfterBuild() {
    // Blocks after the mark go first, so the zone minimum is judged on what is left.
    if (container->pallet.fulllayersonly) RemoveBlocksAfterMark();
    ClearUnderfilledZone();
}

// ---- blocks no wall can reach ----

bool tZoneLoad::TouchesBackWall(const tBlockInfo& b, double x) const noexcept {
    // A reach of zero asks for actual contact. A larger x accepts a block whose back is at most x
    // from coordinate zero, provided no other block lies behind it.
    if (AtZero(x)) return AtZero(b.back());
    if (b.back() > x + kTol) return false;
    for (const auto& o : blocks)
        if (o.get() != &b && o->Behind(b)) return false;
    return true;
}

bool tZoneLoad::TouchesLeftWall(const tBlockInfo& b, double x) const noexcept {
    if (AtZero(x)) return AtZero(b.left());
    if (b.left() > x + kTol) return false;
    for (const auto& o : blocks)
        if (o.get() != &b && o->LeftOf(b)) return false;
    return true;
}

bool tZoneLoad::TouchesRightWall(const tBlockInfo& b, double x) const noexcept {
    if (AtZero(x)) return TolEqual(b.right(), LoadSpace.right());
    // With a width of 100 and a reach of 5, the right side must be at 95 or beyond, within
    // tolerance.
    if (b.right() < LoadSpace.width - x - kTol) return false;
    for (const auto& o : blocks)
        if (o.get() != &b && o->RightOf(b)) return false;
    return true;
}

bool tZoneLoad::TouchesFrontWall(const tBlockInfo& b, double x) const noexcept {
    if (AtZero(x)) return TolEqual(b.front(), LoadSpace.front());
    if (b.front() < LoadSpace.length - x - kTol) return false;
    for (const auto& o : blocks)
        if (o.get() != &b && o->InFrontOf(b)) return false;
    return true;
}

bool tZoneLoad::TouchesAnyWall(const tBlockInfo& b, double x) const noexcept {
    return TouchesBackWall(b, x) || TouchesLeftWall(b, x) || TouchesRightWall(b, x) || TouchesFrontWall(b, x);
}

bool tZoneLoad::StandsOnSomething(const tBlockInfo& b) const noexcept {
    if (AtZero(b.bottom())) return true;
    for (const auto& o : blocks)
        if (o.get() != &b && b.OnTopOf(*o, 0)) return true;
    return false;
}

// Shifts the block along one axis to the closest wall it has a free path to, and returns false,
// leaving it in place, if there is none.
bool tZoneLoad::MoveToNearestWall(tBlockInfo& b) {
    const tSpaceData& S = LoadSpace;
    const double cw = b.Center(diLeftRight);
    const double cl = b.Center(diBackFront);
    const double sw = S.Center(diLeftRight);
    const double sl = S.Center(diBackFront);
    // A side qualifies only if the block's centre lies nearer to it than to the opposite side. In
    // a space from 0 to 100, a block from 10 to 40 has its centre at 25, so left gives 10 and
    // right gives kNoWall. A block centred on both axes has no candidate.
    const double left = b.left() >= S.left() - kTol && TouchesLeftWall(b, 999) && sw - cw > kTol
                            ? b.left() - S.left() : kNoWall;
    const double right = b.right() <= S.right() + kTol && TouchesRightWall(b, 999) && cw - sw > kTol
                             ? S.right() - b.right() : kNoWall;
    const double back = b.back() >= S.back() - kTol && TouchesBackWall(b, 999) && sl - cl > kTol
                            ? b.back() - S.back() : kNoWall;
    const double front = b.front() <= S.front() + kTol && TouchesFrontWall(b, 999) && cl - sl > kTol
                             ? S.front() - b.front() : kNoWall;
    int side = -1;  // 0 left, 1 right, 2 back, 3 front
    double best = kUnlimitedValue;
    const double dist[4] = {left, right, back, front};
    for (int k = 0; k < 4; ++k)
        if (dist[k] > 0 && dist[k] < best) {
            best = dist[k];
            side = k;
        }
    // kNoWall can itself win the loop when no side qualifies, so it is ruled out here.
    if (side < 0 || best >= kNoWall) return false;
    // Keeps the old position, because the pieces to drop belong to where the block stood before
    // the move.
    const t3DSpace before(b.length, b.width, b.height, b.crd);
    switch (side) {
        case 0: b.MoveTo(S.left(), diLeftRight); break;
        case 1: b.MoveTo(S.right() - b.width, diLeftRight); break;
        case 2: b.MoveTo(S.back(), diBackFront); break;
        default: b.MoveTo(S.front() - b.length, diBackFront); break;
    }
    if (bdat->heavyStackRisk) {
        DropBlockPieces(before);
        AddBlockPieces(b);
    }
    return true;
}

// Strict mode removes blocks with no wall within reach of 5 and moves nothing. Otherwise a block
// with no open path to a wall goes, and one with a path is first pushed against the wall.
void tZoneLoad::RemoveUnreachableBlocks(bool strict) {
    if (optinfo == nullptr || !RunHasFeature(*optinfo, ftrChimney)) return;
    SplitBlocks(false, false, false);
    bool changed = false;
    // A pass ends at its first removal. A block moved to a wall may leave what stood on it
    // standing on nothing, so a pass that moved a block is followed by another as well.
    for (bool again = true; again;) {
        again = false;
        for (int32_t k = blocks.Count() - 1; k >= 0; --k) {
            tBlockInfo* b = blocks[k];
            bool remove = false;
            if (strict) {
                remove = !TouchesAnyWall(*b, 5);
            } else if (!TouchesAnyWall(*b, 999)) {
                remove = true;
            } else if (!TouchesAnyWall(*b, 0)) {
                if (MoveToNearestWall(*b)) again = changed = true;
                // Tested again after the move; a block that could not be moved still touches
                // nothing and is removed.
                remove = !TouchesAnyWall(*b, 0);
            }
            // Applies in both modes, and also catches blocks whose support went in an earlier
            // pass.
            if (!remove && !StandsOnSomething(*b)) remove = true;
            if (remove) {
                RemoveRepairBlock(b);
                again = changed = true;
                break;
            }
        }
    }
    if (!changed) return;
    // Extents and footprint pieces are brought up to date once, after the passes have settled.
    tBuildLoad::RecomputeUsedExtents();
    RebuildFootprintPieces(false);
}

}  // namespace trv::mpe
