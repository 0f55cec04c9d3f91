// SparseVector<I, V>: the sparse vector of the system (int indices, int or
// double values), a copy-on-write handle on a shared SparseVectorDSO block
// holding (index, value) pairs with strictly ascending 1-based indices, one
// default value for every other position, and a dimension or the mark
// unlimited. Element access, arithmetic, norms, distances and the text and
// binary forms; every operation walks the stored entries, never the
// dimension. The code that does not depend on the value type lives in
// sparsevector.cpp, which also compiles the two instances.
#pragma once

#include "base/debug_env.h"
#include "base/memlimits.h"
#include "base/ubinstream.h"
#include "base/ustream.h"
#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "containers/vunmath.h"
#include "containers/vunnorm.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// The exception of the sparse vector operations: a plain record of one code.
// The script-level sparse vector functions catch it and report wrong
// arguments.
struct ESparseVectorRTError {
    // The norm of an unlimited vector whose default is not 0 would be infinite.
    static constexpr int kInfiniteNorm = 2;
    // Division by zero.
    static constexpr int kDivisionByZero = 3;
    // A position below the first or beyond the dimension of a limited vector.
    static constexpr int kPositionOutside = 4;

    explicit ESparseVectorRTError(int code) : code_(code) {}
    int code_;
};

// ---- Helpers that do not depend on the value type (sparsevector.cpp) ----------

// `count` slots of `size` bytes from the C heap (null for count 0); throws
// std::bad_alloc when the heap refuses.
void* sparseAllocSlots(int count, size_t size);
// Grows the C-heap array `*slots` to `count` slots of `size` bytes, keeping
// its contents; throws std::bad_alloc (leaving `*slots` as it was) on failure.
void sparseGrowSlots(void** slots, int count, size_t size);
// The invariant of stored indices: the `n` indices are at least 1, strictly
// ascending and, unless `unlimited`, at most `dim`.
bool sparseIndicesValid(int n, const int* indices, int dim, bool unlimited);
// The number of indices that both ascending lists hold. O(nx + ny).
int sparseCommonIndices(int nx, const int* ix, int ny, const int* iy);
// Reads the option letters of the text form, left to right: 'B'/'b' the
// brackets, 'Z'/'z' the default part, 'S'/'s' the dimension part; other
// characters are ignored; null reads as "". All three start on.
void readSparseTextOptions(const char* options, bool& brackets, bool& withZero, bool& withSize);
// Whether a binary form announcing `count` entries of `entrySize` bytes and
// the dimension code `dimCode` can be read from the bytes left in `in`:
// false for a negative count, for more entry bytes than are left and for a
// code above 2^31 (a dimension beyond int).
bool sparseBinaryHeaderFits(IBinStream* in, int count, unsigned dimCode, int entrySize);

template <class I, class V>
class SparseVector;

// The shared storage block of SparseVector<I, V>.
template <class I, class V>
struct SparseVectorDSO {
    int N_;           // stored entries
    int allocN_;      // capacity: entries the arrays can take
    V zero_;          // the value of every position without an entry
    I* ind_;          // allocN_ + 1 slots on the C heap (null for capacity 0)
    V* val_;          // allocN_ + 1 slots, slot k belonging to ind_[k]
    int nofInd_;      // dimension of a limited vector
    bool unlimited_;  // positions 1, 2, ... without end
    int nofRef_;      // handles holding this block; 1 when made

    // A block of `n` entries (left for the caller to fill) and capacity
    // `maxN`. The one slot beyond the capacity lets a merge cursor read one
    // index past the last entry.
    SparseVectorDSO(int n, int maxN, int dim, V zero, bool unlimited)
        : N_(n),
          allocN_(maxN),
          zero_(zero),
          ind_(nullptr),
          val_(nullptr),
          nofInd_(dim),
          unlimited_(unlimited),
          nofRef_(1) {
        VUN_CHECK(n>=0 && maxN>=0);
        VUN_CHECK(n<=maxN);
        allocArrays();
        NewDynamicObject(1, "sparsevector");
    }

    // A block that adopts the caller's C-heap arrays of n + 1 slots.
    SparseVectorDSO(int n, I* indices, V* values)
        : N_(n),
          allocN_(n),
          zero_(V(0)),
          ind_(indices),
          val_(values),
          nofInd_(0),
          unlimited_(true),
          nofRef_(1) {
        const int maxN = n;
        VUN_CHECK(n>=0 && maxN>=0);
        NewDynamicObject(1, "sparsevector");
    }

    ~SparseVectorDSO() {
        freeArrays();
        DeleteDynamicObject(1, "sparsevector");
    }

    SparseVectorDSO(const SparseVectorDSO&) = delete;
    SparseVectorDSO& operator=(const SparseVectorDSO&) = delete;

    void allocArrays() {
        VUN_CHECK(allocN_ >= 0);
        if (allocN_ == 0) {
            ind_ = nullptr;
            val_ = nullptr;
            return;
        }
        ind_ = static_cast<I*>(sparseAllocSlots(allocN_ + 1, sizeof(I)));
        try {
            val_ = static_cast<V*>(sparseAllocSlots(allocN_ + 1, sizeof(V)));
        } catch (...) {
            std::free(std::exchange(ind_, nullptr));
            throw;
        }
    }

