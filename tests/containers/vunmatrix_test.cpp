// FloatMatrix and the linear-algebra routines on plain row tables.
#include "containers/vunmatrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "base/blockcache.h"
#include "base/exceptions.h"
#include "containers/matrixmisc.h"
#include "failed_check_pattern.h"
#include "matrixtables.h"
#include "quiet_nan.h"

namespace vunmatrix_test {

namespace {

// The list's length is a size_t while Array counts in int, hence the cast.
Array<double> arrayOf(std::initializer_list<double> values) {
    return Array<double>(std::data(values), int(values.size()));
}

// A FloatMatrix copied from a nested list.
FloatMatrix matrixOf(std::initializer_list<std::initializer_list<double>> rows) {
    // The table is local and goes away on return, so the matrix has to be made with copy set to
    // true. With false it would take over rows that the table still owns.
    Table t(rows);
    return FloatMatrix(t.rows(), t.cols(), t, true);
}

// A failed ASSERT returns from this helper alone, not from the calling test. It stands before the
// loop so that a shorter array is not read past its end.
void expectArray(const Array<double>& a, std::initializer_list<double> want) {
    ASSERT_EQ(a.size, int(want.size()));
    int i = 0;
    // The index moves on inside the comparison, and the message is built afterwards, so i - 1
    // names the element just compared.
    for (double x : want) EXPECT_EQ(a.data[i++], x) << "element " << i - 1;
}

// Turns the allocation failure off whatever a test leaves behind.
struct NoFailureAfter {
    // The failure setting belongs to no matrix and would carry over into later tests of the same
    // process. A destructor also runs when an ASSERT leaves the test early.
    ~NoFailureAfter() { failMatrixAllocationAfter(-1); }
};

TEST(FloatMatrix, ShapesAndStorage) {
    const FloatMatrix zero(2, 3, true);
    EXPECT_EQ(zero.sizeRow, 2);
    EXPECT_EQ(zero.sizeCol, 3);
    expectTable(zero.data, {{0, 0, 0}, {0, 0, 0}});

    // A zero dimension has no storage.
    for (const auto& shape : {std::pair{0, 3}, std::pair{3, 0}, std::pair{0, 0}}) {
        // The dimensions are kept although there is nothing to store: 0 x 3 still reports three
        // columns. Code that reads data must therefore not take a positive sizeCol or sizeRow as a
        // sign of storage.
        const FloatMatrix empty(shape.first, shape.second, true);
        EXPECT_EQ(empty.data, nullptr);
        EXPECT_EQ(empty.sizeRow, shape.first);
        EXPECT_EQ(empty.sizeCol, shape.second);
    }

    const Array<double> a = arrayOf({1, 2, 3});
    // The second argument picks the direction: 0 lays the three values out as 1 x 3, 1 as 3 x 1.
    const FloatMatrix row(a, 0);
    EXPECT_EQ(row.sizeRow, 1);
    EXPECT_EQ(row.sizeCol, 3);
    expectTable(row.data, {{1, 2, 3}});
    const FloatMatrix column(a, 1);
    EXPECT_EQ(column.sizeRow, 3);
    EXPECT_EQ(column.sizeCol, 1);
    expectTable(column.data, {{1}, {2}, {3}});
}

TEST(FloatMatrix, CopiesAreDeepAndATakenTableIsOwned) {
    Table t({{1, 2}, {3, 4}});
    FloatMatrix copied(2, 2, t, true);
    // Writing to the source after construction shows whether the matrix shares its rows. The same
    // is done below between a matrix and its copy.
    t[0][0] = 9;
    EXPECT_EQ(copied.data[0][0], 1);
    const FloatMatrix again(copied);
    copied.data[1][1] = 7;
    expectTable(again.data, {{1, 2}, {3, 4}});

    // Without copy the matrix takes the table over and frees it (LSan sees
    // a leak or a double free otherwise).
    double** table = allocM(2, 1);
    table[0][0] = 5;
    table[1][0] = 6;
    const FloatMatrix taken(2, 1, table, false);
    // The same pointer means that the table was adopted, not copied, so the test must not free it
    // itself.
    EXPECT_EQ(taken.data, table);
    expectTable(taken.data, {{5}, {6}});
    // Whatever table is handed over for two rows of no columns, the matrix ends with null data and
    // keeps its row count.
    const FloatMatrix hollow(2, 0, allocM(2, 0), false);
    EXPECT_EQ(hollow.data, nullptr);
    EXPECT_EQ(hollow.sizeRow, 2);
}

TEST(FloatMatrix, OutsidePositionsGiveTheScratchCell) {
    FloatMatrix m = matrixOf({{1, 2, 3}, {4, 5, 6}});
    // One step outside on each of the four sides, then the extremes of int, which would overflow
    // index arithmetic done ahead of the range check.
    const struct { int r, c; } outside[] = {{-1, 0}, {0, 3}, {2, 0}, {0, -1}, {INT_MIN, INT_MAX}};
    for (const auto& p : outside) {
        SCOPED_TRACE(testing::Message() << p.r << "," << p.c);
        // q returns a reference in either case, so a caller may write without checking. Outside
        // the matrix the write lands in the scratch member and leaves the table alone, as the
        // check after the loop shows.
        double& cell = m.q(p.r, p.c);
        EXPECT_EQ(&cell, &m.scratch);
        cell = 99;
    }
    expectTable(m.data, {{1, 2, 3}, {4, 5, 6}});
    m.q(1, 2) = 60;
    EXPECT_EQ(m.data[1][2], 60);
}

TEST(FloatMatrixDeathTest, CheckedAccessStopsOutside) {
    // EXPECT_DEATH runs its statement in a child process, so the matrix here outlives each failed
    // check. The patterns carry the text of the condition and the function's name, so rewording a
    // check in the header means changing them here too.
    const FloatMatrix m = matrixOf({{1, 2}, {3, 4}});
    EXPECT_EQ(m.at(1, 0), 3);
    EXPECT_EQ(m.rowAt(1)[1], 4);
    EXPECT_DEATH(m.at(2, 0), failedCheck("good(r,c)", "at"));
    EXPECT_DEATH(m.at(0, -1), failedCheck("good(r,c)", "at"));
    EXPECT_DEATH(m.rowAt(2), failedCheck("i>=0&&i<sizeRow", "rowAt"));
    EXPECT_DEATH(m.rowAt(-1), failedCheck("i>=0&&i<sizeRow", "rowAt"));
}

TEST(FloatMatrix, ElementWiseChanges) {
    // Trim takes the lower bound first; with the bounds crossed, as in 5 and 1, nothing changes.
    // The argument of power is the base and the element the exponent: base 2 turns 3 into 8 and 6
    // into 64.
    const struct {
        const char* name;
        std::function<void(FloatMatrix&)> change;
        std::initializer_list<std::initializer_list<double>> want;
    } cases[] = {
        {"Trim(5, 1) changes nothing",
         [](FloatMatrix& m) { m.Trim(5, 1); },
         {{1, 2, 3}, {4, 5, 6}}},
        {"Trim(1, 1) sets all", [](FloatMatrix& m) { m.Trim(1, 1); }, {{1, 1, 1}, {1, 1, 1}}},
        {"Trim(2, 5) clamps", [](FloatMatrix& m) { m.Trim(2, 5); }, {{2, 2, 3}, {4, 5, 5}}},
        {"power(2) on all six", [](FloatMatrix& m) { m.power(2); }, {{2, 4, 8}, {16, 32, 64}}},
        {"swapRow", [](FloatMatrix& m) { m.swapRow(0, 1); }, {{4, 5, 6}, {1, 2, 3}}},
        {"swapCol", [](FloatMatrix& m) { m.swapCol(0, 2); }, {{3, 2, 1}, {6, 5, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh matrix, so the expected tables do not depend on the order
        // of the cases.
        FloatMatrix m = matrixOf({{1, 2, 3}, {4, 5, 6}});
        c.change(m);
        expectTable(m.data, c.want);
    }
    // NaN compares false with both bounds and so passes through Trim unchanged, while the 0 beside
    // it is raised to 1.
    FloatMatrix withNaN = matrixOf({{kNaN, 0}});
    withNaN.Trim(1, 1);
    EXPECT_TRUE(std::isnan(withNaN.data[0][0]));
    EXPECT_EQ(withNaN.data[0][1], 1);
}

TEST(FloatMatrix, SumsMeansRowsAndColumns) {
    const FloatMatrix m = matrixOf({{1, 2}, {3, 4}});
    // True sums down each column, 1 + 3 and 2 + 4; false sums along each row, 1 + 2 and 3 + 4.
    // Mean works by column: 4 / 2 and 6 / 2.
    expectArray(m.Sum(true), {4, 6});
    expectArray(m.Sum(false), {3, 7});
    expectArray(m.Mean(), {2, 3});
    expectArray(m.atRow(1), {3, 4});
    expectArray(m.atCol(1), {2, 4});
    EXPECT_EQ(m.trace(), 5);
    // A matrix that is not square has trace 0, not the 1 + 5 of its partial diagonal.
    EXPECT_EQ(matrixOf({{1, 2, 3}, {4, 5, 6}}).trace(), 0);
    EXPECT_EQ(FloatMatrix(0, 0, true).trace(), 0);
    // With no rows the mean is 0 for each of the three columns, not the NaN that 0 / 0 would give.
    expectArray(FloatMatrix(0, 3, true).Mean(), {0, 0, 0});
}

TEST(FloatMatrix, DeterminantNeedsASquareMatrix) {
    // The value comes back through the reference and the return value says whether there is one. A
    // 0 x 0 matrix counts as having none, just like one that is not square.
    long double d = 0;
    EXPECT_TRUE(matrixOf({{1, 2}, {3, 4}}).Det(d));
    EXPECT_EQ(d, -2.0L);
    EXPECT_FALSE(matrixOf({{1, 2, 3}}).Det(d));
    EXPECT_FALSE(FloatMatrix(0, 0, true).Det(d));
}

TEST(FloatMatrix, Transpose) {
    FloatMatrix m = matrixOf({{1, 2, 3}, {4, 5, 6}});
    m.Transpose();
    EXPECT_EQ(m.sizeRow, 3);
    EXPECT_EQ(m.sizeCol, 2);
    expectTable(m.data, {{1, 4}, {2, 5}, {3, 6}});
    // The sizes are exchanged even without storage, so 0 x 4 becomes 4 x 0.
    FloatMatrix empty(0, 4, true);
    empty.Transpose();
    EXPECT_EQ(empty.sizeRow, 4);
    EXPECT_EQ(empty.sizeCol, 0);
    EXPECT_EQ(empty.data, nullptr);
}

TEST(FloatMatrix, AppendColumns) {
    FloatMatrix m = matrixOf({{1, 2}, {3, 4}});
    const Array<double> column = arrayOf({5, 6});
    m.appendCol(&column);
    expectTable(m.data, {{1, 2, 5}, {3, 4, 6}});
    const FloatMatrix other = matrixOf({{7}, {8}});
    m.appendCol(&other);
    expectTable(m.data, {{1, 2, 5, 7}, {3, 4, 6, 8}});
    // Here the source is the matrix being widened. The source's width has to be taken before the
    // change: four columns become eight, and the new ones repeat the old four.
    m.appendCol(&m);
    EXPECT_EQ(m.sizeCol, 8);
    expectTable(m.data, {{1, 2, 5, 7, 1, 2, 5, 7}, {3, 4, 6, 8, 3, 4, 6, 8}});

    // A matrix without storage takes its row count from what is appended, here the two elements of
    // the column.
    FloatMatrix none(0, 0, true);
    none.appendCol(&column);
    EXPECT_EQ(none.sizeRow, 2);
    EXPECT_EQ(none.sizeCol, 1);
    expectTable(none.data, {{5}, {6}});
    FloatMatrix none2(0, 0, true);
    none2.appendCol(&other);
    expectTable(none2.data, {{7}, {8}});
    // The first matrix appended to an empty one is copied, not shared; otherwise both matrices
    // would free the same table.
    EXPECT_NE(none2.data, other.data);
}

TEST(FloatMatrix, AppendRows) {
    FloatMatrix m = matrixOf({{1, 2}});
    const Array<double> row = arrayOf({3, 4});
    m.append(&row);
    expectTable(m.data, {{1, 2}, {3, 4}});
    const FloatMatrix other = matrixOf({{5, 6}, {7, 8}});
    m.append(&other);
    EXPECT_EQ(m.sizeRow, 4);
    expectTable(m.data, {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
    // As with columns, the source's row count must be the one from before the change: four rows
    // become eight.
    m.append(&m);
    EXPECT_EQ(m.sizeRow, 8);
    expectTable(m.data, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {1, 2}, {3, 4}, {5, 6}, {7, 8}});

    // Without storage the column count comes from what is appended; rows
    // that held nothing are not kept.
    FloatMatrix none(0, 5, true);
    none.append(&row);
    EXPECT_EQ(none.sizeRow, 1);
    EXPECT_EQ(none.sizeCol, 2);
    expectTable(none.data, {{3, 4}});
    // The two rows without elements vanish, so the result has the 2 rows of the appended matrix
    // and not 4.
    FloatMatrix hollow(2, 0, true);
    hollow.append(&other);
    EXPECT_EQ(hollow.sizeRow, 2);
    expectTable(hollow.data, {{5, 6}, {7, 8}});
    // Appending an array of no elements still counts as one row, 2 + 1 = 3, though there is still
    // nothing to store.
    FloatMatrix stillEmpty(2, 0, true);
    const Array<double> nothing(0);
    stillEmpty.append(&nothing);
    EXPECT_EQ(stillEmpty.sizeRow, 3);
    EXPECT_EQ(stillEmpty.data, nullptr);
}

TEST(FloatMatrix, FailedAllocationRaisesAndLeavesTheMatrix) {
    NoFailureAfter reset;
    // A 3 x 4 matrix takes the table and three rows: each of them failing.
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        // The argument is the number of allocations that still succeed before one fails: 0 hits
        // the table, 3 hits the last row.
        failMatrixAllocationAfter(n);
        EXPECT_THROW(FloatMatrix(3, 4, true), EOutOfMemory);
    }
    // Four successes are exactly enough, which pins the number of allocations at four.
    failMatrixAllocationAfter(4);
    EXPECT_NO_THROW(FloatMatrix(3, 4, true));
    // The four successes are used up by now, so the matrix built below would fail if the setting
    // stayed on.
    failMatrixAllocationAfter(-1);

    const Array<double> column = arrayOf({5, 6});
    const FloatMatrix rows = matrixOf({{7, 8}, {9, 10}});
    const struct {
        const char* name;
        int allocations;  // made by the change when all succeed
        std::function<void(FloatMatrix&)> change;
    } cases[] = {
        {"appendCol array", 2, [&](FloatMatrix& m) { m.appendCol(&column); }},
        {"appendCol matrix", 2, [&](FloatMatrix& m) { m.appendCol(&rows); }},
        {"append array", 2, [&](FloatMatrix& m) { m.append(&column); }},
        {"append matrix", 3, [&](FloatMatrix& m) { m.append(&rows); }},
        {"Transpose", 3, [](FloatMatrix& m) { m.Transpose(); }},
    };
    for (const auto& c : cases) {
        // A count set too high in the list shows as a missing exception. One set too low goes
        // unnoticed and leaves the later failures untested, so recount when a change allocates
        // differently.
        for (int n = 0; n < c.allocations; ++n) {
            SCOPED_TRACE(testing::Message() << c.name << " failing after " << n);
            // Building the matrix allocates too, so the failure is switched on after it and off
            // again before the next round.
            FloatMatrix m = matrixOf({{1, 2}, {3, 4}});
            failMatrixAllocationAfter(n);
            EXPECT_THROW(c.change(m), EOutOfMemory);
            failMatrixAllocationAfter(-1);
            // The change must take effect completely or not at all. With two rows to grow, a
            // failure at the second comes after the first was dealt with, and the matrix must
            // still read as 2 x 2.
            EXPECT_EQ(m.sizeRow, 2);
            EXPECT_EQ(m.sizeCol, 2);
            expectTable(m.data, {{1, 2}, {3, 4}});
        }
    }
}

TEST(FloatMatrix, CountsBeyondTheIntRangeRaise) {
    // Without columns there is no storage, so the row count can stand at the int limit at no cost.
    // One more row, or INT_MAX more, would overflow it; the call must raise and keep the old
    // count.
    FloatMatrix hollow(INT_MAX, 0, true);
    const Array<double> nothing(0);
    EXPECT_THROW(hollow.append(&nothing), EOutOfMemory);
    EXPECT_EQ(hollow.sizeRow, INT_MAX);
    FloatMatrix other(INT_MAX, 0, true);
    EXPECT_THROW(hollow.append(&other), EOutOfMemory);
    EXPECT_EQ(hollow.sizeRow, INT_MAX);
}

// A matrix of a megabyte or more: 400 x 330 cells, cell (r, c) = cellOf(r, c).
constexpr int kBigRows = 400;
constexpr int kBigCols = 330;
// 8 x 400 x 330 is 1,056,000 bytes. Should the threshold rise above that, these matrices would no
// longer use cached blocks and the tests below would miss their subject, so the build stops
// instead.
static_assert(sizeof(double) * kBigRows * kBigCols >= kCachedBlockMin);

// Columns stay below 1000, so each cell has its own value and a misplaced one can be traced: 2005
// belongs to row 2, column 5.
double cellOf(int r, int c) { return r * 1000.0 + c; }

FloatMatrix bigMatrix() {
    // No zeroing is asked for, since the loops write each cell.
    FloatMatrix m(kBigRows, kBigCols, false);
    for (int r = 0; r < kBigRows; ++r)
        for (int c = 0; c < kBigCols; ++c) m.data[r][c] = cellOf(r, c);
    return m;
}

// The first cell of `m` that differs from want(r, c), or success.
testing::AssertionResult hasCells(const FloatMatrix& m, int rows, int cols,
                                  const std::function<double(int, int)>& want) {
    // The shape is compared first because the loops below index by the expected sizes.
    if (m.sizeRow != rows || m.sizeCol != cols)
        return testing::AssertionFailure()
               << "shape " << m.sizeRow << " x " << m.sizeCol << ", not " << rows << " x " << cols;
    // Stopping at the first difference gives one message where separate expectations could give up
    // to 132,000 for a 400 x 330 matrix.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (m.data[r][c] != want(r, c))
                return testing::AssertionFailure() << "cell (" << r << ", " << c << ") is "
                                                   << m.data[r][c] << ", not " << want(r, c);
    return testing::AssertionSuccess();
}

// A big matrix ended gives its element block back for the next matrix of
// its size, which then shows none of the old elements.
TEST(FloatMatrix, ABigMatrixBlockIsReusedAndShowsNoOldElements) {
    // Blocks left in the cache by earlier tests would upset the counts and could be handed out in
    // place of the one watched here.
    dropCachedBlocks();
    const double* first = nullptr;
    {
        FloatMatrix m(kBigRows, kBigCols, false);
        // For a matrix of this size the first row's pointer is the start of the element block, so
        // it identifies the block after the matrix is gone.
        first = m.data[0];
        // The first and last cells are marked so that a block reused without full clearing would
        // show a 7 at either end.
        m.data[kBigRows - 1][kBigCols - 1] = 7;
        m.data[0][0] = 7;
    }
    EXPECT_EQ(cachedBlockCount(), 1u);
    const FloatMatrix zero(kBigRows, kBigCols, true);
    EXPECT_EQ(zero.data[0], first);
    // A block in use is taken out of the cache; were it still listed there, the next matrix of
    // this size could get the same memory.
    EXPECT_EQ(cachedBlockCount(), 0u);
    EXPECT_TRUE(hasCells(zero, kBigRows, kBigCols, [](int, int) { return 0.0; }));
    // A copy takes a block of its own.
    const FloatMatrix copy(zero);
    EXPECT_NE(copy.data[0], zero.data[0]);
    dropCachedBlocks();
}

// Every change of a big matrix gives what it gives a small one (whose rows
// are separate blocks); the sanitizer build checks each block is freed once.
TEST(FloatMatrix, BigMatricesChangeAsSmallOnes) {
    std::vector<double> columnValues(kBigRows);
    // The appended values are zero or negative while the cells are zero or positive, so apart from
    // zero they cannot be confused.
    for (int r = 0; r < kBigRows; ++r) columnValues[size_t(r)] = -r;
    const Array<double> column(columnValues.data(), kBigRows);
    std::vector<double> rowValues(kBigCols);
    for (int c = 0; c < kBigCols; ++c) rowValues[size_t(c)] = -c;
    const Array<double> row(rowValues.data(), kBigCols);
    const struct {
        const char* name;
        std::function<void(FloatMatrix&)> change;
        int rows, cols;
        // Takes a position in the changed matrix and gives the value expected there.
        std::function<double(int, int)> want;
    } cases[] = {
        {"nothing", [](FloatMatrix&) {}, kBigRows, kBigCols, cellOf},
        {"swapRow", [](FloatMatrix& m) { m.swapRow(0, kBigRows - 1); }, kBigRows, kBigCols,
         [](int r, int c) {
             return cellOf(r == 0 ? kBigRows - 1 : r == kBigRows - 1 ? 0 : r, c);
         }},
        {"Transpose", [](FloatMatrix& m) { m.Transpose(); }, kBigCols, kBigRows,
         [](int r, int c) { return cellOf(c, r); }},
        {"swapRow, Transpose",
         [](FloatMatrix& m) {
             // Swapping first would expose a Transpose that reads the block in its original order
             // instead of through the row table. Old row 1 becomes column 0, so cell (5, 0) is
             // cellOf(1, 5) = 1005.
             m.swapRow(0, 1);
             m.Transpose();
         },
         kBigCols, kBigRows, [](int r, int c) { return cellOf(c < 2 ? 1 - c : c, r); }},
        {"appendCol array", [&](FloatMatrix& m) { m.appendCol(&column); }, kBigRows, kBigCols + 1,
         [](int r, int c) { return c == kBigCols ? -r : cellOf(r, c); }},
        {"swapRow, appendCol array",
         [&](FloatMatrix& m) {
             // The appended column follows the rows as they stand after the swap: row 1 holds the
             // cells of old row 0 but ends in -1.
             m.swapRow(0, 1);
             m.appendCol(&column);
         },
         kBigRows, kBigCols + 1,
         [](int r, int c) { return c == kBigCols ? -r : cellOf(r < 2 ? 1 - r : r, c); }},
        {"appendCol itself", [](FloatMatrix& m) { m.appendCol(&m); }, kBigRows, 2 * kBigCols,
         [](int r, int c) { return cellOf(r, c % kBigCols); }},
        {"append array", [&](FloatMatrix& m) { m.append(&row); }, kBigRows + 1, kBigCols,
         [](int r, int c) { return r == kBigRows ? -c : cellOf(r, c); }},
        {"append itself", [](FloatMatrix& m) { m.append(&m); }, 2 * kBigRows, kBigCols,
         [](int r, int c) { return cellOf(r % kBigRows, c); }},
        {"append, then appendCol",
         [&](FloatMatrix& m) {
             // The result is 401 x 660. In the last row the appended values repeat with the
             // columns: cell (400, 335) is -(335 % 330) = -5.
             m.append(&row);
             m.appendCol(&m);
         },
         kBigRows + 1, 2 * kBigCols,
         [](int r, int c) { return r == kBigRows ? -(c % kBigCols) : cellOf(r, c % kBigCols); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FloatMatrix m = bigMatrix();
        // Taken before the change, this copy must keep its old cells; the one taken afterwards
        // must not see the write of -1 to its source.
        const FloatMatrix before(m);
        c.change(m);
        EXPECT_TRUE(hasCells(m, c.rows, c.cols, c.want));
        // Copies are deep both ways.
        EXPECT_TRUE(hasCells(before, kBigRows, kBigCols, cellOf));
        const FloatMatrix copy(m);
        m.data[0][0] = -1;
        EXPECT_EQ(copy.data[0][0], c.want(0, 0));
    }
    dropCachedBlocks();
}

TEST(FloatMatrix, ABigMatrixFailingToChangeIsLeftAsItWas) {
    NoFailureAfter reset;
    // The row table, then the element block.
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        failMatrixAllocationAfter(n);
        EXPECT_THROW(FloatMatrix(kBigRows, kBigCols, true), EOutOfMemory);
    }
    failMatrixAllocationAfter(-1);

    // The contents do not matter, as each change using these arrays is made to fail.
    const Array<double> column(kBigRows);
    const Array<double> row(kBigCols);
    const struct {
        const char* name;
        std::function<void(FloatMatrix&)> change;
        // Splitting a big matrix into separate rows takes 1 + 400 allocations. So 0 fails the
        // table, 1 the first row, 400 the last row, and 401 the first allocation after the split.
        std::vector<int> failing;  // the allocations made to fail
    } cases[] = {
        // Separate rows: a table, then a row each; the first row grown.
        {"appendCol array",
         [&](FloatMatrix& m) { m.appendCol(&column); },
         {0, 1, kBigRows, kBigRows + 1}},
        {"appendCol itself", [](FloatMatrix& m) { m.appendCol(&m); }, {0, kBigRows, kBigRows + 1}},
        // Separate rows, then the grown table and the new row.
        {"append array",
         [&](FloatMatrix& m) { m.append(&row); },
         {0, kBigRows, kBigRows + 1, kBigRows + 2}},
        // Separate rows, then the copy (a table and a block).
        {"append itself", [](FloatMatrix& m) { m.append(&m); }, {kBigRows, kBigRows + 2}},
        {"Transpose", [](FloatMatrix& m) { m.Transpose(); }, {0, 1}},
    };
    for (const auto& c : cases) {
        for (int n : c.failing) {
            SCOPED_TRACE(testing::Message() << c.name << " failing after " << n);
            FloatMatrix m = bigMatrix();
            failMatrixAllocationAfter(n);
            EXPECT_THROW(c.change(m), EOutOfMemory);
            failMatrixAllocationAfter(-1);
            // A failure may come after the rows have been split. Shape and cells must be unchanged
            // then; whether the rows still share one block is not checked.
            EXPECT_TRUE(hasCells(m, kBigRows, kBigCols, cellOf));
        }
    }
    dropCachedBlocks();
}

TEST(PlainTables, AllocationLimits) {
    EXPECT_EQ(allocM(0, 3), nullptr);
    EXPECT_EQ(allocM(-1, 3), nullptr);
    EXPECT_EQ(vun_allocMtmp(0, 3), nullptr);
    EXPECT_EQ(vun_allocMtmp(3, 0), nullptr);
    // rows x columns x 8 is taken in 64 bits and refused before allocating.
    EXPECT_EQ(vun_allocMtmp(0x40000000, 0x40000000), nullptr);
    // About 2^62 cells of 8 bytes come to nearly 2^65, more than 64 bits can hold, while the sizes
    // tried just before give exactly 2^63.
    EXPECT_EQ(vun_allocMtmp(INT_MAX, INT_MAX), nullptr);
    EXPECT_EQ(allocV(0), nullptr);

    double** tmp = vun_allocMtmp(2, 3);
    ASSERT_NE(tmp, nullptr);
    // The rows lie end to end, so the six elements can be filled through tmp[0] alone.
    EXPECT_EQ(tmp[1], tmp[0] + 3);
    for (int i = 0; i < 6; ++i) tmp[0][i] = i;
    double** other = vun_allocMtmp(2, 3);
    copyMtmp(tmp, other, 2, 3);
    expectTable(other, {{0, 1, 2}, {3, 4, 5}});
    vun_freeMtmp(tmp);
    vun_freeMtmp(other);
    vun_freeMtmp(nullptr);
    freeM(nullptr, 3);
}

TEST(PlainTables, ElementWiseRoutines) {
    // In the last two cases the target is also both operands, which works as long as each cell is
    // read before it is written.
    const struct {
        const char* name;
        std::function<void(double**)> run;
        std::initializer_list<std::initializer_list<double>> want;
    } cases[] = {
        {"addMi", [](double** a) { addMi(a, 2, 2, 3); }, {{4, 1}, {6, -1}}},
        {"addMr", [](double** a) { addMr(a, 2, 2, 0.5); }, {{1.5, -1.5}, {3.5, -3.5}}},
        {"subMr", [](double** a) { subMr(a, 2, 2, 1); }, {{0, -3}, {2, -5}}},
        {"mulMr", [](double** a) { mulMr(a, 2, 2, -2); }, {{-2, 4}, {-6, 8}}},
        {"divMr", [](double** a) { divMr(a, 2, 2, 4); }, {{0.25, -0.5}, {0.75, -1}}},
        {"absM", [](double** a) { absM(a, 2, 2); }, {{1, 2}, {3, 4}}},
        {"initM", [](double** a) { initM(a, 7, 2, 2); }, {{7, 7}, {7, 7}}},
        {"addM into a", [](double** a) { addM(a, a, a, 2, 2); }, {{2, -4}, {6, -8}}},
        {"subM into a", [](double** a) { subM(a, a, a, 2, 2); }, {{0, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Table a({{1, -2}, {3, -4}});
        c.run(a);
        expectTable(a, c.want);
    }
    // Negative zero is not less than zero, so a test on the sign by comparison would leave it as
    // it is. It also equals 0, which is why the sign bit is checked and not the value.
    Table z({{-0.0, 0.0, -kNaN}});
    absM(z, 1, 3);
    EXPECT_FALSE(std::signbit(z[0][0]));
    EXPECT_FALSE(std::signbit(z[0][1]));
    EXPECT_TRUE(std::isnan(z[0][2]));

    Table a({{1, 2, 3}, {4, 5, 6}});
    Table t(3, 2);
    // The sizes passed are those of the source; the target has to be 3 x 2.
    transM(a, t, 2, 3);
    expectTable(t, {{1, 4}, {2, 5}, {3, 6}});
    EXPECT_EQ(traceM(Table({{1, 9}, {9, 2}}), 2), 3);
}

TEST(PlainTables, ColumnSumsMeansMinimaMaxima) {
    // Column 1 starts with NaN, which then stays because comparisons with it are false. In column
    // 2 the NaN comes second and is skipped, leaving 5 and 4 to decide.
    Table a({{1, kNaN, 5}, {3, 2, kNaN}, {-1, 0, 4}});
    using Fold = bool (*)(double**, double*, int, int);
    const struct {
        const char* name;
        Fold fold;
        double want[3];
    } cases[] = {
        {"minM", minM, {-1, kNaN, 4}},  // a NaN in the result stays, a later one is skipped
        {"maxM", maxM, {3, kNaN, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double v[3] = {0, 0, 0};
        ASSERT_TRUE(c.fold(a, v, 3, 3));
        for (int j = 0; j < 3; ++j) {
            // NaN is not equal to itself, so EXPECT_EQ could not confirm it.
            if (std::isnan(c.want[j])) {
                EXPECT_TRUE(std::isnan(v[j]));
            } else {
                EXPECT_EQ(v[j], c.want[j]);
            }
        }
    }
    Table b({{1, 2}, {3, 4}});
    double v[2] = {0, 0};
    ASSERT_TRUE(sumM(b, v, 2, 2));
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[1], 6);
    // The vector still holds the sums 4 and 6, so this also shows that meanM starts afresh and
    // does not add to what it finds.
    ASSERT_TRUE(meanM(b, v, 2, 2));
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(v[1], 3);
    // With no rows or no columns the functions return false and leave the output alone, so a
    // caller must look at the result before using the vector.
    for (Fold fold : {sumM, meanM, minM, maxM}) {
        double untouched[2] = {9, 9};
        EXPECT_FALSE(fold(b, untouched, 0, 2));
        EXPECT_FALSE(fold(b, untouched, 2, 0));
        EXPECT_EQ(untouched[0], 9);
    }
}

TEST(PlainTables, Products) {
    Table a({{1, 2, 3}, {4, 5, 6}});
    Table b({{7, 8}, {9, 10}, {11, 12}});
    Table c(2, 2);
    // The sizes are the rows of a, the shared dimension and the columns of b. The first cell is 1
    // x 7 + 2 x 9 + 3 x 11 = 58.
    mulM(a, b, c, 2, 3, 2);
    expectTable(c, {{58, 64}, {139, 154}});
    // No inner dimension: zeros.
    Table d({{5, 5}, {5, 5}});
    // The target starts at 5 so that cells left unwritten would show.
    mulM(a, b, d, 2, 0, 2);
    expectTable(d, {{0, 0}, {0, 0}});
    // Sums in extended precision: 1 + 2^-60 - 1 survives.
    Table x({{1, 0x1p-60, -1}});
    Table y({{1}, {1}, {1}});
    Table z(1, 1);
    mulM(x, y, z, 1, 3, 1);
    EXPECT_EQ(z[0][0], 0x1p-60);
    // Groups of four columns and the columns left over.
    const int n = 150;
    // 150 columns make 37 groups of four and two left over, so both paths run.
    Table wide(1, n);
    Table ones(n, n);
    Table out(1, n);
    for (int j = 0; j < n; ++j) wide[0][j] = j;
    // A single 1 in each row, one column to the right of the diagonal, moves the values along by
    // one: out[0][1] is 0, and out[0][0] gets the last value, 149.
    for (int i = 0; i < n; ++i) ones[i][(i + 1) % n] = 1;
    mulM(wide, ones, out, 1, n, n);
    for (int j = 0; j < n; ++j) EXPECT_EQ(out[0][j], (j + n - 1) % n);

    const double vec[3] = {1, 1, 1};
    double result[2] = {0, 0};
    mulMVec(a, vec, result, 2, 3);
    EXPECT_EQ(result[0], 6);
    EXPECT_EQ(result[1], 15);
}

TEST(PlainTables, Powers) {
    const struct {
        int k;
        std::initializer_list<std::initializer_list<double>> want;
    } cases[] = {
        {0, {{1, 0}, {0, 1}}},
        {1, {{1, 2}, {3, 4}}},
        {2, {{7, 10}, {15, 22}}},
        {3, {{37, 54}, {81, 118}}},
        {4, {{199, 290}, {435, 634}}},
        {5, {{1069, 1558}, {2337, 3406}}},
        {6, {{5743, 8370}, {12555, 18298}}},
        {7, {{30853, 44966}, {67449, 98302}}},
        {-1, {{-2, 1}, {1.5, -0.5}}},
        {-2, {{5.5, -2.5}, {-3.75, 1.75}}},  // the inverse squared
        {-3, {{-14.75, 6.75}, {10.125, -4.625}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        Table a({{1, 2}, {3, 4}});
        Table b(2, 2);
        ASSERT_TRUE(powerM(a, b, c.k, 2));
        // Negative powers go through an inverse and its rounding, hence the tolerance.
        expectTable(b, c.want, 1e-12);
        expectTable(a, {{1, 2}, {3, 4}});
    }
    // The determinant is 1 x 4 - 2 x 2 = 0, so negative powers have no inverse to start from and
    // fail, while positive powers need none.
    Table singular({{1, 2}, {2, 4}});
    Table b(2, 2);
    EXPECT_FALSE(powerM(singular, b, -1, 2));
    EXPECT_FALSE(powerM(singular, b, -3, 2));
    EXPECT_TRUE(powerM(singular, b, 2, 2));
    expectTable(b, {{5, 10}, {10, 20}});
}

// Regression: a power multiplied |k| - 1 times, so a large exponent never
// ended; squaring takes about 2 log2 |k| products. The shear's powers are
// exact in doubles.
TEST(PlainTables, LargePowersEnd) {
    const struct {
        int k;
        std::initializer_list<std::initializer_list<double>> want;
    } cases[] = {
        {1000000000, {{1, 1000000000}, {0, 1}}},
        {2147483647, {{1, 2147483647}, {0, 1}}},
        {-2147483647 - 1, {{1, 2147483648.0}, {0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        // The k-th power of this shear has k times its corner element. With -1 in the corner a
        // negative k gives a positive result: -1 x -2147483648 is 2147483648, a magnitude that int
        // itself cannot hold.
        Table shear({{1, c.k < 0 ? -1.0 : 1.0}, {0, 1}});
        Table b(2, 2);
        ASSERT_TRUE(powerM(shear, b, c.k, 2));
        expectTable(b, c.want);
    }
}

TEST(PlainTables, InverseAndSolve) {
    Table a({{4, 7, 2}, {3, 6, 1}, {2, 5, 3}});
    Table inv(3, 3);
    ASSERT_TRUE(inverseM(a, inv, 3));
    Table product(3, 3);
    // Multiplying by a works only because inverseM with a target leaves its source alone. It must
    // also come before the call without a target, which overwrites a.
    mulM(a, inv, product, 3, 3, 3);
    expectTable(product, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1e-14);
    // No target: the inverse replaces a.
    ASSERT_TRUE(inverseM(a, nullptr, 3));
    expectTable(a, {{inv[0][0], inv[0][1], inv[0][2]},
                    {inv[1][0], inv[1][1], inv[1][2]},
                    {inv[2][0], inv[2][1], inv[2][2]}});
    // A singular matrix fails and stays as it was.
    Table s({{1, 2, 3}, {2, 4, 6}, {1, 1, 1}});
    EXPECT_FALSE(inverseM(s, inv, 3));
    expectTable(s, {{1, 2, 3}, {2, 4, 6}, {1, 1, 1}});
    EXPECT_FALSE(inverseM(Table({{0, 0}, {1, 1}}), inv, 2));

    Table lu({{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}});
    int perm[3];
    long double sign = 0;
    // The decomposition replaces lu by its factors and records the row order in perm. The back
    // step needs both, so it has to follow with the same pair; it takes the right side in x and
    // leaves the solution there.
    ASSERT_TRUE(gaussLU_M(lu, 3, perm, sign));
    double x[3] = {5, -2, 9};  // the solution is (1, 1, 2)
    gaussLU_BackStepM(lu, 3, perm, x);
    EXPECT_NEAR(x[0], 1, 1e-14);
    EXPECT_NEAR(x[1], 1, 1e-14);
    EXPECT_NEAR(x[2], 2, 1e-14);
}

TEST(PlainTables, CroutPivotTakesTheLastRowOnTies) {
    // Scaled measures of column 0: 1 * 1/2 and 2 * 1/4, equal.
    Table a({{1, 2}, {2, -4}});
    int perm[2];
    long double sign = 0;
    ASSERT_TRUE(gaussLU_M(a, 2, perm, sign));
    // On the tie the later row is picked, so one exchange turns the sign to -1 and old row 1 now
    // stands on top. Choosing the first of equal rows would change all four results.
    EXPECT_EQ(perm[0], 1);
    EXPECT_EQ(sign, -1.0L);
    EXPECT_EQ(a[0][0], 2);
    EXPECT_EQ(a[0][1], -4);
    // A row of zeros fails at once.
    Table z({{1, 2}, {0, 0}});
    EXPECT_FALSE(gaussLU_M(z, 2, perm, sign));
}

TEST(PlainTables, Determinants) {
    const struct {
        const char* name;
        std::vector<std::vector<double>> rows;
        long double want;
    } cases[] = {
        {"1 x 1", {{-3}}, -3},
        {"singular 2 x 2", {{1, 2}, {2, 4}}, 0},
        {"3 x 3", {{2, 0, 1}, {1, 3, 2}, {1, 1, 2}}, 6},
        {"4 x 4 with a zero row", {{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {1, 0, 1, 0}}, 0},
        {"one exchange", {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, -1},
        {"two exchanges", {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}}, 1},
        {"4 x 4", {{2, 1, 0, 0}, {1, 2, 1, 0}, {0, 1, 2, 1}, {0, 0, 1, 2}}, 5},
        {"singular 4 x 4", {{1, 2, 3, 4}, {2, 4, 6, 8}, {1, 0, 1, 0}, {0, 1, 0, 1}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.rows.size());
        Table a(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) a[i][j] = c.rows[i][j];
        // The starting value of 99 would show if detM returned without setting a result, which
        // matters most for the cases that expect 0.
        long double det = 99;
        // A singular matrix is no failure here: detM returns true and gives 0, even for the row of
        // zeros that makes gaussLU_M return false.
        ASSERT_TRUE(detM(a, n, det));
        EXPECT_NEAR(double(det), double(c.want), 1e-12);
    }
    long double det = 0;
    EXPECT_FALSE(detM(nullptr, 0, det));
    // Small matrices are computed in double: an overflow shows as infinity.
    Table big({{1e200, 0}, {0, 1e200}});
    ASSERT_TRUE(detM(big, 2, det));
    EXPECT_TRUE(std::isinf(double(det)));
}

TEST(PlainTables, RoutinesFailWithoutMemory) {
    NoFailureAfter reset;
    // One table serves all cases and rounds, so a routine that altered it, even while failing,
    // would upset the runs that follow.
    Table a({{2, 1, 0, 0}, {1, 2, 1, 0}, {0, 1, 2, 1}, {0, 0, 1, 2}});
    Table b(4, 4);
    long double det = 0;
    int perm[4];
    const struct {
        const char* name;
        int allocations;
        std::function<bool()> run;
    } cases[] = {
        {"detM", 4, [&] { return detM(a, 4, det); }},
        // The decomposition takes its own scale vector.
        {"inverseM", 5, [&] { return inverseM(a, b, 4); }},
        {"powerM -2", 11, [&] { return powerM(a, b, -2, 4); }},
        {"powerM 3", 4, [&] { return powerM(a, b, 3, 4); }},
    };
    for (const auto& c : cases) {
        for (int n = 0; n < c.allocations; ++n) {
            SCOPED_TRACE(testing::Message() << c.name << " failing after " << n);
            failMatrixAllocationAfter(n);
            // Unlike FloatMatrix, which throws, these routines report a lack of memory by
            // returning false.
            EXPECT_FALSE(c.run());
            failMatrixAllocationAfter(-1);
        }
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.run());
    }
    Table lu({{1, 2}, {3, 4}});
    long double sign = 0;
    // The scale vector is the allocation that fails here. The setting stays on to the end of the
    // test, where the guard's destructor turns it off.
    failMatrixAllocationAfter(0);
    EXPECT_FALSE(gaussLU_M(lu, 2, perm, sign));
}

}  // namespace

}  // namespace vunmatrix_test
