// The expression evaluator: one parsed expression evaluated 10^6 times
// against a subclass answering two names; the select query over the 10^6
// rows of the column-store benchmark's table file; and reading back a 1 MB
// JSON text written by toJSON. Figures in evaluations, rows or bytes per s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/columnstore_files.h"
#include "eval/tesseval.h"
#include "eval/vuneval.h"
#include "variant/idb.h"
#include "variant/vunvariant.h"

namespace {

constexpr int kEvaluations = 1000000;

// Answers x (an Int) and s (a String) from its fields.
class TwoColumns : public VunEval {
public:
    int funcHash(const VunString& name, int, VunVariantType& type) override {
        if (name == "x") {
            type = vvInt;
            return 0;
        }
        if (name == "s") {
            type = vvString;
            return 1;
        }
        return -2;
    }
    VunVariant funcI(int index, const VunVariantVector&) const override {
        return index == 0 ? VunVariant(x) : VunVariant(s);
    }
    long x = 0;
    VunString s;
};

void BM_EvalExpression(benchmark::State& state) {
    TwoColumns eval;
    if (!eval.setExpression("(x * 2 + 1) % 7 == 3 & s ~ 'ab'")) std::abort();
    const VunString texts[2] = {"xxabyy", "xxbayy"};
    long hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kEvaluations; ++i) {
            eval.x = i;
            eval.s = texts[i & 1];
            hits += eval.eval().toBool(nullptr) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["evals/s"] =
        benchmark::Counter(double(kEvaluations), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SelectQuery(benchmark::State& state) {
    const long rows = state.range(0);
    const columnstore::TempName& file = columnstore::tableFile(rows);
    FILE* f = std::fopen(file.path(), "rb");
    if (f == nullptr) std::abort();
    std::setvbuf(f, nullptr, _IOFBF, columnstore::kReadBuffer);
    TableEssence t;
    if (!t.readHeader(f)) std::abort();
    TessEval eval(&t);
    if (!eval.setExpression("i % 7 == 3 & v > 1000. & s ~ '5'")) std::abort();
    for (auto _ : state) {
        const VunBitSet bits = eval.runSelectQuery(f, -1);
        if (bits.size() != rows) std::abort();
        benchmark::DoNotOptimize(bits.getData());
    }
    std::fclose(f);
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// A map of about `bytes` bytes of JSON text: a list of records, each a map
// of an Int, a String, a Real and a list of two Strings.
VunString jsonText(int bytes) {
    VunVariantVector records;
    VunString text;
    for (int i = 0; text.length() < bytes; ++i) {
        for (int k = 0; k < 1000; ++k, ++i) {
            VunVariantMap record;
            record.insert("id", VunVariant(long(i)));
            record.insert("name", VunVariant(VunString("item ") + itoa(i)));
            record.insert("score", VunVariant(i * 0.25));
            VunVariantVector tags;
            tags.append(VunVariant("red"));
            tags.append(VunVariant("it's"));
            record.insert("tags", VunVariant(tags));
            records.append(VunVariant(record));
        }
        VunVariantMap top;
        top.insert("records", VunVariant(records));
        text = top.toString();
    }
    return text;
}

void BM_FromJSON(benchmark::State& state) {
    const VunString text = jsonText(1 << 20);
    for (auto _ : state) {
        VunVariantMap m;
        VunString error;
        if (!m.fromString(text, &error)) std::abort();
        benchmark::DoNotOptimize(m.size());
    }
    state.SetBytesProcessed(state.iterations() * text.length());
}

}  // namespace

BENCHMARK(BM_EvalExpression)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectQuery)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromJSON)->Unit(benchmark::kMillisecond);
