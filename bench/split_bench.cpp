// The converter's own work on one line: splitting it into fields, the tests
// that classify a value for the scan, the copy of a value for the library,
// the decimal conversion, and the scan's pass over a block of lines held
// in memory.  Lines are in the shape of the benchmark input (tabgen).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "line_reader.h"
#include "record_reader.h"
#include "scan.h"
#include "splitter.h"
#include "tabdb.h"

namespace {

constexpr std::string_view kLine = "235172,57542.83,6/11/19,Y,Cy Kerr,\"Kerr, Dee\"";
constexpr std::string_view kQuotedLine =
    "781448,66968,8/20/55,T,Yew Lane 15,\"Tate, Gus \"\"Al\"\"\"";
constexpr std::string_view kWideLine =
    "235172,57542.83,6/11/19,Y,Cy Kerr,\"Kerr, Dee\",900916,-2982.39,11/28/98,Y,Ned Rowe,"
    "\"Rowe\",422998,3276,3/26/35,Y,Fir Lane 54,\"Hale, Cy\",781448,66968,8/20/55,T,Yew Lane "
    "15,\"Tate, Gus\",90826,56661.88,1/10/34,N,985 Ash Way,\"Cole\",235172,57542.83,6/11/19,Y,"
    "Cy Kerr,\"Kerr, Dee\",900916,-2982.39,11/28/98,Y";

void BM_CountFields(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(tabload::count_fields(kLine, ','));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLine.size()));
}
BENCHMARK(BM_CountFields);

void split(benchmark::State &state, std::string_view line) {
    for (auto _ : state) {
        tabload::Splitter splitter(line, ',');
        tabload::Field field;
        size_t n = 0;
        while (splitter.next(field)) n += field.length();
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
}

void BM_SplitLine(benchmark::State &state) { split(state, kLine); }
BENCHMARK(BM_SplitLine);

void BM_SplitLine_DoubledQuotes(benchmark::State &state) { split(state, kQuotedLine); }
BENCHMARK(BM_SplitLine_DoubledQuotes);

void BM_SplitLine_40Fields(benchmark::State &state) { split(state, kWideLine); }
BENCHMARK(BM_SplitLine_40Fields);

// The value tests the scan's type rules make, on every field of a line.
void BM_ClassifyLine(benchmark::State &state) {
    for (auto _ : state) {
        tabload::Splitter splitter(kLine, ',');
        tabload::Field field;
        int kinds = 0;
        while (splitter.next(field)) {
            kinds += tabload::check_date_text(field.text);
            kinds += tabload::check_number_text(field.text);
        }
        benchmark::DoNotOptimize(kinds);
    }
}
BENCHMARK(BM_ClassifyLine);

void BM_CheckDateText(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(tabload::check_date_text("11/28/98"));
}
BENCHMARK(BM_CheckDateText);

void BM_CheckNumberText(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(tabload::check_number_text("-2982.39"));
}
BENCHMARK(BM_CheckNumberText);

void BM_DecimalValue(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(tabload::decimal_value("-2982.39"));
}
BENCHMARK(BM_DecimalValue);

void BM_DecimalValue_Integer(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(tabload::decimal_value("235172"));
}
BENCHMARK(BM_DecimalValue_Integer);

// What the loader does with a line before the puts: split it and copy each
// value into a NUL-terminated text.
void BM_SplitAndCopyLine(benchmark::State &state) {
    char out[256];
    for (auto _ : state) {
        tabload::Splitter splitter(kQuotedLine, ',');
        tabload::Field field;
        while (splitter.next(field)) {
            benchmark::DoNotOptimize(tabload::copy_field_text(field, out));
        }
    }
}
BENCHMARK(BM_SplitAndCopyLine);

// ---- whole passes over lines in memory ---------------------------------------

std::string input_block(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text.append(i % 2 ? kLine : kQuotedLine);
        text.push_back('\n');
    }
    return text;
}

constexpr int kBlockLines = 10000;

void BM_LineReader(benchmark::State &state) {
    std::string text = input_block(kBlockLines);
    FILE *file = fmemopen(text.data(), text.size(), "r");
    if (!file) return state.SkipWithError("fmemopen failed");
    {
        tabload::LineReader reader(file);
        for (auto _ : state) {
            if (!reader.rewind()) return state.SkipWithError("rewind failed");
            std::string_view line;
            size_t n = 0;
            while (reader.next(line) == tabload::LineReader::Status::Line) n += line.size();
            benchmark::DoNotOptimize(n);
        }
    }
    std::fclose(file);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlockLines);
}
BENCHMARK(BM_LineReader)->Unit(benchmark::kMicrosecond);

// The scan's one pass, silent (a memory stream is no file to read in
// chunks); items are lines.
void BM_ScanInput(benchmark::State &state) {
    std::string text = input_block(kBlockLines);
    FILE *file = fmemopen(text.data(), text.size(), "r");
    if (!file) return state.SkipWithError("fmemopen failed");
    {
        tabload::RecordReader reader(file, ',', false);
        for (auto _ : state) {
            tabload::FieldList fields;
            if (tabload::scan_input(reader, true, fields) != tabload::ScanStatus::Done)
                return state.SkipWithError("scan failed");
            benchmark::DoNotOptimize(fields.data());
        }
    }
    std::fclose(file);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlockLines);
}
BENCHMARK(BM_ScanInput)->Unit(benchmark::kMicrosecond);

}  // namespace
