// The job's sequence rules of the loading order, shared by both engines: which keys decide before
// support (placement, layer, zone, fixed boxes, batch), the secondary direction that breaks a tie
// of the main one, and a zone's own start corner. Each engine names its block fields its own way;
// it hands them over as `tSequenceFields`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/block_order.hpp"
#include "engine/load_measures.hpp"
#include "foundation/spatial_relations.hpp"
#include "packing/container_info.hpp"

namespace trv {

// A block's fields the sequence rules read.
struct tSequenceFields {
    int32_t group = 0;    // the product group; blocks of two groups never compare under bySegment
    int32_t placeNo = 0;  // the load's placement counter
    int32_t layer = 0;    // 0 outside layer mode
    int32_t zone = 0;
    bool fixed = false;
    int32_t batch = 0;
};

// Which of the rules a load's settings switch on.
struct tSequenceRules {
    bool bySegment = false;     // groups never compare (no sequence priority, no group-crossing order)
    bool loadTogether = false;  // the placement counter decides first
    bool withinGroups = false;  // zone, fixed and batch alone decide
    bool stopAtZone = false;    // sequence means priority: nothing after the layer decides
    bool stopAtBatch = false;   // the batch does not decide
};

// The sequence rules as a comparison: -1 A first, 1 B first, 0 undecided. Layer 0 (not built in
// layers) never decides.
inline int32_t CompareSequenceFields(const tSequenceFields& a, const tSequenceFields& b,
                                     const tSequenceRules& rules) noexcept {
    if (rules.loadTogether) {
        if (b.placeNo < a.placeNo) return 1;
        if (b.placeNo > a.placeNo) return -1;
    }
    if (b.layer > 0 && b.layer < a.layer) return 1;
    if (a.layer > 0 && a.layer < b.layer) return -1;
    if (rules.stopAtZone) return 0;
    if (a.zone > b.zone) return 1;
    if (a.zone < b.zone) return -1;
    if (b.fixed && !a.fixed) return 1;
    if (a.fixed && !b.fixed) return -1;
    if (rules.stopAtBatch) return 0;
    if (a.batch > b.batch) return 1;
    if (a.batch < b.batch) return -1;
    return 0;
}

// The loading order's rules before its direction, as both engines compare two blocks: under
// segments blocks of two groups never compare and two blocks at one corner tie (0); then the
// sequence keys (within groups zone, fixed and batch alone); then a block comes after the block it
// stands on, at any height. Answers false where the direction must decide.
inline bool CompareBeforeDirection(const T3DBaseSpace& a, const T3DBaseSpace& b, const tSequenceFields& fa,
                                   const tSequenceFields& fb, const tSequenceRules& rules,
                                   int32_t& result) noexcept {
    constexpr double kAnyHeightBelow = 9999999;
    result = 0;
    if (rules.bySegment && fa.group != fb.group) return true;
    if (TolEqual(a.back(), b.back()) && TolEqual(a.left(), b.left()) && TolEqual(a.bottom(), b.bottom())) return true;
    result = rules.withinGroups ? CompareZoneBatch(tZoneBatchKey{fa.zone, fa.fixed, fa.batch},
                                                   tZoneBatchKey{fb.zone, fb.fixed, fb.batch})
                                : CompareSequenceFields(fa, fb, rules);
    if (result != 0) return true;
    if (b.Supports3DSpace(a, kAnyHeightBelow)) return (result = 1), true;
    if (a.Supports3DSpace(b, kAnyHeightBelow)) return (result = -1), true;
    return false;
}

// The secondary direction of a main loading direction (0 back, 1 front, 2 left, 3 right).
inline uint8_t SecondaryDirection(uint8_t main) noexcept {
    switch (main) {
        case 0: return 2;
        case 1: return 3;
        case 2: return 0;
        default: return 1;
    }
}

// The main and secondary directions a zone's start corner asks for.
inline void ZoneDirections(const tZoneInfo& zone, uint8_t& main, uint8_t& secondary) noexcept {
    const bool mirrored = zone.fromRight;
    switch (zone.startCorner) {
        case 0: main = 0; secondary = mirrored ? 3 : 2; break;
        case 1: main = 3; secondary = mirrored ? 1 : 0; break;
        case 2: main = 1; secondary = mirrored ? 2 : 3; break;
        default: main = 2; secondary = mirrored ? 0 : 1; break;
    }
}

// The directions one block is ordered by: the load's, or, with followZones, its given zone's (a
// block outside the zone list, or in an engine-made zone, keeps the load's).
inline void BlockDirections(const TContainerInfo& c, uint8_t direction, bool followZones, int32_t zone,
                            uint8_t& main, uint8_t& secondary) noexcept {
    main = direction;
    secondary = SecondaryDirection(direction);
    if (followZones && c.HasGivenZones() && zone >= 0 && static_cast<std::size_t>(zone) < c.zones.size())
        ZoneDirections(c.zones[static_cast<std::size_t>(zone)], main, secondary);
}

// The sequence keys of n blocks in list order (fieldsOf(i) gives block i's fields): a segment per
// run of one group (under bySegment), then the rules of CompareSequenceFields. Layers decide only
// between two layers above 0: in a segment either all are (the layer is a key) or none is (it is no
// key); both together are no order. Ranks the classes and requires distinct corners.
template <class FieldsOf>
void FillSequenceKeys(tOrderKeys& k, std::size_t n, const tSequenceRules& rules, FieldsOf&& fieldsOf) {
    int64_t seg = 0;
    std::size_t segStart = 0;
    const auto closeSegment = [&](std::size_t end) {
        bool positive = false, other = false;
        for (std::size_t i = segStart; i < end; ++i) (fieldsOf(i).layer > 0 ? positive : other) = true;
        if (positive && other) k.exact = false;
        for (std::size_t i = segStart; i < end; ++i) {
            const tSequenceFields b = fieldsOf(i);
            auto& q = k.seq[i];
            std::size_t p = 0;
            q[p++] = seg;
            if (rules.withinGroups) {
                q[p++] = b.zone;
                q[p++] = b.fixed ? 0 : 1;
                q[p++] = b.batch;
                continue;
            }
            if (rules.loadTogether) q[p++] = b.placeNo;
            q[p++] = positive ? b.layer : 0;
            if (rules.stopAtZone) continue;
            q[p++] = b.zone;
            q[p++] = b.fixed ? 0 : 1;
            if (!rules.stopAtBatch) q[p++] = b.batch;
        }
    };
    for (std::size_t i = 1; i <= n; ++i) {
        if (i < n && !(rules.bySegment && fieldsOf(i).group != fieldsOf(i - 1).group)) continue;
        closeSegment(i);
        segStart = i;
        ++seg;
    }
    k.RankClasses();
    k.RequireDistinctCorners();
}

}  // namespace trv
