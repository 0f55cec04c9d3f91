// NumVector<T>: the numeric vector of the system, a GVector<T> of int, long,
// float, double, signed char or unsigned char with element-wise arithmetic
// (done in T: integers wrap, the 8-bit types are computed in int and
// reduced, float stays single precision), norms, extremes, transforms,
// statistics, sorting, conversions, its text forms (the brace form of
// toString and join, the stream form of printTo, and the reader of both) and
// its binary forms.
#pragma once

#include "base/debug_env.h"
#include "base/misc.h"
#include "base/ubinstream.h"
#include "base/ustream.h"
#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "base/vunts.h"
#include "containers/ugvector.h"
#include "containers/vunmath.h"
#include "containers/vunnorm.h"
#include "containers/vunsort.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

// A real counts as about zero when its magnitude is at most 2^-23.
inline constexpr double kVunRealEpsilon = 1.1920928955078125e-7;

// A real converted to the element type T: reals are cast (float rounds to
// single precision); integers truncate toward zero, NaN gives 0 and values
// beyond the intermediate integer (long for long, int for the others)
// saturate; the 8-bit types then keep the low 8 bits of that int.
template <class T>
T vunRealToElement(double x) {
    if constexpr (std::is_floating_point_v<T>) {
        return T(x);
    } else {
        using Wide = std::conditional_t<std::is_same_v<T, long>, long, int>;
        constexpr double lo = double(std::numeric_limits<Wide>::min());
        constexpr double hi = double(std::numeric_limits<Wide>::max());
        Wide w;
        if (std::isnan(x))
            w = 0;
        else if (x <= lo)
            w = std::numeric_limits<Wide>::min();
        else if (x >= hi)
            w = std::numeric_limits<Wide>::max();
        else
            w = Wide(x);
        return T(w);
    }
}

// Smallest and largest of the n values at x (reals skip NaN); false, the
// outputs untouched, for n = 0.
template <class T>
bool vunExtremes(int n, const T* x, T* min, T* max) {
    if (n == 0) return false;
    if constexpr (std::is_floating_point_v<T>)
        return vunFindMinMaxNum(n, x, min, max, 1);
    else
        return vunFindMinMax(n, x, min, max, 1, VunBitSet());
}

// The extremes of the n > 0 values at x as a real range; the invalid range
// when reals are all NaN.
template <class T>
RRange vunRealRange(int n, const T* x) {
    T lo{};
    T hi{};
    vunExtremes(n, x, &lo, &hi);
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(lo)) return RRange::invalid();
    }
    return RRange(double(lo), double(hi));
}

// One draw uniform over lo .. hi, both included (lo <= hi): iirnnu_(lo,
// hi + 1), except that hi + 1 is never computed past the largest int.
inline int vunRandomInclusive(int lo, int hi) {
    if (hi < INT_MAX) return iirnnu_(lo, hi + 1);
    if (lo > INT_MIN) return iirnnu_(lo - 1, hi) + 1;
    // Every int: two 16-bit halves.
    const unsigned high = unsigned(iirnnu_(0, 1 << 16));
    return static_cast<int>((high << 16) | unsigned(iirnnu_(0, 1 << 16)));
}

template <class T>
class NumVector : public GVector<T> {
    using Base = GVector<T>;

public:
    // ---- Construction and assignment ----------------------------------------
    NumVector() noexcept = default;
    NumVector(const GVector<T>& v) noexcept : Base(v) {}
    NumVector(const NumVector& v) noexcept = default;
    NumVector(NumVector&& v) noexcept = default;
    // `n` elements (0 each) in an exact block; n = 0 gives an empty vector.
    explicit NumVector(int n) : Base(n) {}
    NumVector(int n, const T& value) : Base(n, value) {}
    NumVector& operator=(const GVector<T>& v) noexcept {
        Base::operator=(v);
        return *this;
    }
    NumVector& operator=(const NumVector& v) noexcept = default;
    NumVector& operator=(NumVector&& v) noexcept = default;

