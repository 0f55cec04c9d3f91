// The Oracle row cache: cell chunks, packed text buffers, own blocks.
#include "db/oracle/tablecash.h"

#include <cstring>

// Stores a fetched result in two chains that grow as needed, fixed-size cell chunks and text
// buffers, plus a list of separately allocated blocks. A caller gets a cell from get_field, and
// storeText copies bytes into room from get_mem_for_string and points the cell at them. Cells hold
// plain pointers, so their texts live exactly as long as the cache. columnCount must be set before
// the first get_field call and then stay fixed, since it decides where each cell lies.
TTableCash::TTableCash() : first_(new TCashFieldsList), firstBuffer_(new TCashStringBuffer) {
    chunks_.reserve(10);
    chunks_.push_back(first_);
    currentBuffer_ = firstBuffer_;
}

TTableCash::~TTableCash() {
    for (TCashFieldsList* chunk = first_; chunk != nullptr;) {
        TCashFieldsList* next = chunk->next;
        delete chunk;
        chunk = next;
    }
    for (TCashStringBuffer* buffer = firstBuffer_; buffer != nullptr;) {
        TCashStringBuffer* next = buffer->next;
        delete buffer;
        buffer = next;
    }
}

TCashField* TTableCash::get_field(int row, int column) {
    const long index = long(row) * columnCount + column;
    const long chunk = index / TCashFieldsList::kCells;
    // With 3 columns, row 900 and column 1 give index 2701, so chunk 1, position 201. A new chunk
    // is both linked and indexed: the destructor follows the links, lookups use the vector.
    while (long(chunks_.size()) <= chunk) {
        auto* made = new TCashFieldsList;
        chunks_.back()->next = made;
        chunks_.push_back(made);
    }
    return &chunks_[size_t(chunk)]->cells[index - chunk * TCashFieldsList::kCells];
}

char* TTableCash::get_mem_for_string(unsigned long n) {
    if (n > static_cast<unsigned long>(TCashStringBuffer::kBytes))
        return keepBlock(std::unique_ptr<char[]>(new char[n]));
    // Bytes left at the end of the old buffer stay unused, because later requests look only at the
    // current one.
    if (static_cast<unsigned long>(TCashStringBuffer::kBytes - currentBuffer_->used) < n) {
        auto* made = new TCashStringBuffer;
        currentBuffer_->next = made;
        currentBuffer_ = made;
    }
    char* room = currentBuffer_->bytes + currentBuffer_->used;
    currentBuffer_->used += int32_t(n);
    return room;
}

char* TTableCash::keepBlock(std::unique_ptr<char[]> block) {
    ownBlocks_.push_back(std::move(block));
    return ownBlocks_.back().get();
}

void TTableCash::storeText(TCashField* cell, const char* bytes, int n) {
    if (n < 0) n = 0;
    char* room = get_mem_for_string((unsigned long)n + 1);
    if (n > 0) std::memcpy(room, bytes, size_t(n));
    room[n] = '\0';
    cell->isNull = 0;
    cell->bytes = room;
    cell->length = n;
}

int TTableCash::bufferCount() const {
    int n = 0;
    for (const TCashStringBuffer* b = firstBuffer_; b != nullptr; b = b->next) ++n;
    return n;
}

int TTableCash::chunkOf(const TCashField* cell, int* position) const {
    for (size_t k = 0; k < chunks_.size(); ++k) {
        const TCashField* begin = chunks_[k]->cells;
        if (cell >= begin && cell < begin + TCashFieldsList::kCells) {
            if (position != nullptr) *position = int(cell - begin);
            return int(k);
        }
    }
    return -1;
}
