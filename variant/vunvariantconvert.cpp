// Conversions of a variant to other types: the typed "to" forms, the
// general conversion to a type code, and the vectors made from a scalar or
// for an element type.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "base/debug_env.h"
#include "base/exceptions.h"
#include "base/extreal.h"
#include "base/vunregex.h"
#include "base/vunstringvector.h"
#include "containers/sparsevector.h"
#include "containers/umatrix.h"
#include "containers/uvector.h"
#include "variant/vunabstractvector.h"
#include "variant/vuncolor.h"
#include "variant/vunimage.h"
#include "variant/vunvariant.h"

namespace {

// Returns false so that a bool conversion can hand it straight back, as the default case of toBool
// does. A caller that passes no flag loses only the verdict, not the value.
bool fail(bool* ok) {
    if (ok) *ok = false;
    return false;
}

// Raises the flag at the start of a conversion, so the helpers after it only ever have to lower
// it. parseLong, parseDouble and roundToLong never set it to true themselves. One flag passed to
// several conversions in turn therefore holds the verdict of the last one, not of all of them.
void begin(bool* ok) {
    if (ok) *ok = true;
}

// strtol in base 10 over the whole text (a null text reads as empty); ok
// only when the text is not empty and every character was taken.
long parseLong(const VunString& text, bool* ok) {
    const char* s = text.cs();
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    // The text "12a" stops the scan after two of three characters, so ok becomes false while 12 is
    // still returned. Leading blanks are taken by strtol and do not fail. A number beyond the
    // range of long comes back as LONG_MAX or LONG_MIN with ok left as it was.
    if (text.isEmpty() || end != s + text.length()) fail(ok);
    return v;
}

// Accepts by the same rule as parseLong: the whole text must be used up, and the value read so far
// is returned even on failure. Being strtod, it also takes exponents, "inf" and "nan", and its
// decimal point follows the C locale.
double parseDouble(const VunString& text, bool* ok) {
    const char* s = text.cs();
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (text.isEmpty() || end != s + text.length()) fail(ok);
    return v;
}

// floor(x + 0.5) as a 64-bit integer; beyond the range the nearest end; a
// NaN gives 0 and fails.
long roundToLong(double x, bool* ok) {
    // Tested first because a NaN compares false with both range limits below and would reach the
    // cast, which has no defined result for it.
    if (std::isnan(x)) {
        fail(ok);
        return 0;
    }
    // Halves go upwards, not away from zero: 2.5 gives floor(3.0) = 3, and -2.5 gives floor(-2.0)
    // = -2.
    const double r = std::floor(x + 0.5);
    // As a double this literal is 2^63, the first value that no longer fits, so the comparison has
    // to be >= to keep the cast below within range.
    if (r >= 9223372036854775807.0) return LONG_MAX;
    if (r <= -9223372036854775808.0) return LONG_MIN;
    return static_cast<long>(r);
}

// The 32-bit integer nearest to `v`.
int clampToInt(long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The count of a NullVector variant, -1 for an empty null vector.
long nullCount(const VunVariant& v) { return v.atNullVector().count_; }

// `d` read as local time and broken down again: fields out of their ranges
// carry over as the C calendar does. The zone offset is not applied.
VunDate normalisedLocal(const VunDate& d) {
    tm t{};
    d.to_tm(&t, 0);
    // Lets mktime find out whether daylight saving applies on that day. The zero left by the
    // initialiser would declare standard time and could move a summer date by an hour.
    t.tm_isdst = -1;
    // This is the step that carries fields over: 30 February of a common year, for instance,
    // becomes 2 March.
    const time_t secs = std::mktime(&t);
    tm back{};
    // When the time cannot be broken down, the date goes back unchanged.
    if (localtime_r(&secs, &back) == nullptr) return d;
    VunDate r;
    r.from_tm(&back, 0);
    return r;
}

// Makes the result at its full size first and then writes each position once, in ascending order.
// T must be constructible from a size. The result is local until it is returned, so nothing else
// can see it half filled.
template <class T, class F>
T perElement(int n, F make) {
    T out(n);
    for (int i = 0; i < n; ++i) out.qSetAt(i, make(i));
    return out;
}

}  // namespace

// ---- Values of the other payloads ---------------------------------------------

VunVariant::VunVariant(const VunBitSet& v) noexcept : VunVariant() { place(vvBitVector, v); }
VunVariant::VunVariant(const VunStringVector& v) noexcept : VunVariant() { place(vvSVector, v); }
VunVariant::VunVariant(const NumVector<int>& v) noexcept : VunVariant() { place(vvIVector, v); }
VunVariant::VunVariant(const NumVector<double>& v) noexcept : VunVariant() { place(vvRVector, v); }
VunVariant::VunVariant(const VunDateVector& v) noexcept : VunVariant() { place(vvDateVector, v); }
VunVariant::VunVariant(const VunVariantMap& m) noexcept : VunVariant() { place(vvMap, m); }
VunVariant::VunVariant(const UMatrix<int>& m) noexcept : VunVariant() { place(vvIMatrix, m); }
VunVariant::VunVariant(const UMatrix<double>& m) noexcept : VunVariant() { place(vvRMatrix, m); }
// A colour needs no payload object: its word fits into int_val, so type and value are set here
// directly instead of through place.
VunVariant::VunVariant(const VunColor& c) noexcept : VunVariant() {
    type_ = vvColor;
    val.int_val = c.word();
}

VunVariant VunVariant::fromChar(char c) {
    VunVariant v;
    v.setScalar(vvChar, c);
    return v;
}

// Only the count is stored, no elements. Real elements appear when the value is converted:
// toIVector and toRVector make zeros from the count, toBitVector clear bits. A negative count
// gives an empty vector there.
VunVariant VunVariant::nullVectorOf(int64_t count) {
    VunVariant v;
    NullVectorVariant nv;
    nv.count_ = count;
    v.place(vvNullVector, nv);
    return v;
}

// ---- Scalars --------------------------------------------------------------

int64_t VunVariant::toInt(bool* ok) const {
    begin(ok);
    switch (type()) {
    case vvString: return parseLong(atString(), ok);
    // These four types keep their value in the same integer member, so one read serves them all; a
    // bool arrives as its stored integer.
    case vvInt:
    case vvType:
    case vvWord:
    case vvBool: return val.int_val;
    // Reals are rounded, not cut off, and clamped to the 64-bit range without failing; only a NaN
    // lowers ok.
    case vvReal: return roundToLong(atReal(), ok);
    case vvEnum: return atEnumValue();
    default: fail(ok); return 0;
    }
}

// Takes fewer types than toInt: a bool, for one, fails here with 0.0 although toInt accepts it.
// Integers beyond 2^53 in size may lose their last digits in the double.
double VunVariant::toReal(bool* ok) const {
    begin(ok);
    switch (type()) {
    case vvString: return parseDouble(atString(), ok);
    case vvInt: return static_cast<double>(atInt());
    case vvReal: return atReal();
    default: fail(ok); return 0.0;
    }
}

bool VunVariant::toBool(bool* ok) const {
    begin(ok);
    switch (type()) {
    // Only emptiness counts for a text, so "0" and "false" are both true. Reals are not accepted
    // and fall to the default case.
    case vvString: return !atString().isEmpty();
    case vvInt: return atInt() != 0;
    case vvBool: return atBool();
    default: return fail(ok);
    }
}

char VunVariant::toChar(bool* ok) const {
    begin(ok);
    switch (type()) {
    // A text that is not exactly one character long gives '\0', and so does an integer outside
    // -128 to 127, both with ok still true. Only a source type not listed here lowers ok.
    case vvString: return atString().length() == 1 ? atString()[0] : '\0';
    case vvInt: return atInt() >= -128 && atInt() <= 127 ? static_cast<char>(atInt()) : '\0';
    case vvChar: return atChar();
    case vvBool: return atBool() ? '\1' : '\0';
    default: fail(ok); return '\0';
    }
}

VunDate VunVariant::toDate(bool* ok) const {
    begin(ok);
    VunDate d;
    switch (type()) {
    // Null counts as a successful conversion and gives the default date, unlike in the number
    // conversions, where Null fails.
    case vvNull: return d;
    case vvString:
        if (!d.fromStringFmt(atString(), nullptr)) fail(ok);
        return d;
    case vvDate: return atDate();
    default: fail(ok); return d;
    }
}

VunColor VunVariant::toColor(bool* ok) const {
    begin(ok);
    if (type() == vvColor) return atColor();
    if (type() == vvString) {
        VunColor c = VunColor::fromString(atString());
        // Both kinds of failure give a no-colour result, so a caller without a flag can still
        // recognise them with isNoColor.
        if (c.isNoColor()) fail(ok);
        return c;
    }
    fail(ok);
    return VunColor(VunColor::kNoColor);
}

VunRegex VunVariant::toRegex(bool* ok) const {
    begin(ok);
    if (type() == vvString || type() == vvRegex) {
        const VunString& pattern = type() == vvString ? atString() : atRegex().pattern();
        // A text brings its compile flags along in its option byte, while an existing expression
        // supplies its own. Without an ok pointer the trial compile below is skipped, which saves
        // compiling just for a verdict nobody reads.
        const int flags = type() == vvString ? pattern.optionByte() : atRegex().flags();
        // The expression is not movable: a trial compile gives the verdict,
        // the returned one is made in place.
        if (ok != nullptr && VunRegex(pattern).compile(flags) != 0) *ok = false;
        return VunRegex(pattern, flags);
    }
    fail(ok);
    return VunRegex(VunString());
}

// The result holds a new expression, compiled once.
VunVariant VunVariant::toRegexVariant(bool* ok) const {
    begin(ok);
    if (type() != vvString && type() != vvRegex) {
        fail(ok);
        VunVariant v;
        // Even a failed conversion yields a variant of type vvRegex, holding an expression made
        // from an empty text, so callers can rely on the type and need ok for the verdict.
        v.val.ptr_val = new VunRegex(VunString());
        v.type_ = vvRegex;
        return v;
    }
    const VunString& pattern = type() == vvString ? atString() : atRegex().pattern();
    const int flags = type() == vvString ? pattern.optionByte() : atRegex().flags();
    auto* re = new VunRegex(pattern);
    VunVariant v;
    // The variant gets the pointer before the expression is compiled. Compiling then works on the
    // object the variant already holds, and a pattern that does not compile is still returned,
    // with ok false.
    v.val.ptr_val = re;
    v.type_ = vvRegex;
    if (re->compile(flags) != 0) fail(ok);
    return v;
}

VunImage VunVariant::toImage(bool* ok) const {
    begin(ok);
    if (type() == vvImage) return atImage();
    VunImage im;
    if (type() == vvString) {
        // When the text cannot be turned into an image, the image is returned in whatever state
        // setImage left it, so ok has to be consulted first.
        if (!im.setImage(toString(nullptr))) fail(ok);
        return im;
    }
    fail(ok);
    return im;
}

VunVariantMap VunVariant::toMap(bool* ok) const {
    begin(ok);
    if (type() == vvMap) return atMap();
    fail(ok);
    return VunVariantMap();
}

// Returns a copy of the held pointer, not of the vector behind it. Code that wants to write
// through such a pointer has to call unlink first, as the element editing does. On failure the
// pointer is null.
URefPointer<VunAbstractVector> VunVariant::toVector(bool* ok) const {
    begin(ok);
    if (type() == vvVector) return atVector();
    fail(ok);
    return URefPointer<VunAbstractVector>();
}

SparseVector<int, int> VunVariant::toSparseIVector(bool* ok) const {
    begin(ok);
    if (type() == vvSparseIVector) return atSparseIVector();
    fail(ok);
    return SparseVector<int, int>();
}

SparseVector<int, double> VunVariant::toSparseRVector(bool* ok) const {
    begin(ok);
    if (type() == vvSparseRVector) return atSparseRVector();
    fail(ok);
    return SparseVector<int, double>();
}

// ---- Vectors and matrices -------------------------------------------------

VunBitSet VunVariant::toBitVector(bool* ok) const {
    begin(ok);
    if (type() == vvBitVector) return atBitVector();
    if (type() == vvNullVector) {
        const long n = nullCount(*this);
        // A null vector of 5 becomes five clear bits; the negative count of an empty one must not
        // reach the size argument and gives an empty set instead.
        return n >= 0 ? VunBitSet(static_cast<int>(n), 0) : VunBitSet();
    }
    fail(ok);
    return VunBitSet();
}

VunDateVector VunVariant::toDateVector(bool* ok) const {
    begin(ok);
    if (type() == vvDateVector) return atDateVector();
    VunDateVector out;
    // Among other types only a text vector can become dates. A null vector fails here, although
    // the bit, integer, real and text forms accept it.
    if (type() == vvSVector) {
        if (!out.fromSVector(atSVector())) fail(ok);
        return out;
    }
    fail(ok);
    return out;
}

NumVector<int> VunVariant::toIVector(bool* ok) const {
    begin(ok);
    switch (type()) {
    // The elements are converted without a flag, so one that cannot be converted does not lower
    // ok. A text vector in the case below does pass the flag on.
    case vvVVector: return atVVector().toIVector();
    case vvBitVector: return NumVector<int>::fromBitSet(atBitVector());
    case vvSVector: return atSVector().toIVector(ok);
    case vvIVector: return atIVector();
    case vvRVector: return convertToRoundedIVector(atRVector(), 0);
    case vvNullVector: {
        const long n = nullCount(*this);
        return n >= 0 ? NumVector<int>(static_cast<int>(n), 0) : NumVector<int>();
    }
    default: fail(ok); return NumVector<int>();
    }
}

NumVector<double> VunVariant::toRVector(bool* ok) const {
    begin(ok);
    switch (type()) {
    // Neither the kinds of the reals nor failures of single elements are reported: a failing
    // element becomes 0.0 and ok stays true.
    case vvVVector: return atVVector().toRVector(nullptr);
    case vvBitVector: return NumVector<double>::fromBitSet(atBitVector());
    case vvSVector: return atSVector().toRVector(ok);
    case vvIVector: {
        const NumVector<int>& v = atIVector();
        return perElement<NumVector<double>>(v.size(), [&](int i) { return double(v[i]); });
    }
    case vvRVector: return atRVector();
    case vvNullVector: {
        const long n = nullCount(*this);
        return n >= 0 ? NumVector<double>(static_cast<int>(n), 0.0) : NumVector<double>();
    }
    default: fail(ok); return NumVector<double>();
    }
}

VunStringVector VunVariant::toSVector(bool* ok) const {
    begin(ok);
    switch (type()) {
    case vvVVector: return atVVector().toSVector();
    case vvSVector: return atSVector();
    case vvIVector: return VunStringVector::fromNumVector(atIVector());
    case vvRVector: return VunStringVector::fromNumVector(atRVector());
    case vvNullVector: {
        const long n = nullCount(*this);
        return n >= 0 ? VunStringVector(static_cast<int>(n)) : VunStringVector();
    }
    default: fail(ok); return VunStringVector();
    }
}

VunVariantVector VunVariant::toVVector(bool* ok) const {
    begin(ok);
    switch (type()) {
    case vvVVector: return atVVector();
    case vvSVector: {
        const VunStringVector& v = atSVector();
        return perElement<VunVariantVector>(v.size(), [&](int i) { return VunVariant(v[i]); });
    }
    case vvIVector: {
        const NumVector<int>& v = atIVector();
        return perElement<VunVariantVector>(v.size(),
                                            [&](int i) { return VunVariant(long(v[i])); });
    }
    case vvRVector: {
        const NumVector<double>& v = atRVector();
        return perElement<VunVariantVector>(v.size(), [&](int i) { return VunVariant(v[i]); });
    }
    case vvDateVector: {
        const VunDateVector& v = atDateVector();
        return perElement<VunVariantVector>(v.size(), [&](int i) { return VunVariant(v[i]); });
    }
    // Every type not listed above is wrapped whole as the single element of a new vector, so this
    // conversion never fails. That includes bit vectors and null vectors, which are not spread out
    // into elements, and Null, which gives one Null element.
    default: return VunVariantVector(GVector<VunVariant>(1, *this));
    }
}

UMatrix<int> VunVariant::toIMatrix(bool* ok) const {
    begin(ok);
    if (type() == vvIMatrix) return atIMatrix();
    // A vector becomes a matrix of one row. Only the matching element type is taken: a real vector
    // is not rounded into an integer matrix but fails.
    if (type() == vvIVector) return UMatrix<int>::oneRow(atIVector());
    fail(ok);
    return UMatrix<int>();
}

UMatrix<double> VunVariant::toRMatrix(bool* ok) const {
    begin(ok);
    if (type() == vvRMatrix) return atRMatrix();
    if (type() == vvRVector) return UMatrix<double>::oneRow(atRVector());
    fail(ok);
    return UMatrix<double>();
}

// The target is overwritten even when the conversion fails, so its old value is lost whatever the
// result says. The other copyTo forms behave in the same way.
bool VunVariant::copyTo(VunDate& d) const {
    bool ok = true;
    d = toDate(&ok);
    return ok;
}

bool VunVariant::copyTo(VunStringVector& v) const {
    bool ok = true;
    v = toSVector(&ok);
    return ok;
}

bool VunVariant::copyTo(VunImage& im) const {
    bool ok = true;
    im = toImage(&ok);
    return ok;
}

// ---- Vectors of variants ---------------------------------------------------

NumVector<int> VunVariantVector::toIVector() const {
    // Each element goes through the 64-bit conversion and is then clamped, so 3000000000 is stored
    // as 2147483647 instead of wrapping round.
    return perElement<NumVector<int>>(size(),
                                      [&](int i) { return clampToInt(at(i).toInt(nullptr)); });
}

// If given, kinds must already be large enough for the position of every real element. Only those
// positions are written; the others keep what the caller put there.
NumVector<double> VunVariantVector::toRVector(GVector<E_DBSPEC>* kinds) const {
    NumVector<double> out(size());
    for (int i = 0; i < size(); ++i) {
        const VunVariant& e = at(i);
        bool ok = true;
        const double x = e.toReal(&ok);
        // A failed conversion counts as 0.0 even if part of the text was read: "12a" gives 0.0
        // here, whereas toIVector keeps the 12.
        out.qSetAt(i, ok ? x : 0.0);
        if (kinds != nullptr && e.type() == vvReal) {
            const int pos = i;
            VUN_CHECK_TEXT(kinds->isGoodPos(pos), "isGoodPos(pos)");
            kinds->setAt(pos, e.xrealSpec());
        }
    }
    return out;
}

VunStringVector VunVariantVector::toSVector() const {
    return perElement<VunStringVector>(size(), [&](int i) { return at(i).toString(nullptr); });
}

// ---- Conversion to a type code ---------------------------------------------

VunVariant VunVariant::convertTo(VunVariantType t, bool* ok) const {
    // This early return leaves ok untouched, and so do the cases for Null and the null vector. A
    // caller must set its flag to true before the call, as convertThrow does.
    if (type() == t) return *this;
    switch (t) {
    case vvNull: return VunVariant();
    case vvString: return VunVariant(toString(ok));
    case vvInt: return VunVariant(toInt(ok));
    case vvReal: return toRealVariant(ok);
    case vvBool: return VunVariant(toBool(ok));
    case vvChar: return VunVariant::fromChar(toChar(ok));
    case vvDate: return VunVariant(toDate(ok));
    case vvColor: return VunVariant(toColor(ok));
    case vvVVector: return VunVariant(toVVector(ok));
    case vvBitVector: return VunVariant(toBitVector(ok));
    case vvSVector: return VunVariant(toSVector(ok));
    case vvIVector: return VunVariant(toIVector(ok));
    case vvRVector: return VunVariant(toRVector(ok));
    case vvDateVector: return VunVariant(toDateVector(ok));
    case vvIMatrix: return VunVariant(toIMatrix(ok));
    case vvRMatrix: return VunVariant(toRMatrix(ok));
    case vvMap: return VunVariant(toMap(ok));
    case vvImage: return VunVariant(toImage(ok));
    case vvRegex: return toRegexVariant(ok);
    case vvVector: return VunVariant(toVector(ok));
    // Neither the elements nor the size of the source carry over; the result is an empty null
    // vector.
    case vvNullVector: return createEmpty(vvNullVector);
    default: fail(ok); return VunVariant();
    }
}

// The one target whose form the source decides: a text is read as an
// extended real (value and kind), Null is ND.
VunVariant VunVariant::toRealVariant(bool* ok) const {
    if (type() == vvString) {
        const VunString& s = atString();
        E_DBSPEC kind = DBSPEC_NUMBER;
        // The kind is read together with the value and stored in the variant afterwards; the plain
        // toReal returns a bare double and would lose it.
        const double x = atodspec(s.length(), s.cs(), &kind, ok, false);
        VunVariant r(x);
        r.setXrealSpec(kind);
        return r;
    }
    // Converting Null to a real succeeds this way, while calling toReal on Null fails with 0.0.
    if (type() == vvNull) return createEmptyND(vvReal);
    return VunVariant(toReal(ok));
}

VunVariant VunVariant::convertThrow(VunVariantType newType) const {
    // Has to start as true, because convertTo does not set the flag on every path.
    bool ok = true;
    VunVariant vv = convertTo(newType, &ok);
    if (!ok) {
        throw VunError(4968, VunString("Cannot convert value from ") + typeName(type()) + " to " +
                                 typeName(newType));
    }
    VUN_CHECK_TEXT(vv.type() == newType, "vv. type () == newType");
    return vv;
}

// ---- Vectors made from a scalar or for an element type -----------------------

VunVariant VunVariant::vectorize(VunVariantType vectorType, int n) const {
    // Here the argument names the container, not the element type. The scalar is converted once
    // and repeated n times; failures are not reported, so an unsuitable scalar fills the vector
    // with the fallback value of its conversion.
    switch (vectorType) {
    // The text is built from one character. A source text of two or more characters converts to
    // '\0', which is then repeated n times.
    case vvString: return VunVariant(VunString(n, toChar(nullptr)));
    case vvVVector: return VunVariant(VunVariantVector(GVector<VunVariant>(n, *this)));
    case vvBitVector: return VunVariant(VunBitSet(n, toBool(nullptr) ? 1 : 0));
    case vvSVector: return VunVariant(VunStringVector(GVector<VunString>(n, toString(nullptr))));
    case vvIVector: return VunVariant(NumVector<int>(n, clampToInt(toInt(nullptr))));
    case vvRVector: return VunVariant(NumVector<double>(n, toReal(nullptr)));
    case vvVector: {
        // The generic vector takes its element type from this value, so setAll stores the value
        // without changing its type.
        URefPointer<VunAbstractVector> av(VunAbstractVector::create(n, type()));
        av->setAll(*this);
        return VunVariant(av);
    }
    case vvNullVector: return nullVectorOf(n);
    case vvDateVector:
        // The date is read and broken down again in local time, so that it
        // keeps its clock time while out-of-range fields carry over.
        return VunVariant(VunDateVector(GVector<VunDate>(n, normalisedLocal(toDate(nullptr)))));
    default: VUN_FAIL("Failed", "0");
    }
}

VunVariant VunVariant::convertToVectorOf(VunVariantType elementType) const {
    const VunVariantType w = vectorType(elementType);
    // Element types with a container of their own go through convertTo; the rest need a generic
    // vector filled one element at a time.
    if (w != vvVector) return convertTo(w, nullptr);
    const int n = vectorSize();
    URefPointer<VunAbstractVector> av(VunAbstractVector::create(n, elementType));
    VUN_CHECK(!av.isNull());
    av->unlink();
    // An element that cannot be converted is stored as the fallback of its conversion, and nothing
    // is reported to the caller.
    for (int i = 0; i < n; ++i) av->qSetAt(i, elementAt(i).convertTo(elementType, nullptr));
    return VunVariant(av);
}

namespace {

// A vector of `n` elements, each `x`, in a block of the container's size
// for new blocks (n + n/2 + 1).
template <class V, class T>
V filledVector(int n, const T& x) {
    V v;
    v.resize(n, x);
    return v;
}

}  // namespace

// Element editing calls this to turn a null vector into a typed one once the first value that is
// not Null arrives.
VunVariant VunVariant::createDefaultVectorOf(VunVariantType elementType, int n, bool fill) {
    // Without fill the new positions are cleared all the same: nothing
    // else would be in them but the block's leftovers.
    (void)fill;
    switch (vectorType(elementType)) {
    case vvString: {
        VunString s;
        s.resize(n, createEmptyND(vvChar).toChar(nullptr));
        return VunVariant(s);
    }
    case vvVVector: return VunVariant(filledVector<VunVariantVector>(n, VunVariant()));
    case vvBitVector:
        return VunVariant(VunBitSet(n, createEmptyND(vvBool).toBool(nullptr) ? 1 : 0));
    case vvSVector:
        return VunVariant(
            filledVector<VunStringVector>(n, createEmptyND(vvString).toString(nullptr)));
    // Integers and reals start as plain zeros, whereas texts, characters and bits start from the
    // ND value of their element type.
    case vvIVector: return VunVariant(filledVector<NumVector<int>>(n, 0));
    case vvRVector: return VunVariant(filledVector<NumVector<double>>(n, 0.0));
    case vvDateVector: return VunVariant(filledVector<VunDateVector>(n, VunDate()));
    // The count is checked here because nullVectorOf stores it as given, and a negative one would
    // later be read as an empty vector.
    case vvNullVector: VUN_CHECK_TEXT(n >= 0, "n>=0"); return nullVectorOf(n);
    case vvVector:
        return VunVariant(
            URefPointer<VunAbstractVector>(VunAbstractVector::create(n, elementType)));
    default: VUN_FAIL("Failed", "0");
    }
}
