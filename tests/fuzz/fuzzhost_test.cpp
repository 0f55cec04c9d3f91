// The fuzz targets' shell: every input starts from the state a fresh run of
// a script would, whatever the input before it left behind.
#include "tests/fuzz/fuzzhost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/vunobjects.h"

namespace {

void runText(const std::string& text) {
    fuzzhost::runScript(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    fuzzhost::endInput();
}

// What a run must not hand on to the next input: an instruction position,
// values on any stack, a stop.
void expectCleanState(const Interpreter& I) {
    EXPECT_EQ(I.pc, -1);
    EXPECT_EQ(I.currentInstr(), nullptr);
    EXPECT_EQ(I.valueStack->count, 0);
    EXPECT_EQ(I.tempStack->count, 0);
    EXPECT_EQ(I.localStack->count, 0);
    EXPECT_EQ(I.iteratorStack->count, 0);
    EXPECT_EQ(I.thisStack->count, 0);
    EXPECT_EQ(I.pipeStack->count, 0);
    EXPECT_EQ(I.stopFlag, 0);
    EXPECT_EQ(I.errorFlag, 0);
}

TEST(FuzzHost, EachInputEndsWithTheStateOfAFreshRun) {
    const struct {
        const char* name;
        const char* text;
    } rows[] = {
        // `quit` stops the run inside a call: the position after it is
        // 0, the first instruction of the code list.
        {"quit", "x = 1\nquit\n"},
        {"quit inside a function", "function f()\n    quit\nendfunction\nf()\n"},
        // Bare expression statements are shown, as in a script, and leave
        // nothing on the value stack.
        {"expression statements", "1\n2\n\"three\"\n"},
        {"attribute form of a number", "<1, name=1>\n"},
        // The operation budget stops the loop with its counter held.
        {"endless loop", "for i = 1, 1000000000\n    i\nendfor\n"},
        {"failed statement", "y = 1 + nosuchname()\n"},
        {"syntax error", "print (1\n"},
    };
    Interpreter& I = fuzzhost::interpreter();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        runText(row.text);
        expectCleanState(I);
        // The next input runs as if it came first.
        runText("z = 2\n");
        expectCleanState(I);
    }
}

// The names an input made go after it; the shell's own stay, also when the
// input's first use of built-ins made them then and moved the start-up
// entries after them (the clustering module's class is among the last).
TEST(FuzzHost, AnInputTakesOnlyTheNamesItMadeAway) {
    runText(
        "function g()\n    return Sin(1) + Cos(1) + Tan(1) + Sqrt(4) + Abs(-1)\nendfunction\n"
        "x = g()\nprint Replace.global\n");
    IndexedVunObjects& table = *fuzzhost::shell().objects;
    EXPECT_EQ(table.atObj("g", false), nullptr);
    for (const char* name : {"Sin", "Cos", "Tan", "Sqrt", "Abs", "Replace", "Cluster"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(table.atObj(name, false), nullptr);
    }
}

}  // namespace
