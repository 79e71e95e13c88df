// The current spot of a construction pass (and, for some rules, a second spot to try as well).
#include <algorithm>
#include <cmath>

#include "cle/build_load.hpp"
#include "engine/choice_rules.hpp"
#include "foundation/text.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

// Weighted sum of the corner's back, left and bottom coordinates; callers take the smallest. With
// weights 1, 1, 8 a corner at 100, 50, 10 is worth 230. A negative weight turns the preference
// round on that axis.
double SpotValue(const tSpotInfo& s, double lw, double ww, double hw) noexcept {
    return lw * s.back() + ww * s.left() + hw * s.bottom();
}

}  // namespace

// Only the height of the spot counts, and only upwards: its bottom may lie at most
// robotMaxRelHeight above call.minSpotHeight, which must hold this pass's value before any spot is
// chosen.
bool tBuildLoad::SpotEligible(const tBuildCall& call, const tSpotInfo& spot) const noexcept {
    return TolLessEqual(spot.bottom(), call.minSpotHeight + container->robotMaxRelHeight);
}

// The pass keeps raw pointers to spots, so current, second and every matching candidate are
// cleared before the spot goes. Matching candidates are reset in place, so the list keeps its
// length and order.
void tBuildLoad::DeletePassSpot(tBuildCall& call, int32_t ix, bool alsoParked) {
    const tSpotInfo* s = spots[ix];
    if (call.current == s) call.current = nullptr;
    if (call.second == s) call.second = nullptr;
    for (tCandidate& e : call.list) {
        if (e.spot == s) e = tCandidate();
    }
    DeleteSpot(ix, alsoParked);
}

// Returns the spot of smallest weighted value, or null when none is eligible. The weights come as
// height, left, back, the reverse of SpotValue and TwoSpots, so check the order when changing a
// call.
tSpotInfo* tBuildLoad::NearestSpot(tBuildCall& call, double a, double c, double d) {
    // Drawn once per call, so one search scales all its tagged spots alike. A draw of 0.5 gives
    // 0.85, and a tagged spot worth 200 then competes as 170.
    const double f = 0.7 + 0.3 * NextRandom();
    const bool scaled = options->isHZV || options->isLomberk;
    auto value = [&](const tSpotInfo& s) {
        const double v = SpotValue(s, d, c, a);
        return scaled && s.baseConfig != nullptr && s.baseConfig->SameFootprintIfSameStack() ? v * f : v;
    };
    tSpotInfo* best = nullptr;
    double bestValue = 0;
    int32_t i = 0;
    while (i < spots.Count()) {
        tSpotInfo* s = spots[i];
        if (!SpotEligible(call, *s)) {
            ++i;
            continue;
        }
        if (best == nullptr) {
            best = s;
            bestValue = value(*s);
            ++i;
            continue;
        }
        // A twin of the best spot is removed, and the index stays put because the following spot
        // moves into its place.
        if (!CoordsDiffer(s->crd, best->crd)) {
            DeletePassSpot(call, i, false);
            continue;
        }
        const double v = value(*s);
        // Ties go to the later spot about half the time. Of three equal spots the last therefore
        // wins about one time in two, and the first two about one in four each.
        if (TolGreater(bestValue, v) || (TolEqual(bestValue, v) && NextRandom() < 0.5 - 1e-5)) {
            best = s;
            bestValue = v;
        }
        ++i;
    }
    return best;
}

