// The Oracle row cache: where cells lie, how texts are packed into buffers,
// and the blocks of texts no buffer can hold.
#include "db/oracle/tablecash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(TableCash, FindsCellsByRowAndColumnAndAddsChunksOnDemand) {
    struct Row {
        int columns, row, column, chunk, position, chunksAfter;
    };
    const Row rows[] = {
        {3, 0, 2, 0, 2, 1},       // the third cell of the first chunk
        {3, 833, 0, 0, 2499, 1},  // the last cell of the first chunk
        {3, 1000, 0, 1, 500, 2},  // index 3000: the second chunk, made on demand
        {1, 9999, 0, 3, 2499, 4}, {300, 25, 1, 3, 1, 4},  // index 7501
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.row) + "," + std::to_string(r.column));
        TTableCash cache;
        cache.columnCount = r.columns;
        TCashField* cell = cache.get_field(r.row, r.column);
        int position = -1;
        EXPECT_EQ(cache.chunkOf(cell, &position), r.chunk);
        EXPECT_EQ(position, r.position);
        EXPECT_EQ(cache.chunkCount(), r.chunksAfter);
        // The same cell is found again without new chunks.
        EXPECT_EQ(cache.get_field(r.row, r.column), cell);
        EXPECT_EQ(cache.chunkCount(), r.chunksAfter);
    }
}

TEST(TableCash, KeepsWhatCellsHoldAcrossChunks) {
    TTableCash cache;
    cache.columnCount = 2;
    for (int row = 0; row < 3000; ++row) {
        cache.get_field(row, 0)->intValue = row;
        cache.storeText(cache.get_field(row, 1), std::to_string(row).c_str(),
                        int(std::to_string(row).size()));
    }
    for (int row : {0, 1249, 1250, 2999}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cache.get_field(row, 0)->intValue, row);
        const TCashField* text = cache.get_field(row, 1);
        EXPECT_EQ(std::string(text->bytes, size_t(text->length)), std::to_string(row));
        EXPECT_EQ(text->bytes[text->length], '\0');
    }
}

TEST(TableCash, PacksTextsUntilOneDoesNotFit) {
    TTableCash cache;
    // 14095 bytes taken of 14096: one more byte fits, two do not.
    char* first = cache.get_mem_for_string(14000);
    char* second = cache.get_mem_for_string(95);
    EXPECT_EQ(second, first + 14000);
    EXPECT_EQ(cache.bufferCount(), 1);
    char* third = cache.get_mem_for_string(2);
    EXPECT_EQ(cache.bufferCount(), 2);
    EXPECT_NE(third, second + 95);
    // A smaller text that would still fit the old buffer goes to the new one.
    char* fourth = cache.get_mem_for_string(1);
    EXPECT_EQ(fourth, third + 2);
    EXPECT_EQ(cache.bufferCount(), 2);
}

TEST(TableCash, FillsABufferExactly) {
    TTableCash cache;
    char* whole = cache.get_mem_for_string(TCashStringBuffer::kBytes);
    std::memset(whole, 'a', TCashStringBuffer::kBytes);
    EXPECT_EQ(cache.bufferCount(), 1);
    EXPECT_EQ(cache.ownBlockCount(), 0);
}

TEST(TableCash, ANullLeavesTheBuffersAlone) {
    TTableCash cache;
    cache.columnCount = 1;
    cache.storeText(cache.get_field(0, 0), "abc", 3);
    char* before = cache.get_mem_for_string(0);
    cache.get_field(1, 0)->isNull = 1;
    EXPECT_EQ(cache.get_mem_for_string(0), before);
    EXPECT_EQ(cache.bufferCount(), 1);
}

// A text longer than a buffer (a LongLength above 14095) gets a block of
// its own; the buffers stay as they were.
TEST(TableCash, GivesATextLongerThanABufferItsOwnBlock) {
    TTableCash cache;
    cache.columnCount = 1;
    cache.storeText(cache.get_field(0, 0), "short", 5);
    const std::string big(20000, 'x');
    TCashField* cell = cache.get_field(1, 0);
    cache.storeText(cell, big.data(), int(big.size()));
    EXPECT_EQ(cache.ownBlockCount(), 1);
    EXPECT_EQ(cache.bufferCount(), 1);
    EXPECT_EQ(std::string(cell->bytes, size_t(cell->length)), big);
    char* next = cache.get_mem_for_string(3);
    EXPECT_EQ(next, cache.get_field(0, 0)->bytes + 6);
}

// Blocks handed to the cache (large objects) go with it; the sanitizer
// build reports a leak otherwise.
TEST(TableCash, FreesKeptBlocksWithTheCache) {
    auto cache = std::make_unique<TTableCash>();
    for (int k = 0; k < 3; ++k) {
        auto block = std::make_unique<char[]>(12000);
        char* kept = cache->keepBlock(std::move(block));
        kept[11999] = 'z';
    }
    EXPECT_EQ(cache->ownBlockCount(), 3);
    cache.reset();
}

}  // namespace
