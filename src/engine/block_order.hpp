// The loading order of a load's blocks at any size. Both engines keep their block lists in order by
// a bounded bubble sort over a comparison that is not always an order (tolerances, support before
// direction, groups that never compare, ties that answer "after" both ways); on lists of tens of
// thousands of blocks the bubble sort alone ran for minutes. The comparison's rules are turned into
// integer keys per block (a class for the rules that come before support, then three direction
// keys), and it is proved on the list at hand that the keys order the blocks exactly as the
// comparison does: then the bubble sort's result is the stable sort by the keys, in O(n log n).
// Where that proof fails (a block that stands on another it would come before, values that chain
// within the tolerance, ...), the bubble sort runs as before up to a budget of comparisons; a list
// that would need more gets the support-respecting key order instead (every block after the blocks
// below it, else by its keys), also in O(n log n).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace trv {

// A block's faces as the orders read them (diagonal-aware, as the block gives them).
struct tOrderBox {
    double back = 0;
    double front = 0;
    double left = 0;
    double right = 0;
    double bottom = 0;
    double top = 0;
    double lengthCentre = 0;  // as the engine's comparison measures it
    double widthCentre = 0;
};

// The coordinates the direction keys rank.
enum class tOrderCoord : uint8_t { Back, Front, Left, Right, Bottom, Top, LengthCentre, WidthCentre, Count };

// The keys one sort stands on, filled by the engine from its comparison's rules. Keys compare as
// (cls, dir[0], dir[1], dir[2]); equal keys keep their list order.
struct tOrderKeys {
    std::vector<tOrderBox> boxes;              // per block, list order
    std::vector<std::array<int64_t, 7>> seq;   // the rules before support; ranked into cls
    std::vector<int64_t> cls;                  // blocks of different classes never meet by support
    std::vector<int32_t> mode;                 // the direction rule each block is compared by (| kTieAfter)
    std::vector<std::array<int64_t, 3>> dir;   // direction keys within a class; dir[1] ranks bottoms
                                               // where dir[0] does not
    bool bottomFirst = false;  // dir[0] ranks bottoms for every block
    bool exact = true;         // false once a rule of the comparison is no order on this list

    // Mode bit: a full tie of the direction keys answers "after" both ways, so such keys must differ.
    static constexpr int32_t kTieAfter = 1 << 16;

    // n blocks, everything cleared.
    void Reset(std::size_t n);
    // Ranks of a coordinate over the boxes, tolerant (values within 1e-5 share a rank) or exact.
    // Where the values make no order that way (tolerant values that chain beyond the tolerance,
    // NaN) the ranks are still made, chained groups sharing one, and exact := false.
    const std::vector<int64_t>& Ranks(tOrderCoord c, bool tolerant);
    // Ranks seq into cls; then checks that no two blocks of one segment (seq[i][0]) share their
    // back, left and bottom within the tolerance (the comparisons answer "no preference" there).
    void RankClasses();
    void RequireDistinctCorners();

private:
    std::array<std::vector<int64_t>, 2 * static_cast<std::size_t>(tOrderCoord::Count)> ranks_;
    std::array<int8_t, 2 * static_cast<std::size_t>(tOrderCoord::Count)> state_{};  // 0 not made, 1 valid, -1 invalid
    std::vector<double> values_;
    std::vector<int32_t> index_;
    std::vector<std::array<int64_t, 4>> corners_;
};

// Tolerant ranks: values whose difference is at most the geometric tolerance share a rank. Valid
// only when the values fall into groups each within the tolerance end to end and more than the
// tolerance apart from the next group: a tolerant compare of two values is then the compare of
// their ranks. False otherwise (the chained values share a rank), and for NaN (ranked last).
// index is scratch.
bool TolerantRanks(const std::vector<double>& values, std::vector<int64_t>& ranks, std::vector<int32_t>& index);
// Exact ranks: equal values share a rank. False for NaN (ranked last).
bool ExactRanks(const std::vector<double>& values, std::vector<int64_t>& ranks, std::vector<int32_t>& index);

// Keys of the support order both engines share (CompareBySupport): a block after the blocks below
// it, then by bottom, left and back, each within the tolerance. boxes must be filled.
void FillSupportOrderKeys(tOrderKeys& keys);

