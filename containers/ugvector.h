// GVector: the growable array of the whole system. A vector is a handle
// holding one pointer to a shared, reference-counted storage block
// (VectorDSO); copies share the block and every changing operation first
// makes the block private to the handle that changes it (copy on write).
// Also the binary form of vectors of numbers and characters.
//
// Rules every operation keeps:
// - A null handle is the null vector; a block of size 0 is the empty vector.
//   Both have size 0, but they differ in equality, in the binary form and in
//   what the size changes make of them.
// - 0 <= N_ <= alloc_. The element array holds alloc_ cells, made at once
//   with array new; every fresh cell holds T() (0 for plain types). Lowering
//   the size leaves the cells alone: raising it again within the capacity
//   shows their old contents. Only remove and removeAllOf reset the cells
//   they vacate.
// - A block made for a first request of m elements gets capacity
//   m + m/2 + 1; growth past the capacity reallocates to the larger of the
//   request and alloc_ + alloc_/2 + 1; the sized constructors, make, init,
//   makeCopy, resizeExact, mid and copyElements make blocks whose capacity is
//   their size.
// - Operations named q... skip the unsharing step: those that write require
//   a private block. Operations named u... unshare even when nothing else
//   changes.
// - A value argument that is itself a cell of the vector being changed is
//   copied before the array can move, so v.append(v[0]) is safe.
// - Positions are 0-based ints; a bad position is a failed check. References
//   to elements stay valid until the next operation that reallocates,
//   unshares or releases the block.
#pragma once

#include "base/debug_env.h"
#include "base/misc.h"  // iirnnu_ for shuffle

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>

class IBinStream;
class OBinStream;
class VunString;

// The capacity rules, the same for every element type.
struct VectorCapacity {
    // Capacity of a block made for a first request of `m` >= 0 elements.
    static constexpr int first(int m) { return clamped(long(m) + m / 2 + 1); }
    // Capacity after growing `alloc` cells for a request of `need` > alloc.
    static constexpr int grown(int alloc, int need) {
        return std::max(need, clamped(long(alloc) + alloc / 2 + 1));
    }

private:
    static constexpr int clamped(long n) { return n > INT_MAX ? INT_MAX : int(n); }
};

// Tag of the VectorDSO constructor that makes an empty block of a capacity.
struct VectorReserve {};
inline constexpr VectorReserve kVectorReserve{};

namespace vectorcells {

// Plain element types: cells may be copied and cleared as raw bytes.
template <class T>
inline constexpr bool kRaw =
    std::is_trivially_copyable_v<T>&& std::is_trivially_default_constructible_v<T>;

// An array of `n` cells whose first `k` take src[0] to src[k - 1] (moved when
// `Move` and the move cannot throw, else copied); the others hold T(). Null
// for n == 0.
template <class T, bool Move>
std::unique_ptr<T[]> filled(int n, std::conditional_t<Move, T*, const T*> src, int k) {
    if (n == 0) return nullptr;
    if constexpr (kRaw<T>) {
        std::unique_ptr<T[]> cells(new T[n]);
        if (k > 0) std::memcpy(static_cast<void*>(cells.get()), src, sizeof(T) * size_t(k));
        std::memset(static_cast<void*>(cells.get() + k), 0, sizeof(T) * size_t(n - k));
        return cells;
    } else {
        std::unique_ptr<T[]> cells(new T[n]());
        if constexpr (Move && std::is_nothrow_move_assignable_v<T>)
            std::move(src, src + k, cells.get());
        else
            std::copy(src, src + k, cells.get());
        return cells;
    }
}

// Assigns src[0] to src[n - 1] to dst[0] to dst[n - 1]; the two ranges may
// overlap.
template <class T>
void copyOverlapping(const T* src, int n, T* dst) {
    if (std::less<const T*>()(dst, src))
        std::copy(src, src + n, dst);
    else
        std::copy_backward(src, src + n, dst + n);
}

}  // namespace vectorcells

template <class T>
class GVector;

// The shared storage block of GVector<T>.
template <class T>
class VectorDSO {
public:
    T* items_;    // alloc_ cells from array new; null for capacity 0 and after drainData
    int N_;       // size: cells 0 to N_ - 1 are the vector's contents
    int alloc_;   // capacity: the number of cells
    int numRef_;  // handles holding this block; 1 when made

    // A block of size and capacity `n` >= 0, every cell T().
    explicit VectorDSO(int n) : items_(nullptr), N_(0), alloc_(0), numRef_(1) {
        VUN_CHECK(n>=0);
        items_ = vectorcells::filled<T, false>(n, nullptr, 0).release();
        N_ = alloc_ = n;
        NewDynamicObject(1, "vector");
    }

    // An empty block with room for `nalloc` elements.
    VectorDSO(int nalloc, VectorReserve) : items_(nullptr), N_(0), alloc_(0), numRef_(1) {
        VUN_CHECK(nalloc>=0);
        items_ = vectorcells::filled<T, false>(nalloc, nullptr, 0).release();
        alloc_ = nalloc;
        NewDynamicObject(1, "vector");
    }

