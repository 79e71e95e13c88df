// Where a cycle of the pallet engine's construction builds next (one or two spots, ranked by
// weighted corner coordinates with random tie-breaks), the five best candidates of the cycle with
// their pre-test and insertion rules, and the weighted draw of the one to place.
#include <algorithm>
#include <cmath>

#include "engine/choice_rules.hpp"
#include "model/opt_info.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"
#include "packing/package_creation.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {

namespace {

// Equals twenty penalty steps (20 x 999999.9), so a blocked candidate ranks behind those with a
// few penalties, yet stays below the 99999990 that ResetSlots gives an unused slot.
constexpr double kBlockedScore = 19999998.0;  // a candidate the rules exclude from this cycle
// One penalty step of the candidate score (build_load_score.cpp): a candidate with a penalty ranks
// behind every one without.
constexpr double kPenaltyStep = 999999.9;

// A package without a configuration counts as not structured, so the callers may ask before they
// check config for null.
bool Structured(const tPackageInfo& p) noexcept { return p.config != nullptr && p.config->IsUprightStructuredTop(); }

// x may take y's place on top of what stands below: the same footprint against a plain y, or a
// footprint within y's and at least 95 % of it on both sides.
bool FitsInPlaceOf(const tPackageInfo& x, const tPackageInfo& y, bool yStructured) noexcept {
    // This shortcut compares the footprint only, so two shapes of equal footprint pass it; a
    // structured y must go through the side-by-side test below.
    if (TolEqual(x.FootPrint(), y.FootPrint()) && !yStructured) return true;
    // With y at 100 x 80, x may measure 95 to 100 by 76 to 80: 96 x 78 passes, 94 x 78 is too
    // short. Both sides must pass, because a long side cannot make up for a narrow one.
    return TolLessEqual(x.length, y.length) && TolLessEqual(x.width, y.width) &&
           TolGreaterEqual(x.length, 0.95 * y.length) && TolGreaterEqual(x.width, 0.95 * y.width);
}

}  // namespace

// ---- spot choice ----

bool tBuildLoad::InBand(const tSpotInfo& s) const noexcept {
    // The band is measured from lowestBottom, so that field must match the current spots before a
    // spot is chosen. With a lowest bottom of 20 and a relative height of 50, spots up to 70
    // qualify.
    return TolLessEqual(s.bottom(), lowestBottom + container->robotMaxRelHeight);
}

// Returns an index in list order, not the lowest or best spot; the pickers use it as their
// starting best and scan on from there. -1 means no spot is in the band.
int32_t tBuildLoad::FirstInBand() const noexcept {
    for (int32_t i = 0; i < Spots.Count(); ++i)
        if (InBand(*Spots[i])) return i;
    return -1;
}

// Each call uses up one random number. The callers place it behind the equality test, so a draw is
// spent on real ties only; moving it would shift the random sequence of the rest of the run.
bool tBuildLoad::RandomTie() noexcept { return TolLess(NextRandom(), 0.5); }

// The lowest value wins in the pickers. A positive weight therefore pulls towards small
// coordinates, and a negative one, as used for standing rolls, favours high spots.
double tBuildLoad::SpotValue(const tSpotInfo& s, double a, double b, double c) const noexcept {
    return a * s.back() + b * s.left() + c * s.bottom();
}

// Tells whether a spot's value gets the picker's random factor. PickTwo passes twoSpotRule as
// true, which lets a nonzero kind qualify as well; PickSpot relies on the base configuration
// alone.
bool tBuildLoad::SpotFactorApplies(const tSpotInfo& s, bool twoSpotRule) const noexcept {
    if (optinfo == nullptr || !optinfo->isHZV) return false;
    if (s.baseConfig != nullptr && s.baseConfig->SameFootprintIfSameStack()) return true;
    return twoSpotRule && s.kind != 0;
}

bool tBuildLoad::InLineBehind(const tSpotInfo& P, const tSpotInfo& Z) noexcept { return CornerBehindOnAxis(P, Z); }

