// Eigenvalues of general (non-symmetric) real matrices: balancing, Hessenberg
// reduction and the shifted QR iteration on 1-based tables; the
// characteristic polynomial with its real roots; eigenvectors by one step
// of inverse iteration. Library routines beside the symmetric ones.
#include "containers/matrixmisc.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "containers/vunmatrix.h"

namespace {

// Scaling by powers of two changes only exponents, so balancing brings no rounding error short of
// overflow or underflow.
constexpr double kRadix = 2.0;

// True when adding `small` to `big` changes nothing in single precision.
bool negligibleAgainst(double small, double big) {
    // Rounding to float sets the tolerance near 6e-8 of `big`, far coarser than double: 1e-9
    // beside 1.0 is negligible, 1e-6 is not.
    return static_cast<float>(big + small) == static_cast<float>(big);
}

}  // namespace

// Rescales the 1-based matrix in place by a diagonal similarity, so that matching rows and columns
// get sums of like size while the eigenvalues stay. Sweeps repeat until one of them scales
// nothing.
void eigenvaluesBalancM(double** a, int n) {
    const double sqrdx = kRadix * kRadix;
    bool done = false;
    while (!done) {
        done = true;
        for (int i = 1; i <= n; ++i) {
            double c = 0.0;
            double r = 0.0;
            for (int j = 1; j <= n; ++j) {
                if (j == i) continue;
                c += std::fabs(a[j][i]);
                r += std::fabs(a[i][j]);
            }
            // An infinite or NaN sum would scale for ever: such a row is left.
            if (c == 0.0 || r == 0.0 || !std::isfinite(c) || !std::isfinite(r)) continue;
            const double before = c + r;
            double f = 1.0;
            // c grows by f squared, so (c + r) / f below is the sum after scaling. With c = 1 and
            // r = 64, f reaches 8 and c 64: the new sum is 16 against 65, and row and column sums
            // both become 8.
            while (c < r / kRadix) {
                f *= kRadix;
                c *= sqrdx;
            }
            while (c > r * kRadix) {
                f /= kRadix;
                c /= sqrdx;
            }
            // Demanding a gain of more than 5 percent keeps the sweeps from going on for trifling
            // improvements.
            if ((c + r) / f < 0.95 * before) {
                done = false;
                const double g = 1.0 / f;
                // The row takes 1/f and the column f, which makes this a similarity; the diagonal
                // element takes both and keeps its value.
                for (int j = 1; j <= n; ++j) a[i][j] *= g;
                for (int j = 1; j <= n; ++j) a[j][i] *= f;
            }
        }
    }
}

// Gaussian elimination with pivoting, done as similarity steps in place on the 1-based matrix. The
// multipliers stay below the sub-diagonal, so those places do not hold zeros afterwards.
void hessenbergReductionM(double** a, int n) {
    for (int m = 2; m < n; ++m) {
        double x = 0.0;
        int pivot = m;
        for (int j = m; j <= n; ++j) {
            if (std::fabs(a[j][m - 1]) > std::fabs(x)) {
                x = a[j][m - 1];
                pivot = j;
            }
        }
        if (pivot != m) {
            // The rows are swapped only from column m-1 on, since further left they hold just old
            // multipliers. The matching columns are swapped in full to keep the eigenvalues.
            for (int j = m - 1; j <= n; ++j) std::swap(a[pivot][j], a[m][j]);
            for (int j = 1; j <= n; ++j) std::swap(a[j][pivot], a[j][m]);
        }
        // The column is already zero from row m down: there is nothing to eliminate, and x could
        // not serve as divisor.
        if (x == 0.0) continue;
        for (int i = m + 1; i <= n; ++i) {
            double y = a[i][m - 1];
            if (y == 0.0) continue;
            y /= x;
            a[i][m - 1] = y;
            // Subtracting y times row m from row i must be paired with adding y times column i to
            // column m, the inverse operation; without the second loop the eigenvalues would
            // change.
            for (int j = m; j <= n; ++j) a[i][j] -= y * a[m][j];
            for (int j = 1; j <= n; ++j) a[j][m] += y * a[j][i];
        }
    }
}