    // Destroys every cell, the last first.
    ~VectorDSO() {
        delete[] items_;
        DeleteDynamicObject(1, "vector");
    }

    VectorDSO(const VectorDSO&) = delete;
    VectorDSO& operator=(const VectorDSO&) = delete;

    // A new private block holding copies of the elements, capacity equal to
    // the size; this block is unchanged.
    VectorDSO* makeCopy() const {
        VUN_CHECK(N_ <= alloc_);
        return copyWithRoom(N_);
    }

    // Makes room for `nnew` elements: nothing when the capacity suffices,
    // else a new array of VectorCapacity::grown cells receives the elements.
    // The size is unchanged; the capacity never shrinks. Always true.
    bool reallocate(int nnew) {
        VUN_CHECK(nnew >= 0);
        if (alloc_ >= nnew) return true;
        const int nalloc = VectorCapacity::grown(alloc_, nnew);
        T* cells = vectorcells::filled<T, true>(nalloc, items_, N_).release();
        delete[] items_;
        items_ = cells;
        alloc_ = nalloc;
        return true;
    }

private:
    friend class GVector<T>;

    struct Adopt {};
    VectorDSO(Adopt, T* items, int n, int nalloc) noexcept
        : items_(items), N_(n), alloc_(nalloc), numRef_(1) {
        NewDynamicObject(1, "vector");
    }

    // A new block taking over `cells`: size `n`, capacity `nalloc`.
    static VectorDSO* adopt(std::unique_ptr<T[]> cells, int n, int nalloc) {
        VectorDSO* block = new VectorDSO(Adopt{}, cells.get(), n, nalloc);
        cells.release();
        return block;
    }

    // A new block of size `n` and capacity `nalloc` >= n holding copies of
    // src[0] to src[n - 1].
    static VectorDSO* copyOf(const T* src, int n, int nalloc) {
        return adopt(vectorcells::filled<T, false>(nalloc, src, n), n, nalloc);
    }

    // makeCopy with capacity `nalloc` >= N_.
    VectorDSO* copyWithRoom(int nalloc) const { return copyOf(items_, N_, nalloc); }
};

template <class T>
class GVector {
public:
    using Block = VectorDSO<T>;

    // ---- Construction, release and sharing ------------------------------

    // The null vector.
    GVector() noexcept : data_(nullptr) {}
    // Shares v's block (one more holder); a null v gives the null vector.
    GVector(const GVector& v) noexcept : data_(v.data_) { addRef(); }
    // Takes v's block; v becomes null.
    GVector(GVector&& v) noexcept : data_(std::exchange(v.data_, nullptr)) {}
    // A new block of size and capacity `n`, every element T().
    explicit GVector(int n) : data_(nullptr) {
        VUN_CHECK(isGoodSize(n));
        data_ = new Block(n);
    }
    // A new block of size and capacity `n`, every element `x`.
    GVector(int n, const T& x) : data_(nullptr) {
        VUN_CHECK(isGoodSize(n));
        std::unique_ptr<Block> block(new Block(n));
        std::fill_n(block->items_, n, x);
        data_ = block.release();
        VUN_CHECK(isUnlinked());
    }
    // A new block of size and capacity `n` holding p[0] to p[n - 1].
    GVector(const T* p, int n) : data_(nullptr) {
        VUN_CHECK(isGoodSize(n));
        data_ = Block::copyOf(p, n, n);
        VUN_CHECK(isUnlinked());
    }
    ~GVector() { destroy(data_); }

    // Shares v's block unless both hold the same one already.
    GVector& operator=(const GVector& v) noexcept {
        if (v.data_ != data_) {
            Block* old = data_;
            data_ = v.data_;
            addRef();
            destroy(old);
        }
        return *this;
    }
    GVector& operator=(GVector&& v) noexcept {
        if (this != &v) destroy(std::exchange(data_, std::exchange(v.data_, nullptr)));
        return *this;
    }

    // Release the block; the vector becomes null.
    void destroy() noexcept { destroy(std::exchange(data_, nullptr)); }
    void nullify() noexcept { destroy(); }

    // Releases one reference of `block`: the last frees it with its cells.
    static void destroy(Block* block) noexcept {
        if (block == nullptr) return;
        if (block->numRef_ == 1) {
            delete block;
        } else {
            --block->numRef_;
            PrintNofRefs(block->numRef_);
        }
    }

    // Replaces the contents by a new block of size and capacity `n` holding
    // p[0] to p[n - 1] (which may lie in this vector's own array).
    void init(int n, const T* p) {
        VUN_CHECK(isGoodSize(n));
        destroy(std::exchange(data_, Block::copyOf(p, n, n)));
    }

    // Fills a handle under construction: forgets the block without releasing
    // it, then init(n, p).
    GVector& copy(int n, const T* p) {
        data_ = nullptr;
        init(n, p);
        return *this;
    }

    // A new vector of exactly the arguments.
    static GVector make(T a, T b) { return fromValues({std::move(a), std::move(b)}); }
    static GVector make(T a, T b, T c) {
        return fromValues({std::move(a), std::move(b), std::move(c)});
    }
    static GVector make(T a, T b, T c, T d) {
        return fromValues({std::move(a), std::move(b), std::move(c), std::move(d)});
    }

