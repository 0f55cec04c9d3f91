// The large-block cache: the few element blocks of a megabyte or more freed
// last, kept for the next request of the same size. An element-wise
// statement over big arrays frees a result block and asks for one of the
// same size a moment later; without the cache each request maps fresh pages
// that the system must fault in and clear.
#pragma once

#include <cstddef>
#include <type_traits>

// Blocks below this size go straight to the allocator, which reuses them
// well on its own.
constexpr size_t kCachedBlockMin = size_t{1} << 20;

// A kept block of exactly `bytes` bytes (the one kept last), else a new
// one from `::operator new[]`; when that fails, every kept block is freed
// and it is asked once more (std::bad_alloc when it fails again). Its
// contents are unset. A new block of `kHugePageMin` bytes or more asks the
// system to back it with huge pages where it can.
void* takeLargeBlock(size_t bytes);
constexpr size_t kHugePageMin = size_t{4} << 20;

// Takes back `block`, which came from `::operator new[]` and holds at least
// `bytes` bytes: kept when the cache has room (the oldest kept block is
// freed to make room, and no more than `kCachedBytesMax` are kept in all),
// else freed. Null does nothing.
void giveLargeBlock(void* block, size_t bytes);

// Frees `block`, which came from `takeLargeBlock`, without keeping it.
void freeLargeBlock(void* block);

// Frees every kept block: when memory runs short, and when the program is
// idle.
void dropCachedBlocks();

// The number of blocks and the bytes kept now.
size_t cachedBlockCount();
size_t cachedBlockBytes();

// The most the cache keeps, in bytes and in blocks.
constexpr size_t kCachedBytesMax = size_t{512} << 20;
constexpr int kCachedBlocksMax = 4;

// `n` unset elements of a type without construction or destruction: a
// large block through the cache, a small one by `new T[n]`.
template <class T>
T* newPlainBlock(size_t n) {
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);
    if (n * sizeof(T) < kCachedBlockMin) return new T[n];
    return static_cast<T*>(takeLargeBlock(n * sizeof(T)));
}

// Frees a block of `n` elements from `newPlainBlock`, or from `new T[n]`
// (at least `n` elements: a block larger than `n` says is freed as well).
// A large block is offered to the cache unless `keep` is false: for a block
// no request of its size is expected to follow.
template <class T>
void deletePlainBlock(T* block, size_t n, bool keep = true) {
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);
    if (n * sizeof(T) < kCachedBlockMin) {
        delete[] block;
        return;
    }
    if (keep) {
        giveLargeBlock(block, n * sizeof(T));
    } else {
        freeLargeBlock(block);
    }
}
