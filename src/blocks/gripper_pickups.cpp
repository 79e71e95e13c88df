// Pickup formation: the load is taken apart from the top, one pickup per cycle. Each cycle forms a
// group in each of the three views, keeps the best and commits it with one drop; then the forks
// are placed and the plan finished in the planning mode's way.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "blocks/gripper_functions.hpp"
#include "blocks/gripper_planning.hpp"

namespace trv {

using namespace gripperplan;

namespace {

// The order matters: ChooseGroup accepts vwLeftBack only if the views before it left nothing, so
// it has to come last.
constexpr tGripperView kViews[] = {vwFrontLeft, vwLeftFront, vwLeftBack};

// Distance of a block's front-left corner from the load's front-left corner.
double DistanceToFrontLeft(const TBlockData& b, double fullLength) noexcept {
    // With fullLength 1200, a block with front 1000 and left 150 is 200 and 150 away, which gives
    // a distance of 250.
    const double dl = b.front() - fullLength;
    const double dw = b.left();
    return std::sqrt(dl * dl + dw * dw);
}

// Whether candidate b replaces the current choice r as a cycle's first block.
bool ReplacesFirst(const TBlockData& b, const TBlockData& r, const TBlockData* previous,
                   double fullLength) noexcept {
    if (TolGreater(b.bottom(), r.bottom())) return true;
    if (!TolEqual(b.bottom(), r.bottom())) return false;
    // Keep to the shape of the previous cycle's first block.
    if (previous && r.LongerThanWide() != previous->LongerThanWide() &&
        b.LongerThanWide() == previous->LongerThanWide())
        return true;
    // Distance decides only between blocks of the same shape. On a tie, or between different
    // shapes, the earlier choice stays.
    return b.LongerThanWide() == r.LongerThanWide() &&
           DistanceToFrontLeft(b, fullLength) < DistanceToFrontLeft(r, fullLength);
}

// A single fork is enough unless the block is marked for two, too heavy or too large along the row.
bool NeedsForkPair(const TBlockData& b, double rowSize, const TXMLGripper& g) noexcept {
    return b.use2forks || b.weight > g.singleForkMaxWeight || rowSize > g.singleForkMaxWidth;
}

}  // namespace

// The caller starts each walk with steps at 0. The fork loops call this after their position test,
// so a step is counted only when the fork really has to move. At the limit the walk ends and the
// fit is judged at the position reached so far.
bool tGripperFunctions::WalkStep(int32_t& steps) const {
    if (++steps <= TXMLGripper::kMaxForkSteps) return true;
    if (!FWalkLimitLogged) {
        FWalkLimitLogged = true;
        TXMLGripper::LogForkStepLimit();
    }
    return false;
}

double tGripperFunctions::SpareForksSpan(int32_t forksUsed) const noexcept {
    const int32_t spare = gripper.numForks - forksUsed;
    // Bases side by side with a gap between neighbours: 4 forks with 2 used, base 100 and distance
    // 10 leave 2 * 100 + 1 * 10 = 210.
    return spare * gripper.forkBaseWidth + (spare - 1) * gripper.forkMinDistance;
}

// Stores the lists for all blocks end to end in FOnTop. If blocks 1 and 2 stand on block 0, the
// starts are 0, 2, 2, 2: block 0 owns entries 0 and 1, the others none. Lookups go by block
// address, so sorting blockList later does no harm, but replacing its blocks would.
void tGripperFunctions::FindBlocksOnTop() {
    const size_t n = blockList.size();
    FBlockIndex.clear();
    for (size_t i = 0; i < n; ++i) FBlockIndex.emplace_back(blockList[i].get(), static_cast<int32_t>(i));
    std::sort(FBlockIndex.begin(), FBlockIndex.end(),
              [](const auto& a, const auto& b) { return std::less<const TBlockData*>()(a.first, b.first); });
    // The extra entry closes the last block's range, so a lookup can read start i + 1 for every
    // block.
    FOnTopStart.assign(n + 1, 0);
    FOnTop.clear();
    for (size_t i = 0; i < n; ++i) {
        FOnTopStart[i] = static_cast<int32_t>(FOnTop.size());
        for (size_t j = 0; j < n; ++j)
            if (j != i && blockList[j]->Above(*blockList[i], 0)) FOnTop.push_back(blockList[j].get());
    }
    FOnTopStart[n] = static_cast<int32_t>(FOnTop.size());
}

// A block given to a pickup is taken for good, so a block that is not taken is still on the load.
bool tGripperFunctions::NothingOnTop(const TBlockData& block) const noexcept {
    const auto it = std::lower_bound(
        FBlockIndex.begin(), FBlockIndex.end(), &block,
        [](const auto& entry, const TBlockData* key) { return std::less<const TBlockData*>()(entry.first, key); });
    // A block the index does not know is checked against the blocks still on the load instead.
    if (it == FBlockIndex.end() || it->first != &block) {
        for (int32_t i = 0; i < viewbListcount; ++i) {
            const TBlockData* b = viewbList[static_cast<size_t>(i)];
            if (b != &block && !b->done && b->Above(block, 0)) return false;
        }
        return true;
    }
    const auto i = static_cast<size_t>(it->second);
    // Members of the group being grown are marked done as well and so do not count here;
    // ApproachClear is what demands that they lie apart from the candidate along the row.
    for (auto k = FOnTopStart[i]; k < FOnTopStart[i + 1]; ++k)
        if (!FOnTop[static_cast<size_t>(k)]->done) return false;
    return true;
}

bool tGripperFunctions::ApproachClear(const TBlockData& q, tGripperView view) const noexcept {
    const bool across = view == vwFrontLeft;
    const double reach = q.bottom() + q.nestingdrop;
    for (int32_t i = 0; i < viewbListcount; ++i) {
        const TBlockData* b = viewbList[static_cast<size_t>(i)];
        if (b == &q) continue;
        // CommitBest moves committed blocks out of the leading entries, so a done block met here
        // belongs to the group being grown.
        if (b->done) {
            // The group's blocks lie wholly to one side of q along the row.
            const bool apart =
                across ? TolLessEqual(q.right(), b->left()) || TolGreaterEqual(q.left(), b->right())
                       : TolLessEqual(q.front(), b->back()) || TolGreaterEqual(q.back(), b->front());
            if (!apart) return false;
            continue;
        }
        if (TolLessEqual(b->top(), reach) || TolGreaterEqual(b->left(), q.right())) continue;
        if (view == vwLeftBack ? TolGreaterEqual(b->back(), q.front()) : TolLessEqual(b->front(), q.back()))
            continue;
        return false;
    }
    return true;
}

// Walks a fork up the grid of lowForkOffset plus whole pitches until it clears the block's low
// edge. With x 0, size 300, side gap 20, fork width 60, pitch and offset 25 and no stop limit, the
// fork lands at 50 and ends at 80, below the upper limit 280. If a base plus distance takes 110, a
// second fork lands at 175 and ends at 205, which also fits; a block of size 200 has the limit 180
// and could not take the pair.
bool tGripperFunctions::ForksFit(const TBlockData& block, bool rowAlongLength, double x) const {
    const TXMLGripper& g = gripper;
    // RowSize asks whether the row runs across the width, the opposite of this method's flag.
    const double s = RowSize(block, !rowAlongLength);
    const double half = g.forkWidth / 2;
    const double upper = x + s - g.forkMinPickupSideGap;
    double c = g.lowForkOffset;
    int32_t steps = 0;
    while (
        (TolGreater(x + g.forkMinPickupSideGap, c - half) || TolGreater(g.maxSpread / 2 - g.distToStop, c)) &&
        WalkStep(steps))
        c += g.forkPitch;
    if (!NeedsForkPair(block, s, g)) return TolGreaterEqual(upper, c + half);
    double e = c + g.forkPitch;
    steps = 0;
    while (TolGreater(g.forkBaseWidth + g.forkMinDistance, e - c) && WalkStep(steps)) e += g.forkPitch;
    return TolGreaterEqual(upper, e + half);
}

// The counterpart of ForksFit from the high end: the block covers x minus its size up to x, and
// the fork walks down from highForkOffset. With x 1000, side gap 20, fork width 60, offset 1000
// and pitch 25 it stops at 950, where its edge reaches 980.
bool tGripperFunctions::ForksFitForward(const TBlockData& block, bool rowAlongWidth, double x) const {
    const TXMLGripper& g = gripper;
    const double s = RowSize(block, rowAlongWidth);
    const double half = g.forkWidth / 2;
    double c = g.highForkOffset;
    int32_t steps = 0;
    while (TolGreater(c + half, x - g.forkMinPickupSideGap) && WalkStep(steps)) c -= g.forkPitch;
    if (!NeedsForkPair(block, s, g)) return TolLessEqual(x - s + g.forkMinPickupSideGap, c - half);
    double e = c - g.forkPitch;
    steps = 0;
    while (TolGreater(g.forkBaseWidth + g.forkMinDistance, c - e) && WalkStep(steps)) e -= g.forkPitch;
    return TolLess(x - s, e - half);
}

bool tGripperFunctions::RowFits(const std::vector<TBlockData*>& group, bool rowAlongLength) const {
    double x = 0;
    // The group is in descending order along the row, so going backwards starts with the lowest
    // block. Blocks are placed as if pushed together: after a block of 300 the next starts at 300,
    // whatever gap they have on the load.
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
        if (!ForksFit(**it, rowAlongLength, x)) return false;
        x += RowSize(**it, !rowAlongLength);
    }
    return true;
}