    // ---- Sharing state and the element array ----------------------------

    bool isNull() const noexcept { return data_ == nullptr; }
    bool notNull() const noexcept { return data_ != nullptr; }
    int size() const noexcept { return data_ != nullptr ? data_->N_ : 0; }
    bool isEmpty() const noexcept { return size() == 0; }
    // A block is present and held by this handle alone.
    bool isUnlinked() const noexcept { return data_ != nullptr && data_->numRef_ == 1; }

    // Makes the block private: a shared block is left to its other holders
    // and this handle takes a copy whose capacity is its size.
    void unlink() {
        if (data_ != nullptr && data_->numRef_ > 1) takeCopy(data_->makeCopy());
    }

    // The element array for writing, after unsharing.
    T* refData() {
        VUN_CHECK((data_));
        unlink();
        return data_->items_;
    }
    T* refBegin() { return refData(); }

    // The handle's own block pointer; neither checks nor unshares.
    Block*& dataRef() noexcept { return data_; }

    // The element array for reading; null for the null vector.
    const T* getData() const noexcept { return data_ != nullptr ? data_->items_ : nullptr; }
    const T* begin() const noexcept { return getData(); }
    const T* end() const noexcept { return data_ != nullptr ? data_->items_ + data_->N_ : nullptr; }

    // Unshares and hands the element array to the caller, who releases it
    // with delete[]; the block is left empty with capacity 0 and no array.
    T* drainData() {
        VUN_CHECK((data_));
        unlink();
        T* items = std::exchange(data_->items_, nullptr);
        data_->N_ = data_->alloc_ = 0;
        return items;
    }

    // ---- Size and capacity ---------------------------------------------

    // Gives the null vector an empty block of capacity n + n/2 + 1.
    bool qCreate_h(int n) {
        VUN_CHECK(!data_);
        VUN_CHECK(isGoodSize(n));
        create(n);
        return true;
    }

    // Room for at least `nalloc` elements (exactly that many on the null
    // vector); the size is unchanged.
    void reserve(int nalloc) {
        if (data_ == nullptr) {
            data_ = new Block(nalloc, kVectorReserve);
            return;
        }
        unlinkForSize(nalloc);
        VUN_CHECK(isUnlinked());
    }

    // Sets the size to `n`; new positions show whatever their cells hold.
    // Unshares only when the size changes.
    bool resize(int n) {
        VUN_CHECK(isGoodSize(n));
        if (data_ == nullptr)
            create(n);
        else if (n == data_->N_)
            return true;
        unlinkForSize(n);
        data_->N_ = n;
        return true;
    }
    // resize(n), then every element is `x`.
    bool resize(int n, const T& x) {
        if (holdsCell(&x)) return resize(n, T(x));
        resize(n);
        setAll(x);
        return true;
    }

    // As resize(n), but unshares also when the size stays.
    bool uResize(int n) {
        VUN_CHECK(isGoodSize(n));
        if (data_ == nullptr) create(n);
        unlinkForSize(n);
        data_->N_ = n;
        return true;
    }
    bool uResizeGreedy(int n) { return uResize(n); }
    // uResize(n), then every element is `x`.
    bool uResize(int n, const T& x) {
        if (holdsCell(&x)) return uResize(n, T(x));
        uResize(n);
        setAll(x);
        return true;
    }

    // Sets the size to `n`; new positions receive `fill`. Unshares only when
    // the size changes.
    bool resizeDataSafe(int n, const T& fill) {
        VUN_CHECK(isGoodSize(n));
        if (holdsCell(&fill)) return resizeDataSafe(n, T(fill));
        if (data_ == nullptr) create(n);
        const int old = data_->N_;
        if (n == old) return true;
        unlinkForSize(n);
        if (old < n) std::fill(data_->items_ + old, data_->items_ + n, fill);
        data_->N_ = n;
        return true;
    }
    // As resizeDataSafe, but unshares also when the size stays.
    bool uResizeDataSafe(int n, const T& fill) {
        VUN_CHECK(isGoodSize(n));
        if (holdsCell(&fill)) return uResizeDataSafe(n, T(fill));
        if (data_ != nullptr) unlinkForSize(n);
        return resizeDataSafe(n, fill);
    }

    // A block of exactly `n` cells, all T(), unless the size is n already:
    // the contents are lost.
    bool resizeExact(int n) {
        VUN_CHECK(isGoodSize(n));
        if (data_ != nullptr && data_->N_ == n) return true;
        destroy(std::exchange(data_, new Block(n)));
        return true;
    }
    // A block of exactly `n` cells keeping the first min(n, size) elements,
    // the rest `fill`, unless the size is n already.
    bool resizeExactDataSafe(int n, const T& fill) {
        VUN_CHECK(isGoodSize(n));
        if (data_ != nullptr && data_->N_ == n) return true;
        const int kept = std::min(n, size());
        std::unique_ptr<Block> block(Block::copyOf(getData(), kept, n));
        block->N_ = n;
        std::fill(block->items_ + kept, block->items_ + n, fill);
        destroy(std::exchange(data_, block.release()));
        return true;
    }