    // Capacity + capacity/2 + 1: 1, 2, 4, 7, 11, 17, 26, ... from 0. A failed
    // growth leaves the block as it was.
    void growArrays() {
        const int grown = allocN_ + allocN_ / 2 + 1;
        sparseGrowSlots(reinterpret_cast<void**>(&ind_), grown + 1, sizeof(I));
        sparseGrowSlots(reinterpret_cast<void**>(&val_), grown + 1, sizeof(V));
        allocN_ = grown;
    }

    void freeArrays() {
        std::free(std::exchange(ind_, nullptr));
        std::free(std::exchange(val_, nullptr));
    }

    // A deep copy with count 1: same entries, capacity, default, dimension
    // and mark.
    SparseVectorDSO* makeCopy() const {
        auto* copy = new SparseVectorDSO(N_, allocN_, nofInd_, zero_, unlimited_);
        if (N_ > 0) {
            std::memcpy(copy->ind_, ind_, sizeof(I) * size_t(N_));
            std::memcpy(copy->val_, val_, sizeof(V) * size_t(N_));
        }
        return copy;
    }

    // Stores the pair in slot N_; the block must have room.
    void add(I index, V value) {
        VUN_CHECK((N_+1)<=allocN_);
        ind_[N_] = index;
        val_[N_] = value;
        ++N_;
    }
};

template <class I, class V>
class SparseVector {
public:
    using Block = SparseVectorDSO<I, V>;

    // ---- Construction and release ---------------------------------------------

    // The null vector: unlimited, no entries, default 0, dimension 0.
    SparseVector() noexcept : data_(nullptr) {}
    // An empty unlimited vector with default 0 and capacity `maxN`.
    explicit SparseVector(int maxN) : data_(new Block(0, maxN, 0, V(0), true)) {}
    // An empty limited vector of dimension `dim` with default `zero`.
    SparseVector(int maxN, int dim, V zero) : data_(new Block(0, maxN, dim, zero, false)) {}
    // A block of `n` <= `maxN` entries whose slots the caller fills next
    // (refIData, refVData).
    SparseVector(int n, int maxN, int dim, V zero, bool unlimited)
        : data_(new Block(n, maxN, dim, zero, unlimited)) {}
    // An unlimited vector of the `n` entries of two arrays, taken unchecked
    // (see isWellFormed): copied, or with `copy` false adopted (then they
    // are C-heap arrays of n + 1 slots that the block frees and may grow).
    SparseVector(int n, I* indices, V* values, bool copy);
    // A limited vector of the bit set's size with value 1 at each set bit.
    explicit SparseVector(const VunBitSet& bits);
    // A limited vector of dimension `n` holding the values of the dense array
    // that differ from `zero` (capacity n/10 at first).
    SparseVector(int n, const int* values, int zero) requires std::is_same_v<V, int>;

