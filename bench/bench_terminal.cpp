// Speed of the terminal services: paged output against plain output through
// the console stream, and the completion of a name prefix in a large table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "shell/completion.h"
#include "shell/interpreter.h"
#include "shell/pager.h"
#include "shell/vuninit.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "values/vunobjects.h"

namespace {

constexpr int kTextBytes = 1 << 20;
constexpr int kLineBytes = 60;
constexpr int kTableNames = 10000;

int discard(int, const void*, int n) { return n; }

// Taller than the text: no page ever fills.
void tallScreen(int& columns, int& rows) {
    columns = 200;
    rows = 1 << 30;
}

std::string textOfLines() {
    std::string line(kLineBytes - 1, 'x');
    line += '\n';
    std::string text;
    while (static_cast<int>(text.size()) + kLineBytes <= kTextBytes) text += line;
    return text;
}

// state.range(0): 1 pages (`paging` set directly), 0 writes plainly. The
// stream writes to a routine that drops the bytes.
void BM_PagedWrite(benchmark::State& state) {
    const std::string text = textOfLines();
    VunOut out;
    out.fd = -1;
    out.writeRoutine = discard;
    const ScreenSizeRoutine saved = get_scr_size;
    get_scr_size = tallScreen;
    for (auto _ : state) {
        out.paging = static_cast<int>(state.range(0));
        out.pageLines = 0;
        // The text goes in lines, as shown values do.
        for (size_t at = 0; at < text.size(); at += kLineBytes)
            out.write(text.data() + at, kLineBytes);
        out.paging = 0;
    }
    get_scr_size = saved;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PagedWrite)->Arg(1)->Arg(0);

// Tab after a two-letter prefix that 100 of the 10 000 names of the table
// share: one walk over the table and a common prefix.
void BM_CompleteName(benchmark::State& state) {
    VunInit();
    {
        static char name[] = "vun";
        static char noStartup[] = "-n";
        static char* argv[] = {name, noStartup, nullptr};
        auto shell = std::make_unique<VUNShell>(2, argv, true, false);
        char text[32];
        for (int i = 0; i < kTableNames; ++i) {
            std::snprintf(text, sizeof text, "%c%cname%05d", 'a' + i % 10, 'a' + i / 10 % 10, i);
            shell->objects->addVariable(text, shell->interpreter, nullptr);
        }
        std::string printed;
        const VunWriteRoutine savedWrite = vunout.writeRoutine;
        vunout.writeRoutine = discard;
        for (auto _ : state) {
            VunString line("x = bc");
            int back = 0;
            VunString found = showHint(&line, line.length(), back);
            benchmark::DoNotOptimize(found);
        }
        vunout.writeRoutine = savedWrite;
    }
    VunDone();
}
BENCHMARK(BM_CompleteName);

}  // namespace
