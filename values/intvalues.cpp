// Integer values: the shared 32-bit and 64-bit operations, the plain,
// pooled, character and element-count integers, and the 64-bit integer.
#include "values/intvalues.h"

#include "base/hooks.h"
#include "base/vunmessages.h"
#include "base/vunts.h"
#include "values/logvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/scalarops.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"

#include <climits>
#include <cmath>
#include <cstdlib>

// IntList hands out blocks of a literal 40 bytes, so a member that makes IntValue larger must stop
// the build here.
static_assert(sizeof(IntValue) <= 40, "integers are 40-byte pool blocks");

MemoryManager& IntList() {
    static MemoryManager pool(1000, 40, MemoryManager::Link::InObject);
    return pool;
}

MemoryManager& LongList() {
    // Never destroyed: a 64-bit value a static holds may be released after
    // the pool would have been, at the program's end.
    static MemoryManager& pool =
        *new MemoryManager(1000, sizeof(BigIntValue), MemoryManager::Link::InObject);
    return pool;
}

Value* makeIntValue(int value) { return new IntValue(value); }

// Picks the narrower class that holds the value: 2147483647 gives an IntValue, 2147483648 a
// BigIntValue.
Value* makeWholeValue(long value) {
    if (value >= INT_MIN && value <= INT_MAX) return new IntValue(static_cast<int>(value));
    return new BigIntValue(value);
}

// The subtype alone chooses the class and the casts are unchecked, so callers test the type first.
// Widening to long lets one code path serve both widths.
long integerOperand(const Value* v) {
    if (v->subtype() == kSubtypeLong) return static_cast<const BigIntValue*>(v)->value();
    return static_cast<const IntValue*>(v)->value();
}