    SparseVector(const SparseVector& other) noexcept : data_(other.data_) {
        if (data_ != nullptr) PrintNofRefs(++data_->nofRef_);
    }
    SparseVector(SparseVector&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
    SparseVector& operator=(const SparseVector& other) noexcept {
        if (data_ == other.data_) return *this;
        destroy(std::exchange(data_, other.data_));
        if (data_ != nullptr) PrintNofRefs(++data_->nofRef_);
        return *this;
    }
    SparseVector& operator=(SparseVector&& other) noexcept {
        if (this != &other) destroy(std::exchange(data_, std::exchange(other.data_, nullptr)));
        return *this;
    }
    ~SparseVector() { destroy(data_); }

    // The constructors' argument lists on an existing handle: the old block
    // is released first. True.
    bool init(int maxN) { return replace(new Block(0, maxN, 0, V(0), true)); }
    bool init(int maxN, int dim, V zero) { return replace(new Block(0, maxN, dim, zero, false)); }
    bool init(int n, int maxN, int dim, V zero, bool unlimited) {
        return replace(new Block(n, maxN, dim, zero, unlimited));
    }
    // Gives a null vector an empty unlimited block of capacity 0.
    void qCreate_h() {
        VUN_CHECK(!data_);
        data_ = new Block(0, 0, 0, V(0), true);
    }
    // Release the block; the vector becomes null.
    void destroy() noexcept {
        Block* block = std::exchange(data_, nullptr);
        if (block != nullptr && block->nofRef_ > 1) {
            --block->nofRef_;
            PrintNofRefs(block->nofRef_);
        } else {
            destroy(block);
        }
    }
    void clear() noexcept { destroy(); }
    // Releases one reference of `block`: the last frees it with its arrays.
    static void destroy(Block* block) noexcept {
        if (block == nullptr) return;
        if (block->nofRef_ == 1)
            delete block;
        else
            --block->nofRef_;
    }
    void finalize() {}

    // ---- Queries (the null vector's answers in brackets) ---------------------------

    bool isNull() const { return data_ == nullptr; }
    bool notNull() const { return data_ != nullptr; }
    // [false]
    bool isUnlinked() const { return data_ != nullptr && data_->nofRef_ == 1; }
    // [true]
    bool isUnlimited() const { return data_ == nullptr || data_->unlimited_; }
    // Stored entries [0].
    int nofVal() const { return data_ ? data_->N_ : 0; }
    // Capacity [0].
    int maxN() const { return data_ ? data_->allocN_ : 0; }
    const I* getIData() const { return data_ ? data_->ind_ : nullptr; }
    const V* getVData() const { return data_ ? data_->val_ : nullptr; }
    // The default value [0].
    V zero() const { return data_ ? data_->zero_ : V(0); }
    // The dimension field [0].
    int nofInd() const { return data_ ? data_->nofInd_ : 0; }
    // The dimension of a limited vector, 0 for an unlimited one [0].
    int size() const { return isUnlimited() ? 0 : data_->nofInd_; }
    // Positions without an entry: dimension minus stored entries [0].
    int nofZeros() const { return nofInd() - nofVal(); }
    static bool isGoodSize(int n) { return n >= 0; }
    // The invariant every operation relies on: the stored indices are at
    // least 1, strictly ascending and within the dimension of a limited
    // vector. The readers refuse input that breaks it; callers that build a
    // vector from outside arrays test it before they use the vector.
    bool isWellFormed() const {
        return data_ == nullptr ||
               sparseIndicesValid(data_->N_, data_->ind_, data_->nofInd_, data_->unlimited_);
    }
    // Whether `index` may follow the stored entries: at least 1, above the
    // last stored index and, in a limited vector, at most the dimension.
    bool canAppend(I index) const {
        const int n = nofVal();
        return index >= 1 && (n == 0 || data_->ind_[n - 1] < index) &&
               (isUnlimited() || index <= data_->nofInd_);
    }

    // ---- Element operations -----------------------------------------------------------

    // Makes the block private to this handle (nothing for the null vector).
    void unlink() {
        if (data_ != nullptr && data_->nofRef_ > 1) {
            Block* copy = data_->makeCopy();
            --data_->nofRef_;
            PrintNofRefs(data_->nofRef_);
            data_ = copy;
        }
    }
    I* refIData() {
        VUN_CHECK((data_));
        unlink();
        return data_->ind_;
    }
    V* refVData() {
        VUN_CHECK((data_));
        unlink();
        return data_->val_;
    }
    // The value at the 0-based position `pos` (index pos + 1). Throws code 4
    // below 0 and beyond the dimension of a limited vector. O(log n).
    V get(int pos) const;
    // Appends the pair to a private block, growing it when full; the index is
    // not tested.
    void qAppend(I index, V value) {
        VUN_CHECK(isUnlinked());
        if (data_->N_ + 1 > data_->allocN_) data_->growArrays();
        data_->add(index, value);
    }
    // Appends the pair to a private block that has room.
    void qAdd(I index, V value) {
        VUN_CHECK(isUnlinked());
        data_->add(index, value);
    }
    // Adds `s` to the default and every stored value; a null vector first
    // gets an empty unlimited block.
    SparseVector& operator+=(V s);
    SparseVector& operator-=(V s) { return addToAll(vunNeg(s)); }
    // Sets the default; a null vector first gets an empty unlimited block.
    void setZero(V z) {
        makeOwnBlock();
        data_->zero_ = z;
    }
    // Makes the vector limited with dimension `n` (at least the stored count
    // and the last stored index); a null vector first gets an empty
    // unlimited block.
    void setTotalIndices(int n) {
        if (data_ == nullptr) qCreate_h();
        VUN_CHECK(n >= data_->N_);
        VUN_CHECK(data_->N_ == 0 || data_->ind_[data_->N_ - 1] <= I(n));
        unlink();
        data_->nofInd_ = n;
        data_->unlimited_ = false;
    }
    // Appends the pair when canAppend(index); a null vector then first gets
    // an empty unlimited block. False, the vector unchanged, otherwise.
    bool addElement(I index, V value);
    // Appends a dense block after the last position: the values that differ
    // from the default at dimension + 1 + k; the dimension grows by `n` and
    // the vector becomes limited. False, nothing changed, when the stored
    // count exceeds the dimension (an unlimited vector with entries).
    bool appendArray(int n, const V* values);
    // A new dense array (array new, owned by the caller) of the dimension's
    // length; null for dimension 0. An unlimited vector is a failed check.
    V* copyToNewArray() const;
    // Scales the default and every stored value (entries stay stored).
    SparseVector& operator*=(V s);
    // Divides the default and every stored value; a divisor equal to 0
    // throws code 3 with nothing changed. Integer division truncates, and the
    // most negative int divided by -1 stays itself.
    SparseVector& operator/=(V s);
    // Elementwise with another vector of the same kind (both unlimited, or
    // both limited of one dimension); a vector may be combined with itself.
    SparseVector& operator+=(const SparseVector& y) { return combine(y, &add); }
    SparseVector& operator-=(const SparseVector& y) { return combine(y, &sub); }
    SparseVector& operator*=(const SparseVector& y) { return combine(y, &mul); }

    // ---- Comparison and merges (all linear in the stored entries) -----------------

    // Equality over every position: stored entries against each other or
    // against the other's default, the positions stored in neither through
    // the two defaults. Values compare with ==, so a NaN is never equal.
    static bool eq(const SparseVector& x, const SparseVector& y);
    bool operator==(const SparseVector& y) const { return eq(*this, y); }
    bool operator!=(const SparseVector& y) const { return !eq(*this, y); }
    // The number of indices stored in both.
    static int nofPosIntersections(const SparseVector& x, const SparseVector& y) {
        return sparseCommonIndices(x.nofVal(), x.getIData(), y.nofVal(), y.getIData());
    }
    // Both unlimited (a null vector counts as unlimited), or both limited of
    // one dimension.
    static bool sizesMatch(const SparseVector& x, const SparseVector& y) {
        return x.isUnlimited() == y.isUnlimited() && (x.isUnlimited() || x.nofInd() == y.nofInd());
    }
    // sizesMatch, and unlimited vectors with both defaults 0 (a NaN default
    // is not 0): the operands of the products, norms and distances.
    static bool sizesMatchAndFinite(const SparseVector& x, const SparseVector& y) {
        return sizesMatch(x, y) && (!x.isUnlimited() || (x.zero() == 0 && y.zero() == 0));
    }
    // sizesMatch as failed checks. True.
    static bool checkSizesMatch(const SparseVector& x, const SparseVector& y);
    // sizesMatchAndFinite as failed checks. True.
    static bool checkSizesMatchAndFinite(const SparseVector& x, const SparseVector& y);

    // res = x + y, x - y, x * y position by position: one entry for every
    // index either operand stores (also when it equals the new default), the
    // default from the two defaults, x's dimension and mark, capacity exactly
    // the number of entries. res may be x or y.
    static void add(const SparseVector& x, const SparseVector& y, SparseVector& res) {
        helper_add(x, y, res, checkedUnion(x, y));
    }
    static void sub(const SparseVector& x, const SparseVector& y, SparseVector& res) {
        helper_sub(x, y, res, checkedUnion(x, y));
    }
    static void mul(const SparseVector& x, const SparseVector& y, SparseVector& res) {
        helper_mul(x, y, res, checkedUnion(x, y));
    }
    // The same with capacity maxN(x) + maxN(y): no count of common indices.
    static void fastAdd(const SparseVector& x, const SparseVector& y, SparseVector& res) {
        helper_add(x, y, res, checkedCapacities(x, y));
    }
    static void fastSub(const SparseVector& x, const SparseVector& y, SparseVector& res) {
        helper_sub(x, y, res, checkedCapacities(x, y));
    }
    static void fastMul(const SparseVector& x, const SparseVector& y, SparseVector& res) {
        helper_mul(x, y, res, checkedCapacities(x, y));
    }
    // The merges behind them, after the size check, with the given capacity.
    static void helper_add(const SparseVector& x, const SparseVector& y, SparseVector& res,
                           int capacity) {
        merge(x, y, res, capacity, [](V a, V b) { return vunAdd(a, b); });
    }
    static void helper_sub(const SparseVector& x, const SparseVector& y, SparseVector& res,
                           int capacity) {
        merge(x, y, res, capacity, [](V a, V b) { return vunSub(a, b); });
    }
    static void helper_mul(const SparseVector& x, const SparseVector& y, SparseVector& res,
                           int capacity) {
        merge(x, y, res, capacity, [](V a, V b) { return vunMul(a, b); });
    }

    // Inner product over every position (checkSizesMatchAndFinite first).
    static V ip(const SparseVector& x, const SparseVector& y);
    static V ip(const SparseVector* x, const SparseVector* y) { return ip(*x, *y); }
    // Over the positions both store.
    static V helper_ip(const SparseVector& x, const SparseVector& y);
    // x with default `zx`, y's default taken as 0: y's entries against x.
    static V helper_ip(const SparseVector& x, const SparseVector& y, V zx);
    // Both defaults: every position, the ones stored in neither counted once.
    static V helper_ip(const SparseVector& x, const SparseVector& y, V zx, V zy);
    // Squared Euclidean distance over every position.
    static V sqrDist(const SparseVector& x, const SparseVector& y);
    static V sqrDist(const SparseVector* x, const SparseVector* y) { return sqrDist(*x, *y); }
    // City-block distance over every position.
    static V dist1(const SparseVector& x, const SparseVector& y);
    // Tanimoto distance of the non-zero positions: 1 - c / (a + b - c), 0
    // when a + b equals c. A shared index where only one value is non-zero
    // counts for neither vector.
    static double tanimotoDist(const SparseVector& x, const SparseVector& y);

    // ---- Norms: throw code 2 for an unlimited vector with a non-zero default ----

    V norm1() const;
    V sqrNorm() const;
    static V sqrNorm(const SparseVector& x) { return x.sqrNorm(); }
    static V sqrNorm(const SparseVector* x) { return x->sqrNorm(); }
    double norm2() const { return std::sqrt(double(sqrNorm())); }
    // 3 (L1) norm1, 4 (L2) norm2, any other type 0; `ok` (when given) tells
    // whether the type was one of the two.
    double norm(int type, bool* ok = nullptr) const;

    // ---- Binary form --------------------------------------------------------------------
    // Little-endian: int32 count, int32 dimension + 1 (0 when unlimited or
    // null), the default (double 8 bytes, int 4), then per entry the int32
    // index and the value.

    int sizeBinary() const { return kHeaderBytes + kEntryBytes * nofVal(); }
    // False as soon as a write fails.
    bool writeBinary(OBinStream* out) const;
    // Reads into a temporary that replaces the vector only when the whole
    // form was read and its indices keep the invariant; otherwise false with
    // the vector unchanged. Nothing is allocated beyond what the input holds.
    bool readBinary(IBinStream* in);

    // ---- Text form ----------------------------------------------------------------------
    // "(" s2 "<" default ">" s2 "[" dimension or "inf" "]" s2, then index s1
    // value s2 for every entry, then ")"; numbers as the stream formats them.
    // Option letters: see readSparseTextOptions.

    bool printTo(UOStream* out, const char* s1, const char* s2, const char* options) const;
    VunString toString(const char* s1, const char* s2, const char* options) const;
    // Reads the text form, every part optional; the vector is replaced by the
    // header's default, dimension and mark, then entries are appended as
    // read. False for a syntax error (the entries read before it stay), for a
    // negative dimension (the vector unchanged) and for an index that breaks
    // the invariant. An entry whose value is cut off by the end is dropped.
    bool readFrom(UIStream* in);
    bool fromString(const VunString& text);

private:
    static constexpr int kValueBytes = int(sizeof(V)) == 4 ? 4 : 8;
    static constexpr int kEntryBytes = 4 + kValueBytes;
    static constexpr int kHeaderBytes = 8 + kValueBytes;

    using Combine = void (*)(const SparseVector&, const SparseVector&, SparseVector&);

    bool replace(Block* block) {
        destroy(std::exchange(data_, block));
        return true;
    }
    // A null vector gets an empty unlimited block; a shared one a copy.
    void makeOwnBlock() {
        if (data_ == nullptr)
            qCreate_h();
        else
            unlink();
    }
    SparseVector& addToAll(V s);
    SparseVector& combine(const SparseVector& y, Combine op) {
        op(*this, y, *this);
        return *this;
    }

    // Walks the entries of x and y in ascending index order, calling
    // onlyX(vx), onlyY(vy) or both(vx, vy) per stored index. This order
    // fixes the order in which real sums are formed.
    template <class OnlyX, class OnlyY, class Both>
    static void walk(const SparseVector& x, const SparseVector& y, OnlyX onlyX, OnlyY onlyY,
                     Both both) {
        const int nx = x.nofVal();
        const int ny = y.nofVal();
        const I* ix = x.getIData();
        const I* iy = y.getIData();
        const V* vx = x.getVData();
        const V* vy = y.getVData();
        int i = 0;
        int j = 0;
        while (i < nx && j < ny) {
            if (ix[i] < iy[j]) {
                onlyX(vx[i++]);
            } else if (iy[j] < ix[i]) {
                onlyY(vy[j++]);
            } else {
                both(vx[i++], vy[j++]);
            }
        }
        for (; i < nx; ++i) onlyX(vx[i]);
        for (; j < ny; ++j) onlyY(vy[j]);
    }

    // res becomes x op y with the given capacity (see add).
    template <class Op>
    static void merge(const SparseVector& x, const SparseVector& y, SparseVector& res, int capacity,
                      Op op);

    // After checkSizesMatch: the number of indices either operand stores.
    static int checkedUnion(const SparseVector& x, const SparseVector& y) {
        checkSizesMatch(x, y);
        return x.nofVal() + y.nofVal() - nofPosIntersections(x, y);
    }
    // After checkSizesMatch: the sum of the operands' capacities.
    static int checkedCapacities(const SparseVector& x, const SparseVector& y) {
        checkSizesMatch(x, y);
        return x.maxN() + y.maxN();
    }

    // Positions stored in neither of two vectors of x's dimension (`common`
    // of them stored in both). Summed so that no partial sum leaves the int
    // range, whatever the dimension.
    static int nofInNeither(const SparseVector& x, const SparseVector& y, int common) {
        return (x.nofInd() - x.nofVal()) - (y.nofVal() - common);
    }

    Block* data_;
};

// ---- Construction ------------------------------------------------------------------------

template <class I, class V>
SparseVector<I, V>::SparseVector(int n, I* indices, V* values, bool copy) : data_(nullptr) {
    if (!copy) {
        data_ = new Block(n, indices, values);
        return;
    }
    data_ = new Block(n, n, 0, V(0), true);
    if (n > 0) {
        std::memcpy(data_->ind_, indices, sizeof(I) * size_t(n));
        std::memcpy(data_->val_, values, sizeof(V) * size_t(n));
    }
}

template <class I, class V>
SparseVector<I, V>::SparseVector(const VunBitSet& bits) : data_(nullptr) {
    const int n = bits.isNull() ? 0 : bits.bitWeight();
    const int dim = bits.size();
    data_ = new Block(0, n, dim, V(0), false);
    for (int i = 0; i < dim; ++i)
        if (bits.at(i)) data_->add(I(i + 1), V(1));
}

template <class I, class V>
SparseVector<I, V>::SparseVector(int n, const int* values, int zero) requires std::is_same_v<V, int>
    : data_(new Block(0, n / 10, n, zero, false)) {
    for (int i = 0; i < n; ++i)
        if (values[i] != zero) qAppend(I(i + 1), values[i]);
}

// ---- Element operations ------------------------------------------------------------------

template <class I, class V>
V SparseVector<I, V>::get(int pos) const {
    if (pos < 0 || (!isUnlimited() && pos >= data_->nofInd_))
        throw ESparseVectorRTError(ESparseVectorRTError::kPositionOutside);
    if (data_ == nullptr) return V(0);
    const I key = I(pos + 1);
    const I* ind = data_->ind_;
    int lo = 0;
    int hi = data_->N_ - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) >> 1;
        if (key < ind[mid])
            hi = mid - 1;
        else if (ind[mid] == key)
            return data_->val_[mid];
        else
            lo = mid + 1;
    }
    return data_->zero_;
}

