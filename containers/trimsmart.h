// Robust trimming of outliers over a plain C array of reals, shared by the
// statistics built-ins and the outlier range of real ranges.
#pragma once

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
