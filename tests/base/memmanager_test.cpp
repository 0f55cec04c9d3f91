#include "base/memmanager.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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

// Freed blocks come back before the fresh ones, and the fresh ones go on
// down the chunk where they stopped.
TEST(MemoryManager, FreedBlocksComeBeforeTheRestOfTheChunk) {
    MemoryManager pool(4, 16);
    char* a = static_cast<char*>(pool.getmem());
    char* b = static_cast<char*>(pool.getmem());
    EXPECT_EQ(a - b, 24);
    pool.freemem(a);
    EXPECT_EQ(pool.getmem(), a);
    char* c = static_cast<char*>(pool.getmem());
    EXPECT_EQ(b - c, 24);
    char* d = static_cast<char*>(pool.getmem());
    EXPECT_EQ(c - d, 24);
    const void* chunk = pool.lastChunk();
    EXPECT_EQ(d - static_cast<const char*>(chunk), 8);
    pool.freemem(c);
    EXPECT_EQ(pool.getmem(), c);
    EXPECT_EQ(pool.lastChunk(), chunk);
    EXPECT_NE(pool.getmem(), nullptr);
    EXPECT_NE(pool.lastChunk(), chunk);
}

// A new chunk costs memory only as its blocks are used: taking one block of
// an 8 MiB chunk leaves most of its pages untouched, so a program that makes
// many pools and uses a few blocks of each starts without filling them.
TEST(MemoryManager, NewChunkPagesAreTouchedOnlyWhenUsed) {
    MemoryManager pool(131072, 56);
    ASSERT_NE(pool.getmem(), nullptr);
    const long page = sysconf(_SC_PAGESIZE);
    const auto start = reinterpret_cast<std::uintptr_t>(pool.lastChunk());
    const std::uintptr_t end = start + static_cast<std::uintptr_t>(131072) * pool.blockSize();
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t pages = (end - first) / page;
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), pages * page, resident.data()), 0);
    std::uintptr_t touched = 0;
    for (unsigned char r : resident) touched += r & 1;
    // At most a huge page or two where the system backs memory with them.
    EXPECT_LT(touched, pages / 2);
}
