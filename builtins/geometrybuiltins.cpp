// Rotations, transformation vectors, screw axes, augmented matrices, cross
// products, angles and volumes.
#include "builtins/geometrybuiltins.h"

#include <cmath>

#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "base/vunmessages.h"
#include "builtins/vunmath.h"
#include "containers/matrixmisc.h"
#include "containers/vunmatrix.h"
#include "values/callframe.h"
#include "values/realvalues.h"

namespace {

// The conversions between degrees and radians; the first keeps its
// shortened digits, which results in degrees carry.
constexpr double kDegToRad = 0.017453292519943;
// Kept to full precision, unlike kDegToRad, so the two are not exact reciprocals: their product
// falls short of 1 by about 1.7e-14.
constexpr double kRadToDeg = 57.29577951308232;
// 4/3 pi, the volume of the unit sphere.
constexpr double kUnitSphere = 4.1887902047863905;

// Points into the array's own storage, without a copy. The cast is unchecked, so call this only on
// a value that gefuar has matched as "R", and treat the numbers as read-only.
const double* realsOf(Value* array) { return static_cast<RarrayValue*>(array)->storage().data; }
int countOf(Value* array) { return static_cast<RarrayValue*>(array)->storage().size; }

// The real array given as the only argument, or null.
Value* onlyRealArray(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    return gefuar(0, arguments, n, I, "R", &array) ? array : nullptr;
}

// The text goes through "%s" so that a percent sign in a message can not be taken as a format. The
// null returned lets a handler report and fail in one statement.
Value* failWith(const char* message) {
    vun_wrer("%s", message);
    return nullptr;
}

// The squared sine of the cell volume, from the three angles in degrees.
double cellVolumeSquare(const double* cell, double& cosA, double& cosB, double& cosG) {
    // Reads only cell[3] to cell[5]; the cosines go back to the caller because fAugment_R needs
    // them again. Angles of 90, 90 and 120 give 1 - 0.25 = 0.75. Angles that can not close a cell
    // give a negative number: 30, 30 and 90 give 1 - 0.75 - 0.75 = -0.5.
    cosA = std::cos(cell[3] * kDegToRad);
    cosB = std::cos(cell[4] * kDegToRad);
    cosG = std::cos(cell[5] * kDegToRad);
    return 1 - cosA * cosA - cosB * cosB - cosG * cosG + 2 * cosA * cosB * cosG;
}

// The rotation by `degrees` about the unit axis u into r[3][3].
void rotationMatrix(const double* u, double degrees, double r[3][3]) {
    // The axis-angle formula, which holds only for a unit axis, so callers pass u through unitAxis
    // first. The matrix acts on column vectors and turns counterclockwise seen from the tip of u:
    // u = (0, 0, 1) with 90 degrees gives r[0][1] = -1 and r[1][0] = 1, which takes x to y.
    const double c = std::cos(degrees * kDegToRad);
    const double s = std::sin(degrees * kDegToRad);
    const double C = 1 - c;
    const double x = u[0], y = u[1], z = u[2];
    r[0][0] = x * x * C + c;
    r[0][1] = x * y * C - z * s;
    r[0][2] = x * z * C + y * s;
    r[1][0] = x * y * C + z * s;
    r[1][1] = y * y * C + c;
    r[1][2] = y * z * C - x * s;
    r[2][0] = x * z * C - y * s;
    r[2][1] = y * z * C + x * s;
    r[2][2] = z * z * C + c;
}

// `u` made unit into `unit`; false for a zero length.
bool unitAxis(const double* u, double* unit) {
    const double sq = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    // Only a squared length of exactly 0 is refused, which includes components so small that their
    // squares underflow. `unit` is then left unwritten, so callers must not use it after false.
    if (sq == 0) return false;
    const double len = std::sqrt(sq);
    for (int k = 0; k < 3; ++k) unit[k] = u[k] / len;
    return true;
}

// fAugment_R and fAugment_M write only some of the elements and count on the others being 0 in a
// new matrix.
Value* newMatrix(int rows, int cols) { return new MatrixValue(rows, cols); }
double** rowsOf(Value* matrix) { return static_cast<MatrixValue*>(matrix)->floatMatrix().data; }

// Stores the real `x` as out.`name` and announces it.
void storeOutReal(const char* name, double x, const char* note, Interpreter* I) {
    storeOutResult(name, new RealValue(x), I);
    wrin("%s", note);
}

void storeOutPoint(const double* point, Interpreter* I) {
    storeOutResult("pAxis", new RarrayValue(point, 3), I);
    wrin("point on the axis is stored in out folder as 'pAxis'\n");
}

}  // namespace