// Sets spot1, and in some cases spot2, for the cycle. The branches run from the most special case
// to the general one and each ends the choice, so their order decides which rule wins when several
// apply. Both stay null when there is no spot.
void tBuildLoad::ChooseSpot() {
    spot1 = spot2 = nullptr;
    const int32_t first = FirstInBand();
    if (first < 0) return;  // only without spots: the lowest spot is always in the band
    const TContainerInfo& C = *container;
    const tBData& bd = *bdat;
    const bool productTogether = C.settings.loadproducttogether && LastBox != nullptr;

    // For layers, height comes first: a spot lower than the best by more than the allowed
    // difference wins whatever its position, and among spots within that difference the smaller
    // back + left wins. With a difference of 2 and the best at 10, a spot at 7 wins outright, one
    // at 11 needs the smaller sum, and one at 13 is passed over.
    if (layered) {
        tSpotInfo* Z = Spots[first];
        double best = Z->back() + Z->left();
        for (int32_t j = first + 1; j < Spots.Count();) {
            tSpotInfo* P = Spots[j];
            if (!CoordsDiffer(P->crd, Z->crd)) {
                // j is not advanced after a removal, since another spot may now stand at this
                // index; the loop condition reads the count afresh for the same reason.
                RemoveSpotAt(j, false);
                continue;
            }
            // Taken again for each spot because Z, and with it the reference height, may have
            // changed in the previous pass.
            const double d = C.MaxHeightDiffAt(false, Z->bottom());
            const bool lower = TolLess(P->bottom(), Z->bottom() - d);
            const bool level = TolGreaterEqual(P->bottom(), Z->bottom() - d) && TolLessEqual(P->bottom(), Z->bottom() + d);
            if (lower || (level && TolLess(P->back() + P->left(), best))) {
                Z = P;
                // Must be overwritten even when the new sum is larger: a lower spot wins on
                // height, and later level spots have to be measured against it, not against the
                // spot it replaced.
                best = P->back() + P->left();
            }
            ++j;
        }
        spot1 = Z;
        return;
    }
    // The negative height weight rewards stacking: a spot at height 10 gains 25, which outweighs
    // being up to about 20 further back at weight 1.2.
    if (bd.onlyRolls && bd.allStandingRolls) return PickSpot(1.2, 1.0, -2.5);
    // A strict order without weights or draws: smallest back first, then lowest bottom, then
    // smallest left. Each later key counts only when the earlier ones are equal within tolerance.
    if (bd.onlyRolls && BuildSwitchA != 0) {
        tSpotInfo* Z = Spots[first];
        for (int32_t j = first + 1; j < Spots.Count(); ++j) {
            tSpotInfo* P = Spots[j];
            if (!InBand(*P)) continue;
            const bool sameBack = TolEqual(P->back(), Z->back());
            const bool sameBottom = TolEqual(P->bottom(), Z->bottom());
            if (TolLess(P->back(), Z->back()) || (sameBack && TolLess(P->bottom(), Z->bottom())) ||
                (sameBack && sameBottom && TolLess(P->left(), Z->left())))
                Z = P;
        }
        spot1 = Z;
        return;
    }
    if (C.isPallet && (productTogether || (bd.groups.size() > 1 && (GroupA != nullptr || GroupB != nullptr))))
        return PickTwoSpots(2, 1, 8, 1, 2, 8);
    if (!C.isPallet || productTogether) {
        if (multibatch && BatchAheadOfTarget()) {
            tSpotInfo* Z = Spots[first];
            for (int32_t j = first + 1; j < Spots.Count(); ++j) {
                tSpotInfo* P = Spots[j];
                if (!InBand(*P)) continue;
                bool take;
                if (C.loadBottomToTop) {
                    // Bottom to top: the lowest spot wins, then the one with the greatest back,
                    // then the smallest left.
                    const bool sameBottom = TolEqual(P->bottom(), Z->bottom());
                    take = TolLess(P->bottom(), Z->bottom()) || (sameBottom && TolGreater(P->back(), Z->back())) ||
                           (sameBottom && TolEqual(P->back(), Z->back()) && TolLess(P->left(), Z->left()));
                } else {
                    // Otherwise the smallest back wins, and on equal back the highest spot, so
                    // that a stack is built up before the load moves forward; left settles the
                    // rest.
                    const bool sameBack = TolEqual(P->back(), Z->back());
                    take = TolLess(P->back(), Z->back()) || (sameBack && TolGreater(P->bottom(), Z->bottom())) ||
                           (sameBack && TolEqual(P->bottom(), Z->bottom()) && TolLess(P->left(), Z->left()));
                }
                if (take) Z = P;
            }
            spot1 = Z;
            return;
        }
        if (C.flexiDims.flexibledims) {
            // The used extents are the box the load already spans. A spot exactly on its boundary
            // satisfies both this test and atEdge, as both accept equality.
            auto inside = [&](const tSpotInfo& s) {
                return TolLessEqual(s.back(), usedlength) && TolLessEqual(s.left(), usedwidth) &&
                       TolLessEqual(s.bottom(), usedheight);
            };
            auto atEdge = [&](const tSpotInfo& s) {
                return TolGreaterEqual(s.back(), usedlength) || TolGreaterEqual(s.left(), usedwidth) ||
                       TolGreaterEqual(s.bottom(), usedheight);
            };
            // Starts from the first spot of the whole list, since this branch does not apply the
            // height band.
            tSpotInfo* Z = Spots[0];
            for (int32_t j = 1; j < Spots.Count(); ++j) {
                tSpotInfo* P = Spots[j];
                // Staying within the used extents counts for more than position. With a used
                // length of 100, a spot at back 60 and left 50, within the other extents, replaces
                // one at back 100 and left 0, although its sum is 110 against 100. The smaller sum
                // decides only when neither spot has this advantage.
                if (inside(*P) && atEdge(*Z)) {
                    Z = P;
                } else if (!(inside(*Z) && atEdge(*P)) && TolLess(P->back() + P->left(), Z->back() + Z->left())) {
                    Z = P;
                }
            }
            spot1 = Z;
            return;
        }
        if (TolGreater(C.width, 1.5 * C.length)) {
            // A container of no length has no wide-side weight: the plain weights apply.
            const double w = wideSpotSwitch && C.length > 0 ? C.width / C.length : 1.0;
            // With the switch on, a width of 240 and a length of 120 give w = 2, so 10 further
            // back costs as much as 20 further to the left. Height hardly counts at 0.1.
            return PickSpot(w, 1.0, 0.1);
        }
        if (C.settings.loadproducttogether) {
            if (BuildSwitchE != 0) return PickSpot(1.0, 0.5, 2.0);
            if (multibatch) return PickSpot(10.0, 1.0, 1.0);
            return PickSpot(1.0, 0.5, 0.1);
        }
        if (BuildSwitchE == 0) {
            // Drawn before the block count is tested, so this path uses one random number however
            // many blocks are placed.
            const double r = NextRandom();
            if (TolLess(r, 0.2) && blocks.Count() <= 3) {
                // Early in a load, with at most three blocks placed, about one cycle in five
                // starts from a random spot near the head of the list instead of the ranked best.
                // The bound keeps the index within a short list.
                const int32_t k = RandomInt(std::min(Spots.Count() - 1, 4));
                spot1 = Spots[k];
                // The random pick ignores the band, so it is checked afterwards; a spot that is
                // too high is given up and the ranking below takes over.
                if (TolGreater(spot1->bottom(), lowestBottom + C.robotMaxRelHeight)) spot1 = nullptr;
            }
        }
        if (spot1 != nullptr) return;
        if (multibatch) return PickTwoSpots(2, 1, 1, 1, 1, 8);
        if (BuildSwitchE != 0) return PickTwoSpots(1, 1, 20, 1, 1, 8);
        return PickTwoSpots(1, 1, 0.1, 1, 1, 8);
    }
    if (optinfo != nullptr && optinfo->isMarnovi) {
        // One draw sets both height weights, so the second ranking always weighs height three
        // times as much as the first: r = 0.5 gives 1 and 3.
        const double r = NextRandom();
        return PickTwoSpots(1, 1, 2 * r, 1, 1, 6 * r);
    }
    // Summed over all box types in 64 bits, so that large quantities cannot overflow the total.
    int64_t unitsLeft = 0;
    for (const int32_t n : Remaining) unitsLeft += n;
    const double longer = std::max(C.length, C.width);
    const double shorter = std::min(C.length, C.width);
    const bool early = ZoneRound < C.settings.maxnonimproveiters / 4 || (RefLoad != nullptr && RefLoad->allloaded);
    // The last few units on a long load space may go near its middle. The longer side must exceed
    // twice the shorter: 300 x 120 qualifies, 240 x 120 does not.
    if (unitsLeft <= 3 && early && TolGreater(longer * 0.5, shorter)) {
        // The draw happens only when the conditions above hold; in the remaining fifth of the
        // cases the plain ranking below is used.
        if (NextRandom() < 0.8) return PickCentredSpots(1, 1, 3, 1, 1, 8);
    }
    PickTwoSpots(1, 1, 3, 1, 1, 8);
}