    // Unshares, makes room and sets the size to `n` (lower or higher).
    void growTo(int n) {
        VUN_CHECK(isGoodSize(n));
        if (data_ == nullptr)
            create(n);
        else
            unlinkForSize(n);
        data_->N_ = n;
    }
    void growBy(int k) { growTo(size() + k); }

    // Lowers the size of a private block to `n`, keeping the capacity.
    void qShrinkGreedy(int n) {
        VUN_CHECK(isUnlinked());
        VUN_CHECK_TEXT(n <= data_->N_, "N<=D_N");
        VUN_CHECK(isGoodSize(n));
        data_->N_ = n;
    }

    // Size 0, capacity kept; the null vector stays null.
    void clear() {
        if (data_ == nullptr) return;
        unlink();
        data_->N_ = 0;
    }
    // Every element becomes `x`, then the size 0; the null vector gets an
    // empty block of capacity 1.
    // `x` may be an element of this vector (setAll copies it first).
    void clearWith(const T& x) {
        if (data_ == nullptr) {
            create(0);
            return;
        }
        setAll(x);
        data_->N_ = 0;
    }

    // ---- Predicates ------------------------------------------------------

    // A block is present and 0 <= i < size.
    bool isGoodPos(int i) const noexcept {
        return data_ != nullptr && unsigned(i) < unsigned(data_->N_);
    }
    static bool isGoodPosIn(int pos, int n) noexcept { return pos >= 0 && pos < n; }
    static bool isGoodSize(int n) noexcept { return n >= 0; }
    // Both null, or both non-null of equal size.
    bool hasSameSize(const GVector& v) const noexcept {
        return isNull() ? v.isNull() : v.notNull() && size() == v.size();
    }
    // Equal sizes, the null vector counting as size 0.
    static bool haveSameSize(const GVector& a, const GVector& b) noexcept {
        return a.size() == b.size();
    }
    // pos < size, for pos >= 0.
    bool exists(int pos) const {
        VUN_CHECK(pos>=0);
        return pos < size();
    }

    // ---- Reading (never unshares) ----------------------------------------

    const T& at(int i) const {
        VUN_CHECK(isGoodPos(i));
        return data_->items_[i];
    }
    const T& operator[](int pos) const {
        VUN_CHECK(isGoodPos(pos));
        return data_->items_[pos];
    }
    const T& first() const { return at(0); }
    const T& last() const { return at(size() - 1); }
    const T& only() const {
        VUN_CHECK(size() == 1);
        return data_->items_[0];
    }
    // Element `i` when i < size, else `dflt` itself; a negative i fails.
    const T& getIfExists(int i, const T& dflt) const { return i < size() ? at(i) : dflt; }
    // Element `i` when it is a good position, else `dflt` itself.
    const T& safeAt(int i, const T& dflt) const noexcept {
        return isGoodPos(i) ? data_->items_[i] : dflt;
    }
    // Element `n` of a private block (shared blocks fail even for reading).
    const T& q(int n) const {
        VUN_CHECK(isUnlinked() && isGoodPos(n));
        return data_->items_[n];
    }
    // Assigns elements fr to fr + n - 1 to dst[0] to dst[n - 1].
    void copyMidTo(int fr, int n, T* dst) const {
        VUN_CHECK(fr>=0 && n>=0 && fr+n<=size());
        std::copy_n(getData() + fr, n, dst);
    }

    // A new vector of exactly `n` elements (n = -1: the rest from fr) whose
    // position k holds element fr + k where that exists, else T().
    GVector mid(int fr, int n) const {
        if (n == -1) n = int(std::max(0L, long(size()) - fr));
        VUN_CHECK(isGoodSize(n));
        GVector result(n);
        const long lo = std::max(0L, -long(fr));
        const long hi = std::min(long(n), long(size()) - fr);
        if (lo < hi)
            std::copy(data_->items_ + fr + lo, data_->items_ + fr + hi, result.data_->items_ + lo);
        return result;
    }

    // A new vector whose position j holds element idx[j].
    GVector copyElements(const GVector<int>& idx) const {
        GVector result;
        result.copyElements(*this, idx);
        return result;
    }
    // The contents become v[elements[j]] for every j, in a new exact block.
    void copyElements(const GVector& v, const GVector<int>& elements) {
        VUN_CHECK(elements.size() <= v.size());
        const int n = elements.size();
        std::unique_ptr<Block> block(new Block(n));
        for (int j = 0; j < n; ++j) block->items_[j] = v[elements.getData()[j]];
        destroy(std::exchange(data_, block.release()));
    }
    // The contents become p[idx[j]] for every j; the caller keeps every
    // idx[j] inside p.
    void copyElements(const T* p, const GVector<int>& idx) {
        const int n = idx.size();
        std::unique_ptr<Block> block(new Block(n));
        for (int j = 0; j < n; ++j) block->items_[j] = p[idx.getData()[j]];
        destroy(std::exchange(data_, block.release()));
    }

