// Temporary settings and their undoing.
#include "shell/interpreter.h"

int Interpreter::settingOp(int opCode) {
    return vun_wrer("illegal instruction code %d\n", opCode);
}

void Interpreter::undoSettings(const VunInstr*) {}
