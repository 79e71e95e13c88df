// Box types of a run (one product to load, with its configurations), groups, loading batches
// and the boxes a job places before optimization; the measures and capacity estimates of a box
// type live in box_measures.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/big_set.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "foundation/prod_type.hpp"
#include "packing/config_info.hpp"

namespace trv {

struct TCLEBox;
class TCData;
struct TXMLConfig;
struct TXMLOrientation;
struct TXMLProduct;
struct TXMLFixedBox;
class tSpaceData;

// A group of box types of the job; built by box preprocessing.
class tGroupInfo {
public:
    int32_t index = 0;  // 0: not a real group
    int32_t sequence = 0;
    bool treatAsSet = false;
    bool beingLoaded = false;
    double volumeTarget = 0;
    double weightTarget = 0;
    double footprintTotal = 0;
    int32_t quantityTotal = 0;
    int32_t setCount = 0;    // whole sets the last target choice gave the group
    double setVolume = 0;    // volume of those sets when the choice left the group split, else 0
    bool split = false;      // the group may stay split in this container
    bool excluded = false;   // a build leaves the group's packages out (drawn by the construction)
    bool cutOff = false;     // never split: a construction of this run took the group out again, held in part

    bool IsGroup() const noexcept { return index != 0; }
};

// A loading batch: one sequence number (and one group when sequences apply within groups).
class tBatchInfo {
public:
    int32_t sequence = 0;
    int32_t sequenceAlt = 0;
    int32_t groupIndex = 0;
    double volumeTotal = 0;
    int32_t quantityTotal = 0;
    bool flagged = false;
};

// A box the job places itself before optimization.
class tFixedboxInfo : public t3DSpace {
public:
    tFixedboxInfo() = default;

    int32_t containerSeqNo = 0;
    int32_t origBoxIndex = -1;
    tBoxInfo* box = nullptr;  // resolved by box preprocessing; not owned
    int32_t orientation = 1;
    int32_t rotation = 0;
    int32_t zone = 0;  // the zone whose builds place it (AssignFixedBoxZones)

    void PutFixedBox(const TXMLFixedBox& fixedbox);

