// A running sum that adds one value n times, each addition rounded in the sum's own type: exactly
// what a loop of n additions gives, bit for bit, at a cost that grows with the number of binary
// exponents the sum passes through, not with n.
//
// Why it is exact: while the sum stays within one binary exponent, every representable value there
// is a whole multiple M of one unit u, and each addition moves M by the same whole number D (the
// value rounded to that unit). Only exact ties could alternate: a tie rounds M to even, after which
// D is even and M stays even. A sum is settled when the addition that made it started from a
// multiple of its unit: then a tie has made M even already. From a settled sum one real addition
// shows D, and many additions are taken at once up to the edge of the exponent; the additions that
// cross an edge are made one by one.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace trv {

namespace repeated_sum_detail {

// The unit and the range of whole multiples of one binary exponent of a finite non-zero |x|:
// [lo, hi) for normal numbers, [0, hi) below them.
template <class T>
struct tBinade {
    T unit = 0;
    int64_t lo = 0;
    int64_t hi = 0;
};

template <class T>
tBinade<T> BinadeOf(T x) noexcept {
    constexpr int p = std::numeric_limits<T>::digits;
    tBinade<T> b;
    const T a = std::fabs(x);
    if (a >= std::numeric_limits<T>::min()) {
        b.unit = std::ldexp(T(1), std::ilogb(a) - (p - 1));
        b.lo = int64_t{1} << (p - 1);
        b.hi = int64_t{1} << p;
    } else {
        b.unit = std::numeric_limits<T>::denorm_min();
        b.lo = 0;
        b.hi = int64_t{1} << (p - 1);
    }
    return b;
}

// After a real addition from a settled sum to next: how many further additions
// at most keep the same step, and that step in units. 0 when the two do not lie in one exponent.
template <class T>
int64_t SteadyRun(T sum, T next, tBinade<T>& b, int64_t& m, int64_t& d) noexcept {
    if (!std::isfinite(sum) || !std::isfinite(next) || sum == 0 || next == 0 || (sum < 0) != (next < 0)) return 0;
    b = BinadeOf(sum);
    const T mn = std::fabs(next) / b.unit;
    if (!(mn >= static_cast<T>(b.lo + 1) && mn <= static_cast<T>(b.hi - 1))) return 0;
    m = static_cast<int64_t>(mn);
    d = m - static_cast<int64_t>(std::fabs(sum) / b.unit);
    // Each further addition must land strictly inside the exponent, so that its exact result is
    // rounded to the same unit.
    if (d > 0) return (b.hi - 1 - m) / d;
    if (d < 0) return (m - b.lo - 1) / -d;
    return 0;
}

template <class T>
T Multiple(T sign, int64_t m, T unit) noexcept {
    return sign * static_cast<T>(m) * unit;
}

// Whether next, made by adding to sum, is settled: sum is a whole multiple of next's unit.
template <class T>
bool Settles(T sum, T next) noexcept {
    if (!std::isfinite(sum) || !std::isfinite(next) || sum == 0 || next == 0 || (sum < 0) != (next < 0)) return false;
    return BinadeOf(sum).unit >= BinadeOf(next).unit;
}

}  // namespace repeated_sum_detail

// start + v + v + ... (n additions), rounded after each addition as T rounds it.
template <class T>
T RepeatedSum(T start, T v, int64_t n) noexcept {
    using namespace repeated_sum_detail;
    T s = start;
    bool settled = false;
    while (n > 0) {
        T next = s + v;
        --n;
        // A sum that no longer moves stays where it is (NaN stays NaN).
        if (next == s || std::isnan(next)) return next;
        const bool nextSettled = Settles(s, next);
        tBinade<T> b;
        int64_t m = 0;
        int64_t d = 0;
        if (settled && n > 0) {
            const int64_t run = SteadyRun(s, next, b, m, d);
            const int64_t j = run < n ? run : n;
            if (j > 0) {
                next = Multiple(next < 0 ? T(-1) : T(1), m + j * d, b.unit);
                n -= j;
            }
        }
        s = next;
        settled = nextSettled;
    }
    return s;
}

// The fewest additions k in 0 .. limit of v to start after which the running sum (rounded as
// above) is at least target; -1 when it is not reached within limit.
template <class T>
int64_t AdditionsToReach(T start, T v, T target, int64_t limit) noexcept {
    using namespace repeated_sum_detail;
    if (start >= target) return 0;
    T s = start;
    int64_t k = 0;
    bool settled = false;
    while (k < limit) {
        T next = s + v;
        ++k;
        if (next >= target) return k;
        if (next == s || std::isnan(next)) return -1;
        const bool nextSettled = Settles(s, next);
        tBinade<T> b;
        int64_t m = 0;
        int64_t d = 0;
        if (settled && k < limit) {
            const int64_t run = SteadyRun(s, next, b, m, d);
            const int64_t j = run < limit - k ? run : limit - k;
            if (j > 0) {
                const T sign = next < 0 ? T(-1) : T(1);
                // Within the run the sum moves one way: it reaches target in it only when its end does.
                if (Multiple(sign, m + j * d, b.unit) >= target) {
                    int64_t lo = 0;  // not reached after lo more additions
                    int64_t hi = j;  // reached after hi
                    while (hi - lo > 1) {
                        const int64_t mid = lo + (hi - lo) / 2;
                        if (Multiple(sign, m + mid * d, b.unit) >= target) {
                            hi = mid;
                        } else {
                            lo = mid;
                        }
                    }
                    return k + hi;
                }
                next = Multiple(sign, m + j * d, b.unit);
                k += j;
            }
        }
        s = next;
        settled = nextSettled;
    }
    return -1;
}

}  // namespace trv
