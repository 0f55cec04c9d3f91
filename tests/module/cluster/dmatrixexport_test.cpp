// Distance matrix sinks: the full matrix, the cells above the diagonal and
// the base sink that stores nothing.
#include "module/cluster/dmatrixexport.h"

#include "failed_check_pattern.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DMatrixExport, FullSink) {
    double cells[3][3] = {};
    double* rows[3] = {cells[0], cells[1], cells[2]};
    DMatrixExport_D sink(rows, 3, 3);
    // One call fills the cell and its mirror; setAt further down writes a single cell, which is
    // why [1][2] is still 0 after [2][1] is set.
    sink.setSymmAt(0, 2, 5.0);
    EXPECT_EQ(cells[0][2], 5.0);
    EXPECT_EQ(cells[2][0], 5.0);
    cells[1][1] = 9.0;
    sink.setAtDiag(1, 0.0);
    EXPECT_EQ(cells[1][1], 0.0);
    sink.setAt(2, 1, 4.0);
    EXPECT_EQ(cells[2][1], 4.0);
    EXPECT_EQ(cells[1][2], 0.0);
    EXPECT_EQ(sink.at(2, 1), 4.0);
}

TEST(DMatrixExport, AboveDiagonalPositions) {
    const int n = 4;
    // Four entries have 4 * 3 / 2 = 6 pairs, stored row by row: (0 1), (0 2), (0 3), (1 2), (1 3),
    // (2 3). The pair (2, 3) is therefore cell 5.
    std::vector<double> cells(n * (n - 1) / 2, -1.0);
    DMatrixExport_AboveDiagV sink(cells.data(), n);
    // Every pair in row order addresses the next cell, in both index orders.
    long expected = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j, ++expected) {
            EXPECT_EQ(DMatrixExport_AboveDiagV::position(i, j, n), expected);
            EXPECT_EQ(DMatrixExport_AboveDiagV::position(j, i, n), expected);
        }
    EXPECT_EQ(DMatrixExport_AboveDiagV::position(2, 3, n), 5);
    EXPECT_EQ(DMatrixExport_AboveDiagV::position(3, 2, n), 5);

    sink.setAt(3, 2, 2.5);
    EXPECT_EQ(cells[5], 2.5);
    sink.setSymmAt(0, 1, 1.5);
    EXPECT_EQ(cells[0], 1.5);
    EXPECT_EQ(sink.at(2, 3), 2.5);
    EXPECT_EQ(sink.at(1, 0), 1.5);
    // The diagonal has no cell: it reads as 0, and the writes to it below are dropped without
    // touching a neighbour.
    EXPECT_EQ(sink.at(1, 1), 0.0);
    const std::vector<double> before = cells;
    sink.setAtDiag(1, 7.0);
    sink.setAt(2, 2, 7.0);
    EXPECT_EQ(cells, before);

    // Past the int range: n = 70 000 has about 2.4e9 pairs.
    const int big = 70000;
    // The last pair is at 2 449 964 999, above the int maximum of 2 147 483 647, so the result has
    // to be a long.
    EXPECT_EQ(DMatrixExport_AboveDiagV::position(big - 2, big - 1, big),
              long(big) * (big - 1) / 2 - 1);
    // The position itself, 1 999 980 000, fits an int, but the product before halving, 3 999 960
    // 000, does not. The arithmetic must be wide from the start.
    EXPECT_EQ(DMatrixExport_AboveDiagV::position(40000, 40001, big),
              40000L * (2L * big - 40000 - 1) / 2);
}

// Adds just the reader, so that the setters called through the base are the base's own.
struct Probe : DMatrixExport {
    Probe() : DMatrixExport(2, 2) {}
    double at(int, int) const override { return 1.0; }
};

TEST(DMatrixExport, BaseSettersStoreNothing) {
    Probe p;
    DMatrixExport& sink = p;
    sink.setAt(0, 1, 3.0);
    // The base setters check no bounds: (5, 9) is far outside the 2 x 2 size and is ignored like
    // any other position.
    sink.setSymmAt(5, 9, 3.0);
    sink.setAtDiag(-1, 3.0);
    EXPECT_EQ(sink.at(0, 1), 1.0);
}

TEST(DMatrixExportDeathTest, Bounds) {
    double cells[2][3] = {};
    double* rows[2] = {cells[0], cells[1]};
    DMatrixExport_D full(rows, 2, 3);
    EXPECT_DEATH(full.at(2, 0), failedCheck("isGoodPos(i,j)", "at"));
    EXPECT_DEATH(full.setAt(0, 3, 1.0), failedCheck("isGoodPos(i,j)", "setAt"));
    EXPECT_DEATH(full.setAtDiag(2, 1.0), failedCheck("isGoodPos(i,i)", "setAtDiag"));
    // (0, 2) exists, its mirror (2, 0) does not.
    EXPECT_DEATH(full.setSymmAt(0, 2, 1.0), failedCheck("isGoodPos(j,i)", "setSymmAt"));
    double vec[3] = {};
    DMatrixExport_AboveDiagV above(vec, 3);
    EXPECT_DEATH(above.at(0, 3), failedCheck("isGoodPos(i,j)", "at"));
    // The failed check names setAt, as a symmetric write to this sink is passed on to the
    // single-cell setter.
    EXPECT_DEATH(above.setSymmAt(-1, 1, 1.0), failedCheck("isGoodPos(i,j)", "setAt"));
    EXPECT_DEATH(above.setAtDiag(3, 1.0), failedCheck("isGoodPos(i,i)", "setAtDiag"));
}

}  // namespace
