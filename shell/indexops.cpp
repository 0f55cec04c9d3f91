// Index, attribute, size and inline conversion operations.
#include "shell/interpreter.h"
#include "shell/vuncode.h"

Interpreter::OpStep Interpreter::indexOp(VunInstr* instr) {
    vun_wrer("illegal instruction code %d\n", static_cast<int>(instr->opCode));
    return OpStep::Fail;
}
