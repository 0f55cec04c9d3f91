// Speed of the binary streams: a million items written and read back.
#include <benchmark/benchmark.h>

#include "base/ubinstream.h"

namespace {

constexpr int kItems = 1000000;

void BM_WriteInts(benchmark::State& state) {
    for (auto _ : state) {
        OBinStream o;
        for (int i = 0; i < kItems; ++i) o.write(i);
        benchmark::DoNotOptimize(o.nofWrittenBytes());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_WriteInts)->Unit(benchmark::kMillisecond);

void BM_ReadInts(benchmark::State& state) {
    OBinStream o;
    for (int i = 0; i < kItems; ++i) o.write(i);
    const VunString bytes = o.data();
    for (auto _ : state) {
        IBinStream in(bytes);
        long sum = 0;
        int v = 0;
        while (in.read(v)) sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ReadInts)->Unit(benchmark::kMillisecond);

void BM_WritePackedLengths(benchmark::State& state) {
    for (auto _ : state) {
        OBinStream o;
        for (int i = 0; i < kItems; ++i) o.writePackedLength(i & 0xFF);
        benchmark::DoNotOptimize(o.nofWrittenBytes());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_WritePackedLengths)->Unit(benchmark::kMillisecond);

// Vector binary forms (writeBinaryGVector of a million doubles and the read
// back through readBinaryGVectorHeader) belong below, with the vectors.

}  // namespace
