// Merges of two sparse vectors of 10^5 entries each that share half their
// indices: add, inner product and squared distance. The dimension is the
// smallest that holds the 1.5 * 10^5 distinct indices, then 10^8: the time
// follows the stored entries and stays the same.
#include "containers/sparsevector.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEntries = 100000;

using SR = SparseVector<int, double>;

void BM_SparseMerge(benchmark::State& state) {
    const int dim = int(state.range(0));
    const int operation = int(state.range(1));
    SR x(kEntries, dim, 0.0);
    SR y(kEntries, dim, 0.0);
    const int stride = dim / (kEntries * 3 / 2);
    for (int k = 0; k < kEntries; ++k) {
        // Slot s of 1.5 * 10^5: x takes s = 3m and 3m + 1, y takes 3m + 1 and
        // 3m + 2, so the shared slots are half of each vector's.
        const int sx = k / 2 * 3 + k % 2;
        const int sy = k / 2 * 3 + 1 + k % 2;
        x.qAdd(1 + sx * stride, 0.5 + k % 7);
        y.qAdd(1 + sy * stride, 1.5 - k % 5);
    }
    SR res;
    for (auto _ : state) {
        switch (operation) {
        case 0:
            SR::add(x, y, res);
            benchmark::DoNotOptimize(res.getVData());
            break;
        case 1: benchmark::DoNotOptimize(SR::ip(x, y)); break;
        default: benchmark::DoNotOptimize(SR::sqrDist(x, y)); break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kEntries);
}
// dimension x operation (0 add, 1 ip, 2 sqrDist)
BENCHMARK(BM_SparseMerge)
    ->ArgsProduct({{kEntries * 3 / 2, 100000000}, {0, 1, 2}})
    ->ArgNames({"dim", "op"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