    // ---- unit spacing (package creation) ----
    // The dimensions without unit spacing and the spaced ones last derived from them, so that the
    // spacing is derived afresh on every package generation instead of added again.
    bool spacingApplied = false;
    double unspacedLength = 0;
    double unspacedWidth = 0;
    double unspacedHeight = 0;
    double spacedLength = 0;
    double spacedWidth = 0;
    double spacedHeight = 0;
};

// Room for every pick zone a job can name (codes 0 to 255), so no zone is ever dropped.
constexpr int32_t kMaxPickZones = 256;

// The plain fields of a box type, apart so that a copy of a box type can copy them member by
// member and then re-link its configurations.
struct tBoxInfoFields {
    double lengthEdgeThickness = 0;
    double widthEdgeThickness = 0;
    int32_t autoId = 0;
    int32_t sourceAutoId = 0;
    std::string id;
    std::string description;
    int32_t masterId = 0;
    int32_t index = 0;
    int32_t po = -1;
    TProdType productType = ptBox;
    tConfigInfo baseConfig;
    bool turnable = false;
    bool mustTurn = false;
    bool flatOk = false;
    bool sideUpOk = false;
    bool endUpOk = false;
    bool upsideDown = false;
    bool onRight = false;
    bool onFront = false;
    bool bottomOnly = false;
    bool topOnly = false;
    int32_t maxStack = 0;
    double maxSupportedWeight = 0;
    int32_t stackIndex = 0;
    double backDepth = 0;
    double seatHeight = 0;
    double bulkVolume = 0;
    double unitVolume = 0;
    double effUnitVolume = 0;
    double weight = 0;
    // The unit's weight as the job gives it: weight may turn into a count or a stacking point
    // for the search, the figures shown while it runs stay in kilograms.
    double givenWeight = 0;
    bool noOverhangOnTop = false;
    int32_t sequence = 0;
    int32_t origSequence = 0;
    tBatchInfo* batch = nullptr;
    int32_t groupIndex = 0;
    int32_t origGroupIndex = 0;
    tGroupInfo* group = nullptr;
    tGroupInfo* groupAlt = nullptr;
    bool noSequence = false;
    int32_t roundQuantity = 0;
    int32_t quantity = 0;
    int32_t origQuantity = 0;
    bool optional = false;
    bool optionalAlt = false;
    int32_t remaining = 0;
    int32_t maxPerContainer = 1;
    int32_t loadedCount = 0;
    int32_t stackCode = -1;
    int32_t combiCode = 0;
    bool loadOnOutside = false;
    bool hasStackHeight = false;
    double stackHeight = kUnlimitedValue;
    double nestedVolumeStep = 0;
    double cost = 0;
    double qValue = 0;
    bool loadableInOwnBox = false;
    int32_t numOwnBoxes = 0;
    int32_t numOwnBoxesAlt = 0;
    TByteSet matching;
    int32_t bundleQuantity = 0;
    bool configUnitIsPerc = false;
    double lengthPadding = 0;
    double widthPadding = 0;
    double heightPadding = 0;
    int32_t maxNumPerContainer = 0;
    bool boltedInPlace = false;
    bool supportsSameFootprintOnly = false;
    bool thirdFootprintFlag = false;
    bool sameFootprintIfSameStack = false;
    uint8_t topType = ttFull;
    double topLength = 0;
    double topWidth = 0;
    int32_t pickQuantity = 0;
    int32_t stackIx = 0;
    bool mergedLines = false;
    uint8_t lineOrientations = 0;  // the orientation set its line gives (bits as the line holds them); 0: none
    int32_t lineMaxStack = 0;      // the most units its line lets stand one upon another; 0: the line sets none
    bool userFlag = false;
    int32_t numItems = 0;
    double positionStep = 1.0;
    int32_t minConfigUnits = 1;
    double minSupportFactor = 0;
    int32_t workCounter = 0;
    int32_t largestLineQuantity = 0;
    int32_t maxPriority = -1;
    int32_t priorityLevel = -1;
    int32_t largestBlock = 0;
    bool visited = false;
    int32_t removedCount = 0;
    int32_t layerStarts = 0;  // zones of layered pallet loads this box type began (the placement raises it)
    int32_t placedCount = 0;
    std::optional<TBigSet> containerSet;
    std::optional<TBigSet> containerSetSaved;
    bool hasFixedBox = false;
    bool workFlag = false;
    bool cannotStandOnAll = false;
    int32_t countLimit = kUnlimitedCount;
    bool weakTop = false;
    tConfigInfo* mainConfig = nullptr;  // one of configs; not owned
    int32_t workCounterA = 0;
    int32_t workCounterB = 0;
    bool sofaSelfPair = false;
    std::array<uint8_t, kMaxPickZones> pickZoneList{};
    int32_t pickZoneCount = 0;
    TByteSet extraCodes;
    int32_t pickZone = -1;        // the allocated pick zone (code 0..255); -1: none
    uint8_t pickZoneMode = 0;     // 1: the box comes from a single zone, 2: from several; 0: not set
    int32_t unitsPerStagingPosition = 1;  // units one staging position takes; below 1 counts as 1
    double stackingFactor = 1.0;          // drawn by each build; copied into the box's packages

};

// The orientation flags of a unit as the engines read them: which of the six orientation codes
// (see PlacedDims) a unit of a product may take. Filled from the product (OrientationFlagsOf) or
// from a box type (tBoxInfo::OrientationFlags).
struct tOrientationFlags {
    bool flatOk = true;      // upright: codes 1 and 2
    bool turnable = true;    // the quarter turn about the vertical: codes 2, 4 and 6
    bool mustTurn = false;   // upright only turned: code 2, never 1
    bool endUpOk = true;     // on its end: codes 3 and 4
    bool sideUpOk = true;    // on its side: codes 5 and 6
    bool upsideDown = true;  // sofas and complex products: code 2
    bool onRight = true;     // sofas and complex products: code 4
    bool onFront = true;     // sofas and complex products: code 6
    TProdType productType = ptBox;
};

// A roll is round across its given height, its length and width the diameter. One whose length and
// width differ is no such cylinder in any orientation: it takes a box's orientations (a roll's
// turned codes repeat a circle) and is loaded as the box it fills.
inline TProdType OrientationTypeOf(TProdType type, double length, double width) noexcept {
    return type == ptRoll && !TolEqual(length, width) ? ptBox : type;
}

// A line's own orientation set goes to the engines orientation by orientation (one record per
// orientation it allows, and no other) for units of an ordinary shape: the flags it maps to cannot
// say "6 but not 5". Sofas, complex goods and volume goods take it through their flags.
bool LineOrientationsByRecord(TProdType type) noexcept;

// Whether the flags allow orientation code 1..6 (any other code: no). uprightOnly leaves a plain
// unit codes 1 and 2 only; a roll takes one of two codes that place it alike.
bool OrientationAllowed(const tOrientationFlags& flags, int32_t code, bool uprightOnly) noexcept;
// The placed length, width and height of a unit of L x W x H in orientation code, by the table of
// its shape (sofas and complex products have their own).
TPlacedDims PlacedUnitDims(const tOrientationFlags& flags, int32_t code, double L, double W, double H) noexcept;
// A product's flags as its master data (or the job) gives them.
tOrientationFlags OrientationFlagsOf(const TXMLProduct& product) noexcept;
// Whether a configuration's own flags allow orientation code 1..6 (placed by PlacedDims).
bool ConfigOrientationAllowed(const TXMLConfig& config, int32_t code) noexcept;

class tBoxInfo : public t3DObject, public tBoxInfoFields {
public:
    tBoxInfo();
    // A deep copy: configurations are copied and re-linked to the copy; references to groups,
    // batches and other box types' configurations still point at the source's (tBData's copy
    // re-aims them).
    tBoxInfo(const tBoxInfo& other);
    tBoxInfo& operator=(const tBoxInfo& other);
    ~tBoxInfo() = default;

