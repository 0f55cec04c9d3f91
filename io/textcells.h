// TextCells: the texts a table reader met in one string column, so that
// the cells of a repeated text share one string (its header and bytes) by
// reference count instead of holding a copy each. A column of a few
// categories, codes or names then costs a pointer a cell, as it does in a
// data-frame reader. It also keeps the texts of a number column's cells
// that its numbers do not give back, for a column that turns to text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/vunstring.h"

class TextCells {
public:
    // The string of the `size` bytes at `data` (NULs included): the one
    // made for the same bytes before when the store has it, else a new one,
    // which the store keeps while it has room. A column whose texts rarely
    // repeat switches the store off after a first stretch of cells, so that
    // it costs no more than the copy it would have made.
    VunString cell(const char* data, int size);

    // The texts of the cells of a number column that its numbers do not
    // give back as they are written ("007", "1.50", "+5", "1e3"), kept while
    // the table is read: a column that meets a text later becomes a string
    // column of the texts as the file has them. Rows count from 0 and are
    // kept in the order they come.
    void keepNumberText(int row, const char* data, int size);
    // The kept texts: their count, and the row and text of the j-th.
    size_t numberTexts() const { return numberRows_.size(); }
    int numberRow(size_t j) const { return numberRows_[j]; }
    VunString numberText(size_t j) const;
    void dropNumberTexts();

    // The cells given, and those of them that shared a kept string.
    long looked() const { return looked_; }
    long shared() const { return shared_; }
    bool isOn() const { return on_; }

private:
    // A kept text with what a look-up compares before its bytes: the hash,
    // the length and the first 16 bytes (zero-padded), all in the slot.
    struct Slot {
        VunString text;  // null: a free slot
        uint32_t hash = 0;
        int length = 0;
        uint64_t head[2] = {0, 0};
        bool holds(const char* data, int size, uint32_t h, const uint64_t key[2]) const;
    };
    // The first free slot of the probe sequence of `hash`.
    size_t freeSlot(uint32_t hash) const;
    void rehash(size_t slotCount);
    // At the end of a stretch of cells: off when few of them were shared.
    void judge();

    std::string numberBytes_;         // the kept texts, one after another
    std::vector<int> numberRows_;     // the row of each kept text
    std::vector<size_t> numberEnds_;  // the end of each kept text in numberBytes_
    std::vector<Slot> slots_;         // open addressing, a power of two in size
    size_t kept_ = 0;
    long looked_ = 0;
    long shared_ = 0;
    long sharedBefore_ = 0;  // `shared_` at the end of the last stretch
    bool on_ = true;
};
