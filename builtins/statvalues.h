// Result values shared by the statistics built-ins: numbers of the element
// type of the array they come from, results read through `at`, clipped
// copies of arrays, and the one rule by which null elements stay out of
// every statistic (`NonNullElements`).
#pragma once

#include <climits>
#include <initializer_list>
#include <vector>

#include "arrays/basearrayvalues.h"
#include "base/vunbitset.h"
#include "containers/array.h"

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

// The kind of numbers an array holds for the statistics: whole numbers
// (integer arrays, general arrays of 64-bit integers), reals (real
// arrays), or other values.
enum class NumberKind { None, Whole, Real };
NumberKind numberKind(BaseArrayValue* array);
// Element `i` (0-based, not null) as a whole number or as a real.
long wholeAt(BaseArrayValue* array, int i);
double realAt(BaseArrayValue* array, int i);
// What wholeColumn makes of values that do not all fit 32 bits.
enum class WideForm { Long, Real };
// A new column of `values` (null where `nulls` says 1): an integer array
// when every value fits 32 bits, else a general array of 64-bit integers
// (`WideForm::Long`) or a real array (`WideForm::Real`).
BaseArrayValue* wholeColumn(const std::vector<long>& values, const std::vector<char>& nulls,
                            WideForm wide);

// The positions of one or more arrays of one size that take part in a
// statistic: those at which no array holds a null. Every statistic and
// aggregate reads its elements through this, so a null element is left
// out everywhere alike and the count is that of the others. When no array
// holds a null the storages are read as they are, without a copy.
class NonNullElements {
public:
    // `arrays` all hold `n` elements (null entries are skipped).
    NonNullElements(std::initializer_list<BaseArrayValue*> arrays, int n) : n_(n) {
        for (BaseArrayValue* a : arrays) {
            if (a == nullptr || !hasNull(a, n)) continue;
            if (kept_.empty()) kept_.assign(size_t(n), 1);
            for (int i = 0; i < n; ++i)
                if (a->isNull(i)) kept_[size_t(i)] = 0;
        }
        count_ = n;
        if (!kept_.empty()) {
            count_ = 0;
            for (char k : kept_) count_ += k;
        }
    }
    // The number of positions taken.
    int size() const { return count_; }
    // True when position `i` (0-based) is taken.
    bool taken(int i) const { return kept_.empty() || kept_[size_t(i)] != 0; }
    // The elements of `storage` at the taken positions: its own block when
    // every position is taken, else packed into `packed`.
    template <class T>
    const T* values(const Array<T>& storage, std::vector<T>& packed) const {
        if (kept_.empty()) return storage.data;
        packed.clear();
        packed.reserve(size_t(count_));
        for (int i = 0; i < n_; ++i)
            if (kept_[size_t(i)] != 0) packed.push_back(storage.data[i]);
        return packed.data();
    }

private:
    static bool hasNull(BaseArrayValue* a, int n) {
        // An array of values may hold null items without marks.
        if (a->hasFlag(kFlagCollection)) {
            for (int i = 0; i < n; ++i)
                if (a->isNull(i)) return true;
            return false;
        }
        const VunBitSet* mask = a->getNullMask();
        if (mask == nullptr) return false;
        // Whole cells first, then the bits of the last one.
        const int whole = mask->size() / VunBitSet::kBitsInCell;
        const unsigned* cells = mask->getData();
        for (int c = 0; c < whole; ++c)
            if (cells[c] != 0) return true;
        for (int i = whole * VunBitSet::kBitsInCell; i < mask->size(); ++i)
            if (mask->at(i)) return true;
        return false;
    }

    int n_;
    int count_ = 0;
    std::vector<char> kept_;  // empty: every position is taken
};

// The values of a typed array (`IarrayValue`, `RarrayValue`) that are not
// null, with the array's sorted mark (packing keeps the order).
template <class T>
struct PresentValues {
    template <class A>
    explicit PresentValues(A* array) : kept({array}, array->storage().size) {
        data = kept.values(array->storage(), packed);
        size = kept.size();
        total = array->storage().size;
        sortedMark = array->getSortedMark();
    }
    PresentValues(const PresentValues&) = delete;
    PresentValues& operator=(const PresentValues&) = delete;
    // True when the array has elements and every one is null.
    bool allNull() const { return size == 0 && total > 0; }
    NonNullElements kept;
    std::vector<T> packed;
    const T* data = nullptr;
    int size = 0;
    int total = 0;
    int sortedMark = 0;
};
