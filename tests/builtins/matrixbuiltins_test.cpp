// The routines under the matrix and data-analysis built-ins: the layouts
// of Join, the symmetric eigen-decomposition, distances between rows,
// spreads, straight-line fits, cumulative integrals and both smoothings.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "builtins/matrixbuiltins.h"
#include "containers/vunmatrix.h"

namespace matrixbuiltins_test {

namespace {

using Rows = std::initializer_list<std::initializer_list<double>>;
using Values = std::vector<double>;

// Builds a matrix from nested braces, one inner list per row. The column count comes from the
// first row alone, so all rows must be equally long: a longer one would write past the last
// column. An empty list gives 0 x 0 without touching begin(), which then points at no row.
FloatMatrix matrixOf(Rows rows) {
    const int n = static_cast<int>(rows.size());
    const int m = n == 0 ? 0 : static_cast<int>(rows.begin()->size());
    FloatMatrix a(n, m, true);
    int r = 0;
    for (const auto& row : rows) {
        int c = 0;
        for (double x : row) a.q(r, c++) = x;
        ++r;
    }
    return a;
}

// A wanted NaN is matched with isnan, because EXPECT_NEAR fails for NaN on either side. The size
// check comes first since got is indexed by the length of want. As an ASSERT it leaves only this
// helper; the calling test runs on.
void expectValues(const Values& got, const Values& want, double tolerance = 1e-12) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("value " + std::to_string(i));
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << got[i];
        } else {
            EXPECT_NEAR(got[i], want[i], tolerance);
        }
    }
}

TEST(JoinMatrix, RowsColumnsAndUpperTriangle) {
    struct Case {
        const char* what;
        FloatMatrix m;
        MatrixJoin order;
        Values want;
    };
    // Columns of the 2 x 3 matrix go down each column in turn: 1, 4, then 2, 5, then 3, 6.
    // UpperTriangle leaves out the diagonal and reads row by row, so n x n gives n(n - 1) / 2
    // values: three for 3 x 3, and none for 1 x 1.
    const Case cases[] = {
        {"rows", matrixOf({{1, 2}, {3, 4}}), MatrixJoin::Rows, {1, 2, 3, 4}},
        {"columns", matrixOf({{1, 2}, {3, 4}}), MatrixJoin::Columns, {1, 3, 2, 4}},
        {"distance", matrixOf({{1, 2}, {3, 4}}), MatrixJoin::UpperTriangle, {2}},
        {"rows of 2 x 3", matrixOf({{1, 2, 3}, {4, 5, 6}}), MatrixJoin::Rows, {1, 2, 3, 4, 5, 6}},
        {"columns of 2 x 3",
         matrixOf({{1, 2, 3}, {4, 5, 6}}),
         MatrixJoin::Columns,
         {1, 4, 2, 5, 3, 6}},
        {"distance of 3 x 3",
         matrixOf({{0, 1, 2}, {1, 0, 3}, {2, 3, 0}}),
         MatrixJoin::UpperTriangle,
         {1, 2, 3}},
        {"distance of 1 x 1", matrixOf({{5}}), MatrixJoin::UpperTriangle, {}},
        {"rows of 0 x 0", FloatMatrix(0, 0, true), MatrixJoin::Rows, {}},
        {"columns of 0 x 0", FloatMatrix(0, 0, true), MatrixJoin::Columns, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long count = joinedCount(c.m, c.order);
        // This must stop the case on a mismatch: got is sized from the wanted values, and
        // joinMatrix receives only a pointer, no length.
        ASSERT_EQ(count, static_cast<long>(c.want.size()));
        Values got(c.want.size() + 1, -7.0);  // one guard value past the end
        joinMatrix(c.m, c.order, got.data());
        // A write one place past the joined values would have replaced the -7. The slot also means
        // that the cases expecting nothing still pass a pointer to real storage.
        EXPECT_EQ(got.back(), -7.0);
        got.pop_back();
        expectValues(got, c.want);
    }
}

// A v = lambda v for every column, unit columns, descending values.
void expectEigenPairs(const FloatMatrix& a, const FloatMatrix& z, const Values& values) {
    const int n = a.sizeRow;
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE("eigenpair " + std::to_string(k));
        if (k > 0) {
            // Equal neighbours are allowed, so a repeated eigenvalue would pass.
            EXPECT_GE(values[k - 1], values[k]);
        }
        double norm = 0.0;
        for (int i = 0; i < n; ++i) {
            // Element i of the product of a with column k of z. Eigenvectors are the columns of z,
            // hence z.data[j][k] with the row index first.
            double av = 0.0;
            for (int j = 0; j < n; ++j) av += a.data[i][j] * z.data[j][k];
            // Both sides change sign together when the column is negated, so the check holds for
            // whichever sign the solver picks.
            EXPECT_NEAR(av, values[k] * z.data[i][k], 1e-12);
            norm += z.data[i][k] * z.data[i][k];
        }
        // Without this a column of zeros would pass, since it satisfies A v = lambda v for any
        // lambda.
        EXPECT_NEAR(norm, 1.0, 1e-12);
    }
}

