// ListArray<T, BLOCKSIZE>: a copy-on-write sequence kept as a doubly linked
// chain of fixed-size blocks, so that it grows and shrinks at its end without
// moving what it holds. The big integers keep their digits in one.
#pragma once

#include <type_traits>

#include "base/debug_env.h"

// One block: links, then BLOCKSIZE values. In the last block only positions
// 0 .. lastPos are in use.
template <class T, int BLOCKSIZE>
struct ListArrayElement {
    ListArrayElement* prev = nullptr;
    ListArrayElement* next = nullptr;
    T items[BLOCKSIZE];
};

// The shared data of a ListArray. A list of n values has exactly
// ceil(n / BLOCKSIZE) blocks; value k lies in block k / BLOCKSIZE at position
// k % BLOCKSIZE. `lastPos` is (size - 1) % BLOCKSIZE, or BLOCKSIZE - 1 when
// the list is empty.
template <class T, int BLOCKSIZE>
class ListArrayDSO {
public:
    using Block = ListArrayElement<T, BLOCKSIZE>;

    Block* firstBlock = nullptr;
    Block* lastBlock = nullptr;
    int size = 0;
    int lastPos = BLOCKSIZE - 1;
    int refCount = 1;

    // `n` values, not set.
    explicit ListArrayDSO(int n) {
        grow(n);
        NewDynamicObject("listarray");
    }

    // A deep copy of the used values, with the count 1.
    ListArrayDSO(const ListArrayDSO& other) {
        grow(other.size);
        Block* to = firstBlock;
        int left = other.size;
        for (const Block* from = other.firstBlock; left > 0; from = from->next, to = to->next) {
            const int n = left < BLOCKSIZE ? left : BLOCKSIZE;
            for (int i = 0; i < n; ++i) to->items[i] = from->items[i];
            left -= n;
        }
        NewDynamicObject("listarray");
    }

    ListArrayDSO& operator=(const ListArrayDSO&) = delete;

    ~ListArrayDSO() {
        DeleteDynamicObject("listarray");
        freeChain(firstBlock);
    }

    // Adds `n` values at the end, not set. The new blocks are made before
    // anything changes, so a failed allocation leaves the data as it was.
    void grow(int n) {
        VUN_CHECK(n>=0);
        const int newSize = size + n;
        int space = spaceFor(size);
        Block* first = nullptr;
        Block* last = nullptr;
        try {
            for (; space < newSize; space += BLOCKSIZE) {
                Block* b = new Block();
                b->prev = last;
                if (last)
                    last->next = b;
                else
                    first = b;
                last = b;
            }
        } catch (...) {
            freeChain(first);
            throw;
        }
        if (first != nullptr) {
            first->prev = lastBlock;
            if (lastBlock)
                lastBlock->next = first;
            else
                firstBlock = first;
            lastBlock = last;
        }
        size = newSize;
        lastPos = size - space + BLOCKSIZE - 1;
    }

    // Drops the last `n` values, freeing the blocks no longer needed.
    void shorten(int n) {
        VUN_CHECK_KIND("ListArrayDSO::shorten : n<0", n>=0);
        VUN_CHECK(n<=size);
        const int oldSize = size;
        size -= n;
        const int needed = spaceFor(size);
        lastPos = size - needed + BLOCKSIZE - 1;
        for (int space = needed; space < oldSize; space += BLOCKSIZE) {
            Block* gone = lastBlock;
            lastBlock = gone->prev;
            delete gone;
        }
        if (lastBlock)
            lastBlock->next = nullptr;
        else
            firstBlock = nullptr;
    }

private:
    static int spaceFor(int n) { return (n + BLOCKSIZE - 1) / BLOCKSIZE * BLOCKSIZE; }

    static void freeChain(Block* b) {
        while (b != nullptr) {
            Block* next = b->next;
            delete b;
            b = next;
        }
    }
};

template <class T, int BLOCKSIZE>
class ListArray {
public:
    using DSO = ListArrayDSO<T, BLOCKSIZE>;
    using Block = ListArrayElement<T, BLOCKSIZE>;

    // `size` values, not set.
    explicit ListArray(int size) : data_(nullptr) {
        VUN_CHECK_KIND("ListArray<T> : isGoodSize", isGoodSize(size));
        data_ = new DSO(size);
    }
    ListArray(const ListArray& other) : data_(other.data_) { ++data_->refCount; }
    ListArray& operator=(const ListArray& other) {
        DSO* taken = other.data_;
        ++taken->refCount;
        release();
        data_ = taken;
        return *this;
    }
    ~ListArray() { release(); }

    int size() const { return data_->size; }
    const DSO* dso() const { return data_; }

    // Appends `v`.
    void append(const T& v) {
        unlink();
        data_->grow(1);
        data_->lastBlock->items[data_->lastPos] = v;
    }

    // Adds `n` values at the end, not set.
    void growBy(int n) {
        unlink();
        data_->grow(n);
    }

    // Adds `n` copies of `v` at the end. (Values never move, so `v` stays
    // valid even when it lies in this list.)
    void growBy(int n, const T& v) {
        unlink();
        if (data_->size == 0) {
            data_->grow(n);
            setAll(v);
            return;
        }
        Block* block = data_->lastBlock;
        int pos = data_->lastPos + 1;
        data_->grow(n);
        for (int i = 0; i < n; ++i, ++pos) {
            if (pos == BLOCKSIZE) {
                block = block->next;
                pos = 0;
            }
            block->items[pos] = v;
        }
    }

