// A uniform grid over numbered boxes, for the block-list steps that ask, for each block, which
// other blocks lie near it (behind it, above it, in a column): the plain steps read the whole list
// for every block. A box is filed in every cell its faces reach into, widened by twice the
// geometric tolerance, so every box that touches or overlaps a query box (within the tolerance) is
// found; the caller applies its own exact tests to what is found, in list order where the order
// matters. Boxes may move: the owner re-files them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trv {

// Faces of one box as the grid files it.
struct tGridBox {
    double back = 0, front = 0, left = 0, right = 0, bottom = 0, top = 0;

    // Grows this box to enclose b (the extent a grid is built over).
    void Enclose(const tGridBox& b) noexcept {
        back = std::min(back, b.back);
        front = std::max(front, b.front);
        left = std::min(left, b.left);
        right = std::max(right, b.right);
        bottom = std::min(bottom, b.bottom);
        top = std::max(top, b.top);
    }
};

// The faces of any placed box (back(), front(), ... as T3DBaseSpace gives them).
template <class Space>
tGridBox GridBoxOf(const Space& s) noexcept {
    return tGridBox{s.back(), s.front(), s.left(), s.right(), s.bottom(), s.top()};
}

class tSpaceGrid {
public:
    // Boxes 0..n-1 inside the extent [lo, hi] per axis (boxes outside are filed in the border
    // cells). About cellsPerBox cells per box in all, never fewer than one cell.
    void Build(const std::vector<tGridBox>& boxes, const tGridBox& extent, double cellsPerBox = 2) {
        const std::size_t n = boxes.size();
        o_[0] = extent.back;
        o_[1] = extent.left;
        o_[2] = extent.bottom;
        const double span[3] = {Span(extent.front - extent.back), Span(extent.right - extent.left),
                                Span(extent.top - extent.bottom)};
        // Cells as large as the average box, then coarser until their number stays near n.
        double avg[3] = {0, 0, 0};
        for (const tGridBox& b : boxes) {
            avg[0] += Span(b.front - b.back);
            avg[1] += Span(b.right - b.left);
            avg[2] += Span(b.top - b.bottom);
        }
        const double want = std::max(1.0, cellsPerBox * static_cast<double>(n));
        for (int a = 0; a < 3; ++a) c_[a] = std::max(n > 0 ? avg[a] / static_cast<double>(n) : span[a], span[a] / 4096);
        while (true) {
            double cells = 1;
            for (int a = 0; a < 3; ++a) {
                g_[a] = static_cast<int64_t>(span[a] / c_[a]) + 1;
                cells *= static_cast<double>(g_[a]);
            }
            if (cells <= want + 64) break;
            for (double& c : c_) c *= 1.25;
        }
        cells_.assign(static_cast<std::size_t>(g_[0] * g_[1] * g_[2]), {});
        stamp_.assign(n, 0);
        query_ = 0;
        for (std::size_t i = 0; i < n; ++i) File(static_cast<int32_t>(i), boxes[i]);
    }

    // Box i moved from `from` to `to`.
    void Move(int32_t i, const tGridBox& from, const tGridBox& to) {
        ForCells(from, [&](std::vector<int32_t>& cell) {
            const auto it = std::find(cell.begin(), cell.end(), i);
            if (it != cell.end()) cell.erase(it);
        });
        File(i, to);
    }

    // Calls f(i) once for every box filed in a cell that q (widened by twice the tolerance)
    // reaches into.
    template <class F>
    void ForEachNear(const tGridBox& q, F&& f) {
        if (++query_ == 0) {
            std::fill(stamp_.begin(), stamp_.end(), 0);
            query_ = 1;
        }
        ForCells(q, [&](std::vector<int32_t>& cell) {
            for (const int32_t i : cell) {
                uint32_t& s = stamp_[static_cast<std::size_t>(i)];
                if (s == query_) continue;
                s = query_;
                f(i);
            }
        });
    }

