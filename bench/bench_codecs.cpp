// The string codecs over 1 MiB of bytes: MD5, CRC-32, and base 64 both ways
// (76-character lines).
#include "base/vunstring.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kBytes = 1 << 20;

VunString mebibyte() {
    VunString s = VunString::reserved(kBytes);
    unsigned x = 12345;
    for (int i = 0; i < kBytes; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same bytes on each
        // run. Bits 16 to 23 are taken because the lowest bits of such a generator repeat after
        // short periods.
        x = x * 1103515245u + 12345u;
        s.qAdd(static_cast<char>(x >> 16));
    }
    s.qTerminate();
    return s;
}

void BM_Codecs(benchmark::State& state) {
    const VunString bytes = mebibyte();
    // Encoded before the loop, so that operation 3 times the decoding alone.
    const VunString encoded = bytes.toBase64(nullptr, 76);
    const int operation = int(state.range(0));
    for (auto _ : state) {
        switch (operation) {
        case 0: {
            VunString digest = bytes.MD5();
            benchmark::DoNotOptimize(digest.cs());
            break;
        }
        case 1: benchmark::DoNotOptimize(bytes.CRC32()); break;
        case 2: {
            VunString text = bytes.toBase64(nullptr, 76);
            benchmark::DoNotOptimize(text.cs());
            break;
        }
        default: {
            VunString back;
            Base64ToStr(encoded, back, nullptr);
            benchmark::DoNotOptimize(back.cs());
            break;
        }
        }
    }
    // The rate counts raw bytes for all four operations. Decoding is thus measured by its 1048576
    // output bytes, not by the 1398104 or more characters it reads.
    state.SetBytesProcessed(state.iterations() * kBytes);
}
// 0 MD5, 1 CRC-32, 2 base-64 encoding, 3 base-64 decoding
BENCHMARK(BM_Codecs)->DenseRange(0, 3)->ArgName("op")->Unit(benchmark::kMicrosecond);

}  // namespace