    // Drops the last `n` values.
    void shortenBy(int n) {
        unlink();
        data_->shorten(n);
    }

    // Sets every value to `v`.
    void setAll(const T& v) {
        const T value(v);  // `v` may be one of the values written
        unlink();
        int left = data_->size;
        for (Block* b = data_->firstBlock; left > 0; b = b->next) {
            const int n = left < BLOCKSIZE ? left : BLOCKSIZE;
            for (int i = 0; i < n; ++i) b->items[i] = value;
            left -= n;
        }
    }

    // The block holding value `pos` and its position in it. Linear in `pos`.
    void getCoordinates(int pos, Block*& block, int& offset) const {
        VUN_CHECK_KIND("ListArray<T,BLOCKSIZE>::getCoordinates", isGoodPos(pos));
        block = data_->firstBlock;
        for (int k = pos / BLOCKSIZE; k > 0; --k) block = block->next;
        offset = pos % BLOCKSIZE;
    }

    // The last value; the list must not be empty.
    const T& getLast() const {
        VUN_CHECK_TEXT(data_->size > 0, "D_SIZE>0");
        return data_->lastBlock->items[data_->lastPos];
    }

    bool operator==(const ListArray& other) const;
    bool operator!=(const ListArray& other) const { return !(*this == other); }

    // Makes the data private to this handle.
    void unlink() {
        if (data_->refCount == 1) return;
        DSO* own = new DSO(*data_);
        --data_->refCount;
        PrintNofRefs(data_->refCount);
        data_ = own;
    }

private:
    DSO* data_;

    static bool isGoodSize(int n) { return n >= 0; }
    bool isGoodPos(int pos) const { return pos >= 0 && pos < data_->size; }

    void release() {
        if (data_->refCount == 1) {
            delete data_;
        } else {
            --data_->refCount;
            PrintNofRefs(data_->refCount);
        }
        data_ = nullptr;
    }
};

// Walkers. Each holds the list, the current block, the position in it and a
// count. An iterator's count is the number of values left to visit; `next()`
// does not test it: the user stops when it reaches 0 (the block may then be
// null). The writing iterators write through the list's current data, so
// their user makes it private first.
template <class T, int BLOCKSIZE, bool kWrites, bool kForward>
class ListArrayIterator {
public:
    using List =
        std::conditional_t<kWrites, ListArray<T, BLOCKSIZE>, const ListArray<T, BLOCKSIZE>>;
    using Item = std::conditional_t<kWrites, T, const T>;
    using Block = ListArrayElement<T, BLOCKSIZE>;

    explicit ListArrayIterator(List& list)
        : list_(&list),
          block_(kForward ? list.dso()->firstBlock : list.dso()->lastBlock),
          pos_(kForward ? 0 : list.dso()->lastPos),
          count_(list.size()) {}

    int count() const { return count_; }
    Item& value() const { return block_->items[pos_]; }

    // One value on (first to last) or back (last to first).
    void next() {
        --count_;
        if constexpr (kForward) {
            if (++pos_ == BLOCKSIZE) {
                block_ = block_->next;
                pos_ = 0;
            }
        } else if (--pos_ < 0) {
            block_ = block_->prev;
            pos_ = BLOCKSIZE - 1;
        }
    }

private:
    List* list_;
    Block* block_;
    int pos_;
    int count_;
};

template <class T, int BLOCKSIZE>
using ListArrayIteratorFtoL = ListArrayIterator<T, BLOCKSIZE, true, true>;
template <class T, int BLOCKSIZE>
using ListArrayConstIteratorFtoL = ListArrayIterator<T, BLOCKSIZE, false, true>;
template <class T, int BLOCKSIZE>
using ListArrayIteratorLtoF = ListArrayIterator<T, BLOCKSIZE, true, false>;
template <class T, int BLOCKSIZE>
using ListArrayConstIteratorLtoF = ListArrayIterator<T, BLOCKSIZE, false, false>;

// A read-only cursor from the first value on; its count is the number of
// steps taken. `atNext()` steps on and answers false when it stepped past the
// last value (the cursor must not be read again then).
template <class T, int BLOCKSIZE>
class ListArrayConstCursor {
public:
    using Block = ListArrayElement<T, BLOCKSIZE>;

    explicit ListArrayConstCursor(const ListArray<T, BLOCKSIZE>& list)
        : list_(&list), block_(list.dso()->firstBlock), pos_(0), count_(0) {}

    int count() const { return count_; }
    const T& value() const { return block_->items[pos_]; }

    bool atNext() {
        ++count_;
        ++pos_;
        if (block_ == nullptr) return false;  // an empty list
        if (block_ == list_->dso()->lastBlock && pos_ > list_->dso()->lastPos) return false;
        if (pos_ == BLOCKSIZE) {
            block_ = block_->next;
            pos_ = 0;
        }
        return true;
    }

private:
    const ListArray<T, BLOCKSIZE>* list_;
    Block* block_;
    int pos_;
    int count_;
};

template <class T, int BLOCKSIZE>
bool ListArray<T, BLOCKSIZE>::operator==(const ListArray& other) const {
    if (data_->size != other.data_->size) return false;
    if (data_ == other.data_) return true;
    ListArrayConstIteratorFtoL<T, BLOCKSIZE> a(*this);
    ListArrayConstIteratorFtoL<T, BLOCKSIZE> b(other);
    for (; a.count() > 0; a.next(), b.next())
        if (!(a.value() == b.value())) return false;
    return true;
}