void tBuildLoad::PickSpot(double a, double b, double c) {
    spot1 = spot2 = nullptr;
    // Drawn once per call, so that all spots the factor applies to are scaled alike and keep their
    // order among themselves. It can lower a positive value by up to 30 %, which varies how they
    // rank against the other spots.
    const double m = RandomBetween(0.7, 1.0);
    const int32_t first = FirstInBand();
    if (first < 0) return;
    tSpotInfo* Z = Spots[first];
    double best = SpotValue(*Z, a, b, c) * (SpotFactorApplies(*Z, false) ? m : 1.0);
    for (int32_t j = first + 1; j < Spots.Count();) {
        tSpotInfo* P = Spots[j];
        if (!InBand(*P)) {
            ++j;
            continue;
        }
        // Only twins of the current best are removed. The index stays where it is, as the next
        // spot to look at may have moved into it.
        if (!CoordsDiffer(P->crd, Z->crd)) {
            RemoveSpotAt(j, false);  // a twin of the best corner
            continue;
        }
        const double v = SpotValue(*P, a, b, c) * (SpotFactorApplies(*P, false) ? m : 1.0);
        if (TolLess(v, best) || (TolEqual(v, best) && RandomTie())) {
            Z = P;
            best = v;
        }
        ++j;
    }
    spot1 = Z;
}

