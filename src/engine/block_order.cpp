#include "engine/block_order.hpp"

#include <cmath>
#include <functional>
#include <queue>

#include "foundation/geometry_basics.hpp"

namespace trv {

namespace {

constexpr double kAnyHeightBelow = 9999999;
// A block this high or more stands clearly above a block its bottom rests on: the tolerant and the
// exact compares of the two bottoms both put the lower block first.
constexpr double kMinHeightForOrder = 1e-3;
// Cells of the floor grid, and the cells' entries, per block of a class at most.
constexpr std::size_t kEntriesPerBlock = 16;
// Entries the support check may look at per block before it gives up (a column of units holds
// some tens of blocks below one, in each of a few cells).
constexpr std::size_t kLooksPerBlock = 512;
// Edges per block the support-respecting order takes, all of them, before it takes the nearest
// below in each cell only.
constexpr std::size_t kEdgesPerBlock = 64;

// As T3DBaseSpace::Supports3DSpace(lower, upper, 9999999).
inline bool Supports(const tOrderBox& lower, const tOrderBox& upper) noexcept {
    return TolLessEqual(lower.top, upper.bottom) && TolGreaterEqual(lower.top, upper.bottom - kAnyHeightBelow) &&
           RectsOverlap(lower.back, lower.front, lower.left, lower.right, upper.back, upper.front, upper.left,
                        upper.right);
}

double Coord(const tOrderBox& b, tOrderCoord c) noexcept {
    switch (c) {
        case tOrderCoord::Back: return b.back;
        case tOrderCoord::Front: return b.front;
        case tOrderCoord::Left: return b.left;
        case tOrderCoord::Right: return b.right;
        case tOrderCoord::Bottom: return b.bottom;
        case tOrderCoord::Top: return b.top;
        case tOrderCoord::LengthCentre: return b.lengthCentre;
        case tOrderCoord::WidthCentre: return b.widthCentre;
        default: return 0;
    }
}

// The blocks of one class on a grid over the floor: each cell lists the blocks whose footprint
// (widened by twice the tolerance) reaches into it, by top. Two footprints that overlap by more
// than the tolerance share a cell.
class tFloorGrid {
public:
    // False when the blocks would need too many entries even on one cell (never: one cell holds all).
    void Build(const std::vector<tOrderBox>& boxes, const int32_t* members, std::size_t m) {
        boxes_ = &boxes;
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, sl = 0, sw = 0;
        for (std::size_t k = 0; k < m; ++k) {
            const tOrderBox& b = boxes[static_cast<std::size_t>(members[k])];
            x0 = std::min(x0, b.back);
            x1 = std::max(x1, b.front);
            y0 = std::min(y0, b.left);
            y1 = std::max(y1, b.right);
            sl += b.front - b.back;
            sw += b.right - b.left;
        }
        x0_ = x0 - 1;
        y0_ = y0 - 1;
        const double spanX = x1 - x0 + 2;
        const double spanY = y1 - y0 + 2;
        cx_ = std::max({sl / static_cast<double>(m), spanX / 1024, 1e-3});
        cy_ = std::max({sw / static_cast<double>(m), spanY / 1024, 1e-3});
        // Coarser until the entries stay within bounds.
        const std::size_t cap = kEntriesPerBlock * m + 64;
        while (true) {
            gx_ = static_cast<int64_t>(spanX / cx_) + 1;
            gy_ = static_cast<int64_t>(spanY / cy_) + 1;
            std::size_t entries = 0;
            for (std::size_t k = 0; k < m && entries <= cap; ++k) {
                int64_t i0, i1, j0, j1;
                Cells(boxes[static_cast<std::size_t>(members[k])], i0, i1, j0, j1);
                entries += static_cast<std::size_t>((i1 - i0 + 1) * (j1 - j0 + 1));
            }
            if (entries <= cap && static_cast<std::size_t>(gx_ * gy_) <= cap) break;
            cx_ *= 2;
            cy_ *= 2;
        }
        const auto cells = static_cast<std::size_t>(gx_ * gy_);
        start_.assign(cells + 1, 0);
        for (std::size_t k = 0; k < m; ++k) {
            int64_t i0, i1, j0, j1;
            Cells(boxes[static_cast<std::size_t>(members[k])], i0, i1, j0, j1);
            for (int64_t i = i0; i <= i1; ++i)
                for (int64_t j = j0; j <= j1; ++j) ++start_[static_cast<std::size_t>(i * gy_ + j) + 1];
        }
        for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
        items_.resize(start_[cells]);
        fill_.assign(start_.begin(), start_.end() - 1);
        for (std::size_t k = 0; k < m; ++k) {
            int64_t i0, i1, j0, j1;
            Cells(boxes[static_cast<std::size_t>(members[k])], i0, i1, j0, j1);
            for (int64_t i = i0; i <= i1; ++i)
                for (int64_t j = j0; j <= j1; ++j) items_[fill_[static_cast<std::size_t>(i * gy_ + j)]++] = members[k];
        }
        for (std::size_t c = 0; c < cells; ++c)
            std::stable_sort(items_.begin() + static_cast<std::ptrdiff_t>(start_[c]),
                             items_.begin() + static_cast<std::ptrdiff_t>(start_[c + 1]),
                             [&](int32_t a, int32_t b) {
                                 return boxes[static_cast<std::size_t>(a)].top < boxes[static_cast<std::size_t>(b)].top;
                             });
    }

