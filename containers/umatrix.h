// UMatrix<T>: the copy-on-write matrix of int, double and float. A handle
// holds one pointer to a reference-counted storage block (MatrixDSO); copies
// share the block and every changing operation first makes it private.
//
// The block keeps the elements in one C-heap element block and, beside it,
// an array of row pointers into that block, so every row is a plain C array.
// Two storage forms: full (rows x columns, row after row) and packed
// lower-triangular (square; row i holds its first i + 1 cells). Rows can be
// reserved beyond the row count, so growing by rows reallocates rarely; rows
// that come back into use within the capacity show their old contents, and
// storage never written reads as 0.
//
// Element counts are computed in 64 bits; a matrix whose stored count does
// not fit an int is refused with std::bad_alloc before anything is
// allocated. Integer arithmetic wraps (computed unsigned), never overflows.
//
// Also here: the text form steered by a six-character format, its reader,
// and the binary form (packed rows, packed columns, a 2-byte mask that is
// always 0, the elements little-endian).
#pragma once

#include "base/debug_env.h"
#include "base/misc.h"
#include "base/ubinstream.h"
#include "base/ustream.h"
#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "containers/uvector.h"
#include "containers/vunmath.h"
#include "containers/vunnorm.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// ---- The parts that do not depend on the element type ---------------------

struct MatrixSizes {
    // Stored elements of `rows` rows: rows * cols for full storage,
    // rows (rows + 1) / 2 for packed storage; 64-bit, never overflows for
    // int arguments.
    static long stored(bool packed, long rows, long cols) {
        return packed ? rows * (rows + 1) / 2 : rows * cols;
    }
    // `n` when it fits an int, else std::bad_alloc: every index of the
    // matrix interface is an int.
    static int checkedCount(long n);
    // The reserve for a first allocation of `n` rows: n + n/2 + 1, at most
    // INT_MAX.
    static int firstRows(int n) { return clampRows(long(n) + n / 2 + 1); }
    // Rows after growth to `newN` from `oldN` rows in use.
    static int grownRows(int newN, int oldN) {
        return std::max(newN, clampRows(long(oldN) + oldN / 2 + 1));
    }

private:
    static int clampRows(long n) { return n > INT_MAX ? INT_MAX : int(n); }
};

// The six texts of a matrix text format (see UMatrix::printTo).
struct MatrixTextFormat {
    VunString open, rowOpen, elemSep, rowClose, rowSep, close;
    VunString sep, eol;  // after the last element of a row; after the last row

    // `fmt` has at least five characters.
    MatrixTextFormat(const char* fmt, const char* sep, const char* eol);
};

// The six format characters of the reader; 0 in place of a blank (a blank
// never matches, since the reader skips blanks first). A five-character
// format ends with its NUL, which plays the closing character.
struct MatrixReadFormat {
    int c[6];
    explicit MatrixReadFormat(const char* fmt);
};

// ---- The storage block -------------------------------------------------------

template <class T>
class MatrixDSO {
    static_assert(std::is_trivially_copyable_v<T>, "matrix elements are plain numbers");

public:
    enum Mask : uint16_t { LT = 1 };

    T** data_;       // row pointers, allocN_ entries; data_[0] is the element block
    int N_;          // rows
    int M_;          // columns
    long alloc_;     // elements the element block holds
    int allocN_;     // rows the row-pointer array holds
    uint16_t mask_;  // 0 full; bit 0 packed lower-triangular
    int nofRef_;     // handles sharing this block

    // A full block of n rows and m columns, elements 0.
    MatrixDSO(int n, int m)
        : data_(nullptr), N_(n), M_(m), alloc_(0), allocN_(n), mask_(0), nofRef_(1) {
        VUN_CHECK(n>=0 && m>=0);
        if (MatrixSizes::stored(false, n, m) != 0) allocateData();
        NewDynamicObject(1, "matrix");
    }
    // A packed square block of order n, elements 0.
    MatrixDSO(Mask mask, int n)
        : data_(nullptr), N_(n), M_(n), alloc_(0), allocN_(n), mask_(mask), nofRef_(1) {
        VUN_CHECK(n>=0);
        if (n != 0) allocateData();
        NewDynamicObject(1, "matrix");
    }
    ~MatrixDSO() {
        DeleteDynamicObject(nofRef_, "matrix");
        freeArrays();
    }
    MatrixDSO(const MatrixDSO&) = delete;
    MatrixDSO& operator=(const MatrixDSO&) = delete;

    bool isFull() const { return mask_ == 0; }
    bool isTriang() const { return (mask_ & LT) != 0; }

    // Stored elements.
    long nElem() const {
        VUN_CHECK_TEXT(isFull() || (N_ == M_ && isTriang()), "isFull() || (N_==M_) && isTriang()");
        return MatrixSizes::stored(isTriang(), N_, M_);
    }

