// Script calls, directories, folders, preference holders and profiling.
#include "shell/interpreter.h"

int Interpreter::scriptOp(int opCode, int&) {
    return vun_wrer("illegal instruction code %d\n", opCode);
}
