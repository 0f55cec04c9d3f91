// FloatMatrix, the dense matrix of doubles under the script matrix, and the
// free routines of linear algebra that work on plain row tables (`double**`,
// one pointer per row) with explicit dimensions. The free routines know
// nothing of script values: they report failure by a false result and never
// print. A FloatMatrix hands its row table to them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "containers/array.h"

// A dense rows x columns matrix of doubles, 0-based: element (r, c) is entry
// c of row r, reached through `data`, one pointer per row. A matrix of
// `kCachedBlockMin` bytes or more (base/blockcache.h) has its rows carved
// from one element block that goes back to the large-block cache when the
// matrix ends, so a big result made again and again reuses its pages
// instead of faulting fresh ones in; a smaller one has each row as its own
// block from the C allocator. Before rows or columns are appended, a carved
// matrix is given separate rows, each of which then grows in place by
// reallocation. Rows may be exchanged by their pointers in either form. A
// matrix with a zero dimension has no storage (`data` null). Copies are
// deep.
//
// A failed allocation raises EOutOfMemory (base/exceptions.h); the matrix is
// then left as it was (constructors leak nothing), never with a null row.
class FloatMatrix {
public:
    int32_t sizeRow;
    int32_t sizeCol;
    // Handed out by `q` for a position outside the matrix; never an element.
    double scratch;
    // One pointer per row; null when either dimension is 0.
    double** data;

    // A `rows` x `cols` matrix, filled with 0.0 when `zero` is set.
    FloatMatrix(int rows, int cols, bool zero);
    // With `copy` set: a deep copy of the `rows` x `cols` rows of `src`. With
    // `copy` clear: the matrix takes over `src`, a table from `allocM` (or
    // null) whose rows it then owns; with a zero dimension it frees `src` at
    // once and keeps the shape only.
    FloatMatrix(int rows, int cols, double** src, bool copy);
    // `orient` 0: one row holding `a` (1 x n); otherwise one column (n x 1).
    FloatMatrix(const Array<double>& a, int orient);
    FloatMatrix(const FloatMatrix& m);
    FloatMatrix& operator=(const FloatMatrix&) = delete;
    ~FloatMatrix();

    // The element, or `scratch` when (r, c) lies outside the matrix.
    double& q(int r, int c) {
        if (r < 0 || r >= sizeRow || c < 0 || c >= sizeCol) return scratch;
        return data[r][c];
    }
    // The element; a position outside is a failed internal check.
    double& at(int r, int c) const;
    // Row `r`; a row outside is a failed internal check.
    double* rowAt(int r) const;
    bool good(int r, int c) const { return r >= 0 && r < sizeRow && c >= 0 && c < sizeCol; }

    // Exchanges two row pointers; both rows must exist.
    void swapRow(int a, int b);
    // Exchanges two columns in every row; both columns must exist.
    void swapCol(int a, int b);
    // Sum of the diagonal; 0 when not square or without rows.
    double trace() const;
    // The determinant (`detM`) into `d`; false when not square or `detM` fails.
    bool Det(long double& d) const;
    // Replaces the matrix by its transpose (cols x rows).
    void Transpose();
    // Replaces every element x by pow(`base`, x).
    void power(double base);
    // Appends `a` as a new last column: row r takes a's element r, which must
    // exist. Without storage the matrix becomes the column a. Returns true.
    bool appendCol(const Array<double>* a);
    // Appends the columns of `m` behind each row (m's first `sizeRow` rows).
    // Without storage the matrix becomes a copy of m. Returns true.
    bool appendCol(const FloatMatrix* m);
    // Appends `a` as a new last row of `sizeCol` elements. Without storage
    // the matrix becomes the one row `a` (rows without storage hold
    // nothing), or, for an empty `a`, only counts one row more. Returns true.
    bool append(const Array<double>* a);
    // Appends the rows of `m`, `sizeCol` elements of each. Without storage
    // the matrix becomes a copy of m's rows (when m has no storage either,
    // only its counts are taken over). `m` may be this matrix. Returns true.
    bool append(const FloatMatrix* m);
    // The `sizeCol` column means (zeros when there are no rows).
    Array<double> Mean() const;
    // A copy of column `c` (`sizeRow` values) or row `r` (`sizeCol` values).
    Array<double> atCol(int c) const;
    Array<double> atRow(int r) const;
    // `byColumn`: the `sizeCol` column sums; otherwise the `sizeRow` row sums.
    Array<double> Sum(bool byColumn) const;
    // Clamps every element into [low, high]; nothing when low > high. NaN
    // elements stay.
    void Trim(double low, double high);

private:
    // The element block the rows are carved from, `blockBytes_` bytes; null
    // when each row is its own block.
    double* block_;
    size_t blockBytes_;

    // Gives the matrix storage for its `sizeRow` x `sizeCol` elements (none
    // for a zero dimension), their values unset; `data` is null before.
    // Raises EOutOfMemory, keeping nothing, when an allocation fails.
    void makeStorage();
    // Frees the storage; `data` is null after.
    void releaseStorage();
    // Gives a carved matrix a separate block for each row, the elements
    // kept; nothing for one that has them. Raises EOutOfMemory, the matrix
    // unchanged, when an allocation fails.
    void separateRows();
    // Exchanges the storage and the shape with `other`.
    void swapStorage(FloatMatrix& other);
    // Sets every element to x (the matrix has storage).
    void initRows(double x);
};