void tBuildLoad::PickTwoSpots(double a, double b, double c, double a2, double b2, double c2) {
    PickTwo(a, b, c, a2, b2, c2, false);
}

void tBuildLoad::PickCentredSpots(double a, double b, double c, double a2, double b2, double c2) {
    PickTwo(a, b, c, a2, b2, c2, true);
}

// Finds the best spot by the first weights and a runner-up by the second set, in one pass. Centred
// mode ranks by distance from the middle of the load space and draws no factor.
void tBuildLoad::PickTwo(double a, double b, double c, double a2, double b2, double c2, bool centred) {
    spot1 = spot2 = nullptr;
    const double m = centred ? 1.0 : RandomBetween(0.7, 1.0);
    const int32_t first = FirstInBand();
    if (first < 0) return;
    const tSpaceData& S = LoadSpace;
    // The load space's corner as stored, whatever its diagonal flag.
    const double midL = S.crd.lcoord + S.length / 2;
    const double midW = S.crd.wcoord + S.width / 2;
    // In centred mode the height term is the distance from usedheight, so spots near the top of
    // the load score best. With the middle at 150, backs of 140 and 160 both cost 10.
    auto value = [&](const tSpotInfo& s, double x, double y, double z) {
        if (centred)
            return x * std::fabs(midL - s.back()) + y * std::fabs(midW - s.left()) + z * std::fabs(usedheight - s.bottom());
        return SpotValue(s, x, y, z) * (SpotFactorApplies(s, true) ? m : 1.0);
    };
    // With the switch off X stays null, and the cycle gets a single spot.
    const bool second = buildOptions.SecondSpotSwitch;
    tSpotInfo* Z = Spots[first];
    double t = value(*Z, a, b, c);
    tSpotInfo* X = nullptr;
    double v = 9999999.0;
    const int32_t last = Spots.Count() - 1;
    for (int32_t j = first + 1; j <= last; ++j) {
        tSpotInfo* P = Spots[j];
        // A spot in line behind the current best is skipped altogether, so it cannot become the
        // second spot either. The test depends on the best found so far, and so on the order of
        // the list.
        if (!bdat->SpotDominanceOff && InLineBehind(*P, *Z)) continue;
        if (!InBand(*P)) continue;
        const double G = value(*P, a, b, c);
        const double J = value(*P, a2, b2, c2);
        if (TolLess(G, t) || (TolEqual(G, t) && RandomTie())) {
            if (second) {
                // The displaced best competes for second place under the second weights. This has
                // to happen before Z is overwritten below, or the old best would be lost.
                const double Q = value(*Z, a2, b2, c2);
                if (TolLess(Q, v) || (TolEqual(Q, v) && RandomTie())) {
                    X = Z;
                    v = Q;
                }
            }
            Z = P;
            t = G;
        } else if (second) {
            if (X == Z || TolLess(J, v) || (TolEqual(J, v) && RandomTie())) {
                X = P;
                v = J;
            }
        }
    }
    if (X != nullptr) {
        // Two spots are kept only when neither corner is at or before the other. If Z's is, X adds
        // nothing and goes; if X's is, X takes over as the only spot, even though Z had the better
        // value.
        if (CoordsAtMost(Z->crd, X->crd)) {
            X = nullptr;
        } else if (CoordsAtMost(X->crd, Z->crd)) {
            Z = X;
            X = nullptr;
        }
    }
    spot1 = Z;
    spot2 = X;
}

