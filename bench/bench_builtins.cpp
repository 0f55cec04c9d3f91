// Speed of built-in work that scripts lean on: a big-integer power and its
// decimal text, as `infint(2) ** 10000` and its display make them.
#include <benchmark/benchmark.h>

#include "arrays/infintvalue.h"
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

}  // namespace
