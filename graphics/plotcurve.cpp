// Plot curves and the routines over tabulated curves: natural cubic second
// derivatives, evaluation and inverse evaluation with a bisection search,
// cubic segments, and the curve's editing, extent and text form.
#include "graphics/plotcurve.h"

#include <cmath>
#include <cstdlib>

#include "base/debug_env.h"
#include "base/vunbitset.h"
#include "base/vunstringrep.h"
#include "base/vunstringvector.h"
#include "containers/vunmath.h"

namespace {

constexpr int kMaxPoints = 200;
constexpr int kFewestRemovable = 3;

// The segment (lo, hi) of the sorted values `v` holding `value`: `seg` and
// seg + 1 when given, else found by bisection (a value equal to a tabulated
// one takes the segment to its right; values outside take an end segment).
void findSegment(const NumVector<double>& v, double value, int seg, int& lo, int& hi) {
    // A given segment is used as it stands, so it must lie between 0 and size - 2; only -1 asks
    // for the search.
    if (seg != -1) {
        lo = seg;
        hi = seg + 1;
        return;
    }
    // The loop halves the span until lo and hi are neighbours, keeping v[lo] <= value < v[hi] for
    // a value inside the table. In 0, 0.3, 0.7, 1 the value 0.3 moves lo to 1, then hi to 2, which
    // gives segment 1. With a single entry lo and hi are both 0 and the callers see a zero width.
    lo = 0;
    hi = v.size() - 1;
    while (hi - lo > 1) {
        const int k = (hi + lo) / 2;
        if (v[k] > value)
            hi = k;
        else
            lo = k;
    }
}

// The cubic term of both evaluations: p·ya + q·yb plus the curvature part.
double cubicValue(float p, float q, float h, double ya, double yb, double da, double db) {
    // p and q are the weights of the two ends. p3 and q3 vanish where a weight is 0 or 1, so the
    // curve passes through the tabulated points whatever da and db are. Halfway, p = q = 0.5 makes
    // both -0.375, and the result is the mean less (da + db) * h2 / 16.
    const float p3 = p * p * p - p, q3 = q * q * q - q, h2 = h * h;
    return p * ya + q * yb + (p3 * da + q3 * db) * h2 / 6.0;
}

}  // namespace

// ---- Tabulated curves ---------------------------------------------------------------

void spline(const NumVector<double>& xs, const NumVector<double>& ys, double, double,
            NumVector<double>& d2s) {
    const int n = xs.size();
    VUN_CHECK(n>=2);
    d2s.uResize(n);
    NumVector<double> w(n);
    // Until the last loop d2s holds elimination factors, not second derivatives, and w holds the
    // reduced right-hand side. The zeros in both make the lower end natural.
    d2s.r(0) = w.r(0) = 0;
    for (int i = 1; i <= n - 2; ++i) {
        // s is the left interval's share of the two around point i. With strictly ascending xs it
        // lies between 0 and 1, which keeps each factor above -1 and the pivot t above 1, so the
        // divisions by t are sound.
        const double s = (xs[i] - xs[i - 1]) / (xs[i + 1] - xs[i - 1]);
        const double t = s * d2s[i - 1] + 2;
        d2s.r(i) = (s - 1) / t;
        const double wi =
            (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]) - (ys[i] - ys[i - 1]) / (xs[i] - xs[i - 1]);
        w.r(i) = (6 * wi / (xs[i + 1] - xs[i - 1]) - s * w[i - 1]) / t;
    }
    // The natural upper end: zero second derivative.
    d2s.r(n - 1) = (0 - 0 * w[n - 2]) / (0 * d2s[n - 2] + 1);
    // Back substitution has to run downwards, because each entry needs the finished one above it
    // and overwrites its own factor. For xs 0, 1, 2 and ys 0, 1, 0 the factor at 1 is -0.25 and w
    // is -3, so the second derivatives come out as 0, -3, 0.
    for (int k = n - 2; k >= 0; --k) d2s.r(k) = d2s[k] * d2s[k + 1] + w[k];
}

double splint(const NumVector<double>& xs, const NumVector<double>& ys,
              const NumVector<double>& d2s, double x, int seg, bool linear) {
    int lo = 0, hi = 0;
    findSegment(xs, x, seg, lo, hi);
    const float h = float(xs[hi] - xs[lo]);
    // h is a float, and no nonzero float is as small as 1e-100, so this catches exactly the widths
    // that are zero or round to zero, before the division.
    if (std::fabs(h) < 1e-100) return (ys[hi] + ys[lo]) * 0.5;
    const float r = 1.0f / h;
    // The straight form returns before d2s is read, so a linear curve may pass an empty table.
    // Beyond the ends it extends the line of the end segment.
    if (linear) {
        const float slope = float((ys[hi] - ys[lo]) * r);
        const float intercept = float(r * (xs[hi] * ys[lo] - xs[lo] * ys[hi]));
        return slope * x + intercept;
    }
    const float p = float((xs[hi] - x) * r), q = float((x - xs[lo]) * r);
    return cubicValue(p, q, h, ys[lo], ys[hi], d2s[lo], d2s[hi]);
}