// How an order was made (for tests and the benchmark).
enum class tOrderPath : uint8_t { None, Keys, Bubble, Topological };

// Scratch and algorithms of the orders, owned by a load (one thread).
class tBlockOrder {
public:
    // Comparisons a bubble sort may spend before the list gets the support-respecting key order.
    static constexpr uint64_t kBubbleBudget = uint64_t{1} << 24;

    tOrderKeys keys;
    bool plainOnly = false;  // tests: the plain sorts and merges alone, unbudgeted (the references)
    uint64_t bubbleBudget = kBubbleBudget;
    tOrderPath lastPath = tOrderPath::None;

    // Lists this short are bubble-sorted as they are: the keys would cost more.
    static constexpr std::size_t kShortList = 32;

    // Orders n blocks as the bounded bubble sort of maxPasses passes does. compare(i, j) is the
    // engine's comparison of blocks i and j (1: i after j); fillKeys() fills keys for this list
    // (called only when they are needed). Leaves the order in Order() (new position -> old index)
    // and answers the pass counter the sort's limit line reports (0: none).
    template <class Compare, class FillKeys>
    std::size_t Sort(std::size_t n, std::size_t maxPasses, Compare&& compare, FillKeys&& fillKeys) {
        order_.resize(n);
        std::iota(order_.begin(), order_.end(), 0);
        lastPath = tOrderPath::None;
        if (n < 2) return 0;
        const bool keyed = !plainOnly && n > kShortList;
        if (keyed) {
            // A list in order already: the first pass exchanges nothing.
            std::size_t k = 0;
            while (k + 1 < n && compare(order_[k], order_[k + 1]) != 1) ++k;
            if (k + 1 == n) return 0;
            fillKeys();
            std::size_t counter = 0;
            if (KeyOrder(n, maxPasses, counter)) {
                lastPath = tOrderPath::Keys;
                return counter;
            }
            std::iota(order_.begin(), order_.end(), 0);
        }
        const uint64_t budget = keyed ? bubbleBudget : UINT64_MAX;
        if (n == 2) maxPasses = 1;
        uint64_t spent = 0;
        std::size_t passes = 0;
        bool swapped = false;
        while (passes < maxPasses) {
            swapped = false;
            for (std::size_t k = 0; k + 1 < n; ++k) {
                if (++spent > budget) {
                    TopologicalOrder(n);
                    lastPath = tOrderPath::Topological;
                    return 0;
                }
                if (compare(order_[k], order_[k + 1]) == 1) {
                    std::swap(order_[k], order_[k + 1]);
                    swapped = true;
                }
            }
            ++passes;
            if (!swapped) break;
        }
        lastPath = tOrderPath::Bubble;
        return swapped && passes >= maxPasses && n > 2 ? passes + 1 : 0;
    }

    const std::vector<int32_t>& Order() const noexcept { return order_; }

    // Puts the list's entries into Order(): entry k becomes the old entry Order()[k]. In place,
    // one cycle of the permutation after the other.
    template <class Ptr>
    void Apply(std::vector<Ptr>& items) {
        const std::size_t n = order_.size();
        done_.assign(n, 0);
        for (std::size_t s = 0; s < n; ++s) {
            if (done_[s] != 0 || static_cast<std::size_t>(order_[s]) == s) continue;
            Ptr held = std::move(items[s]);
            std::size_t k = s;
            while (true) {
                done_[k] = 1;
                const auto j = static_cast<std::size_t>(order_[k]);
                if (j == s) {
                    items[k] = std::move(held);
                    break;
                }
                items[k] = std::move(items[j]);
                k = j;
            }
        }
    }

private:
    std::vector<int32_t> order_;
    std::vector<uint8_t> done_;
    std::vector<int32_t> scratch_;
    std::vector<int64_t> scratch64_;

    // The stable sort by the keys when they provably order the list as the comparison does.
    bool KeyOrder(std::size_t n, std::size_t maxPasses, std::size_t& counter);
    // Every block after the blocks below it in its class, else by its keys.
    void TopologicalOrder(std::size_t n);
    bool SupportAgreesWithKeys(std::size_t n);
};

}  // namespace trv
