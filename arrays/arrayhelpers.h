// Small helpers shared by the array classes. Private to arrays/.
#pragma once

#include <cmath>

#include "arrays/basearrayvalues.h"
#include "base/hooks.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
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

// The Euclidean norm of `n` stored numbers, summed in double precision.
template <typename T>
double euclideanNorm(const T* data, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double v = data[i];
        sum += v * v;
    }
    return std::sqrt(sum);
}

// Holds the answer of `source->convert(...)` once: `convert` answers the
// source itself with a reference added when no conversion was needed, and a
// new value (count 0) otherwise.
inline ValueRef heldConversion(Value* source, Value* converted) {
    return converted == source ? ValueRef::adopt(converted) : ValueRef(converted);
}

// The real of `v` into `out`: an integer or real itself, anything else
// through its asRealValue; false (`out` unchanged) when that gives none.
bool realOfValue(Value* v, double& out);

// A selection of `array` by a one-bit logical array of the bits `mask`;
// a new value (count 0).
Value* maskSelection(Value* array, const VunBitSet& mask);

// Whether `v` is a collection or an array of exactly those classes, whose
// copy and comparison walk held ones of their kind without recursion.
bool isPlainHolder(const Value* v);

// One more level in `depth` for as long as it lives: the walks that recurse
// once per level of collections held in collections count their depth so,
// to refuse a value nested deeper than the native stack takes.
class NestingLevel {
public:
    explicit NestingLevel(int& depth) : depth_(depth) { ++depth_; }
    ~NestingLevel() { --depth_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    int& depth_;
};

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
        return static_cast<Value*>(hooks.callFunction(fn, argc, reinterpret_cast<void**>(args), I));
    }
    return fn->run(argc, args, I);
}

// The fast reads of the numeric arrays: an integer index reads the position;
// a range without the exclusion mark copies its elements in one block (with
// the slice of the null mask) into a new array of the same kind, or reports
// "index out of range [1:count]" for an unusable range. Every other index
// goes to the array base. The result carries one reference for the caller.
template <class TypedArray>
Value* numericAt(TypedArray* self, Value* index, Interpreter* I) {
    if (isPositionIndex(index)) return self->atScriptPosition(integerOperand(index), I);
    if (index->type() != VTRange || static_cast<RangeValue*>(index)->isExcluding())
        return self->BaseArrayValue::At(index, I);
    auto* range = static_cast<RangeValue*>(index);
    const int count = self->size(0, -1);
    int from = range->start();
    int to = range->end();
    if (!checkRange(from, to, count, true)) {
        self->rangeError(-1, false);
        return nullptr;
    }
    const int n = to < from ? 0 : to - from + 1;
    auto* slice = new TypedArray(self->storage().data + from - 1, n);
    if (self->getNullMask() != nullptr) slice->takeMaskSlice(*self->getNullMask(), from - 1, n);
    slice->addRef();
    return slice;
}
