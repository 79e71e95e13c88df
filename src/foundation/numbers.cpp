#include "foundation/numbers.hpp"


namespace trv {

int64_t RoundHalfEven(double v) noexcept {
    if (std::isnan(v)) return 0;
    // nearbyint follows the current rounding mode, which is round-to-nearest-even unless changed.
    const double r = std::nearbyint(v);
    return Trunc64(r);
}

int32_t RoundHalfEven32(double v) noexcept {
    if (std::isnan(v)) return 0;
    return Trunc32(std::nearbyint(v));
}

}  // namespace trv
