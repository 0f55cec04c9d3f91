// Queries of vectors and maps of variants, and the element count of null
// vectors.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "base/debug_env.h"
#include "base/extreal.h"
#include "base/vunstringvector.h"
#include "containers/uvector.h"
#include "variant/vuncolor.h"
#include "variant/vunvariant.h"

// ---- Null vectors ------------------------------------------------------------

VunVariant NullVectorVariant::at(int pos) const {
    VUN_CHECK(isGoodPos(pos));
    // No elements are stored: the vector is just count_, and every valid position reads as a null.
    return VunVariant();
}

void NullVectorVariant::setAt(int pos, const VunVariant& v) {
    VUN_CHECK(isGoodPos(pos));
    VUN_CHECK(v.isNull());
}

void NullVectorVariant::resizeSetAt(int pos, const VunVariant& v) {
    // Grown before the check, so that a position past the end passes it: pos 5 in a vector of 3
    // gives a count of 6. A negative pos never grows it.
    if (pos >= size()) count_ = long(pos) + 1;
    VUN_CHECK(isGoodPos(pos));
    VUN_CHECK(v.isNull());
}

// Where the nulls go makes no difference to a vector of nulls, so pos is only checked and the
// count grows by `times`, which may be 0.
void NullVectorVariant::insertAt(int pos, const VunVariant& v, int times) {
    VUN_CHECK_TEXT(pos >= 0 && pos <= size(), "pos>=0 && pos<=size()");
    VUN_CHECK(v.isNull());
    VUN_CHECK_TEXT(times >= 0, "times>=0");
    count_ = long(size()) + times;
}

void NullVectorVariant::append(const VunVariant& v) {
    VUN_CHECK(v.isNull());
    count_ = long(size()) + 1;
}

void NullVectorVariant::resize(int n) {
    VUN_CHECK_TEXT(n >= 0, "n>=0");
    count_ = n;
}

// ---- Vectors of variants ------------------------------------------------------

VunVariantType VunVariantVector::elementType() const { return isEmpty() ? vvNull : at(0).type(); }

// True for an empty vector, whatever t is.
bool VunVariantVector::allType(VunVariantType t) const {
    for (const VunVariant& v : *this)
        if (v.type() != t) return false;
    return true;
}

int VunVariantVector::countErrors() const {
    int n = 0;
    for (const VunVariant& v : *this)
        if (v.type() == vvNull && v.kindByte() != 0) ++n;
    return n;
}

namespace {

// Anything but a listed collection counts as 1, nulls and strings included; vectorSize() would
// give a string its length. An empty collection counts as 0.
int countDeepOf(const VunVariant& v) {
    switch (v.type()) {
    case vvVVector: return v.atVVector().countDeep();
    case vvMap: return v.atMap().countDeep();
    case vvBitVector:
    case vvSVector:
    case vvIVector:
    case vvRVector:
    case vvVector:
    case vvNullVector:
    case vvDateVector: return v.vectorSize();
    default: return 1;
    }
}

}  // namespace

// Works in mutual recursion with countDeepOf: [1, [2, 3], []] gives 1 + 2 + 0 = 3.
int VunVariantVector::countDeep() const {
    int n = 0;
    for (const VunVariant& v : *this) n += countDeepOf(v);
    return n;
}

int VunVariantMap::countDeep() const {
    int n = 0;
    for (auto it = begin(); it != end(); it.inc()) n += countDeepOf(it.value());
    return n;
}

// The result only widens, from integers to reals to strings: 1, 2.5, "a" moves r from vvIVector
// through vvRVector to vvSVector. The scan does not stop at a string, because a later null or
// collection still forces vvVVector.
VunVariantType VunVariantVector::guessSimpleArrayType() const {
    if (isEmpty()) return vvVVector;
    VunVariantType r = vvNull;  // unset
    for (const VunVariant& v : *this) {
        switch (v.type()) {
        case vvString: r = vvSVector; break;
        case vvInt:
        case vvBool:
            if (r == vvNull) r = vvIVector;
            break;
        case vvReal:
            if (r == vvNull || r == vvIVector) r = vvRVector;
            break;
        default: return vvVVector;
        }
    }
    return r;
}

int VunVariantVector::compareTo(const VunVariantVector& other) const {
    const int n = std::min(size(), other.size());
    for (int i = 0; i < n; ++i) {
        const int c = at(i).compareTo(other.at(i));
        if (c != 0) return c;
    }
    // All common elements are equal, so the shorter vector comes first. The result is not limited
    // to -1, 0 and 1: sizes 3 and 5 give -2.
    return size() - other.size();
}

// ---- Elements and comparison of variants ---------------------------------------

int VunVariant::vectorSize() const {
    switch (type()) {
    case vvString: return atString().length();
    case vvVVector: return atVVector().size();
    case vvBitVector: return atBitVector().size();
    case vvSVector: return atSVector().size();
    case vvIVector: return atIVector().size();
    case vvRVector: return atRVector().size();
    case vvDateVector: return atDateVector().size();
    case vvVector: return atVector().isNull() ? 0 : atVector()->size();
    case vvNullVector: return atNullVector().size();
    default: return 0;
    }
}