    // ---- Element-wise arithmetic ----------------------------------------
    NumVector& operator+=(const NumVector& v) {
        VUN_CHECK(GVector<T>::hasSameSize(v));
        return applyVector(v, vunAdd<T>);
    }
    NumVector& operator-=(const NumVector& v) {
        VUN_CHECK(GVector<T>::hasSameSize(v));
        return applyVector(v, vunSub<T>);
    }
    NumVector& operator*=(const NumVector& v) {
        VUN_CHECK(GVector<T>::hasSameSize(v));
        return applyVector(v, vunMul<T>);
    }
    NumVector operator+(const NumVector& v) const {
        VUN_CHECK(GVector<T>::hasSameSize(v));
        return NumVector(*this).applyVector(v, vunAdd<T>);
    }
    NumVector operator-(const NumVector& v) const {
        VUN_CHECK(GVector<T>::hasSameSize(v));
        return NumVector(*this).applyVector(v, vunSub<T>);
    }
    NumVector operator*(const NumVector& v) const {
        VUN_CHECK(GVector<T>::hasSameSize(v));
        return NumVector(*this).applyVector(v, vunMul<T>);
    }

    NumVector& operator+=(const T& c) { return applyScalar(c, vunAdd<T>); }
    NumVector& operator-=(const T& c) { return applyScalar(c, vunSub<T>); }
    NumVector& operator*=(const T& c) { return applyScalar(c, vunMul<T>); }
    // Division by zero (either zero for reals) is a failed check, made
    // before anything else, even for a null vector; a NaN divisor passes.
    NumVector& operator/=(const T& c) {
        VUN_CHECK_KIND("NumVector<T>::/=(T)", (c));
        return applyScalar(c, vunDiv<T>);
    }
    NumVector operator+(const T& c) const { return NumVector(*this) += c; }
    NumVector operator-(const T& c) const { return NumVector(*this) -= c; }
    NumVector operator*(const T& c) const { return NumVector(*this) *= c; }
    NumVector operator/(const T& c) const { return NumVector(*this) /= c; }

    // The elements divided by `r` as doubles, in a new exact block (never
    // null); `r` about zero is a failed check.
    NumVector<double> divByReal(double r) const {
        if (std::fabs(r) <= kVunRealEpsilon) VUN_FAIL("div", "!REAL_ABOUT_EQUAL(r,0.)");
        const int n = this->size();
        NumVector<double> result(n);
        double* out = n ? result.refData() : nullptr;
        const T* x = this->getData();
        for (int i = 0; i < n; ++i) out[i] = double(x[i]) / r;
        return result;
    }

    // ---- Products, distances and norms ----------------------------------
    static T ip(const NumVector& x, const NumVector& y) {
        VUN_CHECK((GVector<T>::haveSameSize(x,y)));
        return vunInner(x.size(), x.getData(), y.getData());
    }
    static T ip(const NumVector* x, const NumVector* y) {
        VUN_CHECK_TEXT(GVector<T>::haveSameSize(*x, *y), "(GVector<T>::haveSameSize(x,y))");
        return vunInner(x->size(), x->getData(), y->getData());
    }
    static T sqrDist(const NumVector& x, const NumVector& y) {
        VUN_CHECK((GVector<T>::haveSameSize(x,y)));
        return sqrDistOf(x.size(), x.getData(), y.getData());
    }
    static T sqrDist(const NumVector* x, const NumVector* y) {
        VUN_CHECK_TEXT(GVector<T>::haveSameSize(*x, *y), "(GVector<T>::haveSameSize(x,y))");
        return sqrDistOf(x->size(), x->getData(), y->getData());
    }
    // Sum of squares in T; 0 for a null or empty vector.
    T sqrNorm() const { return VunNorm::SqrL2(this->size(), this->getData(), 1); }
    static T sqrNorm(const NumVector& v) { return v.sqrNorm(); }
    static T sqrNorm(const NumVector* v) { return v->sqrNorm(); }
    // Sum of absolute values in T.
    T norm1() const { return VunNorm::L1(this->size(), this->getData(), 1); }
    static T norm1(const NumVector& v) { return v.norm1(); }
    double norm2() const { return std::sqrt(double(sqrNorm())); }
    // The norm `type`; an unknown type sets *ok false and gives 0.
    double norm(VunNormType type, bool* ok) const {
        if (ok) *ok = true;
        const int n = this->size();
        const T* x = this->getData();
        switch (type) {
        case VunNormRange: return double(VunNorm::Range(n, x, 1));
        case VunNormRmsd: return n == 0 ? 0.0 : vunRmsd(n, x, true, 1, 1);
        case VunNormL1: return double(norm1());
        case VunNormL2: return norm2();
        case VunNormLinf: return double(VunNorm::Linf(n, x, 1));
        default:
            if (ok) *ok = false;
            return 0.0;
        }
    }

