// The binary form of a 1000 x 1000 double matrix: writing into a binary
// stream and reading back; the product of two 200 x 200 row tables.
#include "containers/umatrix.h"
#include "containers/vunmatrix.h"

#include <benchmark/benchmark.h>

namespace {

// Times matrix serialisation in either direction and a dense matrix product. The serialised bytes
// are prepared once before the timed loop, where they serve as the input for reading and as the
// byte count for both directions.
constexpr int kSide = 1000;

void BM_MatrixBinary(benchmark::State& state) {
    UMatrix<double> m(kSide, kSide);
    for (long k = 0; k < long(kSide) * kSide; ++k) m.qel(k) = 0.5 * double(k);
    const bool reading = state.range(0) != 0;
    OBinStream written;
    m.writeBinary(&written);
    const VunString bytes = written.data();
    for (auto _ : state) {
        if (reading) {
            // A new stream per pass starts again at the first byte, and the empty matrix makes
            // readBinary set up its storage each time.
            IBinStream in(bytes);
            UMatrix<double> back;
            benchmark::DoNotOptimize(back.readBinary(&in));
            benchmark::DoNotOptimize(back.getData());
        } else {
            OBinStream out;
            benchmark::DoNotOptimize(m.writeBinary(&out));
            benchmark::DoNotOptimize(out.data().cs());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes.length());
}
// 0 write, 1 read
BENCHMARK(BM_MatrixBinary)->Arg(0)->Arg(1)->ArgName("read")->Unit(benchmark::kMillisecond);

constexpr int kProductSide = 200;

// mulM over row pointers with extended-precision sums: n^3 multiply-adds.
void BM_MulM(benchmark::State& state) {
    FloatMatrix a(kProductSide, kProductSide, false);
    FloatMatrix b(kProductSide, kProductSide, false);
    FloatMatrix c(kProductSide, kProductSide, false);
    for (int i = 0; i < kProductSide; ++i) {
        for (int j = 0; j < kProductSide; ++j) {
            a.data[i][j] = 0.25 * (i - j);
            // The divisor runs from 1 to 399, so it is never zero.
            b.data[i][j] = 1.0 / (1 + i + j);
        }
    }
    for (auto _ : state) {
        mulM(a.data, b.data, c.data, kProductSide, kProductSide, kProductSide);
        benchmark::DoNotOptimize(c.data[0][0]);
        // Only one element is handed to DoNotOptimize; this barrier makes the compiler treat the
        // writes to the rest of c as observable too.
        benchmark::ClobberMemory();
    }
    // Widening the first factor makes the whole product 64-bit: 8,000,000 multiply-adds per
    // iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(kProductSide) * kProductSide *
                            kProductSide);
}
BENCHMARK(BM_MulM)->Unit(benchmark::kMillisecond);

}  // namespace
