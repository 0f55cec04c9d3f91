// The farthest-first traversal's helpers: the pattern-set view of an
// upper-triangle float matrix, and the draw of the first pattern, which
// tests may fix. The traversal itself is DMatrixCluster::
// clusterizeFarthestFirst (inc_ftc.cpp).
#pragma once

#include "sets/vectorset.h"

// A pattern set whose dissimilarities are the cells of an upper-triangle
// matrix of n entries (layout: DMatrixCluster::allocUpperMatrix). The view
// neither copies nor frees the matrix and must not outlive it.
template <class T>
class UpperDimtVectorSet : public VectorSet {
public:
    UpperDimtVectorSet(int n, T* const* rows) : n_(n), rows_(rows) { resize(n); }

    // d(i, j) from the cell of the pair, 0 on the diagonal.
    double diss(int i, int j) const override;
    // The matrix holds distances, not their squares.
    bool dissIsSquared() const override { return false; }
    // out[k] = diss(i, k) for k = fr .. fr + n - 1; out is indexed by entry.
    void fillDissRow(int i, double* out, int fr, int n) const override;
    void fillDissRow(int i, float* out, int fr, int n) const override;

private:
    template <class R>
    void fillRow(int i, R* out, int fr, int n) const;

    int n_;
    T* const* rows_;
};

extern template class UpperDimtVectorSet<float>;

// The first pattern of a traversal over n patterns: iirnnu_(0, n) unless a
// test installs its own draw here.
extern int (*gFarthestFirstStartDraw)(int n);
