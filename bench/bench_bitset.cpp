// Whole-cell work of the bit set on 10^6 bits: AND, XOR, counting and the
// removal of a bit range that is not a whole number of cells.
#include "base/vunbitset.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kBits = 1000000;

VunBitSet pattern(unsigned seed) {
    VunBitSet b(kBits, 0);
    unsigned x = seed;
    for (int i = 0; i < kBits; ++i) {
        x = x * 1103515245u + 12345u;
        if (x & 0x10000u) b.qSetBit(i);
    }
    return b;
}

void BM_BitSetAlgebra(benchmark::State& state) {
    const VunBitSet a = pattern(1);
    const VunBitSet b = pattern(2);
    const int operation = int(state.range(0));
    for (auto _ : state) {
        switch (operation) {
        case 0: {
            VunBitSet r = a & b;
            benchmark::DoNotOptimize(r.getData());
            break;
        }
        case 1: {
            VunBitSet r = a ^ b;
            benchmark::DoNotOptimize(r.getData());
            break;
        }
        case 2: benchmark::DoNotOptimize(a.bitWeight()); break;
        case 3: {
            VunBitSet r(a);
            r.remove(6, 30);
            benchmark::DoNotOptimize(r.getData());
            break;
        }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBits);
}
// 0 AND, 1 XOR, 2 BitWeight, 3 remove(6, 30)
BENCHMARK(BM_BitSetAlgebra)->DenseRange(0, 3)->ArgName("op")->Unit(benchmark::kMicrosecond);

}  // namespace
