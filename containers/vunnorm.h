// Vector norms over strided C arrays (the VunNorm scope), the numbering of
// norms VunNormType, and the closed real range RRange that the numeric
// vectors report as their value range.
#pragma once

#include "base/debug_env.h"
#include "containers/vunmath.h"

class VunString;

#include <cmath>

// The norms by number, shared by NumVector::norm and VunNorm::norm.
enum VunNormType : int {
    VunNormNone = 0,   // no norm: a norm of this type is 0
    VunNormRange = 1,  // maximum minus minimum
    VunNormRmsd = 2,   // sample standard deviation (divisor n - 1)
    VunNormL1 = 3,     // sum of absolute values
    VunNormL2 = 4,     // square root of the sum of squares
    VunNormLinf = 5,   // largest absolute value
};

struct VunNorm {
    // Largest absolute value of the n strided values in T (the most negative
    // integer is never taken, nor a NaN); 0 for n = 0.
    template <class T>
    static T Linf(int n, const T* x, int stride) {
        VUN_CHECK(n>=0);
        T m = T(0);
        const long end = long(n) * stride;
        for (long i = 0; i < end; i += stride) {
            const T a = vunAbs(x[i]);
            if (a > m) m = a;
        }
        return m;
    }

    // Largest minus smallest of the n strided values, computed in T; 0 for
    // n = 0.
    template <class T>
    static T Range(int n, const T* x, int stride) {
        VUN_CHECK(n>=0);
        if (n == 0) return T(0);
        T hi = x[0];
        T lo = hi;
        for (int i = 1; i < n; ++i) {
            const T v = x[long(i) * stride];
            if (v > hi) hi = v;
            if (v < lo) lo = v;
        }
        return vunSub(hi, lo);
    }

    // Sum of squares of the n strided values in T (integers wrap).
    template <class T>
    static T SqrL2(int n, const T* x, int stride) {
        VUN_CHECK(n>=0);
        T s = T(0);
        const long end = long(n) * stride;
        for (long i = 0; i < end; i += stride) s = vunAdd(s, vunMul(x[i], x[i]));
        return s;
    }

    // Sum of absolute values of the n strided values in T.
    template <class T>
    static T L1(int n, const T* x, int stride) {
        VUN_CHECK(n>=0);
        T s = T(0);
        const long end = long(n) * stride;
        for (long i = 0; i < end; i += stride) s = vunAdd(s, vunAbs(x[i]));
        return s;
    }

    // The norm `type` of the n strided values; any unknown type gives 0.
    // `scaled` selects the single-pass form of the rmsd. The L2 norm sums
    // the squares in double, so integer values cannot wrap to a negative sum.
    template <class T>
    static double norm(int n, const T* x, VunNormType type, bool scaled, int stride) {
        switch (type) {
        case VunNormRange: return double(Range(n, x, stride));
        case VunNormRmsd: return n == 0 ? 0.0 : vunRmsd(n, x, scaled, 1, stride);
        case VunNormL1: return double(L1(n, x, stride));
        case VunNormL2: return std::sqrt(sqrL2InDouble(n, x, stride));
        case VunNormLinf: return double(Linf(n, x, stride));
        default: return 0.0;
        }
    }

    // Largest of the n strided values, 0 for n = 0. A later value replaces
    // the running one only when strictly greater, so a NaN never replaces it
    // (and a NaN first value stays the result).
    static double Max(int n, const double* x, int stride) {
        VUN_CHECK(n>=0);
        return extreme(n, x, stride, [](double v, double m) { return v > m; });
    }

    // Smallest of the n strided values, as Max.
    static double Min(int n, const double* x, int stride) {
        VUN_CHECK(n>=0);
        return extreme(n, x, stride, [](double v, double m) { return v < m; });
    }

