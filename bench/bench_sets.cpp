// Pairing the groups of two splits of the same items: 8 groups by trying
// every permutation (8! of them) and by the Hungarian assignment, and 50
// groups by assignment. The splits deal 50 items per group at random, with
// a fixed seed.
#include "base/misc.h"
#include "sets/setsplit.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// n items dealt to k groups in a seeded random order.
SetSplit dealt(int n, int k, unsigned seed) {
    std::mt19937 rng(seed);
    NumVector<int> groupOf(n);
    for (int i = 0; i < n; ++i) groupOf.q(i) = i < k ? i : int(rng() % unsigned(k));
    return SetSplit(groupOf);
}

void BM_AlignSplits(benchmark::State& state) {
    const int k = int(state.range(0));
    const bool enumerate = state.range(1) != 0;
    const SetSplit A = dealt(50 * k, k, 1);
    const SetSplit B = dealt(50 * k, k, 2);
    int matched = 0;
    for (auto _ : state) {
        Mapping m = enumerate ? SetSplit::alignStupid(A, B, &matched)
                              : SetSplit::alignHungarian(A, B, &matched);
        benchmark::DoNotOptimize(m);
    }
    state.SetLabel(enumerate ? "enumeration" : "assignment");
}
BENCHMARK(BM_AlignSplits)->Args({8, 1})->Args({8, 0})->Args({50, 0})->Unit(benchmark::kMicrosecond);

}  // namespace
