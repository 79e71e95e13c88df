// How a raised unit rests on the placed blocks: the share of its footprint on the tops within the
// allowed step below it, and its probe points.
#include "mpe/unit_rest.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/overlap_info.hpp"
#include "foundation/space_grid.hpp"
#include "mpe/base_load.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

namespace {

constexpr double kEps = 1e-5;
// The rectangles under one unit that its share is summed over; beyond these the share counts
// what they cover only (the safe side).
constexpr std::size_t kMaxCarriers = 48;
// Loads of fewer blocks are read whole for every unit.
constexpr int32_t kGridFrom = 64;

struct tRect {
    double x0, y0, x1, y1;
};

// Calls f(rect) for the top-view rectangles of block b that carry: the whole block, or each column
// of units when its units are spread apart.
template <class F>
void ForEachCarrier(const tBlockInfo& b, F&& f) {
    const double cl = b.config != nullptr ? b.config->length : 0;
    const double cw = b.config != nullptr ? b.config->width : 0;
    // Only a block longer (wider) than its units laid side by side has gaps between them.
    const bool spreadL = b.numl > 1 && cl > 0 && b.length > b.numl * cl + kEps;
    const bool spreadW = b.numw > 1 && cw > 0 && b.width > b.numw * cw + kEps;
    if (!spreadL && !spreadW) {
        f(tRect{b.back(), b.left(), b.front(), b.right()});
        return;
    }
    const int32_t nl = spreadL ? b.numl : 1;
    const int32_t nw = spreadW ? b.numw : 1;
    const double ul = spreadL ? cl : b.length;
    const double uw = spreadW ? cw : b.width;
    const double stepL = spreadL ? (b.length - cl) / (nl - 1) : 0;
    const double stepW = spreadW ? (b.width - cw) / (nw - 1) : 0;
    for (int32_t i = 0; i < nl; ++i)
        for (int32_t j = 0; j < nw; ++j) {
            const double x = b.back() + i * stepL;
            const double y = b.left() + j * stepW;
            f(tRect{x, y, x + ul, y + uw});
        }
}

// Area of the union of rects (all inside one unit's footprint).
double UnionArea(const std::array<tRect, kMaxCarriers>& rects, std::size_t n) noexcept {
    std::array<double, 2 * kMaxCarriers> xs{};
    std::array<double, 2 * kMaxCarriers> ys{};
    for (std::size_t i = 0; i < n; ++i) {
        xs[2 * i] = rects[i].x0;
        xs[2 * i + 1] = rects[i].x1;
        ys[2 * i] = rects[i].y0;
        ys[2 * i + 1] = rects[i].y1;
    }
    const auto nx = static_cast<std::ptrdiff_t>(2 * n);
    std::sort(xs.begin(), xs.begin() + nx);
    std::sort(ys.begin(), ys.begin() + nx);
    double area = 0;
    for (std::ptrdiff_t a = 0; a + 1 < nx; ++a) {
        const double x0 = xs[static_cast<std::size_t>(a)], x1 = xs[static_cast<std::size_t>(a + 1)];
        if (!(x1 > x0)) continue;
        for (std::ptrdiff_t c = 0; c + 1 < nx; ++c) {
            const double y0 = ys[static_cast<std::size_t>(c)], y1 = ys[static_cast<std::size_t>(c + 1)];
            if (!(y1 > y0)) continue;
            const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
            for (std::size_t i = 0; i < n; ++i)
                if (rects[i].x0 <= mx && mx <= rects[i].x1 && rects[i].y0 <= my && my <= rects[i].y1) {
                    area += (x1 - x0) * (y1 - y0);
                    break;
                }
        }
    }
    return area;
}

// The share and probe test over the carriers that forEach(h, d, f) hands to f: every top-view
// rectangle of a top within [h - d, h] (1e-5).
template <class Carriers>
bool Rests(const TContainerInfo& container, const T3DCoord& at, double l, double w, double factor, bool twoProbes,
           Carriers&& forEach) noexcept {
    const double h = at.hcoord;
    const double d = container.MaxHeightDiffAt(false, h);
    if (h - d <= container.FloorHeightAt(at.lcoord, at.wcoord) + kEps &&
        h - d <= container.FloorHeightAt(at.lcoord + l / 2, at.wcoord + w / 2) + kEps)
        return true;
    const double overhang = container.settings.absmaxunitoverhang;
    const double il = std::max(factor * l, l - overhang);
    const double iw = std::max(factor * w, w - overhang);
    const double p1x = at.lcoord + il, p1y = at.wcoord + iw;
    const double p2x = at.lcoord + l - il, p2y = at.wcoord + w - iw;
    const double x0 = at.lcoord, y0 = at.wcoord, x1 = at.lcoord + l, y1 = at.wcoord + w;

    std::array<tRect, kMaxCarriers> rects{};
    std::size_t n = 0;
    bool p1 = false;
    bool p2 = !twoProbes;
    // A piece holds a point that lies after its back and left edges and up to its front and right
    // ones, as the plan checker asks; at the unit's own back or left edge (no overhang allowed) a
    // piece starting there holds it too.
    const bool p2AtBack = il >= l - kEps;
    const bool p2AtLeft = iw >= w - kEps;
    forEach(h, d, [&](const tRect& r) {
        if (r.x1 <= x0 || r.x0 >= x1 || r.y1 <= y0 || r.y0 >= y1) return;
        const auto holds = [&](double x, double y, bool edgeL, bool edgeW) {
            const bool inL = (r.x0 < x - kEps || (edgeL && r.x0 <= x + kEps)) && x <= r.x1 + kEps;
            const bool inW = (r.y0 < y - kEps || (edgeW && r.y0 <= y + kEps)) && y <= r.y1 + kEps;
            return inL && inW;
        };
        p1 = p1 || holds(p1x, p1y, false, false);
        p2 = p2 || holds(p2x, p2y, p2AtBack, p2AtLeft);
        const tRect c{std::max(r.x0, x0), std::max(r.y0, y0), std::min(r.x1, x1), std::min(r.y1, y1)};
        if (c.x1 - c.x0 > kEps && c.y1 - c.y0 > kEps && n < kMaxCarriers) rects[n++] = c;
    });
    if (!p1 || !p2) return false;
    return UnionArea(rects, n) >= factor * l * w - kEps;
}

bool InWindow(double top, double h, double d) noexcept { return top <= h + kEps && top >= h - d - kEps; }

}  // namespace