    void Cells(const tOrderBox& b, int64_t& i0, int64_t& i1, int64_t& j0, int64_t& j1) const noexcept {
        i0 = Clamp(std::floor((b.back - 2e-5 - x0_) / cx_), gx_);
        i1 = Clamp(std::floor((b.front + 2e-5 - x0_) / cx_), gx_);
        j0 = Clamp(std::floor((b.left - 2e-5 - y0_) / cy_), gy_);
        j1 = Clamp(std::floor((b.right + 2e-5 - y0_) / cy_), gy_);
    }
    std::size_t CellOf(int64_t i, int64_t j) const noexcept { return static_cast<std::size_t>(i * gy_ + j); }
    std::size_t Begin(std::size_t c) const noexcept { return start_[c]; }
    // Entries of cell c whose top is at or below h (tolerant): they come first in the cell.
    std::size_t EndAtOrBelow(std::size_t c, double h) const noexcept {
        std::size_t lo = start_[c], hi = start_[c + 1];
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (TolLessEqual((*boxes_)[static_cast<std::size_t>(items_[mid])].top, h))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    int32_t Item(std::size_t e) const noexcept { return items_[e]; }
    // best(e): the largest first direction key among the entries of e's cell up to e.
    void MakeRunningMax(const std::vector<std::array<int64_t, 3>>& dir) {
        best_.resize(items_.size());
        for (std::size_t c = 0; c + 1 < start_.size(); ++c)
            for (std::size_t e = start_[c]; e < start_[c + 1]; ++e) {
                const int64_t v = dir[static_cast<std::size_t>(items_[e])][0];
                best_[e] = e == start_[c] ? v : std::max(best_[e - 1], v);
            }
    }
    int64_t RunningMax(std::size_t e) const noexcept { return best_[e]; }

private:
    static int64_t Clamp(double v, int64_t n) noexcept {
        if (!(v > 0)) return 0;
        if (v >= static_cast<double>(n - 1)) return n - 1;
        return static_cast<int64_t>(v);
    }
    const std::vector<tOrderBox>* boxes_ = nullptr;
    double x0_ = 0, y0_ = 0, cx_ = 1, cy_ = 1;
    int64_t gx_ = 1, gy_ = 1;
    std::vector<std::size_t> start_;
    std::vector<std::size_t> fill_;
    std::vector<int32_t> items_;
    std::vector<int64_t> best_;
};

// Calls f(first, count) for each run of equal classes in members (sorted by class).
template <class F>
void ForEachClass(const std::vector<int32_t>& members, const std::vector<int64_t>& cls, F&& f) {
    std::size_t s = 0;
    while (s < members.size()) {
        std::size_t e = s + 1;
        while (e < members.size() && cls[static_cast<std::size_t>(members[e])] == cls[static_cast<std::size_t>(members[s])])
            ++e;
        f(members.data() + s, e - s);
        s = e;
    }
}

}  // namespace

namespace {

// Indexes of values by value, NaN last.
void SortIndex(const std::vector<double>& values, std::vector<int32_t>& index) {
    index.resize(values.size());
    std::iota(index.begin(), index.end(), 0);
    std::stable_sort(index.begin(), index.end(), [&](int32_t a, int32_t b) {
        const double x = values[static_cast<std::size_t>(a)], y = values[static_cast<std::size_t>(b)];
        if (std::isnan(y)) return !std::isnan(x);
        return x < y;
    });
}

}  // namespace

bool TolerantRanks(const std::vector<double>& values, std::vector<int64_t>& ranks, std::vector<int32_t>& index) {
    const std::size_t n = values.size();
    ranks.resize(n);
    SortIndex(values, index);
    bool valid = true;
    int64_t r = 0;
    std::size_t first = 0;  // first member of the current group
    for (std::size_t k = 0; k < n; ++k) {
        const double v = values[static_cast<std::size_t>(index[k])];
        if (std::isnan(v)) {
            valid = false;
            if (k == 0 || !std::isnan(values[static_cast<std::size_t>(index[k - 1])])) ++r;
        } else if (k > 0 && TolGreater(v, values[static_cast<std::size_t>(index[k - 1])])) {
            ++r;
            first = k;
        } else if (k > 0 && !TolEqual(values[static_cast<std::size_t>(index[first])], v)) {
            valid = false;  // a chain: its ends are apart though each step is within the tolerance
        }
        ranks[static_cast<std::size_t>(index[k])] = r;
    }
    return valid;
}

bool ExactRanks(const std::vector<double>& values, std::vector<int64_t>& ranks, std::vector<int32_t>& index) {
    const std::size_t n = values.size();
    ranks.resize(n);
    SortIndex(values, index);
    bool valid = true;
    int64_t r = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double v = values[static_cast<std::size_t>(index[k])];
        if (std::isnan(v)) {
            valid = false;
            if (k == 0 || !std::isnan(values[static_cast<std::size_t>(index[k - 1])])) ++r;
        } else if (k > 0 && v > values[static_cast<std::size_t>(index[k - 1])]) {
            ++r;
        }
        ranks[static_cast<std::size_t>(index[k])] = r;
    }
    return valid;
}

void tOrderKeys::Reset(std::size_t n) {
    boxes.resize(n);
    seq.assign(n, {});
    cls.assign(n, 0);
    mode.assign(n, 0);
    dir.assign(n, {});
    bottomFirst = false;
    exact = true;
    state_.fill(0);
}

const std::vector<int64_t>& tOrderKeys::Ranks(tOrderCoord c, bool tolerant) {
    const std::size_t slot = 2 * static_cast<std::size_t>(c) + (tolerant ? 1 : 0);
    if (state_[slot] == 0) {
        values_.resize(boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i) values_[i] = Coord(boxes[i], c);
        const bool ok = tolerant ? TolerantRanks(values_, ranks_[slot], index_) : ExactRanks(values_, ranks_[slot], index_);
        state_[slot] = ok ? 1 : -1;
    }
    if (state_[slot] < 0) exact = false;
    return ranks_[slot];
}

void tOrderKeys::RankClasses() {
    const std::size_t n = seq.size();
    index_.resize(n);
    std::iota(index_.begin(), index_.end(), 0);
    std::sort(index_.begin(), index_.end(), [&](int32_t a, int32_t b) {
        return seq[static_cast<std::size_t>(a)] < seq[static_cast<std::size_t>(b)];
    });
    int64_t r = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && seq[static_cast<std::size_t>(index_[k - 1])] < seq[static_cast<std::size_t>(index_[k])]) ++r;
        cls[static_cast<std::size_t>(index_[k])] = r;
    }
}