    // Sum of the elements fr to `to` (-1: the last) in T. A null or empty
    // vector accepts only (0, -1), giving 0.
    T sum(int fr = 0, int to = -1) const {
        if (this->isEmpty()) {
            VUN_CHECK(fr==0 && to==-1);
            return T(0);
        }
        if (this->isGoodPos(fr) && to == -1) to = this->size() - 1;
        VUN_CHECK_TEXT(this->isGoodPos(fr) && this->isGoodPos(to) && fr <= to,
                       "isGoodPos(fr) && isGoodPos(to) && fr<=to");
        const T* x = this->getData();
        T s = T(0);
        for (int i = fr; i <= to; ++i) s = vunAdd(s, x[i]);
        return s;
    }

    NumVector& square() {
        return transform([](T x) { return vunMul(x, x); });
    }
    NumVector& absolute() {
        return transform([](T x) { return vunAbs(x); });
    }

    // Every element x becomes c / x; stops with false at the first element
    // about zero (0 for the integer types), leaving it and the rest.
    bool invertElements(const T& c) {
        this->unlink();
        const int n = this->size();
        T* x = n ? this->refData() : nullptr;
        for (int i = 0; i < n; ++i) {
            if (isAboutZero(x[i])) return false;
            x[i] = vunDiv(c, x[i]);
        }
        return true;
    }

    // Smallest (largest) element and the position of its first occurrence;
    // an empty vector is a failed check.
    T getMin(int* pos = nullptr) const {
        VUN_CHECK(!this->isEmpty());
        return vunFindMin(this->size(), this->getData(), pos, 1);
    }
    T getMax(int* pos = nullptr) const {
        VUN_CHECK(!this->isEmpty());
        return vunFindMax(this->size(), this->getData(), pos, 1);
    }
    // Both extremes (reals skip NaN); false, outputs untouched, when empty.
    bool getMinMax(T* min, T* max) const {
        return vunExtremes(this->size(), this->getData(), min, max);
    }

    // Lexicographic: at the first differing pair the difference (int and
    // signed char, in int) or 1 / -1 (the other types; a NaN pair counts as
    // equal); otherwise the size difference.
    int compareTo(const NumVector& v) const {
        const int nx = this->size();
        const int ny = v.size();
        const int n = nx < ny ? nx : ny;
        const T* x = this->getData();
        const T* y = v.getData();
        for (int i = 0; i < n; ++i) {
            if (x[i] == y[i]) continue;
            if constexpr (std::is_floating_point_v<T>) {
                if (std::isnan(x[i]) || std::isnan(y[i])) continue;
            }
            if constexpr (std::is_same_v<T, int> || std::is_same_v<T, signed char>) {
                return vunSub(int(x[i]), int(y[i]));
            } else {
                if (x[i] > y[i]) return 1;
                if (x[i] < y[i]) return -1;
            }
        }
        return nx - ny;
    }
    bool operator==(const NumVector& v) const { return compareTo(v) == 0; }
    bool operator!=(const NumVector& v) const { return compareTo(v) != 0; }
    bool operator>=(const NumVector& v) const { return compareTo(v) >= 0; }
    bool operator>(const NumVector& v) const { return compareTo(v) > 0; }
    bool operator<=(const NumVector& v) const { return compareTo(v) <= 0; }
    bool operator<(const NumVector& v) const { return compareTo(v) < 0; }

    // ---- Transforms and statistics --------------------------------------
    // Divides by the Euclidean length (converted to T) unless it is about
    // zero. An integer vector whose square sum wrapped negative has no
    // length (NaN) and is left unchanged.
    NumVector& normalize() {
        const T divisor = normDivisor();
        if (divisor != T(0)) *this /= divisor;
        return *this;
    }
    NumVector normalized() const {
        const T divisor = normDivisor();
        NumVector r(*this);
        if (divisor != T(0)) r /= divisor;
        return r;
    }

