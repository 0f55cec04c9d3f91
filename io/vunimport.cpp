// Spreadsheet files: the record writers, the table's spreadsheet bytes, the
// whole-file loader and the record walker.
#include "io/vunimport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "arrays/datevalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/vundir.h"
#include "base/vunmessages.h"
#include "base/vunts.h"
#include "io/textreaders.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/values.h"

// ---- Record writers ------------------------------------------------------------

namespace {

// Format 2 of the files written here: whole numbers in number cells, so that
// an integer column that needs more than the 16 bits of an integer cell
// reads back as integers.
constexpr const char* kWholeFormat = "0";
// A cell refers to a format by its position among the format records, counted from 0, so this
// number must stay in step with the order in which xlsAddFileHeader writes them.
constexpr int kWholeFormatIndex = 2;

// The largest magnitude up to which a number cell holds every integer.
constexpr double kExactInteger = 9007199254740992.0;  // 2^53

void put8(VunString& out, unsigned v) { out.append(char(v & 0xFF)); }

void put16(VunString& out, unsigned v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// The length counts the body alone, without these four bytes. It must equal what the caller
// appends next, because a reader finds the following record by adding it to the offset.
void putHead(VunString& out, unsigned number, unsigned length) {
    put16(out, number);
    put16(out, length);
}

// Writes the first 7 body bytes shared by the cell records; `length` covers them as well as the
// value, so an integer cell passes 7 + 2 = 9. Row and column count from 0.
void putCellHead(VunString& out, unsigned number, unsigned length, int row, int column,
                 unsigned char align, int font, int format) {
    putHead(out, number, length);
    put16(out, unsigned(row));
    put16(out, unsigned(column));
    put8(out, 0);
    // Format and font share one byte: the low six bits hold the format, the top two the font. Font
    // 1 with format 0 gives 0x40, font 0 with format 2 gives 0x02.
    put8(out, unsigned(format & 0x3F) | unsigned((font & 0x3) << 6));
    put8(out, align);
}

// The body length 10 is two words of 2 bytes, the count byte and the five letters of the name;
// another font name needs both the count and the length changed.
void putFont(VunString& out, unsigned attributes) {
    putHead(out, kXlsFont, 10);
    put16(out, 200);  // ten points in twentieths
    put16(out, attributes);
    put8(out, 5);
    out.quickAdd("Arial", 5);
}

// The body is a count byte and the text, so "mm/dd/yy" gives a length of 9. The count limits a
// format text to 255 bytes.
void putFormat(VunString& out, const char* text) {
    const unsigned n = unsigned(std::strlen(text));
    putHead(out, kXlsFormat, n + 1);
    put8(out, n);
    out.quickAdd(text, int(n));
}

}  // namespace

void xlsAddFileHeader(VunString& out) {
    putHead(out, kXlsBof, 4);
    put16(out, 7);
    put16(out, 0x0010);  // a worksheet
    putHead(out, kXlsCalcMode, 2);
    put16(out, 1);
    putHead(out, kXlsPrecision, 2);
    put16(out, 1);
    putHead(out, kXlsDate1904, 2);
    put16(out, 0);
    // Cells name fonts by position too: this plain one is 0 and the bold one after it is 1, which
    // the title row uses.
    putFont(out, 0);
    putFont(out, 1);  // bold
    // The order fixes the format numbers 0, 1 and 2 that the cell writers pass. The "mm" in the
    // second one is also what getField looks for to recognise a date.
    putFormat(out, "General");
    putFormat(out, "mm/dd/yy");
    putFormat(out, kWholeFormat);
}

void xlsAddFileFooter(VunString& out) { putHead(out, kXlsEof, 0); }

// The column is written twice because the record covers a range, first to last. The width goes
// into the high byte, in 256ths of a character: 10 becomes 0x0A00. A width of 256 would wrap to 0,
// so callers must cap it.
void xlsAddCOLWIDTH(VunString& out, int column, int width) {
    putHead(out, kXlsColWidth, 4);
    put8(out, unsigned(column));
    put8(out, unsigned(column));
    put16(out, unsigned(width & 0xFF) << 8);
}

// Keeps the low 16 bits of `value`, which getField reads back signed unless the cell is a date: -1
// is stored as 0xFFFF and returns as -1, but 40000 would return as -25536. Callers must choose a
// number cell for wider values.
void xlsAddIntField(VunString& out, int row, int column, int value, unsigned char align, int font,
                    int format) {
    putCellHead(out, kXlsInteger, 9, row, column, align, font, format);
    put16(out, unsigned(value) & 0xFFFF);
}

void xlsAddBlankField(VunString& out, int row, int column, unsigned char align, int font,
                      int format) {
    putCellHead(out, kXlsBlank, 7, row, column, align, font, format);
}

void xlsAddRealField(VunString& out, int row, int column, double value, unsigned char align,
                     int font, int format) {
    putCellHead(out, kXlsNumber, 15, row, column, align, font, format);
    // The bit pattern is copied out and written lowest byte first, whatever the byte order of the
    // machine: 1.0 ends in the bytes F0 3F after six zeros.
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) put8(out, unsigned(bits >> (8 * i)));
}

