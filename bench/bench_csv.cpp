// CSV: parsing a 1 MB text into fields and escaping 1 MB of field text.
#include <benchmark/benchmark.h>

#include "base/vunstring.h"
#include "containers/ugvector.h"

namespace {

constexpr int kBytes = 1 << 20;

// About 1 MB of CSV lines mixing plain fields, quoted fields with separators
// and doubled quotes.
VunString csvText() {
    VunString text = VunString::reserved(kBytes + 64);
    const char* line = "plain,12.5,\"with, comma\",\"say \"\"hi\"\"\", last field\n";
    while (text.length() < kBytes) text += line;
    return text;
}

// Fields of every kind, about 1 MB in all.
GVector<VunString> fieldTexts() {
    GVector<VunString> fields;
    const char* samples[] = {"plain",      " padded ",   "with, comma",
                             "say \"hi\"", "two\nlines", "12345.678"};
    int bytes = 0;
    for (int i = 0; bytes < kBytes; ++i) {
        fields.append(VunString(samples[i % 6]));
        bytes += fields[fields.size() - 1].length();
    }
    return fields;
}

void BM_ParseCsv(benchmark::State& state) {
    const VunString text = csvText();
    for (auto _ : state) benchmark::DoNotOptimize(text.parseCsv(','));
    state.SetBytesProcessed(state.iterations() * text.length());
}
BENCHMARK(BM_ParseCsv)->Unit(benchmark::kMillisecond);

void BM_EscapedForCsv(benchmark::State& state) {
    const GVector<VunString> fields = fieldTexts();
    long bytes = 0;
    for (int i = 0; i < fields.size(); ++i) bytes += fields[i].length();
    for (auto _ : state) {
        for (int i = 0; i < fields.size(); ++i)
            benchmark::DoNotOptimize(fields[i].escapedForCsv(','));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_EscapedForCsv)->Unit(benchmark::kMillisecond);

}  // namespace
