// The loader's roads for a number and a date of the benchmark input, each
// from the value's text to the field's bytes: the road through the library's
// general conversions (a double and its formatting; the date format read and
// the stored form written) against the one that lays the text out in the
// field directly and puts it as text.  Both give the same bytes (the tests
// check it); this shows what the direct road saves per value.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string_view>

#include "bench_table.h"
#include "bytes.h"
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

// One record of the six-field input (integer, decimal, date, logical, two
// texts), its values as the loader has them, with no NUL after each:
// through one put per field on NUL-terminated copies, as the loader made
// them before; through one dfputvals call, each text read within its
// length; and laid out by the loader in the record buffer itself, the
// logical letter through the library.  Items are records.
struct SixValues {
    std::string_view integer = "235172", decimal = "57542.83", date = "6/11/19", logical = "Y";
    std::string_view text = "Cy Kerr", quoted = "Kerr, Dee";
};

void BM_Record_PutByPut(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    const SixValues v;
    char copy[32], integer[8], decimal[10];
    for (auto _ : state) {
        tabload::DecimalText number;
        tabload::read_number(v.integer, number);
        tabload::written_field_text(number, 7, 0, integer);
        dfputsno(t.handle(), kInteger, integer);
        tabload::read_number(v.decimal, number);
        tabload::written_field_text(number, kDecimalWidth, kDecimalPlaces, decimal);
        dfputsno(t.handle(), kDecimal, decimal);
        tabload::StoredDate stored;
        tabload::read_date(v.date, tabload::kDateLoad | tabload::kDateLibrary, stored);
        dfputsno(t.handle(), kDate, stored);
        dfputno(t.handle(), bench::kLogical, v.logical.data());
        std::memcpy(copy, v.text.data(), v.text.size());
        copy[v.text.size()] = '\0';
        dfputno(t.handle(), bench::kText, copy);
        std::memcpy(copy, v.quoted.data(), v.quoted.size());
        copy[v.quoted.size()] = '\0';
        benchmark::DoNotOptimize(dfputno(t.handle(), bench::kQuoted, copy));
    }
    state.SetItemsProcessed(state.iterations());
    if (dgeterr() != 0) state.SkipWithError("a put failed");
}
BENCHMARK(BM_Record_PutByPut);

void BM_Record_OneCall(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    const SixValues v;
    char integer[8], decimal[10];
    tabload::StoredDate stored;
    for (auto _ : state) {
        tabload::DecimalText number;
        tabload::read_number(v.integer, number);
        tabload::written_field_text(number, 7, 0, integer);
        tabload::read_number(v.decimal, number);
        tabload::written_field_text(number, kDecimalWidth, kDecimalPlaces, decimal);
        tabload::read_date(v.date, tabload::kDateLoad | tabload::kDateLibrary, stored);
        const FieldValue values[] = {{integer, 7, kInteger, PUT_TEXT},
                                     {decimal, uint32_t(kDecimalWidth), kDecimal, PUT_TEXT},
                                     {stored, 8, kDate, PUT_TEXT},
                                     {v.logical.data(), 1, bench::kLogical, 0},
                                     {v.text.data(), uint32_t(v.text.size()), bench::kText, 0},
                                     {v.quoted.data(), uint32_t(v.quoted.size()), bench::kQuoted, 0}};
        int16_t statuses[6];
        benchmark::DoNotOptimize(dfputvals(t.handle(), 6, values, statuses));
    }
    state.SetItemsProcessed(state.iterations());
    if (dgeterr() != 0) state.SkipWithError("a put failed");
}
BENCHMARK(BM_Record_OneCall);

void BM_Record_LaidOut(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    RecordInfo info{};
    if (drinfo(t.handle(), &info) != 0) return state.SkipWithError("no record buffer");
    char *const record = reinterpret_cast<char *>(info.recbuf);
    const SixValues v;
    const auto text = [](std::string_view value, size_t width, char *place) {
        const size_t kept = value.size() < width ? value.size() : width;
        tabload::copy_short(place, value.data(), kept);
        tabload::fill_short(place + kept, ' ', width - kept);
    };
    for (auto _ : state) {
        tabload::lay_out_plain(v.integer, 7, 0, record + 1);
        tabload::lay_out_plain(v.decimal, kDecimalWidth, kDecimalPlaces, record + 8);
        tabload::StoredDate stored;
        tabload::read_date(v.date, tabload::kDateLoad | tabload::kDateLibrary, stored);
        std::memcpy(record + 17, stored, 8);
        const FieldValue logical{v.logical.data(), 1, bench::kLogical, 0};
        dfputvals(t.handle(), 1, &logical, nullptr);
        text(v.text, 12, record + 26);
        text(v.quoted, 14, record + 38);
        benchmark::DoNotOptimize(record[51]);
    }
    state.SetItemsProcessed(state.iterations());
    if (dgeterr() != 0) state.SkipWithError("a put failed");
}
BENCHMARK(BM_Record_LaidOut);

}  // namespace
