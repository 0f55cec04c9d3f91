// Arithmetic of variants, the left operand deciding: promotion for binary
// operations, the compound assignments, unary minus, the power, the equality
// of variant vectors and the pattern test.
#include <cmath>
#include <cstdint>

#include "base/extreal.h"
#include "base/vunregex.h"
#include "base/vunstringvector.h"
#include "containers/uvector.h"
#include "variant/vunvariant.h"

namespace {

enum class ArithOp { Add, Sub, Mul, Div };

// 64-bit integer arithmetic wrapping around; false for a division without
// a defined quotient (by 0, or the most negative integer by -1).
bool combineInt(ArithOp op, int64_t& a, int64_t b) {
    const uint64_t ua = uint64_t(a);
    const uint64_t ub = uint64_t(b);
    switch (op) {
    case ArithOp::Add: a = int64_t(ua + ub); return true;
    case ArithOp::Sub: a = int64_t(ua - ub); return true;
    case ArithOp::Mul: a = int64_t(ua * ub); return true;
    case ArithOp::Div:
        if (b == 0 || (a == INT64_MIN && b == -1)) return false;
        a /= b;
        return true;
    }
    return false;
}

double combineReal(ArithOp op, double a, double b) {
    switch (op) {
    case ArithOp::Add: return a + b;
    case ArithOp::Sub: return a - b;
    case ArithOp::Mul: return a * b;
    case ArithOp::Div: return a / b;
    }
    return a;
}

// A vector operand of a string, integer or real vector. A String counts as
// a scalar here: its text is appended to or combined with every element.
bool isVectorOperand(const VunVariant& v) {
    return v.type() != vvString && VunVariant::isVectorType(v.type());
}

// `a` op `b` element by element (Add, Sub or Mul); false when the sizes
// differ.
template <class T>
bool combineVectors(ArithOp op, NumVector<T>& a, const NumVector<T>& b) {
    if (a.size() != b.size()) return false;
    switch (op) {
    case ArithOp::Add: a += b; break;
    case ArithOp::Sub: a -= b; break;
    case ArithOp::Mul: a *= b; break;
    case ArithOp::Div: return false;
    }
    return true;
}

template <class T>
void combineScalar(ArithOp op, NumVector<T>& a, T b) {
    switch (op) {
    case ArithOp::Add: a += b; break;
    case ArithOp::Sub: a -= b; break;
    case ArithOp::Mul: a *= b; break;
    case ArithOp::Div: break;
    }
}

// The text of `v` is searched in `text`; an empty text, or a pattern that
// does not compile, matches nothing.
bool searchIn(const VunString& text, const VunRegex& re) {
    if (text.isEmpty() || !re.isCompiled()) return false;
    int len = 0;
    return text.index(re, &len, 0) >= 0;
}

}  // namespace

// ---- Promotion -------------------------------------------------------------------

VunVariant VunVariant::numBinOpConvert(const VunVariant& other) const {
    const VunVariantType o = other.type();
    const int n = other.vectorSize();
    switch (type()) {
    case vvString:
        if (o == vvSVector || o == vvIVector || o == vvRVector) return vectorize(vvSVector, n);
        break;
    case vvInt:
        if (o == vvString || o == vvReal) return convertTo(o, nullptr);
        if (o == vvSVector || o == vvIVector || o == vvRVector) return vectorize(o, n);
        break;
    case vvReal:
        if (o == vvString) return convertTo(vvString, nullptr);
        if (o == vvSVector) return vectorize(vvSVector, n);
        if (o == vvIVector || o == vvRVector) return vectorize(vvRVector, n);
        break;
    case vvIVector:
        if (o == vvString || o == vvSVector) return convertTo(vvSVector, nullptr);
        if (o == vvReal || o == vvRVector) return convertTo(vvRVector, nullptr);
        break;
    case vvRVector:
        if (o == vvString || o == vvSVector) return convertTo(vvSVector, nullptr);
        break;
    default: break;
    }
    return *this;
}

// ---- Compound assignments ----------------------------------------------------------

