/*
 * Turns numbers into text and text into numbers. FormatF and FormatGrouped build on FormatFixed,
 * and both general formats share one routine that differs only in its digit count. The parsers
 * trim the text, demand that all of the rest is consumed, and write out only on success, so a
 * caller's earlier value survives a failure. TryParseInt32 is TryParseInt64 plus a range check.
 */
#include "foundation/format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/text.hpp"

namespace trv {

std::string FormatFixed(double v, int decimals) {
    if (decimals < 0) decimals = 0;
    // With this cap the longest finite text is a sign, 309 integer digits, a point and 30
    // decimals, 341 characters, which fits buf.
    if (decimals > 30) decimals = 30;
    char buf[400];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof buf)
        return std::string(WithoutSignOnZero(std::string_view(buf, static_cast<std::size_t>(n))));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", decimals, v);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

std::string FormatF(double v) { return FormatFixed(v, 2); }

std::string FormatGrouped(double v) {
    // Infinities and NaN have no digits to group and come back as "INF", "-INF" or "NAN".
    if (!std::isfinite(v)) return FormatGeneral(v);
    std::string t = FormatFixed(v, 2);
    // The sign is taken off before grouping, or it would count as a digit and -123 would become
    // "-,123".
    bool negative = !t.empty() && t[0] == '-';
    if (negative) t.erase(0, 1);
    const std::size_t dot = t.find('.');
    std::string frac = dot == std::string::npos ? std::string() : t.substr(dot + 1);
    const std::string whole = t.substr(0, dot);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string out;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: in "1234" that is at i = 1,
        // giving "1,234".
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    if (!frac.empty()) out += "." + frac;
    // "-0" after rounding prints as "0".
    if (out == "0") negative = false;
    return negative ? "-" + out : out;
}

namespace {

// General format with the given number of significant digits: fixed notation for
// 1e-5 <= |v| < 10^digits (after rounding), else "d.dddE[-]x"; no trailing zeros.
std::string FormatGeneralDigits(double v, int digits) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    // Negative zero also compares equal, so it prints without a sign.
    if (v == 0.0) return "0";
    // Round to the significant digits first, then pick the notation from the rounded exponent.
    // to_chars rounds exactly as printf does, without its cost.
    char sci[64];
    const auto rs = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific, digits - 1);
    const std::string_view s(sci, static_cast<std::size_t>(rs.ptr - sci));
    const auto epos = s.find('e');
    int exp10 = 0;
    // from_chars accepts a minus but no plus, so only the plus is skipped.
    std::from_chars(s.data() + epos + (s[epos + 1] == '+' ? 2 : 1), s.data() + s.size(), exp10);
    const auto trimZeros = [](std::string& t) {
        // Without a point the zeros are significant: "100" must not shrink to "1".
        if (t.find('.') == std::string::npos) return;
        while (!t.empty() && t.back() == '0') t.pop_back();
        if (!t.empty() && t.back() == '.') t.pop_back();
    };
    // exp10 is taken after rounding: at 12 digits 999999999999.9 becomes 1.00000000000e+12, so it
    // prints as "1E12". At 15 digits 1234.5 has exponent 3, gets 11 decimals and is trimmed to
    // "1234.5".
    if (exp10 >= -5 && exp10 < digits) {
        const int decimals = digits - 1 - exp10;
        char buf[64];
        const auto rf = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
        std::string fixed(buf, rf.ptr);
        trimZeros(fixed);
        return fixed;
    }
    std::string mant(s.substr(0, epos));
    trimZeros(mant);
    // to_string drops the exponent's plus and leading zero, so 1.5e-07 ends as "1.5E-7".
    return mant + "E" + std::to_string(exp10);
}

}  // namespace

std::string FormatGeneral(double v) { return FormatGeneralDigits(v, 15); }

std::string FormatGeneral12(double v) { return FormatGeneralDigits(v, 12); }

std::string FormatZeroPad(int64_t v, int width) {
    const bool neg = v < 0;
    // Work in unsigned so the most negative value does not overflow.
    uint64_t mag = neg ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::string digits = std::to_string(mag);
    // The width counts digits only: -7 at width 3 gives "-007". Longer numbers are never cut.
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return neg ? "-" + digits : digits;
}

bool TryParseDouble(std::string_view s, double& out) noexcept {
    s = TrimView(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Trailing text such as "12abc" fails, as does a value outside the range of double.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
    out = v;
    return true;
}

bool TryParseCount(std::string_view s, int32_t& out) noexcept {
    s = TrimView(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
    if (digits == 0) return false;
    // After the digits only a point and zeros may follow: "12." and "12.00" pass, "12.50" does
    // not.
    if (digits < s.size() && (s[digits] != '.' || s.find_first_not_of('0', digits + 1) != std::string_view::npos))
        return false;
    int32_t v = 0;
    const auto res = std::from_chars(s.data(), s.data() + digits, v);
    if (res.ec != std::errc() || res.ptr != s.data() + digits) return false;
    out = v;
    return true;
}

bool TryParseInt64(std::string_view s, int64_t& out) noexcept {
    s = TrimView(s);
    bool neg = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // The sign is already gone, so "-$10" reads as -16. from_chars takes no base prefix, hence its
    // removal here.
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    uint64_t mag = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), mag, base);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
    if (neg) {
        // The negative side reaches one further, to 9223372036854775808; negating in unsigned
        // arithmetic keeps that value from overflowing.
        if (mag > uint64_t(std::numeric_limits<int64_t>::max()) + 1) return false;
        out = static_cast<int64_t>(uint64_t(0) - mag);
    } else {
        // Hexadecimal is a magnitude, not a bit pattern: "$FFFFFFFFFFFFFFFF" fails instead of
        // giving -1.
        if (mag > uint64_t(std::numeric_limits<int64_t>::max())) return false;
        out = static_cast<int64_t>(mag);
    }
    return true;
}

bool TryParseInt32(std::string_view s, int32_t& out) noexcept {
    int64_t v;
    if (!TryParseInt64(s, v)) return false;
    // Likewise "$FFFFFFFF" is 4294967295 and is refused.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace trv
