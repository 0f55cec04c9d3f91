// The text forms a table writes to a file: the column form (a title line of
// dashed names, then aligned cells), the data form (one "name value" line a
// cell), HTML and LaTeX, with the cell formatter of the column form and the
// check of a column's format.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "arrays/arraytexts.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "base/vunts.h"
#include "base/vunmessages.h"
#include "values/classformats.h"
#include "base/specialsymbols.h"
#include "base/validformat.h"
#include "values/values.h"

namespace {

// The column form's line buffer is handed on when it holds this much.
constexpr int kColumnLineBytes = 10240;
// The widest column the column form pads to.
constexpr int kMaxColumnWidth = 100;

bool pagerStopped() {
    const VunHooks& hooks = vunHooks();
    return hooks.pagerQuit != nullptr && hooks.pagerQuit();
}

bool isEmptyText(const char* text) { return text == nullptr || *text == '\0'; }

// The element type a column's format is checked against: a column that
// takes any value is checked against its own type.
VType formatTypeOf(Value* column) {
    const VType element = columnElementType(column);
    return element == VTUnknown ? column->type() : element;
}

// Entry `c` (1-based) of one of the table's writer lists; null beyond it.
const char* listEntry(const Array<char*>* list, int c) {
    if (list == nullptr || c - 1 >= list->size) return nullptr;
    return list->data[c - 1];
}

// The precision of a format: p of the first ".p" after its "%"; -1 without.
int precisionOf(const char* format) {
    const char* percent = std::strchr(format, '%');
    if (percent == nullptr) return -1;
    for (const char* p = percent + 1; *p != '\0'; ++p) {
        if (*p == '.') return std::atoi(p + 1);
        if (std::strchr("-+ #0123456789", *p) == nullptr) break;
    }
    return -1;
}

// How the text form writes one column: the format of its numbers (null:
// the cell writer's own), and whether its cells go bare.
struct TextFormColumn {
    const char* format = nullptr;
    bool bare = false;
};

// One written column of the column form.
struct ColumnPlan {
    int column;  // 1-based
    VunString title;
    VunString format;  // empty: default formatting
    int width;
};

// The header line of a text object, "#>T name", to `text`.
void appendHeaderLine(VunString& text, const VunString& prefix, const char* name) {
    text += prefix;
    text += " ";
    text += name != nullptr ? name : "";
    text += "\n";
}

}  // namespace

bool validFormatOfColumn(const char* format, Value* column, char* corrected) {
    return validFormat(format, formatTypeOf(column), corrected);
}

int TableValue::Sprintf(VunString& buffer, int row, int column, const char* format, int width,
                        bool plain) {
    const int start = buffer.length();
    BaseArrayValue* array = AtCol(column);
    const bool formatted = !isEmptyText(format);
    if (array == nullptr || array->isNull(row - 1)) {
        if (!plain) buffer += "null";
    } else {
        switch (array->type()) {
        case VTRarray: {
            // A real without a format goes into a file in its exact text.
            const double x = static_cast<RarrayValue*>(array)->storage().data[row - 1];
            buffer += !formatted && exactRealsOn()
                          ? roundTripText(x)
                          : formatNumber(x, formatted ? format : "%g", VTReal, "%g");
            break;
        }
        case VTIarray:
            buffer += formatNumber(static_cast<IarrayValue*>(array)->storage().data[row - 1],
                                   formatted ? format : "%d", VTInteger, "%d");
            break;
        case VTSarray: {
            const VunString& text = static_cast<SarrayValue*>(array)->text(row - 1);
            VunString shown = formatted && validFormat(format, VTString, nullptr)
                                  ? VunString::printf(format, text.cs() ? text.cs() : "")
                                  : text;
            buffer += "\"";
            replaceSpecialSymbols(shown, buffer, plain);
            buffer += "\"";
            break;
        }
        default: {
            if (array->type() == VTArray &&
                static_cast<ArrayValue*>(array)->getElementType() == VTNull) {
                buffer += "null";
                break;
            }
            ValueRef cell = ValueRef::adopt(array->at(row, nullptr));
            if (!cell || cell->type() == VTNull) {
                buffer += "null";
                break;
            }
            const bool exact = !formatted && exactRealsOn();
            VunString text = fileCellText(cell.get(), formatted ? format : nullptr, exact);
            if ((cell->isArray() || cell->isClassInstance()) && width > 0 && text.length() > width)
                text = VunString(text.cs(), width);
            buffer += "\"";
            buffer += text;
            buffer += "\"";
            break;
        }
        }
    }
    const int length = buffer.length() - start;
    if (length < width) buffer += VunString(width - length, ' ');
    return buffer.length() - start;
}

