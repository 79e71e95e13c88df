// The value formats of result documents.
#include <gtest/gtest.h>

#include <limits>

#include "formats/number_text.hpp"
#include "foundation/format.hpp"

namespace trv {
namespace {

// Compares the exact text that the XML formatters give for fixed doubles, integers and flags, so
// that a change in digits, rounding or notation shows as a failed string match. The last test puts
// the 12-digit general format beside the 15-digit one. NaN and the infinities have no text of
// their own here: each expected result for them is a form of zero.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The two texts part ways below 0.0001: decimal falls back to 0.00 for small, zero and negative
// values, while cost keeps the sign and digits, so -2.5 gives 0.00 and -2.5.
struct TNumberCase {
    double value;
    const char* decimal;
    const char* cost;
};

TEST(NumberText, DecimalAndCostFormats) {
    const TNumberCase cases[] = {
        {-3.5, "0.00", "-3.5"},
        {0.00009, "0.00", "0.00009"},
        {0.0001, "0.0001", "0.0001"},
        {2.0 / 3.0, "0.666666666667", "0.666666666667"},
        {0.5, "0.5", "0.5"},
        {24, "24", "24"},
        {9999999, "9999999", "9999999"},
        {123456.7890123456, "123456.789012", "123456.789012"},
        {999999999999.4, "999999999999", "999999999999"},
        // Rounding to 12 digits reaches 10^12, so the text turns scientific.
        {999999999999.9, "1E12", "1E12"},
        {1e12, "1E12", "1E12"},
        {2.5e15, "2.5E15", "2.5E15"},
        {0, "0.00", "0"},
        {-2.5, "0.00", "-2.5"},
        {0.000001, "0.00", "1E-6"},
        {kNaN, "0.00", "0"},
        {kInf, "0.00", "0"},
        {-kInf, "0.00", "0"},
    };
    for (const TNumberCase& c : cases) {
        EXPECT_EQ(XMLDecimalText(c.value), c.decimal) << c.value;
        EXPECT_EQ(XMLCostText(c.value), c.cost) << c.value;
    }
}

TEST(NumberText, RoundedIntegerAndFlag) {
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; 1e300 stops at the largest
    // 64-bit integer.
    const std::pair<double, const char*> rounded[] = {
        {2.5, "2"}, {3.5, "4"}, {-2.5, "-2"}, {2.4999, "2"}, {kNaN, "0"}, {1e300, "9223372036854775807"},
    };
    for (const auto& [v, text] : rounded) EXPECT_EQ(XMLRoundedText(v), text) << v;
    EXPECT_EQ(XMLIntegerText(-42), "-42");
    EXPECT_EQ(XMLIntegerText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_STREQ(XMLFlagText(true), "true");
    EXPECT_STREQ(XMLFlagText(false), "false");
}

// The 15-digit general format keeps its own switch to scientific notation.
TEST(NumberText, GeneralFormatsDifferOnlyInDigits) {
    EXPECT_EQ(FormatGeneral(2.0 / 3.0), "0.666666666666667");
    EXPECT_EQ(FormatGeneral12(2.0 / 3.0), "0.666666666667");
    // 1e12 has 13 digits: within 15, beyond 12.
    EXPECT_EQ(FormatGeneral(1e12), "1000000000000");
    EXPECT_EQ(FormatGeneral12(1e12), "1E12");
    EXPECT_EQ(FormatGeneral12(-1.5e-7), "-1.5E-7");
}

}  // namespace
}  // namespace trv
