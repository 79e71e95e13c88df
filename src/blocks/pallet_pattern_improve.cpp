// The moves that improve a laid pattern: exchanges with left-over pallets, exchanges of placed
// pallets, additions on top, the order inside a stack and the moves of whole stacks; then the
// final sequence of the pattern search and a fixed layout that the search does not use.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "blocks/pallet_pattern_model.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"

namespace trv {

namespace {

// Improves an already laid pallet pattern by local moves that are tested first and then applied.
// Single-pallet moves work through list indexes: candidate tests read the stack, height, axle and
// carrying limits, and the chosen move then updates the list order, the coordinates, bfcog and
// loadedweight together. The list must keep placed pallets ahead of unplaced ones, because the
// scans stop at the first pallet of the other kind. Whole-stack moves use stackList instead, so
// FinalPhase calls IdentifyStacks between the two sorts of move.
constexpr int32_t kExchangeScans = 25;
// The scan limits cap repeated passes, which otherwise end at the first pass without a change.
// They matter where moves can undo one another, such as swaps of equal weights under kind 3 in
// SwapPlacedPallets.
constexpr int32_t kSwapScans = 51;
constexpr int32_t kStackSwapScans = 100;

}  // namespace

// Collects the pallets above i from the lowest upward, leaving out i itself. The entries point at
// pallets, not list slots, so they still hold after slots of blockList are swapped.
void TPalletOpt::ChainAbove(int32_t i, std::vector<tPalletData*>& chain) const {
    chain.clear();
    for (int32_t j = AboveIx(i); j >= 0; j = AboveIx(j)) chain.push_back(&Pallet(j));
}

int32_t TPalletOpt::CountAbove(int32_t i) const {
    int32_t n = 0;
    for (int32_t j = AboveIx(i); j >= 0; j = AboveIx(j)) ++n;
    return n;
}

// ---- exchanges with left-over pallets ----

bool TPalletOpt::ExchangeCandidate(int32_t kind, const tPalletData& u, int32_t pIx) const {
    // Kind 0 wants a heavier newcomer, kind 2 a lighter one and kind 3 a lower one, each with a
    // second measure to break ties. Kind 4 wants one that is not lighter, and any other kind
    // accepts nothing.
    const tPalletData& P = Pallet(pIx);
    if (u.batch != P.batch) return false;
    const double p = P.weight;
    const double r = P.height;
    const double q = u.weight;
    const double s = u.height;
    // The totals come from the stack object when the pallet has one; otherwise they are found by
    // walking the pallets at the place. Both ways include P itself, so the tests below take P off
    // before adding u.
    const double stackWeight = P.stack ? P.stack->weight : StackWeightIx(pIx);
    const double stackHeight = P.stack ? P.stack->height : StackTopIx(pIx);
    const size_t stackCount = P.stack ? P.stack->pallets.size() : size_t(1 + CountAbove(pIx));
    bool kindOk = false;
    switch (kind) {
        case 0: kindOk = TolGreater(q, p) || (TolEqual(q, p) && TolGreater(s, r)); break;
        case 2: kindOk = TolLess(q, p) || (TolEqual(q, p) && TolLess(s, r)); break;
        case 3: kindOk = TolLess(s, r) || (TolEqual(s, r) && TolLess(q, p)); break;
        // In a stack of several, the newcomer must keep at least 90 % of the old height: for a
        // pallet 100 high, 90 passes and 85 fails. A pallet standing alone has no such bound.
        case 4: kindOk = !TolLess(q, p) && (stackCount <= 1 || TolGreaterEqual(s, 0.9 * r)); break;
        default: break;
    }
    if (!kindOk) return false;
    if (stackWeight - p + q > positionMaxweight) return false;
    // The height tested is that of the whole stack after the exchange: a stack of 240 that gives
    // up 100 for 120 must fit at 260.
    if (!HeightFits(s + stackHeight - r, P.back())) return false;
    if (!CanTakePlaceOfIx(u, pIx) || !ExchangeCarries(u, pIx)) return false;
    const double c = loadedweight - p + q;
    if (!TolLessEqual(c, weightCap)) return false;
    // Total weight and centre change together, so the axles are tested with both new values. The
    // newcomer's weight acts at P's middle because it takes P's place.
    return AxleLoadsOk(c, CogWithWeightAt(P.lMid(), q, p));
}

bool TPalletOpt::ExchangeCarries(const tPalletData& u, int32_t pIx) const {
    const int32_t aIx = AboveIx(pIx);
    const int32_t bIx = BelowIx(pIx);
    // ExchangePallet puts u under the pallet below when it is too heavy for that one, unless u
    // rose over the pallet above; then u bears everything at the place.
    if (bIx < 0 || !TolGreater(u.weight, Pallet(bIx).msw) || (aIx >= 0 && TolGreater(Pallet(aIx).weight, u.msw)))
        return PlaceCarries(u, pIx);
    // Here u goes under the pallet below, so it bears that pallet and everything that stood above
    // the place. With 300 below and 200 above, u.msw must reach 500.
    double onU = Pallet(bIx).weight;
    for (int32_t j = aIx; j >= 0; j = AboveIx(j)) onU += Pallet(j).weight;
    return TolLessEqual(onU, u.msw);
}

void TPalletOpt::ExchangeWithUnplaced(int32_t kind) {
    if (AllPlaced()) return;
    // ExchangeCandidate reads totals from the stack objects, so these must match the current
    // pattern before the first scan.
    IdentifyStacks();
    const int32_t n = PalletCount();
    bool exchanged = true;
    for (int32_t scan = 0; scan < kExchangeScans && exchanged; ++scan) {
        exchanged = false;
        // Unplaced pallets are at the end of the list, so the walk runs backward and stops at the
        // first placed one. An exchange puts the removed pallet into slot ui, where a later scan
        // may try it again.
        for (int32_t ui = n - 1; ui >= 0; --ui) {
            const tPalletData& u = Pallet(ui);
            if (u.placed) break;
            int32_t chosen = -1;
            for (int32_t pi = 0; pi < n; ++pi) {
                if (!Pallet(pi).placed) break;
                if (!ExchangeCandidate(kind, u, pi)) continue;
                // Of all places that accept u, the heaviest pallet is given up; on equal weight
                // the first found stays chosen.
                if (chosen < 0 || TolGreater(Pallet(pi).weight, Pallet(chosen).weight)) chosen = pi;
            }
            if (chosen >= 0) {
                ExchangePallet(ui, chosen);
                exchanged = true;
            }
        }
    }
}

void TPalletOpt::ExchangePallet(int32_t unplacedIx, int32_t placedIx) {
    tPalletData& U = Pallet(unplacedIx);
    tPalletData& P = Pallet(placedIx);
    tStack* st = P.stack;
    // The neighbours and the chain are looked up before any slot or coordinate changes, since the
    // lookups describe the old arrangement.
    const int32_t aIx = AboveIx(placedIx);
    const int32_t bIx = BelowIx(placedIx);
    tPalletData* A = aIx < 0 ? nullptr : &Pallet(aIx);
    tPalletData* B = bIx < 0 ? nullptr : &Pallet(bIx);
    std::vector<tPalletData*>& aboveA = FChainA;
    aboveA.clear();
    if (aIx >= 0) ChainAbove(aIx, aboveA);

    // Swapping the slots keeps placed pallets ahead of unplaced ones. U and P still refer to the
    // same pallets afterwards, so uIx is needed to follow U's slot.
    std::swap(blockList[static_cast<size_t>(unplacedIx)], blockList[static_cast<size_t>(placedIx)]);
    int32_t uIx = placedIx;
    U.placed = true;
    P.placed = false;
    if (!TolEqual(U.length, P.length)) U.Turn();
    U.crd = P.crd;

    bool uWentUp = false;
    if (A) {
        // The pallet above moves by the difference in height: when 120 replaces 100, it rises by
        // 20.
        A->crd.hcoord = A->crd.hcoord - P.height + U.height;
        double d = 0;
        if (TolLessEqual(A->weight, U.msw)) {
            d = A->top();
        } else {
            // U cannot bear A, so A takes the base of the place and U stands on it. The list slots
            // follow, and the rest of the chain is restacked from U's top.
            A->crd.hcoord = U.crd.hcoord;
            U.crd.hcoord = A->top();
            std::swap(blockList[static_cast<size_t>(uIx)], blockList[static_cast<size_t>(aIx)]);
            uIx = aIx;
            d = U.top();
            uWentUp = true;
        }
        // The rest gets absolute heights one after another from d, so the same loop serves both
        // orders of U and A.
        for (tPalletData* x : aboveA) {
            x->crd.hcoord = d;
            d += x->height;
        }
    }
    // Once U went up over A it no longer stands on B, and B carries A as before.
    if (B && !uWentUp && TolGreater(U.weight, B->msw)) {
        // U goes below B without moving anything above, since the two heights add up to the same
        // in either order. With B at 0 to 100 and U at 100 to 220, U becomes 0 to 120 and B 120 to
        // 220.
        U.crd.hcoord = B->crd.hcoord;
        B->crd.hcoord = U.crd.hcoord + U.height;
        std::swap(blockList[static_cast<size_t>(uIx)], blockList[static_cast<size_t>(bIx)]);
    }

    // The centre must be computed before loadedweight changes, because CogWithWeightAt starts from
    // the old total.
    bfcog = CogWithWeightAt(U.lMid(), U.weight, P.weight);
    loadedweight = loadedweight - P.weight + U.weight;

    P.crd = T3DCoord{0, 0, 0};
    // The membership follows the exchange, so that later candidate tests in the same scan read
    // this stack with U in it and P out of it.
    if (st) {
        st->RemovePallet(P);
        st->AddPallet(U);
    }
}

// ---- exchanges of placed pallets ----

double TPalletOpt::CogWithWeightAt(double mid, double added, double removed) const {
    // A load that comes to weigh nothing has no centre: 0.
    return SafeDiv((added - removed) * mid + bfcog * loadedweight, loadedweight - removed + added, 0);
}

// An exchange leaves the total weight alone and only carries the difference of the two weights
// from aMid to bMid. With 1000 loaded at centre 5, exchanging 300 at 2 with 200 at 6 adds a moment
// of 400 and gives 5.4.
double TPalletOpt::CogAfterExchange(double aMid, double aWeight, double bMid, double bWeight) const {
    // Nothing loaded: no centre, 0.
    return SafeDiv((bMid - aMid) * (aWeight - bWeight) + bfcog * loadedweight, loadedweight, 0);
}

double TPalletOpt::CogAfterSwap(const tPalletData& v, const tPalletData& g) const {
    return CogAfterExchange(v.lMid(), v.weight, g.lMid(), g.weight);
}

// Tests both places after the swap, each with its own stack weight, height and carrying order.
// Each total assumes that just one of its pallets changes, so the two must stand in different
// stacks; SwapPlacedPallets skips pairs on one spot.
bool TPalletOpt::CanSwapIx(int32_t vi, int32_t gi) const {
    const tPalletData& v = Pallet(vi);
    const tPalletData& g = Pallet(gi);
    return v.batch == g.batch && AxleLoadsOk(loadedweight, CogAfterSwap(v, g)) &&
           TolLessEqual(StackWeightIx(vi) - v.weight + g.weight, positionMaxweight) &&
           TolLessEqual(StackWeightIx(gi) - g.weight + v.weight, positionMaxweight) &&
           HeightFits(StackTopIx(vi) - v.height + g.height, v.back()) &&
           HeightFits(StackTopIx(gi) - g.height + v.height, g.back()) && CanTakePlaceOfIx(v, gi) &&
           CanTakePlaceOfIx(g, vi) && PlaceCarries(v, gi) && PlaceCarries(g, vi);
}

// Predicts the order that SettleChain will build: the lowest pallet above stays on n if n can bear
// it, otherwise it goes under n. If A weighs 400, the rest 100, and n weighs 300 with msw 350, A
// goes below and must bear 400 while n bears 100.
bool TPalletOpt::PlaceCarries(const tPalletData& n, int32_t toIx) const {
    const tPalletData& old = Pallet(toIx);
    const int32_t aIx = AboveIx(toIx);
    double above = 0;  // the pallets on the place, the lowest of them excluded
    if (aIx >= 0)
        for (int32_t j = AboveIx(aIx); j >= 0; j = AboveIx(j)) above += Pallet(j).weight;
    if (aIx >= 0) {
        const tPalletData& A = Pallet(aIx);
        if (TolGreater(A.weight, n.msw)) {
            // The lowest of them goes under the newcomer, the rest stays on the newcomer.
            if (!TolLessEqual(n.weight + above, A.msw) || !TolLessEqual(above, n.msw)) return false;
        } else if (!TolLessEqual(A.weight + above, n.msw)) {
            return false;
        }
        // From here the sum covers everything above the place. The pallet below bears n plus this
        // sum whichever of n and A is the lower.
        above += A.weight;
    }
    const int32_t bIx = BelowIx(toIx);
    // The pallet below bears more only when the newcomer is the heavier.
    return bIx < 0 || !TolGreater(n.weight, old.weight) || TolLessEqual(n.weight + above, Pallet(bIx).msw);
}

// Works on pallets instead of indexes; a pallet that is not in the list gives false.
bool TPalletOpt::CanSwapPallets(const tPalletData& v, const tPalletData& g) const {
    const int32_t vi = IndexOf(v);
    const int32_t gi = IndexOf(g);
    return vi >= 0 && gi >= 0 && CanSwapIx(vi, gi);
}

// Both stack pointers are read and both pallets taken out before either is added, so neither stack
// holds the two at once. Without stacks in place there is nothing to keep in step.
void TPalletOpt::SwapStackMembership(tPalletData& v, tPalletData& g) {
    if (!stacksinplace) return;
    tStack* sv = v.stack;
    tStack* sg = g.stack;
    if (sv) sv->RemovePallet(v);
    if (sg) sg->RemovePallet(g);
    if (sv) sv->AddPallet(g);
    if (sg) sg->AddPallet(v);
}

// Restacks a chain on its new base, where rise is the new base's height minus the old one's. If
// the lowest pallet is too heavy for the base, the two change places in height and in the list.
void TPalletOpt::SettleChain(const std::vector<tPalletData*>& chain, tPalletData& base, double rise) {
    if (chain.empty()) return;
    tPalletData& A = *chain.front();
    size_t firstRising = 0;
    if (TolGreater(A.weight, base.msw)) {
        std::swap(blockList[static_cast<size_t>(IndexOf(A))], blockList[static_cast<size_t>(IndexOf(base))]);
        A.crd.hcoord = base.crd.hcoord;
        base.crd.hcoord = A.top();
        // A already has its final height. The others rise by the same amount in either order: if
        // base grows from 100 to 120 and A is 80 high, the next pallet goes from 180 to 200.
        firstRising = 1;
    }
    for (size_t k = firstRising; k < chain.size(); ++k) chain[k]->crd.hcoord += rise;
}

void TPalletOpt::SwapPlacedIx(int32_t vi, int32_t gi) {
    tPalletData& v = Pallet(vi);
    tPalletData& g = Pallet(gi);
    std::vector<tPalletData*>& aboveG = FChainA;
    std::vector<tPalletData*>& aboveV = FChainB;
    // Both chains are taken while the old places still hold. They use the shared buffers FChainA
    // and FChainB, which ExchangePallet and this method refill on each call.
    ChainAbove(gi, aboveG);
    ChainAbove(vi, aboveV);
    // CogAfterSwap reads the pallets' middles, so it must run before their coordinates are
    // exchanged.
    bfcog = CogAfterSwap(v, g);
    std::swap(blockList[static_cast<size_t>(vi)], blockList[static_cast<size_t>(gi)]);
    if (!TolEqual(v.length, g.length)) {
        v.Turn();
        g.Turn();
    }
    std::swap(v.crd, g.crd);
    // v now stands where g was, so g's old chain settles on v, and v's old chain on g. The list
    // slots must be swapped already, because SettleChain finds its pallets by IndexOf.
    SettleChain(aboveG, v, v.height - g.height);
    SettleChain(aboveV, g, g.height - v.height);
    SwapStackMembership(v, g);
}

void TPalletOpt::SwapPlacedPallets(int32_t kind) {
    if (blockList.empty()) return;
    const int32_t n = PalletCount();
    bool swapped = true;
    for (int32_t scan = 0; scan < kSwapScans && swapped; ++scan) {
        swapped = false;
        for (int32_t vi = 0; vi < n; ++vi) {
            const tPalletData& v = Pallet(vi);
            if (!v.placed) break;
            // Except under kind 2, v must be a floor pallet with nothing on it. Kinds 0 and 1 then
            // put it under a stack in place of a lighter base, while kind 3 exchanges two single
            // pallets.
            if (kind != 2 && (!TolEqual(v.bottom(), 0) || AboveIx(vi) >= 0)) continue;
            int32_t chosen = -1;
            for (int32_t gi = 0; gi < n; ++gi) {
                const tPalletData& g = Pallet(gi);
                if (!g.placed) break;
                // The cheap tests first: this pair loop is the search's hottest.
                const bool gFloor = TolEqual(g.bottom(), 0);
                switch (kind) {
                    case 0:
                    case 1:
                        if (!gFloor || !TolLess(g.weight, v.weight)) continue;
                        break;
                    case 2:
                        if (TolEqual(g.weight, v.weight)) continue;
                        break;
                    case 3:
                        if (!gFloor) continue;
                        break;
                    default: continue;
                }
                // Pallets on the same spot belong to one stack, for which the totals in CanSwapIx
                // would not hold.
                if (TolEqual(g.crd.lcoord, v.crd.lcoord) && TolEqual(g.crd.wcoord, v.crd.wcoord)) continue;
                // A heavier pallet goes back, a lighter one forward.
                const bool backRule = TolGreater(g.weight, v.weight) ? TolLess(g.back(), v.back())
                                                                     : TolGreater(g.back(), v.back());
                bool ok = false;
                switch (kind) {
                    case 0:
                    case 1: ok = AboveIx(gi) >= 0; break;
                    case 2: ok = backRule; break;
                    default: ok = AboveIx(gi) < 0 && (TolEqual(g.weight, v.weight) || backRule); break;
                }
                if (!ok || !CanSwapIx(vi, gi)) continue;
                if (chosen < 0) {
                    chosen = gi;
                    continue;
                }
                const tPalletData& c = Pallet(chosen);
                // Kind 0 prefers the heaviest partner and kind 1 the tallest, while kinds 2 and 3
                // take the lightest. Ties keep the earlier choice.
                const bool better = kind == 0   ? TolGreater(g.weight, c.weight)
                                    : kind == 1 ? TolGreater(g.height, c.height)
                                                : TolLess(g.weight, c.weight);
                if (better) chosen = gi;
            }
            if (chosen >= 0) {
                SwapPlacedIx(vi, chosen);
                swapped = true;
            }
        }
    }
}

// ---- additions on top ----

bool TPalletOpt::StackInsertModeIx(int32_t tIx, const tPalletData& u, int32_t& mode) const {
    // t is meant to be the top pallet of its stack. The modes are tried in order and the first
    // that fits wins: 1 puts u on t, 2 between t and the pallet below, 3 under both.
    const tPalletData& t = Pallet(tIx);
    const int32_t bIx = BelowIx(tIx);
    if (bIx < 0) {
        // With t on its own, CanStack decides whether the two go together; mode 0 leaves their
        // order for AddOnTop to settle.
        mode = 0;
        return CanStack(&t, &u, 0);
    }
    const tPalletData& B = Pallet(bIx);
    if (u.batch >= t.batch && TolLessEqual(t.weight + u.weight, B.msw) && TolLessEqual(u.weight, t.msw)) {
        mode = 1;
        return true;
    }
    // In the middle position u needs a batch between those of its neighbours, and it must bear t.
    // The pallet below bears the same sum as in mode 1.
    if (B.batch <= u.batch && u.batch <= t.batch && TolLessEqual(t.weight + u.weight, B.msw) &&
        TolLessEqual(t.weight, u.msw)) {
        mode = 2;
        return true;
    }
    // At the bottom u must bear both others, and its batch may not exceed that of the pallet
    // below.
    if (u.batch <= B.batch && TolLessEqual(t.weight + B.weight, u.msw)) {
        mode = 3;
        return true;
    }
    return false;
}

bool TPalletOpt::StackInsertMode(const tPalletData& t, const tPalletData& u, int32_t& mode) const {
    const int32_t tIx = IndexOf(t);
    return tIx >= 0 && StackInsertModeIx(tIx, u, mode);
}

bool TPalletOpt::AddOnTop() {
    if (AllPlaced()) return false;
    const int32_t n = PalletCount();
    bool any = false;
    bool added = true;
    // Repeats until a full pass adds nothing, because each addition makes a new top that may take
    // another pallet. Every round places one more pallet, so the loop ends.
    while (added) {
        added = false;
        for (int32_t ui = 0; ui < n; ++ui) {
            tPalletData& u = Pallet(ui);
            if (u.placed || !TolLessEqual(loadedweight + u.weight, weightCap)) continue;
            int32_t chosen = -1;
            int32_t chosenMode = 0;
            for (int32_t ti = 0; ti < n; ++ti) {
                const tPalletData& t = Pallet(ti);
                if (!t.placed) break;
                if (t.batch != u.batch || !HeightFits(t.top() + u.height, t.back()) || AboveIx(ti) >= 0) continue;
                int32_t mode = 0;
                if (!StackInsertModeIx(ti, u, mode)) continue;
                const bool tFloor = TolEqual(t.bottom(), 0);
                if (tFloor && TolGreater(t.back(), 0)) {
                    // A floor pallet further forward takes a pallet only behind a stacked row.
                    if (ti < 6) continue;
                    bool behindStacked = false;
                    for (int32_t m = ti - 5; m <= ti - 3; ++m) {
                        const tPalletData& q = Pallet(m);
                        if (TolEqual(q.front(), t.back()) && TolGreater(q.bottom(), 0)) behindStacked = true;
                    }
                    if (!behindStacked && TolEqual(Pallet(ti - 1).bottom(), 0)) continue;
                }
                if (!AxleLoadsOk(loadedweight + u.weight, CogWithWeightAt(t.lMid(), u.weight, 0))) continue;
                const int32_t bIx = BelowIx(ti);
                if (bIx < 0) {
                    if (!TolLessEqual(t.weight + u.weight, positionMaxweight)) continue;
                } else {
                    const tPalletData& B = Pallet(bIx);
                    // The second limit applies to all three modes, so even a pallet that would go
                    // to the bottom is taken only if B could bear t and u together.
                    if (!TolLessEqual(B.weight + t.weight + u.weight, positionMaxweight) ||
                        !TolLessEqual(t.weight + u.weight, B.msw))
                        continue;
                }
                bool take = chosen < 0;
                if (!take) {
                    const tPalletData& c0 = Pallet(chosen);
                    const bool cFloor = TolEqual(c0.bottom(), 0);
                    // A floor pallet is preferred to a raised one. Among floor pallets the
                    // smallest back() wins, and among raised ones the lowest top.
                    if (tFloor != cFloor) take = tFloor;
                    else if (tFloor) take = TolLess(t.back(), c0.back());
                    else take = TolLess(t.top(), c0.top());
                }
                if (take) {
                    chosen = ti;
                    chosenMode = mode;
                }
            }
            if (chosen < 0) continue;

            tPalletData& t = Pallet(chosen);
            ++numloaded;
            u.placed = true;
            if (!TolEqual(u.length, t.length)) u.Turn();
            // Mode 0 is settled here: u goes on t when t can bear it, otherwise under t.
            if (chosenMode == 0) chosenMode = TolLessEqual(u.weight, t.msw) ? 1 : 2;
            switch (chosenMode) {
                case 1:
                    MovePallet(ui, chosen + 1);
                    u.crd = t.crd;
                    u.crd.hcoord = t.top();
                    break;
                case 2:
                    // u is listed just before t and takes its coordinates before t is raised onto
                    // it. Reading t.crd after the raise would leave u at the wrong height.
                    MovePallet(ui, chosen);
                    u.crd = t.crd;
                    t.crd.hcoord = u.top();
                    break;
                default: {
                    // The slot of B must be looked up before MovePallet shifts the list. With B at
                    // 0 to 100, t at 100 to 180 and u 50 high, u ends at 0 to 50, B at 50 to 150
                    // and t at 150 to 230.
                    const int32_t bIx = BelowIx(chosen);
                    tPalletData& B = Pallet(bIx);
                    MovePallet(ui, bIx);
                    u.crd = B.crd;
                    B.crd.hcoord = u.top();
                    t.crd.hcoord = B.top();
                    break;
                }
            }
            bfcog = CogWithWeightAt(u.lMid(), u.weight, 0);
            loadedweight += u.weight;
            added = true;
            any = true;
        }
    }
    // The stack objects are rebuilt once at the end; until then the loop finds neighbours through
    // AboveIx and BelowIx.
    if (any) IdentifyStacks();
    return any;
}

// ---- order inside a stack ----

void TPalletOpt::FixStackOrder() {
    const int32_t n = PalletCount();
    for (int32_t xi = 0; xi < n; ++xi) {
        tPalletData& x = Pallet(xi);
        if (!x.placed) break;
        for (int32_t yi = 0; yi < n; ++yi) {
            if (yi == xi) continue;
            tPalletData& y = Pallet(yi);
            if (!y.placed) break;
            if (!TolEqual(y.crd.lcoord, x.crd.lcoord) || !TolEqual(y.crd.wcoord, x.crd.wcoord) ||
                !TolEqual(y.bottom(), x.top()))
                continue;
            // y stands directly on x. They change places only when y is too heavy for x and y can
            // bear x.
            if (TolEqual(y.length, x.length) && y.batch == x.batch && TolGreater(y.weight, x.msw) &&
                TolLessEqual(x.weight, y.msw)) {
                const double h = x.crd.hcoord;
                std::swap(blockList[static_cast<size_t>(xi)], blockList[static_cast<size_t>(yi)]);
                // The pair keeps its total height, so pallets above need not move. If x lands in a
                // later slot, the outer loop meets it again and can raise it further.
                y.crd.hcoord = h;
                x.crd.hcoord = h + y.height;
                break;
            }
        }
    }
}

// ---- moves of whole stacks ----

void TPalletOpt::SwapStacks(tStack& s1, tStack& s2) {
    if (&s1 == &s2) return;
    // The centre is computed from the old positions, before the coordinates are exchanged.
    bfcog = CogAfterExchange(s1.lMid(), s1.weight, s2.lMid(), s2.weight);
    std::swap(s1.crd, s2.crd);
    // Each stack takes over the other's neighbours. When the two are neighbours themselves, the
    // link has to be turned round, or a stack would point at itself: if s1 is behind s2, then
    // afterwards s2 is behind s1.
    const auto other = [&](tStack* x) { return x == &s1 ? &s2 : x == &s2 ? &s1 : x; };
    tStack* back1 = other(s2.backStack);
    tStack* front1 = other(s2.frontStack);
    tStack* back2 = other(s1.backStack);
    tStack* front2 = other(s1.frontStack);
    s1.backStack = back1;
    s1.frontStack = front1;
    s2.backStack = back2;
    s2.frontStack = front2;
    for (tStack* s : {&s1, &s2}) {
        // The outer neighbours still point at the former occupant, so their links back are
        // renewed. A stack at the end of a line has a null link.
        if (s->backStack) s->backStack->frontStack = s;
        if (s->frontStack) s->frontStack->backStack = s;
    }
    s1.AlignPallets();
    s2.AlignPallets();
    const auto at = [this](const tStack& s) {
        return std::find_if(stackList.begin(), stackList.end(), [&s](const auto& x) { return x.get() == &s; });
    };
    const auto i1 = at(s1);
    const auto i2 = at(s2);
    // The list order has to follow the positions, because the row scans expect the stacks of one
    // row in neighbouring slots. Swapping the owning pointers leaves s1 and s2 valid.
    if (i1 != stackList.end() && i2 != stackList.end()) std::iter_swap(i1, i2);
    if (!s1.pallets.empty() && !s2.pallets.empty() &&
        !TolEqual(s1.pallets.front()->length, s2.pallets.front()->length)) {
        s1.TurnPallets();
        s2.TurnPallets();
    }
}

bool TPalletOpt::StackUsable(size_t i) const { return i < stackList.size() && !stackList[i]->pallets.empty(); }

namespace {

bool SameRow(const tStack& a, const tStack& b) { return TolEqual(a.back(), b.back()); }
bool RowStart(const tStack& s) { return TolEqual(s.left(), 0); }

}  // namespace

// The scans stop at the first empty stack: the used stacks lead the list.
void TPalletOpt::SwapHighStacksToCentre() {
    for (size_t i = 0; i + 2 < stackList.size(); ++i) {
        if (!StackUsable(i) || !StackUsable(i + 1)) break;
        tStack& s = *stackList[i];
        tStack& t = *stackList[i + 1];
        if (!SameRow(s, t)) continue;
        // The larger minbraceheight moves to the middle of a row of three. From 120, 100, 150 the
        // first comparison makes 100, 120, 150 and the second 100, 150, 120.
        const bool swap = RowStart(s) ? TolGreater(s.minbraceheight, t.minbraceheight)
                                      : TolGreater(t.minbraceheight, s.minbraceheight);
        if (swap) SwapStacks(s, t);
    }
    SortPallets(TPalletOrder::Stack);
}

void TPalletOpt::SwapLeftRightStacks() {
    int32_t rowStarts = 0;
    for (size_t i = 0; i + 2 < stackList.size(); ++i) {
        if (!StackUsable(i)) break;
        tStack& s = *stackList[i];
        // The increment runs only for stacks that start a row, so it counts rows. Odd rows are
        // skipped, and the second, fourth and so on have their first and third stacks exchanged.
        if (!RowStart(s) || ++rowStarts % 2 != 0) continue;
        if (!StackUsable(i + 2) || !SameRow(s, *stackList[i + 2])) break;
        SwapStacks(s, *stackList[i + 2]);
    }
    SortPallets(TPalletOrder::Stack);
}

void TPalletOpt::SwapLeftRightStacks2() {
    double left = 0;
    double right = 0;
    for (size_t i = 0; i + 2 < stackList.size(); ++i) {
        if (!StackUsable(i)) break;
        const tStack& r = *stackList[i];
        if (!RowStart(r)) continue;
        if (!StackUsable(i + 2) || !SameRow(r, *stackList[i + 2])) break;
        left += r.weight;
        right += stackList[i + 2]->weight;
    }
    // Nothing changes while the sides differ by less than a tenth of the lighter one. With 5000 on
    // one side, 5400 on the other returns here and 5600 goes on.
    if (TolLess(std::fabs(left - right), 0.1 * std::min(left, right))) return;

    for (size_t i = 0; i + 2 < stackList.size(); ++i) {
        if (!StackUsable(i)) break;
        tStack& r = *stackList[i];
        if (!RowStart(r)) continue;
        if (!StackUsable(i + 1) || !StackUsable(i + 2) || !SameRow(r, *stackList[i + 1]) ||
            !SameRow(r, *stackList[i + 2]))
            break;
        tStack& m = *stackList[i + 1];
        tStack& t = *stackList[i + 2];
        const double o = std::fabs(r.weight - m.weight);
        const double l = std::fabs(r.weight - t.weight);
        const double nn = std::fabs(m.weight - t.weight);
        // The stack whose weight differs most from the other two goes to the middle.
        if (TolLess(o, l) && TolLess(o, nn)) {
            SwapStacks(m, t);
        } else if (TolLessEqual(o, l) || TolGreaterEqual(l, nn)) {
            SwapStacks(r, m);
        }
    }
    SortPallets(TPalletOrder::Stack);
}

void TPalletOpt::SwapStacksInRow() {
    for (size_t i = 0; i + 2 < stackList.size(); ++i) {
        if (!StackUsable(i)) break;
        for (size_t k = 1; k <= 2; ++k) {
            // The stack is read again for each k, because a swap at k = 1 puts another one into
            // slot i.
            tStack& s = *stackList[i];
            if (!s.backStack || !StackUsable(i + k)) break;
            tStack& t = *stackList[i + k];
            if (!t.backStack || !SameRow(s, t)) continue;
            const bool taller = TolLessEqual(s.height, t.height);
            const bool braced = TolLessEqual(s.backStack->minbraceheight, t.backStack->minbraceheight);
            // The taller stack should have the greater minbraceheight behind it, so a swap follows
            // when the two orders disagree. With heights 200 and 150 in front of 120 and 180, the
            // stacks change places and 200 stands before 180.
            if (taller != braced) SwapStacks(s, t);
        }
    }
    SortPallets(TPalletOrder::Stack);
}

void TPalletOpt::DoStackSwapping() {
    bool swapped = true;
    for (int32_t scan = 0; scan < kStackSwapScans && swapped; ++scan) {
        swapped = false;
        for (size_t i = 0; i < stackList.size(); ++i) {
            if (!StackUsable(i)) break;
            tStack& s = *stackList[i];
            const tPalletData* sTop = s.TopPallet();
            tStack* best = nullptr;
            for (size_t j = i + 1; j < stackList.size(); ++j) {
                if (!StackUsable(j)) break;
                tStack& t = *stackList[j];
                // The partner must stand in another row and be taller, or equally high and
                // lighter. As the tallest such stack is chosen, taller stacks move toward the
                // start of the list.
                if (SameRow(s, t) || !TolLessEqual(s.height, t.height)) continue;
                if (TolEqual(s.height, t.height) && !TolGreater(s.weight, t.weight)) continue;
                if (t.TopPallet()->batch != sTop->batch) continue;
                // Each stack is tested against the height allowed at the other's place. The loaded
                // weight does not change, so only the centre is new for the axles.
                if (!HeightFits(s.height, t.back()) || !HeightFits(t.height, s.back())) continue;
                if (!AxleLoadsOk(loadedweight, CogAfterExchange(s.lMid(), s.weight, t.lMid(), t.weight))) continue;
                if (!best || TolGreater(t.height, best->height)) best = &t;
            }
            if (best) {
                SwapStacks(s, *best);
                swapped = true;
            }
        }
    }
    SortPallets(TPalletOrder::Stack);
}

// ---- the final sequence ----

void TPalletOpt::FinalPhase(const TBlockDataList& best) {
    CopyPalletList(blockList, best);
    // The copy keeps the best pass's floor-first order.
    lwhsorted = false;
    // The stack swaps below divide by loadedweight when they update the centre, so it must belong
    // to the copied pattern before they run.
    loadedweight = bestloadedweight;

    IdentifyStacks();
    SwapHighStacksToCentre();
    SwapLeftRightStacks();

    numloaded = 0;
    for (const auto& b : blockList)
        if (static_cast<const tPalletData&>(*b).placed) ++numloaded;
    // Computes centre and weight afresh from the copied pallets, so the exchanges that follow do
    // not start from the centre of an earlier pattern.
    CalcCog(bfcog, loadedweight);
    SortPallets(TPalletOrder::Stack);

    ExchangeWithUnplaced(2);
    SwapPlacedPallets(2);
    // Pallet swaps can change which pallets form a stack and their order, so the stacks are
    // identified again before whole stacks move.
    IdentifyStacks();
    DoStackSwapping();
    SwapStacksInRow();
    // The second pass starts from the rows as the first left them, since a swap in one row also
    // changes what stands behind the next.
    SwapStacksInRow();
    ExchangeWithUnplaced(4);
    SwapPlacedPallets(3);
    FixStackOrder();
    IdentifyStacks();
    DoStackSwapping();
    SwapStacksInRow();
    SwapStacksInRow();
    SwapLeftRightStacks2();

    SortPallets(TPalletOrder::FloorFirst);
    lwhsorted = false;
    // The done flags are set last, when no further move can change which pallets are placed.
    for (auto& b : blockList) b->done = static_cast<tPalletData&>(*b).placed;
}

// ---- a fixed layout ----

void TPalletOpt::PlaceBeside(int32_t i, int32_t k) {
    // Ignores indexes outside the list and any k that does not come before i. Otherwise q moves to
    // the wall and p stands at its right, at the same back(): for a q 80 wide, p starts at 80.
    if (i < 0 || k < 0 || i >= PalletCount() || k >= PalletCount() || k >= i) return;
    tPalletData& p = Pallet(i);
    tPalletData& q = Pallet(k);
    p.placed = true;
    q.crd.wcoord = 0;
    p.crd = T3DCoord{q.back(), q.right(), 0};
    MovePallet(i, k + 1);
}

void TPalletOpt::PalletsSturvani() {
    ResetBlocks();
    const int32_t n = std::min(PalletCount(), 27);
    // Holds the slot of the partner for pallets 17 to 26. Each entry refers to the list as the
    // earlier insertions left it, so neither the numbers nor their order can be changed alone.
    static constexpr std::array<int32_t, 10> kBeside = {6, 12, 3, 17, 18, 19, 20, 21, 22, 23};
    for (int32_t i = 0; i < n; ++i) {
        tPalletData& p = Pallet(i);
        p.placed = true;
        if (i == 0) {
            p.crd = T3DCoord{0, p.width / 2, 0};
        } else if (i <= 14) {
            const tPalletData& r = Pallet(i - 1);
            // The place of the previous pallet decides the next, giving rows of one and two in
            // turn. At a width of 80 the starts across run 40, 0, 80, 40, 0, 80.
            if (TolEqual(r.crd.wcoord, r.width / 2)) {
                p.crd = T3DCoord{r.front(), 0, 0};
            } else if (TolEqual(r.crd.wcoord, 0)) {
                p.crd = T3DCoord{r.back(), r.right(), 0};
            } else if (TolEqual(r.crd.wcoord, r.width)) {
                p.crd = T3DCoord{r.front(), r.width / 2, 0};
            } else {
                // Pallets of other widths fit none of the three places: a new row at the wall.
                p.crd = T3DCoord{r.front(), 0, 0};
            }
        } else if (i == 15) {
            // The new single pallet goes in front of pallet 12, and the pair 13 and 14 moves
            // forward to make room. Its list slot then matches its place between them.
            p.crd = T3DCoord{Pallet(12).front(), p.width / 2, 0};
            Pallet(13).crd.lcoord = p.front();
            Pallet(14).crd.lcoord = p.front();
            MovePallet(15, 13);
        } else if (i == 16) {
            // The pair in slots 10 and 11 changes places lengthwise with the single pallet in slot
            // 12. Slot 11's old coordinate is saved first because slot 12 needs it after the pair
            // has moved.
            const double l11 = Pallet(11).crd.lcoord;
            Pallet(10).crd.lcoord = Pallet(12).crd.lcoord;
            Pallet(12).crd.lcoord = l11;
            Pallet(11).crd.lcoord = Pallet(10).crd.lcoord;
            MovePallet(12, 10);
            PlaceBeside(16, 9);
        } else {
            PlaceBeside(i, kBeside[static_cast<size_t>(i - 17)]);
        }
    }
    double cog = 0;
    double w = 0;
    CalcCog(cog, w);
    CSPr("=== %.2f %.2f | %d", {std::to_string(cog), std::to_string(w), std::to_string(n)});
}

}  // namespace trv
