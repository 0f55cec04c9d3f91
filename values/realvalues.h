// Real values: one IEEE 754 double (type 'r') with its arithmetic with
// integers, reals and strings, equality within an absolute tolerance, exact
// ordering, division-by-zero refusal, conversions to integers (nearest, halves
// upward) and its in-place forms. Plain reals come from the pool `RealList`;
// the interpreter's temporaries (`FastRealValue`) from its own real pool.
#pragma once

#include "base/memmanager.h"
#include "values/values.h"

#include <new>

// The pool of plain real values: 1000 blocks of 40 bytes a chunk.
MemoryManager& RealList();

// Two numbers are equal when they differ by at most this much (2 to the
// power -23, absolute); a NaN on either side is never equal.
inline constexpr double kRealEqualTolerance = 1.1920928955078125e-7;

// The number of a numeric operand: an integer of any width or a real.
double numericOperand(const Value* v);

// True for an integer (type 'i') or a real (type 'r').
bool isNumericValue(const Value* v);

class RealValue : public Value {
public:
    explicit RealValue(double value, unsigned flags = kOrdinaryFlags)
        : Value(VTReal, flags), value_(value) {}
    // A number read from `text`: null gives 0.0; a second character 'x'
    // reads hexadecimal digits from the third as the integer reader does;
    // otherwise the C library's decimal reader.
    RealValue(const char* text, unsigned flags);

    VUN_POOLED_ALLOCATION(RealList)

    double value() const { return value_; }
    void setReal(double value) { value_ = value; }

    Value* makeCopy() override;
    Value* makeFastCopy(Interpreter* I) override;
    Value* makeEmpty() override;
    Value* asArray() override;
    Value* eq(Value* x) override;
    Value* ls(Value* x) override;
    Value* gt(Value* x) override;
    Value* add(Value* x) override;
    Value* sub(Value* x) override;
    Value* mul(Value* x) override;
    Value* div(Value* x) override;
    Value* append(Value* x) override;
    Value* power(Value* x) override;
    Value* neg() override;
    Value* addAssign(Value* x, Interpreter* I) override;
    Value* subAssign(Value* x, Interpreter* I) override;
    Value* mulAssign(Value* x, Interpreter* I) override;
    Value* divAssign(Value* x, Interpreter* I) override;
    Value* inc(Interpreter* I) override;
    VunString asString(const char* format, const char* format2) override;
    VunString getTypePrefix() override;
    Value* asStringValue(Interpreter* I) override;
    Value* asIntValue(Interpreter* I) override;
    Value* asBigIntValue(Interpreter* I) override;
    Value* asRealValue(Interpreter* I) override;
    Value* asLogicalValue(Interpreter* I) override;
    Value* asIarrayValue(Interpreter* I) override;
    Value* asRarrayValue(Interpreter* I) override;
    Value* asSarrayValue(Interpreter* I) override;
    Value* asEmptyArray() override;
    VunString getDefFileName() override;
    VunString getDefName() override;
    // The text reader (io/): see io/textreaders.h for the text forms.
    bool fromText(Interpreter* I, VunIn& in, VunString& name, const char* delimiter, bool several,
                  RWStyle style, bool header) override;
    bool isTextWritable() override;
    bool showExtraInList() override;
    // ---- value packet (bodies written and read in scalarpackets.cpp) ----
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;

private:
    // Ordering by `cmp` for numbers; the type order for other kinds.
    template <class Cmp>
    Value* orderWith(Value* x, bool weightBelow, Cmp cmp);

    double value_;
};

// A real whose block comes from an interpreter's real pool.
class FastRealValue : public RealValue {
public:
    FastRealValue(double value, Interpreter* I) : RealValue(value), interp_(I) {}

    static void* operator new(std::size_t size, Interpreter* I);
    static void operator delete(void* p, Interpreter* I);
    // Deletion: the block goes back to the pool of the recorded interpreter.
    static void operator delete(FastRealValue* p, std::destroying_delete_t);

    Interpreter* interpreter() const { return interp_; }

    Value* makeCopy() override;
    Value* makeEmpty() override;

private:
    Interpreter* interp_;
};

// A new pooled temporary real of `I` (a plain one when `I` is null).
RealValue* newFastReal(Interpreter* I, double value);

// floor(x + 0.5) as an integer value: a 32-bit integer when it fits, a
// 64-bit integer when it fits 64 bits, else (NaN, infinities, beyond) a null
// carrying 'i'.
Value* roundedIntegerValue(double x);
