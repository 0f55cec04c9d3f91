// Result values shared by the statistics built-ins: numbers of the element
// type of the array they come from, results read through `at`, and clipped
// copies of arrays.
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

// A copy of the array to be changed element by element: no sorted mark.
template <class ArrayValue>
ArrayValue* unsortedCopy(Value* array) {
    auto* copy = static_cast<ArrayValue*>(array->makeCopy());
    copy->setSortedMark(0);
    return copy;
}

// A copy of the integer or real array with every element below `low`
// raised to it and every element above `high` lowered to it (NaN elements
// stay); unchanged when high < low.
template <class ArrayValue, class T>
Value* clampedCopy(Value* array, T low, T high) {
    ArrayValue* copy = unsortedCopy<ArrayValue>(array);
    if (high < low) return copy;
    const auto& y = copy->storage();
    for (int i = 0; i < y.size; ++i) {
        if (y.data[i] < low)
            y.data[i] = low;
        else if (y.data[i] > high)
            y.data[i] = high;
    }
    return copy;
}