    // ---- Writable access ---------------------------------------------------

    T& operator()(int pos) {
        VUN_CHECK(isGoodPos(pos));
        unlink();
        return data_->items_[pos];
    }
    T& r(int pos) {
        VUN_CHECK(isGoodPos(pos));
        unlink();
        return data_->items_[pos];
    }
    T& refAt(int i) {
        VUN_CHECK(isGoodPos(i));
        unlink();
        return data_->items_[i];
    }
    T& refFirst() { return refAt(0); }
    T& refLast() { return refAt(size() - 1); }
    T& only() {
        VUN_CHECK(size() == 1);
        unlink();
        return data_->items_[0];
    }
    // Element `n` of a private block, without unsharing.
    T& q(int n) {
        VUN_CHECK(isUnlinked() && isGoodPos(n));
        return data_->items_[n];
    }
    T& qRefAt(int n) {
        VUN_CHECK(isUnlinked() && isGoodPos(n));
        return data_->items_[n];
    }
    // Grows to i + 1 elements with `fill` when needed, then sets element i.
    T& resizeSetAt(int i, const T& x, const T& fill) {
        if (holdsCell(&x) || holdsCell(&fill)) return resizeSetAt(i, T(x), T(fill));
        if (i >= size()) resizeDataSafe(i + 1, fill);
        setAt(i, x);
        return data_->items_[i];
    }

    // ---- Setting and filling -----------------------------------------------

    void setAt(int i, const T& x) {
        VUN_CHECK(isGoodPos(i));
        unlink();
        data_->items_[i] = x;
    }
    void qSetAt(int n, const T& x) {
        VUN_CHECK(isUnlinked() && isGoodPos(n));
        data_->items_[n] = x;
    }
    // Every element becomes `x`; returns the size.
    int setAll(const T& x) {
        if (data_ == nullptr) return 0;
        if (holdsCell(&x)) return setAll(T(x));
        unlink();
        std::fill_n(data_->items_, data_->N_, x);
        return data_->N_;
    }
    // Elements a to b, both included, become `x`; a negative b counts from
    // the end (b + size). Positions outside the vector are left out.
    void setFromTo(const T& x, int a, int b) {
        if (holdsCell(&x)) return setFromTo(T(x), a, b);
        if (b < 0) b += size();
        a = std::max(a, 0);
        b = std::min(b, size() - 1);
        if (b < a) return;
        unlink();
        std::fill(data_->items_ + a, data_->items_ + b + 1, x);
    }
    // Grows to b + 1 elements with `fill` when needed, then setFromTo.
    void resizeSetFromTo(int a, int b, const T& x, const T& fill) {
        if (holdsCell(&x) || holdsCell(&fill)) return resizeSetFromTo(a, b, T(x), T(fill));
        if (b >= size()) resizeDataSafe(b + 1, fill);
        setFromTo(x, a, b);
    }
    // Elements fr to fr + n - 1 become src[0] to src[n - 1].
    void setMid(int fr, int n, const T* src) {
        VUN_CHECK(fr>=0 && n>=0 && fr+n<=size());
        T* items = refData();
        vectorcells::copyOverlapping(src, n, items + fr);
    }

    // ---- Inserting and appending ---------------------------------------------

    // Appends one element (the null vector gets a block of capacity 2).
    void append(const T& x) {
        if (data_ != nullptr && data_->numRef_ == 1 && data_->N_ < data_->alloc_) {
            data_->items_[data_->N_] = x;
            ++data_->N_;
            return;
        }
        appendSlow(x);
    }
    GVector& operator<<(const T& x) {
        append(x);
        return *this;
    }
    // append(x) without the unsharing step: the block must be private or null.
    void qAppend(const T& x) {
        if (data_ == nullptr || data_->N_ == data_->alloc_) {
            T keep(x);
            if (data_ == nullptr)
                create(1);
            else
                data_->reallocate(data_->N_ + 1);
            data_->items_[data_->N_] = std::move(keep);
        } else {
            data_->items_[data_->N_] = x;
        }
        ++data_->N_;
    }
    // Appends `times` copies of `x`.
    void append(const T& x, int times) {
        VUN_CHECK(times>=0);
        if (times == 0) return;
        if (holdsCell(&x)) return append(T(x), times);
        if (data_ == nullptr)
            create(times);
        else
            unlinkForSize(data_->N_ + times);
        std::fill_n(data_->items_ + data_->N_, times, x);
        data_->N_ += times;
    }
    // Appends the elements w held before the call (w may be this vector).
    void append(const GVector& w) {
        const int m = w.size();
        if (m == 0) return;
        const GVector source(w);  // keeps w's elements in place while this block changes
        if (data_ == nullptr)
            create(m);
        else
            unlinkForSize(data_->N_ + m);
        std::copy_n(source.data_->items_, m, data_->items_ + data_->N_);
        data_->N_ += m;
    }
    GVector& operator<<(const GVector& w) {
        append(w);
        return *this;
    }

