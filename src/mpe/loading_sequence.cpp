// Loading order of the pallet engine's blocks: the job's sequence keys, physical support, and a
// main direction with a side rule for ties, kept by bounded bubble sorts. The comparisons are not
// orders (both directions can answer 1), so only the bounded sorts may use them.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/block_sort.hpp"
#include "engine/load_measures.hpp"
#include "foundation/sort.hpp"
#include "model/opt_info.hpp"
#include "mpe/base_load.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

namespace {

constexpr double kAnyHeightBelow = 9999999;

inline bool Supports(const tBlockInfo& lower, const tBlockInfo& upper) noexcept {
    return lower.Supports3DSpace(upper, kAnyHeightBelow);
}

inline int32_t GroupOf(const tBlockInfo& b) noexcept { return b.box != nullptr ? b.box->groupIndex : 0; }

// Strict: -1 when x comes first by the smaller value, 1 by the larger, 0 on a tie.
inline int32_t Smaller(double x, double y) noexcept { return x < y ? -1 : (x > y ? 1 : 0); }

}  // namespace

int32_t tBaseLoad::CompareSequenceKeys(const tBlockInfo& a, const tBlockInfo& b) const noexcept {
    if (container->settings.loadproducttogether) {
        if (a.placeno > b.placeno) return 1;
        if (a.placeno < b.placeno) return -1;
    }
    if (b.layerix > 0 && b.layerix < a.layerix) return 1;
    if (a.layerix > 0 && a.layerix < b.layerix) return -1;
    if (optinfo->sequencemeanspriority) return 0;
    if (a.zoneix > b.zoneix) return 1;
    if (a.zoneix < b.zoneix) return -1;
    if (b.fixed && !a.fixed) return 1;
    if (a.fixed && !b.fixed) return -1;
    if (container->pallet.palletsequenceonlyfordepalletizing) return 0;
    if (a.batch > b.batch) return 1;
    if (a.batch < b.batch) return -1;
    return 0;
}

int32_t tBaseLoad::CompareZoneBatch(const tBlockInfo& a, const tBlockInfo& b) const noexcept {
    return trv::CompareZoneBatch(tZoneBatchKey{a.zoneix, a.fixed, a.batch}, tZoneBatchKey{b.zoneix, b.fixed, b.batch});
}

int32_t tBaseLoad::CompareBySupport(const tBlockInfo& a, const tBlockInfo& b) noexcept {
    return trv::CompareBySupport(a, b);
}

int32_t tBaseLoad::CompareLoadingSequence(const tBlockInfo& a, const tBlockInfo& b, bool zonedir,
                                          uint8_t dir) const noexcept {
    if (!optinfo->sequencemeanspriority && !container->pallet.palletsequenceonlyfordepalletizing &&
        GroupOf(a) != GroupOf(b))
        return 0;
    if (TolEqual(a.back(), b.back()) && TolEqual(a.left(), b.left()) && TolEqual(a.bottom(), b.bottom())) return 0;
    const int32_t keys = optinfo->usesequencewithingroups ? CompareZoneBatch(a, b) : CompareSequenceKeys(a, b);
    if (keys != 0) return keys;
    if (Supports(b, a)) return 1;
    if (Supports(a, b)) return -1;

    int32_t g = dir;
    int32_t f;
    switch (dir) {
        case 0: f = 2; break;
        case 1: f = 3; break;
        case 2: f = 0; break;
        case 3: f = 1; break;
        default: f = 1; break;
    }
    // A block outside the zone list keeps the normal directions.
    if (zonedir && container->HasGivenZones() && a.zoneix >= 0 &&
        static_cast<std::size_t>(a.zoneix) < container->zones.size()) {
        const tZoneInfo& z = container->zones[static_cast<std::size_t>(a.zoneix)];
        const bool k = z.fromRight;
        switch (z.startCorner) {
            case 0: g = 0; f = k ? 3 : 2; break;
            case 1: g = 3; f = k ? 1 : 0; break;
            case 2: g = 1; f = k ? 2 : 3; break;
            default: g = 2; f = k ? 0 : 1; break;
        }
    }

    int32_t r;
    switch (g) {
        case 0:
            if ((r = Smaller(a.back(), b.back())) != 0) return r;
            if ((r = Smaller(a.bottom(), b.bottom())) != 0) return r;
            if (f == 2) return a.left() < b.left() ? -1 : 1;
            return a.left() > b.left() ? -1 : (a.left() < b.left() ? 1 : -1);
        case 1:
            if ((r = -Smaller(a.front(), b.front())) != 0) return r;
            if ((r = Smaller(a.bottom(), b.bottom())) != 0) return r;
            if (f == 3) return a.left() > b.left() ? -1 : 1;
            return a.left() < b.left() ? -1 : (a.left() > b.left() ? 1 : -1);
        case 2:
            if ((r = Smaller(a.left(), b.left())) != 0) return r;
            if ((r = Smaller(a.bottom(), b.bottom())) != 0) return r;
            if (f == 0) return a.back() < b.back() ? -1 : 1;
            return a.back() > b.back() ? -1 : (a.back() < b.back() ? 1 : -1);
        case 3:
            if ((r = -Smaller(a.right(), b.right())) != 0) return r;
            if ((r = Smaller(a.bottom(), b.bottom())) != 0) return r;
            if (f == 1) return a.back() > b.back() ? -1 : 1;
            return a.back() < b.back() ? -1 : (a.back() > b.back() ? 1 : -1);
        default:
            if ((r = Smaller(a.bottom(), b.bottom())) != 0) return r;
            if ((r = Smaller(a.back(), b.back())) != 0) return r;
            return b.left() < a.left() ? 1 : -1;
    }
}

void tBaseLoad::SortBlocksBySupport() {
    const auto n = static_cast<std::size_t>(blocks.Count());
    const std::size_t counter = SortBlockList(blocks, n - 1, [](const tBlockInfo& a, const tBlockInfo& b) {
        return CompareBySupport(a, b);
    });
    if (counter != 0)
        Log("BUBBLE SORT LOOP B #################### " + std::to_string(n) + " - " + std::to_string(counter), true);
}

void tBaseLoad::SortLoadingSequence(uint8_t dir, bool byzone) {
    const auto n = static_cast<std::size_t>(blocks.Count());
    const std::size_t counter = SortBlockList(blocks, n, [&](const tBlockInfo& a, const tBlockInfo& b) {
        return CompareLoadingSequence(a, b, byzone, dir);
    });
    if (counter != 0)
        Log("BUBBLE SORT LOOP C #################### " + std::to_string(n) + " - " + std::to_string(counter), true);
}

}  // namespace trv::mpe
