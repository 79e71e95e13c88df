// Load spaces, and the zone operations of a container: generated zones, the middle gap, zone
// queries and lost-space tests.
#include "packing/space_data.hpp"

#include <algorithm>

#include "packing/container_info.hpp"

namespace trv {

// Sets the space up for one zone. The order matters: the position and sizes come first, because
// the raised height, initialHeight and lengthEnd are derived from them. finishEachSequence and
// CoveredAreaSwitch are not touched and keep their earlier values.
void tSpaceData::SetFromZone(const TContainerInfo& container, const tZoneInfo& zone, bool open) {
    crd = zone.crd;
    length = zone.length;
    width = zone.width;
    // Cuts a zone that reaches above the container: with its bottom at 100, a height of 200 and a
    // container height of 250, 150 remains.
    height = std::min(zone.height, container.height - zone.bottom());
    // Raises the top, not the height, to 50 times its place: bottom 100 and height 150 give 250 *
    // 50 - 100 = 12400, so the top is at 12500.
    if (open) height = (bottom() + height) * 50 - bottom();

    weightLimit = zone.weightLimit;
    startCorner = zone.startCorner;
    matching = zone.matching;
    oneProductOnly = zone.oneProductOnly;
    minUnits = zone.minUnits;
    maxUnits = zone.maxUnits;
    fromRight = zone.fromRight;
    minFill = zone.minFill;
    stateFlagA = false;
    // Taken after the cut and the raise, so an open space remembers its raised height.
    initialHeight = height;
    layerLoading = container.pallet.loadinlayers || zone.temporary;
    stackLimit = std::min(container.settings.overallmaxstack, zone.maxStack);
    notGenerated = !zone.generated;
    zoneFlag1 = zone.zoneFlag1 && !zone.zoneFlag4;
    zoneFlag2 = zone.zoneFlag2;
    zoneFlag3 = zone.zoneFlag3;
    zoneFlag4 = zone.zoneFlag4;
    auxValue = 0;
    compacting = false;

    if (zone.generated) {
        growLength = zone.growLength;
        growWidth = zone.growWidth;
        growHeight = zone.growHeight;
    } else {
        growLength = growWidth = growHeight = false;
        // A zone that was not generated grows only if it is flexible and the container allows
        // variation. Height goes first, and length and width are considered only when height does
        // not grow: without layer loading, a zone 600 x 240 x 260 in a container 1200 x 240 x 260
        // grows in length alone.
        if (zone.flexible && container.flexZoneVariation > 1e-6) {
            growHeight = container.pallet.loadinlayers || !TolEqual(height, container.height);
            if (!growHeight) {
                growLength = !TolEqual(length, container.length);
                growWidth = !TolEqual(width, container.width);
            }
        }
    }

    stateFlagC = false;
    stateFlagB = true;
    lengthEnd = front();
}

// Sets the space up for the whole container from its origin, with no growth, no zone flags and no
// minimum fill. As in SetFromZone, the sizes must be set before initialHeight and lengthEnd are
// taken, and finishEachSequence and CoveredAreaSwitch stay as they were.
void tSpaceData::SetFromContainer(const TContainerInfo& container, bool open) {
    crd = T3DCoord{0, 0, 0};
    length = RunHasFeature(*container.options, ftrNisprel) ? container.UsableLength() : container.length;
    width = container.WidthLessMargin();
    height = container.GetHeight();
    // The bottom is 0 here, so this is ten times the height: 260 becomes 2600.
    if (open) height = (bottom() + height) * 10 - bottom();

    weightLimit = container.weightCapacity;
    startCorner = 0;
    matching = container.matching;
    oneProductOnly = false;
    minUnits = 0;
    maxUnits = kMaxUnitsPerContainer;
    stateFlagA = false;
    initialHeight = height;
    fromRight = false;
    growLength = growWidth = growHeight = false;
    stateFlagC = false;
    stateFlagB = true;
    lengthEnd = front();
    layerLoading = false;
    stackLimit = container.settings.overallmaxstack;
    minFill = 0;
    notGenerated = true;
    zoneFlag1 = zoneFlag2 = zoneFlag3 = zoneFlag4 = false;
    auxValue = 0;
    compacting = false;
}

// Copies member by member, so a field added to the class must be added here too or the target
// keeps its old value. initialHeight and lengthEnd are copied rather than derived again, which
// preserves them even if the source's sizes have changed since it was set up.
void tSpaceData::CopySpaceData(const tSpaceData& source) {
    length = source.length;
    width = source.width;
    height = source.height;
    crd = source.crd;
    weightLimit = source.weightLimit;
    startCorner = source.startCorner;
    matching = source.matching;
    oneProductOnly = source.oneProductOnly;
    minUnits = source.minUnits;
    maxUnits = source.maxUnits;
    stateFlagA = source.stateFlagA;
    initialHeight = source.initialHeight;
    fromRight = source.fromRight;
    growLength = source.growLength;
    growWidth = source.growWidth;
    growHeight = source.growHeight;
    stateFlagB = source.stateFlagB;
    stateFlagC = source.stateFlagC;
    lengthEnd = source.lengthEnd;
    layerLoading = source.layerLoading;
    stackLimit = source.stackLimit;
    minFill = source.minFill;
    notGenerated = source.notGenerated;
    zoneFlag1 = source.zoneFlag1;
    zoneFlag2 = source.zoneFlag2;
    zoneFlag3 = source.zoneFlag3;
    zoneFlag4 = source.zoneFlag4;
    finishEachSequence = source.finishEachSequence;
    compacting = source.compacting;
    CoveredAreaSwitch = source.CoveredAreaSwitch;
}

// Compares all six faces; faces that coincide count as inside, so a space lies within data of the
// same size and place.
bool SpaceWithinData(const T3DBaseSpace& space, const tSpaceData& data) noexcept {
    return TolGreaterEqual(space.back(), data.back()) && TolLessEqual(space.front(), data.front()) &&
           TolGreaterEqual(space.left(), data.left()) && TolLessEqual(space.right(), data.right()) &&
           TolGreaterEqual(space.bottom(), data.bottom()) && TolLessEqual(space.top(), data.top());
}

// Appends a generated zone that takes its weight limit and matching from the container. The result
// refers to the element stored in zones, so settings made through it reach the container.
tZoneInfo& TContainerInfo::AddZone(int32_t& count, uint8_t kind, const T3DCoord& c, double l, double w, double h,
                                   int32_t corner) {
    // Raised before use: a count of 0 gives zoneIndex 1 and sequence 2, and the caller's count
    // becomes 1.
    ++count;
    tZoneInfo zone(c, l, w, h);
    zone.generated = true;
    zone.kind = kind;
    zone.zoneIndex = count;
    zone.sequence = count + 1;
    zone.weightLimit = weightCapacity;
    zone.matching = matching;
    // Splits the corner into two settings: 0 and 1 start at 0, 2 and 3 start at 2, while 1 and 3
    // also load from the right. Any other value acts as 0.
    zone.startCorner = (corner == 2 || corner == 3) ? 2 : 0;
    zone.fromRight = corner == 1 || corner == 3;
    if (kind == 1) {
        zone.zoneFlag1 = true;
        // SetFromZone takes this over as it stands because the zone is marked generated; the
        // flexible rules do not apply.
        zone.growHeight = true;
        zone.temporary = false;
        hasLayerZones = true;
    }
    zones.push_back(zone);
    return zones.back();
}

tZoneInfo& TContainerInfo::AddFullZone(int32_t& count, uint8_t kind, int32_t corner) {
    const double m = Margin();
    // The margin comes off each dimension once while the origin stays at 0, so it is all left at
    // the far ends: length 1200 with margin 2 gives 1198.
    return AddZone(count, kind, T3DCoord{0, 0, 0}, length - m, width - m, height - m, corner);
}

void TContainerInfo::CreateMiddleGap() {
    // The gap starts 80 before the middle, at 520 in a container 1200 long, and takes the full
    // width and height.
    middleGap.emplace(145, width, height, T3DCoord{length / 2 - 80, 0, 0});
}

// One zone must hold the object by itself. A container without zones sets no limit here and
// answers true.
bool TContainerInfo::FitsInSomeZone(const t3DObject& obj) const noexcept {
    if (zones.empty()) return true;
    return std::any_of(zones.begin(), zones.end(), [&obj](const tZoneInfo& z) { return ObjectFitsSpace(obj, z); });
}

// Adds the full volume of each zone, so a part shared by two zones counts twice; without zones the
// usable volume stands in.
double TContainerInfo::ZonesVolume() const noexcept {
    if (zones.empty()) return usableVolume;
    double v = 0;
    for (const auto& z : zones) v += z.DimsVolume();
    return v;
}

// The ranges must overlap on all three axes with the same lost space; overlaps on different axes
// with different ones do not count.
bool TContainerInfo::LostSpaceOverlaps(const tSpaceData& space) const noexcept {
    return std::any_of(lostSpaces.begin(), lostSpaces.end(), [&space](const tLostSpaceInfo& s) {
        return RangesOverlap(s.back(), s.front(), space.back(), space.front()) &&
               RangesOverlap(s.left(), s.right(), space.left(), space.right()) &&
               RangesOverlap(s.bottom(), s.top(), space.bottom(), space.top());
    });
}

// Tests whether the point rests on top of a lost space that allows stacking. The back and left
// edges belong to it, the front and right edges do not: with a range of 0 to 100, a point at 100
// is not carried, so side-by-side lost spaces do not both claim it.
bool TContainerInfo::LostSpaceCarries(const T3DCoord& c) const noexcept {
    return std::any_of(lostSpaces.begin(), lostSpaces.end(), [&c](const tLostSpaceInfo& s) {
        return !s.noStacking && TolEqual(c.hcoord, s.top()) && TolGreaterEqual(c.lcoord, s.back()) &&
               TolLess(c.lcoord, s.front()) && TolGreaterEqual(c.wcoord, s.left()) && TolLess(c.wcoord, s.right());
    });
}

// Tests length and width separately, and a hit on either is enough. An end of zero or less
// switches its range off. Touching is no hit: a lost space from 100 to 200 is outside the range
// 200 to 300.
bool TContainerInfo::LostSpaceInRange(double lFrom, double lTo, double wFrom, double wTo) const noexcept {
    if (TolGreater(lTo, 0)) {
        for (const auto& s : lostSpaces)
            if (TolGreater(s.front(), lFrom) && TolLess(s.back(), lTo)) return true;
    }
    if (TolGreater(wTo, 0)) {
        for (const auto& s : lostSpaces)
            if (TolGreater(s.right(), wFrom) && TolLess(s.left(), wTo)) return true;
    }
    return false;
}

}  // namespace trv
