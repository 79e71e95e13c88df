// The pattern search of one trailer: the limits and checks, the axle loads, the walk over the row
// positions, the choice of the pallet for each position, and the passes with their ranking.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "blocks/pallet_pattern_model.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"

namespace trv {

namespace {

constexpr int32_t kBatchBound = 10000;  // batches above are never chosen
constexpr int32_t kMaxPasses = 999;

}  // namespace

// ---- limits and checks ----

bool TPalletOpt::HeightFits(double height, double lcoord) const {
    const double limit = TolEqual(lcoord, 0) ? heightAtBack : fullHeight;
    return TolLessEqual(height, limit);
}

bool TPalletOpt::CanStack(const tPalletData* a, const tPalletData* b, double x) const {
    if (!a || !b) return true;
    const bool aOnB = TolLessEqual(x + a->weight, b->msw);
    const bool bOnA = TolLessEqual(x + b->weight, a->msw);
    if (a->batch > b->batch) return aOnB;
    if (a->batch < b->batch) return bOnA;
    return aOnB || bOnA;
}

bool TPalletOpt::CanTakePlaceOfIx(const tPalletData& p, int32_t qIx) const {
    const int32_t aboveIx = AboveIx(qIx);
    const int32_t belowIx = BelowIx(qIx);
    const tPalletData* below = belowIx < 0 ? nullptr : &Pallet(belowIx);
    if (aboveIx < 0) return !below || CanStack(&p, below, 0);
    const tPalletData& above = Pallet(aboveIx);
    if (below) {
        if (TolGreater(p.weight, above.weight)) return CanStack(&p, &above, 0) && CanStack(below, &p, above.weight);
        return CanStack(below, &above, p.weight);
    }
    const int32_t onAboveIx = AboveIx(aboveIx);
    return CanStack(&p, &above, onAboveIx < 0 ? 0 : Pallet(onAboveIx).weight);
}

bool TPalletOpt::CanTakePlaceOf(const tPalletData& p, const tPalletData& q) const {
    const int32_t qIx = IndexOf(q);
    return qIx < 0 ? false : CanTakePlaceOfIx(p, qIx);
}

int32_t TPalletOpt::CountStackPartners(const tPalletData& p, double lcoord) const {
    int32_t n = 0;
    for (const auto& b : blockList) {
        const auto& it = static_cast<const tPalletData&>(*b);
        if (&it == &p || it.placed || it.batch != p.batch) continue;
        if (HeightFits(it.height + p.height, lcoord) &&
            TolLessEqual(loadedweight + it.weight + p.weight, weightCap) &&
            TolLessEqual(it.weight + p.weight, positionMaxweight) && CanStack(&p, &it, 0)) {
            if (++n == 3) break;
        }
    }
    return n;
}

// ---- axle mechanics ----

void TPalletOpt::CalcCog(double& cog, double& totalWeight) const {
    double w = 0;
    double moment = 0;
    for (const auto& b : blockList) {
        const auto& p = static_cast<const tPalletData&>(*b);
        if (!p.placed) continue;
        w += p.weight;
        moment += (p.crd.lcoord + p.length / 2) * p.weight;
    }
    totalWeight = w;
    // Nothing placed, or nothing that weighs: no centre, 0.
    cog = SafeDiv(moment, w, 0);
}

bool TPalletOpt::AxleWindow(double totalWeight, double cog, double& lo, double& hi) const {
    const double r = rearaxle.depthcrd;
    const double f = frontaxle.depthcrd;
    const double d = f - r;
    // No weight or no lever between the axles: nothing to share, every centre passes.
    if (!(totalWeight > 0) || !(d > 0)) {
        lo = 0;
        hi = fullLength;
        return true;
    }
    const double rearLoad = totalWeight * (f - cog) / d;
    const double frontLoad = totalWeight * (cog - r) / d;
    const bool ok = TolLessEqual(rearLoad, rearaxle.maxweight) && TolLessEqual(frontLoad, frontaxle.maxweight);
    lo = f - d * rearaxle.maxweight / totalWeight;
    if (TolLess(lo, 0)) lo = 0;
    hi = d * frontaxle.maxweight / totalWeight + r;
    if (TolGreater(hi, fullLength)) hi = fullLength;
    return ok;
}

bool TPalletOpt::AxleLoadsOk(double totalWeight, double cog) const {
    double lo = 0;
    double hi = 0;
    return AxleWindow(totalWeight, cog, lo, hi);
}

bool TPalletOpt::FrontWeightOk() const {
    if (TolEqual(minFrontWeight, 0)) return true;
    double cog = 0;
    double w = 0;
    CalcCog(cog, w);
    const double d = frontaxle.depthcrd - rearaxle.depthcrd;
    // Without a lever the share cannot be told; the axle window lets such a load pass too.
    if (!(d > 0)) return true;
    return TolGreaterEqual(w * (frontaxle.depthcrd - cog) / d, minFrontWeight);
}

int32_t TPalletOpt::LastPlacedIx() const {
    for (int32_t i = PalletCount() - 1; i >= 0; --i)
        if (Pallet(i).placed) return i;
    return -1;
}

bool TPalletOpt::AllPlaced() const {
    return std::all_of(blockList.begin(), blockList.end(),
                       [](const auto& b) { return static_cast<const tPalletData&>(*b).placed; });
}

bool TPalletOpt::PlacementAxleOk() {
    double w = 0;
    double lo = 0;
    double hi = 0;
    CalcCog(bfcog, w);
    if (AxleWindow(w, bfcog, lo, hi) || numstacked > 0 || TolLessEqual(lo, bfcog)) return true;
    // Too far back: fine as long as the load can still be moved forward far enough.
    const int32_t last = LastPlacedIx();
    if (last < 0) return true;
    return TolGreater(fullLength - Pallet(last).front(), lo - bfcog);
}

bool TPalletOpt::ShiftLoadForward(bool allow) {
    double w = 0;
    double lo = 0;
    double hi = 0;
    CalcCog(bfcog, w);
    bool ok = AxleWindow(w, bfcog, lo, hi);
    if (allow && !ok && TolGreater(lo, bfcog)) {
        const int32_t last = LastPlacedIx();
        const double room = last < 0 ? 0 : fullLength - Pallet(last).front();
        if (TolGreater(room - (lo - bfcog), 0)) {
            const double shift = std::min((lo + hi) / 2 - bfcog, room);
            for (auto& b : blockList) b->MoveBy(shift, diBackFront);
            bfcog += shift;
            ok = AxleLoadsOk(w, bfcog);
        }
    }
    return ok;
}

// ---- the walk ----

void TPalletOpt::ResetBlocks() {
    for (auto& b : blockList) {
        auto& p = static_cast<tPalletData&>(*b);
        p.placed = false;
        if (TolGreater(p.width, p.length)) p.Turn();
    }
    SortPallets(TPalletOrder::Batch);
    lwhsorted = false;
}

bool TPalletOpt::NextPosition(int32_t last, T3DCoord& position) {
    const double BL = blocklength;
    const double BW = blockwidth;
    const double FL = fullLength;
    const int32_t N = PalletCount();

    if (numloaded == 0) {
        position = T3DCoord{0, 0, 0};
        stacking = last >= 0 && numstacked < numtostack;
        turning = N == 2 || N == 4;
        return true;
    }

    // A crosswise pallet takes its length across the trailer.
    const double across = turning ? BL : BW;
    position.wcoord += across;
    if (RowHasRoom(position.wcoord, across)) {
        if (stacking && TolGreater(position.hcoord, 0)) {
            if (const tPalletData* below = PalletBelowPosition(position)) position.hcoord = below->height;
        }
        return true;
    }

    if (TolLessEqual(position.hcoord, 0)) {
        stacking = last >= currow && numstacked < numtostack;
        if (!stacking) ++currow;
    } else {
        ++currow;
        stacking = last >= currow && numstacked < numtostack;
    }

    if (stacking && TolEqual(position.hcoord, 0)) {
        const int32_t first = RowBehindIx();
        // The second layer goes on the row just completed; a row whose first pallet is not
        // where the count says gets none.
        if (first >= 0 && first < N) {
            position.wcoord = 0;
            position.hcoord = Pallet(first).height;
            return true;
        }
    }

    position.lcoord += turning ? BW : BL;
    position.wcoord = 0;
    position.hcoord = 0;
    const double x = position.lcoord;
    const int32_t left = N - numloaded;
    if (!turning) {
        const bool onlyCrosswise = TolGreater(x + BL, FL) && TolLessEqual(x + BW, FL);
        const bool twoCrosswise = TolGreater(x + 2 * BL, FL) && TolGreater(x + BL + BW, FL) &&
                                  TolLessEqual(x + 2 * BW, FL) && left >= 4;
        if (onlyCrosswise || twoCrosswise || left == 2 || (!stacking && left == 1)) turning = true;
    }
    return TolLessEqual(x + (turning ? BW : BL), FL);
}

int32_t TPalletOpt::PlacesInRow(bool crosswise) const noexcept {
    const double across = crosswise ? blocklength : blockwidth;
    int32_t n = 1;
    if (!(across > 0)) return n;
    // The same sums as the walk, so both agree at a width the pallets fill exactly; no row holds
    // more than the list.
    const int32_t most = PalletCount();
    for (double wc = across; n <= most && RowHasRoom(wc, across); wc += across) ++n;
    return n;
}

tPalletData* TPalletOpt::ChoosePallet(const T3DCoord& position) const {
    const tPalletData* below = PalletBelowPosition(position);
    int32_t bound = kBatchBound;
    tPalletData* choice = nullptr;
    int32_t choiceCount = 0;
    const bool countPartners = stacking && TolEqual(position.hcoord, 0);
    for (const auto& b : blockList) {
        auto& p = static_cast<tPalletData&>(*b);
        if (p.placed) continue;
        if (p.batch > bound) continue;
        bound = p.batch;
        const bool fits = HeightFits(position.hcoord + p.height, position.lcoord) &&
                          TolLessEqual(loadedweight + p.weight, weightCap) &&
                          (!below || (CanStack(&p, below, 0) &&
                                      TolLessEqual(below->weight + p.weight, positionMaxweight)));
        if (!fits) continue;
        if (!choice || p.batch < choice->batch) {
            choice = &p;
            choiceCount = countPartners ? CountStackPartners(p, position.lcoord) : 0;
            continue;
        }
        if (p.batch > choice->batch) continue;
        // On a floor place that may be stacked, more partners win; then the lighter pallet.
        const int32_t n = countPartners ? CountStackPartners(p, position.lcoord) : 0;
        if (n < choiceCount) continue;
        if (n > choiceCount || TolGreater(choice->weight, p.weight)) {
            choice = &p;
            choiceCount = n;
        }
    }
    return choice;
}

// ---- the search ----

void TPalletOpt::PalletsDalmorQuisten() {
    CSPr(std::string(70, '='));
    if (blockList.empty()) return;
    // A job with fixed boxes: they stay where they are.
    if (Pallet(0).placed) {
        SortPallets(TPalletOrder::FloorFirst);
        return;
    }

    const int32_t N = PalletCount();
    weighttoload = 0;
    for (const auto& b : blockList) weighttoload += b->weight;
    const tPalletData& ref = Pallet(N - 1);
    const double refL = ref.length;
    const double refW = ref.width;
    stackFootLength = refL;
    stackFootWidth = refW;
    PlaceStacks(true);

    bestrowsonfloorcnt = 0;
    bestnumloaded = 0;
    bestloadedweight = 0;
    TBlockDataList best;

    // A reference pallet without a footprint, or one wider than the trailer, gives no rows: no
    // pass runs and nothing is placed.
    maxnumrows = refL > 0 ? Trunc32(fullLength / refL) : 0;
    if (maxnumrows > 0 && maxnumrows < INT32_MAX && TolGreater(fullLength - (maxnumrows * refL + refW), 0))
        ++maxnumrows;
    maxnuminrow = refW > 0 ? Trunc32(fullWidth / refW) : 0;
    if (maxnumrows < 0) maxnumrows = 0;
    if (maxnuminrow < 0) maxnuminrow = 0;
    blocklength = refL;
    blockwidth = refW;
    const bool rowsExist = maxnumrows > 0 && maxnuminrow > 0;

    const int64_t floorPlaces = int64_t(maxnumrows) * maxnuminrow;
    if (!rowsExist || floorPlaces >= N) {
        numtostack = 0;
    } else {
        numtostack = N - static_cast<int32_t>(floorPlaces);
        if (numtostack % maxnuminrow != 0) numtostack += maxnuminrow - numtostack % maxnuminrow;
        numtostack = std::min(numtostack, N);
    }

    mainloopcnt = 0;
    for (int32_t last = -1; rowsExist && last <= maxnumrows; ++last) {
        ++mainloopcnt;
        CSPr("last %d", {std::to_string(last)});
        if (int64_t(maxnuminrow) * last > numtostack) break;

        ResetBlocks();
        loadedweight = 0;
        rowsonfloorcnt = 0;
        numloaded = 0;
        currow = 0;
        numstacked = 0;
        curstackindex = 0;

        T3DCoord position;
        bool more = NextPosition(last, position);
        while (more) {
            if (0.88 * weightCap > weighttoload && numtostack > 0 &&
                int64_t(numtostack) < int64_t(maxnuminrow) * (last + 2) &&
                TolGreaterEqual(position.lcoord, last * refL - 1) && TolEqual(position.wcoord, 0) &&
                TolEqual(position.hcoord, 0))
                ExchangeWithUnplaced(0);

            tPalletData* chosen = ChoosePallet(position);
            if (!chosen) break;
            const int32_t at = IndexOf(*chosen);
            std::swap(blockList[static_cast<size_t>(at)], blockList[static_cast<size_t>(numloaded)]);
            tPalletData& p = Pallet(numloaded);
            // Crosswise while turning. A pallet an exchange took back out of a crosswise row
            // lies crosswise already.
            if (turning != TolGreater(p.width, p.length)) p.Turn();

            const bool stacked = TolGreater(position.hcoord, 0);
            if (stacked && ++numstacked >= numtostack) stacking = false;

            p.crd = position;
            // The list is in placement order again: a stacked pallet follows its whole row, not
            // the pallet it stands on, so a stack order sorted earlier in the pass no longer holds.
            lwhsorted = false;
            loadedweight += p.weight;
            const bool floorRow = TolEqual(p.bottom(), 0) && TolEqual(p.left(), 0);
            if (floorRow) ++rowsonfloorcnt;
            p.placed = true;

            if (!PlacementAxleOk()) {
                loadedweight -= p.weight;
                if (floorRow) --rowsonfloorcnt;
                p.placed = false;
                // The centre must not keep the pallet just taken back.
                double w = 0;
                CalcCog(bfcog, w);
                break;
            }

            if (stacked) {
                const int32_t bIx = RowBehindIx();
                if (bIx >= 0 && bIx < numloaded) {
                    tPalletData& b = Pallet(bIx);
                    if (b.batch == p.batch && TolGreater(p.weight, b.weight)) {
                        // The heavier pallet goes underneath.
                        std::swap(blockList[static_cast<size_t>(bIx)], blockList[static_cast<size_t>(numloaded)]);
                        p.crd.hcoord = 0;
                        b.crd.hcoord = p.height;
                    }
                }
            }

            if (++numloaded == N) break;
            more = NextPosition(last, position);
        }

        SortPallets(TPalletOrder::Stack);
        ExchangeWithUnplaced(2);
        SwapPlacedPallets(0);
        AddOnTop();
        ExchangeWithUnplaced(3);
        SwapPlacedPallets(1);
        AddOnTop();
        ExchangeWithUnplaced(0);
        SortPallets(TPalletOrder::FloorFirst);

        if (numloaded > 1) RearrangeLastRows();

        bool accepted;
        if (mainloopcnt == kMaxPasses) {
            accepted = true;
        } else if (numloaded == 0 || !FrontWeightOk()) {
            accepted = false;
        } else if (TolEqual(bestloadedweight, 0)) {
            accepted = true;
        } else if (rowsonfloorcnt != bestrowsonfloorcnt) {
            accepted = rowsonfloorcnt > bestrowsonfloorcnt;
        } else if (numloaded != bestnumloaded) {
            accepted = numloaded > bestnumloaded;
        } else {
            accepted = TolGreaterEqual(loadedweight, bestloadedweight);
        }
        if (accepted) accepted = ShiftLoadForward(numtostack == 0);

        if (accepted) {
            bestloadedweight = loadedweight;
            bestrowsonfloorcnt = rowsonfloorcnt;
            bestnumloaded = numloaded;
            CopyPalletList(best, blockList);
            CSPr("== %d = end %d - %.2f | %d %d - REPLACED",
                 {std::to_string(mainloopcnt), std::to_string(last), std::to_string(bestloadedweight),
                  std::to_string(bestrowsonfloorcnt), std::to_string(bestnumloaded)});
        } else {
            CSPr("== %d = end %d - %.2f %.2f | %d %d",
                 {std::to_string(mainloopcnt), std::to_string(last), std::to_string(loadedweight),
                  std::to_string(bestloadedweight), std::to_string(numloaded), std::to_string(bestnumloaded)});
        }
        if (mainloopcnt == kMaxPasses) break;
    }

    FinalPhase(best);
}

// ---- the last rows ----

namespace {

// The moved pallets lie within the trailer's floor, overlap no other placed pallet and stand on
// the floor or on a placed pallet.
bool LastRowsSound(const TPalletOpt& opt, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) {
        const tPalletData& p = opt.Pallet(i);
        if (!TolGreaterEqual(p.back(), 0) || !TolLessEqual(p.front(), opt.fullLength) ||
            !TolGreaterEqual(p.left(), 0) || !TolLessEqual(p.right(), opt.fullWidth))
            return false;
        bool carried = !TolGreater(p.bottom(), 0);
        for (int32_t j = 0; j < opt.PalletCount(); ++j) {
            const tPalletData& q = opt.Pallet(j);
            if (j == i || !q.placed) continue;
            const bool footprints = RangesOverlap(p.back(), p.front(), q.back(), q.front()) &&
                                    RangesOverlap(p.left(), p.right(), q.left(), q.right());
            if (footprints && RangesOverlap(p.bottom(), p.top(), q.bottom(), q.top())) return false;
            if (footprints && TolEqual(q.top(), p.bottom())) carried = true;
        }
        if (!carried) return false;
    }
    return true;
}

// What a rearrangement may change of a pallet, to take it back.
struct TPalletPlace {
    TBlockData* pallet = nullptr;
    T3DCoord crd;
    double length = 0;
    double width = 0;
    double unitlength = 0;
    double unitwidth = 0;
    int32_t orientation = 0;
    bool turned = false;
};

}  // namespace

