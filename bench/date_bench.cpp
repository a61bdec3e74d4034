// Date text both ways: the text of the converter's input format (1,
// month/day/two-digit year) read into year, month and day, and the eight
// digits of a stored date written back; with the library started, as in use.
#include <benchmark/benchmark.h>
#include <tabdb.h>

#include <array>

namespace {

class Library {
public:
    Library() : ok_(dinit(20, 0) == 0) {}
    ~Library() {
        if (ok_) dexit();
    }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

constexpr std::array<const char *, 4> kInputDates{"6/11/19", "11/28/98", "3/26/35", "12/1/07"};

void BM_cds2i_InputFormat(benchmark::State &state) {
    Library lib;
    if (!lib.ok()) return state.SkipWithError("dinit failed");
    int16_t y = 0, m = 0, d = 0;
    size_t i = 0;
    for (auto _ : state) {
        int16_t rc = cds2i(&y, &m, &d, kInputDates[i++ & 3], 1);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(BM_cds2i_InputFormat);

void BM_cds2i_BlankDate(benchmark::State &state) {
    Library lib;
    if (!lib.ok()) return state.SkipWithError("dinit failed");
    int16_t y = 0, m = 0, d = 0;
    for (auto _ : state) {
        int16_t rc = cds2i(&y, &m, &d, "  /  /  ", 1);
        benchmark::DoNotOptimize(rc);
    }
}
BENCHMARK(BM_cds2i_BlankDate);

// Format 4 is the stored form, "%04d%02d%02d".
void BM_cdi2s_StoredForm(benchmark::State &state) {
    Library lib;
    if (!lib.ok()) return state.SkipWithError("dinit failed");
    char text[16];
    int16_t day = 1;
    for (auto _ : state) {
        int16_t rc = cdi2s(text, 4, 1993, 12, static_cast<int16_t>(day++ % 28 + 1));
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_cdi2s_StoredForm);

void BM_cdi2s_InputFormat(benchmark::State &state) {
    Library lib;
    if (!lib.ok()) return state.SkipWithError("dinit failed");
    char text[16];
    int16_t day = 1;
    for (auto _ : state) {
        int16_t rc = cdi2s(text, 1, 1993, 12, static_cast<int16_t>(day++ % 28 + 1));
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_cdi2s_InputFormat);

// The round trip a date field costs the loader: read the input text, write
// the stored digits.
void BM_DateRoundTrip(benchmark::State &state) {
    Library lib;
    if (!lib.ok()) return state.SkipWithError("dinit failed");
    char text[16];
    int16_t y = 0, m = 0, d = 0;
    size_t i = 0;
    for (auto _ : state) {
        cds2i(&y, &m, &d, kInputDates[i++ & 3], 1);
        int16_t rc = cdi2s(text, 4, y, m, d);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_DateRoundTrip);

}  // namespace
