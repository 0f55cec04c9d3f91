// The plain listing of a code list, for debugging the compiler.
#pragma once

#include "base/vunstring.h"

class VunCode;

// Writes one line per push-operand instruction (index, " operand   = ", the
// operand's text) and per operation (index, " operation = ", its number) of
// `code` to `vunout`, then one empty line.
void showCode(VunCode* code);
// The decimal text of `n`, with a "0" in front when it has one character.
VunString leadZero(int n);