namespace {

// The state of the QR iteration between its steps.
struct QrState {
    // The caller's 1-based table, overwritten by the sweeps.
    double** a;
    int nn;    // the last row still active
    double t;  // the accumulated exceptional shifts
};

// One double-step QR sweep on the rows l..nn with shifts from x, y, w.
void francisStep(QrState& st, int l, double x, double y, double w) {
    // The caller guarantees l <= nn - 2 and that no sub-diagonal element in rows l+1..nn is
    // negligible, hence none is zero. The search below relies on both: it runs at least once and
    // its divisors a[m + 1][m] and s are not zero.
    double** a = st.a;
    const int nn = st.nn;
    double p = 0.0;
    double q = 0.0;
    double r = 0.0;
    double z = 0.0;
    int m = nn - 2;
    for (; m >= l; --m) {
        z = a[m][m];
        r = x - z;
        double s = y - z;
        p = (r * s - w) / a[m + 1][m] + a[m][m + 1];
        q = a[m + 1][m + 1] - z - r - s;
        r = a[m + 2][m + 1];
        s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p /= s;
        q /= s;
        r /= s;
        // At m == l the search must stop before the next lines read a[m][m - 1], which lies
        // outside the active block, and in column 0 when l is 1.
        if (m == l) break;
        const double u = std::fabs(a[m][m - 1]) * (std::fabs(q) + std::fabs(r));
        const double v =
            std::fabs(p) * (std::fabs(a[m - 1][m - 1]) + std::fabs(z) + std::fabs(a[m + 1][m + 1]));
        if (negligibleAgainst(u, v)) break;
    }
    // Clears what lies two and three places below the diagonal, such as multipliers left by the
    // Hessenberg reduction; the loop below would otherwise read them as part of the bulge.
    for (int i = m + 2; i <= nn; ++i) {
        a[i][i - 2] = 0.0;
        if (i != m + 2) a[i][i - 3] = 0.0;
    }
    // Each pass reflects rows and columns k..k+2 and pushes the bulge one place down; the last
    // pass, k = nn - 1, has only two rows left, so r is 0.
    for (int k = m; k <= nn - 1; ++k) {
        if (k != m) {
            p = a[k][k - 1];
            q = a[k + 1][k - 1];
            r = k != nn - 1 ? a[k + 2][k - 1] : 0.0;
            x = std::fabs(p) + std::fabs(q) + std::fabs(r);
            if (x != 0.0) {
                p /= x;
                q /= x;
                r /= x;
            }
        }
        const double s = withSign(std::sqrt(p * p + q * q + r * r), p);
        if (s == 0.0) continue;
        if (k == m) {
            if (l != m) a[k][k - 1] = -a[k][k - 1];
        } else {
            // The reflected column was divided by x above, so the new sub-diagonal element is
            // multiplied by x again.
            a[k][k - 1] = -s * x;
        }
        p += s;
        x = p / s;
        y = q / s;
        z = r / s;
        q /= p;
        r /= p;
        for (int j = k; j <= nn; ++j) {
            p = a[k][j] + q * a[k + 1][j];
            if (k != nn - 1) {
                p += r * a[k + 2][j];
                a[k + 2][j] -= p * z;
            }
            a[k + 1][j] -= p * y;
            a[k][j] -= p * x;
        }
        // Only rows l..min(nn, k+3) can be non-zero in these columns. Nothing outside the active
        // block is updated, so the table yields eigenvalues but no full triangular form.
        const int last = nn < k + 3 ? nn : k + 3;
        for (int i = l; i <= last; ++i) {
            p = x * a[i][k] + y * a[i][k + 1];
            if (k != nn - 1) {
                p += z * a[i][k + 2];
                a[i][k + 2] -= p * r;
            }
            a[i][k + 1] -= p * q;
            a[i][k] -= p;
        }
    }
}

// Stores the two eigenvalues of the trailing 2 x 2 block (rows nn-1, nn).
void takeBlockOf2(QrState& st, double* wr, double* wi) {
    // With d the distance of an eigenvalue from x, the block gives d^2 - 2pd - w = 0, and the sign
    // of q tells real from complex. For x = y = 0 and w = -1, q is -1 and the pair is 0 - i, 0 +
    // i.
    double** a = st.a;
    const int nn = st.nn;
    double x = a[nn][nn];
    const double y = a[nn - 1][nn - 1];
    const double w = a[nn][nn - 1] * a[nn - 1][nn];
    const double p = 0.5 * (y - x);
    const double q = p * p + w;
    double z = std::sqrt(std::fabs(q));
    x += st.t;
    if (q >= 0.0) {
        z = p + withSign(z, p);
        wr[nn - 1] = wr[nn] = x + z;
        // The two distances multiply to -w, so the second follows by division, without subtracting
        // nearly equal numbers.
        if (z != 0.0) wr[nn] = x - w / z;
        wi[nn - 1] = wi[nn] = 0.0;
    } else {
        wr[nn - 1] = wr[nn] = x + p;
        wi[nn] = z;
        wi[nn - 1] = -z;
    }
    st.nn -= 2;
}

}  // namespace

