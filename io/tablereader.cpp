// The table readers (text, column, data and CSV forms) behind
// `TableValue::fromText` and `fromTextReg`, and the matrix reader.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "arrays/basearrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/exceptions.h"
#include "base/vunmessages.h"
#include "containers/vunmatrix.h"
#include "io/fieldscaner.h"
#include "io/textcells.h"
#include "io/textreaders.h"
#include "values/classtable.h"
#include "values/stringvalues.h"

namespace {

// The characters that split a title line into column names.
constexpr const char* kTitleDelimiters = " -#>;:,|/\\*\t";

bool isTitleLine(const VunString& line, bool header) {
    if (header) return true;
    const char* text = line.cs();
    return std::strstr(text, "--") != nullptr || std::strstr(text, "#>") != nullptr ||
           std::strstr(text, "**") != nullptr;
}

// The work state of one table read: per column, in file order, its type,
// name and array (one reference each, released unless handed to the table).
class TableBuild {
public:
    TableBuild(Interpreter* I, const Array<VType>* listed) : I_(I), listed_(listed) {
        if (listed_ == nullptr) return;
        int k = 0;
        for (int j = 0; j < listed_->size; ++j) {
            listedColumns_.push_back(listed_->data[j] != 0 ? k : -1);
            if (listed_->data[j] != 0) ++k;
        }
        keptListed_ = k;
    }
    ~TableBuild() {
        for (int i = 0; i < columns_.size; ++i) columns_.data[i]->release();
    }
    TableBuild(const TableBuild&) = delete;
    TableBuild& operator=(const TableBuild&) = delete;

    // The column of the 0-based field `j`: -1 when the type list skips it
    // (an entry 0); a field beyond the list's end is kept, after the listed
    // ones, and its type is guessed. `j` without a list.
    int columnOf(int j) const {
        if (listed_ == nullptr) return j;
        if (j < listed_->size) return listedColumns_[static_cast<size_t>(j)];
        return keptListed_ + (j - listed_->size);
    }
    // The listed type of field `j`, or 0.
    VType listedType(int j) const {
        return listed_ != nullptr && j < listed_->size ? listed_->data[j] : VTUnknown;
    }
    bool hasList() const { return listed_ != nullptr; }

    void addColumn(const VunString& name) {
        auto* column = new SarrayValue(0, "");
        column->addRef();
        columns_.insertAt(columns_.size, column);
        types_.insertAt(types_.size, VTString);
        names_.push_back(name);
        nullFields_.push_back(0);
        cells_.emplace_back();
    }
    int count() const { return columns_.size; }

    // The fields of `scanner` (its line set) as the columns' names.
    void nameColumns(FieldScaner& scanner) {
        for (int j = 0; scanner.next(); ++j) {
            if (columnOf(j) >= 0) addColumn(scanner.text());
            if (scanner.csvMode() && scanner.atEnd()) break;
        }
    }
    // As many columns as `scanner` has fields, named A, B, C ...
    void defaultColumns(FieldScaner& scanner) {
        for (int j = 0; scanner.next(); ++j) {
            if (columnOf(j) >= 0) addColumn(VunString::stdColumnName(count()));
            if (scanner.csvMode() && scanner.atEnd()) break;
        }
    }

