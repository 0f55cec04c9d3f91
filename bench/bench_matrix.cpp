// The binary form of a 1000 x 1000 double matrix: writing into a binary
// stream and reading back.
#include "containers/umatrix.h"

#include <benchmark/benchmark.h>

namespace {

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

}  // namespace
