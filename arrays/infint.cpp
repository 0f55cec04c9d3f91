// The arithmetic, comparison and texts of the big integers.
#include "arrays/infint.h"

#include <bit>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/debug_env.h"
#include "base/ustream.h"
#include "containers/vunmath.h"

namespace {

using Digit = uint32_t;
// A contiguous copy of a digit list, least significant digit first.
using Buffer = std::vector<Digit>;
using ConstForward = ListArrayConstIteratorFtoL<int, 10>;
using ConstBackward = ListArrayConstIteratorLtoF<int, 10>;
using Forward = ListArrayIteratorFtoL<int, 10>;

// Digits are computed in 32-bit words but hold 16 bits each, so every result is masked with this
// before it is stored and the bits above it are the carry.
constexpr Digit kDigitMask = 0xFFFF;
using DecimalChunk = std::integral_constant<int, 10000>;  // four decimal digits a step
constexpr int kDecimalChunkDigits = 4;

// The digits of `digits` in one buffer, with room for `extra` more.
Buffer toBuffer(const InfDigits& digits, int extra = 0) {
    Buffer out;
    // The spare room lets divideBuffers put a zero digit at the front without a new allocation.
    out.reserve(static_cast<size_t>(digits.size() + extra));
    for (ConstForward it(digits); it.count() > 0; it.next())
        out.push_back(static_cast<Digit>(it.value()));
    return out;
}

// The digit list of the first `n` digits at `d`, without the zero digits at
// the most significant end.
InfDigits fromBuffer(const Digit* d, size_t n) {
    while (n > 0 && d[n - 1] == 0) --n;
    // Zero becomes an empty list, the one form of zero that compareWith and the digit counts rely
    // on.
    InfDigits out(static_cast<int>(n));
    size_t i = 0;
    for (Forward it(out); it.count() > 0; it.next()) it.value() = static_cast<int>(d[i++]);
    return out;
}

// Divides the `n` digits at `d` in place by `divisor` (1 to
// kMaxSmallDivisor) and answers the remainder. The divisor may be a
// compile-time constant (std::integral_constant): each step waits for the
// last one's remainder, and a constant divisor turns the division into a
// multiplication.
template <class Divisor>
int divideSmall(Digit* d, size_t n, Divisor divisor) {
    int rest = 0;
    for (size_t i = n; i-- > 0;) {
        // The remainder stays below the divisor, so each quotient fits one digit. 65541 is the
        // digits 5, 1; divided by 10 the top step gives 0 rest 1, the next divides 65536 + 5 and
        // gives 6554 rest 1.
        const int running = rest * static_cast<int>(InfUInt::kBase) + static_cast<int>(d[i]);
        d[i] = static_cast<Digit>(iDivide(running, divisor, rest));
    }
    return rest;
}

// The schoolbook product of `a` and `b` (neither empty).
Buffer multiplyBuffers(const Buffer& a, const Buffer& b) {
    Buffer r(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        const uint64_t ai = a[i];
        // The cell this row's carry would go to is still zero, so a zero digit can skip its row.
        if (ai == 0) continue;
        uint64_t carry = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            // At most 65535 * 65535 + 65535 + 65535, which is 2^32 - 1, so the carry fits one
            // digit again.
            const uint64_t t = ai * b[j] + r[i + j] + carry;
            r[i + j] = static_cast<Digit>(t & kDigitMask);
            carry = t >> InfUInt::kDigitBits;
        }
        // Earlier rows end one cell lower, so this cell is assigned and not added to.
        r[i + b.size()] = static_cast<Digit>(carry);
    }
    return r;
}