// Expects Hessenberg form and destroys `a`; `wr` and `wi` are 1-based too. Values are found from
// the bottom up, so on false only the entries above the remaining active rows are set.
bool findEigenValuesForHessenbergM(double** a, int n, double* wr, double* wi) {
    if (n < 1) return true;
    double norm = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = i > 1 ? i - 1 : 1; j <= n; ++j) norm += std::fabs(a[i][j]);
    QrState st{a, n, 0.0};
    while (st.nn >= 1) {
        // Counts the sweeps spent on one eigenvalue or pair. Removing either drops st.nn below l,
        // which ends the inner loop and restarts the count.
        int iterations = 0;
        int l;
        do {
            const int nn = st.nn;
            // Look for a negligible sub-diagonal element.
            for (l = nn; l >= 2; --l) {
                double s = std::fabs(a[l - 1][l - 1]) + std::fabs(a[l][l]);
                // With both diagonal neighbours zero the matrix norm serves as scale, as no
                // non-zero element is negligible against 0.
                if (s == 0.0) s = norm;
                if (negligibleAgainst(std::fabs(a[l][l - 1]), s)) break;
            }
            double x = a[nn][nn];
            if (l == nn) {
                // Exceptional shifts were subtracted from the diagonal, so their sum is added back
                // here, as in takeBlockOf2.
                wr[nn] = x + st.t;
                wi[nn] = 0.0;
                --st.nn;
            } else if (l == nn - 1) {
                takeBlockOf2(st, wr, wi);
            } else {
                if (iterations == 30) return false;
                double y = a[nn - 1][nn - 1];
                double w = a[nn][nn - 1] * a[nn - 1][nn];
                if (iterations == 10 || iterations == 20) {
                    // Exceptional shift.
                    st.t += x;
                    for (int i = 1; i <= nn; ++i) a[i][i] -= x;
                    const double s = std::fabs(a[nn][nn - 1]) + std::fabs(a[nn - 1][nn - 2]);
                    // These values stand for a shift pair with sum 1.5 s and product s^2, in place
                    // of the one from the trailing block, to break a stalled iteration.
                    y = x = 0.75 * s;
                    w = -0.4375 * s * s;
                }
                ++iterations;
                francisStep(st, l, x, y, w);
            }
        } while (l < st.nn - 1);
    }
    return true;
}

// Reduces the 0-based table to upper triangular form in place. On true each of the first min(rows,
// cols) diagonal elements is non-zero, which the back substitution in egenValuesM needs for its
// divisions.
bool gaussTrans(double** a, int rows, int cols) {
    const int steps = rows < cols ? rows : cols;
    for (int p = 0; p < steps; ++p) {
        if (a[p][p] == 0.0) {
            // Repair the pivot from a lower row, else from a later column.
            int from = p + 1;
            while (from < rows && a[from][p] == 0.0) ++from;
            if (from < rows) {
                for (int j = 0; j < cols; ++j) a[p][j] += a[from][j];
            } else {
                from = p + 1;
                while (from < cols && a[p][from] == 0.0) ++from;
                if (from >= cols) return false;
                for (int i = 0; i < rows; ++i) a[i][p] += a[i][from];
            }
        }
        const double* pivotRow = a[p];
        for (int i = p + 1; i < rows; ++i) {
            double* row = a[i];
            const double f = row[p] / pivotRow[p];
            if (f == 0.0) continue;
            for (int j = p; j < cols; ++j) row[j] -= f * pivotRow[j];
        }
    }
    return true;
}

// Horner's rule with an implied leading coefficient (-1)^n and c[0] belonging to x^(n-1). For n =
// 2, c = {-5, 6} and x = 2: 1, then -3, then 0, so 2 is a root.
long double pnValue(const double* c, double x, int n) {
    long double value = (n % 2 == 0) ? 1.0L : -1.0L;
    for (int i = 0; i < n; ++i) value = value * x + c[i];
    return value;
}

namespace {

// The polynomial divided by (x - r) for each earlier approximation r; a
// point equal to r is moved by 1e-10 first.
long double deflatedValue(const double* c, int n, const double* earlier, int k, double x) {
    for (int i = 0; i < k; ++i)
        if (x == earlier[i]) x += 1e-10;
    long double value = pnValue(c, x, n);
    // Dividing the value leaves the coefficients untouched, so errors in earlier roots do not
    // build up in them.
    for (int i = 0; i < k; ++i) value /= (static_cast<long double>(x) - earlier[i]);
    return value;
}

}  // namespace

