// Speed of the printf engine and the standard number texts.
#include <benchmark/benchmark.h>

#include "base/vunts.h"

namespace {

// Times number-to-text conversion, first through ftoa and itoa with and without a format, then
// through printf with mixed arguments and repeated appends to one string. Each result goes to
// DoNotOptimize so that the conversion is not removed.
void BM_FtoaDefault(benchmark::State& state) {
    double x = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ftoa(x));
        x = x * 1.37 + 0.001;
        // Wrapping back keeps x finite while its magnitude and digits vary from call to call.
        if (x > 1e12) x = 1e-9;
    }
}
BENCHMARK(BM_FtoaDefault);

void BM_FtoaFormat(benchmark::State& state) {
    double x = 3.14159;
    for (auto _ : state) benchmark::DoNotOptimize(ftoa(x, "%.2f"));
}
BENCHMARK(BM_FtoaFormat);

void BM_ItoaFormat(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(itoa(++i, "%06d"));
}
BENCHMARK(BM_ItoaFormat);

void BM_PrintfMixed(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(VunString::printf("row %d: %-10s %8.3f%%", 42, "name", 12.5));
}
BENCHMARK(BM_PrintfMixed);

// Many appends to one growing string: amortised growth, no intermediate buffer.
void BM_AppendfNumbers(benchmark::State& state) {
    for (auto _ : state) {
        // A new string per iteration makes its growth from empty part of the measured cost.
        VunString s("");
        for (int i = 0; i < 1000; ++i) s.appendf(30, "%d,", i);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AppendfNumbers);

}  // namespace
