// The full distance matrix of a container and the fill of its upper
// triangle.
#include "builtins/distancebuiltins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "containers/urefpointer.h"
#include "containers/vunmatrix.h"
#include "sets/vunvectorset.h"
#include "tests/builtins/handlercall.h"
#include "values/wordvalues.h"

using handlercall::call;

namespace {

// What the progress callback heard, and the "." call it stops at (0: none).
std::vector<std::pair<std::string, int>> heard;
// Shared by all tests that pass record, so each of them sets it and clears heard before the call.
int stopAt = 0;

// Logs every call and counts only the "." ones towards stopAt. With stopAt 2 the first "." lowers
// it to 1 and returns 0, the second lowers it to 0 and returns 1, the request to stop. From then
// on it stays 0 and no further stop is asked for.
int record(const char* text, int amount) {
    heard.emplace_back(text, amount);
    const bool dot = std::string(text) == ".";
    if (!dot || stopAt == 0) return 0;
    return --stopAt == 0 ? 1 : 0;
}

// A square matrix of `n` rows, every cell -1.
struct Rows {
    // The value -1 marks a cell as untouched, since no squared distance is negative. The pointers
    // aim into the rows of cells, so the rows must not be resized, and a copy of the struct would
    // still point into the original.
    explicit Rows(int n) : cells(size_t(n), std::vector<double>(size_t(n), -1.0)) {
        for (auto& row : cells) pointers.push_back(row.data());
    }
    std::vector<std::vector<double>> cells;
    std::vector<double*> pointers;
};

ValueRef reals(const std::vector<double>& v) {
    return ValueRef(new RarrayValue(v.data(), int(v.size())));
}

URefPointer<VectorSet> setOf(const ValueRef& v) {
    return URefPointer<VectorSet>(makeNewVectorSetFromValue(v.get(), VunString("")));
}

}  // namespace

TEST(FillDissMatrixUpper, FillsTheUpperTriangleRowByRow) {
    const ValueRef points = reals({0, 1, 3, 6});
    const URefPointer<VectorSet> set = setOf(points);
    Rows rows(4);
    heard.clear();
    stopAt = 0;
    EXPECT_TRUE(fillDissMatrixUpper(set.ptr(), rows.pointers.data(), record, NumVector<int>()));
    // The cells are squared differences, without a root: row 1 holds (3-1)^2 = 4 and (6-1)^2 = 25.
    // The diagonal and the lower triangle keep their -1, which shows that they are never written.
    const std::vector<std::vector<double>> expected = {
        {-1, 1, 9, 36}, {-1, -1, 4, 25}, {-1, -1, -1, 9}, {-1, -1, -1, -1}};
    EXPECT_EQ(rows.cells, expected);
    // The first call announces the 4*3/2 = 6 pairs. Each "." carries the number of pairs in the
    // rows before it: 0, then 3, then 3+2 = 5. The last row has no pairs and gets no ".", and the
    // line break with -1 ends the report.
    const std::vector<std::pair<std::string, int>> calls = {
        {"Calculating distance matrix", 6}, {".", 0}, {".", 3}, {".", 5}, {"\n", -1}};
    EXPECT_EQ(heard, calls);
}

TEST(FillDissMatrixUpper, StopsWhenTheCallbackAsks) {
    const ValueRef points = reals({0, 1, 3, 6});
    const URefPointer<VectorSet> set = setOf(points);
    Rows rows(4);
    heard.clear();
    stopAt = 2;
    EXPECT_FALSE(fillDissMatrixUpper(set.ptr(), rows.pointers.data(), record, NumVector<int>()));
    stopAt = 0;
    // The stop is asked for at the "." that carries 3, the one belonging to row 1. That row is
    // still filled, and row 2 is the first to stay at -1.
    EXPECT_EQ(rows.cells[1][2], 4.0);
    EXPECT_EQ(rows.cells[2][3], -1.0);
    // The closing line break is reported after a stop as well, so the progress line is ended
    // either way.
    const std::vector<std::pair<std::string, int>> calls = {
        {"Calculating distance matrix", 6}, {".", 0}, {".", 3}, {"\n", -1}};
    EXPECT_EQ(heard, calls);
}

TEST(FillDissMatrixUpper, ListedPositions) {
    const ValueRef points = reals({0, 1, 3, 6});
    const URefPointer<VectorSet> set = setOf(points);
    Rows rows(3);
    NumVector<int> indices(3);
    // Cell (i, j) belongs to the points at indices[i] and indices[j], in the listed order.
    // Positions 3, 0, 2 are the points 6, 0, 3, which gives 36 and 9 in the first row and 9 in the
    // second. The matrix is as large as the list, not as the set.
    indices.refData()[0] = 3;
    indices.refData()[1] = 0;
    indices.refData()[2] = 2;
    // A null callback is allowed: the fill then runs silently to its end.
    EXPECT_TRUE(fillDissMatrixUpper(set.ptr(), rows.pointers.data(), nullptr, indices));
    const std::vector<std::vector<double>> expected = {{-1, 36, 9}, {-1, -1, 9}, {-1, -1, -1}};
    EXPECT_EQ(rows.cells, expected);
}

