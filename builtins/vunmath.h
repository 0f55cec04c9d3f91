// Small numeric helpers of the built-in library that lower layers share.
// They are inline: the big integers divide every digit through iDivide, and
// a constant divisor then becomes a multiplication.
#pragma once

#include "base/debug_env.h"

// The quotient of `num` by `den` truncated toward zero; `rem` receives the
// remainder, which has the sign of `num` (so num == quotient * den + rem).
// `den` must not be 0. The one quotient that does not fit an int (the
// smallest int by -1) wraps to the smallest int, with the remainder 0.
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

// ---- robust trimming and the dominance score ----

// Brings the outliers among the `n` values of `src` to robust bounds. The
// values of 0-based rank k and n - 1 - k (k = n * tail truncated, at least
// 1; a k of 1 takes the tail as 1 / (n - 2)) give low and high; the bounds
// are lo = low - (high - low) * w and hi = high + (high - lo) * w, with
// w = tail + widen and the new lo in the second. Every value outside
// [lo, hi] counts as changed and is written to `dst` as the bound it
// passed, or, with `compress`, pulled in logarithmically (hi + f ln((x -
// hi) / f + 1), f = hi - lo); the others are copied. `dst` null: nothing
// is written, the count still given. The bounds go to `outLow` and
// `outHigh` when given. Fewer than 4 values: nothing written, 0, and the
// bounds are the smallest and largest non-NaN value (0 and 1 when there is
// none). `dst` may be `src`. n below 0 is a failed internal check.
int trimSmart(int n, const double* src, double* dst, double tail, double widen, int compress,
              double* outLow, double* outHigh);

// The mean over all pairs of sign(a[i] - b[j]) for the `n` values of `a`
// and the `m` of `b`: ((pairs with a[i] > b[j]) - (pairs with a[i] <
// b[j])) / (n * m); ties and pairs with a NaN count 0; n or m of 0 gives
// NaN. Up to 9999 pairs by the pair loop, beyond by one walk over sorted
// copies; both give the same value.
double scoreArrays(const double* a, const double* b, int n, int m);
// The two ways, for the caller that wants one of them.
double scoreArraysByPairs(const double* a, const double* b, int n, int m);
double scoreArraysSorted(const double* a, const double* b, int n, int m);
