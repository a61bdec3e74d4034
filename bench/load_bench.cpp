// A whole conversion of a file of the benchmark input's shape (tabgen's
// lines, blanks among them) into a new table, with the load on one
// thread and with its records read and laid out on the pipeline's worker
// while the main thread appends them.  The files go to $TMPDIR (/tmp when
// unset), where /dev/shm shows the converter's own work.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input.h"
#include "load_pipeline.h"
#include "tabload.h"

namespace {

constexpr std::string_view kLines[] = {
    "235172,57542.83,6/11/19,Y,Cy Kerr,\"Kerr, Dee\"",
    "900916,-2982.39,11/28/98,Y,Ned Rowe,\"Rowe\"",
    ",3276,3/26/35,Y,Fir Lane 54,\"Hale, Cy\"",
    "781448,66968,,T,Yew Lane 15,\"Tate, Gus \"\"Al\"\"\"",
};
constexpr int kFileLines = 400000;

struct Files {
    std::string input;
    std::string table;
};

// The input file, written once, and the table's path; removed at exit.
const Files &files() {
    static const Files made = [] {
        Files f;
        std::string name = std::string(tabload::temporary_directory()) + "/load_bench-XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) return f;
        std::FILE *out = ::fdopen(fd, "w");
        for (int i = 0; i < kFileLines && out; ++i) {
            const std::string_view line = kLines[i % std::size(kLines)];
            std::fwrite(line.data(), 1, line.size(), out);
            std::fputc('\n', out);
        }
        if (out) std::fclose(out);
        f.input = name;
        f.table = name + ".dbf";
        return f;
    }();
    static const bool removed_at_exit = std::atexit([] {
        std::remove(files().input.c_str());
        std::remove(files().table.c_str());
    }) == 0;
    static_cast<void>(removed_at_exit);
    return made;
}

void convert(benchmark::State &state, bool pipelined) {
    const Files &f = files();
    if (f.input.empty()) return state.SkipWithError("no input file");
    tabload::pipeline_settings().enabled = pipelined;
    tabload::Options options;
    options.input = f.input.c_str();
    options.output = f.table.c_str();
    options.silent = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(f.table.c_str());
        state.ResumeTiming();
        if (tabload::run_conversion(options) != 0) return state.SkipWithError("the conversion failed");
    }
    tabload::pipeline_settings().enabled = true;
    state.SetItemsProcessed(int64_t(state.iterations()) * kFileLines);
}

void BM_Convert_OneThread(benchmark::State &state) { convert(state, false); }
BENCHMARK(BM_Convert_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Convert_Pipelined(benchmark::State &state) { convert(state, true); }
BENCHMARK(BM_Convert_Pipelined)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
