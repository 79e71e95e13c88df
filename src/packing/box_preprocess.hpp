// Box preprocessing of one run in one engine search thread: after the engine interface has put the
// boxes, orientations, configurations, rules and fixed boxes, and after the container set has been
// prepared, it decides every box type's configurations, the container types each fits, the order,
// sequences, batches and groups of the box types, the combination codes that remain, and the
// totals, statistics and profile flags that package creation and the engines read. The container
// adaptation that follows it adjusts the container types to the boxes of the run.
//
// ProcessBoxData runs the steps in their fixed order; each step is also callable on its own (with
// the working state that the steps hand on) so that tests can look at one step's effect.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/big_set.hpp"

namespace trv {

class TStopPoll;
class tBData;
class tBoxInfo;
class tConfigInfo;
class TCData;
class TContainerInfo;

// Does nothing when the container set is empty. stop (may be null): the job's stop and deadline,
// polled inside the steps whose work grows with the square of the box types; false when it cut
// the preprocessing short: the model is then half made and no search may start from it.
bool ProcessBoxData(tBData& bdata, TCData& containers, TStopPoll* stop = nullptr);

// Right after ProcessBoxData, once per thread.
void AdaptContainers(tBData& bdata, TCData& containers);

namespace boxprep {

// What one step of ProcessBoxData hands on to a later one.
struct tPreprocessState {
    int32_t firstCombiCode = 0;         // combination code of the first box type
    std::optional<TBigSet> codesInUse;  // combination codes of the box types, until the compaction
    bool nothingStacks = true;          // every usable configuration is bottom-only with maxStack 1
    double largestDensity = 1e-6;       // stack weight per volume, densest configuration
    bool hasRollBoxes = false;          // among the box types still to load
    bool hasOtherBoxes = false;
};

// Marks a configuration that can never be filled.
inline constexpr int32_t kNeverUnits = 999999;
// Supported weight meaning "no limit".
inline constexpr double kNoWeightLimit = 9999999.0;

// Rolls loaded as boxes: all under "rollloadingrule" 3, and a roll whose length and width differ
// (OrientationTypeOf), which has no circle for the round overlap and clearance tests.
bool RollLoadedAsBox(const tBoxInfo& box, const TContainerInfo& c0) noexcept;

// ---- configurations ----
void SetUp(tBData& bd, TCData& cd, tPreprocessState& st);
void GenerateConfigs(tBData& bd, TCData& cd);
void SetConfigDefaults(tBData& bd, TCData& cd);
void SortBoxTypes(tBData& bd);
void PairPredefinedLayers(tBData& bd, TCData& cd);

// ---- run profile, container fit and totals ----
void IndexAndProfile(tBData& bd, TCData& cd, tPreprocessState& st);
void FitContainers(tBData& bd, TCData& cd, tPreprocessState& st);
void LimitSupportedWeights(tBData& bd, TCData& cd, const tPreprocessState& st);
void AdjustContainerSettings(tBData& bd, TCData& cd, const tPreprocessState& st);

// The steps that take a stop poll end early once it has seen a stop (their results are then
// partial).

// ---- sequences, batches and groups ----
void CountStacking(tBData& bd, TStopPoll* stop = nullptr);
void FeatureSequences(tBData& bd, TCData& cd);
void BuildBatches(tBData& bd);
void BuildGroups(tBData& bd);
void RenumberSequences(tBData& bd, TStopPoll* stop = nullptr);

// ---- fixed boxes, combination codes and simplifications ----
void ResolveFixedBoxes(tBData& bd);
void CompactCombiCodes(tBData& bd, tPreprocessState& st);
void SetReachDefault(tBData& bd, TCData& cd);
void SimplifyWeights(tBData& bd, TCData& cd);
void SimplifyStackCodes(tBData& bd, TStopPoll* stop = nullptr);

// Deletes combination code c, which no combination set holds any more: the codes above it move
// down by one in every set, in the codes in use and on the box types. While the codes in use are
// kept, the sets must hold no other codes (as after their cut to the codes in use).
void RemoveCombiCode(tBData& bd, tPreprocessState& st, int32_t c);

// Does a configuration of the box fit this container type by floor, height, volume, weight,
// matching and zones (the container-fit test of the preprocessing)?
bool ConfigFitsContainer(const tBData& bd, const tBoxInfo& box, const tConfigInfo& config,
                         const TContainerInfo& container);

}  // namespace boxprep
}  // namespace trv
