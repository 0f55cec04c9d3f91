#include "base/blockcache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kMiB = size_t{1} << 20;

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
    const struct {
        size_t bytes;
    } cases[] = {{kCachedBlockMin - 1}, {kCachedBytesMax + 1}};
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

}  // namespace
