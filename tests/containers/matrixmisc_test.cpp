// The eigen, scaling, axis, covariance and check routines, the general
// eigenvalue routines and the test utilities on plain row tables.
#include "containers/matrixmisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "containers/vunmatrix.h"
#include "matrixtables.h"
#include "quiet_nan.h"

namespace {

// What the message writers produced: the session output (plain lines,
// warnings, information) and the script errors.
struct Capture {
    std::string out;
    std::string errors;
    // These two flags are what the switchOn hook answers for warnings and information, so a test
    // can turn either off before calling a routine.
    bool warnOn = true;
    bool infoOn = true;
};
// The hooks are lambdas without captures and cannot hold the fixture, so they reach its state
// through this pointer. It is set only between SetUp and TearDown.
Capture* capture = nullptr;

// Sends the routines' messages into strings for the tests that check what is written. Tests that
// need no messages use plain TEST and leave the hooks alone.
class MatrixRoutines : public testing::Test {
protected:
    void SetUp() override {
        capture = &state_;
        // The text comes with a length, so it is appended by count and needs no terminating zero.
        vunHooks().outWrite = [](const char* bytes, size_t n) { capture->out.append(bytes, n); };
        vunHooks().outFlush = [] {};
        // Errors are on, warnings and information follow the flags in Capture, and every other
        // switch reads as off.
        vunHooks().switchOn = [](ShellSwitch which) {
            if (which == ShellSwitch::Warn) return capture->warnOn;
            if (which == ShellSwitch::Info) return capture->infoOn;
            return which == ShellSwitch::Error;
        };
        // Formats into a fixed buffer, so a single message longer than 511 characters is cut.
        // Errors go to their own string, which lets a test tell them from session output.
        vunHooks().errorWriter = [](const void*, const char* format, va_list args) {
            char buf[512];
            std::vsnprintf(buf, sizeof buf, format, args);
            capture->errors += buf;
            return 0;
        };
    }
    // After this the hooks have no state to write to, so no routine may report anything later in
    // the teardown.
    void TearDown() override { capture = nullptr; }

