// The ranking of roll positions shared by both engines' overlap checks: the container profile a
// moved shape must respect, its distance from where the load starts filling, and the acceptance
// of a candidate distance against the best so far (with the load's own draws).
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv {

class TContainerInfo;
struct TRandomWalk;
class tPackageInfo;

// Within the container length, the width available at its back and bottom and the ceiling at its
// back-left corner; with farCornerCeiling also under the ceiling at its front-right corner.
bool FitsContainerProfile(const TContainerInfo& container, const T3DBaseSpace& shape, bool farCornerCeiling) noexcept;

// What the distance of a roll position is measured by.
struct tCornerDistanceRule {
    bool drawnMix = false;     // the drawn mix of side, length and height (or length) offsets
    bool coin = false;         // the search's draw was below 0.75: measure from the start's side
    double drawnWeight = 0;    // weight of the height (or length) coordinate in the drawn mix
    double lengthFactor = 1;   // scales the length offset of a standing roll from the space's corners
};

// Distance of the moved shape: from origin by the drawn mix, else from the load space's corners
// (edges) in the plane across axis.
double CornerDistance(const tCornerDistanceRule& rule, const T3DCoord& origin, const T3DBaseSpace& shape,
                      TDirection axis, const TContainerInfo& container, const T3DBaseSpace& space) noexcept;

// Is the candidate distance c better than best? With drawnMix a margin of a quarter of the shape's
// width and a draw inside it; otherwise c is scaled by a draw in [0.8, 1.2] first (the value the
// caller keeps as its new best).
bool AcceptCandidate(double& c, double best, double shapeWidth, bool drawnMix, TRandomWalk& walk) noexcept;

// Whether a lying roll with its centre at height `centre`, touching two rolls with their centres at
// h1 and h2, lies in their groove: both below its centre. A roll touching one higher than its
// centre only leans on it and rests on a single line.
inline bool InGrooveOf(double centre, double h1, double h2) noexcept {
    // As the rest of a finished load judges it: nest places are exact, written plans keep two decimals.
    constexpr double kTouch = 1e-3;
    return centre - std::max(h1, h2) > kTouch;
}

// A circle in the plane across a roll's axis: its centre on the plane's two axes and its radius.
struct tRollCircle {
    double c1 = 0;  // centre along the plane's first axis
    double c2 = 0;  // centre along its second axis
    double r = 0;   // radius
};

// Sets a standing roll nested between rolls p and q against the nearer wall of the plane's bounds
// (the load space's extents: low1..high1 along the first axis, low2..high2 along the second) and
// slides it along the wall to the nearest place clear of both, touching one; false (nest kept) where
// it touches a wall already or lies further off than nesting ever leaves it. Two staggered rows
// closer than a diameter put a roll nested between a roll of each row up to (2 - sqrt 3) r off the
// wall its own row stands against (rolls 40 across in rows 35 apart: 0.73). Taken there, the row
// leans off its wall and each roll re-derives its place from the other row, so the row's pitch drifts
// past a diameter and the last roll of a row that fits exactly is lost. Against its wall, touching
// the roll before it, the row keeps its pitch.
bool NestAgainstWall(tRollCircle& nest, const tRollCircle& p, const tRollCircle& q, double low1, double high1,
                     double low2, double high2) noexcept;

// Does construction n of a container (counted from 1) lay standing rolls square, each roll beside
// the last as a box stands and never in the hollow between two? The hollow lies nearer the load's
// corner than the square place beside it, so constructions that nest reach the square grid (the
// fuller floor where the rows across fill the width: 12 rolls 30 across in 120 x 90, 11 in
// staggered rows) only by a long run of draws. Every fourth construction, from the second, offers it.
inline bool SquareRollConstruction(int64_t n) noexcept { return n % 4 == 2; }

// Is the package a roll laid down whose box may stand on end in a container `height` high? A square
// construction lays down no such roll: at the first spot a lying roll across the whole width ranks
// before a standing one, and a standing roll finds no place among lying ones, so no construction
// stood rolls whose square grid fills the floor (6 rolls 40 across and 80 high on 120 x 80: 6
// standing, 5 lying).
bool LaidDownThoughItStands(const tPackageInfo& package, double height) noexcept;

// The roll axis construction n of a container (counted from 1) holds every roll to: along the
// length, across, standing, in turn every fourth construction from the fourth; kNotRound for the
// others. The roll searches rank the first place by its corner alone, so the axis of the first
// roll set the whole load: rolls laid across a truck where along it they lie side by side (3 rolls
// 90 long in 100 x 120: 2 across, 3 along), stood one high where lying two high holds twice as
// many, or laid down where staggered rows of standing rolls fill the floor.
uint8_t RollAxisOfConstruction(int64_t n) noexcept;

// Is the package a roll off construction n's axis whose box has a configuration on that axis
// within the container? Such a construction refuses it; a roll that cannot take the axis keeps
// its own.
bool OffConstructionRollAxis(const tPackageInfo& package, const TContainerInfo& container, int64_t n) noexcept;

}  // namespace trv
