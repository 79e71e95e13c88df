#include "mpe/overlap_check.hpp"

#include <algorithm>
#include <cmath>

#include "engine/overlap_info.hpp"
#include "engine/overlap_shared.hpp"
#include "engine/unit_rest.hpp"
#include "foundation/shape_overlap.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {

namespace {

constexpr double kNoMove = 9999999.0;
constexpr double kMoveLimit = 4999999.5;  // a move at or above this cannot be made

uint8_t BottomOnlyKind(bool bottomOnly) noexcept { return bottomOnly ? kBottomOnlyBit : 0; }

bool RoundAbout(const t3DShape& s, TDirection axis) noexcept { return s.roundAxis == static_cast<uint8_t>(axis); }

// Moves the shape by d along axis without a virtual call.
void Shift(T3DBaseSpace& s, TDirection axis, double d) noexcept {
    switch (axis) {
        case diBackFront: s.crd.lcoord += d; break;
        case diLeftRight: s.crd.wcoord += d; break;
        case diBottomTop: s.crd.hcoord += d; break;
    }
}

double& Component(double& l, double& w, double& h, TDirection axis) noexcept {
    return axis == diBackFront ? l : axis == diLeftRight ? w : h;
}

// Length centre as the standing-roll reach test measures it: from the corner, diagonal ignored.
double LengthCentre(const T3DBaseSpace& s) noexcept { return s.crd.lcoord + s.length / 2; }

}  // namespace

bool tOverlapCheck::PackageOverlaps(const tPackageInfo& package, const T3DCoord& crd) {
    t3DShape& s = load->ScratchShape;
    PlaceShape(package, crd, package.rollAxis, BottomOnlyKind(package.BottomOnly()), s);
    return AnyShapeOverlaps(s, load->FootprintPieces);
}

bool tOverlapCheck::ConfigOverlapsTopShapes(const tConfigInfo& config, const T3DCoord& crd) {
    t3DShape& s = load->ScratchShape;
    PlaceShape(config, crd, config.rollAxis, BottomOnlyKind(config.BottomOnly()), s);
    return AnyShapeOverlaps(s, load->TopShapes);
}

bool tOverlapCheck::FindClearingShift(const tPackageInfo& package, const T3DCoord& crd, double& lshift,
                                      double& wshift, double& hshift, bool& found) {
    tBuildLoad& b = *load;
    found = false;
    if (b.FootprintPieces.Count() == 0) {
        lshift = wshift = hshift = 0;
        return false;
    }
    lshift = wshift = hshift = kNoMove;
    t3DShape& s = b.ScratchShape;
    PlaceShape(package, crd, package.rollAxis, BottomOnlyKind(package.BottomOnly()), s);
    const bool rolls = b.bdat != nullptr && (b.bdat->onlyRolls || b.bdat->rollsMixed);
    double best = kNoMove;
    bool ran = false;
    bool lastOk = false;
    constexpr TDirection order[] = {diBottomTop, diLeftRight, diBackFront};
    for (const TDirection a : order) {
        if (a != diBottomTop && ((package.BottomOnly() && !b.IsFloorLevel(s.crd.hcoord)) || b.layered)) continue;
        if (package.IsRoll() && package.rollAxis != static_cast<uint8_t>(a)) continue;
        double l = 0, w = 0, h = 0;
        lastOk = rolls ? FindRollPosition(a, package, l, w, h) : PushOut(l, w, h);
        ran = true;
        if (lastOk) {
            const double total = std::fabs(l) + std::fabs(w) + std::fabs(h);
            if (TolGreater(best, total) || (TolEqual(total, best) && TolGreater(hshift, h))) {
                found = true;
                lshift = l;
                wshift = w;
                hshift = h;
                best = std::fabs(l) + std::fabs(w) + std::fabs(h);
                if (TolEqual(best, 0)) break;
            }
        }
        // Boxes are pushed alike from every axis: the first search is the answer.
        if (!rolls) break;
    }
    if (!ran || !lastOk) return true;
    return !(TolEqual(lshift, 0) && TolEqual(wshift, 0) && TolEqual(hshift, 0));
}

