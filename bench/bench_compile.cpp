// Compiler speed: nested calls, whose argument lists are read in two passes
// per level, and a generated script of 10 000 lines of assignments, calls
// and literals, in tokens per second.
#include <benchmark/benchmark.h>

#include <string>

#include "base/hooks.h"
#include "bench/compiletext.h"
#include "language/parser.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/functionvalues.h"
#include "values/scaner.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

namespace {

// A shell with the script functions the texts call.
struct CompileShell {
    // Registers f, g and h with one, two and three parameters, matching the calls in the generated
    // texts. The texts are only compiled, so the functions need no real body.
    CompileShell() {
        InitLogicalValues();
        define("f", 1);
        define("g", 2);
        define("h", 3);
    }

    // Takes at most three parameters, the length of names. The names matter to the texts too:
    // g(total, b=count) passes its second argument by the name b.
    void define(const char* name, int params) {
        auto* function = new UserFunctionValue(0, VunString(name));
        function->bodyEnd = 1;
        static const char* const names[] = {"a", "b", "c"};
        for (int i = 0; i < params; ++i)
            function->addParam(VunString(names[i]), new LocalVariableValue(names[i], i, -1), 0,
                               VType(0));
        shell.objects->Insert(function);
    }

    // Compiles `text` with a fresh parser and gives the code back.
    bool compile(const std::string& text) { return compileAndDiscard(shell, text); }

    // Declared before shell, so it is constructed first and destroyed last, and the guard spans
    // the shell's whole life.
    HooksGuard hooks;
    VUNShell shell;
};

// f(f(f(... 1 ...))) nested `depth` levels.
std::string nestedCalls(int depth) {
    // Depth 2 gives f(f(1)) and a newline.
    std::string text;
    for (int i = 0; i < depth; ++i) text += "f(";
    text += "1";
    for (int i = 0; i < depth; ++i) text += ")";
    return text + "\n";
}

void BM_CompileNestedCalls(benchmark::State& state) {
    CompileShell env;
    const std::string text = nestedCalls(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!env.compile(text)) state.SkipWithError("compile failed");
    }
}
// Depths 2, 4 and so on up to 16, so that the growth of the time with nesting can be read from the
// eight results.
BENCHMARK(BM_CompileNestedCalls)->DenseRange(2, 16, 2);

// 10 000 lines in a repeating pattern of ten.
std::string generatedScript() {
    // The loop below indexes this list modulo 10, so its length and that number must change
    // together. With 10000 lines each pattern line occurs 1000 times.
    static const char* const lines[] = {
        "total = total + value * 2 - offset / 3\n",
        "result = g(total, b=count) + f(value)\n",
        "items = {1, 2, 3, 4, 5, 6, 7, 8}\n",
        "named = {first=value, second=total, third=\"three\"}\n",
        "text = \"prefix \" // name // \" suffix\"\n",
        "count = h(f(1), g(2, 3), 4) * (value + 1)\n",
        "flag = value > 10 & total <= 1000 | count == 0\n",
        "list = {value, total, count, offset}\n",
        "offset = -offset + 0x1F ** 2\n",
        "value = f(g(h(1, 2, 3), items)) # a comment\n",
    };
    std::string text;
    for (int i = 0; i < 10000; ++i) text += lines[i % 10];
    return text;
}

// Runs a scanner of its own over the text up to the end lexeme, which is not counted.
long countTokens(const std::string& text) {
    Scaner scaner(text.c_str(), nullptr, true);
    long tokens = 0;
    for (Lexem t = scaner.getLexem(false); t.kind != LexEnd; t = scaner.getLexem(false)) ++tokens;
    return tokens;
}

void BM_CompileScript(benchmark::State& state) {
    CompileShell env;
    const std::string text = generatedScript();
    // Counted once before the loop, so this extra scan stays out of the timing.
    const long tokens = countTokens(text);
    for (auto _ : state) {
        if (!env.compile(text)) state.SkipWithError("compile failed");
    }
    // The counter takes the tokens of one pass; the library multiplies them by the iterations and
    // divides by the elapsed time. Ten passes in two seconds would give five times the token
    // count.
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompileScript)->Unit(benchmark::kMillisecond);

}  // namespace