namespace {

constexpr bool fitsInt(long v) { return v >= INT_MIN && v <= INT_MAX; }

// Two's-complement wrap-around without signed overflow.
int wrap32(long v) {
    // Keeps the low 32 bits: 4294967301 gives 5, and 2147483648 gives -2147483648.
    return static_cast<int>(static_cast<unsigned>(static_cast<unsigned long>(v)));
}

bool isLong(const Value* v) { return v->subtype() == kSubtypeLong; }

// `base` raised to `exponent` (>= 1) exactly in 64 bits; false on overflow.
// Squaring overflows only when the final power would too, since every
// squared base is multiplied in at least once more.
bool exactPower(long base, long exponent, long& out) {
    // Each round uses one bit of the exponent. For 3 to the 5th, result becomes 3, base goes to 9
    // and then 81, and result ends as 3 * 81 = 243.
    long result = 1;
    for (;;) {
        if ((exponent & 1) != 0 && __builtin_mul_overflow(result, base, &result)) return false;
        exponent >>= 1;
        // Leaving before the next squaring matters: that square is not needed and could overflow
        // although the result fits.
        if (exponent == 0) break;
        if (__builtin_mul_overflow(base, base, &base)) return false;
    }
    out = result;
    return true;
}

// The power of two integers: exact for whole exponents >= 1 (a 32-bit
// integer when it fits, else a 64-bit one, else a real); a real for 0 and
// negative exponents.
Value* integerPower(long base, long exponent) {
    long exact = 0;
    // The exponent is tested first because a negative one, shifted right, never reaches 0 and
    // would not end exactPower's loop. With base 10, exponent 9 gives a 32-bit integer, 10 a
    // 64-bit one and 19 a real.
    if (exponent >= 1 && exactPower(base, exponent, exact)) {
        if (fitsInt(exact)) return new IntValue(static_cast<int>(exact));
        return new BigIntValue(exact);
    }
    return new RealValue(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

}  // namespace

// ---- BaseIntValue: arithmetic ---------------------------------------------

template <class T>
Value* BaseIntValue<T>::makeResult(long v) {
    // A 64-bit receiver always gives a 64-bit result, however small, so the width does not depend
    // on the value.
    if constexpr (sizeof(T) == sizeof(long)) {
        return new BigIntValue(v);
    } else {
        // A result of 32-bit operands is exact in 64 bits: it widens rather
        // than wraps when it does not fit 32 bits.
        if (fitsInt(v)) return new IntValue(static_cast<int>(v));
        return new BigIntValue(v);
    }
}

// The binary operations share one pattern: a 64-bit operand on either side gives a 64-bit result,
// a real operand gives a real where reals are accepted, and a type the operation does not handle
// gives nullptr. The operand itself must not be null, as its type is read at once.
template <class T>
Value* BaseIntValue<T>::add(Value* x) {
    switch (x->type()) {
    case VTInteger: {
        // For two 32-bit operands the sum is formed in 64 bits, so 2147483647 + 1 is 2147483648
        // and makeResult widens it.
        long sum = addWrap(value_, integerOperand(x));
        return isLong(x) ? new BigIntValue(sum) : makeResult(sum);
    }
    case VTReal: return new RealValue(static_cast<double>(value_) + numericOperand(x));
    case VTString: {
        // The number's decimal text comes first: 12 + "ab" gives "12ab".
        VunString text =
            sizeof(T) == sizeof(long) ? i64toa(value_) : itoa(static_cast<int>(value_));
        text += stringOperand(x);
        return new StringValue(text);
    }
    default: return nullptr;
    }
}

template <class T>
Value* BaseIntValue<T>::sub(Value* x) {
    if (x->type() == VTReal) return new RealValue(static_cast<double>(value_) - numericOperand(x));
    if (x->type() != VTInteger) return nullptr;
    long d = subWrap(value_, integerOperand(x));
    return isLong(x) ? new BigIntValue(d) : makeResult(d);
}

template <class T>
Value* BaseIntValue<T>::mul(Value* x) {
    switch (x->type()) {
    case VTInteger: {
        long p = mulWrap(value_, integerOperand(x));
        return isLong(x) ? new BigIntValue(p) : makeResult(p);
    }
    case VTReal: return new RealValue(static_cast<double>(value_) * numericOperand(x));
    case VTString: return repeatedText(stringOperand(x), value_);
    default: return nullptr;
    }
}

template <class T>
Value* BaseIntValue<T>::div(Value* x) {
    if (x->type() == VTReal) {
        double d = numericOperand(x);
        // Negative zero also equals 0.0 and is refused, while a NaN compares unequal and goes on
        // to the division.
        if (d == 0.0) return refuseDivisionByZero();  // NaN divides
        return new RealValue(static_cast<double>(value_) / d);
    }
    if (x->type() != VTInteger) return nullptr;
    long b = integerOperand(x);
    if (b == 0) return refuseDivisionByZero();
    // Dividing in 64 bits leaves room for -2147483648 / -1, whose quotient 2147483648 does not fit
    // an int.
    long q = divWrap(value_, b);
    return isLong(x) ? new BigIntValue(q) : makeResult(q);
}

template <class T>
Value* BaseIntValue<T>::power(Value* x) {
    // A real exponent gives a real even when the result is whole: 2 to the power 3.0 is 8.0.
    if (x->type() == VTReal)
        return new RealValue(std::pow(static_cast<double>(value_), numericOperand(x)));
    if (x->type() != VTInteger) return nullptr;
    return integerPower(value_, integerOperand(x));
}

template <class T>
Value* BaseIntValue<T>::neg() {
    // Negating -2147483648 gives 2147483648, which makeResult returns as a 64-bit integer.
    return makeResult(subWrap(0, value_));
}

template <class T>
Value* BaseIntValue<T>::bit_nnot() {
    return makeResult(~static_cast<long>(value_));
}

// ---- BaseIntValue: bits and logic -----------------------------------------

template <class T>
Value* BaseIntValue<T>::bit_and(Value* x) {
    // Widening value_ first extends its sign, so -1 & 2**40 keeps bit 40. A logical operand does
    // not widen the result, while a 64-bit one does, even if the outcome is small.
    if (x->type() == VTLogical) return makeResult(static_cast<long>(value_) & integerOperand(x));
    if (x->type() != VTInteger) return nullptr;
    long r = static_cast<long>(value_) & integerOperand(x);
    return isLong(x) ? new BigIntValue(r) : makeResult(r);
}

template <class T>
Value* BaseIntValue<T>::bit_or(Value* x) {
    if (x->type() == VTLogical) return makeResult(static_cast<long>(value_) | integerOperand(x));
    if (x->type() != VTInteger) return nullptr;
    long r = static_cast<long>(value_) | integerOperand(x);
    return isLong(x) ? new BigIntValue(r) : makeResult(r);
}

// Unlike the arithmetic, a shift keeps the receiver's width, whatever the width of the count. Only
// the low 5 or 6 bits of the count are used: 1 << 33 is 2 for a 32-bit receiver and 2**33 for a
// 64-bit one.
template <class T>
Value* BaseIntValue<T>::shift_left(Value* x) {
    if (x->type() != VTInteger) return nullptr;
    if constexpr (sizeof(T) == sizeof(long)) {
        unsigned n = static_cast<unsigned>(integerOperand(x)) & 63u;
        return new BigIntValue(static_cast<long>(static_cast<unsigned long>(value_) << n));
    } else {
        unsigned n = static_cast<unsigned>(integerOperand(x)) & 31u;
        // Shifting as unsigned lets bits move into and past the sign bit without undefined
        // behaviour: 1 << 31 gives -2147483648.
        return new IntValue(static_cast<int>(static_cast<unsigned>(value_) << n));
    }
}

template <class T>
Value* BaseIntValue<T>::shift_right(Value* x) {
    if (x->type() != VTInteger) return nullptr;
    unsigned mask = sizeof(T) == sizeof(long) ? 63u : 31u;
    // The count is masked as in shift_left, so a 32-bit value shifted by 33 moves by 1, and -8
    // shifted by 1 gives -4.
    unsigned n = static_cast<unsigned>(integerOperand(x)) & mask;
    return makeResult(value_ >> n);  // arithmetic: the sign is kept
}

template <class T>
Value* BaseIntValue<T>::match(Value* x) {
    if (x->type() != VTInteger) return nullptr;
    long a = value_;
    // True when every bit set here is also set in the operand: 5 against 7 is true, 5 against 6 is
    // false since 5 & 6 is 4. A value of 0 matches any integer.
    return sharedLogical((a & integerOperand(x)) == a);
}

template <class T>
Value* BaseIntValue<T>::land(Value* x) {
    // Two integers give a new integer 1 or 0; only a logical operand makes the result a logical.
    if (x->type() == VTInteger) return new IntValue(value_ != 0 && integerOperand(x) != 0);
    if (x->type() == VTLogical) return sharedLogical(value_ != 0 && operandTruth(x));
    return nullptr;
}

template <class T>
Value* BaseIntValue<T>::lor(Value* x) {
    if (x->type() == VTInteger) return new IntValue(value_ != 0 || integerOperand(x) != 0);
    if (x->type() == VTLogical) return sharedLogical(value_ != 0 || operandTruth(x));
    // Other types fall back to the base class, where land returns nullptr for them.
    return Value::lor(x);
}

template <class T>
Value* BaseIntValue<T>::nnot() {
    return sharedLogical(value_ == 0);
}

// ---- BaseIntValue: comparisons --------------------------------------------

template <class T>
template <class Cmp>
Value* BaseIntValue<T>::compareWith(Value* x, bool isEq, Cmp cmp) {
    // Two integers compare exactly as longs. Against a real both sides are doubles, so a 64-bit
    // value beyond 2**53 may be rounded first: 2**53 + 1 compares as 2**53.
    if (x->type() == VTInteger)
        return sharedLogical(cmp(static_cast<long>(value_), integerOperand(x)));
    if (x->type() != VTReal) return nullptr;
    double a = static_cast<double>(value_);
    double b = numericOperand(x);
    // The tolerance applies to equality alone, not to the orderings, so a real very slightly above
    // the integer can be both equal to it and greater than it. For reals the cmp passed by eq is
    // not used.
    if (isEq) return sharedLogical(std::fabs(a - b) <= kRealEqualTolerance);
    return sharedLogical(cmp(a, b));
}

template <class T>
Value* BaseIntValue<T>::eq(Value* x) {
    return compareWith(x, true, [](auto a, auto b) { return a == b; });
}
template <class T>
Value* BaseIntValue<T>::ls(Value* x) {
    return compareWith(x, false, [](auto a, auto b) { return a < b; });
}
template <class T>
Value* BaseIntValue<T>::gt(Value* x) {
    return compareWith(x, false, [](auto a, auto b) { return a > b; });
}
template <class T>
Value* BaseIntValue<T>::lse(Value* x) {
    return compareWith(x, false, [](auto a, auto b) { return a <= b; });
}
template <class T>
Value* BaseIntValue<T>::gte(Value* x) {
    return compareWith(x, false, [](auto a, auto b) { return a >= b; });
}

// ---- BaseIntValue: in place -----------------------------------------------

template <class T>
template <class Op>
Value* BaseIntValue<T>::assignWith(Value* x, Op op) {
    // The result tells the caller what happened: this means value_ was changed, another object is
    // the new value to store while this one is unchanged, and nullptr means the operand was null
    // or no integer.
    if (x == nullptr || x->type() != VTInteger) return nullptr;
    long r = op(static_cast<long>(value_), integerOperand(x));
    if constexpr (sizeof(T) == sizeof(long)) {
        value_ = r;
    } else {
        // A 32-bit integer cannot hold a wider result: the result is a new
        // 64-bit integer, which the variable stores in place of this one.
        if (isLong(x) || !fitsInt(r)) return new BigIntValue(r);
        value_ = static_cast<int>(r);
    }
    return this;
}

template <class T>
Value* BaseIntValue<T>::addAssign(Value* x, Interpreter*) {
    return assignWith(x, addWrap);
}
template <class T>
Value* BaseIntValue<T>::subAssign(Value* x, Interpreter*) {
    return assignWith(x, subWrap);
}
template <class T>
Value* BaseIntValue<T>::mulAssign(Value* x, Interpreter*) {
    return assignWith(x, mulWrap);
}

template <class T>
Value* BaseIntValue<T>::divAssign(Value* x, Interpreter*) {
    if (x == nullptr || x->type() != VTInteger) return nullptr;
    // The whole operand divides, as in x = x / v: a 64-bit divisor whose low
    // 32 bits are 0 (2**32) is no zero divisor, and one whose low 32 bits
    // are 1 does not leave a 32-bit target unchanged.
    const long b = integerOperand(x);
    // The zero test comes before value_ is touched, so a refused division leaves the variable as
    // it was.
    if (b == 0) return refuseDivisionByZeroInPlace();
    long q = divWrap(value_, b);
    if constexpr (sizeof(T) == sizeof(long)) {
        value_ = q;
    } else {
        // A 64-bit divisor gives a 64-bit quotient, as the other in-place
        // forms and the division do; so does the smallest by -1.
        if (isLong(x) || !fitsInt(q)) return new BigIntValue(q);
        value_ = static_cast<int>(q);
    }
    return this;
}

// As with the assigning forms, the caller must use the returned value, since it is not always this
// object.
template <class T>
Value* BaseIntValue<T>::inc(Interpreter*) {
    if constexpr (sizeof(T) == sizeof(long)) {
        value_ = addWrap(value_, 1);
    } else {
        // The largest 32-bit integer steps to a new 64-bit one.
        if (value_ == INT_MAX) return new BigIntValue(static_cast<long>(value_) + 1);
        ++value_;
    }
    return this;
}

// ---- BaseIntValue: conversions and texts ----------------------------------

template <class T>
VunString BaseIntValue<T>::asString(const char* format, const char*) {
    if constexpr (sizeof(T) == sizeof(long)) {
        return i64toa(value_, format);
    } else {
        // A null or empty format takes the plain decimal form, so only a format with text reaches
        // the formatting call.
        if (format != nullptr && *format != '\0') return itoa(value_, format);
        return itoa(value_);
    }
}

template <class T>
VunString BaseIntValue<T>::getTypePrefix() {
    return "#>i";
}
template <class T>
VunString BaseIntValue<T>::getDefFileName() {
    return "integer";
}
template <class T>
VunString BaseIntValue<T>::getDefName() {
    return "i_out";
}

template <class T>
Value* BaseIntValue<T>::asStringValue(Interpreter*) {
    return new StringValue(asString(nullptr, nullptr));
}

// Always a new object of the same width: a 64-bit integer is not narrowed here.
template <class T>
Value* BaseIntValue<T>::asIntValue(Interpreter*) {
    if constexpr (sizeof(T) == sizeof(long)) {
        return new BigIntValue(value_);
    } else {
        return new IntValue(value_);
    }
}

// Follows the receiver's width too, so a 32-bit integer gives an IntValue.
template <class T>
Value* BaseIntValue<T>::asBigIntValue(Interpreter* I) {
    return asIntValue(I);
}

template <class T>
Value* BaseIntValue<T>::asRealValue(Interpreter*) {
    return new RealValue(static_cast<double>(value_));
}

template <class T>
Value* BaseIntValue<T>::asLogicalValue(Interpreter*) {
    return sharedLogical(value_ != 0);
}

template <class T>
Value* BaseIntValue<T>::asIarrayValue(Interpreter*) {
    // Integer arrays are filled from 32-bit elements, so a 64-bit value loses its high half: 2**32
    // + 7 is stored as 7.
    int v = wrap32(value_);
    return makeIntArray(&v, 1);
}

template <class T>
Value* BaseIntValue<T>::asRarrayValue(Interpreter*) {
    double v = static_cast<double>(value_);
    return makeRealArray(&v, 1);
}

template <class T>
Value* BaseIntValue<T>::asSarrayValue(Interpreter*) {
    return makeTextArray(asString(nullptr, nullptr));
}

template <class T>
Value* BaseIntValue<T>::asLarrayValue(Interpreter*) {
    return new NULLValue(VTLarray);
}

// The member templates have their bodies here, so these two lines create the code that other
// sources link to. Another element type would need its own line.
template class BaseIntValue<int>;
template class BaseIntValue<long>;

// ---- IntValue ---------------------------------------------------------------

IntValue::IntValue(const char* text, unsigned flags, VType type)
    : BaseIntValue<int>(0, flags, type) {
    if (text == nullptr) return;
    // The first test keeps text[1] from being read past the end of an empty text. Only the
    // lower-case x in second place is checked: "0x1F" gives 31 and "0xFFFFFFFF" wraps to -1.
    if (text[0] != '\0' && text[1] == 'x') {
        // Hexadecimal digits from the third character, kept in 32 bits.
        value_ = wrap32(static_cast<long>(std::strtoul(text + 2, nullptr, 16)));
        return;
    }
    // Reading stops at the first character that is no digit, so "12ab" gives 12 and a text without
    // a leading number gives 0. A number too wide for 32 bits wraps: "4294967297" gives 1.
    value_ = wrap32(std::strtol(text, nullptr, 10));
}

Value* IntValue::makeCopy() { return copyAttlist(this, new IntValue(value_)); }

// Takes the copy from the interpreter's pool when there is one; newFastInt falls back to an
// ordinary integer for a null interpreter.
Value* IntValue::makeFastCopy(Interpreter* I) { return copyAttlist(this, newFastInt(I, value_)); }

Value* IntValue::makeEmpty() { return new IntValue(0); }

Value* IntValue::asArray() { return makeIntArray(&value_, 1); }

Value* IntValue::asEmptyArray() { return makeIntArray(nullptr, 0); }

Value* IntValue::append(Value* x) {
    if (x->type() == VTIarray) return prependToIntArray(x, value_);
    if (x->type() == VTInteger) {
        // The pair becomes a 32-bit array with this value first, so a 64-bit operand is wrapped to
        // fit.
        int pair[2] = {value_, wrap32(integerOperand(x))};
        return makeIntArray(pair, 2);
    }
    return Value::append(x);
}

// Runs f with no arguments and gathers the results in an array. A run that returns nullptr ends
// the loop, drops what was gathered and makes the whole result nullptr.
Value* IntValue::ForEach(Value* f, Interpreter* I) {
    int n = value_;
    if (n < 0) {
        vun_wrer("Unable to make negative number of iterations\n");
        return nullptr;
    }
    // Results of `run` carry one reference for the caller.
    Value* first = f->run(0, nullptr, I);
    if (first == nullptr) return nullptr;
    Value* result = first->asArrayValue(nullptr, VTUnknown);
    first->release();
    if (result == nullptr) return nullptr;
    // With no iterations asked for, the element of that first run is taken out again, leaving an
    // empty array of its kind.
    if (n == 0) result->Delete(0, 1, 0);
    // Starts at 1 because the first run is already counted: n == 3 means that run and two more
    // here.
    for (int i = 1; i < n; ++i) {
        Value* item = f->run(0, nullptr, I);
        if (item == nullptr) {
            ValueRef discard(result);  // the array nobody holds goes
            return nullptr;
        }
        // A run that yields a VTUnknown value counts as an iteration but adds no element; its
        // reference is released all the same.
        if (item->type() != VTUnknown) result->Insert(item, "", -1, false);
        item->release();
    }
    return result;
}

bool IntValue::isTextWritable() { return true; }
bool IntValue::showExtraInList() { return true; }

// ---- FastIntValue -----------------------------------------------------------

void* FastIntValue::operator new(std::size_t, Interpreter* I) {
    return takePoolBlock(I, &ValueContext::intPool);
}

// The language calls this form only when a constructor throws after the matching operator new, to
// give the block back.
void FastIntValue::operator delete(void* p, Interpreter* I) {
    givePoolBlock(I, &ValueContext::intPool, p);
}

// A destroying delete receives the object while it is still alive, so interp_ can be read to find
// the pool before the destructor runs.
void FastIntValue::operator delete(FastIntValue* p, std::destroying_delete_t) {
    destroyIntoPool(p, p->interp_, &ValueContext::intPool);
}

Value* FastIntValue::makeCopy() {
    return copyAttlist(this, new (interp_) FastIntValue(value_, interp_));
}

Value* FastIntValue::makeEmpty() { return new (interp_) FastIntValue(0, interp_); }

IntValue* newFastInt(Interpreter* I, int value) {
    if (I == nullptr) return new IntValue(value);
    // The interpreter is passed twice: to operator new, which takes the block from its pool, and
    // to the constructor, so that the object can later find the pool it must return to.
    return new (I) FastIntValue(value, I);
}

// ---- CharValue --------------------------------------------------------------

namespace {

bool isCharValue(const Value* v) { return v->type() == VTInteger && v->subtype() == kSubtypeChar; }

// Wraps into 0 to 255: 300 gives 44 and -1 gives 255.
int lowByte(long v) { return static_cast<int>(static_cast<unsigned long>(v) & 0xFFu); }

}  // namespace

CharValue::CharValue(int code, unsigned flags) : IntValue(code & 0xFF, flags) {
    setSubtype(kSubtypeChar);
}

Value* CharValue::makeCopy() { return copyAttlist(this, new CharValue(value_)); }
// Ignores the interpreter on purpose: the inherited version builds through newFastInt, whose
// result is no CharValue.
Value* CharValue::makeFastCopy(Interpreter*) { return makeCopy(); }
Value* CharValue::makeEmpty() { return new CharValue(0); }

Value* CharValue::eq(Value* x) {
    if (x->type() != VTString) return IntValue::eq(x);
    const VunString& text = stringOperand(x);
    // Only the first byte of the text counts, so the character 97 equals "abc". It is read
    // unsigned to match the 0 to 255 range of the constructor, and an empty text counts as 0.
    int first = text.length() > 0 ? static_cast<unsigned char>(text[0]) : 0;
    return sharedLogical(value_ == first);
}

template <class Cmp>
Value* CharValue::orderWithText(Value* x, Cmp cmp) {
    // Shared by the four orderings against a text. A first byte of 0xE9 reads as -23 here, below
    // any code the constructor stores.
    const VunString& text = stringOperand(x);
    // The first byte reads as a signed number; an empty text compares with 0.
    int first = text.length() > 0 ? static_cast<signed char>(text[0]) : 0;
    return sharedLogical(cmp(value_, first));
}

Value* CharValue::ls(Value* x) {
    if (x->type() != VTString) return IntValue::ls(x);
    return orderWithText(x, [](int a, int b) { return a < b; });
}
Value* CharValue::gt(Value* x) {
    if (x->type() != VTString) return IntValue::gt(x);
    return orderWithText(x, [](int a, int b) { return a > b; });
}
Value* CharValue::lse(Value* x) {
    if (x->type() != VTString) return IntValue::lse(x);
    return orderWithText(x, [](int a, int b) { return a <= b; });
}
Value* CharValue::gte(Value* x) {
    if (x->type() != VTString) return IntValue::gte(x);
    return orderWithText(x, [](int a, int b) { return a >= b; });
}

Value* CharValue::add(Value* x) {
    // Must come before the integer case, since a character is an integer too. Two characters join
    // into a text of two bytes, while any other integer moves the code and wraps: 250 + 10 gives
    // 4.
    if (isCharValue(x)) {
        char both[2] = {static_cast<char>(value_), static_cast<char>(integerOperand(x))};
        return new StringValue(VunString(both, 2));
    }
    if (x->type() == VTInteger) return new CharValue(lowByte(addWrap(value_, integerOperand(x))));
    if (x->type() == VTString) {
        VunString text = VunString::fromChar(static_cast<char>(value_));
        text += stringOperand(x);
        return new StringValue(text);
    }
    return IntValue::add(x);
}

Value* CharValue::sub(Value* x) {
    // Another character is subtracted like any integer, giving a character and not a distance: 5 -
    // 10 wraps to 251.
    if (x->type() == VTInteger) return new CharValue(lowByte(subWrap(value_, integerOperand(x))));
    vun_wrer("Invalid type of arg\n");
    return nullptr;
}

Value* CharValue::shift_left(Value* x) {
    if (x->type() != VTInteger) return nullptr;
    unsigned n = static_cast<unsigned>(integerOperand(x)) & 31u;
    // Bits pushed above the low byte are lost: 129 << 1 is 258, which is stored as 2.
    return new CharValue(static_cast<int>((static_cast<unsigned>(value_) << n) & 0xFFu));
}

Value* CharValue::shift_right(Value* x) {
    if (x->type() != VTInteger) return nullptr;
    unsigned n = static_cast<unsigned>(integerOperand(x)) & 31u;
    return new CharValue(static_cast<int>(static_cast<unsigned>(value_) >> n));
}

VunString CharValue::asString(const char*, const char*) {
    return VunString::fromChar(static_cast<char>(value_));
}

void CharValue::print() {
    char c = static_cast<char>(value_);
    // The length is given explicitly, so a character with code 0 is written as well.
    vunOutWrite(&c, 1);
}

void CharValue::show(const char*, const char*, const char*, bool) { print(); }

Value* CharValue::asStringValue(Interpreter*) {
    return new StringValue(asString(nullptr, nullptr));
}

bool CharValue::showExtraInList() { return true; }

// ---- NofIntValue -------------------------------------------------------------

NofIntValue::NofIntValue(int value, unsigned flags) : IntValue(value, flags) {
    setSubtype(kSubtypeNof);
}

// The receiver's own value plays no part in add or sub. Here the operand, cut to 32 bits, gets bit
// 30 set: 3 gives 0x40000003.
Value* NofIntValue::add(Value* x) {
    if (x->type() != VTInteger) return nullptr;
    return new IntValue(wrap32(integerOperand(x)) | 0x40000000);
}

Value* NofIntValue::sub(Value* x) {
    if (x->type() != VTInteger) return nullptr;
    // The result is the operand negated: 3 gives -3, and -2147483648 wraps back to itself.
    return new IntValue(wrap32(subWrap(0, integerOperand(x))));
}

// ---- BigIntValue -------------------------------------------------------------

BigIntValue::BigIntValue(long value, unsigned flags) : BaseIntValue<long>(value, flags, VTInteger) {
    // integerOperand and isLong recognise the 64-bit class by this subtype alone; without it the
    // value would be cast to the wrong class.
    setSubtype(kSubtypeLong);
}

// Reads decimal digits only, with no hexadecimal form as in IntValue. An empty text gives 0, and
// strtol clamps a number out of range to the nearest 64-bit limit. Delegating to the other
// constructor sets the subtype.
BigIntValue::BigIntValue(const VunString& text, unsigned flags)
    : BigIntValue(std::strtol(text.length() > 0 ? text.cs() : "", nullptr, 10), flags) {}

Value* BigIntValue::makeCopy() { return copyAttlist(this, new BigIntValue(value_)); }

Value* BigIntValue::makeEmpty() { return new BigIntValue(0L); }

// A null format is passed on as it is, where the 32-bit form would choose the plain conversion
// itself.
VunString BigIntValue::asString(const char* format, const char*) { return i64toa(value_, format); }
