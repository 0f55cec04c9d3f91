// The maximum-weight assignment by the Hungarian method and its helpers.
#include "builtins/matchbuiltins.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

// The width is taken from the first row, so no row may be shorter. Without rows the result is 0 by
// 0, and rows[0] is not touched.
UMatrix<double> matrixOf(const std::vector<std::vector<double>>& rows) {
    const int n = int(rows.size());
    const int m = n == 0 ? 0 : int(rows[0].size());
    UMatrix<double> w(n, m);
    for (int i = 0; i < n; ++i) {
        double* row = w.refRowData(i);
        for (int j = 0; j < m; ++j) row[j] = rows[i][j];
    }
    return w;
}

// The largest total weight of any assignment of every row to a distinct
// column, by trying them all.
double bestTotal(const UMatrix<double>& w) {
    const int n = w.rows();
    const int m = w.cols();
    std::vector<bool> used(m, false);
    // A std::function, so that the lambda can call itself. Each level gives row i one free column,
    // adds the best total of the rows below, and frees the column again before trying the next.
    std::function<double(int)> best = [&](int i) -> double {
        if (i == n) return 0.0;
        // The start value lies far below any real total. It would come back only if a row found no
        // free column, so the matrix needs at least as many columns as rows.
        double top = -1e300;
        for (int j = 0; j < m; ++j) {
            if (used[j]) continue;
            used[j] = true;
            const double total = w(i, j) + best(i + 1);
            used[j] = false;
            if (total > top) top = total;
        }
        return top;
    };
    return best(0);
}

// Checks that `map` matches every row to a distinct column, both directions
// agreeing, and gives its total weight.
double checkedTotal(const UMatrix<double>& w, const Mapping& map) {
    EXPECT_EQ(map.dimA(), w.rows());
    EXPECT_EQ(map.dimB(), w.cols());
    double total = 0;
    for (int i = 0; i < w.rows(); ++i) {
        const int j = map.AtoB(i);
        EXPECT_GE(j, 0);
        // An unmatched row has already failed the check above; going on would use -1 as an index.
        if (j < 0) continue;
        EXPECT_EQ(map.BtoA(j), i);
        total += w(i, j);
    }
    int matchedColumns = 0;
    for (int j = 0; j < w.cols(); ++j) matchedColumns += map.BtoA(j) != -1 ? 1 : 0;
    // The loop over the rows cannot see a column that claims a row without being that row's match;
    // this count can.
    EXPECT_EQ(matchedColumns, w.rows());
    return total;
}

TEST(MatchHungarian, SmallCases) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> w;
        // Left empty where several assignments are equally good; then only the validity of the
        // mapping is checked.
        std::vector<int> atob;
    };
    const Case cases[] = {
        {"crossed", {{1, 2}, {3, 1}}, {1, 0}},
        // Either assignment totals 10.
        {"one column wins twice", {{10, 0}, {10, 0}}, {}},
        {"wide", {{1, 5, 2}, {4, 6, 1}}, {1, 0}},
        {"one row", {{3, 7, 7, 1}}, {1}},
        {"negative weights", {{-1, -5}, {-2, -1}}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UMatrix<double> w = matrixOf(c.w);
        const Mapping map = matchHungarian(w);
        checkedTotal(w, map);
        for (int i = 0; i < int(c.atob.size()); ++i) EXPECT_EQ(map.AtoB(i), c.atob[i]);
    }
}

TEST(MatchHungarian, AgreesWithExhaustiveSearch) {
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> size(1, 6);
    // Small integer weights make many ties, which the exact slack tests must
    // also get right.
    std::uniform_int_distribution<int> small(0, 4);
    std::uniform_real_distribution<double> real(-10, 10);
    for (int round = 0; round < 300; ++round) {
        const int n = size(random);
        // Adds 0 to 2 columns, so there are never fewer columns than rows, and at most 8 for 6
        // rows: 20160 assignments, few enough to try them all.
        const int m = n + size(random) % 3;
        UMatrix<double> w(n, m);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < m; ++j)
                w.refRowData(i)[j] = round % 2 == 0 ? small(random) : real(random);
        SCOPED_TRACE(round);
        // Totals are compared, not mappings, since ties allow several best ones. The tolerance
        // covers the different order of the additions.
        EXPECT_NEAR(checkedTotal(w, matchHungarian(w)), bestTotal(w), 1e-9);
    }
}

TEST(MatchHungarian, EmptyMatrix) {
    const Mapping map = matchHungarian(UMatrix<double>(0, 3));
    EXPECT_EQ(map.dimA(), 0);
    for (int j = 0; j < map.dimB(); ++j) EXPECT_EQ(map.BtoA(j), -1);
}

TEST(AugmentHungarian, FlipsTheAlternatingPath) {
    // Row 0 holds column 0; row 1 is free. Column 1 was reached from row 0,
    // column 0 from row 1: the path 1 -> 0 -> 0 -> 1 flips.
    NumVector<int> rowMate(2, -1);
    NumVector<int> colMate(2, -1);
    rowMate.refData()[0] = 0;
    colMate.refData()[0] = 0;
    NumVector<int> predecessor(2, -1);
    predecessor.refData()[0] = 1;
    predecessor.refData()[1] = 0;
    // The last argument is the free column where the path ends. Column 1 goes to row 0, which
    // gives up column 0; that goes to row 1, which held none, and the walk ends.
    augmentHungarian(rowMate, colMate, predecessor, 1);
    EXPECT_EQ(rowMate[0], 1);
    EXPECT_EQ(rowMate[1], 0);
    EXPECT_EQ(colMate[0], 1);
    EXPECT_EQ(colMate[1], 0);
}

TEST(SelectEqualTo, ExactMatchesAscending) {
    NumVector<double> values(5, 0.0);
    double* v = values.refData();
    // Tiny but not zero, so it must not be selected. Position 1 keeps the 0.0 of the fill, -0.0
    // compares equal to it, and NaN equals nothing.
    v[0] = 1e-300;
    v[2] = -0.0;
    v[3] = std::numeric_limits<double>::quiet_NaN();
    v[4] = 2;
    const SubSet zeros = selectEqualTo(values, 0.0);
    ASSERT_EQ(zeros.size(), 2);
    EXPECT_EQ(zeros[0], 1);
    EXPECT_EQ(zeros[1], 2);
    // The subset also carries the length of the whole list, 5, apart from its own two members.
    EXPECT_EQ(zeros.setSize(), 5);
    EXPECT_EQ(selectEqualTo(values, 3.0).size(), 0);
}

}  // namespace
