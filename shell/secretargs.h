// Arguments that must not be shown: the password of ConnectMysql, the key or
// password of Crypt and Decrypt. The command history (which the session log
// and crash reports show) writes "***" in their place; the call echo of a
// refused call does too, or shows only the argument types of a cipher call.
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

// `line` with the secret argument of every call of such a function written
// as "***": in "f(a, b)" and in the command form "f a, b"; quotes,
// parentheses and brackets inside arguments are respected.
VunString maskSecretArguments(const VunString& line);
