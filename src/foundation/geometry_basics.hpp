// The fixed geometric tolerance, the scalar compares built on it, the interval, rectangle and
// circle tests the box relations are composed of, and the basic position and dimension records.
// Everything here runs in the engines' feasibility tests: inline, allocation-free, thread-safe.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace trv {

// The one geometric tolerance, in the units of the job's dimensions. Differences are compared with
// it as if formed in extended precision (x87, 64-bit mantissa), ε being 1e-5 in that precision, so
// results at the boundary match the original's math.
inline constexpr long double TolEps = 1e-5L;

namespace tol_detail {

// The double difference is within a relative 2^-53 of the exact one, so outside this narrow band
// around ε it decides the extended compare correctly; inside it (and for NaN) the compare is redone
// in extended precision. Same results as always computing in long double, at double speed.
inline constexpr double BandLo = 0.999999999e-5;
inline constexpr double BandHi = 1.000000001e-5;

// (long double)a - b > ε
inline bool DiffAboveEps(double a, double b) noexcept {
    const double d = a - b;
    if (d > BandHi) return true;
    if (d < BandLo) return false;
    return static_cast<long double>(a) - b > TolEps;
}
// (long double)a - b <= ε (false for NaN, unlike !DiffAboveEps)
inline bool DiffAtMostEps(double a, double b) noexcept {
    const double d = a - b;
    if (d < BandLo) return true;
    if (d > BandHi) return false;
    return static_cast<long double>(a) - b <= TolEps;
}

}  // namespace tol_detail

// |a - b| <= eps
inline bool TolEqual(double a, double b) noexcept {
    return tol_detail::DiffAtMostEps(a, b) && tol_detail::DiffAtMostEps(b, a);
}
// a <= b + eps
inline bool TolLessEqual(double a, double b) noexcept { return a < b || tol_detail::DiffAtMostEps(a, b); }
// a clearly below b
inline bool TolLess(double a, double b) noexcept { return tol_detail::DiffAboveEps(b, a); }
// a clearly above b
inline bool TolGreater(double a, double b) noexcept { return tol_detail::DiffAboveEps(a, b); }
// a >= b - eps
inline bool TolGreaterEqual(double a, double b) noexcept { return a > b || tol_detail::DiffAtMostEps(b, a); }

// Caller-given margins, no tolerance involved.
inline bool WithinFraction(double a, double b, double frac) noexcept {
    return (1.0 - frac) * b <= a && (1.0 - frac) * a <= b;
}
inline bool WithinDistance(double a, double b, double maxdiff) noexcept {
    return b - maxdiff <= a && a - maxdiff <= b;
}

// Two intervals overlap only when they share more than the tolerance; touching is never overlapping.
inline bool RangesOverlap(double min1, double max1, double min2, double max2) noexcept {
    return TolGreater(max1, min2) && TolGreater(max2, min1);
}

// A rectangle is its x range followed by its y range.
inline bool RectsOverlap(double ax1, double ax2, double ay1, double ay2,
                         double bx1, double bx2, double by1, double by2) noexcept {
    return RangesOverlap(ax1, ax2, bx1, bx2) && RangesOverlap(ay1, ay2, by1, by2);
}

// True when the points are closer than dist by more than the tolerance. The distance is a double,
// as the original stored it; only the final compare is extended (x87 square roots cost ~5x more).
inline bool PointsCloserThan(double x1, double y1, double x2, double y2, double dist) noexcept {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double d = std::sqrt(dx * dx + dy * dy);
    return TolGreater(dist, d);
}

// Does the circle inscribed in rectangle A overlap rectangle B? The radius is half of A's y extent.
inline bool CircleOverlapsRect(double ax1, double ax2, double ay1, double ay2,
                               double bx1, double bx2, double by1, double by2) noexcept {
    if (!RectsOverlap(ax1, ax2, ay1, ay2, bx1, bx2, by1, by2)) return false;
    const double cx = (ax1 + ax2) / 2;
    const double cy = (ay1 + ay2) / 2;
    const double r = (ay2 - ay1) / 2;
    // B wholly beyond the centre on both axes: only its nearest corner can reach into the circle.
    const bool beyondX = TolGreater(bx1, cx);
    const bool beforeX = TolGreater(cx, bx2);
    const bool beyondY = TolGreater(by1, cy);
    const bool beforeY = TolGreater(cy, by2);
    if (beyondX && beyondY) return PointsCloserThan(bx1, by1, cx, cy, r);
    if (beyondX && beforeY) return PointsCloserThan(bx1, by2, cx, cy, r);
    if (beforeX && beyondY) return PointsCloserThan(bx2, by1, cx, cy, r);
    if (beforeX && beforeY) return PointsCloserThan(bx2, by2, cx, cy, r);
    // B reaches across a centre line and the rectangles overlap.
    return true;
}

