// Spreadsheet files of the BIFF2 worksheet form: the record writers that
// build a file in memory, the whole-file loader and the record walker that
// reads cells back.
//
// A record is a 16-bit record number, a 16-bit body length and the body,
// every number little-endian. Cell records begin with a 7-byte header: the
// 0-based row and column (16 bits each) and three attribute bytes (0; the
// format index in bits 0-5 and the font index in bits 6-7; the alignment in
// bits 0-2 and the four border flags in bits 3-6).
#pragma once

#include <cstdint>
#include <vector>

#include "base/date_misc.h"
#include "base/vunstring.h"

class Interpreter;

// Record numbers.
enum XlsRecord : uint16_t {
    kXlsBlank = 0x0001,
    kXlsInteger = 0x0002,
    kXlsNumber = 0x0003,
    kXlsLabel = 0x0004,
    kXlsBof = 0x0009,
    kXlsEof = 0x000A,
    kXlsCalcMode = 0x000D,
    kXlsPrecision = 0x000E,
    kXlsFormat = 0x001E,
    kXlsDate1904 = 0x0022,
    kXlsColWidth = 0x0024,
    kXlsFont = 0x0031,
};

// Third attribute bytes of the cells this writer makes.
inline constexpr unsigned char kXlsTitleAlign = 0x7A;  // centred, four borders
inline constexpr unsigned char kXlsDataAlign = 0x78;   // general, four borders

// The highest row and the longest label text a sheet holds.
inline constexpr int kXlsMaxRow = 65535;
inline constexpr int kXlsMaxLabel = 255;

// BOF, calculation mode, precision, the 1900 date system, the fonts Arial
// and Arial bold, the formats "General" (0), "mm/dd/yy" (1) and "0" (2, whole
// numbers in number cells): 85 bytes.
void xlsAddFileHeader(VunString& out);
void xlsAddFileFooter(VunString& out);
// Width in characters; the record holds its low 8 bits times 256.
void xlsAddCOLWIDTH(VunString& out, int column, int width);
// The cell writers: (out, row, column, value, third attribute byte, font
// index, format index).
void xlsAddIntField(VunString& out, int row, int column, int value, unsigned char align, int font,
                    int format);
// A cell without a value (a missing one): row, column and attributes only.
void xlsAddBlankField(VunString& out, int row, int column, unsigned char align, int font,
                      int format);
void xlsAddRealField(VunString& out, int row, int column, double value, unsigned char align,
                     int font, int format);
// A text of more than 255 bytes keeps its first 255 (the caller warns).
void xlsAddStringField(VunString& out, int row, int column, const char* text, unsigned char align,
                       int font, int format);
void xlsAddStringField(VunString& out, int row, int column, const VunString& text,
                       unsigned char align, int font, int format);
// The day number of the 1900 date system (1 January 1900 is 1, 1900 counted
// as a leap year) in an INTEGER cell; the time of day is dropped.
void xlsAddDateField(VunString& out, int row, int column, const Tdatetime& date,
                     unsigned char align, int font, int format);
// That day number.
int xlsDayNumber(const Tdatetime& date);
// The date of a day number of the 1900 date system.
Tdatetime xlsDateOfDayNumber(unsigned number);

// A whole file loaded into memory. After a failed load it holds neither
// buffer nor descriptor; it releases both when destroyed.
class VunImport {
public:
    VunImport(const char* path, Interpreter* interpreter);
    ~VunImport();
    VunImport(const VunImport&) = delete;
    VunImport& operator=(const VunImport&) = delete;

    bool ok() const { return ok_; }
    const unsigned char* data() const { return buffer_; }
    long size() const { return size_; }

private:
    void release();

    VunString path_;
    Interpreter* interpreter_;
    int fd_ = -1;
    unsigned char* buffer_ = nullptr;
    long size_ = 0;
    bool ok_ = false;
};

// The records of a loaded worksheet. Cells are indexed once when the file is
// loaded, so that finding a cell does not walk the records again.
class ExcelImport {
public:
    ExcelImport(const char* path, Interpreter* interpreter);
    // Over bytes already in memory (the loader is not used).
    ExcelImport(const unsigned char* data, long size);
    ~ExcelImport();
    ExcelImport(const ExcelImport&) = delete;
    ExcelImport& operator=(const ExcelImport&) = delete;

    bool ok() const { return ok_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // The first record becomes current; false when there is none.
    bool firstRec();
    // The next record becomes current; false after the last record or at
    // the EOF record.
    bool nextRec();
    int recordNumber() const { return recNumber_; }
    int recordLength() const { return recLength_; }
    // True when a cell record of that row and column exists; it becomes the
    // current record.
    bool gotoField(int row, int column);
    // The text of the n-th FORMAT record (from 0), "" when there is none.
    VunString getFormat(int n) const;
    // "A|B|..." (each name followed by "|"): the labels of row 0 when every
    // column has one there (the data then begin at row 1), else the
    // standard column names (the data begin at row 0). False without
    // columns.
    bool getColumnNames(VunString& names);
    // The cell's text: a number's default text, a label between double
    // quotes, an integer's decimal text or, under a format holding "mm", its
    // date in the current date format between double quotes; "" without a
    // cell.
    VunString getFieldAsString(int row, int column);
    // The cell's value as text without quotes and whether it is a label or
    // a date (a quoted field); false when there is no cell. A number is
    // written in its shortest exact text, under the format "0" as a whole
    // number; a blank cell gives "".
    bool getField(int row, int column, VunString& text, bool& quoted);
    // The cell texts of the next data row, each followed by a blank; false
    // when no row is left.
    bool getRowAsString(VunString& text);
    // The next data row, one text per column (empty without a cell) with its
    // quoted flag and whether a cell was there (`present`: 0 none, 1 a
    // value, 2 a blank cell); false when no row is left.
    bool getRow(std::vector<VunString>& texts, std::vector<char>& quoted,
                std::vector<char>& present);
    // Moves the next data row on to the first row from it that holds a
    // cell record, or past the last row; O(log cells).
    void skipEmptyRows();

private:
    struct CellRef {
        uint32_t key;     // row << 16 | column
        uint32_t offset;  // the record's head
    };

    // Walks every record once: checks the first, counts rows and columns,
    // indexes cells and FORMAT records.
    void index();
    bool readRecordAt(long offset);
    uint16_t u16(long at) const { return uint16_t(data_[at] | (data_[at + 1] << 8)); }

    VunImport* loader_ = nullptr;
    const unsigned char* data_ = nullptr;
    long size_ = 0;
    bool ok_ = false;
    int rows_ = 0;
    int columns_ = 0;
    int nextRow_ = 0;
    long recOffset_ = -1;
    int recNumber_ = 0;
    int recLength_ = 0;
    std::vector<CellRef> cells_;  // sorted by key, the first record of each cell
    std::vector<long> formats_;   // offsets of the FORMAT records
};
