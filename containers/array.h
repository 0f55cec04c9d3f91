// Array<T>: the small growable array. One contiguous block with a count, a
// capacity and an owns flag, grown by doubling; never shared, copies are deep.
#pragma once

#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>

#include "base/blockcache.h"
#include "base/debug_env.h"
#include "base/exceptions.h"
#include "base/memlimits.h"

// A growable array of T held by value. The fields are public: users index
// `data` directly, read `size`, and may pop by lowering `size` (the element
// stays in its slot until overwritten). Pointer elements are never freed.
//
// Plain element types (trivially copyable) are moved as raw words and their
// unused slots are unset; class element types are default-built for every
// slot of a block and moved by assignment.
//
// The destructor, `grow`, `insertAt` and `Delete` are virtual, in that slot
// order, so that a derived class can replace the storage management.
template <class T>
class Array {
public:
    int size;
    int capacity;
    bool owns;
    T* data;

    // `n` elements (unset for plain types, default for class types) in a
    // block of 2n slots, or of 10 slots when n is 0. The value -1 makes an
    // empty array with no block that owns nothing.
    // A block of 2n slots that would not fit an int has n slots; a block
    // larger than the system can give raises EOutOfMemory before it is
    // taken.
    explicit Array(int n) : size(0), capacity(0), owns(false), data(nullptr) {
        if (n == -1) return;
        capacity = n == 0 ? kFirstCapacity : n <= kMaxSlots / 2 ? 2 * n : n;
        needBlock(capacity, sizeof(T));
        data = newBlock(capacity);
        size = n;
        owns = true;
    }

    // Copies the `n` elements of the C array `src` into a block of exactly
    // `n` slots.
    Array(const T* src, int n) : size(n), capacity(n), owns(true), data(newBlock(n)) {
        copyElements(data, src, n);
    }

    // Takes `block` of `n` elements as it is, copying nothing. With `ownsBlock`
    // false the caller keeps the block and frees it (it must outlive the
    // array); with true the block must come from new[] (or newPlainBlock) and
    // hold at least `n` elements, and the array frees it.
    Array(T* block, int n, bool ownsBlock) : size(n), capacity(n), owns(ownsBlock), data(block) {}

    // A deep copy: a new block of the source's capacity holding its elements.
    Array(const Array& other)
        : size(other.size), capacity(other.capacity), owns(true), data(newBlock(other.capacity)) {
        copyElements(data, other.data, other.size);
    }

    // Arrays are copied only by construction: assignment would have to choose
    // between two owners of one block.
    Array& operator=(const Array&) = delete;

    virtual ~Array() { freeBlock(); }

    // Doubles the capacity (an array of capacity 0 gets 10 slots) into a new
    // block that the array owns. A lent block is left to its owner, its
    // elements copied; an owned block's elements are moved (a string moves
    // its pointer without touching its header) and the block is freed at
    // once, not kept by the large-block cache: the arrays growing beside
    // this one ask for larger blocks, so a kept one would stay resident for
    // nothing.
    virtual void grow() {
        if (capacity == kMaxSlots) throw EOutOfMemory();
        const int newCapacity = capacity == 0               ? kFirstCapacity
                                : capacity <= kMaxSlots / 2 ? 2 * capacity
                                                            : kMaxSlots;
        moveToBlock(newCapacity);
    }

    // Inserts a copy of `value` at `pos`, moving the later elements up; a
    // negative `pos`, or one beyond `size`, appends. `value` may be an
    // element of this array.
    virtual void insertAt(int pos, const T& value) {
        if (isInBlock(&value)) {
            const T copy(value);
            insertValue(pos, copy);
        } else {
            insertValue(pos, value);
        }
    }

    // Appends `value` by moving it into the slot after the last element
    // (growing as insertAt does): a string moves its pointer, its header is
    // not touched. `value` must not be an element of this array.
    void append(T&& value) {
        if (size == capacity) grow();
        data[size] = std::move(value);
        ++size;
    }

