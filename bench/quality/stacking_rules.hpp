// The job's stacking rules judged on a placed plan: bottom-only units stand on the floor (or on
// units of their own kind), top-only units carry nothing of another kind, no more units of a kind
// stand one upon another than its maximum stack, no unit carries more weight than its maximum
// supported weight, and a unit of one stack code stands on one of another only where the job's
// stack matrix lists the pair (with "stack same code only", only on its own code). Units of one
// kind are those of one product in one configuration, as the planner groups them for stacking.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "quality/check_documents.hpp"
#include "quality/plan_geometry.hpp"

namespace trv {

// The rules of one block's units, as its product, configuration or given orientation sets them.
struct TStackRule {
    bool known = false;          // false: the block's product or unit could not be resolved
    int32_t product = -1;        // with config: the kind of unit; index into the job's products
    int32_t config = -1;         // configuration index; -1 for the product's own units
    bool bottomOnly = false;
    bool topOnly = false;        // also set by a supported weight of (nearly) nothing
    int64_t maxStack = 999999;   // units of the kind one upon another, the block's own included
    double maxSupported = kCheckNoWeightLimit;  // weight one unit may carry from what stands above it
    double unitWeight = 0;       // of one unit of the block
    bool codeKnown = false;      // the block's stack code is known (its product's, or its load's next-stage code)
    int32_t stackCode = -1;      // the number of its stack code; below 1: none
    bool SameKind(const TStackRule& o) const noexcept { return product == o.product && config == o.config; }
    bool LimitsWeight() const noexcept { return maxSupported < kCheckNoWeightLimit; }
};

enum class TStackFaultKind : uint8_t {
    sfBottomOnly,  // a bottom-only block stands on a block of another kind
    sfTopOnly,     // a top-only block carries a block of another kind
    sfMaxStack,    // more units of a kind one upon another than the lowest one's maximum stack
    sfWeight,      // a unit carries more than its maximum supported weight
    sfStackCode,   // a unit stands on one whose stack code the matrix does not let it stand on
    sfSameCode,    // with "stack same code only", a unit stands on one of another stack code
    sfStraight,    // with "straight stacks only", a unit stands on one of another footprint or off its grid
};

// The stack matrix of a container's run: the pairs (upper, lower) of code numbers it allows.
struct TStackCodeRules {
    std::set<std::pair<int32_t, int32_t>> allowed;
    bool sameCodeOnly = false;
    bool straightOnly = false;  // the container stacks straight: each unit on a unit of its footprint
    bool Allows(int32_t upper, int32_t lower) const {
        if (sameCodeOnly) return upper == lower;
        return upper < 1 || lower < 1 || allowed.count({upper, lower}) != 0;
    }
};

struct TStackFault {
    TStackFaultKind kind = TStackFaultKind::sfWeight;
    int32_t block = 0;   // the block whose rule is broken (index into the result's blocks)
    int32_t other = -1;  // the block it stands on or carries; -1 where none is named
    double value = 0;    // units one upon another, or the weight the most loaded unit carries
    double limit = 0;    // the rule's bound
};

// The faults among `blocks` (the result's blocks of one container; `pieces` and `grid` their solid
// parts as the overlap and support checks use them). A block rests on another when that one's top
// lies within the allowed step below its bottom under an overlap of more than the tolerance both
// ways. Weight flows down: each column of units passes its own weight and what rests on it to what
// it stands on, shared by the areas it rests on (the floor takes its part); the bottom unit of a
// column carries the units above it in the column and what rests on the column.
std::vector<TStackFault> StackingFaults(const std::vector<TCheckBlock>& result, const std::vector<int32_t>& blocks,
                                        const std::vector<TStackRule>& rules, const std::vector<TPiece>& pieces,
                                        const TFootprintGrid& grid, const TContainerGeometry& g,
                                        const TSupportStep& step, const TStackCodeRules& codes = {});

}  // namespace trv
