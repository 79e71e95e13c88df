/*
 * Tests whether a package at an offered corner overlaps placed goods or lost spaces, and works out
 * the shift that would free it. FindShift places the package's shape in the load's shared probe
 * and hands it to BoxShift, which pushes a box past pieces until nothing overlaps, or to
 * RoundShift, which compares clearing moves, hollows between rolls and places at the walls. Both
 * measure from the offered corner and put the probe back there, because FindShift may try the same
 * probe in several directions. Candidates for rolls pass through the support, profile and overlap
 * tests and are ranked by corner distance.
 */
#include "cle/overlap_check.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cle/build_load.hpp"
#include "engine/overlap_shared.hpp"
#include "engine/unit_rest.hpp"
#include "foundation/features.hpp"
#include "foundation/shape_overlap.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

namespace {

uint8_t BottomOnlyKind(bool bottomOnly) noexcept { return bottomOnly ? kBottomOnlyBit : 0; }

// Only large positive values count as impossible. A negative shift, which the roll search uses to
// move a shape back towards the origin, passes as an ordinary one.
bool Impossible(double d) noexcept { return d >= kShiftLimit; }

// The shift along axis set to d.
void SetComponent(tShift& s, TDirection axis, double d) noexcept {
    switch (axis) {
        case diBackFront: s.dl = d; break;
        case diLeftRight: s.dw = d; break;
        case diBottomTop: s.dh = d; break;
    }
}

tShift AllImpossible() noexcept { return tShift{kImpossibleShift, kImpossibleShift, kImpossibleShift}; }

bool RoundAbout(const t3DShape& s, TDirection axis) noexcept { return s.roundAxis == static_cast<uint8_t>(axis); }

}  // namespace

// Adds magnitudes, so moves in opposite senses do not cancel: dl = 30 with dw = -10 gives 40, not
// 20. One impossible component is enough to lift the total over the limit that RoundShift tests.
double tShift::Total() const noexcept { return std::fabs(dl) + std::fabs(dw) + std::fabs(dh); }

bool tShift::Possible() const noexcept { return dl < kShiftLimit && dw < kShiftLimit && dh < kShiftLimit; }

// Compares within tolerance, so rounding left over from adding and subtracting coordinates still
// counts as no move.
bool tShift::IsZero() const noexcept { return TolEqual(dl, 0) && TolEqual(dw, 0) && TolEqual(dh, 0); }

bool tOverlapCheck::FootprintOverlap(const tPackageInfo& package, const T3DCoord& crd) {
    return !load->FreeOfFootprints(package, crd);
}

// Overwrites the load's shared probeShape, the same one FindShift works on, so a shape held there
// does not survive this call.
bool tOverlapCheck::RoundShapeOverlap(const tConfigInfo& config, const T3DCoord& crd) {
    PlaceShape(config, crd, config.rollAxis, BottomOnlyKind(config.BottomOnly()), load->probeShape);
    return AnyShapeOverlaps(load->probeShape, load->supportPieces);
}

bool tOverlapCheck::OverlapsLostSpace(const T3DBaseObject& object, const T3DCoord& crd) {
    const auto& lost = load->container->lostSpaces;
    if (lost.empty()) return false;
    // Uses probeSpace2 where LostSpaceShift uses probeSpace, so this test does not disturb a
    // position being worked out there.
    t3DSpace& p = load->probeSpace2;
    p.Startup(object.length, object.width, object.height, crd);
    for (const auto& l : lost)
        if (p.Overlaps3DSpace(l)) return true;
    return false;
}

