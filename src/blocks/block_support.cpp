// The support check of a block about to be shifted sideways, unit by unit and corner by corner,
// and each unit's share and probe points.
#include <algorithm>
#include <array>

#include "blocks/block_list_functions.hpp"
#include "blocks/unit_rest.hpp"

namespace trv {

namespace {

enum TCorner : uint8_t { coBackLeft, coBackRight, coFrontRight, coFrontLeft };

// Same multi-item product grid: such a supporter carries wherever it lies directly below.
bool SameItemGrid(const TBlockData& s, const TBlockData& block) noexcept {
    return s.numitems > 1 && s.numitems == block.numitems && TolEqual(s.stepdim, block.stepdim);
}

// Offers the top-view rectangles of o that carry: the whole block, or each column of units when its
// units are spread apart.
void OfferCarriers(const TBlockData& o, tUnitRest& rest) noexcept {
    const double gapL = o.numdeep > 1 ? o.TotalLengthSpread() / (o.numdeep - 1) : 0;
    const double gapW = o.numwide > 1 ? o.TotalWidthSpread() / (o.numwide - 1) : 0;
    if (!TolGreater(gapL, 0) && !TolGreater(gapW, 0)) {
        rest.Offer(tRestRect{o.back(), o.left(), o.front(), o.right()});
        return;
    }
    const bool spreadL = TolGreater(gapL, 0);
    const bool spreadW = TolGreater(gapW, 0);
    const int32_t nl = spreadL ? o.numdeep : 1;
    const int32_t nw = spreadW ? o.numwide : 1;
    const double ul = spreadL ? o.unitlength : o.length;
    const double uw = spreadW ? o.unitwidth : o.width;
    for (int32_t i = 0; i < nl; ++i)
        for (int32_t j = 0; j < nw; ++j) {
            const double x = o.back() + i * (ul + gapL);
            const double y = o.left() + j * (uw + gapW);
            rest.Offer(tRestRect{x, y, x + ul, y + uw});
        }
}

}  // namespace

bool TBlockListFunctions::SupportedOk2(const TBlockData& block, double lshift, double wshift) const {
    if (TolEqual(block.bottom(), 0)) return true;  // on the floor

    const double step = MaxSupportHeightDiff(block.bottom());

    // The supporters of the shifted block; a shifted copy stands in, so block never moves.
    T3DBaseSpace shifted(block);
    shifted.MoveBy(lshift, diBackFront);
    shifted.MoveBy(wshift, diLeftRight);
    FSupporters.clear();
    for (const auto& o : blockList) {
        if (o.get() == &block || !o->Supports3DSpace(shifted, step)) continue;
        if (o->origstackindex != block.origstackindex) return false;
        FSupporters.push_back(o.get());
    }
    if (FSupporters.empty()) return true;  // nothing to judge it by

    const double m = setting.minsupportrequired;
    double lenTol = block.unitlength * (1 - m);
    double widTol = block.unitwidth * (1 - m);
    if (features.Contains(ftrHZV)) {
        // An elongated unit gets a fixed probe along its short side.
        if (TolGreater(block.unitwidth * 135 / 401, block.unitlength)) lenTol = 5.0;
        if (TolGreater(block.unitlength * 135 / 401, block.unitwidth)) widTol = 5.0;
    }
    const double gapL = block.numdeep == 1 ? 0.0 : (block.length - block.numdeep * block.unitlength) / (block.numdeep - 1);
    const double gapW = block.numwide == 1 ? 0.0 : (block.width - block.numwide * block.unitwidth) / (block.numwide - 1);
    const bool fourCorners = palletmodes.Contains(pmFourCornerSupport);
    // Every probe stands at the block's bottom, so the supporters' allowed step serves them all.
    const double bottom = block.bottom();
    // The corner regions only ask that something lies under each corner, and a short corner is
    // forgiven: every unit must also rest on its share and its probe points, as placement asks.
    const double factor = block.supportfactor > 0 ? block.supportfactor : std::min(m, 0.99);
    const auto unitRests = [&](double uBack, double uLeft) {
        tUnitRest rest(T3DCoord{uBack, uLeft, bottom}, block.unitlength, block.unitwidth, factor, m > 0.5, step,
                       setting.absmaxunitoverhang, false);
        for (const auto& o : blockList)
            if (o.get() != &block && rest.Carries(o->top())) OfferCarriers(*o, rest);
        return rest.Rests();
    };

    T3DBaseSpace probe(lenTol, widTol, block.height, 0, 0, bottom);
    const auto carried = [&](bool fromback, bool fromleft) {
        for (const TBlockData* s : FSupporters) {
            if (SameItemGrid(*s, block)) {
                if (s->DirectlyBelow(probe, step)) return true;
            } else if (s->TopSupportsSpace(probe, fromback, fromleft, step)) {
                return true;
            }
        }
        return false;
    };

    for (int32_t i = 0; i < block.numdeep; ++i) {
        const double uBack = block.back() + i * (block.unitlength + gapL) + lshift;
        const double uFront = uBack + block.unitlength;
        for (int32_t j = 0; j < block.numwide; ++j) {
            const double uLeft = block.left() + j * (block.unitwidth + gapW) + wshift;
            const double uRight = uLeft + block.unitwidth;
            if (!unitRests(uBack, uLeft)) return false;

            probe.SetDims(lenTol, widTol, block.height);
            struct TProbe {
                TCorner corner;
                double back, left;
                bool fromback, fromleft;
            };
            const std::array<TProbe, 4> probes{{
                {coBackLeft, uBack, uLeft, true, true},
                {coBackRight, uBack, uRight - widTol, true, false},
                {coFrontRight, uFront - lenTol, uRight - widTol, false, false},
                {coFrontLeft, uFront - lenTol, uLeft, false, true},
            }};
            int failed = 0;
            TCorner failedCorner = coBackLeft;
            for (const TProbe& p : probes) {
                probe.MoveToCoord(p.back, p.left, bottom);
                if (carried(p.fromback, p.fromleft)) continue;
                if (++failed == 2) return false;
                failedCorner = p.corner;
            }
            if (failed == 0) continue;
            if (fourCorners) return false;

            // One corner short: the quarter of the unit at that corner, half the block in size,
            // must still rest on something.
            const double lMid = uBack + block.unitlength / 2;
            const double wMid = uLeft + block.unitwidth / 2;
            const bool frontHalf = failedCorner == coFrontRight || failedCorner == coFrontLeft;
            const bool rightHalf = failedCorner == coBackRight || failedCorner == coFrontRight;
            probe.SetDims(block.length / 2, block.width / 2, block.height);
            probe.MoveToCoord(frontHalf ? lMid : uBack, rightHalf ? wMid : uLeft, bottom);
            bool quarterCarried = false;
            for (const TBlockData* s : FSupporters) {
                if (!SameItemGrid(*s, block) && s->TopSupportsSpace(probe, false, false, step)) {
                    quarterCarried = true;
                    break;
                }
            }
            if (!quarterCarried) return false;
        }
    }
    return true;
}

}  // namespace trv
