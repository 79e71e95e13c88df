// The rule both engines' acceptances keep when a candidate's fill was measured in another load
// space than the best's: a fill is a share of its own space, so a candidate shrunk to a smaller
// space shows the higher fill while it holds fewer units and no more volume. Such a fill says
// nothing about which load is better, and taking it drops units from the container for good.
#pragma once

#include <cstdint>

#include "foundation/geometry_basics.hpp"

namespace trv {

// What the acceptance compares of one load: whole units and their volume loaded, and the volume
// (length x width x height) of the load space its fill was measured in.
struct TSpaceFill {
    int32_t units = 0;
    double volume = 0;
    double spaceVolume = 0;
};

// True when the candidate must not replace the best on its fill: measured in a smaller space, it
// holds less than the best (fewer units and no more volume, or no more units and less volume), so
// only the smaller space makes its fill the higher.
inline bool FillOnlyFromSmallerSpace(const TSpaceFill& candidate, const TSpaceFill& best) noexcept {
    if (!TolLess(candidate.spaceVolume, best.spaceVolume)) return false;
    const bool fewerUnits = candidate.units < best.units && !TolGreater(candidate.volume, best.volume);
    const bool lessVolume = candidate.units <= best.units && TolLess(candidate.volume, best.volume);
    return fewerUnits || lessVolume;
}

}  // namespace trv
