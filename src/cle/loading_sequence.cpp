// Loading order of a load's blocks: the job's sequence keys, physical support and a loading
// direction with a secondary direction for ties, kept by bounded bubble sorts. The comparators are
// not orders (both directions can answer 1), so only the bounded sorts may use them.
#include <cstddef>
#include <string>

#include "cle/base_load.hpp"
#include "engine/block_sort.hpp"
#include "engine/load_measures.hpp"
#include "foundation/sort.hpp"
#include "model/opt_info.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

// Which of two keys puts A first: -1 A first, 1 B first, 0 a tie. Tolerant by 1e-5 or exact.
inline int32_t SmallerFirst(double a, double b) noexcept {
    if (TolGreater(b, a)) return -1;
    if (TolGreater(a, b)) return 1;
    return 0;
}
inline int32_t LargerFirst(double a, double b) noexcept { return SmallerFirst(b, a); }
inline int32_t SmallerFirstExact(double a, double b) noexcept {
    if (b > a) return -1;
    if (a > b) return 1;
    return 0;
}
inline int32_t LargerFirstExact(double a, double b) noexcept { return SmallerFirstExact(b, a); }

// Everything from under the whole height: B's top at or below A's bottom, footprints overlapping.
constexpr double kAnyHeightBelow = 9999999;

inline bool Supports(const tBlockInfo& lower, const tBlockInfo& upper) noexcept {
    return lower.Supports3DSpace(upper, kAnyHeightBelow);
}

inline int32_t GroupOf(const tBlockInfo& b) noexcept { return b.box != nullptr ? b.box->groupIndex : 0; }

inline double LengthCentre(const tBlockInfo& b) noexcept { return b.crd.lcoord + b.length / 2; }
inline double WidthCentre(const tBlockInfo& b) noexcept { return b.crd.wcoord + b.width / 2; }

// Loading directions as the zone's start corner asks for them.
void ZoneDirections(const tZoneInfo& zone, uint8_t& h, uint8_t& g) noexcept {
    const bool mirrored = zone.fromRight;
    switch (zone.startCorner) {
        case 0: h = 0; g = mirrored ? 3 : 2; break;
        case 1: h = 3; g = mirrored ? 1 : 0; break;
        case 2: h = 1; g = mirrored ? 2 : 3; break;
        default: h = 2; g = mirrored ? 0 : 1; break;
    }
}

}  // namespace

int32_t tBaseLoad::CompareSequenceKeys(const tBlockInfo& A, const tBlockInfo& B) const noexcept {
    if (container->settings.loadproducttogether) {
        if (B.placementNo < A.placementNo) return 1;
        if (B.placementNo > A.placementNo) return -1;
    }
    // Layer 0 (not built in layers) never decides.
    if (B.layer > 0 && B.layer < A.layer) return 1;
    if (A.layer > 0 && A.layer < B.layer) return -1;
    if (options->sequencemeanspriority) return 0;
    if (A.zoneIndex > B.zoneIndex) return 1;
    if (A.zoneIndex < B.zoneIndex) return -1;
    if (B.fixed && !A.fixed) return 1;
    if (A.fixed && !B.fixed) return -1;
    if (container->pallet.palletsequenceonlyfordepalletizing || options->isOverSort) return 0;
    if (A.batch > B.batch) return 1;
    if (A.batch < B.batch) return -1;
    return 0;
}

int32_t tBaseLoad::CompareZoneBatch(const tBlockInfo& A, const tBlockInfo& B) const noexcept {
    return trv::CompareZoneBatch(tZoneBatchKey{A.zoneIndex, A.fixed, A.batch}, tZoneBatchKey{B.zoneIndex, B.fixed, B.batch});
}

int32_t tBaseLoad::CompareBySupport(const tBlockInfo& A, const tBlockInfo& B) noexcept {
    return trv::CompareBySupport(A, B);
}

