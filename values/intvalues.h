// Integer values: the one integer type code 'i' in three widths told apart
// by the subtype (plain 32-bit, 64-bit 'e', character 'h'), with their
// widening arithmetic, comparisons with integers and reals, bit operations,
// in-place forms, conversions and texts. Plain integers, characters and the
// element-count integer come from the pool `IntList`; the interpreter's
// temporaries (`FastIntValue`) from its own integer pool.
#pragma once

#include "base/memmanager.h"
#include "values/values.h"

#include <new>

// The pool of plain integer values: 1000 blocks of 40 bytes a chunk, kept
// for the whole run.
MemoryManager& IntList();
// The pool of 64-bit integer values, 1000 blocks a chunk, kept for the whole
// run: loops whose numbers outgrow 32 bits make and drop one per step.
MemoryManager& LongList();

// Subtypes of the integer type.
inline constexpr int kSubtypeLong = VTLong;  // 64-bit integer
inline constexpr int kSubtypeChar = VTChar;  // character 0..255
inline constexpr int kSubtypeNof = 300;      // element-count integer of packets

// The value of an integer operand (type 'i' or a logical): its 64-bit value
// for subtype 'e', else its 32-bit value widened with its sign.
long integerOperand(const Value* v);

// True for a value of type 'i' (any subtype).
inline bool isIntegerValue(const Value* v) { return v->type() == VTInteger; }

// The integer operations in 64 bits, wrapping two's complement without
// signed overflow: exact for 32-bit operands. The quotient truncates toward
// zero (`b` is not 0); the smallest value by -1 wraps to itself.
inline long addWrap(long a, long b) {
    return static_cast<long>(static_cast<unsigned long>(a) + static_cast<unsigned long>(b));
}
inline long subWrap(long a, long b) {
    return static_cast<long>(static_cast<unsigned long>(a) - static_cast<unsigned long>(b));
}
inline long mulWrap(long a, long b) {
    return static_cast<long>(static_cast<unsigned long>(a) * static_cast<unsigned long>(b));
}
inline long divWrap(long a, long b) { return b == -1 ? subWrap(0, a) : a / b; }

// The arithmetic, comparison, bit and conversion operations shared by the
// 32-bit (`T` = int) and the 64-bit (`T` = long) integer. A result of two
// 32-bit integers is exact: one that does not fit 32 bits is a 64-bit
// integer (the in-place forms then answer that new value, leaving this one
// unchanged); a result with a 64-bit side wraps in 64 bits, two's
// complement and never undefined behaviour.
template <class T>
class BaseIntValue : public Value {
public:
    BaseIntValue(T value, unsigned flags, VType type) : Value(type, flags), value_(value) {}

    T value() const { return value_; }
    void setInt(T value) { value_ = value; }

    Value* eq(Value* x) override;
    Value* gte(Value* x) override;
    Value* lse(Value* x) override;
    Value* ls(Value* x) override;
    Value* gt(Value* x) override;
    Value* add(Value* x) override;
    Value* sub(Value* x) override;
    Value* mul(Value* x) override;
    Value* div(Value* x) override;
    Value* land(Value* x) override;
    Value* shift_left(Value* x) override;
    Value* shift_right(Value* x) override;
    Value* bit_and(Value* x) override;
    Value* bit_or(Value* x) override;
    Value* lor(Value* x) override;
    Value* match(Value* x) override;
    Value* power(Value* x) override;
    Value* neg() override;
    Value* nnot() override;
    Value* bit_nnot() override;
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
    Value* asLarrayValue(Interpreter* I) override;
    VunString getDefFileName() override;
    VunString getDefName() override;

protected:
    // The integer result `v`: 64-bit for the 64-bit class; for the 32-bit
    // one a 32-bit integer when it fits, else a 64-bit one.
    static Value* makeResult(long v);
    // Comparison of this value with `x` by the predicate `cmp(a, b)`; the
    // real tolerance applies to equality only (`isEq`).
    template <class Cmp>
    Value* compareWith(Value* x, bool isEq, Cmp cmp);
    // An in-place step `op(a, b)` with an integer operand; null otherwise.
    template <class Op>
    Value* assignWith(Value* x, Op op);