void tOrderKeys::RequireDistinctCorners() {
    const std::vector<int64_t>& back = Ranks(tOrderCoord::Back, true);
    const std::vector<int64_t>& left = Ranks(tOrderCoord::Left, true);
    const std::vector<int64_t>& bottom = Ranks(tOrderCoord::Bottom, true);
    if (!exact) return;
    const std::size_t n = boxes.size();
    corners_.resize(n);
    for (std::size_t i = 0; i < n; ++i) corners_[i] = {seq[i][0], back[i], left[i], bottom[i]};
    std::sort(corners_.begin(), corners_.end());
    if (std::adjacent_find(corners_.begin(), corners_.end()) != corners_.end()) exact = false;
}

void FillSupportOrderKeys(tOrderKeys& k) {
    const std::size_t n = k.boxes.size();
    const std::vector<int64_t>& bottom = k.Ranks(tOrderCoord::Bottom, true);
    const std::vector<int64_t>& left = k.Ranks(tOrderCoord::Left, true);
    const std::vector<int64_t>& back = k.Ranks(tOrderCoord::Back, true);
    for (std::size_t i = 0; i < n; ++i) k.dir[i] = {bottom[i], left[i], back[i]};
    k.RankClasses();
    k.bottomFirst = true;
}

bool tBlockOrder::KeyOrder(std::size_t n, std::size_t maxPasses, std::size_t& counter) {
    tOrderKeys& k = keys;
    if (!k.exact || k.boxes.size() != n) return false;
    for (const tOrderBox& b : k.boxes)
        if (!(b.top - b.bottom >= kMinHeightForOrder)) return false;
    // One direction rule per class: the comparison takes the first block's rule.
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
        const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
        if (k.cls[ua] != k.cls[ub]) return k.cls[ua] < k.cls[ub];
        return k.dir[ua] < k.dir[ub];
    });
    for (std::size_t p = 1; p < n; ++p) {
        const auto a = static_cast<std::size_t>(order_[p - 1]), b = static_cast<std::size_t>(order_[p]);
        if (k.cls[a] != k.cls[b]) continue;
        if (k.mode[a] != k.mode[b]) return false;
        if ((k.mode[a] & tOrderKeys::kTieAfter) != 0 && k.dir[a] == k.dir[b]) return false;
    }
    if (!k.bottomFirst && !SupportAgreesWithKeys(n)) return false;

    // The bubble sort's swapping passes: the most blocks that stand before a block and after it by
    // the keys. It reports its limit when that reaches the pass limit.
    counter = 0;
    if (maxPasses < n) {
        // Dense key ranks, then a Fenwick tree of the ranks seen so far, in list order.
        scratch64_.assign(n, 0);
        int64_t r = 0;
        for (std::size_t p = 0; p < n; ++p) {
            const auto a = static_cast<std::size_t>(order_[p]);
            if (p > 0) {
                const auto b = static_cast<std::size_t>(order_[p - 1]);
                if (k.cls[b] != k.cls[a] || k.dir[b] != k.dir[a]) ++r;
            }
            scratch64_[a] = r;
        }
        const auto ranks = static_cast<std::size_t>(r + 1);
        scratch_.assign(ranks + 1, 0);
        std::size_t most = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto x = static_cast<std::size_t>(scratch64_[i]) + 1;
            std::size_t atMost = 0;  // blocks before i with a rank at most i's
            for (std::size_t j = x; j > 0; j -= j & (~j + 1)) atMost += static_cast<std::size_t>(scratch_[j]);
            most = std::max(most, i - atMost);
            for (std::size_t j = x; j <= ranks; j += j & (~j + 1)) ++scratch_[j];
        }
        if (most >= maxPasses) counter = maxPasses + 1;
    }
    return true;
}

