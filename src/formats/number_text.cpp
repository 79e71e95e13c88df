#include "formats/number_text.hpp"

#include <charconv>
#include <cmath>

#include "foundation/format.hpp"
#include "foundation/numbers.hpp"

namespace trv {

std::string XMLDecimalText(double v) {
    // A comparison with NaN is false, so the finiteness test comes first.
    if (!std::isfinite(v) || v < 0.0001) return "0.00";
    return FormatGeneral12(v);
}

std::string XMLCostText(double v) {
    if (!std::isfinite(v)) return "0";
    return FormatGeneral12(v);
}

std::string XMLRoundedText(double v) { return XMLIntegerText(RoundHalfEven(v)); }

std::string XMLIntegerText(int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace trv
