// The stepping debugger of the instruction loop.
#include "shell/interpreter.h"
#include "shell/vuncode.h"

void Interpreter::stepDebugger(const VunInstr*) {}
