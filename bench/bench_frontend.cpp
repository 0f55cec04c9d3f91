// Front-end speed: scanning a megabyte of script into tokens.
#include <benchmark/benchmark.h>

#include <string>

#include "base/hooks.h"
#include "shell/interpreter.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/scaner.h"
#include "values/variablevalues.h"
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

// One call of a script function of three parameters with an empty body:
// frame built, arguments bound, frame taken down.
void BM_CallScriptFunction(benchmark::State& state) {
    InitLogicalValues();
    HooksGuard guard;
    vunHooks().runSubCode = [](void*, int, int, int) { return 1; };
    Interpreter interp(nullptr, nullptr, nullptr, nullptr);
    auto* f = new UserFunctionValue(0, "f");
    f->addRef();
    const char* names[] = {"a", "b", "c"};
    for (int k = 0; k < 3; ++k)
        f->addParam(names[k], new LocalVariableValue(names[k], k, -1), 0, VTUnknown);
    Value* arguments[3];
    for (int k = 0; k < 3; ++k) {
        arguments[k] = new IntValue(k);
        arguments[k]->addRef();
    }
    for (auto _ : state) {
        ValueRef result = ValueRef::adopt(f->run(3, arguments, &interp));
        benchmark::DoNotOptimize(result.get());
    }
    for (Value* v : arguments) v->release();
    f->release();
}
BENCHMARK(BM_CallScriptFunction);

}  // namespace