    // Removes `n` elements from `pos` on, moving the later ones down; the
    // vacated slots at the end keep what they held. `n` is clamped to what
    // lies from `pos` to the end. 1 when done, 0 (and no change) when `pos`
    // is outside the elements.
    virtual int Delete(int pos, int n) {
        if (pos < 0 || pos >= size) return 0;
        if (n < 0) n = 0;
        if (n > size - pos) n = size - pos;
        if (size - pos - n > 0) moveElements(data + pos, data + pos + n, size - pos - n);
        size -= n;
        return 1;
    }

    // Makes room for at least `n` elements in a block the array owns,
    // keeping the elements; a gather that knows its count grows once.
    void reserve(int n) {
        if (n > capacity) moveToBlock(n);
    }

    int nof() const { return size; }

    // The element at `i`, which must lie in 0 .. size-1.
    T& a(int i) {
        VUN_CHECK(i>=0 && i<size);
        return data[i];
    }
    const T& a(int i) const {
        VUN_CHECK(i>=0 && i<size);
        return data[i];
    }

private:
    static constexpr int kFirstCapacity = 10;
    static constexpr int kMaxSlots = std::numeric_limits<int>::max();
    static constexpr bool kPlain = std::is_trivially_copyable_v<T>;
    static constexpr bool kRaw =
        std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>;

    // Moves the elements into a new block of `n` slots that the array owns.
    void moveToBlock(int n) {
        needBlock(n, sizeof(T));
        T* block = newBlock(n);
        if (owns) {
            relocateElements(block, data, size);
            if constexpr (kRaw) {
                deletePlainBlock(data, static_cast<size_t>(capacity), false);
            } else {
                delete[] data;
            }
        } else {
            copyElements(block, data, size);
        }
        data = block;
        capacity = n;
        owns = true;
    }

    void insertValue(int pos, const T& value) {
        if (pos < 0 || pos > size) pos = size;
        if (size == capacity) grow();
        if (pos < size) moveElements(data + pos + 1, data + pos, size - pos);
        data[pos] = value;
        ++size;
    }

    bool isInBlock(const T* element) const {
        const std::less<const T*> before;
        return data != nullptr && !before(element, data) && before(element, data + size);
    }

    void freeBlock() {
        if (owns) deleteBlock(data, capacity);
        data = nullptr;
    }

    // Blocks of elements without construction go through the large-block
    // cache (base/blockcache.h): a freed block of a big array is reused by
    // the next array of its size instead of being mapped and cleared anew.
    static T* newBlock(int n) {
        if constexpr (kRaw) {
            return newPlainBlock<T>(static_cast<size_t>(n));
        } else {
            return new T[n];
        }
    }
    static void deleteBlock(T* block, int n) {
        if constexpr (kRaw) {
            deletePlainBlock(block, static_cast<size_t>(n));
        } else {
            delete[] block;
        }
    }

    // Copies `n` elements into a distinct block.
    static void copyElements(T* dst, const T* src, int n) {
        if (n <= 0) return;
        if constexpr (kPlain) {
            std::memcpy(static_cast<void*>(dst), src, sizeof(T) * n);
        } else {
            for (int i = 0; i < n; ++i) dst[i] = src[i];
        }
    }

    // Moves `n` elements into a distinct block, leaving the sources to be
    // destroyed.
    static void relocateElements(T* dst, T* src, int n) {
        if (n <= 0) return;
        if constexpr (kPlain) {
            std::memcpy(static_cast<void*>(dst), src, sizeof(T) * n);
        } else {
            for (int i = 0; i < n; ++i) dst[i] = std::move(src[i]);
        }
    }

    // Moves `n` elements within one block; the ranges may overlap.
    static void moveElements(T* dst, const T* src, int n) {
        if constexpr (kPlain) {
            std::memmove(static_cast<void*>(dst), src, sizeof(T) * n);
        } else if (dst < src) {
            for (int i = 0; i < n; ++i) dst[i] = src[i];
        } else {
            for (int i = n - 1; i >= 0; --i) dst[i] = src[i];
        }
    }
};
