// The ciphers over 1 MiB: the GOST gamma mode and the password text cipher.
#include "base/ciphers.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kBytes = 1 << 20;

void BM_GostOfb(benchmark::State& state) {
    // The tables are set up once, before the timed loop.
    kboxinit();
    const unsigned key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned synchro[2] = {0x12345678u, 0x9ABCDEF0u};
    std::vector<unsigned> data(kBytes / 4, 0x5A5A5A5Au);
    for (auto _ : state) {
        // Source and destination are the same buffer, so each pass works on the previous pass's
        // output. The count is in 8-byte blocks: 131072 of them cover the 262144 words of data.
        gostofb(data.data(), data.data(), kBytes / 8, synchro, key);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}
BENCHMARK(BM_GostOfb);

void BM_TextCipher(benchmark::State& state) {
    unsigned char marks[256], pairing[94];
    int start = 0, step = 0;
    crit(marks, pairing, kDefaultTextPassword, start, step);
    std::vector<char> text(kBytes);
    // Lines of 60 printable characters (codes 32 to 126) and a newline.
    for (int i = 0; i < kBytes; ++i) text[size_t(i)] = char(i % 61 == 60 ? '\n' : 32 + i % 95);
    for (auto _ : state) {
        // A fresh copy of start, so each pass begins from the same position.
        int running = start;
        crbf(text.data(), kBytes, running, step, marks, pairing);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}
BENCHMARK(BM_TextCipher);

}  // namespace