    // Appends the fields of one data line; `first` types the columns (the
    // listed type, else the guess of the field). Too many fields abandon
    // the read after the message.
    void appendLine(FieldScaner& scanner, bool first, int lineNumber) {
        // The fields that are kept fill the columns in order, so the
        // columns from `filled` on got none.
        int filled = 0;
        for (int j = 0; scanner.next(); ++j) {
            const int k = columnOf(j);
            if (k < 0) {
                if (scanner.csvMode() && scanner.atEnd()) break;
                continue;
            }
            if (k >= count()) {
                vun_wrer("wrong columns count [%d vs %d] in string number '%d'\n", j + 1, count(),
                         lineNumber);
                throw ERunFunction();
            }
            if (first) {
                const VType listed = listedType(j);
                types_.data[k] = listed != VTUnknown
                                     ? listed
                                     : guessType(scanner.text(), scanner.isQuoted(), I_);
                Array<VType> asText(0);
                appendField(k, scanner, asText, columns_, &cells_[static_cast<size_t>(k)], I_);
            } else {
                appendField(k, scanner, types_, columns_, &cells_[static_cast<size_t>(k)], I_);
            }
            if (scanner.isNullWord() || scanner.isNull()) ++nullFields_[static_cast<size_t>(k)];
            ++filled;
            if (scanner.csvMode() && scanner.atEnd()) break;
        }
        for (int k = filled; k < count(); ++k) {
            columns_.data[k]->appendNull();
            ++nullFields_[static_cast<size_t>(k)];
        }
        if (first) {
            // The texts of the first line, kept for the number columns they
            // make (later lines keep theirs as they are appended).
            for (int k = 0; k < count(); ++k) {
                const VType type = types_.data[k];
                if (type != VTInteger && type != VTLong && type != VTReal) continue;
                BaseArrayValue* column = columns_.data[k];
                if (column->type() != VTSarray || column->size(0, -1) == 0 || column->isNull(0))
                    continue;
                const VunString& text = static_cast<SarrayValue*>(column)->text(0);
                cells_[static_cast<size_t>(k)].noteNumber(
                    0, numberForm(text.cs(), text.length(), type == VTReal), text.cs(),
                    text.length());
            }
            convertColumns(types_, columns_, I_, -1);
        }
    }

    // Types again each string column whose first element is null, by the
    // type that every one of its other elements fits (the first of them
    // alone made "", "12", "abc" an integer column and lost "abc"), then
    // hands every column to `table`.
    void finish(TableValue* table) {
        for (int k = 0; k < count(); ++k) {
            BaseArrayValue* column = columns_.data[k];
            if (column->type() != VTSarray || column->size(0, -1) == 0 || !column->isNull(0))
                continue;
            auto* texts = static_cast<SarrayValue*>(column);
            VType type = VTUnknown;
            for (int i = 1; i < texts->size(0, -1) && type != VTString; ++i)
                if (!texts->isNull(i))
                    type = widerGuess(type, guessType(texts->text(i), false, I_));
            if (type != VTUnknown && type != VTString)
                columns_.data[k] = convertColumn(type, column, I_);
        }
        for (int k = 0; k < count(); ++k) {
            warnUnread(k);
            table->addColumn(columns_.data[k], names_[static_cast<size_t>(k)].cs(), -1);
        }
    }

private:
    // A text that a date column (or a column the type list types) cannot
    // take becomes a null: such cells are counted, so that no data goes
    // missing without a word. Other columns change their type instead.
    void warnUnread(int k) {
        BaseArrayValue* column = columns_.data[k];
        const VType type = elementTypeOf(column);
        const bool listed = hasList() && listedAt(k) != VTUnknown;
        if (type == VTString || (type != VTDate && !listed)) return;
        const int rows = column->size(0, -1);
        int nulls = 0;
        for (int i = 0; i < rows; ++i) nulls += column->isNull(i) ? 1 : 0;
        const int unread = nulls - nullFields_[static_cast<size_t>(k)];
        if (unread <= 0) return;
        warn("%d cells of column '%s' could not be read as %s\n", unread,
             names_[static_cast<size_t>(k)].cs(), classNameAt(I_, type).cs());
    }
    // The listed type of column `k`, or 0 for a column after the list.
    VType listedAt(int k) const {
        for (int j = 0; j < listed_->size; ++j)
            if (listedColumns_[static_cast<size_t>(j)] == k) return listed_->data[j];
        return VTUnknown;
    }

    Interpreter* I_;
    const Array<VType>* listed_;
    std::vector<int> listedColumns_;  // per listed field: its column, -1 when skipped
    int keptListed_ = 0;              // the columns the list keeps
    std::vector<int> nullFields_;     // per column: fields that were null in the file
    std::vector<TextCells> cells_;    // per column: the texts its string cells share
    Array<VType> types_{0};
    Array<BaseArrayValue*> columns_{0};
    std::vector<VunString> names_;
};

// ---- the data form ----

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The columns of a data-form read by name, with the row count.
struct DataColumns {
    std::vector<VunString> names;
    std::vector<SarrayValue*> columns;  // one reference each
    int rows = 0;
    ~DataColumns() {
        for (SarrayValue* c : columns) c->release();
    }
    int find(const VunString& name) const {
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) return static_cast<int>(i);
        }
        return -1;
    }
};

}  // namespace