// Finds two spots in one sweep: the best by the A weights, and a runner-up judged by the B
// weights. Both sets are in the order back, left, bottom. The results go to call.current and
// call.second; the second is only kept if runSettings.secondSpot asks for it and neither corner
// makes the other pointless.
void tBuildLoad::TwoSpots(tBuildCall& call, bool centre, double lA, double wA, double hA, double lB, double wB,
                          double hB) {
    const double f = centre ? 1.0 : 0.7 + 0.3 * NextRandom();
    const bool scaled = !centre && (options->isHZV || options->isLomberk);
    const double cl = space.crd.lcoord + space.length / 2;
    const double cw = space.crd.wcoord + space.width / 2;
    auto value = [&](const tSpotInfo& s, double lw, double ww, double hw) {
        if (centre) {
            // In centre mode the value is a distance from the middle of the space and from the
            // height used so far. With height weight 3 and usedHeight 200, a spot on the floor
            // pays 600 for height alone, so spots level with the top of the load are favoured.
            return lw * std::fabs(cl - s.back()) + ww * std::fabs(cw - s.left()) + hw * std::fabs(usedHeight - s.bottom());
        }
        const double v = SpotValue(s, lw, ww, hw);
        const bool tagged = (s.baseConfig != nullptr && s.baseConfig->SameFootprintIfSameStack()) || s.kind != 0;
        return scaled && tagged ? v * f : v;
    };
    const bool secondWanted = runSettings.secondSpot;
    tSpotInfo* best = nullptr;
    tSpotInfo* second = nullptr;
    double bestA = 0;
    double secondB = 9999999.0;
    // Equal values are settled by a draw.
    auto better = [&](double mine, double other) {
        return TolGreater(other, mine) || (TolEqual(other, mine) && NextRandom() < 0.5 - 1e-5);
    };
    for (int32_t i = 0; i < spots.Count(); ++i) {
        tSpotInfo* s = spots[i];
        if (!SpotEligible(call, *s)) continue;
        if (best == nullptr) {
            best = s;
            bestA = value(*s, lA, wA, hA);
            continue;
        }
        // A spot at or beyond the best on every axis, sharing a plane with it, cannot win.
        if (CornerBehindOnAxis(*s, *best)) continue;
        const double vA = value(*s, lA, wA, hA);
        const double vB = value(*s, lB, wB, hB);
        if (better(vA, bestA)) {
            if (secondWanted) {
                // The displaced best is not lost: it is offered as the runner-up, but has to be
                // valued again with the B weights, because bestA was measured on another scale.
                const double oldB = value(*best, lB, wB, hB);
                if (second == nullptr ? oldB < 9999999.0 : better(oldB, secondB)) {
                    second = best;
                    secondB = oldB;
                }
            }
            best = s;
            bestA = vA;
        } else if (secondWanted && s != second && better(vB, secondB)) {
            second = s;
            secondB = vB;
        }
    }
    call.current = best;
    call.second = nullptr;
    if (best == nullptr || second == nullptr) return;
    // If the best corner is at most the runner-up's, the runner-up adds nothing and is dropped. In
    // the reverse case the runner-up takes over as the only spot.
    if (CoordsAtMost(best->crd, second->crd)) return;
    if (CoordsAtMost(second->crd, best->crd)) {
        call.current = second;
        return;
    }
    call.second = second;
}

void tBuildLoad::BestTwoSpots(tBuildCall& call, double lA, double wA, double hA, double lB, double wB, double hB) {
    TwoSpots(call, false, lA, wA, hA, lB, wB, hB);
}

void tBuildLoad::CentreSpots(tBuildCall& call, double lA, double wA, double hA, double lB, double wB, double hB) {
    TwoSpots(call, true, lA, wA, hA, lB, wB, hB);
}