void xlsAddStringField(VunString& out, int row, int column, const char* text, unsigned char align,
                       int font, int format) {
    if (text == nullptr) text = "";
    // The text is cut before the head is written, so that the record length and the count byte
    // agree with the bytes that follow. For "abc" they are 11 and 3.
    const int n = std::min<int>(int(std::strlen(text)), kXlsMaxLabel);
    putCellHead(out, kXlsLabel, unsigned(8 + n), row, column, align, font, format);
    put8(out, unsigned(n));
    out.quickAdd(text, n);
}

// Takes the length from the string itself, so bytes after an embedded zero are written too, unlike
// in the overload for a plain char pointer.
void xlsAddStringField(VunString& out, int row, int column, const VunString& text,
                       unsigned char align, int font, int format) {
    const int n = std::min(text.length(), kXlsMaxLabel);
    putCellHead(out, kXlsLabel, unsigned(8 + n), row, column, align, font, format);
    put8(out, unsigned(n));
    out.quickAdd(text.cs(), n);
}

int xlsDayNumber(const Tdatetime& date) {
    // Day numbers count from 31 December 1899; the 1900 date system counts
    // a 29 February 1900 as well, so from 1 March 1900 on it is one ahead.
    const int days = days_up_to_date(date.year, date.month, date.day);
    // 28 February 1900 is day 59 and stays 59; 1 March 1900 is day 60 and becomes 61.
    // xlsDateOfDayNumber undoes the step.
    return days < 60 ? days : days + 1;
}

// A date is an ordinary integer cell holding a day number, and its format alone marks it as a
// date. The caller must pass the number of a date format, or it reads back as a plain integer.
void xlsAddDateField(VunString& out, int row, int column, const Tdatetime& date,
                     unsigned char align, int font, int format) {
    xlsAddIntField(out, row, column, xlsDayNumber(date), align, font, format);
}

Tdatetime xlsDateOfDayNumber(unsigned number) {
    // The 1900 date system counts a 29 February 1900 that the calendar does
    // not have: from 1 March 1900 (61) on its numbers are one day ahead.
    const Tdatetime dayBefore{31, 12, 1899, 0, 0, 0};
    // 61 becomes 60 days after 31 December 1899, which is 1 March 1900. The number 60, the day
    // that does not exist, gives the same date.
    const unsigned days = number > 60 ? number - 1 : number;
    return add_date(dayBefore, kDateDay, int(std::min<unsigned>(days, 0x7FFFFFFF)));
}

// ---- The table's spreadsheet bytes ---------------------------------------------

namespace {

// How the cells of one column are written.
enum class XlsColumnKind { Integer, IntegerAsNumber, Real, Text, Element };

// Decides once for the whole column, so that one column does not mix cell types. Columns other
// than the three plain arrays are decided cell by cell while writing.
XlsColumnKind columnKind(Value* column) {
    switch (column->type()) {
    case VTIarray: {
        // An INTEGER cell holds 16 bits that read back signed: a column
        // with any value outside 0..32767 goes into NUMBER cells whole.
        const Array<int>& v = static_cast<IarrayValue*>(column)->storage();
        // A null element does not count, whatever its slot holds, because it is written as a blank
        // cell. A column of 1 and 40000 goes into number cells whole.
        for (int i = 0; i < v.size; ++i)
            if ((v.data[i] < 0 || v.data[i] > 32767) && !column->isNull(i))
                return XlsColumnKind::IntegerAsNumber;
        return XlsColumnKind::Integer;
    }
    case VTRarray: return XlsColumnKind::Real;
    case VTSarray: return XlsColumnKind::Text;
    default: return XlsColumnKind::Element;
    }
}

void addLabel(VunString& out, int row, int column, const VunString& text, unsigned char align,
              int font) {
    if (text.length() > kXlsMaxLabel)
        warn("text of cell (%d, %d) cut to %d bytes\n", row, column, kXlsMaxLabel);
    xlsAddStringField(out, row, column, text, align, font, 0);
}

// The text of element `row` (1-based) of a column, as the table shows it.
VunString elementText(Value* column, int row) {
    ValueRef cell = ValueRef::adopt(column->at(row, nullptr));
    if (!cell) return VunString("");
    return cell->asString(nullptr, nullptr);
}

}  // namespace

