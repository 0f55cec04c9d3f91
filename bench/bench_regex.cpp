// Speed of the regular-expression search and of splitting: a rare literal in
// 1 MiB with the literal jump on and off, the growth of patterns that make
// the matcher try many repetition counts, and splitting a long CSV line.
#include <benchmark/benchmark.h>

#include <string>

#include "base/vunregex.h"
#include "base/vunstring.h"
#include "base/vunstringvector.h"

namespace {

void BM_RegexLiteralSearch(benchmark::State& state) {
    const bool jump = state.range(0) != 0;
    std::string text(1 << 20, 'a');
    for (size_t i = 0; i < text.size(); i += 61) text[i] = 'n';
    text.replace(text.size() - 10, 6, "needle");
    VunRegex re(VunString("needle"), 0);
    VunRegex::setLiteralJump(jump);
    for (auto _ : state) {
        int from, len, ms, ml, err;
        bool found = re.match(text.data(), from, len, ms, ml, err, static_cast<int>(text.size()));
        benchmark::DoNotOptimize(found);
    }
    VunRegex::setLiteralJump(true);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.SetLabel(jump ? "jump on" : "jump off");
}
BENCHMARK(BM_RegexLiteralSearch)->Arg(1)->Arg(0);

// No match over n 'a's; range(1) selects the pattern.
void BM_RegexWorstCase(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const char* pattern = state.range(1) == 0 ? "a*a*b" : "(a|b)*c";
    const std::string text(static_cast<size_t>(n), 'a');
    VunRegex re(VunString(pattern), 0);
    for (auto _ : state) {
        int from, len, ms, ml, err;
        bool found = re.match(text.data(), from, len, ms, ml, err, n);
        benchmark::DoNotOptimize(found);
    }
    state.SetComplexityN(n);
    state.SetLabel(pattern);
}
BENCHMARK(BM_RegexWorstCase)->ArgsProduct({{256, 512, 1024, 2048}, {0, 1}})->Complexity();

// The same growth when the text does hold the required literal after a
// character that stops every attempt, so the matcher itself does the work.
void BM_RegexWorstCaseMatcher(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const char* pattern = state.range(1) == 0 ? "a*a*b" : "(a|b)*c";
    std::string text(static_cast<size_t>(n), 'a');
    text += state.range(1) == 0 ? "xb" : "xc";
    VunRegex re(VunString(pattern), 0);
    for (auto _ : state) {
        int from, len, ms, ml, err;
        bool found = re.match(text.data(), from, len, ms, ml, err, static_cast<int>(text.size()));
        benchmark::DoNotOptimize(found);
    }
    state.SetComplexityN(n);
    state.SetLabel(pattern);
}
BENCHMARK(BM_RegexWorstCaseMatcher)->ArgsProduct({{256, 512, 1024, 2048}, {0, 1}});

void BM_SplitChar(benchmark::State& state) {
    std::string line;
    for (int i = 0; line.size() < (1u << 20); ++i) line += "field" + std::to_string(i) + ",";
    const VunString text(line.c_str());
    for (auto _ : state) {
        VunStringVector parts = text.split(',');
        benchmark::DoNotOptimize(parts.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.length());
}
BENCHMARK(BM_SplitChar);

}  // namespace
