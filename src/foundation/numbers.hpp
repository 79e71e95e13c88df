// Number semantics of the original system: banker's rounding, saturating truncation and
// guarded division. Every conversion from double to integer in the project goes through here.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace trv {

// The original's Round: half to even (0.5 -> 0, 1.5 -> 2, 2.5 -> 2), saturating, NaN -> 0.
int64_t RoundHalfEven(double v) noexcept;
int32_t RoundHalfEven32(double v) noexcept;

// The original's Trunc: toward zero, saturating at the type's range, NaN -> 0.
inline int64_t Trunc64(double v) noexcept {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

inline int32_t Trunc32(double v) noexcept {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Ceil and Floor into integers with the same saturation.
inline int32_t Ceil32(double v) noexcept { return Trunc32(std::ceil(v)); }
inline int32_t Floor32(double v) noexcept { return Trunc32(std::floor(v)); }

// Division whose divisor can be zero from real input: the caller names the outcome for that case.
inline double SafeDiv(double num, double den, double whenZero) noexcept {
    return den == 0.0 ? whenZero : num / den;
}

// Integer division truncating toward zero (as div); a zero divisor gives whenZero.
inline int64_t SafeDivInt(int64_t num, int64_t den, int64_t whenZero) noexcept {
    if (den == 0) return whenZero;
    if (den == -1 && num == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
    return num / den;
}

}  // namespace trv
