// The symmetric eigen-decomposition, classical scaling, the screw and
// rotation axes, the covariance of columns, the distance and symmetry
// checks, the filling and comparison of whole matrices, the comparison of
// doubles and the test utilities. The general-matrix eigenvalue routines are
// in matrixgeneral.cpp.
#include "containers/matrixmisc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/vunmessages.h"
#include "containers/vunmatrix.h"

namespace {

// Radians to degrees.
constexpr double kDegrees = 57.29577951308232;

// The largest difference `equalM` lets pass: 2^-23.
constexpr double kEqualTolerance = 1.0 / 8388608.0;

}  // namespace

// --- Filling and comparison -------------------------------------------------

void initM(double** a, double x, int n, int m) {
    for (int i = 0; i < n; ++i) {
        double* row = a[i];
        for (int j = 0; j < m; ++j) row[j] = x;
    }
}

bool equalM(double** a, double** b, int n, int m) {
    if (a == b) return true;
    for (int i = 0; i < n; ++i) {
        const double* x = a[i];
        const double* y = b[i];
        // A NaN difference fails the comparison and so counts as none.
        for (int j = 0; j < m; ++j)
            if (std::fabs(x[j] - y[j]) > kEqualTolerance) return false;
    }
    return true;
}

// --- Symmetric eigen-decomposition ------------------------------------------

void tridiagonalM(double** a, int n, double* d, double* e) {
    if (n < 1) return;
    for (int i = n - 1; i >= 2; --i) {
        const int l = i - 1;
        double* ai = a[i];
        double h = 0.0;
        double scale = 0.0;
        for (int k = 0; k <= l; ++k) scale += std::fabs(ai[k]);
        if (scale == 0.0) {
            e[i] = ai[l];
        } else {
            for (int k = 0; k <= l; ++k) {
                ai[k] /= scale;
                h += ai[k] * ai[k];
            }
            double f = ai[l];
            double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
            e[i] = scale * g;
            h -= f * g;
            ai[l] = f - g;
            f = 0.0;
            for (int j = 0; j <= l; ++j) {
                a[j][i] = ai[j] / h;
                g = 0.0;
                const double* aj = a[j];
                for (int k = 0; k <= j; ++k) g += aj[k] * ai[k];
                for (int k = j + 1; k <= l; ++k) g += a[k][j] * ai[k];
                e[j] = g / h;
                f += e[j] * ai[j];
            }
            const double hh = f / (h + h);
            for (int j = 0; j <= l; ++j) {
                f = ai[j];
                e[j] = g = e[j] - hh * f;
                double* aj = a[j];
                for (int k = 0; k <= j; ++k) aj[k] -= f * e[k] + g * ai[k];
            }
        }
        d[i] = h;
    }
    if (n > 1) {
        e[1] = a[1][0];
        d[1] = 0.0;
    }
    d[0] = 0.0;
    e[0] = 0.0;
    // Accumulate the transformations into a.
    for (int i = 0; i < n; ++i) {
        double* ai = a[i];
        if (d[i] != 0.0) {
            for (int j = 0; j < i; ++j) {
                double g = 0.0;
                for (int k = 0; k < i; ++k) g += ai[k] * a[k][j];
                for (int k = 0; k < i; ++k) a[k][j] -= g * a[k][i];
            }
        }
        d[i] = ai[i];
        ai[i] = 1.0;
        for (int j = 0; j < i; ++j) a[j][i] = ai[j] = 0.0;
    }
}

