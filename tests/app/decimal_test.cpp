// Decimal text to double: the longest valid prefix, exponent letters E, e,
// D and d, no hexadecimal, inf or nan, correct rounding; and which texts are
// whole numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "decimal.h"

namespace {

using tabload::decimal_value;

// Text after the number is ignored and text with no number reads as 0. An exponent letter counts
// only when digits follow, so "1e+" stops after the 1, and "0x1A" gives 0 from its leading zero
// alone.
TEST(DecimalValue, ReadsTheLongestDecimalPrefix) {
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"", 0},
        {"12", 12},
        {"-12.5", -12.5},
        {"+7", 7},
        {".5", 0.5},
        {"-.25", -0.25},
        {"5.", 5},
        {"1D2", 100},
        {"1d2", 100},
        {"1E2", 100},
        {"2.5e-1", 0.25},
        {"1D+3", 1000},
        {"1e", 1},
        {"1e+", 1},
        {"1e-x", 1},
        {"3.5 apples", 3.5},
        {"1.2.3", 1.2},
        {"  \t42", 42},
        {"\n\v\f\r 8", 8},
        {"0x1A", 0},
        {"0x", 0},
        {"inf", 0},
        {"-infinity", 0},
        {"nan", 0},
        {"NAN(1)", 0},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"+-1", 0},
        {"- 1", 0},
        {"1,5", 1},
        {"0000123.4500", 123.45},
        {"0.1", 0.1},
        {"123456789012345", 123456789012345.0},
        {"9007199254740993", 9007199254740992.0},  // halfway: ties to even
        {"9007199254740995", 9007199254740996.0},
        {"1e-310", 1e-310},  // subnormal
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The comparison is exact, so a result one double off fails, but == cannot tell -0 from 0.
        EXPECT_EQ(decimal_value(c.text), c.value);
    }
}

TEST(DecimalValue, OutOfRangeGivesInfinityOrZeroLikeTheStandardConversion) {
    EXPECT_EQ(decimal_value("1e400"), HUGE_VAL);
    EXPECT_EQ(decimal_value("-1D400"), -HUGE_VAL);
    // The exponent itself is too large for a 64-bit integer, so a reader that let it wrap could
    // end up with any scale.
    EXPECT_EQ(decimal_value("1e99999999999999999999999"), HUGE_VAL);
    EXPECT_EQ(decimal_value("1e-400"), 0.0);
    // -0.0 equals 0.0 under ==, so the sign that must survive underflow is checked on its own.
    EXPECT_TRUE(std::signbit(decimal_value("-1e-400")));
    // Just past the largest double, beyond the point where rounding still comes back to it; the
    // next line's value must stay finite.
    EXPECT_EQ(decimal_value("1.8e308"), HUGE_VAL);
    EXPECT_EQ(decimal_value("1.7976931348623157e308"), std::numeric_limits<double>::max());
    // Zero digits stay zero whatever the exponent, instead of overflowing.
    EXPECT_EQ(decimal_value("0e999999"), 0.0);
}

TEST(DecimalValue, LongDigitRunsRoundCorrectly) {
    // 1 + 2^-53 is halfway between 1 and the next double: a nonzero digit
    // far behind decides that it rounds up.
    const std::string half = "1.00000000000000011102230246251565404236316680908203125";
    EXPECT_EQ(decimal_value(half), 1.0);  // exactly halfway: ties to even
    // A reader that dropped digits past a fixed count would see the exact tie and give 1.0.
    EXPECT_EQ(decimal_value(half + std::string(2000, '0') + "1"), std::nextafter(1.0, 2.0));
    EXPECT_EQ(decimal_value(half + std::string(2000, '0')), 1.0);
    EXPECT_EQ(decimal_value(std::string(5000, '0') + "12.5"), 12.5);
    // The 1 stands for 1e-301 and the exponent brings it back to 1, so the digit's place and the
    // exponent must be combined.
    EXPECT_EQ(decimal_value("0." + std::string(300, '0') + "1e301"), 1.0);
    // The digits alone exceed the double range; scaled, they are 1 - 1e-1000, which rounds to 1.
    EXPECT_EQ(decimal_value(std::string(1000, '9') + "e-1000"), 1.0);
}