bool tGripperFunctions::RowFitsForward(const std::vector<TBlockData*>& group, bool rowAlongWidth) const {
    // Here the first entry ends at the top of the row and the others follow downwards. With
    // distToStop 500, a first block of 300 covers 700..1000 and the next ends at 700.
    double x = 2 * gripper.distToStop;
    for (const TBlockData* b : group) {
        if (!ForksFitForward(*b, rowAlongWidth, x)) return false;
        x -= RowSize(*b, rowAlongWidth);
    }
    return true;
}

void tGripperFunctions::InsertByPosition(TBlockData* block, std::vector<TBlockData*>& group,
                                         bool rowAlongWidth) const {
    const double key = RowStart(*block, rowAlongWidth);
    // Inserts before the first smaller start, which keeps the row descending; a block with an
    // equal start goes behind those already there.
    auto it = std::find_if(group.begin(), group.end(),
                           [&](const TBlockData* b) { return RowStart(*b, rowAlongWidth) < key; });
    group.insert(it, block);
}

// Scans from the row's last entry; the row stays in descending order along the row, the order in
// which the check of the whole row places its blocks.
void tGripperFunctions::InsertByPositionForward(TBlockData* block, std::vector<TBlockData*>& group,
                                                bool rowAlongWidth) const {
    const double key = RowStart(*block, rowAlongWidth);
    auto it = group.end();
    while (it != group.begin() && RowStart(**std::prev(it), rowAlongWidth) < key) --it;
    group.insert(it, block);
}