    // Maps [lo, hi] linearly onto [a, b]; an interval shorter than 1e-10
    // maps every element to the midpoint of [a, b].
    NumVector& mapFromRangeToRange(const T& lo, const T& hi, double a, double b) {
        this->unlink();
        const double d = double(vunSub(hi, lo));
        double scale = 0.0;
        double offset = (a + b) * 0.5;
        if (d >= 1e-10 || std::isnan(d)) {
            scale = (b - a) / d;
            offset = a - double(lo) * scale;
        }
        const int n = this->size();
        T* x = n ? this->refData() : nullptr;
        for (int i = 0; i < n; ++i) x[i] = vunRealToElement<T>(scale * double(x[i]) + offset);
        return *this;
    }
    // Maps the vector's own value range onto [a, b].
    NumVector& mapToRange(double a, double b) {
        T lo{};
        T hi{};
        if (!getMinMax(&lo, &hi)) return *this;
        return mapFromRangeToRange(lo, hi, a, b);
    }

    // Shannon entropy (natural log) of the probabilities scale * x over the
    // non-zero elements.
    double entropy(double scale) const {
        const int n = this->size();
        const T* x = this->getData();
        double e = 0.0;
        for (int i = 0; i < n; ++i) {
            if (x[i] == T(0)) continue;
            const double p = double(x[i]) * scale;
            e -= p * std::log(p);
        }
        return e;
    }

    NumVector& makeCumulative() {
        this->unlink();
        const int n = this->size();
        T* x = n ? this->refData() : nullptr;
        for (int i = 1; i < n; ++i) x[i] = vunAdd(x[i], x[i - 1]);
        return *this;
    }
    NumVector& makeDifferences() {
        this->unlink();
        const int n = this->size();
        T* x = n ? this->refData() : nullptr;
        for (int i = n - 1; i >= 1; --i) x[i] = vunSub(x[i], x[i - 1]);
        return *this;
    }

    // start, start + step, ... (repeated addition in T); n elements.
    static NumVector arProgression(const T& start, int n, const T& step) {
        return progression(start, n, step, vunAdd<T>);
    }
    // start, start * factor, ... (repeated multiplication in T).
    static NumVector geomProgression(const T& start, int n, const T& factor) {
        return progression(start, n, factor, vunMul<T>);
    }
    // `n` draws from the process generator: integers uniform in [lo, hi],
    // reals in [lo, hi).
    static NumVector randomInRange(int n, const T& lo, const T& hi) {
        VUN_CHECK(NumVector<T>::isGoodSize(n));
        NumVector r(n);
        T* x = n ? r.refData() : nullptr;
        for (int i = 0; i < n; ++i) x[i] = randomElement(lo, hi);
        return r;
    }
    // The strict upper triangle of the n by n matrix `rows`, row by row.
    static NumVector aboveDiag(int n, const T* const* rows) {
        const int m = n > 1 ? n * (n - 1) / 2 : 0;
        NumVector r(m);
        T* x = m ? r.refData() : nullptr;
        int k = 0;
        for (int i = 0; i + 1 < n; ++i)
            for (int j = i + 1; j < n; ++j) x[k++] = rows[i][j];
        return r;
    }

    // ---- Sorting --------------------------------------------------------
    NumVector& sort(VunSortOrder order) {
        if (this->size() >= 2) vunSort(this->refData(), 0, this->size() - 1, order);
        return *this;
    }
    NumVector sorted(VunSortOrder order) const {
        NumVector r(*this);
        r.sort(order);
        return r;
    }
    NumVector<int> sortTellOrder(VunSortOrder order);
    bool isSorted() const { return vunIsSorted(VunAscendingOrder, this->size(), this->getData()); }
    VunSortOrder sortingOrder() const {
        return vunEstablishSortOrder(this->size(), this->getData());
    }
    // Collapses runs of equal neighbours; the capacity stays.
    NumVector& unique() {
        if (this->isEmpty()) return *this;
        const int kept = vunMakeUnique(this->size(), this->refData());
        this->resize(kept);
        return *this;
    }

