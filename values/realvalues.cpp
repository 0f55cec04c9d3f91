// Real values: arithmetic, comparisons within the tolerance, conversions to
// integers by rounding halves upward, texts and the pooled temporaries.
#include "values/realvalues.h"

#include "arrays/arraytexts.h"
#include "base/validformat.h"
#include "base/vunmessages.h"
#include "base/vunts.h"
#include "values/classtable.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/nullvalues.h"
#include "values/scalarops.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Holds one double and combines it with integers and reals by widening the operand to double after
// a type check. Binary operators hand back a result value, or null for an operand kind they do not
// take, while the in-place forms change value_ and return this. Conversions to integers round
// first and test the range before the cast, because casting a double that does not fit is
// undefined. Temporaries remember their interpreter, so that deleting one returns its block to
// that interpreter's pool.
static_assert(sizeof(RealValue) <= 40, "reals are 40-byte pool blocks");

// The block size must stay in step with the assertion above. The pool is built on the first call,
// so code running during static initialisation can already use it.
MemoryManager& RealList() {
    static MemoryManager pool(1000, 40, MemoryManager::Link::InObject);
    return pool;
}

// Callers check isNumericValue first, since whatever is not a real is read as an integer. Integers
// beyond 2 to the 53 may lose low digits: 9007199254740993 becomes 9007199254740992.
double numericOperand(const Value* v) {
    if (v->type() == VTReal) return static_cast<const RealValue*>(v)->value();
    return static_cast<double>(integerOperand(v));
}

bool isNumericValue(const Value* v) { return v->type() == VTInteger || v->type() == VTReal; }

namespace {

// Bounds of the 64-bit integers as doubles: [-2**63, 2**63).
constexpr double kLongLow = -9223372036854775808.0;
// The upper bound is exclusive because 2**63 - 1 has no exact double; the nearest one is 2**63
// itself, which no longer fits.
constexpr double kLongHigh = 9223372036854775808.0;

}  // namespace

Value* roundedIntegerValue(double x) {
    // Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. The range tests use the
    // rounded number, so 2147483647.5 becomes 2147483648 and takes the 64-bit branch.
    double r = std::floor(x + 0.5);
    if (r >= -2147483648.0 && r <= 2147483647.0) return new IntValue(static_cast<int>(r));
    if (r >= kLongLow && r < kLongHigh) return new BigIntValue(static_cast<long>(r));
    return new NULLValue(VTInteger);  // NaN, infinities and beyond
}

RealValue::RealValue(const char* text, unsigned flags) : Value(VTReal, flags), value_(0.0) {
    if (text == nullptr) return;
    // The test for an empty text comes first so that text[1] is not read past the terminator.
    if (text[0] != '\0' && text[1] == 'x') {
        value_ = IntValue(text, flags).value();
        return;
    }
    // With no end pointer, trailing characters are ignored: "3.5abc" gives 3.5, and a text without
    // a leading number gives 0.0.
    value_ = std::strtod(text, nullptr);
}

// ---- copies -------------------------------------------------------------------

Value* RealValue::makeCopy() { return copyAttlist(this, new RealValue(value_)); }

Value* RealValue::makeFastCopy(Interpreter* I) { return copyAttlist(this, newFastReal(I, value_)); }

Value* RealValue::makeEmpty() { return new RealValue(0.0); }

Value* RealValue::asArray() { return makeRealArray(&value_, 1); }

Value* RealValue::asEmptyArray() { return makeRealArray(nullptr, 0); }

// ---- comparisons ----------------------------------------------------------------

Value* RealValue::eq(Value* x) {
    if (!isNumericValue(x)) return nullptr;
    // The tolerance applies to equality alone: 1.0 and 1.0000001 compare equal here, yet ls also
    // reports the first as smaller.
    return sharedLogical(std::fabs(value_ - numericOperand(x)) <= kRealEqualTolerance);
}

// `cmp` decides between numbers only. For other kinds the type weights decide, and `weightBelow`
// gives the direction; equal weights yield false both ways. An unknown operand gives null instead
// of a logical.
template <class Cmp>
Value* RealValue::orderWith(Value* x, bool weightBelow, Cmp cmp) {
    if (isNumericValue(x)) return sharedLogical(cmp(value_, numericOperand(x)));
    if (x->type() == VTUnknown) return nullptr;
    int self = getVTypeWeight(VTReal);
    int other = getVTypeWeight(x->type());
    return sharedLogical(weightBelow ? self < other : other < self);
}

Value* RealValue::ls(Value* x) {
    return orderWith(x, true, [](double a, double b) { return a < b; });
}

Value* RealValue::gt(Value* x) {
    return orderWith(x, false, [](double a, double b) { return a > b; });
}

// ---- arithmetic -----------------------------------------------------------------

Value* RealValue::add(Value* x) {
    if (isNumericValue(x)) return new RealValue(value_ + numericOperand(x));
    if (x->type() != VTString) return nullptr;
    // With a string operand, adding means joining: this number's text comes first, then the
    // string.
    VunString text = ftoa(value_);
    text += stringOperand(x);
    return new StringValue(text);
}

Value* RealValue::sub(Value* x) {
    if (!isNumericValue(x)) return nullptr;
    return new RealValue(value_ - numericOperand(x));
}

Value* RealValue::mul(Value* x) {
    if (!isNumericValue(x)) return nullptr;
    return new RealValue(numericOperand(x) * value_);
}

Value* RealValue::div(Value* x) {
    if (!isNumericValue(x)) return nullptr;
    double d = numericOperand(x);
    if (d == 0.0) return refuseDivisionByZero();  // -0.0 too; a NaN divides
    return new RealValue(value_ / d);
}