// Picks the block a group grows from, or nullptr if none qualifies in this view. The cheap size,
// level and fork count tests run before those that search the load.
TBlockData* tGripperFunctions::FirstBlock(tGripperView view, const TBlockData* previous) const {
    const bool across = view == vwFrontLeft;
    const bool forward = ConveyorForward();
    // A conveyor direction that is neither 1 nor -1 gets no fork walk at this point; RowFits still
    // judges the row once a second block is tried.
    const bool checkReverse = !forward && Direction(gripper.conveyorDirection) == -1;
    TBlockData* chosen = nullptr;
    for (const auto& bp : blockList) {
        TBlockData& b = *bp;
        if (b.done || TolGreater(RowSize(b, across), gripper.maxSpread)) continue;
        // A lower block can no longer replace the choice: spare it the tests against the load.
        if (chosen && TolLess(b.bottom(), chosen->bottom())) continue;
        if (ForksNeeded(b, across) > gripper.numForks) continue;
        if (!NothingOnTop(b) || !ApproachClear(b, view)) continue;
        if (forward && !ForksFitForward(b, across, 2 * gripper.distToStop)) continue;
        if (checkReverse && !ForksFit(b, !across, 0)) continue;
        if (!chosen || ReplacesFirst(b, *chosen, previous, fullLength)) chosen = &b;
    }
    return chosen;
}

