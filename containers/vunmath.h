// Element arithmetic of the numeric types, the integer division of the big
// integers and the statistics over plain C arrays read with a stride (x[0],
// x[stride], x[2 * stride], ...), shared by the numeric vectors, the matrices
// and the pattern sets. Nothing here allocates or copies.
#pragma once

#include "base/debug_env.h"
#include "base/vunbitset.h"

#include <cmath>
#include <limits>
#include <type_traits>

// The quotient of `num` by `den` truncated toward zero; `rem` receives the
// remainder, which has the sign of `num` (so num == quotient * den + rem).
// `den` must not be 0. The one quotient that does not fit an int (the
// smallest int by -1) wraps to the smallest int, with the remainder 0.
// Inline: the big integers divide every digit through it, and a constant
// divisor then becomes a multiplication.
inline int iDivide(int num, int den, int& rem) {
    VUN_CHECK(den != 0);
    if (den == -1) {
        // -INT_MIN overflows an int: negate in unsigned arithmetic instead.
        rem = 0;
        return static_cast<int>(0u - static_cast<unsigned>(num));
    }
    rem = num % den;
    return num / den;
}

// Arithmetic "in T" for the numeric element types: int and long wrap modulo
// 2^32 and 2^64 (done in the unsigned type so that no signed overflow ever
// happens), the 8-bit types are computed in int and reduced to 8 bits, float
// stays in single precision.
template <class T>
constexpr T vunAdd(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        return a + b;
    } else if constexpr (sizeof(T) < sizeof(int)) {
        return T(int(a) + int(b));
    } else {
        using U = std::make_unsigned_t<T>;
        return T(U(a) + U(b));
    }
}

template <class T>
constexpr T vunSub(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        return a - b;
    } else if constexpr (sizeof(T) < sizeof(int)) {
        return T(int(a) - int(b));
    } else {
        using U = std::make_unsigned_t<T>;
        return T(U(a) - U(b));
    }
}

template <class T>
constexpr T vunMul(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        return a * b;
    } else if constexpr (sizeof(T) < sizeof(int)) {
        return T(int(a) * int(b));
    } else {
        using U = std::make_unsigned_t<T>;
        return T(U(a) * U(b));
    }
}

// Negation with wrapping: the most negative integer stays itself.
template <class T>
constexpr T vunNeg(T a) {
    if constexpr (std::is_floating_point_v<T>) {
        return -a;
    } else {
        return vunSub(T(0), a);
    }
}

// Division truncating toward zero; the one overflowing quotient (the most
// negative integer divided by -1) wraps to the most negative integer. The
// caller has excluded a zero divisor.
template <class T>
constexpr T vunDiv(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        return a / b;
    } else if constexpr (sizeof(T) < sizeof(int)) {
        return T(int(a) / int(b));
    } else {
        if constexpr (std::is_signed_v<T>) {
            if (b == T(-1)) return vunNeg(a);
        }
        return T(a / b);
    }
}

// Absolute value in T: signed integers negate negative values (the most
// negative one stays negative), reals clear the sign bit, unsigned values are
// returned as they are.
template <class T>
constexpr T vunAbs(T a) {
    if constexpr (std::is_floating_point_v<T>) {
        return std::fabs(a);
    } else if constexpr (std::is_signed_v<T>) {
        return a < 0 ? vunNeg(a) : a;
    } else {
        return a;
    }
}

// Sum of a[i] * b[i] for i < n over two contiguous arrays, in T; 0 for n <= 0.
template <class T>
T vunInner(int n, const T* a, const T* b) {
    T s = T(0);
    for (int i = 0; i < n; ++i) s = vunAdd(s, vunMul(a[i], b[i]));
    return s;
}

// Mean of the n strided values, in double. With `scaled` every term is
// multiplied by 1/n before it is added (no large intermediate sum).
template <class T>
double vunMean(int n, const T* x, bool scaled, int stride) {
    VUN_CHECK(n>0);
    const long end = long(n) * stride;
    double sum = 0.0;
    if (scaled) {
        const double f = 1.0 / n;
        for (long i = 0; i < end; i += stride) sum += f * double(x[i]);
        return sum;
    }
    for (long i = 0; i < end; i += stride) sum += double(x[i]);
    return sum / n;
}

