// Speed of the statistics and elementary built-ins over 10^6 reals, called
// through their handlers as the interpreter calls them.
#include <benchmark/benchmark.h>

#include <vector>

#include "arrays/rarrayvalues.h"
#include "builtins/elementarybuiltins.h"
#include "values/logvalues.h"

namespace {

constexpr int kReals = 1000000;

// Sqrt of a temporary real array (held once, as on the value stack): the
// stored doubles replaced in place, no copy and no value per element.
void BM_SqrtInPlace(benchmark::State& state) {
    InitLogicalValues();
    std::vector<double> values(kReals);
    for (int k = 0; k < kReals; ++k) values[k] = 1.0 + k;
    ValueRef array(new RarrayValue(values.data(), kReals));
    Value* arguments[1] = {array.get()};
    for (auto _ : state) {
        Value* result = fSqrt_R(1, arguments, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kReals));
}
BENCHMARK(BM_SqrtInPlace)->Unit(benchmark::kMillisecond);

}  // namespace
