// One container type as an engine search thread sees it: inner dimensions, its own copies of the
// settings, pallet options and flexible dimensions, height and floor profiles, lost spaces, zones
// and axle limits, plus what the normalisation derives and what a quarter turn must restore.
//
// Every engine thread owns its own copy and changes it without locks, so the type is a plain value:
// copying it copies every list. The run options are observed, not owned (see BindOptions of TCData).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/engine_geometry.hpp"
#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"

namespace trv {

class tSpaceData;

// The one place where the packing model asks the run options for a feature.
bool RunHasFeature(const TXMLOptInfo& options, TFeature feature) noexcept;

// One profile point; for a height point crd.hcoord is the ceiling there, for a floor point the floor.
struct T3DCoordPt {
    T3DCoord crd{};

    T3DCoordPt() = default;
    explicit T3DCoordPt(const T3DCoord& c) : crd(c) {}
};

// An unusable box inside the container.
class tLostSpaceInfo : public t3DSpace {
public:
    bool noStacking = false;  // nothing may stand on it

    tLostSpaceInfo(const T3DDim& dims, const T3DCoord& crd);
};

struct tAxleLimit {
    double position = 0;   // length coordinate of the axle
    double maxWeight = 0;
};

// One load zone of a container (given by the job or generated).
class tZoneInfo : public t3DSpace {
public:
    int32_t minUnits = 0;
    int32_t maxUnits = 9999999;
    bool flexible = false;
    double minFill = 0;
    double origLength = 0;
    double origWidth = 0;
    double origHeight = 0;
    bool generated = false;
    bool temporary = false;  // deleted instead of restored by RestoreOriginal
    uint8_t kind = 0;
    int32_t zoneIndex = 0;
    int32_t sequence = 0;
    int32_t startCorner = 0;  // 0..3
    bool fromRight = false;
    T3DCoord origCrd{};
    bool growLength = false;
    bool growWidth = false;
    bool growHeight = false;
    bool oneProductOnly = false;
    double weightLimit = 0;
    TByteSet matching{};
    bool startMode5 = false;
    bool startMode6 = false;
    bool startMode7 = false;
    int32_t maxStack = 999999;
    bool zoneFlag1 = false;  // layer zone
    bool zoneFlag2 = false;  // zone of a variant layout
    bool zoneFlag3 = false;
    bool zoneFlag4 = false;  // cleared by RestoreGeometry

    tZoneInfo(const T3DCoord& crd, double l, double w, double h);

    // Back to the size and position the zone had at creation.
    void RestoreGeometry();
};

// Orders zones by sequence: -1, 0 or 1.
int CompareZones(const tZoneInfo& a, const tZoneInfo& b) noexcept;

class TContainerInfo : public t3DSpace {
public:
    explicit TContainerInfo(TXMLOptInfo& options);

