// How a raised unit rests in the pallet engine's loads: on the floor, or on the tops within the
// allowed height step below it, over at least its minimum share of its footprint and at its probe
// points (the container engine's rule). The construction's corner strips only ask that something
// touches each corner; this holds the share itself. The construction asks it of the footprint
// pieces, a whole finished load of its blocks, where spread units carry with their own footprints
// only, not with the gaps between them.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/obj_list.hpp"
#include "mpe/block_info.hpp"

namespace trv {
class TContainerInfo;
class tOverlapInfo;
}

namespace trv::mpe {

class tBaseLoad;

// A unit of l x w with its back-left-bottom corner at `at` rests on the pieces of `shapes` (those
// that are no outline, their tops within the allowed step below it) over at least `factor` (0..1)
// of its footprint, and a piece holds the point inset max(factor x side, side -
// "absmaxunitoverhang") from its back-left corner and, with `twoProbes`, the same from its
// front-right corner. A unit on the floor always rests. Allocates nothing.
bool UnitRestsOnPieces(const std::vector<tOverlapInfo*>& shapes, const TContainerInfo& container, const T3DCoord& at,
                       double l, double w, double factor, bool twoProbes) noexcept;

// Bottom units of the load's blocks that do not rest so on the other blocks (spread blocks by
// their units) on their configuration's support factor (at most 0.99), two probes when the
// container's minimum support is above one half.
int32_t UnitsBelowMinimumSupport(const tBaseLoad& load);

}  // namespace trv::mpe