template <class I, class V>
SparseVector<I, V>& SparseVector<I, V>::operator+=(V s) {
    return addToAll(s);
}

template <class I, class V>
SparseVector<I, V>& SparseVector<I, V>::addToAll(V s) {
    makeOwnBlock();
    data_->zero_ = vunAdd(data_->zero_, s);
    for (int k = 0; k < data_->N_; ++k) data_->val_[k] = vunAdd(data_->val_[k], s);
    return *this;
}

template <class I, class V>
bool SparseVector<I, V>::addElement(I index, V value) {
    if (!canAppend(index)) return false;
    makeOwnBlock();
    qAppend(index, value);
    return true;
}

template <class I, class V>
bool SparseVector<I, V>::appendArray(int n, const V* values) {
    if (data_ != nullptr && data_->N_ > data_->nofInd_) return false;
    makeOwnBlock();
    const V z = data_->zero_;
    const int dim = data_->nofInd_;
    for (int k = 0; k < n; ++k)
        if (values[k] != z) qAppend(I(dim + 1 + k), values[k]);
    data_->nofInd_ = dim + n;
    data_->unlimited_ = false;
    return true;
}

template <class I, class V>
V* SparseVector<I, V>::copyToNewArray() const {
    VUN_CHECK((!isUnlimited()));
    const int dim = data_->nofInd_;
    if (dim == 0) return nullptr;
    // Every stored index lies inside the dimension, so no write below
    // leaves the block.
    VUN_CHECK(data_->N_ == 0 || (data_->ind_[0] >= 1 && data_->ind_[data_->N_ - 1] <= I(dim)));
    // A few stored values may span a dimension of billions: a block larger
    // than memory can give raises EOutOfMemory before it is taken.
    needBlock(dim, sizeof(V));
    V* dense = new V[size_t(dim)];
    for (int k = 0; k < dim; ++k) dense[k] = data_->zero_;
    for (int k = 0; k < data_->N_; ++k) dense[data_->ind_[k] - 1] = data_->val_[k];
    return dense;
}

