// The 4×4 transform with its kept inverse: construction, text readers,
// transforms in place, mapping, products, determinant and inversion.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/wgeometry.h"

// Keeps a transform and its inverse as a pair, so mapping back needs no inversion at the time of
// use. Constructors and text readers fill both halves and, unless given an inverse, invert the
// second once through the adjugate and the determinant. After that each in-place transform
// multiplies the matrix on the right by columns and the inverse on the left by rows, so the
// transform added last acts first on a point. Mapping only reads a 16-value array, and its static
// forms accept either half.
const double WMatrix::idMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

// Element of row r and column c.
template <class T>
T at(const T* m, int r, int c) {
    return m[4 * c + r];
}

// The determinant of the 3×3 minor of m without row `skipRow` and column
// `skipCol`: six signed products of three entries.
template <class T>
T minor3(const T* m, int skipRow, int skipCol) {
    // The kept indices stay in ascending order, for example skipRow 1 leaves 0, 2, 3. The
    // checkerboard signs applied by determinant and invert depend on that order.
    int rows[3], cols[3];
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != skipRow) rows[k++] = i;
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != skipCol) cols[k++] = i;
    auto e = [&](int r, int c) { return at(m, rows[r], cols[c]); };
    // Three diagonals running one way are added and three running the other way are subtracted.
    return e(0, 0) * e(1, 1) * e(2, 2) + e(0, 1) * e(1, 2) * e(2, 0) + e(0, 2) * e(1, 0) * e(2, 1) -
           e(0, 2) * e(1, 1) * e(2, 0) - e(0, 0) * e(1, 2) * e(2, 1) - e(0, 1) * e(1, 0) * e(2, 2);
}

// Row r of a matrix: m[r], m[4 + r], m[8 + r], m[12 + r]; column c: m[4c ..].
double& rowAt(double* m, int r, int k) { return m[4 * k + r]; }
double& colAt(double* m, int c, int k) { return m[4 * c + k]; }

// Columns a and b ← (ca·a + sa·b, cb·b + sb·a) from the old columns.
void turnColumns(double* m, int a, int b, double ca, double sa, double cb, double sb) {
    for (int k = 0; k < 4; ++k) {
        const double va = colAt(m, a, k), vb = colAt(m, b, k);
        colAt(m, a, k) = ca * va + sa * vb;
        colAt(m, b, k) = cb * vb + sb * va;
    }
}

// Rows a and b ← (ca·a + sa·b, cb·b + sb·a) from the old rows.
void turnRows(double* m, int a, int b, double ca, double sa, double cb, double sb) {
    for (int k = 0; k < 4; ++k) {
        const double va = rowAt(m, a, k), vb = rowAt(m, b, k);
        rowAt(m, a, k) = ca * va + sa * vb;
        rowAt(m, b, k) = cb * vb + sb * va;
    }
}

}  // namespace

// The caller must supply a matching pair. Later transforms update each half on its own, so a
// mismatch would persist until a reset or a new text is read.
WMatrix::WMatrix(const double* m, const double* inv) {
    std::memcpy(matrix, m, sizeof matrix);
    std::memcpy(inverse, inv, sizeof inverse);
}

WMatrix::WMatrix(const float* m) {
    // Copied value by value because the floats must be widened; a byte copy would misread them.
    // The inversion then runs in double precision.
    for (int k = 0; k < 16; ++k) matrix[k] = inverse[k] = m[k];
    invert(inverse);
}

WMatrix::WMatrix(const double* m) {
    std::memcpy(matrix, m, sizeof matrix);
    std::memcpy(inverse, m, sizeof inverse);
    // invert works in place, so it is given the copy and the caller's array stays untouched.
    invert(inverse);
}

// The identity is its own inverse, so the same values serve both halves.
void WMatrix::reset() {
    std::memcpy(matrix, idMatrix, sizeof matrix);
    std::memcpy(inverse, idMatrix, sizeof inverse);
}

// Maps three intervals onto [-1, 1]: x from a1 to a2, y from a4 to a3, and z from -a6 to -a5. With
// a1 = 0 and a2 = 10 the x factor is 0.2 and the offset -1, so x = 5 lands on 0. The two bounds of
// each pair must differ, or the divisions have a zero denominator.
WMatrix WMatrix::parallelProjection(double a1, double a2, double a3, double a4, double a5,
                                    double a6) {
    double m[16] = {};
    m[0] = 2 / (a2 - a1);
    m[12] = -(a2 + a1) / (a2 - a1);
    m[5] = 2 / (a3 - a4);
    m[13] = -(a3 + a4) / (a3 - a4);
    // The factor is negated for z, so the bounds a5 and a6 apply to -z: z = -a5 maps to 1 and z =
    // -a6 to -1.
    m[10] = -2 / (a5 - a6);
    m[14] = -(a5 + a6) / (a5 - a6);
    m[15] = 1;
    return WMatrix(m);
}