    // Sets alloc_ for allocN_ rows and makes both arrays; the elements are
    // zeroed. Nothing is allocated when the count does not fit an int.
    void allocateData() {
        alloc_ = MatrixSizes::checkedCount(MatrixSizes::stored(isTriang(), allocN_, M_));
        VUN_CHECK(alloc_);
        std::unique_ptr<T*[]> rows(new T*[size_t(allocN_)]);
        T* block = static_cast<T*>(std::calloc(size_t(alloc_), sizeof(T)));
        if (block == nullptr) throw std::bad_alloc();
        data_ = rows.release();
        data_[0] = block;
        initRows();
    }

    // Sets every row pointer from data_[0] by the layout of the storage form.
    void initRows() {
        if (isTriang()) {
            for (int i = 1; i < allocN_; ++i) data_[i] = data_[i - 1] + i;
        } else {
            VUN_CHECK(mask_ == 0 || isTriang());
            for (int i = 1; i < allocN_; ++i) data_[i] = data_[i - 1] + M_;
        }
    }

    // An unshared copy of the same shape and form, reserving nothing.
    MatrixDSO* makeCopy() const {
        MatrixDSO* copy = isTriang() ? new MatrixDSO(Mask(mask_), N_) : new MatrixDSO(N_, M_);
        const long n = nElem();
        if (n != 0) std::memcpy(copy->data_[0], data_[0], sizeof(T) * size_t(n));
        return copy;
    }

    // Sets the row count to `newN`, growing the storage when it does not
    // hold newN rows: to newN + newN/2 + 1 rows from none, else to the larger
    // of newN and N_ + N_/2 + 1 (N_ before the call), by one realloc that
    // keeps the elements in place. Storage added is zeroed. Returns true.
    bool reallocateRows(int newN) {
        VUN_CHECK(newN >= 0);
        const int oldN = N_;
        if (newN <= allocN_ || M_ == 0) {
            N_ = newN;
            return true;
        }
        if (allocN_ == 0) {
            VUN_CHECK(!data_);
            const int rows = MatrixSizes::firstRows(newN);
            MatrixSizes::checkedCount(MatrixSizes::stored(isTriang(), rows, M_));
            allocN_ = rows;
            allocateData();
            N_ = newN;
            return true;
        }
        VUN_CHECK(data_ && data_[0]);
        const int rows = MatrixSizes::grownRows(newN, oldN);
        const long count = MatrixSizes::checkedCount(MatrixSizes::stored(isTriang(), rows, M_));
        VUN_CHECK(count);
        std::unique_ptr<T*[]> pointers(new T*[size_t(rows)]);
        T* block = static_cast<T*>(std::realloc(data_[0], sizeof(T) * size_t(count)));
        if (block == nullptr) throw std::bad_alloc();
        std::memset(static_cast<void*>(block + alloc_), 0, sizeof(T) * size_t(count - alloc_));
        delete[] data_;
        data_ = pointers.release();
        data_[0] = block;
        alloc_ = count;
        allocN_ = rows;
        N_ = newN;
        initRows();
        return true;
    }

    // Gives a full block `m` columns; the elements are not kept (the new
    // storage is zeroed). Nothing happens when m is the column count.
    void resizeCols(int m) {
        VUN_CHECK(isFull());
        if (m == M_) return;
        const long count = MatrixSizes::checkedCount(MatrixSizes::stored(false, N_, m));
        freeArrays();
        M_ = m;
        allocN_ = N_;
        alloc_ = 0;
        if (count != 0) allocateData();
    }

private:
    void freeArrays() {
        if (data_ != nullptr) {
            std::free(data_[0]);
            delete[] data_;
            data_ = nullptr;
        }
    }
};

// ---- The handle ----------------------------------------------------------------

template <class T>
class UMatrix {
public:
    using Block = MatrixDSO<T>;

    // ---- Construction, sharing and release --------------------------------