template <class I, class V>
SparseVector<I, V>& SparseVector<I, V>::operator*=(V s) {
    unlink();
    if (data_ == nullptr) return *this;
    data_->zero_ = vunMul(data_->zero_, s);
    for (int k = 0; k < data_->N_; ++k) data_->val_[k] = vunMul(data_->val_[k], s);
    return *this;
}

template <class I, class V>
SparseVector<I, V>& SparseVector<I, V>::operator/=(V s) {
    unlink();
    if (s == V(0)) throw ESparseVectorRTError(ESparseVectorRTError::kDivisionByZero);
    if (data_ == nullptr) return *this;
    data_->zero_ = vunDiv(data_->zero_, s);
    for (int k = 0; k < data_->N_; ++k) data_->val_[k] = vunDiv(data_->val_[k], s);
    return *this;
}

// ---- Comparison and merges ------------------------------------------------------------------

template <class I, class V>
bool SparseVector<I, V>::eq(const SparseVector& x, const SparseVector& y) {
    if (x.isNull() != y.isNull()) return false;
    if (x.isUnlimited() != y.isUnlimited()) return false;
    const V zx = x.zero();
    const V zy = y.zero();
    if (!x.isUnlimited() ? x.nofInd() != y.nofInd() : !(zx == zy)) return false;
    bool equal = true;
    int common = 0;
    walk(
        x, y, [&](V vx) { equal = equal && vx == zy; }, [&](V vy) { equal = equal && vy == zx; },
        [&](V vx, V vy) {
            equal = equal && vx == vy;
            ++common;
        });
    if (!equal) return false;
    return zx == zy || nofInNeither(x, y, common) <= 0;
}