namespace {

// One compound assignment on `x`; false when `x` must become Null.
bool applyOp(VunVariant& x, ArithOp op, const VunVariant& v) {
    switch (x.type()) {
    case vvString:
        if (op != ArithOp::Add) return false;
        x.qString() += v.toString(nullptr);
        return true;
    case vvInt: return combineInt(op, x.qInt(), v.toInt(nullptr));
    case vvReal:
        // ND on either side keeps the value and makes the kind ND; any
        // other kind (a bound) is kept and only the value changes.
        if (x.xrealSpec() == DBSPEC_ND || (v.type() == vvReal && v.xrealSpec() == DBSPEC_ND))
            x.setXrealSpec(DBSPEC_ND);
        else
            x.qReal() = combineReal(op, x.atReal(), v.toReal(nullptr));
        return true;
    case vvVVector: {
        VunVariantVector& elements = x.qVVector();
        elements.unlink();
        for (int i = 0; i < elements.size(); ++i) {
            VunVariant& e = elements.qRefAt(i);
            if (!applyOp(e, op, v)) e = VunVariant();
        }
        return true;
    }
    case vvSVector:
        if (op != ArithOp::Add) return false;
        if (isVectorOperand(v))
            x.qSVector().append(v.toSVector(nullptr));
        else
            x.qSVector().appendToAll(v.toString(nullptr));
        return true;
    case vvIVector:
        if (op == ArithOp::Div) return false;
        if (isVectorOperand(v)) return combineVectors(op, x.qIVector(), v.toIVector(nullptr));
        combineScalar(op, x.qIVector(), int(int32_t(v.toInt(nullptr))));
        return true;
    case vvRVector:
        if (op == ArithOp::Div) return false;
        if (isVectorOperand(v)) return combineVectors(op, x.qRVector(), v.toRVector(nullptr));
        combineScalar(op, x.qRVector(), v.toReal(nullptr));
        return true;
    default: return false;
    }
}

// Applies `op` to `x`; the operand is copied first, as it may live inside
// `x` (an element of its collection, or `x` itself).
VunVariant& compound(VunVariant& x, ArithOp op, const VunVariant& v) {
    const VunVariant operand(v);
    if (!applyOp(x, op, operand)) x = VunVariant();
    return x;
}

}  // namespace

VunVariant& VunVariant::operator+=(const VunVariant& v) { return compound(*this, ArithOp::Add, v); }
VunVariant& VunVariant::operator-=(const VunVariant& v) { return compound(*this, ArithOp::Sub, v); }
VunVariant& VunVariant::operator*=(const VunVariant& v) { return compound(*this, ArithOp::Mul, v); }
VunVariant& VunVariant::operator/=(const VunVariant& v) { return compound(*this, ArithOp::Div, v); }

// ---- Minus and power ------------------------------------------------------------------

VunVariant VunVariant::operator-() const {
    if (type() == vvInt) return VunVariant(int64_t(0 - uint64_t(atInt())));
    return VunVariant(-toReal(nullptr));
}

VunVariant VunVariant::toPower(const VunVariant& exponent) const {
    const VunVariant c = numBinOpConvert(exponent);
    if (c.type() == vvInt) {
        // Square-and-multiply over the low 32 bits of the exponent, from the
        // highest set bit down, wrapping on 64 bits.
        const uint32_t e = uint32_t(uint64_t(exponent.toInt(nullptr)));
        const uint64_t base = uint64_t(c.atInt());
        uint64_t r = 1;
        int bit = 31;
        while (bit >= 0 && ((e >> bit) & 1U) == 0) --bit;
        for (; bit >= 0; --bit) {
            r *= r;
            if ((e >> bit) & 1U) r *= base;
        }
        return VunVariant(int64_t(r));
    }
    if (c.type() == vvReal) {
        if (c.xrealSpec() == DBSPEC_ND ||
            (exponent.type() == vvReal && exponent.xrealSpec() == DBSPEC_ND))
            return createEmptyND(vvReal);
        return VunVariant(std::pow(c.atReal(), exponent.toReal(nullptr)));
    }
    return VunVariant();
}

// ---- Equality of variant vectors and the pattern test ------------------------------------

bool VunVariantVector::equal(const VunVariantVector& other) const {
    if (size() != other.size()) return false;
    for (int i = 0; i < size(); ++i) {
        const VunVariant& a = at(i);
        const VunVariant& b = other.at(i);
        if (a.type() != b.type() || a.kindByte() != b.kindByte() || a.compareTo(b) != 0)
            return false;
    }
    return true;
}

bool VunVariant::matches(const VunVariant& pattern) const {
    if (type() == vvMap) {
        const VunVariantMap& m = atMap();
        if (pattern.type() == vvMap) {
            const VunVariantMap& p = pattern.atMap();
            for (auto it = p.begin(); it != p.end(); it.inc()) {
                auto found = m.find(it.key());
                if (found == m.end() || !found.value().matches(it.value())) return false;
            }
            return true;
        }
        for (auto it = m.begin(); it != m.end(); it.inc())
            if (it.value().matches(pattern)) return true;
        return false;
    }
    const VunVariantType p = pattern.type();
    if ((type() == vvInt || type() == vvReal) && (p == vvInt || p == vvReal))
        return compareTo(pattern) == 0;
    if (p == vvRegex) return searchIn(toString(nullptr), pattern.atRegex());
    const VunRegex re(pattern.toString(nullptr), 0);
    return searchIn(toString(nullptr), re);
}
