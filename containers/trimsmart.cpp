// Robust trimming of outliers (see trimsmart.h).
#include "containers/trimsmart.h"

#include "base/debug_env.h"
#include "containers/quantile.h"
#include "containers/vunmath.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Selects two order statistics in a scratch array, widens them into bounds, then makes one pass
// over src to clip or compress what lies outside. When dst is the scratch array, that pass
// overwrites every cell, so the selection's reordering does not reach the result. Short inputs
// only get a range reported.
int trimSmart(int n, const double* src, double* dst, double tail, double widen, int compress,
              double* outLow, double* outHigh) {
    VUN_CHECK(n >= 0);
    if (n < 4) {
        double low = 0.0;
        double high = 1.0;
        if (!vunFindMinMaxNum(n, src, &low, &high, 1) || std::isnan(low)) {
            low = 0.0;
            high = 1.0;
        }
        if (outLow != nullptr) *outLow = low;
        if (outHigh != nullptr) *outHigh = high;
        return 0;
    }
    // The selection reorders its work array: `dst` serves when it is a
    // separate block, a private copy otherwise.
    std::vector<double> own;
    double* work = dst;
    if (dst == nullptr || dst == src) {
        own.assign(src, src + n);
        work = own.data();
    } else {
        std::copy(src, src + n, dst);
    }
    const int c = static_cast<int>(n * tail);
    int k = c;
    // With n = 10, a tail of 0.1 gives c = 1, so k = 1 and tail becomes 1/8; 0.25 gives k = 2 and
    // stays.
    if (c <= 1) {
        k = 1;
        tail = 1.0 / (n - 2);
    }
    ArrayAccessHelper<double> access(work);
    QuantileGeneral(access, 0, n - 1, k);
    const double low = work[k];
    QuantileGeneral(access, 0, n - 1, n - 1 - k);
    const double high = work[n - 1 - k];

    const double w = tail + widen;
    const double lo = low - (high - low) * w;
    const double hi = high + (high - lo) * w;
    double f = hi - lo;
    // Equal bounds would make the logarithm's argument divide by zero.
    if (!(f > 0)) f += 1.1754943508222875e-32;
    int changed = 0;
    for (int i = 0; i < n; ++i) {
        // Read before dst[i] is written, since dst may be src; a NaN fails both comparisons and is
        // copied uncounted.
        const double x = src[i];
        double y = x;
        if (x > hi) {
            y = compress ? hi + f * std::log((x - hi) / f + 1) : hi;
            ++changed;
        } else if (x < lo) {
            y = compress ? lo - f * std::log((lo - x) / f + 1) : lo;
            ++changed;
        }
        if (dst != nullptr) dst[i] = y;
    }
    if (outLow != nullptr) *outLow = lo;
    if (outHigh != nullptr) *outHigh = hi;
    return changed;
}