bool tOverlapCheck::PushOut(double& l, double& w, double& h) {
    tBuildLoad& b = *load;
    t3DShape& s = b.ScratchShape;
    const tSpaceData& ls = b.LoadSpace;
    const TContainerInfo& c = *b.container;
    const T3DCoord start = s.crd;
    l = w = h = 0;
    const double maxStep = std::max(c.settings.maxsupportheightdiffattop, c.pallet.maxlayerheightdiffattop);
    const bool noUpward = (s.kind & kBottomOnlyBit) != 0 || c.settings.overallmaxstack == 1;
    bool moved = true;
    while (moved) {
        moved = false;
        for (const auto& piece : b.FootprintPieces) {
            const tOverlapInfo& P = *piece;
            if (!(RangesOverlap(s.back(), s.front(), P.back(), P.front()) &&
                  RangesOverlap(s.left(), s.right(), P.left(), P.right()) &&
                  RangesOverlap(s.bottom(), s.top(), P.bottom(), P.top())))
                continue;
            const double E = TolLessEqual(P.front() + s.length, ls.front()) ? P.front() - s.back() : kNoMove;
            const double I = TolLessEqual(P.right() + s.width, ls.right()) ? P.right() - s.left() : kNoMove;
            double K = kNoMove;
            if (!noUpward && TolLessEqual(P.top() + s.height, ls.top())) {
                K = P.top() - s.bottom();
                if (b.layered) {
                    if (TolGreater(K, maxStep)) K = kNoMove;
                } else if (P.zoneIndex != b.ZoneIndex && !(K < maxStep - 1e-5)) {
                    // Onto another zone's goods only within the step the supports may differ by.
                    K = kNoMove;
                }
            }
            if (TolLessEqual(E, P.length) && TolLessEqual(E, I) && TolLessEqual(E, K)) {
                Shift(s, diBackFront, E);
                l += E;
            } else if (TolLessEqual(I, P.width) && TolLessEqual(I, K)) {
                Shift(s, diLeftRight, I);
                w += I;
            } else if (K < kNoMove) {
                Shift(s, diBottomTop, K);
                h += K;
            } else {
                l = w = h = kNoMove;
                s.crd = start;
                return false;
            }
            moved = true;
        }
    }
    s.crd = start;
    return true;
}

double tOverlapCheck::FreeMove(TDirection r, TDirection m, const tOverlapInfo*& blocking) {
    const tBuildLoad& b = *load;
    const t3DShape& s = b.ScratchShape;
    if (m == diBottomTop && b.LoadSpace.stackLimit < 10) return kNoMove;
    blocking = nullptr;
    double d = 0;
    for (const tOverlapInfo* P : b.TopShapes) {
        if (P == nullptr || !OverlapsAcross(s, m, *P) || !OverlapOnThirdAxis(s, r, m, *P)) continue;
        const double c = ShiftToClear(s, r, m, *P);
        if (blocking == nullptr || TolGreater(c, d)) {
            d = c;
            blocking = P;
        }
    }
    if (d >= kMoveLimit || RoundAbout(s, r)) return d;
    const tSpaceData& ls = b.LoadSpace;
    const bool inside = d < -1e-5 ? TolGreaterEqual(s.MinExtent(m) + d, ls.MinExtent(m))
                                  : TolLessEqual(s.MaxExtent(m) + d, ls.MaxExtent(m));
    return inside ? d : kNoMove;
}

bool tOverlapCheck::OpenInFront(TDirection axis, const tOverlapInfo& P) const noexcept {
    if (axis != diBottomTop) return true;
    const tBuildLoad& b = *load;
    double lo = 0;
    double hi = b.container->width;
    const double centre = LengthCentre(P);
    for (const tOverlapInfo* Q : b.TopShapes) {
        if (Q == nullptr || !TolGreater(Q->top(), P.bottom()) || !TolGreater(P.top(), Q->bottom())) continue;
        if (!TolGreater(LengthCentre(*Q), centre)) continue;
        if (TolGreater(Q->left(), P.right()))
            hi = std::min(hi, Q->left());
        else if (TolGreater(Q->left(), P.left()))
            hi = Q->left();
        else if (TolGreater(P.left(), Q->right()))
            lo = std::max(lo, Q->right());
        else if (TolGreater(P.right(), Q->right()))
            lo = Q->right();
        if (lo > hi || TolEqual(hi, lo)) return false;
    }
    return true;
}

bool tOverlapCheck::FitsContainerProfile() const noexcept {
    const TContainerInfo& c = *load->container;
    return trv::FitsContainerProfile(c, load->ScratchShape, c.ceilingVaries);
}