// Builds the sheet in one string: header records, an optional title row, the cells row by row, the
// column widths and the end record. The result is a null string when the rows do not fit.
VunString TableValue::asXlsToWrite(const char*, const char*, const char*, bool header, bool) {
    // Formula columns must be up to date before their values are read. During a recalculation the
    // call is left out, as it would start another one inside it.
    if (formulas != nullptr && !inRecalc) do_recalc();
    const int columns = numCols();
    const int rows = numRows();
    // Sheet rows count from 0, so ten rows end at row 9, or at row 10 when the title row takes row
    // 0.
    const int lastRow = header ? rows : rows - 1;
    if (lastRow > kXlsMaxRow) {
        vun_wrer("a spreadsheet holds at most %d rows: %d rows can not be written\n",
                 kXlsMaxRow + 1 - (header ? 1 : 0), rows);
        return VunString();
    }
    const Array<char*>* outputNames = getNewColNames();
    // Null means either that there is no output name for column `c` or that its entry is null.
    // Both make the title fall back to the column's own name.
    auto outputName = [outputNames](int c) -> const char* {
        if (outputNames == nullptr || c - 1 >= outputNames->size) return nullptr;
        return outputNames->data[c - 1];
    };

    struct Written {
        int column;  // 1-based column of the table
        int width;
        XlsColumnKind kind;
    };
    std::vector<Written> written;
    written.reserve(size_t(columns));
    for (int c = 1; c <= columns; ++c) {
        const char* name = outputName(c);
        // A column is left out just when the list has an entry for it and that entry is null or
        // empty. Columns beyond the end of a shorter list are kept under their own names, hence
        // the repeated range test.
        if (outputNames != nullptr && c - 1 < outputNames->size && (name == nullptr || *name == 0))
            continue;  // left out by an empty output name
        // Columns left out leave no gap, as the position in `written` is the sheet column. With
        // the output names "a", "" and "c", table columns 1 and 3 become sheet columns 0 and 1.
        written.push_back({c, 0, columnKind(item(c - 1))});
    }

    VunString out = VunString::reserved(79 + int(written.size()) * (12 + rows * 16) + 4);
    out.qTerminate();
    xlsAddFileHeader(out);
    if (header) {
        for (size_t k = 0; k < written.size(); ++k) {
            const char* name = outputName(written[k].column);
            const VunString title =
                name != nullptr ? VunString(name) : VunString(colName(written[k].column));
            addLabel(out, 0, int(k), title, kXlsTitleAlign, 1);
        }
    }
    for (int r = 1; r <= rows; ++r) {
        const int sheetRow = header ? r : r - 1;
        for (size_t k = 0; k < written.size(); ++k) {
            Value* column = item(written[k].column - 1);
            const int sheetColumn = int(k);
            // Tested before the kind, because the storage of a null element holds no meaningful
            // value. isNull and the storage count rows from 0, while at() below counts from 1.
            if (column->isNull(r - 1)) {
                // A blank cell: an empty label would read back as "".
                xlsAddBlankField(out, sheetRow, sheetColumn, kXlsDataAlign, 0, 0);
                continue;
            }
            switch (written[k].kind) {
            case XlsColumnKind::Integer:
                xlsAddIntField(out, sheetRow, sheetColumn,
                               static_cast<IarrayValue*>(column)->storage().data[r - 1],
                               kXlsDataAlign, 0, 0);
                break;
            case XlsColumnKind::IntegerAsNumber:
                // Every int fits a double exactly, and the whole-number format tells getField to
                // give the value back without a decimal part.
                xlsAddRealField(out, sheetRow, sheetColumn,
                                static_cast<IarrayValue*>(column)->storage().data[r - 1],
                                kXlsDataAlign, 0, kWholeFormatIndex);
                break;
            case XlsColumnKind::Real:
                xlsAddRealField(out, sheetRow, sheetColumn,
                                static_cast<RarrayValue*>(column)->storage().data[r - 1],
                                kXlsDataAlign, 0, 0);
                break;
            case XlsColumnKind::Text:
                addLabel(out, sheetRow, sheetColumn,
                         static_cast<SarrayValue*>(column)->storage().data[r - 1], kXlsDataAlign,
                         0);
                break;
            case XlsColumnKind::Element: {
                ValueRef cell = ValueRef::adopt(column->at(r, nullptr));
                if (!cell || cell->type() == VTNull) {
                    xlsAddBlankField(out, sheetRow, sheetColumn, kXlsDataAlign, 0, 0);
                } else if (cell->type() == VTDate) {
                    // Format 1 is "mm/dd/yy". The day number is built from year, month and day, so
                    // a time of day is not stored.
                    xlsAddDateField(out, sheetRow, sheetColumn,
                                    static_cast<DateValue*>(cell.get())->date(), kXlsDataAlign, 0,
                                    1);
                } else if (cell->type() == VTReal) {
                    xlsAddRealField(out, sheetRow, sheetColumn,
                                    static_cast<RealValue*>(cell.get())->value(), kXlsDataAlign, 0,
                                    0);
                } else if (cell->type() == VTInteger &&
                           std::fabs(double(integerOperand(cell.get()))) <= kExactInteger) {
                    // 64-bit integers a number cell holds exactly; larger ones
                    // stay labels, which keep every digit.
                    xlsAddRealField(out, sheetRow, sheetColumn, double(integerOperand(cell.get())),
                                    kXlsDataAlign, 0, kWholeFormatIndex);
                } else {
                    addLabel(out, sheetRow, sheetColumn,
                             cell ? cell->asString(nullptr, nullptr) : VunString(""), kXlsDataAlign,
                             0);
                }
                break;
            }
            }
        }
    }
    for (size_t k = 0; k < written.size(); ++k) {
        const int c = written[k].column;
        const char* name = outputName(c);
        const int titleLength = int(std::strlen(name != nullptr ? name : colName(c)));
        int width = colSize(c);
        // Just the first row is measured, which spares a pass over the whole table. A column size
        // of 8, a title of 5 and a first text of 12 give 12; a table without rows keeps the column
        // size.
        if (rows > 0) width = std::max({width, titleLength, elementText(item(c - 1), 1).length()});
        // The record holds the width in 8 bits: wider columns are written as
        // wide as it allows.
        xlsAddCOLWIDTH(out, int(k), std::min(width, 255));
    }
    xlsAddFileFooter(out);
    return out;
}

