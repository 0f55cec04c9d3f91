// Small helpers shared by the array classes. Private to arrays/.
#pragma once

#include <cmath>

#include "base/hooks.h"
#include "values/values.h"

// A real rounded half up to an integer: floor(x + 0.5).
inline int roundHalfUp(double x) { return static_cast<int>(std::floor(x + 0.5)); }

// `x` rounded half up into `out` when the result is a 32-bit integer; false
// for a NaN, an infinity or a real beyond that range (`out` unchanged).
inline bool roundsToInt(double x, int& out) {
    const double r = std::floor(x + 0.5);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
    out = static_cast<int>(r);
    return true;
}

// Holds the answer of `source->convert(...)` once: `convert` answers the
// source itself with a reference added when no conversion was needed, and a
// new value (count 0) otherwise.
inline ValueRef heldConversion(Value* source, Value* converted) {
    return converted == source ? ValueRef::adopt(converted) : ValueRef(converted);
}

// A plain integer index (a position), not a character (which names).
inline bool isPositionIndex(const Value* index) {
    return index->type() == VTInteger && index->subtype() != VTChar;
}

// Gives up the hold on a new value and hands it over with the count it had
// before it was held (results of operators carry no reference).
inline Value* handOver(ValueRef& held) {
    Value* v = held.detach();
    if (v != nullptr) v->setRefCount(v->refCount() - 1);
    return v;
}

// Runs `fn` with `argc` arguments on `I` (the running interpreter for
// null) through the interpreter hook when the shell installed one, else
// by its own `run`; the result holds one reference, null when there is
// none.
inline Value* callFunction(Value* fn, int argc, Value** args, Interpreter* I) {
    const VunHooks& hooks = vunHooks();
    if (hooks.callFunction != nullptr) {
        return static_cast<Value*>(
            hooks.callFunction(fn, argc, reinterpret_cast<void**>(args), I));
    }
    return fn->run(argc, args, I);
}