    // The same boxes, one layer of cells across `axis` (0 length, 1 width, 2 height) at a time:
    // from q's high end down (descending) or from its low end up. After each layer, stop(bound)
    // decides whether to go on: every box not yet visited lies wholly below bound (descending:
    // its high face is less than bound) or above it (its low face is more than bound).
    template <class F, class Stop>
    void ForEachNearByLayer(const tGridBox& q, int axis, bool descending, F&& f, Stop&& stop) {
        if (++query_ == 0) {
            std::fill(stamp_.begin(), stamp_.end(), 0);
            query_ = 1;
        }
        int64_t lo[3], hi[3];
        Range(q, lo, hi);
        const auto visit = [&](std::vector<int32_t>& cell) {
            for (const int32_t i : cell) {
                uint32_t& st = stamp_[static_cast<std::size_t>(i)];
                if (st == query_) continue;
                st = query_;
                f(i);
            }
        };
        for (int64_t step = 0; step <= hi[axis] - lo[axis]; ++step) {
            const int64_t layer = descending ? hi[axis] - step : lo[axis] + step;
            int64_t a[3] = {lo[0], lo[1], lo[2]}, b[3] = {hi[0], hi[1], hi[2]};
            a[axis] = b[axis] = layer;
            for (int64_t i = a[0]; i <= b[0]; ++i)
                for (int64_t j = a[1]; j <= b[1]; ++j)
                    for (int64_t k = a[2]; k <= b[2]; ++k) visit(cells_[static_cast<std::size_t>((i * g_[1] + j) * g_[2] + k)]);
            const double bound = descending ? o_[axis] + static_cast<double>(layer) * c_[axis] - kWiden
                                            : o_[axis] + static_cast<double>(layer + 1) * c_[axis] + kWiden;
            // The border layers also hold what lies beyond the grid: no bound there.
            const bool border = descending ? layer == 0 : layer == g_[axis] - 1;
            if (!border && stop(bound)) return;
        }
    }

    // The boxes near q in list (index) order, into out.
    void Near(const tGridBox& q, std::vector<int32_t>& out) {
        out.clear();
        ForEachNear(q, [&](int32_t i) { out.push_back(i); });
        std::sort(out.begin(), out.end());
    }

private:
    static constexpr double kWiden = 2e-5;
    static double Span(double v) noexcept { return v > 1e-3 ? v : 1e-3; }

    int64_t Cell(int a, double v) const noexcept {
        const double x = std::floor((v - o_[a]) / c_[a]);
        if (!(x > 0)) return 0;  // NaN too
        if (x >= static_cast<double>(g_[a] - 1)) return g_[a] - 1;
        return static_cast<int64_t>(x);
    }
    void Range(const tGridBox& b, int64_t lo[3], int64_t hi[3]) const noexcept {
        lo[0] = Cell(0, b.back - kWiden), hi[0] = Cell(0, b.front + kWiden);
        lo[1] = Cell(1, b.left - kWiden), hi[1] = Cell(1, b.right + kWiden);
        lo[2] = Cell(2, b.bottom - kWiden), hi[2] = Cell(2, b.top + kWiden);
    }
    template <class F>
    void ForCells(const tGridBox& b, F&& f) {
        int64_t lo[3], hi[3];
        Range(b, lo, hi);
        for (int64_t i = lo[0]; i <= hi[0]; ++i)
            for (int64_t j = lo[1]; j <= hi[1]; ++j)
                for (int64_t k = lo[2]; k <= hi[2]; ++k) f(cells_[static_cast<std::size_t>((i * g_[1] + j) * g_[2] + k)]);
    }
    void File(int32_t i, const tGridBox& b) {
        ForCells(b, [&](std::vector<int32_t>& cell) { cell.push_back(i); });
    }

    double o_[3] = {0, 0, 0};
    double c_[3] = {1, 1, 1};
    int64_t g_[3] = {1, 1, 1};
    std::vector<std::vector<int32_t>> cells_;
    std::vector<uint32_t> stamp_;
    uint32_t query_ = 0;
};

}  // namespace trv