// ---- The whole-file loader -----------------------------------------------------

VunImport::VunImport(const char* path, Interpreter* interpreter)
    : path_(path), interpreter_(interpreter) {
    // Each early return below leaves ok_ unset, which is how callers learn of the failure. A file
    // that cannot be opened is reported here; an empty or unreadable one fails without a message.
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        vun_wrer("wrong file '%s' \n", path);
        return;
    }
    size_ = VunDir::fileSize(fd_);
    if (size_ <= 0) {
        release();
        return;
    }
    buffer_ = static_cast<unsigned char*>(std::malloc(size_t(size_)));
    if (buffer_ == nullptr) {
        release();
        return;
    }
    // One read may deliver less than asked: read until the whole file is in.
    long got = 0;
    while (got < size_) {
        const ssize_t n = ::read(fd_, buffer_ + got, size_t(size_ - got));
        // A read interrupted by a signal has delivered nothing and is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        // An error or an early end of file, as when the file shrinks meanwhile, ends the loop; the
        // size test after it then rejects the partial contents.
        if (n <= 0) break;
        got += n;
    }
    if (got != size_) {
        release();
        return;
    }
    ok_ = true;
}

VunImport::~VunImport() { release(); }

// May run twice, once from a failed constructor and again from the destructor: the pointer and the
// descriptor are reset, so the second run does nothing. After a failure the size becomes 0 as
// well, to match the missing buffer.
void VunImport::release() {
    std::free(buffer_);
    buffer_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!ok_) size_ = 0;
}