    std::vector<std::unique_ptr<tConfigInfo>> configs;  // in the order added

    bool IsRoll() const noexcept { return productType == ptRoll; }
    bool IsSofaOrComplex() const noexcept { return productType == ptSofa || productType == ptComplex; }

    // Building a box type.
    void PutBox(TCLEBox& input);
    // A further line may join this box type only when its units may take the same orientations
    // and stand as high: the box type's orientations and stack limit are its first line's.
    bool SameLineRules(const TCLEBox& input) const noexcept;
    // A configuration's stack limit as stored (0: unlimited), held to the line's own limit.
    int32_t LineCappedStack(int32_t maxStack) const noexcept;
    void PutOrientation(const TXMLOrientation& orientation);
    void PutConfig(const TXMLConfig& config);
    // Adds a part space to the last configuration; false when the box has none yet.
    bool PutConfigElement(const t3DSpace& element);
    void CreateOrientations(bool uprightOnly, int32_t units, int32_t priority);
    tOrientationFlags OrientationFlags() const noexcept;
    tConfigInfo* CreateVolumeConfig(int32_t units, double volume);
    tConfigInfo* DeriveDimsFromVolume(const TCData& containers, int32_t mode, int32_t units, int32_t priority);
    void RemoveConfig(tConfigInfo* config);
    void SwapLengthWidth();