void splinv(const NumVector<double>& xs, const NumVector<double>& ys, const NumVector<double>& d2s,
            double x, double* out, int seg, bool linear) {
    int lo = 0, hi = 0;
    findSegment(xs, x, seg, lo, hi);
    const float h = float(xs[hi] - xs[lo]);
    const double dh = h;
    if (linear) {
        const float slope = float((ys[hi] - ys[lo]) / dh);
        const float intercept = float((xs[hi] * ys[lo] - xs[lo] * ys[hi]) / dh);
        *out = slope * x + intercept;
        return;
    }
    if (h == 0) {
        *out = 0;
        return;
    }
    const float p = float((xs[hi] - x) / dh), q = float((x - xs[lo]) / dh);
    *out = cubicValue(p, q, h, ys[lo], ys[hi], d2s[lo], d2s[hi]);
}

double splinv(const NumVector<double>& xs, const NumVector<double>& ys, double y, int seg, bool) {
    int lo = 0, hi = 0;
    // The roles of the axes are swapped: the bisection runs over ys, which must therefore ascend
    // for the right segment to be found. A flat segment has no single answer and gives the middle
    // of its abscissas.
    findSegment(ys, y, seg, lo, hi);
    const float h = float(ys[hi] - ys[lo]);
    if (std::fabs(h) < 1e-100) return (xs[hi] + xs[lo]) * 0.5;
    const double r = 1.0f / h;
    const float slope = float((xs[hi] - xs[lo]) * r);
    const float intercept = float(r * (ys[hi] * xs[lo] - ys[lo] * xs[hi]));
    return slope * y + intercept;
}

void calcNaturalCubic(const NumVector<double>& values, GVector<CubicPoly>& out) {
    const int N = values.size() - 1;
    VUN_CHECK(N>=1);
    // d receives the slope at each value, taking neighbours as one unit apart. The slopes solve a
    // tridiagonal system with 2 on the diagonal at both ends and 4 between; f holds the reciprocal
    // pivots and e the reduced right-hand side. No f exceeds 2/3, so no pivot reaches zero.
    NumVector<double> f(N + 1), e(N + 1), d(N + 1);
    f.r(0) = 0.5;
    for (int i = 1; i < N; ++i) f.r(i) = 1 / (4 - f[i - 1]);
    f.r(N) = 1 / (2 - f[N - 1]);
    e.r(0) = 3 * (values[1] - values[0]) * f[0];
    for (int i = 1; i < N; ++i) e.r(i) = (3 * (values[i + 1] - values[i - 1]) - e[i - 1]) * f[i];
    e.r(N) = (3 * (values[N] - values[N - 1]) - e[N - 1]) * f[N];
    d.r(N) = e[N];
    for (int i = N - 1; i >= 0; --i) d.r(i) = e[i] - f[i] * d[i + 1];
    out.uResize(N);
    for (int k = 0; k < N; ++k) {
        CubicPoly& c = out.r(k);
        c.c0 = values[k];
        c.c1 = d[k];
        // c2 and c3 follow from matching value and slope at both ends of the segment, so the four
        // coefficients add up to values[k + 1]. For the values 0 and 1 both slopes are 1, c2 and
        // c3 are 0, and the segment is a straight line.
        c.c2 = 3 * (values[k + 1] - values[k]) - 2 * d[k] - d[k + 1];
        c.c3 = 2 * (values[k] - values[k + 1]) + d[k] + d[k + 1];
    }
}

// ---- PlotCurve -------------------------------------------------------------------------

PlotCurve PlotCurve::makeDefault() {
    PlotCurve c;
    c.x = NumVector<double>(GVector<double>::make(0, 0.3, 0.7, 1));
    c.y = c.x;
    c.y.unlink();
    return c;
}

// The editing methods end with this call so that y2 fits the new points. Linear curves and those
// of two points or fewer leave y2 as it is, which valueAt allows for.
void PlotCurve::updateSecondDerivatives() {
    if (isSpline && npoints() > 2) spline(x, y, 0, 0, y2);
}

double PlotCurve::valueAt(double v) const {
    // A spline without a full table of second derivatives (two points or
    // fewer) is evaluated with second derivatives 0.
    if (isSpline && y2.size() < npoints())
        return splint(x, y, NumVector<double>(npoints(), 0.0), v, -1, false);
    return splint(x, y, y2, v, -1, !isSpline);
}

// A spline, too, is inverted along the straight lines between its points, not along the cubic.
double PlotCurve::inverseAt(double w) const { return splinv(x, y, w, -1, !isSpline); }