// Long division of `u` by `v` (at least two digits, top digit not zero,
// u at least as long as v): the quotient in `q`, the remainder in `r`.
// The divisor is first shifted so that its top digit has its high bit set,
// which keeps every estimated quotient digit at most two too large.
void divideLong(const Buffer& u, const Buffer& v, Buffer& q, Buffer& r) {
    const size_t n = v.size();
    const size_t m = u.size() - n;
    // A top digit of 3 gives s = 14 and a shifted top digit of at least 0xC000. With s = 0 the
    // shifts by kDigitBits below stay defined, because Digit is wider than 16 bits, and they add
    // nothing.
    const int s = std::countl_zero(static_cast<uint16_t>(v[n - 1]));
    Buffer vn(n), un(u.size() + 1);
    for (size_t i = n - 1; i > 0; --i)
        vn[i] = ((v[i] << s) | (v[i - 1] >> (InfUInt::kDigitBits - s))) & kDigitMask;
    vn[0] = (v[0] << s) & kDigitMask;
    // The dividend gets one digit more, which takes the bits shifted out of its top; the first
    // quotient step needs that digit even when it is zero.
    un[u.size()] = u.back() >> (InfUInt::kDigitBits - s);
    for (size_t i = u.size() - 1; i > 0; --i)
        un[i] = ((u[i] << s) | (u[i - 1] >> (InfUInt::kDigitBits - s))) & kDigitMask;
    un[0] = (u[0] << s) & kDigitMask;

    q.assign(m + 1, 0);
    const uint64_t base = InfUInt::kBase;
    for (size_t j = m + 1; j-- > 0;) {
        // The quotient digit is estimated from the two top digits of the running remainder and the
        // top digit of the divisor.
        const uint64_t top = un[j + n] * base + un[j + n - 1];
        uint64_t qhat = top / vn[n - 1];
        uint64_t rhat = top % vn[n - 1];
        // The divisor's second digit corrects the estimate, which is why v needs two digits. Once
        // rhat reaches the base the test can no longer hold, so the loop stops there. After it
        // qhat is at most one too large.
        while (qhat >= base || qhat * vn[n - 2] > base * rhat + un[j + n - 2]) {
            --qhat;
            rhat += vn[n - 1];
            if (rhat >= base) break;
        }
        // Subtract qhat times the divisor from the running remainder.
        int64_t borrow = 0;
        for (size_t i = 0; i < n; ++i) {
            const int64_t p = static_cast<int64_t>(qhat * vn[i]);
            const int64_t t = static_cast<int64_t>(un[i + j]) - borrow - (p & kDigitMask);
            un[i + j] = static_cast<Digit>(t & kDigitMask);
            // The borrow joins the high half of the product with what t lacked: t may be negative,
            // and its arithmetic right shift then gives a negative number, which raises the
            // borrow.
            borrow = (p >> InfUInt::kDigitBits) - (t >> InfUInt::kDigitBits);
        }
        const int64_t t = static_cast<int64_t>(un[j + n]) - borrow;
        un[j + n] = static_cast<Digit>(t & kDigitMask);
        q[j] = static_cast<Digit>(qhat);
        // A negative top means that more was subtracted than the remainder held, so the wrapped
        // digits in un need the correction below.
        if (t < 0) {
            // qhat was one too large: add the divisor back once.
            --q[j];
            Digit carry = 0;
            for (size_t i = 0; i < n; ++i) {
                const Digit sum = un[i + j] + vn[i] + carry;
                un[i + j] = sum & kDigitMask;
                carry = sum >> InfUInt::kDigitBits;
            }
            // The carry out of the top digit is dropped by the mask; it cancels the borrow that
            // made t negative.
            un[j + n] = (un[j + n] + carry) & kDigitMask;
        }
    }
    // What is left in the low n digits of un is the remainder of the shifted numbers, so it is
    // shifted back by s.
    r.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        r[i] = ((un[i] >> s) | (un[i + 1] << (InfUInt::kDigitBits - s))) & kDigitMask;
}

// Quotient and remainder of `u` by `v` (not zero) as buffers.
void divideBuffers(Buffer u, Buffer v, Buffer& q, Buffer& r) {
    // A shorter dividend is smaller than the divisor: the quotient is zero (an empty buffer) and
    // the dividend itself is the remainder. This also covers a dividend of zero and gives
    // divideLong its length precondition.
    if (u.size() < v.size()) {
        q.clear();
        r = std::move(u);
        return;
    }
    if (v.size() == 1 && v[0] <= static_cast<Digit>(InfUInt::kMaxSmallDivisor)) {
        const int rest = divideSmall(u.data(), u.size(), static_cast<int>(v[0]));
        q = std::move(u);
        r.assign(1, static_cast<Digit>(rest));
        return;
    }
    if (v.size() == 1) {
        // A one-digit divisor above the small range: both numbers take one
        // more zero digit at the bottom, which leaves the quotient as it is
        // and gives the remainder one zero digit to drop.
        u.insert(u.begin(), 0);
        v.insert(v.begin(), 0);
        divideLong(u, v, q, r);
        r.erase(r.begin());
        return;
    }
    divideLong(u, v, q, r);
}

}  // namespace

// ---- InfUInt ---------------------------------------------------------------