// Goes once through the lost spaces and pushes a probe out of those it overlaps. The probe keeps
// its new place, so later spaces are tested against where earlier pushes left it, and the shift is
// the sum of all pushes. The result is true when an overlap was met, even if the shift stays zero.
bool tOverlapCheck::LostSpaceShift(const tPackageInfo& package, const T3DCoord& crd, tShift& shift) {
    shift = tShift{};
    const TContainerInfo& c = *load->container;
    if (c.lostSpaces.empty()) return false;
    const tSpaceData& ls = load->space;
    t3DSpace& p = load->probeSpace;
    p.Startup(package.length, package.width, package.height, crd);
    bool result = false;
    for (const auto& l : c.lostSpaces) {
        if (!p.Overlaps3DSpace(l)) continue;
        // These containers report the overlap and leave the package where it is.
        if (load->options->isVantric) return true;
        // Each move is the distance that brings the probe's near face level with the far face of
        // the lost space: with the space's front at 120 and the probe's back at 90, moveL is 30.
        const double moveL = l.front() - p.back();
        const double moveW = l.right() - p.left();
        // Where nothing may stand on the lost space the upward move becomes impossible. That also
        // makes heightBlocked true below, so the choice falls to the two horizontal moves.
        const double moveH = l.noStacking ? kImpossibleShift : l.top() - p.bottom();
        const bool heightBlocked = TolGreater(p.top() + moveH, c.CeilingHeightAt(crd.lcoord, crd.wcoord)) ||
                                   TolGreater(p.top() + moveH, ls.top());
        const bool lengthBlocked = TolGreater(p.front() + moveL, c.length) || TolGreater(p.front() + moveL, ls.front());
        const bool widthBlocked = TolGreater(p.right() + moveW, c.AvailableWidth(crd.lcoord, crd.hcoord)) ||
                                  TolGreater(p.right() + moveW, ls.right());
        // Draws a random number only on a real tie. RoundShift draws from the same sequence, so
        // calling this more often would change later roll placements too.
        const auto tieBreak = [this]() {
            return TolGreaterEqual(load->NextRandom(), 0.5) ? diBackFront : diLeftRight;
        };
        TDirection axis;
        if (heightBlocked) {
            if (lengthBlocked)
                axis = diLeftRight;
            else if (widthBlocked)
                axis = diBackFront;
            else if (TolEqual(moveL, moveW))
                axis = tieBreak();
            else
                axis = moveL < moveW ? diBackFront : diLeftRight;
        } else if (lengthBlocked) {
            // With length ruled out, width is used unless it is blocked too or costs more than
            // going up: moveW = 50 against moveH = 40 goes up.
            axis = widthBlocked || TolGreater(moveW, moveH) ? diBottomTop : diLeftRight;
        } else if (widthBlocked) {
            // The mirror case: width is ruled out, so length competes with height, and a tie goes
            // to length.
            axis = TolGreater(moveL, moveH) ? diBottomTop : diBackFront;
        } else if (TolLessEqual(moveW, moveH) || TolLessEqual(moveL, moveH)) {
            // Nothing is blocked and at least one horizontal move is no longer than the upward
            // one, so the shorter horizontal move wins. With moveL = 30, moveW = 50 and moveH = 40
            // the probe goes 30 along the length; with moveL = 60 it would have gone up 40.
            if (TolEqual(moveL, moveW))
                axis = tieBreak();
            else
                axis = TolLessEqual(moveL, moveW) ? diBackFront : diLeftRight;
        } else {
            axis = diBottomTop;
        }
        Shift(p, axis, axis == diBackFront ? moveL : axis == diLeftRight ? moveW : moveH);
        result = true;
    }
    shift = tShift{p.crd.lcoord - crd.lcoord, p.crd.wcoord - crd.wcoord, p.crd.hcoord - crd.hcoord};
    return result;
}

// Returns false when there is nothing to clear, or when the last direction tried found a place and
// the kept shift is zero. True means the offered corner does not stand as it is; moved then tells
// whether a usable shift was found, since shift stays impossible otherwise.
bool tOverlapCheck::FindShift(const tPackageInfo& package, const T3DCoord& crd, tShift& shift, bool& moved) {
    tBuildLoad& b = *load;
    if (b.footprintPieces.IsEmpty()) {
        shift = tShift{};
        return false;
    }
    shift = AllImpossible();
    moved = false;
    t3DShape& probe = b.probeShape;
    PlaceShape(package, crd, package.rollAxis, BottomOnlyKind(package.BottomOnly()), probe);
    const bool rolls = b.boxData->onlyRolls || b.boxData->rollsMixed;
    double best = kImpossibleShift;
    bool lastFound = false;
    constexpr TDirection order[] = {diBottomTop, diLeftRight, diBackFront};
    for (const TDirection i : order) {
        // Sideways directions are dropped for a bottom-only package above floor level and in layer
        // mode. A roll is tried only in the direction of its own axis, so at most one pass of this
        // loop does work for it.
        const bool skip = (i != diBottomTop && ((package.BottomOnly() && !b.AtFloorLevel(probe.bottom())) ||
                                                b.layerMode)) ||
                          (package.IsRoll() && package.rollAxis != static_cast<uint8_t>(i));
        if (!skip) {
            tShift r;
            lastFound = rolls ? RoundShift(i, probe, package, r) : BoxShift(probe, r);
            if (lastFound) {
                const double total = r.Total();
                // The shortest total wins. On equal totals the one that lifts the package less
                // replaces the other, and a zero total ends the search because nothing can be
                // shorter.
                if (TolGreater(best, total) || (TolEqual(total, best) && TolGreater(shift.dh, r.dh))) {
                    moved = true;
                    shift = r;
                    best = total;
                    if (TolEqual(total, 0)) break;
                }
            }
            // Boxes are pushed the same way whatever the direction: the other directions could
            // only repeat this result, which would not replace it.
            if (!rolls) break;
        }
        // A pallet without rolls looks in the first direction only.
        if (b.container->isPallet && !rolls) break;
    }
    return !(lastFound && shift.IsZero());
}