    // ---- Copying out and conversions ----------------------------------------
    // dst[i] = element i + offset; `n` must be the size.
    void copyNTo(int n, T* dst, const T& offset) const {
        VUN_CHECK(n==this->size());
        const T* x = this->getData();
        for (int i = 0; i < n; ++i) dst[i] = vunAdd(x[i], offset);
    }
    // dst[positions[i]] = element i + offset (a scatter).
    void copyNTo(const NumVector<int>& positions, T* dst, const T& offset) const {
        const T* x = this->getData();
        for (int i = 0; i < positions.size(); ++i) dst[positions[i]] = vunAdd(x[i], offset);
    }
    static NumVector offsetCopy(int n, const T* src, const T& offset) {
        NumVector r(n);
        T* x = n ? r.refData() : nullptr;
        for (int i = 0; i < n; ++i) x[i] = vunAdd(src[i], offset);
        return r;
    }
    // One element per bit: 1 where the bit is set, else 0.
    static NumVector fromBitSet(const VunBitSet& bits) {
        const int n = bits.size();
        NumVector r(n);
        T* x = n ? r.refData() : nullptr;
        for (int i = 0; i < n; ++i) x[i] = bits.at(i) ? T(1) : T(0);
        return r;
    }
    // Smallest and largest element (reals skip NaN); the invalid range for a
    // real vector of NaNs only. An empty vector is a failed check.
    RRange getRange() const {
        VUN_CHECK(!this->isEmpty());
        return vunRealRange(this->size(), this->getData());
    }

    static NumVector<double> toRVector(int n, const T* src) {
        NumVector<double> r(n);
        double* x = n ? r.refData() : nullptr;
        for (int i = 0; i < n; ++i) x[i] = double(src[i]);
        return r;
    }
    NumVector<double> toRVector() const { return toRVector(this->size(), this->getData()); }
    // src[elements[i]] as doubles (a gather); all n values for a null
    // `elements`.
    static NumVector<double> toRVector(int n, const T* src, const NumVector<int>& elements) {
        if (elements.isNull()) return toRVector(n, src);
        const int m = elements.size();
        NumVector<double> r(m);
        double* x = m ? r.refData() : nullptr;
        for (int i = 0; i < m; ++i) {
            VUN_CHECK(elements[i]>=0 && elements[i]<n);
            x[i] = double(src[elements[i]]);
        }
        return r;
    }

    // ---- Brace text form ------------------------------------------------
    // "{1,2,3}"; "{}" for a null or empty vector.
    VunString toString() const { return join("{", ",", "}"); }
    VunString join(const VunString& sep) const { return join(VunString(), sep, VunString()); }
    VunString join(const VunString& prefix, const VunString& sep, const VunString& suffix) const;

    // ---- Stream text form ------------------------------------------------
    // The text printTo writes to a fresh string stream.
    VunString toString_old(const char* sep, const char* options, int limit) const;
    // Reads either text form from the bytes of `s`.
    bool fromString(const VunString& s);
    static NumVector makeFromString(const VunString& s) {
        NumVector v;
        (void)v.fromString(s);
        return v;
    }

