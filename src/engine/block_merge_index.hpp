// The merge loops of both engines at any size. Their plain form tries every later block (or every
// block) against the one it grows, which on lists of tens of thousands of blocks took minutes. A
// block only ever takes in a neighbour of its own kind with the same cross-section across the axis
// (within the tolerance) that starts where it ends (within the allowed gap), so the candidates are
// looked up among the blocks of that kind and cross-section by their start along the axis, and the
// first in list order that the engine's own test accepts is taken: the same block the plain loop
// takes, in O(n log n). Where the cross-sections chain within the tolerance (no order to look up
// by) the engine runs its plain loop.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/block_order.hpp"
#include "engine/block_rules.hpp"

namespace trv {

// What a merge candidate must share with the block it joins: the engine's kind keys (box,
// orientation, zone, ...), any value that differs ruling the pair out.
using tMergeKind = std::array<int64_t, 8>;

class tMergeIndex {
public:
    // Over boxes (list order) and their kinds, for merges along axis (0 length, 2 width, else
    // height). False when the cross-section coordinates make no order within the tolerance.
    bool Build(const std::vector<tOrderBox>& boxes, const std::vector<tMergeKind>& kinds, uint8_t axis);

    // Calls f(j) for every block j of block i's kind and cross-section (i itself too) whose start
    // along the axis lies within [lo, hi], in no particular order.
    template <class F>
    void ForEachStartingWithin(int32_t i, double lo, double hi, F&& f) const {
        const auto b = static_cast<std::size_t>(bucket_[static_cast<std::size_t>(i)]);
        auto first = entries_.begin() + static_cast<std::ptrdiff_t>(bucketStart_[b]);
        auto last = entries_.begin() + static_cast<std::ptrdiff_t>(bucketStart_[b + 1]);
        auto it = std::lower_bound(first, last, lo, [](const tEntry& e, double v) { return e.start < v; });
        for (; it != last && !(it->start > hi); ++it) f(it->block);
    }

private:
    struct tEntry {
        double start;
        int32_t block;
    };
    std::vector<tEntry> entries_;             // by bucket, then start
    std::vector<std::size_t> bucketStart_;    // entries of bucket b: [bucketStart_[b], bucketStart_[b + 1])
    std::vector<int32_t> bucket_;             // per block
    std::vector<std::array<int64_t, 12>> keys_;
    std::vector<int32_t> index_;
    tOrderKeys ranks_;                        // the tolerant ranks of the cross-section
};

// The exact forms of the plain merge loops over a list of n blocks, the list left in place: dead
// flags the blocks taken in, for the caller to free.
//   skip(a): block a does not grow (its own tests);
//   window(a, lo, hi): where a joining block may start along the axis (a superset of what match
//     accepts, from a's current extent);
//   match(a, b, gap): the engine's test of a taking in b, and the gap between them;
//   merge(a, b, gap): a takes b in;
//   stop(): polled once per block grown, as the plain loops poll.

// SwapAndMergeBlocks' pass: each block in list order takes in the first later block that joins
// it, then the first after that one, and so on. False when a stop ended it.
template <class Skip, class Window, class Match, class Merge, class Stop>
bool MergeLaterBlocks(const tMergeIndex& index, int32_t n, std::vector<uint8_t>& dead, Skip&& skip, Window&& window,
                      Match&& match, Merge&& merge, Stop&& stop) {
    dead.assign(static_cast<std::size_t>(n), 0);
    for (int32_t i = 0; i < n; ++i) {
        if (dead[static_cast<std::size_t>(i)] != 0) continue;
        if (stop()) return false;
        if (skip(i)) continue;
        int32_t after = i;
        while (true) {
            double lo, hi, gap = 0;
            window(i, lo, hi);
            int32_t found = -1;
            double foundGap = 0;
            index.ForEachStartingWithin(i, lo, hi, [&](int32_t j) {
                if (j <= after || dead[static_cast<std::size_t>(j)] != 0 || (found >= 0 && j > found)) return;
                if (match(i, j, gap)) {
                    found = j;
                    foundGap = gap;
                }
            });
            if (found < 0) break;
            merge(i, found, foundGap);
            dead[static_cast<std::size_t>(found)] = 1;
            after = found;
        }
    }
    return true;
}

// MergeAlongAxis' loop: the block at each list place takes in the first block anywhere in the
// list that joins it and is looked at again, unless the block taken in stood before it (then the
// place holds its successor). False when a stop ended it.
template <class Skip, class Window, class Match, class Merge, class Stop>
bool MergeAnyBlocks(const tMergeIndex& index, int32_t n, std::vector<uint8_t>& dead, Skip&& skip, Window&& window,
                    Match&& match, Merge&& merge, Stop&& stop) {
    dead.assign(static_cast<std::size_t>(n), 0);
    int32_t p = 0;
    const auto next = [&](int32_t q) {
        do ++q;
        while (q < n && dead[static_cast<std::size_t>(q)] != 0);
        return q;
    };
    while (p < n) {
        if (stop()) return false;
        if (skip(p)) {
            p = next(p);
            continue;
        }
        double lo, hi, gap = 0;
        window(p, lo, hi);
        int32_t found = -1;
        double foundGap = 0;
        index.ForEachStartingWithin(p, lo, hi, [&](int32_t j) {
            if (j == p || dead[static_cast<std::size_t>(j)] != 0 || (found >= 0 && j > found)) return;
            if (match(p, j, gap)) {
                found = j;
                foundGap = gap;
            }
        });
        if (found < 0) {
            p = next(p);
            continue;
        }
        merge(p, found, foundGap);
        dead[static_cast<std::size_t>(found)] = 1;
        if (found < p) p = next(p);
    }
    return true;
}

// The plain loops the indexed merges stand in for (a short list, the plain forms asked for,
// cross-sections that chain), on list positions: count() the blocks now, skip(i) a block that
// takes nothing, match(i, j, g) whether i takes j with gap g, merge(i, j, g), free(j) removes j at
// once, stop() ends the loop with every merge whole.
// Each block in list order takes every later block that joins it.
template <class Count, class Skip, class Match, class Merge, class Free, class Stop>
void MergeLaterBlocksPlain(Count&& count, Skip&& skip, Match&& match, Merge&& merge, Free&& free, Stop&& stop) {
    for (int32_t i = 0; i < count(); ++i) {
        if (stop()) return;
        if (skip(i)) continue;
        for (int32_t j = i + 1; j < count();) {
            double g = 0;
            if (!match(i, j, g)) {
                ++j;
                continue;
            }
            merge(i, j, g);
            free(j);  // the block now at j is tried next
        }
    }
}

// Each block takes the first block anywhere in the list that joins it, and is looked at again;
// false when a stop ended it.
template <class Count, class Skip, class Match, class Merge, class Free, class Stop>
bool MergeAnyBlocksPlain(Count&& count, Skip&& skip, Match&& match, Merge&& merge, Free&& free, Stop&& stop) {
    for (int32_t p = 0; p < count();) {
        if (stop()) return false;
        if (skip(p)) {
            ++p;
            continue;
        }
        int32_t found = -1;
        double g = 0;
        for (int32_t q = 0; q < count() && found < 0; ++q)
            if (q != p && match(p, q, g)) found = q;
        if (found < 0) {
            ++p;
            continue;
        }
        merge(p, found, g);
        // Position p is looked at again; when the merged block stood before it, that is its successor.
        free(found);
    }
    return true;
}

// The window of starts a joining block may have: along the length or width from a's end up to
// the largest gap the merge allows; in height at a's top, or one nesting step above a's bottom.
// The margins take the tolerance twice, so the window holds every start the tests accept.
struct tMergeWindow {
    static void Along(double end, double largestGap, double& lo, double& hi) noexcept {
        lo = end - 2e-5;
        hi = end + (largestGap > 0 ? largestGap : 0) + 2e-5;
        if (!(hi >= lo)) hi = 1e300;  // NaN: no bound
    }
    static void At(double at, double& lo, double& hi) noexcept {
        lo = at - 2e-5;
        hi = at + 2e-5;
    }
};

// Either engine's block: the window along the length (width) runs from its front (right) up to the
// largest gap the merge allows, the container's spread gap held below the shortest (narrowest)
// unit at preparation; in height it is its top, or one nesting step above its bottom.
template <class Block>
void BlockMergeWindow(const Block& a, uint8_t axis, double spreadGap, double minLength, double minWidth, double& lo,
                      double& hi) noexcept {
    switch (axis) {
        case kAxisLength:
            tMergeWindow::Along(a.front(), std::min(spreadGap, 0.99 * minLength), lo, hi);
            break;
        case kAxisWidth:
            tMergeWindow::Along(a.right(), std::min(spreadGap, 0.99 * minWidth), lo, hi);
            break;
        default:
            if (a.nested)
                tMergeWindow::At(a.bottom() + (a.box != nullptr ? a.box->stackHeight : 0), lo, hi);
            else
                tMergeWindow::At(a.top(), lo, hi);
            break;
    }
}

// What two blocks must share to merge: box type, orientation and configuration, the package's
// rotation, being fixed, the zone and (container engine) the regrouping slot.
template <class Block>
tMergeKind BlockMergeKind(const Block& b, int64_t zone, int64_t slot) noexcept {
    const bool c = b.config != nullptr;
    return {b.box != nullptr ? b.box->index : -1, c ? b.config->orientation : -1, c ? b.config->cfIndex : -2,
            b.rotation, b.fixed ? 1 : 0, zone, slot, 0};
}

}  // namespace trv
