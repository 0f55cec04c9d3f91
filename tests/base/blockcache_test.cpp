#include "base/blockcache.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/memlimits.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The exit status of `body` run in a child process.
int inChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) _exit(body());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Keeps two blocks of 200 MiB, then caps the address space `room` above
// what the process maps now. False when the cap cannot be set.
bool keepTwoBlocksAndCap(size_t room) {
    const size_t big = 200 * kMiB;
    void* first = takeLargeBlock(big);
    void* second = takeLargeBlock(big);
    giveLargeBlock(first, big);
    giveLargeBlock(second, big);
    long pages = 0;
    FILE* f = std::fopen("/proc/self/statm", "re");
    if (f == nullptr) return false;
    const bool read = std::fscanf(f, "%ld", &pages) == 1;
    std::fclose(f);
    if (!read) return false;
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + room;
    struct rlimit limit = {cap, cap};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

class BlockCacheTest : public ::testing::Test {
protected:
    void SetUp() override { dropCachedBlocks(); }
    void TearDown() override { dropCachedBlocks(); }
};

TEST_F(BlockCacheTest, AGivenBlockServesTheNextRequestOfItsSizeOnly) {
    void* block = takeLargeBlock(3 * kMiB);
    std::memset(block, 7, 3 * kMiB);
    giveLargeBlock(block, 3 * kMiB);
    EXPECT_EQ(cachedBlockCount(), 1u);
    EXPECT_EQ(cachedBlockBytes(), 3 * kMiB);

    void* other = takeLargeBlock(2 * kMiB);
    EXPECT_NE(other, block);
    EXPECT_EQ(cachedBlockCount(), 1u);
    EXPECT_EQ(takeLargeBlock(3 * kMiB), block);
    EXPECT_EQ(cachedBlockCount(), 0u);
    giveLargeBlock(other, 2 * kMiB);
    giveLargeBlock(block, 3 * kMiB);
    giveLargeBlock(nullptr, 3 * kMiB);
    EXPECT_EQ(cachedBlockCount(), 2u);
}

TEST_F(BlockCacheTest, TheLastGivenOfOneSizeComesBackFirst) {
    void* first = takeLargeBlock(kMiB);
    void* second = takeLargeBlock(kMiB);
    giveLargeBlock(first, kMiB);
    giveLargeBlock(second, kMiB);
    EXPECT_EQ(takeLargeBlock(kMiB), second);
    EXPECT_EQ(takeLargeBlock(kMiB), first);
    giveLargeBlock(first, kMiB);
    giveLargeBlock(second, kMiB);
}

TEST_F(BlockCacheTest, SmallAndHugeBlocksAreNotKept) {
    const struct { size_t bytes; } cases[] = {{kCachedBlockMin - 1}, {kCachedBytesMax + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Only the size is given back, so the huge case uses a small block.
        giveLargeBlock(::operator new[](16), c.bytes);
        EXPECT_EQ(cachedBlockCount(), 0u);
    }
}

TEST_F(BlockCacheTest, TheOldestBlocksMakeRoomWithinTheLimits) {
    std::vector<void*> blocks;
    for (int i = 0; i < kCachedBlocksMax + 2; ++i) blocks.push_back(takeLargeBlock(kMiB));
    for (void* b : blocks) giveLargeBlock(b, kMiB);
    EXPECT_EQ(cachedBlockCount(), size_t(kCachedBlocksMax));
    // The two given first were freed; the newest are kept.
    EXPECT_EQ(takeLargeBlock(kMiB), blocks.back());
    giveLargeBlock(blocks.back(), kMiB);

    // A block that would pass the byte limit frees the oldest until it fits.
    const size_t big = kCachedBytesMax - kMiB;
    giveLargeBlock(::operator new[](big), big);
    EXPECT_EQ(cachedBlockCount(), 2u);
    EXPECT_EQ(cachedBlockBytes(), big + kMiB);
    EXPECT_LE(cachedBlockBytes(), kCachedBytesMax);
}

TEST_F(BlockCacheTest, DroppingFreesEveryKeptBlock) {
    giveLargeBlock(takeLargeBlock(kMiB), kMiB);
    giveLargeBlock(takeLargeBlock(2 * kMiB), 2 * kMiB);
    dropCachedBlocks();
    EXPECT_EQ(cachedBlockCount(), 0u);
    EXPECT_EQ(cachedBlockBytes(), 0u);
}

TEST_F(BlockCacheTest, PlainBlocksOfABigArrayAreReusedSmallOnesAreNot) {
    const size_t big = kCachedBlockMin / sizeof(double);
    double* block = newPlainBlock<double>(big);
    deletePlainBlock(block, big);
    EXPECT_EQ(newPlainBlock<double>(big), block);
    deletePlainBlock(block, big);

    double* small = newPlainBlock<double>(big - 1);
    deletePlainBlock(small, big - 1);
    EXPECT_EQ(cachedBlockCount(), 1u);
}

// The flags of the mapping that holds `address`, as /proc/self/smaps lists
// them ("VmFlags: rd wr mr ..."); empty when not found.
std::string mappingFlags(const void* address) {
    FILE* f = std::fopen("/proc/self/smaps", "re");
    if (f == nullptr) return "";
    const auto at = reinterpret_cast<uintptr_t>(address);
    char line[512];
    bool inside = false;
    std::string flags;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2) {
            inside = at >= from && at < to;
        } else if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
            flags = line + 8;
            break;
        }
    }
    std::fclose(f);
    return flags;
}

TEST_F(BlockCacheTest, ANewBlockOfManyMegabytesAsksForHugePages) {
    if (access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) != 0)
        GTEST_SKIP() << "this kernel has no huge pages";
    // (A smaller block may land where a larger one was, which keeps the
    // mark: only the marked side is told.)
    for (const size_t bytes : {kHugePageMin, 64 * kMiB}) {
        SCOPED_TRACE(bytes);
        char* block = static_cast<char*>(takeLargeBlock(bytes));
        std::memset(block, 1, bytes);
        // A page well inside the block: the ends may share a mapping with
        // other memory.
        const std::string flags = mappingFlags(block + bytes / 2);
        ASSERT_FALSE(flags.empty());
        EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
        // The contents stay the block's own.
        EXPECT_EQ(block[0], 1);
        EXPECT_EQ(block[bytes - 1], 1);
        giveLargeBlock(block, bytes);
        dropCachedBlocks();
    }
}

// With room for the kept blocks or for a new one, not both, a request of
// another size and the check of a block that size free the kept blocks and
// succeed. Each runs in a child whose address space is capped.
TEST_F(BlockCacheTest, ShortMemoryFreesTheKeptBlocksFirst) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator stops the program instead";
    EXPECT_EQ(inChild([] {
                  if (!keepTwoBlocksAndCap(250 * kMiB)) return 2;
                  void* block = takeLargeBlock(300 * kMiB);
                  return block != nullptr && cachedBlockCount() == 0 ? 0 : 1;
              }),
              0);
    EXPECT_EQ(inChild([] {
                  if (!keepTwoBlocksAndCap(250 * kMiB)) return 2;
                  try {
                      needBlock(int64_t(300 * kMiB), 1);
                  } catch (const EOutOfMemory&) {
                      return 1;
                  }
                  return cachedBlockCount() == 0 ? 0 : 3;
              }),
              0);
}

}  // namespace