Value* fVolume_r(int n, Value** arguments, Interpreter* I) {
    // The radius is not checked for sign, so a negative one gives a negative volume. A radius of 2
    // gives 4.18879 * 8, about 33.51.
    double r = 0;
    if (!gefuar(0, arguments, n, I, "r", &r)) return wrarer("");
    return newFastReal(I, kUnitSphere * r * r * r);
}

Value* fVolume_R(int n, Value** arguments, Interpreter* I) {
    Value* array = onlyRealArray(n, arguments, I);
    if (array == nullptr) return wrarer("");
    const double* x = realsOf(array);
    if (countOf(array) == 3) return newFastReal(I, x[0] * x[1] * x[2]);
    if (countOf(array) != 6) return failWith("Array dimension must be 3 or 6\n");
    double cosA, cosB, cosG;
    const double v2 = cellVolumeSquare(x, cosA, cosB, cosG);
    // Written as a negated comparison so that a NaN from the angles is refused too; v2 <= 0 would
    // let it through to the square root.
    if (!(v2 > 0)) return failWith("3 crystallographic axes in plane\n");
    // Edges of 10 with angles 90, 90 and 120 give 1000 * sqrt(0.75), about 866.
    return newFastReal(I, x[0] * x[1] * x[2] * std::sqrt(v2));
}

Value* fVector_RR(int n, Value** arguments, Interpreter* I) {
    Value* first = nullptr;
    Value* second = nullptr;
    // The counts are read only after gefuar has succeeded; before that both pointers are still
    // null.
    if (!gefuar(0, arguments, n, I, "RR", &first, &second) || countOf(first) != 3 ||
        countOf(second) != 3)
        return wrarer("");
    const double* a = realsOf(first);
    const double* b = realsOf(second);
    // The order of the arguments sets the sign: (1, 0, 0) and (0, 1, 0) give (0, 0, 1), and
    // swapping them gives (0, 0, -1).
    const double c[3] = {a[1] * b[2] - b[1] * a[2], a[2] * b[0] - b[2] * a[0],
                         a[0] * b[1] - b[0] * a[1]};
    return new RarrayValue(c, 3);
}

Value* fVector_M(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    if (!gefuar(0, arguments, n, I, "M", &matrix)) return wrarer("");
    const FloatMatrix& m = static_cast<MatrixValue*>(matrix)->floatMatrix();
    if (m.sizeRow != 4 || m.sizeCol != 4)
        return failWith("4x4 matrix is converted to transformation vector only\n");
    double t[12];
    // R (x - c) + t equals R x + (t - R c), so the centre is folded into the translation. With R
    // the identity, t = (5, 0, 0) and c = (1, 0, 0), the stored translation is (4, 0, 0). The last
    // element of row 3 is not read.
    for (int i = 0; i < 3; ++i) {
        const double* row = m.data[i];
        const double* centre = m.data[3];
        for (int k = 0; k < 3; ++k) t[4 * i + k] = row[k];
        t[4 * i + 3] = row[3] - (centre[0] * row[0] + centre[1] * row[1] + centre[2] * row[2]);
    }
    return new RarrayValue(t, 12);
}

Value* fTrans_R(int n, Value** arguments, Interpreter* I) {
    Value* array = onlyRealArray(n, arguments, I);
    if (array == nullptr) return wrarer("");
    if (countOf(array) != 12)
        return failWith(
            "n!=12 . Trans(R_12_transformation_vertor) returns the translation "
            "vector. See also Rot and Axis)\n");
    const double* t = realsOf(array);
    // The translation is the fourth number of each row of four, at index 4 * i + 3.
    const double out[3] = {t[3], t[7], t[11]};
    return new RarrayValue(out, 3);
}

Value* fRot_R(int n, Value** arguments, Interpreter* I) {
    Value* array = onlyRealArray(n, arguments, I);
    if (array == nullptr) return wrarer("");
    if (countOf(array) != 12)
        return failWith(
            "n!=12. Rot(R_12transformationVector) returns 3x3 rotation matrix. "
            "See also Axis and Trans\n");
    const double* t = realsOf(array);
    // Made only after the checks, so no failing path has a matrix to release. The nine numbers are
    // copied as they stand; only the length of the vector has been checked.
    Value* result = newMatrix(3, 3);
    double** r = rowsOf(result);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) r[i][k] = t[4 * i + k];
    return result;
}

