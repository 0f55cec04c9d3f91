// Speed of the text built-ins over a large text: a global Match (one
// selection per match, appended to an amortised list) and a global Replace
// (one growing result) over 10 MB of words, each pattern compiled once a
// call. Both run as script statements, so that the options reach the call.
// Also the maximum-weight assignment of Match(max, ...) by the Hungarian
// method over a random weight matrix: O(n^2 m), so doubling n should take
// about eight times as long.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "base/hooks.h"
#include "bench/shellhooks.h"
#include "builtins/callframe.h"
#include "builtins/matchbuiltins.h"
#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/logvalues.h"
#include "values/stringvalues.h"
#include "values/vunobjects.h"

namespace {

constexpr int kTextBytes = 10 * 1024 * 1024;

// 10 MB of a repeated line of words, two of which match "ip[a-z]+".
std::string wordText() {
    const std::string line = "lorem ipsum dolor sit amet, consectetur adipiscing elit\n";
    std::string text;
    text.reserve(kTextBytes + line.size());
    while (text.size() < size_t(kTextBytes)) text += line;
    text.resize(kTextBytes);
    return text;
}

// A shell with the whole catalogue and the text as "out.text".
class TextSession {
public:
    TextSession() {
        InitLogicalValues();
        installShellBenchHooks();
        shell = std::make_unique<VUNShell>();
        Current_Shell = shell.get();
        I = shell->interpreter;
        I->makeCurrent();
        Interpreter::installCallHooks(vunHooks());
        shell->objects->addDefObjects(nullptr, nullptr);
        const std::string text = wordText();
        ready =
            storeOutResult("text", new StringValue(VunString(text.data(), int(text.size()))), I);
    }

    // Compiles `text`; the first instruction's index, or -1 after an error.
    int compile(const char* text) {
        const int from = shell->code->size();
        Source* source = Source::copyOf(text, VunString("bench"));
        shell->sources->Insert(source);
        Parser parser(source, shell->sources, shell->code, shell->objects, false);
        int start = 0;
        return parser.parse(start, 0) != 0 ? from : -1;
    }

    bool run(int from) {
        int pcOut;
        const bool ok = I->runSubCode(from, -1, pcOut) == 1;
        releaseAll(*I->valueStack);
        return ok;
    }

    HooksGuard guard;
    std::unique_ptr<VUNShell> shell;
    Interpreter* I = nullptr;
    bool ready = false;
};

void runStatement(benchmark::State& state, const char* statement) {
    TextSession session;
    const int from = session.ready ? session.compile(statement) : -1;
    if (from < 0 || !session.run(from)) {
        state.SkipWithError("the statement did not run");
        return;
    }
    for (auto _ : state) {
        if (!session.run(from)) {
            state.SkipWithError("the statement failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kTextBytes));
}

void BM_MatchGlobal(benchmark::State& state) {
    runStatement(state, "m = Match(out.text, 'ip[a-z]+', global=yes)\n");
}
BENCHMARK(BM_MatchGlobal)->Unit(benchmark::kMillisecond);

void BM_ReplaceGlobal(benchmark::State& state) {
    runStatement(state, "r = Replace(out.text, 'ip[a-z]+', 'X')\n");
}
BENCHMARK(BM_ReplaceGlobal)->Unit(benchmark::kMillisecond);

void BM_Hungarian(benchmark::State& state) {
    const int n = int(state.range(0));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> weight(0.0, 1000.0);
    UMatrix<double> w(n, n);
    for (int i = 0; i < n; ++i) {
        double* row = w.refRowData(i);
        for (int j = 0; j < n; ++j) row[j] = weight(random);
    }
    for (auto _ : state) {
        Mapping map = matchHungarian(w);
        benchmark::DoNotOptimize(map);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_Hungarian)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
