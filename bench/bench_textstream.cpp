// Text streams: a million integers and doubles written into a string stream
// and read back.
#include <benchmark/benchmark.h>

#include "base/ustream.h"

namespace {

// Two formulas supply the numbers, and the benchmarks differ just in which formula they hand to
// runWrite or runRead. Writing times the stream from empty to the finished text, while reading
// builds that text once and then times parsing alone. Both report numbers handled per second.
constexpr int kCount = 1000000;

// Runs from -1000000 to 5999993, so the text has both signs and varying lengths.
int intAt(int i) { return i * 7 - kCount; }

double doubleAt(int i) { return i * 0.37 - 1000.0; }

// The text of kCount numbers, each followed by a blank.
template <class T>
VunString writeAll(T (*valueAt)(int)) {
    UOStrStream out;
    for (int i = 0; i < kCount; ++i) {
        out.write(valueAt(i));
        out.write(' ');
    }
    return out.str_;
}

template <class T>
void runWrite(benchmark::State& state, T (*valueAt)(int)) {
    for (auto _ : state) benchmark::DoNotOptimize(writeAll(valueAt));
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <class T>
void runRead(benchmark::State& state, T (*valueAt)(int)) {
    // Built before the timed loop, so the cost of writing stays out of the result.
    const VunString text = writeAll(valueAt);
    for (auto _ : state) {
        // A read uses the stream up, so each pass needs a new one.
        UIStrStream in(text);
        T sum = 0;
        T v = 0;
        while (in.read(v)) sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_WriteInts(benchmark::State& state) { runWrite(state, intAt); }
void BM_ReadInts(benchmark::State& state) { runRead(state, intAt); }
void BM_WriteDoubles(benchmark::State& state) { runWrite(state, doubleAt); }
void BM_ReadDoubles(benchmark::State& state) { runRead(state, doubleAt); }
BENCHMARK(BM_WriteInts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadInts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDoubles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDoubles)->Unit(benchmark::kMillisecond);

}  // namespace
