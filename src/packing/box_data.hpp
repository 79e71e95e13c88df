// The box data of one run in one engine search thread: box types, fixed boxes, packages, sofa
// part shapes, batches and groups, the stack-rule matrix and the combination-code sets, and the
// totals and profile flags that box preprocessing derives. Each thread owns its own copy and
// changes it without locks; a copy is deep and re-aims every internal reference at itself.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/big_set.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/opt_info.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"
#include "packing/package_info.hpp"

namespace trv {

struct TCLEBox;
class IMyCodesite;
class TContainerInfo;
class tSpaceData;
struct TXMLConfig;
struct TXMLFixedBox;
struct TXMLOrientation;

constexpr int32_t kMaxCombiCodes = 1024;

// Feature codes under which further lines of one master product merge into one box type.
inline constexpr std::array<const char*, 3> kLineMergeFeatureCodes = {"HZV", "USE_MASTERID", "BrennMasterId"};

// The plain fields, apart so that a copy can take them member by member before re-aiming.
struct tBDataFields {
    std::shared_ptr<IMyCodesite> trace;  // the process-wide tracing facade
    // The share of the container a block may take: sizeFracA along the length, sizeFracW across
    // the width, sizeFracB up the height.
    float sizeFracA = 0;
    float sizeFracW = 0;
    float sizeFracB = 0;
    // Blocks under a ceiling or floor profile as large as in a plain box (the pallet engine's: its fit
    // check keeps each block clear of the profile, and blocks cut to 80 % left room it never filled).
    bool fullBlocksUnderProfile = false;
    bool mixedSequences = false;
    int32_t numSequences = -1;
    // The stacking rules of the container being searched (each container its own settings);
    // before any search, the rules every container of the job shares.
    bool stackSameCodeOnly = false;
    bool combineSameCodeOnly = false;
    bool stackSameSequenceOnly = false;
    bool someStackSameCodeOnly = false;  // some container of the job stacks only the same code
    bool unstackableFloorHeavy = false;
    tGData* gData = nullptr;          // the thread's; not owned
    TXMLOptInfo* options = nullptr;   // the thread's run options; not owned
    std::vector<int32_t> counts;
    tBoxInfo* currentBox = nullptr;
    int32_t boxTypeCount = 0;
    int32_t engineCounterA = 0;
    int32_t engineCounterB = 0;
    int32_t totalQuantity = 0;
    bool onlyRolls = false;
    bool allStandingRolls = true;
    bool rollsMixed = false;
    bool bottomOnlyBox = false;
    bool stackCodesUsed = false;
    bool severalCombiCodes = false;
    bool topTypesUsed = false;
    bool structuredTopsUsed = false;
    bool partialPicks = false;
    bool fromConfigsUsed = false;
    bool mergedBoxes = false;
    bool partSpacesUsed = false;
    bool footprintRulesUsed = false;
    bool nestingUsed = false;
    bool sofasUsed = false;
    bool percentUnitsUsed = false;
    bool finishEachSequence = false;
    bool perContainerLimits = false;
    bool configsKeepBoxHeight = true;
    bool groupsAsSets = false;
    bool engineFlagA = false;
    bool engineFlagB = false;
    int32_t numBoxTypes = 0;
    int32_t requestedUnits = 0;
    int32_t totalUnits = 0;
    bool hasOptionalBoxes = false;
    double minUnitLength = 0;
    double maxUnitLength = 0;
    double minUnitHeight = 0;
    double maxUnitHeight = 0;
    double minFootprintSide = 0;
    double maxUnitWeight = 0;
    double zoneLengthNeed = 0;
    double zoneWidthNeed = 0;
    double totalVolume = 0;
    double avgBaseHeight = 0;
    double avgUnitVolume = 0;
    double avgUnitWeight = 0;
    double loadableFootprint = 0;
    double avgUnitFootprint = 0;
    bool hasFixedBoxes = false;
    bool heavyStackRisk = false;
    int32_t numBatches = 0;
    // Groups as the build's group exclusion counts them: a group never split is one record over
    // all its stops, counted here once per stop its lines name.
    int32_t numGroupParts = 0;
    bool hasRolls = false;
    std::vector<t3DObject> shapes;  // sofa part shapes; configurations refer to them by position
    double largestBoxDim = 0;
    double largestMinBoxDim = 0;
    double smallestMinBoxDim = kUnlimitedValue;
    double minLength = kUnlimitedValue;
    double minWidth = kUnlimitedValue;
    double minLengthAtPrep = 0;
    double minWidthAtPrep = 0;
    double minHeightAtPrep = 0;
    double minHeight = kUnlimitedValue;
    double maxLength = 0;
    double maxWidth = 0;
    double maxHeight = 0;
    bool singlePlainBoxType = false;
    int32_t maxStackCount = 0;
    bool prioritiesDiffer = false;
    double totalCost = 0;
    double totalValue = 0;
    double volumeSum = 0;
    int32_t highestComponent = -1;
    int32_t loadTargetValue = 0;
    bool loadTargetsLimited = false;  // the limited answer of SetLoadTargets for the container being searched
    bool layerQuantityCut = false;
    bool engineRowFlag = false;
    // Switches of the pallet engine's construction; nothing sets them yet, so they stay off.
    bool WideDrawSwitch = false;      // five filled slots are drawn with the even bounds 0.2 .. 0.8
    bool DistanceSortOff = false;     // the cycles never draw the distance sort
    bool KeepSpotsSwitch = false;     // a spot where nothing fitted is set aside, not removed
    bool NegativeTierSwitch = false;  // the slot trim keeps runners-up behind a negative best
    bool SpotDominanceOff = false;    // the two-spot choice also weighs spots in line behind spot 1
    bool PatternSwitch = false;       // with ftrHZV, lets a build draw the layer-pattern switch
    // Stack-rule matrix: stackRuleSize x stackRuleSize cells, [upper code][lower code].
    std::vector<uint8_t> stackRules;
    // The matrix's chains, same cells: 1 when upper may stand on lower through codes between them
    // (upper on c1, c1 on c2, ..., on lower), kept with every rule put.
    std::vector<uint8_t> stackChains;
    int32_t stackRuleSize = 0;
    int32_t numCombiCodes = 0;
    // Combination sets of the codes 1 .. kMaxCombiCodes (set of code c at position c - 1); empty
    // until the engine interface creates them.
    std::vector<TBigSet> combiSets;
    TByteSet zoneFilter;
    uint8_t numPickZones = 0;
    TByteSet pickZones;
    TByteSet matchedZones;
};

class tBData : public tBDataFields {
public:
    tBData(TXMLOptInfo* runOptions, tGData* gapData);
    tBData(const tBData& other);
    tBData& operator=(const tBData& other);
    ~tBData() = default;

