// Show, string evaluation and "$" substitution.
#include "shell/interpreter.h"

int Interpreter::showOp(int opCode, int) {
    return vun_wrer("illegal instruction code %d\n", opCode);
}
