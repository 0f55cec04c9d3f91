// Front-end speed: scanning a megabyte of script into tokens.
#include <benchmark/benchmark.h>

#include <string>

#include "language/scaner.h"
#include "values/logvalues.h"
#include "values/values.h"

namespace {

// About 1 MB of script: assignments, calls, strings, comments, loops.
std::string makeScript() {
    const char* block =
        "# running totals of the sample\n"
        "total = 0; count = 0\n"
        "for i = 1 to 100 do\n"
        "    value = data[i] * 2.5 + offset // \"suffix\"\n"
        "    if value >= limit & name ~ 'ab''c':i then total += value endif\n"
        "    #* a block comment *# count = count + 0x1F\n"
        "endfor\n"
        "print(\"mean: \", total / count, yes)\n";
    std::string script;
    while (script.size() < (1u << 20)) script += block;
    return script;
}

void BM_ScanTokens(benchmark::State& state) {
    InitLogicalValues();
    const std::string script = makeScript();
    Scaner scaner(script.c_str(), nullptr, true);
    long tokens = 0;
    for (auto _ : state) {
        scaner.Reset(script.c_str(), true);
        for (Lexem t = scaner.getLexem(true); t.kind != LexEnd; t = scaner.getLexem(true)) {
            // Without a compiler the reader owns the constants it is handed.
            if ((t.kind == LexConstant || t.kind == LexShellCommand) && t.value != nullptr)
                dropTemporary(t.value);
            ++tokens;
        }
    }
    benchmark::DoNotOptimize(tokens);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_ScanTokens)->Unit(benchmark::kMillisecond);

}  // namespace
