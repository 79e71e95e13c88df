// The choice between two finished loads of the same loaded container, by the run's container
// selection rule: both engines read it on the figures of their own finished loads.
#pragma once

#include <cstdint>

namespace trv {

class TCData;
class TContainerInfo;
class tGData;
struct TXMLOptInfo;

// What the choice reads of one finished load; each engine fills it from its own load class.
struct tLoadedContainerFigures {
    const TContainerInfo* container = nullptr;  // the load's own container type
    bool allIn = false;
    bool minimumsReached = false;
    double volume = 0;
    double effVolume = 0;
    double value = 0;    // the loaded cost value, against the containers' "valuemax"
    double qValue = 0;   // the loaded Q value; above 1 is over its limit
    double usedLength = 0;
    double usedHeight = 0;
    double density = 0;    // the measure of selection rule 9
    double mixedFill = 0;  // the mixed fill at the search's volume weight
};

// A (the load just built) beats B (the load kept so far). searchContainer is the type the search
// was given, whose "valuemax" A is held to first; containers answers rule 8's capacity. Fully
// equal loads give false, so the kept load stays.
bool IsBetterLoadedContainer(const tLoadedContainerFigures& a, const tLoadedContainerFigures& b,
                             const TContainerInfo& searchContainer, const TXMLOptInfo& run, const TCData& containers,
                             const tGData& g);

}  // namespace trv
