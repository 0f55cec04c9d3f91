// The check of compiled code before it may run: every instruction of a
// body is known, its jumps and error targets stay inside the body, and
// along every path each operation finds the values it takes on the value
// stack above the body's base (the argument markers the marker operations
// pop down to included).
#pragma once

#include "base/vunstring.h"

class VunCode;

// Checks the body [`start`, `end`) of `code`, entered at `start` with an
// empty stack. True when it passes; otherwise false, and `why` (may be
// null) says at which instruction and why. O(n) in instructions times the
// few times a join point's depth can fall.
[[nodiscard]] bool verifyCodeBody(const VunCode& code, int start, int end, VunString* why);