    // Inserts `times` copies of `x` before element pos (0 <= pos <= size).
    void insertAt(int pos, const T& x, int times) {
        VUN_CHECK(times>=0);
        VUN_CHECK(pos>=0 && pos<=size());
        if (times == 0) return;
        if (holdsCell(&x)) return insertAt(pos, T(x), times);
        if (data_ == nullptr)
            create(times);
        else
            unlinkForSize(data_->N_ + times);
        T* items = data_->items_;
        std::move_backward(items + pos, items + data_->N_, items + data_->N_ + times);
        std::fill_n(items + pos, times, x);
        data_->N_ += times;
    }
    void prepend(const T& x, int times) { insertAt(0, x, times); }
    // Inserts the elements w held before the call before element pos, in w's
    // order; the capacity grows as it would by inserting them one by one.
    void insertAt(int pos, const GVector& w) {
        const int m = w.size();
        if (m == 0) return;
        VUN_CHECK(pos>=0 && pos<=size());
        const GVector source(w);  // w may be this vector
        if (data_ == nullptr) data_ = new Block(VectorCapacity::first(1), kVectorReserve);
        const int n = data_->N_;
        const int from = data_->numRef_ > 1 ? n : data_->alloc_;  // unsharing leaves no room
        unlinkForSize(capacityAfterSingleInserts(from, n, m));
        T* items = data_->items_;
        std::move_backward(items + pos, items + data_->N_, items + data_->N_ + m);
        std::copy_n(source.data_->items_, m, items + pos);
        data_->N_ += m;
    }

    // ---- Removing and rearranging ----------------------------------------------

    // Removes elements fr to fr + n - 1 and returns the one at fr (T() for
    // n == 0); the n cells vacated at the end are reset to T().
    T remove(int fr, int n) {
        VUN_CHECK(n>= 0);
        if (n == 0) return T();
        VUN_CHECK(fr>=0 && fr+n<=size());
        unlink();
        T* items = data_->items_;
        const int old = data_->N_;
        T removed(std::move(items[fr]));
        std::move(items + fr + n, items + old, items + fr);
        std::fill(items + old - n, items + old, T());
        data_->N_ = old - n;
        return removed;
    }
    T removeLast(int n) { return remove(size() - n, n); }
    // Drops the last element; false for a null or empty vector.
    bool pop() {
        if (isEmpty()) return false;
        remove(size() - 1, 1);
        return true;
    }
    // Removes every element equal to `x`, keeping the order of the others;
    // returns how many went. A vector without x is left as it is, shared or
    // not.
    int removeAllOf(const T& x) {
        const T* hit = std::find(begin(), end(), x);
        if (hit == end()) return 0;
        if (holdsCell(&x)) return removeAllOf(T(x));
        const int from = int(hit - begin());
        unlink();
        T* items = data_->items_;
        const int old = data_->N_;
        int kept = from;
        // items[from] equals x, so kept < i for every element kept.
        for (int i = from + 1; i < old; ++i)
            if (!(items[i] == x)) items[kept++] = std::move(items[i]);
        std::fill(items + kept, items + old, T());
        data_->N_ = kept;
        return old - kept;
    }
    // Takes element fr out and puts it back before element pos of the
    // vector without it.
    void move(int fr, int pos) {
        if (fr == pos) return;
        T item = remove(fr, 1);
        insertAt(pos, item, 1);
    }
    void swap(int i, int j) {
        unlink();
        qSwap(i, j);
    }
    // Exchanges two elements of a private block.
    void qSwap(int i1, int i2) {
        if (i1 == i2) return;
        VUN_CHECK(isUnlinked());
        VUN_CHECK(isGoodPos(i1) && isGoodPos(i2));
        using std::swap;
        swap(data_->items_[i1], data_->items_[i2]);
    }

    // ---- Search, order and permutations ----------------------------------------------
    // Linear searches compare with the element type's ==; ranges are
    // inclusive and `to` = -1 stands for the last position. The comparison
    // functions have the C library's form and are handed to qsort and
    // bsearch, which move elements as raw bytes (numbers, pointers and the
    // vector and string handles allow that).

    using CompareFunction = int (*)(const void*, const void*);