double tOverlapCheck::CornerDistance(const T3DCoord& start, TDirection a, bool coin) const noexcept {
    const tBuildLoad& b = *load;
    const tCornerDistanceRule rule{b.BuildSwitchG != 0, coin, b.RandomScale, 1.0};
    return trv::CornerDistance(rule, start, b.ScratchShape, a, *b.container, b.LoadSpace);
}

bool tOverlapCheck::AcceptCandidate(double& c, double bestDist) {
    return trv::AcceptCandidate(c, bestDist, load->ScratchShape.width, load->BuildSwitchG != 0, load->RandomWalk);
}

bool tOverlapCheck::RollRestsAtShape(const tPackageInfo& package) const noexcept {
    const tBuildLoad& b = *load;
    const t3DShape& s = b.ScratchShape;
    if (package.config == nullptr || (package.rollAxis != diBackFront && package.rollAxis != diLeftRight) ||
        b.IsFloorLevel(s.crd.hcoord))
        return true;
    const TContainerInfo& c = *b.container;
    return LyingRollRests(b.blocks, *package.config, s.crd, package.nl, package.nw, c,
                          c.MaxHeightDiffAt(false, s.crd.hcoord), b.bdat, package.sequence);
}

bool tOverlapCheck::FindRollPosition(TDirection a, const tPackageInfo& package, double& l, double& w, double& h) {
    const bool bottomOnly = package.BottomOnly();
    tBuildLoad& b = *load;
    t3DShape& s = b.ScratchShape;
    const tSpaceData& ls = b.LoadSpace;
    const TContainerInfo& c = *b.container;
    const T3DCoord start = s.crd;
    const bool coin = b.NextRandom() < 0.75;
    TDirection A1, A2, A3;
    AxisOrder(a, A1, A2, A3);
    const double ext = std::max(s.Extent(A1), s.Extent(A2));
    const bool round = RoundAbout(s, a);
    double bestDist = kNoMove;
    double best1 = kNoMove, best2 = kNoMove;
    const tOverlapInfo* blocking = nullptr;
    const auto bothRound = [&]() { return blocking != nullptr && round && RoundAbout(*blocking, a); };

    // Two-step moves: clear along one axis, then take what the other allows backwards.
    double s1 = FreeMove(a, A1, blocking);
    if (TolGreater(s1, 1.5 * ext) || (A1 == diBottomTop && ((s1 > 0 && bottomOnly) || bothRound()))) s1 = kNoMove;
    double t1 = 0;
    if (s1 < kMoveLimit) {
        Shift(s, A1, s1);
        t1 = std::min(FreeMove(a, A2, blocking), 0.0);
        s.crd = start;
    }
    double s2 = FreeMove(a, A2, blocking);
    if (TolGreater(s2, 1.5 * ext)) s2 = kNoMove;
    double t2 = 0;
    if (s2 < kMoveLimit) {
        Shift(s, A2, s2);
        t2 = std::min(FreeMove(a, A1, blocking), 0.0);
        if (A1 == diBottomTop && bothRound()) t2 = kNoMove;
        s.crd = start;
    }
    const bool first = TolLessEqual(s1 + t1, s2 + t2);
    const double k1 = first ? s1 : t2;
    const double k2 = first ? t1 : s2;
    bool ok = k1 + k2 < kMoveLimit;

    const auto finish = [&](double m1, double m2) {
        s.crd = start;
        l = w = h = 0;
        Component(l, w, h, A1) = m1;
        Component(l, w, h, A2) = m2;
        return ok;
    };
    if (!round || (a == diBottomTop && SquareRollConstruction(b.IterNo))) return finish(k1, k2);

    const auto moves = [&](double& m1, double& m2) {
        m1 = CoordComponent(s.crd, A1) - CoordComponent(start, A1);
        m2 = CoordComponent(s.crd, A2) - CoordComponent(start, A2);
    };
    // A position of the roll that may be taken at all.
    const auto placeOk = [&]() {
        return SpaceWithinData(s, ls) && !AnyShapeOverlaps(s, b.TopShapes) &&
               (!bottomOnly || b.IsFloorLevel(s.crd.hcoord)) && FitsContainerProfile() && RollRestsAtShape(package);
    };

    if (ok) {
        Shift(s, A1, k1);
        Shift(s, A2, k2);
        if (FitsContainerProfile() && RollRestsAtShape(package)) {
            bestDist = CornerDistance(start, a, coin);
            best1 = k1;
            best2 = k2;
        }
        s.crd = start;
    }

    // The place as offered, where it is free and the roll rests there: the two-step moves do not
    // climb onto a round roll, so a roll lying straight on the crest of one below was never taken.
    if (!ok && placeOk()) {
        ok = true;
        bestDist = CornerDistance(start, a, coin);
        best1 = best2 = 0;
    }

    // Nests between two rolls about a that touch both; beside goods that are not such rolls the
    // roll is sent on (200 along A1).
    double c1, c2, r;
    RoundShapeCircle(s, A1, A2, c1, c2, r);
    const auto& shapes = b.TopShapes;
    // A standing roll's reach test walks all shapes: ask it once per shape, not once per pair.
    partners_.assign(shapes.size(), -1);
    const auto nestPartner = [&](std::size_t i) {
        if (partners_[i] < 0) {
            const tOverlapInfo& P = *shapes[i];
            partners_[i] = RoundAbout(P, a) && OpenInFront(a, P) && CentreWithin(s, A3, P) ? 1 : 0;
        }
        return partners_[i] == 1;
    };

    // A lying roll straight on the crest of a roll below leaves the roll beside it its own crest,
    // where a nest between the two takes both: while the best place is such a crest, a nest with no
    // level of this roll above it (the nested pitch, sqrt(3) radii, up to the space's top) does not
    // compete. Lower down a nest lowers the level above, which may hold more.
    const bool lying = a == diBackFront || a == diLeftRight;
    const double pitch = std::sqrt(3.0) * r;
    const auto levelAbove = [&](double top) { return TolLessEqual(top + pitch, ls.MaxExtent(A1)); };
    bool crestBest = false;
    if (lying) {
        const auto onCrest = [&](double m1, double m2, const tOverlapInfo& P) {
            double p1, p2, rP;
            RoundShapeCircle(P, A1, A2, p1, p2, rP);
            return TolEqual(c2 + m2, p2) && TolEqual(c1 + m1 - p1, r + rP);
        };
        for (std::size_t i = 0; i < shapes.size() && ok && bestDist < kMoveLimit; ++i) {
            if (shapes[i] != nullptr && nestPartner(i) && onCrest(best1, best2, *shapes[i])) {
                crestBest = true;
                break;
            }
        }
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const tOverlapInfo* P = shapes[i];
            if (P == nullptr || !nestPartner(i)) continue;
            double p1, p2, rP;
            RoundShapeCircle(*P, A1, A2, p1, p2, rP);
            s.crd = start;
            Shift(s, A1, p1 + rP + r - c1);
            Shift(s, A2, p2 - c2);
            // Sought only where a nest beside it would have no level above it.
            if (!levelAbove(s.top() - 2 * r + pitch) && placeOk()) {
                double dist = CornerDistance(start, a, coin);
                if (!ok || AcceptCandidate(dist, bestDist)) {
                    ok = true;
                    bestDist = dist;
                    moves(best1, best2);
                    crestBest = true;
                }
            }
            s.crd = start;
        }
    }
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const tOverlapInfo* P = shapes[i];
        if (P == nullptr) continue;
        if (!RoundAbout(*P, a)) {
            if (OverlapsAcross(s, A2, *P)) {
                double u = FreeMove(a, A2, blocking);
                if (u > 1e-5) u = 0;
                best1 = 200.0;
                best2 = u;
                bestDist = u;
            }
            continue;
        }
        if (!nestPartner(i)) continue;
        double p1, p2, rP;
        RoundShapeCircle(*P, A1, A2, p1, p2, rP);
        for (std::size_t k = i + 1; k < shapes.size(); ++k) {
            const tOverlapInfo* R = shapes[k];
            if (R == nullptr || !nestPartner(k)) continue;
            double q1, q2, rR;
            RoundShapeCircle(*R, A1, A2, q1, q2, rR);
            const double d1 = q1 - p1;
            const double d2 = q2 - p2;
            const double D2 = d1 * d1 + d2 * d2;
            const double D = std::sqrt(D2);
            const double alpha = r + rP;
            const double beta = r + rR;
            const double area = ((alpha + beta) * (alpha + beta) - D2) * (D2 - (beta - alpha) * (beta - alpha));
            if (TolLessEqual(alpha + beta, D) || TolEqual(D2, 0) || TolLessEqual(area, 0)) continue;
            // The two points at alpha from P's centre and beta from R's.
            const double along = (alpha * alpha - beta * beta + D2) / (2 * D);
            const double across = std::sqrt(area) / (2 * D);
            const double m1 = p1 + along * d1 / D;
            const double m2 = p2 + along * d2 / D;
            for (const double sign : {1.0, -1.0}) {
                const double n1 = m1 - sign * across * d2 / D;
                const double n2 = m2 + sign * across * d1 / D;
                if (A1 == diBottomTop && !(TolGreater(n2, std::min(p2, q2) + 0.2 * r) &&
                                           TolGreater(std::max(p2, q2) - 0.2 * r, n2) && InGrooveOf(n1, p1, q1)))
                    continue;
                s.crd = start;
                Shift(s, A1, n1 - c1);
                Shift(s, A2, n2 - c2);
                // A standing roll nested a little off a wall goes against it, where it may stand.
                tRollCircle wallNest{n1, n2, r};
                if (a == diBottomTop && NestAgainstWall(wallNest, {p1, p2, rP}, {q1, q2, rR}, ls.MinExtent(A1),
                                                        ls.MaxExtent(A1), ls.MinExtent(A2), ls.MaxExtent(A2))) {
                    const T3DCoord nest = s.crd;
                    Shift(s, A1, wallNest.c1 - n1);
                    Shift(s, A2, wallNest.c2 - n2);
                    if (!placeOk()) s.crd = nest;
                }
                if (placeOk() && !(crestBest && !levelAbove(s.top()))) {
                    double dist = CornerDistance(start, a, coin);
                    if (AcceptCandidate(dist, bestDist)) {
                        ok = true;
                        bestDist = dist;
                        moves(best1, best2);
                        crestBest = false;
                    }
                }
                s.crd = start;
            }
        }
    }

    // Slides to the load-space walls, each from the start position.
    const bool rule0 = c.settings.rollloadingrule == 0;
    const bool atBottom = TolEqual(start.hcoord, ls.bottom());
    const auto consider = [&]() {
        if (!placeOk()) return;
        double dist = CornerDistance(start, a, coin);
        if (ok && !AcceptCandidate(dist, bestDist)) return;
        ok = true;
        bestDist = dist;
        moves(best1, best2);
    };
    const auto slide = [&](TDirection wallAxis, bool toHigh, TDirection freeAxis) {
        s.crd = start;
        double moved = 0;
        if (toHigh)
            MoveMaxTo(s, wallAxis, moved, ls.MaxExtent(wallAxis));
        else
            MoveMinTo(s, wallAxis, moved, ls.MinExtent(wallAxis));
        const double v = FreeMove(a, freeAxis, blocking);
        if (v < kMoveLimit) Shift(s, freeAxis, v);
    };
    // Not beside a roll lying further on when moved up against it: measured along the wall's axis
    // A2 (across for a roll along the length; along the length for a roll across, whose width
    // centre is every such roll's and would refuse every place at the back wall).
    const auto leftOfBlocking = [&]() {
        return A1 == diBottomTop && blocking != nullptr &&
               TolGreaterEqual(s.Center(A2), 0.75 * blocking->Center(A2));
    };
    if (rule0 || a == diBottomTop || atBottom) {
        slide(A1, false, A2);
        consider();
    }
    if (rule0 || (a == diBottomTop && atBottom)) {
        slide(A2, false, A1);
        if (!leftOfBlocking()) consider();
    }
    // A lying roll above the bottom also goes to the far wall along A2 (the right wall for a roll
    // along the length, the front for one across), where the wall and the roll below hold it.
    if (b.bdat != nullptr && b.bdat->numBatches == 1 &&
        (a == diBottomTop || (lying && rule0 && TolGreater(start.hcoord, ls.bottom())))) {
        slide(A2, true, A1);
        if (!leftOfBlocking()) consider();
        if (a == diBottomTop) {
            slide(A1, true, A2);
            consider();
        }
        if (lying && rule0) {
            slide(A2, true, A1);
            const double msf = c.settings.minsupportrequired;
            if (!(blocking != nullptr &&
                  TolGreater(blocking->Center(A2), s.MinExtent(A2) + (1 - msf) * s.Extent(A2))))
                consider();
        }
    }
    return finish(best1, best2);
}

}  // namespace trv::mpe