template <class I, class V>
bool SparseVector<I, V>::checkSizesMatch(const SparseVector& x, const SparseVector& y) {
    VUN_CHECK((x.isUnlimited() == y.isUnlimited()));
    VUN_CHECK((x.isUnlimited() || (x.nofInd() == y.nofInd())));
    return true;
}

template <class I, class V>
bool SparseVector<I, V>::checkSizesMatchAndFinite(const SparseVector& x, const SparseVector& y) {
    VUN_CHECK((x.isUnlimited() == y.isUnlimited()));
    if (!x.isUnlimited())
        VUN_CHECK((x.nofInd() == y.nofInd()));
    else
        VUN_CHECK_TEXT(x.zero() == 0 && y.zero() == 0, "(!x.zero() && !y.zero())");
    return true;
}

template <class I, class V>
template <class Op>
void SparseVector<I, V>::merge(const SparseVector& x, const SparseVector& y, SparseVector& res,
                               int capacity, Op op) {
    // res may be x or y: the handles below keep both operand blocks alive
    // until the result is made.
    const SparseVector xh = x;
    const SparseVector yh = y;
    const V zx = xh.zero();
    const V zy = yh.zero();
    res.destroy();
    SparseVector out(0, capacity, xh.nofInd(), op(zx, zy), xh.isUnlimited());
    const int nx = xh.nofVal();
    const int ny = yh.nofVal();
    const I* ix = xh.getIData();
    const I* iy = yh.getIData();
    const V* vx = xh.getVData();
    const V* vy = yh.getVData();
    Block* block = out.data_;
    int i = 0;
    int j = 0;
    while (i < nx && j < ny) {
        if (ix[i] < iy[j]) {
            block->add(ix[i], op(vx[i], zy));
            ++i;
        } else if (iy[j] < ix[i]) {
            block->add(iy[j], op(zx, vy[j]));
            ++j;
        } else {
            block->add(ix[i], op(vx[i], vy[j]));
            ++i;
            ++j;
        }
    }
    for (; i < nx; ++i) block->add(ix[i], op(vx[i], zy));
    for (; j < ny; ++j) block->add(iy[j], op(zx, vy[j]));
    res = std::move(out);
}

