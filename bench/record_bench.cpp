// Appends through the record cache of a buffered table in memory: what one
// drput costs, write-backs (and their commits, nearly free on tmpfs)
// included; then one whole line of the converter's load, six puts by name
// and the append.  The direct mode is shown for comparison.
#include <benchmark/benchmark.h>

#include "bench_table.h"

namespace {

void append_loop(benchmark::State &state, uint16_t mode) {
    bench::Table t(bench::six_fields(), mode);
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    double integer = 235172, decimal = 57542.83;
    char logical = 'Y';
    dfputno(t.handle(), 0, &integer);
    dfputno(t.handle(), 1, &decimal);
    dfputno(t.handle(), 2, "6/11/19");
    dfputno(t.handle(), 3, &logical);
    dfputno(t.handle(), 4, "Cy Kerr");
    dfputno(t.handle(), 5, "Kerr, Dee");
    int32_t recno = 0;
    for (auto _ : state) {
        if (drput(t.handle(), &recno, DRPUT_APPEND) != 0) {
            return state.SkipWithError("drput failed");
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_drput_Buffered(benchmark::State &state) { append_loop(state, 0); }
BENCHMARK(BM_drput_Buffered);

void BM_drput_Direct(benchmark::State &state) { append_loop(state, OPEN_DIRECT); }
BENCHMARK(BM_drput_Direct);

#ifdef OPEN_NOCOMMIT
// Write-backs that do not commit; the commit comes at the close.
void BM_drput_BufferedNoCommit(benchmark::State &state) { append_loop(state, OPEN_NOCOMMIT); }
BENCHMARK(BM_drput_BufferedNoCommit);
#endif

// One line of the load as the converter does it: six typed puts by name,
// then the append.
void BM_LoadOneLineByName(benchmark::State &state) {
    bench::Table t(bench::six_fields());
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    double integer = 235172, decimal = 57542.83;
    char logical = 'Y';
    int32_t recno = 0;
    for (auto _ : state) {
        dfput(t.handle(), "FLD_0", &integer);
        dfput(t.handle(), "FLD_1", &decimal);
        dfput(t.handle(), "FLD_2", "6/11/19");
        dfput(t.handle(), "FLD_3", &logical);
        dfput(t.handle(), "FLD_4", "Cy Kerr");
        dfput(t.handle(), "FLD_5", "Kerr, Dee");
        if (drput(t.handle(), &recno, DRPUT_APPEND) != 0) {
            return state.SkipWithError("drput failed");
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadOneLineByName);

}  // namespace