    std::vector<tBoxInfo*> activeBoxes;                      // not owning
    std::vector<std::unique_ptr<tBoxInfo>> boxes;            // a box's index is its position
    std::vector<std::unique_ptr<tFixedboxInfo>> fixedBoxes;
    tPackageList packages;  // kept between generations, see tPackageList
    std::vector<std::unique_ptr<tBatchInfo>> batches;
    std::vector<std::unique_ptr<tGroupInfo>> groups;
    std::vector<tBoxInfo*> engineBoxes;                      // the construction's working list; not owning

    // ---- rule filling (called per thread by the engine interface) ----
    void InitStacks(int32_t numstacks);
    // False (logged) when a code lies outside the matrix.
    bool PutStackRule(int32_t highindex, int32_t lowindex, const std::string& s);
    static void SetStackRuleCell(uint8_t& cell, uint8_t value) noexcept { cell = value; }
    void InitCombiCodes(int32_t numcodes, bool nonCombinable);
    // False (logged) when a code lies outside 1 .. kMaxCombiCodes or the sets do not exist.
    bool AllowCombination(int32_t code1, int32_t code2);
    bool ForbidCombination(int32_t code1, int32_t code2);
    bool PutCombiRule(int32_t highindex, int32_t lowindex, bool nonCombinable);
    void InitFixedBoxes(int32_t numfixed);
    bool PutFixedBox(int32_t boxix, const TXMLFixedBox& fixedbox);

    // Puts one product-to-load line; with mergeLines (one of kLineMergeFeatureCodes is set) a
    // non-optional line of an already-put non-optional box type with the same master id,
    // sequence, group and order goes into that box type. Returns the box type's index.
    int32_t PutBox(TCLEBox& input, bool mergeLines);
    bool PutOrientation(int32_t boxIndex, const TXMLOrientation& orientation);
    bool PutConfig(int32_t boxIndex, const TXMLConfig& config);
    bool PutConfigElement(int32_t boxIndex, const t3DSpace& element);

    // Numbers the combination components of the box types into their po.
    void NumberComponents();

    // Orders: -1 when a goes first, 1 when b does, 0 when equal. Sort with SafeSort.
    static int CompareBoxesByVolume(const tBoxInfo& a, const tBoxInfo& b) noexcept;
    static int CompareBoxesByStackCode(const tBoxInfo& a, const tBoxInfo& b) noexcept;
    static int ComparePartSpaces(const t3DSpace& a, const t3DSpace& b) noexcept;
    static int CompareBatches(const tBatchInfo& a, const tBatchInfo& b) noexcept;

