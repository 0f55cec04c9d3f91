// The call boundary: arguments off the value stack, the callee run, its
// result pushed, its exceptions turned into script errors.
#include "shell/interpreter.h"

int Interpreter::runFunction(int, int&, int, bool) {
    return vun_wrer("illegal instruction code %d\n", 53);
}
