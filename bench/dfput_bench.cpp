// Typed puts by name, the way the converter fills a record: one dfput per
// field, each looking its field up by name, in a table of 128 fields named
// FLD_0 ... FLD_127.  Puts by number and the lookup alone are in
// field_bench.cpp.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_table.h"

namespace {

constexpr int kFields = 128;

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int i = 0; i < kFields; ++i) out.push_back("FLD_" + std::to_string(i));
    return out;
}

// Argument: the number of the field put (0 the first, 63 an average one,
// 127 the last).
void BM_dfput_128Fields(benchmark::State &state) {
    bench::Table t(bench::char_fields(kFields, 10));
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    const std::string name = "FLD_" + std::to_string(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(dfput(t.handle(), name.c_str(), "Fir Lane"));
    }
    if (dgeterr() != 0) state.SkipWithError("the put failed");
}
BENCHMARK(BM_dfput_128Fields)->Arg(0)->Arg(63)->Arg(127);

// A whole record: every field in table order, so the lookups average over
// all positions.  Items are puts: the per-item time is the average put.
void BM_dfput_128Fields_WholeRecord(benchmark::State &state) {
    bench::Table t(bench::char_fields(kFields, 10));
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    const std::vector<std::string> fields = names();
    for (auto _ : state) {
        for (const std::string &name : fields)
            benchmark::DoNotOptimize(dfput(t.handle(), name.c_str(), "Fir Lane"));
    }
    state.SetItemsProcessed(state.iterations() * kFields);
    if (dgeterr() != 0) state.SkipWithError("a put failed");
}
BENCHMARK(BM_dfput_128Fields_WholeRecord);

// The same with numbers: 128 fields N 10.2 given doubles.
void BM_dfput_128NumericFields_WholeRecord(benchmark::State &state) {
    std::vector<FieldSpec> field_list;
    const std::vector<std::string> fields = names();
    for (const std::string &name : fields) field_list.push_back(bench::field(name.c_str(), 'N', 10, 2));
    bench::Table t(field_list);
    if (!t.ok()) return state.SkipWithError(t.error().c_str());
    const double value = 57542.83;
    for (auto _ : state) {
        for (const std::string &name : fields)
            benchmark::DoNotOptimize(dfput(t.handle(), name.c_str(), &value));
    }
    state.SetItemsProcessed(state.iterations() * kFields);
    if (dgeterr() != 0) state.SkipWithError("a put failed");
}
BENCHMARK(BM_dfput_128NumericFields_WholeRecord);

}  // namespace