    // Queries of the box's configurations.
    bool HasSameOrientation(const TXMLOrientation& orientation) const;
    // Some configuration's matching codes meet the space's: the space may take the box type.
    bool MatchesSpace(const tSpaceData& space) const noexcept;
    bool ConfigsMatchMainHeight() const;
    bool HasConfigWithFootprint(double a, double b) const;
    bool HasConfigWithSide(double a, double b) const;
    const tConfigInfo* FindEquivalentConfig(const tConfigInfo* config) const;
    bool OwnsConfig(const tConfigInfo* config) const noexcept;
    bool InMarkedBatch() const noexcept { return batch != nullptr && batch->flagged; }
    bool RemovalKeepsContainerCount(int32_t n) const noexcept;
    bool StackCodeForUnits(int32_t n, int32_t& code) const noexcept;
    double UnitVolume() const noexcept;
    double UnitWeight() const noexcept;
    bool FirstConfigIsStack() const noexcept;
    bool HasStackCodeConfig() const noexcept;
    bool HasStructuredTop() const noexcept { return topType != ttFull && topType != ttTapered; }
    double NestedStackVolume() const noexcept { return (quantity - 1) * nestedVolumeStep + unitVolume; }
    bool LargestBundleMultiple(int32_t n, int32_t& m) const noexcept;
    double MinHeightForUnits(int32_t n) const noexcept;
    int32_t MaxConfigUnits(int32_t n, bool use) const noexcept;
    int32_t MaxFitInContainer(const TContainerInfo& container, int32_t n, bool use) const noexcept;
    int32_t CapacityInSpace(int32_t n, bool use, double l, double w, double h) const noexcept;
    int32_t CapacityInStrip(int32_t n, bool use, double l, double w, double h) const noexcept;
    int32_t UnitsPerFootprint(const T3DBaseObject& area) const noexcept;
    bool SameId(const tBoxInfo& other) const noexcept { return !other.optional && other.id == id; }
    bool Equivalent(const tBoxInfo& other, bool exclude, double tolerance) const;
    bool OnPositionGrid(double a1, double a2, double b1, double b2) const noexcept;
    void RaiseMaxFit(const tConfigInfo& config, int32_t n, double l, double w, double h) noexcept;
    void NextPriority(int32_t units) noexcept;

private:
    tConfigInfo& AddNewConfig(double l, double w, double h, bool fromCfg);
    void CopyConfigsFrom(const tBoxInfo& other);
};

// ---- configuration tests that read the owning box type ----------------------------------------

inline bool tConfigInfo::UsesNesting() const noexcept {
    return box != nullptr && box->hasStackHeight && IsUpright() && units == 1;
}

inline bool tConfigInfo::IsUprightShaped() const noexcept {
    return IsUpright() && box != nullptr && box->topType != ttFull;
}

inline bool tConfigInfo::IsUprightStructuredTop() const noexcept {
    return IsUpright() && box != nullptr && box->topType != ttFull && box->topType != ttTapered;
}

inline bool tConfigInfo::NoOverhangOnTop() const noexcept { return box != nullptr && box->noOverhangOnTop; }

inline bool tConfigInfo::SameFootprintIfSameStack() const noexcept {
    return box != nullptr && box->sameFootprintIfSameStack;
}

inline int32_t tConfigInfo::BoxStackCode() const noexcept { return box != nullptr ? box->stackCode : -1; }

// Only an upright single unit shows the box's own top; everything else counts as Full.
inline uint8_t tConfigInfo::TopType() const noexcept {
    if (box == nullptr || !IsUpright() || units > 1) return ttFull;
    const uint8_t t = box->topType;
    if (orientation == 2) {
        if (t == ttLengthBars) return ttWidthBars;
        if (t == ttWidthBars) return ttLengthBars;
    }
    return t;
}

inline double tConfigInfo::EdgeAcrossWidth() const noexcept {
    if (box == nullptr) return 0;
    if (orientation == 1) return box->lengthEdgeThickness;
    if (orientation == 2) return box->widthEdgeThickness;
    return 0;
}

inline double tConfigInfo::EdgeAcrossLength() const noexcept {
    if (box == nullptr) return 0;
    if (orientation == 1) return box->widthEdgeThickness;
    if (orientation == 2) return box->lengthEdgeThickness;
    return 0;
}

inline double tConfigInfo::TopLength() const noexcept {
    if (units >= 2 || box == nullptr) return length;
    if (orientation == 1) return box->topLength;
    if (orientation == 2) return box->topWidth;
    return length;
}

inline double tConfigInfo::TopWidth() const noexcept {
    if (units >= 2 || box == nullptr) return width;
    if (orientation == 1) return box->topWidth;
    if (orientation == 2) return box->topLength;
    return width;
}

inline double tConfigInfo::TaperInsetLength() const noexcept {
    return TopType() == ttTapered ? (length - TopLength()) / 2 : 0;
}

inline double tConfigInfo::TaperInsetWidth() const noexcept {
    return TopType() == ttTapered ? (width - TopWidth()) / 2 : 0;
}

inline double tConfigInfo::TopSupportSize() const noexcept {
    switch (TopType()) {
        case ttTapered:
            // The box's top length and width unexchanged, in both upright orientations.
            return std::min(length - box->topLength, width - box->topWidth);
        case ttPerimeter:
            return std::min(length - 2 * EdgeAcrossLength(), width - 2 * EdgeAcrossWidth());
        case ttLengthBars:
            return width - 2 * EdgeAcrossWidth();
        case ttWidthBars:
            return length - 2 * EdgeAcrossLength();
        case ttCorners:
            return (length - 2 * EdgeAcrossLength()) + (width - 2 * EdgeAcrossWidth());
        default:
            return 0;
    }
}

inline bool tConfigInfo::TopTypeAccepts(const tConfigInfo& upper) const noexcept {
    const uint8_t t = TopType();
    if (t == ttFull || t == ttTapered) return true;
    const bool spansLength = TolGreaterEqual(upper.length, length - 2 * EdgeAcrossLength());
    const bool spansWidth = TolGreaterEqual(upper.width, width - 2 * EdgeAcrossWidth());
    switch (t) {
        case ttPerimeter: return spansLength || spansWidth;
        case ttLengthBars: return spansWidth;
        case ttWidthBars: return spansLength;
        case ttCorners: return spansLength && spansWidth;
        default: return true;
    }
}

inline bool tConfigInfo::CanCarry(const tConfigInfo& upper) const noexcept {
    if (upper.stackCode > stackCode) return false;
    if (!TolLessEqual(upper.stackWeight, maxSupportedWeight)) return false;
    if (upper.stackId != stackId && (upper.BottomOnly() || TopOnly())) return false;
    return TopTypeAccepts(upper);
}

inline int32_t tConfigInfo::StackCount(double h) const noexcept {
    if (TolGreater(height, h)) return 0;
    int64_t n;
    if (UsesNesting()) {
        // The first unit takes its full height, each further one only the nesting increment.
        n = Trunc64((h - height) / (box->stackHeight + heightPadding)) + 1;
    } else {
        n = Trunc64(h / height);
    }
    n = std::min<int64_t>(n, maxStack);
    return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

}  // namespace trv
