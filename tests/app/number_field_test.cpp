// Numbers stored from their decimal text: which numbers take that road, and
// the field text they get, checked against integer arithmetic and, where a
// double holds the number, against the C library's formatting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decimal.h"
#include "number_field.h"

namespace {

using tabload::DecimalText;
using tabload::FieldText;

DecimalText parsed(const std::string &text) {
    DecimalText number;
    EXPECT_EQ(tabload::read_decimal(text, number), text.size()) << text;
    return number;
}

TEST(NeedsDecimalText, CountsSignificantDigitsAndIntegerDigitsWithTheDecimals) {
    const struct {
        const char *text;
        int decimals;
        bool needs;
    } cases[] = {
        {"123456789012345", 0, false},   // 15 significant digits
        {"1234567890123456", 0, true},   // 16
        {"0001234567890.12345", 0, false},  // leading zeros do not count
        {"1.500000000000000000", 2, true},  // trailing zeros do
        {"22.45", 13, false},            // 2 integer digits and 13 decimals
        {"22.45", 14, true},
        {"0.45", 15, false},             // no integer digit
        {"5", 15, true},
        {"0", 15, false},
        {"0e20", 15, false},             // zero, whatever its exponent
        {"1e14", 0, false},              // 15 integer digits
        {"1e15", 0, true},
        {"-000.000000000000000000000001", 15, false},
        {"12345678901234567e-20", 0, true},
        {"123456789012345e-5", 5, false},  // 10 integer digits and 5 decimals
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + std::to_string(c.decimals));
        EXPECT_EQ(tabload::needs_decimal_text(parsed(c.text), c.decimals), c.needs);
    }
}

using Wide = unsigned __int128;

Wide pow10(int n) {
    Wide p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

int digit_count(Wide n) {
    int count = 0;
    for (; n != 0; n /= 10) ++count;
    return count;
}

// The field text of [-]digits / 10^scale rounded to `decimals` (a tie away
// from zero), right-aligned in a width of at most 36, by integer
// arithmetic; "" when it does not fit.  digits and 10^scale below 10^36.
std::string oracle(bool negative, Wide digits, int scale, size_t width, int decimals) {
    const int integer = digit_count(digits) - scale;
    if (integer + decimals > 37) return "";  // more characters than any width here
    Wide q = digits;
    if (scale > decimals) {
        const Wide unit = pow10(scale - decimals);
        q = digits / unit;
        if ((digits % unit) * 2 >= unit) ++q;
    } else {
        q = digits * pow10(decimals - scale);
    }
    std::string text;
    do {
        text.insert(text.begin(), char('0' + int(q % 10)));
        q /= 10;
    } while (q != 0);
    if (decimals > 0) {
        if (text.size() <= size_t(decimals)) text.insert(0, size_t(decimals) + 1 - text.size(), '0');
        text.insert(text.size() - size_t(decimals), ".");
    }
    if (negative) text.insert(0, "-");
    if (text.size() > width) return "";
    return std::string(width - text.size(), ' ') + text;
}

struct Random {
    uint64_t state;
    uint64_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    }
    int below(int n) { return int(next() % uint64_t(n)); }
};

// Random texts of 1 to 25 digits, a point anywhere, a sign, sometimes an
// exponent: the field text is the integer arithmetic's, in every width and
// number of decimals around them.
TEST(FieldText, RoundsInDecimalAsIntegerArithmeticDoes) {
    Random random{20261224};
    char out[64];
    for (int i = 0; i < 100000; ++i) {
        const int count = 1 + random.below(25);
        std::string digits;
        for (int d = 0; d < count; ++d) digits += char('0' + (random.below(4) == 0 ? 9 : random.below(10)));
        const int point = random.below(count + 1);
        const bool negative = random.below(3) == 0;
        const int exponent = random.below(4) == 0 ? random.below(21) - 10 : 0;
        std::string text = (negative ? "-" : "") + digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
        if (exponent != 0) text += "e" + std::to_string(exponent);
        const size_t width = size_t(1 + random.below(36));
        const int decimals = random.below(19);

        Wide value = 0;
        for (char c : digits) value = value * 10 + Wide(c - '0');
        // The exponent moves the point: a scale below 0 is more integer digits.
        int scale = count - point - exponent;
        if (scale < 0) {
            for (; scale < 0; ++scale) value *= 10;
        }
        const std::string want = oracle(negative, value, scale, width, decimals);
        const FieldText got = tabload::field_text(parsed(text), width, decimals, out);
        SCOPED_TRACE(text + " in " + std::to_string(width) + "." + std::to_string(decimals));
        if (want.empty()) {
            ASSERT_EQ(got, FieldText::TooLarge);
            continue;
        }
        ASSERT_NE(got, FieldText::TooLarge) << want;
        ASSERT_EQ(std::string(out), want);
        // Rounded exactly when a digit past the decimals is not zero.
        const bool exact = scale <= decimals || value % pow10(scale - decimals) == 0;
        ASSERT_EQ(got, exact ? FieldText::Exact : FieldText::Rounded);
    }
}

