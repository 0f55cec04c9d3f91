// TextCells: the texts a table reader met in one string column, so that
// the cells of a repeated text share one string (its header and bytes) by
// reference count instead of holding a copy each. A column of a few
// categories, codes or names then costs a pointer a cell, as it does in a
// data-frame reader. It also keeps the texts of a number column's cells
// that its numbers, written by the column's rule, do not give back, for a
// column that turns to text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/vunstring.h"

// How a number cell is written, as far as writing its number gives it
// back: by the number's shortest text, or with `fixed` decimals (-1: by no
// count of decimals).
struct NumberForm {
    bool shortest = false;
    int fixed = -1;
};

class TextCells {
public:
    // The string of the `size` bytes at `data` (NULs included): the one
    // made for the same bytes before when the store has it, else a new one,
    // which the store keeps while it has room. A column whose texts rarely
    // repeat switches the store off after a first stretch of cells, so that
    // it costs no more than the copy it would have made.
    VunString cell(const char* data, int size);

    // The number cell appended at `row` (rows count from 0, in the order
    // they come) of a number column, written as the `size` bytes at `data`
    // in the form `form`, while the table is read: a column that meets a
    // text later becomes a string column of the texts as the file has them.
    // Most cells are their number written by the column's rule (its
    // shortest text, or a count of decimals the column's cells share, as
    // "%.6f" writes them) and cost a test; the texts of the others ("007",
    // "1.50" among shortest texts, "+5", "1e3") are kept.
    void noteNumber(int row, NumberForm form, const char* data, int size) {
        if (rule_ == NumberRule::Shortest ? form.shortest
            : rule_ == NumberRule::Fixed
                ? form.fixed == fixed_
                : rule_ == NumberRule::Open && form.shortest && form.fixed == fixed_)
            return;
        settleNumber(row, form, data, size);
    }
    // The count of decimals every cell that is not kept is written with;
    // -1: each is its number's shortest text.
    int numberDecimals() const { return rule_ == NumberRule::Fixed ? fixed_ : -1; }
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
    // The rule of the number column so far: none before its first cell;
    // open while every cell is both its shortest text and written with
    // `fixed_` decimals (either rule gives them back); then the one rule
    // a cell fitted alone. Cells that fit no rule are kept.
    enum class NumberRule : unsigned char { None, Open, Shortest, Fixed };
    // The cell that the rule does not give back: it decides an undecided
    // rule, or its text is kept.
    void settleNumber(int row, NumberForm form, const char* data, int size);
    void keepNumberText(int row, const char* data, int size);

    std::string numberBytes_;         // the kept texts, one after another
    std::vector<int> numberRows_;     // the row of each kept text
    std::vector<size_t> numberEnds_;  // the end of each kept text in numberBytes_
    std::vector<Slot> slots_;         // open addressing, a power of two in size
    NumberRule rule_ = NumberRule::None;
    int fixed_ = -1;  // the decimals of an open or fixed rule
    size_t kept_ = 0;
    long looked_ = 0;
    long shared_ = 0;
    long sharedBefore_ = 0;  // `shared_` at the end of the last stretch
    bool on_ = true;
};
