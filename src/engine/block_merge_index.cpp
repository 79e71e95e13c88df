/*
 * Sorts blocks into buckets of equal kind and cross-section, each ordered by start along the merge
 * axis, so that joining candidates are found by binary search. Build has to return true before any
 * lookup, since a false return leaves the tables unfinished or stale.
 */
#include "engine/block_merge_index.hpp"

#include <cmath>
#include <numeric>

namespace trv {

bool tMergeIndex::Build(const std::vector<tOrderBox>& boxes, const std::vector<tMergeKind>& kinds, uint8_t axis) {
    const std::size_t n = boxes.size();
    // The cross-section across the axis: where a joining block must match within the tolerance.
    tOrderCoord across[4];
    if (axis == 0) {
        across[0] = tOrderCoord::Left, across[1] = tOrderCoord::Right, across[2] = tOrderCoord::Bottom, across[3] = tOrderCoord::Top;
    } else if (axis == 2) {
        across[0] = tOrderCoord::Back, across[1] = tOrderCoord::Front, across[2] = tOrderCoord::Bottom, across[3] = tOrderCoord::Top;
    } else {
        across[0] = tOrderCoord::Back, across[1] = tOrderCoord::Front, across[2] = tOrderCoord::Left, across[3] = tOrderCoord::Right;
    }
    // A NaN start has no place in the order that the entry sort and the binary search rely on.
    for (const tOrderBox& x : boxes)
        if (std::isnan(axis == 0 ? x.back : axis == 2 ? x.left : x.bottom)) return false;
    // Reset drops the ranks cached by an earlier build, which would otherwise be reused for the
    // new boxes.
    ranks_.Reset(n);
    ranks_.boxes = boxes;
    keys_.resize(n);
    for (std::size_t i = 0; i < n; ++i) std::copy(kinds[i].begin(), kinds[i].end(), keys_[i].begin());
    for (std::size_t c = 0; c < 4; ++c) {
        const std::vector<int64_t>& r = ranks_.Ranks(across[c], true);
        // Slots 0 to 7 hold the kind and 8 to 11 the ranks, so one array compare tests both.
        for (std::size_t i = 0; i < n; ++i) keys_[i][8 + c] = r[i];
    }
    if (!ranks_.exact) return false;

    index_.resize(n);
    std::iota(index_.begin(), index_.end(), 0);
    std::sort(index_.begin(), index_.end(), [&](int32_t a, int32_t b) {
        return keys_[static_cast<std::size_t>(a)] < keys_[static_cast<std::size_t>(b)];
    });
    bucket_.resize(n);
    bucketStart_.clear();
    int32_t b = -1;
    for (std::size_t k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(index_[k]);
        // Equal keys are adjacent after the sort, so a change of key opens a bucket: keys A, B, A
        // give index 0, 2, 1 and starts 0, 2.
        if (k == 0 || keys_[static_cast<std::size_t>(index_[k - 1])] != keys_[i]) {
            ++b;
            bucketStart_.push_back(k);
        }
        bucket_[i] = b;
    }
    // The closing entry gives the last bucket its end, as lookups read bucket b + 1 too.
    bucketStart_.push_back(n);
    entries_.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(index_[k]);
        const tOrderBox& x = boxes[i];
        entries_[k] = tEntry{axis == 0 ? x.back : axis == 2 ? x.left : x.bottom, static_cast<int32_t>(i)};
    }
    // Sorting stays inside each bucket's range, so the bucket bounds remain valid.
    for (std::size_t q = 0; q + 1 < bucketStart_.size(); ++q)
        std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(bucketStart_[q]),
                  entries_.begin() + static_cast<std::ptrdiff_t>(bucketStart_[q + 1]),
                  [](const tEntry& x, const tEntry& y) { return x.start < y.start || (x.start == y.start && x.block < y.block); });
    return true;
}

}  // namespace trv