// Repeats passes over the footprint pieces until one pass pushes nothing, since a push past one
// piece can land the shape on another already checked. Pushes go only towards larger coordinates
// and are refused beyond the load space, which is what brings the passes to an end. On failure the
// whole shift becomes impossible, not just the part of the last push. Each exit restores the
// shape's corner.
bool tOverlapCheck::BoxShift(t3DShape& shape, tShift& shift) {
    tBuildLoad& b = *load;
    const tSpaceData& ls = b.space;
    const TContainerInfo& c = *b.container;
    shift = tShift{};
    const T3DCoord corner = shape.crd;
    // Height is closed to a shape marked bottom-only and where the container allows a stack of
    // one; the push then has only length and width to choose from.
    const bool noUpward = (shape.kind & kBottomOnlyBit) != 0 || c.settings.overallmaxstack == 1;
    // Pushes the shape past a piece it overlaps (front, right side, top and length of the piece);
    // false when no push is possible.
    auto push = [&](double front, double right, double top, double length) {
        const double B =
            TolLessEqual(front + shape.length, ls.front()) ? front - shape.back() : kImpossibleShift;
        const double G =
            TolLessEqual(right + shape.width, ls.right()) ? right - shape.left() : kImpossibleShift;
        double K = kImpossibleShift;
        if (!noUpward && TolLessEqual(top + shape.height, ls.top())) {
            K = top - shape.bottom();
            // In layer mode a climb is also limited by the height difference the container allows
            // at the top of the piece.
            if (b.layerMode && TolGreater(K, c.MaxHeightDiffAt(false, top))) K = kImpossibleShift;
        }
        // The forward push needs B below the piece's length, so the shape must start beyond the
        // piece's back. A piece from 40 to 100 with the shape's back at 30 gives B = 70, not below
        // 60, and width or height is used instead. Ties favour length, then width, then height.
        if (B < length && TolLessEqual(B, G) && TolLessEqual(B, K)) {
            Shift(shape, diBackFront, B);
            shift.dl += B;
        } else if (!Impossible(G) && TolLessEqual(G, K)) {
            Shift(shape, diLeftRight, G);
            shift.dw += G;
        } else if (!Impossible(K)) {
            Shift(shape, diBottomTop, K);
            shift.dh += K;
        } else {
            return false;
        }
        return true;
    };
    const tPieceIndex& index = b.pieceIndex;
    // The index is used only if it is valid for the current number of footprint pieces; otherwise
    // the plain list below gives the pushes in the same manner, without skipping any piece.
    const bool indexed = index.Valid(b.footprintPieces.Count());
    bool movedInPass = true;
    // The last piece that pushed the shape: every piece after it was met by the shape where it
    // stands since, and none overlapped it there. A pass that reaches it without a push would
    // move nothing to its end either.
    int32_t lastPush = std::numeric_limits<int32_t>::max();
    while (movedInPass) {
        movedInPass = false;
        if (indexed) {
            // The pieces in list order, passing over those no cell of the shape (where it stands
            // now, floor and height band) meets: they cannot overlap it there.
            tPieceScan scan(index, shape.back(), shape.front(), shape.left(), shape.right(), shape.bottom(),
                            shape.top());
            const int32_t settledAfter = lastPush;
            for (int32_t k = scan.Next(); k >= 0; k = scan.Next()) {
                // Say the last push of the previous pass came from piece 2. If this pass gets to
                // piece 3 without a push, the remaining pieces were already met from this same
                // position, so the pass can stop. One push in this pass makes that knowledge
                // stale, hence the test of movedInPass.
                if (!movedInPass && k > settledAfter) break;
                const tPieceIndex::tBounds& f = index.Bounds(k);
                // The scan only narrows by cells, so a piece it offers may still lie clear of the
                // shape; the exact ranges decide.
                if (!(RangesOverlap(shape.back(), shape.front(), f.back, f.front) &&
                      RangesOverlap(shape.left(), shape.right(), f.left, f.right) &&
                      RangesOverlap(shape.bottom(), shape.top(), f.bottom, f.top)))
                    continue;
                if (!push(f.front, f.right, f.top, f.length)) {
                    shift = AllImpossible();
                    shape.crd = corner;
                    return false;
                }
                // The scan was set up for the old position. Without this it would go on skipping
                // pieces that only the new position can meet.
                scan.Moved(k, shape.back(), shape.front(), shape.left(), shape.right(), shape.bottom(), shape.top());
                movedInPass = true;
                lastPush = k;
            }
            continue;
        }
        for (const auto& f : b.footprintPieces) {
            if (!shape.Overlaps3DSpace(*f)) continue;
            if (!push(f->front(), f->right(), f->top(), f->length)) {
                shift = AllImpossible();
                shape.crd = corner;
                return false;
            }
            movedInPass = true;
        }
    }
    shape.crd = corner;
    return true;
}