template <class I, class V>
V SparseVector<I, V>::ip(const SparseVector& x, const SparseVector& y) {
    checkSizesMatchAndFinite(x, y);
    const V zx = x.zero();
    const V zy = y.zero();
    const bool xz = zx != V(0);
    const bool yz = zy != V(0);
    if (xz && yz) return helper_ip(x, y, zx, zy);
    if (xz) return helper_ip(x, y, zx);
    if (yz) return helper_ip(y, x, zy);
    return helper_ip(x, y);
}

template <class I, class V>
V SparseVector<I, V>::helper_ip(const SparseVector& x, const SparseVector& y) {
    V sum = V(0);
    walk(
        x, y, [](V) {}, [](V) {}, [&](V vx, V vy) { sum = vunAdd(sum, vunMul(vx, vy)); });
    return sum;
}

template <class I, class V>
V SparseVector<I, V>::helper_ip(const SparseVector& x, const SparseVector& y, V zx) {
    V sum = V(0);
    walk(
        x, y, [](V) {}, [&](V vy) { sum = vunAdd(sum, vunMul(vy, zx)); },
        [&](V vx, V vy) { sum = vunAdd(sum, vunMul(vy, vx)); });
    return sum;
}

template <class I, class V>
V SparseVector<I, V>::helper_ip(const SparseVector& x, const SparseVector& y, V zx, V zy) {
    V sum = V(0);
    int common = 0;
    walk(
        x, y, [&](V vx) { sum = vunAdd(sum, vunMul(zy, vx)); },
        [&](V vy) { sum = vunAdd(sum, vunMul(zx, vy)); },
        [&](V vx, V vy) {
            sum = vunAdd(sum, vunMul(vx, vy));
            ++common;
        });
    return vunAdd(sum, vunMul(V(nofInNeither(x, y, common)), vunMul(zx, zy)));
}

template <class I, class V>
V SparseVector<I, V>::sqrDist(const SparseVector& x, const SparseVector& y) {
    checkSizesMatchAndFinite(x, y);
    const V zx = x.zero();
    const V zy = y.zero();
    V sum = V(0);
    int common = 0;
    auto addSquare = [&sum](V a, V b) {
        const V d = vunSub(a, b);
        sum = vunAdd(sum, vunMul(d, d));
    };
    walk(
        x, y, [&](V vx) { addSquare(vx, zy); }, [&](V vy) { addSquare(vy, zx); },
        [&](V vx, V vy) {
            addSquare(vx, vy);
            ++common;
        });
    const V d = vunSub(zx, zy);
    return vunAdd(sum, vunMul(vunMul(d, d), V(nofInNeither(x, y, common))));
}

template <class I, class V>
V SparseVector<I, V>::dist1(const SparseVector& x, const SparseVector& y) {
    checkSizesMatchAndFinite(x, y);
    const V zx = x.zero();
    const V zy = y.zero();
    V sum = V(0);
    int common = 0;
    auto addDistance = [&sum](V a, V b) { sum = vunAdd(sum, vunAbs(vunSub(a, b))); };
    walk(
        x, y, [&](V vx) { addDistance(vx, zy); }, [&](V vy) { addDistance(vy, zx); },
        [&](V vx, V vy) {
            addDistance(vx, vy);
            ++common;
        });
    return vunAdd(sum, vunMul(vunAbs(vunSub(zx, zy)), V(nofInNeither(x, y, common))));
}

template <class I, class V>
double SparseVector<I, V>::tanimotoDist(const SparseVector& x, const SparseVector& y) {
    checkSizesMatchAndFinite(x, y);
    int onlyX = 0;
    int onlyY = 0;
    int both = 0;
    int common = 0;
    walk(
        x, y, [&](V vx) { onlyX += vx != V(0); }, [&](V vy) { onlyY += vy != V(0); },
        [&](V vx, V vy) {
            both += vx != V(0) && vy != V(0);
            ++common;
        });
    const int nx = x.nofVal();
    const int ny = y.nofVal();
    const bool zxSet = x.zero() != V(0);
    const bool zySet = y.zero() != V(0);
    int a = onlyX + both;
    int b = onlyY + both;
    int c = both;
    if (zxSet) {
        a += x.nofInd() - nx;
        c = onlyY + both;
    }
    if (zySet) {
        b += y.nofInd() - ny;
        c += onlyX;
        if (zxSet) c += common + x.nofInd() - nx - ny;
    }
    if (a + b == c) return 0.0;
    return 1.0 - double(c) / double(a + b - c);
}

// ---- Norms -----------------------------------------------------------------------------------

template <class I, class V>
V SparseVector<I, V>::norm1() const {
    if (data_ == nullptr) return V(0);
    if (data_->unlimited_ && data_->zero_ != V(0))
        throw ESparseVectorRTError(ESparseVectorRTError::kInfiniteNorm);
    V sum = vunMul(vunAbs(data_->zero_), V(data_->nofInd_ - data_->N_));
    for (int k = 0; k < data_->N_; ++k) sum = vunAdd(sum, vunAbs(data_->val_[k]));
    return sum;
}

template <class I, class V>
V SparseVector<I, V>::sqrNorm() const {
    if (data_ == nullptr) return V(0);
    if (data_->unlimited_ && data_->zero_ != V(0))
        throw ESparseVectorRTError(ESparseVectorRTError::kInfiniteNorm);
    const V z = data_->zero_;
    V sum = vunMul(vunMul(z, z), V(data_->nofInd_ - data_->N_));
    for (int k = 0; k < data_->N_; ++k) sum = vunAdd(sum, vunMul(data_->val_[k], data_->val_[k]));
    return sum;
}

