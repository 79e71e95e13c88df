// How many units of each box type the next container should aim at, the running totals of what is
// still to load, and the per-container preparations that read the same data. Operations of the box
// data of one engine thread over its active box list; nothing here locks.
#pragma once

#include <cstdint>
#include <span>

#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"

namespace trv {

class TContainerInfo;
class TCData;

// May the box still go into the container type of index ix?
inline bool BoxAllowedIn(const tBoxInfo& box, int32_t ix) {
    return box.containerSet.has_value() && box.containerSet->Contains(ix);
}

// counts are by box index; entries beyond the array are skipped.
void SetLoadTargets(tBData& bd, std::span<int32_t> counts, const TContainerInfo& container, bool& limited,
                    int32_t ix);
void TargetDiffBoxes(tBData& bd, int32_t& target, std::span<const int32_t> counts, const TContainerInfo& container,
                     int32_t ix);
void ComputeMaxPerContainer(tBData& bd, const TCData& containers);
bool HasMaxPerContainer(const tBData& bd, const tBoxInfo& box) noexcept;

int32_t TotalRemainingUnits(const tBData& bd) noexcept;
double TotalRemainingVolume(const tBData& bd) noexcept;
double TotalRemainingWeight(const tBData& bd) noexcept;
double TotalRemainingValue(const tBData& bd) noexcept;
double TotalRemainingCost(const tBData& bd) noexcept;

void SumBatchGroupTotals(tBData& bd, std::span<const int32_t> counts) noexcept;
// A group is loaded completely or not at all.
void DropIncompleteGroups(tBData& bd) noexcept;
void RemoveUnfitConfigs(tBData& bd, tBoxInfo& box, const TContainerInfo& container);
bool OtherBoxBlocksPair(const tBData& bd, const tConfigInfo& config1, const tConfigInfo& config2,
                        const TContainerInfo& container) noexcept;
// x in the container's grid units (tenths beyond 1000 long), rounded half to even.
double GridUnits(const TContainerInfo& container, double x) noexcept;

}  // namespace trv
