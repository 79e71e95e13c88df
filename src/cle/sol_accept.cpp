// Candidate acceptance: the ordered tests that decide whether the iteration's candidate replaces
// the search's best load, and the pool of stored candidates from which later zones start.
#include <cmath>
#include <cstdlib>

#include "cle/sol.hpp"
#include "engine/later_carriers.hpp"
#include "engine/space_fill_rule.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/features.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"

namespace trv::cle {

namespace {

// The acceptance reads the stack-restricted units of the current zone only.
int32_t RestrictedUnits(const tZoneLoad& x, int32_t zone) noexcept {
    int32_t r = 0;
    for (int32_t i = 0; i < x.blocks.Count(); ++i) {
        const tBlockInfo& b = *x.blocks[i];
        // Blocks of earlier zones and blocks without a box type do not count, so two loads are
        // compared on the current zone alone.
        if (b.zoneIndex == zone && b.box != nullptr && b.box->cannotStandOnAll) r += b.NumUnits();
    }
    return r;
}

// The last block of the current zone, or the first block when none is of it.
const tBlockInfo* LastZoneBlock(const tZoneLoad& x, int32_t zone) noexcept {
    for (int32_t i = x.blocks.Count() - 1; i >= 0; --i)
        if (x.blocks[i]->zoneIndex == zone) return x.blocks[i];
    return x.blocks.IsEmpty() ? nullptr : x.blocks[0];
}

bool Restricted(const tBlockInfo* b) noexcept { return b != nullptr && b->box != nullptr && b->box->cannotStandOnAll; }

int32_t StackCodeOf(const tBlockInfo& b) noexcept { return b.config != nullptr ? b.config->stackCode : 0; }

bool SpaceIsContainer(const tSpaceData& s, const TContainerInfo& c) noexcept {
    return TolEqual(s.length, c.length) && TolEqual(s.width, c.width) && TolEqual(s.height, c.height);
}

double SpaceVolume(const tSpaceData& s) noexcept { return s.length * s.width * s.height; }

int32_t TotalUnits(const tZoneLoad& x) noexcept {
    int32_t n = 0;
    for (int32_t i = 0; i < x.blocks.Count(); ++i) n += x.blocks[i]->NumUnits();
    return n;
}

}  // namespace

// The sum does not depend on the order of the blocks, so the same blocks placed in another order
// give the same signature. Equal signatures do not prove equal loads: 4 units at g = 2 and 1 unit
// at g = 4 both add 16.
int32_t tSol::LoadSignature(const tZoneLoad& load) const noexcept {
    // Unsigned, so that an overflow wraps in a defined way; signed arithmetic would not.
    uint32_t sig = 0;
    for (int32_t i = 0; i < load.blocks.Count(); ++i) {
        const tBlockInfo& b = *load.blocks[i];
        // A block without a configuration counts with its own length.
        const double len = b.config != nullptr ? b.config->length : b.length;
        const auto g = static_cast<uint32_t>(RoundHalfEven(GridUnits(*load.container, len)));
        sig += static_cast<uint32_t>(b.NumUnits()) * g * g;
    }
    return static_cast<int32_t>(sig);
}

// Stores a copy of cur, not of best, so cur must still hold the candidate when this runs. Room is
// made before the append: in single-container mode the oldest entry goes first, otherwise the one
// with the least loaded volume.
void tSol::StoreInPool(bool clear) {
    if (clear) pool.Clear();
    if (optInfo->IsSingleLCMode()) {
        while (pool.Count() >= kPoolLimitSingleLC) pool.Delete(0);
    } else {
        while (pool.Count() >= kPoolLimit) {
            int32_t k = 0;
            // The strict comparison keeps the first of equal volumes: with 5, 3, 3 the entry at
            // index 1 is deleted, the older of the two. The new candidate is not weighed here, so
            // it enters even when it holds less than the entry deleted for it.
            for (int32_t i = 1; i < pool.Count(); ++i)
                if (pool[i]->loadedVolume < pool[k]->loadedVolume) k = i;
            pool.Delete(k);
        }
    }
    // A pool entry is a load of its own that the pool then owns; later changes to cur must not
    // reach it.
    std::unique_ptr<tZoneLoad> z = NewLoad();
    LinkLoad(*z);
    z->ResetLoad();
    cur->CopyTo(*z, false);
    pool.Add(std::move(z));
}

// The common end of the tests that accept outright. The candidate is copied first, since the
// merged block count is taken on the new best; the tie breaks later compare their own counts with
// that number.
void tSol::Accept(bool clearPool, std::string_view reason) {
    tZoneLoad& N = *cur;
    tZoneLoad& B = *best;
    // On a pallet an acceptance does not count as an improvement here, so the last improvement
    // keeps its earlier iteration.
    if (!container->isPallet) lastImprovementIter = zoneIter;
    accepted = true;
    N.CopyTo(B, true);
    bestBlockCount = CountMergedBlocks(B);
    const double f = N.CurrentFillRatio();
    // Only ever raised here, because some tests accept a load with slightly less fill. The margin
    // of 0.05 in the zone tests is taken from this maximum: after 0.80 and then an accepted 0.77
    // the floor stays at 0.75, so a chain of small losses cannot drift down.
    if (f > bestFillRatio) bestFillRatio = f;
    if (traceOn) {
        const std::string r(reason);
        if (reason == "force replacement")
            Logf(false, "%s - %d - ##%d## %d loaded", r.c_str(), zoneIter, iterationCount, N.numUnits);
        else
            Logf(false, "%s - it %d - ##%d##", r.c_str(), zoneIter, iterationCount);
        if (SpaceIsContainer(N.space, *container))
            Logf(false, "loaded - %d", B.numUnits);
        else
            Logf(false, "fill: %.2f", B.CurrentFillRatio() * 100);
        if (N.restartedFromZoneStart && container->HasZones()) Log("=== no zones ===");
    }
    lastAcceptIter = zoneIter;
    StoreInPool(clearPool);
}

int32_t tSol::LaterShortfall(const tZoneLoad& load) const noexcept {
    if (bData == nullptr) return 0;
    const auto left = [&load](const tBoxInfo& b) {
        // Units this load has placed, from its target and what is left of it. With 30 remaining, a
        // target of 20 and 5 of it still open, 15 are placed and 15 stay for later pallets. A
        // negative difference counts as nothing placed.
        const int32_t placed = tBuildLoad::PerBox(load.boxTarget, b) - tBuildLoad::PerBox(load.boxRemaining, b);
        return b.remaining - std::max(placed, 0);
    };
    return LaterShortfallOnPallet(container, containersAvailable, load.loadedVolume, bData->boxes, left);
}

// Runs the tests in order of rank; the first one that decides returns, and a tie falls through to
// the next. Moving a test therefore changes which load wins. An accepting test ends in Accept or
// TakeAsBest or, for a better fill, in FillComparison itself, and each of them also stores cur in
// the pool. The measurements written into the candidate remain there even when it is rejected.
bool tSol::CompareCandidate() {
    tZoneLoad& N = *cur;
    tZoneLoad& B = *best;
    const TContainerInfo& C = *container;
    const TXMLSettings& S = C.settings;
    const tGData& G = *gData;
    const double w = volumeWeight;

    // Stage 0: preconditions.
    if (Has(ftrDEWNA)) {
        // With this feature the best is overwritten without a comparison. The result is still
        // false, and the accepted flag, the pool and the iteration marks stay as they were.
        N.CopyTo(B, true);
        return false;
    }
    N.compacting = N.space.compacting;
    // The returns from here to the fill target come before firstCandidate is read, so the flag
    // stays set and the forced replacement waits for the first candidate that passes them.
    if (N.numUnits == 0 || !N.FlaggedGroupsComplete()) return false;
    if (groupSplitAllowed && B.loadedVolume > 0 && N.nothingPlaced) return false;

    // Stage 1: measurements of N.
    N.ComputeUsedExtents();
    // Summed afresh over the blocks of the current layer, spread margins included. The layer test
    // reads it as An against the best's Ab when the areas and volumes do not decide.
    N.curLayer.reserved = 0;
    int32_t totalUnits = 0;
    int32_t RN = 0;
    for (int32_t i = 0; i < N.blocks.Count(); ++i) {
        const tBlockInfo& b = *N.blocks[i];
        if (b.zoneIndex == zoneIndex && b.box != nullptr && b.box->cannotStandOnAll) RN += b.NumUnits();
        if (b.layer == N.layerNo) N.curLayer.reserved += b.SpreadFootprintArea(S.unitwidthmargin, S.unitlengthmargin);
        totalUnits += b.NumUnits();
    }
    N.loadSignature = LoadSignature(N);
    if (!N.FillTargetReached()) return false;
    N.splitCount = 0;
    if (S.keepitemsinonecontainer) {
        // The visited marks live in the shared box types, so they are cleared before each count;
        // they make each type count once however many blocks it has.
        for (tBoxInfo* b : bData->activeBoxes) b->visited = false;
        for (int32_t i = 0; i < N.blocks.Count(); ++i) {
            tBoxInfo* box = N.blocks[i]->box;
            if (box == nullptr || box->visited) continue;
            const int32_t target = tBuildLoad::PerBox(N.boxTarget, *box);
            const int32_t left = tBuildLoad::PerBox(N.boxRemaining, *box);
            const int32_t n = box->MaxFitInContainer(C, target, optInfo->configsequenceisstrict);
            // A type is split when more of it would fit the container than the load placed. With a
            // target of 20, 8 left over and room for 15, only 12 are placed and the type counts;
            // with 5 left over, 15 are placed and it does not.
            if (n > target - left) ++N.splitCount;
            box->visited = true;
        }
    }
    // What "all in" covers depends on the options: the types of the container's sequence, the
    // types that match the container, or every unit of the job. In the first two cases one type
    // with units left clears the flag, so it stays true when no type qualifies.
    if (optInfo->boxseqiscontainerseq) {
        N.allIn = true;
        for (const tBoxInfo* b : bData->activeBoxes)
            if (b->sequence == C.sequence && tBuildLoad::PerBox(N.boxRemaining, *b) > 0) N.allIn = false;
    } else if (optInfo->containerselectionrule == 4) {
        N.allIn = true;
        for (const tBoxInfo* b : bData->activeBoxes)
            if (SetsIntersect(b->matching, C.matching) && tBuildLoad::PerBox(N.boxRemaining, *b) > 0) N.allIn = false;
    } else {
        N.allIn = N.numUnits == bData->totalUnits;
    }
    const auto fillN = static_cast<long double>(N.CurrentFillRatio());
    const auto fillB = static_cast<long double>(B.CurrentFillRatio());
    auto accept = [&](bool clearPool, const char* reason) {
        Accept(clearPool, reason);
        return true;
    };

    // Stage 2: forced replacement and flexible containers.
    if (firstCandidate) {
        firstCandidate = false;
        // Set outright, because Accept only raises the value: the level of an earlier zone would
        // otherwise keep the 0.05 margin too high for this one.
        bestFillRatio = static_cast<double>(fillN);
        return accept(true, "force replacement");
    }
    // A container with flexible dimensions is decided entirely in this block; none of the later
    // stages sees it.
    if (C.flexiDims.flexibledims) {
        bool yes;
        const double Vn = N.FlexBoxVolume();
        const double Vb = B.FlexBoxVolume();
        const double Sn = N.FlexDimsSpread();
        const double Sb = B.FlexDimsSpread();
        if (B.numUnits > N.numUnits) {
            yes = false;
        } else if (Has(ftrCrandivel) || Has(ftrFlexiDimsSequenced)) {
            // A box volume more than a tenth larger loses, and a volume or spread more than a
            // tenth smaller wins. In between the two ratios are added and must stay below 2: a
            // spread ratio of 0.95 and a volume ratio of 1.02 give 1.97 and win, 0.98 and 1.03
            // give 2.01 and lose.
            if (Vn > 1.1 * Vb)
                yes = false;
            else if (0.9 * Vb > Vn || 0.9 * Sb > Sn)
                yes = true;
            else
                // Without a spread or box volume of the best there is no ratio to weigh: no.
                yes = Sb != 0 && Vb != 0 && static_cast<long double>(Sn) / Sb + static_cast<long double>(Vn) / Vb < 2;
        } else {
            // Fewer units were ruled out above, so this means more units, or as many in a smaller
            // box.
            yes = B.numUnits < N.numUnits || Vn < Vb;
        }
        // The size limits here and below can only withdraw a yes. A cross diagonal of exactly 36
        // is refused already, while a length plus girth of exactly 165 still passes.
        if (yes && Has(ftrCrandivel) &&
            (N.FlexCrossDiagonal() >= 36 || N.LengthPlusGirth() > 165 || !N.FlexDimsWithin(40)))
            yes = false;
        if (yes && Has(ftrZolt) && N.LengthPlusGirth() > 160) yes = false;
        return yes ? accept(true, "flex - better") : false;
    }

    // Pallets that others of their type follow. Of two loads about as full, the one whose goods
    // left the later pallets can carry goes first: judged by its own fill, a pallet took the
    // carriers (or left more weak goods than the later pallets have columns for), and those goods
    // were left off.
    if (const int32_t shortB = LaterShortfall(B), shortN = LaterShortfall(N); shortB != shortN) {
        // A positive rank takes the candidate and a negative one keeps the best. Zero leaves the
        // choice to the stages below, as equal shortfalls do.
        const int32_t r = LaterPalletRank(N.numUnits, N.loadedVolume, shortN, B.numUnits, B.loadedVolume, shortB);
        if (r > 0) return accept(true, "leaves the later pallets their goods");
        if (r < 0) return false;
    }

    // Stage 3: stacking and layer tests.
    if (Has(ftrHZV) && C.pallet.loadinlayers && !N.blocks.IsEmpty() && !B.blocks.IsEmpty()) {
        // The smaller count on the last block wins. Where either load has no positive count the
        // pair says nothing and the next tests decide.
        const int32_t cn = N.blocks.Last()->partTotal;
        const int32_t cb = B.blocks.Last()->partTotal;
        if (cn > 0 && cb > 0) {
            if (cb > cn) return accept(true, "stack cnt better");
            if (cb < cn) return false;
        }
    }
    const double An = N.curLayer.reserved;
    const double Ab = B.curLayer.reserved;
    // The layer record is the layer mode's: mixed layers, built freely, are judged as a zone.
    if (N.space.layerLoading && N.layerMode) {
        if (!N.LayerAreaReached()) return false;
        // The best has no layer on record yet, so there is no area to compare with.
        if (B.curLayer.units == 0) return accept(true, "first layer");
        if (!Has(ftrMixOkWithMaxnumboxes) && !N.blocks.IsEmpty() && N.blocks[0]->box != nullptr) {
            const tBoxInfo& b0 = *N.blocks[0]->box;
            // The best already holds exactly the most units one container may take of the first
            // block's type, so a candidate with fewer units cannot win by its layer area.
            if (HasMaxPerContainer(*bData, b0) && b0.quantity >= b0.maxNumPerContainer &&
                B.numUnits == b0.maxNumPerContainer && N.numUnits < B.numUnits)
                return false;
        }
        if (N.layerMode) {
            const long double Ln = N.curLayer.area;
            const long double Lb = B.curLayer.area;
            // Of two layers about as full, the one whose copies load more goes first: the areas
            // are the current layer's alone, and by them the first candidate's one layer of a high
            // orientation kept out the two of a lower one that loaded the whole job.
            const bool asFull = TolGreater(static_cast<double>(1.03L * Ln - Lb), 0);
            // Areas within 3 % of each other count as equal, and the loaded volume decides. With
            // 100 against 102, 103 exceeds 102 but 100 does not exceed 105.06, so volumes are
            // compared; 106 against 102 is past the band and wins by area below.
            if (asFull && !TolGreater(static_cast<double>(Ln - 1.03L * Lb), 0) &&
                !TolEqual(N.loadedVolume, B.loadedVolume)) {
                if (N.loadedVolume < B.loadedVolume) return false;
                Logf(false, "better single layer - %d %d - %.2f", N.numUnits, totalUnits,
                     N.UsedExtentAlongGrowth());
                return accept(true, "better single layer");
            }
            // Reached with about equal areas only when the volumes are equal too; then the larger
            // reserved area has to decide.
            if (TolGreater(static_cast<double>(Ln - 1.03L * Lb), 0) || (asFull && TolGreater(An, Ab))) {
                Logf(false, "better single layer - %d %d - %.2f", N.numUnits, totalUnits, N.UsedExtentAlongGrowth());
                return accept(true, "better single layer");
            }
            return false;
        }
        if (!N.blocks.IsEmpty() && C.height / 2 > N.blocks.Last()->bottom()) {
            const tBlockInfo* nLast = LastZoneBlock(N, zoneIndex);
            const tBlockInfo* bLast = LastZoneBlock(B, zoneIndex);
            if (!Restricted(nLast)) {
                if (Restricted(bLast)) return false;
            } else if (!Restricted(bLast)) {
                return accept(true, "better stack restr");
            } else {
                const bool P = bData->CanStackOn(StackCodeOf(*nLast), StackCodeOf(*bLast), 1, 1);
                const bool Q = bData->CanStackOn(StackCodeOf(*bLast), StackCodeOf(*nLast), 1, 1);
                if (!P && Q) return accept(true, "better stacking");
                if (P == Q) return TolGreater(An, Ab) ? accept(true, "better stacking") : false;
                return false;
            }
        }
    }
    // Counted on the best with the current zone index, to match RN, which was counted for the
    // candidate in stage 1.
    const int32_t RB = RestrictedUnits(B, zoneIndex);

    // Stage 4: a zone or layer that is only part of the container.
    if (!SpaceIsContainer(N.space, C) && !N.layerMode) {
        // The fills below are shares of each load's own space: a shrunk space must not trade units
        // for density.
        if (FillOnlyFromSmallerSpace({N.numUnits, N.loadedVolume, SpaceVolume(N.space)},
                                     {B.numUnits, B.loadedVolume, SpaceVolume(B.space)}))
            return false;
        // The tolerance helpers are fed doubles, so the fills are narrowed for them; the plain
        // comparisons with the 0.05 margins keep the wider type.
        const auto fillTol = [](long double a, long double b) { return TolEqual(static_cast<double>(a), static_cast<double>(b)); };
        const auto fillGt = [](long double a, long double b) { return TolGreater(static_cast<double>(a), static_cast<double>(b)); };
        if (N.space.layerLoading) {
            // With a single box type left active the layer's area ranks before the fill; equal
            // areas go on to the fill tests.
            if (bData->activeBoxes.size() == 1) {
                if (N.curLayer.area > B.curLayer.area) return accept(true, "better 1prd layer");
                if (N.curLayer.area < B.curLayer.area) return false;
            }
            // The fills are fractions, so 0.05 means five points: 0.80 beats 0.74 whatever the
            // restricted units or the all-in flags say, while 0.78 has to pass the tests below.
            if (fillN > fillB + 0.05L) return accept(true, "better+ fill");
            // An all-in flag that differs from the best's rejects the candidate in either
            // direction; only the clear lead in fill above overrides it.
            if (bestFillRatio - 0.05L > fillN || N.allIn != B.allIn) return false;
            // A smaller lead in fill wins only when it does not change the number of
            // stack-restricted units in the zone.
            if (fillGt(fillN, fillB) && RN == RB) return accept(true, "more fill");
            if (fillTol(fillN, fillB) && RN == RB && !C.pallet.fliplayers &&
                TolGreater(N.UsedExtentAlongGrowth(), B.UsedExtentAlongGrowth()))
                return accept(true, "same fill/nsr - more in flex");
            // Up to 0.05 of fill is given up for more stack-restricted units in this zone: 0.76
            // with 6 such units replaces 0.80 with 4, as long as the highest accepted fill is not
            // above 0.81.
            if (fillN >= fillB - 0.05L && RN > RB) return accept(true, "same fill - more restricted");
            if (!(fillTol(fillN, fillB) && RN == RB)) return false;
            if (N.cornerPattern == B.cornerPattern) {
                const double dN = std::fabs(N.zoneUsedLength - N.zoneUsedWidth);
                const double dB = std::fabs(B.zoneUsedLength - B.zoneUsedWidth);
                if (!TolEqual(dN, dB)) return false;
                // Compares how evenly the free length and width are left. In a container of 120 by
                // 110 a load of 110 by 100 leaves 10 and 10, a difference of 0; the same load
                // turned to 100 by 110 leaves 20 and 0, a difference of 20, and loses. The test
                // above lets only loads with the same difference between their sides come this
                // far.
                const double pN = std::fabs((C.length - N.zoneUsedLength) - (C.width - N.zoneUsedWidth));
                const double pB = std::fabs((C.length - B.zoneUsedLength) - (C.width - B.zoneUsedWidth));
                if (pB > pN) return accept(true, "better pallet fit");
                // Where layers are flipped, an equally even rim is decided by the larger number of
                // blocks.
                if (C.pallet.fliplayers && TolEqual(pN, pB) && N.blocks.Count() > B.blocks.Count())
                    return accept(true, "more blocks");
                return false;
            }
            // Of two different patterns, only a change away from pattern 1 is a gain; any other
            // change keeps the best.
            if (B.cornerPattern == 1 && N.cornerPattern != 1) return accept(true, "better corners");
            return false;
        }
        if (C.isPallet) {
            if (fillN - (fillB + 0.05L) > 0) return accept(true, "better+ fill");
            if (N.allIn != B.allIn || bestFillRatio - 0.05L - fillN > 0) return false;
            // Accepted without clearing the pool: this load may hold up to 0.05 less fill than the
            // best it replaces, so the candidates stored before remain as starts for the next
            // zone.
            if (fillN >= fillB - 0.05L && RN > RB) return accept(false, "better 4 stack");
            // What is left must have the same restricted units and strictly more fill.
            if (RN != RB || fillB >= fillN) return false;
            return accept(true, "better fill");
        }
        // A best without volume gives way to any candidate that got this far.
        if (TolEqual(B.loadedVolume, 0)) return accept(true, "start fill");
        // More fill that loads every unit beats a best that does not.
        if (fillGt(fillN, fillB) && (N.allIn == B.allIn || N.allIn)) return accept(true, "better fill");
        return false;
    }

    // Stage 5: the whole container.
    if (TolGreater(B.loadedCost, 0)) {
        // The limits rank before any fill. In each of these pairs the load that alone keeps the
        // limit wins; when both keep it or both break it, the next test decides.
        const bool n = C.WithinValueMax(N.loadedCost);
        const bool b = C.WithinValueMax(B.loadedCost);
        if (n && !b) return accept(true, "below value max");
        if (!n && b) return false;
    }
    if (TolGreater(B.loadedQValue, 0)) {
        // A value of 1.0 is still within the limit, with the tolerance on top: 0.9 replaces a best
        // of 1.2, and 1.2 cannot replace 0.9.
        const bool nIn = !TolGreater(N.loadedQValue, 1.0);
        const bool bIn = !TolGreater(B.loadedQValue, 1.0);
        if (nIn && TolGreater(B.loadedQValue, 1.0)) return accept(true, "below Qvalue max");
        if (TolGreater(N.loadedQValue, 1.0) && bIn) return false;
    }
    {
        const bool n = N.MinimumsReached();
        const bool b = B.MinimumsReached();
        if (n && !b) return accept(true, "min fill reached");
        if (!n && b) return false;
    }
    // Asked in the first of several zones only.
    if (Has(ftrMorquell) && C.zones.size() > 1 && zoneIndex == 0) {
        const bool n = N.FirstBlockCombiCodeDone();
        const bool b = B.FirstBlockCombiCodeDone();
        if (n && !b) return accept(true, "one combine code done");
        if (!n && b) return false;
    }
    // The minimum volume and weight and the split types are judged here in the last zone only,
    // since a zone still to come may add what is missing.
    if (lastZone) {
        if (TolGreater(B.loadedVolume, 0)) {
            const bool n = TolGreaterEqual(N.loadedVolume, C.minVolumeToLoad);
            const bool b = TolGreaterEqual(B.loadedVolume, C.minVolumeToLoad);
            if (n && B.loadedVolume < C.minVolumeToLoad) return accept(true, "over min volume");
            if (N.loadedVolume < C.minVolumeToLoad && b) return false;
        }
        if (TolGreater(B.loadedWeight, 0)) {
            const bool n = TolGreaterEqual(N.loadedWeight, C.minWeightToLoad);
            const bool b = TolGreaterEqual(B.loadedWeight, C.minWeightToLoad);
            if (n && B.loadedWeight < C.minWeightToLoad) return accept(true, "over min weight");
            if (N.loadedWeight < C.minWeightToLoad && b) return false;
        }
        if (!N.space.compacting && S.keepitemsinonecontainer) {
            if (B.splitCount > N.splitCount) return accept(true, "less splits");
            if (B.splitCount < N.splitCount) return false;
        }
    }
    if (Has(ftrVantric)) {
        if (TolGreater(B.loadedVolume, 0) && TolGreater(N.zoneVolume, 0)) {
            const bool n = !TolGreater(N.usedHeight, C.doorHeight);
            const bool b = !TolGreater(B.usedHeight, C.doorHeight);
            if (n && !b) return accept(true, "below doorheight");
            if (!n && b) return false;
        }
        if (zoneIndex % 2 == 1 && TolGreater(B.loadedVolume, 0)) {
            const double gN = N.GapInZonePair(zoneIndex, true);
            const double gB = B.GapInZonePair(zoneIndex, true);
            // With a largest gap of 10, a candidate at 12 replaces a best at 15 although it is
            // still over the limit, but it cannot replace a best at 8. When both are within 10 the
            // fill decides.
            if (TolGreater(gB, S.maxlengthgap) && gN < gB) return accept(true, "newsol shorter gap");
            if (TolGreater(gN, S.maxlengthgap)) return false;
        }
        // In the even zones equal volumes are ranked by the length used in the zone; the shorter
        // load wins.
        if (zoneIndex % 2 == 0 && TolEqual(N.loadedVolume, B.loadedVolume)) {
            if (N.zoneUsedLength < B.zoneUsedLength) return accept(true, "newsol shorter");
            if (TolGreater(N.zoneUsedLength, B.zoneUsedLength)) return false;
        }
    }
    const double mfrN = N.MixedFillEffectiveRequired(w);
    const double mfrB = B.MixedFillEffectiveRequired(w);
    const double mfeN = N.MixedFillEffective(w);
    const double mfeB = B.MixedFillEffective(w);
    // A load equal to the best in volume and fill is not better, but it is another start for the
    // next zone, so it may join the pool while the best stays. In the last zone there is no next
    // one to start. The cost need not match when the whole job's cost stays within the container's
    // maximum.
    if (!lastZone && !N.allIn && SpaceIsContainer(N.space, C) && !N.space.compacting && !C.separatorZones &&
        pool.Count() < kPoolLimit && TolEqual(N.effectiveVolume, B.effectiveVolume) &&
        TolEqual(N.loadedVolume, B.loadedVolume) && G.WithinHalfGap(mfrN, mfrB) && G.WithinHalfGap(mfeN, mfeB) &&
        (C.WithinValueMax(bData->totalCost) || TolEqual(N.loadedCost, B.loadedCost)) &&
        (!TolGreater(bData->totalValue, 1.0) || TolEqual(N.loadedQValue, B.loadedQValue))) {
        // A candidate with a twin in the pool is not stored; it goes on to the comparisons below
        // like any other.
        if (PoolHasNoTwin(N)) {
            Logf(false, "extra sol - %d", iterationCount);
            StoreInPool(false);
            return false;
        }
    }
    // Under these options the value ranks before the fill; equal values fall through.
    if (optInfo->optimizeonvalue || optInfo->selectloadonvalue) {
        if (N.loadedCost > B.loadedCost) return accept(true, "more value");
        if (N.loadedCost < B.loadedCost) return false;
    }
    // The tie break for two all-in loads needs equal effective volumes and a loaded volume that is
    // equal to the best's or below it. A larger one goes to the fill comparison.
    const bool tieBreak = N.allIn && B.allIn && G.WithinHalfGap(N.effectiveVolume, B.effectiveVolume) &&
                          (G.WithinHalfGap(N.loadedVolume, B.loadedVolume) || G.LessByHalfGap(N.loadedVolume, B.loadedVolume));
    if (tieBreak) return AllInTieBreak();
    return FillComparison(mfrN, mfrB, mfeN, mfeB);
}

}  // namespace trv::cle

