// Substitution speed: alias expansion in the compiler (5 000 uses of a
// parameterised alias in one text, each spliced into the scanner's text)
// and the run-time expansion of a 10 KB string with 200 substitutions
// through the interpreter's reused substitution parser.
#include <benchmark/benchmark.h>

#include <string>

#include "base/hooks.h"
#include "bench/compiletext.h"
#include "language/liteparser.h"
#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

namespace {

struct SubstShell {
    SubstShell() {
        InitLogicalValues();
        Current_Shell = &shell;
        Current_Interpreter = shell.interpreter;
        shell.objects->Insert(new GlobalVariableValue("a", new IntValue(3)));
        shell.objects->Insert(new GlobalVariableValue("b", new IntValue(4)));
    }
    ~SubstShell() {
        Current_Shell = nullptr;
        Current_Interpreter = nullptr;
    }

    bool compile(const std::string& text) { return compileAndDiscard(shell, text); }

    HooksGuard hooks;
    VUNShell shell;
};

void BM_AliasExpansion(benchmark::State& state) {
    SubstShell env;
    std::string text = "alias sum(a,b) (a+b)\n";
    for (int i = 0; i < 5000; ++i) text += "x = sum(a,b)\n";
    for (auto _ : state) {
        if (!env.compile(text)) state.SkipWithError("compile failed");
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_AliasExpansion)->Unit(benchmark::kMillisecond);

void BM_EvalString(benchmark::State& state) {
    SubstShell env;
    // 200 pieces of 50 bytes, each with one substitution.
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += (i % 2 == 0) ? "$(a*b+1)" : "$a";
        text.append(50 - ((i % 2 == 0) ? 8 : 2), 'x');
    }
    VunString result;
    for (auto _ : state) {
        evalString(text.c_str(), result, false, env.shell.interpreter);
        benchmark::DoNotOptimize(result.cs());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_EvalString);

}  // namespace
