// Table files: appending rows to a file, scanning them back and indexing
// them, for 10^6 and 10^7 rows of four columns (an int32, a double, a
// 16-byte text and a Real variant) in files under TMPDIR. Figures in rows/s.
// Also the sort of 10^6 Int, Real or Date variants by compareTo (a date
// comparison calls mktime for both sides).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/vundir.h"
#include "bench/columnstore_files.h"
#include "containers/vunsort.h"
#include "variant/idb.h"
#include "variant/vunvariant.h"

namespace {

using namespace columnstore;

void BM_TableAppend(benchmark::State& state) {
    const long rows = state.range(0);
    TempName file;
    for (auto _ : state) writeTable(file.path(), rows);
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = double(VunDir::fileSize(file.path())) / 1e6;
}

void BM_TableScan(benchmark::State& state) {
    const long rows = state.range(0);
    const TempName& file = tableFile(rows);
    for (auto _ : state) {
        FILE* f = std::fopen(file.path(), "rb");
        std::setvbuf(f, nullptr, _IOFBF, kReadBuffer);
        TableEssence t;
        if (!t.readHeader(f)) std::abort();
        VunString buffer;
        bool ok = false;
        long n = 0;
        double sum = 0;
        while (t.readNextRow(f, &ok, buffer)) {
            sum += double(t.column(0)->intValue()) + t.column(1)->realValue() +
                   t.column(2)->dataBuf_.length() + t.column(3)->getAsVariant().atReal();
            ++n;
        }
        if (!ok || n != rows) std::abort();
        benchmark::DoNotOptimize(sum);
        std::fclose(f);
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CreateIndex(benchmark::State& state) {
    const long rows = state.range(0);
    const TempName& file = tableFile(rows);
    for (auto _ : state) {
        FILE* f = std::fopen(file.path(), "rb");
        std::setvbuf(f, nullptr, _IOFBF, kReadBuffer);
        TableEssence t;
        if (!t.createIndex(f, nullptr) || t.findex().recordCount() != rows) std::abort();
        std::fclose(f);
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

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

BENCHMARK(BM_TableAppend)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableScan)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateIndex)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantSort)->Arg(kInt)->Arg(kReal)->Arg(kDate)->Unit(benchmark::kMillisecond);