// Makes the allocation after the next `n` ones of these routines fail (their
// recovery paths are tested so); -1 turns that off. The failure happens
// once.
void failMatrixAllocationAfter(int n);

// --- Plain vectors and row tables -------------------------------------------

// A block of n doubles from the C allocator; null for n < 1 or when
// allocation fails. Freed with `freeV` (null does nothing).
double* allocV(int n);
void freeV(double* v);

// A table of `rows` rows of `cols` x `size` bytes each (sizes in 64 bits);
// null when an allocation fails (nothing is kept) or a count is negative.
double** allocM(int rows, int cols, int size = int(sizeof(double)));
// Frees each of the `rows` rows, then the table. Null does nothing.
void freeM(double** a, int rows);
// A one-block temporary: one block of rows x cols doubles and a row table
// pointing into it. Null when a dimension is not positive or allocation
// fails. Freed with `vun_freeMtmp`.
double** vun_allocMtmp(int rows, int cols);
void vun_freeMtmp(double** a);
// Scope guards for the blocks above: each frees its block (null does
// nothing) when the scope ends, on every path; `release` hands the block
// over instead. Not copyable.
//
// A vector from `allocV` (or another block of T from the C allocator, which
// `freeV` returns to).
template <class T = double>
class VectorOnExit {
public:
    explicit VectorOnExit(T* v) : v_(v) {}
    ~VectorOnExit() { std::free(v_); }
    VectorOnExit(const VectorOnExit&) = delete;
    VectorOnExit& operator=(const VectorOnExit&) = delete;
    T* get() const { return v_; }
    T* release() {
        T* v = v_;
        v_ = nullptr;
        return v;
    }

private:
    T* v_;
};
// A table of `rows` rows from `allocM`.
class RowsOnExit {
public:
    RowsOnExit(double** a, int rows) : a_(a), rows_(rows) {}
    ~RowsOnExit() { freeM(a_, rows_); }
    RowsOnExit(const RowsOnExit&) = delete;
    RowsOnExit& operator=(const RowsOnExit&) = delete;
    double** get() const { return a_; }

private:
    double** a_;
    int rows_;
};
// A one-block temporary from `vun_allocMtmp`.
class TmpOnExit {
public:
    explicit TmpOnExit(double** a) : a_(a) {}
    ~TmpOnExit() { vun_freeMtmp(a_); }
    TmpOnExit(const TmpOnExit&) = delete;
    TmpOnExit& operator=(const TmpOnExit&) = delete;
    double** get() const { return a_; }

private:
    double** a_;
};

// Copies cols x size bytes of each row.
void copyM(double** src, double** dst, int rows, int cols, int size = int(sizeof(double)));
// Copies rows x cols x size bytes from the first row on (one-block matrices).
void copyMtmp(double** src, double** dst, int rows, int cols, int size = int(sizeof(double)));

// b[j][i] = a[i][j]; a is n x m, b is m x n.
void transM(double** a, double** b, int n, int m);
// c = a + b, c = a - b element-wise (n x m); c may be a or b.
void addM(double** a, double** b, double** c, int n, int m);
void subM(double** a, double** b, double** c, int n, int m);
// c = a . b for the n x m matrix a and the m x k matrix b, each sum in
// extended precision; c must be distinct from a and b. O(n m k).
void mulM(double** a, double** b, double** c, int n, int m, int k);
// y = a . x for the n x m matrix a, summed in double.
void mulMVec(double** a, const double* x, double* y, int n, int m);
// Sum of the diagonal of the n x n matrix.
double traceM(double** a, int n);
// Adds the integer k to every element.
void addMi(double** a, int n, int m, int k);
// Add, subtract, multiply by, divide by x, in place.
void addMr(double** a, int n, int m, double x);
void subMr(double** a, int n, int m, double x);
void mulMr(double** a, int n, int m, double x);
void divMr(double** a, int n, int m, double x);
// Absolute values in place; every zero becomes +0.0.
void absM(double** a, int n, int m);
// Column sums, means, minima, maxima into v (m values); false, v untouched,
// when n or m is 0. A NaN in the running minimum/maximum stays; a later one
// is skipped.
bool sumM(double** a, double* v, int n, int m);
bool meanM(double** a, double* v, int n, int m);
bool minM(double** a, double* v, int n, int m);
bool maxM(double** a, double* v, int n, int m);

// b = a to the power k (n x n); the count |k| is taken in 64 bits. False
// when a temporary cannot be allocated or, for negative k, a is singular.
bool powerM(double** a, double** b, int k, int n);
// b = the inverse of a (n x n); with b null the inverse replaces a. False
// when a temporary cannot be allocated or a is singular (a unchanged then
// when b is given).
bool inverseM(double** a, double** b, int n);
// Crout LU decomposition of a in place with implicit partial pivoting;
// perm[j] is the row exchanged with row j, `sign` +1 or -1 by the number of
// exchanges. False for a zero row or an exactly zero pivot, or when the
// work vector cannot be allocated.
bool gaussLU_M(double** a, int n, int* perm, long double& sign);
// Solves lu . y = x for the decomposition of `gaussLU_M`, in place in x.
void gaussLU_BackStepM(double** lu, int n, const int* perm, double* x);
// The determinant of the n x n matrix in extended precision; a singular
// matrix (n >= 4) gives exactly 0. False when a temporary cannot be
// allocated, n < 1 included.
bool detM(double** a, int n, long double& det);
