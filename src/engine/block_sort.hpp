// The bounded bubble sort both engines order their block lists with.
#pragma once

#include <cstddef>
#include <memory>

#include "foundation/obj_list.hpp"
#include "foundation/sort.hpp"

namespace trv {

// Bubble passes up to maxPasses, exchanging neighbours whose comparison gives 1; with exactly two
// blocks one pass ends it. Returns the pass counter the limit line reports (passes run + 1), or 0
// when the sort ended by itself.
template <class Block, class Compare>
std::size_t SortBlockList(TObjList<Block>& blocks, std::size_t maxPasses, Compare compare) {
    auto& items = blocks.Items();
    const std::size_t n = items.size();
    if (n < 2) return 0;
    if (n == 2) maxPasses = 1;
    const TBubbleSortResult r = BubbleSort(
        items.begin(), items.end(),
        [&compare](const std::unique_ptr<Block>& next, const std::unique_ptr<Block>& cur) {
            return compare(*cur, *next) == 1;
        },
        maxPasses);
    return (r.limitReached && n > 2) ? r.passes + 1 : 0;
}

}  // namespace trv
