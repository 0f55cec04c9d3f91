// InfIntValue: the script type infint ('j'), one signed integer of any size.
// It combines with integers and other big integers through the ordinary
// operators (sum, difference, product, bit AND and OR, shifts, powers,
// negation, logical not, comparison), in a new value or in place; its text
// is the decimal text. Its binary form is the sign and the 16-bit digits.
#pragma once

#include "arrays/infint.h"
#include "values/values.h"

// The largest big integer a shift may make, in bits; a larger one fails with
// "out of memory".
inline constexpr int64_t kMaxInfIntBits = int64_t{1} << 20;

class InfIntValue : public Value {
public:
    // The big integer `n`.
    explicit InfIntValue(long n = 0, unsigned flags = kOrdinaryFlags);
    // A copy of `x` (the digits are shared until either changes).
    explicit InfIntValue(const InfInt& x, unsigned flags = kOrdinaryFlags);
    // A new value (flags 13, count 0, no attribute list) with a copy of
    // `v`'s number.
    InfIntValue(const InfIntValue& v);

    const InfInt& number() const { return number_; }

    // A new value with a copy of the number and of the attribute list.
    Value* makeCopy() override;

    // Comparisons. With an integer or a big integer: by value. With any
    // other typed value: by the type order (null when either type is 0).
    Value* eq(Value* x) override;
    Value* neq(Value* x) override;
    Value* gte(Value* x) override;
    Value* lse(Value* x) override;
    Value* ls(Value* x) override;
    Value* gt(Value* x) override;

    // Operands: an integer (a 64-bit one by its 64-bit value) or a big
    // integer; any other operand, a zero divisor, a negative shift count or
    // exponent report wrong arguments of the running call and give null,
    // leaving this value unchanged. Results are new values; the in-place
    // forms answer this value.
    Value* add(Value* x) override;
    Value* sub(Value* x) override;
    Value* mul(Value* x) override;
    // Shift counts and exponents are integers only.
    Value* shift_left(Value* x) override;
    Value* shift_right(Value* x) override;
    Value* bit_and(Value* x) override;
    Value* bit_or(Value* x) override;
    Value* power(Value* x) override;
    // The opposite sign (zero stays zero).
    Value* neg() override;
    // The shared true value for zero, else the shared false value.
    Value* nnot() override;
    // This value itself, unchanged.
    Value* bit_nnot() override;
    Value* addAssign(Value* x, Interpreter* I) override;
    Value* subAssign(Value* x, Interpreter* I) override;
    Value* mulAssign(Value* x, Interpreter* I) override;
    // The quotient truncated toward zero.
    Value* divAssign(Value* x, Interpreter* I) override;
    Value* bit_andAssign(Value* x, Interpreter* I) override;
    Value* bit_orAssign(Value* x, Interpreter* I) override;

    // Itself (one reference added) for the type 'j'; null for any other
    // type, so that an operator with an operand it refuses fails instead
    // of going on with a converted null.
    Value* convert(VType target, Interpreter* I) override;

    // The decimal text: "-" before the digits of a negative number, "0"
    // for zero.
    VunString asString(const char* format, const char* format2) override;
    Value* asStringValue(Interpreter* I) override;

    // The packet: type code and subtype, a sign byte (1 negative, 0 not),
    // the digit count (32 bits) and the 16-bit digits, least significant
    // first. The reader drops zero digits at the top and the sign of zero.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;

private:
    // `op(result, operand)` on a copy of the number, as a new value.
    template <class Op>
    Value* combined(Value* x, Op op);
    // `op(number, operand)` on this value's own number.
    template <class Op>
    Value* combinedInPlace(Value* x, Op op);
    // The comparison `test(order)`, order being -1, 0 or 1.
    template <class Test>
    Value* compared(Value* x, Test test);

    InfInt number_;
};
