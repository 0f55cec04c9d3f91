// The quicksort of the numeric vectors on 10^6 doubles of several shapes,
// with and without the companion permutation.
#include "containers/uvector.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Builds one input array per run, then in each iteration sorts a new vector made from it, either
// alone or through the variant that also returns the order. Only the sort is timed.
constexpr int kSize = 1000000;

enum Shape { Random = 0, Sorted = 1, Reversed = 2, FewKeys = 3 };

std::vector<double> makeInput(Shape shape) {
    std::vector<double> a(kSize);
    std::mt19937_64 gen(42);
    // Reversed counts from 1000000 down to 1; FewKeys draws from the eight values 0 to 7, so equal
    // keys dominate.
    for (int i = 0; i < kSize; ++i) {
        switch (shape) {
        case Random: a[i] = double(gen()) / double(gen.max()); break;
        case Sorted: a[i] = i; break;
        case Reversed: a[i] = kSize - i; break;
        case FewKeys: a[i] = double(gen() % 8); break;
        }
    }
    return a;
}

void BM_VunSort(benchmark::State& state) {
    const std::vector<double> input = makeInput(Shape(state.range(0)));
    const bool withPermutation = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A vector kept from the previous iteration would already be in order, and every shape
        // would then measure like Sorted.
        GVector<double> v(input.data(), kSize);
        state.ResumeTiming();
        if (withPermutation) {
            NumVector<int> perm = vunSortTellOrder(v, VunAscendingOrder);
            benchmark::DoNotOptimize(perm.getData());
        } else {
            // The bounds are first and last index, 0 and 999999.
            vunSort(v.refData(), 0, kSize - 1, VunAscendingOrder);
        }
        benchmark::DoNotOptimize(v.getData());
    }
    state.SetItemsProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_VunSort)
    ->ArgsProduct({{Random, Sorted, Reversed, FewKeys}, {0, 1}})
    ->ArgNames({"shape", "perm"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