// ---- the five slots ----

void tBuildLoad::ResetSlots() noexcept {
    // Only the scores are reset; pkg, spot and corner keep their old contents, so a slot's score
    // must be read before its other fields are used. Adding k keeps the empty slots in ascending
    // order.
    for (int32_t k = 0; k < kChoiceSlots; ++k) Slots[static_cast<std::size_t>(k)].score = 99999990.0 + k;
}

// A box type counts as started once fewer units remain than its target. Null boxes and indices
// outside either array count as not started.
bool tBuildLoad::PartlyLoaded(const tBoxInfo* box) const noexcept {
    if (box == nullptr || box->index < 0) return false;
    const auto i = static_cast<std::size_t>(box->index);
    return i < Remaining.size() && i < TargetCount.size() && Remaining[i] < TargetCount[i];
}

// True when the slots from the third on are filled and the first three all hold p's box type.
// InsertCandidate with its three flag then shifts within slots 0 to 2 only, so one box type cannot
// push the others out of slots 3 and 4.
bool tBuildLoad::ThreeSlotsOnly(const tPackageInfo& p) const noexcept {
    if (bdat->onlyRolls && BuildSwitchA != 0) return false;
    if (bdat->boxTypeCount <= 1 || !firstPlacement) return false;
    for (int32_t k = 2; k < kChoiceSlots; ++k)
        if (Slots[static_cast<std::size_t>(k)].score >= kEmptyChoiceScore) return false;
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t ix = Slots[static_cast<std::size_t>(k)].pkg;
        if (ix < 0 || static_cast<std::size_t>(ix) >= Packages.size() || Packages[static_cast<std::size_t>(ix)]->box != p.box)
            return false;
    }
    return true;
}