// Where a number does not need its decimal text (at most 15 significant
// digits, at most 15 integer digits and decimals together) and is no tie, a
// double holds it closely enough that the C library's "%*.*f" of it, what
// the number put writes, is the decimal text's rounding: the two roads meet.
TEST(FieldText, MatchesTheNumberPutWhereADoubleHoldsTheNumber) {
    Random random{31415926};
    char out[64];
    char want[64];
    int compared = 0;
    for (int i = 0; i < 100000; ++i) {
        const int count = 1 + random.below(15);
        std::string digits;
        for (int d = 0; d < count; ++d) digits += char('0' + random.below(10));
        const int point = random.below(count + 1);
        const std::string text = (random.below(2) ? "-" : "") + digits.substr(0, size_t(point)) + "." +
                                 digits.substr(size_t(point));
        const int decimals = random.below(count - point + 3);
        // A tie: the first dropped digit is 5 and nothing follows it.
        const size_t dropped = size_t(point + decimals);
        if (dropped < digits.size() && digits[dropped] == '5' &&
            digits.find_first_not_of('0', dropped + 1) == std::string::npos)
            continue;
        const DecimalText number = parsed(text);
        if (tabload::needs_decimal_text(number, decimals)) continue;
        const size_t width = 40;
        std::snprintf(want, sizeof want, "%*.*f", int(width), decimals, std::strtod(text.c_str(), nullptr));
        ASSERT_NE(tabload::field_text(number, width, decimals, out), FieldText::TooLarge);
        ASSERT_STREQ(out, want) << text << " with " << decimals;
        ++compared;
    }
    EXPECT_GT(compared, 50000);  // the skips leave most of the texts
}

