// Fork and drop placement when the conveyor runs against the loading direction: forks on the
// grid from the frame's 0 end with the blocks pushed together at the pickup, and at the blocks'
// planned places, gaps included, at the drop.
#include <algorithm>

#include "blocks/gripper_functions.hpp"
#include "blocks/gripper_planning.hpp"
#include "foundation/features.hpp"

namespace trv {

using namespace gripperplan;

namespace {

constexpr double kNone = 9999999.0;

// Hands the blocks' forks (fork1x, fork2x) to the slots: from the top slot down for a left-front
// drop (blocks from the last list entry), else from slot 0 up (blocks in list order); a lower slot
// has the larger x. Slots left over get no block, one base and gap away from their neighbour.
// set(fork, block, first, x) fills one fork; first tells a pair's first fork from its second.
template <class SetFork>
void FillSlots(std::vector<TForkInfo>& forks, const std::vector<TBlockData*>& blocks, bool fromTop,
               double step, SetFork set) {
    const auto n = static_cast<int32_t>(forks.size());
    auto at = [&](int32_t i) -> TForkInfo& { return forks[static_cast<size_t>(i)]; };
    auto inRange = [&](int32_t i) { return i >= 0 && i < n; };
    const int32_t dir = fromTop ? -1 : 1;
    int32_t slot = fromTop ? n - 1 : 0;
    const size_t count = blocks.size();
    for (size_t k = 0; k < count && inRange(slot); ++k) {
        TBlockData& b = *blocks[fromTop ? count - 1 - k : k];
        const double lo = std::min(b.fork1x, b.fork2x);
        const double hi = std::max(b.fork1x, b.fork2x);
        if (b.numforks != 2) {
            set(at(slot), b, true, b.fork1x);
            slot += dir;
            continue;
        }
        set(at(slot), b, true, fromTop ? lo : hi);
        slot += dir;
        if (inRange(slot)) {
            set(at(slot), b, false, fromTop ? hi : lo);
            slot += dir;
        }
    }
    for (; inRange(slot); slot += dir) {
        TForkInfo& f = at(slot);
        f.block = nullptr;
        f.pos = TCoord3D{};
        // The neighbour is the slot just handled; with no block at all there is none.
        if (inRange(slot - dir)) f.pos.x = at(slot - dir).pos.x + (fromTop ? step : -step);
    }
}

}  // namespace

void tGripperFunctions::SetForkCounts() {
    for (const auto& pu : pickupList) {
        if (pu->drops.empty()) continue;
        const TDropInfo& d = *pu->drops.front();
        for (TBlockData* b : d.blocks) b->numforks = ForksNeeded(*b, d.View() == vwFrontLeft);
    }
}

void tGripperFunctions::PlaceForks(TPickupInfo& pickup) {
    pickup.xpos = 0;
    if (pickup.drops.empty()) return;
    TDropInfo& drop = *pickup.drops.front();
    const TXMLGripper& g = gripper;
    const bool across = drop.orient == kOrientAcross;
    const double half = g.forkWidth / 2;
    const double gap = g.forkMinPickupSideGap;
    const double frame = 2 * g.distToStop;
    const double step = g.forkBaseWidth + g.forkMinDistance;
    auto& blocks = drop.blocks;
    if (blocks.empty()) return;

    // Grid positions with the blocks pushed together from the frame's 0 end, the lowest first.
    double y = g.lowForkOffset;
    double z = 0;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        TBlockData& b = **it;
        const double low = z;
        const double high = z + RowSize(b, across);
        const double mid = (low + high) / 2;
        int32_t steps = 0;
        if (b.numforks != 2) {
            double r = y;
            double q = y;
            while (TolGreater(mid, r) && WalkStep(steps)) {
                q = r;
                r += g.forkPitch;
            }
            // The lower candidate when its blade keeps the side gap and the upper one's does not
            // or lies further from the middle.
            const bool lower = TolGreaterEqual(q - half, low + gap) &&
                               (TolLess(high - gap, r + half) || TolGreater(r - mid, mid - q));
            y = lower ? q : r;
            b.fork1x = y;
            b.fork2x = frame;
        } else {
            while (TolGreater(low + gap, y - half) && WalkStep(steps)) y += g.forkPitch;
            b.fork1x = y;
            steps = 0;
            while (TolGreater(high - gap, y + g.forkPitch + half) && WalkStep(steps)) y += g.forkPitch;
            b.fork2x = y;
        }
        z = high;
    }

