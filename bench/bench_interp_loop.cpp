// Speed of the instruction loop on integers: a hand-built `while` loop of
// 400 steps on a global variable, once with every number below 500 (the
// shared small integers) and once counting from 100000 (pooled temporary
// integers). The counters give loop steps per second and calls of the
// global allocator (operator new, replaced below) per run of the loop.
#include "bench/heapcount.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "base/hooks.h"
#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/variablevalues.h"

namespace {

constexpr int kSteps = 400;

// A shell whose code list holds, from `from`:
//   i = start; while i < start + 400: i = i + 1
// as the compiler lays it out: the assignment target pushed as an operand,
// the test as compare-and-set with a conditional jump.
class LoopSession {
public:
    explicit LoopSession(int start) {
        InitLogicalValues();
        vunHooks().outWrite = [](const char*, size_t) {};
        shell = std::make_unique<VUNShell>();
        I = shell->interpreter;
        I->makeCurrent();
        counter = new GlobalVariableValue("i", nullptr);
        counter->addRef();
        from = shell->code->size();
        pushOperand(counter);  // i = start
        pushOperand(new IntValue(start));
        op(OcAssign);
        const int test = pushValueOf(counter);  // while i < start + 400
        pushOperand(new IntValue(start + kSteps));
        op(OcCondLs);
        const int exitJump = op(OcJumpIfNotCond);
        pushOperand(counter);  // i = i + 1
        pushValueOf(counter);
        pushOperand(I->smallInts[1]);
        op(OcAdd);
        op(OcAssign);
        op(OcJump, test);
        shell->code->at(exitJump)->arg = shell->code->size();
    }
    ~LoopSession() { counter->release(); }

    // Runs the loop once; false when it failed or ended on a wrong count.
    bool run() {
        int pcOut;
        if (I->runSubCode(from, -1, pcOut) != 1 || I->valueStack->count != 0) return false;
        return integerOperand(counter->getValue(I)) == end;
    }

    int end = 0;

private:
    int pushOperand(Value* v) {
        v->addRef();
        return shell->code->append(new VunInstr(BcPushOperand, v));
    }
    int pushValueOf(Value* variable) {
        variable->addRef();
        return shell->code->append(new VunInstr(BcPushValue, variable));
    }
    int op(OpCode code, int arg = kNoAddr) { return shell->code->append(new VunInstr(code, arg)); }

    HooksGuard guard_;
    std::unique_ptr<VUNShell> shell;
    Interpreter* I = nullptr;
    GlobalVariableValue* counter = nullptr;
    int from = 0;
};

void runLoop(benchmark::State& state, int start) {
    LoopSession session(start);
    session.end = start + kSteps;
    if (!session.run()) {
        state.SkipWithError("the loop did not run");
        return;
    }
    const long before = heapAllocs;
    for (auto _ : state) {
        if (!session.run()) {
            state.SkipWithError("the loop failed");
            break;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kSteps);
    const double allocs = static_cast<double>(heapAllocs - before);
    state.counters["allocsPerRun"] = benchmark::Counter(allocs / runs);
}

void BM_IntegerLoopSmallInts(benchmark::State& state) { runLoop(state, 0); }
BENCHMARK(BM_IntegerLoopSmallInts);

void BM_IntegerLoopPooled(benchmark::State& state) { runLoop(state, 100000); }
BENCHMARK(BM_IntegerLoopPooled);

}  // namespace
