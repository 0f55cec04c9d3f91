// The item compressor over 1 MiB of 4-byte items drawn from 1000 distinct
// values: compressing and decompressing.
#include "containers/memcompress.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Builds a repeatable array with many repeated values and times packing or unpacking it, as the
// benchmark argument selects. Both directions share the packed copy made before timing starts.
constexpr int kItems = (1 << 20) / 4;

std::vector<uint32_t> items() {
    std::mt19937 gen(5);
    std::uniform_int_distribution<uint32_t> pick(0, 999);
    std::vector<uint32_t> v(kItems);
    // Multiplying by an odd constant modulo 2^32 keeps the 1000 picks distinct while spreading
    // them over all four bytes: pick 2 gives 0x3C6EF372.
    for (auto& x : v) x = 0x9E3779B9u * pick(gen);
    return v;
}

void BM_MemCompress(benchmark::State& state) {
    const std::vector<uint32_t> in = items();
    const bool decompressing = state.range(0) != 0;
    const VunString packed = MemCompress::compress(kItems, in.data(), 4, 0, 4);
    std::vector<uint32_t> out(kItems);
    for (auto _ : state) {
        if (decompressing) {
            benchmark::DoNotOptimize(MemCompress::decompress(packed, kItems, out.data(), 4, 0, 4));
            benchmark::DoNotOptimize(out.data());
        } else {
            const VunString s = MemCompress::compress(kItems, in.data(), 4, 0, 4);
            benchmark::DoNotOptimize(s.cs());
        }
    }
    // Both directions count uncompressed bytes, so their rates compare directly.
    state.SetBytesProcessed(state.iterations() * int64_t(kItems) * 4);
}
// 0 compress, 1 decompress
BENCHMARK(BM_MemCompress)->Arg(0)->Arg(1)->ArgName("decompress")->Unit(benchmark::kMillisecond);

}  // namespace
