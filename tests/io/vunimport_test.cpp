// Spreadsheet files: the record writers byte for byte, a table's spreadsheet
// bytes, the record walker's cells, names and rows, day numbers, and damaged
// files.
#include "io/vunimport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "arrays/datevalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "hex_bytes.h"
#include "io_test_files.h"
#include "tests/arrays/array_test_support.h"

namespace {

// Checks spreadsheet files in both directions. The xlsAdd functions append records to a string,
// asXlsToWrite builds a whole sheet from a table, ExcelImport walks such bytes cell by cell, and
// fromExcel reads a file into a table. A record is a two-byte type and a two-byte length, low byte
// first, followed by that many bytes; the expected strings and the damage tests both rely on this.
// The walker reads its input in place, so the tests keep the bytes in a named variable for as long
// as the walker is used.
std::string bytesOf(const VunString& s) { return std::string(s.cs(), size_t(s.length())); }

std::string hex(const std::string& spaced) {
    std::string out;
    for (size_t i = 0; i + 1 < spaced.size();) {
        // Spaces are only for reading: "0A 00" and "0A00" both give the bytes 10 and 0.
        if (spaced[i] == ' ') {
            ++i;
            continue;
        }
        out += char(std::stoi(spaced.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// The start of a sheet, 85 bytes in all, which is why the tests below look for the first cell at
// offset 85. The records at its end include the formats that getFormat answers from.
const std::string kHeader =
    hex("09 00 04 00 07 00 10 00  0D 00 02 00 01 00  0E 00 02 00 01 00  22 00 02 00 00 00"
        " 31 00 0A 00 C8 00 00 00 05 41 72 69 61 6C  31 00 0A 00 C8 00 01 00 05 41 72 69 61 6C"
        " 1E 00 08 00 07 47 65 6E 65 72 61 6C  1E 00 09 00 08 6D 6D 2F 64 64 2F 79 79"
        " 1E 00 02 00 01 30");

// A table of the given columns (each taken over).
TableValue* tableOf(std::initializer_list<std::pair<const char*, Value*>> columns) {
    auto* t = new TableValue(kOrdinaryFlags);
    for (const auto& [name, column] : columns) {
        // Gives up the test's own reference at the end of the round, whether or not addColumn
        // accepted the column.
        ValueRef hold(column);
        // Position -1 adds the column behind the others, so the table keeps the order of the list.
        EXPECT_TRUE(t->addColumn(static_cast<BaseArrayValue*>(column), name, -1));
    }
    return t;
}

Value* reals(std::vector<double> v) { return new RarrayValue(v.data(), int(v.size())); }
Value* ints(std::vector<int> v) { return new IarrayValue(v.data(), int(v.size())); }
Value* texts(std::vector<const char*> v) { return new SarrayValue(v.data(), int(v.size())); }

std::string xlsOf(TableValue* t, bool header) {
    // Takes over the table, which is released after its bytes have been copied out. `t` must not
    // be used after the call.
    ValueRef hold(t);
    return bytesOf(t->asXlsToWrite("t", nullptr, nullptr, header, false));
}

// A table read by `fromExcel` from `bytes` written to a file of `dir`;
// null when the read fails.
ValueRef readSheet(const iotest::TempDir& dir, const std::string& bytes) {
    // The name is the same for each call, so a later sheet replaces the earlier one in the same
    // folder.
    const std::string path = dir / "sheet.xls";
    iotest::writeFile(path, bytes);
    ValueRef table(new TableValue(kOrdinaryFlags));
    if (!static_cast<TableValue*>(table.get())->fromExcel("t", path.c_str())) return ValueRef();
    return table;
}

// The walker reads `bytes` in place: they must outlive it.
ExcelImport walkerOf(const std::string& bytes) {
    return ExcelImport(reinterpret_cast<const unsigned char*>(bytes.data()), long(bytes.size()));
}

}  // namespace

TEST(XlsWriters, FileHeaderAndFooter) {
    VunString out("");
    // The writers append to the string they are given and do not clear it, so records can be
    // strung together in one buffer.
    xlsAddFileHeader(out);
    EXPECT_EQ(out.length(), 85);
    EXPECT_EQ(bytesOf(out), kHeader);
    VunString end("");
    xlsAddFileFooter(end);
    EXPECT_EQ(bytesOf(end), hex("0A 00 00 00"));
}

TEST(XlsWriters, CellRecords) {
    struct Row {
        std::string name;
        // A function per row, because the writers take different arguments.
        std::function<void(VunString&)> write;
        std::string bytes;
    };
    // A cell starts with its row, its column and three format bytes, 7 in all. The integer adds 2
    // bytes and has length 9, the number adds an 8-byte double and has length 15, and a label adds
    // a length byte and its text, so an empty one has length 8.
    const std::vector<Row> rows = {
        {"integer", [](VunString& o) { xlsAddIntField(o, 1, 2, -1, 0x78, 0, 0); },
         "02 00 09 00 01 00 02 00 00 00 78 FF FF"},
        {"number", [](VunString& o) { xlsAddRealField(o, 0, 0, 2.5, 0x78, 0, 0); },
         "03 00 0F 00 00 00 00 00 00 00 78 00 00 00 00 00 00 04 40"},
        {"label", [](VunString& o) { xlsAddStringField(o, 0, 0, "x", 0x7A, 1, 0); },
         "04 00 09 00 00 00 00 00 00 40 7A 01 78"},
        {"empty label", [](VunString& o) { xlsAddStringField(o, 3, 0, "", 0x78, 0, 0); },
         "04 00 08 00 03 00 00 00 00 00 78 00"},
        {"date",
         [](VunString& o) {
             // The hour has no effect on the record: the day number of 15 March 2024 is 45366, or
             // B136 in hex, written low byte first as 36 B1.
             xlsAddDateField(o, 1, 0, Tdatetime{15, 3, 2024, 10, 0, 0}, 0x78, 0, 1);
         },
         "02 00 09 00 01 00 00 00 00 01 78 36 B1"},
        {"width", [](VunString& o) { xlsAddCOLWIDTH(o, 3, 12); }, "24 00 04 00 03 03 00 0C"},
    };
    // Each writer starts with an empty string, so the comparison covers its record and nothing
    // before it.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        VunString out("");
        r.write(out);
        EXPECT_EQ(bytesOf(out), hex(r.bytes));
    }
    // A label keeps at most 255 bytes.
    VunString out("");
    xlsAddStringField(out, 0, 0, VunString(300, 'a'), 0x78, 0, 0);
    // 4 bytes of type and length, 8 fixed bytes and the text. The text length is stored in one
    // byte, so 255 is the most it can hold.
    EXPECT_EQ(out.length(), 4 + 8 + 255);
}

TEST(XlsWriters, DayNumbersOfThe1900System) {
    struct Row {
        Tdatetime date;
        // 1 January 1901 is 367: the 365 real days of 1900, the extra 29 February, and the day
        // itself.
        int number;
        bool written;
    };
    // Both sides know the system's 29 February 1900 (60) and count on from
    // there; the writer's numbers of January and February 1900 are right now
    // that day numbers follow the calendar before March 1900 too.
    for (const Row& r :
         {Row{{1, 1, 1900, 0, 0, 0}, 1, true}, Row{{28, 2, 1900, 0, 0, 0}, 59, true},
          Row{{1, 3, 1900, 0, 0, 0}, 61, true}, Row{{1, 1, 1901, 0, 0, 0}, 367, true},
          Row{{15, 3, 2024, 0, 0, 0}, 45366, true}}) {
        SCOPED_TRACE(r.number);
        // A row with false here would be checked in the reading direction only.
        if (r.written) {
            EXPECT_EQ(xlsDayNumber(r.date), r.number);
        }
        // The way back has to skip the extra day as well: 59 is 28 February and 61 is 1 March.
        const Tdatetime back = xlsDateOfDayNumber(unsigned(r.number));
        EXPECT_EQ(back.year, r.date.year);
        EXPECT_EQ(back.month, r.date.month);
        EXPECT_EQ(back.day, r.date.day);
    }
}

TEST(XlsTable, OneRealColumnWithHeader) {
    ErrorSink sink;
    const std::string bytes = xlsOf(tableOf({{"x", reals({2.5})}}), true);
    // 85 bytes of header, 13 for the title, 19 for the number, 8 for the width and 4 for the
    // footer make 129.
    ASSERT_EQ(bytes.size(), 129u);
    EXPECT_EQ(bytes.substr(0, 85), kHeader);
    // The width is the column's display width, 12 for a real column.
    EXPECT_EQ(bytes.substr(85), hex("04 00 09 00 00 00 00 00 00 40 7A 01 78"
                                    " 03 00 0F 00 01 00 00 00 00 00 78 00 00 00 00 00 00 04 40"
                                    " 24 00 04 00 00 00 00 0C  0A 00 00 00"));
}

TEST(XlsTable, HeaderWithoutRowsAndNullCells) {
    ErrorSink sink;
    // Without rows the titles and the column widths are still written; the widths are 12 for the
    // integer column and 3 for the text column.
    const std::string empty = xlsOf(tableOf({{"a", ints({})}, {"b", texts({})}}), true);
    EXPECT_EQ(empty.substr(85), hex("04 00 09 00 00 00 00 00 00 40 7A 01 61"
                                    " 04 00 09 00 00 00 01 00 00 40 7A 01 62"
                                    " 24 00 04 00 00 00 00 0C  24 00 04 00 01 01 00 03"
                                    " 0A 00 00 00"));
    // A null element is a blank cell (an empty label read back as "").
    auto* column = new RarrayValue(0, 0.0);
    // The column was created with length 0, so the null is its one element.
    column->appendNull();
    const std::string withNull = xlsOf(tableOf({{"r", column}}), false);
    // A blank cell is a record of 7 bytes, row, column and format, with no value behind them.
    // Without a header the data begins in row 0.
    EXPECT_EQ(withNull.substr(85, 11), hex("01 00 07 00 00 00 00 00 00 00 78"));
}

TEST(XlsTable, IntegerColumnsOutsideSixteenBitsBecomeNumbers) {
    ErrorSink sink;
    // 32767 is the largest signed 16-bit value, so this column still fits into integer records.
    const std::string small = xlsOf(tableOf({{"i", ints({1, 32767})}}), false);
    EXPECT_EQ(small.substr(85, 4), hex("02 00 09 00"));
    // One value out of range moves the whole column to number records, including 1 and -1, which
    // would have fitted.
    const std::string large = xlsOf(tableOf({{"i", ints({1, 40000, -1, 70000})}}), false);
    ExcelImport w = walkerOf(large);
    ASSERT_TRUE(w.ok());
    // Under the whole-number format they read back as integers.
    const char* expected[] = {"1", "40000", "-1", "70000"};
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        // recordNumber() speaks of the cell the walker stands on, so the walker is moved there
        // first.
        ASSERT_TRUE(w.gotoField(r, 0));
        EXPECT_EQ(w.recordNumber(), kXlsNumber);
        EXPECT_STREQ(w.getFieldAsString(r, 0).cs(), expected[r]);
    }
}

TEST(XlsTable, LongLabelsAreCut) {
    ErrorSink sink;
    std::string longText(300, 'z');
    const std::string bytes = xlsOf(tableOf({{"s", texts({longText.c_str()})}}), false);
    ExcelImport w = walkerOf(bytes);
    ASSERT_TRUE(w.ok());
    // The 2 are the quotes that getFieldAsString puts around a text; the text itself is cut to
    // 255.
    EXPECT_EQ(w.getFieldAsString(0, 0).length(), 255 + 2);
}

TEST(XlsTable, OutputNamesChooseAndTitleColumns) {
    ErrorSink sink;
    TableValue* t = tableOf({{"a", ints({1})}, {"b", ints({2})}});
    // The empty name leaves column "a" out, and "Y" becomes the title of column "b".
    ValueRef names(texts({"", "Y"}));
    t->initNewColNames(names.get());
    ValueRef hold(t);
    const std::string bytes = bytesOf(t->asXlsToWrite("t", nullptr, nullptr, true, false));
    // The names are set on the table before writing and taken off afterwards, which is why this
    // test keeps the table itself and does not use xlsOf.
    t->freeNewColNames();
    ExcelImport w = walkerOf(bytes);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.columns(), 1);
    VunString title;
    ASSERT_TRUE(w.getColumnNames(title));
    EXPECT_STREQ(title.cs(), "Y|");
    // With "a" left out, "b" moves to column 0; its value 2 lies in row 1, below the title.
    EXPECT_STREQ(w.getFieldAsString(1, 0).cs(), "2");
}

TEST(XlsReader, CellsNamesAndRows) {
    ErrorSink sink;
    std::string bytes = kHeader;
    VunString cells("");
    xlsAddStringField(cells, 0, 0, "name", 0x7A, 1, 0);
    xlsAddStringField(cells, 0, 1, "n", 0x7A, 1, 0);
    xlsAddStringField(cells, 0, 2, "day", 0x7A, 1, 0);
    xlsAddStringField(cells, 1, 0, "say \"hi\" \\ there", 0x78, 0, 0);
    // The record has room for 16 bits, so 65535 is stored as FF FF and reads back as the signed
    // -1.
    xlsAddIntField(cells, 1, 1, 65535, 0x78, 0, 0);
    xlsAddDateField(cells, 1, 2, Tdatetime{15, 3, 2024, 0, 0, 0}, 0x78, 0, 1);
    xlsAddIntField(cells, 2, 2, 7, 0x78, 0, 0);   // row 2: only its last cell
    xlsAddIntField(cells, 1, 1, 99, 0x78, 0, 0);  // a second record of one cell: the first answers
    xlsAddFileFooter(cells);
    xlsAddIntField(cells, 9, 9, 1, 0x78, 0, 0);  // behind the EOF record: not read
    bytes += bytesOf(cells);

    ExcelImport w = walkerOf(bytes);
    ASSERT_TRUE(w.ok());
    // Counted as the highest index plus one, here rows 0 to 2. The cell at 9, 9 behind the footer
    // does not widen the sheet.
    EXPECT_EQ(w.rows(), 3);
    EXPECT_EQ(w.columns(), 3);
    EXPECT_STREQ(w.getFormat(1).cs(), "mm/dd/yy");
    EXPECT_STREQ(w.getFormat(2).cs(), "0");
    // A format number the file does not define gives an empty string.
    EXPECT_STREQ(w.getFormat(3).cs(), "");
    VunString names;
    ASSERT_TRUE(w.getColumnNames(names));
    EXPECT_STREQ(names.cs(), "name|n|day|");
    EXPECT_STREQ(w.getFieldAsString(1, 1).cs(), "-1");
    // Quotes are put around the text, but those inside it are not escaped, so this form cannot be
    // split again without doubt. getRow below returns the bare text and a separate flag.
    EXPECT_STREQ(w.getFieldAsString(1, 0).cs(), "\"say \"hi\" \\ there\"");
    // A cell outside the sheet gives an empty string and no error.
    EXPECT_STREQ(w.getFieldAsString(5, 5).cs(), "");

    std::vector<VunString> row;
    std::vector<char> quoted;
    std::vector<char> present;
    // getColumnNames has used up row 0, so the first getRow returns row 1 and the next one row 2.
    ASSERT_TRUE(w.getRow(row, quoted, present));
    EXPECT_STREQ(row[0].cs(), "say \"hi\" \\ there");
    EXPECT_TRUE(quoted[0]);
    EXPECT_STREQ(row[1].cs(), "-1");
    EXPECT_FALSE(quoted[1]);
    EXPECT_TRUE(quoted[2]);  // a date
    ASSERT_TRUE(w.getRow(row, quoted, present));
    // `present` tells a cell without a record from one with an empty text; the string alone could
    // not show the difference.
    EXPECT_FALSE(present[0]);
    EXPECT_FALSE(present[1]);
    EXPECT_STREQ(row[2].cs(), "7");
    EXPECT_FALSE(w.getRow(row, quoted, present));
}

TEST(XlsReader, StandardNamesWhenRowZeroLacksALabel) {
    ErrorSink sink;
    VunString bytes("");
    xlsAddFileHeader(bytes);
    xlsAddStringField(bytes, 0, 0, "a", 0x78, 0, 0);
    // A number in row 0 means that the row holds no titles. The names then become A and B, and row
    // 0 is kept as data, as the getRowAsString call below shows.
    xlsAddIntField(bytes, 0, 1, 5, 0x78, 0, 0);
    xlsAddFileFooter(bytes);
    const std::string file = bytesOf(bytes);
    ExcelImport w = walkerOf(file);
    VunString names;
    ASSERT_TRUE(w.getColumnNames(names));
    EXPECT_STREQ(names.cs(), "A|B|");
    VunString text;
    ASSERT_TRUE(w.getRowAsString(text));
    // Each value is followed by a space, and texts stand in quotes.
    EXPECT_STREQ(text.cs(), "\"a\" 5 ");
    EXPECT_FALSE(w.getRowAsString(text));
}

TEST(XlsReader, NotAWorksheet) {
    ErrorSink sink;
    // A lone footer is a well-formed record but does not open a worksheet, so the walker refuses
    // it.
    const std::string eof = hex("0A 00 00 00");
    ExcelImport w = walkerOf(eof);
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(sink.text, "wrong MS Excel file format");
    // A fresh sink, so that the text compared below holds the second message alone.
    ErrorSink sink2;
    ExcelImport missing("/nonexistent/file.xls", nullptr);
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(sink2.text, "wrong file '/nonexistent/file.xls' \n");
}

// Damaged files give a walker that answers, never a crash or a read past the
// bytes (each input lies in a block of exactly its size).
TEST(XlsReader, DamagedFilesReplay) {
    ErrorSink sink;
    VunString good("");
    xlsAddFileHeader(good);
    xlsAddStringField(good, 0, 0, "k", 0x7A, 1, 0);
    xlsAddStringField(good, 0, 1, "d", 0x7A, 1, 0);
    xlsAddIntField(good, 1, 0, 3, 0x78, 0, 0);
    xlsAddDateField(good, 1, 1, Tdatetime{1, 1, 2000, 0, 0, 0}, 0x78, 0, 1);
    xlsAddRealField(good, 2, 0, 1.5, 0x78, 0, 0);
    xlsAddStringField(good, 2, 1, "text", 0x78, 0, 0);
    xlsAddCOLWIDTH(good, 0, 10);
    xlsAddFileFooter(good);
    const std::string whole = bytesOf(good);

    auto exercise = [](const std::string& bytes) {
        // A std::string keeps a zero byte behind its contents, where a read one byte too far would
        // go unnoticed; the vector has no such extra byte.
        std::vector<unsigned char> exact(bytes.begin(), bytes.end());
        ExcelImport w(exact.data(), long(exact.size()));
        if (!w.ok()) return;
        // A damaged row or column number can span the sheet to 65536 x 65536
        // cells; walking those is not what this replay is for.
        if (long(w.rows()) * w.columns() > 4096) return;
        VunString names;
        w.getColumnNames(names);
        std::vector<VunString> row;
        std::vector<char> quoted;
        std::vector<char> present;
        // Ends the loop even if damage kept getRow from ever reporting the end.
        int guard = 0;
        while (w.getRow(row, quoted, present) && ++guard < 100000) {
        }
        for (int f = 0; f < 4; ++f) w.getFormat(f);
    };
    // All prefixes from empty to complete, so the file is cut at each place inside a record and
    // between records.
    for (size_t len = 0; len <= whole.size(); ++len) exercise(whole.substr(0, len));
    // A fixed seed gives the same damage in each run, so a failure can be repeated.
    std::mt19937 gen(20261218);
    for (int round = 0; round < 2000; ++round) {
        std::string s = whole;
        // One to four bytes are replaced; a new byte can happen to equal the old one.
        const int flips = 1 + int(gen() % 4);
        for (int f = 0; f < flips; ++f) s[gen() % s.size()] = char(gen());
        exercise(s);
    }
    // Every record length set to 0 and to 0xFFFF in turn.
    for (size_t at = 0; at + 4 <= whole.size();) {
        // The casts keep a byte of 0x80 or more from turning negative where char is signed, which
        // would spoil the combined length.
        const size_t length =
            size_t((unsigned char)whole[at + 2] | ((unsigned char)whole[at + 3] << 8));
        // The zero bytes in the literals do no harm, as two characters are read by index and no
        // string length is taken.
        for (const char* value : {"\x00\x00", "\xFF\xFF"}) {
            std::string s = whole;
            s[at + 2] = value[0];
            s[at + 3] = value[1];
            exercise(s);
        }
        // Steps by the length in the undamaged bytes, so the walk stays on record starts whatever
        // was done to the copy.
        at += 4 + length;
    }
    // Rows and columns at the 16-bit limit.
    VunString wide("");
    xlsAddFileHeader(wide);
    // The highest index 65535 means 65536 rows and columns, a count that no longer fits into 16
    // bits and must not wrap to 0.
    xlsAddIntField(wide, 0xFFFF, 0xFFFF, 1, 0x78, 0, 0);
    xlsAddFileFooter(wide);
    const std::string file = bytesOf(wide);
    ExcelImport w = walkerOf(file);
    EXPECT_EQ(w.rows(), 65536);
    EXPECT_EQ(w.columns(), 65536);
    EXPECT_STREQ(w.getFieldAsString(0xFFFF, 0xFFFF).cs(), "1");
}

// ---- Reading tables ----

TEST(XlsTableReader, WrittenTableReadsBack) {
    ErrorSink sink;
    iotest::TempDir dir;
    // "i" stays within 16 bits and goes out as integer records, while "big" goes out as number
    // records; both have to come back as integer columns.
    TableValue* t = tableOf({{"i", ints({3, 0, 7, 32767})},
                             {"big", ints({1, 40000, -1, 70000})},
                             {"r", reals({2.5, -0.125, 1e10, 0})},
                             {"s", texts({"x", "say \"hi\" \\ there", "", "a b"})}});
    ValueRef read = readSheet(dir, xlsOf(t, true));
    ASSERT_TRUE(read);
    auto* table = static_cast<TableValue*>(read.get());
    ASSERT_EQ(table->numCols(), 4);
    EXPECT_EQ(table->numRows(), 4);
    // Columns of a table are counted from 1, while the elements in a column, as in s->text(1), are
    // counted from 0.
    EXPECT_STREQ(table->colName(1), "i");
    EXPECT_STREQ(table->colName(4), "s");
    ASSERT_EQ(table->AtCol(1)->type(), VTIarray);
    const Array<int>& small = static_cast<IarrayValue*>(table->AtCol(1))->storage();
    EXPECT_EQ(std::vector<int>(small.data, small.data + small.size),
              (std::vector<int>{3, 0, 7, 32767}));
    // Integers beyond 16 bits went to number cells of the whole-number
    // format: they come back as integers.
    ASSERT_EQ(table->AtCol(2)->type(), VTIarray);
    const Array<int>& big = static_cast<IarrayValue*>(table->AtCol(2))->storage();
    EXPECT_EQ(std::vector<int>(big.data, big.data + big.size),
              (std::vector<int>{1, 40000, -1, 70000}));
    // The column stays real although 1e10 and 0 are whole numbers, so one whole value must not
    // decide the type.
    ASSERT_EQ(table->AtCol(3)->type(), VTRarray);
    const Array<double>& r = static_cast<RarrayValue*>(table->AtCol(3))->storage();
    EXPECT_EQ(std::vector<double>(r.data, r.data + r.size),
              (std::vector<double>{2.5, -0.125, 1e10, 0}));
    ASSERT_EQ(table->AtCol(4)->type(), VTSarray);
    auto* s = static_cast<SarrayValue*>(table->AtCol(4));
    EXPECT_STREQ(s->text(1).cs(), "say \"hi\" \\ there");
    EXPECT_STREQ(s->text(2).cs(), "");
    EXPECT_STREQ(s->text(3).cs(), "a b");
    EXPECT_EQ(sink.text, "");
}

// Regression: reals came back with six decimals (2.4666670000000002 for
// 2.466666666666667), missing texts as "" and missing integers as labels
// that turned the column into texts.
TEST(XlsTableReader, NullsAndEveryDigitReadBack) {
    ErrorSink sink;
    iotest::TempDir dir;
    auto* ints = new IarrayValue(0, 0);
    auto* reals = new RarrayValue(0, 0.0);
    auto* words = new SarrayValue(0, "");
    const double third = 7.4 / 3;
    for (int r = 0; r < 4; ++r) {
        // Row 1 is null in all three columns. It must still count as a row, which is why four rows
        // are expected below.
        if (r == 1) {
            ints->appendNull();
            reals->appendNull();
            words->appendNull();
            continue;
        }
        // 123456 is beyond 16 bits, so the null in this column is tested together with number
        // records.
        ints->appendItem(r == 3 ? 123456 : r);
        // With a fixed number of decimals the third would be rounded and -1e-300 would become
        // zero.
        reals->appendItem(r == 0 ? third : r == 2 ? 0.1 : -1e-300);
        // Row 2 holds an empty text and row 1 a null, and the two have to stay different after
        // reading.
        words->appendItem(r == 2 ? VunString("") : VunString("w"));
    }
    TableValue* t = tableOf({{"i", ints}, {"r", reals}, {"s", words}});
    ValueRef read = readSheet(dir, xlsOf(t, true));
    ASSERT_TRUE(read);
    auto* table = static_cast<TableValue*>(read.get());
    ASSERT_EQ(table->numRows(), 4);
    ASSERT_EQ(table->AtCol(1)->type(), VTIarray);
    ASSERT_EQ(table->AtCol(2)->type(), VTRarray);
    ASSERT_EQ(table->AtCol(3)->type(), VTSarray);
    const Array<int>& i = static_cast<IarrayValue*>(table->AtCol(1))->storage();
    const Array<double>& r = static_cast<RarrayValue*>(table->AtCol(2))->storage();
    auto* s = static_cast<SarrayValue*>(table->AtCol(3));
    for (int c = 1; c <= 3; ++c) EXPECT_TRUE(table->AtCol(c)->isNull(1)) << c;
    EXPECT_EQ(i.data[3], 123456);
    // Compared for equality on purpose: each bit of the double has to survive the way through the
    // file.
    EXPECT_EQ(r.data[0], third);
    EXPECT_EQ(r.data[2], 0.1);
    EXPECT_EQ(r.data[3], -1e-300);
    EXPECT_FALSE(s->isNull(2));
    EXPECT_STREQ(s->text(2).cs(), "");
    EXPECT_STREQ(s->text(3).cs(), "w");
    EXPECT_EQ(sink.text, "");
}

// Each cell goes to its own column: an empty middle cell is a null there and
// does not move the cells after it; a row without cells is no row.
TEST(XlsTableReader, EachCellToItsOwnColumn) {
    ErrorSink sink;
    iotest::TempDir dir;
    VunString bytes("");
    xlsAddFileHeader(bytes);
    xlsAddStringField(bytes, 0, 0, "a", kXlsTitleAlign, 1, 0);
    xlsAddStringField(bytes, 0, 1, "b", kXlsTitleAlign, 1, 0);
    xlsAddStringField(bytes, 0, 2, "c", kXlsTitleAlign, 1, 0);
    xlsAddIntField(bytes, 1, 0, 1, kXlsDataAlign, 0, 0);
    // Column 1 of this row gets no record at all, not even a blank one.
    xlsAddIntField(bytes, 1, 2, 3, kXlsDataAlign, 0, 0);
    xlsAddIntField(bytes, 3, 0, 4, kXlsDataAlign, 0, 0);  // row 2 has no cell
    xlsAddIntField(bytes, 3, 1, 5, kXlsDataAlign, 0, 0);
    xlsAddIntField(bytes, 3, 2, 6, kXlsDataAlign, 0, 0);
    xlsAddFileFooter(bytes);
    ValueRef read = readSheet(dir, bytesOf(bytes));
    ASSERT_TRUE(read);
    auto* table = static_cast<TableValue*>(read.get());
    ASSERT_EQ(table->numCols(), 3);
    // Sheet rows 1 and 3 become table rows 0 and 1. The gap at row 2 adds nothing, so the second
    // value of each column comes from sheet row 3.
    ASSERT_EQ(table->numRows(), 2);
    for (int c = 1; c <= 3; ++c) ASSERT_EQ(table->AtCol(c)->type(), VTIarray) << c;
    EXPECT_EQ(static_cast<IarrayValue*>(table->AtCol(1))->storage().data[0], 1);
    // The missing cell is a null in its own column, and the 3 behind it stays in the third column.
    EXPECT_TRUE(table->AtCol(2)->isNull(0));
    EXPECT_FALSE(table->AtCol(2)->isNull(1));
    EXPECT_EQ(static_cast<IarrayValue*>(table->AtCol(2))->storage().data[1], 5);
    EXPECT_EQ(static_cast<IarrayValue*>(table->AtCol(3))->storage().data[0], 3);
    EXPECT_EQ(static_cast<IarrayValue*>(table->AtCol(3))->storage().data[1], 6);
}

TEST(XlsTableReader, Failures) {
    iotest::TempDir dir;
    {
        // Each case has its own sink, so the messages do not add up.
        ErrorSink sink;
        ValueRef table(new TableValue(kOrdinaryFlags));
        EXPECT_FALSE(
            static_cast<TableValue*>(table.get())->fromExcel("t", (dir / "no.xls").c_str()));
        EXPECT_EQ(sink.text, "wrong file '" + (dir / "no.xls") + "' \n");
    }
    {
        ErrorSink sink;
        EXPECT_FALSE(readSheet(dir, hex("0A 00 00 00")));
        EXPECT_EQ(sink.text, "wrong MS Excel file format");
    }
    {
        // An empty title names no column: the cell under it lies beyond the
        // named columns, and the table is left without columns.
        ErrorSink sink;
        VunString bytes("");
        xlsAddFileHeader(bytes);
        xlsAddStringField(bytes, 0, 0, "a", kXlsTitleAlign, 1, 0);
        xlsAddStringField(bytes, 0, 1, "", kXlsTitleAlign, 1, 0);
        xlsAddIntField(bytes, 1, 0, 1, kXlsDataAlign, 0, 0);
        xlsAddIntField(bytes, 1, 1, 2, kXlsDataAlign, 0, 0);
        xlsAddFileFooter(bytes);
        // Written and read here without readSheet, which drops the table on failure; this case
        // still has to look at the table afterwards.
        const std::string path = dir / "short.xls";
        iotest::writeFile(path, bytesOf(bytes));
        ValueRef table(new TableValue(kOrdinaryFlags));
        EXPECT_FALSE(static_cast<TableValue*>(table.get())->fromExcel("t", path.c_str()));
        EXPECT_EQ(sink.text, "wrong excel file.\n");
        EXPECT_EQ(static_cast<TableValue*>(table.get())->numCols(), 0);
    }
}

// Damaged spreadsheets, ours and hand-built, read through `fromExcel`: an
// error or a table, never a crash.
TEST(XlsTableReader, DamagedFilesReplay) {
    ErrorSink sink;
    iotest::TempDir dir;
    // The first sheet comes from the table writer. The second is put together by hand and adds a
    // date, an integer beyond the signed range, and a row whose first cell is missing.
    std::vector<std::string> corpus;
    corpus.push_back(xlsOf(
        tableOf({{"i", ints({1, 40000})}, {"r", reals({2.5, -1})}, {"s", texts({"x", "y z"})}}),
        true));
    VunString hand("");
    xlsAddFileHeader(hand);
    xlsAddStringField(hand, 0, 0, "k", 0x7A, 1, 0);
    xlsAddStringField(hand, 0, 1, "d", 0x7A, 1, 0);
    xlsAddIntField(hand, 1, 0, 65535, 0x78, 0, 0);
    xlsAddDateField(hand, 1, 1, Tdatetime{1, 1, 2000, 0, 0, 0}, 0x78, 0, 1);
    xlsAddStringField(hand, 2, 1, "say \"hi\"", 0x78, 0, 0);
    xlsAddCOLWIDTH(hand, 0, 10);
    xlsAddFileFooter(hand);
    corpus.push_back(bytesOf(hand));

    auto exercise = [&dir](const std::string& bytes) {
        // A damaged row or column number can make a table of 65536 columns;
        // building those is not what this replay is for.
        {
            // The walker looks at the size first, before a table is built. Input it refuses is
            // still passed on, so the error path of fromExcel is tested as well.
            std::vector<unsigned char> exact(bytes.begin(), bytes.end());
            ExcelImport w(exact.data(), long(exact.size()));
            if (w.ok() && long(w.columns()) > 64) return;
        }
        readSheet(dir, bytes);
    };
    std::mt19937 gen(20261218);
    // Each sheet goes through the same three kinds of damage: cut short, random bytes replaced,
    // and record lengths set to the extremes.
    for (const std::string& whole : corpus) {
        for (size_t len = 0; len <= whole.size(); ++len) exercise(whole.substr(0, len));
        for (int round = 0; round < 400; ++round) {
            std::string s = whole;
            const int flips = 1 + int(gen() % 4);
            for (int f = 0; f < flips; ++f) s[gen() % s.size()] = char(gen());
            exercise(s);
        }
        for (size_t at = 0; at + 4 <= whole.size();) {
            const size_t length =
                size_t((unsigned char)whole[at + 2] | ((unsigned char)whole[at + 3] << 8));
            for (const char* value : {"\x00\x00", "\xFF\xFF"}) {
                std::string s = whole;
                s[at + 2] = value[0];
                s[at + 3] = value[1];
                exercise(s);
            }
            at += 4 + length;
        }
    }
    // A lone cell at row and column 65535 names 65536 columns; only its own
    // row is visited.
    VunString far("");
    xlsAddFileHeader(far);
    // Column 0x3F is 63, so the table gets 64 columns. The row is 65535, and the empty rows before
    // it add nothing, so a single row remains.
    xlsAddIntField(far, 0xFFFF, 0x3F, 1, 0x78, 0, 0);
    xlsAddFileFooter(far);
    ValueRef read = readSheet(dir, bytesOf(far));
    ASSERT_TRUE(read);
    EXPECT_EQ(static_cast<TableValue*>(read.get())->numRows(), 1);
    EXPECT_EQ(static_cast<TableValue*>(read.get())->numCols(), 64);
}