namespace {

// One QL step with implicit shift on the block l..m; rotations are applied
// to the columns of the n-row matrix z.
void qlStep(double* d, double* e, int n, double** z, int l, int m) {
    double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
    double r = std::sqrt(g * g + 1.0);
    g = d[m] - d[l] + e[l] / (g + withSign(r, g));
    double s = 1.0;
    double c = 1.0;
    double p = 0.0;
    for (int i = m - 1; i >= l; --i) {
        double f = s * e[i];
        const double b = c * e[i];
        if (std::fabs(f) >= std::fabs(g)) {
            c = g / f;
            r = std::sqrt(c * c + 1.0);
            e[i + 1] = f * r;
            s = 1.0 / r;
            c *= s;
        } else {
            s = f / g;
            r = std::sqrt(s * s + 1.0);
            e[i + 1] = g * r;
            c = 1.0 / r;
            s *= c;
        }
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        for (int k = 0; k < n; ++k) {
            double* zk = z[k];
            f = zk[i + 1];
            zk[i + 1] = s * zk[i] + c * f;
            zk[i] = c * zk[i] - s * f;
        }
    }
    d[l] -= p;
    e[l] = g;
    e[m] = 0.0;
}

}  // namespace

bool findEVV(double* d, double* e, int n, double** z) {
    if (n < 1) return true;
    for (int i = 1; i < n; ++i) e[i - 1] = e[i];
    e[n - 1] = 0.0;
    constexpr int kMaxIterations = 30;
    for (int l = 0; l < n; ++l) {
        int iterations = 0;
        for (;;) {
            int m = l;
            // Exact convergence: the off-diagonal no longer changes the sum.
            for (; m < n - 1; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) + dd == dd) break;
            }
            if (m == l) break;
            if (iterations++ == kMaxIterations) return false;
            qlStep(d, e, n, z, l, m);
        }
    }
    return true;
}

void sortEVV(double* d, double** z, int n) {
    for (int i = 0; i + 1 < n; ++i) {
        int k = i;
        double best = d[i];
        // `>=`: among equal values the last one is taken; NaN never is.
        for (int j = i + 1; j < n; ++j) {
            if (d[j] >= best) {
                best = d[j];
                k = j;
            }
        }
        if (k == i) continue;
        d[k] = d[i];
        d[i] = best;
        for (int r = 0; r < n; ++r) std::swap(z[r][i], z[r][k]);
    }
}

namespace {

// Multiplies each of the m columns of the n-row matrix z by 1 / norm, or,
// with `positiveSum`, by -1 / norm when the column's sum is not positive.
void renormColumns(double** z, int n, int m, bool positiveSum) {
    for (int j = 0; j < m; ++j) {
        double squares = 0.0;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            squares += z[i][j] * z[i][j];
            sum += z[i][j];
        }
        double factor = 1.0 / std::sqrt(squares);
        if (positiveSum && !(sum > 0.0)) factor = -factor;
        for (int i = 0; i < n; ++i) z[i][j] *= factor;
    }
}

}  // namespace

void renormEVV1(double*, double** z, int n, int m) { renormColumns(z, n, m, false); }

void renormEVV(double*, double** z, int n, int m) { renormColumns(z, n, m, true); }

// --- Classical scaling ------------------------------------------------------

void initDistanceM(double** a, double* v, double* w, int n) {
    for (int i = 0; i < n; ++i) {
        a[i][i] = 0.0;
        for (int j = 0; j < i; ++j) a[i][j] = a[j][i] = -a[i][j] * a[i][j] / 2.0;
    }
    // Row means into v, column means into w (equal, the matrix being
    // symmetric), and the grand mean.
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        v[i] = 0.0;
        w[i] = 0.0;
    }
    for (int i = 0; i < n; ++i) {
        const double* row = a[i];
        for (int j = 0; j < n; ++j) {
            v[i] += row[j];
            w[j] += row[j];
            total += row[j];
        }
    }
    for (int i = 0; i < n; ++i) {
        v[i] /= n;
        w[i] /= n;
    }
    const double grand = total / (double(n) * n);
    for (int i = 0; i < n; ++i) {
        double* row = a[i];
        for (int j = 0; j < n; ++j) row[j] = grand - v[i] - w[j] + row[j];
    }
}

