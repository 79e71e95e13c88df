// A ceiling or floor profile as a job gives it (its points along one axis), read without the
// engines' container model: the reasons of the answer judge a unit or a fixed box by it.
#pragma once

#include <algorithm>
#include <vector>

#include "foundation/geometry_basics.hpp"
#include "model/xml_container.hpp"

namespace trv {

// The profile at x, reached from above x or, with before, from below it: two points at one
// coordinate are a step, the first given holding up to it and the last given from it on; before the
// first point and past the last the nearest height holds. `none` without points.
inline double ProfileAt(const std::vector<TXMLCeilingFloor>& pts, double x, bool before, double none) {
    const TXMLCeilingFloor* lo = nullptr;
    const TXMLCeilingFloor* hi = nullptr;
    for (const TXMLCeilingFloor& p : pts) {
        if ((before ? TolLess(p.coord, x) : TolLessEqual(p.coord, x)) && (lo == nullptr || TolGreaterEqual(p.coord, lo->coord)))
            lo = &p;
        if ((before ? TolGreaterEqual(p.coord, x) : TolGreater(p.coord, x)) && (hi == nullptr || TolLess(p.coord, hi->coord)))
            hi = &p;
    }
    if (lo != nullptr && !before && TolEqual(lo->coord, x)) return lo->height;
    if (hi != nullptr && before && TolEqual(hi->coord, x)) return hi->height;
    if (lo == nullptr && hi == nullptr) return none;
    if (lo == nullptr) return hi->height;
    if (hi == nullptr || TolEqual(hi->coord, lo->coord)) return lo->height;
    return lo->height + (x - lo->coord) / (hi->coord - lo->coord) * (hi->height - lo->height);
}

// The lowest (or highest) the profile comes over [a, b].
inline double ProfileExtreme(const std::vector<TXMLCeilingFloor>& pts, double a, double b, bool lowest, double none) {
    const auto pick = [lowest](double u, double v) { return lowest ? std::min(u, v) : std::max(u, v); };
    double v = pick(ProfileAt(pts, a, false, none), ProfileAt(pts, b, true, none));
    for (const TXMLCeilingFloor& p : pts)
        if (TolGreater(p.coord, a) && TolLess(p.coord, b)) v = pick(v, p.height);
    return v;
}

}  // namespace trv
