// The current binary form of a numeric vector of 10^6 doubles: writing into
// a binary stream and reading back.
#include "containers/uvector.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kSize = 1000000;

void BM_NumVectorBinary(benchmark::State& state) {
    const NumVector<double> v = NumVector<double>::arProgression(0.5, kSize, 0.25);
    const bool reading = state.range(0) != 0;
    OBinStream written;
    v.writeBinary(&written);
    const VunString bytes = written.data();
    for (auto _ : state) {
        if (reading) {
            IBinStream in(bytes);
            NumVector<double> back;
            benchmark::DoNotOptimize(back.readBinary(&in));
            benchmark::DoNotOptimize(back.getData());
        } else {
            OBinStream out;
            benchmark::DoNotOptimize(v.writeBinary(&out));
            benchmark::DoNotOptimize(out.data().cs());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes.length());
}
// 0 write, 1 read
BENCHMARK(BM_NumVectorBinary)->Arg(0)->Arg(1)->ArgName("read")->Unit(benchmark::kMillisecond);

}  // namespace