bool TableValue::asColToWrite(VunOut& out, const char* name, const char*, const char* delimiter,
                              bool header, bool plain) {
    if (isEmptyText(delimiter)) delimiter = " ";
    if (formulas != nullptr && !inRecalc) do_recalc();
    const Array<char*>* names = getNewColNames();
    const Array<char*>* formats = getFieldFmt();
    const int columns = numCols();
    const int rows = numRows();
    // With the real class's default format, real columns are written in
    // their exact texts (see ExactRealsScope).
    const bool exact = exactReals();
    VunString text("");
    if (header) appendHeaderLine(text, getTypePrefix(), name);

    std::vector<ColumnPlan> plans;
    for (int c = 1; c <= columns; ++c) {
        BaseArrayValue* array = AtCol(c);
        const char* outputName = listEntry(names, c);
        const bool left =
            names != nullptr && c - 1 < names->size && outputName != nullptr && *outputName == '\0';
        const char* format = nullptr;
        if (formats != nullptr) {
            format = listEntry(formats, c);
        } else if (!left) {
            const VType element = formatTypeOf(array);
            if (array->type() == VTRarray)
                format = exact ? nullptr : _getClassFormat(VTReal, nullptr);
            else if (array->type() == VTArray && element == VTDate)
                format = _getClassFormat(VTDate, nullptr);
            else if (array->type() == VTIarray)
                format = _getClassFormat(VTInteger, nullptr);
        }
        const VunString title(outputName != nullptr ? outputName : colName(c));
        // An empty field-format entry leaves the column out; an empty class
        // format is no format.
        if (left || (formats != nullptr && format != nullptr && *format == '\0')) continue;
        if (format != nullptr && *format == '\0') format = nullptr;
        VunString kept(format != nullptr ? format : "");
        const VType type = array->type();
        if (format != nullptr && (type == VTIarray || type == VTRarray || type == VTSarray) &&
            !validFormatOfColumn(format, array, nullptr)) {
            warn("wrong format for column '%s'='%s' will ignored\n", title.cs(), format);
            kept = "";
        }
        plans.push_back({c, title, kept, 0});
    }

    // Widths: the first cell and the title, widened for string columns.
    for (ColumnPlan& plan : plans) {
        const int size = colSize(plan.column);
        int width;
        if (rows == 0) {
            width = size;
        } else {
            VunString first("");
            const int cell = Sprintf(first, 1, plan.column, plan.format.cs(), 0, plain);
            width = std::max(cell, plan.title.length());
            if (AtCol(plan.column)->type() == VTSarray && size > width) {
                const char* format = listEntry(formats, plan.column);
                if (format == nullptr || plan.format.isEmpty()) {
                    width = size;
                } else {
                    const int p = precisionOf(plan.format.cs());
                    if (p < 0)
                        width = size;
                    else if (p + 2 < size - 2)
                        width = std::max(p + 2, plan.title.length());
                    else
                        width = std::max(size, plan.title.length());
                }
            }
        }
        plan.width = std::min(width, kMaxColumnWidth);
    }

    text += "#>-";
    for (const ColumnPlan& plan : plans) {
        std::string piece(plan.title.cs(), size_t(plan.title.length()));
        if (piece.find(' ') != std::string::npos) piece = "\"" + piece + "\"";
        if (int(piece.size()) < plan.width) piece.append(size_t(plan.width) - piece.size(), ' ');
        piece += delimiter;
        const size_t last = piece.find_last_not_of(' ');
        if (last == std::string::npos) {
            piece.assign(piece.size(), '-');
        } else {
            for (size_t i = last + 1; i < piece.size(); ++i) piece[i] = '-';
            for (size_t i = 0; i < piece.size() && piece[i] == ' '; ++i) piece[i] = '-';
        }
        text += VunString(piece.c_str(), int(piece.size()));
    }
    text += "\n";

    for (int r = 1; r <= rows; ++r) {
        text += "   ";
        for (const ColumnPlan& plan : plans) {
            Sprintf(text, r, plan.column, plan.format.cs(), plan.width, plain);
            text += delimiter;
        }
        text += "\n";
        if (text.length() >= kColumnLineBytes) {
            writePiece(out, text);
            text = "";
        }
        if (pagerStopped()) break;
    }
    writePiece(out, text);
    return true;
}

