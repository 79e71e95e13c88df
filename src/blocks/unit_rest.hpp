// How a raised unit rests, one rule for both engines and the block moves they share: on the floor,
// or on the tops within the allowed height step below it, over at least its minimum share of its
// footprint and at its probe points. Corner regions only ask that something touches each corner;
// this holds the share and the points the plan checker reads. The callers offer what may carry the
// unit: footprint pieces, blocks, lost spaces.
#pragma once

#include <array>
#include <cstddef>

#include "foundation/geometry_basics.hpp"

namespace trv {

class TContainerInfo;

// A top-view rectangle: x along the length, y across the width.
struct tRestRect {
    double x0, y0, x1, y1;
};

// One unit's rest, judged from the carriers offered to it. A unit of l x w with its back-left-bottom
// corner at `at` rests when the tops offered within the allowed step below it (`Carries`) cover at
// least `factor` (0..1) of its footprint, and one of them holds the point inset max(factor x side,
// side - "absmaxunitoverhang") from its back-left corner and, with `twoProbes`, the same from its
// front-right corner. A piece holds a point that lies after its back and left edges and up to its
// front and right ones, as the plan checker asks; at the unit's own back or left edge (no overhang
// allowed) a piece starting there holds it too. A unit within the step of the floor always rests.
// In a container the normalisation mirrored, the plan is read in the job's frame, where the unit's
// back-left and front-right corners are other corners: there the points inset from those corners
// are asked too, and along a mirrored axis a point must lie inside a piece's range, not on its
// edge, so that it holds in either frame.
// Allocates nothing: at most kMaxCarriers rectangles under the unit are summed, beyond them the
// share counts what those cover (the safe side).
class tUnitRest {
public:
    static constexpr std::size_t kMaxCarriers = 48;

    // In a container: its allowed step at the unit's bottom, its floor, its "absmaxunitoverhang".
    tUnitRest(const TContainerInfo& container, const T3DCoord& at, double l, double w, double factor,
              bool twoProbes) noexcept;
    // With the step below the unit (>= 0), the overhang allowed beyond a unit's probe (>= 0) and
    // whether it stands on the floor given.
    tUnitRest(const T3DCoord& at, double l, double w, double factor, bool twoProbes, double step, double overhang,
              bool onFloor) noexcept;

    // Standing on the floor (or within the step above it): nothing need be offered.
    bool OnFloor() const noexcept { return onFloor; }
    // A top at `top` may carry the unit: within the allowed step below its bottom.
    bool Carries(double top) const noexcept;
    // A top-view rectangle of a top the unit may stand on; rectangles apart from the unit count for
    // nothing.
    void Offer(const tRestRect& r) noexcept;
    bool Rests() const noexcept;
    // The unit's footprint and the lowest top that may carry it, to look carriers up by place.
    tRestRect Footprint() const noexcept { return tRestRect{x0, y0, x1, y1}; }
    double LowestCarrier() const noexcept { return h - step; }
    double Bottom() const noexcept { return h; }

private:
    bool onFloor = false;
    double h = 0, step = 0;                     // the unit's bottom, the allowed step below it
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;      // the unit's footprint
    double p1x = 0, p1y = 0, p2x = 0, p2y = 0;  // the probe points
    double p3x = 0, p3y = 0, p4x = 0, p4y = 0;  // the job frame's where it runs against this one
    bool p2AtBack = false, p2AtLeft = false;    // the second probe on the unit's back (left) edge
    bool mirrorL = false, mirrorW = false;      // the job's frame runs against this one along the length (width)
    double need = 0;                            // the least area that carries: factor x l x w, less 1e-5
    bool p1 = false, p2 = false;                // the probe points held
    bool p3 = true, p4 = true;
    std::array<tRestRect, kMaxCarriers> rects{};
    std::size_t n = 0;
};

}  // namespace trv
