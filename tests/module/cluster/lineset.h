// Points on a line as a pattern set for the clustering tests: the
// dissimilarity of two patterns is the distance of their points, held in an
// upper-triangle float matrix viewed as a set.
#pragma once

#include <cmath>
#include <vector>

#include "module/cluster/inc_ftc.h"
#include "module/cluster/indextree.h"

struct LineSet {
    explicit LineSet(const std::vector<double>& x)
        : n(int(x.size())),
          rows(n > 0 ? DMatrixCluster::allocUpperMatrix(n) : nullptr),
          view(n, rows) {
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                rows[i][j] = float(std::fabs(x[size_t(i)] - x[size_t(j)]));
    }
    ~LineSet() { DMatrixCluster::freeUpperMatrix(rows); }
    LineSet(const LineSet&) = delete;
    LineSet& operator=(const LineSet&) = delete;

    int n;
    float** rows;
    UpperDimtVectorSet<float> view;
};