    // ---- fields, in the order of the model ----
    std::vector<T3DCoordPt> heightPoints;
    std::vector<T3DCoordPt> floorPoints;
    double fullHeightLMin = 0;
    double fullHeightLMax = 0;
    double fullHeightWMin = 0;
    double fullHeightWMax = 0;
    double volumeCapFraction = 0;
    double volumeCapFractionIfFinal = 0;
    bool savedLoadBottomToTop = false;
    int32_t rotation = 0;
    TXMLOptInfo* options = nullptr;  // the owning thread's run options, not owned
    int32_t index = 0;
    int32_t availability = 0;
    int32_t inputAvailability = 0;
    std::vector<tLostSpaceInfo> lostSpaces;
    std::vector<tZoneInfo> zones;
    std::vector<tAxleLimit> axleLimits;
    double usableVolume = 0;
    double cappedVolume = 0;
    double cappedVolumeCopy = 0;
    double cappedVolumeIfFinal = 0;
    double volumeCapacity = 0;
    double weightCapacity = 9999999.0;
    // The container's maxweight as given: the search may raise or lower weightCapacity, the
    // result's weight utilisation is of this one.
    double givenWeightCapacity = 0;
    double weightPerLength = 9999999.0;
    double doorLength = 9999999.0;
    double doorWidth = 9999999.0;
    bool frontView = false;
    bool loadBottomToTop = false;
    bool compactInHeight = false;
    TXMLSettings settings;
    int32_t sequence = 0;
    double valueMax = 9999999999.0;
    double minFillFraction = 0;
    bool minFillIsHard = false;
    double specialLayerMinFill = 0.01;
    double minVolumeToLoad = 0;
    double minWeightToLoad = 0;
    double doorHeight = 9999999.0;
    double cost = 0;
    TByteSet matching{};
    double tareWeight = 0;
    std::optional<t3DSpace> middleGap;
    double maxBracingDistance = 0;
    TXMLFlexidims flexiDims;
    double flexZoneVariation = 0;
    double inputFlexZoneVariation = 0;
    bool useOnlyIfRequired = false;
    bool preferred = false;
    bool robotLoaded = false;
    int32_t dividerIndex = 0;
    double dividerThickness = 0;
    uint8_t reservedFlag = 0;
    TXMLPallet pallet;
    double spreadGapL = 0;
    double spreadGapW = 0;
    double negLengthOverhang = 0;
    double negWidthOverhang = 0;
    double highestPlaceCoord = 9999999.0;
    bool gripperLoaded = false;
    double robotMaxRelHeight = 0;
    double origLength = 0;
    double origWidth = 0;
    double origHeight = 0;
    double savedLength = 0;
    double savedWidth = 0;
    double savedHeight = 0;
    bool savedLayers = false;
    bool savedMixedLayers = false;
    double savedLengthOverhang = 0;
    int32_t savedMaxNonImproveIters = 0;
    int32_t maxNonImproveItersCopy = 0;
    double savedMinUtilForLayers = 0;
    double savedWeightCapacity = 0;
    double savedHighestPlaceCoord = 0;
    bool useOnlyIfRequiredMark = false;
    double minSupportFactor = 0;
    bool loadProductTogether = false;
    int32_t availableCount = 0;
    bool isPallet = false;
    bool uniformRaisedFloor = false;
    bool cogLengthLimited = false;
    bool cogWidthLimited = false;
    bool hasAxleLimits = false;
    bool ceilingVaries = false;
    bool floorVaries = false;
    bool autoZoned = false;
    // Pallet engine switches its zone search sets; off until then: test the shapes near the spots
    // with the load space lowered, and zones laid out by the engine.
    bool LoweredTest = false;
    bool AutoZoneLayout = false;
    bool lengthSplitZones = false;
    bool separatorZones = false;
    bool hasLayerZones = false;
    bool flexZoneChain = false;
    bool supportDiffGrows = false;
    bool separatorsUsable = false;
    bool mirroredInWidth = false;
    bool mirroredInLength = false;
    // A zone from the right mirrors its frame across the width after its quarter turns
    // (MirrorContainerInWidth, both ways), about frameMirrorSum / 2 (the container's left + right).
    bool frameMirrored = false;
    double frameMirrorSum = 0;
    // The job's length coordinate of this frame's 0: the part before it is a wall the normalisation
    // cut off (0: none). Everything here lies in the cut frame; the answer's positions add it.
    double lengthOffset = 0;

    // ---- input ----
    void PutContainer(int32_t cix, const TXMLContainer& container);
    void PutContainerSettings(int32_t cix, const TXMLSettings& src);
    void PutHeightPoint(const T3DCoord& crd);
    void PutFloorPoint(const T3DCoord& crd);
    void PutLostSpace(const TXMLLostSpace& space);
    void PutAxleLimit(const TXMLAxle& axle);
    void PutLoadSpace(const TXMLZone& zone);

    // ---- normalisation, once per run and thread ----
    // cutFront: a wall at the front may be cut off the container (no fixed box of the job is
    // placed in its frame); else it stays a lost space.
    void SetContainerData(bool cutFront = true);
    void FloorStepsToWalls(double usableHeight, double lSpacing, bool cutFront);
    void LostSpacesToWalls(double usableHeight, double wSpacing, double lSpacing, bool cutFront);
    void CutFrontWall(double x);