    UMatrix() noexcept : data_(nullptr) {}
    UMatrix(const UMatrix& other) noexcept : data_(other.data_) { addRef(); }
    UMatrix(UMatrix&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
    // A new full n x m block, elements 0 (its own block even for 0 x m).
    UMatrix(int n, int m) : data_(new Block(n, m)) {
        VUN_CHECK(hasGoodSize());
        VUN_CHECK(isUnlinked());
    }
    UMatrix(int n, int m, const T& v) : data_(new Block(n, m)) {
        VUN_CHECK(hasGoodSize());
        fillStored(v);
        VUN_CHECK(isUnlinked());
    }
    ~UMatrix() { destroy(data_); }

    UMatrix& operator=(const UMatrix& other) noexcept {
        if (other.data_ != data_) {
            Block* old = std::exchange(data_, other.data_);
            addRef();
            destroy(old);
        }
        return *this;
    }
    UMatrix& operator=(UMatrix&& other) noexcept {
        if (this != &other) destroy(std::exchange(data_, std::exchange(other.data_, nullptr)));
        return *this;
    }

    void destroy() noexcept { destroy(std::exchange(data_, nullptr)); }
    void nullify() noexcept { destroy(); }
    // Releases one reference of `block`; the last frees it.
    static void destroy(Block* block) noexcept {
        if (block == nullptr) return;
        if (block->nofRef_ == 1) {
            delete block;
        } else {
            --block->nofRef_;
            PrintNofRefs(block->nofRef_);
        }
    }

    // Makes the block private (a shared block is copied); null stays null.
    void unlink() {
        if (data_ != nullptr && data_->nofRef_ != 1) {
            Block* copy = data_->makeCopy();
            --data_->nofRef_;
            PrintNofRefs(data_->nofRef_);
            data_ = copy;
        }
    }

    // The element block for writing, after unsharing; null without storage.
    T* refData() {
        VUN_CHECK((data_));
        unlink();
        return data_->data_ ? data_->data_[0] : nullptr;
    }
    T** refVectors() {
        VUN_CHECK((data_));
        unlink();
        return data_->data_;
    }
    // Row `r` for writing, after unsharing; null for a block without storage.
    T* refRowData(int r) {
        VUN_CHECK((data_));
        VUN_CHECK(isGoodRowIndex(r));
        unlink();
        return data_->data_ ? data_->data_[r] : nullptr;
    }

    // A new full n x m matrix whose row i is rows[i][0 .. m-1].
    static UMatrix copy(int n, int m, const T* const* rows) {
        UMatrix res(n, m);
        if (m > 0)
            for (int i = 0; i < n; ++i) std::copy_n(rows[i], m, res.data_->data_[i]);
        return res;
    }

    // Gives the null matrix a full n x m block.
    bool qCreate_h(int n, int m) {
        VUN_CHECK(!data_);
        data_ = new Block(n, m);
        return true;
    }

    // The block, for inspection; null for the null matrix.
    const Block* dso() const noexcept { return data_; }

    // ---- Shape and storage queries ------------------------------------------

    int rows() const noexcept { return data_ ? data_->N_ : 0; }
    int cols() const noexcept { return data_ ? data_->M_ : 0; }
    int size(int d) const {
        VUN_CHECK(d==0 || d==1);
        return d == 0 ? rows() : cols();
    }
    bool isNull() const noexcept { return data_ == nullptr; }
    bool notNull() const noexcept { return data_ != nullptr; }
    bool isEmpty() const noexcept { return long(rows()) * cols() == 0; }
    int maxRank() const noexcept { return std::min(rows(), cols()); }
    long area() const noexcept { return long(rows()) * cols(); }
    long elements() const { return data_ ? data_->nElem() : 0; }
    bool isFull() const noexcept { return data_ == nullptr || data_->mask_ == 0; }
    bool isTriang() const noexcept { return data_ != nullptr && data_->isTriang(); }
    int memtype() const noexcept { return data_ ? data_->mask_ & 0xF : 0; }
    bool isSquare() const noexcept { return rows() == cols(); }
    bool hasSize(int n, int m) const noexcept { return rows() == n && cols() == m; }
    bool hasSameSize(const UMatrix& b) const noexcept {
        return memtype() == b.memtype() && rows() == b.rows() && cols() == b.cols();
    }
    bool hasGoodSize() const noexcept { return data_ == nullptr || (rows() >= 0 && cols() >= 0); }
    static bool isGoodSize(int n, int m) noexcept { return n >= 0 && m >= 0; }
    bool isUnlinked() const noexcept { return data_ != nullptr && data_->nofRef_ == 1; }
    bool isGoodRowIndex(int r) const noexcept { return data_ && r >= 0 && r < data_->N_; }
    bool isGoodColIndex(int c) const noexcept { return data_ && c >= 0 && c < data_->M_; }
    bool isGoodPos(int r, int c) const noexcept {
        return isGoodRowIndex(r) && isGoodColIndex(c) && (!data_->isTriang() || c <= r);
    }
    bool isGoodEl(long i) const { return data_ && i >= 0 && i < data_->nElem(); }
    // Storage distance between neighbouring diagonal cells of a full matrix.
    int diagStep() const {
        VUN_CHECK(isFull());
        return cols() + 1;
    }

    // ---- Raw storage (no checks, nothing unshared) ------------------------------

    T* const* getVectors() const noexcept { return data_ ? data_->data_ : nullptr; }
    const T* getData() const noexcept { return data_ && data_->data_ ? data_->data_[0] : nullptr; }
    const T* begin() const noexcept { return getData(); }
    const T* end() const { return getData() ? getData() + data_->nElem() : nullptr; }
    const T* getRowData(int r) const noexcept {
        return data_ && data_->data_ ? data_->data_[r] : nullptr;
    }

    // ---- Element access -------------------------------------------------------------

    const T& at(int r, int c) const {
        VUN_CHECK(isGoodPos(r,c));
        return data_->data_[r][c];
    }
    const T& operator()(int r, int c) const {
        VUN_CHECK(isGoodPos(r,c));
        return data_->data_[r][c];
    }
    // Element (r, c) of the transposed matrix: the stored (c, r).
    const T& tr(int r, int c) const {
        VUN_CHECK(isGoodPos(c,r));
        return data_->data_[c][r];
    }
    const T* operator[](int r) const {
        VUN_CHECK(isGoodRowIndex(r));
        return data_->data_ ? data_->data_[r] : nullptr;
    }
    // The stored element with storage index `i`.
    const T& el(long i) const {
        VUN_CHECK(isGoodEl(i));
        return data_->data_[0][i];
    }
    // Element (r, c) by value: 0 above the diagonal of a packed matrix, for
    // any r and c; otherwise the checked read.
    T value(int r, int c) const {
        if (data_ != nullptr && data_->isTriang() && r < c) return T();
        return at(r, c);
    }
    T& refAt(int r, int c) {
        VUN_CHECK(isGoodPos(r,c));
        unlink();
        return data_->data_[r][c];
    }
    void setAt(int r, int c, const T& v) {
        VUN_CHECK(isGoodPos(r,c));
        unlink();
        data_->data_[r][c] = v;
    }
    T& q(int r, int c) {
        VUN_CHECK(isGoodPos(r,c));
        VUN_CHECK(isUnlinked());
        return data_->data_[r][c];
    }
    T& qRefAt(int r, int c) {
        VUN_CHECK(isGoodPos(r,c));
        VUN_CHECK(isUnlinked());
        return data_->data_[r][c];
    }
    void qSetAt(int r, int c, const T& v) {
        VUN_CHECK(isGoodPos(r,c));
        VUN_CHECK(isUnlinked());
        data_->data_[r][c] = v;
    }
    T& qtr(int r, int c) {
        VUN_CHECK(isGoodPos(c,r));
        VUN_CHECK(isUnlinked());
        return data_->data_[c][r];
    }
    T& qel(long i) {
        VUN_CHECK(isGoodEl(i));
        VUN_CHECK(isUnlinked());
        return data_->data_[0][i];
    }
    // Writes v into p[0], p[step], ..., n cells; the caller unshares first.
    static void setFields_h(const T& v, long n, T* p, int step) {
        for (long k = 0; k < n; ++k) p[k * step] = v;
    }

    // ---- Shape changes ----------------------------------------------------------------

    // A new full n x m block (always new), elements 0.
    void uResize(int n, int m) { replaceBlock(new Block(n, m)); }
    void uResize(int n, int m, const T& v) {
        const T x = v;
        uResize(n, m);
        fillStored(x);
    }
    // Reshapes to n x m; the elements stay only when the shape stays.
    void resize(int n, int m) {
        VUN_CHECK(isGoodSize(n,m));
        if (data_ == nullptr || n != data_->N_) {
            replaceBlock(new Block(n, m));
        } else if (m != data_->M_) {
            unlink();
            data_->resizeCols(m);
        }
    }
    void resize(int n, int m, const T& v) {
        const T x = v;
        resize(n, m);
        unlink();
        fillStored(x);
    }
    // A new row count: another count gives a new full block of the same
    // columns. On the null matrix it acts as resize(n, 0).
    void resizeRows(int n) {
        if (data_ == nullptr) return resize(n, 0);
        if (n != data_->N_) replaceBlock(new Block(n, data_->M_));
    }
    // A new column count of a full matrix, as resize(rows(), m); on the null
    // matrix as resize(0, m).
    void resizeCols(int m) { resize(rows(), m); }
    // Row count n of a full matrix keeping the rows that stay.
    void growRowsTo(int n) {
        VUN_CHECK(!isTriang());
        if (data_ == nullptr) {
            data_ = new Block(n, 0);
            return;
        }
        unlink();
        data_->reallocateRows(n);
    }
    void growRowsBy(int k) { growRowsTo(rows() + k); }
    // Order n of a packed matrix keeping the stored rows that stay.
    void growSquareTo(int n) {
        VUN_CHECK(isTriang());
        unlink();
        data_->M_ = n;
        data_->reallocateRows(n);
    }
    void growSquareBy(int k) { growSquareTo(rows() + k); }
    // A new packed lower-triangular matrix of order n, elements 0.
    static UMatrix makeLT(int n) {
        UMatrix res;
        res.data_ = new Block(Block::LT, n);
        VUN_CHECK(res.isUnlinked());
        return res;
    }

    // ---- Text and binary forms --------------------------------------------------------

    // Writes the text form: `fmt` gives the opening of the matrix and of each
    // row, the element separator, the closing of each row, the row separator
    // and the closing of the matrix (a blank: none); every element is
    // value(i, j) in a field of `width`.
    bool printTo(UOStream* out, int width, const char* fmt, const char* sep,
                 const char* eol) const {
        VUN_CHECK_KIND("wrong format", strlen(fmt)>=5);
        const MatrixTextFormat f(fmt, sep, eol);
        out->write(f.open);
        const int n = rows();
        const int m = cols();
        for (int i = 0; i < n; ++i) {
            out->write(f.rowOpen);
            for (int j = 0; j < m; ++j) {
                out->width_ = width;
                out->write(value(i, j));
                out->write(j + 1 < m ? f.elemSep : f.sep);
            }
            out->write(f.rowClose);
            out->write(i + 1 < n ? f.rowSep : f.eol);
        }
        out->write(f.close);
        return true;
    }
    VunString toString(int width, const char* fmt, const char* sep, const char* eol) const {
        UOStrStream out;
        printTo(&out, width, fmt, sep, eol);
        return out.str_;
    }
    // Reads the text form; true with the matrix replaced by the rows read
    // (as many columns as the longest row, shorter rows filled with 0);
    // false with the matrix unchanged.
    bool readFrom(UIStream* in, const char* fmt);
    // readFrom with the format "(   |)": "(1 2 | 3 4)".
    bool fromString(const VunString& s) {
        UIStrStream in(s);
        return readFrom(&in, "(   |)");
    }

    // Packed rows (the packed null for the null matrix), packed columns, the
    // mask (0: packed matrices have no binary form) as 2 bytes, then the
    // elements in storage order.
    bool writeBinary(OBinStream* out) const;
    // Reads the binary form into a new block; false, matrix unchanged, for a
    // form that does not fit the input or is not a full matrix.
    bool readBinary(IBinStream* in);

    // ---- Arithmetic -------------------------------------------------------------------

    UMatrix& operator+=(const T& s) {
        VUN_CHECK(isFull());
        return applyScalar(s, vunAdd<T>);
    }
    UMatrix& operator-=(const T& s) {
        VUN_CHECK(isFull());
        return applyScalar(s, vunSub<T>);
    }
    UMatrix& operator*=(const T& s) { return applyScalar(s, vunMul<T>); }
    UMatrix& operator/=(const T& s) {
        const T c = s;
        VUN_CHECK_KIND("UMatrix<T>::/=(T)", (c));
        return applyScalar(c, vunDiv<T>);
    }
    UMatrix operator+(const T& s) const { return UMatrix(*this) += s; }
    UMatrix operator-(const T& s) const { return UMatrix(*this) -= s; }
    UMatrix operator*(const T& s) const { return UMatrix(*this) *= s; }
    UMatrix operator/(const T& s) const { return UMatrix(*this) /= s; }

    UMatrix& operator+=(const UMatrix& v) {
        VUN_CHECK(hasSameSize(v));
        return applyMatrix(v, vunAdd<T>);
    }
    UMatrix& operator-=(const UMatrix& v) {
        VUN_CHECK(hasSameSize(v));
        return applyMatrix(v, vunSub<T>);
    }
    UMatrix operator+(const UMatrix& v) const { return UMatrix(*this) += v; }
    UMatrix operator-(const UMatrix& v) const { return UMatrix(*this) -= v; }

    // The matrix product, a new full matrix (not null even for 0 x 0).
    static UMatrix mul(const UMatrix& a, const UMatrix& b) {
        VUN_CHECK((a.cols()==b.rows()));
        UMatrix res(a.rows(), b.cols(), T(0));
        for (int i = 0; i < a.rows(); ++i)
            for (int j = 0; j < b.cols(); ++j) {
                T s = T(0);
                for (int k = 0; k < a.cols(); ++k) s = vunAdd(s, vunMul(a.at(i, k), b.at(k, j)));
                res.data_->data_[i][j] = s;
            }
        return res;
    }
    UMatrix operator*(const UMatrix& b) const { return mul(*this, b); }
    void operator*=(const UMatrix& b) { *this = mul(*this, b); }
    // A b: one element per row of A.
    static NumVector<T> mul(const UMatrix& A, const NumVector<T>& b) {
        VUN_CHECK(A.isFull());
        VUN_CHECK(A.cols() == b.size());
        NumVector<T> res(A.rows());
        for (int i = 0; i < A.rows(); ++i)
            res.r(i) = vunInnerOf(b.size(), A.getRowData(i), 1, b.getData());
        return res;
    }
    // b' A: one element per column of A.
    static NumVector<T> mul(const NumVector<T>& b, const UMatrix& A) {
        VUN_CHECK(A.isFull());
        VUN_CHECK(A.rows() == b.size());
        NumVector<T> res(A.cols());
        for (int j = 0; j < A.cols(); ++j)
            res.r(j) = vunInnerOf(b.size(), A.cellOrNull(j), A.cols(), b.getData());
        return res;
    }
    // a b': a.size() x b.size().
    static UMatrix outerProduct(const NumVector<T>& a, const NumVector<T>& b) {
        UMatrix res(a.size(), b.size());
        for (int i = 0; i < a.size(); ++i)
            for (int j = 0; j < b.size(); ++j) res.data_->data_[i][j] = vunMul(a[i], b[j]);
        return res;
    }
    // The matrix becomes A - t (t' A).
    void deflateBy(const NumVector<T>& t) {
        VUN_CHECK(rows() == t.size());
        unlink();
        const NumVector<T> w = mul(t, *this);
        T* a = refData();
        const int m = cols();
        for (int i = 0; i < rows(); ++i)
            for (int j = 0; j < m; ++j)
                a[long(i) * m + j] = vunSub(a[long(i) * m + j], vunMul(t[i], w[j]));
    }

    // ---- Rows, columns and diagonals ----------------------------------------------------
    // The row and column writers and readers walk the full layout: they take
    // the element read's checks (a row or column of the matrix, full storage).

    void setRow(int r, const T* src) {
        T* row = refRowData(r);
        VUN_CHECK(isFull());
        if (row != nullptr) std::copy_n(src, cols(), row);
    }
    void setRow(int r, const NumVector<T>& v) {
        VUN_CHECK(v.size()==cols());
        setRow(r, v.getData());
    }
    void setCol(int c, const T* src) {
        T* a = refData();
        VUN_CHECK(isGoodColIndex(c));
        VUN_CHECK(isFull());
        for (int i = 0; i < rows(); ++i) a[long(i) * cols() + c] = src[i];
    }
    void setCol(int c, const NumVector<T>& v) {
        VUN_CHECK(v.size()==rows());
        setCol(c, v.getData());
    }
    void setRowAll(const T& x, int r) {
        const T v = x;
        T* row = refRowData(r);
        VUN_CHECK(isFull());
        setFields_h(v, row ? cols() : 0, row, 1);
    }
    void setColumnAll(const T& x, int c) {
        const T v = x;
        T* a = refData();
        VUN_CHECK(isGoodColIndex(c));
        VUN_CHECK(isFull());
        setFields_h(v, rows(), a + c, cols());
    }
    void setDiagonalAll(const T& x) {
        const T v = x;
        T* a = refData();
        setFields_h(v, maxRank(), a, diagStep());
    }
    void setAll(const T& x) {
        const T v = x;
        T* a = refData();
        setFields_h(v, data_->nElem(), a, 1);
    }
    void setDiagonalMatrix(const T& x) {
        const T v = x;
        setAll(T(0));
        setDiagonalAll(v);
    }
    void setIdMatrix() { setDiagonalMatrix(T(1)); }
    static UMatrix idMatrix(int size) {
        VUN_CHECK(isGoodSize(size,size));
        UMatrix res(size, size, T(0));
        for (int i = 0; i < size; ++i) res.data_->data_[i][i] = T(1);
        return res;
    }
    NumVector<T> getRow(int r) const {
        VUN_CHECK(isGoodRowIndex(r));
        VUN_CHECK(isFull());
        NumVector<T> res;
        res.init(cols(), getRowData(r));
        return res;
    }
    NumVector<T> getCol(int c) const {
        VUN_CHECK(isGoodColIndex(c));
        VUN_CHECK(isFull());
        NumVector<T> res(rows());
        for (int i = 0; i < rows(); ++i) res.r(i) = data_->data_[i][c];
        return res;
    }
    UMatrix& assignRow(const NumVector<T>& v) { return assignLine(v, 1, v.size()); }
    UMatrix& assignColumn(const NumVector<T>& v) { return assignLine(v, v.size(), 1); }
    static UMatrix oneRow(const NumVector<T>& v) { return UMatrix().assignRow(v); }
    static UMatrix oneColumn(const NumVector<T>& v) { return UMatrix().assignColumn(v); }

    UMatrix transposed() const {
        UMatrix res(cols(), rows());
        for (int i = 0; i < rows(); ++i)
            for (int j = 0; j < cols(); ++j) res.data_->data_[j][i] = at(i, j);
        return res;
    }
    UMatrix fullSymm() const {
        VUN_CHECK(isTriang());
        const int n = rows();
        UMatrix res(n, n);
        T** d = res.data_->data_;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < i; ++j) d[i][j] = d[j][i] = data_->data_[i][j];
            d[i][i] = data_->data_[i][i];
        }
        return res;
    }
    UMatrix fullUT(const T& fill) const {
        VUN_CHECK(isTriang());
        return expandTriangle(fill, true);
    }
    UMatrix fullLT(const T& fill) const {
        VUN_CHECK(isTriang());
        return expandTriangle(fill, false);
    }
    UMatrix fullMatrix() const {
        if (isFull()) return *this;
        VUN_CHECK(isTriang());
        return expandTriangle(T(0), false);
    }
    void swapRows(int i1, int i2) {
        VUN_CHECK_KIND("UMatrix<T>::swapRows", (isGoodRowIndex(i1) && isGoodRowIndex(i2)));
        if (i1 == i2) return;
        unlink();
        for (int c = 0; c < cols(); ++c) exchange(i1, c, i2, c);
    }
    void swapColumns(int i1, int i2) {
        VUN_CHECK(isGoodColIndex(i1) && isGoodColIndex(i2));
        if (i1 == i2) return;
        unlink();
        for (int r = 0; r < rows(); ++r) exchange(r, i1, r, i2);
    }
    void qSwap(int r1, int c1, int r2, int c2) {
        VUN_CHECK(isGoodPos(r1,c1) && isGoodPos(r2,c2));
        exchange(r1, c1, r2, c2);
    }

    // ---- Reductions, comparison and random fill -------------------------------------------
    // Over the stored elements in storage order (a packed matrix counts its
    // triangle once).

    T sum() const { return vunSum(storedCount(), getData(), 1); }
    T sumAbs() const { return VunNorm::L1(storedCount(), getData(), 1); }
    T sumOfSquares() const { return VunNorm::SqrL2(storedCount(), getData(), 1); }
    T range() const { return VunNorm::Range(storedCount(), getData(), 1); }
    T trace() const {
        if (data_ == nullptr) return T(0);
        return vunSum(maxRank(), getData(), diagStep());
    }
    T getMin(int* pos = nullptr) const {
        VUN_CHECK(!isEmpty());
        return vunFindMin(storedCount(), getData(), pos, 1);
    }
    T getMax(int* pos = nullptr) const {
        VUN_CHECK(!isEmpty());
        return vunFindMax(storedCount(), getData(), pos, 1);
    }
    bool getMinMax(T* min, T* max) const { return vunExtremes(storedCount(), getData(), min, max); }
    // The extremes as a real range; the invalid range when a real matrix
    // holds only NaN.
    RRange getRange() const {
        VUN_CHECK(!this->isEmpty());
        return vunRealRange(storedCount(), getData());
    }
    T getRowMin(int i, int* pos = nullptr) const {
        VUN_CHECK(isGoodRowIndex(i));
        VUN_CHECK(isFull());
        return vunFindMin(cols(), getRowData(i), pos, 1);
    }
    T getRowMax(int i, int* pos = nullptr) const {
        VUN_CHECK(isGoodRowIndex(i));
        VUN_CHECK(isFull());
        return vunFindMax(cols(), getRowData(i), pos, 1);
    }
    T getColMin(int j, int* pos = nullptr) const {
        VUN_CHECK(isGoodColIndex(j));
        VUN_CHECK(isFull());
        return vunFindMin(rows(), cellOrNull(j), pos, cols());
    }
    T getColMax(int j, int* pos = nullptr) const {
        VUN_CHECK(isGoodColIndex(j));
        VUN_CHECK(isFull());
        return vunFindMax(rows(), cellOrNull(j), pos, cols());
    }
    bool operator==(const UMatrix& v) const {
        if (!hasSameSize(v)) return false;
        const int n = storedCount();
        const T* a = getData();
        const T* b = v.getData();
        for (int k = 0; k < n; ++k)
            if (!(a[k] == b[k])) return false;
        return true;
    }
    bool operator!=(const UMatrix& v) const { return !(*this == v); }
    // n x m draws of the process generator: integers in [lo, hi], reals in
    // [lo, hi).
    static UMatrix randomInRange(int n, int m, const T& lo, const T& hi) {
        VUN_CHECK(isGoodSize(n,m));
        UMatrix res(n, m);
        const long count = res.data_->nElem();
        T* a = count ? res.data_->data_[0] : nullptr;
        for (long k = 0; k < count; ++k) {
            if constexpr (std::is_floating_point_v<T>)
                a[k] = T(dbrnnu_(double(lo), double(hi)));
            else
                a[k] = T(vunRandomInclusive(int(lo), int(hi)));
        }
        return res;
    }

