// Fork and drop placement when the conveyor runs with the loading direction: the blocks are
// packed from the top end of the gripper frame downwards, each fork on the grid as near the
// block's middle as the side gaps allow.
#include <algorithm>

#include "blocks/gripper_functions.hpp"
#include "blocks/gripper_planning.hpp"
#include "foundation/numbers.hpp"

namespace trv {

using namespace gripperplan;

void tGripperFunctions::MarkSingleBlockPickups() {
    for (const auto& pu : pickupList)
        if (!pu->drops.empty() && pu->drops.front()->blocks.size() == 1)
            pu->drops.front()->blocks.front()->markedfordelete = true;
}

void tGripperFunctions::PlaceForksForward(TPickupInfo& pickup, int32_t& counter) {
    pickup.xpos = 0;
    if (pickup.drops.empty()) return;
    TDropInfo& drop = *pickup.drops.front();
    const TXMLGripper& g = gripper;
    const double D = g.distToStop;
    const double half = g.forkWidth / 2;
    const double gap = g.forkMinPickupSideGap;
    const double base = g.forkBaseWidth + g.forkMinDistance;
    const auto n = static_cast<int32_t>(std::min(pickup.forks.size(), drop.forks.size()));
    auto pf = [&](int32_t i) -> TForkInfo& { return pickup.forks[static_cast<size_t>(i)]; };
    auto df = [&](int32_t i) -> TForkInfo& { return drop.forks[static_cast<size_t>(i)]; };

    // Start positions: the last fork at the lowest grid position, each lower index at least one
    // base and gap above the next.
    for (int32_t i = n - 1; i >= 0; --i) {
        TForkInfo& f = pf(i);
        f.block = nullptr;
        f.pos = TCoord3D{};
        if (i == n - 1) {
            f.pos.x = g.lowForkOffset;
            continue;
        }
        const double above = pf(i + 1).pos.x;
        f.pos.x = above + g.forkPitch;
        int32_t steps = 0;
        while (TolLess(f.pos.x, above + base) && WalkStep(steps)) f.pos.x += g.forkPitch;
    }
    for (int32_t i = 0; i < n; ++i) df(i).pos = pf(i).pos;

    auto& blocks = drop.blocks;
    if (blocks.empty()) return;
    const bool across = drop.orient == kOrientAcross;
    double B;
    if (across) {
        for (TBlockData* b : blocks) b->ChangeWidthCoord(fullWidth - b->right());
        SortBlocksBy(blocks, CompareLeftAsc);
        drop.robotCrd.x = blocks.back()->right();
        drop.robotCrd.y = 0;
        B = 0;
    } else {
        SortBlocksBy(blocks, CompareBackAsc);
        drop.robotCrd.x = 9999999.0;
        drop.robotCrd.y =
            drop.approach == 1 ? fullLength - blocks.front()->back() : fullLength - blocks.back()->front();
        B = 9999999.0;
    }
    drop.allconnected = drop.BlocksConnected();
    if (!across && drop.approach == 1) std::reverse(blocks.begin(), blocks.end());

    double level = 0;
    int32_t E = 0;
    for (const TBlockData* b : blocks) {
        if (across) {
            B = std::max(B, b->front());
            drop.robotCrd.y = std::max(drop.robotCrd.y, b->front());
        } else {
            B = std::min(B, b->left());
            drop.robotCrd.x = std::min(drop.robotCrd.x, b->left());
        }
        level = std::max(level, b->bottom() + b->nestingdrop);
        E += ForksNeeded(*b, across);
    }
    drop.robotCrd.z = level;

    int32_t slot = 0;
    double a = g.highForkOffset;
    double d = 2 * D;
    double e = 2 * D;
    double f = 0;
    const double wideEnd = 2 * gap + 2.5 * g.forkWidth;
    const size_t count = blocks.size();

    // Gives block G the fork at a in the current slot; second: the pair's second fork.
    auto giveFork = [&](TBlockData& G, bool single, bool second) {
        if (slot < 0 || slot >= n) return;
        TForkInfo& p = pf(slot);
        p.block = &G;
        p.pos = TCoord3D{a, std::min(Depth(G, across) - g.forkMinPickupTipGap, g.maxReach), 0};
        TForkInfo& q = df(slot);
        q.block = &G;
        q.pos.x = e - d + a;
        // Two forks whose whole positions come closer than a base and gap: the later one moves
        // down by one.
        if (slot != 0 && RoundHalfEven(df(slot - 1).pos.x) - RoundHalfEven(q.pos.x) < RoundHalfEven(base))
            q.pos.x -= 1;
        if (second) {
            q.pos.y = df(slot - 1).pos.y;
            q.pos.z = df(slot - 1).pos.z;
        } else {
            q.pos.y = std::min((across ? B - G.front() : G.left() - B) + p.pos.y, g.maxReach);
            q.pos.z = G.bottom() - level + (single ? 0 : G.nestingdrop);
        }
        if (single || second) f = std::max({f, g.clampLength - q.pos.y, 0.0});
    };

    for (size_t k = count; k-- > 0;) {
        TBlockData& G = *blocks[k];
        const bool firstHandled = k == count - 1;
        if (!firstHandled) e += across ? G.right() : -G.back();
        const double s = RowSize(G, across);
        const double low = d - s;
        const double mid = (d + low) / 2;
        int32_t forks = ForksNeeded(G, across);
        // A wide block at either end of the row may take a spare fork.
        if (g.test1 && (firstHandled || k == 0) && forks == 1 && E < g.numForks && TolGreater(s, wideEnd)) {
            forks = 2;
            ++E;
        }
        int32_t steps = 0;
        if (forks == 1) {
            double P = a;
            while (TolGreater(a, mid) && WalkStep(steps)) {
                P = a;
                a -= g.forkPitch;
            }
            if (TolLessEqual(P + half, d - gap)) {
                if (TolGreater(low + gap, a - half)) {
                    a = P;
                } else {
                    // Touching blocks lean the choice by half a pitch: upwards for the first
                    // block, downwards for the others.
                    double bonusP = 0;
                    double bonusA = 0;
                    if (drop.allconnected) (firstHandled ? bonusP : bonusA) = g.forkPitch / 2;
                    if (TolGreater(mid - a - bonusA, P - mid - bonusP)) a = P;
                }
            }
            giveFork(G, true, false);
        } else {
            while (TolGreater(a + half, d - gap) && WalkStep(steps)) a -= g.forkPitch;
            giveFork(G, false, false);
            ++slot;
            steps = 0;
            while (TolGreaterEqual(a - half - g.forkPitch, low + gap) && WalkStep(steps)) a -= g.forkPitch;
            giveFork(G, false, true);
        }
        ++slot;
        if (across) {
            d -= G.width;
            e = e - G.width - G.left();
        } else {
            d -= G.length;
            e = G.front() + e - G.length;
        }
    }

    // The clamp needs the blocks deeper on the forks, within the reach.
    if (f > 0) {
        for (int32_t i = 0; i < n; ++i) {
            TForkInfo& q = df(i);
            if (!TolGreater(q.pos.y, 0)) continue;
            q.pos.y += f;
            if (TolGreater(q.pos.y, g.maxReach)) {
                pf(i).pos.y -= q.pos.y - g.maxReach;
                q.pos.y = g.maxReach;
            }
        }
        if (across)
            drop.robotCrd.y += f;
        else
            drop.robotCrd.x -= f;
    }

    for (int32_t i = 0; i < n; ++i) pf(i).pos.x -= D;
    if (across) {
        SortBlocksBy(blocks, CompareLeftDesc);
        drop.robotCrd.x -= D;
        drop.robotCrd.y = fullLength - drop.robotCrd.y;
    } else {
        SortBlocksBy(blocks, CompareBackDesc);
        drop.robotCrd.y += drop.approach == 1 ? -D : D;
    }
    drop.robotCrd.x = fullWidth - drop.robotCrd.x;
    for (int32_t i = 0; i < n; ++i) df(i).pos.x -= D;

    // Conveyor numbers in row order.
    int32_t index = 0;
    while (static_cast<size_t>(index) < pickupList.size() &&
           pickupList[static_cast<size_t>(index)].get() != &pickup)
        ++index;
    auto number = [&](TBlockData* b) {
        b->pickup = index;
        b->drop = 0;
        b->conveyorseq = ++counter;
    };
    if (across)
        for (TBlockData* b : blocks) number(b);
    else
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) number(*it);

