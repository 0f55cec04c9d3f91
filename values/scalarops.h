// Helpers shared by the scalar value classes (integers, reals, nulls,
// logicals, strings): the division-by-zero refusal, attribute-list copies
// and text repetition. Private to values/.
#pragma once

#include "values/valuecontext.h"
#include "values/values.h"

// Reports "Division by zero\n" through the script error writer; null.
Value* refuseDivisionByZero();

// Reports "division by zero\n" (the in-place form); null.
Value* refuseDivisionByZeroInPlace();

// Gives `to` a copy of `from`'s attribute list (the list's own makeCopy,
// held with one reference); nothing when `from` has none. Returns `to`.
Value* copyAttlist(Value* from, Value* to);

// `text` repeated `n` times; a negative `n` repeats the reversed text -n
// times. The count is taken whole (64 bits): a result longer than a string
// holds (2147483646 bytes), or larger than memory can give, throws
// EOutOfMemory before anything is made.
VunString repeatedString(const VunString& text, long n);

// A new string value of `repeatedString(text, n)`.
Value* repeatedText(const VunString& text, long n);

// The text of a string value operand.
const VunString& stringOperand(const Value* v);

// ---- Blocks of the interpreter's pools ----
// A pool of every interpreter, named by its member of ValueContext.
using PoolMember = MemoryManager* ValueContext::*;
// A block of `I`'s pool; std::bad_alloc when none can be had.
void* takePoolBlock(Interpreter* I, PoolMember pool);
// Gives `block` back to `I`'s pool.
void givePoolBlock(Interpreter* I, PoolMember pool, void* block);
// Destroys `v` and gives its block back to `I`'s pool. `I` is passed in so
// that it is read from the value before the destructor runs.
template <class T>
void destroyIntoPool(T* v, Interpreter* I, PoolMember pool) {
    v->~T();
    givePoolBlock(I, pool, v);
}

// ---- Arrays made by the scalar conversions (defined by the array layer) ----
// Each answers a new array with count 0 and flags 13.
class VunBitSet;
// An integer array of the `n` values at `values` (n may be 0).
Value* makeIntArray(const int* values, int n);
// A one-element integer array whose element is null.
Value* makeNullIntArray();
// A real array of the `n` values at `values`.
Value* makeRealArray(const double* values, int n);
// A one-element string array.
Value* makeTextArray(const VunString& text);
// A one-bit-per-element logical array taking over `bits`.
Value* makeLogicalArray(VunBitSet* bits);
// A copy of the integer (real) array `array` with `v` inserted first.
Value* prependToIntArray(Value* array, int v);
Value* prependToRealArray(Value* array, double v);
// Replaces every element x of the real array `array` by `base` ** x.
void raiseRealArray(double base, Value* array);
// Replaces every element x of the matrix `matrix` by `base` ** x.
void raiseMatrix(double base, Value* matrix);