    // Constructed before SetUp replaces the hooks and destroyed after TearDown, so its lifetime
    // encloses the whole replacement. Being declared before state_, it also outlives it.
    HooksGuard guard_;
    Capture state_;
};

// The symmetric sequence the Eigen built-in runs: eigenvalues into d,
// eigenvectors as the columns of a.
bool symmetricEigen(double** a, int n, std::vector<double>& d) {
    d.assign(size_t(n), 0.0);
    // Working storage that carries the second output of tridiagonalM into findEVV; callers never
    // see it.
    std::vector<double> e(size_t(n), 0.0);
    tridiagonalM(a, n, d.data(), e.data());
    // The steps after this need converged values. On failure a has already been overwritten and
    // holds no usable eigenvectors, so callers must look at the result first.
    if (!findEVV(d.data(), e.data(), n, a)) return false;
    // Sorting moves the columns of a along with d, so that d[j] still belongs to column j.
    sortEVV(d.data(), a, n);
    renormEVV1(d.data(), a, n, n);
    return true;
}

// Checks that column j of z is a unit eigenvector of `original` for d[j],
// and that the columns are orthogonal, within 1e-12.
void expectEigenPairs(const Table& original, double** z, const std::vector<double>& d) {
    const int n = original.rows();
    for (int j = 0; j < n; ++j) {
        SCOPED_TRACE(testing::Message() << "eigenvector " << j);
        for (int i = 0; i < n; ++i) {
            double av = 0.0;
            // Row i of A z_j, which must equal d[j] times component i. The untouched matrix has to
            // be passed in, because the eigen routines overwrite theirs.
            for (int k = 0; k < n; ++k) av += original[i][k] * z[k][j];
            EXPECT_NEAR(av, d[size_t(j)] * z[i][j], 1e-12);
        }
        for (int k = 0; k < n; ++k) {
            double dot = 0.0;
            for (int i = 0; i < n; ++i) dot += z[i][j] * z[i][k];
            // With j equal to k this is the squared length, which must be 1; otherwise it is the
            // product of two different eigenvectors, which must be 0.
            EXPECT_NEAR(dot, j == k ? 1.0 : 0.0, 1e-12);
        }
    }
}

// The bound is inclusive: a difference of exactly 2^-23 still counts as equal and twice that does
// not. Both sums are exact in double, so no rounding blurs the edge.
TEST(MatrixFill, EqualWithinTwoToTheMinus23) {
    const struct {
        double a, b;
        bool equal;
    } cases[] = {
        {1.0, 1.0 + 0x1p-23, true}, {1.0, 1.0 + 0x1p-22, false},
        {0.0, -0x1p-23, true},      {kNaN, 5.0, true},  // a NaN difference is none
        {1e300, -1e300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        // The tested value sits in column 1 behind an equal column 0, so a comparison that stopped
        // after the first column would be caught.
        Table a({{0, c.a}});
        Table b({{0, c.b}});
        EXPECT_EQ(equalM(a, b, 1, 2), c.equal);
    }
    Table a({{1, 2}});
    Table b({{3, 4}});
    EXPECT_TRUE(equalM(a, a, 1, 2));
    // With zero rows nothing is compared, so even different tables count as equal.
    EXPECT_TRUE(equalM(a, b, 0, 2));
    EXPECT_FALSE(equalM(a, b, 1, 2));
    initM(a, 3.5, 1, 2);
    expectTable(a, {{3.5, 3.5}});
}

TEST(SymmetricEigen, DiagonalMatrixSortsDescending) {
    Table a({{1, 0, 0}, {0, 3, 0}, {0, 0, 2}});
    std::vector<double> d;
    ASSERT_TRUE(symmetricEigen(a, 3, d));
    EXPECT_EQ(d, (std::vector<double>{3, 2, 1}));
    // Unit eigenvectors e1, e2, e0 as the columns, in that order.
    const int unitRow[3] = {1, 2, 0};
    // The value 3 stood at index 1, 2 at index 2 and 1 at index 0, which gives the rows 1, 2, 0.
    // Absolute values are compared because renormEVV1 keeps whatever sign a column has.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(std::fabs(a[i][j]), i == unitRow[j] ? 1.0 : 0.0);
}

TEST(SymmetricEigen, EigenvectorsWithin1e12) {
    const std::vector<std::vector<double>> matrices[] = {
        {{2, 1}, {1, 2}},
        {{4, 1, -2, 2}, {1, 2, 0, 1}, {-2, 0, 3, -2}, {2, 1, -2, -1}},
        {{1, 1e-3, 0}, {1e-3, 1, 1e-3}, {0, 1e-3, 1}},
        {{5}},
    };
    for (const auto& m : matrices) {
        const int n = int(m.size());
        SCOPED_TRACE(testing::Message() << n << " x " << n);
        Table original(n, n);
        Table a(n, n);
        // Fills two copies, since the eigen sequence replaces a with the eigenvectors and the
        // check needs the matrix as it was.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) original[i][j] = a[i][j] = m[i][j];
        std::vector<double> d;
        ASSERT_TRUE(symmetricEigen(a, n, d));
        // Read backwards the values must ascend, which means d descends; equal neighbours are
        // allowed.
        EXPECT_TRUE(std::is_sorted(d.rbegin(), d.rend()));
        expectEigenPairs(original, a, d);
    }
    // Worked by hand: (1, 1) is stretched by 3 and (1, -1) by 1, so the first unit vector has both
    // components sqrt(0.5) in size and of the same sign. The overall sign is left open.
    Table a({{2, 1}, {1, 2}});
    std::vector<double> d;
    ASSERT_TRUE(symmetricEigen(a, 2, d));
    EXPECT_NEAR(d[0], 3, 1e-15);
    EXPECT_NEAR(d[1], 1, 1e-15);
    EXPECT_NEAR(std::fabs(a[0][0]), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(a[0][0], a[1][0], 1e-15);
}

// No comparison with NaN can show that a value has become small, so the iteration must give up and
// report failure instead of running on.
TEST(SymmetricEigen, NaNNeverConverges) {
    Table a({{1, kNaN}, {kNaN, 1}});
    std::vector<double> d;
    EXPECT_FALSE(symmetricEigen(a, 2, d));
}

TEST(SymmetricEigen, SortTakesTheLastOfEqualValues) {
    double d[3] = {1, 1, 0};
    Table z({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    sortEVV(d, z, 3);
    // The later equal value is taken, so the first two columns change.
    expectTable(z, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}});
    // Place 0 takes the 2 from the end, giving 2, NaN, 1. At place 1 the 1 does not compare
    // greater than the NaN, so nothing moves and the 1 stays last.
    double withNaN[3] = {1, kNaN, 2};
    Table y({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    sortEVV(withNaN, y, 3);
    // A NaN is never taken as the largest; one at the place being filled
    // stays there.
    EXPECT_EQ(withNaN[0], 2);
    EXPECT_TRUE(std::isnan(withNaN[1]));
    EXPECT_EQ(withNaN[2], 1);
}

TEST(SymmetricEigen, Renormalisation) {
    const double h = std::sqrt(0.5);
    // Column sums: positive, negative, zero.
    Table z1({{3, -3, 2}, {4, -4, -2}});
    // Null eigenvalues are accepted here because the lengths come from the columns alone. Columns
    // (3, 4) and (-3, -4) have length 5 and give 0.6 and 0.8 with their signs kept; (2, -2) gives
    // h and -h.
    renormEVV1(nullptr, z1, 2, 3);
    expectTable(z1, {{0.6, -0.6, h}, {0.8, -0.8, -h}}, 1e-15);
    Table z2({{3, -3, 2}, {4, -4, -2}});
    // Unlike renormEVV1, this one also chooses the sign: a column with a negative or zero sum is
    // turned round, so (-3, -4) becomes (0.6, 0.8) and (2, -2) becomes (-h, h).
    renormEVV(nullptr, z2, 2, 3);
    expectTable(z2, {{0.6, 0.6, -h}, {0.8, 0.8, h}}, 1e-15);
}

TEST_F(MatrixRoutines, ClassicalScalingOfPointsOnALine) {
    // Pairwise distances of the points 0, 1, 2, 3 on a line. One axis explains them fully, hence
    // an error of 0 percent and a first axis of 100 percent.
    Table a({{0, 1, 2, 3}, {1, 0, 1, 2}, {2, 1, 0, 1}, {3, 2, 1, 0}});
    double out[4];
    ASSERT_TRUE(disgeoM(a, 4, out));
    EXPECT_NEAR(out[0], 0, 1e-9);
    EXPECT_NEAR(out[1], 100, 1e-9);
    EXPECT_NEAR(out[2], 0, 1e-9);
    // The last column holds the sorted eigenvalues: 5 (the spread of the
    // centred points -1.5, -0.5, 0.5, 1.5), then zeros.
    EXPECT_NEAR(a[0][3], 5, 1e-12);
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(a[i][3], 0, 1e-12);
    // The first column is the unit coordinate of the points; its sum is
    // zero, so its sign is not fixed.
    const double first[4] = {-1.5, -0.5, 0.5, 1.5};
    // Comes out as +1 or -1. Taking the sign from the first point and using it for all four checks
    // that the points share one orientation.
    const double scale = a[0][0] / (first[0] / std::sqrt(5.0));
    EXPECT_NEAR(std::fabs(scale), 1, 1e-12);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i][0], scale * first[i] / std::sqrt(5.0), 1e-12);
    // The small axes may print as -0.00.
    const std::string head = " Info> Non-Euclidean error   0.00%; 1st axis: 100.00%, 2nd axis: ";
    EXPECT_EQ(state_.out.substr(0, head.size()), head);
    EXPECT_EQ(state_.out.back(), '\n');
}

TEST_F(MatrixRoutines, ClassicalScalingReportsNoConvergenceWhenAsked) {
    Table a({{0, 1, kNaN}, {1, 0, 1}, {kNaN, 1, 0}});
    // The sevens are markers: if the call fails, out must be left as it was.
    double out[4] = {7, 7, 7, 7};
    bool converged = true;
    EXPECT_FALSE(disgeoM(a, 3, out, &converged));
    EXPECT_FALSE(converged);
    EXPECT_EQ(out[0], 7);
    // When the caller passes the flag, failure is reported through it alone and no message is
    // written.
    EXPECT_EQ(state_.out, "");

    // The 3-4-5 triangle is a true plane figure. The flag is still false from the call before, so
    // this also shows that success sets it again.
    Table b({{0, 3, 4}, {3, 0, 5}, {4, 5, 0}});
    EXPECT_TRUE(disgeoM(b, 3, out, &converged));
    EXPECT_TRUE(converged);
}

// A 3 x 4 transformation [R | t] as 12 values.
struct Transform {
    double v[12];
};

Transform transformOf(const double (&r)[3][3], const double (&t)[3]) {
    Transform x{};
    for (int i = 0; i < 3; ++i) {
        // Each row takes four values: three of R, then its part of t. Element (1, 2) lands at 4 *
        // 1 + 2 = 6 and t[1] at 7.
        for (int j = 0; j < 3; ++j) x.v[4 * i + j] = r[i][j];
        x.v[4 * i + 3] = t[i];
    }
    return x;
}

constexpr double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Sends x to y and y to -x, a turn of +90 degrees about z.
constexpr double kQuarterZ[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
constexpr double kHalfX[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
// Swaps x and y and negates z, so it leaves the direction (1, 1, 0) in place. Like every half turn
// it is symmetric, so the axis cannot be read from R minus its transpose.
constexpr double kHalfXY[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}};

TEST_F(MatrixRoutines, ScrewAxes) {
    // For the quarter turn with t = (1, -1, 0), the point (1, 0, 0) is turned to (0, 1, 0) and
    // shifted back to (1, 0, 0), so it lies on the axis. In the case that flips, the shift along z
    // is -2: the axis is reversed to make the rise +2, and the angle changes sign with it.
    const struct {
        const char* name;
        // Points at the first row of one of the 3 x 3 constants above, so the table holds no copy
        // of the matrix.
        const double (*r)[3];
        double t[3];
        double axis[3], point[3], angle, rise;
        const char* line;
    } cases[] = {
        {"pure translation",
         kIdentity,
         {0, 0, 5},
         {0, 0, 1},
         {0, 0, 0},
         0,
         5,
         " Info> out.hRise=shift=5.000000 A, out.rAngle=angle=0.000000 deg [pure translation]\n"},
        {"no motion",
         kIdentity,
         {0, 0, 0},
         {0, 0, 1},
         {0, 0, 0},
         0,
         0,
         " Info> out.hRise=shift=0.000000 A, out.rAngle=angle=0.000000 deg [pure translation]\n"},
        {"quarter turn through (1, 0, 0)",
         kQuarterZ,
         {1, -1, 0},
         {0, 0, 1},
         {1, 0, 0},
         90,
         0,
         " Info> out.hRise=hel_rise=0.000000 A, out.rAngle=rot_angle=90.000000 deg, "
         "out.pAxis=axis_point\n"},
        {"negative rise flips",
         kQuarterZ,
         {1, -1, -2},
         {0, 0, -1},
         {1, 0, 0},
         -90,
         2,
         " Info> out.hRise=hel_rise=2.000000 A, out.rAngle=rot_angle=-90.000000 deg, "
         "out.pAxis=axis_point\n"},
        {"pure rotation",
         kQuarterZ,
         {0, 0, 3},
         {0, 0, 1},
         {0, 0, 0},
         90,
         0,
         " Info> out.hRise=shift=0.000000 A, out.rAngle=angle=90.000000 deg [pure rotation]\n"},
        {"half turn about x",
         kHalfX,
         {0, 0, 0},
         {1, 0, 0},
         {0, 0, 0},
         180,
         0,
         " Info> out.hRise=shift=0.000000 A, out.rAngle=angle=180.000000 deg [pure rotation]\n"},
        {"half turn about x + y",
         kHalfXY,
         {0, 0, 0},
         {std::sqrt(0.5), std::sqrt(0.5), 0},
         {0, 0, 0},
         180,
         0,
         " Info> out.hRise=shift=0.000000 A, out.rAngle=angle=180.000000 deg [pure rotation]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case compares the complete output, so the line left by the case before has to go
        // first.
        state_.out.clear();
        // transformOf takes a reference to a whole 3 x 3 array, while the case holds only a
        // pointer to rows, so the values are copied into a real array.
        double r[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r[i][j] = c.r[i][j];
        const Transform x = transformOf(r, c.t);
        double axis[3] = {0, 0, 0};
        double point[3] = {0, 0, 0};
        double angle = 0;
        double rise = 0;
        ASSERT_TRUE(axisV(x.v, axis, point, angle, rise));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(axis[i], c.axis[i], 1e-12);
            EXPECT_NEAR(point[i], c.point[i], 1e-12);
        }
        EXPECT_NEAR(angle, c.angle, 1e-12);
        EXPECT_NEAR(rise, c.rise, 1e-12);
        EXPECT_EQ(state_.out, c.line);
    }
}

TEST_F(MatrixRoutines, ScrewAxisWarningsAndFailure) {
    // The warning line is written whatever the switches say.
    state_.warnOn = false;
    state_.infoOn = false;
    const double doubled[3][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    const Transform big = transformOf(doubled, {0, 0, 0});
    double axis[3] = {0, 0, 0};
    double point[3] = {0, 0, 0};
    double angle = 0;
    double rise = 0;
    // A doubled identity has determinant 2 * 2 * 2 = 8. That brings a warning but no failure, and
    // with information off the warning is the entire output.
    EXPECT_TRUE(axisV(big.v, axis, point, angle, rise));
    EXPECT_EQ(state_.out, " Warning> rotation(?) matrix determinant is 8.000000\n");

    // R - I of rank one: every minor of the axis system is zero.
    state_.out.clear();
    // Subtracting the identity leaves only the row (-1, 1, 0), so no axis direction can be solved
    // for. The determinant is 0 as well, so the warning comes before the failure.
    const double flat[3][3] = {{0, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    const Transform degenerate = transformOf(flat, {1, 0, 0});
    angle = rise = 0;
    EXPECT_FALSE(axisV(degenerate.v, axis, point, angle, rise));
    EXPECT_EQ(state_.out, " Warning> rotation(?) matrix determinant is 0.000000\n");
}

// axisM takes a bare rotation without a shift, so the point has to come back as the origin. The
// angles here are not negative, and the sense of the turn is carried by the axis.
TEST_F(MatrixRoutines, RotationAxes) {
    const struct {
        const char* name;
        std::initializer_list<std::initializer_list<double>> r;
        double axis[3], angle;
    } cases[] = {
        {"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 1}, 0},
        {"half turn about x", {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {1, 0, 0}, 180},
        {"quarter turn about z", {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 0, 1}, 90},
        {"quarter turn about -y", {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {0, -1, 0}, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Table r(c.r);
        // Starting values that no case expects, so an output the routine fails to write shows up.
        double axis[3] = {9, 9, 9};
        double point[3] = {9, 9, 9};
        double angle = -1;
        axisM(r, axis, point, angle);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(axis[i], c.axis[i], 1e-12);
            EXPECT_EQ(point[i], 0);
        }
        EXPECT_NEAR(angle, c.angle, 1e-12);
    }
    // Proper rotations write nothing, even with information switched on; axisV in contrast reports
    // its result.
    EXPECT_EQ(state_.out, "");
    state_.warnOn = false;
    Table scaled({{3, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    double axis[3], point[3], angle = 0;
    axisM(scaled, axis, point, angle);
    // The text is compared letter by letter, and its wording differs from the line axisV writes.
    EXPECT_EQ(state_.out, " Warning> rotaion(?) matrix determinant is 3.000000\n");
}

TEST(Covariance, TensorOfColumns) {
    Table x({{1, 2, 5}, {2, 4, 5}, {3, 6, 5}});
    Table t(3, 3);
    // The columns are the variables. Column 0 deviates by -1, 0, 1, and the squares are divided by
    // the 3 rows, giving 2/3. Column 1 is twice column 0, so its variance is 4v and the shared
    // term 2v; the constant column gives zeros.
    tensorM(x, t, 3, 3);
    const double v = 2.0 / 3.0;
    expectTable(t, {{v, 2 * v, 0}, {2 * v, 4 * v, 0}, {0, 0, 0}}, 1e-15);
}

TEST_F(MatrixRoutines, DistanceMatrixCheck) {
    // The size checks come before any element is read as a distance: the 2 x 2 table is otherwise
    // faultless and is still refused. NaN never equals itself, so a mirrored pair of NaNs counts
    // as asymmetric.
    const struct {
        const char* name;
        std::vector<std::vector<double>> rows;
        int cols;
        // An empty message marks the case that must be accepted.
        const char* message;
    } cases[] = {
        {"non-square", {{0, 1, 2}, {1, 0, 1}}, 3, "Non-square distance matrix\n"},
        {"2 x 2", {{0, 1}, {1, 0}}, 2, "Matrix size too small\n"},
        {"diagonal",
         {{0, 1, 2}, {1, 0, 1}, {2, 1, 1}},
         3,
         "Non-zero diagonal elements in the distance matrix\n"},
        {"asymmetric",
         {{0, 1, 2}, {1, 0, 1}, {2, 3, 0}},
         3,
         "The matrix specified does not look like a distance matrix\n"},
        {"NaN",
         {{0, kNaN, 2}, {kNaN, 0, 1}, {2, 1, 0}},
         3,
         "The matrix specified does not look like a distance matrix\n"},
        // The diagonal of a row is tested before its symmetry.
        {"diagonal first",
         {{0, 1, 2}, {5, 1, 1}, {2, 1, 0}},
         3,
         "Non-zero diagonal elements in the distance matrix\n"},
        {"good", {{0, 1, 2}, {1, 0, 1}, {2, 1, 0}}, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state_.errors.clear();
        const int rows = int(c.rows.size());
        Table a(rows, c.cols);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < c.cols; ++j) a[i][j] = c.rows[i][j];
        // The expected result follows from the message: the check succeeds exactly when no error
        // is expected.
        EXPECT_EQ(checkDistanceM(a, rows, c.cols), *c.message == 0);
        EXPECT_EQ(state_.errors, c.message);
    }
}

// A wrong shape is a script error, but an asymmetric matrix is not: it only returns false with two
// information lines, so that the caller can go on with the general method.
TEST_F(MatrixRoutines, SymmetryCheck) {
    Table wide({{1, 2, 3}, {2, 1, 3}});
    EXPECT_FALSE(checkSymmetricE(wide, 2, 3));
    EXPECT_EQ(state_.errors, "non-square matrix\n");
    state_.errors.clear();
    Table one({{1}});
    EXPECT_FALSE(checkSymmetricE(one, 1, 1));
    EXPECT_EQ(state_.errors, "matrix size too small\n");
    state_.errors.clear();
    // Only the pair 4 and 4.5 differs, in the last row, so the check has to go through to the end.
    Table skew({{1, 2, 3}, {2, 1, 4}, {3, 4.5, 1}});
    EXPECT_FALSE(checkSymmetricE(skew, 3, 3));
    EXPECT_EQ(state_.errors, "");
    EXPECT_EQ(state_.out,
              " Info> the matrix specified does not look symmetric.\n"
              " Info> Call non symmetric method...\n");
    state_.out.clear();
    // The diagonal of ones is fine here, while checkDistanceM would refuse it.
    Table sym({{1, 2, 3}, {2, 1, 4}, {3, 4, 1}});
    EXPECT_TRUE(checkSymmetricE(sym, 3, 3));
    EXPECT_EQ(state_.out, "");
}

TEST(DoubleOrder, SortsAndTakesNaNAsEqual) {
    double v[3] = {3, 1, 2};
    std::qsort(v, 3, sizeof(double), dba1ix);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 3);
    // NaN is neither less nor greater than any number, so a pair that holds one gives 0, the same
    // answer as for equal values.
    const struct {
        double a, b;
        int want;
    } cases[] = {{1, 2, -1}, {2, 1, 1}, {2, 2, 0}, {kNaN, 1, 0}, {1, kNaN, 0}, {kNaN, kNaN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(dba1ix(&c.a, &c.b), c.want);
    }
}

// A 3 x 3 non-symmetric matrix S diag(1, 2, 3) S^-1 with S of columns
// (1, 0, 1), (1, 1, 0), (0, 1, 1): eigenvalues 1, 2, 3 worked by hand.
const std::initializer_list<std::initializer_list<double>> kNonSymmetric = {
    {1.5, 0.5, -0.5}, {-0.5, 2.5, 0.5}, {-1, 1, 2}};

TEST(GeneralEigen, BalanceHessenbergAndQr) {
    // This group of routines counts rows and columns from 1, so the table gets an unused row and
    // column 0.
    Table a(kNonSymmetric, true);
    eigenvaluesBalancM(a, 3);
    hessenbergReductionM(a, 3);
    // Index 0 is unused here too, so five places hold up to the four eigenvalues needed below.
    double wr[5] = {0, 0, 0, 0, 0};
    double wi[5] = {0, 0, 0, 0, 0};
    ASSERT_TRUE(findEigenValuesForHessenbergM(a, 3, wr, wi));
    // The routine promises no order for the eigenvalues, so indices 1 to 3 are copied out and
    // sorted before the comparison.
    std::vector<double> values(wr + 1, wr + 4);
    std::sort(values.begin(), values.end());
    EXPECT_NEAR(values[0], 1, 1e-12);
    EXPECT_NEAR(values[1], 2, 1e-12);
    EXPECT_NEAR(values[2], 3, 1e-12);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(wi[i], 0);

    // A quarter turn has the eigenvalues +i and -i.
    Table turn({{0, -1}, {1, 0}}, true);
    // Any 2 x 2 matrix is already in Hessenberg form, so the two preparing steps can be left out.
    ASSERT_TRUE(findEigenValuesForHessenbergM(turn, 2, wr, wi));
    EXPECT_NEAR(wr[1], 0, 1e-15);
    EXPECT_NEAR(wr[2], 0, 1e-15);
    EXPECT_NEAR(std::fabs(wi[1]), 1, 1e-15);
    // Complex eigenvalues of a real matrix come in conjugate pairs, and the two imaginary parts
    // must be exact opposites.
    EXPECT_EQ(wi[1], -wi[2]);

    // A 4 x 4 companion matrix of (x-1)(x-2)(x-3)(x-4) = x^4 - 10x^3 + 35x^2 - 50x + 24.
    Table companion({{10, -35, 50, -24}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, true);
    // The first row holds the polynomial's coefficients with their signs changed, so the roots 1
    // to 4 are the eigenvalues.
    eigenvaluesBalancM(companion, 4);
    hessenbergReductionM(companion, 4);
    ASSERT_TRUE(findEigenValuesForHessenbergM(companion, 4, wr, wi));
    std::vector<double> four(wr + 1, wr + 5);
    std::sort(four.begin(), four.end());
    // Deflation judges sub-diagonals in single precision.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(four[size_t(i)], i + 1, 1e-6);
}

TEST(GeneralEigen, BalancingScalesByPowersOfTwo) {
    Table a({{1, 100}, {0.01, 1}}, true);
    eigenvaluesBalancM(a, 2);
    // Row 1 divided by 128 and column 1 multiplied by it; the diagonal stays.
    EXPECT_EQ(a[1][1], 1);
    EXPECT_EQ(a[1][2], 100.0 / 128);
    // The product of the two off-diagonal elements stays 1 (0.78125 * 1.28), so the eigenvalues
    // are kept. Scaling by a power of two is exact in double, which is why these lines compare for
    // equality.
    EXPECT_EQ(a[2][1], 0.01 * 128);
    EXPECT_EQ(a[2][2], 1);
    // An infinite sum is left alone instead of scaled for ever.
    Table inf({{1, 1}, {std::numeric_limits<double>::infinity(), 1}}, true);
    eigenvaluesBalancM(inf, 2);
    EXPECT_EQ(inf[1][2], 1);
}

TEST(GeneralEigen, HessenbergFormKeepsTheEigenvalues) {
    Table a({{4, 1, 2, 3}, {2, 3, 1, 1}, {1, 2, 5, 1}, {3, 1, 1, 2}}, true);
    // Each exchange or elimination of rows is matched by the inverse step on the columns; row
    // steps alone would change the eigenvalues. The diagonal 4 + 3 + 5 + 2 gives the 14 checked
    // below.
    hessenbergReductionM(a, 4);
    // The trace is kept; the largest pivot of column 1 (the 3 of row 4)
    // was brought up to row 2.
    EXPECT_NEAR(a[1][1] + a[2][2] + a[3][3] + a[4][4], 14, 1e-12);
    EXPECT_EQ(a[2][1], 3);
}

TEST(GeneralEigen, CharacteristicPolynomialAndRoots) {
    // (x-1)(x-2): c = (-3, 2); with n = 3, -(x-1)(x-2)(x-3) = -x^3 + 6x^2 - 11x + 6.
    const double c2[2] = {-3, 2};
    const double c3[3] = {6, -11, 6};
    const struct {
        const double* c;
        int n;
        double x;
        long double want;
    } values[] = {{c2, 2, 1, 0}, {c2, 2, 3, 2}, {c2, 2, 0, 2}, {c3, 3, 4, -6}, {c3, 3, 2, 0}};
    for (const auto& v : values) {
        SCOPED_TRACE(testing::Message() << v.n << " at " << v.x);
        EXPECT_EQ(pnValue(v.c, v.x, v.n), v.want);
    }
    for (const auto& p : {std::pair{c2, 2}, std::pair{c3, 3}}) {
        SCOPED_TRACE(p.second);
        double roots[3];
        // Starts at an impossible count, so a call that fails to set it is noticed.
        int count = -1;
        pnRoots(p.first, roots, p.second, count);
        // Has to stop the test on a wrong count, because the sort and the loop below read that
        // many roots.
        ASSERT_EQ(count, p.second);
        std::sort(roots, roots + count);
        for (int i = 0; i < count; ++i) EXPECT_NEAR(roots[i], i + 1, 1e-8);
    }
    // x^2 + 1 has no real root.
    const double none[2] = {0, 1};
    double roots[2];
    int count = -1;
    pnRoots(none, roots, 2, count);
    EXPECT_EQ(count, 0);
}

TEST(GeneralEigen, EigenvaluesFromThePolynomial) {
    Table a(kNonSymmetric);
    // egenValuesM allocates the array and hands it over; the caller frees it with freeV.
    double* roots = nullptr;
    int count = 0;
    ASSERT_TRUE(egenValuesM(a, 3, roots, count));
    ASSERT_EQ(count, 3);
    std::sort(roots, roots + 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(roots[i], i + 1, 1e-8);
    // Must come before the next call, which overwrites the pointer.
    freeV(roots);
    // e_0 alone spans nothing more when it is an eigenvector of a
    // triangular matrix: the system cannot be triangularised.
    Table upper({{1, 2, 3}, {0, 4, 5}, {0, 0, 6}});
    EXPECT_FALSE(egenValuesM(upper, 3, roots, count));
    // On failure the pointer is set to null, so there is nothing to free and the old address
    // cannot be used by mistake.
    EXPECT_EQ(roots, nullptr);
}

TEST(GeneralEigen, GaussTransRepairsZeroPivots) {
    Table fromRow({{0, 1, 2}, {1, 1, 1}, {2, 0, 1}});
    ASSERT_TRUE(gaussTrans(fromRow, 3, 3));
    // The zero pivot is repaired by adding a lower row, not by exchanging: (0, 1, 2) + (1, 1, 1) =
    // (1, 2, 3). Only this row is compared in full; the loop below checks the zeros under the
    // diagonal.
    expectTable(fromRow, {{1, 2, 3}}, 0);
    for (int i = 1; i < 3; ++i)
        for (int j = 0; j < i; ++j) EXPECT_EQ(fromRow[i][j], 0);
    // No lower row helps: the later columns do, at both pivots.
    Table fromColumn({{0, 2, 1}, {0, 1, 3}});
    // Adding column 1 to column 0 gives (2, 2, 1) and (1, 1, 3), and elimination leaves (0, 0,
    // 2.5). That pivot is zero again, so column 2 is added to column 1, giving (2, 3, 1) and (0,
    // 2.5, 2.5).
    ASSERT_TRUE(gaussTrans(fromColumn, 2, 3));
    expectTable(fromColumn, {{2, 3, 1}, {0, 2.5, 2.5}});
    // A zero column limits the rank to 2. Repairs help the first two pivots, but the last one ends
    // as 0 with no row or column left to add.
    Table singular({{0, 2, 1}, {0, 1, 1}, {0, 3, 1}});
    EXPECT_FALSE(gaussTrans(singular, 3, 3));
    Table hopeless({{0, 0}, {0, 0}});
    EXPECT_FALSE(gaussTrans(hopeless, 2, 2));
}

TEST(GeneralEigen, EigenvectorsByInverseIteration) {
    Table a(kNonSymmetric);
    // Near each eigenvalue; exact ones make a - lambda I exactly singular.
    const double lambda[3] = {1 + 1e-9, 2 + 1e-9, 3 + 1e-9};
    Table z(3, 3);
    ASSERT_TRUE(eigenVectors(a, lambda, z, 3, 3));
    // Columns (1, 0, 1), (1, 1, 0) and (0, 1, 1) scaled to a first component 1.
    EXPECT_NEAR(z[0][0], 1, 1e-6);
    EXPECT_NEAR(z[1][0], 0, 1e-6);
    EXPECT_NEAR(z[2][0], 1, 1e-6);
    EXPECT_NEAR(z[1][1], 1, 1e-6);
    EXPECT_NEAR(z[2][1], 0, 1e-6);
    // The identity minus 1 times itself is the zero matrix, so no pivot can be found and the call
    // must fail.
    const double exact[1] = {1};
    Table identity({{1, 0}, {0, 1}});
    Table w(2, 1);
    EXPECT_FALSE(eigenVectors(identity, exact, w, 2, 1));
}

TEST(TestUtilities, RandomFillsStayInRange) {
    // A fixed seed makes each run on the same library draw the same numbers.
    std::srand(7);
    Table a(4, 5);
    randomM(a, -2, 3, 4, 5);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) {
            EXPECT_GE(a[i][j], -2);
            EXPECT_LE(a[i][j], 3);
        }
    // The range 10 to 11 does not overlap the earlier fill of -2 to 3, so a band element left
    // unwritten would be seen. Elements further from the diagonal must be set to zero.
    randomMTridiagonal(a, 10, 11, 4, 5);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) {
            if (std::abs(i - j) <= 1) {
                EXPECT_GE(a[i][j], 10);
                EXPECT_LE(a[i][j], 11);
            } else {
                EXPECT_EQ(a[i][j], 0);
            }
        }
    randM(a, 4, 5);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) {
            EXPECT_GE(a[i][j], -1);
            EXPECT_LE(a[i][j], 1);
        }
}

TEST(TestUtilities, PrintsToStandardOutput) {
    const double v[2] = {1, -2.5};
    Table m({{1, 2}, {3, 4.25}});
    testing::internal::CaptureStdout();
    printV(v, 2);
    printM(m, 2, 2);
    // Moves the text still buffered by stdio into the captured stream before it is read.
    std::fflush(stdout);
    // printV uses exponent form and printM five decimals. Both put a space after each number,
    // including the last, and end with an empty line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "1.000000e+00 -2.500000e+00 \n\n1.00000 2.00000 \n3.00000 4.25000 \n\n");
}

TEST(TestUtilities, GreatestCommonDivisor) {
    // Covers both argument orders, coprime and equal numbers, and a pair far apart in size. 48 = 4
    // * 12 and 180 = 15 * 12 share no larger factor, so 12 is the answer.
    const struct {
        int a, b, want;
    } cases[] = {{12, 18, 6}, {18, 12, 6}, {7, 13, 1}, {5, 5, 5}, {1, 1000000, 1}, {48, 180, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(nod(c.a, c.b), c.want);
    }
}

}  // namespace
