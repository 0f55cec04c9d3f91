// The agglomerative engine behind the hierarchical clusterings: filling the
// upper-triangle float matrix, its row-minimum cache, the progress counts
// and the merge loop (one copy per linkage rule), in cluster.cpp; single
// linkage by a minimum spanning tree, in singlelinkage.cpp. DMatrixCluster
// (its matrix, linkage names and clusterize live in cluster.cpp) calls it
// and turns the merges into nodes.
#pragma once

#include <cstdint>

#include "module/cluster/indextree.h"

namespace clusterengine {

// The answer of the name lookup when no linkage has the name.
constexpr int kNoSuchLinkage = 10;

// ---- Upper-triangle matrix ---------------------------------------------
// DMatrixCluster::allocUpperMatrix makes n - 1 row pointers over one block
// of n(n-1)/2 floats: d(r, c), c > r, is rows[r][c]; cells at c <= r belong
// to no row and are never touched.
// The pairs of the upper triangle of the full n x n matrix at `rows`
// (only cells (r, c), c > r, are read), rounded to float into `dmx`.
void fillUpperMatrix(int n, const double* const* rows, float** dmx);
void fillUpperMatrix(int n, const float* const* rows, float** dmx);
// minix[r], r = 0 .. n-2: the first column c > r of the smallest d(r, c).
void computeRowMinima(int n, float* const* dmx, int* minix);
// fillUpperMatrix and computeRowMinima together, in one pass.
void fillUpperMatrix(int n, const double* const* rows, float** dmx, int* minix);
void fillUpperMatrix(int n, const float* const* rows, float** dmx, int* minix);

// ---- Progress counts -----------------------------------------------------
// Counts of a run over n entries, computed in 64 bits; when the total
// n(n-1)/2 passes the int range, the total and every count are divided by
// the same power of two.
class ProgressScale {
public:
    explicit ProgressScale(int64_t total);
    int total() const { return scaled(total_); }
    int scaled(int64_t count) const { return int(count >> shift_); }

private:
    int64_t total_;
    int shift_ = 0;
};
// n(n-1)/2 in 64 bits.
int64_t pairCount(int n);

// ---- The merge loop ------------------------------------------------------
// Receives the merges in order: rows `s` < `x` joined at `height` (the
// stored float of d(s, x)); the merged cluster stays at row s.
class MergeSink {
public:
    virtual ~MergeSink() = default;
    virtual void merge(int s, int x, double height) = 0;
};

// Runs the n - 1 merges of `linkage` (DMatrixCluster::MergeType 1 .. 7 or 9)
// over the matrix `dmx` with its row-minimum cache `minix` (both may be
// rewritten in place) and reports them to `sink`. Makes one "." call per
// merge and the closing call; the opening call is the caller's. False,
// after the closing call, when a "." call asks to stop; false at once for
// any other linkage. Single linkage goes through singleLinkageByTree unless
// the matrix has unordered cells; every other linkage through mergeLoop.
bool agglomerate(int linkage, int n, float* const* dmx, int* minix, ClusterProgressFn progress,
                 MergeSink& sink);
// The merge loop of `linkage` (contract of agglomerate): before each merge
// the "." call, the closest pair by the cache, the rule's update of the
// merged row and the cache's repair. Working tables are allocated once per
// run.
bool mergeLoop(int linkage, int n, float* const* dmx, int* minix, ClusterProgressFn progress,
               MergeSink& sink);

// ---- Single linkage by the spanning tree ---------------------------------
// The merges that mergeLoop gives single linkage (order, rows and heights,
// ties included), read off a minimum spanning tree of `dmx`: O(n^2) time
// and O(n) working memory; the matrix is only read and no cache is needed.
// The "." calls are made while the tree grows, one per merge as the loop
// makes them; when one asks to stop, no merge has been reported. The matrix
// must have no unordered cells.
bool singleLinkageByTree(int n, const float* const* dmx, ClusterProgressFn progress,
                         MergeSink& sink);
// Whether a cell of the triangle is NaN or -0: the loop never takes a NaN
// as smaller, and which of 0 and -0 it reports as a height depends on its
// update order, so such a matrix is left to the loop.
bool hasUnorderedCells(int n, const float* const* dmx);

}  // namespace clusterengine