// Root-mean-square deviation of the n strided values from `mean`, divisor
// n - k. With `scaled` one pass over the squares (a rounding-negative
// variance gives 0); without it two passes over the deviations.
template <class T>
double vunRmsdM(int n, const T* x, double mean, bool scaled, int k, int stride) {
    VUN_CHECK(n>0);
    if (n == 1) return 0.0;
    const long end = long(n) * stride;
    if (scaled) {
        const double c = 1.0 / (n - k);
        double s = 0.0;
        for (long i = 0; i < end; i += stride) {
            const double v = double(x[i]);
            s += (v * v) * c;
        }
        s -= k != 0 ? mean * mean * (n * c) : mean * mean;
        return s < 0 ? 0.0 : std::sqrt(s);
    }
    double s = 0.0;
    for (long i = 0; i < end; i += stride) {
        const double d = double(x[i]) - mean;
        s += d * d;
    }
    return std::sqrt(s / (n - k));
}

// Deviation about the values' own mean: k = 0 the population, k = 1 the
// sample standard deviation.
template <class T>
double vunRmsd(int n, const T* x, bool scaled, int k, int stride) {
    return vunRmsdM(n, x, vunMean(n, x, scaled, stride), scaled, k, stride);
}

// Smallest of the n strided values; its value position (not array index)
// through `pos` when given. Ties keep the first; a NaN is never taken.
template <class T>
T vunFindMin(int n, const T* x, int* pos, int stride) {
    VUN_CHECK(n > 0);
    T best = x[0];
    int p = 0;
    for (int i = 1; i < n; ++i) {
        const T v = x[long(i) * stride];
        if (v < best) {
            best = v;
            p = i;
        }
    }
    if (pos) *pos = p;
    return best;
}

// Largest of the n strided values, as vunFindMin.
template <class T>
T vunFindMax(int n, const T* x, int* pos, int stride) {
    VUN_CHECK(n > 0);
    T best = x[0];
    int p = 0;
    for (int i = 1; i < n; ++i) {
        const T v = x[long(i) * stride];
        if (v > best) {
            best = v;
            p = i;
        }
    }
    if (pos) *pos = p;
    return best;
}