    // ---- Binary forms ---------------------------------------------------
    // Packed length (or packed null), then the items.
    bool writeBinary(OBinStream* out) const;
    // False when the form does not fit the input; the header check keeps a
    // damaged length from sizing the vector.
    bool readBinary(IBinStream* in);
    bool writeBinary_old(OBinStream* out) const;
    bool readBinary_old(IBinStream* in);

private:
    template <class Op>
    NumVector& applyVector(const NumVector& v, Op op) {
        this->unlink();
        const int n = this->size();
        if (n == 0) return *this;
        T* x = this->refData();
        const T* y = v.getData();  // read after unsharing: x += x doubles
        for (int i = 0; i < n; ++i) x[i] = op(x[i], y[i]);
        return *this;
    }
    template <class Op>
    NumVector& applyScalar(const T& c, Op op) {
        const T value = c;  // `c` may be an element of this vector
        this->unlink();
        const int n = this->size();
        T* x = n ? this->refData() : nullptr;
        for (int i = 0; i < n; ++i) x[i] = op(x[i], value);
        return *this;
    }
    template <class Op>
    NumVector& transform(Op op) {
        if (this->isEmpty()) return *this;
        T* x = this->refData();
        const int n = this->size();
        for (int i = 0; i < n; ++i) x[i] = op(x[i]);
        return *this;
    }
    template <class Op>
    static NumVector progression(const T& start, int n, const T& step, Op op) {
        NumVector r(n);
        T* x = n ? r.refData() : nullptr;
        if (n > 0) x[0] = start;
        for (int i = 1; i < n; ++i) x[i] = op(x[i - 1], step);
        return r;
    }
    static T sqrDistOf(int n, const T* x, const T* y) {
        T s = T(0);
        for (int i = 0; i < n; ++i) {
            const T d = vunSub(x[i], y[i]);
            s = vunAdd(s, vunMul(d, d));
        }
        return s;
    }
    static bool isAboutZero(T x) {
        if constexpr (std::is_floating_point_v<T>)
            return std::fabs(x) <= T(kVunRealEpsilon);
        else
            return x == T(0);
    }
    // The Euclidean length as the divisor of normalize, or 0 when the
    // vector keeps its values.
    T normDivisor() const {
        const double norm = norm2();
        if constexpr (std::is_floating_point_v<T>) {
            return std::fabs(norm) > kVunRealEpsilon || std::isnan(norm) ? T(norm) : T(0);
        } else {
            return std::fabs(norm) > kVunRealEpsilon ? vunRealToElement<T>(norm) : T(0);
        }
    }
    static T randomElement(const T& lo, const T& hi);
};

using TIVector = NumVector<int>;

// One uniform draw for randomInRange. Integers use iirnnu_ over [lo, hi + 1);
// long, beyond iirnnu_'s range, builds 64-bit draws from the same generator.
template <class T>
T NumVector<T>::randomElement(const T& lo, const T& hi) {
    if constexpr (std::is_floating_point_v<T>) {
        return T(dbrnnu_(double(lo), double(hi)));
    } else if constexpr (std::is_same_v<T, long>) {
        const unsigned long span = static_cast<unsigned long>(hi) - static_cast<unsigned long>(lo);
        auto draw32 = [] { return static_cast<unsigned long>(dbrnnu_(0.0, 1.0) * 4294967296.0); };
        for (;;) {
            const unsigned long u = (draw32() << 32) | draw32();
            if (span == ~0ul) return static_cast<long>(u);
            const unsigned long range = span + 1;
            // Rejection keeps every value of the range equally likely.
            if (u <= ~0ul - (~0ul % range + 1) % range)
                return static_cast<long>(static_cast<unsigned long>(lo) + u % range);
        }
    } else {
        return T(vunRandomInclusive(int(lo), int(hi)));
    }
}

// A new integer vector of v's size (capacity the size) whose element i is
// offset + floor(v[i] + 0.5), the floor converted by vunRealToElement (NaN
// gives 0, values beyond int saturate) and the sum wrapping.
inline NumVector<int> convertToRoundedIVector(const NumVector<double>& v, int offset) {
    const int n = v.size();
    NumVector<int> res(n);
    for (int i = 0; i < n; ++i)
        res.qSetAt(i, vunAdd(offset, vunRealToElement<int>(std::floor(v[i] + 0.5))));
    return res;
}

// Sorts `v` in place and returns for each new position the position its
// element held before; an empty non-null result for a null vector.
template <class T>
NumVector<int> vunSortTellOrder(GVector<T>& v, VunSortOrder order) {
    const int n = v.size();
    NumVector<int> result = NumVector<int>::arProgression(0, n, 1);
    if (n < 2) return result;
    vunSort(v.refData(), 0, n - 1, order, &result);
    return result;
}

template <class T>
NumVector<int> NumVector<T>::sortTellOrder(VunSortOrder order) {
    return vunSortTellOrder<T>(*this, order);
}

