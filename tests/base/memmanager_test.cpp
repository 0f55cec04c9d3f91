#include "base/memmanager.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

TEST(MemoryManager, FirstBlockComesFromTheEndOfTheChunk) {
    MemoryManager pool(500, 24);
    EXPECT_EQ(pool.blockSize(), 32);
    EXPECT_EQ(pool.lastChunk(), nullptr);
    char* first = static_cast<char*>(pool.getmem());
    const char* chunk = static_cast<const char*>(pool.lastChunk());
    ASSERT_NE(chunk, nullptr);
    // Last block at 499 * 32 = 15968, object 8 bytes after its link.
    EXPECT_EQ(first - chunk, 15976);
}

TEST(MemoryManager, OneChunkServesItsBlocksThenANewOneIsMade) {
    MemoryManager pool(500, 24);
    std::set<void*> seen;
    seen.insert(pool.getmem());
    const void* chunk = pool.lastChunk();
    for (int i = 1; i < 500; ++i) seen.insert(pool.getmem());
    EXPECT_EQ(seen.size(), 500u);
    EXPECT_EQ(pool.lastChunk(), chunk);
    void* extra = pool.getmem();
    EXPECT_NE(pool.lastChunk(), chunk);
    EXPECT_EQ(seen.count(extra), 0u);
}

TEST(MemoryManager, LastFreedIsFirstReused) {
    MemoryManager pool(4, 16);
    void* a = pool.getmem();
    void* b = pool.getmem();
    pool.freemem(a);
    pool.freemem(b);
    EXPECT_EQ(pool.getmem(), b);
    EXPECT_EQ(pool.getmem(), a);
    pool.freemem(nullptr);
    EXPECT_NE(pool.getmem(), nullptr);
}

// A pool whose objects keep the link while free: each block is just the
// object, and the blocks come back last freed first as in the other kind.
TEST(MemoryManager, LinkInTheObjectMakesBlocksOfTheObjectSize) {
    MemoryManager pool(3, 24, MemoryManager::Link::InObject);
    EXPECT_EQ(pool.blockSize(), 24);
    char* first = static_cast<char*>(pool.getmem());
    const char* chunk = static_cast<const char*>(pool.lastChunk());
    EXPECT_EQ(first - chunk, 48);
    char* second = static_cast<char*>(pool.getmem());
    EXPECT_EQ(first - second, 24);
    pool.freemem(first);
    pool.freemem(second);
    EXPECT_EQ(pool.getmem(), second);
    EXPECT_EQ(pool.getmem(), first);
    EXPECT_EQ(pool.lastChunk(), chunk);
    // Objects smaller than a link still get room for one.
    EXPECT_EQ(MemoryManager(2, 4, MemoryManager::Link::InObject).blockSize(), 8);
}

TEST(MemoryManager, UnusedPoolAllocatesNothing) {
    MemoryManager pool(10, 8);
    EXPECT_EQ(pool.lastChunk(), nullptr);
}

TEST(MemoryManager, FreesEveryChunkOnDestruction) {
    // Runs under LeakSanitizer in the sanitizer build: three chunks, all freed.
    MemoryManager pool(2, 8);
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i) blocks.push_back(pool.getmem());
    for (void* p : blocks) EXPECT_NE(p, nullptr);
}
