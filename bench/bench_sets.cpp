// The upper triangle of a distance matrix row by row, as the built-in
// Distance fills it: 2 000 real vectors of 10 dimensions without and with
// the norm cache, the same through a subset view (one diss call per cell),
// and 2 000 bit sets of 1 024 bits.
//
// Pairing the groups of two splits of the same items: 8 groups by trying
// every permutation (8! of them) and by the Hungarian assignment, and 50
// groups by assignment. The splits deal 50 items per group at random, with
// a fixed seed.
#include "base/misc.h"
#include "base/ustream.h"
#include "sets/patternset.h"
#include "sets/setsplit.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

constexpr int kPatterns = 2000;

// Builds the set from text in the form "|pattern" per line.
URefPointer<VectorSet> setFromText(PatternType type, const VunString& text) {
    UIStrStream in(text);
    return URefPointer<VectorSet>(VectorSet::create(&in, type, kPatterns));
}

URefPointer<VectorSet> realVectors() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    VunString text("");
    for (int i = 0; i < kPatterns; ++i) {
        text += "|(";
        for (int k = 0; k < 10; ++k) text += VunString::printf("%.6f ", coordinate(rng));
        text += ")\n";
    }
    return setFromText(PatternRVector, text);
}

URefPointer<VectorSet> bitSets() {
    std::mt19937 rng(8);
    VunString text("");
    for (int i = 0; i < kPatterns; ++i) {
        VunBitSet bits(1024, 0);
        for (int k = 0; k < 1024; ++k)
            if (rng() & 1u) bits.qSetBit(k);
        text += "|";
        text += bits.toString("", "");
        text += "\n";
    }
    return setFromText(PatternBitVector, text);
}

// Range 0: 0 reals, 1 reals with the norm cache, 2 reals through a view,
// 3 bit sets.
void BM_FillDissRow(benchmark::State& state) {
    const int kind = int(state.range(0));
    const URefPointer<VectorSet> base = kind == 3 ? bitSets() : realVectors();
    URefPointer<VectorSet> set = base;
    if (kind == 2) {
        SubSet all{VunBitSet(kPatterns, 1)};
        set = base->makeSubSet(all, VectorSet::ShareVectors);
    }
    set->calculateNormSquares(kind == 1);
    std::vector<double> row(kPatterns);
    for (auto _ : state) {
        set->accelerateDiss(true);
        for (int i = 0; i + 1 < kPatterns; ++i)
            set->fillDissRow(i, row.data(), i + 1, kPatterns - i - 1);
        set->accelerateDiss(false);
        benchmark::DoNotOptimize(row.data());
    }
    static const char* const kLabels[] = {"reals", "reals, cached norms", "reals, view",
                                          "bit sets"};
    state.SetLabel(kLabels[kind]);
    state.SetItemsProcessed(state.iterations() * kPatterns * (kPatterns - 1) / 2);
}
BENCHMARK(BM_FillDissRow)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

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