Value* fRot_Rr(int n, Value** arguments, Interpreter* I) {
    Value* axis = nullptr;
    double degrees = 0;
    if (!gefuar(0, arguments, n, I, "Rr", &axis, &degrees)) return wrarer("");
    if (countOf(axis) != 3)
        return failWith(
            "Rot(VEC,ANG) generates rotation matrix around 3-vector VEC by angle "
            "ANG\n");
    double u[3];
    // The axis may have any length, since only its direction counts; (0, 0, 5) turns like (0, 0,
    // 1).
    if (!unitAxis(realsOf(axis), u))
        return failWith("rotation axis undefined (it has zero length)\n");
    double r[3][3];
    rotationMatrix(u, degrees, r);
    Value* result = newMatrix(3, 3);
    double** rows = rowsOf(result);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) rows[i][k] = r[i][k];
    return result;
}

Value* fRot_RRr(int n, Value** arguments, Interpreter* I) {
    Value* pivot = nullptr;
    Value* direction = nullptr;
    double degrees = 0;
    if (!gefuar(0, arguments, n, I, "RRr", &pivot, &direction, &degrees)) return wrarer("");
    if (countOf(pivot) != 3 || countOf(direction) != 3)
        return failWith(
            "Rot(R_3pivot,R_3direction,r_angle) generates R_12 transform around "
            "R_3pivot and R_3direction by r_angle\n");
    double u[3];
    if (!unitAxis(realsOf(direction), u))
        return failWith("rotation axis undefined (it has zero length)\n");
    double r[3][3];
    rotationMatrix(u, degrees, r);
    const double* p = realsOf(pivot);
    double t[12];
    // The translation p - R p keeps the pivot in place, because R p + (p - R p) = p. For 180
    // degrees about z through p = (1, 0, 0), R p is (-1, 0, 0) and the translation comes out as
    // (2, 0, 0).
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) t[4 * i + k] = r[i][k];
        t[4 * i + 3] = p[i] - (r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2]);
    }
    return new RarrayValue(t, 12);
}

Value* fAngle_RR(int n, Value** arguments, Interpreter* I) {
    Value* first = nullptr;
    Value* second = nullptr;
    if (!gefuar(0, arguments, n, I, "RR", &first, &second)) return wrarer("");
    // Any dimension is accepted as long as both agree; the loop below indexes both arrays by the
    // count of the first.
    if (countOf(first) != countOf(second)) {
        vun_wrer("vectors have different dimensions: %d != %d\n", countOf(first), countOf(second));
        return nullptr;
    }
    const double* a = realsOf(first);
    const double* b = realsOf(second);
    double ab = 0, aa = 0, bb = 0;
    for (int k = 0; k < countOf(first); ++k) {
        ab += a[k] * b[k];
        aa += a[k] * a[k];
        bb += b[k] * b[k];
    }
    // The cosine from the dot product, with a single square root for both lengths: (1, 0) and (1,
    // 1) give 1 / sqrt(2), so 45 degrees.
    double c = ab / std::sqrt(aa * bb);
    // Rounding can carry the cosine of parallel or opposite vectors just past 1 or -1, where acos
    // would give NaN instead of 0 or 180 degrees.
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    return newFastReal(I, std::acos(c) * kRadToDeg);
}

Value* fAngle_RRR(int n, Value** arguments, Interpreter* I) {
    Value* p1 = nullptr;
    Value* p2 = nullptr;
    Value* p3 = nullptr;
    if (!gefuar(0, arguments, n, I, "RRR", &p1, &p2, &p3) || countOf(p1) != 3 || countOf(p2) != 3 ||
        countOf(p3) != 3)
        return wrarer("");
    // The angle of the last point at the third, p1 at p2 toward p3; p1
    // closes the torsion, which fails exactly for collinear points.
    double distance = 0, angle = 0, torsion = 0;
    if (!vun_xyztoad(realsOf(p1), realsOf(p3), realsOf(p2), realsOf(p1), distance, angle, torsion))
        return nullptr;
    // Only the angle is used, and it arrives in radians; distance and torsion are there because
    // the call fills them.
    return newFastReal(I, angle * kRadToDeg);
}

