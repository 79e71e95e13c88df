// The weight each unit of a finished block list carries from everything above it, for the steps
// that move placed blocks after the construction (tower mirroring, top blocks drawn together,
// centring): the construction's load network follows the pieces as they were placed and knows
// nothing of such moves, so a step that moves blocks checks the plan it leaves behind here.
// Weight goes down column by column: each column of a block's units passes its own weight and
// what rests on it to what it stands on (tops within the allowed step below its bottom), shared by
// the areas it rests on; a column on the floor passes it to the floor.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "engine/block_rules.hpp"
#include "foundation/geometry_basics.hpp"
#include "packing/config_info.hpp"
#include "packing/container_info.hpp"

namespace trv {

// Reused between calls: grows to the largest plan seen, allocates nothing after that.
struct tUnitLoadScratch {
    struct tColumn {
        double back = 0, front = 0, left = 0, right = 0, bottom = 0, top = 0;
        double weight = 0;  // of the column's units
        double above = 0;   // of its units above the bottom one
        double limit = kUnlimitedValue;  // what one unit may carry
        double load = 0;    // resting on the column's top
        int32_t block = 0;
    };
    std::vector<tColumn> columns;
    std::vector<int32_t> order;           // columns by falling bottom
    std::vector<int32_t> cellStart;       // per grid cell, into cellItems; one more than cells
    std::vector<int32_t> cellItems;       // column indexes
    std::vector<int32_t> stamp;           // last column that looked at a column
    std::vector<std::pair<int32_t, double>> below;  // supporters of one column and their areas
};

namespace unit_loads_detail {

// Appends the columns of a block; none when the block has no usable unit.
template <class Block>
void AddColumns(const Block& b, int32_t index, std::vector<tUnitLoadScratch::tColumn>& out) {
    const tConfigInfo* c = b.config;
    const int32_t nl = b.UnitsAlong(kAxisLength), nw = b.UnitsAlong(kAxisWidth), nh = b.UnitsAlong(kAxisHeight);
    if (c == nullptr || nl < 1 || nw < 1 || nh < 1) return;
    const int64_t count = int64_t{nl} * nw;
    const double perColumn = b.weight / static_cast<double>(count);
    const double above = perColumn * (nh - 1) / nh;
    // A block of more columns than this passes its weight on as one, to bound the work.
    if (count > 100000) {
        out.push_back({b.back(), b.front(), b.left(), b.right(), b.bottom(), b.top(), b.weight, above,
                       c->maxSupportedWeight, 0, index});
        return;
    }
    const double ul = std::min(c->length, b.length), uw = std::min(c->width, b.width);
    const double dl = nl > 1 ? (b.length - ul) / (nl - 1) : 0, dw = nw > 1 ? (b.width - uw) / (nw - 1) : 0;
    for (int32_t j = 0; j < nl; ++j)
        for (int32_t k = 0; k < nw; ++k) {
            const double x = b.back() + j * dl, y = b.left() + k * dw;
            out.push_back({x, x + ul, y, y + uw, b.bottom(), b.top(), perColumn, above, c->maxSupportedWeight, 0, index});
        }
}

}  // namespace unit_loads_detail

// Columns of units whose bottom unit carries more than its configuration's maximum supported
// weight. List: a block list of either engine (blocks with `config`, `weight` of all units,
// `UnitsAlong` and their space).
template <class List>
int32_t ColumnsOverSupportedWeight(const List& blocks, const TContainerInfo& container, tUnitLoadScratch& s) {
    using tColumn = tUnitLoadScratch::tColumn;
    s.columns.clear();
    for (int32_t i = 0; i < blocks.Count(); ++i) unit_loads_detail::AddColumns(*blocks[i], i, s.columns);
    const int32_t n = static_cast<int32_t>(s.columns.size());
    if (n == 0) return 0;

    // A grid over the columns' floor plan, about one cell per column.
    double x0 = s.columns[0].back, x1 = s.columns[0].front, y0 = s.columns[0].left, y1 = s.columns[0].right;
    for (const tColumn& c : s.columns) {
        x0 = std::min(x0, c.back);
        x1 = std::max(x1, c.front);
        y0 = std::min(y0, c.left);
        y1 = std::max(y1, c.right);
    }
    const double spanX = std::max(x1 - x0, 1e-3), spanY = std::max(y1 - y0, 1e-3);
    const int32_t nx = static_cast<int32_t>(std::clamp(std::sqrt(n * spanX / spanY), 1.0, 512.0));
    const int32_t ny = static_cast<int32_t>(std::clamp(std::sqrt(n * spanY / spanX), 1.0, 512.0));
    const double cx = spanX / nx, cy = spanY / ny;
    const auto cells = [&](const tColumn& c, int32_t& i0, int32_t& i1, int32_t& j0, int32_t& j1) {
        // Shrunk by the tolerance: columns that only touch share no cell they need.
        i0 = std::clamp(static_cast<int32_t>(std::floor((c.back + 1e-5 - x0) / cx)), 0, nx - 1);
        i1 = std::clamp(static_cast<int32_t>(std::floor((c.front - 1e-5 - x0) / cx)), i0, nx - 1);
        j0 = std::clamp(static_cast<int32_t>(std::floor((c.left + 1e-5 - y0) / cy)), 0, ny - 1);
        j1 = std::clamp(static_cast<int32_t>(std::floor((c.right - 1e-5 - y0) / cy)), j0, ny - 1);
    };
    s.cellStart.assign(static_cast<size_t>(nx) * ny + 1, 0);
    int32_t i0, i1, j0, j1;
    for (const tColumn& c : s.columns) {
        cells(c, i0, i1, j0, j1);
        for (int32_t i = i0; i <= i1; ++i)
            for (int32_t j = j0; j <= j1; ++j) ++s.cellStart[static_cast<size_t>(i) * ny + j + 1];
    }
    for (size_t k = 1; k < s.cellStart.size(); ++k) s.cellStart[k] += s.cellStart[k - 1];
    s.cellItems.resize(static_cast<size_t>(s.cellStart.back()));
    for (int32_t k = 0; k < n; ++k) {
        cells(s.columns[k], i0, i1, j0, j1);
        for (int32_t i = i0; i <= i1; ++i)
            for (int32_t j = j0; j <= j1; ++j) {
                // The cell's next free slot: its start, counted up as it fills (restored below).
                int32_t& at = s.cellStart[static_cast<size_t>(i) * ny + j];
                s.cellItems[static_cast<size_t>(at++)] = k;
            }
    }
    for (size_t k = s.cellStart.size() - 1; k > 0; --k) s.cellStart[k] = s.cellStart[k - 1];
    s.cellStart[0] = 0;

    s.order.resize(static_cast<size_t>(n));
    std::iota(s.order.begin(), s.order.end(), 0);
    std::stable_sort(s.order.begin(), s.order.end(),
                     [&](int32_t a, int32_t b) { return s.columns[a].bottom > s.columns[b].bottom; });
    s.stamp.assign(static_cast<size_t>(n), -1);
    for (int32_t p : s.order) {
        const tColumn& c = s.columns[p];
        const double total = c.weight + c.load;
        if (!TolGreater(total, 0) || container.OnFloor(T3DCoord{c.back, c.left, c.bottom})) continue;
        const double mhd = container.MaxHeightDiffAt(false, c.bottom);
        s.below.clear();
        double sum = 0;
        cells(c, i0, i1, j0, j1);
        for (int32_t i = i0; i <= i1; ++i)
            for (int32_t j = j0; j <= j1; ++j) {
                const size_t cell = static_cast<size_t>(i) * ny + j;
                for (int32_t k = s.cellStart[cell]; k < s.cellStart[cell + 1]; ++k) {
                    const int32_t q = s.cellItems[static_cast<size_t>(k)];
                    if (s.stamp[q] == p) continue;
                    s.stamp[q] = p;
                    const tColumn& o = s.columns[q];
                    if (o.block == c.block || !TolLessEqual(o.top, c.bottom) || !TolGreaterEqual(o.top, c.bottom - mhd))
                        continue;
                    const double ex = std::min(c.front, o.front) - std::max(c.back, o.back);
                    const double ey = std::min(c.right, o.right) - std::max(c.left, o.left);
                    if (!TolGreater(ex, 0) || !TolGreater(ey, 0)) continue;
                    s.below.emplace_back(q, ex * ey);
                    sum += ex * ey;
                }
            }
        // Resting on nothing it passes nothing on.
        if (!(sum > 0)) continue;
        for (const auto& [q, a] : s.below) s.columns[q].load += total * a / sum;
    }
    int32_t over = 0;
    for (const tColumn& c : s.columns)
        if (c.limit < kUnlimitedValue && TolGreater(c.above + c.load, c.limit)) ++over;
    return over;
}

}  // namespace trv