// Gives the shift along moveAxis that clears the support pieces in the way, by taking the largest
// of the single shifts, and reports in blocker the piece that demanded it. Zero with a null
// blocker means the way is free. The result may be negative, as the first blocking piece sets it
// whatever its sign.
double tOverlapCheck::Clearance(TDirection direction, TDirection moveAxis, const tOverlapInfo*& blocker,
                                const t3DShape& shape) {
    tBuildLoad& b = *load;
    blocker = nullptr;
    if (moveAxis == diBottomTop && b.space.stackLimit <= 9) return kImpossibleShift;
    const bool zuberai = b.options->isZuberai && moveAxis == diLeftRight;
    double result = 0;
    for (const tOverlapInfo* r : b.supportPieces) {
        if (!OverlapsAcross(shape, moveAxis, *r) || !OverlapOnThirdAxis(shape, direction, moveAxis, *r)) continue;
        double s = ShiftToClear(shape, direction, moveAxis, *r);
        // In these containers, a piece centred further to the front that still reaches past the
        // shape's left side after the shift has to be cleared by its full width, not just up to
        // the point of contact.
        if (zuberai && r->right() > shape.left() + s && shape.Center(diBackFront) < r->Center(diBackFront))
            s = r->right() - shape.left();
        if (blocker == nullptr || TolGreater(s, result)) {
            result = s;
            blocker = r;
        }
    }
    if (blocker == nullptr) return 0;
    // A shape round about this direction skips the load space test below. RoundShift checks its
    // hollows and wall places with RollPlaceOk once both axes are settled, as the second move can
    // still change the position.
    if (Impossible(result) || RoundAbout(shape, direction)) return result;
    // Only the end that the shape moves towards is tested: with its far side at 200, a shift of 50
    // and a load space ending at 240, 250 is outside and the shift becomes impossible. A negative
    // shift is tested at the near end.
    const bool inside = result >= 0
                            ? TolLessEqual(shape.MaxExtent(moveAxis) + result, b.space.MaxExtent(moveAxis))
                            : TolGreaterEqual(shape.MinExtent(moveAxis) + result, b.space.MinExtent(moveAxis));
    return inside ? result : kImpossibleShift;
}

bool tOverlapCheck::WithinContainerProfile(const T3DBaseSpace& shape) const noexcept {
    const TContainerInfo& c = *load->container;
    return trv::FitsContainerProfile(c, shape, !c.heightPoints.empty());
}

