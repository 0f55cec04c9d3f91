// Handlers of the shell commands.
#include "shell/commands.h"

Value* cmdQuit(int, Value**, Interpreter*) { return nullptr; }
