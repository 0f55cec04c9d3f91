// Arguments that must not be shown (base/secretmask.h lists them): the echo
// of a refused call writes "***" in place of a secret argument, or shows only
// the argument types of a cipher call.
#pragma once

#include "base/vunstring.h"

class Value;

// The 0-based position of the secret argument of the built-in `function`;
// -1 when it has none.
int secretArgument(const char* function);

// The argument list of a call of `function` as the call echo writes it
// (see index2str), its secret argument written as "***"; for a cipher call,
// the type names of the arguments alone.
VunString shownArguments(const char* function, int n, Value** values);
