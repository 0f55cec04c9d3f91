// Variant values: copies of an Int, a String and a Collection (with the
// allocations each copy makes), and the binary round trip and the JSON-like
// text of a Collection of 10^6 mixed Int, Real and String variants.
// The counting allocator comes first: its warning switch must precede the
// library headers whose inlined code the warning would name.
#include "bench/heapcount.h"

#include "variant/vunvariant.h"

#include "base/ubinstream.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kElements = 1000000;

// 10^6 variants: Ints, Reals and Strings in turn.
VunVariantVector mixedCollection() {
    VunVariantVector items;
    items.reserve(kElements);
    for (int k = 0; k < kElements; ++k) {
        switch (k % 3) {
        case 0: items.append(VunVariant(k * 37 - 5000)); break;
        case 1: items.append(VunVariant(k * 0.25)); break;
        default: items.append(VunVariant(VunString::printf("s%d", k))); break;
        }
    }
    return items;
}

enum CopiedKind { kInt, kString, kCollection };

VunVariant copiedValue(CopiedKind kind) {
    switch (kind) {
    case kInt: return VunVariant(123456789);
    case kString: return VunVariant("a string of some length");
    default: return VunVariant(VunVariantVector(1000));
    }
}

// Scalars copy the payload word; strings and containers raise a count:
// no copy allocates.
void BM_VariantCopy(benchmark::State& state, CopiedKind kind) {
    const VunVariant source = copiedValue(kind);
    const long before = heapAllocs;
    for (auto _ : state) {
        VunVariant copy(source);
        benchmark::DoNotOptimize(&copy);
    }
    state.counters["allocs_per_copy"] = double(heapAllocs - before) / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_VariantCopy, Int, kInt);
BENCHMARK_CAPTURE(BM_VariantCopy, String, kString);
BENCHMARK_CAPTURE(BM_VariantCopy, Collection, kCollection);

void BM_VariantBinaryRoundTrip(benchmark::State& state) {
    const VunVariant collection(mixedCollection());
    long bytes = 0;
    for (auto _ : state) {
        OBinStream out;
        collection.writeBinary(&out);
        IBinStream in(out.data());
        VunVariant back;
        if (!back.readBinary(&in)) state.SkipWithError("the collection did not read back");
        bytes += out.nofWrittenBytes();
        benchmark::DoNotOptimize(back.atVVector().getData());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_VariantBinaryRoundTrip)->Unit(benchmark::kMillisecond);

void BM_VariantToJSON(benchmark::State& state) {
    const VunVariant collection(mixedCollection());
    long bytes = 0;
    for (auto _ : state) {
        VunString text = collection.toString(nullptr);
        bytes += text.length();
        benchmark::DoNotOptimize(text.cs());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_VariantToJSON)->Unit(benchmark::kMillisecond);

}  // namespace
