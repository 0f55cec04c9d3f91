// Text streams: a million integers and doubles written into a string stream
// and read back.
#include <benchmark/benchmark.h>

#include "base/ustream.h"

namespace {

constexpr int kCount = 1000000;

VunString writeInts() {
    UOStrStream out;
    for (int i = 0; i < kCount; ++i) {
        out.write(i * 7 - kCount);
        out.write(' ');
    }
    return out.str_;
}

VunString writeDoubles() {
    UOStrStream out;
    for (int i = 0; i < kCount; ++i) {
        out.write(i * 0.37 - 1000.0);
        out.write(' ');
    }
    return out.str_;
}

void BM_WriteInts(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(writeInts());
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_WriteInts)->Unit(benchmark::kMillisecond);

void BM_ReadInts(benchmark::State& state) {
    const VunString text = writeInts();
    for (auto _ : state) {
        UIStrStream in(text);
        long sum = 0;
        int v = 0;
        while (in.read(v)) sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReadInts)->Unit(benchmark::kMillisecond);

void BM_WriteDoubles(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(writeDoubles());
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_WriteDoubles)->Unit(benchmark::kMillisecond);

void BM_ReadDoubles(benchmark::State& state) {
    const VunString text = writeDoubles();
    for (auto _ : state) {
        UIStrStream in(text);
        double sum = 0;
        double v = 0;
        while (in.read(v)) sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReadDoubles)->Unit(benchmark::kMillisecond);

}  // namespace
