// The stepping debugger of the instruction loop: at a check point it shows
// the source line before the instruction just run, once per line, and asks
// whether to go on, stop stepping or quit; any other answer is an
// expression whose value it shows before asking again.
#include <cstring>

#include "base/hooks.h"
#include "language/liteparser.h"
#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "shell/vunio.h"

namespace {

constexpr const char kPrompt[] = "Debug(N(ext)/S(tep)/C(ontinue)> ";

// Lines without text count as the same line, so an instruction without a
// source line is never shown.
bool sameLine(const VunString& a, const VunString& b) {
    return a.length() == b.length() &&
           (a.length() == 0 || std::memcmp(a.cs(), b.cs(), static_cast<size_t>(a.length())) == 0);
}

void writeLine(const VunString& text) {
    vunOutWrite(text.cs(), static_cast<size_t>(text.length()));
    vunOutWrite("\n", 1);
}

// One answer: through the line editor's hook when there is one, else one
// line of the console input after the prompt. The end of input answers
// "C", so that a session without a terminal is not asked again.
VunString readAnswer(const Interpreter& I) {
    VunString answer;
    bool got;
    if (I.readDebugAnswer != nullptr) {
        got = I.readDebugAnswer(kPrompt, "N", "NSC", answer);
    } else {
        vunOutWrite(kPrompt, sizeof kPrompt - 1);
        vunOutFlush();
        got = vunin.readString(answer, false, false, false);
    }
    if (!got) return VunString("C");
    if (answer.isEmpty()) return VunString("N");
    return answer;
}

// Evaluates `text` with the substitution parser and shows the first value
// it yields; nothing when it yields none.
void showExpression(Interpreter& I, const VunString& text) {
    LiteParser& parser = *I.liteParser;
    parser.Reset(text.cs(), false, nullptr);
    parser.lookUp = 1;
    Value** results = parser.eval();
    if (results != nullptr && results[0] != nullptr) {
        writeLine(results[0]->asString(nullptr, nullptr));
    }
}

}  // namespace

void Interpreter::spendOperation() {
    if (--opBudget <= 0) stopFlag = 1;
}

void Interpreter::stepDebugger(const VunInstr* instr) {
    if ((stepMode & kStepBudget) != 0) spendOperation();
    if (stopFlag || (stepMode & kStepAsk) == 0) return;
    const VunString line = instr->sourceLinePrev();
    if (sameLine(line, lastShownLine)) return;
    writeLine(line);
    lastShownLine = line;
    for (;;) {
        const VunString answer = readAnswer(*this);
        if (answer == "C") {
            stepMode &= static_cast<unsigned char>(~kStepAsk);
            return;
        }
        if (answer == "N" || answer == "S") return;
        if (answer == "quit") {
            stopFlag = 1;
            return;
        }
        showExpression(*this, answer);
    }
}