// Appends the texts of the `n` elements at `vec` to `str`, separated by
// `sep`: integers in decimal, reals in the default real text.
template <class T>
void addNumVectorToString(VunString& str, int n, const T* vec, const VunString& sep) {
    VUN_CHECK_TEXT(n >= 0 && (vec || n == 0), "n>=0 && vec");
    if (str.isNull()) str = "";
    char buf[32];
    for (int i = 0; i < n; ++i) {
        if (i > 0) str += sep;
        if constexpr (std::is_floating_point_v<T>) {
            str += ftoa(double(vec[i]));
        } else {
            std::snprintf(buf, sizeof buf, "%ld", long(vec[i]));
            str += buf;
        }
    }
}

template <class T>
VunString NumVector<T>::join(const VunString& prefix, const VunString& sep,
                             const VunString& suffix) const {
    VunString result(prefix);
    addNumVectorToString(result, this->size(), this->getData(), sep);
    if (suffix.length() > 0) result += suffix;
    return result;
}

// ---- Stream text form and reader ------------------------------------------------

namespace uvector_detail {

// Writes one element with the stream's own formatting (8-bit types as ints).
template <class T>
bool writeItem(UOStream* out, T x) {
    if constexpr (sizeof(T) == 1)
        return out->write(int(x));
    else
        return out->write(x);
}

}  // namespace uvector_detail

// Writes "(", " [n] " (option 'S'), the items separated by `sep`, and ")";
// options 'B'/'b' switch the brackets (on by default) and 'S'/'s' the size
// (off by default). With 0 <= `limit` < n only limit - 1 items, then sep,
// "...", sep and the last item. A separator ending in a blank adds one blank
// after a non-empty list. Every write's result goes to the stream's ok_.
template <class T>
bool printTo(const NumVector<T>& v, UOStream* out, const char* sep, const char* options,
             int limit) {
    bool brackets = true;
    bool withSize = false;
    readTextFormOptions(options, brackets, withSize);
    const char* separator = sep ? sep : "";
    const int n = v.size();
    const T* x = v.getData();
    if (brackets) out->ok_ = out->write("(");
    if (withSize) {
        out->ok_ = out->write(" [");
        out->ok_ = out->write(n);
        out->ok_ = out->write("] ");
    }
    const int count = limit < 0 || limit >= n ? n : limit - 1;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out->ok_ = out->write(separator);
        out->ok_ = uvector_detail::writeItem(out, x[i]);
    }
    if (count < n) {
        out->ok_ = out->write(separator);
        out->ok_ = out->write("...");
        out->ok_ = out->write(separator);
        out->ok_ = uvector_detail::writeItem(out, x[n - 1]);
    }
    const size_t sepLength = std::strlen(separator);
    if (sepLength > 0 && separator[sepLength - 1] == ' ' && n != 0) out->ok_ = out->write(" ");
    if (brackets) out->ok_ = out->write(")");
    return true;
}

// Reads a list in either text form, or a plain list of numbers: optional
// "(" or "{" (matched by its closing bracket), optional "[count]", then the
// elements, each optionally after ",", up to the closing bracket, the end of
// the text or (without brackets) a NUL. A sized list keeps `count` elements
// (later ones are read and dropped; positions the text does not give are 0
// beyond the old size); an unsized list holds what was read. False when an
// element cannot be read before the end, or for a negative count; `v` is
// private and not null afterwards either way.
template <class T>
bool read(UIStream* in, NumVector<T>& v) {
    static const char* const kWhite = " \t\n\r\f\v";
    in->eatChars(kWhite);
    int c = in->get();
    int close = 0;
    if (c == '(' || c == '{') {
        close = c == '(' ? ')' : '}';
        in->eatChars(kWhite);
        c = in->get();
    }
    int count = 0;
    const bool sized = c == '[';
    if (sized) {
        in->ok_ = in->read(count);
        if (!in->ok_) count = 0;
        in->get();
    } else if (c != -1) {
        in->putback(char(c));
    }
    if (count < 0) {
        v.uResize(v.size());
        return false;
    }
    v.uResizeDataSafe(count, T(0));
    for (int i = 0;; ++i) {
        in->eatChars(kWhite);
        c = in->get();
        if (c == -1 || c == close) return true;
        if (c == ',')
            in->eatChars(kWhite);
        else
            in->putback(char(c));
        T x{};
        in->ok_ = in->read(x);
        if (!in->ok_) return in->eof_ || in->peek() == -1;
        if (!sized)
            v.append(x);
        else if (i < count)
            v.q(i) = x;
    }
}

