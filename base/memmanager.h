// Fixed-size block pools for small objects that are made and freed often.
#pragma once

#include <cstddef>
#include <new>

// A pool of equal blocks taken from and returned to a free list, last freed
// first reused. Each block carries an 8-byte link in front of the object,
// so a freed object keeps its bytes; a pool for objects that nobody reads
// once freed may keep the link in the object's first bytes instead, while
// the block is free. Chunks of `count` blocks come from the C allocator when
// the list runs dry. The pool remembers every chunk and frees them all when
// destroyed. Not thread-safe; constant-time get and free.
class MemoryManager {
public:
    // Where a block keeps its free-list link.
    enum class Link { InFront, InObject };

    // An empty pool for objects of `size` bytes, `count` blocks a chunk; a
    // block with the link in the object has room for the link at least.
    MemoryManager(int count, int size, Link link = Link::InFront);
    ~MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    // An object area of the pool's object size, or null when no chunk could
    // be allocated.
    void* getmem();

    // Returns an area from getmem of this pool; null does nothing.
    void freemem(void* p);

    // The start of the chunk allocated most recently (null before the first).
    const void* lastChunk() const { return lastChunk_; }

    int blockSize() const { return blockSize_; }
    int blocksPerChunk() const { return blocksPerChunk_; }

private:
    struct Block {
        Block* next;
    };

    // The next block never handed out, from the end of the newest chunk
    // down; a new chunk when that one is used up; null when none can be
    // allocated. Blocks are linked only once freed, so the pages of a chunk
    // are touched as its blocks are first used, not all when it is made.
    Block* freshBlock();
    // Allocates a chunk of `blocksPerChunk_` fresh blocks; false when none
    // could be allocated.
    bool addChunk();

    int blocksPerChunk_;
    int linkSize_;  // bytes in front of the object: 8, or 0 for Link::InObject
    int blockSize_;
    Block* freeList_ = nullptr;  // freed blocks, the last freed first
    void* lastChunk_ = nullptr;
    int freshLeft_ = 0;  // blocks of the newest chunk not yet handed out
    // Every chunk, so that the destructor can free them all. Chained through
    // a header kept outside the chunks, so the chunk layout is unchanged.
    struct ChunkRecord {
        void* chunk;
        ChunkRecord* previous;
    };
    ChunkRecord* chunks_ = nullptr;
};

// Declares class-level allocation operators that use `pool` (a function
// returning MemoryManager&), for classes whose objects come from a pool.
#define VUN_POOLED_ALLOCATION(pool)               \
    static void* operator new(std::size_t) {      \
        void* p = pool().getmem();                \
        if (p == nullptr) throw std::bad_alloc(); \
        return p;                                 \
    }                                             \
    static void operator delete(void* p) { pool().freemem(p); }
