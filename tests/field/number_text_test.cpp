// The number texts of N and F fields: format_fixed must write exactly the
// bytes snprintf's "%*.*f" writes, and both read_fixed and the value that
// format_fixed says its text reads as must be exactly the double strtod
// reads back, across awkward values (ties, negative zero, magnitudes at the
// edges of the fast road), random bit patterns, values in the shape of
// loaded data, and every width and decimals a field can have.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "field/numtext.h"

namespace {

using tabdb::format_fixed;
using tabdb::kNumberTextMax;
using tabdb::read_fixed;

// splitmix64: the same values on every run.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

double from_bits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint64_t bits_of(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Checks one value at one width and decimals; returns a description of the
// first difference, or an empty string.
std::string mismatch(double value, int width, int decimals) {
    char expected[kNumberTextMax];
    char got[kNumberTextMax];
    const int n = std::snprintf(expected, sizeof expected, "%*.*f", width, decimals, value);
    double reads_as = -1;
    const int m = format_fixed(got, sizeof got, value, width, decimals, &reads_as);
    const int want = n >= 0 && size_t(n) < sizeof expected ? n : -1;
    char where[96];
    std::snprintf(where, sizeof where, "%a (%.17g) width %d decimals %d", value, value, width,
                  decimals);
    if (m != want) return std::string(where) + ": length " + std::to_string(m) + ", not " +
                          std::to_string(want);
    if (want < 0) return "";
    if (std::memcmp(expected, got, size_t(n) + 1) != 0)
        return std::string(where) + ": [" + got + "], not [" + expected + "]";
    const double back = read_fixed(got, size_t(m));
    const double strtod_back = std::strtod(expected, nullptr);
    if (bits_of(back) != bits_of(strtod_back))
        return std::string(where) + ": reads back " + std::to_string(back) + ", not " +
               std::to_string(strtod_back);
    if (bits_of(reads_as) != bits_of(strtod_back))
        return std::string(where) + ": formatting says it reads back as " +
               std::to_string(reads_as) + ", not " + std::to_string(strtod_back);
    return "";
}

// Runs every value at the decimals 0 to 25 (and a few beyond) and the
// widths a field can have; stops at the first difference.
void expect_same(const std::vector<double> &values, const std::vector<int> &widths) {
    for (double v : values)
        for (int decimals = 0; decimals <= 25; ++decimals)
            for (int width : widths) {
                const std::string diff = mismatch(v, width, decimals);
                ASSERT_EQ(diff, "");
            }
}

TEST(NumberText, AwkwardValuesFormatAndReadBackAsTheCLibraryDoes) {
    const double max = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double normal_min = std::numeric_limits<double>::min();
    const std::vector<double> values{
        0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -2.5, 3.5, 0.125, 0.375, -0.625, 0.0625,
        2.675, 1.005, 999.995, 999.994, 999.996, 9999.7, 0.1, 0.2, 0.3, -0.001, -0.0049,
        0.045, -0.045, 1e-7, 5e-5, 1.0 / 3, 2.0 / 3, 100, 2.5e-19, 5e-20, 1e15,
        123456789012345.0, 9007199254740992.0, 9007199254740993.0, -9007199254740991.0,
        18446744073709551615.0, 18446744073709549568.0, 1844674407370955.1616, 1e19, 1e20,
        1e21, 1e22, 1e23, 4.2e30, -7.7e100, max, -max, tiny, -tiny, normal_min,
        std::nextafter(normal_min, 0.0), std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0),
        std::nextafter(0.5, 0.0), std::nextafter(0.5, 1.0), 57542.83, -2982.39, 3276,
        99999.99, -9999.99, 1844.6744073709551615, 184467440737.09551615};
    expect_same(values, {0, 1, 4, 6, 8, 10, 19, 20, 30, 64, 255});
}

TEST(NumberText, ExactTiesRoundToTheEvenNeighbourAsTheCLibraryDoes) {
    // k / 2^(d+1) with k odd times 10^d is k * 5^d / 2, an odd number of
    // halves: a value exactly halfway between two texts of d decimals.
    Random random{7};
    std::vector<double> values;
    for (int d = 0; d <= 19; ++d)
        for (int i = 0; i < 300; ++i) {
            const uint64_t k = (random.next() >> (11 + random.next() % 40)) | 1;
            const double v = std::ldexp(double(k), -(d + 1));
            values.push_back(i % 2 ? -v : v);
        }
    expect_same(values, {0, 12, 30});
}

TEST(NumberText, RandomBitPatternsFormatAndReadBackAsTheCLibraryDoes) {
    Random random{42};
    std::vector<double> values;
    while (values.size() < 3000) {
        const double v = from_bits(random.next());
        if (std::isfinite(v)) values.push_back(v);
    }
    // Magnitudes around the fast road's edges: 2^53, 2^64 / 10^d, tiny ones.
    for (int i = 0; i < 3000; ++i) {
        const double mantissa = double(random.next() >> 11) / 9007199254740992.0;
        const int exponent = int(random.next() % 140) - 80;
        values.push_back((i % 2 ? -1 : 1) * std::ldexp(mantissa, exponent));
    }
    expect_same(values, {0, 20});
}

TEST(NumberText, LoadedDataShapesFormatAndReadBackAsTheCLibraryDoes) {
    // Decimal texts as inputs carry them: up to 15 significant digits, read
    // into doubles that are almost never exact.
    Random random{2024};
    std::vector<double> values;
    for (int i = 0; i < 4000; ++i) {
        const int places = int(random.next() % 8);
        const double whole = double(random.next() % 1000000000000ull) / std::pow(10.0, places);
        values.push_back(i % 3 ? whole : -whole);
    }
    expect_same(values, {0, 9, 19});
}

TEST(NumberText, TooSmallARoomIsRefusedAsSnprintfWouldCutIt) {
    char text[8];
    EXPECT_EQ(format_fixed(text, sizeof text, 1234.5, 0, 2), 7);
    EXPECT_STREQ(text, "1234.50");
    EXPECT_EQ(format_fixed(text, sizeof text, 12345.5, 0, 2), -1) << "no room for the NUL";
    EXPECT_EQ(format_fixed(text, sizeof text, 1.0, 8, 2), -1) << "the blanks count";
    EXPECT_EQ(format_fixed(text, sizeof text, 1e30, 0, 0), -1) << "the general road too";
}

TEST(NumberText, ReadingAcceptsOnlyTheFormattedShapeOnItsFastRoad) {
    // Texts the fast road declines still read as strtod reads them.
    const char *texts[] = {"   12.50", "-0.00", "0", "9007199254740993", "1.0000000000000000000001",
                           "123456789012345678901234.5", "-.5", "  -77.125"};
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        EXPECT_EQ(bits_of(read_fixed(t, std::strlen(t))), bits_of(std::strtod(t, nullptr)));
    }
}

}  // namespace
