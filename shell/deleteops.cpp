// Deletion of objects, selections and classes.
#include "shell/interpreter.h"

int Interpreter::deleteOp(int opCode) {
    return vun_wrer("illegal instruction code %d\n", opCode);
}