bool disgeoM(double** a, int n, double* out, bool* converged) {
    if (converged != nullptr) *converged = true;
    VectorOnExit<> dBlock(allocV(n));
    VectorOnExit<> eBlock(allocV(n));
    double* d = dBlock.get();
    double* e = eBlock.get();
    if (d == nullptr || e == nullptr) return false;
    initDistanceM(a, d, e, n);
    tridiagonalM(a, n, d, e);
    const bool found = findEVV(d, e, n, a);
    if (!found && converged != nullptr) {
        *converged = false;
        return false;
    }
    sortEVV(d, a, n);
    renormEVV(d, a, n, n);
    for (int i = 0; i < n; ++i) a[i][n - 1] = d[i];
    double total = 0.0;
    double negative = 0.0;
    for (int i = 0; i < n - 1; ++i) {
        total += std::fabs(d[i]);
        if (d[i] < 0.0) negative += std::fabs(d[i]);
    }
    out[0] = 100.0 * negative / total;
    for (int k = 0; k < 3; ++k) out[k + 1] = k < n ? 100.0 * d[k] / total : 0.0;
    wrin("Non-Euclidean error %6.2f%s; 1st axis: %6.2f%s, 2nd axis: %6.2f%s, 3rd axis: %6.2f%s\n",
         out[0], "%", out[1], "%", out[2], "%", out[3], "%");
    return true;
}

// --- Rigid transformations --------------------------------------------------

namespace {

// A 3 x 3 rotation part, read from a transformation or a row table.
struct Rotation {
    double r[3][3];
};

// cos of the rotation angle, (trace - 1) / 2, in extended precision.
long double cosineOf(const Rotation& rot) {
    const long double trace = static_cast<long double>(rot.r[0][0]) + rot.r[1][1] + rot.r[2][2];
    return trace * 0.5L - 0.5L;
}

// The axis of a rotation well away from 180 degrees, from the antisymmetric
// part: (R21 - R12, R02 - R20, R10 - R01) / (2 sin).
void axisFromAntisymmetric(const Rotation& rot, long double c, double* axis) {
    const double s = static_cast<double>(std::sqrt(1.0L - c * c));
    const auto& r = rot.r;
    axis[0] = (r[2][1] - r[1][2]) * 0.5 / s;
    axis[1] = (r[0][2] - r[2][0]) * 0.5 / s;
    axis[2] = (r[1][0] - r[0][1]) * 0.5 / s;
}

// The axis of a rotation near 180 degrees, from the symmetric part and the
// largest diagonal element (the first of equal ones).
void axisNear180(const Rotation& rot, long double cosine, double* axis) {
    const auto& r = rot.r;
    const double c = static_cast<double>(cosine);
    int k = 0;
    if (r[1][1] > r[0][0]) k = 1;
    if (r[2][2] > r[k][k]) k = 2;
    axis[k] = std::sqrt((r[k][k] - c) / (1.0 - c));
    const int i1 = (k + 1) % 3;
    const int i2 = (k + 2) % 3;
    if (r[i2][i1] < r[i1][i2]) axis[k] = -axis[k];
    for (int i = 0; i < 3; ++i)
        if (i != k) axis[i] = (r[k][i] + r[i][k]) * 0.5 / ((1.0 - c) * axis[k]);
}

// Angle (degrees) and axis of a rotation that is not the identity: c below
// -1 counts as exactly 180 degrees, c up to -0.99 takes the near-180 rule.
void rotationAxis(const Rotation& rot, long double c, double* axis, double& angle) {
    if (c < -1.0L) {
        angle = 180.0;
        c = -1.0L;
    } else {
        angle = std::acos(static_cast<double>(c)) * kDegrees;
    }
    if (c > -0.99L) {
        axisFromAntisymmetric(rot, c, axis);
    } else {
        axisNear180(rot, c, axis);
    }
}

// Solves P [point; 1] = 0 for the point of the screw axis, P = K [R - I | t]
// with K v = v x axis. False when every 2 x 2 minor of P is zero.
bool axisPoint(const double (&p)[3][4], double* point) {
    double best = 0.0;
    int bestRow = 0;
    int bestCol = 0;
    for (int q = 0; q < 3; ++q) {
        const int q1 = (q + 1) % 3;
        const int q2 = (q + 2) % 3;
        for (int s = 0; s < 3; ++s) {
            const int s1 = (s + 1) % 3;
            const double minor = p[s][q1] * p[s1][q2] - p[s][q2] * p[s1][q1];
            if (std::fabs(minor) > std::fabs(best)) {
                best = minor;
                bestRow = s;
                bestCol = q;
            }
        }
    }
    if (best == 0.0) return false;
    const int s = bestRow;
    const int s1 = (s + 1) % 3;
    const int q1 = (bestCol + 1) % 3;
    const int q2 = (bestCol + 2) % 3;
    // Cramer's rule for p[s][q1] x + p[s][q2] y = -p[s][3] and the same on s1.
    point[q1] = (p[s][q2] * p[s1][3] - p[s][3] * p[s1][q2]) / best;
    point[q2] = (p[s][3] * p[s1][q1] - p[s][q1] * p[s1][3]) / best;
    point[bestCol] = 0.0;
    return true;
}

}  // namespace

