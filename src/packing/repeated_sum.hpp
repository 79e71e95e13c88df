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
// cross an edge are made one by one. Where every partial sum is representable (sizes of few binary
// digits), no addition rounds at all and the sum is one multiplication.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace trv {

namespace repeated_sum_detail {

template <class T>
struct tBits;
template <>
struct tBits<double> {
    using U = uint64_t;
};
template <>
struct tBits<float> {
    using U = uint32_t;
};

// A finite non-zero value as sign, exponent field and whole significand M (with the implicit bit
// of a normal number). Within one exponent field M runs over [lo, hi): [2^k, 2^(k+1)) for normal
// numbers, [0, 2^k) below them, with k the stored significand bits.
template <class T>
struct tParts {
    using U = typename tBits<T>::U;
    static constexpr int kMant = std::numeric_limits<T>::digits - 1;
    static constexpr U kMantMask = (U{1} << kMant) - 1;
    static constexpr int kExpMask = (1 << (sizeof(T) * 8 - 1 - kMant)) - 1;

    bool negative = false;
    int field = 0;  // exponent field; 0 below the normal numbers
    int64_t m = 0;

    static bool Of(T x, tParts& p) noexcept {
        const U b = std::bit_cast<U>(x);
        p.negative = (b >> (sizeof(T) * 8 - 1)) != 0;
        p.field = static_cast<int>((b >> kMant) & static_cast<U>(kExpMask));
        const U frac = b & kMantMask;
        if (p.field == kExpMask || (p.field == 0 && frac == 0)) return false;  // inf, NaN or zero
        p.m = static_cast<int64_t>(p.field == 0 ? frac : (frac | (U{1} << kMant)));
        return true;
    }
    int64_t Lo() const noexcept { return field == 0 ? 0 : int64_t{1} << kMant; }
    int64_t Hi() const noexcept { return field == 0 ? int64_t{1} << kMant : int64_t{1} << (kMant + 1); }
    // The unit's exponent field: the same for the numbers below the normal ones and the lowest normal ones.
    int UnitField() const noexcept { return field == 0 ? 1 : field; }
    // The value of this sign and exponent field with significand mm (within [Lo, Hi)).
    T With(int64_t mm) const noexcept {
        U b = static_cast<U>(mm) & kMantMask;
        b |= static_cast<U>(field) << kMant;
        if (negative) b |= U{1} << (sizeof(T) * 8 - 1);
        return std::bit_cast<T>(b);
    }
};

// Whether next, made by adding to sum, is settled: sum is a whole multiple of next's unit.
template <class T>
bool Settles(T sum, T next) noexcept {
    tParts<T> a;
    tParts<T> b;
    if (!tParts<T>::Of(sum, a) || !tParts<T>::Of(next, b) || a.negative != b.negative) return false;
    return a.UnitField() >= b.UnitField();
}

// After a real addition from a settled sum to next: how many further additions at most keep the
// same step, with next's parts and that step. 0 when the two do not lie in one exponent.
template <class T>
int64_t SteadyRun(T sum, T next, tParts<T>& pn, int64_t& d) noexcept {
    tParts<T> ps;
    if (!tParts<T>::Of(sum, ps) || !tParts<T>::Of(next, pn)) return 0;
    if (ps.negative != pn.negative || ps.field != pn.field) return 0;
    // Each further addition must land strictly inside the exponent, so that its exact result is
    // rounded to the same unit.
    const int64_t lo = pn.Lo();
    const int64_t hi = pn.Hi();
    if (pn.m < lo + 1) return 0;
    d = pn.m - ps.m;
    if (d > 0) return (hi - 1 - pn.m) / d;
    if (d < 0) return (pn.m - lo - 1) / -d;
    return 0;
}

// x = k * 2^e with k odd (0 for zero); false for inf and NaN.
template <class T>
bool OddMultiple(T x, int64_t& k, int& e) noexcept {
    if (x == 0) {
        k = 0;
        e = std::numeric_limits<int>::max();
        return true;
    }
    tParts<T> p;
    if (!tParts<T>::Of(x, p)) return false;
    const int z = std::countr_zero(static_cast<uint64_t>(p.m));
    k = (p.m >> z) * (p.negative ? -1 : 1);
    e = p.UnitField() + z;  // in exponent-field units: the unit of field f is 2^(f - bias - mant)
    return true;
}

// start + n v when no partial sum rounds: both are whole multiples of a common power of two q and
// every partial sum stays below 2^digits q.
template <class T>
bool ExactSum(T start, T v, int64_t n, T& out) noexcept {
    constexpr int kDigits = std::numeric_limits<T>::digits;
    int64_t ks = 0;
    int64_t kv = 0;
    int es = 0;
    int ev = 0;
    if (!OddMultiple(start, ks, es) || !OddMultiple(v, kv, ev) || kv == 0) return false;
    const int e = es < ev ? es : ev;
    const int shiftS = ks == 0 ? 0 : es - e;
    const int shiftV = ev - e;
    const int64_t ms = ks < 0 ? -ks : ks;
    const int64_t mv = kv < 0 ? -kv : kv;
    if (std::bit_width(static_cast<uint64_t>(ms)) + shiftS > kDigits ||
        std::bit_width(static_cast<uint64_t>(mv)) + shiftV > kDigits) {
        return false;
    }
    const int64_t limit = int64_t{1} << kDigits;
    const int64_t as = ms << shiftS;
    const int64_t av = mv << shiftV;
    if (n > (limit - 1 - as) / av) return false;
    const int64_t total = (ks < 0 ? -as : as) + (kv < 0 ? -av : av) * n;
    // 2^digits q must stay finite: q's exponent field plus the digits within the largest field.
    constexpr int kMaxField = (1 << (sizeof(T) * 8 - std::numeric_limits<T>::digits)) - 2;
    if (e + kDigits > kMaxField) return false;
    constexpr int kBias = std::numeric_limits<T>::max_exponent - 1;
    out = std::ldexp(static_cast<T>(total), e - kBias - (kDigits - 1));
    return true;
}

}  // namespace repeated_sum_detail

