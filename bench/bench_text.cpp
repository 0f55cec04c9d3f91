// The maximum-weight assignment of a 200 x 200 weight matrix of random
// reals by the Hungarian method: O(n^2 m), so doubling n should take about
// eight times as long.
#include <benchmark/benchmark.h>

#include <random>

#include "builtins/matchbuiltins.h"

namespace {

void BM_Hungarian(benchmark::State& state) {
    const int n = int(state.range(0));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> weight(0.0, 1000.0);
    UMatrix<double> w(n, n);
    for (int i = 0; i < n; ++i) {
        double* row = w.refRowData(i);
        for (int j = 0; j < n; ++j) row[j] = weight(random);
    }
    for (auto _ : state) {
        Mapping map = matchHungarian(w);
        benchmark::DoNotOptimize(map);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_Hungarian)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
