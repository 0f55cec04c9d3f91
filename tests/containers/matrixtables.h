// Row tables for the matrix tests: built from nested lists, freed once.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "containers/vunmatrix.h"

// A rows x cols row table from `allocM`, zero-filled or filled from a
// nested list; `oneBased` shifts the list to rows and columns 1..n (row and
// column 0 zero).
class Table {
public:
    Table(int rows, int cols) : rows_(rows), cols_(cols), a_(allocM(rows, cols)) {
        for (int r = 0; r < rows_; ++r) std::memset(a_[r], 0, sizeof(double) * size_t(cols_));
    }
    Table(std::initializer_list<std::initializer_list<double>> rows, bool oneBased = false)
        : Table(int(rows.size()) + (oneBased ? 1 : 0),
                int(rows.begin()->size()) + (oneBased ? 1 : 0)) {
        const int shift = oneBased ? 1 : 0;
        int r = shift;
        for (const auto& row : rows) {
            int c = shift;
            for (double x : row) a_[r][c++] = x;
            ++r;
        }
    }
    ~Table() { freeM(a_, rows_); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    operator double**() const { return a_; }
    double* operator[](int r) const { return a_[r]; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

private:
    int rows_;
    int cols_;
    double** a_;
};

// Every element of `a` within `tolerance` of the nested list.
inline void expectTable(double** a, std::initializer_list<std::initializer_list<double>> want,
                        double tolerance = 0.0) {
    int r = 0;
    for (const auto& row : want) {
        int c = 0;
        for (double x : row) {
            SCOPED_TRACE(testing::Message() << "element (" << r << ", " << c << ")");
            if (tolerance == 0.0) {
                EXPECT_EQ(a[r][c], x);
            } else {
                EXPECT_NEAR(a[r][c], x, tolerance);
            }
            ++c;
        }
        ++r;
    }
}
