// The column store and the variants it holds: the sort of 10^6 Int, Real or
// Date variants by compareTo (a date comparison calls mktime for both sides).
#include "variant/vunvariant.h"

#include "containers/vunsort.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kVariants = 1000000;

enum SortedKind { kInt, kReal, kDate };

// 10^6 variants of one kind in a fixed random order.
std::vector<VunVariant> unsortedVariants(SortedKind kind) {
    std::mt19937 gen(11);
    std::vector<VunVariant> out;
    out.reserve(kVariants);
    for (int k = 0; k < kVariants; ++k) {
        const unsigned r = gen();
        switch (kind) {
            case kInt: out.emplace_back(int64_t(r) - (int64_t(1) << 31)); break;
            case kReal: out.emplace_back(double(r) / 7.0); break;
            case kDate: {
                VunDate d;
                d.year = int16_t(1900 + r % 200);
                d.month = uint8_t(r / 200 % 12);
                d.day = uint8_t(r / 2400 % 28);
                d.hour = uint8_t(r / 67200 % 24);
                out.emplace_back(d);
                break;
            }
        }
    }
    return out;
}

// Sorts a fresh copy of the variants per iteration; the copy is not timed.
void BM_VariantSort(benchmark::State& state) {
    const SortedKind kind = SortedKind(state.range(0));
    const std::vector<VunVariant> input = unsortedVariants(kind);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<VunVariant> a = input;
        state.ResumeTiming();
        vunSort(a.data(), 0, kVariants - 1, VunAscendingOrder);
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(state.iterations() * kVariants);
    state.SetLabel(kind == kInt ? "Int" : kind == kReal ? "Real" : "Date");
}

}  // namespace

BENCHMARK(BM_VariantSort)->Arg(kInt)->Arg(kReal)->Arg(kDate)->Unit(benchmark::kMillisecond);
