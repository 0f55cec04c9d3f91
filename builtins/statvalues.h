// Result values shared by the statistics built-ins: numbers of the element
// type of the array they come from, and results read through `at`.
#pragma once

#include <climits>

#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/values.h"

// A new value (count 0) holding `x`, of the type of an element.
inline Value* newPlainNumber(double x) { return new RealValue(x); }
inline Value* newPlainNumber(int x) { return new IntValue(x); }
// The same from the running interpreter's pools.
inline Value* newFastNumber(Interpreter* I, double x) { return newFastReal(I, x); }
inline Value* newFastNumber(Interpreter* I, int x) { return newFastInt(I, x); }

// An integer total: a pool integer when it fits 32 bits, else a 64-bit
// integer.
inline Value* newWholeNumber(Interpreter* I, long x) {
    if (x >= INT_MIN && x <= INT_MAX) return newFastInt(I, static_cast<int>(x));
    return new BigIntValue(x);
}

// A value that carries one reference of the caller (what `at` answers)
// handed over as a result, with that reference given up.
inline Value* handOver(Value* held) {
    if (held != nullptr) held->setRefCount(held->refCount() - 1);
    return held;
}