    // ---- queries and resets ----
    // The container's own same-code and same-sequence rules hold while it is searched and finished.
    void UseContainerStackRules(bool sameCodeOnly, bool sameSequenceOnly) noexcept {
        stackSameCodeOnly = sameCodeOnly;
        stackSameSequenceOnly = sameSequenceOnly;
    }
    bool CanStackOn(int32_t upper, int32_t lower, int32_t seqA, int32_t seqB) const noexcept;
    bool CombinationAllowed(int32_t code1, int32_t code2) const noexcept;
    const uint8_t* StackRuleCell(int32_t upper, int32_t lower) const noexcept;
    // upper may end up above lower through a chain of the job's stack matrix (a direct rule is a
    // chain of one); false where the matrix does not decide (no codes, same code only, outside it).
    bool StackChainExists(int32_t upper, int32_t lower) const noexcept;
    void ResetActiveBoxes();
    void ClearPackages();
    tBatchInfo* FindBatch(int32_t sequence) const noexcept;
    void ResetPlacedCounts() noexcept;
    void ResetRemovedCounts() noexcept;
    void CopyRemaining(std::vector<int32_t>& out) const;
    // out := the per-box base counts, one entry per box type, 0 for every one (storage reused).
    void CopyZeroCounts(std::vector<int32_t>& out) const { out.assign(boxes.size(), 0); }
    void UpdateDimensionStats() noexcept;
    bool HasMixedSequences() const noexcept;
    double UnstackableFloorArea(const t3DSpace& space) const noexcept;
    double TopOnlyArea(const t3DSpace& space) const noexcept;
    void ComputeRowLimits(double l, double w) noexcept;
    bool AdvanceBoxPriority(tBoxInfo& box, const tSpaceData& space, bool reset, bool skipLayers, int32_t n) noexcept;
    // n of each active box is countsByActive at its position in activeBoxes (0 beyond the end).
    bool AdvancePriorities(const tSpaceData& space, std::span<const int32_t> countsByActive, bool reset,
                           bool skipLayers) noexcept;
    // Without a space every configuration counts; counts are by box index (0 beyond the end).
    void ComputeDimensionStats(std::span<const int32_t> countsByIndex, const tSpaceData* space,
                               bool useRemaining) noexcept;
    void QuarterDims(const TContainerInfo& container) noexcept;
    void Rotate90(const TContainerInfo& container);

private:
    bool LogsForRun() const noexcept { return options == nullptr || options->threadindex == 0; }
    void CopyListsFrom(const tBData& other);
};

// ---- inline rules -------------------------------------------------------------------------------

inline const uint8_t* tBData::StackRuleCell(int32_t upper, int32_t lower) const noexcept {
    if (upper < 0 || lower < 0 || upper >= stackRuleSize || lower >= stackRuleSize) return nullptr;
    return &stackRules[static_cast<std::size_t>(upper) * static_cast<std::size_t>(stackRuleSize) +
                       static_cast<std::size_t>(lower)];
}

inline bool tBData::CanStackOn(int32_t upper, int32_t lower, int32_t seqA, int32_t seqB) const noexcept {
    if (stackSameSequenceOnly && seqA != seqB) return false;
    if (stackSameCodeOnly) return upper == lower;
    if (upper < 1 || lower < 1) return (options == nullptr || !options->isVantric) || upper == lower;
    if (stackCodesUsed) {
        // A code beyond the matrix has no rule cell: it falls through to the code order.
        if (const uint8_t* cell = StackRuleCell(upper, lower)) return *cell != 0;
    }
    return lower >= upper;
}

inline bool tBData::StackChainExists(int32_t upper, int32_t lower) const noexcept {
    if (!stackCodesUsed || stackSameCodeOnly || StackRuleCell(upper, lower) == nullptr) return false;
    return stackChains[static_cast<std::size_t>(upper) * static_cast<std::size_t>(stackRuleSize) +
                       static_cast<std::size_t>(lower)] != 0;
}

inline bool tBData::CombinationAllowed(int32_t code1, int32_t code2) const noexcept {
    if (code1 == 0 || code2 == 0 || code1 == code2) return true;
    if (combineSameCodeOnly) return false;
    if (code1 < 1 || code1 > static_cast<int32_t>(combiSets.size())) return false;
    return combiSets[static_cast<std::size_t>(code1 - 1)].Contains(code2);
}

}  // namespace trv