private:
    Block* data_;

    void addRef() noexcept {
        if (data_ != nullptr) PrintNofRefs(++data_->nofRef_);
    }
    void replaceBlock(Block* block) noexcept { destroy(std::exchange(data_, block)); }

    // Exchanges two cells through the checked read and the quick write.
    void exchange(int r1, int c1, int r2, int c2) {
        const T t = at(r1, c1);
        qSetAt(r1, c1, at(r2, c2));
        qSetAt(r2, c2, t);
    }

    // Stored element `k`, or null for a block without storage.
    const T* cellOrNull(long k) const { return getData() ? getData() + k : nullptr; }

    // Stored elements as an int (counts never exceed an int).
    int storedCount() const { return data_ ? int(data_->nElem()) : 0; }

    // Writes v into every stored element of a private block.
    void fillStored(const T& v) {
        const long n = data_->nElem();
        if (n != 0) setFields_h(v, n, data_->data_[0], 1);
    }

    // Sum of the products of n strided values with y[0 .. n-1], in T
    // (integers wrapping).
    static T vunInnerOf(int n, const T* x, int step, const T* y) {
        T s = T(0);
        for (int k = 0; k < n; ++k) s = vunAdd(s, vunMul(x[long(k) * step], y[k]));
        return s;
    }

    template <class Op>
    UMatrix& applyScalar(const T& c, Op op) {
        const T v = c;  // `c` may be an element of this matrix
        unlink();
        const long n = data_ ? data_->nElem() : 0;
        T* a = n ? data_->data_[0] : nullptr;
        for (long k = 0; k < n; ++k) a[k] = op(a[k], v);
        return *this;
    }
    template <class Op>
    UMatrix& applyMatrix(const UMatrix& v, Op op) {
        const UMatrix other(v);  // keeps v's elements while this block is unshared
        unlink();
        const long n = data_ ? data_->nElem() : 0;
        T* a = n ? data_->data_[0] : nullptr;
        const T* b = other.getData();
        for (long k = 0; k < n; ++k) a[k] = op(a[k], b[k]);
        return *this;
    }
    UMatrix& assignLine(const NumVector<T>& v, int n, int m) {
        UMatrix line(n, m);
        if (v.size() > 0) std::copy_n(v.getData(), v.size(), line.data_->data_[0]);
        return *this = std::move(line);
    }
    // Full n x n from the stored triangle: its transpose above the diagonal
    // (`upper`) or itself below, `fill` elsewhere.
    UMatrix expandTriangle(const T& fill, bool upper) const {
        const int n = rows();
        UMatrix res(n, n, fill);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j)
                (upper ? res.data_->data_[j][i] : res.data_->data_[i][j]) = data_->data_[i][j];
        return res;
    }
};

