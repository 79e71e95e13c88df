// How a raised unit rests: the share of its footprint on the tops within the allowed step below
// it, and its probe points.
#include "blocks/unit_rest.hpp"

#include <algorithm>
#include <cstdint>

#include "blocks/job_frame_mirror.hpp"
#include "packing/container_info.hpp"

namespace trv {

namespace {

constexpr double kEps = 1e-5;

// Area of the union of rects.
double UnionArea(const std::array<tRestRect, tUnitRest::kMaxCarriers>& rects, std::size_t n) noexcept {
    std::array<double, 2 * tUnitRest::kMaxCarriers> xs{};
    std::array<double, 2 * tUnitRest::kMaxCarriers> ys{};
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
        const double xa = xs[static_cast<std::size_t>(a)], xb = xs[static_cast<std::size_t>(a + 1)];
        if (!(xb > xa)) continue;
        for (std::ptrdiff_t c = 0; c + 1 < nx; ++c) {
            const double ya = ys[static_cast<std::size_t>(c)], yb = ys[static_cast<std::size_t>(c + 1)];
            if (!(yb > ya)) continue;
            const double mx = (xa + xb) / 2, my = (ya + yb) / 2;
            for (std::size_t i = 0; i < n; ++i)
                if (rects[i].x0 <= mx && mx <= rects[i].x1 && rects[i].y0 <= my && my <= rects[i].y1) {
                    area += (xb - xa) * (yb - ya);
                    break;
                }
        }
    }
    return area;
}

}  // namespace

tJobFrameMirror JobFrameMirror(const TContainerInfo& container) noexcept {
    // Each quarter turn takes the job's length across this frame, two reverse both axes; the
    // zone's width mirror reverses the frame's width, the normalisation's mirrors the job's axes.
    const int32_t r = ((container.rotation % 4) + 4) % 4;
    const bool ownLengthAcross = r == 1 || r == 3;
    const bool ownLengthReversed = ownLengthAcross ? (r == 3) != container.frameMirrored : r == 2;
    const bool ownWidthReversed = ownLengthAcross ? r == 1 : (r == 2) != container.frameMirrored;
    const bool jobLengthReversed = ownLengthReversed != container.mirroredInLength;
    const bool jobWidthReversed = ownWidthReversed != container.mirroredInWidth;
    return ownLengthAcross ? tJobFrameMirror{jobWidthReversed, jobLengthReversed}
                           : tJobFrameMirror{jobLengthReversed, jobWidthReversed};
}

tUnitRest::tUnitRest(const TContainerInfo& container, const T3DCoord& at, double l, double w, double factor,
                     bool twoProbes) noexcept
    : tUnitRest(at, l, w, factor, twoProbes, container.MaxHeightDiffAt(false, at.hcoord),
                container.settings.absmaxunitoverhang, false) {
    const double below = h - step - kEps;
    const tJobFrameMirror m = JobFrameMirror(container);
    mirrorL = m.length;
    mirrorW = m.width;
    if (mirrorL || mirrorW) {
        // The probes of the job's frame: inset from the corners that are the job's back-left (p3) and
        // front-right (p4).
        p3x = mirrorL ? p2x : p1x;
        p3y = mirrorW ? p2y : p1y;
        p4x = mirrorL ? p1x : p2x;
        p4y = mirrorW ? p1y : p2y;
        p3 = false;
        p4 = !twoProbes;
    }
    if (!container.floorVaries) {
        onFloor = below <= 0;
    } else {
        // A floor profile carries where it reaches the step under the unit: a unit wholly over such
        // floor stands on it, one partly over a well or a slope counts the floor as it counts tops.
        const bool front = container.frontView;
        const double a = front ? y0 : x0;
        const double b = front ? y1 : x1;
        bool whole = true;
        double runLo = 0, runHi = 0;
        bool run = false;
        const auto offerRun = [&] {
            if (run) Offer(front ? tRestRect{x0, runLo, x1, runHi} : tRestRect{runLo, y0, runHi, y1});
            run = false;
        };
        const auto reach = [&](double lo, double hi) {
            if (!(hi - lo > kEps)) return;
            if (run && lo <= runHi + kEps) {
                runHi = std::max(runHi, hi);
                return;
            }
            offerRun();
            runLo = lo;
            runHi = hi;
            run = true;
        };
        for (double x = a; x < b - kEps;) {
            double next = b;
            for (const auto& pt : container.floorPoints) {
                const double q = front ? pt.crd.wcoord : pt.crd.lcoord;
                if (q > x + kEps && q < next - kEps) next = q;
            }
            // The profile is linear between its points; a step at x answers with its far side.
            const double va = container.ProfileAlong(false, x, false);
            const double vb = container.ProfileAlong(false, next, true);
            if (va >= below && vb >= below) {
                reach(x, next);
            } else if (va >= below || vb >= below) {
                whole = false;
                const double cut = x + (next - x) * (below - va) / (vb - va);
                if (va >= below) reach(x, cut);
                else reach(cut, next);
            } else {
                whole = false;
            }
            x = next;
        }
        onFloor = whole;
        if (!whole) offerRun();
    }
}

tUnitRest::tUnitRest(const T3DCoord& at, double l, double w, double factor, bool twoProbes, double step_,
                     double overhang, bool onFloor_) noexcept
    : onFloor(onFloor_),
      h(at.hcoord),
      step(step_),
      x0(at.lcoord),
      y0(at.wcoord),
      x1(at.lcoord + l),
      y1(at.wcoord + w),
      need(factor * l * w - kEps),
      p2(!twoProbes) {
    const double il = std::max(factor * l, l - overhang);
    const double iw = std::max(factor * w, w - overhang);
    p1x = at.lcoord + il;
    p1y = at.wcoord + iw;
    p2x = at.lcoord + l - il;
    p2y = at.wcoord + w - iw;
    p2AtBack = il >= l - kEps;
    p2AtLeft = iw >= w - kEps;
}

bool tUnitRest::Carries(double top) const noexcept { return top <= h + kEps && top >= h - step - kEps; }

void tUnitRest::Offer(const tRestRect& r) noexcept {
    if (r.x1 <= x0 || r.x0 >= x1 || r.y1 <= y0 || r.y0 >= y1) return;
    const auto holds = [&](double x, double y, bool edgeL, bool edgeW) {
        // Along a mirrored axis a point on the piece's far edge holds in one frame only.
        const bool inL = (r.x0 < x - kEps || (edgeL && r.x0 <= x + kEps)) && (mirrorL ? x < r.x1 - kEps : x <= r.x1 + kEps);
        const bool inW = (r.y0 < y - kEps || (edgeW && r.y0 <= y + kEps)) && (mirrorW ? y < r.y1 - kEps : y <= r.y1 + kEps);
        return inL && inW;
    };
    p1 = p1 || holds(p1x, p1y, false, false);
    p2 = p2 || holds(p2x, p2y, p2AtBack, p2AtLeft);
    p3 = p3 || holds(p3x, p3y, false, false);
    p4 = p4 || holds(p4x, p4y, false, false);
    const tRestRect c{std::max(r.x0, x0), std::max(r.y0, y0), std::min(r.x1, x1), std::min(r.y1, y1)};
    if (c.x1 - c.x0 > kEps && c.y1 - c.y0 > kEps && n < kMaxCarriers) rects[n++] = c;
}

bool tUnitRest::Rests() const noexcept {
    if (onFloor) return true;
    if (!p1 || !p2 || !p3 || !p4) return false;
    return UnionArea(rects, n) >= need;
}

}  // namespace trv