TEST(DistanceFull, TableOfRealAndStringColumns) {
    ValueRef table(new TableValue());
    auto* t = static_cast<TableValue*>(table.get());
    const ValueRef x = reals({0, 3, 1});
    const ValueRef y = reals({0, 4, 1});
    const VunString texts[] = {"abc", "abd", "abc"};
    const ValueRef s(new SarrayValue(texts, 3));
    t->addColumn(static_cast<BaseArrayValue*>(x.get()), "x", -1);
    // The string column stands between the two real ones, so the real columns do not lie side by
    // side in the table.
    t->addColumn(static_cast<BaseArrayValue*>(s.get()), "s", -1);
    t->addColumn(static_cast<BaseArrayValue*>(y.get()), "y", -1);
    const ValueRef d = call(fDistance_full, {new RWordValue("full", 0), table.get()});
    ASSERT_NE(d.get(), nullptr);
    const FloatMatrix& m = static_cast<MatrixValue*>(d.get())->floatMatrix();
    ASSERT_EQ(m.sizeRow, 3);
    // The columns' shares are added up before the root is taken. Rows 0 and 1 differ by 3 and 4 in
    // the reals, 9+16 = 25, and "abc" against "abd" adds 2, hence the root of 27.
    ASSERT_EQ(m.sizeCol, 3);
    // 25 over the reals and 2 over the strings; 2 and 0; 13 and 2.
    const double expected[3][3] = {{0, std::sqrt(27.0), std::sqrt(2.0)},
                                   {std::sqrt(27.0), 0, std::sqrt(15.0)},
                                   {std::sqrt(2.0), std::sqrt(15.0), 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(m.data[i][j], expected[i][j]) << i << j;
}

TEST(DistanceFull, ContainersWithoutPatternsAreRefused) {
    // Two arrays of lengths 2 and 1 cannot be patterns of one set, so the answer is null.
    ValueRef unequal(new ArrayValue(VTRarray));
    unequal->Insert(reals({1, 2}).get(), "", -1, false);
    unequal->Insert(reals({3}).get(), "", -1, false);
    // An array without elements is not refused like the others: it is a valid set of zero
    // patterns.
    const ValueRef number = reals({});
    EXPECT_EQ(call(fDistance_full, {new RWordValue("full", 0), unequal.get()}).get(), nullptr);
    // The word "full" alone, with no container after it, is refused too.
    EXPECT_EQ(call(fDistance_full, {new RWordValue("full", 0)}).get(), nullptr);
    // No patterns: an empty matrix.
    const ValueRef empty = call(fDistance_full, {new RWordValue("full", 0), number.get()});
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(static_cast<MatrixValue*>(empty.get())->floatMatrix().sizeRow, 0);
}

// A matrix gives the distances of its rows.
TEST(DistanceFull, MatrixRows) {
    ValueRef m(new MatrixValue(3, 2));
    double** cells = static_cast<MatrixValue*>(m.get())->floatMatrix().data;
    // Rows 0 and 1 differ by 3 and 4, giving exactly 5; rows 0 and 2 by 1 and 0, giving 1; rows 1
    // and 2 by 2 and 4, giving the root of 20.
    const double rows[3][2] = {{0, 1}, {3, 5}, {1, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) cells[i][j] = rows[i][j];
    const ValueRef d = call(fDistance_full, {new RWordValue("full", 0), m.get()});
    ASSERT_NE(d.get(), nullptr);
    const FloatMatrix& f = static_cast<MatrixValue*>(d.get())->floatMatrix();
    ASSERT_EQ(f.sizeRow, 3);
    EXPECT_EQ(f.data[0][1], 5.0);
    EXPECT_EQ(f.data[1][0], 5.0);
    EXPECT_EQ(f.data[0][2], 1.0);
    EXPECT_DOUBLE_EQ(f.data[1][2], std::sqrt(20.0));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.data[i][i], 0.0);
}

// The matrix is computed a block of rows and a span of columns at a time
// and mirrored; every count around the block and span edges gives what the
// filled triangle gives, square-rooted and mirrored, with a zero diagonal.
TEST(DistanceFull, EveryCellOnceAroundTheBlockEdges) {
    for (int n : {1,   2,   7,   8,   9,   16,  17,  30,  63,  64,  65, 66,
                  127, 128, 129, 191, 192, 193, 256, 257, 258, 265, 520}) {
        SCOPED_TRACE(n);
        std::vector<double> v(static_cast<size_t>(n));
        // The values lie from -2 up to below 3 and do not rise with i, so a cell computed for the
        // wrong pair is likely to show.
        for (int i = 0; i < n; ++i) v[size_t(i)] = std::fmod(i * 7.31, 5.0) - 2.0;
        const ValueRef points = reals(v);
        const URefPointer<VectorSet> set = setOf(points);
        Rows want(n);
        ASSERT_TRUE(
            fillDissMatrixUpper(set.ptr(), want.pointers.data(), nullptr, NumVector<int>()));
        const ValueRef got(fullDistanceMatrix(set.ptr()));
        const FloatMatrix& m = static_cast<MatrixValue*>(got.get())->floatMatrix();
        ASSERT_EQ(m.sizeRow, n);
        ASSERT_EQ(m.sizeCol, n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(m.data[i][i], 0.0);
            for (int j = i + 1; j < n; ++j) {
                const double d = std::sqrt(want.cells[size_t(i)][size_t(j)]);
                // Exact equality is meant: both ways of computing must arrive at the same bits for
                // every pair, wherever a block or span happens to end.
                EXPECT_EQ(m.data[i][j], d) << i << "," << j;
                EXPECT_EQ(m.data[j][i], d) << j << "," << i;
            }
        }
    }
}