namespace trv::cle {

// Takes n from the caller, because the count was made while the tie was being decided. It sets the
// iteration of the last acceptance and restarts the pool with cur, but leaves bestFillRatio,
// accepted and lastImprovementIter alone, unlike Accept.
bool tSol::TakeAsBest(int32_t n, const char* label) {
    tZoneLoad& N = *cur;
    tZoneLoad& B = *best;
    N.CopyTo(B, true);
    bestBlockCount = n;
    if (traceOn) {
        Logf(false, "%s - %d %d - %d loaded - %d - %.2f - %.2f", label, zoneIter, iterationCount, B.numUnits,
             bestBlockCount, B.usedLength, B.cogLength);
        if (container->compactInHeight) {
            if (container->HasZones())
                Logf(false, "overall %.2f - space %.2f", B.usedHeight, B.zoneUsedHeight);
            else
                Logf(false, "overall %.2f", B.usedHeight);
        }
    }
    lastAcceptIter = zoneIter;
    StoreInPool(true);
    return true;
}

bool tSol::AllInTieBreak() {
    tZoneLoad& N = *cur;
    tZoneLoad& B = *best;
    const TContainerInfo& C = *container;
    int32_t n = N.blocks.Count();
    int better = 0;  // 1 better, -1 worse, 0 undecided
    // The first call that decides fixes the result and later ones do nothing, so the order of the
    // calls is the ranking.
    auto decide = [&](bool b, bool w) {
        if (better != 0) return;
        if (b) better = 1;
        else if (w) better = -1;
    };
    if (N.layerMode) {
        if (N.cornerPattern != B.cornerPattern) {
            better = N.cornerPattern > B.cornerPattern ? 1 : -1;
        } else {
            n = CountMergedBlocks(N);
            // In layer mode more merged blocks win, whereas outside it fewer do. An equal count
            // keeps the best.
            better = n > bestBlockCount ? 1 : -1;
        }
    } else {
        if (C.settings.pinwheelspreferred && !N.space.compacting)
            decide(N.searchCount5 > B.searchCount5, N.searchCount5 < B.searchCount5);
        if (better == 0 && C.compactInHeight) {
            // Any lower height wins, but a greater one loses only beyond the tolerance; a
            // difference inside it passes to the next measure.
            decide(N.usedHeight < B.usedHeight, TolGreater(N.usedHeight, B.usedHeight));
            decide(N.zoneUsedHeight < B.zoneUsedHeight, TolGreater(N.zoneUsedHeight, B.zoneUsedHeight));
            // The centre of gravity must differ by about 3 % to count. Against a best at 100 a
            // candidate below 97 wins and one above about 103.1 loses; anything between goes on to
            // the block count.
            decide(TolGreater(0.97 * B.cogHeight, N.cogHeight), TolGreater(0.97 * N.cogHeight, B.cogHeight));
            if (better == 0) {
                // Merging is left until the cheaper measures have failed to decide.
                n = CountMergedBlocks(N);
                if (!C.isPallet) {
                    const long double m = bestBlockCount;
                    decide(n < m / 1.03L, n > m * 1.03L);
                }
                if (better == 0) better = n < bestBlockCount ? 1 : -1;
            }
        } else if (better == 0) {
            // Without compaction in height the used length takes the place of the height. After it
            // come fewer merged blocks, then the lower centre of gravity, and a full tie keeps the
            // best.
            decide(N.usedLength < B.usedLength, TolGreater(N.usedLength, B.usedLength));
            decide(N.zoneUsedLength < B.zoneUsedLength, TolGreater(N.zoneUsedLength, B.zoneUsedLength));
            if (better == 0) {
                n = CountMergedBlocks(N);
                decide(n < bestBlockCount, n > bestBlockCount);
                if (better == 0) better = TolGreater(B.cogHeight, N.cogHeight) ? 1 : -1;
            }
        }
    }
    if (better != 1) return false;
    const bool r = TakeAsBest(n, "newsol4");
    Logf(false, "loaded: %d %d", best->numUnits, TotalUnits(N));
    return r;
}

namespace {

// a holds more units and more volume than b, which fills the weight capacity: the weight share of
// the mixed fill must not rank the heavier, smaller load first (4 + 2 cartons of 20 and 10 kg
// over 2 + 5 in 90 kg).
bool MoreThanAWeightFullLoad(const tZoneLoad& a, const tZoneLoad& b, double capacity) noexcept {
    // Full means at least 99.9 % of the capacity, so 89.91 kg of 90. A capacity of 0 or less
    // switches the rule off.
    return capacity > 0 && TolGreaterEqual(b.loadedWeight, 0.999 * capacity) && a.numUnits > b.numUnits &&
           TolGreater(a.loadedVolume, b.loadedVolume);
}

}  // namespace

bool tSol::FillComparison(double mfrN, double mfrB, double mfeN, double mfeB) {
    tZoneLoad& N = *cur;
    tZoneLoad& B = *best;
    const tGData& G = *gData;
    bool better;
    // The order matters: the special cases, the weight-full rule among them, must come before the
    // mixed fills, which could rank the same two loads the other way. The effective fill is read
    // only when the required fills lie within half a gap of each other.
    if (N.numUnits > 0 && B.numUnits == 0)
        better = true;
    else if (N.allIn && B.allIn)
        better = false;
    else if (N.space.compacting && N.numUnits < B.numUnits)
        better = false;
    else if (MoreThanAWeightFullLoad(N, B, container->weightCapacity))
        better = true;
    else if (MoreThanAWeightFullLoad(B, N, container->weightCapacity))
        better = false;
    else if (G.GreaterByHalfGap(mfrN, mfrB))
        better = true;
    else if (G.LessByHalfGap(mfrN, mfrB))
        better = false;
    else
        better = G.GreaterByHalfGap(mfeN, mfeB);
    // Not better is no rejection yet: two all-in loads land here on purpose, and the tie break
    // itself turns away loads whose fills are not equal.
    if (!better) return EqualFillTieBreak(mfrN, mfrB);
    if (!container->isPallet) lastImprovementIter = zoneIter;
    bestBlockCount = CountMergedBlocks(N);
    N.CopyTo(B, true);
    if (traceOn) {
        Logf(false, "newsol6 | iter %d %d", zoneIter, iterationCount);
        Logf(false, "loaded %d  | %.1f%%", B.numUnits, mfrN * 100);
        if (B.allIn && container->compactInHeight) Logf(false, "overall %.2f", B.usedHeight);
    }
    lastAcceptIter = zoneIter;
    StoreInPool(true);
    return true;
}

bool tSol::EqualFillTieBreak(double mfrN, double mfrB) {
    tZoneLoad& N = *cur;
    tZoneLoad& B = *best;
    const TContainerInfo& C = *container;
    const tGData& G = *gData;
    // Only real ties pass: the required mixed fill and the effective volume must both lie within
    // half a gap. A candidate that was worse in the fill comparison ends here.
    if (!G.WithinHalfGap(mfrN, mfrB) || !G.WithinHalfGap(N.effectiveVolume, B.effectiveVolume) || Has(ftrVantric))
        return false;
    if (C.settings.keepitemsinonecontainer && N.splitCount > B.splitCount) return false;
    const int32_t n = CountMergedBlocks(N);
    // Must run before the comparisons below, which read the candidate's centre of gravity in
    // height and length.
    N.ComputeCentreOfGravity();
    int better = 0;
    auto decide = [&](bool b, bool w) {
        if (better != 0) return;
        if (b) better = 1;
        else if (w) better = -1;
    };
    if (N.layerMode) {
        better = (N.cornerPattern > B.cornerPattern || (N.cornerPattern == B.cornerPattern && n > bestBlockCount)) ? 1 : -1;
    } else {
        // A steady build on one side only outranks every measure of size that follows.
        decide(N.steadyBuild && !B.steadyBuild, B.steadyBuild && !N.steadyBuild);
        if (better == 0 && C.compactInHeight) {
            if (N.usedHeight < B.usedHeight) {
                better = 1;
                Logf(false, "overallheight %.2f (btcog %.2f)", N.usedHeight, N.cogHeight);
            } else if (!TolEqual(N.usedHeight, B.usedHeight)) {
                better = -1;
            } else if (cData->containers.size() > 1) {
                // With several container types on offer, equal heights are decided by the box
                // around the load, length by width by height. The smaller box wins, and fewer
                // merged blocks decide between equal boxes.
                const long double vN = static_cast<long double>(N.usedLength) * N.usedWidth * N.usedHeight;
                const long double vB = static_cast<long double>(B.usedLength) * B.usedWidth * B.usedHeight;
                if (TolGreater(static_cast<double>(vB - vN), 0)) {
                    better = 1;
                    Logf(false, "load volume smaller %.2f", static_cast<double>(vN));
                } else if (!TolEqual(static_cast<double>(vN), static_cast<double>(vB))) {
                    better = -1;
                } else {
                    better = n < bestBlockCount ? 1 : -1;
                }
            } else if (TolGreater(B.cogHeight, N.cogHeight)) {
                better = 1;
                Logf(false, "btcog %.2f (height %.2f)", N.cogHeight, N.usedHeight);
            } else {
                // With one container type a lower centre of gravity wins above; fewer merged
                // blocks count only when the centres are equal.
                better = TolEqual(B.cogHeight, N.cogHeight) && n < bestBlockCount ? 1 : -1;
            }
        } else if (better == 0) {
            if (C.settings.pinwheelspreferred)
                decide(N.searchCount5 > B.searchCount5, N.searchCount5 < B.searchCount5);
            if (better == 0 && bData->onlyRolls) {
                // For rolls the lower centre of gravity comes first, then the shorter load; the
                // block count is not asked.
                decide(TolGreater(B.cogHeight, N.cogHeight), TolGreater(N.cogHeight, B.cogHeight));
                if (better == 0) better = TolGreater(B.usedLength, N.usedLength) ? 1 : -1;
            } else if (better == 0 && C.settings.seqseparatorthickness > 0 && C.zones.empty() &&
                       C.lostSpaces.empty() && C.axleLimits.empty()) {
                // The shorter load wins here by any difference beyond the tolerance, without the 2
                // % band of the general case; the block count decides only between equal lengths.
                if (TolEqual(N.usedLength, B.usedLength))
                    better = n < bestBlockCount ? 1 : -1;
                else
                    better = TolGreater(B.usedLength, N.usedLength) ? 1 : -1;
            } else if (better == 0) {
                // Lengths within about 2 % count as equal. Against a best of 1000 a candidate
                // below 980 wins and one above about 1020 loses; between them fewer merged blocks
                // win, and then the centre of gravity with the smaller length coordinate.
                decide(TolGreater(0.98 * B.usedLength, N.usedLength), TolGreater(0.98 * N.usedLength, B.usedLength));
                decide(n < bestBlockCount, n > bestBlockCount);
                if (better == 0) better = TolGreater(B.cogLength, N.cogLength) ? 1 : -1;
            }
        }
    }
    if (better != 1) return false;
    return TakeAsBest(n, "newsol7");
}

}  // namespace trv::cle
