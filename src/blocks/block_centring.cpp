// Centring of the blocks of a finished load. The four moves (forward, right, backward, left) are
// one routine over a table: a move runs along one axis in one sense, and every edge it reads is
// the leading or trailing edge of a block in that sense.
#include <algorithm>

#include "blocks/block_move_functions.hpp"
#include "foundation/numbers.hpp"

namespace trv {

namespace {

struct TMoveSpec {
    TDirection axis;
    double sign;          // +1 toward the front or right, -1 toward the back or left
    TSide blockerSide;    // where a block that stops the move stands
    TSide outerSide;      // the side that must be free with outsideonly
    bool edgeTest;        // the block must end short of the load's largest edge
    double halfStepLine;  // times the middle: beyond this line only half steps are made
};

constexpr TMoveSpec kMoves[4] = {
    {diBackFront, +1, siFront, siBack, true, 0.5},
    {diLeftRight, +1, siRight, siLeft, true, 0.5},
    {diBackFront, -1, siBack, siFront, false, 1.5},
    {diLeftRight, -1, siLeft, siRight, false, 1.5},
};

struct TCentreState {
    bool keeprobotseq;
    bool outsideonly;
    int32_t pass;
    double m;  // fraction of a base that must be supported
    double maxFront, maxRight;
    double midL, midW;
    double stepCap;
};

// The edge of b that leads in the move's sense, and the one that trails.
template <int K>
double Lead(const T3DBaseSpace& b) noexcept {
    return kMoves[K].sign > 0 ? b.MaxExtent(kMoves[K].axis) : b.MinExtent(kMoves[K].axis);
}
template <int K>
double Trail(const T3DBaseSpace& b) noexcept {
    return kMoves[K].sign > 0 ? b.MinExtent(kMoves[K].axis) : b.MaxExtent(kMoves[K].axis);
}

constexpr bool AlongLength(int k) noexcept { return kMoves[k].axis == diBackFront; }

template <int K>
int32_t UnitCount(const TBlockData& b) noexcept {
    return AlongLength(K) ? b.numdeep : b.numwide;
}
// Edge strips of a non-flat top: a move along the length is bounded by the strips across it.
template <int K>
double EdgeStrip(const TBlockData& b) noexcept {
    return AlongLength(K) ? b.widthedge : b.lengthedge;
}
template <int K>
bool& MovedThisWay(TBlockData& b) noexcept {
    constexpr TSide s = kMoves[K].blockerSide;
    return s == siFront ? b.movedfront : s == siRight ? b.movedright : s == siBack ? b.movedback : b.movedleft;
}
template <int K>
bool MovedOtherWay(const TBlockData& b) noexcept {
    constexpr TSide s = kMoves[K].blockerSide;
    return s == siFront ? b.movedback : s == siRight ? b.movedleft : s == siBack ? b.movedfront : b.movedright;
}

// Whether some block other than block answers pred.
template <class Pred>
bool AnyOtherBlock(const TBlockDataList& list, const TBlockData& block, Pred pred) {
    for (const auto& o : list)
        if (o.get() != &block && pred(*o)) return true;
    return false;
}

// With several batches, nothing of a later batch may stand anywhere below the block.
bool BatchOrderAllows(const TBlockMoveFunctions& lst, const TBlockData& block) {
    return !lst.multibatch || !AnyOtherBlock(lst.blockList, block, [&](const TBlockData& o) {
        return o.batch > block.batch && o.DirectlyBelow(block, lst.fullHeight);
    });
}

// One of the four moves of one block; true when the block moved.
template <int K>
bool TryMove(TBlockMoveFunctions& lst, TBlockData& block, const TCentreState& st) {
    constexpr TMoveSpec mv = kMoves[K];
    constexpr double s = mv.sign;
    const double mid = AlongLength(K) ? st.midL : st.midW;
    const double full = AlongLength(K) ? lst.fullLength : lst.fullWidth;
    const double extent = block.Extent(mv.axis);
    const double centre = block.MinExtent(mv.axis) + extent / 2;
    const double lead = Lead<K>(block);
    const double trail = Trail<K>(block);

    if (MovedOtherWay<K>(block)) return false;
    if (!TolGreater(s * mid, s * centre)) return false;  // already past the middle
    if (mv.edgeTest && !TolLess(lead, AlongLength(K) ? st.maxFront : st.maxRight)) return false;
    if (st.outsideonly && !lst.OutsideOnSide(block, mv.outerSide)) return false;

    const double wallDist = s > 0 ? full - lead : lead;
    double f = std::min(wallDist, s * (mid - centre));
    f = std::min(f, st.stepCap);
    f = std::min(f, (1 - st.m) * extent);
    const bool pastHalfStepLine =
        s > 0 ? TolGreater(trail, mv.halfStepLine * mid) : TolLess(trail, mv.halfStepLine * mid);
    if (pastHalfStepLine) f = std::min(f, st.stepCap / 2);
    if (lst.palletmodes.Contains(pmExactQuartersOnly)) {
        // Never across the half-way line.
        const double half = full / 2;
        if (s > 0 ? TolLessEqual(lead, half) : TolGreaterEqual(lead, half)) f = std::min(f, s * (half - lead));
    }

    bool probeAhead = TolGreater(block.bottom(), 0);
    bool blockerSeen = false;
    const double stepAtTop = lst.MaxSupportHeightDiff(block.top());
    const double stepAtBottom = lst.MaxSupportHeightDiff(block.bottom());
    constexpr TDirection cross = AlongLength(K) ? diLeftRight : diBackFront;
    const double crossLo = block.MinExtent(cross);
    const double crossHi = block.MaxExtent(cross);
    for (const auto& op : lst.blockList) {
        const TBlockData& o = *op;
        // Each of the three relations below needs an overlap across the move.
        if (&o == &block || !RangesOverlap(o.MinExtent(cross), o.MaxExtent(cross), crossLo, crossHi)) continue;
        if (o.OnOutsideOf(block, mv.blockerSide)) {
            blockerSeen = true;
            const double t = s * (Trail<K>(o) - lead);
            if (TolLessEqual(t, f)) f = t;
        } else if (o.OnTopOf(block, stepAtTop)) {
            const double edge = EdgeStrip<K>(block);
            if (TolGreater(edge, 0)) {
                if (TolGreater(f, 0.9 * edge)) f = 0.9 * edge;
                continue;
            }
            double t;
            if (TolLessEqual(s * trail, s * Trail<K>(o)) && TolGreater(o.Extent(mv.axis), extent)) {
                // A longer block on top that does not stick out behind: keep it over its supports.
                t = std::max(s * (Lead<K>(o) - lead), s * (Trail<K>(o) - trail));
            } else {
                t = (1 - st.m) * 0.5 * o.Extent(mv.axis) / UnitCount<K>(o) + s * (Trail<K>(o) - trail);
                if (!TolGreater(t, 0)) continue;
            }
            if (TolGreater(f, t)) f = t;
        } else if (o.DirectlyBelow(block, stepAtBottom)) {
            const double edge = EdgeStrip<K>(o);
            if (TolGreater(edge, 0)) {
                if (TolGreater(f, 0.9 * edge)) f = 0.9 * edge;
            } else if (TolGreater(s * Lead<K>(o), s * lead)) {
                probeAhead = false;
                // From the fourth pass on a support no longer limits the move; the support check does.
                if (st.pass <= 3) {
                    const double t = s * (Lead<K>(o) - lead);
                    if (TolGreater(f, t)) f = t;
                }
            }
        }
    }

    if (block.numitems > 1) {
        f = TolGreaterEqual(f, block.stepdim) ? block.stepdim : 0;  // whole item pitches only
    } else {
        if (lst.wehavegripper) f = Trunc32(f);
        if (probeAhead) {
            // A thin slice ending one unit's unsupported allowance beyond the leading edge: with
            // nothing under it the block may only go half that far.
            const double count = UnitCount<K>(block);
            const double allowance = (1 - st.m) * extent / count;
            T3DBaseSpace probe(block);
            const double sliceExtent = 0.01 * extent;
            if (AlongLength(K))
                probe.ChangeLength(sliceExtent);
            else
                probe.ChangeWidth(sliceExtent);
            const double sliceStart = s > 0 ? lead - sliceExtent + allowance : lead - allowance;
            probe.MoveTo(sliceStart, mv.axis);
            const double probeStep = lst.MaxSupportHeightDiff(probe.bottom());
            const bool groundAhead = AnyOtherBlock(lst.blockList, block, [&](const TBlockData& o) {
                return o.DirectlyBelow(probe, probeStep);
            });
            if (!groundAhead) f = std::min(f, (1 - st.m) * 0.5 * extent / count);
        }
    }

    if (!blockerSeen || !TolGreater(f, 0) || !BatchOrderAllows(lst, block)) return false;
    const double lshift = AlongLength(K) ? s * f : 0;
    const double wshift = AlongLength(K) ? 0 : s * f;
    if (!lst.SupportedOk2(block, lshift, wshift)) return false;
    if (st.keeprobotseq && !lst.RobotSeqStillOk(block, lshift, wshift)) return false;

    const T3DBaseSpace formerPlace(block);
    block.MoveBy(s * f, mv.axis);
    if (!lst.StillSupportingOk(block, formerPlace)) {
        block.MoveBy(-s * f, mv.axis);
        return false;
    }
    MovedThisWay<K>(block) = true;
    return true;
}

}  // namespace

int32_t TBlockMoveFunctions::CenterBlocks(bool keeprobotseq, bool outsideonly, bool doAnyway) {
    TCentreState st{};
    st.keeprobotseq = keeprobotseq;
    st.outsideonly = outsideonly;
    st.m = setting.minsupportrequired;
    for (const auto& b : blockList) {
        if (TolGreater(b->front(), st.maxFront)) st.maxFront = b->front();
        if (TolGreater(b->right(), st.maxRight)) st.maxRight = b->right();
    }
    st.midL = st.maxFront / 2;
    st.midW = st.maxRight / 2;
    st.stepCap = std::max(st.maxFront, st.maxRight) / 50;
    if (wehavegripper) {
        // A gripper places on whole numbers.
        st.stepCap = static_cast<double>(RoundHalfEven(st.stepCap));
        st.midL = static_cast<double>(RoundHalfEven(st.midL));
        st.midW = static_cast<double>(RoundHalfEven(st.midW));
    }
    const double lOver = pallet.maxlengthoverhang;
    const double wOver = pallet.maxwidthoverhang;

    bool movedL = true;
    bool movedW = true;
    bool firstPass = true;
    int32_t pass = 0;
    while ((movedL || movedW || pass < 10) && pass < 250) {
        ++pass;
        st.pass = pass;
        movedL = false;
        movedW = false;
        for (size_t i = blockList.size(); i-- > 0;) {
            TBlockData& block = *blockList[i];
            if (block.fixed || block.donotmove || block.issamefootprint) continue;
            if (block.layerix != 0 && !doAnyway) continue;
            // The first pass only draws back blocks that reach into an overhang margin.
            if (firstPass && TolGreaterEqual(block.back(), lOver) && TolLessEqual(block.front(), fullLength - lOver) &&
                TolGreaterEqual(block.left(), wOver) && TolLessEqual(block.right(), fullWidth - wOver))
                continue;
            if (TryMove<0>(*this, block, st)) movedL = true;
            if (TryMove<1>(*this, block, st)) movedW = true;
            if (TryMove<2>(*this, block, st)) movedL = true;
            if (TryMove<3>(*this, block, st)) movedW = true;
        }
        if (firstPass) {
            movedL = true;
            movedW = true;
            firstPass = false;
        }
    }
    return pass;
}

void TBlockMoveFunctions::CenterBlocksInWidth() {
    for (const auto& b : blockList) {
        if (!TolLessEqual(b->bottom(), 0)) continue;
        if (AnyOtherBlock(blockList, *b, [&](const TBlockData& o) { return o.NextTo(*b); })) continue;
        b->MoveBy(fullWidth / 2 - (b->left() + b->width / 2), diLeftRight);
    }
}

void TBlockMoveFunctions::CenterBlocksInLength() {
    bool toggle = false;
    for (const auto& b : blockList) {
        if (!TolGreater(b->bottom(), 0)) continue;
        if (AnyOtherBlock(blockList, *b, [&](const TBlockData& o) { return o.NextToFB(*b); })) continue;
        if (!toggle)
            b->MoveBy(fullLength / 2 - b->front() / 2, diBackFront);
        else
            b->MoveBy(-b->front(), diBackFront);
        toggle = !toggle;
    }
}

}  // namespace trv