    // Writes the n values (stride `strideIn`) divided by their norm `type`
    // to `res` (stride `strideOut`) and returns the norm. A norm below 1e-10
    // in magnitude leaves the values copied unchanged. With equal strides
    // `res` may be `x` itself.
    template <class T>
    static double normalize(int n, const T* x, double* res, VunNormType type, bool scaled,
                            int strideIn, int strideOut) {
        VUN_CHECK(res);
        const double nrm = norm(n, x, type, scaled, strideIn);
        const double factor = std::fabs(nrm) < 1e-10 ? 1.0 : 1.0 / nrm;
        for (int k = 0; k < n; ++k)
            res[long(k) * strideOut] = double(x[long(k) * strideIn]) * factor;
        return nrm;
    }

    // normalize, then shifts the results so that their centre lands on
    // `central`: the midpoint of their range for type 1, their mean for type
    // 2. False for any other type, the results scaled but not shifted. No
    // values (n = 0) need no shift: true.
    static bool normalizeCentral(int n, const double* x, double* res, VunNormType type,
                                 double central, bool scaled, int strideIn, int strideOut) {
        VUN_CHECK(res);
        normalize(n, x, res, type, scaled, strideIn, strideOut);
        double centre;
        if (type == VunNormRange)
            centre = (Max(n, res, strideOut) + Min(n, res, strideOut)) * 0.5;
        else if (type == VunNormRmsd)
            centre = n == 0 ? 0.0 : vunMean(n, res, scaled, strideOut);
        else
            return false;
        const double shift = central - centre;
        for (int k = 0; k < n; ++k) res[long(k) * strideOut] += shift;
        return true;
    }

private:
    // The first value, replaced by every later one that `replaces` it; 0 for
    // n = 0.
    template <class Replaces>
    static double extreme(int n, const double* x, int stride, Replaces replaces) {
        if (n == 0) return 0.0;
        double m = x[0];
        for (int i = 1; i < n; ++i) {
            const double v = x[long(i) * stride];
            if (replaces(v, m)) m = v;
        }
        return m;
    }

    template <class T>
    static double sqrL2InDouble(int n, const T* x, int stride) {
        VUN_CHECK(n>=0);
        double s = 0.0;
        const long end = long(n) * stride;
        for (long i = 0; i < end; i += stride) s += double(x[i]) * double(x[i]);
        return s;
    }
};

// A closed range of reals [low, high]; valid when high >= low (so never with
// a NaN bound). Operations that cannot make a range store the invalid range.
class RRange {
public:
    // The bounds of the invalid range: the largest double as the low end and
    // the smallest positive normal double as the high end.
    static constexpr double kInvalidLow = 1.7976931348623157e308;
    static constexpr double kInvalidHigh = 2.2250738585072014e-308;

    // The range [low, high]; an inverted or NaN range is a failed check.
    RRange(double low, double high) : min_(low), max_(high) { VUN_CHECK(isValid()); }

    static RRange invalid() {
        RRange r;
        r.min_ = kInvalidLow;
        r.max_ = kInvalidHigh;
        return r;
    }

    // Sets both ends; an inverted or NaN range is a failed check.
    void set(double low, double high) {
        min_ = low;
        max_ = high;
        VUN_CHECK(isValid());
    }

    bool isValid() const { return max_ >= min_; }
    double low() const { return min_; }
    double high() const { return max_; }

    // The text form and the outlier range are defined with the norm names
    // (variant/vunnorm.cpp), above the vectors that use the rest.

    // Reads "low<separator>high": two reals that strtod reads whole, the
    // first ending at the first `separator` (which must not open the text),
    // the second taking all of the non-empty rest, low <= high. Anything
    // else stores the invalid range. Returns the range.
    RRange& fromString(const VunString& text, char separator);
    // ftoa(low), `separator`, ftoa(high); the null string for an invalid
    // range.
    VunString toString(char separator) const;
    // The outlier limits of the `n` values (trimSmart with tail and widening
    // 0.1, no clipping; the values are not changed): for fewer than four
    // values their minimum and maximum. The invalid range for n = 0, and
    // when the limits form no range (NaN or infinite values). O(n).
    RRange& rangeWithoutOutliers(int n, const double* values);

private:
    RRange() = default;

    double min_ = 0.0;
    double max_ = 0.0;
};
