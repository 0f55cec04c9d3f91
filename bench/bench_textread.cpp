// Speed of formatted text: the printf engine over a large real array.
#include <benchmark/benchmark.h>

#include <vector>

#include "arrays/rarrayvalues.h"
#include "base/vunstring.h"
#include "io/vunprint.h"
#include "values/stringvalues.h"
#include "values/values.h"

namespace {

constexpr int kReals = 1000000;

// "%8.3f|" repeated over every element of one array of reals from a fixed
// linear congruential sequence, as printf does with an array argument.
void BM_Printf(benchmark::State& state) {
    std::vector<double> numbers(kReals);
    unsigned seed = 12345;
    for (double& x : numbers) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<double>(seed % 2000000u) / 1000.0 - 1000.0;
    }
    ValueRef format(new StringValue("%8.3f|"));
    ValueRef reals(new RarrayValue(numbers.data(), kReals));
    Value* arguments[] = {format.get(), reals.get()};
    for (auto _ : state) {
        VunString text;
        if (!precPrintf(2, arguments, nullptr, text, 0)) state.SkipWithError("printf failed");
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * kReals);
}
BENCHMARK(BM_Printf)->Unit(benchmark::kMillisecond);

}  // namespace