// Whether `line` holds a word (letters, digits, '_'): the first one is the
// name; the value is the rest of the line from one character after it,
// without the one blank the data-form writer puts after every value.
bool splitNameValue(const VunString& line, VunString& name, VunString& value) {
    const int n = line.length();
    int i = 0;
    while (i < n && !isWordChar(line[i])) ++i;
    if (i == n) return false;
    const int start = i;
    while (i < n && isWordChar(line[i])) ++i;
    name = line.mid(start, i - start);
    value = line.mid(i + 1, -1);
    if (!value.isNull() && value.length() > 0 && value[value.length() - 1] == ' ')
        value.resize(value.length() - 1);
    return true;
}

namespace {

// Reads one record from `line` on (see `TableValue::fromText`); false when
// the input ended.
bool readDataRec(DataColumns& data, VunIn& in, VunString& line, bool several) {
    const int n = data.rows;
    VunString name, value;
    bool more = true;
    while (splitNameValue(line, name, value)) {
        const int k = data.find(name);
        if (k < 0) {
            auto* column = new SarrayValue(0, "");
            column->addRef();
            for (int i = 0; i < n; ++i) column->appendNull();
            data.names.push_back(name);
            data.columns.push_back(column);
            if (value.isNull())
                column->appendNull();
            else
                column->appendItem(value);
        } else if (data.columns[static_cast<size_t>(k)]->size(0, -1) == n) {
            SarrayValue* column = data.columns[static_cast<size_t>(k)];
            if (value.isNull())
                column->appendNull();
            else
                column->appendItem(value);
        } else {
            // The name came twice in this record: the values join.
            SarrayValue* column = data.columns[static_cast<size_t>(k)];
            VunString joined = column->isNull(n) ? VunString("") : column->text(n);
            joined += "\n";
            if (!value.isNull()) joined += value;
            ValueRef item(new StringValue(joined));
            column->set_at(n + 1, item.get());
        }
        if (!readTextLine(in, line, several, false)) {
            more = false;
            break;
        }
    }
    if (more) more = readTextLine(in, line, several, false);
    for (SarrayValue* column : data.columns) {
        if (column->size(0, -1) == n) column->appendNull();
    }
    data.rows = n + 1;
    return more;
}

void readDataForm(TableValue* table, VunIn& in, VunString& line, bool several, Interpreter* I) {
    DataColumns data;
    while (readDataRec(data, in, line, several)) {
    }
    for (size_t k = 0; k < data.columns.size(); ++k) {
        table->addColumn(data.columns[k], data.names[k].cs(), -1);
    }
    for (size_t k = 0; k < data.columns.size(); ++k) {
        SarrayValue* column = data.columns[k];
        const VunString first =
            column->size(0, -1) == 0 || column->isNull(0) ? VunString("") : column->text(0);
        table->convertColumn(static_cast<int>(k) + 1, guessType(first, false, I));
    }
}

// The table reader with `scanner` (a FieldScaner or a RegexpFieldScaner
// whose expression is `delimiter`).
bool readTable(TableValue* table, FieldScaner& scanner, bool regexp, Interpreter* I, VunIn& in,
               VunString& name, const char* delimiter, bool several, RWStyle style, bool header) {
    const bool csv = style == kTextStyleCsv;
    std::optional<InputComments> comments;
    if (!csv) comments.emplace(in, true);
    int form = style;
    VunString headerDelimiter("");
    VunString line;
    const VunString caller = delimiter != nullptr ? VunString(delimiter) : VunString("");
    const VunString csvDelimiters = caller.isEmpty() ? VunString(",") : caller;
    if (!checkHeader(table, in, name, line, I, &form, &headerDelimiter, true, csvDelimiters.cs()))
        return false;
    VunString d = headerDelimiter;
    d += caller;

    if (!csv && form == kTextStyleData) {
        readDataForm(table, in, line, several, I);
        return !several || endsObject(line);
    }

    TableBuild build(I, table->getColTypes());
    int lineNumber = 1;
    bool hasRows = true;
    if (csv) {
        scanner.setCsvMode(true);
        if (!regexp) scanner.setDelimiter(csvDelimiters.cs());
        // With the header flag the first line names the columns whatever it
        // holds: a title of years ("name,1959,1960") is still a title.
        scanner.setLine(line.cs());
        if (header) {
            build.nameColumns(scanner);
            lineNumber = 2;
            hasRows =
                readTextLine(in, line, false, true, true, csvDelimiters.cs()) && !line.isEmpty();
        } else {
            build.defaultColumns(scanner);
        }
    } else {
        if (isTitleLine(line, header)) {
            FieldScaner titles(line.cs(), kTitleDelimiters);
            build.nameColumns(titles);
            lineNumber = 2;
            hasRows = readTextLine(in, line, several, false) && !line.isEmpty();
        } else {
            scanner.setLine(line.cs());
            if (!regexp) scanner.setDelimiter(d.cs());
            build.defaultColumns(scanner);
        }
        if (!regexp) scanner.setDelimiter(d.cs());
    }

    if (hasRows) {
        scanner.setLine(line.cs());
        build.appendLine(scanner, true, lineNumber);
        for (bool firstRead = true;; firstRead = false) {
            const bool peek = !csv && (firstRead || several);
            if (!readTextLine(in, line, peek, true, csv, csvDelimiters.cs())) break;
            if (line.isEmpty() && !csv) break;
            if (line.isEmpty()) continue;
            scanner.setLine(line.cs());
            build.appendLine(scanner, false, ++lineNumber);
        }
    }
    build.finish(table);
    return !several || endsObject(line);
}

}  // namespace

