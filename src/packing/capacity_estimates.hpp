// For a candidate container type: how much of the remaining boxes one container of it takes, how much
// remains in total, and how much of that belongs to boxes that fit few container types; and the
// effective unit volumes that count the space lost to whole rows, columns and stack levels.
// Operations of the box data of one engine thread; they write the boxes' and configurations'
// effective volumes and nothing else.
#pragma once

#include <cstdint>

#include "packing/box_data.hpp"

namespace trv {

class TContainerInfo;

void EstimateContainerVolumes(tBData& bd, const TContainerInfo& container, int32_t ix, double& volForContainer,
                              double& specialVolForContainer, double& totalVolume, double& specialTotalVolume,
                              bool lastOnly);

void EstimateEffectiveVolumes(tBData& bd, const TContainerInfo& container, double& effectiveTotal,
                              double& volumeTotal);

}  // namespace trv
