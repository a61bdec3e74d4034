// The scan of a file of the benchmark input's shape (tabgen's lines), in
// one pass and in chunks read by the threads the machine has: what a new
// table's scan costs before its table is created.  The file goes to
// $TMPDIR (/tmp when unset), where /dev/shm shows the scan's own work.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input.h"
#include "record_reader.h"
#include "scan.h"

namespace {

constexpr std::string_view kLines[] = {
    "235172,57542.83,6/11/19,Y,Cy Kerr,\"Kerr, Dee\"",
    "900916,-2982.39,11/28/98,Y,Ned Rowe,\"Rowe\"",
    "422998,3276,3/26/35,Y,Fir Lane 54,\"Hale, Cy\"",
    "781448,66968,8/20/55,T,Yew Lane 15,\"Tate, Gus \"\"Al\"\"\"",
};
constexpr int kFileLines = 400000;

// The input file, written once and removed at exit.
const std::string &input_file() {
    static const std::string path = [] {
        std::string name = std::string(tabload::temporary_directory()) + "/scan_bench-XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) return std::string();
        std::FILE *f = ::fdopen(fd, "w");
        for (int i = 0; i < kFileLines && f; ++i) {
            const std::string_view line = kLines[i % std::size(kLines)];
            std::fwrite(line.data(), 1, line.size(), f);
            std::fputc('\n', f);
        }
        if (f) std::fclose(f);
        return name;
    }();
    static const bool removed_at_exit = std::atexit([] { std::remove(input_file().c_str()); }) == 0;
    static_cast<void>(removed_at_exit);
    return path;
}

void scan(benchmark::State &state, bool chunked) {
    const std::string &path = input_file();
    std::FILE *file = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
    if (!file) return state.SkipWithError("no input file");
    {
        tabload::RecordReader reader(file, ',', false);
        tabload::ScanChoices choices;
        choices.chunking.enabled = chunked;
        for (auto _ : state) {
            tabload::FieldList fields;
            tabload::AppArray<int64_t> lines;
            if (tabload::scan_input(reader, true, choices, fields, lines) != tabload::ScanStatus::Done)
                return state.SkipWithError("scan failed");
            benchmark::DoNotOptimize(fields.data());
        }
    }
    std::fclose(file);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFileLines);
}

void BM_ScanFile_OnePass(benchmark::State &state) { scan(state, false); }
BENCHMARK(BM_ScanFile_OnePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanFile_Chunks(benchmark::State &state) { scan(state, true); }
BENCHMARK(BM_ScanFile_Chunks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
