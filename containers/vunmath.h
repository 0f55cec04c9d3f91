// Element arithmetic of the numeric types and the statistics over plain C
// arrays read with a stride (x[0], x[stride], x[2 * stride], ...), shared by
// the numeric vectors, the matrices and the pattern sets. Nothing here
// allocates or copies.
#pragma once

#include "base/debug_env.h"
#include "base/vunbitset.h"

#include <cmath>
#include <type_traits>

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
            if (b == T(-1))
                return vunNeg(a);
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
    for (int i = 0; i < n; ++i)
        s = vunAdd(s, vunMul(a[i], b[i]));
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
        for (long i = 0; i < end; i += stride)
            sum += f * double(x[i]);
        return sum;
    }
    for (long i = 0; i < end; i += stride)
        sum += double(x[i]);
    return sum / n;
}

// Root-mean-square deviation of the n strided values from `mean`, divisor
// n - k. With `scaled` one pass over the squares (a rounding-negative
// variance gives 0); without it two passes over the deviations.
template <class T>
double vunRmsdM(int n, const T* x, double mean, bool scaled, int k, int stride) {
    VUN_CHECK(n>0);
    if (n == 1)
        return 0.0;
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
    if (pos)
        *pos = p;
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
    if (pos)
        *pos = p;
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
    while (first < n && masked && nulls.at(first))
        ++first;
    if (first >= n)
        return false;
    T lo = x[long(first) * stride];
    T hi = lo;
    for (int i = first + 1; i < n; ++i) {
        if (masked && nulls.at(i))
            continue;
        const T v = x[long(i) * stride];
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    if (min)
        *min = lo;
    if (max)
        *max = hi;
    return true;
}

// Joint minimum and maximum of real values ignoring NaN; both NaN when every
// value is NaN. False, outputs untouched, for n = 0.
template <class T>
bool vunFindMinMaxNum(int n, const T* x, std::type_identity_t<T>* min,
                      std::type_identity_t<T>* max, int stride) {
    VUN_CHECK((n>=0));
    if (n == 0)
        return false;
    T lo = x[0];
    T hi = lo;
    for (int i = 1; i < n; ++i) {
        const T v = x[long(i) * stride];
        if (std::isnan(lo) || lo > v)
            lo = v;
        if (std::isnan(hi) || v > hi)
            hi = v;
    }
    if (min)
        *min = lo;
    if (max)
        *max = hi;
    return true;
}
