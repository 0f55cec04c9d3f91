// Collection constructors, target lists, ranges and multi-index operations.
#include "shell/interpreter.h"

int Interpreter::collectionOp(int opCode) {
    return vun_wrer("illegal instruction code %d\n", opCode);
}