Value* RealValue::power(Value* x) {
    if (isNumericValue(x)) return new RealValue(std::pow(value_, numericOperand(x)));
    if (x->type() != VTRarray && x->type() != VTMatrix) return nullptr;
    // The operand changes in place when nobody else holds it.
    Value* target = x->refCount() <= 1 ? x : x->makeCopy();
    // Both raise functions work on `target` itself, so a shared operand was copied above to keep
    // its other holders unaffected. When it was not shared, the returned pointer is `x` itself.
    if (x->type() == VTRarray) {
        raiseRealArray(value_, target);
    } else {
        raiseMatrix(value_, target);
    }
    return target;
}

Value* RealValue::neg() { return new RealValue(-value_); }

Value* RealValue::append(Value* x) {
    if (x->type() == VTRarray) return prependToRealArray(x, value_);
    if (x->type() == VTReal) {
        double pair[2] = {value_, numericOperand(x)};
        return makeRealArray(pair, 2);
    }
    return Value::append(x);
}

// ---- in place -------------------------------------------------------------------

Value* RealValue::addAssign(Value* x, Interpreter*) {
    // A missing operand leaves the sum unchanged and counts as success; mulAssign and divAssign
    // return null for it instead.
    if (x == nullptr) return this;
    if (!isNumericValue(x)) return nullptr;
    value_ += numericOperand(x);
    return this;
}

Value* RealValue::subAssign(Value* x, Interpreter*) {
    if (x == nullptr) return this;
    if (!isNumericValue(x)) return nullptr;
    value_ -= numericOperand(x);
    return this;
}

Value* RealValue::mulAssign(Value* x, Interpreter*) {
    if (x == nullptr || !isNumericValue(x)) return nullptr;
    value_ *= numericOperand(x);
    return this;
}

Value* RealValue::divAssign(Value* x, Interpreter*) {
    if (x == nullptr || !isNumericValue(x)) return nullptr;
    double d = numericOperand(x);
    // The refusal comes before value_ is touched, so the old number survives a division by zero.
    if (d == 0.0) return refuseDivisionByZeroInPlace();
    value_ /= d;
    return this;
}

Value* RealValue::inc(Interpreter*) {
    value_ += 1.0;
    return this;
}

// ---- texts and conversions --------------------------------------------------------

VunString RealValue::asString(const char* format, const char*) {
    // Without a usable format of its own a real follows the real class: the
    // user's format, else its exact text in a file, else "%f".
    if (format == nullptr || *format == '\0' || !validFormat(format, VTReal, nullptr))
        return realText(value_, realWriting(), "%f");
    return formatNumber(value_, format, VTReal, "%f");
}

VunString RealValue::getTypePrefix() { return "#>r"; }
VunString RealValue::getDefFileName() { return "real"; }
VunString RealValue::getDefName() { return "r_out"; }
bool RealValue::isTextWritable() { return true; }
bool RealValue::showExtraInList() { return true; }

Value* RealValue::asStringValue(Interpreter* I) {
    // Without an interpreter there is no class to ask: the plain "%f" text.
    if (I == nullptr) return new StringValue(formatNumber(value_, "%f", VTReal, "%f"));
    VunString format = classFormatAt(I, VTReal);
    // Going through asString lets an empty or unusable class format fall back to the default text
    // there.
    return newFastString(I, asString(format.cs(), nullptr));
}

Value* RealValue::asIntValue(Interpreter*) { return roundedIntegerValue(value_); }

// Gives the 64-bit kind even for small numbers, where asIntValue would choose 32 bits.
Value* RealValue::asBigIntValue(Interpreter*) {
    double r = std::floor(value_ + 0.5);
    if (r >= kLongLow && r < kLongHigh) return new BigIntValue(static_cast<long>(r));
    return new NULLValue(VTInteger);
}

Value* RealValue::asRealValue(Interpreter*) { return new RealValue(value_); }

// Compares with exact zero, without the tolerance: 1e-9 is true, and so is NaN.
Value* RealValue::asLogicalValue(Interpreter*) { return sharedLogical(value_ != 0.0); }

Value* RealValue::asIarrayValue(Interpreter*) {
    double r = std::floor(value_ + 0.5);
    // Written as a negated range test so that NaN, which fails both comparisons, also takes the
    // null branch before the cast.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return makeNullIntArray();
    int v = static_cast<int>(r);
    return makeIntArray(&v, 1);
}

Value* RealValue::asRarrayValue(Interpreter*) { return makeRealArray(&value_, 1); }

Value* RealValue::asSarrayValue(Interpreter*) { return makeTextArray(asString(nullptr, nullptr)); }

// ---- FastRealValue ------------------------------------------------------------------

void* FastRealValue::operator new(std::size_t, Interpreter* I) {
    return takePoolBlock(I, &ValueContext::realPool);
}

// Pairs with the placement new above: the language calls it only when the constructor throws.
void FastRealValue::operator delete(void* p, Interpreter* I) {
    givePoolBlock(I, &ValueContext::realPool, p);
}

// A destroying delete receives the object still alive, which is needed here because interp_ must
// be read before the destructor ends the object.
void FastRealValue::operator delete(FastRealValue* p, std::destroying_delete_t) {
    destroyIntoPool(p, p->interp_, &ValueContext::realPool);
}

Value* FastRealValue::makeCopy() {
    return copyAttlist(this, new (interp_) FastRealValue(value(), interp_));
}

Value* FastRealValue::makeEmpty() { return new (interp_) FastRealValue(0.0, interp_); }

RealValue* newFastReal(Interpreter* I, double value) {
    if (I == nullptr) return new RealValue(value);
    return new (I) FastRealValue(value, I);
}
