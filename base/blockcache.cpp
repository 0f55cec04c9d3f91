// The large-block cache (see blockcache.h).
#include "base/blockcache.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>

namespace {

struct KeptBlock {
    void* block;
    size_t bytes;
};

// The kept blocks, oldest first. A lock, because a block may be freed on
// any thread; it is taken only for blocks of a megabyte or more.
struct BlockCache {
    std::mutex lock;
    KeptBlock kept[kCachedBlocksMax];
    int count = 0;
    size_t bytes = 0;

    void removeAt(int i) {
        bytes -= kept[i].bytes;
        for (int j = i + 1; j < count; ++j) kept[j - 1] = kept[j];
        --count;
    }
};

// Never destroyed: arrays held by static objects are freed after every
// function-local static is gone, and still give their blocks back here.
BlockCache& cache() {
    static BlockCache* blocks = new BlockCache();
    return *blocks;
}

// A new block of `kHugePageMin` bytes or more asks the system for huge
// pages: one fault and one page-table entry per two megabytes instead of
// one per four kilobytes, for blocks that element-wise statements stream
// through whole. (Only whole huge pages the block covers are backed so.)
constexpr uintptr_t kPageBytes = 4096;

void* withHugePages(void* block, size_t bytes) {
    if (block != nullptr && bytes >= kHugePageMin) {
        // The whole pages inside the block; a request the system refuses
        // only leaves the pages as they are.
        const uintptr_t from =
            (reinterpret_cast<uintptr_t>(block) + kPageBytes - 1) & ~(kPageBytes - 1);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kPageBytes - 1);
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
    return block;
}

}  // namespace

void* takeLargeBlock(size_t bytes) {
    BlockCache& c = cache();
    {
        std::lock_guard<std::mutex> hold(c.lock);
        for (int i = c.count - 1; i >= 0; --i) {
            if (c.kept[i].bytes != bytes) continue;
            void* block = c.kept[i].block;
            c.removeAt(i);
            return block;
        }
    }
    // When memory runs short the kept blocks are given back and the request
    // made once more.
    if (void* block = ::operator new[](bytes, std::nothrow)) return withHugePages(block, bytes);
    dropCachedBlocks();
    return withHugePages(::operator new[](bytes), bytes);
}

void giveLargeBlock(void* block, size_t bytes) {
    if (block == nullptr) return;
    if (bytes < kCachedBlockMin || bytes > kCachedBytesMax) {
        ::operator delete[](block);
        return;
    }
    BlockCache& c = cache();
    void* freed[kCachedBlocksMax];
    int nFreed = 0;
    {
        std::lock_guard<std::mutex> hold(c.lock);
        while (c.count > 0 && (c.count == kCachedBlocksMax || c.bytes + bytes > kCachedBytesMax)) {
            freed[nFreed++] = c.kept[0].block;
            c.removeAt(0);
        }
        c.kept[c.count++] = KeptBlock{block, bytes};
        c.bytes += bytes;
    }
    // Freed outside the lock: unmapping a large block takes a while.
    for (int i = 0; i < nFreed; ++i) ::operator delete[](freed[i]);
}

void freeLargeBlock(void* block) { ::operator delete[](block); }

void dropCachedBlocks() {
    BlockCache& c = cache();
    void* freed[kCachedBlocksMax];
    int nFreed = 0;
    {
        std::lock_guard<std::mutex> hold(c.lock);
        while (c.count > 0) {
            freed[nFreed++] = c.kept[c.count - 1].block;
            c.removeAt(c.count - 1);
        }
    }
    for (int i = 0; i < nFreed; ++i) ::operator delete[](freed[i]);
}

size_t cachedBlockCount() {
    std::lock_guard<std::mutex> hold(cache().lock);
    return static_cast<size_t>(cache().count);
}

size_t cachedBlockBytes() {
    std::lock_guard<std::mutex> hold(cache().lock);
    return cache().bytes;
}