InfUInt::InfUInt(uint64_t n) : digits_(0) {
    // Zero runs no step and leaves the list empty.
    for (; n != 0; n >>= kDigitBits) digits_.append(static_cast<int>(n & kDigitMask));
}

int InfUInt::compareWith(const InfUInt& b) const {
    // The digit count alone can decide only because no number keeps zero digits at its top; every
    // operation that may produce them has to trim them.
    if (digitCount() != b.digitCount()) return digitCount() < b.digitCount() ? -1 : 1;
    ConstBackward x(digits_);
    for (ConstBackward y(b.digits_); x.count() > 0; x.next(), y.next())
        if (x.value() != y.value()) return x.value() < y.value() ? -1 : 1;
    return 0;
}

InfUInt& InfUInt::operator+=(const InfUInt& b) {
    // Adding a number to itself reads from a copy, so that the digits being written are not the
    // ones being read.
    if (&b == this) return *this += InfUInt(b);
    const int n = b.digitCount();
    if (digitCount() < n)
        digits_.growBy(n - digitCount(), 0);
    else
        digits_.unlink();
    Digit carry = 0;
    ConstForward y(b.digits_);
    for (Forward x(digits_); x.count() > 0; x.next()) {
        Digit sum = static_cast<Digit>(x.value()) + carry;
        if (y.count() > 0) {
            sum += static_cast<Digit>(y.value());
            y.next();
        } else if (carry == 0) {
            // With b used up and no carry left, the higher digits stay as they are.
            break;
        }
        x.value() = static_cast<int>(sum & kDigitMask);
        carry = sum >> kDigitBits;
    }
    // Two digits and a carry sum to at most 0x1FFFF, so the carry is never more than 1. 65535 + 1
    // leaves digit 0 and appends 1.
    if (carry != 0) digits_.append(1);
    return *this;
}

InfUInt& InfUInt::operator-=(const InfUInt& b) {
    // The check comes before any change, so the number is intact when this throws.
    if (compareWith(b) < 0) throw EInfIntRTError(EInfIntRTError::kNegativeDifference);
    if (&b == this) return *this = InfUInt();
    digits_.unlink();
    int borrow = 0;
    ConstForward y(b.digits_);
    for (Forward x(digits_); x.count() > 0; x.next()) {
        int d = x.value() - borrow;
        if (y.count() > 0) {
            d -= y.value();
            y.next();
        } else if (borrow == 0) {
            break;
        }
        // d is at least 0 - 1 - 65535 = -65536, so adding the base once always brings it back into
        // the digit range.
        borrow = d < 0 ? 1 : 0;
        x.value() = d + borrow * static_cast<int>(kBase);
    }
    // 65536 - 1 turns the digits 0, 1 into 65535, 0, and the top zero has to go.
    killPrecedingZeros();
    return *this;
}

InfUInt& InfUInt::operator++() { return *this += InfUInt(1); }

// Zero stays zero here, where subtracting 1 with `-=` would throw.
InfUInt& InfUInt::operator--() {
    if (!isZero()) *this -= InfUInt(1);
    return *this;
}

InfUInt& InfUInt::operator&=(const InfUInt& b) {
    if (&b == this) return *this;
    // Digits that b does not have count as zero, so this number's digits above b's top are cut off
    // first; b may still be the longer one in the loop.
    if (digitCount() > b.digitCount())
        digits_.shortenBy(digitCount() - b.digitCount());
    else
        digits_.unlink();
    ConstForward y(b.digits_);
    for (Forward x(digits_); x.count() > 0; x.next(), y.next()) x.value() &= y.value();
    killPrecedingZeros();
    return *this;
}

InfUInt& InfUInt::operator|=(const InfUInt& b) {
    if (&b == this) return *this;
    const int n = b.digitCount();
    if (digitCount() < n)
        digits_.growBy(n - digitCount(), 0);
    else
        digits_.unlink();
    ConstForward y(b.digits_);
    // The loop ends with b's digits, as the rest is unchanged. No trimming is needed, since the
    // top digit of the longer number is not zero and an OR cannot clear it.
    for (Forward x(digits_); y.count() > 0; x.next(), y.next()) x.value() |= y.value();
    return *this;
}