    T value_;
};

extern template class BaseIntValue<int>;
extern template class BaseIntValue<long>;

// A plain 32-bit integer from `IntList`.
class IntValue : public BaseIntValue<int> {
public:
    explicit IntValue(int value, unsigned flags = kOrdinaryFlags, VType type = VTInteger)
        : BaseIntValue<int>(value, flags, type) {}
    // A number read from `text`: null gives 0; a second character 'x' reads
    // hexadecimal digits from the third; otherwise decimal with an optional
    // sign, up to the first non-digit, kept in 32 bits.
    IntValue(const char* text, unsigned flags, VType type = VTInteger);

    VUN_POOLED_ALLOCATION(IntList)

    Value* makeCopy() override;
    Value* makeFastCopy(Interpreter* I) override;
    Value* makeEmpty() override;
    Value* asArray() override;
    Value* append(Value* x) override;
    Value* ForEach(Value* x, Interpreter* I) override;
    Value* asEmptyArray() override;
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
};

// An integer whose block comes from an interpreter's integer pool; deleting
// it returns the block to that pool.
class FastIntValue : public IntValue {
public:
    // Made in a block of `I`'s pool: `new (I) FastIntValue(v, I)`.
    FastIntValue(int value, Interpreter* I) : IntValue(value), interp_(I) {}

    static void* operator new(std::size_t size, Interpreter* I);
    // Constructor failure: the block goes back to `I`'s pool.
    static void operator delete(void* p, Interpreter* I);
    // Deletion: the block goes back to the pool of the recorded interpreter.
    static void operator delete(FastIntValue* p, std::destroying_delete_t);

    Interpreter* interpreter() const { return interp_; }

    Value* makeCopy() override;
    Value* makeEmpty() override;

private:
    Interpreter* interp_;
};

// A new pooled temporary integer of `I` (a plain one when `I` is null).
IntValue* newFastInt(Interpreter* I, int value);

// A character: an integer of subtype 'h' holding a code 0..255.
class CharValue : public IntValue {
public:
    explicit CharValue(int code, unsigned flags = kOrdinaryFlags);

    Value* makeCopy() override;
    Value* makeFastCopy(Interpreter* I) override;
    Value* makeEmpty() override;
    Value* eq(Value* x) override;
    Value* gte(Value* x) override;
    Value* lse(Value* x) override;
    Value* ls(Value* x) override;
    Value* gt(Value* x) override;
    Value* add(Value* x) override;
    Value* sub(Value* x) override;
    Value* shift_left(Value* x) override;
    Value* shift_right(Value* x) override;
    VunString asString(const char* format, const char* format2) override;
    void print() override;
    void show(const char* name, const char* format, const char* format2, bool header) override;
    Value* asStringValue(Interpreter* I) override;
    bool showExtraInList() override;

private:
    // Ordering against a string: the code against the string's first byte
    // read as a signed number (0 for an empty string); null for other kinds.
    template <class Cmp>
    Value* orderWithText(Value* x, Cmp cmp);
};

// The element-count integer (subtype 300) that packets may carry.
class NofIntValue : public IntValue {
public:
    explicit NofIntValue(int value = 2147483647, unsigned flags = kOrdinaryFlags);

    Value* add(Value* x) override;
    Value* sub(Value* x) override;
};

// A 64-bit integer (subtype 'e') from `LongList`.
class BigIntValue : public BaseIntValue<long> {
public:
    explicit BigIntValue(long value, unsigned flags = kOrdinaryFlags);
    // The decimal 64-bit number in `text`; the null string reads as "".
    BigIntValue(const VunString& text, unsigned flags);

    VUN_POOLED_ALLOCATION(LongList)

    Value* makeCopy() override;
    Value* makeEmpty() override;
    VunString asString(const char* format, const char* format2) override;
    // ---- value packet (bodies written and read in scalarpackets.cpp) ----
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;
    // The text reader (io/): see io/textreaders.h for the text forms.
    bool fromText(Interpreter* I, VunIn& in, VunString& name, const char* delimiter, bool several,
                  RWStyle style, bool header) override;
};