template <class I, class V>
double SparseVector<I, V>::norm(int type, bool* ok) const {
    const bool known = type == VunNormL1 || type == VunNormL2;
    if (ok != nullptr) *ok = known;
    if (type == VunNormL1) return double(norm1());
    if (type == VunNormL2) return norm2();
    return 0.0;
}

// ---- Binary form ---------------------------------------------------------------------------

namespace sparse_detail {

inline bool writeValue(OBinStream* out, int v) { return out->write4(v); }
inline bool writeValue(OBinStream* out, double v) { return out->write8(v); }
inline bool readValue(IBinStream* in, int& v) { return in->read4(v); }
inline bool readValue(IBinStream* in, double& v) { return in->read8(v); }

}  // namespace sparse_detail

template <class I, class V>
bool SparseVector<I, V>::writeBinary(OBinStream* out) const {
    const int n = nofVal();
    // Unsigned: the largest dimension the reader accepts, 2^31 - 1, is
    // written as 2^31.
    const unsigned dimCode = isUnlimited() ? 0u : static_cast<unsigned>(nofInd()) + 1u;
    if (!out->write4(n) || !out->write4(dimCode) || !sparse_detail::writeValue(out, zero()))
        return false;
    for (int k = 0; k < n; ++k) {
        if (!out->write4(int(data_->ind_[k])) || !sparse_detail::writeValue(out, data_->val_[k]))
            return false;
    }
    return true;
}

template <class I, class V>
bool SparseVector<I, V>::readBinary(IBinStream* in) {
    int n = 0;
    unsigned int dimCode = 0;
    V z{};
    if (!in->read4(n) || !in->read4(dimCode) || !sparse_detail::readValue(in, z)) return false;
    if (!sparseBinaryHeaderFits(in, n, dimCode, kEntryBytes)) return false;
    const bool unlimited = dimCode == 0;
    const int dim = unlimited ? 0 : int(dimCode - 1);
    SparseVector incoming(n, n, dim, z, unlimited);
    Block* block = incoming.data_;
    for (int k = 0; k < n; ++k) {
        int index = 0;
        if (!in->read4(index) || !sparse_detail::readValue(in, block->val_[k])) return false;
        block->ind_[k] = I(index);
    }
    if (!incoming.isWellFormed()) return false;
    *this = std::move(incoming);
    return true;
}

// ---- Text form -----------------------------------------------------------------------------

template <class I, class V>
bool SparseVector<I, V>::printTo(UOStream* out, const char* s1, const char* s2,
                                 const char* options) const {
    bool brackets = true;
    bool withZero = true;
    bool withSize = true;
    readSparseTextOptions(options, brackets, withZero, withSize);
    const char* indexSep = s1 ? s1 : "";
    const char* itemSep = s2 ? s2 : "";
    if (brackets) {
        out->write("(");
        out->write(itemSep);
    }
    if (withZero) {
        out->write("<");
        out->write(zero());
        out->write(">");
        out->write(itemSep);
    }
    if (withSize) {
        out->write("[");
        if (isUnlimited())
            out->write("inf");
        else
            out->write(nofInd());
        out->write("]");
        out->write(itemSep);
    }
    for (int k = 0; k < nofVal(); ++k) {
        out->write(int(data_->ind_[k]));
        out->write(indexSep);
        out->write(data_->val_[k]);
        out->write(itemSep);
    }
    if (brackets) out->write(")");
    return true;
}

template <class I, class V>
VunString SparseVector<I, V>::toString(const char* s1, const char* s2, const char* options) const {
    UOStrStream out;
    printTo(&out, s1, s2, options);
    return out.str_;
}

template <class I, class V>
bool SparseVector<I, V>::readFrom(UIStream* in) {
    static const char* const kWhite = " \t\n\r\f\v";
    in->eatChars(kWhite);
    int c = in->get();
    const bool paren = c == '(';
    if (paren) {
        in->eatChars(kWhite);
        c = in->get();
    }
    V z = V(0);
    if (c == '<') {
        if (!in->read(z)) z = V(0);
        in->get();  // the closing ">"
        in->eatChars(kWhite);
        c = in->get();
    }
    bool unlimited = true;
    int dim = 0;
    if (c == '[') {
        const int first = in->get();
        if (first == 'i') {
            in->get();  // "nf"
            in->get();
        } else {
            if (first != -1) in->putback(char(first));
            if (!in->read(dim)) dim = 0;
            unlimited = false;
        }
        in->get();  // the closing "]"
        if (dim < 0) return false;
    } else if (c != -1) {
        in->putback(char(c));
    }
    init(0, 0, dim, z, unlimited);
    for (;;) {
        in->eatChars(kWhite);
        c = in->get();
        if (c == -1) return true;
        if (paren && c == ')') {
            in->get();
            return true;
        }
        in->putback(char(c));
        int index = 0;
        if (!in->read(index)) return false;
        in->eatChars(kWhite);
        in->get();  // the separator
        V value{};
        if (!in->read(value)) return in->eof_ || in->peek() == -1;
        if (!canAppend(I(index))) return false;
        qAppend(I(index), value);
    }
}

template <class I, class V>
bool SparseVector<I, V>::fromString(const VunString& text) {
    UIStrStream in(text);
    return readFrom(&in);
}

extern template class SparseVector<int, int>;
extern template class SparseVector<int, double>;