    // Number of positions from..to holding x; no range test.
    int count(const T& x, int from = 0, int to = -1) const {
        if (to == -1) to = size() - 1;
        int n = 0;
        for (int i = from; i <= to; ++i)
            if (data_->items_[i] == x) ++n;
        return n;
    }
    // First position from..to holding x, or -1; no range test.
    int find(const T& x, int from = 0, int to = -1) const {
        if (to == -1) to = size() - 1;
        for (int i = from; i <= to; ++i)
            if (data_->items_[i] == x) return i;
        return -1;
    }
    bool contains(const T& x) const { return find(x, 0, -1) != -1; }
    // Whether every element of `subset` is an element of this vector, both
    // holding distinct elements (two equal elements are a failed check);
    // `equal` tells whether the sizes are equal. O(n^2 + n m).
    bool contains(const GVector& subset, bool& equal) const {
        VUN_CHECK_TEXT(refersToObject(subset), "& subset");
        VUN_CHECK_TEXT(refersToObject(equal), "& equal");
        for (int j = 1; j < size(); ++j)
            for (int i = 0; i < j; ++i) VUN_CHECK(! (at (i) == at (j)));
        for (int j = 1; j < subset.size(); ++j)
            for (int i = 0; i < j; ++i) VUN_CHECK(! (subset. at (i) == subset. at (j)));
        equal = size() == subset.size();
        for (int i = 0; i < subset.size(); ++i)
            if (find(subset[i], 0, -1) == -1) return false;
        return true;
    }
    // Positions holding x, ascending; an empty (not null) vector for none.
    GVector<int> findAll(const T& x) const {
        GVector<int> hits(0);
        for (int i = 0; i < size(); ++i)
            if (data_->items_[i] == x) hits.append(i);
        return hits;
    }
    // Whether `prefix` equals the first elements; true for a null or empty
    // prefix.
    bool startsWith(const GVector& prefix) const {
        VUN_CHECK_TEXT(refersToObject(prefix), "& prefix");
        if (prefix.size() > size()) return false;
        for (int i = 0; i < prefix.size(); ++i)
            if (!(data_->items_[i] == prefix.data_->items_[i])) return false;
        return true;
    }
    // Binary search with `comp` (the key first) over a vector sorted by it:
    // true with the position in `index`, or false with `index` untouched.
    bool bSearch(const T& key, const CompareFunction& comp, int& index) const {
        VUN_CHECK_TEXT(refersToObject(key), "& key");
        VUN_CHECK_TEXT(refersToObject(comp), "& comp");
        VUN_CHECK_TEXT(refersToObject(index), "& index");
        if (size() == 0) return false;
        const void* hit = std::bsearch(&key, getData(), size_t(size()), sizeof(T), comp);
        if (hit == nullptr) return false;
        const long diff = static_cast<const T*>(hit) - getData();
        VUN_CHECK(diff >= 0);
        index = int(diff);
        return true;
    }
    // Sorts the first `sizeToSort` elements (-1: all) with qsort and `comp`;
    // equal elements end in no defined order.
    GVector& sort(const CompareFunction& comp, int sizeToSort = -1) {
        VUN_CHECK_TEXT(refersToObject(comp), "& comp");
        VUN_CHECK(! (sizeToSort != -1) || (sizeToSort <= size ()));
        if (isEmpty()) return *this;
        const int n = sizeToSort == -1 ? size() : sizeToSort;
        T* items = refData();
        if (n > 0) std::qsort(static_cast<void*>(items), size_t(n), sizeof(T), comp);
        return *this;
    }
    // Drops each element that compares equal to the element kept before it.
    GVector& unique(const CompareFunction& comp) {
        VUN_CHECK_TEXT(refersToObject(comp), "& comp");
        if (isEmpty()) return *this;
        T* items = refData();
        T kept = items[0];
        int j = 1;
        for (int i = 1; i < size(); ++i) {
            if (comp(&items[i], &kept) != 0) {
                kept = items[i];
                items[j++] = kept;
            }
        }
        data_->N_ = j;
        return *this;
    }
    GVector& reverse() {
        unlink();
        const int n = size();
        for (int i = 0; i < n / 2; ++i) qSwap(i, n - 1 - i);
        return *this;
    }
    // One draw of the process generator per position: position i exchanges
    // with a uniform position in [0, size).
    GVector& shuffle() {
        unlink();
        const int n = size();
        for (int i = 0; i < n; ++i) qSwap(i, iirnnu_(0, n));
        return *this;
    }
    GVector shuffled() const {
        GVector copy(*this);
        copy.shuffle();
        return copy;
    }
    // Every ordering of the elements (n! vectors), in the order of the
    // recursive exchange; this vector is unchanged.
    GVector<GVector> permgen() const {
        GVector work(*this);
        work.unlink();
        GVector<GVector> result;
        perm(work, 0, result);
        return result;
    }

private:
    // Appends to `out` every ordering of v's positions k and above. `out`
    // shares v's block after each append; the next exchange unshares v, so
    // the stored orderings stay as they were.
    static void perm(GVector& v, int k, GVector<GVector>& out) {
        if (k == v.size()) {
            out.append(v);
            return;
        }
        for (int i = k; i < v.size(); ++i) {
            exchange(v, k, i);
            perm(v, k + 1, out);
            exchange(v, k, i);
        }
    }
    static void exchange(GVector& v, int a, int b) {
        T t = v.r(a);
        v.r(a) = v.r(b);
        v.r(b) = t;
    }
    // Whether a reference refers to an object (the checks of the reference
    // arguments above; always true for a well-formed reference).
    template <class X>
    static bool refersToObject(const X& x) {
        const volatile void* p = std::addressof(x);
        return p != nullptr;
    }

public:
    // ---- End of the search, order and permutations block ---------------------------

    // ---- Equality ------------------------------------------------------------------

    // Both null, or both non-null with equal sizes and equal elements; the
    // null vector never equals an empty one.
    bool operator==(const GVector& v) const {
        if (isNull() || v.isNull()) return isNull() && v.isNull();
        return size() == v.size() && std::equal(begin(), end(), v.begin());
    }
    bool operator!=(const GVector& v) const { return !(*this == v); }

private:
    Block* data_;