TEST(EigenOfSymmetricMatrix, ValuesDescendAndColumnsAreUnitEigenvectors) {
    const double r2 = std::sqrt(2.0);
    struct Case {
        const char* what;
        FloatMatrix a;
        Values values;
    };
    // For {{2, 1}, {1, 2}} the trace is 4 and the determinant 3, giving 3 and 1. The order goes by
    // signed value, not by size, so -2 comes after 2. The 4 x 4 case lists no values and is judged
    // by its eigenpairs alone.
    const Case cases[] = {
        {"2 x 2", matrixOf({{2, 1}, {1, 2}}), {3, 1}},
        {"diagonal", matrixOf({{1, 0, 0}, {0, 3, 0}, {0, 0, 2}}), {3, 2, 1}},
        {"tridiagonal", matrixOf({{4, 1, 0}, {1, 4, 1}, {0, 1, 4}}), {4 + r2, 4, 4 - r2}},
        {"negative values", matrixOf({{0, 2}, {2, 0}}), {2, -2}},
        {"4 x 4", matrixOf({{4, 1, 2, 0.5}, {1, 3, 0, 1}, {2, 0, 5, 1.5}, {0.5, 1, 1.5, 2}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // symmetricEigen takes the matrix in z and leaves the eigenvectors there, so it is given a
        // copy, and c.a remains for checking the products.
        FloatMatrix z(c.a);
        Values values(c.a.sizeRow);
        ASSERT_EQ(symmetricEigen(z, values.data()), EigenOutcome::Done);
        if (!c.values.empty()) expectValues(values, c.values);
        expectEigenPairs(c.a, z, values);
    }
}

TEST(EigenOfSymmetricMatrix, FirstVectorOfTheTwoByTwo) {
    FloatMatrix z = matrixOf({{2, 1}, {1, 2}});
    Values values(2);
    ASSERT_EQ(symmetricEigen(z, values.data()), EigenOutcome::Done);
    const double h = std::sqrt(0.5);
    // The eigenvector for 3 is (1, 1) / sqrt(2) up to its sign. So the first component is compared
    // by size, and the second with the first, which also demands that both have the same sign.
    EXPECT_NEAR(std::fabs(z.data[0][0]), h, 1e-12);
    EXPECT_NEAR(z.data[0][0], z.data[1][0], 1e-12);
}

// A NaN in the input has to come back as an outcome, not as Done with meaningless values. What z
// and values hold afterwards is left open.
TEST(EigenOfSymmetricMatrix, ANaNNeverConverges) {
    FloatMatrix z = matrixOf({{NAN, 1}, {1, 2}});
    Values values(2);
    EXPECT_EQ(symmetricEigen(z, values.data()), EigenOutcome::NotFound);
}

TEST(RowDistances, BetweenTheRowsOfOneOrTwoMatrices) {
    const FloatMatrix points = matrixOf({{0, 0}, {3, 4}, {6, 8}});
    // The caller sizes the result: n x n for one matrix, and rows of the first by rows of the
    // second for two, as with the 3 x 2 cross below.
    FloatMatrix square(3, 3, false);
    rowDistances(points, square);
    const double want[3][3] = {{0, 5, 10}, {5, 0, 5}, {10, 5, 0}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_DOUBLE_EQ(square.data[i][j], want[i][j]) << i << j;
        }
    }

    const FloatMatrix others = matrixOf({{0, 4}, {3, 0}});
    FloatMatrix cross(3, 2, false);
    rowDistances(points, others, cross);
    // The last row is the point (6, 8): to (0, 4) the squares are 36 + 16 = 52, to (3, 0) they are
    // 9 + 64 = 73.
    const double wantCross[3][2] = {{4, 3}, {3, 4}, {std::sqrt(52.0), std::sqrt(73.0)}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            EXPECT_DOUBLE_EQ(cross.data[i][j], wantCross[i][j]) << i << j;
        }
    }
}

TEST(Spreads, ByRowByColumnAndOverAll) {
    struct Case {
        const char* what;
        FloatMatrix m;
        Values rows;
        Values columns;
        double all;
    };
    const double r2 = std::sqrt(2.0);
    // The spread divides by the count less one. Row {1, 3} has mean 2 and squares 1 + 1, over 1,
    // giving sqrt(2); all six values of the first matrix have squares summing to 10, over 5, again
    // sqrt(2). A NaN spoils its own row and column and the overall spread, but not the other rows
    // and columns.
    const Case cases[] = {
        {"three rows", matrixOf({{1, 3}, {2, 2}, {0, 4}}), {r2, 0, 2 * r2}, {1, 1}, r2},
        // Equal values whose variance rounds below 0 have spread 0, not NaN.
        {"equal tenths",
         matrixOf({{0.1, 0.1, 0.1}, {0.4, 0.4, 0.4}}),
         {0, 0},
         {0.21213203435596426, 0.21213203435596426, 0.21213203435596426},
         0.16431676725154984},
        {"a NaN", matrixOf({{1, NAN}, {2, 3}}), {NAN, r2 / 2}, {r2 / 2, NAN}, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Values rows(c.m.sizeRow);
        rowSpreads(c.m, rows.data());
        expectValues(rows, c.rows);
        Values columns(c.m.sizeCol);
        columnSpreads(c.m, columns.data());
        expectValues(columns, c.columns);
        // The single number is wrapped in a list so that expectValues can match the NaN case too.
        expectValues({wholeSpread(c.m)}, {c.all});
    }
    // With one value the count less one is 0; the result must be 0 and not the NaN of 0 / 0.
    EXPECT_EQ(wholeSpread(matrixOf({{4}})), 0.0);
}

TEST(WeightedSpread, AboutTheWeightedMean) {
    struct Case {
        Values x;
        Values w;
        bool done;
        double spread;
    };
    // Here the divisor is the sum of the weights, not the count less one: 1, 2, 3 give 2 / 3 under
    // the root, and doubling all weights changes nothing. A weight of 0 removes the 100, leaving 1
    // and 3 about mean 2. Weights that sum to 0 are refused, even when they are not all 0.
    const Case cases[] = {
        {{1, 2, 3}, {1, 1, 1}, true, std::sqrt(2.0 / 3)},
        {{1, 100, 3}, {1, 0, 1}, true, 1},
        {{1, 2, 3}, {2, 2, 2}, true, std::sqrt(2.0 / 3)},
        {{1, 2}, {0, 0}, false, -1},
        {{1, 2}, {1, -1}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.x) + " " + ::testing::PrintToString(c.w));
        // The refused cases expect this -1 back, which checks that a failed call leaves the output
        // alone.
        double spread = -1;
        EXPECT_EQ(weightedSpread(c.x.data(), c.w.data(), static_cast<int>(c.x.size()), spread),
                  c.done);
        EXPECT_NEAR(spread, c.spread, 1e-12);
    }
}

TEST(FitLine, SlopeInterceptRmsAndCorrelation) {
    struct Case {
        const char* what;
        Values x;
        Values y;
        Values w;  // empty: unweighted
        FitOutcome outcome;
        Values fit;  // slope, intercept, rms, correlation
        Values residuals;
    };
    // In "scattered" the means are 1 and 2/3, so the slope is 1 / 2 and the intercept 2/3 - 1/2 =
    // 1/6. Residuals are y minus the line; their squares sum to 1/6, and the rms divides by all 3
    // points, giving 1/18 under the root. A constant y has no correlation and reports 9, outside
    // the range -1 to 1. The weightless point still gets its residual, 100 - 4 = 96.
    const Case cases[] = {
        {"exact line", {1, 2, 3}, {2, 4, 6}, {}, FitOutcome::Done, {2, 0, 0, 1}, {0, 0, 0}},
        {"falling line", {1, 2, 3}, {3, 2, 1}, {}, FitOutcome::Done, {-1, 4, 0, -1}, {0, 0, 0}},
        {"scattered",
         {0, 1, 2},
         {0, 1, 1},
         {},
         FitOutcome::Done,
         {0.5, 1.0 / 6, std::sqrt(1.0 / 18), std::sqrt(3.0) / 2},
         {-1.0 / 6, 1.0 / 3, -1.0 / 6}},
        {"constant y", {1, 2}, {5, 5}, {}, FitOutcome::Done, {0, 5, 0, 9}, {0, 0}},
        {"constant x", {1, 1}, {1, 2}, {}, FitOutcome::InfiniteSlope, {}, {}},
        {"a weightless outlier",
         {1, 2, 3, 4},
         {1, 2, 3, 100},
         {1, 1, 1, 0},
         FitOutcome::Done,
         {1, 0, 0, 1},
         {0, 0, 0, 96}},
        {"weights of a point counted twice",
         {0, 1, 2},
         {0, 1, 1},
         {1, 2, 1},
         FitOutcome::Done,
         {0.5, 0.25, std::sqrt(0.0625), std::sqrt(2.0 / 3)},
         {-0.25, 0.25, -0.25}},
        {"zero weights", {1, 2}, {1, 2}, {0, 0}, FitOutcome::ZeroWeight, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.x.size());
        LineFit fit;
        Values residuals(n, -7);
        ASSERT_EQ(fitLine(c.x.data(), c.y.data(), c.w.empty() ? nullptr : c.w.data(), n, fit,
                          residuals.data()),
                  c.outcome);
        // Refused fits list no numbers, and residuals still has n elements, so comparing it with
        // the empty list would fail.
        if (c.outcome != FitOutcome::Done) continue;
        expectValues({fit.slope, fit.intercept, fit.rms, fit.correlation}, c.fit);
        expectValues(residuals, c.residuals);
    }
}

TEST(CumulativeIntegral, TrapezoidsByStepOrAbscissae) {
    struct Case {
        const char* what;
        Values y;
        Values x;  // empty: the step dx
        double dx;
        Values want;
    };
    // With abscissae 0, 1, 3 the strips are 1 * (1 + 2) / 2 = 1.5 and 2 * (2 + 3) / 2 = 5, so the
    // sums run 0, 1.5, 6.5. The first output is always 0, and falling abscissae count negatively.
    // Those cases pass dx as 0, so a result built from the step would show as zeros.
    const Case cases[] = {
        {"constant step", {1, 1, 1}, {}, 0.5, {0, 0.5, 1}},
        {"abscissae", {1, 2, 3}, {0, 1, 3}, 0, {0, 1.5, 6.5}},
        {"falling abscissae", {1, 1}, {1, 0}, 0, {0, -1}},
        {"one value", {4}, {}, 2, {0}},
        {"none", {}, {}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.y.size());
        Values out(n + 1, -7);
        cumulativeIntegral(c.y.data(), c.x.empty() ? nullptr : c.x.data(), c.dx, n, out.data());
        EXPECT_EQ(out.back(), -7);
        out.pop_back();
        expectValues(out, c.want);
    }
}

TEST(SmoothByWindow, CentredWindowShrinksAtTheEnds) {
    struct Case {
        int window;
        Values want;
    };
    const Values a = {1, 2, 3, 4, 5};
    // Window 3 has only 1 and 2 at the left end, hence 1.5. Window 7 reaches three places each
    // way: the first output averages 1 to 4, giving 2.5. An even window leans forward, so window 2
    // averages a value with its successor and leaves the last alone. Window 0 acts like 1.
    const Case cases[] = {
        {3, {1.5, 2, 3, 4, 4.5}},
        {7, {2.5, 3, 3, 3, 3.5}},
        {2, {1.5, 2.5, 3.5, 4.5, 5}},
        {1, {1, 2, 3, 4, 5}},
        {0, {1, 2, 3, 4, 5}},
        {100, {3, 3, 3, 3, 3}},
        // No value falls inside a negative window.
        {-4, {NAN, NAN, NAN, NAN, NAN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.window));
        Values out(a.size());
        smoothByWindow(a.data(), static_cast<int>(a.size()), c.window, false, out.data());
        expectValues(out, c.want);
    }
}

TEST(SmoothByKernel, DividesByTheOverlappingWeights) {
    struct Case {
        const char* what;
        Values a;
        Values k;
        Values want;
        bool skipped;
    };
    // The triangle's first output is (2 * 1 + 1 * 2) / 3 = 4/3, as only two weights overlap the
    // data. The kernel is not reversed: {0, 0, 5} puts its 5 on the following value, giving 10 / 5
    // = 2, and then 0 where the overlapping weights sum to 0. For {1, -1} the plain sums are kept:
    // 1 - 2, 2 - 3, and 3 at the end.
    const Case cases[] = {
        {"kernel longer than the data", {1, 2, 3}, {1, 1, 1, 1, 1}, {2, 2, 2}, false},
        {"triangle", {1, 2, 3, 4, 5}, {1, 2, 1}, {4.0 / 3, 2, 3, 4, 14.0 / 3}, false},
        {"weightless overlap", {1, 2}, {0, 0, 5}, {2, 0}, false},
        {"zero-sum kernel", {1, 2, 3}, {1, -1}, {-1, -1, 3}, true},
        // An empty kernel weighs nothing: every sum is 0 and no weight is
        // read.
        {"empty kernel", {1, 2, 3}, {}, {0, 0, 0}, true},
        {"no data", {}, {1, 2, 1}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Values out(c.a.size());
        // The returned flag says that the division was skipped because the whole kernel sums to 0.
        // A zero overlap at one place does not set it, as "weightless overlap" shows.
        EXPECT_EQ(smoothByKernel(c.a.data(), static_cast<int>(c.a.size()), c.k.data(),
                                 static_cast<int>(c.k.size()), out.data()),
                  c.skipped);
        expectValues(out, c.want);
    }
}

}  // namespace

}  // namespace matrixbuiltins_test