    const tGripperView view = drop.View();
    const bool fromTop = view == vwLeftFront;
    // Pickup forks, as deep as the block and the reach allow.
    FillSlots(pickup.forks, blocks, fromTop, step, [&](TForkInfo& f, TBlockData& b, bool, double x) {
        f.block = &b;
        f.pos = TCoord3D{x, std::min(Depth(b, across) - g.forkMinPickupTipGap, g.maxReach), 0};
    });

    // At the drop the forks keep the gaps between the blocks.
    double sum = 0;
    for (size_t k = blocks.size() - 1; k-- > 0;) {
        const TBlockData& p = *blocks[k + 1];
        TBlockData& b = *blocks[k];
        sum -= across ? p.right() - b.left() : p.front() - b.back();
        if (sum != 0) {
            b.fork1x += sum;
            if (b.numforks == 2) b.fork2x += sum;
        }
    }

    // Outer edge of the drop and its level.
    double edge = across ? 0 : kNone;
    double level = 0;
    for (const TBlockData* b : blocks) {
        edge = across ? std::max(edge, b->front()) : std::min(edge, b->left());
        level = std::max(level, b->bottom() + b->nestingdrop);
    }

    const TBlockData& firstEntry = *blocks.front();
    const TBlockData& lastEntry = *blocks.back();
    const double shift = fromTop ? 0
                                 : frame - (across ? firstEntry.right() - lastEntry.left()
                                                   : firstEntry.front() - lastEntry.back());
    double shortfall = 0;
    const std::vector<TForkInfo>& pickupForks = pickup.forks;
    const TForkInfo* firstOfPair = nullptr;
    FillSlots(drop.forks, blocks, fromTop, step, [&](TForkInfo& f, TBlockData& b, bool first, double x) {
        f.block = &b;
        f.pos.x = x + shift;
        if (first) {
            const size_t slot = static_cast<size_t>(&f - drop.forks.data());
            const double pickupY = slot < pickupForks.size() ? pickupForks[slot].pos.y : 0;
            f.pos.y = std::min((across ? edge - b.front() : b.left() - edge) + pickupY, g.maxReach);
            f.pos.z = b.bottom() - level;
            shortfall = std::max(shortfall, g.clampLength - f.pos.y);
            firstOfPair = &f;
        } else {
            f.pos.y = firstOfPair->pos.y;
            f.pos.z = firstOfPair->pos.z;
        }
    });

    // The clamp needs the blocks deeper on the forks.
    if (shortfall > 0)
        for (TForkInfo& f : drop.forks)
            if (TolGreater(f.pos.y, 0)) f.pos.y += shortfall;

    if (across) {
        drop.robotCrd.x = firstEntry.right() - g.distToStop;
        drop.robotCrd.y = edge;
    } else {
        drop.robotCrd.x = edge;
        drop.robotCrd.y =
            drop.approach == 1 ? lastEntry.back() + g.distToStop : firstEntry.front() - g.distToStop;
    }
    drop.robotCrd.z = level;
    if (shortfall > 0) {
        if (across)
            drop.robotCrd.y += shortfall;
        else
            drop.robotCrd.x -= shortfall;
    }
}

void tGripperFunctions::MirrorPlanInWidth() {
    if (Direction(gripper.frontLoadDirection) == -1) return;
    const double frame = 2 * gripper.distToStop;
    for (const auto& pu : pickupList) {
        if (pu->drops.empty()) continue;
        TDropInfo& d = *pu->drops.front();
        for (TBlockData* b : d.blocks) b->ChangeWidthCoord(fullWidth - b->right());
        for (TForkInfo& f : pu->forks) f.pos.x = frame - f.pos.x;
        for (TForkInfo& f : d.forks) f.pos.x = frame - f.pos.x;
        d.robotCrd.x = fullWidth - d.robotCrd.x;
        std::reverse(pu->forks.begin(), pu->forks.end());
        std::reverse(d.forks.begin(), d.forks.end());
    }
}

void tGripperFunctions::SetPickupShift() {
    const double halfBase = static_cast<double>(RoundUp64(gripper.forkBaseWidth / 2));
    for (const auto& pu : pickupList) {
        pu->xpos = 0;
        if (pu->drops.empty() || pu->drops.front()->View() == vwLeftFront || pu->forks.empty()) continue;
        const double xl = pu->forks.back().pos.x;
        pu->xpos = std::min(xl < 0 ? xl : 0.0, xl - halfBase);
        for (TForkInfo& f : pu->forks) f.pos.x -= pu->xpos;
    }
}

}  // namespace trv