// Grows FGroup greedily from one block. A candidate must pass the level, span, clamp, bracing and
// access tests, and the whole row must still fit the forks with it. After each accepted block the
// scan starts again from the top of blockList, because a block refused earlier can pass once the
// one in its way has joined. Growing ends when a full scan adds nothing or the forks are used up.
void tGripperFunctions::GrowGroup(tGripperView view, TBlockData& first) {
    const TXMLGripper& g = gripper;
    const bool across = view == vwFrontLeft;
    const bool forward = ConveyorForward();
    const int8_t conveyor = Direction(g.conveyorDirection);

    FGroup.blocks.clear();
    FGroup.blocks.push_back(&first);
    FGroup.view = view;
    FGroup.rowsum = RowSize(first, across);
    FGroup.forks = ForksNeeded(first, across);
    // A temporary mark: it keeps the block from being picked again and tells ApproachClear that it
    // is a member, not an obstacle.
    first.done = true;
    double lowLevel = first.bottom() + first.nestingdrop;
    double highLevel = lowLevel;
    double rowStart = RowStart(first, across);
    double rowEnd = RowEnd(first, across);
    // The clamp covers clampLine - clampLength .. clampLine along the length (row across), or
    // clampLine .. clampLine + clampLength across the width (row along).
    double clampLine;
    if (across) {
        clampLine = first.front();
        // A block shorter than the clamp moves the line forward until the clamp ends at the
        // block's back: front 1000, back 800 and clamp length 300 give 1100.
        if (TolGreater(first.back(), clampLine - g.clampLength)) clampLine = first.back() + g.clampLength;
    } else {
        clampLine = first.left();
        if (TolGreater(first.left() + g.clampLength, first.right()))
            clampLine = first.right() - g.clampLength;
    }

    // The reach and clamp tests of a row across the width with the clamp's front at m.
    auto heldAcross = [&](const TBlockData& b, double m) {
        // The first test lets the forks end up to the tip gap short of the block's back. The
        // second wants enough of the block clamped: with m 1000, clamp length 300, minclamping 40
        // and a taper loss of 20, a block whose front is at 750 just passes (700 against 700).
        return TolLessEqual(m - g.maxReach, b.front() - (b.length - g.forkMinPickupTipGap)) &&
               TolLessEqual(m - g.clampLength, b.front() - (b.taperinglosslength / 2 + g.minclamping));
    };
    auto heldAlong = [&](const TBlockData& b, double m) {
        return TolGreaterEqual(m + g.maxReach, b.left() + b.width - g.forkMinPickupTipGap) &&
               TolGreaterEqual(m + g.clampLength, b.left() + g.minclamping + b.taperinglosswidth / 2);
    };
    // The deeper block of a pair must be the one the gripper braces against.
    auto braced = [&](const TBlockData& p, const TBlockData& q) {
        // The block that comes first must have at least f times the other's depth. With f 0.5 and
        // a second block 500 deep, a first block of 300 passes and one of 200 does not.
        const double f = g.minPickUpBracingFactor;
        const double dp = Depth(p, across);
        const double dq = Depth(q, across);
        bool pFirst;
        if (across)
            pFirst = (conveyor == 1 || conveyor == -1) ? TolLessEqual(p.left(), q.left())
                                                       : TolGreaterEqual(p.left(), q.left());
        else if (conveyor == -1)
            pFirst = !TolLessEqual(p.front(), q.front());
        else
            pFirst = !TolLessEqual(q.front(), p.front());
        return pFirst ? TolGreaterEqual(dp, f * dq) : TolGreaterEqual(dq, f * dp);
    };

    bool added = true;
    while (added && FGroup.forks < g.numForks) {
        added = false;
        for (const auto& qp : blockList) {
            TBlockData& q = *qp;
            if (q.done) continue;
            if (first.noturnpickuponly && q.LongLeading() != first.LongLeading()) continue;
            if (q.donotsplitlayer && q.layerix != first.layerix) continue;
            const double level = q.bottom() + q.nestingdrop;
            // The window is measured from both extremes, so it narrows as the group spreads: low
            // 0, high 50 and stroke 80 admit levels from -30 to 80.
            if (!TolGreaterEqual(level, highLevel - g.forkVerticalStroke) ||
                !TolLessEqual(level, lowLevel + g.forkVerticalStroke))
                continue;
            const int32_t forks = FGroup.forks + ForksNeeded(q, across);
            if (forks > g.numForks) continue;
            // Unused forks still need room on the frame. With maxSpread 1200 and 210 for spare
            // forks the span is 990, so a row at 300..600 admits blocks between -390 and 1290.
            const double span = g.maxSpread - SpareForksSpan(forks);
            if (!TolGreaterEqual(RowStart(q, across), rowEnd - span) ||
                !TolLessEqual(RowEnd(q, across), rowStart + span))
                continue;
            double m;
            bool held = true;
            if (across) {
                // The line the clamp would need with q in the group. It can only move forward, and
                // the members are tested against it only when it does; clampLine itself changes
                // once q is accepted.
                m = std::max(clampLine, q.front());
                if (TolGreater(q.back(), m - g.clampLength)) m = q.back() + g.clampLength;
                if (!heldAcross(q, m)) continue;
                if (m > clampLine)
                    for (const TBlockData* p : FGroup.blocks) held = held && heldAcross(*p, m);
            } else {
                m = std::min(clampLine, q.left());
                if (TolGreater(m + g.clampLength, q.right())) m = q.right() - g.clampLength;
                if (m < clampLine)
                    for (const TBlockData* p : FGroup.blocks) held = held && heldAlong(*p, m);
            }
            if (!held) continue;
            bool bracedAll = true;
            for (const TBlockData* p : FGroup.blocks) bracedAll = bracedAll && braced(*p, q);
            if (!bracedAll || !NothingOnTop(q) || !ApproachClear(q, view)) continue;
            if (forward)
                InsertByPositionForward(&q, FGroup.blocks, across);
            else
                InsertByPosition(&q, FGroup.blocks, across);
            if (!(forward ? RowFitsForward(FGroup.blocks, across) : RowFits(FGroup.blocks, !across))) {
                // The row had to be tested with q in place, since an inserted block shifts its
                // neighbours along the fork grid; a failed try is undone here.
                FGroup.blocks.erase(std::find(FGroup.blocks.begin(), FGroup.blocks.end(), &q));
                continue;
            }
            FGroup.rowsum += RowSize(q, across);
            FGroup.forks = forks;
            q.done = true;
            lowLevel = std::min(lowLevel, q.bottom());
            highLevel = std::max(highLevel, q.bottom());
            rowStart = std::min(rowStart, RowStart(q, across));
            rowEnd = std::max(rowEnd, RowEnd(q, across));
            clampLine = m;
            added = true;
            break;
        }
    }
    // The next view must start from the same load, so the marks are taken back; CommitBest sets
    // them for good.
    for (TBlockData* b : FGroup.blocks) b->done = false;
}