// ---- The record walker ---------------------------------------------------------

ExcelImport::ExcelImport(const char* path, Interpreter* interpreter)
    : loader_(new VunImport(path, interpreter)) {
    if (!loader_->ok()) return;
    // Points into the loader's buffer, so the loader has to live as long as this object.
    data_ = loader_->data();
    size_ = loader_->size();
    index();
}

// The bytes are not copied: the caller must keep them alive and unchanged while this object is
// used.
ExcelImport::ExcelImport(const unsigned char* data, long size) : data_(data), size_(size) {
    index();
}

ExcelImport::~ExcelImport() { delete loader_; }

// Makes the record at `offset` the current one, after checking that its head and its whole body
// lie inside the data. On failure the previous record stays current. With 10 bytes, a record at 4
// may have a body of 2 but not of 3.
bool ExcelImport::readRecordAt(long offset) {
    if (offset < 0 || offset + 4 > size_) return false;
    const int number = u16(offset);
    const int length = u16(offset + 2);
    if (offset + 4 + length > size_) return false;
    recOffset_ = offset;
    recNumber_ = number;
    recLength_ = length;
    return true;
}

namespace {

// The length a cell record's fields need; 0 for other records.
int cellFieldsLength(int number, const unsigned char* body, int length) {
    switch (number) {
    case kXlsBlank: return 7;
    case kXlsInteger: return 9;
    case kXlsNumber: return 15;
    // The count byte is looked at when the body is long enough to have one. A shorter label still
    // asks for 8, so the caller's length test rejects it.
    case kXlsLabel: return length >= 8 ? 8 + body[7] : 8;
    default: return 0;
    }
}

}  // namespace

// Walks all records once, noting where formats and complete cells lie, then sorts the cells for
// gotoField. Since cells too short for their fields are left out here, getField can read a body
// without further length tests.
void ExcelImport::index() {
    if (size_ < 4 || data_[0] != 0x09 || data_[1] != 0 || data_[2] != 0x04 || data_[3] != 0) {
        vun_wrer("wrong MS Excel file format");
        return;
    }
    int maxRow = 0;
    int maxColumn = 0;
    // Ends at the end record or at the first record that runs past the data. In the second case
    // the cells found so far still count and the sheet is usable.
    for (bool more = firstRec(); more; more = nextRec()) {
        const unsigned char* body = data_ + recOffset_ + 4;
        if (recNumber_ == kXlsFormat) {
            // Kept in file order, because a cell's format number is an index into this list.
            formats_.push_back(recOffset_);
            continue;
        }
        const int need = cellFieldsLength(recNumber_, body, recLength_);
        if (need == 0 || recLength_ < need) continue;  // not a cell, or too short to be one
        const int row = body[0] | (body[1] << 8);
        const int column = body[2] | (body[3] << 8);
        maxRow = std::max(maxRow, row);
        maxColumn = std::max(maxColumn, column);
        // Row in the high half and column in the low half make the keys sort by row, then column:
        // row 2, column 3 gives 0x00020003. skipEmptyRows relies on this order.
        cells_.push_back({uint32_t(row) << 16 | uint32_t(column), uint32_t(recOffset_)});
    }
    rows_ = maxRow + 1;
    columns_ = maxColumn + 1;
    // The first record of each cell answers for it.
    std::stable_sort(cells_.begin(), cells_.end(),
                     [](const CellRef& a, const CellRef& b) { return a.key < b.key; });
    // unique keeps the first of equal keys, and the stable sort has left those in file order.
    cells_.erase(std::unique(cells_.begin(), cells_.end(),
                             [](const CellRef& a, const CellRef& b) { return a.key == b.key; }),
                 cells_.end());
    ok_ = true;
}

bool ExcelImport::firstRec() { return readRecordAt(0) && recNumber_ != kXlsEof; }

// Steps over the current record's four head bytes and its body. gotoField moves the same cursor,
// so a walk must not be mixed with cell lookups.
bool ExcelImport::nextRec() {
    if (recOffset_ < 0) return false;
    return readRecordAt(recOffset_ + 4 + recLength_) && recNumber_ != kXlsEof;
}

