// Speed of built-in work that scripts lean on: a big-integer power and its
// decimal text, as `infint(2) ** 10000` and its display make them, and the
// built-in "Sort" of a million reals.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "arrays/infintvalue.h"
#include "arrays/rarrayvalues.h"
#include "bench/shellhooks.h"
#include "builtins/containerbuiltins.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/intvalues.h"
#include "values/logvalues.h"

namespace {

// 2 ** 10000 by squaring and multiplying on the contiguous digit buffer,
// then its 3011 decimal digits, four a step.
void BM_InfIntPow(benchmark::State& state) {
    InitLogicalValues();
    ValueRef two(new InfIntValue(2));
    ValueRef exponent(new IntValue(10000));
    for (auto _ : state) {
        ValueRef power(two->power(exponent.get()));
        VunString text = power->asString(nullptr, nullptr);
        benchmark::DoNotOptimize(text.cs());
    }
}
BENCHMARK(BM_InfIntPow);

// Sort(x) of 10^6 random reals through the handler: the copy of the
// argument and the sort command's in-place sort of it.
void BM_SortBuiltin(benchmark::State& state) {
    InitLogicalValues();
    installShellBenchHooks();
    VUNShell shell;
    Interpreter* I = shell.interpreter;
    I->makeCurrent();
    constexpr int kCount = 1000000;
    std::vector<double> values(kCount);
    std::mt19937_64 gen(20261217);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    for (double& v : values) v = real(gen);
    ValueRef array(new RarrayValue(values.data(), kCount));
    Value* arguments[1] = {array.get()};
    for (auto _ : state) {
        ValueRef sorted(fSort(1, arguments, I));
        benchmark::DoNotOptimize(sorted.get());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_SortBuiltin)->Unit(benchmark::kMillisecond);

}  // namespace