// Secant search for one root after another. `roots` needs room for n; `count` may end lower, and
// stays 0 when the work vector cannot be had.
void pnRoots(const double* c, double* roots, int n, int& count) {
    count = 0;
    if (n < 1) return;
    VectorOnExit<> earlierBlock(allocV(n));
    double* earlier = earlierBlock.get();
    if (earlier == nullptr) return;
    constexpr double kStep = 1e-10;
    constexpr int kMaxGrowth = 5001;
    for (int k = 0; k < n; ++k) {
        double x1 = (n >= 2 && c[n - 2] != 0.0) ? -c[n - 1] / c[n - 2] : 1.0;
        double x0 = 0.0;
        long double f0 = deflatedValue(c, n, earlier, k, x0);
        long double f1 = deflatedValue(c, n, earlier, k, x1);
        int growth = 0;
        for (;;) {
            // No slope to follow: the whole search ends here.
            if (f1 == f0) return;
            const double x2 = static_cast<double>(x1 - f1 * (x1 - x0) / (f1 - f0));
            // A step to infinity or NaN would never settle.
            if (!std::isfinite(x2)) break;
            const double change = std::fabs(x2 - x1);
            x0 = x1;
            f0 = f1;
            x1 = x2;
            f1 = deflatedValue(c, n, earlier, k, x1);
            if (std::fabs(f1) > std::fabs(f0)) ++growth;
            if (change <= kStep || growth > kMaxGrowth) break;
        }
        // Kept even when rejected as a root, because later searches divide by the first k entries.
        // The test then uses the undivided polynomial, so that only true real zeros are reported.
        earlier[k] = x1;
        if (std::fabs(pnValue(c, x1, n)) < 0.001L) roots[count++] = x1;
    }
}

// Leaves `a` unchanged and reports real eigenvalues only. On true the caller owns `roots`, n
// places of which the first `count` are filled; on false it is null.
bool egenValuesM(double** a, int n, double*& roots, int& count) {
    roots = nullptr;
    count = 0;
    if (n < 1) return false;
    // The Krylov vectors v_k = A^k e_0 (k = 0..n) as the columns of an
    // n x (n + 1) system, each product summed in extended precision.
    RowsOnExit system(allocM(n, n + 1), n);
    VectorOnExit<> b(allocV(n));
    VectorOnExit<> c(allocV(n));
    VectorOnExit<> found(allocV(n));
    if (system.get() == nullptr || b.get() == nullptr || c.get() == nullptr ||
        found.get() == nullptr)
        return false;
    double** v = system.get();
    for (int i = 0; i < n; ++i) v[i][0] = i == 0 ? 1.0 : 0.0;
    for (int k = 1; k <= n; ++k) {
        for (int i = 0; i < n; ++i) {
            const double* row = a[i];
            long double sum = 0.0L;
            for (int j = 0; j < n; ++j) sum += static_cast<long double>(row[j]) * v[j][k - 1];
            v[i][k] = static_cast<double>(sum);
        }
    }
    if (!gaussTrans(v, n, n + 1)) return false;
    // Back substitution: A^n e_0 = sum b_j A^j e_0, so the characteristic
    // polynomial is x^n - sum b_j x^j; with the sign of det(A - x I) the
    // coefficient of x^(n-1-i) is -(-1)^n b_(n-1-i).
    for (int i = n - 1; i >= 0; --i) {
        long double sum = v[i][n];
        for (int j = i + 1; j < n; ++j) sum -= static_cast<long double>(v[i][j]) * b.get()[j];
        b.get()[i] = static_cast<double>(sum / v[i][i]);
    }
    // For A = {{2, 1}, {1, 2}} the columns are (1, 0), (2, 1), (5, 4), giving b = (-3, 4) and c =
    // {-4, 3}: x^2 - 4x + 3, with roots 1 and 3.
    const double sign = n % 2 == 0 ? -1.0 : 1.0;
    for (int i = 0; i < n; ++i) c.get()[i] = sign * b.get()[n - 1 - i];
    pnRoots(c.get(), found.get(), n, count);
    roots = found.release();
    return true;
}

// Column i of `z` receives the vector for lambda[i], divided by its first component rather than
// brought to unit length. On false, columns before the failing one may already be written.
bool eigenVectors(double** a, const double* lambda, double** z, int n, int m) {
    TmpOnExit workBlock(vun_allocMtmp(n, n));
    VectorOnExit<int> permBlock(
        static_cast<int*>(std::malloc(sizeof(int) * size_t(n > 0 ? n : 1))));
    VectorOnExit<> xBlock(allocV(n));
    double** work = workBlock.get();
    int* perm = permBlock.get();
    double* x = xBlock.get();
    if (work == nullptr || perm == nullptr || x == nullptr) return false;
    for (int i = 0; i < m; ++i) {
        // The factorisation overwrites `work`, so each eigenvalue starts from a fresh copy of `a`.
        copyM(a, work, n, n);
        for (int r = 0; r < n; ++r) work[r][r] -= lambda[i];
        long double sign;
        if (!gaussLU_M(work, n, perm, sign)) return false;
        for (int r = 0; r < n; ++r) x[r] = 1.0;
        gaussLU_BackStepM(work, n, perm, x);
        for (int r = 0; r < n; ++r) z[r][i] = x[r] / x[0];
    }
    return true;
}