bool ExcelImport::gotoField(int row, int column) {
    // Keeps each number within its half of the key; column 65536 would otherwise turn into a bit
    // of the row.
    if (row < 0 || column < 0 || row > 0xFFFF || column > 0xFFFF) return false;
    const uint32_t key = uint32_t(row) << 16 | uint32_t(column);
    auto it = std::lower_bound(cells_.begin(), cells_.end(), key,
                               [](const CellRef& c, uint32_t k) { return c.key < k; });
    if (it == cells_.end() || it->key != key) return false;
    return readRecordAt(long(it->offset));
}

VunString ExcelImport::getFormat(int n) const {
    if (n < 0 || size_t(n) >= formats_.size()) return VunString("");
    const long at = formats_[size_t(n)];
    const int length = u16(at + 2);
    if (length < 1) return VunString("");
    // The count byte may claim more text than the record holds, so it is limited to the body less
    // that byte.
    const int textLength = std::min<int>(data_[at + 4], length - 1);
    return VunString(reinterpret_cast<const char*>(data_ + at + 5), textLength);
}

// Returns false for a cell that does not exist, and true with an empty text for a blank one. On
// success the cell's record stays current, which getRow uses to tell blanks from values.
bool ExcelImport::getField(int row, int column, VunString& text, bool& quoted) {
    quoted = false;
    text = "";
    if (!ok_ || !gotoField(row, column)) return false;
    const unsigned char* body = data_ + recOffset_ + 4;
    switch (recNumber_) {
    case kXlsNumber: {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= uint64_t(body[7 + i]) << (8 * i);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Every digit of the stored number; a whole number under the format
        // "0" as an integer.
        const bool whole = getFormat(body[5] & 0x3F) == kWholeFormat &&
                           std::trunc(value) == value && std::fabs(value) <= kExactInteger;
        // 3.0 under the format "0" gives "3", which reads as an integer; under another format it
        // gets the text of a real number.
        text = whole ? VunString::printf("%.0f", value) : roundTripText(value);
        return true;
    }
    case kXlsBlank: return true;
    case kXlsLabel:
        text = VunString(reinterpret_cast<const char*>(body + 8), body[7]);
        quoted = true;
        return true;
    case kXlsInteger: {
        const unsigned raw = unsigned(body[7] | (body[8] << 8));
        const int format = body[5] & 0x3F;
        // The same 16 bits are unsigned for a date and signed for a number: 0x9C40 is day 40000
        // here but -25536 below. Format 0 is never taken for a date.
        if (format != 0 && getFormat(format).index(2, "mm") >= 0) {
            DateValue date(xlsDateOfDayNumber(raw));
            text = date.asString(nullptr, nullptr);
            quoted = true;
        } else {
            text = VunString::printf("%d", int(int16_t(raw)));
        }
        return true;
    }
    default: return false;
    }
}

VunString ExcelImport::getFieldAsString(int row, int column) {
    VunString text;
    bool quoted = false;
    if (!getField(row, column, text, quoted)) return VunString("");
    if (!quoted) return text;
    VunString q("\"");
    q += text;
    q += "\"";
    return q;
}

// Also sets where the data starts, so it has to be called before rows are read. Each name is
// followed by a '|', the last one too.
bool ExcelImport::getColumnNames(VunString& names) {
    names = "";
    if (!ok_ || columns_ <= 0) return false;
    bool labelled = true;
    // Row 0 holds titles when every one of its cells is a label. A single number, blank or missing
    // cell makes it a data row, and all columns then get standard names.
    for (int c = 0; c < columns_ && labelled; ++c)
        labelled = gotoField(0, c) && recNumber_ == kXlsLabel;
    for (int c = 0; c < columns_; ++c) {
        if (labelled) {
            VunString text;
            bool quoted = false;
            getField(0, c, text, quoted);
            names += text;
        } else {
            names += VunString::stdColumnName(c);
        }
        names += "|";
    }
    // A title row is skipped by the row readers; otherwise reading starts with row 0.
    nextRow_ = labelled ? 1 : 0;
    return true;
}

bool ExcelImport::getRowAsString(VunString& text) {
    text = "";
    if (!ok_ || nextRow_ >= rows_) return false;
    for (int c = 0; c < columns_; ++c) {
        text += getFieldAsString(nextRow_, c);
        text += " ";
    }
    ++nextRow_;
    return true;
}

