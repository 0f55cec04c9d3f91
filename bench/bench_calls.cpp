// Speed of compiled scripts in the instruction loop: an empty counting loop,
// reads and writes of a global and of a local variable, 64-bit and real
// arithmetic, loops calling script functions of 0, 1 and 3 arguments and a
// trivial built-in, built-in methods and a function that change their
// object or argument in place, and a recursive fib(20). The counters give
// steps (loop steps or calls) per second and calls of the global allocator
// per step; up to 32 arguments a call allocates nothing itself.
// First, so that its diagnostic setting covers every header after it.
#include "bench/heapcount.h"

#include <benchmark/benchmark.h>

#include <memory>

#include "base/hooks.h"
#include "bench/scriptsession.h"
#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/rwords.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

constexpr int kLoopCalls = 10000;

// The built-in the second loop calls: its integer argument plus one.
Value* builtinInc(int, Value** arguments, Interpreter* I) {
    return I->intResult(static_cast<int>(integerOperand(arguments[0]->getValue(I))) + 1);
}

// A script session with the built-in `binc` besides.
class Session : public ScriptSession {
public:
    Session() { shell->objects->Insert(new BuildFunctionValue("binc", builtinInc)); }
};

// Runs `script` (defining the functions below first) once per iteration;
// `stepsPerRun` loop steps or calls are made by one run.
void runScript(benchmark::State& state, const char* script, long stepsPerRun) {
    Session session;
    const char* functions =
        "function inc(x)\nreturn x + 1\nendfunction\n"
        "function fib(n)\nif n < 2 then\nreturn n\nendif\nreturn fib(n - 1) + fib(n - 2)\n"
        "endfunction\n"
        "function noArgs()\nreturn 1\nendfunction\n"
        "function three(a, b, c)\nreturn a + c\nendfunction\n"
        "function localLoop(y)\nfor j = 1, 10000\ny = y + 1\nendfor\nreturn y\nendfunction\n";
    if (session.compile(functions) < 0 || !session.run(session.compile("x = 0\n"))) {
        state.SkipWithError("the functions did not compile");
        return;
    }
    const int from = session.compile(script);
    if (from < 0 || !session.run(from)) {
        state.SkipWithError("the script did not run");
        return;
    }
    const long before = heapAllocs;
    for (auto _ : state) {
        if (!session.run(from)) {
            state.SkipWithError("the script failed");
            break;
        }
    }
    const double steps = static_cast<double>(stepsPerRun) * static_cast<double>(state.iterations());
    state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
    state.counters["allocsPerStep"] =
        benchmark::Counter(static_cast<double>(heapAllocs - before) / steps);
}

// ---- the loop, variables, 64-bit and real arithmetic, calls ----
// (the parameter of localLoop is a local of the function's frame)

BENCHMARK_CAPTURE(runScript, EmptyCountingLoop, "for i = 1, 10000\nendfor\n", 10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runScript, GlobalReadWrite, "g = 0\nfor i = 1, 10000\ng = g + 1\nendfor\n", 10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runScript, LocalReadWrite, "r = localLoop(0)\n", 10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runScript, LongArithmetic,
                  "s = 3000000000\nfor i = 1, 10000\ns = s + i - 1\nendfor\n", 10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runScript, RealArithmetic,
                  "r = 0.5\nfor i = 1, 10000\nr = r + 0.25 - i\nendfor\n", 10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runScript, CallNoArguments, "for i = 1, 10000\nk = noArgs()\nendfor\n",
                  kLoopCalls)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runScript, CallOneArgument, "for i = 1, 10000\nk = inc(i)\nendfor\n", kLoopCalls)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runScript, CallThreeArguments, "for i = 1, 10000\nk = three(i, 2, i)\nendfor\n",
                  kLoopCalls)
    ->Unit(benchmark::kMillisecond);

void BM_LoopCallingScriptFunction(benchmark::State& state) {
    runScript(state, "k = 0\nwhile k < 10000\nk = inc(k)\nendwhile\n", kLoopCalls);
}
BENCHMARK(BM_LoopCallingScriptFunction)->Unit(benchmark::kMillisecond);

void BM_LoopCallingBuiltIn(benchmark::State& state) {
    runScript(state, "k = 0\nwhile k < 10000\nk = binc(k)\nendwhile\n", kLoopCalls);
}
BENCHMARK(BM_LoopCallingBuiltIn)->Unit(benchmark::kMillisecond);

// Built-in methods on a value that one variable holds alone: one that
// changes its object (the variable is asked to unshare it, which it need
// not), one that only reads it, and the Insert function, which changes its
// first argument.
BENCHMARK_CAPTURE(runScript, MethodChangingItsObject,
                  "v = sparseIVector(4)\nfor i = 1, 10000\nv.SetZero(i)\nendfor\n", kLoopCalls)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runScript, MethodReadingItsObject,
                  "v = sparseIVector(4)\nfor i = 1, 10000\nk = v.GetZero()\nendfor\n", kLoopCalls)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runScript, FunctionChangingItsArgument,
                  "c = collection()\nfor i = 1, 10000\nInsert(c, i)\nendfor\n", kLoopCalls)
    ->Unit(benchmark::kMillisecond);

// fib(20) makes 21891 calls.
void BM_RecursiveFib20(benchmark::State& state) { runScript(state, "r = fib(20)\n", 21891); }
BENCHMARK(BM_RecursiveFib20)->Unit(benchmark::kMillisecond);

}  // namespace