InfUInt& InfUInt::operator<<=(unsigned n) {
    if (isZero() || n == 0) return *this;
    // The shift splits into whole digits and leftover bits: 20 moves every digit up one place and
    // then by 4 bits.
    const size_t q = n / kDigitBits;
    const unsigned s = n % kDigitBits;
    const Buffer d = toBuffer(digits_);
    // One digit beyond the moved ones takes the bits pushed out of the top; fromBuffer drops it if
    // it stays zero.
    Buffer out(d.size() + q + 1, 0);
    for (size_t i = 0; i < d.size(); ++i) {
        const Digit moved = d[i] << s;
        out[i + q] |= moved & kDigitMask;
        out[i + q + 1] |= moved >> kDigitBits;
    }
    digits_ = fromBuffer(out.data(), out.size());
    return *this;
}

InfUInt& InfUInt::operator>>=(unsigned n) {
    const size_t q = n / kDigitBits;
    // Every digit is shifted out, so the result is zero; a number that is already zero ends here
    // too.
    if (q >= static_cast<size_t>(digitCount())) return *this = InfUInt();
    if (n == 0) return *this;
    const unsigned s = n % kDigitBits;
    const Buffer d = toBuffer(digits_);
    Buffer out(d.size() - q, 0);
    for (size_t i = 0; i < out.size(); ++i) {
        // Each result digit takes its upper bits from the next higher source digit, and zeros
        // above the top one.
        const Digit above = i + q + 1 < d.size() ? d[i + q + 1] : 0;
        out[i] = ((d[i + q] >> s) | (above << (kDigitBits - s))) & kDigitMask;
    }
    digits_ = fromBuffer(out.data(), out.size());
    return *this;
}

InfUInt& InfUInt::operator*=(const InfUInt& b) {
    if (isZero() || b.isZero()) return *this = InfUInt();
    // Both factors are copied into buffers before the digits are replaced, so b may be this
    // number, as in the squaring in `power`.
    const Buffer r = multiplyBuffers(toBuffer(digits_), toBuffer(b.digits_));
    digits_ = fromBuffer(r.data(), r.size());
    return *this;
}

InfUInt& InfUInt::operator/=(const InfUInt& b) {
    InfUInt rest;
    return *this = div(b, rest);
}

InfUInt& InfUInt::operator%=(const InfUInt& b) {
    InfUInt rest;
    div(b, rest);
    return *this = rest;
}

InfUInt InfUInt::div(int d, int& rem) const {
    VUN_CHECK(d >= 1 && d <= kMaxSmallDivisor);
    Buffer q = toBuffer(digits_);
    rem = divideSmall(q.data(), q.size(), d);
    InfUInt result;
    result.digits_ = fromBuffer(q.data(), q.size());
    return result;
}

InfUInt InfUInt::div(const InfUInt& d, InfUInt& rem) const {
    if (d.isZero()) throw EInfIntRTError(EInfIntRTError::kDivisionByZero);
    Buffer q, r;
    // Both operands are copied before `rem` is written, so `rem` may be the same object as either
    // of them. The one extra place is for the zero digit divideBuffers may insert.
    divideBuffers(toBuffer(digits_, 1), toBuffer(d.digits_, 1), q, r);
    InfUInt result;
    result.digits_ = fromBuffer(q.data(), q.size());
    rem.digits_ = fromBuffer(r.data(), r.size());
    return result;
}

// Repeated division by the base yields the digits least significant first: 10 in base 2 gives 0,
// 1, 0, 1. Zero gives an empty list.
InfDigits InfUInt::changeBase(int base) const {
    VUN_CHECK(base >= 2 && base <= kMaxSmallDivisor);
    InfDigits out(0);
    Buffer d = toBuffer(digits_);
    size_t n = d.size();
    while (n > 0) {
        out.append(divideSmall(d.data(), n, base));
        while (n > 0 && d[n - 1] == 0) --n;
    }
    return out;
}

void InfUInt::printTo(UOStream* out, const char* sep) const {
    // The stream's flags are switched to upper-case hexadecimal for the digits only and put back
    // afterwards, so the caller's number format survives.
    const int saved = out->flags_;
    out->flags_ = (saved & ~UIOS::kBaseField) | UIOS::kHex | UIOS::kUpperDigits;
    out->write("[0x.");
    bool first = true;
    for (ConstBackward it(digits_); it.count() > 0; it.next()) {
        if (!first && sep != nullptr) out->write(sep);
        out->write(it.value());
        first = false;
    }
    out->flags_ = saved;
    out->write("]");
}

void InfUInt::printDecimalTo(UOStream* out) const { out->write(toDecimalString()); }

VunString InfUInt::toString(const char* sep) const {
    UOStrStream text;
    printTo(&text, sep);
    return text.str_;
}