// Decides whether package i may go ahead of slot k's candidate, lower scores being better. score
// is also an output: where a rule puts the slot's holder first, it becomes kBlockedScore and the
// candidate loses against later slots too.
bool tBuildLoad::CandidatePreTest(const tSpotInfo* S, int32_t i, int32_t k, double& score) const noexcept {
    const tSlot& slot = Slots[static_cast<std::size_t>(k)];
    // An empty slot may hold an old package index, so only the scores are compared here.
    if (slot.score >= kEmptyChoiceScore) return TolGreater(slot.score, score);
    const auto n = static_cast<int32_t>(Packages.size());
    if (i < 0 || i >= n || slot.pkg < 0 || slot.pkg >= n) return TolGreater(slot.score, score);
    const tPackageInfo& A = *Packages[static_cast<std::size_t>(i)];
    const tPackageInfo& B = *Packages[static_cast<std::size_t>(slot.pkg)];
    if (A.box != B.box || !(A.singleBox && B.singleBox)) {
        const bool aS = Structured(A);
        const bool bS = Structured(B);
        // Structure outranks score: a structured package that fits in the other's place goes first
        // even with a worse score. The mirrored test below blocks the candidate in the opposite
        // case.
        if (aS && FitsInPlaceOf(A, B, bS)) return true;
        if (bS && FitsInPlaceOf(B, A, aS)) {
            score = kBlockedScore;
            return false;
        }
        if (TolEqual(A.FootPrint(), B.FootPrint()) && S != nullptr && S->baseConfig != nullptr) {
            // When both box types are started the candidate wins, because it is tested first.
            if (PartlyLoaded(A.box)) return true;
            if (PartlyLoaded(B.box)) {
                score = kBlockedScore;
                return false;
            }
        }
        if (TolEqual(score, slot.score) && A.box != nullptr && B.box != nullptr) {
            const tConfigInfo* near[3] = {S != nullptr ? S->baseConfig : nullptr, S != nullptr ? S->backConfig : nullptr,
                                          S != nullptr ? S->sideConfig : nullptr};
            // On equal scores the neighbours are asked in the order below, behind, beside; the
            // first one whose configuration belongs to either box type decides, which keeps like
            // next to like.
            for (const tConfigInfo* cfg : near) {
                if (A.box->OwnsConfig(cfg)) return true;
                if (B.box->OwnsConfig(cfg)) return false;
            }
            const bool pa = PartlyLoaded(A.box);
            const bool pb = PartlyLoaded(B.box);
            if (pa != pb) return pa;
            // The lower index as last resort makes the result repeatable without a random draw.
            return A.box->index < B.box->index;
        }
    }
    return TolGreater(slot.score, score);
}

