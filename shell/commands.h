// Handlers of the shell commands.
#pragma once

class Interpreter;
class Value;

// quit [message [, returnValue]]: ends the running code and the session;
// the message goes to standard error, the return value becomes the exit
// code. The interpreter's no-value.
Value* cmdQuit(int n, Value** arguments, Interpreter* I);
