// The container-type pickers of the container-selection rules, the same for both engines. Each
// looks at the open types (not excluded for the current loaded container) and, where the rule
// asks, only at those the candidate set allows; each returns the chosen index or kNoType.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace trv {

class TBigSet;
class TCData;
class TContainerInfo;
class tGData;

struct tPickContext {
    const TCData& cd;
    const tGData& g;
    const std::vector<uint8_t>& excluded;  // per type; shorter than the type list: the rest is open
    const TBigSet& cand;

    static constexpr int32_t kNoType = 1025;

    bool Open(int32_t i) const noexcept;
    // Open and allowed by the candidate set (every open type when the job has one type).
    bool Allowed(int32_t i) const;
    int32_t Count() const noexcept;
    const TContainerInfo& C(int32_t i) const;
};

// Rules 9 and -1: the largest volume cap.
int32_t PickLargestCapacity(const tPickContext& p);
// Rule 1: the largest volume capacity; with storedVolume, only types whose capacity is above it.
int32_t PickLargestVolumeCapacity(const tPickContext& p, const double* storedVolume);
// Rules 2 and 5: the largest value of key (the volume cap by default), then the larger weight
// capacity, then the lower cost. bestWeight receives the chosen type's weight capacity.
int32_t PickLargestThenWeightOrCost(const tPickContext& p, const std::function<double(const TContainerInfo&)>& key,
                                    double& bestWeight);
// Rule 4: among the open types (the candidate set is not asked) the volume cap closest to the
// remaining volume from above; kNoType when no open type has a positive cap.
int32_t PickClosestCapacity(const tPickContext& p, double remainingVolume);
// Rule 6: the lowest sequence (below 999).
int32_t PickLowestSequence(const tPickContext& p);
// Rule 8: the cheapest type that holds the remaining volume (the larger among equally cheap);
// when none holds it, the cheapest (the smaller among equally cheap).
int32_t PickCheapestHolding(const tPickContext& p, double remainingVolume);
// Every other rule: among the open types (the candidate set is not asked) the lowest sequence,
// then the larger usable volume.
int32_t PickSequenceThenLargest(const tPickContext& p);

}  // namespace trv