bool axisV(const double* T, double* axis, double* point, double& angle, double& rise) {
    Rotation rot;
    double t[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) rot.r[i][j] = T[4 * i + j];
        t[i] = T[4 * i + 3];
    }
    const auto& r = rot.r;
    const double det = (r[1][1] * r[2][2] - r[1][2] * r[2][1]) * r[0][0] +
                       (r[1][2] * r[2][0] - r[2][2] * r[1][0]) * r[0][1] +
                       (r[2][1] * r[1][0] - r[1][1] * r[2][0]) * r[0][2];
    if (std::fabs(det - 1.0) > 0.001)
        vun_wrou(" Warning> rotation(?) matrix determinant is %f\n", det);
    const long double c = cosineOf(rot);
    if (c >= 0.999999L) {
        // Pure translation: the axis is the direction of t.
        rise = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        for (int i = 0; i < 3; ++i) axis[i] = rise != 0.0 ? t[i] / rise : (i == 2 ? 1.0 : 0.0);
        wrin("out.hRise=shift=%f A, out.rAngle=angle=%f deg [pure translation]\n", rise, angle);
        return true;
    }
    rotationAxis(rot, c, axis, angle);
    // P = K M with M = [R - I | t]; row i of K v is (v x axis)_i.
    double m[3][4];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j] - (i == j ? 1.0 : 0.0);
        m[i][3] = t[i];
    }
    const double k[3][3] = {
        {0.0, axis[2], -axis[1]}, {-axis[2], 0.0, axis[0]}, {axis[1], -axis[0], 0.0}};
    double p[3][4];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            p[i][j] = k[i][0] * m[0][j] + k[i][1] * m[1][j] + k[i][2] * m[2][j];
    point[0] = point[1] = point[2] = 0.0;
    if (p[0][3] * p[0][3] + p[1][3] * p[1][3] + p[2][3] * p[2][3] == 0.0) {
        wrin("out.hRise=shift=%f A, out.rAngle=angle=%f deg [pure rotation]\n", rise, angle);
        return true;
    }
    if (!axisPoint(p, point)) return false;
    // The foot of the axis nearest the origin.
    const double along = point[0] * axis[0] + point[1] * axis[1] + point[2] * axis[2];
    for (int i = 0; i < 3; ++i) point[i] -= along * axis[i];
    long double shift = 0.0L;
    for (int i = 0; i < 3; ++i) {
        long double moved = m[i][3];
        for (int j = 0; j < 3; ++j) moved += static_cast<long double>(m[i][j]) * point[j];
        shift += axis[i] * moved;
    }
    rise = static_cast<double>(shift);
    if (rise < 0.0) {
        rise = -rise;
        angle = -angle;
        for (int i = 0; i < 3; ++i) axis[i] = -axis[i];
    }
    wrin("out.hRise=hel_rise=%f A, out.rAngle=rot_angle=%f deg, out.pAxis=axis_point\n", rise,
         angle);
    return true;
}

