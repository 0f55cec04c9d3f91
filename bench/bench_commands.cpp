// Speed of the shell commands' text paths: "show" of a 1 MB display with
// its output gathered into a variable (the redirection buffer grows
// greedily), and the conversion of a 1 MB help topic to terminal text (one
// pass). Both report bytes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "shell/commands.h"
#include "shell/interpreter.h"
#include "shell/vunhelp.h"
#include "shell/vunsh.h"
#include "values/functionvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace {

constexpr int kDisplayBytes = 1 << 20;

// A 1 MB text of short lines, as a long listing prints.
std::string display() {
    std::string text;
    text.reserve(kDisplayBytes + 64);
    for (int line = 0; static_cast<int>(text.size()) < kDisplayBytes; ++line)
        text += "line " + std::to_string(line) + " of a long display\n";
    text.resize(kDisplayBytes);
    return text;
}

void BM_RedirectedShow(benchmark::State& state) {
    InitLogicalValues();
    VUNShell shell;
    Interpreter* I = shell.interpreter;
    I->makeCurrent();
    // The running "show" with its option output="s".
    auto* show = new CommandValue("show");
    show->addRef();
    show->addOptionalArg("output", new StringValue("s"));
    I->callStack->push(show);
    Value* text = new StringValue(display().c_str());
    text->addRef();
    Value* arguments[1] = {text};
    for (auto _ : state) {
        Value* result = cmdShow(1, arguments, I);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDisplayBytes));
    I->callStack->pop();
    text->release();
    show->release();
}
BENCHMARK(BM_RedirectedShow)->Unit(benchmark::kMillisecond);

void BM_OutHtml(benchmark::State& state) {
    // Paragraphs with bold words, links and line breaks.
    std::string topic;
    topic.reserve(kDisplayBytes + 128);
    while (static_cast<int>(topic.size()) < kDisplayBytes)
        topic +=
            "Some <b>bold</b> words and a <a href=\"x\">link</a> in a paragraph that runs "
            "on\nover the line end into the next one.<br>\n";
    topic.resize(kDisplayBytes);
    for (auto _ : state) {
        VunString text = outHtml(topic.c_str());
        benchmark::DoNotOptimize(text.cs());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDisplayBytes));
}
BENCHMARK(BM_OutHtml)->Unit(benchmark::kMillisecond);

}  // namespace
