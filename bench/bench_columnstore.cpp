// Table files: appending rows to a file, scanning them back and indexing
// them, for 10^6 and 10^7 rows of four columns (an int32, a double, a
// 16-byte text and a Real variant) in files under TMPDIR. Figures in rows/s.
// Also the sort of 10^6 Int, Real or Date variants by compareTo (a date
// comparison calls mktime for both sides).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "base/ubinstream.h"
#include "containers/vunsort.h"
#include "io/vundir.h"
#include "variant/idb.h"
#include "variant/vunvariant.h"

namespace {

// Bytes of rows gathered in memory before they go to the file.
constexpr long kWriteBlock = 1 << 20;
// The stdio buffer of the scans.
constexpr size_t kReadBuffer = 1 << 20;

// The four columns of the benchmark table.
void addColumns(TableEssence& t) {
    t.addColumn(new ColumnPack(RESS_INT32), "i");
    t.addColumn(new ColumnPack(RESS_DOUBLE), "d");
    t.addColumn(new ColumnPack_String(), "s");
    t.addColumn(new ColumnPack_Object(vvReal, 2), "v");
}

// A temporary file name under TMPDIR, removed with the object.
class TempName {
public:
    TempName() : name_(VunDir::tempFileName("columnstore", VunString())) {
        if (name_.isEmpty()) std::abort();
    }
    ~TempName() { ::unlink(name_.cs()); }
    TempName(const TempName&) = delete;
    TempName& operator=(const TempName&) = delete;
    const char* path() const { return name_.cs(); }

private:
    VunString name_;
};

// Writes the header and `rows` rows to `path`; the rows pass through one
// stream that goes to the file in blocks.
void writeTable(const char* path, long rows) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) std::abort();
    TableEssence t;
    addColumns(t);
    auto block = std::make_unique<OBinStream>();
    if (!t.writeHeader(block.get())) std::abort();
    auto* text = static_cast<ColumnPack_String*>(t.column(2));
    auto* variant = static_cast<ColumnPack_Object*>(t.column(3));
    char label[17] = "row-000000000000";
    for (long r = 0; r < rows; ++r) {
        t.column(0)->setInt(r);
        t.column(1)->setReal(double(r) * 0.5);
        label[4 + r % 12] = char('0' + r % 10);
        text->setText(label, 16);
        variant->setValue(VunVariant(double(r)));
        t.writeRow(block.get());
        if (block->nofWrittenBytes() >= kWriteBlock) {
            if (!block->data().writeBytes(f)) std::abort();
            block = std::make_unique<OBinStream>();
        }
    }
    if (!block->data().writeBytes(f)) std::abort();
    std::fclose(f);
}

// A file of `rows` rows made once per process and kept for the scans.
const TempName& tableFile(long rows) {
    static std::map<long, std::unique_ptr<TempName>> files;
    auto& slot = files[rows];
    if (!slot) {
        slot = std::make_unique<TempName>();
        writeTable(slot->path(), rows);
    }
    return *slot;
}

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
                   t.column(2)->dataBuf_.length() +
                   t.column(3)->getAsVariant().atReal();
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
