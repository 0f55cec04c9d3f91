// Speed of the hottest value operations: making, adding and releasing pooled
// integers, and comparing reals (shared logical answers, no allocation). The
// counter "heapAllocs" counts calls of the global allocator per iteration;
// both benchmarks should show 0.
#include "bench/heapcount.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"

namespace {

// Two integers from the pool, their sum, and the release of all three.
void BM_IntAddRelease(benchmark::State& state) {
    InitLogicalValues();
    const long before = heapAllocs;
    int i = 0;
    for (auto _ : state) {
        ValueRef a(new IntValue(i++));
        ValueRef b(new IntValue(7));
        ValueRef sum(a->add(b.get()));
        benchmark::DoNotOptimize(sum.get());
    }
    state.counters["heapAllocs"] = benchmark::Counter(static_cast<double>(heapAllocs - before),
                                                      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IntAddRelease);

// Equality within the tolerance and exact ordering of two reals.
void BM_RealCompare(benchmark::State& state) {
    InitLogicalValues();
    ValueRef a(new RealValue(1.0));
    ValueRef b(new RealValue(1.0000001));
    const long before = heapAllocs;
    for (auto _ : state) {
        Value* equal = a->eq(b.get());
        Value* less = a->ls(b.get());
        benchmark::DoNotOptimize(equal);
        benchmark::DoNotOptimize(less);
    }
    state.counters["heapAllocs"] = benchmark::Counter(static_cast<double>(heapAllocs - before),
                                                      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RealCompare);

}  // namespace