bool TableValue::asTextFormToWrite(VunOut& out, const char* name, const char* delimiter,
                                   bool header) {
    if (isEmptyText(delimiter)) delimiter = " ";
    VunString intFormat;
    VunString realFormat;
    prepareWrite(intFormat, realFormat);
    // With the real class's default format, reals are written in their
    // exact texts (see ExactRealsScope). A column of 64-bit integers is
    // written bare (`bare`), as numbers are, so that the reader types it
    // again; the cell writer would quote it.
    const bool exact = exactReals();
    const int columns = numCols();
    std::vector<TextFormColumn> plans(static_cast<size_t>(columns) + 1);
    for (int c = 1; c <= columns; ++c) {
        BaseArrayValue* array = AtCol(c);
        TextFormColumn& plan = plans[static_cast<size_t>(c)];
        if (array->type() == VTRarray && !exact) plan.format = realFormat.cs();
        if (array->type() == VTIarray) plan.format = intFormat.cs();
        plan.bare = array->type() == VTArray && columnElementType(array) == VTInteger;
    }
    VunString text("");
    if (header) appendTextFormTitles(text, name, delimiter);
    const int rows = numRows();
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            if (c > 1) text += delimiter;
            const TextFormColumn& plan = plans[static_cast<size_t>(c)];
            ValueRef cell;
            if (plan.bare && !AtCol(c)->isNull(r - 1))
                cell = ValueRef::adopt(AtCol(c)->at(r, nullptr));
            if (cell)
                text += cell->asString(nullptr, nullptr);
            else
                Sprintf(text, r, c, plan.format, 0, false);
        }
        text += "\n";
        if (text.length() >= kColumnLineBytes) {
            writePiece(out, text);
            text = "";
        }
    }
    writePiece(out, text);
    return true;
}

void TableValue::appendTextFormTitles(VunString& text, const char* name, const char* delimiter) {
    appendHeaderLine(text, getTypePrefix(), name);
    // Names are quoted so that the characters that split a title line stay
    // in them.
    for (int c = 1; c <= numCols(); ++c) {
        if (c > 1) text += delimiter;
        text += "\"";
        replaceSpecialSymbols(VunString(colName(c)), text, false);
        text += "\"";
    }
    text += "\n";
}

bool TableValue::asDatToWrite(VunOut& out, const char* name, const char*, const char* delimiter,
                              bool header, bool) {
    if (formulas != nullptr && !inRecalc) do_recalc();
    VunString text("");
    if (header) {
        text += "#>T ";
        text += name != nullptr ? name : "";
        text += " data '";
        text += delimiter != nullptr ? delimiter : "";
        text += "'\n";
    }
    const int columns = numCols();
    const int rows = numRows();
    const bool exact = exactReals();
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            text += colName(c);
            text += " ";
            ValueRef cell = ValueRef::adopt(AtCol(c)->at(r, nullptr));
            text += cell ? fileCellText(cell.get(), nullptr, exact) : VunString("null");
            // The data reader drops exactly this one blank after a value.
            text += " \n";
        }
        if (r < rows) text += "\n";
        if (text.length() >= kColumnLineBytes) {
            writePiece(out, text);
            text = "";
        }
        if (pagerStopped()) break;
    }
    writePiece(out, text);
    return true;
}