// Used for standing rolls only. Narrows the container width to a gap lo to hi, using pieces that
// share R's height band and are centred nearer the front, and refuses R once the gap closes. In a
// width of 240 with R from 100 to 140, a piece from 150 to 200 sets hi to 150 and one from 0 to 90
// sets lo to 90, leaving 60.
bool tOverlapCheck::AllowedNeighbour(TDirection direction, const tOverlapInfo& R) const noexcept {
    if (direction != diBottomTop) return true;
    double lo = 0;
    double hi = load->container->width;
    const double centre = R.Center(diBackFront);
    for (const tOverlapInfo* q : load->supportPieces) {
        if (!RangesOverlap(q->bottom(), q->top(), R.bottom(), R.top())) continue;
        if (!TolGreater(q->Center(diBackFront), centre)) continue;
        if (TolGreater(q->left(), R.right()) || TolGreater(q->left(), R.left()))
            hi = std::min(hi, q->left());
        else if (TolGreater(R.left(), q->right()) || TolGreater(R.right(), q->right()))
            lo = std::max(lo, q->right());
        if (lo > hi || TolLessEqual(hi - lo, 0)) return false;
    }
    return true;
}

double tOverlapCheck::Distance(const T3DCoord& origin, const T3DBaseSpace& shape, TDirection direction,
                               bool below75) const noexcept {
    const tBuildLoad& b = *load;
    // These containers weigh a standing roll's length offset more.
    const tCornerDistanceRule rule{b.drawSwitchC, below75, b.drawnWeight, b.options->isZuberai ? 1.5 : 1.0};
    return CornerDistance(rule, origin, shape, direction, *b.container, b.space);
}

// The candidate's value goes in by reference, so callers store it as the new best only after this
// call.
bool tOverlapCheck::IsBetter(double& p, double best, const T3DBaseSpace& shape) {
    return AcceptCandidate(p, best, shape.width, load->drawSwitchC, load->randomWalk);
}

bool tOverlapCheck::StandingRollOrderOk(const t3DShape& shape, double limit) const noexcept {
    if (!RoundAbout(shape, diBottomTop)) return true;
    const double key = std::trunc(limit);
    const double centre = shape.Center(diBackFront);
    for (const tOverlapInfo* s : load->supportPieces) {
        if (!RoundAbout(*s, diBottomTop) || !(s->sequence < key) || !(s->Center(diBackFront) > centre)) continue;
        if (shape.right() > s->left() && shape.left() > s->right()) return false;
    }
    return true;
}

void tOverlapCheck::Shift(T3DBaseSpace& shape, TDirection axis, double d) noexcept {
    switch (axis) {
        case diBackFront: shape.crd.lcoord += d; break;
        case diLeftRight: shape.crd.wcoord += d; break;
        case diBottomTop: shape.crd.hcoord += d; break;
    }
}

// Judges the shape where it stands now, so callers must move it to the candidate position first.
// It leaves the shape alone, and callers undo the move themselves.
bool tOverlapCheck::RollPlaceOk(const t3DShape& shape, const tPackageInfo& package) const noexcept {
    const tBuildLoad& b = *load;
    return b.space.FullyContains(shape) && !AnyShapeOverlaps(shape, b.supportPieces) &&
           (!package.BottomOnly() || b.AtFloorLevel(shape.bottom())) && WithinContainerProfile(shape) &&
           RollRestsAt(shape, package);
}

// Support is examined only for a lying roll above floor level. Standing rolls, packages without a
// configuration and shapes at or below the floor pass at once.
bool tOverlapCheck::RollRestsAt(const t3DShape& shape, const tPackageInfo& package) const noexcept {
    const tBuildLoad& b = *load;
    if (package.config == nullptr || (package.rollAxis != diBackFront && package.rollAxis != diLeftRight) ||
        b.AtOrBelowFloorLevel(shape.bottom()))
        return true;
    const TContainerInfo& c = *b.container;
    return LyingRollRests(b.blocks, *package.config, shape.crd, package.nl, package.nw, c,
                          c.MaxHeightDiffAt(false, shape.bottom()), b.boxData, package.sequence);
}