// Joint minimum and maximum of the n strided values, skipping the positions
// set in `nulls` (the null set masks nothing). False, outputs untouched, when
// no position is left.
template <class T>
bool vunFindMinMax(int n, const T* x, std::type_identity_t<T>* min, std::type_identity_t<T>* max,
                   int stride, const VunBitSet& nulls) {
    VUN_CHECK((n>=0));
    VUN_CHECK((nulls.isNull() || nulls.size()==n));
    const bool masked = !nulls.isNull();
    int first = 0;
    while (first < n && masked && nulls.at(first)) ++first;
    if (first >= n) return false;
    T lo = x[long(first) * stride];
    T hi = lo;
    for (int i = first + 1; i < n; ++i) {
        if (masked && nulls.at(i)) continue;
        const T v = x[long(i) * stride];
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    if (min) *min = lo;
    if (max) *max = hi;
    return true;
}

// Joint minimum and maximum of real values ignoring NaN; both NaN when every
// value is NaN. False, outputs untouched, for n = 0.
template <class T>
bool vunFindMinMaxNum(int n, const T* x, std::type_identity_t<T>* min, std::type_identity_t<T>* max,
                      int stride) {
    VUN_CHECK((n>=0));
    if (n == 0) return false;
    T lo = x[0];
    T hi = lo;
    for (int i = 1; i < n; ++i) {
        const T v = x[long(i) * stride];
        if (std::isnan(lo) || lo > v) lo = v;
        if (std::isnan(hi) || v > hi) hi = v;
    }
    if (min) *min = lo;
    if (max) *max = hi;
    return true;
}

// ---- Distances, sums and correlation ------------------------------------------------

// Position of the value nearest to `key` (the first of equal distances; a
// NaN distance never wins), -1 for n <= 0; the best distance (+infinity when
// none) through `distance` when given. The values are read consecutively:
// every caller passes stride 1, which is not applied.
template <class T>
int vunFindClosest(int n, const T* x, const T& key, int /* stride */, double* distance) {
    double best = std::numeric_limits<double>::infinity();
    int pos = -1;
    for (int i = 0; i < n; ++i) {
        const double d = std::fabs(double(x[i]) - double(key));
        if (d < best) {
            best = d;
            pos = i;
        }
    }
    if (distance) *distance = best;
    return pos;
}

// Sum of the squared differences of two strided arrays, in double. Every
// difference is formed in double, which holds the difference of two ints
// exactly, so integer values never wrap. 0 when n * strideX <= 0.
template <class T>
double vunSqrDist(int n, const T* x, const T* y, int strideX, int strideY) {
    double s = 0.0;
    if (long(n) * strideX <= 0) return s;
    for (int k = 0; k < n; ++k) {
        const double d = double(x[long(k) * strideX]) - double(y[long(k) * strideY]);
        s += d * d;
    }
    return s;
}

// Sum of the absolute differences in T (integers wrap); 0 when
// n * strideX <= 0.
template <class T>
T vunL1Dist(int n, const T* x, const T* y, int strideX, int strideY) {
    T s = T(0);
    if (long(n) * strideX <= 0) return s;
    for (int k = 0; k < n; ++k)
        s = vunAdd(s, vunAbs(vunSub(x[long(k) * strideX], y[long(k) * strideY])));
    return s;
}

// Sum of the n strided values in T (integers wrap).
template <class T>
T vunSum(int n, const T* x, int stride) {
    VUN_CHECK(n >= 0);
    T s = T(0);
    const long end = long(n) * stride;
    for (long i = 0; i < end; i += stride) s = vunAdd(s, x[i]);
    return s;
}

namespace vunmath_detail {

// Sums over the pairs (x[i], y[i]) not masked in either set (a null pointer
// or a null set masks nothing), each term multiplied by `f` before it is
// added; `kept` receives the number of pairs summed.
struct PairSums {
    double x = 0, y = 0, xx = 0, xy = 0, yy = 0;
    int kept = 0;
};

inline bool isMasked(const VunBitSet* nulls, int i) {
    return nulls != nullptr && !nulls->isNull() && nulls->at(i);
}

inline PairSums sumPairs(int n, const double* x, const double* y, const VunBitSet* nullsX,
                         const VunBitSet* nullsY, double f) {
    PairSums s;
    for (int i = 0; i < n; ++i) {
        if (isMasked(nullsX, i) || isMasked(nullsY, i)) continue;
        s.x += x[i] * f;
        s.y += y[i] * f;
        s.xx += x[i] * x[i] * f;
        s.xy += x[i] * y[i] * f;
        s.yy += y[i] * y[i] * f;
        ++s.kept;
    }
    return s;
}

// The pairs kept by both masks.
inline int countPairs(int n, const VunBitSet* nullsX, const VunBitSet* nullsY) {
    int kept = 0;
    for (int i = 0; i < n; ++i) kept += !isMasked(nullsX, i) && !isMasked(nullsY, i);
    return kept;
}

}  // namespace vunmath_detail

// The means of x, y, x*x, x*y and y*y over n pairs, each term scaled by 1/n
// before it is added (no large intermediate sums). False for n = 0, nothing
// written; every output may be null.
inline bool vunCalcMeanSquaresOverflowsafe(int n, const double* x, const double* y, double* mx,
                                           double* my, double* mxx, double* mxy, double* myy) {
    if (n == 0) return false;
    const vunmath_detail::PairSums s = vunmath_detail::sumPairs(n, x, y, nullptr, nullptr, 1.0 / n);
    if (mx) *mx = s.x;
    if (my) *my = s.y;
    if (mxx) *mxx = s.xx;
    if (mxy) *mxy = s.xy;
    if (myy) *myy = s.yy;
    return true;
}

// Pearson correlation of the pairs (x[i], y[i]); a pair marked in either
// mask (may be null) is left out and n counts the pairs kept. No pair: 1.0,
// outputs untouched. Otherwise the covariance (population form) goes to
// `covariance` and `ok` tells whether both arrays vary and the product of
// their spreads is at least 1e-100 (or NaN); when not (a constant array)
// the result is -infinity. The spreads are sums of squared deviations from
// the means (two passes, corrected for a rounded mean): the one-pass form
// E[xy] - E[x]E[y] cancels the digits of a shifted array away (1e8 + 1,
// 1e8 + 2, ... gave no result, and a constant array of 0.7 gave NaN).
// `scaled` selects means built from terms scaled by 1/n (no large
// intermediate sums) or from plain sums.
inline double vunCorrNull(int n, const double* x, const double* y, const VunBitSet* nullsX,
                          const VunBitSet* nullsY, bool scaled, double* covariance, bool* ok) {
    const int kept = vunmath_detail::countPairs(n, nullsX, nullsY);
    if (kept == 0) return 1.0;
    const vunmath_detail::PairSums s =
        vunmath_detail::sumPairs(n, x, y, nullsX, nullsY, scaled ? 1.0 / kept : 1.0);
    const double mx = scaled ? s.x : s.x / kept;
    const double my = scaled ? s.y : s.y / kept;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    bool xVaries = false, yVaries = false;
    int first = -1;
    for (int i = 0; i < n; ++i) {
        if (vunmath_detail::isMasked(nullsX, i) || vunmath_detail::isMasked(nullsY, i)) continue;
        if (first < 0) first = i;
        xVaries = xVaries || !(x[i] == x[first]);
        yVaries = yVaries || !(y[i] == y[first]);
        const double dx = x[i] - mx;
        const double dy = y[i] - my;
        sx += dx;
        sy += dy;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // The sums of the deviations correct for a mean that was rounded.
    sxx -= sx * sx / kept;
    syy -= sy * sy / kept;
    sxy -= sx * sy / kept;
    if (covariance) *covariance = sxy / kept;
    const double spread = sxx * syy;
    const bool defined = xVaries && yVaries && !(spread < 1e-100);
    if (ok) *ok = defined;
    if (!defined) return -std::numeric_limits<double>::infinity();
    const double r = sxy / std::sqrt(spread);
    return r > 1.0 ? 1.0 : r < -1.0 ? -1.0 : r;  // rounding may pass the bounds by an ulp
}

// vunCorrNull over every pair.
inline double vunCorr(int n, const double* x, const double* y, bool scaled, double* covariance,
                      bool* ok) {
    return vunCorrNull(n, x, y, nullptr, nullptr, scaled, covariance, ok);
}

// ---- Square matrices held as row pointers ---------------------------------------------

// Mirrors the part above the diagonal below it and clears the diagonal.
inline void fillSymmMatrixFromUpper(int n, double** rows) {
    for (int i = 0; i < n; ++i) {
        rows[i][i] = 0.0;
        for (int j = i + 1; j < n; ++j) rows[j][i] = rows[i][j];
    }
}

// Replaces every element above the diagonal by its square root (NaN for a
// negative one); the diagonal and the lower part stay.
inline void sqrtMatrixUpper(int n, double** rows) {
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) rows[i][j] = std::sqrt(rows[i][j]);
}

// Entry k is floor(log2 k) for k from 1 to 255; entry 0 is 0. The integer
// logarithms of wider numbers look up their highest non-zero byte here.
struct VunLog2Bytes {
    unsigned char v[256];
    constexpr VunLog2Bytes() : v{} {
        for (int k = 2; k < 256; ++k) v[k] = static_cast<unsigned char>(v[k / 2] + 1);
    }
    constexpr unsigned char operator[](int k) const { return v[k]; }
};
inline constexpr VunLog2Bytes CharLog2Table{};
