// Small numeric helpers of the built-in library that lower layers share:
// the integer logarithm, the inverse complementary error function,
// internal coordinates of four points, rounded scale steps, a Gaussian
// generator of its own and a weighted mean. The order statistic of a real
// array is `QuantileGeneral` of containers/quantile.h.
#pragma once

#include "base/debug_env.h"
#include "containers/trimsmart.h"

#include <bit>
#include <span>

// floor(log2 `a`) for a 64-bit `a` >= 0 (a failed check below 0), 0 for 0:
// one look-up of the highest non-zero byte.
int iLog2(long a);

// The y with erfc(y) == `x`: 0 for 1; for an `x` too close to 0 (or to 2)
// to invert, 1000 (or -1000). Newton-like refinement of an asymptotic
// start, at most 10 rounds; each round is traced through the plain output
// writer while `shell.bug` is on.
double ivErfc(double x);

// Internal coordinates of `p4` (three doubles each) against `p3`, `p2`
// and `p1`: the distance p3-p4, the angle p4-p3-p2 and the torsion of the
// planes (p4, p3, p2) and (p3, p2, p1), angles in radians. False, after a
// script error, for a zero bond length ("zero bond length", distance
// stored) or collinear points ("singularity", distance and angle stored).
bool vun_xyztoad(const double* p1, const double* p2, const double* p3, const double* p4,
                 double& distance, double& angle, double& torsion);

// A round step near `x` for the ticks of a scale: 1, 2 or 5 times a power
// of ten, chosen by the fraction of log10 `x`; 0 below 1e-10.
double niceRoundedDecimalStep(double x);

// `base` to the power `n` (>= 0; 1 for 0 and below) for an int or a double
// `base`, by repeated squaring: O(log n) multiplications.
template <class T>
constexpr T iPower(T base, int n) {
    T result = 1;
    while (n > 0) {
        if ((n & 1) != 0) result *= base;
        n >>= 1;
        // No square past the last bit: it could overflow where the result
        // does not.
        if (n > 0) base *= base;
    }
    return result;
}

// The position of the highest set bit of `n`: floor(log2 `n`), 0 for 0.
constexpr int iFloorLog2(unsigned long n) {
    return n == 0 ? 0 : static_cast<int>(std::bit_width(n)) - 1;
}

// A stream of standard Gaussian deviates by the polar method over the
// process generator: each pair drawn gives two deviates, the second kept
// for the next call. Each stream keeps its own pair, so streams over the
// one generator stay independent of each other and of `gasdev_`.
class PolarGaussian {
public:
    double next();

private:
    bool iset_ = false;
    double gset_ = 0.0;
};

// One standard Gaussian deviate from a process-wide stream of its own.
double gaussDistr();

// The mean of `x` weighted by `w`: sum w[i] x[i] / sum w[i]. The sizes must
// agree (a failed check otherwise); empty arrays give NaN.
double arrMean(std::span<const double> x, std::span<const double> w);
// ---- robust trimming and the dominance score ----
// trimSmart lives with the containers (containers/trimsmart.h), where the
// real ranges reach it too.

// The mean over all pairs of sign(a[i] - b[j]) for the `n` values of `a`
// and the `m` of `b`: ((pairs with a[i] > b[j]) - (pairs with a[i] <
// b[j])) / (n * m); ties and pairs with a NaN count 0; n or m of 0 gives
// NaN. Up to 9999 pairs by the pair loop, beyond by one walk over sorted
// copies; both give the same value.
double scoreArrays(const double* a, const double* b, int n, int m);
// The two ways, for the caller that wants one of them.
double scoreArraysByPairs(const double* a, const double* b, int n, int m);
double scoreArraysSorted(const double* a, const double* b, int n, int m);
