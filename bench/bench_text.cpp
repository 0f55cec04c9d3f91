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
#include "bench/scriptsession.h"
#include "builtins/matchbuiltins.h"
#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/callframe.h"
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

// A script session with the text as "out.text".
class TextSession : public ScriptSession {
public:
    TextSession() {
        const std::string text = wordText();
        ready =
            storeOutResult("text", new StringValue(VunString(text.data(), int(text.size()))), I);
    }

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
