// Numeric helpers of the built-in library.
#include "builtins/vunmath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "containers/quantile.h"
#include "containers/vunmath.h"

// ---- robust trimming and the dominance score ----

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
    if (!(f > 0)) f += 1.1754943508222875e-32;
    int changed = 0;
    for (int i = 0; i < n; ++i) {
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

double scoreArraysByPairs(const double* a, const double* b, int n, int m) {
    long signs = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) signs += (a[i] > b[j]) - (a[i] < b[j]);
    return static_cast<double>(signs) / (static_cast<double>(n) * m);
}

namespace {

// The values of `x` that are not NaN, sorted ascending.
std::vector<double> sortedNumbers(const double* x, int n) {
    std::vector<double> sorted;
    sorted.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (!std::isnan(x[i])) sorted.push_back(x[i]);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace

double scoreArraysSorted(const double* a, const double* b, int n, int m) {
    // A NaN compares neither way with anything, so it adds nothing to the
    // sum of signs; only the divisor counts it.
    const std::vector<double> as = sortedNumbers(a, n);
    const std::vector<double> bs = sortedNumbers(b, m);
    const long na = static_cast<long>(as.size());
    long below = 0;    // elements of a below the current b
    long atMost = 0;   // elements of a at or below it
    long counted = 0;  // sum over b of (below + atMost)
    for (double x : bs) {
        while (below < na && as[below] < x) ++below;
        if (atMost < below) atMost = below;
        while (atMost < na && as[atMost] <= x) ++atMost;
        counted += below + atMost;
    }
    const double signs = static_cast<double>(na) * static_cast<double>(bs.size()) - counted;
    return signs / (static_cast<double>(n) * m);
}

double scoreArrays(const double* a, const double* b, int n, int m) {
    if (static_cast<long>(n) * m <= 9999) return scoreArraysByPairs(a, b, n, m);
    try {
        return scoreArraysSorted(a, b, n, m);
    } catch (const std::bad_alloc&) {
        return scoreArraysByPairs(a, b, n, m);
    }
}