    static GVector fromValues(std::initializer_list<T> values) {
        return GVector(values.begin(), int(values.size()));
    }

    void addRef() noexcept {
        if (data_ != nullptr) PrintNofRefs(++data_->numRef_);
    }

    // Gives the null vector an empty block for a first request of `m`.
    void create(int m) { data_ = new Block(VectorCapacity::first(m), kVectorReserve); }

    // Leaves the shared block to its other holders and holds `copy`.
    void takeCopy(Block* copy) noexcept {
        --data_->numRef_;
        PrintNofRefs(data_->numRef_);
        data_ = copy;
    }

    // Makes the (non-null) block private, then reallocate(need). A shared
    // block is copied straight into an array of the capacity that the copy
    // would reach by growing, so the elements are copied once.
    void unlinkForSize(int need) {
        if (data_->numRef_ > 1) {
            const int n = data_->N_;
            takeCopy(data_->copyWithRoom(need > n ? VectorCapacity::grown(n, need) : n));
        }
        data_->reallocate(need);
    }

    // True when `p` is one of the cells of this vector's array.
    bool holdsCell(const T* p) const noexcept {
        if (data_ == nullptr || data_->items_ == nullptr) return false;
        const std::less<const T*> before;
        return !before(p, data_->items_) && before(p, data_->items_ + data_->alloc_);
    }

    // The cold half of append: unshares or grows, keeping a copy of `x`
    // because growth frees the array that may hold it.
    void appendSlow(const T& x) {
        T keep(x);
        if (data_ == nullptr)
            create(1);
        else
            unlinkForSize(data_->N_ + 1);
        data_->items_[data_->N_] = std::move(keep);
        ++data_->N_;
    }

    // The capacity that `m` single-element inserts reach from capacity
    // `alloc` and size `n`.
    static int capacityAfterSingleInserts(int alloc, int n, int m) {
        for (int k = 0; k < m; ++k, ++n)
            if (n + 1 > alloc) alloc = VectorCapacity::grown(alloc, n + 1);
        return alloc;
    }
};

// ---- Binary form ----------------------------------------------------------------
// Header: the packed null for the null vector, else the packed length of the
// size; then each element as one item of its type: signed and unsigned char
// 1 byte, int 4, long 4 (the low 32 bits), float 4, double 8, little-endian.

// Bytes per item of T in the binary form; 1 for types without an item (a
// string takes at least its one-byte length).
template <class T>
constexpr int binaryItemSize() {
    if constexpr (std::is_same_v<T, double>) return 8;
    if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long> || std::is_same_v<T, float>)
        return 4;
    return 1;
}

// Writes the packed null (`isNull`) or the packed length `n`.
bool writeBinaryVectorHeader(OBinStream* o, bool isNull, int n);
// Writes items[0] to items[n - 1], each as the item of its type; false at the
// first write that fails.
bool writeBinaryVectorItems(OBinStream* o, const signed char* items, int n);
bool writeBinaryVectorItems(OBinStream* o, const unsigned char* items, int n);
bool writeBinaryVectorItems(OBinStream* o, const int* items, int n);
bool writeBinaryVectorItems(OBinStream* o, const long* items, int n);
bool writeBinaryVectorItems(OBinStream* o, const float* items, int n);
bool writeBinaryVectorItems(OBinStream* o, const double* items, int n);
// Strings: each in the string's binary form (packed length and bytes, or the
// packed null).
bool writeBinaryVectorItems(OBinStream* o, const VunString* items, int n);
// Reads a header into `n` and `isNull`. False when it cannot be read, and
// when n items of `itemSize` bytes would run past the end of the input: a
// damaged length must not make the reader allocate for data that is not there.
bool readBinaryVectorHeader(IBinStream* i, int itemSize, int& n, bool& isNull);

// Writes the header of `v`; the result of that write.
template <class T>
bool writeBinaryGVectorHeader(OBinStream* o, const GVector<T>& v) {
    return writeBinaryVectorHeader(o, v.isNull(), v.size());
}

// Writes the header and the items of `v`; false as soon as a write fails.
template <class T>
bool writeBinaryGVector(OBinStream* o, const GVector<T>& v) {
    return writeBinaryGVectorHeader(o, v) && writeBinaryVectorItems(o, v.getData(), v.size());
}

// Reads a header: the packed null makes `v` null; a length n makes `v`
// private with size n (a null vector gets capacity n + n/2 + 1), its cells
// left for the caller to fill. False, with `v` unchanged, when the header
// cannot be read or the input is too short for n items.
template <class T>
bool readBinaryGVectorHeader(IBinStream* i, GVector<T>& v) {
    int n = 0;
    bool isNull = false;
    if (!readBinaryVectorHeader(i, binaryItemSize<T>(), n, isNull)) return false;
    if (isNull)
        v.destroy();
    else
        v.uResize(n);
    return true;
}

extern template class GVector<int>;
extern template class GVector<long>;
extern template class GVector<float>;
extern template class GVector<double>;
extern template class GVector<signed char>;
extern template class GVector<unsigned char>;
