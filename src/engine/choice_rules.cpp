#include "engine/choice_rules.hpp"

#include "foundation/geometry_basics.hpp"

namespace trv {

namespace {

// Share of the volume cap a build may fill, by the first threshold the draw stays below.
struct tCapRow {
    double threshold;
    double factor;
};
constexpr tCapRow kCapRows[] = {{0.05, 0.5}, {0.12, 0.6}, {0.22, 0.7}, {0.36, 0.75},
                                {0.52, 0.8}, {0.68, 0.85}, {0.84, 0.9}, {0.92, 0.95}};

}  // namespace

int32_t ChoiceIndex(const std::array<double, kChoiceSlots>& scores, bool wide, double r) noexcept {
    int32_t filled = 1;
    for (int32_t k = kChoiceSlots - 1; k >= 1; --k) {
        if (scores[static_cast<std::size_t>(k)] < kEmptyChoiceScore) {
            filled = k + 1;
            break;
        }
    }
    auto eq = [&](int32_t a, int32_t b) {
        return TolEqual(scores[static_cast<std::size_t>(a)], scores[static_cast<std::size_t>(b)]);
    };
    switch (filled) {
        case 5:
            if (wide) return r < 0.2 ? 4 : r < 0.4 ? 3 : r < 0.6 ? 2 : r < 0.8 ? 1 : 0;
            return r < 0.06 ? 4 : r < 0.19 ? 3 : r < 0.38 ? 2 : r < 0.63 ? 1 : 0;
        case 4:
            return r < 0.1 ? 3 : r < 0.3 ? 2 : r < 0.6 ? 1 : 0;
        case 3:
            if (eq(0, 1) && eq(1, 2)) return r < 0.33 ? 2 : r < 0.66 ? 1 : 0;
            if (eq(1, 2)) return r < 0.225 ? 2 : 0;
            if (eq(0, 1)) return r < 0.15 ? 2 : r < 0.575 ? 1 : 0;
            return r < 0.15 ? 2 : r < 0.45 ? 1 : 0;
        case 2:
            if (eq(0, 1)) return r < 0.5 ? 1 : 0;
            return r < 0.33 ? 1 : 0;
        default:
            return 0;
    }
}

double VolumeCapFactor(double r) noexcept {
    // Draws are multiples of 0.00001: half a step below "threshold - 0.00001" keeps the rounding of
    // the subtraction from moving a draw of exactly that value into the lower row.
    for (const tCapRow& row : kCapRows) {
        if (r < row.threshold - 0.000015) return row.factor;
    }
    return 1.0;
}

bool CornerBehindOnAxis(const T3DBaseSpace& spot, const T3DBaseSpace& other) noexcept {
    if (other.back() > spot.back() || other.left() > spot.left() || other.bottom() > spot.bottom()) return false;
    const bool sameBack = TolEqual(other.back(), spot.back());
    const bool sameBottom = TolEqual(other.bottom(), spot.bottom());
    if (TolEqual(other.left(), spot.left())) return sameBottom || sameBack;
    return sameBack && sameBottom;
}

}  // namespace trv