WRect PlotCurve::boundingRect() const {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    if (!vunFindMinMaxNum(x.size(), x.getData(), &minX, &maxX, 1) ||
        !vunFindMinMaxNum(y.size(), y.getData(), &minY, &maxY, 1))
        return WRect();
    return WRect(float(minX), float(minY), float(maxX) - float(minX), float(maxY) - float(minY));
}

WRect PlotCurve::subsetBoundingRect(const VunBitSet& pts) const {
    VUN_CHECK(pts.size()==npoints());
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    bool any = false;
    for (int i = 0; i < npoints(); ++i) {
        if (!pts.at(i)) continue;
        const double v[2] = {x[i], y[i]};
        for (int a = 0; a < 2; ++a) {
            // The first chosen point sets both bounds; `any` may turn true only after both axes
            // are done, or the second axis would be compared with the initial 0.
            if (!any || v[a] < lo[a]) lo[a] = v[a];
            if (!any || v[a] > hi[a]) hi[a] = v[a];
        }
        any = true;
    }
    if (!any) return WRect();
    for (int a = 0; a < 2; ++a) {
        if (std::fabs(hi[a] - lo[a]) < 1e-10) {
            // For a flat axis at 30 the decade is 10, so w is 0.5 and the axis runs from 29.5 to
            // 30.5. At exactly 0 the logarithm is minus infinity, the power 0, and the axis stays
            // flat.
            const double w = 0.05 * std::pow(10.0, std::floor(std::log10(std::fabs(lo[a]))));
            lo[a] -= w;
            hi[a] += w;
        }
    }
    return WRect(float(lo[0]), float(lo[1]), float(hi[0]) - float(lo[0]),
                 float(hi[1]) - float(lo[1]));
}

void PlotCurve::findRange(int* shortest, int* longest) const {
    if (shortest) *shortest = 0;
    if (longest) *longest = 0;
    // A squared length of 1 or more never counts as shortest; if no segment is below that, the
    // index stays 0. Both comparisons are strict, so the first of equal segments wins.
    double maximum = 0.0, minimum = 1.0;
    for (int i = 0; i + 1 < npoints(); ++i) {
        const double dx = x[i + 1] - x[i], dy = y[i + 1] - y[i];
        const double l = dx * dx + dy * dy;
        if (l > maximum) {
            maximum = l;
            if (longest) *longest = i;
        }
        if (l < minimum) {
            minimum = l;
            if (shortest) *shortest = i;
        }
    }
}

void PlotCurve::addPoint() {
    if (npoints() >= kMaxPoints || npoints() < 2) return;
    int k = 0;
    findRange(nullptr, &k);
    const double xm = (x[k + 1] + x[k]) * 0.5;
    // The ordinate is taken before the insertions, while x, y and y2 still belong together. On the
    // default curve the longest segment runs from 0.3 to 0.7, so the new point goes in at index 2,
    // near (0.5, 0.5).
    const double ym = valueAt(xm);
    x.insertAt(k + 1, xm, 1);
    y.insertAt(k + 1, ym, 1);
    updateSecondDerivatives();
}

void PlotCurve::removePoint() {
    if (npoints() == kFewestRemovable || npoints() < 2) return;
    int i = 0;
    findRange(&i, nullptr);
    // The index is the start of a segment, so it cannot be the last point either, and both ends of
    // the curve survive.
    if (i == 0) i = 1;
    x.remove(i, 1);
    y.remove(i, 1);
    updateSecondDerivatives();
}

VunString PlotCurve::toString() const {
    VunString s(isSpline ? "spline" : "linear");
    for (int i = 0; i < npoints(); ++i) {
        s += "/";
        s += VunStringRep("%1:%2").arg(x[i], "").arg(y[i], "").s();
    }
    return s;
}

bool PlotCurve::fromString(const VunString& text) {
    // The old points go first, so a false return leaves the curve empty with its kind unchanged.
    x = NumVector<double>(0);
    y = NumVector<double>(0);
    y2 = NumVector<double>(0);
    const VunStringVector parts = text.split('/', KeepEmptyParts);
    if (parts.size() == 0) return false;
    isSpline = parts[0] == VunString("spline");
    for (int k = 1; k < parts.size(); ++k) {
        const VunStringVector fields = parts[k].split(':', KeepEmptyParts);
        // Both coordinates are appended together or not at all, which keeps x and y equally long:
        // "spline/0:0/5/1:1" gives two points.
        if (fields.size() != 2) continue;
        x.append(std::strtod(fields[0].cs(), nullptr));
        y.append(std::strtod(fields[1].cs(), nullptr));
    }
    updateSecondDerivatives();
    return true;
}

// Matches the extern template declaration in the header, which keeps other sources from
// instantiating it themselves.
template class GVector<CubicPoly>;
