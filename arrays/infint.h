// InfUInt and InfInt: unsigned and signed (sign and magnitude) integers of
// any size, the numbers behind the script type infint. The magnitude is kept
// in base 65536, one 16-bit digit per element of a copy-on-write block list,
// least significant digit first; zero is the empty list and no operation
// leaves a zero digit at the most significant end. Copies share the digits
// until one of them changes.
//
// Sums, differences and the bit operations walk the block list in place;
// products, quotients, shifts and the decimal text copy the digits into one
// contiguous buffer, work there and write the result back once.
#pragma once

#include <cstdint>

#include "base/vunstring.h"
#include "containers/listarray.h"

class UOStream;

// The digit list: 16-bit digits in ints, least significant first.
using InfDigits = ListArray<int, 10>;

// A failed big-integer operation, by code. The number it was raised on is
// left as it was.
class EInfIntRTError {
public:
    // An unsigned difference that would be negative.
    static constexpr int kNegativeDifference = 1;
    // A quotient or remainder by zero.
    static constexpr int kDivisionByZero = 2;

    explicit EInfIntRTError(int code) : code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

class InfUInt {
public:
    static constexpr int kDigitBits = 16;
    static constexpr uint32_t kBase = 65536;
    // The largest divisor of `div(int, int&)`: the running remainder times
    // the base stays within an int.
    static constexpr int kMaxSmallDivisor = 32768;

    // The digits of `n`: none for 0, up to four otherwise.
    InfUInt(uint64_t n = 0);  // implicit, as integers convert

    const InfDigits& digits() const { return digits_; }
    int digitCount() const { return digits_.size(); }
    bool isZero() const { return digits_.size() == 0; }
    // The same digits.
    bool operator==(const InfUInt& b) const { return digits_ == b.digits_; }

    // -1, 0 or 1: more digits is larger; with equal counts the first
    // differing digit from the most significant end decides.
    int compareWith(const InfUInt& b) const;

    // The sum (a final carry becomes a new digit).
    InfUInt& operator+=(const InfUInt& b);
    // The difference; raises kNegativeDifference, changing nothing, when b
    // is larger.
    InfUInt& operator-=(const InfUInt& b);
    // Adds or subtracts 1; decrementing zero gives zero.
    InfUInt& operator++();
    InfUInt& operator--();
    // Digit-wise AND over the common length, OR over the longer one.
    InfUInt& operator&=(const InfUInt& b);
    InfUInt& operator|=(const InfUInt& b);
    // Shifts by `n` bits; shifting right by at least the bit length gives 0.
    InfUInt& operator<<=(unsigned n);
    InfUInt& operator>>=(unsigned n);
    // The product, quotient (truncated) and remainder. O(n * m) in digits.
    // Division by zero raises kDivisionByZero and changes nothing.
    InfUInt& operator*=(const InfUInt& b);
    InfUInt& operator/=(const InfUInt& b);
    InfUInt& operator%=(const InfUInt& b);

    // The quotient by `d` (1 to kMaxSmallDivisor) as a new number; `rem`
    // receives the remainder.
    InfUInt div(int d, int& rem) const;
    // The quotient by `d` as a new number, `rem` receiving the remainder;
    // raises kDivisionByZero for a zero `d`.
    InfUInt div(const InfUInt& d, InfUInt& rem) const;
    // The digits in `base` (2 to kMaxSmallDivisor), least significant
    // first; empty for zero.
    InfDigits changeBase(int base) const;

    // "[0x." then the 16-bit digits from the most significant down in
    // upper-case hexadecimal without leading zeros, `sep` between two of
    // them, then "]"; the stream's format flags are restored afterwards.
    void printTo(UOStream* out, const char* sep) const;
    // The decimal text; "0" for zero.
    void printDecimalTo(UOStream* out) const;
    VunString toString(const char* sep) const;
    VunString toDecimalString() const;

    // this := |this - b|; 1 when this was larger, -1 when b was, 0 when
    // they were equal.
    int assignDeltaWith(const InfUInt& b);
    // A new number of `n` digits: the lowest `n` digits of `a` minus those
    // of `b`, not normalised; raises kNegativeDifference when a borrow
    // remains.
    static InfUInt subtractLastDigits(const InfUInt& a, const InfUInt& b, int n);
    // Drops the zero digits at the most significant end.
    void killPrecedingZeros();
    // The number of the `n` 16-bit digits at `digits`, least significant
    // first (zero digits at the top are dropped). O(n).
    static InfUInt fromDigits(const uint16_t* digits, int n);

protected:
    InfDigits digits_;
};

class InfInt : public InfUInt {
public:
    // The number `n` (the magnitude of the smallest long is 2^63).
    InfInt(long n = 0);  // implicit, as integers convert
    // The magnitude `m` with the sign `negative` (dropped for zero).
    explicit InfInt(const InfUInt& m, bool negative = false);

    bool isNegative() const { return negative_ != 0; }
    bool isInfinite() const { return infinite_ != 0; }

    // Signed sum and difference.
    InfInt& operator+=(const InfInt& b);
    InfInt& operator-=(const InfInt& b);
    // The unsigned operation on the magnitudes; this number's sign stays
    // (cleared for a zero result).
    InfInt& operator&=(const InfInt& b);
    InfInt& operator|=(const InfInt& b);
    InfInt& operator<<=(unsigned n);
    InfInt& operator>>=(unsigned n);
    // Product; quotient toward zero; remainder with the dividend's sign.
    // A zero divisor raises kDivisionByZero and changes nothing.
    InfInt& operator*=(const InfInt& b);
    InfInt& operator/=(const InfInt& b);
    InfInt& operator%=(const InfInt& b);
    // Signed step by one.
    InfInt& operator++();
    InfInt& operator--();
    // Flips the sign unless the number is zero.
    void changeSign();

    // Same sign and same digits.
    bool operator==(const InfInt& b) const;
    bool operator!=(const InfInt& b) const { return !(*this == b); }
    bool operator<(const InfInt& b) const { return compareSigned(b) < 0; }
    bool operator>(const InfInt& b) const { return compareSigned(b) > 0; }
    bool operator<=(const InfInt& b) const { return compareSigned(b) <= 0; }
    bool operator>=(const InfInt& b) const { return compareSigned(b) >= 0; }
    // -1, 0 or 1 by sign, then by magnitude.
    int compareSigned(const InfInt& b) const;

    // This number to the power `k` (square and multiply); k = 0 gives 1.
    InfInt power(unsigned k) const;

    // "-" first when negative; then "INF" when infinite, else the unsigned
    // form.
    void printTo(UOStream* out, const char* sep) const;
    void printDecimalTo(UOStream* out) const;
    VunString toString(const char* sep) const;
    VunString toDecimalString() const;

private:
    // The signed sum with `b`'s magnitude taken with the sign `bNegative`.
    InfInt& addSigned(const InfUInt& b, bool bNegative);
    void clearSignOfZero() {
        if (isZero()) negative_ = 0;
    }

    uint8_t infinite_ = 0;
    uint8_t negative_ = 0;
};
