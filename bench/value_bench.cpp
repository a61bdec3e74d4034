// The loader's roads for a number and a date of the benchmark input, each
// from the value's text to the field's bytes: the road through the library's
// general conversions (a double and its formatting; the date format read and
// the stored form written) against the one that lays the text out in the
// field directly and puts it as text.  Both give the same bytes (the tests
// check it); this shows what the direct road saves per value.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "bench_table.h"
#include "dates.h"
#include "decimal.h"
#include "number_field.h"

namespace {

using bench::kDate;
using bench::kDecimal;
using bench::kInteger;
constexpr int16_t kDecimalWidth = 9;  // bench::six_fields()'s N (9,2)
constexpr int kDecimalPlaces = 2;

constexpr std::array<std::string_view, 4> kNumbers{"57542.83", "-2982.39", "3276", "56661.9"};
constexpr std::array<const char *, 4> kDates{"6/11/19", "11/28/98", "3/26/35", "12/1/07"};

void BM_Number_ThroughDouble(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    size_t i = 0;
    for (auto _ : state) {
        tabload::DecimalText number;
        double value = 0;
        tabload::read_number(kNumbers[i++ & 3], number, value);
        benchmark::DoNotOptimize(dfputno(t.handle(), kDecimal, &value));
    }
}
BENCHMARK(BM_Number_ThroughDouble);

void BM_Number_LaidOut(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    char text[kDecimalWidth + 1];
    size_t i = 0;
    for (auto _ : state) {
        tabload::DecimalText number;
        tabload::read_number(kNumbers[i++ & 3], number);
        if (!tabload::written_field_text(number, kDecimalWidth, kDecimalPlaces, text))
            return state.SkipWithError("a number of the input was not laid out");
        benchmark::DoNotOptimize(dfputsno(t.handle(), kDecimal, text));
    }
}
BENCHMARK(BM_Number_LaidOut);

void BM_Integer_LaidOut(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    char text[8];
    for (auto _ : state) {
        tabload::DecimalText number;
        tabload::read_number("-90826", number);
        if (!tabload::written_field_text(number, 7, 0, text)) return state.SkipWithError("not laid out");
        benchmark::DoNotOptimize(dfputsno(t.handle(), kInteger, text));
    }
}
BENCHMARK(BM_Integer_LaidOut);

void BM_Date_LibraryFormat(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(dfputno(t.handle(), kDate, kDates[i++ & 3]));
}
BENCHMARK(BM_Date_LibraryFormat);

void BM_Date_LaidOut(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    size_t i = 0;
    for (auto _ : state) {
        tabload::StoredDate stored;
        if (tabload::read_date(kDates[i++ & 3], tabload::kDateLoad | tabload::kDateLibrary, stored) !=
            tabload::DateRead::Date)
            return state.SkipWithError("a date of the input was not read");
        benchmark::DoNotOptimize(dfputsno(t.handle(), kDate, stored));
    }
}
BENCHMARK(BM_Date_LaidOut);

}  // namespace
