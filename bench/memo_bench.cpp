// Memo text through the memo file, in memory: what one dmput and append
// cost by the text's length and format, and what reading a memo back costs,
// whole and in pieces of 4 KiB.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_table.h"

namespace {

std::vector<FieldSpec> memo_fields() { return {bench::field("NAME", 'C', 10), bench::field("NOTES", 'M', 10)}; }

// range(0): the text's length; dialect 1 dBASE III, 2 dBASE IV, 4 FoxPro.
void put_loop(benchmark::State &state, uint16_t dialect) {
    bench::Table t(memo_fields(), uint16_t(dialect | OPEN_MEMO), uint16_t(dialect | CREATE_MEMO));
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    const std::string text(size_t(state.range(0)), 'x');
    dfputsno(t.handle(), 0, "name");
    int32_t recno = 0;
    for (auto _ : state) {
        if (dmput(t.handle(), 1, text.data(), uint32_t(text.size())) != 0 ||
            drput(t.handle(), &recno, DRPUT_APPEND) != 0)
            return state.SkipWithError("dmput or drput failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_dmput_Dbase3(benchmark::State &state) { put_loop(state, 1); }
void BM_dmput_Dbase4(benchmark::State &state) { put_loop(state, 2); }
void BM_dmput_FoxPro(benchmark::State &state) { put_loop(state, 4); }
BENCHMARK(BM_dmput_Dbase3)->Arg(100)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_dmput_Dbase4)->Arg(100)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_dmput_FoxPro)->Arg(100)->Arg(4096)->Arg(1 << 20);

// range(0): the text's length; range(1): the piece a dmget asks for (0:
// the whole text at once).  dBASE III, whose length is found by its end:
// once, by the first get, and kept for the pieces that follow.
void BM_dmget_Dbase3(benchmark::State &state) {
    bench::Table t(memo_fields(), OPEN_MEMO, uint16_t(1 | CREATE_MEMO));
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    const std::string text(size_t(state.range(0)), 'y');
    int32_t recno = 0;
    if (dmput(t.handle(), 1, text.data(), uint32_t(text.size())) != 0 ||
        drput(t.handle(), &recno, DRPUT_APPEND) != 0 || drget(t.handle(), recno) != 0)
        return state.SkipWithError("setup failed");
    std::string back(text.size(), '\0');
    const uint32_t piece = state.range(1) > 0 ? uint32_t(state.range(1)) : uint32_t(text.size());
    for (auto _ : state) {
        for (uint32_t offset = 0, got = 0; offset < text.size(); offset += got)
            if (dmget(t.handle(), 1, offset, back.data() + offset, piece, &got) != 0 || got == 0)
                return state.SkipWithError("dmget failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_dmget_Dbase3)->Args({1 << 20, 0})->Args({1 << 20, 4096});

}  // namespace