// start + v + v + ... (n additions), rounded after each addition as T rounds it.
template <class T>
T RepeatedSum(T start, T v, int64_t n) noexcept {
    using namespace repeated_sum_detail;
    if (n <= 0) return start;
    T exact;
    if (ExactSum(start, v, n, exact)) return exact;
    T s = start;
    bool settled = false;
    while (n > 0) {
        T next = s + v;
        --n;
        // A sum that no longer moves stays where it is (NaN stays NaN).
        if (next == s || std::isnan(next)) return next;
        const bool nextSettled = Settles(s, next);
        if (settled && n > 0) {
            tParts<T> pn;
            int64_t d = 0;
            const int64_t run = SteadyRun(s, next, pn, d);
            const int64_t j = run < n ? run : n;
            if (j > 0) {
                next = pn.With(pn.m + j * d);
                n -= j;
            }
        }
        s = next;
        settled = nextSettled;
    }
    return s;
}

// The fewest additions k in 0 .. limit of v to start after which the running sum (rounded as
// above) is at least target; -1 when it is not reached within limit. When the sum stops moving
// short of target, stuckAt (if given) receives the additions after which it stopped: the next one
// no longer changes it. Otherwise stuckAt is -1.
template <class T>
int64_t AdditionsToReach(T start, T v, T target, int64_t limit, int64_t* stuckAt = nullptr) noexcept {
    using namespace repeated_sum_detail;
    if (stuckAt != nullptr) *stuckAt = -1;
    if (start >= target) return 0;
    T s = start;
    int64_t k = 0;
    bool settled = false;
    while (k < limit) {
        T next = s + v;
        ++k;
        if (next >= target) return k;
        if (next == s || std::isnan(next)) {
            if (stuckAt != nullptr) *stuckAt = k - 1;
            return -1;
        }
        const bool nextSettled = Settles(s, next);
        if (settled && k < limit) {
            tParts<T> pn;
            int64_t d = 0;
            const int64_t run = SteadyRun(s, next, pn, d);
            const int64_t j = run < limit - k ? run : limit - k;
            if (j > 0) {
                // Within the run the sum moves one way: it reaches target in it only when its end does.
                if (pn.With(pn.m + j * d) >= target) {
                    int64_t lo = 0;  // not reached after lo more additions
                    int64_t hi = j;  // reached after hi
                    while (hi - lo > 1) {
                        const int64_t mid = lo + (hi - lo) / 2;
                        if (pn.With(pn.m + mid * d) >= target) {
                            hi = mid;
                        } else {
                            lo = mid;
                        }
                    }
                    return k + hi;
                }
                next = pn.With(pn.m + j * d);
                k += j;
            }
        }
        s = next;
        settled = nextSettled;
    }
    return -1;
}

}  // namespace trv
