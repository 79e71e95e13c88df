// The top of a layered load: closing up top blocks, mirroring towers, lowering top blocks onto
// uncovered platforms, the flat-top test, and the level swaps of three-block towers.
#include <algorithm>
#include <string>
#include <vector>

#include "blocks/layers_functions.hpp"
#include "foundation/format.hpp"

namespace trv {

namespace {

// Sets the pallet's overhangs to 0 for a step, so the free limits run to the full load space, and
// puts them back however the step ends.
class TOverhangsOff {
public:
    explicit TOverhangsOff(TXMLPallet& pallet)
        : FPallet(pallet), FLength(pallet.maxlengthoverhang), FWidth(pallet.maxwidthoverhang) {
        pallet.maxlengthoverhang = 0;
        pallet.maxwidthoverhang = 0;
    }
    TOverhangsOff(const TOverhangsOff&) = delete;
    TOverhangsOff& operator=(const TOverhangsOff&) = delete;
    ~TOverhangsOff() {
        FPallet.maxlengthoverhang = FLength;
        FPallet.maxwidthoverhang = FWidth;
    }

private:
    TXMLPallet& FPallet;
    double FLength;
    double FWidth;
};

// Removes the gaps between a top block's units along one axis, shrinking it toward the middle of
// the load: from the back when its new far edge stays in the near half, about its middle when its
// middle does, from the front otherwise.
void CloseUp(TBlockData& b, TDirection axis, int32_t count, double unit, double full) {
    const double spread = b.Extent(axis) - count * unit;
    if (!TolGreater(spread, 0)) return;
    const double lo = b.MinExtent(axis);
    const double ext = b.Extent(axis) - spread;
    if (axis == diBackFront)
        b.ChangeLength(ext);
    else
        b.ChangeWidth(ext);
    if (TolGreaterEqual(full / 2, lo + ext))
        b.MoveTo(lo + spread, axis);
    else if (TolGreaterEqual(full / 2, lo + ext / 2))
        b.MoveTo(lo + spread / 2, axis);
}

void SetPlatformToFootprint(TBlockData& b) noexcept {
    TVisiblePlatform& vp = b.visibleplatform;
    vp.back = b.back();
    vp.front = b.front();
    vp.left = b.left();
    vp.right = b.right();
    vp.length = b.length;
    vp.width = b.width;
}

// The arguments of a level-swap trace line: thread, size, corner and id of the block.
std::vector<std::string> TowerTraceArgs(int32_t threadIx, const TBlockData& b) {
    return {std::to_string(threadIx),   FormatFixed(b.length, 2),
            FormatFixed(b.width, 2),    FormatFixed(b.height, 2),
            FormatFixed(b.back(), 2),   FormatFixed(b.left(), 2),
            FormatFixed(b.bottom(), 2), b.id};
}

}  // namespace

bool tLayersFunctions::NothingAbove(const TBlockData& block) const noexcept {
    for (const auto& o : blockList)
        if (o.get() != &block && o->Above(block, 0)) return false;
    return true;
}

void tLayersFunctions::UnspreadTopBlocks() {
    if (!TolEqual(setting.unitlengthmargin, 0) || !TolEqual(setting.unitwidthmargin, 0)) return;
    // A block above b reaches down to b's top less its nesting drop at most: on a long list only
    // the blocks over b's footprint from there up are read. Closing up shrinks a block within its
    // place, so the grid's places stay wide enough.
    FileBlocksNear();
    double deepestDrop = 0;
    for (const auto& o : blockList) deepestDrop = std::max(deepestDrop, o->nestingdrop);
    for (const auto& bp : blockList) {
        TBlockData& b = *bp;
        b.done = b.fixed;
        if (b.fixed || (b.numdeep == 1 && b.numwide == 1)) continue;
        tGridBox q = GridBoxOf(b);
        q.bottom = b.top() - deepestDrop;
        q.top = std::max(q.bottom, spreadspace->top()) + 1e9;
        bool covered = false;
        for (const int32_t i : BlocksNear(q)) {
            const TBlockData& o = *blockList[static_cast<std::size_t>(i)];
            if (&o != &b && o.Above(b, o.nestingdrop)) {
                covered = true;
                break;
            }
        }
        if (covered) continue;
        b.done = true;
        CloseUp(b, diBackFront, b.numdeep, b.unitlength, fullLength);
        CloseUp(b, diLeftRight, b.numwide, b.unitwidth, fullWidth);
    }
    near_.reset();
}

void tLayersFunctions::FindMirrorTowers() {
    const TOverhangsOff overhangsOff(pallet);
    const T3DBaseSpace& ss = *spreadspace;
    T3DBaseSpace probe;
    // On a long list the limits and the column read the blocks near them, in list order; a
    // mirrored block is filed again at its new place.
    FileBlocksNear();
    std::vector<int32_t> column;
    for (const auto& pp : blockList) {
        const TBlockData& p = *pp;
        if (p.done) continue;
        if (p.layerix >= 1) {
            // Above the floor only half-pallet blocks carry towers.
            const bool halfAcross =
                TolGreaterEqual(p.width, 0.95 * fullWidth) && TolLessEqual(p.length, 0.55 * fullLength);
            const bool halfAlong =
                TolGreaterEqual(p.length, 0.95 * fullLength) && TolLessEqual(p.width, 0.55 * fullWidth);
            if (!halfAcross && !halfAlong) continue;
        }
        FreeColumn(p, probe);
        probe.SetBottom(p.top());
        probe.ChangeHeight(ss.height);

        double volume = p.DimsVolume();
        double lenMoment = volume * (p.back() + p.length / 2);
        double widMoment = volume * (p.left() + p.width / 2);
        double back = p.back(), front = p.front(), left = p.left(), right = p.right();
        bool found = false;
        column = BlocksNear(tGridBox{probe.back(), probe.front(), probe.left(), probe.right(), probe.bottom(),
                                     probe.top()});
        for (const int32_t i : column) {
            const TBlockData& b = *blockList[static_cast<std::size_t>(i)];
            if (!b.Overlaps3DSpace(probe)) continue;
            if (!probe.FullyContains(b) || b.fixed) {
                found = false;  // something reaches into the column from outside, or may not move
                break;
            }
            found = true;
            const double v = b.DimsVolume();
            volume += v;
            lenMoment += v * (b.back() + b.length / 2);
            widMoment += v * (b.left() + b.width / 2);
            back = std::min(back, b.back());
            front = std::max(front, b.front());
            left = std::min(left, b.left());
            right = std::max(right, b.right());
        }
        // Without a volume there is no centre of gravity to judge by.
        if (!found || !(volume > 0)) continue;
        probe.SetBack(back);
        probe.ChangeLength(front - back);
        probe.SetLeft(left);
        probe.ChangeWidth(right - left);
        const double cgL = lenMoment / volume;
        const double cgW = widMoment / volume;

        const auto outer = [](double midP, double midS, double cg) {
            return (TolLess(midP, midS) && TolLess(cg, midP)) ||
                   (TolGreater(midP, midS) && TolGreater(cg, midP));
        };
        const auto mirror = [&](TDirection axis) {
            for (const int32_t i : column) {
                TBlockData& b = *blockList[static_cast<std::size_t>(i)];
                if (!b.Overlaps3DSpace(probe) || !probe.FullyContains(b)) continue;
                const tGridBox from = GridBoxOf(b);
                probe.MirrorSpaceInside(b, axis);
                if (near_ != nullptr) near_->Move(i, from, GridBoxOf(b));
            }
        };
        if (outer(probe.back() + probe.length / 2, ss.back() + ss.length / 2, cgL)) mirror(diBackFront);
        if (outer(probe.left() + probe.width / 2, ss.left() + ss.width / 2, cgW)) mirror(diLeftRight);
    }
    near_.reset();
}

void tLayersFunctions::CutVisiblePlatform(TBlockData& block) const noexcept {
    TVisiblePlatform& vp = block.visibleplatform;
    for (const auto& pp : blockList) {
        const TBlockData& p = *pp;
        if (!p.Above(block, 0)) continue;
        if (p.back() >= vp.front || p.front() <= vp.back || p.left() >= vp.right || p.right() <= vp.left)
            continue;

        // The cut along one axis keeps the larger free end: returns the new low and high edge.
        const auto cut = [](double lo, double hi, double plo, double phi, double& newLo, double& newHi) {
            newLo = lo;
            newHi = hi;
            if (TolGreater(plo, lo)) {
                if (TolLessEqual(hi, phi) || !TolGreaterEqual(hi - phi, plo - lo))
                    newHi = plo;
                else
                    newLo = phi;
            } else {
                newLo = phi;
            }
        };
        double lb, lf, wl, wr;
        cut(vp.back, vp.front, p.back(), p.front(), lb, lf);
        cut(vp.left, vp.right, p.left(), p.right(), wl, wr);
        const double lengthCutArea = (lf - lb) * vp.width;
        const double widthCutArea = vp.length * (wr - wl);
        if (TolGreater(lengthCutArea, widthCutArea)) {
            vp.back = lb;
            vp.front = lf;
        } else {
            vp.left = wl;
            vp.right = wr;
        }
        vp.length = vp.front - vp.back;
        vp.width = vp.right - vp.left;
        if (TolLessEqual(vp.length, 0) || TolLessEqual(vp.width, 0)) {
            vp = TVisiblePlatform{};
            return;
        }
    }
}

bool tLayersFunctions::PlaceBlocksLower() {
    bool result = false;
    bool moved;
    do {
        moved = false;
        for (const auto& bp : blockList) {
            TBlockData& b = *bp;
            const bool top = NothingAbove(b);
            b.done = !top;
            SetPlatformToFootprint(b);
            if (!top) CutVisiblePlatform(b);
        }
        for (const auto& tp : blockList) {
            TBlockData& t = *tp;
            if (t.done) continue;
            for (const auto& sp : blockList) {
                const TBlockData& s = *sp;
                if (!TolLess(s.top(), t.bottom())) continue;
                const TVisiblePlatform& vp = s.visibleplatform;
                bool fits = t.length <= vp.length && t.width <= vp.width;
                bool turn = false;
                if (t.turnable && t.width <= vp.length && t.length <= vp.width) {
                    // Turned it fits too: turn when the long sides would not run the same way.
                    if (fits)
                        turn = (t.length > t.width) != (vp.length > vp.width);
                    else
                        fits = turn = true;
                }
                if (!fits) continue;
                if (turn) t.Turn();
                t.SetBack(vp.back + (vp.length - t.length) / 2);
                t.SetLeft(vp.left + (vp.width - t.width) / 2);
                t.SetBottom(s.top());
                moved = true;
                result = true;
                break;
            }
            // Every move changes the platforms: take them again.
            if (moved) break;
        }
    } while (moved);
    return result;
}

bool tLayersFunctions::TopIsFlat() {
    double highest = 0;
    for (const auto& b : blockList) {
        b->done = !NothingAbove(*b);
        if (!b->done) highest = std::max(highest, b->top());
    }
    double sum = 0;
    for (const auto& b : blockList)
        if (!b->done && TolGreaterEqual(b->top(), highest - setting.maxsupportheightdiffattop))
            sum += b->FootPrint();
    return TolGreaterEqual(sum, fullLength * fullWidth * pallet.minutilforlayers * 0.8 / 100);
}

bool tLayersFunctions::CanCarry(const TBlockData& x, const TBlockData& y) const noexcept {
    const double m = setting.minsupportrequired;
    return TolGreaterEqual(x.length, m * y.length) && TolGreaterEqual(x.width, m * y.width);
}

void tLayersFunctions::SwapLevels(TBlockData& x, TBlockData& y) noexcept {
    const double xBottom = x.bottom();
    y.SetBottom(xBottom);
    x.SetBottom(xBottom + y.height);
}

bool tLayersFunctions::MarnoviTowers() {
    bool result = false;
    T3DBaseSpace probe;
    // Narrows the probe to block's own free column too.
    const auto narrow = [&](const TBlockData& block) {
        probe.SetBack(std::max(probe.back(), BackLimit(block)));
        probe.ChangeLength(std::min(probe.length, FrontLimit(block) - probe.back()));
        probe.SetLeft(std::max(probe.left(), LeftLimit(block)));
        probe.ChangeWidth(std::min(probe.width, RightLimit(block) - probe.left()));
    };
    const auto standingOnProbe = [&](const TBlockData& block) {
        return !block.done && block.DirectlyAbove(probe, 0);
    };

    for (const auto& bp : blockList) {
        TBlockData& b = *bp;
        if (b.done || b.layerix > 0) continue;
        b.done = true;
        FreeColumn(b, probe);
        for (const auto& mp : blockList) {
            TBlockData& m = *mp;
            if (!standingOnProbe(m)) continue;
            probe.AddToHeight(m.height);
            if (!probe.FullyContains(m)) break;
            narrow(m);
            if (!probe.FullyContains(b)) break;
            TBlockData* u = nullptr;
            for (const auto& up : blockList)
                if (up.get() != &m && standingOnProbe(*up)) {
                    u = up.get();
                    break;
                }
            if (u == nullptr) continue;
            probe.AddToHeight(u->height);
            if (probe.FullyContains(*u)) {
                narrow(*u);
                if (probe.FullyContains(b) && probe.FullyContains(m)) {
                    const bool bt = b.istapered, mt = m.istapered, ut = u->istapered;
                    if (((bt && mt && !ut) || (!bt && !mt && ut)) && CanCarry(*u, m) && CanCarry(b, *u)) {
                        CSPr("SWj - th %d | %.2f %.2f %.2f | %.2f %.2f %.2f | %s",
                             TowerTraceArgs(threadIx, m));
                        CSPr("SWk - th %d | %.2f %.2f %.2f | %.2f %.2f %.2f | %s",
                             TowerTraceArgs(threadIx, *u));
                        SwapLevels(m, *u);  // b, u, m from the bottom
                        u->done = true;
                        result = true;
                    } else if (((bt && !mt && !ut) || (!bt && mt && ut)) && CanCarry(b, *u) &&
                               CanCarry(m, b)) {
                        CSPr("SWi - th %d | %.2f %.2f %.2f | %.2f %.2f %.2f | %s",
                             TowerTraceArgs(threadIx, b));
                        CSPr("SWj - th %d | %.2f %.2f %.2f | %.2f %.2f %.2f | %s",
                             TowerTraceArgs(threadIx, m));
                        SwapLevels(b, m);  // m, b, u from the bottom
                        m.done = true;
                        result = true;
                    }
                }
            }
            break;
        }
    }
    return result;
}

}  // namespace trv
