// TTableCash: a whole query result of the Oracle back-end in memory. Cells
// of fixed size sit in chunks of 2500, row after row; the texts of short
// columns are packed into chained buffers of 14096 bytes, and a text that
// no buffer can hold (or a large object) gets a block of its own. The cache
// is filled once while the query is fetched, read afterwards, and freed
// with its result slot.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/date_misc.h"
#include "base/vunstring.h"

// One field of one row. `isNull` 1: the value is undefined.
struct TCashField {
    union {
        int32_t intValue;
        double realValue;
        char* bytes;
        Tdatetime date;
    };
    int32_t length = 0;  // the byte count of `bytes`
    unsigned char isNull = 0;

    TCashField() : realValue(0) {}
};

// A chunk of cells followed by the next chunk (null at the end).
struct TCashFieldsList {
    static constexpr int kCells = 2500;
    TCashField cells[kCells];
    TCashFieldsList* next = nullptr;
};

// Text storage: `used` bytes of `bytes` taken, then the next buffer.
struct TCashStringBuffer {
    static constexpr int kBytes = 14096;
    char bytes[kBytes];
    int32_t used = 0;
    TCashStringBuffer* next = nullptr;
};

class TTableCash {
public:
    static constexpr int kMaxColumns = 300;

    // One empty chunk, one empty string buffer; counts left to the caller.
    TTableCash();
    // Frees the names, every chunk, every string buffer and own block.
    ~TTableCash();
    TTableCash(const TTableCash&) = delete;
    TTableCash& operator=(const TTableCash&) = delete;

    int columnCount = 0;
    int rowCount = 0;
    int columnTypes[kMaxColumns] = {};
    VunString columnNames[kMaxColumns];

    // The cell of (`row`, `column`): cell number row × columnCount + column,
    // found through the chunk index; chunks up to it are added first.
    TCashField* get_field(int row, int column);
    // Room for `n` bytes: in the current string buffer, after chaining a
    // new one when fewer than `n` bytes are left there; a block of its own
    // when `n` exceeds a whole buffer. Owned by the cache.
    char* get_mem_for_string(unsigned long n);
    // Takes over `block` (a large object's bytes, `n` long) until the cache
    // goes; returns its address.
    char* keepBlock(std::unique_ptr<char[]> block);

    // Stores `n` bytes (a NUL added after them) into `cell`.
    void storeText(TCashField* cell, const char* bytes, int n);

    // For the tests: chunks made, string buffers chained, own blocks kept.
    int chunkCount() const { return static_cast<int>(chunks_.size()); }
    int bufferCount() const;
    int ownBlockCount() const { return static_cast<int>(ownBlocks_.size()); }
    // The chunk number and position in it of a cell's address; -1 when the
    // cache holds no such cell.
    int chunkOf(const TCashField* cell, int* position) const;

private:
    TCashFieldsList* first_;
    std::vector<TCashFieldsList*> chunks_;  // in order; chunks_[0] == first_
    TCashStringBuffer* firstBuffer_;
    TCashStringBuffer* currentBuffer_;
    std::vector<std::unique_ptr<char[]>> ownBlocks_;
};
