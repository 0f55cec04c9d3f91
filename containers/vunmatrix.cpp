// FloatMatrix and the free routines on plain row tables: storage, element-wise
// arithmetic, products, powers, the Crout decomposition, inverse and
// determinant.
#include "containers/vunmatrix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/blockcache.h"
#include "base/debug_env.h"
#include "base/exceptions.h"

namespace {

// The largest block the routines ask for; sizes are computed in 64 bits and
// anything larger is refused before the allocator sees it.
constexpr uint64_t kMaxBlockBytes = uint64_t(PTRDIFF_MAX);

// Allocations left before the one made to fail; -1: none fails.
int allocationsBeforeFailure = -1;

// True when the allocation about to be made is the one made to fail.
bool allocationFails() {
    if (allocationsBeforeFailure < 0) return false;
    return allocationsBeforeFailure-- == 0;
}

// The C allocator behind every block of the matrix routines.
void* takeBlock(size_t bytes) { return allocationFails() ? nullptr : std::malloc(bytes); }
void* regrowBlock(void* block, size_t bytes) {
    return allocationFails() ? nullptr : std::realloc(block, bytes);
}
// A block from the large-block cache; null when it cannot be had.
void* takeCachedBlock(size_t bytes) {
    if (allocationFails()) return nullptr;
    try {
        return takeLargeBlock(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Bytes of `count` items of `size` (> 0) bytes, or 0 when the product
// exceeds the largest block; tested before multiplying, so it never wraps.
uint64_t blockBytes(uint64_t count, uint64_t size) {
    return count > kMaxBlockBytes / size ? 0 : count * size;
}

// The end of a decomposition: done, or singular (a zero row or an exactly
// zero pivot).
enum class LuResult { Done, Singular };

// Crout decomposition with implicit partial pivoting into `a`; `scale` is a
// work vector of n.
LuResult crout(double** a, int n, int* perm, long double& sign, double* scale) {
    sign = 1.0L;
    for (int i = 0; i < n; ++i) {
        const double* row = a[i];
        double big = 0.0;
        for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(row[j]));
        if (big == 0.0) return LuResult::Singular;
        scale[i] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double* row = a[i];
            long double sum = row[j];
            for (int k = 0; k < i; ++k) sum -= static_cast<long double>(row[k]) * a[k][j];
            row[j] = static_cast<double>(sum);
        }
        double big = 0.0;
        int pivot = j;
        for (int i = j; i < n; ++i) {
            double* row = a[i];
            long double sum = row[j];
            for (int k = 0; k < j; ++k) sum -= static_cast<long double>(row[k]) * a[k][j];
            row[j] = static_cast<double>(sum);
            const double measure = scale[i] * std::fabs(row[j]);
            // Equal measures move the pivot on: the last such row wins.
            if (measure >= big) {
                big = measure;
                pivot = i;
            }
        }
        if (pivot != j) {
            std::swap_ranges(a[pivot], a[pivot] + n, a[j]);
            sign = -sign;
            scale[pivot] = scale[j];
        }
        perm[j] = pivot;
        if (a[j][j] == 0.0) return LuResult::Singular;
        if (j != n - 1) {
            const double inverse = 1.0 / a[j][j];
            for (int i = j + 1; i < n; ++i) a[i][j] *= inverse;
        }
    }
    return LuResult::Done;
}

// The rows x cols row table for a FloatMatrix, or null for a zero dimension;
// raises EOutOfMemory, freeing what it took, when an allocation fails.
double** allocOwnedRows(int rows, int cols) {
    if (rows <= 0 || cols <= 0) return nullptr;
    double** table = allocM(rows, cols);
    if (table == nullptr) throw EOutOfMemory();
    return table;
}

// A grown count, computed in 64 bits: a count beyond the int range of the
// matrix's dimensions raises EOutOfMemory.
int grownCount(int count, int added) {
    const int64_t total = int64_t(count) + int64_t(added);
    if (total > INT32_MAX) throw EOutOfMemory();
    return int(total);
}

// Reallocates `row` to `cols` doubles; raises EOutOfMemory (the row kept)
// when that fails.
double* growRow(double* row, int cols) {
    const uint64_t bytes = blockBytes(uint64_t(cols), sizeof(double));
    void* grown = bytes == 0 ? nullptr : regrowBlock(row, bytes);
    if (grown == nullptr) throw EOutOfMemory();
    return static_cast<double*>(grown);
}

// Reallocates the row table to `rows` entries; raises EOutOfMemory (the
// table kept) when that fails.
double** growTable(double** table, int rows) {
    const uint64_t bytes = blockBytes(uint64_t(rows), sizeof(double*));
    void* grown = bytes == 0 ? nullptr : regrowBlock(table, bytes);
    if (grown == nullptr) throw EOutOfMemory();
    return static_cast<double**>(grown);
}

// Appends `count` new rows of `cols` doubles to `table` of `rows` rows, each
// copied from src[i] (`cols` values). The table is grown first (and `table`
// updated at once); when a row cannot be allocated the rows already made
// are freed and EOutOfMemory is raised, the first `rows` rows unchanged.
void appendRows(double**& table, int rows, int cols, const double* const* src, int count) {
    table = growTable(table, grownCount(rows, count));
    const uint64_t bytes = blockBytes(uint64_t(cols), sizeof(double));
    for (int i = 0; i < count; ++i) {
        void* row = bytes == 0 ? nullptr : takeBlock(bytes);
        if (row == nullptr) {
            for (int k = 0; k < i; ++k) std::free(table[rows + k]);
            if (rows == 0) {
                // A matrix without storage stays without.
                std::free(table);
                table = nullptr;
            }
            throw EOutOfMemory();
        }
        std::memcpy(row, src[i], bytes);
        table[rows + i] = static_cast<double*>(row);
    }
}

}  // namespace

// --- FloatMatrix ------------------------------------------------------------

FloatMatrix::FloatMatrix(int rows, int cols, bool zero)
    : sizeRow(rows), sizeCol(cols), scratch(0.0), data(nullptr), block_(nullptr), blockBytes_(0) {
    makeStorage();
    if (zero && data != nullptr) initRows(0.0);
}

FloatMatrix::FloatMatrix(int rows, int cols, double** src, bool copy)
    : sizeRow(rows), sizeCol(cols), scratch(0.0), data(nullptr), block_(nullptr), blockBytes_(0) {
    if (!copy) {
        // The table is handed over: kept as the storage, or freed when a
        // zero dimension leaves the matrix without storage.
        if (rows > 0 && cols > 0) {
            data = src;
        } else {
            freeM(src, std::max(rows, 0));
        }
        return;
    }
    makeStorage();
    if (data != nullptr) copyM(src, data, rows, cols);
}

FloatMatrix::FloatMatrix(const Array<double>& a, int orient)
    : sizeRow(orient == 0 ? 1 : a.size),
      sizeCol(orient == 0 ? a.size : 1),
      scratch(0.0),
      data(nullptr),
      block_(nullptr),
      blockBytes_(0) {
    makeStorage();
    if (data == nullptr) return;
    if (orient == 0) {
        std::memcpy(data[0], a.data, sizeof(double) * size_t(a.size));
    } else {
        for (int r = 0; r < sizeRow; ++r) data[r][0] = a.data[r];
    }
}

FloatMatrix::FloatMatrix(const FloatMatrix& m)
    : sizeRow(m.sizeRow),
      sizeCol(m.sizeCol),
      scratch(0.0),
      data(nullptr),
      block_(nullptr),
      blockBytes_(0) {
    if (m.data == nullptr) return;
    makeStorage();
    copyM(m.data, data, sizeRow, sizeCol);
}

FloatMatrix::~FloatMatrix() { releaseStorage(); }

void FloatMatrix::makeStorage() {
    if (sizeRow <= 0 || sizeCol <= 0) return;
    const uint64_t bytes = blockBytes(uint64_t(sizeRow) * uint64_t(sizeCol), sizeof(double));
    if (bytes != 0 && bytes < kCachedBlockMin) {
        data = allocOwnedRows(sizeRow, sizeCol);
        return;
    }
    if (bytes == 0) throw EOutOfMemory();
    auto** table = static_cast<double**>(takeBlock(sizeof(double*) * size_t(sizeRow)));
    if (table == nullptr) throw EOutOfMemory();
    auto* block = static_cast<double*>(takeCachedBlock(bytes));
    if (block == nullptr) {
        std::free(table);
        throw EOutOfMemory();
    }
    for (int r = 0; r < sizeRow; ++r) table[r] = block + size_t(r) * size_t(sizeCol);
    data = table;
    block_ = block;
    blockBytes_ = bytes;
}

void FloatMatrix::releaseStorage() {
    if (block_ == nullptr) {
        freeM(data, sizeRow);
    } else {
        std::free(data);
        giveLargeBlock(block_, blockBytes_);
        block_ = nullptr;
        blockBytes_ = 0;
    }
    data = nullptr;
}

void FloatMatrix::separateRows() {
    if (block_ == nullptr) return;
    double** rows = allocOwnedRows(sizeRow, sizeCol);
    copyM(data, rows, sizeRow, sizeCol);
    releaseStorage();
    data = rows;
}

void FloatMatrix::swapStorage(FloatMatrix& other) {
    std::swap(sizeRow, other.sizeRow);
    std::swap(sizeCol, other.sizeCol);
    std::swap(data, other.data);
    std::swap(block_, other.block_);
    std::swap(blockBytes_, other.blockBytes_);
}

double& FloatMatrix::at(int r, int c) const {
    VUN_CHECK_TEXT(good(r, c), "good(r,c)");
    return data[r][c];
}

double* FloatMatrix::rowAt(int r) const {
    VUN_CHECK_TEXT(r >= 0 && r < sizeRow, "i>=0&&i<sizeRow");
    return data[r];
}

void FloatMatrix::initRows(double x) {
    for (int r = 0; r < sizeRow; ++r) std::fill_n(data[r], sizeCol, x);
}

void FloatMatrix::swapRow(int a, int b) { std::swap(data[a], data[b]); }

void FloatMatrix::swapCol(int a, int b) {
    for (int r = 0; r < sizeRow; ++r) std::swap(data[r][a], data[r][b]);
}

double FloatMatrix::trace() const {
    if (sizeRow != sizeCol || sizeRow < 1) return 0.0;
    return traceM(data, sizeRow);
}

bool FloatMatrix::Det(long double& d) const {
    if (sizeRow != sizeCol) return false;
    return detM(data, sizeRow, d);
}

void FloatMatrix::Transpose() {
    if (data == nullptr) {
        std::swap(sizeRow, sizeCol);
        return;
    }
    FloatMatrix turned(sizeCol, sizeRow, false);
    transM(data, turned.data, sizeRow, sizeCol);
    swapStorage(turned);
}

void FloatMatrix::power(double base) {
    for (int r = 0; r < sizeRow && data != nullptr; ++r) {
        double* row = data[r];
        for (int c = 0; c < sizeCol; ++c) row[c] = std::pow(base, row[c]);
    }
}

bool FloatMatrix::appendCol(const Array<double>* a) {
    if (data == nullptr) {
        // The matrix becomes the column a.
        double** column = allocOwnedRows(a->size, 1);
        for (int r = 0; r < a->size; ++r) column[r][0] = a->data[r];
        data = column;
        sizeRow = a->size;
        sizeCol = 1;
        return true;
    }
    // A row already grown keeps its extra cell when a later one fails; the
    // shape changes only when all are done.
    const int cols = grownCount(sizeCol, 1);
    separateRows();
    for (int r = 0; r < sizeRow; ++r) {
        data[r] = growRow(data[r], cols);
        data[r][sizeCol] = a->data[r];
    }
    sizeCol = cols;
    return true;
}

bool FloatMatrix::appendCol(const FloatMatrix* m) {
    if (data == nullptr) {
        data = m->data == nullptr ? nullptr : allocOwnedRows(m->sizeRow, m->sizeCol);
        if (data != nullptr) copyM(m->data, data, m->sizeRow, m->sizeCol);
        sizeRow = m->sizeRow;
        sizeCol = m->sizeCol;
        return true;
    }
    if (m->data == nullptr) return true;
    const int added = m->sizeCol;
    const int cols = grownCount(sizeCol, added);
    // When m is this matrix it reads the separate rows too.
    separateRows();
    for (int r = 0; r < sizeRow; ++r) {
        data[r] = growRow(data[r], cols);
        // m may be this matrix: its row r is the row just grown, whose first
        // sizeCol cells are the ones copied.
        std::memcpy(data[r] + sizeCol, m->data[r], sizeof(double) * size_t(added));
    }
    sizeCol = cols;
    return true;
}

bool FloatMatrix::append(const Array<double>* a) {
    if (data == nullptr && a->size == 0) {
        // An empty row on a matrix without storage only counts one more.
        sizeRow = grownCount(sizeRow, 1);
        sizeCol = 0;
        return true;
    }
    // Rows without storage hold nothing: a real row then makes the matrix
    // that one row.
    const int rows = data == nullptr ? 0 : sizeRow;
    const int cols = data == nullptr ? a->size : sizeCol;
    const double* src = a->data;
    separateRows();
    appendRows(data, rows, cols, &src, 1);
    sizeRow = rows + 1;
    sizeCol = cols;
    return true;
}

bool FloatMatrix::append(const FloatMatrix* m) {
    if (m->data == nullptr) {
        if (data == nullptr) {
            sizeRow = grownCount(sizeRow, m->sizeRow);
            sizeCol = m->sizeCol;
        }
        return true;
    }
    const int rows = data == nullptr ? 0 : sizeRow;
    const int cols = data == nullptr ? m->sizeCol : sizeCol;
    const int added = m->sizeRow;
    separateRows();
    if (m == this) {
        // The table is reallocated under the source rows: copy from a
        // private matrix.
        const FloatMatrix copy(*this);
        appendRows(data, rows, cols, copy.data, added);
    } else {
        appendRows(data, rows, cols, m->data, added);
    }
    sizeRow = rows + added;
    sizeCol = cols;
    return true;
}

Array<double> FloatMatrix::Mean() const {
    Array<double> means(sizeCol);
    if (!meanM(data, means.data, sizeRow, sizeCol)) std::fill_n(means.data, means.size, 0.0);
    return means;
}

Array<double> FloatMatrix::atCol(int c) const {
    VUN_CHECK(c >= 0 && c < sizeCol);
    Array<double> column(sizeRow);
    for (int r = 0; r < sizeRow; ++r) column.data[r] = data[r][c];
    return column;
}

Array<double> FloatMatrix::atRow(int r) const {
    const double* row = rowAt(r);
    Array<double> values(sizeCol);
    std::memcpy(values.data, row, sizeof(double) * size_t(sizeCol));
    return values;
}

Array<double> FloatMatrix::Sum(bool byColumn) const {
    Array<double> sums(byColumn ? sizeCol : sizeRow);
    std::fill_n(sums.data, sums.size, 0.0);
    for (int r = 0; r < sizeRow && sizeCol > 0; ++r) {
        const double* row = data[r];
        if (byColumn) {
            for (int c = 0; c < sizeCol; ++c) sums.data[c] += row[c];
        } else {
            double sum = 0.0;
            for (int c = 0; c < sizeCol; ++c) sum += row[c];
            sums.data[r] = sum;
        }
    }
    return sums;
}

void FloatMatrix::Trim(double low, double high) {
    if (low > high) return;
    for (int r = 0; r < sizeRow && data != nullptr; ++r) {
        double* row = data[r];
        for (int c = 0; c < sizeCol; ++c) {
            if (row[c] < low) {
                row[c] = low;
            } else if (row[c] > high) {
                row[c] = high;
            }
        }
    }
}

// --- Storage of plain tables ------------------------------------------------

double* allocV(int n) {
    if (n < 1) return nullptr;
    return static_cast<double*>(takeBlock(sizeof(double) * size_t(n)));
}

void freeV(double* v) { std::free(v); }

void failMatrixAllocationAfter(int n) { allocationsBeforeFailure = n; }

double** allocM(int rows, int cols, int size) {
    if (rows < 1 || cols < 0 || size < 0) return nullptr;
    auto** table = static_cast<double**>(takeBlock(sizeof(double*) * size_t(rows)));
    if (table == nullptr) return nullptr;
    // A row of no bytes still takes one, so that failure reads apart from it.
    const uint64_t bytes = std::max<uint64_t>(uint64_t(cols) * uint64_t(size), 1);
    for (int r = 0; r < rows; ++r) {
        table[r] = bytes > kMaxBlockBytes ? nullptr : static_cast<double*>(takeBlock(bytes));
        if (table[r] == nullptr) {
            freeM(table, r);
            return nullptr;
        }
    }
    return table;
}

void freeM(double** a, int rows) {
    if (a == nullptr) return;
    for (int r = 0; r < rows; ++r) std::free(a[r]);
    std::free(a);
}

double** vun_allocMtmp(int rows, int cols) {
    if (rows < 1 || cols < 1) return nullptr;
    const uint64_t bytes = blockBytes(uint64_t(rows) * uint64_t(cols), sizeof(double));
    if (bytes == 0) return nullptr;
    auto** table = static_cast<double**>(takeBlock(sizeof(double*) * size_t(rows)));
    if (table == nullptr) return nullptr;
    auto* block = static_cast<double*>(takeBlock(bytes));
    if (block == nullptr) {
        std::free(table);
        return nullptr;
    }
    for (int r = 0; r < rows; ++r) table[r] = block + size_t(r) * size_t(cols);
    return table;
}

void vun_freeMtmp(double** a) {
    if (a == nullptr) return;
    std::free(a[0]);
    std::free(a);
}

void copyM(double** src, double** dst, int rows, int cols, int size) {
    const size_t bytes = size_t(cols) * size_t(size);
    for (int r = 0; r < rows; ++r) std::memcpy(dst[r], src[r], bytes);
}

void copyMtmp(double** src, double** dst, int rows, int cols, int size) {
    if (rows < 1) return;
    std::memcpy(dst[0], src[0], size_t(rows) * size_t(cols) * size_t(size));
}

// --- Element-wise routines --------------------------------------------------

void transM(double** a, double** b, int n, int m) {
    for (int i = 0; i < n; ++i) {
        const double* row = a[i];
        for (int j = 0; j < m; ++j) b[j][i] = row[j];
    }
}

void addM(double** a, double** b, double** c, int n, int m) {
    for (int i = 0; i < n; ++i) {
        const double* x = a[i];
        const double* y = b[i];
        double* z = c[i];
        for (int j = 0; j < m; ++j) z[j] = x[j] + y[j];
    }
}

void subM(double** a, double** b, double** c, int n, int m) {
    for (int i = 0; i < n; ++i) {
        const double* x = a[i];
        const double* y = b[i];
        double* z = c[i];
        for (int j = 0; j < m; ++j) z[j] = x[j] - y[j];
    }
}

void mulM(double** a, double** b, double** c, int n, int m, int k) {
    // Four elements of a row of c at a time, each with its own
    // extended-precision sum kept in a register: four independent chains of
    // additions, and each row of b read once per group. Every sum still adds
    // its terms in the order l = 0, 1, ...
    for (int i = 0; i < n; ++i) {
        const double* row = a[i];
        double* out = c[i];
        int j = 0;
        for (; j + 4 <= k; j += 4) {
            long double s0 = 0.0L, s1 = 0.0L, s2 = 0.0L, s3 = 0.0L;
            for (int l = 0; l < m; ++l) {
                const long double x = row[l];
                const double* brow = b[l] + j;
                s0 += x * brow[0];
                s1 += x * brow[1];
                s2 += x * brow[2];
                s3 += x * brow[3];
            }
            out[j] = static_cast<double>(s0);
            out[j + 1] = static_cast<double>(s1);
            out[j + 2] = static_cast<double>(s2);
            out[j + 3] = static_cast<double>(s3);
        }
        for (; j < k; ++j) {
            long double sum = 0.0L;
            for (int l = 0; l < m; ++l) sum += static_cast<long double>(row[l]) * b[l][j];
            out[j] = static_cast<double>(sum);
        }
    }
}

void mulMVec(double** a, const double* x, double* y, int n, int m) {
    for (int i = 0; i < n; ++i) {
        const double* row = a[i];
        double sum = 0.0;
        for (int j = 0; j < m; ++j) sum += row[j] * x[j];
        y[i] = sum;
    }
}

double traceM(double** a, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += a[i][i];
    return sum;
}

namespace {

// Applies `op` to every element of the n x m matrix in place.
template <class Op>
void eachElement(double** a, int n, int m, Op op) {
    for (int i = 0; i < n; ++i) {
        double* row = a[i];
        for (int j = 0; j < m; ++j) row[j] = op(row[j]);
    }
}

// Folds the n x m matrix column-wise into v: v starts as row 0, then
// `step(v[j], x)` takes each later row's element.
template <class Step>
bool foldColumns(double** a, double* v, int n, int m, Step step) {
    if (n < 1 || m < 1) return false;
    std::memcpy(v, a[0], sizeof(double) * size_t(m));
    for (int i = 1; i < n; ++i) {
        const double* row = a[i];
        for (int j = 0; j < m; ++j) step(v[j], row[j]);
    }
    return true;
}

}  // namespace

void addMi(double** a, int n, int m, int k) {
    eachElement(a, n, m, [k](double x) { return x + k; });
}

void addMr(double** a, int n, int m, double x) {
    eachElement(a, n, m, [x](double y) { return y + x; });
}

void subMr(double** a, int n, int m, double x) {
    eachElement(a, n, m, [x](double y) { return y - x; });
}

void mulMr(double** a, int n, int m, double x) {
    eachElement(a, n, m, [x](double y) { return y * x; });
}

void divMr(double** a, int n, int m, double x) {
    eachElement(a, n, m, [x](double y) { return y / x; });
}

void absM(double** a, int n, int m) {
    // Only negatives are negated (a NaN keeps its sign); -0.0 becomes +0.0.
    eachElement(a, n, m, [](double x) { return x < 0.0 ? -x : (x == 0.0 ? 0.0 : x); });
}

bool sumM(double** a, double* v, int n, int m) {
    return foldColumns(a, v, n, m, [](double& s, double x) { s += x; });
}

bool meanM(double** a, double* v, int n, int m) {
    if (!sumM(a, v, n, m)) return false;
    for (int j = 0; j < m; ++j) v[j] /= n;
    return true;
}

bool minM(double** a, double* v, int n, int m) {
    return foldColumns(a, v, n, m, [](double& s, double x) {
        if (x < s) s = x;
    });
}

bool maxM(double** a, double* v, int n, int m) {
    return foldColumns(a, v, n, m, [](double& s, double x) {
        if (x > s) s = x;
    });
}

// --- Powers, decomposition, inverse, determinant ----------------------------

namespace {

// b = factor to the power `count` (at least 1), n x n, by repeated
// squaring: about 2 log2(count) products instead of count - 1, so a large
// exponent ends at once. `square` and `work` are one-block temporaries,
// distinct from b and factor. The rounding differs from that of the plain
// repeated product in the last bits.
void raiseBySquaring(double** b, double** factor, double** square, double** work, int64_t count,
                     int n) {
    copyM(factor, square, n, n);
    bool started = false;
    for (;;) {
        if ((count & 1) != 0) {
            if (started) {
                mulM(b, square, work, n, n, n);
                copyM(work, b, n, n);
            } else {
                copyM(square, b, n, n);
                started = true;
            }
        }
        count >>= 1;
        if (count == 0) return;
        mulM(square, square, work, n, n, n);
        std::swap(square, work);
    }
}

}  // namespace

bool powerM(double** a, double** b, int k, int n) {
    if (k == 1) {
        copyM(a, b, n, n);
        return true;
    }
    if (k == 0) {
        for (int i = 0; i < n; ++i) {
            std::fill_n(b[i], n, 0.0);
            b[i][i] = 1.0;
        }
        return true;
    }
    // |k| in 64 bits: the smallest int has no positive counterpart in 32.
    const int64_t count = k < 0 ? -int64_t(k) : int64_t(k);
    TmpOnExit square(vun_allocMtmp(n, n));
    TmpOnExit work(vun_allocMtmp(n, n));
    if (square.get() == nullptr || work.get() == nullptr) return false;
    if (k > 1) {
        raiseBySquaring(b, a, square.get(), work.get(), count, n);
        return true;
    }
    if (!inverseM(a, b, n)) return false;
    if (count > 1) {
        TmpOnExit inverse(vun_allocMtmp(n, n));
        if (inverse.get() == nullptr) return false;
        copyM(b, inverse.get(), n, n);
        raiseBySquaring(b, inverse.get(), square.get(), work.get(), count, n);
    }
    return true;
}

bool gaussLU_M(double** a, int n, int* perm, long double& sign) {
    VectorOnExit<> scale(allocV(n));
    if (scale.get() == nullptr) return false;
    return crout(a, n, perm, sign, scale.get()) == LuResult::Done;
}

void gaussLU_BackStepM(double** lu, int n, const int* perm, double* x) {
    // Forward substitution; the sums start at the first non-zero entry.
    int first = -1;
    for (int i = 0; i < n; ++i) {
        const int p = perm[i];
        long double sum = x[p];
        x[p] = x[i];
        if (first >= 0) {
            const double* row = lu[i];
            for (int j = first; j < i; ++j) sum -= static_cast<long double>(row[j]) * x[j];
        } else if (sum != 0.0L) {
            first = i;
        }
        x[i] = static_cast<double>(sum);
    }
    for (int i = n - 1; i >= 0; --i) {
        const double* row = lu[i];
        long double sum = x[i];
        for (int j = i + 1; j < n; ++j) sum -= static_cast<long double>(row[j]) * x[j];
        x[i] = static_cast<double>(sum / row[i]);
    }
}

bool inverseM(double** a, double** b, int n) {
    TmpOnExit lu(vun_allocMtmp(n, n));
    VectorOnExit<int> perm(static_cast<int*>(takeBlock(sizeof(int) * size_t(std::max(n, 1)))));
    VectorOnExit<> column(allocV(n));
    if (lu.get() == nullptr || perm.get() == nullptr || column.get() == nullptr) return false;
    int* order = perm.get();
    double* x = column.get();
    copyM(a, lu.get(), n, n);
    long double sign;
    if (!gaussLU_M(lu.get(), n, order, sign)) return false;
    double** target = b != nullptr ? b : a;
    for (int i = 0; i < n; ++i) {
        std::fill_n(x, n, 0.0);
        x[i] = 1.0;
        gaussLU_BackStepM(lu.get(), n, order, x);
        for (int r = 0; r < n; ++r) target[r][i] = x[r];
    }
    return true;
}

bool detM(double** a, int n, long double& det) {
    if (n == 1) {
        det = a[0][0];
        return true;
    }
    if (n == 2) {
        det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
        return true;
    }
    if (n == 3) {
        const double* r0 = a[0];
        const double* r1 = a[1];
        const double* r2 = a[2];
        det = (r1[1] * r2[2] - r1[2] * r2[1]) * r0[0] - (r1[0] * r2[2] - r1[2] * r2[0]) * r0[1] +
              (r1[0] * r2[1] - r1[1] * r2[0]) * r0[2];
        return true;
    }
    TmpOnExit lu(vun_allocMtmp(n, n));
    VectorOnExit<int> perm(static_cast<int*>(takeBlock(sizeof(int) * size_t(std::max(n, 1)))));
    VectorOnExit<> scale(allocV(n));
    if (lu.get() == nullptr || perm.get() == nullptr || scale.get() == nullptr) return false;
    copyM(a, lu.get(), n, n);
    long double sign;
    if (crout(lu.get(), n, perm.get(), sign, scale.get()) != LuResult::Done) {
        // Singular: exactly zero, with success.
        det = 0.0L;
        return true;
    }
    long double product = sign;
    for (int i = 0; i < n; ++i) product *= lu.get()[i][i];
    det = product;
    return true;
}