// Collects candidate places for a roll and keeps the best by corner distance: first a two-step
// clearing move, then the hollows between pairs of rolls, then the walls. The order matters,
// because later candidates must beat the bestDist left by earlier ones. Shapes not round about
// direction get the two-step move alone. The shape is back at its corner on return.
bool tOverlapCheck::RoundShift(TDirection direction, t3DShape& shape, const tPackageInfo& package, tShift& shift) {
    const bool bottomOnly = package.BottomOnly();
    const int32_t orderKey = package.sequence;
    tBuildLoad& b = *load;
    const TContainerInfo& c = *b.container;
    const tSpaceData& ls = b.space;
    const bool zuberai = b.options->isZuberai;
    shift = tShift{};
    const T3DCoord corner = shape.crd;
    // Drawn once per call and handed to each Distance below, so all candidates of one search are
    // weighed by the same rule.
    const bool below75 = b.NextRandom() < 0.75;
    TDirection p, q, third;
    AxisOrder(direction, p, q, third);
    if (b.boxData->rollsMixed) {
        p = diBackFront;
        q = diLeftRight;
    }
    // Limits how far a clearing move may go forward: extents of 100 and 80 give 150, so a shift of
    // 160 is treated as impossible. Negative shifts are not limited by it.
    const double cap = 1.5 * std::max(shape.Extent(p), shape.Extent(q));
    const bool round = RoundAbout(shape, direction);
    const auto bothRound = [&](const tOverlapInfo* blocker) {
        return blocker != nullptr && round && RoundAbout(*blocker, direction);
    };
    const tOverlapInfo* blocker = nullptr;

    // A: clear along p first, then take what q allows backwards.
    double l = Clearance(direction, p, blocker, shape);
    if (TolGreater(l, cap)) l = kImpossibleShift;
    // Climbing is refused for a bottom-only package, and also when the blocker is a roll about the
    // same axis: resting on a roll is left to the offered place, the hollows and the walls.
    if (p == diBottomTop && ((l > 0 && bottomOnly) || bothRound(blocker))) l = kImpossibleShift;
    double t = 0;
    if (!Impossible(l)) {
        Shift(shape, p, l);
        // The shape must already stand at its shifted place here, since the clearance along q
        // depends on it. Only a move back is taken; a positive clearance counts as zero.
        t = std::min(0.0, Clearance(direction, q, blocker, shape));
        shape.crd = corner;
    }
    // B: clear along q first.
    double u = Clearance(direction, q, blocker, shape);
    if (TolGreater(u, cap)) u = kImpossibleShift;
    double w = 0;
    if (!Impossible(u)) {
        Shift(shape, q, u);
        w = std::min(0.0, Clearance(direction, p, blocker, shape));
        if (p == diBottomTop && bothRound(blocker)) w = kImpossibleShift;
        shape.crd = corner;
    }
    // The shorter of the two routes wins and a tie goes to the first. If the first step of both
    // failed, the chosen total exceeds the limit and found is false.
    const bool takeA = TolLessEqual(std::fabs(l) + std::fabs(t), std::fabs(w) + std::fabs(u));
    tShift cand;
    SetComponent(cand, p, takeA ? l : w);
    SetComponent(cand, q, takeA ? t : u);
    bool found = cand.Total() < kShiftLimit;
    if (!round || (direction == diBottomTop && SquareRollConstruction(b.searchCount1))) {
        shift = cand;
        return found;
    }

    tShift best = AllImpossible();
    double bestDist = kImpossibleShift;
    const T3DCoord& origin = ls.crd;
    // Offsets are applied from the saved corner, not from where the shape stands, so candidates do
    // not pile up on one another.
    const auto moveBy = [&](const tShift& s) {
        shape.crd = T3DCoord{corner.lcoord + s.dl, corner.wcoord + s.dw, corner.hcoord + s.dh};
    };
    const auto offset = [&]() {
        return tShift{shape.crd.lcoord - corner.lcoord, shape.crd.wcoord - corner.wcoord,
                      shape.crd.hcoord - corner.hcoord};
    };
    if (found) {
        moveBy(cand);
        if (WithinContainerProfile(shape) && RollRestsAt(shape, package)) {
            best = cand;
            bestDist = Distance(origin, shape, direction, below75);
        }
        shape.crd = corner;
    }
    // The place as offered, where it is free and the roll rests there: the two-step moves do not
    // climb onto a round roll, so a roll lying straight on the crest of one below was never taken.
    if (!found && RollPlaceOk(shape, package)) {
        found = true;
        best = tShift{};
        bestDist = Distance(origin, shape, direction, below75);
    }

    // Nests: the hollow between two rolls, touching both.
    double c1, c2, r;
    RoundShapeCircle(shape, q, p, c1, c2, r);
    const auto& pieces = b.supportPieces;
    // A standing roll's partner test walks all pieces: ask it once per piece, not once per pair.
    partners_.assign(pieces.size(), -1);
    const auto partner = [&](std::size_t i) {
        if (partners_[i] < 0) partners_[i] = AllowedNeighbour(direction, *pieces[i]) ? 1 : 0;
        return partners_[i] == 1;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const tOverlapInfo& R = *pieces[i];
        if (!RoundAbout(R, direction) || !CentreWithin(shape, direction, R) || !partner(i))
            continue;
        double r1q, r1p, r1;
        RoundShapeCircle(R, q, p, r1q, r1p, r1);
        for (std::size_t k = i + 1; k < pieces.size(); ++k) {
            const tOverlapInfo& O = *pieces[k];
            if (!RoundAbout(O, direction) || !CentreWithin(shape, direction, O) || !partner(k))
                continue;
            double r2q, r2p, r2;
            RoundShapeCircle(O, q, p, r2q, r2p, r2);
            const double dq = r2q - r1q;
            const double dp = r2p - r1p;
            const double d = std::hypot(dq, dp);
            // The roll cannot touch both if the gap is as wide as its diameter or wider.
            // Coinciding centres are skipped as well, because d is a divisor below.
            if (TolLessEqual(2 * r + r1 + r2, d) || TolEqual(d, 0)) continue;
            const double ra = r + r1;
            const double rb = r + r2;
            // The new centre lies ra from one roll's centre and rb from the other's, at the
            // crossing of two circles. With all radii 50 and centres at (0, 0) and (120, 0), ra =
            // rb = 100 and a = 60, so h2 = 10000 - 3600 = 6400, h = 80 and the centres are (60,
            // 80) and (60, -80).
            const double a = (ra * ra - rb * rb + d * d) / (2 * d);
            const double h2 = ra * ra - a * a;
            // Zero or less means the circles touch at one point or do not cross, which leaves no
            // pair of places to try.
            if (!TolGreater(h2, 0)) continue;
            const double h = std::sqrt(h2);
            const double mq = r1q + a * dq / d;
            const double mp = r1p + a * dp / d;
            for (const double sign : {1.0, -1.0}) {
                const double cq = mq - sign * h * dp / d;
                const double cp = mp + sign * h * dq / d;
                shape.crd = corner;
                Shift(shape, q, cq - c1);
                Shift(shape, p, cp - c2);
                // A standing roll nested a little off a wall goes against it, where it may stand.
                tRollCircle wallNest{cq, cp, r};
                if (direction == diBottomTop &&
                    NestAgainstWall(wallNest, {r1q, r1p, r1}, {r2q, r2p, r2}, ls.MinExtent(q), ls.MaxExtent(q),
                                    ls.MinExtent(p), ls.MaxExtent(p))) {
                    const T3DCoord nest = shape.crd;
                    Shift(shape, q, wallNest.c1 - cq);
                    Shift(shape, p, wallNest.c2 - cp);
                    // If the place at the wall fails the tests, the roll returns to the hollow,
                    // which is then judged on its own.
                    if (!RollPlaceOk(shape, package)) shape.crd = nest;
                }
                // When p is the height, the centre must lie between the two rolls by at least a
                // fifth of its radius: for centres at 0 and 120 and r = 50, from 10 to 110.
                // Otherwise the roll would touch both yet lean over the outside of one.
                const bool between = p != diBottomTop || (TolGreaterEqual(cq, std::min(r1q, r2q) + 0.2 * r) &&
                                                          TolLessEqual(cq, std::max(r1q, r2q) - 0.2 * r) &&
                                                          InGrooveOf(cp, r1p, r2p));
                if (between && RollPlaceOk(shape, package) && (!zuberai || StandingRollOrderOk(shape, orderKey))) {
                    double dist = Distance(origin, shape, direction, below75);
                    if (IsBetter(dist, bestDist, shape)) {
                        best = offset();
                        bestDist = dist;
                        found = true;
                    }
                }
            }
        }
    }
    shape.crd = corner;

    // Beside goods that are not rolls about this axis, a standing roll waits its turn further on.
    // A lying roll's "further on" is 200 up, off the floor it was offered beside a carton: it keeps
    // the places found above and the walls below.
    for (const tOverlapInfo* R : pieces) {
        if (direction != diBottomTop) break;
        // The first such piece that the standing roll meets replaces the best place found so far
        // with one 200 further along p, moved back along q where the clearance is negative.
        if (RoundAbout(*R, direction) || !OverlapsAcross(shape, q, *R)) continue;
        const double s = Clearance(direction, q, blocker, shape);
        best = tShift{};
        SetComponent(best, p, 200);
        SetComponent(best, q, std::min(0.0, s));
        bestDist = s;
        break;
    }

    // Against the walls of the load space.
    const bool rule = c.settings.rollloadingrule != 0;
    const bool onBottom = TolEqual(corner.hcoord, ls.bottom());
    const double msf = c.settings.minsupportrequired;
    // Puts the shape against one wall along pushAxis, then clears it along the other axis. The
    // reject test runs after both moves because it compares the final position with the blocker.
    // Without an earlier find the place is taken outright; otherwise it must beat bestDist.
    const auto tryWall = [&](TDirection pushAxis, bool toFar, TDirection clearAxis, auto reject) {
        shape.crd = corner;
        double moved = 0;
        if (toFar)
            MoveMaxTo(shape, pushAxis, moved, ls.MaxExtent(pushAxis));
        else
            MoveMinTo(shape, pushAxis, moved, ls.MinExtent(pushAxis));
        const tOverlapInfo* by = nullptr;
        const double s = Clearance(direction, clearAxis, by, shape);
        if (Impossible(s)) return;
        Shift(shape, clearAxis, s);
        if (reject(by)) return;
        if (!RollPlaceOk(shape, package)) return;
        double dist = Distance(origin, shape, direction, below75);
        if (found && !IsBetter(dist, bestDist, shape)) return;
        best = offset();
        bestDist = dist;
        found = true;
    };
    const auto widthCentre = [&]() { return shape.Center(diLeftRight); };
    const auto sideReject = [&](const tOverlapInfo* by) {
        // When the clearing move ran across the width, the place is refused if the roll's centre
        // is at or beyond three quarters of the blocker's: for a blocker centred at 200, from 150
        // on.
        if (by != nullptr && p == diLeftRight && TolGreaterEqual(widthCentre(), 0.75 * by->Center(diLeftRight)))
            return true;
        return zuberai && !StandingRollOrderOk(shape, orderKey);
    };
    // U
    if (!(rule && direction != diBottomTop) || (p == diBottomTop && onBottom))
        tryWall(p, false, q, [&](const tOverlapInfo* by) {
            return by != nullptr && q == diLeftRight && TolGreaterEqual(widthCentre(), by->Center(diLeftRight));
        });
    // C
    if (!rule || (direction == diBottomTop && onBottom)) tryWall(q, false, p, sideReject);
    // D; a lying roll above the bottom goes to the far wall along q whichever its axis (the right
    // wall for a roll along the length, the front for one across), held there by the wall and the
    // roll below.
    if ((direction == diBottomTop ||
         (!rule && (q == diLeftRight || p == diBottomTop) && TolGreater(corner.hcoord, ls.bottom()))) &&
        (b.boxData->numBatches == 1 || !zuberai))
        tryWall(q, true, p, sideReject);
    // E
    if (p != diBottomTop)
        tryWall(p, true, q, [&](const tOverlapInfo* by) {
            return by != nullptr && q == diLeftRight && TolLessEqual(widthCentre(), 0.75 * by->Center(diLeftRight));
        });
    // F
    if (q == diLeftRight && !rule)
        tryWall(q, true, p, [&](const tOverlapInfo* by) {
            // When the roll was cleared upwards, the blocker's centre must not lie too far right
            // under it. With msf = 0.6, left = 0 and a width of 100 the limit is 40, so a blocker
            // centred at 50 is refused.
            if (by != nullptr && p == diBottomTop &&
                TolGreater(by->Center(diLeftRight), shape.left() + (1 - msf) * shape.width))
                return true;
            return zuberai && !StandingRollOrderOk(shape, orderKey);
        });
    shape.crd = corner;
    shift = best;
    return found;
}

}  // namespace trv::cle