int32_t tBaseLoad::CompareLoadingSequence(const tBlockInfo& A, const tBlockInfo& B, uint8_t direction,
                                          bool followZones, bool acrossGroups) const noexcept {
    const bool sequencesRule =
        options->sequencemeanspriority || container->pallet.palletsequenceonlyfordepalletizing;
    if (!sequencesRule && !acrossGroups && GroupOf(A) != GroupOf(B)) return 0;
    if (TolEqual(A.back(), B.back()) && TolEqual(A.left(), B.left()) && TolEqual(A.bottom(), B.bottom())) return 0;

    const int32_t keys = options->usesequencewithingroups ? CompareZoneBatch(A, B) : CompareSequenceKeys(A, B);
    if (keys != 0) return keys;

    if (Supports(B, A)) return 1;
    if (Supports(A, B)) return -1;

    uint8_t h = direction;
    uint8_t g;
    switch (h) {
        case 0: g = 2; break;
        case 1: g = 3; break;
        case 2: g = 0; break;
        default: g = 1; break;
    }
    // A block outside every zone (-1, or past the list) keeps the normal directions.
    if (followZones && container->HasZones() && !container->autoZoned && A.zoneIndex >= 0 &&
        static_cast<std::size_t>(A.zoneIndex) < container->zones.size())
        ZoneDirections(container->zones[static_cast<std::size_t>(A.zoneIndex)], h, g);

    int32_t r;
    switch (h) {
        case 0:
            if (acrossGroups) {
                if ((r = SmallerFirst(LengthCentre(A), LengthCentre(B)))) return r;
                if ((r = SmallerFirst(A.bottom(), B.bottom()))) return r;
                return -1;
            }
            if ((r = SmallerFirst(A.back(), B.back()))) return r;
            if ((r = SmallerFirst(A.bottom(), B.bottom()))) return r;
            return g == 2 ? SmallerFirst(A.left(), B.left()) : LargerFirst(A.left(), B.left());
        case 1:
            if ((r = LargerFirst(A.front(), B.front()))) return r;
            if ((r = SmallerFirst(A.bottom(), B.bottom()))) return r;
            return g == 3 ? LargerFirst(A.left(), B.left()) : SmallerFirst(A.left(), B.left());
        case 2:
            if (acrossGroups) {
                if ((r = SmallerFirst(WidthCentre(A), WidthCentre(B)))) return r;
                if ((r = SmallerFirst(A.bottom(), B.bottom()))) return r;
                if (g == 0) return (r = SmallerFirst(LengthCentre(A), LengthCentre(B))) ? r : 1;
                return (r = LargerFirst(LengthCentre(A), LengthCentre(B))) ? r : -1;
            }
            if ((r = SmallerFirst(A.left(), B.left()))) return r;
            if ((r = SmallerFirst(A.bottom(), B.bottom()))) return r;
            if (g == 0) return (r = SmallerFirst(A.back(), B.back())) ? r : 1;
            return (r = LargerFirst(A.back(), B.back())) ? r : -1;
        case 3:
            if ((r = LargerFirstExact(A.right(), B.right()))) return r;
            if ((r = SmallerFirstExact(A.bottom(), B.bottom()))) return r;
            if (g == 1) return (r = LargerFirstExact(A.back(), B.back())) ? r : 1;
            return (r = SmallerFirstExact(A.back(), B.back())) ? r : -1;
        case 7:
            if ((r = SmallerFirst(A.bottom(), B.bottom()))) return r;
            if ((r = SmallerFirst(A.left(), B.left()))) return r;
            return SmallerFirst(A.back(), B.back());
        default:
            if ((r = SmallerFirstExact(A.bottom(), B.bottom()))) return r;
            if ((r = SmallerFirstExact(A.back(), B.back()))) return r;
            if ((r = SmallerFirstExact(A.left(), B.left()))) return r;
            return -1;
    }
}

void tBaseLoad::SortBlocksBySupport() {
    const auto n = static_cast<std::size_t>(blocks.Count());
    const std::size_t counter = SortBlockList(blocks, n - 1, [this](const tBlockInfo& a, const tBlockInfo& b) {
        if (StopSeen()) return 0;
        return CompareBySupport(a, b);
    });
    if (counter != 0)
        Log("BUBBLE SORT LOOP B #################### " + std::to_string(n) + " - " + std::to_string(counter), true);
}

void tBaseLoad::SortLoadingSequence(uint8_t direction, bool followZones, bool acrossGroups) {
    const auto n = static_cast<std::size_t>(blocks.Count());
    // A stop makes every later comparison a tie: the next pass exchanges nothing and ends the
    // sort, the list in the order reached.
    const std::size_t counter = SortBlockList(blocks, n, [&](const tBlockInfo& a, const tBlockInfo& b) {
        if (StopSeen()) return 0;
        return CompareLoadingSequence(a, b, direction, followZones, acrossGroups);
    });
    if (counter != 0)
        Log("BUBBLE SORT LOOP C #################### " + std::to_string(n) + " - " + std::to_string(counter), true);
}

}  // namespace trv::cle