void TPalletOpt::RearrangeLastRows() {
    // P(k): the pallet at list index numloaded - k; a case whose pallets are not all there leaves
    // the rows as they are.
    const int32_t count = std::min(numloaded, PalletCount());
    const auto has = [count](int32_t k) { return k >= 1 && count - k >= 0; };
    const auto P = [this, count](int32_t k) -> tPalletData& { return Pallet(count - k); };
    if (!has(2)) return;

    const int32_t from = std::max(0, count - 7);
    std::vector<TPalletPlace> before;
    before.reserve(7);
    for (int32_t i = from; i < count; ++i) {
        const tPalletData& p = Pallet(i);
        before.push_back({blockList[static_cast<size_t>(i)].get(), p.crd, p.length, p.width, p.unitlength,
                          p.unitwidth, p.orientation, p.turned});
    }

    tPalletData& A = P(1);
    const auto rearrange = [&]() {
        if (!TolEqual(A.left(), 0)) {
            if (TolLessEqual(fullWidth - (A.right() + A.width), 0) || TolGreater(A.bottom(), 0)) return;
            A.Turn();
            A.crd.wcoord = A.width;
            P(2).Turn();
            return;
        }
        if (TolGreater(A.bottom(), 0)) {
            if (!TolGreater(A.length, A.width) || !has(4)) return;
            tPalletData& B = P(2);
            tPalletData& C = P(3);
            // B ends up on C: C carries it.
            if (!(HeightFits(B.height + C.height, B.back()) && TolLessEqual(B.weight, C.msw) &&
                  TolLessEqual(C.weight + B.weight, positionMaxweight)))
                return;
            A.Turn();
            P(4).Turn();
            C.Turn();
            C.crd.wcoord = P(4).right();
            B.Turn();
            B.crd = T3DCoord{A.back(), A.right(), C.top()};
            return;
        }
        if (count <= 4 || TolGreater(P(4).crd.lcoord, P(5).crd.lcoord)) {
            if (!has(4)) return;
            P(4).Turn();
            P(3).Turn();
            P(3).crd.wcoord = P(4).right();
            P(2).Turn();
            P(2).crd = T3DCoord{P(3).front(), 0, P(2).crd.hcoord};
            if (TolGreater(A.length, A.width)) A.Turn();
            A.crd = T3DCoord{P(3).front(), P(2).right(), A.crd.hcoord};
            return;
        }
        if (!has(7)) return;
        tPalletData& C = P(6);
        // The pallet that ends up on C is the one at P(5): C carries it.
        tPalletData& U = P(5);
        if (!(HeightFits(U.height + C.height, C.back()) && TolLessEqual(U.weight, C.msw) &&
              TolLessEqual(U.weight + C.weight, positionMaxweight)))
            return;
        P(7).Turn();
        C.crd.wcoord = P(7).right();
        C.Turn();
        std::swap(blockList[static_cast<size_t>(count - 4)], blockList[static_cast<size_t>(count - 5)]);
        tPalletData& H = P(4);
        H.crd.hcoord = C.top();
        H.Turn();
        P(5).Turn();
        H.crd.wcoord = P(5).right();
        P(3).crd = T3DCoord{H.front(), 0, 0};
        P(2).crd = T3DCoord{H.front(), P(3).right(), 0};
        A.crd = T3DCoord{H.front(), P(2).right(), 0};
        if (TolGreater(A.width, A.length)) A.Turn();
    };
    rearrange();

    // The cases read the rows as the standard pattern lays them; on other rows (a partly stacked
    // or crosswise row, a narrow trailer) they could leave pallets overlapping, hanging in the
    // air or outside the trailer. Such a rearrangement is taken back.
    if (LastRowsSound(*this, from, count)) return;
    for (size_t k = 0; k < before.size(); ++k) {
        const TPalletPlace& b = before[k];
        const size_t slot = static_cast<size_t>(from) + k;
        for (size_t j = static_cast<size_t>(from); j < static_cast<size_t>(count); ++j)
            if (blockList[j].get() == b.pallet) {
                std::swap(blockList[j], blockList[slot]);
                break;
            }
        TBlockData& p = *blockList[slot];
        p.crd = b.crd;
        p.length = b.length;
        p.width = b.width;
        p.unitlength = b.unitlength;
        p.unitwidth = b.unitwidth;
        p.orientation = b.orientation;
        p.turned = b.turned;
    }
}

}  // namespace trv
