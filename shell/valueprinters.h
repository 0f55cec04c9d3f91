// How values, argument lists and callables are named in run-time messages.
#pragma once

#include "base/vunstring.h"

class Value;

// The printable name of a callable: "Class.method" for a method of a script
// class, else the value's own name.
VunString func_name(Value* v);
// A value in a message: its type text, and for an integer, logical, real or
// string the value in parentheses (a string in double quotes, cut to
// `error.varStringLength` bytes followed by "...").
VunString rvalue(Value* v);
// A variable by its name, any other value as `rvalue`.
VunString lvalue(Value* v);
// The `rvalue` texts of `n` values joined by ","; values of unknown type
// are left out with their separator.
VunString index2str(int n, Value** values);
// Reverses `n` values in place when n is 2, 3 or 4 (multi-index operands
// are popped last first); any other count is left as it is.
void reverse_index(Value** values, int n);