namespace {

// A cell of the HTML and LaTeX forms: numbers through the class formats,
// anything else by its text; every text escaped for the markup (`tex`: for
// TeX, else for HTML), so that data never turns into markup. A missing cell
// is an empty one.
VunString markupCell(TableValue* table, int row, int column, const VunString& intFormat,
                     const VunString& realFormat, bool exact, bool tex) {
    BaseArrayValue* array = table->AtCol(column);
    if (array->isNull(row - 1)) return VunString("");
    VunString text;
    switch (array->type()) {
    case VTRarray: {
        // With the real class's default format, a file gets the exact text.
        const double value = static_cast<RarrayValue*>(array)->storage().data[row - 1];
        return exact ? roundTripText(value) : formatNumber(value, realFormat.cs(), VTReal, "%f");
    }
    case VTIarray:
        return formatNumber(static_cast<IarrayValue*>(array)->storage().data[row - 1],
                            intFormat.cs(), VTInteger, "%d");
    case VTSarray: text = static_cast<SarrayValue*>(array)->text(row - 1); break;
    default: {
        ValueRef cell = ValueRef::adopt(array->at(row, nullptr));
        if (!cell || cell->type() == VTNull) return VunString("");
        text = cell->asString(nullptr, nullptr);
    }
    }
    if (text.isNull()) return VunString("");
    return tex ? text.escapedForTex() : text.asHtml();
}

}  // namespace

bool TableValue::asHtmToWrite(VunOut& out, const char*, const char*, const char*, bool header,
                              bool) {
    VunString intFormat;
    VunString realFormat;
    prepareWrite(intFormat, realFormat);
    const bool exact = exactReals();
    const int columns = numCols();
    const int rows = numRows();
    VunString text("<table>\n");
    if (header) {
        text += "<tr>";
        for (int c = 1; c <= columns; ++c)
            text += VunString("<td>") + VunString(colName(c)).asHtml() + "</td>";
        text += "</tr>\n";
    }
    for (int r = 1; r <= rows; ++r) {
        text += "<tr>";
        for (int c = 1; c <= columns; ++c) {
            text += "<td>";
            text += markupCell(this, r, c, intFormat, realFormat, exact, false);
            text += "</td>";
        }
        text += "</tr>\n";
        if (text.length() >= kColumnLineBytes) {
            writePiece(out, text);
            text = "";
        }
    }
    text += "</table>";
    writePiece(out, text);
    return true;
}

VunString TableValue::asTexToWrite(const char* name, bool header) {
    VunString intFormat;
    VunString realFormat;
    prepareWrite(intFormat, realFormat);
    const bool exact = exactReals();
    const VunString b("  ");
    const int columns = numCols();
    const int rows = numRows();
    const char* caption = name != nullptr ? name : "";
    VunString text("\\begin{table}[h]\n");
    text += b + "\\centering\n";
    text += b + b + "\\begin{tabular}{|" + VunString(columns, 'c') + "|} \\hline\n";
    if (header) {
        text += b + b + b;
        for (int c = 1; c <= columns; ++c) {
            if (c > 1) text += " & ";
            text += VunString(colName(c)).escapedForTex();
        }
        text += " \\\\ \\hline\n";
    }
    for (int r = 1; r <= rows; ++r) {
        text += b + b + b;
        for (int c = 1; c <= columns; ++c) {
            if (c > 1) text += " & ";
            text += markupCell(this, r, c, intFormat, realFormat, exact, true);
        }
        text += r == rows ? " \\\\ \\hline\n" : " \\\\ \n";
    }
    text += b + b + "\\end{tabular}\n";
    text += b + "\\caption{" + VunString(caption).escapedForTex() + "}\n";
    text += b + "\\label{tab:" + caption + "}\n";
    text += "\\end{table}\n";
    return text;
}
