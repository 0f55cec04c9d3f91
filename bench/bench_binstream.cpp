// Speed of the binary streams: a million items written and read back.
#include <benchmark/benchmark.h>

#include "base/ubinstream.h"
#include "containers/ugvector.h"

namespace {

constexpr int kItems = 1000000;

void BM_WriteInts(benchmark::State& state) {
    for (auto _ : state) {
        // A new stream for each iteration, so the growth of its buffer is part of the measured
        // time.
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
    // The bytes are made once, outside the timing; each iteration reads them from the start
    // through its own stream.
    const VunString bytes = o.data();
    for (auto _ : state) {
        IBinStream in(bytes);
        // The values 0 to 999999 add up to 499999500000, which does not fit a 32-bit int. The loop
        // below has no counter: it ends at the first read that fails, after the last item.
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
        // The mask cycles the lengths through 0 to 255, so small and larger values are mixed
        // evenly instead of growing with `i`.
        for (int i = 0; i < kItems; ++i) o.writePackedLength(i & 0xFF);
        benchmark::DoNotOptimize(o.nofWrittenBytes());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_WritePackedLengths)->Unit(benchmark::kMillisecond);

// ---- Vectors ----------------------------------------------------------------

GVector<double> millionDoubles() {
    GVector<double> v(kItems);
    // The writable pointer is taken once, before the loop, so the filling does not ask the vector
    // for it at each item. The vector already has its full size and must not be resized while the
    // pointer is in use.
    double* items = v.refData();
    for (int i = 0; i < kItems; ++i) items[i] = i * 0.5;
    return v;
}

void BM_WriteDoubleVector(benchmark::State& state) {
    // Filled before the loop, so only the writing and the stream's growth are timed.
    const GVector<double> v = millionDoubles();
    for (auto _ : state) {
        OBinStream o;
        writeBinaryGVector(&o, v);
        benchmark::DoNotOptimize(o.nofWrittenBytes());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_WriteDoubleVector)->Unit(benchmark::kMillisecond);

// The header sizes the vector once; the items go straight into its cells.
void BM_ReadDoubleVector(benchmark::State& state) {
    OBinStream o;
    writeBinaryGVector(&o, millionDoubles());
    const VunString bytes = o.data();
    for (auto _ : state) {
        IBinStream in(bytes);
        GVector<double> v;
        readBinaryGVectorHeader(&in, v);
        // Must follow the header read, which sets the size: a pointer taken earlier would not lead
        // to the cells that are filled below.
        double* items = v.refData();
        for (int k = 0; k < v.size(); ++k) in.read8(items[k]);
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ReadDoubleVector)->Unit(benchmark::kMillisecond);

// A million single appends from the null vector: geometric growth.
void BM_AppendInts(benchmark::State& state) {
    for (auto _ : state) {
        // Starting again from an empty vector makes each iteration pay for all the growth steps.
        GVector<int> v;
        for (int i = 0; i < kItems; ++i) v.append(i);
        benchmark::DoNotOptimize(v.getData());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_AppendInts)->Unit(benchmark::kMillisecond);

// Passing a vector by value and appending to the copy: one unsharing copy
// with room to grow.
void BM_AppendToSharedCopy(benchmark::State& state) {
    const GVector<double> v = millionDoubles();
    for (auto _ : state) {
        // `v` itself never changes, so each iteration has the full copy to make again: a million
        // doubles, 8 MB.
        GVector<double> copy = v;
        copy.append(1.0);
        benchmark::DoNotOptimize(copy.getData());
    }
    // The rate counts the copied elements, not the single append.
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_AppendToSharedCopy)->Unit(benchmark::kMillisecond);

}  // namespace