// Do the circles inscribed in A and B overlap? Radii are half of each rectangle's x extent. Centres,
// distance and radius sum are doubles, as the original stored them; the final compare is extended.
inline bool CirclesOverlap(double ax1, double ax2, double ay1, double ay2,
                           double bx1, double bx2, double by1, double by2) noexcept {
    const double acx = (ax1 + ax2) / 2;
    const double acy = (ay1 + ay2) / 2;
    const double bcx = (bx1 + bx2) / 2;
    const double bcy = (by1 + by2) / 2;
    const double dx = bcx - acx;
    const double dy = bcy - acy;
    const double dist = std::sqrt(dx * dx + dy * dy);
    const double rsum = (ax2 - ax1) / 2 + (bx2 - bx1) / 2;
    return TolGreater(rsum, dist);
}

// Position along length (back to front), width (left to right) and height (bottom to top).
struct T3DCoord {
    double lcoord = 0.0;
    double wcoord = 0.0;
    double hcoord = 0.0;
};

struct T3DDim {
    double length = 0.0;
    double width = 0.0;
    double height = 0.0;

    void SetDims(double l, double w, double h) noexcept {
        length = l;
        width = w;
        height = h;
    }
};

// A point in a plain x/y/z frame.
struct TCoord3D {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// No component of a lies beyond b by more than the tolerance.
inline bool CoordsAtMost(const T3DCoord& a, const T3DCoord& b) noexcept {
    return TolLessEqual(a.lcoord, b.lcoord) && TolLessEqual(a.wcoord, b.wcoord) &&
           TolLessEqual(a.hcoord, b.hcoord);
}

inline bool CoordsDiffer(const T3DCoord& a, const T3DCoord& b) noexcept {
    return TolLess(a.lcoord, b.lcoord) || TolGreater(a.lcoord, b.lcoord) ||
           TolLess(a.wcoord, b.wcoord) || TolGreater(a.wcoord, b.wcoord) ||
           TolLess(a.hcoord, b.hcoord) || TolGreater(a.hcoord, b.hcoord);
}

// A set of the integers 0 to 255. Values outside that range are never members: including one
// is ignored, asking for one gives false.
struct TByteSet {
    std::array<uint64_t, 4> bits{};

    static constexpr bool InRange(int n) noexcept { return n >= 0 && n <= 255; }

    constexpr void Include(int n) noexcept {
        if (InRange(n)) bits[size_t(n) >> 6] |= uint64_t{1} << (n & 63);
    }
    constexpr void Exclude(int n) noexcept {
        if (InRange(n)) bits[size_t(n) >> 6] &= ~(uint64_t{1} << (n & 63));
    }
    constexpr bool Contains(int n) const noexcept {
        return InRange(n) && ((bits[size_t(n) >> 6] >> (n & 63)) & 1u) != 0;
    }
    constexpr bool IsEmpty() const noexcept { return (bits[0] | bits[1] | bits[2] | bits[3]) == 0; }
    constexpr void Clear() noexcept { bits = {}; }
    int Count() const noexcept {
        int c = 0;
        for (uint64_t w : bits) c += __builtin_popcountll(w);
        return c;
    }

    friend constexpr bool operator==(const TByteSet&, const TByteSet&) = default;
    friend constexpr TByteSet operator|(const TByteSet& a, const TByteSet& b) noexcept {
        TByteSet r;
        for (size_t i = 0; i < 4; ++i) r.bits[i] = a.bits[i] | b.bits[i];
        return r;
    }
    friend constexpr TByteSet operator&(const TByteSet& a, const TByteSet& b) noexcept {
        TByteSet r;
        for (size_t i = 0; i < 4; ++i) r.bits[i] = a.bits[i] & b.bits[i];
        return r;
    }
};

inline void SwapInt(int32_t& a, int32_t& b) noexcept { std::swap(a, b); }
inline void SwapBool(bool& a, bool& b) noexcept { std::swap(a, b); }

}  // namespace trv
