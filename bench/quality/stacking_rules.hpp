// The job's stacking rules judged on a placed plan: bottom-only units stand on the floor (or on
// units of their own kind), top-only units carry nothing of another kind, no more units of a kind
// stand one upon another than its maximum stack, and no unit carries more weight than its maximum
// supported weight. Units of one kind are those of one product in one configuration, as the
// planner groups them for stacking.
#pragma once

#include <cstdint>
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
    bool SameKind(const TStackRule& o) const noexcept { return product == o.product && config == o.config; }
    bool LimitsWeight() const noexcept { return maxSupported < kCheckNoWeightLimit; }
};

enum class TStackFaultKind : uint8_t {
    sfBottomOnly,  // a bottom-only block stands on a block of another kind
    sfTopOnly,     // a top-only block carries a block of another kind
    sfMaxStack,    // more units of a kind one upon another than the lowest one's maximum stack
    sfWeight,      // a unit carries more than its maximum supported weight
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
                                        const TSupportStep& step);

}  // namespace trv
