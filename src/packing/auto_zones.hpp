// Automatic load zones: container types that arrive without zones get a zone layout of their own
// (a wall zone, stepped flexible zones, corner zones around a middle gap, nested heights, quarter
// and half zones for layer loading, chimney zones, one zone per batch, length splits), so that the
// builders fill them in a particular order or shape. Which layout a container gets depends on the
// run's features and pallet modes, the thread variant, the container and the run's box statistics.
#pragma once

#include <cstdint>

namespace trv {

class TCData;
class tBData;

// The box statistics that the layouts read; box preprocessing fills them in the box data.
struct tAutoZoneStats {
    int32_t numBoxTypes = 0;
    int32_t totalUnits = 0;
    bool hasOptionalBoxes = false;
    double minUnitLength = 0;
    double maxUnitLength = 0;
    double minUnitHeight = 0;
    double maxUnitHeight = 0;
    double minFootprintSide = 0;
    double zoneLengthNeed = 0;
    double zoneWidthNeed = 0;
    double totalVolume = 0;
    double avgUnitVolume = 0;
    bool hasFixedBoxes = false;
    bool heavyStackRisk = false;
    int32_t numBatches = 0;
    bool hasRolls = false;
};

tAutoZoneStats AutoZoneStatsOf(const tBData& bdata);

// Once per run and thread, after the container set is prepared and the boxes preprocessed. Under
// one layout it also takes the quarters feature out of the thread's run options.
void CreateAutoZones(TCData& containers, const tAutoZoneStats& stats);

}  // namespace trv
