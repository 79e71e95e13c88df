// The load space that one build fills: a whole container or one of its zones, with the limits and
// start rules that apply inside it.
#pragma once

#include <cstdint>

#include "foundation/base_object.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv {

class TContainerInfo;
class tZoneInfo;

// The most units a whole container is planned with; units of a job beyond what its containers so
// hold are left unloaded, and the answer says why.
inline constexpr int32_t kMaxUnitsPerContainer = 1000000;

class tSpaceData : public t3DSpace {
public:
    double weightLimit = 0;
    int32_t startCorner = 0;  // 0..3
    TByteSet matching{};
    bool oneProductOnly = false;
    int32_t minUnits = 0;
    int32_t maxUnits = 0;
    bool stateFlagA = false;
    double initialHeight = 0;
    bool fromRight = false;
    bool growLength = false;
    bool growWidth = false;
    bool growHeight = false;
    bool stateFlagB = false;
    bool stateFlagC = false;
    double lengthEnd = 0;
    bool layerLoading = false;
    int32_t stackLimit = 0;
    double minFill = 0;
    bool notGenerated = false;
    bool zoneFlag1 = false;
    bool zoneFlag2 = false;
    bool zoneFlag3 = false;
    bool zoneFlag4 = false;
    double auxValue = 0;
    bool finishEachSequence = false;  // every sequence must be finished before the next starts
    bool compacting = false;          // the search shrinks the space towards its best load; cleared by the setters
    bool CoveredAreaSwitch = false;   // a layered build starts its layer from the area covered below; nothing sets it yet

    // An open space has its top raised far above the container: height does not limit it.
    void SetFromZone(const TContainerInfo& container, const tZoneInfo& zone, bool open);
    void SetFromContainer(const TContainerInfo& container, bool open);
    // Everything but auxValue (and the diagonal flag).
    void CopySpaceData(const tSpaceData& source);
    bool CanGrow() const noexcept { return growLength || growWidth || growHeight; }
};

// True when space lies inside data on every axis (within the tolerance).
bool SpaceWithinData(const T3DBaseSpace& space, const tSpaceData& data) noexcept;

}  // namespace trv