Value* fAxis_R(int n, Value** arguments, Interpreter* I) {
    Value* array = onlyRealArray(n, arguments, I);
    if (array == nullptr) return wrarer("");
    if (countOf(array) != 12)
        return failWith(
            "n != 12. Axis(R_12transformation vector) returns R3-axis. See also "
            "Trans and Rot\n");
    double axis[3] = {0, 0, 0};
    double point[3] = {0, 0, 0};
    double angle = 0, rise = 0;
    // Nothing has been stored up to here, so a failed call leaves the out folder as it was. Keep
    // the stores below this test.
    if (!axisV(realsOf(array), axis, point, angle, rise)) return failWith("absurd in Axis()");
    storeOutReal("rAngle", angle,
                 "rotation angle (degrees) is stored in out folder as "
                 "'rAngle'\n",
                 I);
    storeOutPoint(point, I);
    storeOutReal("hRise", rise, "helix rise is stored in out folder as 'hRise'\n", I);
    return new RarrayValue(axis, 3);
}

Value* fAxis_M(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    if (!gefuar(0, arguments, n, I, "M", &matrix)) return wrarer("");
    const FloatMatrix& m = static_cast<MatrixValue*>(matrix)->floatMatrix();
    if (m.sizeRow != 3 || m.sizeCol != 3)
        return failWith("3x3 rotation matrix axis is calculated only\n");
    double axis[3] = {0, 0, 0};
    double point[3] = {0, 0, 0};
    double angle = 0;
    // A bare 3 x 3 rotation has no translation, hence no rise along the axis: this form leaves
    // out.hRise untouched, and a value there may come from an earlier Axis of a 12-vector.
    axisM(m.data, axis, point, angle);
    storeOutReal("rAngle", angle,
                 "rotation angle (degrees) is stored in out folder as "
                 "'rAngle'\n",
                 I);
    storeOutPoint(point, I);
    return new RarrayValue(axis, 3);
}

Value* fAugment_R(int n, Value** arguments, Interpreter* I) {
    Value* array = onlyRealArray(n, arguments, I);
    if (array == nullptr) return wrarer("");
    const double* x = realsOf(array);
    // The count alone decides the meaning: 3 is a point, 12 a transformation vector, 6 a cell.
    switch (countOf(array)) {
    case 3: {
        const double out[4] = {x[0], x[1], x[2], 1.0};
        return new RarrayValue(out, 4);
    }
    case 12: {
        Value* result = newMatrix(4, 4);
        double** m = rowsOf(result);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 4; ++k) m[i][k] = x[4 * i + k];
        // Completes the last row to (0, 0, 0, 1), so that the matrix applied to (x, y, z, 1) gives
        // R x + t and keeps the 1.
        m[3][3] = 1;
        return result;
    }
    case 6: {
        double cosA, cosB, cosG;
        const double v2 = cellVolumeSquare(x, cosA, cosB, cosG);
        const double sinG = std::sin(x[5] * kDegToRad);
        // With sinG at 0 the volume term reduces to minus a square, so the first test should
        // already refuse it; the second guards the divisions by sinG below when rounding leaves a
        // tiny positive v2.
        if (!(v2 > 0) || sinG == 0) return failWith("3 crystallographic axes in plane\n");
        Value* result = newMatrix(4, 4);
        double** m = rowsOf(result);
        // The columns are the cell edges in Cartesian axes: a along x, b in the xy plane, c
        // completing the cell. The matrix is upper triangular, and its diagonal multiplies to a *
        // b * c * sqrt(v2), the volume fVolume_R gives. For edges of 10 and angles 90, 90 and 120,
        // b becomes (-5, 8.66, 0) and c (0, 0, 10).
        m[0][0] = x[0];
        m[0][1] = x[1] * cosG;
        m[0][2] = x[2] * cosB;
        m[1][1] = x[1] * sinG;
        m[1][2] = x[2] * (cosA - cosB * cosG) / sinG;
        m[2][2] = x[2] * std::sqrt(v2) / sinG;
        m[3][3] = 1;
        return result;
    }
    default: return failWith("Transformation 12-vector -> augmented 4x4 matrix or R_3 -> R_4\n");
    }
}

Value* fAugment_M(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    if (!gefuar(0, arguments, n, I, "M", &matrix)) return wrarer("");
    const FloatMatrix& points = static_cast<MatrixValue*>(matrix)->floatMatrix();
    if (points.sizeCol != 3) return failWith("Bad argument in function Augment()\n");
    Value* result = newMatrix(4, 4);
    double** m = rowsOf(result);
    // Four rows hold four points; the points after the fourth are left out.
    const int count = points.sizeRow < 4 ? points.sizeRow : 4;
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) m[i][k] = points.data[i][k];
        m[i][3] = 1;
    }
    // With four points this repeats what the loop wrote. With two points, row 2 stays all zeros
    // and row 3 becomes (0, 0, 0, 1).
    m[3][3] = 1;
    return result;
}