// Enters package i at slot k by one of two ways: a rule that favours it over the holder overwrites
// that slot alone, while a better score shifts the slots below down by one. ScratchSpace4 must
// already hold the candidate's corner, as write copies it.
bool tBuildLoad::InsertCandidate(tSpotInfo* S, int32_t i, int32_t k, double& score, bool three) noexcept {
    const int32_t last = three ? 2 : 4;
    if (k < 0 || k > last) return false;
    tSlot& slot = Slots[static_cast<std::size_t>(k)];
    auto write = [&](tSlot& into) {
        into.score = score;
        into.pkg = i;
        into.spot = S;
        into.corner = ScratchSpace4.crd;
    };
    const auto n = static_cast<int32_t>(Packages.size());
    const bool pairKnown = i >= 0 && i < n && slot.pkg >= 0 && slot.pkg < n;
    if (slot.score < kEmptyChoiceScore && pairKnown) {
        const tPackageInfo& A = *Packages[static_cast<std::size_t>(i)];
        const tPackageInfo& B = *Packages[static_cast<std::size_t>(slot.pkg)];
        // In a run of rolls only, two packages of the same box type still count as different
        // unless both hold a single box type.
        const bool different = A.box != B.box || (bdat->onlyRolls && !(A.singleBox && B.singleBox));
        if (different && A.config != nullptr && B.config != nullptr && WithinFraction(A.config->length, B.config->length, 0.05) &&
            WithinFraction(A.config->width, B.config->width, 0.05) && WithinFraction(A.length, B.length, 0.05) &&
            WithinFraction(A.width, B.width, 0.05)) {
            const bool aS = Structured(A);
            const bool bS = Structured(B);
            const bool aCarriesB = A.config->TopTypeAccepts(*B.config);
            const bool bCarriesA = B.config->TopTypeAccepts(*A.config);
            // Of two packages of nearly the same size, the structured one goes first, provided its
            // top accepts the other.
            if (aS != bS) {
                if (aS && aCarriesB) {
                    write(slot);
                    return true;
                }
                if (bS && bCarriesA) {
                    score = kBlockedScore;
                    return false;
                }
            } else if (aS) {
                // When both are structured, the one that can carry the other, but not be carried
                // by it, takes the place. If each accepts the other, the configurations' own
                // preference decides.
                if (aCarriesB && !bCarriesA) {
                    write(slot);
                    return true;
                }
                if (bCarriesA && !aCarriesB) {
                    score = kBlockedScore;
                    return false;
                }
                if (aCarriesB && bCarriesA) {
                    const bool close = WithinFraction(A.length, B.length, 0.01) && WithinFraction(A.width, B.width, 0.01);
                    if (A.config->PreferredOver(*B.config)) {
                        write(slot);
                        return true;
                    }
                    if (close && B.config->PreferredOver(*A.config)) {
                        score = kBlockedScore;
                        return false;
                    }
                }
            }
        }
        // A started box takes the place of another of its footprint, but not across a penalty step:
        // the penalty says the place costs the load more than the start saves.
        if (different && TolEqual(A.FootPrint(), B.FootPrint()) && S != nullptr && S->baseConfig != nullptr &&
            std::fabs(score - slot.score) < kPenaltyStep) {
            // The new candidate is tested first, so it replaces the holder when both are started.
            if (PartlyLoaded(A.box)) {
                write(slot);
                return true;
            }
            if (PartlyLoaded(B.box)) {
                score = kBlockedScore;
                return false;
            }
        }
        if (different && TolEqual(score, slot.score) && A.box != nullptr && B.box != nullptr) {
            int32_t winner = 0;  // 1: A, -1: B
            const tConfigInfo* near[3] = {S != nullptr ? S->baseConfig : nullptr, S != nullptr ? S->backConfig : nullptr,
                                          S != nullptr ? S->sideConfig : nullptr};
            for (const tConfigInfo* cfg : near) {
                if (A.box->OwnsConfig(cfg)) {
                    winner = 1;
                } else if (B.box->OwnsConfig(cfg)) {
                    winner = -1;
                }
                if (winner != 0) break;
            }
            // Asked only when no neighbour has decided; started box types and then the lower index
            // follow if this gives no order either.
            if (winner == 0 && A.config != nullptr && B.config != nullptr)
                winner = StackOrderOfTie(*bdat, *A.config, A.box->sequence, *B.config, B.box->sequence);
            if (winner == 0) {
                const bool pa = PartlyLoaded(A.box);
                const bool pb = PartlyLoaded(B.box);
                if (pa != pb) {
                    winner = pa ? 1 : -1;
                } else {
                    winner = A.box->index < B.box->index ? 1 : -1;
                }
            }
            if (winner > 0) write(slot);
            return true;  // B winning drops A, which still counts as entered
        }
        if (!different && A.box != nullptr && A.box->productType == ptRoll) {
            // Of two stacks of the same roll only the higher one stays, whatever the scores. With
            // 3 high in the slot, a candidate 2 high is refused and its score raised, so it also
            // falls behind in later comparisons; one 4 high takes the slot.
            if (B.nh >= A.nh) {
                score += 9999999.0;
                return false;
            }
            write(slot);  // in place: the shorter stack of the same roll leaves
            return true;
        }
    }
    if (TolLessEqual(slot.score, score)) {
        if (slot.score < kEmptyChoiceScore && pairKnown) {
            const tPackageInfo& A = *Packages[static_cast<std::size_t>(i)];
            const tPackageInfo& B = *Packages[static_cast<std::size_t>(slot.pkg)];
            // Plain stacks of one roll were settled above, so this reaches only same-roll pairs in
            // which at least one package is mixed. The lower stack gets a worse score for later
            // slots.
            if (A.box == B.box && A.box != nullptr && A.box->productType == ptRoll && A.nh < B.nh) score += 3333333.0;
        }
        return false;
    }
    // Runs from the end towards k so that each slot is copied before it is overwritten; the last
    // one drops out. For k = 1 and last = 4, slot 3 goes to 4, 2 to 3 and 1 to 2, and the new
    // candidate is written to 1.
    for (int32_t j = last; j > k; --j) Slots[static_cast<std::size_t>(j)] = Slots[static_cast<std::size_t>(j - 1)];
    write(slot);
    return true;
}

