// Speed of one statement at the prompt: "x = x + 1" handed to the run-buffer
// routine with the prompt's compiler, on a shell with the whole built-in
// catalogue. Each buffer is recorded as a source, compiled onto the code
// list and run, as a typed line is. The counters give buffers per second and
// calls of the global allocator per buffer.
#include "bench/heapcount.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vuninit.h"
#include "shell/vunsh.h"

namespace {

constexpr char kStatement[] = "x = x + 1";
// Buffers run between two cut-backs of the code and source lists, which only
// grow in a session; the cut-back is not timed.
constexpr int kBuffersPerCut = 4096;

// The run-buffer routine takes over a block from the C allocator.
char* copyText(const char* text) {
    const size_t size = std::strlen(text) + 1;
    char* block = static_cast<char*>(std::malloc(size));
    std::memcpy(block, text, size);
    return block;
}

// The program's shell without a start-up script or standard input.
class PromptSession {
public:
    PromptSession() {
        VunInit();
        static char name[] = "vun";
        static char noStartup[] = "-n";
        static char* argv[] = {name, noStartup, nullptr};
        shell = std::make_unique<VUNShell>(2, argv, true, false);
        ok = run("x = 0") == 0;
        codeStart = shell->code->size();
        sourceStart = shell->sources->count;
    }
    ~PromptSession() {
        shell.reset();
        VunDone();
    }

    // The status of one buffer run at the prompt.
    int run(const char* text) {
        char stdinName[] = "stdin";
        return shell->runBuffer(shell->interpreter, shell->parser, stdinName, copyText(text), -1, 1,
                                nullptr);
    }

    // Drops the instructions and sources of the buffers run since the start.
    void cutBack() {
        shell->code->truncate(codeStart);
        for (int i = shell->sources->count - 1; i >= sourceStart; --i) shell->sources->Free(i);
    }

    std::unique_ptr<VUNShell> shell;
    bool ok = false;
    int codeStart = 0;
    int sourceStart = 0;
};

void BM_RunBuffer(benchmark::State& state) {
    PromptSession session;
    if (!session.ok) {
        state.SkipWithError("the shell could not run \"x = 0\"");
        return;
    }
    const long allocsBefore = heapAllocs;
    int sinceCut = 0;
    for (auto _ : state) {
        if (session.run(kStatement) != 0) {
            state.SkipWithError("\"x = x + 1\" failed");
            break;
        }
        if (++sinceCut == kBuffersPerCut) {
            state.PauseTiming();
            session.cutBack();
            sinceCut = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs/buffer"] = benchmark::Counter(
        static_cast<double>(heapAllocs - allocsBefore) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RunBuffer);

}  // namespace
