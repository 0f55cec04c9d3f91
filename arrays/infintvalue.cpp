// The big-integer value: operators, comparisons and text.
#include "arrays/infintvalue.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "base/exceptions.h"
#include "values/classtable.h"
#include "values/intvalues.h"
#include "values/packetbytes.h"
#include "values/runningcall.h"
#include "values/scalarops.h"
#include "values/valuemakers.h"

namespace {

// The number an operand stands for: an integer's value (64 bits for a long
// integer) or a big integer's number. False for any other value.
bool operandNumber(Value* x, InfInt& out) {
    if (x == nullptr) return false;
    if (isIntegerValue(x)) {
        out = InfInt(integerOperand(x));
        return true;
    }
    if (x->type() == VTInfint) {
        out = static_cast<InfIntValue*>(x)->number();
        return true;
    }
    return false;
}

// A shift count or exponent: an integer not below 0. Counts beyond the
// unsigned range are taken as the largest one.
bool countOperand(Value* x, unsigned& out) {
    if (x == nullptr || !isIntegerValue(x)) return false;
    const long n = integerOperand(x);
    if (n < 0) return false;
    out = n > static_cast<long>(UINT_MAX) ? UINT_MAX : static_cast<unsigned>(n);
    return true;
}

// -1, 0 or 1 as the weight of `a` in the type order is below, equal to or
// above that of `b`.
int typeOrder(VType a, VType b) {
    const int wa = getVTypeWeight(a);
    const int wb = getVTypeWeight(b);
    return wa < wb ? -1 : (wa > wb ? 1 : 0);
}

}  // namespace

InfIntValue::InfIntValue(long n, unsigned flags) : Value(VTInfint, flags), number_(n) {}

InfIntValue::InfIntValue(const InfInt& x, unsigned flags) : Value(VTInfint, flags), number_(x) {}

InfIntValue::InfIntValue(const InfIntValue& v)
    : Value(VTInfint, kOrdinaryFlags), number_(v.number_) {}

Value* InfIntValue::makeCopy() { return copyAttlist(this, new InfIntValue(*this)); }

// ---- comparisons -----------------------------------------------------------

template <class Test>
Value* InfIntValue::compared(Value* x, Test test) {
    if (x == nullptr) return nullptr;
    InfInt b;
    if (operandNumber(x, b)) return sharedLogical(test(number_.compareSigned(b)));
    if (type() == VTUnknown || x->type() == VTUnknown) return nullptr;
    return sharedLogical(test(typeOrder(type(), x->type())));
}

Value* InfIntValue::eq(Value* x) {
    return compared(x, [](int order) { return order == 0; });
}
Value* InfIntValue::neq(Value* x) {
    return compared(x, [](int order) { return order != 0; });
}
Value* InfIntValue::gte(Value* x) {
    return compared(x, [](int order) { return order >= 0; });
}
Value* InfIntValue::lse(Value* x) {
    return compared(x, [](int order) { return order <= 0; });
}
Value* InfIntValue::ls(Value* x) {
    return compared(x, [](int order) { return order < 0; });
}
Value* InfIntValue::gt(Value* x) {
    return compared(x, [](int order) { return order > 0; });
}

// ---- arithmetic --------------------------------------------------------------

template <class Op>
Value* InfIntValue::combined(Value* x, Op op) {
    InfInt b;
    if (!operandNumber(x, b)) return wrarer("");
    InfInt result(number_);
    try {
        op(result, b);
    } catch (const EInfIntRTError&) {
        return wrarer("");
    }
    return new InfIntValue(result);
}

template <class Op>
Value* InfIntValue::combinedInPlace(Value* x, Op op) {
    InfInt b;
    if (!operandNumber(x, b)) return wrarer("");
    try {
        // Every operation leaves the number as it was when it raises.
        op(number_, b);
    } catch (const EInfIntRTError&) {
        return wrarer("");
    }
    return this;
}

namespace {

const auto kAdd = [](InfInt& a, const InfInt& b) { a += b; };
const auto kSub = [](InfInt& a, const InfInt& b) { a -= b; };
const auto kMul = [](InfInt& a, const InfInt& b) { a *= b; };
const auto kDiv = [](InfInt& a, const InfInt& b) { a /= b; };
const auto kAnd = [](InfInt& a, const InfInt& b) { a &= b; };
const auto kOr = [](InfInt& a, const InfInt& b) { a |= b; };

}  // namespace

