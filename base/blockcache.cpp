// The large-block cache (see blockcache.h).
#include "base/blockcache.h"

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
    if (void* block = ::operator new[](bytes, std::nothrow)) return block;
    dropCachedBlocks();
    return ::operator new[](bytes);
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