bool tBlockOrder::SupportAgreesWithKeys(std::size_t n) {
    tOrderKeys& k = keys;
    // Members by class; within a class a block that stands above another (any height, footprints
    // overlapping) must not have a smaller first key: the bottoms decide equal first keys.
    scratch_.resize(n);
    std::iota(scratch_.begin(), scratch_.end(), 0);
    std::stable_sort(scratch_.begin(), scratch_.end(),
                     [&](int32_t a, int32_t b) { return k.cls[static_cast<std::size_t>(a)] < k.cls[static_cast<std::size_t>(b)]; });
    std::size_t budget = kLooksPerBlock * n + 4096;
    bool agrees = true;
    tFloorGrid grid;
    ForEachClass(scratch_, k.cls, [&](const int32_t* members, std::size_t m) {
        if (!agrees || m < 2) return;
        grid.Build(k.boxes, members, m);
        grid.MakeRunningMax(k.dir);
        for (std::size_t q = 0; q < m && agrees; ++q) {
            const auto a = static_cast<std::size_t>(members[q]);
            const tOrderBox& A = k.boxes[a];
            const int64_t key = k.dir[a][0];
            int64_t i0, i1, j0, j1;
            grid.Cells(A, i0, i1, j0, j1);
            for (int64_t i = i0; i <= i1 && agrees; ++i)
                for (int64_t j = j0; j <= j1 && agrees; ++j) {
                    const std::size_t c = grid.CellOf(i, j);
                    const std::size_t end = grid.EndAtOrBelow(c, A.bottom);
                    // Nothing below A in this cell comes after it by its first key.
                    if (end == grid.Begin(c) || grid.RunningMax(end - 1) <= key) continue;
                    for (std::size_t e = grid.Begin(c); e < end; ++e) {
                        const auto b = static_cast<std::size_t>(grid.Item(e));
                        if (budget-- == 0) {
                            agrees = false;  // too many to look at: not proved
                            break;
                        }
                        if (b != a && k.dir[b][0] > key && Supports(k.boxes[b], A)) {
                            agrees = false;
                            break;
                        }
                    }
                }
        }
    });
    return agrees;
}

