// The independent check of a load plan: does every block of a result lie inside its container, free
// of every other block, resting on the floor or on blocks below, in an orientation its product
// allows, by the job's stacking rules and stack matrix, among combine codes the job lets share a
// container, inside a zone that takes it, in stop order, where the job fixes it; does every
// ordered unit appear either in a block or as unloaded; does every container carry no more than
// its payload and every axle no more than its limit; are the stages the job asks for answered,
// and the blocks' and stages' figures those of their units. Lengths are compared with a tolerance
// of 1e-6 of the container's largest side.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "quality/check_documents.hpp"

namespace trv {

enum class TViolationKind : uint8_t {
    vkReference,    // a container, product, line or configuration the job does not hold
    vkBlockShape,   // the block's size does not match its units and spreads
    vkOutside,      // beyond the container's walls, floor, ceiling or profile, or into a lost space
    vkOverlap,      // two blocks share volume
    vkFloating,     // not on the floor and nothing below
    vkSupport,      // a bottom unit's probe point rests on nothing (the placing rule for raised units)
    vkQuantity,     // loaded + unloaded is not the ordered quantity, or more than ordered is loaded
    vkOrientation,  // an orientation the product does not allow, or units not of the product's size
    vkWeight,       // a container carries more than its payload
    vkStacking,     // a stacking rule of the job is broken: bottom-only, top-only, maximum stack or the
                    // weight a unit may carry
    vkAxle,         // an axle carries more than its limit
    vkZone,         // a unit outside every zone that takes its matching code
    vkBatch,        // an earlier stop's unit stands on a later one's, or nearer the door in its lane
    vkFixed,        // a fixed box not where the job fixes it, and the answer does not say so
    vkStage,        // a stage the job asks for is missing without a word, or a stage's or block's
                    // figures disagree with its units
    vkCombination,  // units of combine codes the job does not let share a container share one
    vkBalance,      // the goods' centre of gravity lies outside the margins the settings give
};
const char* ViolationKindName(TViolationKind kind) noexcept;

struct TViolation {
    TViolationKind kind = TViolationKind::vkReference;
    std::string text;  // one line, without the kind
};

// Figures of one loaded container of the result (counted once, whatever its frequency).
struct TContainerFigures {
    int32_t seqno = 0;
    std::string containerid;
    int32_t frequency = 1;
    bool known = false;       // the job holds the container
    int32_t blocks = 0;
    int64_t units = 0;
    double loadedVolume = 0;  // units' own volume
    double volume = 0;        // length x width x height of the container
    double weight = 0;        // units' weight as the job gives it
    double maxweight = 0;
    double VolumeUtilisation() const noexcept;  // per cent; 0 for a container without volume
};

struct TCheckReport {
    std::vector<TViolation> violations;
    std::vector<TContainerFigures> containers;  // in the result's order
    // Per block of the result: the share of its bottom face that rests on the floor or on blocks
    // (0..1); -1 for a block whose container is unknown.
    std::vector<double> support;
    int32_t belowFull = 0;     // blocks supported below 100 %
    int32_t belowMinimum = 0;  // blocks whose supported share is below their container's minimum
    int32_t unsupported = 0;   // blocks with no support at all
    int32_t Count(TViolationKind kind) const noexcept;
    double OverallUtilisation() const noexcept;  // per cent over every container and its frequency
};

TCheckReport CheckPlan(const TCheckJob& job, const TCheckResult& result);

// One line per violation ("kind: text"), then per container and overall figures. With perBlock, a
// line per block supported below 100 % as well.
void WriteCheckReport(std::ostream& out, const TCheckResult& result, const TCheckReport& report, bool perBlock);

}  // namespace trv