// ---- Text reader and binary form ---------------------------------------------------

namespace umatrix_detail {

// Skips blanks and returns the next character without consuming it, -1 at
// the end.
int peekPastBlanks(UIStream* in);

// One element of the binary form: 8 bytes for double, 4 for int and float.
template <class T>
bool writeItem(OBinStream* out, T x) {
    if constexpr (sizeof(T) == 8)
        return out->write8(x);
    else
        return out->write4(x);
}
template <class T>
bool readItem(IBinStream* in, T& x) {
    if constexpr (sizeof(T) == 8)
        return in->read8(x);
    else
        return in->read4(x);
}

}  // namespace umatrix_detail

template <class T>
bool UMatrix<T>::readFrom(UIStream* in, const char* fmt) {
    VUN_CHECK((strlen(fmt)>=5));
    const MatrixReadFormat f(fmt);
    using umatrix_detail::peekPastBlanks;
    std::vector<std::vector<T>> rowsRead;
    int c = peekPastBlanks(in);
    const bool opened = c != -1 && c == f.c[0];
    if (opened) in->get();
    for (;;) {
        c = peekPastBlanks(in);
        if (c == -1) break;
        if (c == f.c[5]) {  // unopened: the end of the matrix, left unread
            if (opened) in->get();
            break;
        }
        if (c == f.c[1]) in->get();
        std::vector<T> row;
        for (bool afterSeparator = false;;) {
            c = peekPastBlanks(in);
            if (c == -1) return false;
            if (!afterSeparator && c == f.c[2]) {
                in->get();
                afterSeparator = true;
                continue;
            }
            afterSeparator = false;
            if (c == f.c[3]) {
                in->get();
                c = peekPastBlanks(in);
                if (c == -1) return false;
                if (c == f.c[4]) in->get();
                break;
            }
            if (c == f.c[4]) {
                in->get();
                break;
            }
            if (c == f.c[5]) break;
            T x{};
            if (!in->read(x)) return false;
            row.push_back(x);
        }
        rowsRead.push_back(std::move(row));
    }
    size_t m = 0;
    for (const auto& row : rowsRead) m = std::max(m, row.size());
    UMatrix res(MatrixSizes::checkedCount(long(rowsRead.size())),
                MatrixSizes::checkedCount(long(m)));
    if (m > 0)
        for (size_t i = 0; i < rowsRead.size(); ++i)
            std::copy(rowsRead[i].begin(), rowsRead[i].end(), res.data_->data_[i]);
    *this = std::move(res);
    return true;
}

