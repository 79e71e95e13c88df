#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "packing/repeated_sum.hpp"

namespace trv {
namespace {

template <class T>
T LoopSum(T s, T v, int64_t n) {
    for (int64_t i = 0; i < n; ++i) s = s + v;
    return s;
}

template <class T>
int64_t LoopReach(T s, T v, T target, int64_t limit) {
    for (int64_t k = 0; k <= limit; ++k) {
        if (s >= target) return k;
        s = s + v;
    }
    return -1;
}

template <class T>
bool SameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0 || (std::isnan(a) && std::isnan(b));
}

template <class T>
void ExpectLikeTheLoop(T s, T v, int64_t n, T target) {
    SCOPED_TRACE(std::to_string(static_cast<double>(s)) + " + " + std::to_string(static_cast<double>(v)) + " x " +
                 std::to_string(n));
    const T want = LoopSum(s, v, n);
    const T got = RepeatedSum(s, v, n);
    EXPECT_TRUE(SameBits(got, want)) << static_cast<double>(got) << " vs " << static_cast<double>(want);
    EXPECT_EQ(AdditionsToReach(s, v, target, n), LoopReach(s, v, target, n));
}

// Values a job gives: sizes and volumes that are no binary fractions, shares, costs; the ties of
// values that sit exactly half a unit between two representable sums; signs, zero and the
// smallest numbers.
TEST(RepeatedSum, SameBitsAsAdditionOneByOne) {
    struct Case {
        double s, v;
        int64_t n;
        double target;
    };
    const double tiny = std::numeric_limits<double>::denorm_min();
    const Case cases[] = {
        {0, 0.1, 100000, 9999.9},
        {0, 33.3 * 41.7 * 27.9, 70000, 1e9},
        {0, 1.37, 123457, 1e300},
        {12.25, 1.0 / 3, 99999, 30000},
        {0, 3.0, 50000, 149997},                      // exact all the way
        {1.0, std::ldexp(1.5, -52), 40000, 1.00001},  // exactly half a unit and more: ties
        {1.0, std::ldexp(1.0, -53), 40000, 2},        // a tie that never moves the sum
        {1.0, std::ldexp(3.0, -53), 40000, 1.5},      // ties that alternate until settled
        {-5.5, 0.01, 100000, 7},                      // across zero
        {7, -0.013, 100000, 8},                       // downwards
        {-1e-300, -1e-301, 60000, 0},
        {0, tiny, 80000, 1000 * tiny},                // below the normal numbers
        {0, 3 * tiny, 80000, 1e-320},
        {4.0, 0, 1000, 5},
        {0, std::numeric_limits<double>::infinity(), 10, 1},
        {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 10, 1},
        {std::nan(""), 1, 10, 1},
    };
    for (const Case& c : cases) {
        ExpectLikeTheLoop<double>(c.s, c.v, c.n, c.target);
        ExpectLikeTheLoop<float>(static_cast<float>(c.s), static_cast<float>(c.v), c.n, static_cast<float>(c.target));
    }
}

// Full mantissas, and values of few bits whose sums meet exact ties often.
TEST(RepeatedSum, RandomSumsOfBothPrecisions) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> mant(0.5, 1.0);
    std::uniform_int_distribution<int> ex(-30, 20);
    std::uniform_int_distribution<int64_t> fewBits(1, 4095);
    std::uniform_int_distribution<int64_t> count(0, 20000);
    for (int i = 0; i < 600; ++i) {
        const bool ties = i % 2 == 1;
        const double v = (ties ? std::ldexp(static_cast<double>(fewBits(rng)), ex(rng)) : std::ldexp(mant(rng), ex(rng))) *
                         (i % 7 == 0 ? -1 : 1);
        const double s = i % 3 == 0 ? 0.0
                         : ties     ? std::ldexp(static_cast<double>(fewBits(rng)), ex(rng) + 12)
                                    : std::ldexp(mant(rng), ex(rng));
        const int64_t n = count(rng);
        const double target = s + v * static_cast<double>(n) * mant(rng);
        ExpectLikeTheLoop<double>(s, v, n, target);
        ExpectLikeTheLoop<float>(static_cast<float>(s), static_cast<float>(v), n, static_cast<float>(target));
    }
}

TEST(RepeatedSum, SharesThatStopGrowingBelowOne) {
    // A share of 1e-8 is less than half a unit of single precision near 0.5: the sum stops there.
    const float stuck = RepeatedSum(0.5f, 1e-8f, 100000000);
    EXPECT_EQ(stuck, 0.5f);
    EXPECT_EQ(AdditionsToReach(0.5f, 1e-8f, 1.0f, 100000000), -1);
    // 1e-7 still moves it: a hundred million additions reach one quickly.
    const int64_t k = AdditionsToReach(0.0f, 1e-7f, 1.0f, 100000000);
    EXPECT_EQ(k, LoopReach(0.0f, 1e-7f, 1.0f, 100000000));
    EXPECT_GT(k, 0);
}

}  // namespace
}  // namespace trv
