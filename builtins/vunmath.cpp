// The numeric helpers of the built-in library (see vunmath.h).
#include "builtins/vunmath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "base/hooks.h"
#include "base/misc.h"
#include "base/vunmessages.h"
#include "containers/vunmath.h"

// Scalar numeric routines that work on plain doubles and caller-owned arrays. The inverse error
// function and the four-point geometry are computed afresh on each call, the geometry through
// small three-component vector helpers. The Gaussian part keeps state: a pair of deviates is made
// at once and one half waits in the stream object for the next call. The dominance score has two
// routes to the same sum of signs, and scoreArrays picks one by the number of pairs.
int iLog2(long a) {
    VUN_CHECK(a>=0);
    // The first non-zero shift, from the top, isolates the highest used byte: 1000 >> 8 is 3, so
    // the result is table entry 3 plus 8.
    for (int shift = 56; shift > 0; shift -= 8)
        if (a >> shift) return CharLog2Table[static_cast<int>((a >> shift) & 0xFF)] + shift;
    return CharLog2Table[static_cast<int>(a)];
}

namespace {

// The smallest positive value the inverse still works with.
constexpr double kTinyErfc = 2.2250738585072014e-300;
// The inverse beyond that limit.
constexpr double kErfcFar = 1000.0;
constexpr int kErfcRounds = 10;
// The square root of pi.
constexpr double kSqrtPi = 1.772453850905516;

}  // namespace

double ivErfc(double x) {
    if (x == 1.0) return 0.0;
    const bool below = x < 1.0;
    // Since erfc(-y) = 2 - erfc(y), only the half with t below 1 is solved and the sign is put
    // back on return.
    const double t = below ? x : 2.0 - x;
    if (t < kTinyErfc) return below ? kErfcFar : -kErfcFar;
    const double L = std::log(t);
    // The positive root of 0.86 y^2 + y + log(t) = 0, which takes erfc(y) as roughly exp(-y - 0.86
    // y^2).
    double y = (std::sqrt(1.0 - 3.44 * L) - 1.0) / 1.72;
    const bool trace = vunHooks().switchOn(ShellSwitch::Bug);
    for (int round = 0; round < kErfcRounds; ++round) {
        const double E = std::erfc(y);
        if (trace) vun_wrou(" inverseErfc> niter=%d : %.12g %.12g %.12g\n", round, y, E, t);
        // Stops before the logarithm of a vanishing E, or once E is within one millionth of t
        // relative to t.
        if (E < kTinyErfc || t > std::fabs(E - t) * 1000000.0) break;
        const double G = std::log(E);
        // Near the solution G + sqrt(L * G) is about (G - L) / 2, which makes this a Newton step
        // on the logarithm of erfc. Adding G inside the exponent keeps the large exp(y * y) from
        // being formed alone.
        y = (G + std::sqrt(L * G)) * kSqrtPi * std::exp(y * y + G) + y;
    }
    return below ? y : -y;
}