// Picks the spot by the first rule that matches, so the order of the branches is part of the
// behaviour. The result is left in call.current and call.second, and current stays null when the
// rule finds no spot. Beyond that, the call can use up random draws, delete twin spots and set
// flags in the box data.
void tBuildLoad::ChooseSpot(tBuildCall& call) {
    const TContainerInfo& C = *container;
    const TXMLOptInfo& o = *options;
    tBData& bd = *boxData;
    call.current = nullptr;
    call.second = nullptr;
    auto firstEligible = [&]() -> int32_t {
        for (int32_t i = 0; i < spots.Count(); ++i) {
            if (SpotEligible(call, *spots[i])) return i;
        }
        return -1;
    };
    // Rules 4 and 6a: the first eligible spot, then the later eligible ones by the given order.
    auto pickBy = [&](auto replaces) {
        // The order given must be strict: on a tie the spot earlier in the list stays.
        const int32_t start = firstEligible();
        if (start < 0) return;
        tSpotInfo* best = spots[start];
        for (int32_t i = start + 1; i < spots.Count(); ++i) {
            tSpotInfo* s = spots[i];
            if (SpotEligible(call, *s) && replaces(*s, *best)) best = s;
        }
        call.current = best;
    };
    const bool productTogether = C.settings.loadproducttogether && currentBox != nullptr;
    const bool manyGroups = bd.groups.size() > 1;

    if (layerMode) {
        // 1. Lowest, within the allowed step by the smallest corner sum; twins of the best go.
        const int32_t start = firstEligible();
        if (start >= 0) {
            tSpotInfo* best = spots[start];
            int32_t i = start + 1;
            while (i < spots.Count()) {
                tSpotInfo* s = spots[i];
                if (!CoordsDiffer(s->crd, best->crd)) {
                    DeletePassSpot(call, i, false);
                    continue;
                }
                const double d = C.MaxHeightDiffAt(false, best->bottom());
                const double h = s->bottom();
                const double bh = best->bottom();
                // With a step of 20 and the best at height 100, a spot at 70 wins outright, one at
                // 110 wins only with a smaller back plus left, and one at 130 loses. The step is
                // measured from the current best, so successive winners may climb.
                if (TolLess(h, bh - d) || (TolGreaterEqual(h, bh - d) && TolLessEqual(h, bh + d) &&
                                           TolLess(s->back() + s->left(), best->back() + best->left()))) {
                    best = s;
                }
                ++i;
            }
            call.current = best;
        }
    } else if (bd.hasRolls && bd.allStandingRolls) {
        // The negative height weight favours high spots. Being 100 higher gains 250, which
        // outweighs about 208 of extra back at weight 1.2 but only 5 at weight 50.
        call.current = NearestSpot(call, -2.5, 1, o.isZuberai ? 50 : 1.2);
    } else if (o.isWallLoading) {
        if (!spots.IsEmpty()) {
            tSpotInfo* best = spots[0];
            for (int32_t i = 1; i < spots.Count(); ++i) {
                tSpotInfo* s = spots[i];
                // Lowest first, then smallest left; back plays no part, so spots equal in both
                // keep their list order.
                if (TolLess(s->bottom(), best->bottom()) ||
                    (TolEqual(s->bottom(), best->bottom()) && TolLess(s->left(), best->left()))) {
                    best = s;
                }
            }
            call.current = best;
        }
    } else if (bd.hasRolls && drawPreferLow) {
        pickBy([](const tSpotInfo& s, const tSpotInfo& b) {
            if (!TolEqual(s.back(), b.back())) return TolLess(s.back(), b.back());
            if (!TolEqual(s.bottom(), b.bottom())) return TolLess(s.bottom(), b.bottom());
            return TolLess(s.left(), b.left());
        });
    } else if (C.isPallet && (productTogether || (manyGroups && (seqGroup != nullptr || seqGroup2 != nullptr)))) {
        // Height dominates both sets; they differ in whether back or left counts double, so the
        // second spot can offer the other direction. Under the first set, 10 more height costs as
        // much as 40 more back.
        BestTwoSpots(call, 2, 1, 8, 1, 2, 8);
    } else if (!C.isPallet || productTogether) {
        if (mixedSequences && BatchVolumeExceeded()) {
            if (C.loadBottomToTop) {
                // Here height decides first, and at equal height the spot with the larger back
                // wins, the opposite of the order used otherwise.
                pickBy([](const tSpotInfo& s, const tSpotInfo& b) {
                    if (!TolEqual(s.bottom(), b.bottom())) return TolLess(s.bottom(), b.bottom());
                    if (!TolEqual(s.back(), b.back())) return TolGreater(s.back(), b.back());
                    return TolLess(s.left(), b.left());
                });
            } else {
                pickBy([](const tSpotInfo& s, const tSpotInfo& b) {
                    if (!TolEqual(s.back(), b.back())) return TolLess(s.back(), b.back());
                    if (!TolEqual(s.bottom(), b.bottom())) return TolLess(s.bottom(), b.bottom());
                    return TolLess(s.left(), b.left());
                });
            }
        } else if (C.flexiDims.flexibledims) {
            // Spots within the extent already used go before those at or past it, which would make
            // the load grow. The two tests overlap: with usedLength 1000, a spot at back 1000 can
            // be both inside and beyond. Otherwise the smaller corner sum decides.
            auto inside = [&](const tSpotInfo& s) {
                return TolLessEqual(s.back(), usedLength) && TolLessEqual(s.left(), usedWidth) &&
                       TolLessEqual(s.bottom(), usedHeight);
            };
            auto beyond = [&](const tSpotInfo& s) {
                return TolGreaterEqual(s.back(), usedLength) || TolGreaterEqual(s.left(), usedWidth) ||
                       TolGreaterEqual(s.bottom(), usedHeight);
            };
            if (!spots.IsEmpty()) {
                tSpotInfo* best = spots[0];
                for (int32_t i = 1; i < spots.Count(); ++i) {
                    tSpotInfo* s = spots[i];
                    if (inside(*s) && beyond(*best)) {
                        best = s;
                    } else if (inside(*best) && beyond(*s)) {
                        continue;
                    } else if (TolLess(SpotCornerSum(*s), SpotCornerSum(*best))) {
                        best = s;
                    }
                }
                call.current = best;
            }
        } else if (!C.floorVaries && TolGreater(C.width, 1.5 * C.length)) {
            // For a container 2400 wide and 1200 long, wideFirst gives back a weight of 2 against
            // 1 for left, so the width is filled before the load moves forward.
            call.current = NearestSpot(call, 0.1, 1, call.wideFirst ? C.width / C.length : 1);
        } else if (C.settings.loadproducttogether) {
            if (steadyBuild || C.loadBottomToTop) {
                call.current = NearestSpot(call, 2, 0.5, 1);
            } else if (mixedSequences) {
                call.current = NearestSpot(call, 1, 1, 10);
            } else {
                // Height costs little here, so stacking is preferred: 100 more height costs 10,
                // the same as 20 more left or 10 more back.
                call.current = NearestSpot(call, 0.1, 0.5, 1);
            }
        } else {
            // Early in a load, about one pass in five takes one of the first few spots at random
            // for variety. With no spots k is -1 and the index check rejects it; an ineligible
            // pick leaves current null, so the weighted rules below still run.
            if (!steadyBuild && NextRandom() < 0.2 - 1e-5 && blocks.Count() < 4 && C.lostSpaces.empty()) {
                const int32_t k = std::min(4, spots.Count() - 1);
                const int32_t i = std::min(k, RandomInt(k));
                if (i >= 0 && i < spots.Count() && SpotEligible(call, *spots[i])) call.current = spots[i];
            }
            if (call.current == nullptr) {
                if (mixedSequences) {
                    BestTwoSpots(call, 2, 1, 1, 1, 1, 8);
                } else if (steadyBuild) {
                    BestTwoSpots(call, 1, 1, 20, 1, 1, 8);
                } else if (startLoad == nullptr || !startLoad->allIn || space.layerLoading || C.compactInHeight) {
                    // The first set nearly ignores height and builds up before moving on, while
                    // the second set, with height weight 8, offers a low alternative.
                    BestTwoSpots(call, 1, 1, 0.1, 1, 1, 8);
                } else {
                    BestTwoSpots(call, 10, 1, 0.1, 1, 1, 8);
                }
            }
        }
    } else {
        // 7. Other pallets: a small load starts from the middle.
        int32_t n = 0;
        // The flags are only ever set here, never cleared, so they carry over to later passes. n
        // counts the units still to load.
        for (const auto& b : bd.boxes) {
            if (TolGreater(b->length, 1300) || TolGreater(b->width, 600)) bd.engineFlagA = true;
            if (TolLess(b->length, 1300)) bd.engineFlagB = true;
            n += std::max(0, PerBox(boxRemaining, *b));
        }
        const int32_t limit = (o.isHZV || o.isLomberk) && bd.maxUnitHeight < 135 ? 4 : 3;
        const bool early = searchCount1 < C.settings.maxnonimproveiters / 4 || (startLoad != nullptr && startLoad->allIn);
        const double longer = std::max(C.length, C.width);
        const double shorter = std::min(C.length, C.width);
        // The centre start needs a pallet more than twice as long as wide: 1200 by 500 qualifies,
        // 1200 by 800 does not. Even then about one pass in five skips it.
        if (!o.isVashtol && n <= limit && early && TolGreater(longer / 2, shorter) && NextRandom() < 0.8) {
            CentreSpots(call, 1, 1, 3, 1, 1, 8);
        } else if (!SameText(C.pallet.palletloadingmode, "Trolley") || (bd.engineFlagA && bd.engineFlagB)) {
            // Any mode other than Trolley starts from the corner; a trolley does so only once both
            // size flags are set, and otherwise works from the centre.
            BestTwoSpots(call, 1, 1, 3, 1, 1, 8);
        } else {
            CentreSpots(call, 1, 1, 3, 1, 1, 8);
        }
    }
    // Applies to every rule above: a second spot must differ from the current one, and is not
    // tried when the current spot has a nonzero kind.
    if (call.second == call.current || (call.current != nullptr && call.current->kind != 0)) call.second = nullptr;
}

}  // namespace trv::cle