// Texts of every length around the fast road's limits (19 digits, 2^53,
// powers of ten to 22) read to the very double strtod gives, -0 included.
TEST(DecimalValue, PlainDecimalTextsReadAsTheCLibraryReadsThem) {
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    uint64_t state = 2718281828;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat with short periods, which would skew the small
        // remainders taken below; only the top 31 bits are used.
        return state >> 33;
    };
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        if (next() % 3 == 0) text += '-';
        const size_t digits = 1 + next() % 24;
        const size_t point = next() % (digits + 1);
        for (size_t d = 0; d < digits; ++d) {
            // A point of 0 or of digits writes none, leaving a whole number; otherwise digits
            // stand on both sides of it.
            if (d == point && d > 0) text += '.';
            text += char('0' + (d == 0 && next() % 4 == 0 ? 0 : next() % 10));
        }
        // A quarter of the texts get an exponent from -30 to 30. The cast comes before the
        // subtraction because the unsigned remainder would wrap below zero.
        if (next() % 4 == 0) text += "e" + std::to_string(int(next() % 61) - 30);
        const double want = std::strtod(text.c_str(), nullptr);
        const double got = decimal_value(text);
        // Comparing bytes tells -0 from 0, and the assertion stops at the first mismatch rather
        // than reporting thousands.
        ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << text;
    }
    // Edges that random texts may miss: signed zeros, 2^53 and its odd neighbour, and 1e22, the
    // last power of ten a double holds exactly, beside 1e23.
    for (const char *text : {"-0", "-0.000", "0e5", "-0e-5", "9007199254740992", "9007199254740993",
                             "9007199254740992e22", "9007199254740992e-22", "1e22", "1e23",
                             "1e-22", "1e-23", "9999999999999999999", "0.0000000000000000001"}) {
        const double want = std::strtod(text, nullptr);
        const double got = decimal_value(text);
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << text;
    }
}

}  // namespace

namespace {

using tabload::DecimalText;
using tabload::NumberKind;

// The whole text, white space around it aside, is a number, or it is blank,
// or it is no number.
TEST(ReadNumber, TakesOnlyWholeDecimalNumbers) {
    // Unlike decimal_value, a valid prefix is not enough: "3.5abc" and "1e" are refused. The last
    // text is built with its length so that the NUL byte stays in it.
    const struct {
        std::string text;
        NumberKind kind;
    } cases[] = {
        {"", NumberKind::Blank},        {"   ", NumberKind::Blank},     {"\t \r", NumberKind::Blank},
        {"12", NumberKind::Number},     {"-12.5", NumberKind::Number},  {"+7", NumberKind::Number},
        {".5", NumberKind::Number},     {"5.", NumberKind::Number},     {" 42 ", NumberKind::Number},
        {"1D2", NumberKind::Number},    {"1d-2", NumberKind::Number},   {"2.5E+10", NumberKind::Number},
        {"abc", NumberKind::NotANumber}, {"N/A", NumberKind::NotANumber}, {"0x10", NumberKind::NotANumber},
        {"inf", NumberKind::NotANumber}, {"nan", NumberKind::NotANumber}, {"3.5abc", NumberKind::NotANumber},
        {"1e", NumberKind::NotANumber},  {"1e+", NumberKind::NotANumber}, {"-", NumberKind::NotANumber},
        {"*****", NumberKind::NotANumber}, {"12.3.4", NumberKind::NotANumber}, {".", NumberKind::NotANumber},
        {"1 2", NumberKind::NotANumber}, {"--5", NumberKind::NotANumber}, {"1,5", NumberKind::NotANumber},
        {std::string("1\0", 2), NumberKind::NotANumber},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        DecimalText number;
        double value = 0;
        EXPECT_EQ(tabload::read_number(c.text, number, value), c.kind);
    }
    DecimalText number;
    double value = 0;
    // The checks below mean something only if the text was accepted, hence the assertion.
    ASSERT_EQ(tabload::read_number(" -0012.50e3 ", number, value), NumberKind::Number);
    EXPECT_EQ(value, -12500.0);
    EXPECT_TRUE(number.negative);
    // The digits are kept as written, with leading and trailing zeros, and the sign and exponent
    // stay apart; only value combines them, as -12.50 times 10^3.
    EXPECT_EQ(number.int_digits, "0012");
    EXPECT_EQ(number.frac_digits, "50");
    EXPECT_EQ(number.exponent, 3);
}

}  // namespace