namespace {

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm3(const double* a) { return std::sqrt(dot3(a, a)); }

void diff3(const double* a, const double* b, double* out) {
    for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}

void cross3(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The arc cosine of `c`, clamped to 0 and pi outside [-1, 1].
double clampedAcos(double c) {
    // Rounding can push a computed cosine just past 1, where acos would give NaN.
    if (c >= 1.0) return 0.0;
    if (c <= -1.0) return 3.141592653589793;
    return std::acos(c);
}

}  // namespace

bool vun_xyztoad(const double* p1, const double* p2, const double* p3, const double* p4,
                 double& distance, double& angle, double& torsion) {
    double u[3], v[3];
    diff3(p4, p3, u);
    diff3(p2, p3, v);
    const double nu = norm3(u);
    const double nv = norm3(v);
    distance = nu;
    // The negated test also catches a NaN length, which a plain comparison with 0 would let
    // through.
    if (!(nu * nv > 0.0)) return vun_wrer("zero bond length in vun_xyztoad\n");
    angle = clampedAcos(dot3(u, v) / (nu * nv));
    double w[3], q1[3], q2[3];
    diff3(p1, p2, w);
    cross3(u, v, q1);
    // Both normals are products with the same v, so the torsion is 0 when p1 and p4 lie on the
    // same side of the p2-p3 axis and pi when opposite.
    cross3(w, v, q2);
    const double n1 = norm3(q1);
    const double n2 = norm3(q2);
    if (!(n1 * n2 > 0.0)) return vun_wrer("singularity in vun_xyztoad\n");
    torsion = clampedAcos(dot3(q1, q2) / (n1 * n2));
    // The arc cosine gives only the size; the side of the plane (p1, p2, p3) on which p4 lies
    // gives the sign.
    if (dot3(q2, u) < 0.0) torsion = -torsion;
    return true;
}

double niceRoundedDecimalStep(double x) {
    if (x < 1e-10) return 0.0;
    const double e = std::log10(x);
    const double p = std::floor(e);
    const double r = e - p;
    // The limits 0.15, 0.5 and 0.85 are mantissas of about 1.41, 3.16 and 7.08. For 30 the
    // fraction is 0.477, giving 20; for 80 it is 0.903, giving 100.
    if (r < 0.15) return std::pow(10.0, p);
    if (r < 0.5) return 2.0 * std::pow(10.0, p);
    if (r < 0.85) return 5.0 * std::pow(10.0, p);
    return std::pow(10.0, p + 1.0);
}

double PolarGaussian::next() {
    if (iset_) {
        iset_ = false;
        return gset_;
    }
    double u1, u2, s;
    do {
        u1 = dbrnnu_(-1.0, 1.0);
        u2 = dbrnnu_(-1.0, 1.0);
        // Points outside the unit circle are redrawn, and so is the origin, where the logarithm
        // and division below would fail.
        s = u1 * u1 + u2 * u2;
    } while (!(s > 0.0 && s < 1.0));
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    gset_ = u1 * f;
    iset_ = true;
    return u2 * f;
}

double gaussDistr() {
    // Being static, the stream keeps its saved deviate between calls, so every second call draws
    // nothing.
    static PolarGaussian stream;
    return stream.next();
}

double arrMean(std::span<const double> x, std::span<const double> w) {
    VUN_CHECK(x.size() == w.size());
    double weighted = 0.0;
    double total = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        weighted += w[i] * x[i];
        total += w[i];
    }
    // Weights need not add up to 1: values 1 and 4 with weights 1 and 2 give 9 / 3 = 3.
    return weighted / total;
}

// ---- robust trimming and the dominance score ----

double scoreArraysByPairs(const double* a, const double* b, int n, int m) {
    long signs = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) signs += (a[i] > b[j]) - (a[i] < b[j]);
    // The product is formed in double, so large n and m cannot overflow an int.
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
    // Both counters only move forward because bs ascends, so the walk after sorting is linear.
    long below = 0;    // elements of a below the current b
    long atMost = 0;   // elements of a at or below it
    long counted = 0;  // sum over b of (below + atMost)
    for (double x : bs) {
        while (below < na && as[below] < x) ++below;
        if (atMost < below) atMost = below;
        while (atMost < na && as[atMost] <= x) ++atMost;
        counted += below + atMost;
    }
    // Each b contributes (na - atMost) - below. For a = {1, 2, 3} and b = {1, 2} counted is 1 + 3
    // = 4, so the signs sum to 6 - 4 = 2 and the score is 2 / 6.
    const double signs = static_cast<double>(na) * static_cast<double>(bs.size()) - counted;
    return signs / (static_cast<double>(n) * m);
}

double scoreArrays(const double* a, const double* b, int n, int m) {
    if (static_cast<long>(n) * m <= 9999) return scoreArraysByPairs(a, b, n, m);
    try {
        return scoreArraysSorted(a, b, n, m);
    } catch (const std::bad_alloc&) {
        // The pair loop needs no extra memory, so it still answers when the sorted copies cannot
        // be allocated.
        return scoreArraysByPairs(a, b, n, m);
    }
}
