// Speed of building strings byte by byte and of sharing copies.
#include <benchmark/benchmark.h>

#include "base/vunstring.h"

namespace {

// One byte at a time through the unsharing, terminating append.
void BM_AppendChar(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        VunString s;
        for (int i = 0; i < n; ++i) s.append(static_cast<char>('a' + i % 26));
        benchmark::DoNotOptimize(s.cs());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendChar)->Arg(16)->Arg(1 << 10)->Arg(1 << 20);

// One byte at a time into a reserved buffer, terminated once at the end.
void BM_QuickAddChar(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        VunString s = VunString::reserved(n);
        for (int i = 0; i < n; ++i) s.qAdd(static_cast<char>('a' + i % 26));
        s.qTerminate();
        benchmark::DoNotOptimize(s.cs());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_QuickAddChar)->Arg(16)->Arg(1 << 10)->Arg(1 << 20);

// Copies share the header: the cost does not depend on the length.
void BM_CopyString(benchmark::State& state) {
    const VunString source(static_cast<int>(state.range(0)), 'x');
    for (auto _ : state) {
        VunString copy = source;
        benchmark::DoNotOptimize(copy.cs());
    }
}
BENCHMARK(BM_CopyString)->Arg(16)->Arg(1 << 20);

}  // namespace
