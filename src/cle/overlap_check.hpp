// The overlap resolver of a construction state: does a package at a corner overlap placed goods
// or the container's lost spaces, and what is the smallest shift that frees it while it stays in
// the load space and the container profile. Boxes are pushed past each overlapped footprint piece
// (length before width before height); rolls also try the hollow between two rolls and positions
// pushed against the load-space walls, ranked by their distance from the load space's start with
// a random tolerance.
//
// Created by the search for its candidate load and stored in the load's overlapCheck; it works on
// the load's pieces, scratch shape and scratch spaces and keeps only a scratch list of its own. The
// checks run for every package at every spot: once that list has grown to the number of pieces
// they allocate nothing, and they draw from the load's walk exactly where the ranking needs a draw.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv {
class tConfigInfo;
class tOverlapInfo;
class tPackageInfo;
}  // namespace trv

namespace trv::cle {

class tBuildLoad;

// A move of a package along the three axes. kImpossibleShift in a component (anything at or above
// kShiftLimit) means the move cannot be made.
struct tShift {
    double dl = 0;  // along the length
    double dw = 0;  // across the width
    double dh = 0;  // in height

    double Total() const noexcept;
    // Every component below kShiftLimit.
    bool Possible() const noexcept;
    // Every component 0 within the tolerance.
    bool IsZero() const noexcept;
};

inline constexpr double kImpossibleShift = 9999999.0;
inline constexpr double kShiftLimit = 4999999.5;  // a shift at or above this cannot be made

class tOverlapCheck {
public:
    explicit tOverlapCheck(tBuildLoad& aLoad) noexcept : load(&aLoad) {}

    tBuildLoad* load;  // the construction state worked on; not owned

    // The package at crd (its roll axis, its bottom-only bit) against every footprint piece.
    bool FootprintOverlap(const tPackageInfo& package, const T3DCoord& crd);
    // One unit of the configuration at crd against every piece of supportPieces.
    bool RoundShapeOverlap(const tConfigInfo& config, const T3DCoord& crd);
    // Overlap with some lost space of the container by more than the tolerance on all three axes.
    bool OverlapsLostSpace(const T3DBaseObject& object, const T3DCoord& crd);
    // Moves the package out of the lost spaces it overlaps, one after the other; shift holds the
    // whole move. True when some lost space was overlapped (with ftrVantric: true at the first one,
    // shift 0, nothing moved).
    bool LostSpaceShift(const tPackageInfo& package, const T3DCoord& crd, tShift& shift);
    // The smallest shift that frees the package at crd from the placed goods, over the directions
    // height, width, length. False when the package stands free (shift 0); true otherwise, with
    // kImpossibleShift in the shift when no move frees it. moved is set when a direction gave a
    // result; with no footprint pieces at all it is left as it was.
    bool FindShift(const tPackageInfo& package, const T3DCoord& crd, tShift& shift, bool& moved);

    // ---- the steps of FindShift, each on the load's probe shape ----
    // Boxes only: pushes the shape past every piece it overlaps until a pass moves nothing.
    bool BoxShift(t3DShape& shape, tShift& shift);
    // Rolls: the pushes of BoxShift's kind plus nests between two rolls and wall positions.
    bool RoundShift(TDirection direction, t3DShape& shape, const tPackageInfo& package, tShift& shift);
    // How far the shape must move along moveAxis to clear the pieces it meets there; blocker is
    // the piece that needs the largest move (nullptr when none).
    double Clearance(TDirection direction, TDirection moveAxis, const tOverlapInfo*& blocker, const t3DShape& shape);
    bool WithinContainerProfile(const T3DBaseSpace& shape) const noexcept;
    // Is the roll R a possible nest partner? Always for lying rolls; a standing roll only while the
    // rolls in front of it leave a gap across the width.
    bool AllowedNeighbour(TDirection direction, const tOverlapInfo& R) const noexcept;
    // How far a roll position lies from where the load space starts filling; below75 is the
    // search's draw (below 0.75).
    double Distance(const T3DCoord& origin, const T3DBaseSpace& shape, TDirection direction, bool below75) const noexcept;
    // Is the candidate distance p better than best? Draws as the ranking says; p takes the value the
    // caller keeps as its new best.
    bool IsBetter(double& p, double best, const T3DBaseSpace& shape);
    // A standing roll may not stand wholly right of a standing roll placed further forward whose
    // order key is below limit.
    bool StandingRollOrderOk(const t3DShape& shape, double limit) const noexcept;

private:
    // Moves the shape by d along axis without a virtual call.
    static void Shift(T3DBaseSpace& shape, TDirection axis, double d) noexcept;
    // A candidate place of the roll: inside the load space, clear of every piece, on the floor
    // when bottom-only, within the container profile, and resting there (RollRestsAt).
    bool RollPlaceOk(const t3DShape& shape, const tPackageInfo& package) const noexcept;
    // A lying roll off the floor rests where the support test would take it: on flat tops or in a
    // groove of rolls that may carry it. A place refused there would win the ranking over a free one
    // (the floor beside a roll that may carry nothing) and lose the candidate.
    bool RollRestsAt(const t3DShape& shape, const tPackageInfo& package) const noexcept;

    std::vector<int8_t> partners_;  // RoundShift: per piece, -1 not yet asked, else AllowedNeighbour
};

}  // namespace trv::cle