VunString InfUInt::toDecimalString() const {
    if (isZero()) return VunString("0");
    // Four decimal digits a step: each division by 10000 walks the digits
    // still in use once.
    Buffer d = toBuffer(digits_);
    std::vector<int> chunks;
    // A 16-bit digit is about 4.82 decimal digits, or 1.21 chunks, so five chunks for four digits
    // are enough.
    chunks.reserve(d.size() * 5 / 4 + 1);
    size_t n = d.size();
    while (n > 0) {
        chunks.push_back(divideSmall(d.data(), n, DecimalChunk()));
        while (n > 0 && d[n - 1] == 0) --n;
    }
    // The top chunk is written without leading zeros, the others padded to four places: 1230045
    // has the chunks 45 and 123 and becomes "123" and "0045".
    std::string text = std::to_string(chunks.back());
    text.reserve(chunks.size() * kDecimalChunkDigits);
    for (size_t k = chunks.size() - 1; k-- > 0;) {
        char four[kDecimalChunkDigits];
        int chunk = chunks[k];
        for (int i = kDecimalChunkDigits; i-- > 0; chunk /= 10)
            four[i] = static_cast<char>('0' + chunk % 10);
        text.append(four, kDecimalChunkDigits);
    }
    return VunString(text.data(), static_cast<int>(text.size()));
}

// Replaces this number by the absolute difference to b and answers the sign of (this - b): -1, 0
// or 1. Finding the larger number first means that neither order makes the subtraction throw.
int InfUInt::assignDeltaWith(const InfUInt& b) {
    if (digitCount() < b.digitCount()) {
        InfUInt delta(b);
        delta -= *this;
        *this = delta;
        return -1;
    }
    if (digitCount() > b.digitCount()) {
        *this -= b;
        return 1;
    }
    // Counts the digits from the current one down. Equal top digits cancel, so only the lowest
    // `left` digits are subtracted: 7,5,1 and 7,3,9 (top first) differ at the second digit, with
    // left = 2.
    int left = digitCount();
    ConstBackward x(digits_);
    for (ConstBackward y(b.digits_); x.count() > 0; x.next(), y.next(), --left) {
        if (x.value() == y.value()) continue;
        const bool larger = x.value() > y.value();
        InfUInt delta =
            larger ? subtractLastDigits(*this, b, left) : subtractLastDigits(b, *this, left);
        // The top difference may be 1 and be used up by a borrow from below, which leaves a zero
        // digit.
        delta.killPrecedingZeros();
        *this = delta;
        return larger ? 1 : -1;
    }
    *this = InfUInt();
    return 0;
}

// Subtracts the lowest n digits of b from those of a. The result has exactly n digits and may have
// zeros at its top, so the caller trims it.
InfUInt InfUInt::subtractLastDigits(const InfUInt& a, const InfUInt& b, int n) {
    VUN_CHECK(n >= 0 && n <= a.digitCount());
    InfUInt result;
    result.digits_ = InfDigits(n);
    ConstForward x(a.digits_);
    ConstForward y(b.digits_);
    int borrow = 0;
    for (Forward out(result.digits_); out.count() > 0; out.next(), x.next()) {
        int d = x.value() - borrow;
        if (y.count() > 0) {
            d -= y.value();
            y.next();
        }
        borrow = d < 0 ? 1 : 0;
        out.value() = d + borrow * static_cast<int>(kBase);
    }
    // A borrow left at the end means that a's low n digits were the smaller ones.
    if (borrow != 0) throw EInfIntRTError(EInfIntRTError::kNegativeDifference);
    return result;
}

// The digits come least significant first; zeros at the top end are accepted and dropped.
InfUInt InfUInt::fromDigits(const uint16_t* digits, int n) {
    InfUInt m;
    for (int i = 0; i < n; ++i) m.digits_.append(digits[i]);
    m.killPrecedingZeros();
    return m;
}

void InfUInt::killPrecedingZeros() {
    int zeros = 0;
    for (ConstBackward it(digits_); it.count() > 0 && it.value() == 0; it.next()) ++zeros;
    if (zeros > 0) digits_.shortenBy(zeros);
}

// ---- InfInt ----------------------------------------------------------------

InfInt::InfInt(long n)
    : InfUInt(n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n)),
      negative_(n < 0 ? 1 : 0) {}

InfInt::InfInt(const InfUInt& m, bool negative) : InfUInt(m), negative_(negative ? 1 : 0) {
    clearSignOfZero();
}