Value* InfIntValue::add(Value* x) { return combined(x, kAdd); }
Value* InfIntValue::sub(Value* x) { return combined(x, kSub); }
Value* InfIntValue::mul(Value* x) { return combined(x, kMul); }
Value* InfIntValue::bit_and(Value* x) { return combined(x, kAnd); }
Value* InfIntValue::bit_or(Value* x) { return combined(x, kOr); }
Value* InfIntValue::addAssign(Value* x, Interpreter*) { return combinedInPlace(x, kAdd); }
Value* InfIntValue::subAssign(Value* x, Interpreter*) { return combinedInPlace(x, kSub); }
Value* InfIntValue::mulAssign(Value* x, Interpreter*) { return combinedInPlace(x, kMul); }
Value* InfIntValue::divAssign(Value* x, Interpreter*) { return combinedInPlace(x, kDiv); }
Value* InfIntValue::bit_andAssign(Value* x, Interpreter*) { return combinedInPlace(x, kAnd); }
Value* InfIntValue::bit_orAssign(Value* x, Interpreter*) { return combinedInPlace(x, kOr); }

Value* InfIntValue::shift_left(Value* x) {
    unsigned n = 0;
    if (!countOperand(x, n)) return wrarer("");
    // A shift whose result would pass the size cap of big integers is
    // refused before any digit is made: even where memory holds it, the
    // number could not be shown in any useful time.
    const int64_t bits = static_cast<int64_t>(number_.digitCount()) * InfUInt::kDigitBits;
    if (!number_.isZero() && bits + static_cast<int64_t>(n) > kMaxInfIntBits) throw EOutOfMemory();
    InfInt result(number_);
    result <<= n;
    return new InfIntValue(result);
}

Value* InfIntValue::shift_right(Value* x) {
    unsigned n = 0;
    if (!countOperand(x, n)) return wrarer("");
    InfInt result(number_);
    result >>= n;
    return new InfIntValue(result);
}

Value* InfIntValue::power(Value* x) {
    unsigned k = 0;
    if (!countOperand(x, k)) return wrarer("");
    return new InfIntValue(number_.power(k));
}

Value* InfIntValue::neg() {
    InfInt result(number_);
    result.changeSign();
    return new InfIntValue(result);
}

Value* InfIntValue::nnot() { return sharedLogical(number_.isZero()); }

Value* InfIntValue::bit_nnot() { return this; }

Value* InfIntValue::convert(VType target, Interpreter*) {
    if (target != type()) return nullptr;
    addRef();
    return this;
}

// ---- text --------------------------------------------------------------------

VunString InfIntValue::asString(const char*, const char*) { return number_.toDecimalString(); }

Value* InfIntValue::asStringValue(Interpreter*) {
    return makeStringValue(number_.toDecimalString());
}

// ---- packet ---------------------------------------------------------------------

namespace {

constexpr int kInfIntHead = 4 + 1 + 4;  // frame head, sign, digit count

}  // namespace

int InfIntValue::get_packet_size() {
    const long size = kInfIntHead + 2L * number_.digitCount();
    return size <= INT_MAX ? static_cast<int>(size) : 0;
}

void InfIntValue::get_as_packet(char* out) {
    putPacket16(out, type());
    putPacket16(out + 2, subtype());
    out[4] = static_cast<char>(number_.isNegative() ? 1 : 0);
    putPacket32(out + 5, number_.digitCount());
    char* at = out + kInfIntHead;
    for (ListArrayConstIteratorFtoL<int, 10> it(number_.digits()); it.count() > 0; it.next()) {
        putPacket16(at, it.value());
        at += 2;
    }
}

int InfIntValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    r.take(4);
    const int sign = r.get8();
    const int count = r.get32();
    // A count the bytes cannot hold is a damaged packet, refused before
    // anything is allocated for it.
    if (!r.ok() || sign > 1 || count < 0 || !r.has(2L * count > INT_MAX ? -1 : 2 * count)) return 0;
    std::vector<uint16_t> digits(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        digits[static_cast<size_t>(i)] = static_cast<uint16_t>(r.get16());
    if (!r.ok()) return 0;
    number_ = InfInt(InfUInt::fromDigits(digits.data(), count), sign == 1);
    return r.used();
}

bool InfIntValue::isBinWritable() { return true; }