    // Front-left and left-back rows close up: the loaded forks move to the top slots.
    if (across || drop.approach != 1) {
        int32_t j = 0;
        for (int32_t i = 0; i < n; ++i) j += TolEqual(pf(i).pos.y, 0) ? 1 : 0;
        // With no fork under a block (no depth left to insert) there is nothing to close up.
        if (j < n) {
            if (j > 0)
                for (int32_t i = n - 1; i >= j; --i) {
                    pf(i).AssignShallow(pf(i - j));
                    df(i).AssignShallow(df(i - j));
                }
            for (int32_t i = j - 1; i >= 0; --i) {
                pf(i).block = nullptr;
                pf(i).pos = TCoord3D{pf(i + 1).pos.x + base, 0, 0};
            }
            const double x0 = pf(0).pos.x;
            int32_t steps = 0;
            while (TolGreater(pf(0).pos.x + half, D) && WalkStep(steps)) pf(0).pos.x -= g.forkPitch;
            const double moved = x0 - pf(0).pos.x;
            for (int32_t i = 1; i < n; ++i) pf(i).pos.x -= moved;
            pickup.xpos = moved;
            for (int32_t i = 0; i < j; ++i) {
                df(i).pos = TCoord3D{i == 0 ? D - g.forkBaseWidth / 2 : df(i - 1).pos.x - base, 0, 0};
            }
            const TBlockData* K = df(0).block;
            const TBlockData* I = df(n - 1).block;
            // Without a block at either end of the row there is no edge to align the drop forks to.
            if (K && I) {
                const double edge = across ? I->left() - (K->right() - D) : I->back() - (K->front() - D);
                for (int32_t i = j; i < n; ++i) df(i).pos.x += -D - edge;
                if (across)
                    drop.robotCrd.x = I->left() + D;
                else
                    drop.robotCrd.y = fullLength - blocks.back()->front() + D;
            }
            for (int32_t i = 0; i < j; ++i) df(i).block = nullptr;
        }
    }

    SortBlocksBy(blocks, CompareConveyorSeq);
    if (!across)
        for (TBlockData* b : blocks) b->ChangeWidthCoord(fullWidth - b->right());
    PrintTheLot("", &pickup);
}

}  // namespace trv
