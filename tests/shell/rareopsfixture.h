// Fixture of the tests of the rarer operations the loop hands to the
// dispatcher: values pushed straight onto the stack, one operation run as
// the loop runs it, global variables, the console captured.
#pragma once

#include <string>

#include "tests/shell/consolecapture.h"
#include "tests/shell/runfixture.h"

class RareOpsFixture : public RunFixture {
protected:
    // Pushes a new value straight onto the value stack.
    void put(Value* v) { I->push(v); }
    // Runs `op` through the dispatcher on the interpreter's own `pc`, as
    // the loop hands it on.
    int perform(OpCode op, int flags = 0) { return I->performInstr(op, flags, I->pc); }
    // A new global variable `name` holding `v` (may be null).
    GlobalVariableValue* global(const char* name, Value* v) {
        auto* variable = new GlobalVariableValue(name, v);
        shell->objects->Insert(variable);
        return variable;
    }
    // The error line of `message` for an instruction without a source.
    static std::string errorLine(const std::string& message) {
        return " Error> " + message.substr(0, message.size() - 1) + " \n";
    }
};