template <class T>
bool UMatrix<T>::writeBinary(OBinStream* out) const {
    if (data_ == nullptr) return out->writePackedNull();
    if (!out->writePackedLength(rows()) || !out->writePackedLength(cols())) return false;
    VUN_CHECK(!data_->mask_);
    if (!out->write2(static_cast<unsigned short>(0))) return false;
    const long n = data_->nElem();
    if constexpr (std::endian::native == std::endian::little) {
        return n == 0 ||
               out->writeBytes(int(sizeof(T) * n), reinterpret_cast<const char*>(getData()));
    } else {
        for (long k = 0; k < n; ++k)
            if (!umatrix_detail::writeItem(out, getData()[k])) return false;
        return true;
    }
}

template <class T>
bool UMatrix<T>::readBinary(IBinStream* in) {
    int n = 0;
    bool isNull = false;
    if (!in->readPackedLength(n, &isNull)) return false;
    if (isNull) {
        destroy();
        return true;
    }
    int m = 0;
    unsigned short mask = 0;
    if (!in->readPackedLength(m, &isNull) || isNull || n < 0 || m < 0) return false;
    if (!in->read2(mask) || mask != 0) return false;
    // The sizes come from outside: the elements must be in the input before
    // a block is made for them.
    const long count = long(n) * m;
    if (count > (in->length() - in->nofReadBytes()) / long(sizeof(T))) return false;
    const long bytes = count * long(sizeof(T));
    UMatrix res(n, m);
    if (bytes != 0) {
        T* a = res.data_->data_[0];
        if constexpr (std::endian::native == std::endian::little) {
            if (in->sgetn(reinterpret_cast<char*>(a), bytes) != bytes) return false;
        } else {
            for (long k = 0; k < count; ++k)
                if (!umatrix_detail::readItem(in, a[k])) return false;
        }
    }
    *this = std::move(res);
    return true;
}

extern template class UMatrix<int>;
extern template class UMatrix<double>;
extern template class UMatrix<float>;