    // ---- profiles, capacities, pallet sizes ----
    double GetHeight() const noexcept { return height; }
    double UsableLength() const noexcept;
    double WidthLessMargin() const noexcept;
    double UsableFloorArea() const noexcept;
    double LoadFloorArea() const noexcept;
    bool HasNoProfile() const noexcept;
    // Neither profile changes height along the container: no ceiling points (normalisation takes a
    // ceiling of one height as the container's own) and a floor, if any, of one height throughout.
    bool ProfileLevel() const noexcept;
    bool IsPlainBox() const noexcept;
    bool OverhangAllowed() const noexcept;
    double LengthLessOverhang() const noexcept;
    double PalletLength() const noexcept;
    double WidthLessOverhang() const noexcept;
    double PalletWidth() const noexcept;
    double PreparedLength() const noexcept { return origLength; }
    double PreparedWidth() const noexcept { return origWidth; }
    double WeightLimitForLength(double len) const noexcept { return weightPerLength * len; }
    bool WithinValueMax(double value) const noexcept;
    double VolumeCapacity() const noexcept;
    double ProfileVolume(bool ceiling) const;
    double UsableVolume() const;
    bool InFullHeightRegion(double l, double w) const noexcept;
    double ProfileHeightAt(bool ceiling, double l, double w) const noexcept;
    // The profile at x along its axis (the length, or the width in front view), reached from above
    // x or, with before, from below it: a step at x answers with its far or its near side.
    double ProfileAlong(bool ceiling, double x, bool before) const noexcept;
    double FloorHeightAt(double l, double w) const noexcept;
    double CeilingHeightAt(double l, double w) const noexcept;
    // The lowest ceiling over a footprint and the highest floor under it (steps, slopes and profile
    // points inside the footprint counted).
    double CeilingOver(double back, double front, double left, double right) const noexcept;
    double FloorUnder(double back, double front, double left, double right) const noexcept;
    // A box clear of the container's own shape: under the ceiling and on or above the floor over
    // its whole footprint, and in no lost space. The walls are the caller's to test.
    bool ShapeAdmits(const T3DBaseSpace& box) const noexcept;
    // The container has a profile or lost spaces that ShapeAdmits can refuse a box for.
    bool HasShape() const noexcept { return ceilingVaries || floorVaries || !lostSpaces.empty(); }
    bool OnFloor(const T3DCoord& crd) const noexcept;
    double CeilingLengthAt(double l, double h) const noexcept;
    double FloorLengthBelow(double h) const noexcept;
    double CeilingWidthAt(double w, double h) const noexcept;
    double FloorWidthAtHeight(double w, double h) const noexcept;
    double FloorWidthLimit(double w, double h) const noexcept;
    double FloorHeightAtWidth(double h, double w) const noexcept;
    double WidthAtHeight(double l, double h) const noexcept;
    double AvailableWidth(double l, double h) const noexcept { return WidthAtHeight(l, h); }
    double MaxHeightDiffAt(bool both, double h) const noexcept;
    double MaxHeightDiffBetween(const t3DSpace& space, const t3DSpace& other) const noexcept;
    void SetPalletLayerDefaults();

    // ---- quarter turns and restore ----
    // Turns the profiles, lost spaces, zones and everything measured along an axis with the
    // container, so that every query answers in the frame the container now lies in.
    void Rotate90();
    void RotateBack();
    // The container's own length coordinate (where its axles lie) of the point (l, w) of the frame
    // a zone's quarter turns and width mirror put it in.
    double OwnLengthAt(double l, double w) const noexcept;
    // The frame's length runs as the container's own: a forward move along it is one the finished
    // load, positioned in the container's own frame, can make.
    bool LengthAxisOwn() const noexcept { return rotation == 0; }
    void RestoreDims();
    void RestoreOriginal();
    // The kept length overhang back on the axis that is the container's length.
    void RestoreLengthOverhang() noexcept;

    // ---- zones and lost spaces ----
    // Appends a generated zone and returns it so the caller can set its marks.
    tZoneInfo& AddZone(int32_t& count, uint8_t kind, const T3DCoord& crd, double l, double w, double h,
                       int32_t corner);
    tZoneInfo& AddFullZone(int32_t& count, uint8_t kind, int32_t corner);
    void CreateMiddleGap();
    bool HasZones() const noexcept { return !zones.empty(); }
    bool HasGivenZones() const noexcept { return !zones.empty() && !autoZoned; }
    bool FitsInSomeZone(const t3DObject& obj) const noexcept;
    double ZonesVolume() const noexcept;
    bool LostSpaceOverlaps(const tSpaceData& space) const noexcept;
    bool LostSpaceInRange(double lFrom, double lTo, double wFrom, double wTo) const noexcept;
    // A lost space that may be stood on has its top at the point's height and holds the point in its
    // top face, back and left edges included (as a piece's face holds a spot at its corner).
    bool LostSpaceCarries(const T3DCoord& c) const noexcept;
    // The height and floor points mirrored across the width.
    void MirrorProfilesInWidth() noexcept;
    void ReverseProfiles() noexcept;

private:
    double Margin() const noexcept { return settings.loadingmargin; }
    void SortAndCutZones();
    void CheckFlexZoneChain();
    void AddDividerZones();
    void DecideMirror();
    void MirrorInWidth();
    void MirrorInLength();
    double ProfileExtreme(bool ceiling, double back, double front, double left, double right) const noexcept;
};

// A load stacked under one container's same-code and same-sequence rules holds in the other.
inline bool SameStackRules(const TContainerInfo& a, const TContainerInfo& b) noexcept {
    return a.settings.stacksamecodeonly == b.settings.stacksamecodeonly &&
           a.settings.stacksamesequenceonly == b.settings.stacksamesequenceonly;
}

}  // namespace trv
