// Whether a layer covers the pallet well enough to carry more, and the exchange of edge blocks.
#include <algorithm>
#include <array>

#include "blocks/layers_functions.hpp"

namespace trv {

namespace {

// A sampling window: half or quarter of the spread space, at offsets given as fractions of its
// length and width from its back and left edges.
struct TWindow {
    // True picks the L/2 by W/2 window, false the L/4 by W/4 one, which is a sixteenth of the
    // area.
    bool half;
    double back;
    double left;
};

// CheckLayer's two final loops count on this order: eight half windows first, then four quarter
// ones. On a 1200 by 800 space the first entry covers 300 to 900 in length and about 133 to 533 in
// width.
constexpr std::array<TWindow, 12> kWindows = {{
    {true, 0.25, 1.0 / 6},
    {true, 0.25, 1.0 / 3},
    {true, 0, 0},
    {true, 0, 0.25},
    {true, 0, 0.5},
    {true, 0.5, 0},
    {true, 0.5, 0.25},
    {true, 0.5, 0.5},
    {false, 0, 0},
    {false, 0, 0.75},
    {false, 0.75, 0},
    {false, 0.75, 0.75},
}};

constexpr double kLeastCover = 0.74;

}  // namespace

// Sums, for each window, the top-view overlap of the blocks cut by a plane through the layer, and
// fails at the first window covered too thinly.
bool tLayersFunctions::CheckLayer(int32_t layerix) {
    // A reference, so the bottom raised below stays raised in spreadspace after the return.
    T3DBaseSpace& ss = *spreadspace;
    const double L = ss.length;
    const double W = ss.width;
    T3DBaseSpace half(L / 2, W / 2, ss.height, fullCrd);
    T3DBaseSpace quarter(L / 4, W / 4, ss.height, fullCrd);

    // With no block in the layer this start value lifts the plane far above the load, so nothing
    // is counted.
    double minH = 9999999.0;
    for (const auto& b : blockList) {
        if (b->layerix != layerix) continue;
        if (TolGreater(b->bottom(), ss.bottom())) ss.SetBottom(b->bottom());
        minH = std::min(minH, b->height);
    }
    // Half the lowest block's height above the highest bottom: with bottoms at 0 and heights 200
    // and 300, the plane lies at 100.
    ss.SetBottom(ss.bottom() + minH / 2);

    std::array<double, kWindows.size()> area{};
    for (const auto& b : blockList) {
        // Blocks of other layers count too when they reach this height.
        if (!b->Overlaps3DSpace(ss)) continue;
        for (size_t k = 0; k < kWindows.size(); ++k) {
            // The two window objects are shared and moved for each entry, so their size must stay
            // whole until all areas are summed.
            T3DBaseSpace& w = kWindows[k].half ? half : quarter;
            w.SetBack(ss.back() + kWindows[k].back * L);
            w.SetLeft(ss.left() + kWindows[k].left * W);
            area[k] += w.TopviewOverlapArea(*b);
        }
    }

    // Only the required area shrinks, to allow for a spread gap. With L 1200, W 800 and a gap of
    // 20, a half window needs 0.74 * 580 * 400 = 171680 of its 240000.
    half.ChangeLength(L / 2 - pallet.palletmaxspreadgap);
    for (size_t k = 0; k < 8; ++k)
        if (TolGreater(kLeastCover * half.FootPrint(), area[k])) return false;
    quarter.ChangeLength(L / 4 - pallet.palletmaxspreadgap);
    for (size_t k = 8; k < kWindows.size(); ++k)
        if (TolGreater(kLeastCover * quarter.FootPrint(), area[k])) return false;
    return true;
}

// For each block outermost on the side, looks for an inner neighbour that suits the edge better
// and swaps the two along the axis across that edge. Later blocks are judged by the positions
// already changed.
void tLayersFunctions::ImproveLayer(int32_t layerix, TSide side) {
    const bool acrossBackOrFront = side == siBack || side == siFront;
    const double m = setting.minsupportrequired;
    const bool hzv = features.Contains(ftrHZV);
    // A block may stand at this edge only when its unsupported allowance covers the overhang.
    const auto allowed = [&](const TBlockData& b) {
        // With m at 0.75 a 400 long block may overhang 100. Both blocks of a pair must pass.
        return acrossBackOrFront ? TolGreaterEqual((1 - m) * b.length, pallet.maxlengthoverhang)
                                 : TolGreaterEqual((1 - m) * b.width, pallet.maxwidthoverhang);
    };
    // c lies on b's inner side with a gap too small to hold a box.
    const auto innerNeighbour = [&](const TBlockData& b, const TBlockData& c) {
        switch (side) {
            case siBack:
                // With smallestldim 200, a gap of 50 passes and one of 200 does not.
                return TolLessEqual(b.front(), c.back()) && TolLess(c.back() - b.front(), smallestldim);
            case siRight:
                return TolLessEqual(c.right(), b.left()) && TolLess(b.left() - c.right(), smallestwdim);
            case siFront:
                return TolLessEqual(c.front(), b.back()) && TolLess(b.back() - c.front(), smallestldim);
            case siLeft:
                return TolLessEqual(b.right(), c.left()) && TolLess(c.left() - b.right(), smallestwdim);
        }
        return false;
    };
    // c makes the better edge block than b.
    const auto better = [&](const TBlockData& b, const TBlockData& c) {
        if (!hzv) {
            const double cs = acrossBackOrFront ? c.width : c.length;
            const double bs = acrossBackOrFront ? b.width : b.length;
            if (!TolGreaterEqual(cs, bs)) return false;
            // Equal sizes need strictly less spread, so two like blocks are never swapped.
            if (!TolEqual(cs, bs)) return true;
            // The less opened-up block goes outside.
            return acrossBackOrFront ? TolLess(c.TotalWidthSpread(), b.TotalWidthSpread())
                                     : TolLess(c.TotalLengthSpread(), b.TotalLengthSpread());
        }
        if (acrossBackOrFront) {
            // With b 400 wide and maxSpread 20, c fails above 420, wins at 380 or less, and in
            // between needs the longer unit.
            if (!TolLessEqual(c.width, b.width + maxSpread)) return false;
            return !TolGreater(c.width, b.width - maxSpread) || TolGreater(c.unitlength, b.unitlength);
        }
        if (!TolLessEqual(c.length, b.length + maxSpread)) return false;
        return !TolEqual(c.length, b.length - maxSpread) || TolGreater(c.unitwidth, b.unitwidth);
    };
    // Nothing but the pair reaches into the box around both.
    const auto pairBoxClear = [&](const TBlockData& b, const TBlockData& c) {
        // The exchange keeps both blocks within this box, so if it is clear their new places are
        // free as well.
        const double back = std::min(b.back(), c.back());
        const double left = std::min(b.left(), c.left());
        const T3DBaseSpace box(std::max(b.front(), c.front()) - back, std::max(b.right(), c.right()) - left,
                               std::max(b.height, c.height), back, left, std::min(b.bottom(), c.bottom()));
        for (const auto& d : blockList)
            if (d.get() != &b && d.get() != &c && d->Overlaps3DSpace(box)) return false;
        return true;
    };

    for (const auto& bp : blockList) {
        TBlockData& b = *bp;
        if (b.layerix != layerix || !allowed(b) || !OutsideOnSide(b, side)) continue;
        for (const auto& cp : blockList) {
            TBlockData& c = *cp;
            if (&c == &b || c.layerix != b.layerix || !allowed(c)) continue;
            if (!innerNeighbour(b, c) || !better(b, c) || !pairBoxClear(b, c)) continue;
            // c goes outside, flush with b's old outer edge; b inside, flush with c's old inner edge.
            switch (side) {
                case siBack: {
                    // Saved first because b moves before c. With b at 0 to 400 and c at 450 to
                    // 750, b lands at 350 to 750 and c at 0 to 300, so the gap of 50 remains.
                    const double oldBack = b.back();
                    b.MoveTo(c.front() - b.length, diBackFront);
                    c.MoveTo(oldBack, diBackFront);
                    break;
                }
                case siRight: {
                    const double oldRight = b.right();
                    b.MoveTo(c.left(), diLeftRight);
                    c.MoveTo(oldRight - c.width, diLeftRight);
                    break;
                }
                case siFront: {
                    const double oldFront = b.front();
                    b.MoveTo(c.back(), diBackFront);
                    c.MoveTo(oldFront - c.length, diBackFront);
                    break;
                }
                case siLeft: {
                    const double oldLeft = b.left();
                    b.MoveTo(c.right() - b.width, diLeftRight);
                    c.MoveTo(oldLeft, diLeftRight);
                    break;
                }
            }
            // One exchange per b: it has left the edge, so the remaining candidates no longer
            // apply.
            break;
        }
    }
}

}  // namespace trv
