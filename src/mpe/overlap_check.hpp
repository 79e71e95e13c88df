// The overlap and free-distance check of a pallet-engine load: does a package or configuration at
// a corner collide with what is placed, and how far must it move (forward, right or up; rolls also
// into the hollow between two rolls or against the load-space walls) to clear it. It works on the
// load's footprint pieces, top shapes and scratch shape and keeps nothing between calls: every
// operation puts the scratch shape back where it found it; its one scratch list grows to the number
// of top shapes once, so the checks allocate nothing after that.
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

namespace trv::mpe {

class tBuildLoad;

class tOverlapCheck {
public:
    explicit tOverlapCheck(tBuildLoad& aLoad) noexcept : load(&aLoad) {}

    tBuildLoad* load;  // not owned

    // The package at crd (its round axis, its bottom-only bit) against the footprint pieces.
    bool PackageOverlaps(const tPackageInfo& package, const T3DCoord& crd);
    // One unit of the configuration at crd against the top shapes.
    bool ConfigOverlapsTopShapes(const tConfigInfo& config, const T3DCoord& crd);
    // True when the package at crd collides with what is placed; found and the shifts tell how it
    // could be cleared (9999999 in a shift: no move that way).
    bool FindClearingShift(const tPackageInfo& package, const T3DCoord& crd, double& lshift, double& wshift,
                           double& hshift, bool& found);

    // ---- the searches, on the load's scratch shape as placed by the caller ----
    // Plain boxes: pushes the shape forward, right or up past every piece it overlaps until a pass
    // moves nothing. False (all moves 9999999) when some piece can be passed no way.
    bool PushOut(double& l, double& w, double& h);
    // Rolls about axis a (or any package in a job with rolls): the two-step move across a, and for
    // a roll about a the nests between two rolls and the slides to the load-space walls, ranked by
    // distance. The move along a is 0.
    bool FindRollPosition(TDirection a, const tPackageInfo& package, double& l, double& w, double& h);
    // A lying roll off the floor rests at the scratch shape's place as the support test takes it:
    // on flat tops or in a groove of rolls that may carry it. A place refused there would win the
    // ranking over a free one (the floor beside a roll that may carry nothing) and lose the candidate.
    bool RollRestsAtShape(const tPackageInfo& package) const noexcept;
    // The move along m that clears the top shapes met there (round shapes about r as cylinders);
    // blocking is the shape that set it (nullptr when none; untouched when no height move is
    // allowed at all).
    double FreeMove(TDirection r, TDirection m, const tOverlapInfo*& blocking);
    // Can a standing roll P still be reached from the front past the shapes in front of it?
    bool OpenInFront(TDirection axis, const tOverlapInfo& P) const noexcept;
    bool FitsContainerProfile() const noexcept;
    // Distance of the moved scratch shape (start: its corner before the search; coin: the
    // search's draw below 0.75).
    double CornerDistance(const T3DCoord& start, TDirection a, bool coin) const noexcept;
    // Is candidate distance c better than bestDist? c becomes the value to keep.
    bool AcceptCandidate(double& c, double bestDist);

private:
    std::vector<int8_t> partners_;  // FindRollPosition: per top shape, -1 not yet asked, else a nest partner
};

}  // namespace trv::mpe
