/*
 * Pins the edge behaviour of the number, format, parse, text and sort helpers, mostly through
 * tables of inputs and expected results. The number tests fix what happens on ties, overflow, NaN
 * and a zero divisor. The format and parse tests fix the exact spelling written and accepted. The
 * text tests cover ASCII case folding and cuts that respect UTF-8, and the sort tests cover
 * stability, inconsistent comparators and pass limits. The tests share no state, so a new row or
 * test can be added on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "foundation/sort.hpp"
#include "foundation/text.hpp"

namespace trv {
namespace {

TEST(Numbers, RoundHalfEvenAndTrunc) {
    // Ties go to the even neighbour: 2.5 lies midway between 2 and 3 and rounds to 2, while
    // 2.5000001 rounds to 3. Truncation drops the fraction toward zero, so -7.9 gives -7. Values
    // beyond the 64-bit range stop at its ends, and NaN gives 0.
    struct Case { double v; int64_t round; int64_t trunc; };
    const Case cases[] = {
        {0.5, 0, 0}, {1.5, 2, 1}, {2.5, 2, 2}, {-0.5, 0, 0}, {-1.5, -2, -1}, {-2.5, -2, -2},
        {2.4999999, 2, 2}, {2.5000001, 3, 2}, {-7.9, -8, -7}, {1e300, INT64_MAX, INT64_MAX},
        {-1e300, INT64_MIN, INT64_MIN}, {std::nan(""), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.v), c.round) << c.v;
        EXPECT_EQ(Trunc64(c.v), c.trunc) << c.v;
    }
    // 3e9 is above INT32_MAX (2147483647), so the 32-bit forms stop at the limit instead of
    // wrapping; infinity is treated the same way.
    EXPECT_EQ(Trunc32(3e9), INT32_MAX);
    EXPECT_EQ(Trunc32(-3e9), INT32_MIN);
    EXPECT_EQ(Trunc32(std::numeric_limits<double>::infinity()), INT32_MAX);
    EXPECT_EQ(RoundHalfEven32(3e9), INT32_MAX);
    // Even an excess of one millionth lifts the result to the next integer.
    EXPECT_EQ(Ceil32(1.000001), 2);
}

TEST(Numbers, GuardedDivision) {
    // The third argument is the answer for a zero divisor, and is ignored otherwise.
    EXPECT_DOUBLE_EQ(SafeDiv(3, 0, 99), 99);
    EXPECT_DOUBLE_EQ(SafeDiv(3, 2, 99), 1.5);
    EXPECT_EQ(SafeDivInt(-7, 2, 0), -3);  // toward zero, as div
    EXPECT_EQ(SafeDivInt(7, 0, -1), -1);
    // The true quotient is 2^63, one more than INT64_MAX, and the plain division would overflow.
    // The result stops at the limit; the fallback 0 is kept for a zero divisor.
    EXPECT_EQ(SafeDivInt(INT64_MIN, -1, 0), INT64_MAX);
}

TEST(Format, OriginalFormats) {
    // The general form keeps 15 significant digits and changes to an exponent at both ends:
    // 0.00001 is still written out but 0.000001 becomes 1E-6, and the 15-digit 123456789012345 is
    // written out but 1e15 becomes 1E15. The f form has two decimals at any size.
    struct Case { double v; const char* f; const char* general; };
    const Case cases[] = {
        {0, "0.00", "0"},
        {1.5, "1.50", "1.5"},
        {-2.25, "-2.25", "-2.25"},
        {1360, "1360.00", "1360"},
        {0.1, "0.10", "0.1"},
        {1.0 / 3.0, "0.33", "0.333333333333333"},
        {0.00001, "0.00", "0.00001"},
        {0.000001, "0.00", "1E-6"},
        {123456789012345.0, "123456789012345.00", "123456789012345"},
        {1e15, "1000000000000000.00", "1E15"},
        {2.5e20, "250000000000000000000.00", "2.5E20"},
        {9999999.0, "9999999.00", "9999999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatF(c.v), c.f) << c.v;
        EXPECT_EQ(FormatGeneral(c.v), c.general) << c.v;
    }
    EXPECT_EQ(FormatZeroPad(42, 8), "00000042");
    // The width counts digits only, with the sign put in front, and a longer number is not cut.
    EXPECT_EQ(FormatZeroPad(-42, 4), "-0042");
    EXPECT_EQ(FormatZeroPad(123456789, 3), "123456789");
    EXPECT_EQ(FormatFixed(2.0, 0), "2");
    // A value that rounds to zero has no sign; one that does not keeps it.
    EXPECT_EQ(FormatFixed(-0.0, 2), "0.00");
    EXPECT_EQ(FormatFixed(-0.004, 2), "0.00");
    EXPECT_EQ(FormatFixed(-0.4, 0), "0");
    EXPECT_EQ(FormatFixed(-0.005001, 2), "-0.01");
}

// The report format "#,##0.##".
TEST(Format, GroupedWithAtMostTwoDecimals) {
    // Rounding comes before grouping and before trailing zeros are dropped: 999.999 becomes
    // 1000.00 and then "1,000".
    const std::pair<double, const char*> cases[] = {
        {0, "0"},          {1234.5, "1,234.5"}, {1234567.891, "1,234,567.89"}, {999.999, "1,000"},
        {-12.25, "-12.25"}, {-0.001, "0"},       {100, "100"},                   {0.1, "0.1"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(FormatGrouped(v), text) << v;
}

TEST(Format, ParsingIsLocaleFree) {
    // Blanks around a number are accepted, but the rest must be a number to its last character, so
    // "1.5x" and the decimal comma in "1,5" fail.
    struct Case { const char* s; bool ok; double v; };
    const Case cases[] = {
        {"1.5", true, 1.5}, {" 2.25 ", true, 2.25}, {"+3", true, 3}, {"-1e3", true, -1000},
        {"1,5", false, 0}, {"", false, 0}, {"abc", false, 0}, {"1.5x", false, 0},
    };
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(TryParseDouble(c.s, v), c.ok) << c.s;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.v) << c.s;
        }
    }
    int32_t i = 0;
    EXPECT_TRUE(TryParseInt32("$FF", i));
    EXPECT_EQ(i, 255);
    EXPECT_TRUE(TryParseInt32("0x10", i));
    EXPECT_EQ(i, 16);
    EXPECT_TRUE(TryParseInt32(" -12 ", i));
    EXPECT_EQ(i, -12);
    // 2147483648 is one above INT32_MAX; it is refused, not clamped as Trunc32 would do.
    EXPECT_FALSE(TryParseInt32("2147483648", i));
    EXPECT_FALSE(TryParseInt32("1.0", i));
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    // The lowest 64-bit value must parse although its magnitude does not fit a positive int64_t.
    EXPECT_EQ(StrToInt64Def("-9223372036854775808", 0), INT64_MIN);
}

// A count as documents and CSV rows write one; anything else is none, never a default or a cut.
TEST(Format, CountsAreWholeNumbersOfZeroOrMore) {
    struct Case {
        const char* s;
        bool ok;
        int32_t v;
    };
    // A decimal point is accepted if only zeros, or nothing, follow it: "12.00" and "12." are 12,
    // "1.5" is none. Digits must come before the point, so ".5" fails too.
    const Case cases[] = {
        {"12", true, 12},        {" 12 ", true, 12},  {"+12", true, 12},   {"12.00", true, 12},
        {"12.", true, 12},       {"0", true, 0},      {"2147483647", true, 2147483647},
        {"", false, 0},          {"x", false, 0},     {"-3", false, 0},    {"1.5", false, 0},
        {"1e3", false, 0},       {"0x10", false, 0},  {"$10", false, 0},   {".5", false, 0},
        {"2147483648", false, 0}, {"99999999999", false, 0}, {"12 3", false, 0}, {"+", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = -1;
        EXPECT_EQ(TryParseCount(c.s, v), c.ok) << c.s;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.s;
        }
    }
}

TEST(Text, CaseInsensitiveOrdinal) {
    EXPECT_TRUE(SameText("Brenn", "bRENN"));
    EXPECT_FALSE(SameText("Brenn", "BrennX"));
    // Without folding, "a" (0x61) would sort after "A" (0x41) and the result would be positive.
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    EXPECT_LT(CompareText("ab", "abc"), 0);
    // Non-ASCII bytes compare ordinally, unfolded.
    EXPECT_FALSE(SameText("\xc3\xa9", "\xc3\x89"));
    EXPECT_EQ(FindText("Hello World", "WORLD"), 6u);
    EXPECT_EQ(FindText("Hello", "xyz"), std::string::npos);
    // The part looked for comes first here and in EndsText, but second in FindText.
    EXPECT_TRUE(StartsText("CYL", "cylinder"));
    EXPECT_TRUE(EndsText(".INI", "trevalo.ini"));
    EXPECT_EQ(Trim("\t a b \r\n"), "a b");
    // One-based positions use 0 for "not found", which maps to npos and back.
    EXPECT_EQ(ToZeroBased(1), 0u);
    EXPECT_EQ(ToZeroBased(0), std::string::npos);
    EXPECT_EQ(ToOneBased(std::string::npos), 0);
    // Keys equal apart from case must hash alike, or a hash container would look for them in
    // different buckets.
    EXPECT_EQ(CaseInsensitiveHash{}("AbC"), CaseInsensitiveHash{}("aBc"));
}

// Cuts by character count and by byte count keep whole UTF-8 characters ("é" is two bytes, "€"
// three, "𝄞" four).
TEST(Text, Utf8CutsKeepWholeCharacters) {
    // The same n is used as a character count and as a byte count. For "aéz" and 2, the characters
    // are "aé", but two bytes would split the é, so the byte cut stops after "a".
    const struct {
        std::string_view s;
        std::size_t n;
        std::string_view chars, bytes;  // Utf8Left(s, n), Utf8LeftBytes(s, n)
    } cases[] = {
        {"abc", 5, "abc", "abc"},
        {"abc", 2, "ab", "ab"},
        {"a\xc3\xa9z", 2, "a\xc3\xa9", "a"},
        {"a\xc3\xa9z", 3, "a\xc3\xa9z", "a\xc3\xa9"},
        {"\xe2\x82\xacx", 1, "\xe2\x82\xac", ""},
        {"\xe2\x82\xacx", 3, "\xe2\x82\xacx", "\xe2\x82\xac"},
        {"\xf0\x9d\x84\x9e!", 3, "\xf0\x9d\x84\x9e!", ""},
        {"", 0, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8Left(c.s, c.n), c.chars) << c.s << " " << c.n;
        EXPECT_EQ(Utf8LeftBytes(c.s, c.n), c.bytes) << c.s << " " << c.n;
    }
}

TEST(Sort, StableAndSafeForAnyComparator) {
    std::vector<std::pair<int, int>> v;
    // The first number is a key from 0 to 10, repeated many times; the second is the input
    // position, which must still rise within equal keys after a stable sort.
    for (int i = 0; i < 200; ++i) v.emplace_back((i * 37) % 11, i);
    SafeSort(v, [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 1; k < v.size(); ++k) {
        ASSERT_LE(v[k - 1].first, v[k].first);
        if (v[k - 1].first == v[k].first) {
            ASSERT_LT(v[k - 1].second, v[k].second);
        }
    }
    // A comparator that answers true both ways must neither crash nor lose items, and repeats.
    std::vector<double> w, w2;
    for (int i = 0; i < 500; ++i) w.push_back(std::fmod(i * 0.7331, 5.0));
    w2 = w;
    // True both ways for values at most 1 apart, such as 1.0 and 1.5, so it is no strict weak
    // ordering and std::sort would have undefined behaviour with it.
    auto tolerant = [](double a, double b) { return a <= b + 1.0; };
    SafeSort(w, tolerant);
    SafeSort(w2, tolerant);
    EXPECT_EQ(w, w2);
    EXPECT_EQ(w.size(), 500u);
    std::vector<int> b = {5, 1, 4, 2, 3};
    // A single pass carries the 5 to the end and leaves 4, 2, 3 unsorted; the call without a limit
    // then finishes the job.
    BubbleSort(b.begin(), b.end(), [](int x, int y) { return x < y; }, 1);
    EXPECT_EQ(b, (std::vector<int>{1, 4, 2, 3, 5}));
    BubbleSort(b.begin(), b.end(), [](int x, int y) { return x < y; });
    EXPECT_EQ(b, (std::vector<int>{1, 2, 3, 4, 5}));
}

// The bounded bubble sort tells whether its pass limit cut it off: a comparator that answers true
// both ways (equal items "before" each other) never settles, and a list that needs every allowed
// pass is reported too although it ends sorted.
TEST(Sort, BubbleSortReportsItsPassLimit) {
    const auto less = [](int x, int y) { return x < y; };
    struct Case {
        std::vector<int> in;
        std::size_t maxPasses;
        // Counts the last pass that finds nothing to exchange as well; fewer than two items need
        // no pass at all.
        std::size_t passes;
        bool limitReached;
    } cases[] = {
        {{1, 2, 3, 4}, 3, 1, false},  // sorted: one pass without exchange
        {{4, 3, 2, 1}, 3, 3, true},   // reversed: the third pass still exchanges
        {{4, 3, 2, 1}, 4, 4, false},  // one pass more finds nothing to do
        {{2, 1}, 1, 1, true},
        {{7}, 1, 0, false},
        {{}, 1, 0, false},
    };
    for (auto& c : cases) {
        std::vector<int> v = c.in;
        const TBubbleSortResult r = BubbleSort(v.begin(), v.end(), less, c.maxPasses);
        EXPECT_EQ(r.passes, c.passes) << v.size();
        EXPECT_EQ(r.limitReached, c.limitReached) << v.size();
    }
    std::vector<int> same = {1, 1, 1};
    // With <= equal neighbours are exchanged in each pass, so all 5 allowed passes are used.
    const TBubbleSortResult r = BubbleSort(same.begin(), same.end(), [](int x, int y) { return x <= y; }, 5);
    EXPECT_EQ(r.passes, 5u);
    EXPECT_TRUE(r.limitReached);
}

}  // namespace
}  // namespace trv
