// Compiled-code files: writing the code list into a file image and reading
// the image back, over a code list of 100 000 instructions and 1 000 script
// functions, in records (instructions and functions) per second.
#include <benchmark/benchmark.h>

#include <string>

#include "base/hooks.h"
#include "shell/interpreter.h"
#include "shell/sessionhooks.h"
#include "shell/vuncode.h"
#include "shell/vuncodefile.h"
#include "shell/vunsh.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"

namespace {

constexpr int kFunctions = 1000;
constexpr int kInstructions = 100000;

// A shell with the built-in catalogue and a compiled script of the wanted
// size, its messages dropped.
class CodeShell {
public:
    CodeShell() {
        InitLogicalValues();
        shell.interpreter->makeCurrent();
        VunHooks& hooks = vunHooks();
        hooks.outWrite = [](const char*, size_t) {};
        hooks.outFlush = [] {};
        installSessionHooks(hooks);
        shell.objects->addDefObjects(nullptr, nullptr);
        status = shell.compileBuffer("bench", strdupText(script()), false);
        compiled = status == 0 && shell.code->size() >= kInstructions;
    }

    // Functions with a few statements each, then top-level statements up
    // to the instruction count.
    std::string script() {
        std::string text;
        for (int i = 0; i < kFunctions; ++i) {
            const std::string n = std::to_string(i);
            text += "function f" + n + "(a, b)\n  c = a + b * " + n + "\n  d = c - a\n" +
                    "  return c + d + " + n + "\nendfunction\n";
        }
        // About 11 instructions a line, and some lines more.
        for (int i = 0; i < kInstructions / 11 + 100; ++i)
            text += "v = f" + std::to_string(i % kFunctions) + "(1, 2)\n";
        return text;
    }

    static char* strdupText(const std::string& text) {
        char* block = static_cast<char*>(VUNShell::VUNshellMalloc(text.size() + 1));
        text.copy(block, text.size());
        block[text.size()] = '\0';
        return block;
    }

    HooksGuard guard;
    VUNShell shell;
    int status = 0;
    bool compiled = false;
};

void BM_CodeWrite(benchmark::State& state) {
    CodeShell env;
    if (!env.compiled) {
        const std::string why = "compile failed: status " + std::to_string(env.status) + ", " +
                                std::to_string(env.shell.code->size()) + " instructions";
        state.SkipWithError(why.c_str());
        return;
    }
    const int records = env.shell.code->size() + kFunctions;
    for (auto _ : state) {
        VunString body;
        benchmark::DoNotOptimize(env.shell.code->write(body, env.shell.interpreter));
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CodeWrite)->Unit(benchmark::kMillisecond);

void BM_CodeRead(benchmark::State& state) {
    CodeShell env;
    VunString image = makeVunCodeMagic();
    if (!env.compiled || env.shell.code->write(image, env.shell.interpreter) == 0) {
        state.SkipWithError("compile or write failed");
        return;
    }
    VunCode& code = *env.shell.code;
    const int base = code.size();
    for (auto _ : state) {
        const int read =
            code.read(image.cs(), image.length(), '7', env.shell.rootFolder, nullptr, false);
        if (read == 0) state.SkipWithError("read failed");
        state.PauseTiming();
        code.truncate(base);
        state.ResumeTiming();
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(base + kFunctions),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CodeRead)->Unit(benchmark::kMillisecond);

}  // namespace
