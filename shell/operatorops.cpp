// Operators off the integer fast path.
#include "shell/interpreter.h"
#include "shell/vuncode.h"

Interpreter::OpStep Interpreter::operatorOp(VunInstr* instr) {
    vun_wrer("illegal instruction code %d\n", static_cast<int>(instr->opCode));
    return OpStep::Fail;
}
