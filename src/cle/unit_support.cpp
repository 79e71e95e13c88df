// The pallet method of the support check judges each bottom unit of a package on its own: the
// unit must follow the unit grid of a same-footprint unit below where the box rules ask for it,
// each of its corner regions must rest on something of the right height, and the gaps between
// its supporters must be short enough to bridge.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cle/build_load.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

namespace {

// One floor axis of a footprint rectangle: along the length, or across the width.
inline double Lo(const tPieceRect& r, bool across) noexcept { return across ? r.left : r.back; }
inline double Hi(const tPieceRect& r, bool across) noexcept { return across ? r.right : r.front; }

// Ranges sharing more than the tolerance.
inline bool Overlaps(double lo1, double hi1, double lo2, double hi2) noexcept {
    return TolGreater(hi1, lo2) && TolLess(lo1, hi2);
}

}  // namespace

bool tBuildLoad::UnitStackAlignmentOk(const tConfigInfo& k, const T3DCoord& u) const noexcept {
    if (!boxData->footprintRulesUsed || k.isPredefinedLayer) return true;
    // Straight stacks (or a box bolted in place) hold here as in the probe method: a unit on a
    // unit of another footprint stood there on pallets.
    const bool straight = container->settings.straightstackonly || (k.box != nullptr && k.box->boltedInPlace);
    const t3DSpace probe(k.length, k.width, k.height, u);
    const tOverlapInfo* stop = nullptr;
    for (auto it = supportPieces.rbegin(); it != supportPieces.rend(); ++it) {
        const tOverlapInfo& P = **it;
        if (P.outline || P.config == nullptr || !P.DirectlyBelow(probe, 0)) continue;
        if (straight || P.sameFootprintOnly ||
            (k.SameFootprintIfSameStack() && k.BoxStackCode() == P.config->BoxStackCode())) {
            stop = &P;
            break;
        }
        if (!P.sameGridOnly) continue;
        // A same-grid piece decides at once: the unit must continue its rows.
        const bool kTurned = k.IsTurned();
        const bool pTurned = P.config->IsTurned();
        if (kTurned && pTurned)
            return TolEqual(P.width, k.width) && TolGreaterEqual(P.length, k.length) &&
                   OnGridInSpace(P, true, u.wcoord, k.width);
        if (!kTurned && !pTurned)
            return TolEqual(P.length, k.length) && TolGreaterEqual(P.width, k.width) &&
                   OnGridInSpace(P, false, u.lcoord, k.length);
        return false;
    }
    if (stop == nullptr) return true;
    return TolEqual(k.length, stop->config->length) && TolEqual(k.width, stop->config->width) &&
           OnGridInSpace(*stop, false, u.lcoord, k.length) && OnGridInSpace(*stop, true, u.wcoord, k.width);
}

bool tBuildLoad::CornerRegionSupported(const t3DSpace& region, const tPackageInfo& package, bool atBack,
                                       bool atLeft) const noexcept {
    const double h = region.bottom();
    if (AtFloorLevel(h)) return true;
    const double m = container->MaxHeightDiffAt(false, h);
    const double b = container->pallet.palletminbridgingsupport / 2;
    // A supporter must reach at least b under the unit on the unit's outer side of this corner.
    double B = region.back(), F = region.front(), L = region.left(), R = region.right();
    if (atBack) B += b; else F -= b;
    if (atLeft) L += b; else R -= b;

    for (const auto& ls : container->lostSpaces) {
        if (ls.noStacking) continue;
        const double T = ls.top();
        if (TolLessEqual(h - m, T) && TolLessEqual(T, h) && RangesOverlap(B, F, ls.back(), ls.front()) &&
            RangesOverlap(L, R, ls.left(), ls.right()))
            return true;
    }

    const int32_t stackId = package.config != nullptr ? package.config->stackId : -1;
    const bool sameBoxGrid = package.box != nullptr && package.box->minConfigUnits > 1;
    bool supported = false;
    for (auto it = supportPieces.rbegin(); it != supportPieces.rend(); ++it) {
        const tOverlapInfo& P = **it;
        if (P.outline || !TolLessEqual(h - m, P.pieceTop) || !TolLessEqual(P.pieceTop, h)) continue;
        // A piece reserved for its own stack id refuses the corner even if another piece carries it.
        if (P.stackIdOnly && P.stackid != stackId &&
            RangesOverlap(P.footRect.back, P.footRect.front, region.back(), region.front()) &&
            RangesOverlap(P.footRect.left, P.footRect.right, region.left(), region.right()))
            return false;
        if (supported) continue;
        const bool shaped = P.IsUprightShaped();
        const bool gridOfSameBox = sameBoxGrid && P.config != nullptr && P.config->box == package.box;
        auto carries = [&](bool across, double lo, double hi) {
            bool ok = Overlaps(Lo(P.supportRect, across), Hi(P.supportRect, across), lo, hi);
            if (ok && shaped) {
                const tPieceRect& parent = P.parentPiece != nullptr ? P.parentPiece->supportRect : P.supportRect;
                ok = Overlaps(Lo(parent, across), Hi(parent, across), lo, hi);
            }
            if (!ok && (!shaped || gridOfSameBox))
                ok = TolGreaterEqual(Hi(P.footRect, across), hi) && TolLessEqual(Lo(P.footRect, across), lo);
            return ok;
        };
        if (carries(false, B, F) && carries(true, L, R)) supported = true;
    }
    return supported;
}