bool UnitRestsOnPieces(const std::vector<tOverlapInfo*>& shapes, const TContainerInfo& container, const T3DCoord& at,
                       double l, double w, double factor, bool twoProbes) noexcept {
    return Rests(container, at, l, w, factor, twoProbes, [&](double h, double d, const auto& f) {
        for (const tOverlapInfo* P : shapes)
            if (!P->outline && InWindow(P->pieceTop, h, d)) f(tRect{P->back(), P->left(), P->front(), P->right()});
    });
}

int32_t UnitsBelowMinimumSupport(const tBaseLoad& load) {
    if (load.container == nullptr) return 0;
    const TContainerInfo& K = *load.container;
    const bool twoProbes = K.settings.minsupportrequired > 0.5;
    // Only blocks over a unit's footprint with their top in its window can carry it: on a long
    // list those are looked up on a grid and taken in list order, as the whole list gives them.
    const int32_t count = load.blocks.Count();
    const bool indexed = count >= kGridFrom && !load.PlainForms();
    tSpaceGrid grid;
    std::vector<int32_t> near;
    if (indexed) {
        std::vector<tGridBox> boxes(static_cast<std::size_t>(count));
        tGridBox all{0, K.length, 0, K.width, 0, K.height};
        for (int32_t i = 0; i < count; ++i) {
            const tGridBox g = GridBoxOf(*load.blocks[i]);
            boxes[static_cast<std::size_t>(i)] = g;
            all.back = std::min(all.back, g.back);
            all.front = std::max(all.front, g.front);
            all.left = std::min(all.left, g.left);
            all.right = std::max(all.right, g.right);
            all.bottom = std::min(all.bottom, g.bottom);
            all.top = std::max(all.top, g.top);
        }
        grid.Build(boxes, all);
    }
    int32_t n = 0;
    for (const auto& bp : load.blocks) {
        const tBlockInfo& b = *bp;
        if (b.config == nullptr || b.numl < 1 || b.numw < 1) continue;
        // A block laid another way than its configuration (a turned complex product) by its own
        // share per unit.
        const double cl = b.length < b.numl * b.config->length - kEps ? b.length / b.numl : b.config->length;
        const double cw = b.width < b.numw * b.config->width - kEps ? b.width / b.numw : b.config->width;
        const double f = std::min(b.config->SupportFactor(K), 0.99);
        const double stepL = b.numl > 1 ? (b.length - cl) / (b.numl - 1) : 0;
        const double stepW = b.numw > 1 ? (b.width - cw) / (b.numw - 1) : 0;
        for (int32_t i = 0; i < b.numl; ++i)
            for (int32_t j = 0; j < b.numw; ++j) {
                const T3DCoord at{b.back() + i * stepL, b.left() + j * stepW, b.bottom()};
                const bool rests = Rests(K, at, cl, cw, f, twoProbes, [&](double h, double d, const auto& carry) {
                    if (!indexed) {
                        for (const auto& qp : load.blocks)
                            if (qp.get() != &b && InWindow(qp->top(), h, d)) ForEachCarrier(*qp, carry);
                        return;
                    }
                    grid.Near(tGridBox{at.lcoord, at.lcoord + cl, at.wcoord, at.wcoord + cw, h - d - kEps, h + kEps}, near);
                    for (const int32_t q : near) {
                        const tBlockInfo& c = *load.blocks[q];
                        if (&c != &b && InWindow(c.top(), h, d)) ForEachCarrier(c, carry);
                    }
                });
                if (!rests) ++n;
            }
    }
    return n;
}

}  // namespace trv::mpe
