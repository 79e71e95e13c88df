// Figures of the per-container search that both engines compute alike: the weighting of the mixed
// fill against the weight still to load, the volume optional box types may add, and the sizes and
// counts of pre-placed boxes at a zone start.
#pragma once

#include <cstdint>

namespace trv {

class TContainerInfo;
class tBData;
class tFixedboxInfo;

// What the weighting reads of the container and the run.
struct tDrawWeightFigures {
    bool minFillHard = false;
    double minFillFraction = 0;
    double usableVolume = 0;
    double weightCapacity = 0;
    bool rolls = false;  // a full load is taken as 0.65 instead of 0.9 of the volume
};

// The weight of the mixed fill measures. fraction is the best's volume fraction; a full one is
// replaced by the typical fill (the caller decides whether to keep that). Infinite remainders
// leave 1.0.
double DrawWeightFor(double& fraction, double remainingVolume, double remainingWeight,
                     const tDrawWeightFigures& k) noexcept;

// With a hard minimum fill that the best does not reach, the weight creeps up to 1.
double RaisedDrawWeight(double weight, bool minFillHard, bool minimumsReached) noexcept;

struct tOptionalBudgetFigures {
    double loadedVolume = 0;         // of the best
    double bestFraction = 0;         // volume fraction of the best
    double usableVolume = 0;
    int32_t maxNonImproveIters = 0;
    int32_t itersSinceImprovement = 0;
};

// The volume optional box types may add on top of the required ones still to load (active box
// types, their remaining units); shrinks as iterations pass without improvement.
double OptionalVolumeBudget(const tBData& bd, const tOptionalBudgetFigures& f) noexcept;

// Pre-placed boxes at a zone start: back to the size the unit spacing gives, then the spacing and
// each box type's padding once more; repeating it changes nothing.
void SizeFixedBoxes(tBData& bd, const TContainerInfo& K);

// Every box type's quantity is at least the number of its pre-placed boxes in the job; raising it
// once adds the difference to the units still to load. Repeating it changes nothing.
void RaiseQuantitiesToFixedBoxes(tBData& bd);

// A fixed box mirrored inside the container; the flags name the job's axes, which a container
// turned by a quarter has exchanged.
// The zone whose builds place each fixed box: the first zone the job gave that holds it whole, or
// the first zone (the whole container) when none does. A box fixed in a later zone is placed there:
// the first zone's builds neither have its packages nor the room it stands in. K and the boxes in
// the job's frame (before a zone turns or mirrors them).
void AssignFixedBoxZones(tBData& bd, const TContainerInfo& K) noexcept;
// Some fixed box is placed by the builds of zone z.
bool FixedBoxesInZone(const tBData& bd, int32_t z) noexcept;

void MirrorFixedBox(tFixedboxInfo& f, const TContainerInfo& K, bool inWidth, bool inLength) noexcept;

}  // namespace trv