// Empties slots in place without closing the gaps, so the draw afterwards must cope with empty
// slots between filled ones.
void tBuildLoad::TrimSlots() noexcept {
    const TContainerInfo& C = *container;
    auto drop = [&](int32_t k) { Slots[static_cast<std::size_t>(k)].score = kEmptyChoiceScore; };
    if (!C.isPallet && bdat->boxTypeCount > 1 && spot1 != nullptr) {
        // Once the spot lies beyond a quarter of any dimension, only the three best stay in the
        // draw. In a length of 1200, that starts above a back of 300.
        if (TolGreater(spot1->back(), C.length * 0.25) || TolGreater(spot1->left(), C.width * 0.25) ||
            TolGreater(spot1->bottom(), C.height * 0.25)) {
            drop(3);
            drop(4);
        }
    }
    const double s0 = Slots[0].score;
    // If the best candidate has no penalty, those with one leave the draw, so chance cannot choose
    // a penalised place over a clean one.
    if (s0 < 999999.9) {
        for (int32_t k = 1; k < kChoiceSlots; ++k)
            if (Slots[static_cast<std::size_t>(k)].score > 999999.9) drop(k);
    }
    // Likewise, when the best score is strongly negative, candidates at zero or above are dropped
    // unless the switch keeps them.
    if (!bdat->NegativeTierSwitch && s0 < -99999.99) {
        for (int32_t k = 1; k < kChoiceSlots; ++k)
            if (TolGreaterEqual(Slots[static_cast<std::size_t>(k)].score, 0)) drop(k);
    }
}

// Returns the slot to place, or -1 when no slot holds a usable candidate.
int32_t tBuildLoad::DrawSlot() noexcept {
    std::array<double, kChoiceSlots> scores{};
    for (std::size_t k = 0; k < scores.size(); ++k) scores[k] = Slots[k].score;
    const double r = NextRandom();
    // The first round takes the best candidate without chance. r is drawn before this test, so
    // round 0 uses up a random number as well.
    int32_t k = ZoneRound == 0 ? 0 : ChoiceIndex(scores, bdat->WideDrawSwitch, r);
    // Trimming and the group-sequence rule empty slots in place, so the draw may name an empty
    // slot below a filled one: an excluded candidate is never placed, the best usable one is.
    if (scores[static_cast<std::size_t>(k)] >= kEmptyChoiceScore) k = 0;
    // With slot 0 empty, the first filled slot in order is taken, replacing whatever the draw
    // named.
    if (scores[0] >= kEmptyChoiceScore) {
        k = -1;
        for (int32_t j = 1; j < kChoiceSlots && k < 0; ++j)
            if (scores[static_cast<std::size_t>(j)] < kEmptyChoiceScore) k = j;
    }
    return k;
}

}  // namespace trv::mpe
