// Locale-free number text in the original's formats, and locale-free parsing ("." always).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trv {

// "%f" without precision in the original meant two decimals.
std::string FormatF(double v);
// Fixed with the given number of decimals ("%.*f"); a value that rounds to zero has no sign.
std::string FormatFixed(double v, int decimals);
// A fixed text that rounds to zero ("-0.00" from -0.0 or -0.001) without its sign: readers
// compare texts, and a signed zero is no position a caller can use.
inline std::string_view WithoutSignOnZero(std::string_view fixed) {
    if (fixed.empty() || fixed.front() != '-') return fixed;
    for (const char c : fixed.substr(1))
        if (c != '0' && c != '.') return fixed;
    return fixed.substr(1);
}
// The original's FloatToStr: general format, 15 significant digits, no trailing zeros,
// fixed notation for 1e-5 <= |v| < 1e15, else "d.dddE[-]x".
std::string FormatGeneral(double v);
// The same with 12 significant digits: fixed notation for 1e-5 <= |v| < 1e12.
std::string FormatGeneral12(double v);
// The report format "#,##0.##": thousands grouped by ",", at most two decimals, no trailing
// zeros ("1,234.5", "0", "-12.25").
std::string FormatGrouped(double v);
// "%0.8d"-style zero padding to at least width digits (sign in front).
std::string FormatZeroPad(int64_t v, int width);

// Parsing: surrounding blanks are ignored; "." is the only decimal separator.
bool TryParseDouble(std::string_view s, double& out) noexcept;
// Decimal with optional sign, or hexadecimal as "$FF" / "0xFF".
bool TryParseInt64(std::string_view s, int64_t& out) noexcept;
bool TryParseInt32(std::string_view s, int32_t& out) noexcept;
// A count: decimal digits, optionally with "+" before and a fraction of zeros after ("12",
// " 12 ", "+12", "12.00"), within 32 bits. Negative, fractional, hexadecimal, exponent forms
// and the empty text are none.
bool TryParseCount(std::string_view s, int32_t& out) noexcept;

inline double StrToFloatDef(std::string_view s, double def) noexcept {
    double v;
    return TryParseDouble(s, v) ? v : def;
}
inline int32_t StrToIntDef(std::string_view s, int32_t def) noexcept {
    int32_t v;
    return TryParseInt32(s, v) ? v : def;
}
inline int64_t StrToInt64Def(std::string_view s, int64_t def) noexcept {
    int64_t v;
    return TryParseInt64(s, v) ? v : def;
}

}  // namespace trv