// Also returns false when all sixteen values were read but the matrix is singular, since the
// result of the final inversion is passed on.
bool WMatrix::fromString(const VunString& text, bool perRow) {
    int pos = 0;
    const char* s = text.cs();
    for (int k = 0; k < 16; ++k) {
        while (pos < text.length() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
        double v = 0;
        if (pos >= text.length() || !text.readDouble(pos, &v)) return false;
        // Turns reading order into storage order. Value 6 of a row-wise text is row 1, column 2,
        // and goes to 4 * 2 + 1 = 9.
        const int index = perRow ? 4 * (k % 4) + k / 4 : k;
        // The second half holds plain copies of the entries until the inversion after the loop.
        matrix[index] = inverse[index] = v;
    }
    return invert(inverse);
}

bool WMatrix::fromPerColString(const VunString& text) { return fromString(text, false); }
bool WMatrix::fromPerRowString(const VunString& text) { return fromString(text, true); }

// Multiplying by a translation on the right changes only column 3, which gains dx, dy and dz times
// the first three columns. Those are not written, so no temporary is needed.
void WMatrix::translate(double dx, double dy, double dz) {
    for (int k = 0; k < 4; ++k)
        colAt(matrix, 3, k) +=
            dx * colAt(matrix, 0, k) + dy * colAt(matrix, 1, k) + dz * colAt(matrix, 2, k);
    // The inverse is multiplied on the left by the opposite translation, which subtracts multiples
    // of its row 3 from the other rows and leaves row 3 itself unchanged.
    const double d[3] = {dx, dy, dz};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) rowAt(inverse, r, k) -= d[r] * rowAt(inverse, 3, k);
}

// Columns are multiplied and the matching rows of the inverse divided, so each factor must be
// non-zero for the inverse to stay finite.
void WMatrix::scale(double sx, double sy, double sz) {
    const double f[3] = {sx, sy, sz};
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 4; ++k) {
            colAt(matrix, a, k) *= f[a];
            rowAt(inverse, a, k) /= f[a];
        }
}

// Both halves take the same coefficients: a rotation's inverse is its transpose, so what happens
// to the columns of one happens to the rows of the other. This requires c² + s² = 1; otherwise the
// halves stop being inverses.
void WMatrix::rotateX(double c, double s) {
    turnColumns(matrix, 1, 2, c, s, c, -s);
    turnRows(inverse, 1, 2, c, s, c, -s);
}

// The sine has the opposite sign to the other two rotations because the columns are passed as 0,
// 2. This keeps the cyclic sense: a positive quarter turn takes y to z about X, z to x about Y and
// x to y about Z.
void WMatrix::rotateY(double c, double s) {
    turnColumns(matrix, 0, 2, c, -s, c, s);
    turnRows(inverse, 0, 2, c, -s, c, s);
}

void WMatrix::rotateZ(double c, double s) {
    turnColumns(matrix, 0, 1, c, s, c, -s);
    turnRows(inverse, 0, 1, c, s, c, -s);
}

// Read from the last call to the first for the effect on a point: p moves to the origin, the turn
// is made, and p moves back. For p = (1, 0) and a quarter turn, (2, 0) becomes (1, 0), then (0,
// 1), then (1, 1).
void WMatrix::rotateZAroundPoint(const WPoint& p, double angle) {
    translate(p.x(), p.y(), p.z());
    rotateZ(std::cos(angle), std::sin(angle));
    translate(-p.x(), -p.y(), -p.z());
}

// Sums in double and rounds to float once at the end. There is no perspective division, so the
// matrix is taken to be affine.
WPoint WMatrix::map(const double* m, const WPoint& p) {
    const double x = p.x(), y = p.y(), z = p.z();
    return WPoint(float(m[0] * x + m[4] * y + m[8] * z + m[12]),
                  float(m[1] * x + m[5] * y + m[9] * z + m[13]),
                  float(m[2] * x + m[6] * y + m[10] * z + m[14]));
}

