// The big integers: digit layout at the digit boundaries, signed sums and
// differences, shifts, comparisons, texts, and the product, quotient,
// remainder and powers checked against 64-bit arithmetic and against the
// identity a == (a / b) * b + a % b on numbers of many digits.
#include "arrays/infint.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "base/ustream.h"
#include "vunstring_str.h"

namespace {

// Digits are in base 65536 with the lowest first, so {0, 1} is 65536 and {1, 5} is 0x50001. Zero
// gives an empty list. Comparing the lists also shows a leftover zero digit at the top, which a
// comparison of values could hide.
std::vector<int> digitsOf(const InfUInt& x) {
    std::vector<int> out;
    for (ListArrayConstIteratorFtoL<int, 10> it(x.digits()); it.count() > 0; it.next())
        out.push_back(it.value());
    return out;
}

std::string decimal(const InfInt& x) { return str(x.toDecimalString()); }

// A number of `count` random 16-bit digits (top digit not zero), with a sign.
InfInt randomNumber(std::mt19937& gen, int count, bool negative) {
    InfInt x;
    for (int i = 0; i < count; ++i) {
        // Shifting by one whole digit clears the low 16 bits, so the OR below places the new digit
        // without disturbing the others. In the first round x is zero and stays zero.
        x <<= 16;
        const int digit = int(gen() & 0xFFFF);
        // A zero top digit is replaced by 1; otherwise the number would have fewer than `count`
        // digits.
        x |= InfInt(i == 0 && digit == 0 ? 1 : digit);
    }
    // The sign comes last, so the shifts and ORs work on a number that is not negative.
    if (negative) x.changeSign();
    return x;
}

TEST(InfUInt, CarryAndBorrowAtTheDigitBoundary) {
    InfUInt x(65535);
    x += InfUInt(1);
    EXPECT_EQ(digitsOf(x), (std::vector<int>{0, 1}));
    --x;
    EXPECT_EQ(digitsOf(x), (std::vector<int>{65535}));
    InfUInt zero;
    // Stepping below zero leaves an unsigned zero as it is, whereas subtracting a larger number
    // raises an error.
    --zero;
    EXPECT_TRUE(zero.isZero());
    ++zero;
    EXPECT_EQ(digitsOf(zero), (std::vector<int>{1}));
}

TEST(InfUInt, EqualLengthDifferenceDropsItsTopZeros) {
    // Both operands have two digits, {0, 2} and {65535, 1}, but their difference is 1. The emptied
    // top digit has to go, or the equality with a one-digit 1 would fail.
    InfInt a(0x20000);
    a -= InfInt(0x1FFFF);
    EXPECT_EQ(digitsOf(a), (std::vector<int>{1}));
    EXPECT_TRUE(a == InfInt(1));
    InfUInt u(0x20000);
    // Stores the absolute difference and returns its sign: 0x20000 - 0x2FFFF leaves 0xFFFF with
    // -1, and equal numbers leave zero with 0.
    EXPECT_EQ(u.assignDeltaWith(InfUInt(0x2FFFF)), -1);
    EXPECT_EQ(digitsOf(u), (std::vector<int>{0xFFFF}));
    EXPECT_EQ(u.assignDeltaWith(InfUInt(0xFFFF)), 0);
    EXPECT_TRUE(u.isZero());
}

TEST(InfUInt, NegativeUnsignedDifferenceRaisesAndKeepsTheNumber) {
    InfUInt small(5);
    try {
        small -= InfUInt(7);
        FAIL() << "no error raised";
    } catch (const EInfIntRTError& e) {
        EXPECT_EQ(e.code(), EInfIntRTError::kNegativeDifference);
    }
    // The number must be intact after the error, so the subtraction may not leave borrowed digits
    // behind.
    EXPECT_EQ(digitsOf(small), (std::vector<int>{5}));
    EXPECT_THROW(InfUInt::subtractLastDigits(InfUInt(1), InfUInt(2), 1), EInfIntRTError);
    // Not normalised: two digits, the top one zero.
    EXPECT_EQ(digitsOf(InfUInt::subtractLastDigits(InfUInt(0x10005), InfUInt(0x10002), 2)),
              (std::vector<int>{3, 0}));
}

TEST(InfUInt, BitOperationsOverDifferentLengths) {
    // AND drops the digits the shorter operand lacks, and further zero digits below them, so
    // 0x10000 & 0xFFFF has no digits left. OR extends the shorter number instead.
    InfUInt a(0x123456789ULL);
    a &= InfUInt(0xFFFF);
    EXPECT_EQ(digitsOf(a), (std::vector<int>{0x6789}));
    InfUInt b(0x10000);
    b &= InfUInt(0xFFFF);
    EXPECT_TRUE(b.isZero());
    InfUInt c(1);
    c |= InfUInt(0x50000);
    EXPECT_EQ(digitsOf(c), (std::vector<int>{1, 5}));
}

TEST(InfUInt, Shifts) {
    InfUInt x(1);
    x <<= 16;
    EXPECT_EQ(digitsOf(x), (std::vector<int>{0, 1}));
    x >>= 16;
    EXPECT_EQ(digitsOf(x), (std::vector<int>{1}));
    x >>= 1;
    EXPECT_TRUE(x.isZero());
    // The shifts are not multiples of 16, so bits cross digit borders both ways. Together they
    // shift left by 3: 0xABCD * 8 = 0x55E68, which is the digits 0x5E68 and 5.
    InfUInt y(0xABCD);
    y <<= 100;
    y >>= 97;
    EXPECT_EQ(digitsOf(y), (std::vector<int>{0x5E68, 0x5}));
    y >>= 1000;
    EXPECT_TRUE(y.isZero());
    InfUInt zero;
    zero <<= 40;
    EXPECT_TRUE(zero.isZero());
}

TEST(InfUInt, SmallDivisionAndBaseChange) {
    // Starts at -1, which no remainder can be, so a division that failed to set it would show.
    int rem = -1;
    InfUInt q = InfUInt(1000003).div(10, rem);
    EXPECT_EQ(rem, 3);
    EXPECT_TRUE(q == InfUInt(100000));
    // The new digits also come lowest first, so 1234 gives 4 3 2 1. Zero has no digits in any
    // base.
    InfDigits d = InfUInt(1234).changeBase(10);
    std::vector<int> got;
    for (ListArrayConstIteratorFtoL<int, 10> it(d); it.count() > 0; it.next())
        got.push_back(it.value());
    EXPECT_EQ(got, (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(InfUInt().changeBase(7).size(), 0);
}

TEST(InfInt, SignedSumsAndDifferences) {
    struct Case {
        long a, b, sum, difference;
    };
    // The last row checks only the sum: LONG_MIN - 1 does not fit a long, so its 0 is a filler
    // that the loop skips.
    const Case cases[] = {
        {5, -7, -2, 12},
        {5, 7, 12, -2},
        {-5, 5, 0, -10},
        {-5, -5, -10, 0},
        {0, -3, -3, 3},
        {-65536, 1, -65535, -65537},
        {LONG_MIN, 1, LONG_MIN + 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " and " + std::to_string(c.b));
        InfInt s(c.a);
        s += InfInt(c.b);
        EXPECT_TRUE(s == InfInt(c.sum)) << decimal(s);
        if (c.a == LONG_MIN) continue;  // the difference leaves 64 bits
        InfInt d(c.a);
        d -= InfInt(c.b);
        EXPECT_TRUE(d == InfInt(c.difference)) << decimal(d);
        EXPECT_EQ(d.isNegative(), c.difference < 0);
    }
    InfInt x(-7);
    // Operand and target are the same object, so the subtraction must not read digits it has
    // already changed. The zero it leaves must not carry the old minus sign.
    x -= x;
    EXPECT_EQ(decimal(x), "0");
    EXPECT_FALSE(x.isNegative());
}

TEST(InfInt, StepsByOneCrossZero) {
    InfInt x(-1);
    ++x;
    EXPECT_EQ(decimal(x), "0");
    // Zero has a single form without a sign; a zero left negative would not compare equal to an
    // ordinary one.
    EXPECT_FALSE(x.isNegative());
    --x;
    EXPECT_EQ(decimal(x), "-1");
    InfInt y(65535);
    ++y;
    EXPECT_EQ(decimal(y), "65536");
}

TEST(InfInt, SignedComparison) {
    // Every ordered pair is compared, each number with itself included. Among negatives the larger
    // magnitude is the smaller number, and the values differ in digit count, so neither length nor
    // magnitude alone gives the right answer.
    const long numbers[] = {-70000, -5, 0, 3, 65536, 5000000000L};
    for (long a : numbers)
        for (long b : numbers) {
            SCOPED_TRACE(std::to_string(a) + " vs " + std::to_string(b));
            EXPECT_EQ(InfInt(a) < InfInt(b), a < b);
            EXPECT_EQ(InfInt(a) > InfInt(b), a > b);
            EXPECT_EQ(InfInt(a) <= InfInt(b), a <= b);
            EXPECT_EQ(InfInt(a) >= InfInt(b), a >= b);
            EXPECT_EQ(InfInt(a) == InfInt(b), a == b);
            EXPECT_EQ(InfInt(a) != InfInt(b), a != b);
        }
}

TEST(InfInt, Texts) {
    InfInt x(1);
    x <<= 100;
    x += InfInt(5);
    x.changeSign();
    EXPECT_EQ(decimal(x), "-1267650600228229401496703205381");
    EXPECT_EQ(decimal(InfInt()), "0");
    // The zeros inside 10000 and 100020003 must survive the conversion, and the magnitude of
    // LONG_MIN is one more than a long can hold.
    EXPECT_EQ(decimal(InfInt(10000)), "10000");
    EXPECT_EQ(decimal(InfInt(100020003)), "100020003");
    EXPECT_EQ(decimal(InfInt(LONG_MIN)), "-9223372036854775808");
    // The separator stands between the hexadecimal digits, highest first, after the fixed "[0x."
    // opening. Digits are not padded, so 0x1000A shows as 1:A.
    EXPECT_EQ(str(InfInt(0x12345).toString(".")), "[0x.1.2345]");
    EXPECT_EQ(str(InfInt().toString(".")), "[0x.]");
    EXPECT_EQ(str(InfInt(-0x1000A).toString(":")), "-[0x.1:A]");
}

TEST(InfInt, HexadecimalTextRestoresTheStreamFlags) {
    UOStrStream out;
    out.flags_ = UIOS::kOct;
    InfInt(0x12345).printTo(&out, ".");
    // Printing 8 as "10" proves that the stream is back in octal after the hexadecimal output.
    out.write(8);
    EXPECT_EQ(str(out.str_), "[0x.1.2345]10");
    EXPECT_EQ(out.flags_, UIOS::kOct);
    UOStrStream dec;
    InfInt(-42).printDecimalTo(&dec);
    EXPECT_EQ(str(dec.str_), "-42");
}

TEST(InfInt, ProductQuotientAndRemainderFollowIntegerArithmetic) {
    const long numbers[] = {0, 1, -1, 7, -7, 2, -2, 65535, -65536, 123456789, -98765432101L};
    for (long a : numbers)
        for (long b : numbers) {
            SCOPED_TRACE(std::to_string(a) + " and " + std::to_string(b));
            InfInt p(a);
            p *= InfInt(b);
            long product = 0;
            // The product is compared only when it fits a long; on overflow there is no reference
            // value.
            if (!__builtin_mul_overflow(a, b, &product)) {
                EXPECT_EQ(decimal(p), std::to_string(product));
            }
            if (b == 0) {
                InfInt q(a);
                // Division by zero raises an error for both operators and leaves the number
                // unchanged, as the comparison after them checks.
                EXPECT_THROW(q /= InfInt(b), EInfIntRTError);
                EXPECT_THROW(q %= InfInt(b), EInfIntRTError);
                EXPECT_EQ(decimal(q), std::to_string(a));
                continue;
            }
            InfInt q(a);
            q /= InfInt(b);
            InfInt r(a);
            r %= InfInt(b);
            // As in C++, the quotient is cut towards zero and the remainder takes the sign of the
            // dividend: -7 / 2 is -3 with remainder -1.
            EXPECT_EQ(decimal(q), std::to_string(a / b));
            EXPECT_EQ(decimal(r), std::to_string(a % b));
        }
}

TEST(InfInt, LongDivisionOnManyDigits) {
    // A fixed seed makes each run use the same numbers, so a failure can be repeated.
    std::mt19937 gen(31);
    for (int round = 0; round < 200; ++round) {
        const int na = 1 + int(gen() % 40);
        const int nb = 1 + int(gen() % 20);
        const InfInt a = randomNumber(gen, na, gen() & 1);
        const InfInt b = randomNumber(gen, nb, gen() & 1);
        SCOPED_TRACE(decimal(a) + " / " + decimal(b));
        InfInt q(a), r(a);
        q /= b;
        r %= b;
        // The identity alone would accept a wrong quotient with a matching remainder. With |r| <
        // |b| and the sign of r following a, only one pair is left.
        InfInt back(q);
        back *= b;
        back += r;
        EXPECT_TRUE(back == a);
        InfInt absR(r), absB(b);
        if (absR.isNegative()) absR.changeSign();
        if (absB.isNegative()) absB.changeSign();
        EXPECT_TRUE(absR < absB);
        EXPECT_TRUE(r.isZero() || r.isNegative() == a.isNegative());
    }
    // Divisors whose top digit is small, large, and a single digit above
    // the small-division range.
    InfInt big(1);
    big <<= 200;
    // 65535 is the largest divisor of one digit and 65536 the smallest of two.
    for (long d : {3L, 32768L, 32769L, 65535L, 65536L, 0x1FFFFL, 0x7FFF0001L}) {
        SCOPED_TRACE(d);
        InfInt q(big), r(big);
        q /= InfInt(d);
        r %= InfInt(d);
        q *= InfInt(d);
        q += r;
        EXPECT_TRUE(q == big);
        EXPECT_TRUE(r < InfInt(d));
    }
}

TEST(InfInt, Powers) {
    EXPECT_EQ(decimal(InfInt(2).power(0)), "1");
    EXPECT_EQ(decimal(InfInt(2).power(1)), "2");
    EXPECT_EQ(decimal(InfInt(2).power(100)), "1267650600228229401496703205376");
    EXPECT_EQ(decimal(InfInt(-3).power(3)), "-27");
    EXPECT_EQ(decimal(InfInt(-3).power(4)), "81");
    EXPECT_EQ(decimal(InfInt(0).power(5)), "0");
    InfInt p = InfInt(2).power(64);
    p *= InfInt(3);
    EXPECT_EQ(decimal(p), "55340232221128654848");
    // 10000 * log10(2) is about 3010.3, hence 3011 decimal digits.
    const std::string big = decimal(InfInt(2).power(10000));
    EXPECT_EQ(big.size(), 3011u);
    EXPECT_EQ(big.substr(0, 10), "1995063116");
    EXPECT_EQ(big.substr(big.size() - 10), "2596709376");
}

TEST(InfInt, CopiesShareDigitsUntilOneChanges) {
    InfInt a(70000);
    InfInt b(a);
    b += InfInt(1);
    EXPECT_EQ(decimal(a), "70000");
    EXPECT_EQ(decimal(b), "70001");
    InfInt c(a);
    // Changes the copy to 560000 and then squares it with itself as operand, so the product must
    // not overwrite digits it still reads. The number it was copied from keeps 70000.
    c <<= 3;
    c *= c;
    EXPECT_EQ(decimal(a), "70000");
    EXPECT_EQ(decimal(c), "313600000000");
}

}  // namespace
