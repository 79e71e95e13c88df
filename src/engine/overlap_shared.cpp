/*
 * Scores and filters roll positions: whether a shape keeps within the container's limits, how far
 * it lies from the filling start, and whether that distance beats the best so far, where lower
 * wins and random draws loosen the comparison. NestAgainstWall shifts a nested circle to a wall in
 * plain plane geometry. The last functions judge roll axes from the construction number or the
 * box's configurations. No state is kept here between calls; AcceptCandidate and NestAgainstWall
 * write back into their arguments.
 */
#include "engine/overlap_shared.hpp"

#include <algorithm>
#include <cmath>

#include "packing/box_info.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"
#include "packing/random_table.hpp"

namespace trv {

bool FitsContainerProfile(const TContainerInfo& c, const T3DBaseSpace& shape, bool farCornerCeiling) noexcept {
    if (TolGreater(shape.front(), c.length)) return false;
    if (TolGreater(shape.right(), c.AvailableWidth(shape.back(), shape.bottom()))) return false;
    if (TolGreater(shape.top(), c.CeilingHeightAt(shape.back(), shape.left()))) return false;
    return !farCornerCeiling || TolLessEqual(shape.top(), c.CeilingHeightAt(shape.front(), shape.right()));
}

double CornerDistance(const tCornerDistanceRule& rule, const T3DCoord& origin, const T3DBaseSpace& shape,
                      TDirection axis, const TContainerInfo& container, const T3DBaseSpace& s) noexcept {
    if (rule.drawnMix) {
        double a = std::fabs(origin.wcoord - shape.left());
        // Mirrors the side offset: in a container 240 wide an offset of 60 counts as 180, so
        // places towards the far side score lower.
        if (!rule.coin) a = container.width - a;
        const double along = container.loadBottomToTop ? shape.crd.hcoord : shape.crd.lcoord;
        return a + rule.drawnWeight * along + std::fabs(origin.lcoord - shape.back());
    }
    switch (axis) {
        case diLeftRight: return std::hypot(shape.back() - s.back(), shape.bottom() - s.bottom());
        case diBackFront:
            // Either lower edge of the space may be the nearer: a roll at 70..100 on the bottom of
            // a space 0..100 scores min(70, 0) = 0.
            return std::min(std::hypot(shape.left() - s.left(), shape.bottom() - s.bottom()),
                            std::hypot(shape.right() - s.right(), shape.bottom() - s.bottom()));
        case diBottomTop: {
            const double dl = (shape.back() - s.back()) * rule.lengthFactor;
            return std::min(std::hypot(dl, shape.left() - s.left()), std::hypot(dl, shape.right() - s.right()));
        }
    }
    return 9999999.0;
}

bool AcceptCandidate(double& c, double best, double shapeWidth, bool drawnMix, TRandomWalk& walk) noexcept {
    if (drawnMix) {
        // With best 100 and width 40, a distance under 90 is taken without a draw, one from 90 up
        // to 110 only when the draw falls below 0.25, and a larger one is refused. A draw is used
        // up only inside that band, so the order of candidates affects later draws.
        if (TolGreater(best - shapeWidth / 4, c)) return true;
        if (TolGreater(best + shapeWidth / 4, c)) return TolGreater(0.25, walk.NextRandom());
        return false;
    }
    // c stays scaled even when the candidate is then refused.
    c *= walk.RandomBetween(0.8, 1.2);
    return TolGreater(best, c);
}

bool NestAgainstWall(tRollCircle& nest, const tRollCircle& p, const tRollCircle& q, double low1, double high1,
                     double low2, double high2) noexcept {
    const double reach = (2 - std::sqrt(3.0)) * nest.r;
    // The move of a centre at c against the nearer wall of lo..hi, 0 where none is in reach.
    const auto wallMove = [&](double c, double lo, double hi) {
        const double low = c - nest.r - lo;
        const double high = hi - c - nest.r;
        // A wall already touched or crossed gives no move; with r = 20 the reach is about 5.36.
        const bool toLow = TolGreater(low, 0) && TolLessEqual(low, reach);
        const bool toHigh = TolGreater(high, 0) && TolLessEqual(high, reach);
        if (toLow && (!toHigh || low <= high)) return -low;
        return toHigh ? high : 0.0;
    };
    double d1 = wallMove(nest.c1, low1, high1);
    double d2 = wallMove(nest.c2, low2, high2);
    if (d1 == 0 && d2 == 0) return false;
    // One wall: the nearer where two are in reach.
    if (d1 != 0 && d2 != 0) (std::fabs(d1) <= std::fabs(d2) ? d2 : d1) = 0;
    const bool alongFirst = d1 != 0;  // the wall lies across the first axis
    const double wall = alongFirst ? nest.c1 + d1 : nest.c2 + d2;
    const double slid = alongFirst ? nest.c2 : nest.c1;
    const auto across = [&](const tRollCircle& x) { return alongFirst ? x.c1 : x.c2; };
    const auto along = [&](const tRollCircle& x) { return alongFirst ? x.c2 : x.c1; };
    const auto clear = [&](double a) {
        for (const tRollCircle* x : {&p, &q}) {
            const double dw = wall - across(*x);
            const double da = a - along(*x);
            // The tolerance lets circles that just touch count as clear; an exact test could
            // refuse the touching places computed below through rounding.
            if (TolLess(std::sqrt(dw * dw + da * da), nest.r + x->r)) return false;
        }
        return true;
    };
    // Along the wall: where the nest lies, or touching a partner on the nest's side of it.
    bool found = clear(slid);
    double best = slid;
    for (const tRollCircle* x : {&p, &q}) {
        const double dw = wall - across(*x);
        // Touching means centres r + x->r apart: with both radii 20 and dw 12 the offset along the
        // wall is sqrt(1600 - 144), about 38.2.
        const double reachSq = (nest.r + x->r) * (nest.r + x->r) - dw * dw;
        if (reachSq <= 0) continue;
        const double a = along(*x) + (slid >= along(*x) ? 1 : -1) * std::sqrt(reachSq);
        // If the straight move to the wall was already clear, best equals slid and no partner
        // place can be nearer, so it stands.
        if (!clear(a) || (found && std::fabs(a - slid) >= std::fabs(best - slid))) continue;
        found = true;
        best = a;
    }
    if (!found) return false;
    (alongFirst ? nest.c1 : nest.c2) = wall;
    (alongFirst ? nest.c2 : nest.c1) = best;
    return true;
}

bool LaidDownThoughItStands(const tPackageInfo& package, double height) noexcept {
    if (package.box == nullptr || (package.rollAxis != diBackFront && package.rollAxis != diLeftRight)) return false;
    for (const auto& c : package.box->configs)
        if (c != nullptr && c->rollAxis == diBottomTop && TolLessEqual(c->height, height)) return true;
    return false;
}

uint8_t RollAxisOfConstruction(int64_t n) noexcept {
    // Zero needs the explicit test: it divides by 4 and would otherwise end up as diBottomTop.
    if (n <= 0 || n % 4 != 0) return kNotRound;
    // Construction 4 gives diBackFront, 8 diLeftRight, 12 diBottomTop, and 16 starts the turn
    // again.
    switch ((n / 4) % 3) {
        case 1: return diBackFront;
        case 2: return diLeftRight;
        default: return diBottomTop;
    }
}

bool OffConstructionRollAxis(const tPackageInfo& package, const TContainerInfo& container, int64_t n) noexcept {
    const uint8_t axis = RollAxisOfConstruction(n);
    if (axis == kNotRound || package.box == nullptr || !package.IsRoll() || package.rollAxis == axis) return false;
    // All three dimensions must fit, where LaidDownThoughItStands compares the height alone.
    for (const auto& c : package.box->configs)
        if (c != nullptr && c->rollAxis == axis && TolLessEqual(c->length, container.length) &&
            TolLessEqual(c->width, container.width) && TolLessEqual(c->height, container.height))
            return true;
    return false;
}

}  // namespace trv