template <class T>
VunString NumVector<T>::toString_old(const char* sep, const char* options, int limit) const {
    UOStrStream out;
    printTo(*this, &out, sep, options, limit);
    return out.str_;
}

template <class T>
bool NumVector<T>::fromString(const VunString& s) {
    UIStrStream in(s);
    return read(&in, *this);
}

namespace uvector_detail {

inline bool readItem(IBinStream* in, signed char& v) { return in->read1(v); }
inline bool readItem(IBinStream* in, unsigned char& v) { return in->read1(v); }
inline bool readItem(IBinStream* in, int& v) { return in->read4(v); }
inline bool readItem(IBinStream* in, long& v) { return in->read(v); }
inline bool readItem(IBinStream* in, float& v) { return in->read4(v); }
inline bool readItem(IBinStream* in, double& v) { return in->read8(v); }

// Reads `n` items of T into `dst`: in bulk where the bytes are the items
// (little-endian hosts, every type but the 4-byte long item), else one by
// one. False when the input ends first.
template <class T>
bool readItems(IBinStream* in, T* dst, int n) {
    if constexpr (std::endian::native == std::endian::little && !std::is_same_v<T, long>) {
        const long bytes = long(sizeof(T)) * n;
        if (in->length() - in->nofReadBytes() < bytes) return false;
        return in->sgetn(reinterpret_cast<char*>(dst), bytes) == bytes;
    } else {
        for (int i = 0; i < n; ++i) {
            if (!readItem(in, dst[i])) return false;
        }
        return true;
    }
}

// Writes the `n` items at `src`: in one block where the bytes are the items
// (little-endian hosts, every type but the 4-byte long item), else through
// the item writers.
template <class T>
bool writeItems(OBinStream* out, const T* src, int n) {
    if constexpr (std::endian::native == std::endian::little && !std::is_same_v<T, long>) {
        return n == 0 || out->writeBytes(int(sizeof(T)) * n, reinterpret_cast<const char*>(src));
    } else {
        return writeBinaryVectorItems(out, src, n);
    }
}

}  // namespace uvector_detail

template <class T>
bool NumVector<T>::writeBinary(OBinStream* out) const {
    return writeBinaryGVectorHeader(out, *this) &&
           uvector_detail::writeItems(out, this->getData(), this->size());
}

template <class T>
bool NumVector<T>::readBinary(IBinStream* in) {
    if (!readBinaryGVectorHeader(in, *this)) return false;
    const int n = this->size();
    return n == 0 || uvector_detail::readItems(in, this->refData(), n);
}

// The old binary form: a 4-byte count (0 for the null vector), then the
// items.
template <class T>
bool writeBinary_old(OBinStream* out, const GVector<T>& v) {
    return out->write4(static_cast<unsigned>(v.size())) &&
           uvector_detail::writeItems(out, v.getData(), v.size());
}

// Reads the old form into `v`, always leaving a non-null vector on success.
// False with `v` unchanged when the count cannot be read, is not a valid
// size, or asks for more items than the input holds.
template <class T>
bool readBinary_old(IBinStream* in, GVector<T>& v) {
    unsigned count = 0;
    if (!in->read4(count)) return false;
    const long left = in->length() - in->nofReadBytes();
    if (count > unsigned(INT_MAX) || long(count) * binaryItemSize<T>() > left) return false;
    const int n = int(count);
    v.uResize(n);
    return n == 0 || uvector_detail::readItems(in, v.refData(), n);
}

template <class T>
bool NumVector<T>::writeBinary_old(OBinStream* out) const {
    return ::writeBinary_old(out, *this);
}

template <class T>
bool NumVector<T>::readBinary_old(IBinStream* in) {
    return ::readBinary_old(in, *this);
}

extern template class NumVector<int>;
extern template class NumVector<long>;
extern template class NumVector<float>;
extern template class NumVector<double>;
extern template class NumVector<signed char>;
extern template class NumVector<unsigned char>;
