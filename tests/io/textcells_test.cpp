// The shared texts of a string column being read: equal bytes give one
// string, other bytes their own, and a column of texts that do not repeat
// switches the store off.
#include "io/textcells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/fieldscaner.h"

namespace textcells_test {

VunString storeCell(TextCells& cells, const std::string& text) {
    return cells.cell(text.data(), static_cast<int>(text.size()));
}

std::string stored(const VunString& s) { return std::string(s.cs(), size_t(s.length())); }

TEST(TextCells, EqualBytesShareOneStringOthersDoNot) {
    const std::string sixteen = "abcdefghijklmnop";
    struct Row {
        std::string first;
        std::string second;
        bool shared;
    } rows[] = {
        {"c06", "c06", true},
        {"c06", "c07", false},
        {"", "", true},
        {"ab", "abc", false},
        // NUL bytes are bytes of the text, not its end.
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
        {std::string("ab\0", 3), "ab", false},
        // Texts that differ only after the first 16 bytes.
        {sixteen + "x", sixteen + "y", false},
        {sixteen + "xyz", sixteen + "xyz", true},
        {std::string(64, 'q'), std::string(64, 'q'), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first + " | " + row.second);
        TextCells cells;
        const VunString a = storeCell(cells, row.first);
        const VunString b = storeCell(cells, row.second);
        EXPECT_EQ(stored(a), row.first);
        EXPECT_EQ(stored(b), row.second);
        EXPECT_EQ(a.cs() == b.cs(), row.shared);
    }
}

TEST(TextCells, LongTextsAreCopiedEachTime) {
    TextCells cells;
    const std::string longText(65, 'z');
    const VunString a = storeCell(cells, longText);
    const VunString b = storeCell(cells, longText);
    EXPECT_EQ(stored(b), longText);
    EXPECT_NE(a.cs(), b.cs());
}

// A shared cell changed through one holder leaves the others as they were.
TEST(TextCells, ChangingOneHolderLeavesTheOthers) {
    TextCells cells;
    VunString a = storeCell(cells, "north");
    const VunString b = storeCell(cells, "north");
    a += "east";
    EXPECT_EQ(stored(a), "northeast");
    EXPECT_EQ(stored(b), "north");
    EXPECT_EQ(stored(storeCell(cells, "north")), "north");
}

// Many distinct texts fill the store; it still shares what it kept, and
// gives the right bytes for every text.
TEST(TextCells, AFullStoreKeepsSharing) {
    TextCells cells;
    const VunString first = storeCell(cells, "k0");
    for (int i = 1; i < 40000; ++i) {
        const std::string text = "k" + std::to_string(i);
        ASSERT_EQ(stored(storeCell(cells, text)), text);
        if (i % 3 == 0) {
            EXPECT_EQ(storeCell(cells, "k0").cs(), first.cs());
        }
    }
    EXPECT_TRUE(cells.isOn());
    EXPECT_EQ(storeCell(cells, "k0").cs(), first.cs());
    EXPECT_EQ(stored(storeCell(cells, "k39999")), "k39999");
}

// Texts that do not repeat switch the store off after a stretch; a column
// of a few words keeps it on.
TEST(TextCells, UniqueTextsSwitchTheStoreOff) {
    TextCells unique;
    TextCells words;
    const char* const kWords[] = {"aa", "bb", "cc", "dd"};
    for (int i = 0; i < 200000; ++i) {
        const std::string text = "r" + std::to_string(i);
        ASSERT_EQ(stored(storeCell(unique, text)), text);
        ASSERT_EQ(stored(storeCell(words, kWords[i % 4])), kWords[i % 4]);
    }
    EXPECT_FALSE(unique.isOn());
    EXPECT_EQ(unique.shared(), 0);
    EXPECT_LT(unique.looked(), 200000);
    EXPECT_TRUE(words.isOn());
    EXPECT_EQ(words.shared(), 200000 - 4);
}

// The cells of a number column keep their texts only where the column's
// rule (each number's shortest text, or the count of decimals the cells
// share) does not give them back: a column written by "%.6f" keeps none.
TEST(TextCells, NumberCellsKeepTheTextsTheirRuleDoesNotGiveBack) {
    struct Row {
        std::vector<std::string> cells;
        bool real;
        std::vector<int> kept;  // the rows whose texts are kept
        int decimals;           // the column's count of decimals, -1: shortest texts
    } rows[] = {
        {{"0.123457", "0.500000", "12.000000", "-0.000000"}, true, {}, 6},
        {{"1.5", "2.25", "3.10"}, true, {2}, -1},
        {{"1.5", "2.5", "3.0", "4.25"}, true, {3}, 1},
        {{"1.5", "2.5"}, true, {}, -1},
        {{"12", "007", "-0", "5", "1234567890123456"}, false, {1, 2, 4}, -1},
        {{"0.30000000000000004", "0.1", "1e3", "0.123456789012345678"}, true, {2, 3}, -1},
        {{"2.50", ".5", "5.", "+5", "0x10", "inf"}, true, {1, 2, 3, 4, 5}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cells.front());
        TextCells cells;
        for (size_t i = 0; i < row.cells.size(); ++i) {
            const std::string& text = row.cells[i];
            const int size = static_cast<int>(text.size());
            cells.noteNumber(static_cast<int>(i), numberForm(text.data(), size, row.real),
                             text.data(), size);
        }
        std::vector<int> kept;
        for (size_t j = 0; j < cells.numberTexts(); ++j) {
            kept.push_back(cells.numberRow(j));
            EXPECT_EQ(stored(cells.numberText(j)), row.cells[size_t(cells.numberRow(j))]);
        }
        EXPECT_EQ(kept, row.kept);
        EXPECT_EQ(cells.numberDecimals(), row.decimals);
    }
}

}  // namespace textcells_test