bool tBuildLoad::CornerOnSameBoxGrid(const tPackageInfo& package, const t3DSpace& region) const noexcept {
    if (AtFloorLevel(region.bottom()) || package.box == nullptr || package.box->minConfigUnits <= 1) return false;
    const double mhd = container->MaxHeightDiffAt(false, region.bottom());
    for (const auto& b : blocks) {
        if (b->box != package.box || !b->DirectlyBelow(region, mhd)) continue;
        return package.box->OnPositionGrid(b->back(), region.back(), b->left(), region.left());
    }
    return false;
}

bool tBuildLoad::GapsBridged(const t3DSpace& unit, const tConfigInfo& config) noexcept {
    if (AtFloorLevel(unit.bottom())) return true;
    const double m2 = container->MaxHeightDiffAt(true, unit.bottom());
    std::vector<tOverlapInfo*>& below = pieceList2;
    below.clear();
    bool coverL = false;
    bool coverW = false;
    for (auto it = supportPieces.rbegin(); it != supportPieces.rend(); ++it) {
        tOverlapInfo* P = *it;
        if (P->outline || !P->DirectlyBelow(unit, m2)) continue;
        coverL = coverL || (TolGreaterEqual(unit.back(), P->footRect.back) && TolLessEqual(unit.front(), P->footRect.front));
        coverW = coverW || (TolGreaterEqual(unit.left(), P->footRect.left) && TolLessEqual(unit.right(), P->footRect.right));
        // Spanned along and across, possibly by two different pieces.
        if (coverL && coverW) return true;
        below.push_back(P);
    }
    if (!coverL && !GapBridgedAlong(unit, config, false)) return false;
    return coverW || GapBridgedAlong(unit, config, true);
}

bool tBuildLoad::GapBridgedAlong(const t3DSpace& unit, const tConfigInfo& config, bool across) noexcept {
    const double bridging = container->pallet.palletminbridgingsupport;
    const bool anyPiece = options->isHZV || options->isLomberk;
    const double uLo = across ? unit.left() : unit.back();
    const double uHi = across ? unit.right() : unit.front();
    // Pieces that meet the unit on the other axis by at least the bridging reach.
    const double xLo = across ? unit.back() : unit.left();
    const double xHi = across ? unit.front() : unit.right();
    auto qualifies = [&](const tOverlapInfo& P) {
        return anyPiece || (TolLessEqual(xLo + bridging, Hi(P.footRect, !across)) &&
                            TolGreaterEqual(xHi - bridging, Lo(P.footRect, !across)));
    };
    std::vector<tOverlapInfo*>& candidates = pieceList3;
    auto refill = [&] {
        candidates.clear();
        for (tOverlapInfo* P : pieceList2)
            if (qualifies(*P)) candidates.push_back(P);
    };

    double g1 = uLo;
    double g2 = uHi;
    // From the back: each piece once, smallest back first, closing the gap from behind.
    refill();
    while (!candidates.empty() && !TolGreaterEqual(g1, g2)) {
        std::size_t j = 0;
        for (std::size_t i = 1; i < candidates.size(); ++i)
            if (Lo(candidates[i]->footRect, across) < Lo(candidates[j]->footRect, across)) j = i;
        const tPieceRect& r = candidates[j]->footRect;
        const double lo = Lo(r, across), hi = Hi(r, across);
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(j));
        if (TolGreater(lo, g1)) continue;
        if (TolGreater(hi, g1)) g1 = hi;
    }
    // From the front: each piece once as well, largest front first; a piece that does not reach
    // the gap is not offered again.
    if (!TolGreaterEqual(g1, g2)) {
        refill();
        while (!candidates.empty() && !TolLessEqual(g2, g1)) {
            std::size_t j = 0;
            for (std::size_t i = 1; i < candidates.size(); ++i)
                if (Hi(candidates[i]->footRect, across) > Hi(candidates[j]->footRect, across)) j = i;
            const tPieceRect& r = candidates[j]->footRect;
            const double lo = Lo(r, across), hi = Hi(r, across);
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(j));
            if (TolGreaterEqual(hi, g2) && TolLess(lo, g2)) g2 = lo;
        }
    }
    // A piece inside the gap splits it; the larger part remains.
    if (!TolGreaterEqual(g1, g2)) {
        for (const tOverlapInfo* P : pieceList2) {
            if (!qualifies(*P)) continue;
            const double lo = Lo(P->footRect, across), hi = Hi(P->footRect, across);
            if (!TolGreater(lo, g1) || !TolLess(hi, g2)) continue;
            if (TolGreater(g2 - hi, lo - g1)) g1 = hi; else g2 = lo;
            break;
        }
    }
    if (TolGreaterEqual(g1, g2)) return true;
    if (g1 == uLo || g2 == uHi) return true;
    // A gap ending within the bridging reach of the unit's end is overhang at that end.
    if (TolLess(uHi - g2, bridging)) g2 = uHi;
    if (TolLess(g1 - uLo, bridging)) g1 = uLo;
    const double r = g2 - g1;
    const double extent = across ? unit.width : unit.length;
    const double f = config.SupportFactor(*container);
    if (TolEqual(g1, uLo) || TolEqual(g2, uHi)) return TolGreaterEqual((1 - f) * extent, r);
    if (!TolLessEqual(r, container->pallet.palletmaxspreadgap)) return false;
    return !anyPiece || TolGreaterEqual((1 - 0.5 * f) * extent, r);
}

}  // namespace trv::cle