void tGripperFunctions::ChooseGroup(bool& success) {
    const TGroup& g = FGroup;
    const TGroup& b = FBest;
    bool take;
    if (g.view == vwLeftBack) {
        // The last resort: taken only when nothing else was, and the plan stops with it.
        if (!b.blocks.empty()) return;
        take = true;
        success = false;
    } else if (g.view == vwLeftFront && g.forks < gripper.numForks - gripper.maxUnusedForksAtStart) {
        // With 4 forks and at most 1 unused, a left-front group using 2 forks is refused and one
        // using 3 goes on to be compared.
        take = false;
    } else if (b.blocks.empty() || g.blocks.size() != b.blocks.size()) {
        take = g.blocks.size() > b.blocks.size();
    } else if (g.blocks.size() != 1) {
        take = TolGreater(g.rowsum, b.rowsum);
    } else if (TolGreater(g.rowsum, 1.1 * b.rowsum)) {
        // Between single blocks, a size difference of up to about 10 percent leaves the choice to
        // the height. Against a best of 300, more than 330 wins and less than about 272.7 loses;
        // in between the higher block wins, and at equal height the larger.
        take = true;
    } else if (TolGreater(b.rowsum / 1.1, g.rowsum)) {
        take = false;
    } else {
        const double gb = g.blocks.front()->bottom();
        const double bb = b.blocks.front()->bottom();
        take = TolGreater(gb, bb) || (TolEqual(gb, bb) && TolGreater(g.rowsum, b.rowsum));
    }
    // Swapping keeps both vectors' memory for reuse; the loser left in FGroup is cleared by the
    // next GrowGroup.
    if (take) std::swap(FGroup, FBest);
}

void tGripperFunctions::CommitBest(TPickupInfo& pickup) {
    const bool forward = ConveyorForward();
    auto drop = std::make_unique<TDropInfo>(&gripper);
    drop->orient = FBest.view == vwFrontLeft ? kOrientAcross : kOrientAlong;
    drop->approach = FBest.view == vwLeftFront ? 1 : -1;
    // The pickup is already in the list, so the first cycle gives 1 in forward mode and 0
    // otherwise. FindPickups later rewrites pickup from the list position, while batch is left as
    // set here.
    const auto number = static_cast<int32_t>(pickupList.size()) - (forward ? 0 : 1);
    for (TBlockData* b : FBest.blocks) {
        b->done = true;
        const auto active = viewbList.begin() + viewbListcount;
        auto it = std::find(viewbList.begin(), active, b);
        if (it != active) {
            // Swaps the block behind the active entries instead of erasing it: taking B from A B C
            // D leaves A D C in front, with a count of 3.
            std::iter_swap(it, active - 1);
            --viewbListcount;
        }
        drop->blocks.push_back(b);
        b->pickup = number;
        b->drop = forward ? 1 : 0;
        b->batch = number;
    }
    pickup.drops.push_back(std::move(drop));
}

