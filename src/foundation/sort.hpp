// Deterministic stable sort that is memory-safe for any comparator, including the original's
// comparisons that are not strict weak orders (tolerances, both directions true). std::sort with
// such a comparator is undefined behaviour; this merge sort only ever reads inside the range.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace trv {

namespace detail {

template <class It, class Comp>
void InsertionSortSafe(It first, It last, Comp& comp) {
    for (It i = first; i != last; ++i) {
        auto v = std::move(*i);
        It j = i;
        while (j != first) {
            It prev = std::prev(j);
            if (!comp(v, *prev)) break;  // stable: equal items keep their order
            *j = std::move(*prev);
            j = prev;
        }
        *j = std::move(v);
    }
}

template <class T, class It, class Comp>
void MergeSortSafe(It first, std::size_t n, std::vector<T>& buf, Comp& comp) {
    if (n <= 16) {
        InsertionSortSafe(first, first + static_cast<std::ptrdiff_t>(n), comp);
        return;
    }
    const std::size_t half = n / 2;
    It mid = first + static_cast<std::ptrdiff_t>(half);
    MergeSortSafe<T>(first, half, buf, comp);
    MergeSortSafe<T>(mid, n - half, buf, comp);
    buf.clear();
    std::size_t i = 0, j = half;
    while (i < half && j < n) {
        // Take from the right only when it is strictly before the left: stable.
        if (comp(*(first + static_cast<std::ptrdiff_t>(j)), *(first + static_cast<std::ptrdiff_t>(i)))) {
            buf.push_back(std::move(*(first + static_cast<std::ptrdiff_t>(j++))));
        } else {
            buf.push_back(std::move(*(first + static_cast<std::ptrdiff_t>(i++))));
        }
    }
    while (i < half) buf.push_back(std::move(*(first + static_cast<std::ptrdiff_t>(i++))));
    while (j < n) buf.push_back(std::move(*(first + static_cast<std::ptrdiff_t>(j++))));
    for (std::size_t k = 0; k < n; ++k) *(first + static_cast<std::ptrdiff_t>(k)) = std::move(buf[k]);
}

}  // namespace detail

// Stable, deterministic, O(n log n); comp(a, b) answers "a goes before b".
template <class It, class Comp>
void SafeSort(It first, It last, Comp comp) {
    using T = typename std::iterator_traits<It>::value_type;
    const auto n = static_cast<std::size_t>(std::distance(first, last));
    if (n < 2) return;
    std::vector<T> buf;
    buf.reserve(n);
    detail::MergeSortSafe<T>(first, n, buf, comp);
}

template <class Container, class Comp>
void SafeSort(Container& c, Comp comp) {
    SafeSort(std::begin(c), std::end(c), comp);
}

// How a bounded bubble sort ended.
struct TBubbleSortResult {
    std::size_t passes = 0;     // passes run
    bool limitReached = false;  // the last allowed pass still exchanged: the order may be unfinished
};

// The original's bounded bubble sort, where one is prescribed: at most maxPasses passes, each
// swapping neighbours for which comp(next, cur) holds. Stops early when a pass swaps nothing.
// Comparators that answer true both ways never end by themselves: the pass limit ends them, and
// the result tells the caller so it can report it.
template <class It, class Comp>
TBubbleSortResult BubbleSort(It first, It last, Comp comp, std::size_t maxPasses = static_cast<std::size_t>(-1)) {
    TBubbleSortResult result;
    const auto n = static_cast<std::size_t>(std::distance(first, last));
    if (n < 2) return result;
    bool swapped = false;
    while (result.passes < maxPasses) {
        swapped = false;
        for (std::size_t k = 0; k + 1 < n; ++k) {
            It a = first + static_cast<std::ptrdiff_t>(k);
            It b = std::next(a);
            if (comp(*b, *a)) {
                std::iter_swap(a, b);
                swapped = true;
            }
        }
        ++result.passes;
        if (!swapped) return result;
    }
    result.limitReached = swapped;
    return result;
}

}  // namespace trv