bool TableValue::fromText(Interpreter* I, VunIn& in, VunString& name, const char* delimiter,
                          bool several, RWStyle style, bool header) {
    FieldScaner scanner(nullptr, delimiter != nullptr ? delimiter : "");
    return readTable(this, scanner, false, I, in, name, delimiter, several, style, header);
}

bool TableValue::fromTextReg(Interpreter* I, VunIn& in, VunString& name, const char* delimiter,
                             bool several, RWStyle style, bool header) {
    RegexpFieldScaner scanner(nullptr);
    scanner.setDelimiter(delimiter != nullptr ? delimiter : "");
    return readTable(this, scanner, true, I, in, name, delimiter, several, style, header);
}

// ---- the matrix reader ----

namespace {

bool isNumberStart(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// The numbers of a data line: its blank-separated words that begin like a
// number.
std::vector<double> lineNumbers(const VunString& line) {
    std::vector<double> numbers;
    const char* p = line.cs();
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
        if (*p == '\0') break;
        const char* word = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '\v' &&
               *p != '\f')
            ++p;
        if (isNumberStart(*word)) numbers.push_back(std::strtod(word, nullptr));
    }
    return numbers;
}

}  // namespace

bool MatrixValue::fromText(Interpreter* I, VunIn& in, VunString& name, const char*, bool several,
                           RWStyle, bool) {
    InputComments comments(in, true);
    VunString line;
    if (!checkHeader(this, in, name, line, I, nullptr, nullptr, true)) return false;
    std::vector<std::vector<double>> rows;
    while (!line.isEmpty()) {
        const char c = line[0];
        if (c != '!' && c != '#' && c != '*' && c != '>') rows.push_back(lineNumbers(line));
        if (!readTextLine(in, line, several, false)) break;
    }
    if (rows.empty()) return false;
    bool full = true, upper = true, lower = true;
    for (size_t j = 1; j < rows.size(); ++j) {
        const size_t before = rows[j - 1].size(), now = rows[j].size();
        full = full && now == before;
        upper = upper && now + 1 == before;
        lower = lower && now == before + 1;
    }
    if (!full && !upper && !lower) return false;
    const int nRows = static_cast<int>(rows.size());
    const int nCols = static_cast<int>(upper && !full ? rows.front().size() : rows.back().size());
    if (nRows == 0 || nCols == 0) return false;
    auto* m = new FloatMatrix(nRows, nCols, true);
    for (int j = 0; j < nRows; ++j) {
        const int from = upper && !full ? j : 0;
        const std::vector<double>& numbers = rows[static_cast<size_t>(j)];
        for (size_t k = 0; k < numbers.size(); ++k) {
            const int col = from + static_cast<int>(k);
            if (col >= nCols) break;
            m->q(j, col) = numbers[k];
            // A triangle is one half of a symmetric matrix.
            if (!full && col != j && col < nRows) m->q(col, j) = numbers[k];
        }
    }
    replaceMatrix(m);
    return !several || endsObject(line);
}
