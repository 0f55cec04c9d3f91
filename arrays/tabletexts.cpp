// The text forms of a table: the writer entry point by style, the CSV form
// (also the form the show instruction uses, with a tab between cells), the
// short and display texts.
#include <cstring>

#include "arrays/arraytexts.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/vunts.h"
#include "base/validformat.h"
#include "values/realvalues.h"
#include "values/classtable.h"
#include "values/valuemakers.h"

namespace {

// Text collected before it is handed to the output stream.
constexpr int kFlushAt = 1 << 16;

void flushText(VunOut& out, VunString& text) {
    if (text.length() > 0) writeToStream(out, text.cs(), text.length());
    text = "";
}

// Open ExactRealsScope objects.
int exactRealsDepth = 0;

// The text of cell `row` (1-based) of `column` for the CSV form; reals in
// their exact texts with `exact`.
void appendCsvCell(VunString& line, Value* column, int row, const VunString& intFormat,
                   const VunString& realFormat, const char* delimiter, bool exact, bool quotes) {
    if (column->isNull(row - 1)) return;
    switch (column->type()) {
    case VTIarray: {
        const Array<int>& v = static_cast<IarrayValue*>(column)->storage();
        if (row <= v.size) line += VunString::printf(intFormat.cs(), v.data[row - 1]);
        return;
    }
    case VTRarray: {
        const Array<double>& v = static_cast<RarrayValue*>(column)->storage();
        if (row > v.size) return;
        line += exact ? roundTripText(v.data[row - 1])
                      : VunString::printf(realFormat.cs(), v.data[row - 1]);
        return;
    }
    case VTSarray: {
        const StringArray& v = static_cast<SarrayValue*>(column)->storage();
        if (row <= v.size) line += escapeForCsv(v.data[row - 1].cs(), delimiter, quotes);
        return;
    }
    default: break;
    }
    ValueRef cell = ValueRef::adopt(column->at(row, nullptr));
    if (!cell || cell->type() == VTNull) return;
    line += escapeForCsv(fileCellText(cell.get(), nullptr, exact).cs(), delimiter, quotes);
}

}  // namespace

ExactRealsScope::ExactRealsScope() { ++exactRealsDepth; }

ExactRealsScope::~ExactRealsScope() { --exactRealsDepth; }

bool exactRealsOn() { return exactRealsDepth > 0; }

bool exactReals() {
    if (exactRealsDepth == 0) return false;
    const VunString format = classFormatAt(nullptr, VTReal);
    return format.isEmpty() || format == "%f";
}

VunString fileCellText(Value* cell, const char* format, bool exact) {
    if (exact && cell->type() == VTReal)
        return roundTripText(static_cast<RealValue*>(cell)->value());
    return cell->asString(format, nullptr);
}

VunString escapeForCsv(const char* text, const char* delimiter, bool quotes) {
    if (text == nullptr) return "";
    // A double quote anywhere is doubled inside a quoted field, as every CSV
    // reader expects; a carriage return ends the row for CSV readers like a
    // line feed.
    const bool quote =
        std::strpbrk(text, quotes ? "\"\n\r" : "\n\r") != nullptr ||
        (delimiter != nullptr && delimiter[0] != '\0' && std::strstr(text, delimiter) != nullptr);
    if (!quote) return text;
    return VunString(text).quotedForCsv();
}

void getFormats(VunString& intFormat, VunString& realFormat, Interpreter* I) {
    realFormat = classFormatAt(I, VTReal);
    if (realFormat.isEmpty()) realFormat = "%f";
    // A class format that does not fit reals is never handed to the
    // formatter: it would read an argument that is not there.
    if (!validFormat(realFormat.cs(), VTReal, nullptr)) realFormat = "%f";
    intFormat = classFormatAt(I, VTInteger);
    if (intFormat.isEmpty() || !validFormat(intFormat.cs(), VTInteger, nullptr)) intFormat = "%d";
}

void TableValue::prepareWrite(VunString& intFormat, VunString& realFormat) {
    if (formulas != nullptr && !inRecalc) do_recalc();
    getFormats(intFormat, realFormat, nullptr);
}

bool TableValue::asCsvToWrite(VunOut& out, const char*, const char*, const char* delimiter,
                              bool header, bool plain) {
    if (delimiter == nullptr || delimiter[0] == '\0') delimiter = ",";
    VunString intFormat;
    VunString realFormat;
    prepareWrite(intFormat, realFormat);
    const bool exact = exactReals();
    const int columns = numCols();
    VunString text;
    if (header) {
        for (int c = 1; c <= columns; ++c) {
            if (c > 1) text += delimiter;
            text += escapeForCsv(colName(c), delimiter, !plain);
        }
        text += "\n";
    }
    const int rows = numRows();
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            if (c > 1) text += delimiter;
            appendCsvCell(text, item(c - 1), r, intFormat, realFormat, delimiter, exact, !plain);
        }
        text += "\n";
        if (text.length() >= kFlushAt) flushText(out, text);
    }
    flushText(out, text);
    return true;
}

bool TableValue::write(VunOut& out, const char* name, const char* format, const char* separator,
                       bool header, RWStyle style) {
    switch (static_cast<int>(style)) {
    case 3: return asColToWrite(out, name, format, separator, header, false);
    case 4: return asDatToWrite(out, name, format, separator, header, false);
    case 5: return asHtmToWrite(out, name, format, separator, header, false);
    case 8: {
        const VunString bytes = asXlsToWrite(name, format, separator, header, false);
        if (bytes.length() > 0) writeToStream(out, bytes.cs(), bytes.length());
        return bytes.length() > 0;
    }
    case 10: {
        const VunString text = asTexToWrite(name, header);
        writePiece(out, text);
        return true;
    }
    // The text style is also the display of a table, which keeps its
    // quotes as they are.
    case 2: return asCsvToWrite(out, name, format, separator, header, true);
    default: return asCsvToWrite(out, name, format, separator, header, false);
    }
}

VunString TableValue::asShortString(char*) {
    return VunString::printf("0 headers, %d arrays[%d]", numCols(), numRows());
}

VunString TableValue::asString(const char* format, const char* format2) {
    // The items of a table's text are its columns (not its rows, which the
    // collection's positions give), each under its name.
    return bracedList(numCols(), format2, [&](int i, VunString& out) {
        BaseArrayValue* column = AtCol(i + 1);
        if (column == nullptr) return false;
        const char* name = colName(i + 1);
        if (name != nullptr && *name != '\0') {
            out += name;
            out += "=";
        }
        out += column->asString(format, format2);
        return true;
    });
}

void TableValue::print() { show("", nullptr, nullptr, false); }

Value* TableValue::asStringValue(Interpreter*) {
    return makeStringValue(asString(nullptr, nullptr));
}
