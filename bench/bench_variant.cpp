// Speed of variant values: the JSON-like text of a Collection of 10^6 mixed
// Int, Real and String variants.
#include <benchmark/benchmark.h>

#include "variant/vunvariant.h"

namespace {

constexpr int kSize = 1000000;

VunVariantVector mixedCollection() {
    VunVariantVector v;
    v.reserve(kSize);
    for (int i = 0; i < kSize; ++i) {
        switch (i % 3) {
        case 0:
            v.append(VunVariant(static_cast<int64_t>(i)));
            break;
        case 1:
            v.append(VunVariant(i * 0.25));
            break;
        default:
            v.append(VunVariant(VunString("s") + i64toa(i)));
            break;
        }
    }
    return v;
}

void BM_VariantToJSON(benchmark::State& state) {
    const VunVariant c(mixedCollection());
    for (auto _ : state) {
        VunString text = c.toString(nullptr);
        benchmark::DoNotOptimize(text.cs());
    }
    state.SetItemsProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_VariantToJSON)->Unit(benchmark::kMillisecond);

}  // namespace