// Treats the point as lying at z = 0, whatever z it carries, and returns z = 0.
WPoint WMatrix::map2D(const double* m, const WPoint& p) {
    const double x = p.x(), y = p.y();
    return WPoint(float(m[0] * x + m[4] * y + m[12]), float(m[1] * x + m[5] * y + m[13]), 0);
}

// Leaves out the translation column, so it suits differences between points: the result is the
// image of p minus the image of the origin.
WPoint WMatrix::mapDist(const double* m, const WPoint& p) {
    const double x = p.x(), y = p.y(), z = p.z();
    return WPoint(float(m[0] * x + m[4] * y + m[8] * z), float(m[1] * x + m[5] * y + m[9] * z),
                  float(m[2] * x + m[6] * y + m[10] * z));
}

WPoint WMatrix::mapDist2D(const double* m, const WPoint& p) {
    const double x = p.x(), y = p.y();
    return WPoint(float(m[0] * x + m[4] * y), float(m[1] * x + m[5] * y), 0);
}

WPointVector WMatrix::map(const WPointVector& v) const {
    WPointVector out(v.size());
    for (int k = 0; k < v.size(); ++k) out.r(k) = map(v[k]);
    return out;
}

WPointVector WMatrix::map2D(const WPointVector& v) const {
    WPointVector out(v.size());
    for (int k = 0; k < v.size(); ++k) out.r(k) = map2D(v[k]);
    return out;
}

// All four corners are needed, since after a rotation each of them may be the extreme one. Turning
// (0, 0, 2, 1) by a quarter turn gives corners with x from -1 to 0 and y from 0 to 2, hence (-1,
// 0, 1, 2).
WRect WMatrix::mapRect(const WRect& r) const {
    const WPoint corners[4] = {WPoint(r.x, r.y), WPoint(r.x + r.w, r.y), WPoint(r.x, r.y + r.h),
                               WPoint(r.x + r.w, r.y + r.h)};
    const WPoint first = map2D(corners[0]);
    WRect out(first.x(), first.y(), 0, 0);
    auto extend = [](float& pos, float& size, float v) {
        if (v < pos) {
            // The size must grow while pos still holds the old start, so that the far end stays in
            // place.
            size += pos - v;
            pos = v;
        } else if (v > pos + size) {
            size = v - pos;
        }
    };
    for (int k = 1; k < 4; ++k) {
        const WPoint p = map2D(corners[k]);
        extend(out.x, out.w, p.x());
        extend(out.y, out.h, p.y());
    }
    return out;
}

// In this storage 4 * r + c is entry c of column r, so each column of out is b applied to the same
// column of a. That is why a acts first.
void WMatrix::mult(const double* a, const double* b, double* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[4 * r + k] * b[4 * k + c];
            out[4 * r + c] = sum;
        }
}

template <class T>
T WMatrix::determinant(const T* m) {
    T d = 0;
    // Expands along row 0, with signs alternating from plus at column 0.
    for (int c = 0; c < 4; ++c) {
        const T term = at(m, 0, c) * minor3(m, 0, c);
        d += c % 2 == 0 ? term : -term;
    }
    return d;
}

template <class T>
bool WMatrix::invert(T* m) {
    // A separate buffer is needed because each minor reads entries across m, which must stay whole
    // until the last one is computed.
    T adj[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The adjugate is the transposed cofactor matrix: its (r, c) is
            // the cofactor of (c, r).
            const T cof = minor3(m, c, r);
            adj[4 * c + r] = (r + c) % 2 == 0 ? cof : -cof;
        }
    const T d = determinant(m);
    // The magnitude is tested, so a mirror image (negative determinant)
    // inverts like any other regular matrix; NaN counts as regular.
    const bool regular = !(std::fabs(d) < REAL_MIN_INVERTIBLE);
    const T factor = regular ? 1 / d : 1e100;
    for (int k = 0; k < 16; ++k) m[k] = adj[k] * factor;
    return regular;
}

// The template bodies are visible only here, so another element type would need its own pair of
// instantiations.
template double WMatrix::determinant<double>(const double*);
template bool WMatrix::invert<double>(double*);

// Each printed line is one stored column, so the translation appears in the fourth line, not down
// the right side.
void WMatrix::print() const {
    for (int k = 0; k < 16; ++k) {
        std::printf("%.2f ", matrix[k]);
        if (k % 4 == 3) std::printf("\n");
    }
    std::fflush(stdout);
}
