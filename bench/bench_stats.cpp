// Speed of the statistics and elementary built-ins over 10^6 reals through
// their handlers: the mean (one pass over the stored values), the
// percentile (one selection on one copy) and Sqrt (in place).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "arrays/rarrayvalues.h"
#include "bench/shellhooks.h"
#include "builtins/elementarybuiltins.h"
#include "builtins/statbuiltins.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/functionvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"

namespace {

constexpr int kCount = 1000000;

// 10^6 reals from a fixed generator, as a new real array.
Value* randomReals() {
    std::vector<double> values(kCount);
    std::mt19937_64 gen(20261218);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    for (double& v : values) v = real(gen);
    return new RarrayValue(values.data(), kCount);
}

// Runs `handler` on the array and `extra` (when given) once an iteration.
void runHandler(benchmark::State& state, BuiltinHandler handler, Value* extra) {
    InitLogicalValues();
    installShellBenchHooks();
    VUNShell shell;
    Interpreter* I = shell.interpreter;
    I->makeCurrent();
    ValueRef array(randomReals());
    ValueRef held(extra);
    Value* arguments[2] = {array.get(), extra};
    const int n = extra != nullptr ? 2 : 1;
    for (auto _ : state) {
        ValueRef result(handler(n, arguments, I));
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}

// Mean(x): the stored values, each scaled by 1/n before it is added.
void BM_MeanReals(benchmark::State& state) { runHandler(state, fMean_R, nullptr); }
BENCHMARK(BM_MeanReals)->Unit(benchmark::kMillisecond);

// Percentile(x, 50) of an unsorted array: one copy, one selection.
void BM_PercentileReals(benchmark::State& state) {
    runHandler(state, fPercentile, new RealValue(50.0));
}
BENCHMARK(BM_PercentileReals)->Unit(benchmark::kMillisecond);

// Sqrt of a temporary real array (held once, as on the value stack): the
// stored doubles replaced in place, no copy and no value per element.
void BM_SqrtInPlace(benchmark::State& state) {
    InitLogicalValues();
    std::vector<double> values(kCount);
    for (int k = 0; k < kCount; ++k) values[k] = 1.0 + k;
    ValueRef array(new RarrayValue(values.data(), kCount));
    Value* arguments[1] = {array.get()};
    for (auto _ : state) {
        Value* result = fSqrt_R(1, arguments, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kCount));
}
BENCHMARK(BM_SqrtInPlace)->Unit(benchmark::kMillisecond);

}  // namespace
