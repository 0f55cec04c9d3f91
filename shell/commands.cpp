// Handlers of the shell commands.
#include "shell/commands.h"

#include <cstdio>

#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

// The text of argument `i`; `fallback` when it is missing or not a string
// (an optional argument left out arrives as the no-value).
VunString textArgument(int n, Value** arguments, int i, const char* fallback, Interpreter* I) {
    if (i >= n) return VunString(fallback);
    Value* v = arguments[i]->getValue(I);
    VunString text = v != nullptr && v->type() == VTString
                         ? static_cast<const StringValue*>(v)->text()
                         : VunString(fallback);
    dropTemporary(v, arguments[i]);
    return text;
}

// The number of argument `i` as an integer; `fallback` when it is missing or
// not a number.
int integerArgument(int n, Value** arguments, int i, int fallback, Interpreter* I) {
    if (i >= n) return fallback;
    Value* v = arguments[i]->getValue(I);
    int number = fallback;
    if (v != nullptr && isIntegerValue(v))
        number = static_cast<int>(integerOperand(v));
    else if (v != nullptr && isNumericValue(v))
        number = static_cast<int>(numericOperand(v));
    dropTemporary(v, arguments[i]);
    return number;
}

}  // namespace

Value* cmdQuit(int n, Value** arguments, Interpreter* I) {
    // The running code ends after this instruction, and no buffer runs
    // after it.
    I->pc = -1;
    I->stopFlag = 1;
    I->cursor = nullptr;
    QuitShell = 1;

    const VunString message = textArgument(n, arguments, 0, "", I);
    const int returnValue = integerArgument(n, arguments, 1, 0, I);
    if (!message.isEmpty()) {
        std::fwrite(message.cs(), 1, static_cast<size_t>(message.length()), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    VUNShell* shell = I->shell != nullptr ? I->shell : Current_Shell;
    if (shell != nullptr) shell->exitStatus = returnValue;
    return I->noValue;
}