void axisM(double** R, double* axis, double* point, double& angle) {
    long double det = 0.0L;
    detM(R, 3, det);
    if (std::fabs(det - 1.0L) > 0.001L)
        vun_wrou(" Warning> rotaion(?) matrix determinant is %f\n", static_cast<double>(det));
    Rotation rot;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rot.r[i][j] = R[i][j];
    point[0] = point[1] = point[2] = 0.0;
    const long double c = cosineOf(rot);
    if (c >= 1.0L) {
        axis[0] = axis[1] = 0.0;
        axis[2] = 1.0;
        angle = 0.0;
        return;
    }
    rotationAxis(rot, c, axis, angle);
}

void tensorM(double** x, double** t, int n, int m) {
    for (int i = 0; i < m; ++i) {
        for (int j = i; j < m; ++j) {
            long double si = 0.0L;
            long double sj = 0.0L;
            long double sij = 0.0L;
            for (int r = 0; r < n; ++r) {
                const double* row = x[r];
                si += row[i];
                sj += row[j];
                sij += static_cast<long double>(row[i]) * row[j];
            }
            const long double value = sij / n - (si / n) * (sj / n);
            t[i][j] = t[j][i] = static_cast<double>(value);
        }
    }
}

// --- Checks with messages ---------------------------------------------------

bool checkDistanceM(double** a, int rows, int cols) {
    if (rows != cols) return vun_wrer("Non-square distance matrix\n");
    if (rows < 3) return vun_wrer("Matrix size too small\n");
    for (int i = 0; i < rows; ++i) {
        const double* row = a[i];
        if (row[i] != 0.0) return vun_wrer("Non-zero diagonal elements in the distance matrix\n");
        for (int k = 0; k < i; ++k)
            if (!(row[k] == a[k][i]))
                return vun_wrer("The matrix specified does not look like a distance matrix\n");
    }
    return true;
}

bool checkSymmetricE(double** a, int rows, int cols) {
    if (rows != cols) return vun_wrer("non-square matrix\n");
    if (rows <= 1) return vun_wrer("matrix size too small\n");
    for (int i = 1; i < rows; ++i) {
        const double* row = a[i];
        for (int k = 0; k < i; ++k) {
            if (!(row[k] == a[k][i])) {
                wrin("the matrix specified does not look symmetric.\n");
                wrin("Call non symmetric method...\n");
                return false;
            }
        }
    }
    return true;
}

int dba1ix(const void* p, const void* q) {
    const double x = *static_cast<const double*>(p);
    const double y = *static_cast<const double*>(q);
    if (x < y) return -1;
    if (x > y) return 1;
    return 0;
}

// --- Test utilities ---------------------------------------------------------

namespace {

// rand() scaled into [lo, hi].
double randomIn(double lo, double hi) {
    return double(std::rand()) * (hi - lo) / 2147483647.0 + lo;
}

}  // namespace

void randomMTridiagonal(double** a, double lo, double hi, int n, int m) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) a[i][j] = std::abs(i - j) <= 1 ? randomIn(lo, hi) : 0.0;
}

void randomM(double** a, double lo, double hi, int n, int m) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) a[i][j] = randomIn(lo, hi);
}

void randM(double** a, int n, int m) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) a[i][j] = double(std::rand()) * 2.0 / 2147483647.0 - 1.0;
}

void printV(const double* v, int n) {
    for (int i = 0; i < n; ++i) std::printf("%.6e%s", v[i], " ");
    std::printf("\n\n");
}

void printM(double** a, int n, int m) {
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) std::printf("%.5f%s", a[i][j], " ");
        std::printf("\n");
    }
    std::printf("\n");
}

int nod(int a, int b) {
    while (b != 0) {
        const int rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}