void tGripperFunctions::FindPickups(bool& success) {
    success = false;
    if (Direction(gripper.conveyorDirection) != Direction(gripper.frontLoadDirection)) return;
    gripper.maxReach -= gripper.frameClearance;
    gripper.clampLength -= gripper.frameClearance;
    // Every fork walk steps by the pitch: one that cannot be stepped by is replaced once here.
    if (!TXMLGripper::ForkPitchUsable(gripper.forkPitch)) gripper.forkPitch = gripper.UsableForkPitch();
    const bool forward = ConveyorForward();

    // Must precede the view list and the search for blocks on top, and lets FirstBlock meet the
    // highest blocks first. Marks are not reset: a block that arrives with done set is never
    // chosen, yet still counts as on the load, so planning ends without success.
    SortBlocksBy(blockList, GripperSortBlocksOnTop);
    viewbList.clear();
    viewbList.reserve(blockList.size());
    for (const auto& b : blockList) viewbList.push_back(b.get());
    viewbListcount = static_cast<int32_t>(viewbList.size());
    FindBlocksOnTop();

    success = true;
    const TBlockData* previous = nullptr;
    while (viewbListcount > 0 && success) {
        // Inserting at the front reverses the order of taking apart: after three cycles the list
        // holds pickups 3, 2, 1, so the group taken last comes first.
        pickupList.insert(pickupList.begin(), std::make_unique<TPickupInfo>(&gripper));
        success = false;
        FBest.blocks.clear();
        FBest.view = vwNone;
        FBest.rowsum = -1;
        FBest.forks = 0;
        bool found = false;
        for (tGripperView view : kViews) {
            TBlockData* first = FirstBlock(view, previous);
            if (!first) continue;
            found = true;
            success = true;
            GrowGroup(view, *first);
            ChooseGroup(success);
        }
        // A first block whose group no view kept (a left-front group with too many unused forks)
        // leaves nothing to commit: the cycle fails as when no block was found.
        if (!found || FBest.blocks.empty()) {
            pickupList.erase(pickupList.begin());
            success = false;
            break;
        }
        CommitBest(*pickupList.front());
        // This is the block furthest along the row, as groups are in descending order, and not
        // necessarily the one the group grew from.
        previous = FBest.blocks.front();
    }

    // A dropped block gets the index of its pickup in pickupList, counted from 1 in forward mode
    // (the forward placement makes it 0-based); a block no pickup took has none.
    for (const auto& b : blockList) b->pickup = -1;
    for (size_t p = 0; p < pickupList.size(); ++p)
        for (const auto& d : pickupList[p]->drops)
            for (TBlockData* b : d->blocks) b->pickup = static_cast<int32_t>(p) + (forward ? 1 : 0);

    if (forward) {
        MarkSingleBlockPickups();
        PlanForks();
        ApplyFrameOffsets();
        // Possible only after PlanForks, which hands out the conveyor numbers in forward mode.
        // Sorting moves the owning pointers, not the blocks, so the drops' pointers stay valid.
        SortBlocksBy(blockList, CompareConveyorSeq);
        ToPalletOriginForward();
    } else {
        SetForkCounts();
        PlanForks();
        MirrorPlanInWidth();
        SetPickupShift();
        ApplyFrameOffsets();
        ToPalletOrigin();
        FinalBlockSort();
    }
}

void tGripperFunctions::PlanForks() {
    yshiftcnt = 0;
    for (const auto& pu : pickupList) {
        // sortseq runs on from pickup to pickup, so each one continues the conveyor numbers where
        // the one before it stopped.
        if (ConveyorForward())
            PlaceForksForward(*pu, sortseq);
        else
            PlaceForks(*pu);
        if (ForksShiftInY(*pu, gripper)) ++yshiftcnt;
    }
}

// One differing fork is enough, so a pickup adds at most 1 to yshiftcnt. Depths are compared
// exactly, and a pickup without a drop never counts.
bool tGripperFunctions::ForksShiftInY(const TPickupInfo& pickup, const TXMLGripper& grip) const noexcept {
    if (pickup.drops.empty()) return false;
    const auto& dropForks = pickup.drops.front()->forks;
    const size_t n =
        std::min({static_cast<size_t>(std::max(0, grip.numForks)), pickup.forks.size(), dropForks.size()});
    for (size_t i = 0; i < n; ++i)
        if (pickup.forks[i].pos.y != dropForks[i].pos.y) return true;
    return false;
}

}  // namespace trv