VunVariant VunVariant::elementAt(int pos) const {
    // Types for which vectorSize() gives 0, such as maps and numbers, fail here for every pos. A
    // type added to one of the two switches has to be added to the other.
    VUN_CHECK(pos >= 0 && pos < vectorSize());
    switch (type()) {
    case vvString: return fromChar(atString()[pos]);
    case vvVVector: return atVVector()[pos];
    case vvBitVector: return VunVariant(atBitVector().at(pos));
    case vvSVector: return VunVariant(atSVector()[pos]);
    case vvIVector: return VunVariant(int64_t(atIVector()[pos]));
    case vvRVector: return VunVariant(atRVector()[pos]);
    case vvVector: return atVector()->at(pos);
    case vvNullVector: return atNullVector().at(pos);
    case vvDateVector: return VunVariant(atDateVector()[pos]);
    default: VUN_FAIL("Failed", "0");
    }
}

namespace {

int sign(long d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

// Keys in the map order: the first bytes as signed characters, then the
// common length bytewise unsigned, then the shorter key first.
int compareKeys(const VunString& a, const VunString& b) {
    const char ca = a.cs()[0];
    const char cb = b.cs()[0];
    // The byte 0xE9 is -23 as a signed character and sorts before 'a' (97), while memcmp would put
    // it after, so this step must come first. An empty key takes part with its terminating NUL.
    if (ca != cb) return ca > cb ? 1 : -1;
    const int c = std::memcmp(a.cs(), b.cs(), size_t(std::min(a.length(), b.length())));
    if (c != 0) return c > 0 ? 1 : -1;
    return sign(long(a.length()) - b.length());
}

// Both maps are walked in step, which relies on their iterators delivering keys in the same order.
// The first differing key or value decides: {a:2} is greater than {a:1, b:0}. If one map runs out
// first, it is the smaller.
int compareMaps(const VunVariantMap& a, const VunVariantMap& b) {
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end() && j != b.end(); i.inc(), j.inc()) {
        const int k = compareKeys(i.key(), j.key());
        if (k != 0) return k;
        const int c = i.value().compareTo(j.value());
        if (c != 0) return c;
    }
    if (i != a.end()) return 1;
    return j != b.end() ? -1 : 0;
}

// The text order: the first bytes as signed characters, then strcmp.
int compareTexts(const VunString& a, const VunString& b) {
    const char ca = a.cs()[0];
    const char cb = b.cs()[0];
    if (ca != cb) return ca > cb ? 1 : -1;
    return std::strcmp(a.cs(), b.cs());
}

// The seconds of a date read as local time.
time_t localSeconds(const VunDate& d) {
    tm t{};
    d.to_tm(&t, 0);
    // -1 lets mktime work out whether daylight saving time applies; a fixed 0 would shift dates
    // that fall within it.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

}  // namespace

// The left operand's type picks the rule. Some rules convert the other side, so the string "5"
// equals the integer 5; others, such as those for vectors and maps, order different types by their
// type codes. Callers should use only the sign of the result.
int VunVariant::compareTo(const VunVariant& other) const {
    const int codeDiff = int(type()) - int(other.type());
    switch (type()) {
    case vvString: return compareTexts(toString(nullptr), other.toString(nullptr));
    case vvInt:
    case vvBool:
    case vvType: {
        const int64_t a = toInt(nullptr);
        const int64_t b = other.toInt(nullptr);
        // Compared, not subtracted: a 64-bit difference can overflow or lose its sign when cut to
        // int.
        return a > b ? 1 : (a < b ? -1 : 0);
    }
    case vvReal: {
        // A null on the right takes part as DBSPEC_ND; any other type that is not a real takes
        // part as a plain number.
        const E_DBSPEC otherKind = other.type() == vvReal   ? other.xrealSpec()
                                   : other.type() == vvNull ? DBSPEC_ND
                                                            : DBSPEC_NUMBER;
        const double y = other.toReal(nullptr);
        if (other.type() == vvReal && dspecEqual(xrealSpec(), otherKind, atReal(), y)) return 0;
        return dspecCmp(xrealSpec(), otherKind, atReal(), y);
    }
    case vvVVector:
    case vvSVector:
    case vvIVector:
    case vvRVector:
        if (codeDiff != 0) return codeDiff;
        return toVVector(nullptr).compareTo(other.toVVector(nullptr));
    case vvVector:
        if (codeDiff != 0) return codeDiff;
        return VunAbstractVector::compare(atVector(), other.atVector());
    case vvColor: {
        const unsigned a = toColor(nullptr).word();
        const unsigned b = other.toColor(nullptr).word();
        return a > b ? 1 : (a < b ? -1 : 0);
    }
    case vvDate: {
        // The difference in seconds, clamped: cut to 32 bits it would
        // turn over for dates more than 68 years apart.
        const int64_t d =
            int64_t(localSeconds(atDate())) - int64_t(localSeconds(other.toDate(nullptr)));
        return int(std::clamp<int64_t>(d, INT_MIN, INT_MAX));
    }
    case vvMap:
        if (codeDiff != 0) return codeDiff;
        return compareMaps(atMap(), other.atMap());
    // Equal types without a rule of their own, such as two nulls, give 0.
    default: return codeDiff;
    }
}
