// Identifiers of live values: texts of lower-case hexadecimal digits that
// name a value while it lives. They come from a registry of the identifiers
// handed out, never from an address, so a text can only ever find a value
// that is alive; a value's entry leaves when the value is destroyed, and an
// identifier is never handed out twice.
#pragma once

#include "base/vunstring.h"

class Value;

// The identifier of `v`: the one handed out before, else a new one.
VunString valueIdOf(Value* v);
// The live value the identifier `text` names; null for any other text.
Value* valueById(const char* text);
// Withdraws the identifier of `v`; nothing when it has none. The value's
// destructor calls it.
void forgetValueId(Value* v);