// With equal signs the magnitudes add up; with different ones their difference remains and the
// sign flips when b's magnitude is larger. 3 + (-5) leaves 2, gets -1 from assignDeltaWith and
// becomes -2.
InfInt& InfInt::addSigned(const InfUInt& b, bool bNegative) {
    if (isNegative() == bNegative) {
        InfUInt::operator+=(b);
    } else if (assignDeltaWith(b) < 0) {
        negative_ = !negative_;
    }
    clearSignOfZero();
    return *this;
}

InfInt& InfInt::operator+=(const InfInt& b) { return addSigned(b, b.isNegative()); }

InfInt& InfInt::operator-=(const InfInt& b) {
    // b's sign is read before anything changes: b may be this number.
    return addSigned(b, !b.isNegative() && !b.isZero());
}

// Works on the magnitudes and keeps this number's sign, not on two's complement: -5 & 3 is -1. A
// result of zero loses its sign.
InfInt& InfInt::operator&=(const InfInt& b) {
    InfUInt::operator&=(b);
    clearSignOfZero();
    return *this;
}

// As with `&=`, b's sign has no influence: -5 | 2 is -7.
InfInt& InfInt::operator|=(const InfInt& b) {
    InfUInt::operator|=(b);
    clearSignOfZero();
    return *this;
}

InfInt& InfInt::operator<<=(unsigned n) {
    InfUInt::operator<<=(n);
    clearSignOfZero();
    return *this;
}

// The magnitude is shifted, so negative numbers round towards zero: -5 >> 1 is -2, where an
// arithmetic shift gives -3.
InfInt& InfInt::operator>>=(unsigned n) {
    InfUInt::operator>>=(n);
    clearSignOfZero();
    return *this;
}

InfInt& InfInt::operator*=(const InfInt& b) {
    const bool negative = isNegative() != b.isNegative();
    InfUInt::operator*=(b);
    negative_ = negative ? 1 : 0;
    clearSignOfZero();
    return *this;
}

// The quotient is cut off towards zero: -7 / 2 is -3.
InfInt& InfInt::operator/=(const InfInt& b) {
    const bool negative = isNegative() != b.isNegative();
    InfUInt::operator/=(b);
    negative_ = negative ? 1 : 0;
    clearSignOfZero();
    return *this;
}

// The remainder keeps the sign of the dividend, whatever b's sign is: -7 % 2 is -1, which fits the
// quotient -3.
InfInt& InfInt::operator%=(const InfInt& b) {
    InfUInt::operator%=(b);
    clearSignOfZero();
    return *this;
}

InfInt& InfInt::operator++() { return addSigned(InfUInt(1), false); }

InfInt& InfInt::operator--() { return addSigned(InfUInt(1), true); }

// Zero is kept without a sign, because `==` compares the sign as well as the digits.
void InfInt::changeSign() {
    if (!isZero()) negative_ = !negative_;
}

bool InfInt::operator==(const InfInt& b) const {
    return negative_ == b.negative_ && InfUInt::operator==(b);
}

int InfInt::compareSigned(const InfInt& b) const {
    if (isNegative() != b.isNegative()) return isNegative() ? -1 : 1;
    const int byMagnitude = compareWith(b);
    // Of two negative numbers the one with the larger magnitude is the smaller.
    return isNegative() ? -byMagnitude : byMagnitude;
}

InfInt InfInt::power(unsigned k) const {
    if (k == 0) return InfInt(1);
    InfInt result(*this);
    // The result starts as the number itself, which accounts for the top bit of k, so the loop
    // begins one bit below. For k = 5 (binary 101) it squares to the 2nd power, then squares again
    // and multiplies once for the 5th.
    for (int bit = std::bit_width(k) - 2; bit >= 0; --bit) {
        result *= result;
        if ((k >> bit) & 1u) result *= *this;
    }
    return result;
}

void InfInt::printTo(UOStream* out, const char* sep) const {
    if (isNegative()) out->write("-");
    if (isInfinite())
        out->write("INF");
    else
        InfUInt::printTo(out, sep);
}

void InfInt::printDecimalTo(UOStream* out) const { out->write(toDecimalString()); }

VunString InfInt::toString(const char* sep) const {
    UOStrStream text;
    printTo(&text, sep);
    return text.str_;
}

VunString InfInt::toDecimalString() const {
    VunString text(isNegative() ? "-" : "");
    text += isInfinite() ? VunString("INF") : InfUInt::toDecimalString();
    return text;
}
