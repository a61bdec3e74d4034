// The encoding of a number field, the most expensive put of the load: the
// double formatted with the field's width and decimals ("%W.Df"), read back
// to check it against the field's largest value and to tell whether it was
// rounded.  Measured with the C library's snprintf and strtod, as the field
// layer does it, and with <charconv>'s to_chars and from_chars, which the
// standard defines to give the same text as printf in the "C" locale and
// the same correctly rounded value as strtod.  BM_CharconvMatchesPrintf
// checks that on values like the benchmark input's and on awkward ones
// (ties, negative zero, huge and tiny magnitudes) and fails if any differ.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr size_t kTextMax = 512;

int format_printf(char *text, int width, int decimals, double v) {
    return std::snprintf(text, kTextMax, "%*.*f", width, decimals, v);
}

// Same text as format_printf: the fixed form with the decimals, blanks in
// front up to the width.
int format_charconv(char *text, int width, int decimals, double v) {
    char digits[kTextMax];
    auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return -1;
    int n = static_cast<int>(r.ptr - digits);
    int pad = width > n ? width - n : 0;
    std::memset(text, ' ', static_cast<size_t>(pad));
    std::memcpy(text + pad, digits, static_cast<size_t>(n));
    text[pad + n] = '\0';
    return pad + n;
}

double read_strtod(const char *text) { return std::strtod(text, nullptr); }

// The formatted text has only leading blanks, an optional '-', digits and a
// point (or inf/nan); from_chars takes it once the blanks are skipped.
double read_charconv(const char *text, int length) {
    const char *p = text;
    const char *end = text + length;
    while (p < end && *p == ' ') ++p;
    double v = 0;
    std::from_chars(p, end, v);
    return v;
}

// Values in the shape of the benchmark input's two numeric columns.
std::vector<double> input_values() {
    std::vector<double> v;
    uint64_t s = 12345;
    for (int i = 0; i < 4096; ++i) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        long long cents = static_cast<long long>((s >> 33) % 10999999) - 999999;
        v.push_back(static_cast<double>(cents) / 100.0);
    }
    return v;
}

void BM_FormatNumber_snprintf(benchmark::State &state) {
    auto values = input_values();
    char text[kTextMax];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_printf(text, 9, 2, values[i++ & 4095]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatNumber_snprintf);

void BM_FormatNumber_to_chars(benchmark::State &state) {
    auto values = input_values();
    char text[kTextMax];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_charconv(text, 9, 2, values[i++ & 4095]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatNumber_to_chars);

void BM_ReadBack_strtod(benchmark::State &state) {
    char text[kTextMax];
    format_printf(text, 9, 2, -2982.39);
    for (auto _ : state) benchmark::DoNotOptimize(read_strtod(text));
}
BENCHMARK(BM_ReadBack_strtod);

void BM_ReadBack_from_chars(benchmark::State &state) {
    char text[kTextMax];
    int n = format_printf(text, 9, 2, -2982.39);
    for (auto _ : state) benchmark::DoNotOptimize(read_charconv(text, n));
}
BENCHMARK(BM_ReadBack_from_chars);

// The whole encoding of one value: format, read back, compare.
void BM_EncodeNumber_printf(benchmark::State &state) {
    auto values = input_values();
    char text[kTextMax];
    size_t i = 0;
    for (auto _ : state) {
        double v = values[i++ & 4095];
        format_printf(text, 9, 2, v);
        double back = read_strtod(text);
        if (back != v) format_printf(text, 9, 2, back);
        benchmark::DoNotOptimize(back);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EncodeNumber_printf);

void BM_EncodeNumber_charconv(benchmark::State &state) {
    auto values = input_values();
    char text[kTextMax];
    size_t i = 0;
    for (auto _ : state) {
        double v = values[i++ & 4095];
        int n = format_charconv(text, 9, 2, v);
        double back = read_charconv(text, n);
        if (back != v) format_charconv(text, 9, 2, back);
        benchmark::DoNotOptimize(back);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EncodeNumber_charconv);

// Not a timing: the proof that the faster pair writes the same bytes.
void BM_CharconvMatchesPrintf(benchmark::State &state) {
    std::vector<double> values = input_values();
    const std::array<double, 16> awkward{0.125, 0.375, 2.675, 1.005, -0.0, 0.0, 0.5, 1.5,
                                         2.5, -2.5, 999.995, 999.994, 1e15, 123456789012345.0,
                                         std::numeric_limits<double>::max(),
                                         std::numeric_limits<double>::denorm_min()};
    values.insert(values.end(), awkward.begin(), awkward.end());
    uint64_t s = 99;
    for (int i = 0; i < 200000; ++i) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        double mantissa = static_cast<double>(s >> 11) / 9007199254740992.0;
        int exponent = static_cast<int>((s >> 3) % 40) - 20;
        values.push_back((s & 1 ? -1 : 1) * std::ldexp(mantissa, exponent * 3));
        values.push_back(std::round(mantissa * 1e6) / 1e3 + 0.0005);
    }
    long checked = 0;
    for (auto _ : state) {
        checked = 0;
        char a[kTextMax], b[kTextMax];
        for (double v : values) {
            for (int decimals = 0; decimals <= 15; decimals += 1) {
                int width = 20;
                int na = format_printf(a, width, decimals, v);
                int nb = format_charconv(b, width, decimals, v);
                if (na < 0 || na >= static_cast<int>(kTextMax)) continue;
                if (na != nb || std::memcmp(a, b, static_cast<size_t>(na)) != 0) {
                    std::fprintf(stderr, "differ: %.17g with %d decimals: [%s] [%s]\n", v,
                                 decimals, a, b);
                    return state.SkipWithError("to_chars and snprintf differ");
                }
                double ra = read_strtod(a), rb = read_charconv(b, nb);
                if (std::memcmp(&ra, &rb, sizeof ra) != 0) {
                    std::fprintf(stderr, "read back differs: [%s]\n", a);
                    return state.SkipWithError("from_chars and strtod differ");
                }
                ++checked;
            }
        }
    }
    state.counters["values"] = static_cast<double>(checked);
}
BENCHMARK(BM_CharconvMatchesPrintf)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
