// Field puts by number (typed and text) for every field type the converter
// fills, and name lookup in a table of 128 fields.  The typed puts by name
// are in dfput_bench.cpp.
#include <benchmark/benchmark.h>

#include "bench_table.h"

namespace {

using bench::kDate;
using bench::kDecimal;
using bench::kInteger;
using bench::kLogical;
using bench::kQuoted;
using bench::kText;

void BM_dfputno_Numeric(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    double v = 57542.83;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfputno(t.handle(), kDecimal, &v));
    }
}
BENCHMARK(BM_dfputno_Numeric);

void BM_dfputno_Integer(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    double v = -90826;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfputno(t.handle(), kInteger, &v));
    }
}
BENCHMARK(BM_dfputno_Integer);

void BM_dfputno_Date(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfputno(t.handle(), kDate, "11/28/98"));
    }
}
BENCHMARK(BM_dfputno_Date);

void BM_dfputno_Logical(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    char v = 'Y';
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfputno(t.handle(), kLogical, &v));
    }
}
BENCHMARK(BM_dfputno_Logical);

void BM_dfputno_Character(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfputno(t.handle(), kText, "Fir Lane 54"));
    }
}
BENCHMARK(BM_dfputno_Character);

// A text put stores the text as a character field does, whatever the type:
// the blank put that fills the fields a short line does not reach.
void BM_dfputsno_EmptyIntoNumeric(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfputsno(t.handle(), kDecimal, ""));
    }
}
BENCHMARK(BM_dfputsno_EmptyIntoNumeric);

void BM_dfputsno_Character(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfputsno(t.handle(), kQuoted, "Kerr, Dee"));
    }
}
BENCHMARK(BM_dfputsno_Character);

void BM_dfputs_ByName(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfputs(t.handle(), "FLD_5", "Kerr, Dee"));
    }
}
BENCHMARK(BM_dfputs_ByName);

// The six puts of one line of the 6-column input, by number.
void BM_dfputno_OneLine(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    double integer = 235172, decimal = 57542.83;
    char logical = 'Y';
    for (auto _ : state) {
        dfputno(t.handle(), kInteger, &integer);
        dfputno(t.handle(), kDecimal, &decimal);
        dfputno(t.handle(), kDate, "6/11/19");
        dfputno(t.handle(), kLogical, &logical);
        dfputno(t.handle(), kText, "Cy Kerr");
        benchmark::DoNotOptimize(dfputno(t.handle(), kQuoted, "Kerr, Dee"));
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_dfputno_OneLine);

// ---- name lookup in a table of 128 fields ----------------------------------

constexpr int kWideFields = 128;

// Argument: the number of the field looked up (0, 63, 127).
void BM_dfnam2no_128Fields(benchmark::State &state) {
    bench::Table t(bench::char_fields(kWideFields, 4));
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    std::string name = "FLD_" + std::to_string(state.range(0));
    int16_t no = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfnam2no(t.handle(), &no, name.c_str()));
    }
    if (no != state.range(0)) state.SkipWithError("lookup found the wrong field");
}
BENCHMARK(BM_dfnam2no_128Fields)->Arg(0)->Arg(63)->Arg(127);

void BM_dfnam2no_128Fields_LowerCase(benchmark::State &state) {
    bench::Table t(bench::char_fields(kWideFields, 4));
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    int16_t no = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfnam2no(t.handle(), &no, "fld_127"));
    }
}
BENCHMARK(BM_dfnam2no_128Fields_LowerCase);

// A miss walks every field and leaves an error pending; clear it each time.
void BM_dfnam2no_128Fields_Missing(benchmark::State &state) {
    bench::Table t(bench::char_fields(kWideFields, 4));
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    int16_t no = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfnam2no(t.handle(), &no, "FLD_999"));
        dseterr(0);
    }
}
BENCHMARK(BM_dfnam2no_128Fields_Missing);

// The converter puts every field by name: the last field of a 128-field
// table costs a lookup over all the names before it.
void BM_dfput_LastOf128ByName(benchmark::State &state) {
    bench::Table t(bench::char_fields(kWideFields, 4));
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfput(t.handle(), "FLD_127", "abc"));
    }
}
BENCHMARK(BM_dfput_LastOf128ByName);

void BM_dfputno_LastOf128(benchmark::State &state) {
    bench::Table t(bench::char_fields(kWideFields, 4));
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfputno(t.handle(), kWideFields - 1, "abc"));
    }
}
BENCHMARK(BM_dfputno_LastOf128);

}  // namespace