void tBlockOrder::TopologicalOrder(std::size_t n) {
    tOrderKeys& k = keys;
    // Edges from each block to the blocks it carries (same class), all of them while they stay
    // within bounds, else the nearest below in each cell.
    scratch_.resize(n);
    std::iota(scratch_.begin(), scratch_.end(), 0);
    std::stable_sort(scratch_.begin(), scratch_.end(),
                     [&](int32_t a, int32_t b) { return k.cls[static_cast<std::size_t>(a)] < k.cls[static_cast<std::size_t>(b)]; });
    std::vector<std::pair<int32_t, int32_t>> edges;  // (lower, upper)
    std::vector<int32_t> stamp(n, -1);
    tFloorGrid grid;
    const std::size_t cap = kEdgesPerBlock * n + 4096;
    for (int pass = 0; pass < 2; ++pass) {
        const bool nearestOnly = pass == 1;
        edges.clear();
        std::fill(stamp.begin(), stamp.end(), -1);
        bool over = false;
        ForEachClass(scratch_, k.cls, [&](const int32_t* members, std::size_t m) {
            if (over || m < 2) return;
            grid.Build(k.boxes, members, m);
            for (std::size_t q = 0; q < m && !over; ++q) {
                const auto a = members[q];
                const tOrderBox& A = k.boxes[static_cast<std::size_t>(a)];
                int64_t i0, i1, j0, j1;
                grid.Cells(A, i0, i1, j0, j1);
                for (int64_t i = i0; i <= i1; ++i)
                    for (int64_t j = j0; j <= j1; ++j) {
                        const std::size_t c = grid.CellOf(i, j);
                        const std::size_t end = grid.EndAtOrBelow(c, A.bottom);
                        for (std::size_t e = end; e > grid.Begin(c); --e) {
                            const int32_t b = grid.Item(e - 1);
                            if (b == a || stamp[static_cast<std::size_t>(b)] == a) continue;
                            if (!Supports(k.boxes[static_cast<std::size_t>(b)], A)) continue;
                            stamp[static_cast<std::size_t>(b)] = a;
                            edges.emplace_back(b, a);
                            if (nearestOnly) break;
                        }
                    }
                if (!nearestOnly && edges.size() > cap) over = true;
            }
        });
        if (!over) break;
    }
    // Kahn's order, the smallest key (then list position) first among the blocks whose carriers
    // are all placed.
    std::vector<int32_t> indeg(n, 0), first(n + 1, 0), next(edges.size());
    for (const auto& e : edges) {
        ++indeg[static_cast<std::size_t>(e.second)];
        ++first[static_cast<std::size_t>(e.first) + 1];
    }
    for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
    std::vector<int32_t> fill(first.begin(), first.end() - 1);
    for (const auto& e : edges) next[static_cast<std::size_t>(fill[static_cast<std::size_t>(e.first)]++)] = e.second;
    const auto later = [&](int32_t a, int32_t b) {
        const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
        if (k.cls[ua] != k.cls[ub]) return k.cls[ua] > k.cls[ub];
        if (k.dir[ua] != k.dir[ub]) return k.dir[ua] > k.dir[ub];
        return a > b;
    };
    std::priority_queue<int32_t, std::vector<int32_t>, decltype(later)> ready(later);
    for (std::size_t i = 0; i < n; ++i)
        if (indeg[i] == 0) ready.push(static_cast<int32_t>(i));
    order_.clear();
    while (!ready.empty()) {
        const int32_t a = ready.top();
        ready.pop();
        order_.push_back(a);
        for (int32_t e = first[static_cast<std::size_t>(a)]; e < first[static_cast<std::size_t>(a) + 1]; ++e)
            if (--indeg[static_cast<std::size_t>(next[static_cast<std::size_t>(e)])] == 0) ready.push(next[static_cast<std::size_t>(e)]);
    }
    // Supports between blocks of positive height never make a cycle; should one remain (blocks
    // without height), its blocks follow in key order.
    if (order_.size() < n) {
        std::vector<uint8_t> placed(n, 0);
        for (const int32_t a : order_) placed[static_cast<std::size_t>(a)] = 1;
        std::vector<int32_t> rest;
        for (std::size_t i = 0; i < n; ++i)
            if (placed[i] == 0) rest.push_back(static_cast<int32_t>(i));
        std::sort(rest.begin(), rest.end(), [&](int32_t a, int32_t b) { return later(b, a); });
        order_.insert(order_.end(), rest.begin(), rest.end());
    }
}

}  // namespace trv
