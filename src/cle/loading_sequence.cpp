// Loading order of a load's blocks: the job's sequence keys, physical support and a loading
// direction with a secondary direction for ties, kept by bounded bubble sorts. The comparators are
// not orders (both directions can answer 1), so only the bounded sorts may use them.
#include <cstddef>
#include <string>

#include "cle/base_load.hpp"
#include "engine/block_order.hpp"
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

void tBaseLoad::FillOrderBoxes() {
    tOrderKeys& k = order_.keys;
    const auto n = static_cast<std::size_t>(blocks.Count());
    k.Reset(n);
    for (std::size_t i = 0; i < n; ++i) {
        const tBlockInfo& b = *blocks[static_cast<int32_t>(i)];
        k.boxes[i] = tOrderBox{b.back(), b.front(), b.left(), b.right(), b.bottom(), b.top(), LengthCentre(b),
                               WidthCentre(b)};
    }
}

// The keys of CompareLoadingSequence: a segment per run of one group (blocks of two groups never
// compare, so neither passes the other), the sequence keys, then the direction rule's three keys.
void tBaseLoad::LoadingOrderKeys(uint8_t direction, bool followZones, bool acrossGroups) {
    FillOrderBoxes();
    tOrderKeys& k = order_.keys;
    const auto n = static_cast<std::size_t>(blocks.Count());
    const bool sequencesRule =
        options->sequencemeanspriority || container->pallet.palletsequenceonlyfordepalletizing;
    const bool bySegment = !sequencesRule && !acrossGroups;
    const bool loadTogether = container->settings.loadproducttogether;
    const bool stopAtZone = options->sequencemeanspriority;
    const bool stopAtBatch = container->pallet.palletsequenceonlyfordepalletizing || options->isOverSort;

    // Layers decide only between two layers above 0: in a segment either all are (the layer is a
    // key) or none is (it is no key); both together are no order.
    int64_t seg = 0;
    std::size_t segStart = 0;
    const auto closeSegment = [&](std::size_t end) {
        bool positive = false, other = false;
        for (std::size_t i = segStart; i < end; ++i) (blocks[static_cast<int32_t>(i)]->layer > 0 ? positive : other) = true;
        if (positive && other) k.exact = false;
        for (std::size_t i = segStart; i < end; ++i) {
            const tBlockInfo& b = *blocks[static_cast<int32_t>(i)];
            auto& q = k.seq[i];
            std::size_t p = 0;
            q[p++] = seg;
            if (options->usesequencewithingroups) {
                q[p++] = b.zoneIndex;
                q[p++] = b.fixed ? 0 : 1;
                q[p++] = b.batch;
                continue;
            }
            if (loadTogether) q[p++] = b.placementNo;
            q[p++] = positive ? b.layer : 0;
            if (stopAtZone) continue;
            q[p++] = b.zoneIndex;
            q[p++] = b.fixed ? 0 : 1;
            if (!stopAtBatch) q[p++] = b.batch;
        }
    };
    for (std::size_t i = 1; i <= n; ++i) {
        if (i < n && !(bySegment && GroupOf(*blocks[static_cast<int32_t>(i)]) != GroupOf(*blocks[static_cast<int32_t>(i - 1)])))
            continue;
        closeSegment(i);
        segStart = i;
        ++seg;
    }
    k.RankClasses();
    k.RequireDistinctCorners();

    bool bottomFirst = true;
    for (std::size_t i = 0; i < n; ++i) {
        const tBlockInfo& A = *blocks[static_cast<int32_t>(i)];
        uint8_t h = direction;
        uint8_t g;
        switch (h) {
            case 0: g = 2; break;
            case 1: g = 3; break;
            case 2: g = 0; break;
            default: g = 1; break;
        }
        if (followZones && container->HasZones() && !container->autoZoned && A.zoneIndex >= 0 &&
            static_cast<std::size_t>(A.zoneIndex) < container->zones.size())
            ZoneDirections(container->zones[static_cast<std::size_t>(A.zoneIndex)], h, g);
        int32_t mode = h * 8 + g;
        const auto T = [&](tOrderCoord c) { return k.Ranks(c, true)[i]; };
        const auto X = [&](tOrderCoord c) { return k.Ranks(c, false)[i]; };
        auto& d = k.dir[i];
        switch (h) {
            case 0:
                if (acrossGroups)
                    d = {T(tOrderCoord::LengthCentre), T(tOrderCoord::Bottom), 0};
                else
                    d = {T(tOrderCoord::Back), T(tOrderCoord::Bottom), g == 2 ? T(tOrderCoord::Left) : -T(tOrderCoord::Left)};
                break;
            case 1:
                d = {-T(tOrderCoord::Front), T(tOrderCoord::Bottom), g == 3 ? -T(tOrderCoord::Left) : T(tOrderCoord::Left)};
                break;
            case 2:
                if (acrossGroups)
                    d = {T(tOrderCoord::WidthCentre), T(tOrderCoord::Bottom),
                         g == 0 ? T(tOrderCoord::LengthCentre) : -T(tOrderCoord::LengthCentre)};
                else
                    d = {T(tOrderCoord::Left), T(tOrderCoord::Bottom), g == 0 ? T(tOrderCoord::Back) : -T(tOrderCoord::Back)};
                if (g == 0) mode |= tOrderKeys::kTieAfter;
                break;
            case 3:
                d = {-X(tOrderCoord::Right), X(tOrderCoord::Bottom), g == 1 ? -X(tOrderCoord::Back) : X(tOrderCoord::Back)};
                if (g == 1) mode |= tOrderKeys::kTieAfter;
                break;
            case 7:
                d = {T(tOrderCoord::Bottom), T(tOrderCoord::Left), T(tOrderCoord::Back)};
                break;
            default:
                d = {X(tOrderCoord::Bottom), X(tOrderCoord::Back), X(tOrderCoord::Left)};
                break;
        }
        if (h <= 3) bottomFirst = false;
        k.mode[i] = mode;
    }
    k.bottomFirst = bottomFirst;
}

void tBaseLoad::SortBlocksBySupport() {
    const auto n = static_cast<std::size_t>(blocks.Count());
    if (n > 1 && StopSeen()) return;  // every comparison would be a tie
    const std::size_t counter = order_.Sort(
        n, n - 1,
        [this](int32_t a, int32_t b) {
            if (StopSeen()) return 0;
            return CompareBySupport(*blocks[a], *blocks[b]);
        },
        [this] {
            FillOrderBoxes();
            FillSupportOrderKeys(order_.keys);
        });
    order_.Apply(blocks.Items());
    if (counter != 0)
        Log("BUBBLE SORT LOOP B #################### " + std::to_string(n) + " - " + std::to_string(counter), true);
}

void tBaseLoad::SortLoadingSequence(uint8_t direction, bool followZones, bool acrossGroups) {
    const auto n = static_cast<std::size_t>(blocks.Count());
    // A stop makes every later comparison a tie: the next pass exchanges nothing and ends the
    // sort, the list in the order reached.
    if (n > 1 && StopSeen()) return;
    const std::size_t counter = order_.Sort(
        n, n,
        [&](int32_t a, int32_t b) {
            if (StopSeen()) return 0;
            return CompareLoadingSequence(*blocks[a], *blocks[b], direction, followZones, acrossGroups);
        },
        [&] { LoadingOrderKeys(direction, followZones, acrossGroups); });
    order_.Apply(blocks.Items());
    if (counter != 0)
        Log("BUBBLE SORT LOOP C #################### " + std::to_string(n) + " - " + std::to_string(counter), true);
}

}  // namespace trv::cle
