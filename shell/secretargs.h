// Arguments that must not be shown: the password of ConnectMysql. The call
// echo of a refused call and the command history (which the session log
// and crash reports show) write "***" in their place.
#pragma once

#include "base/vunstring.h"

class Value;

// The 0-based position of the secret argument of the built-in `function`;
// -1 when it has none.
int secretArgument(const char* function);

// The argument list of a call of `function` as the call echo writes it
// (see index2str), its secret argument written as "***".
VunString shownArguments(const char* function, int n, Value** values);

// `line` with the secret argument of every call of such a function written
// as "***": in "f(a, b)" and in the command form "f a, b"; quotes,
// parentheses and brackets inside arguments are respected.
VunString maskSecretArguments(const VunString& line);