// Fills one entry per sheet column and moves to the next row; getRowAsString advances the same
// counter. The codes in `present` are 0 for no cell, 1 for a value and 2 for a blank cell.
bool ExcelImport::getRow(std::vector<VunString>& texts, std::vector<char>& quoted,
                         std::vector<char>& present) {
    if (!ok_ || nextRow_ >= rows_) return false;
    texts.assign(size_t(columns_), VunString(""));
    quoted.assign(size_t(columns_), 0);
    present.assign(size_t(columns_), 0);
    for (int c = 0; c < columns_; ++c) {
        bool q = false;
        const bool got = getField(nextRow_, c, texts[size_t(c)], q);
        // The record number belongs to the cell just looked up, and counts just when the lookup
        // succeeded; after a miss it would be that of an earlier cell.
        present[size_t(c)] = !got ? 0 : recNumber_ == kXlsBlank ? 2 : 1;
        quoted[size_t(c)] = q;
    }
    ++nextRow_;
    return true;
}

void ExcelImport::skipEmptyRows() {
    if (!ok_ || nextRow_ >= rows_) return;
    const uint32_t key = uint32_t(nextRow_) << 16;
    // Finds the first cell at or after column 0 of the next row. If row 5 is next and the nearest
    // cell lies in row 900, reading goes on at 900; with no cell left, it goes past the last row
    // and getRow returns false.
    auto it = std::lower_bound(cells_.begin(), cells_.end(), key,
                               [](const CellRef& c, uint32_t k) { return c.key < k; });
    nextRow_ = it == cells_.end() ? rows_ : int(it->key >> 16);
}

// ---- Reading a table -----------------------------------------------------------

bool TableValue::fromExcel(const char*, const char* path) {
    ExcelImport sheet(path, nullptr);
    VunString names;
    if (!sheet.ok() || !sheet.getColumnNames(names)) return false;

    struct Column {
        VunString name;
        BaseArrayValue* array;  // one reference until handed to the table
        VType type;
    };
    std::vector<Column> built;
    struct Release {
        std::vector<Column>& columns;
        ~Release() {
            for (Column& c : columns)
                if (c.array != nullptr) c.array->release();
        }
    } release{built};
    for (const char* p = names.cs(); *p != '\0';) {
        const char* bar = std::strchr(p, '|');
        const size_t length = bar != nullptr ? size_t(bar - p) : std::strlen(p);
        if (length > 0) {
            // Every column is first gathered as text, since its type is known after the last row.
            auto* column = new SarrayValue(0, "");
            column->addRef();
            built.push_back({VunString(p, int(length)), column, VTUnknown});
        }
        p += length + (bar != nullptr ? 1 : 0);
    }

    std::vector<VunString> texts;
    std::vector<char> quoted;
    std::vector<char> present;
    // A damaged or sparse sheet may number rows up to 65535: only rows that
    // hold cells are visited.
    for (sheet.skipEmptyRows(); sheet.getRow(texts, quoted, present); sheet.skipEmptyRows()) {
        // A row of blank cells is a row of nulls; a row of no cell at all is
        // skipped.
        if (std::find_if(present.begin(), present.end(), [](char p) { return p != 0; }) ==
            present.end())
            continue;
        for (size_t c = 0; c < texts.size(); ++c) {
            // A value in a column that has no array ends the load, whereas a blank or missing cell
            // there does no harm.
            if (present[c] == 1 && c >= built.size()) {
                vun_wrer("wrong excel file.\n");
                return false;
            }
        }
        // Each array gets exactly one element per kept row, a null where there is no value, so
        // that all columns keep the same length.
        for (size_t c = 0; c < built.size(); ++c) {
            auto* column = static_cast<SarrayValue*>(built[c].array);
            if (c >= texts.size() || present[c] != 1) {
                column->appendNull();
                continue;
            }
            column->appendItem(texts[c]);
            // The type widens with each value, and nulls do not touch it. A column without any
            // value therefore stays VTUnknown and is kept as text.
            built[c].type = widerGuess(built[c].type, guessType(texts[c], quoted[c] != 0, nullptr));
        }
    }
    for (Column& c : built) {
        if (c.type != VTUnknown && c.type != VTString)
            c.array = ::convertColumn(c.type, c.array, nullptr);
        // If a column is refused, the loop below empties the table, so a failed load does not
        // leave just some of the columns behind.
        if (!addColumn(c.array, c.name.cs(), -1)) {
            while (numCols() > 0) delCol(1);
            return false;
        }
    }
    return true;
}
