// The fixed table of pseudo-random draws and the walk through it. Every construction of a load
// walks the table from a fixed start with a step that depends on the engine thread's variant, so
// a run with the same input and thread settings repeats exactly. Shared by both engines.
#pragma once

#include <cmath>
#include <cstdint>

namespace trv {

inline constexpr int32_t kRandomTableSize = 10001;
inline constexpr int32_t kRandomTableLast = kRandomTableSize - 1;

// Written at compile time, read-only afterwards: no lock needed.
extern const double RandomTable[kRandomTableSize];

// Walk state carried by every build load of either engine; a plain value, never shared.
struct TRandomWalk {
    int32_t randomIndex = 1111;
    int32_t randomStep = 3;
    int32_t randomOffset = 2;

    // The variant is the engine thread's bit position in the run's thread mask; only its low
    // seven bits count.
    void InitRandom(int32_t threadVariant) noexcept {
        const int32_t v = threadVariant & 127;
        randomIndex = 1111;
        randomStep = v + 3;
        randomOffset = v + 2;
    }

    double NextRandom() noexcept {
        randomIndex += randomStep;
        if (randomIndex > kRandomTableLast) {
            if (randomOffset > 0) {
                --randomOffset;
            } else {
                ++randomStep;
                if (randomStep == 10) randomStep = 1;
                randomOffset = randomStep - 1;
            }
            // Only reachable after hundreds of millions of draws with a large step: keep every
            // read inside the table.
            if (randomOffset > kRandomTableLast) randomOffset %= kRandomTableSize;
            if (randomStep > kRandomTableSize) randomStep = 1;
            randomIndex = randomOffset;
        }
        return RandomTable[randomIndex];
    }

    double RandomBetween(double a, double b) noexcept { return a + (b - a) * NextRandom(); }

    // A value between a and b rounded up to a whole multiple of m.
    double RandomMultiple(double a, double b, double m) noexcept {
        const double v = a + (b - a) * NextRandom();
        if (m == 0.0) return v;  // no grid to round to
        return m * std::ceil(v / m);
    }

    // 0 .. n; a negative n answers 0 without drawing.
    int32_t RandomInt(int32_t n) noexcept {
        if (n < 0) return 0;
        const double r = NextRandom();
        const double t = std::trunc((static_cast<double>(n) + 1.0) * r);
        return t >= static_cast<double>(n) ? n : static_cast<int32_t>(t);
    }
};

}  // namespace trv