// A number as written goes to its field as its own digits, laid out: the
// integer digits without leading zeros (at least one), the decimals padded
// with zeros, a minus kept, right-aligned.  Anything the digits alone do
// not give is left to the double.
TEST(WrittenFieldText, LaysTheDigitsOutOrDeclines) {
    const struct {
        const char *text;
        size_t width;
        int decimals;
        const char *out;  // nullptr: declined
    } cases[] = {
        {"12.5", 7, 2, "  12.50"},   {"-12.5", 7, 2, " -12.50"},  {"0012", 4, 0, "  12"},
        {".5", 5, 2, " 0.50"},       {"-0", 3, 0, " -0"},         {"-.0", 5, 2, "-0.00"},
        {"0", 1, 0, "0"},            {"000", 3, 1, "0.0"},        {"7.", 4, 1, " 7.0"},
        {"+3", 2, 0, " 3"},          {"999.99", 6, 2, "999.99"},  {"-99.9", 6, 2, "-99.90"},
        {"1e2", 5, 0, nullptr},      {"1.25", 5, 1, nullptr},     {"1000", 3, 0, nullptr},
        {"-1.5", 4, 2, nullptr},     {"1.5", 3, 2, nullptr},      {"1", 1, -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        char out[64] = "unset";
        const bool laid = tabload::written_field_text(parsed(c.text), c.width, c.decimals, out);
        EXPECT_EQ(laid, c.out != nullptr);
        EXPECT_STREQ(out, c.out ? c.out : "unset");
    }
}

// Where it lays the digits out, the text is the one the number put writes
// for the number's double, "%*.*f" of it, in every width that holds it; and
// it declines exactly the widths that cannot.
TEST(WrittenFieldText, IsWhatThePutOfTheDoubleWrites) {
    Random random{27182818};
    char out[64];
    char want[64];
    int laid = 0;
    for (int i = 0; i < 100000; ++i) {
        const int count = 1 + random.below(15);
        std::string digits;
        for (int d = 0; d < count; ++d) digits += char('0' + random.below(10));
        const int point = random.below(count + 1);
        const std::string fraction = digits.substr(size_t(point));
        const std::string text = (random.below(2) ? "-" : "") + digits.substr(0, size_t(point)) +
                                 (fraction.empty() && random.below(2) ? "" : "." + fraction);
        const int decimals = int(fraction.size()) + random.below(4);
        const DecimalText number = parsed(text);
        if (tabload::needs_decimal_text(number, decimals)) continue;
        const int length = std::snprintf(want, sizeof want, "%.*f", decimals, std::strtod(text.c_str(), nullptr));
        const size_t width = size_t(std::max(length - 2, 0) + random.below(5));
        const bool fits = width >= size_t(length);
        ASSERT_EQ(tabload::written_field_text(number, width, decimals, out), fits) << text << " in " << width;
        if (!fits) continue;
        std::snprintf(want, sizeof want, "%*.*f", int(width), decimals, std::strtod(text.c_str(), nullptr));
        ASSERT_STREQ(out, want) << text << " with " << decimals;
        ++laid;
    }
    EXPECT_GT(laid, 30000);
}

// The one-pass layout of a plain value: where it lays the value out, the
// bytes are written_field_text's for the value read as a number (without
// its NUL, and nothing past the width written); it declines every value
// that is not plain (white space, a plus, an exponent, leading zeros, more
// decimals than the field's, a point in a field without decimals), and any
// it would not lay out itself.
TEST(LayOutPlain, IsTheWrittenFieldTextOfPlainValues) {
    const struct {
        const char *value;
        size_t width;
        int decimals;
        const char *out;  // nullptr: declined
    } cases[] = {
        {"57542.83", 9, 2, " 57542.83"}, {"3276", 9, 2, "  3276.00"}, {"2033.9", 9, 2, "  2033.90"},
        {"7.", 4, 1, " 7.0"},            {"-0", 3, 0, " -0"},          {"0", 1, 0, "0"},
        {"0.5", 4, 2, "0.50"},           {"-12", 7, 2, " -12.00"},     {"235172", 7, 0, " 235172"},
        {"999.99", 6, 2, "999.99"},      {"1000", 3, 0, nullptr},      {"12.5", 4, 2, nullptr},
        {"+3", 2, 0, nullptr},           {" 3", 2, 0, nullptr},        {"3 ", 2, 0, nullptr},
        {"1e2", 5, 0, nullptr},          {"007", 3, 0, nullptr},       {".5", 5, 2, nullptr},
        {"1.25", 5, 1, nullptr},         {"7.", 4, 0, nullptr},        {"7.0", 4, 0, nullptr},
        {"", 4, 0, nullptr},             {"-", 4, 0, nullptr},         {"1", 4, -1, nullptr},
        {"1234567890123456", 20, 0, nullptr}, {"12345678901234", 20, 2, nullptr},
        {"1234567890123", 20, 2, "    1234567890123.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        char out[64] = "unset";
        EXPECT_EQ(tabload::lay_out_plain(c.value, c.width, c.decimals, out), c.out != nullptr);
        EXPECT_EQ(std::string(out, c.out ? c.width : 5), c.out ? c.out : "unset");
    }
    Random random{16180339};
    const char alphabet[] = "0123456789.-+ e";
    int laid = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string value;
        const int length = 1 + random.below(18);
        for (int k = 0; k < length; ++k)
            value += random.below(6) == 0 ? alphabet[random.below(sizeof alphabet - 1)] : char('0' + random.below(10));
        const int decimals = random.below(6) - 1;
        const size_t width = size_t(random.below(22));
        char plain[64], written[64];
        std::memset(plain, '#', sizeof plain);
        const bool fast = tabload::lay_out_plain(value, width, decimals, plain);
        if (!fast) {
            ASSERT_EQ(plain[0], '#') << value;
            continue;
        }
        ASSERT_EQ(plain[width], '#') << value;
        DecimalText number;
        ASSERT_EQ(tabload::read_number(value, number), tabload::NumberKind::Number) << value;
        ASSERT_FALSE(tabload::needs_decimal_text(number, decimals)) << value;
        ASSERT_TRUE(tabload::written_field_text(number, width, decimals, written)) << value;
        ASSERT_EQ(std::string(plain, width), std::string(written)) << value << " in " << width << "." << decimals;
        ++laid;
    }
    EXPECT_GT(laid, 10000);
}

}  // namespace
