// Contexts, temporaries, pointers and the pipe.
#include "shell/interpreter.h"
#include "shell/vuncode.h"

Interpreter::OpStep Interpreter::contextOp(VunInstr* instr) {
    vun_wrer("illegal instruction code %d\n", static_cast<int>(instr->opCode));
    return OpStep::Fail;
}
