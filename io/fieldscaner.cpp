// The field scanners of the table readers and the typed append of a field
// to its column.
#include "io/fieldscaner.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/datevalues.h"
#include "base/date_misc.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/exceptions.h"
#include "base/vunregex.h"
#include "io/textcells.h"
#include "io/textreaders.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"

namespace {

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

// Empties `s`, keeping its buffer when it is the only holder: the scanner
// reuses one string for every field.
void emptyKeepingBuffer(VunString& s) {
    if (s.isUnlinked())
        s.resize(0);
    else
        s = "";
}

// Whether the `n` bytes at `bytes` are `word` (lower case), case aside.
template <int N>
bool isWordNoCase(const char* bytes, int n, const char (&word)[N]) {
    if (n != N - 1) return false;
    for (int i = 0; i < n; ++i) {
        if (LowcaseChar(bytes[i]) != word[i]) return false;
    }
    return true;
}

}  // namespace

// ---- FieldScaner ---------------------------------------------------------------

FieldScaner::FieldScaner(const char* line, const char* delimiters) : pos_(line), field_("") {
    FieldScaner::setDelimiter(delimiters);
}

FieldScaner::~FieldScaner() = default;

void FieldScaner::setDelimiter(const char* text) {
    delimiters_ = text;
    std::memset(delimiterSet_, 0, sizeof delimiterSet_);
    if (text != nullptr) {
        for (const char* c = text; *c != '\0'; ++c)
            delimiterSet_[static_cast<unsigned char>(*c)] = true;
    }
    setStops();
}

void FieldScaner::setCsvMode(bool on) {
    csv_ = on;
    skipLeading_ = !on;
    setStops();
}

void FieldScaner::setStops() {
    std::memcpy(stops_, delimiterSet_, sizeof stops_);
    for (const unsigned char c : {'\0', '"', '\r', '\n'}) stops_[c] = true;
    if (!csv_) stops_[static_cast<unsigned char>('\\')] = true;
}

const VunString& FieldScaner::text() const {
    if (!copied_) {
        emptyKeepingBuffer(field_);
        if (size_ > 0) field_.quickAdd(data_, size_);
        copied_ = true;
    }
    return field_;
}

void FieldScaner::clearField() {
    data_ = nullptr;
    size_ = 0;
    copied_ = false;
    ready_ = atEnd_ = null_ = nullWord_ = quoted_ = false;
}

void FieldScaner::startCopy() {
    emptyKeepingBuffer(field_);
    copied_ = true;
}

void FieldScaner::unquote() {
    const int n = field_.length();
    if (n >= 2 && field_[0] == '"' && field_[n - 1] == '"') {
        char* bytes = field_.chars();
        std::memmove(bytes, bytes + 1, static_cast<size_t>(n - 2));
        field_.resize(n - 2);
        quoted_ = true;
    }
}

bool FieldScaner::takeEscape(bool& inQuotes) {
    const char c = *pos_;
    if (c == '\0') return false;  // a backslash at the end ends the field
    if (c >= '0' && c <= '9') {
        const char* digits = pos_;
        int value = 0;
        int n = 0;
        while (n < 3 && digits[n] >= '0' && digits[n] <= '9')
            value = value * 10 + (digits[n++] - '0');
        pos_ += n;
        if (value % 256 != 0) {
            field_.append(static_cast<char>(value));
            return true;
        }
        // No escape: the digits are text, and the field (or its quoted
        // section) ends here.
        field_.quickAdd(digits, n);
        if (inQuotes) {
            inQuotes = false;
            return true;
        }
        return false;
    }
    static const char kFrom[] = "abfnrtv";
    static const char kTo[] = "\a\b\f\n\r\t\v";
    const char* named = std::strchr(kFrom, c);
    field_.append(named != nullptr ? kTo[named - kFrom] : c);
    ++pos_;
    return true;
}

void FieldScaner::scanSpecial(const char* start) {
    bool inQuotes = false;
    bool ended = false;
    while (!ended && *pos_ != '\0') {
        // The run of plain characters in one step.
        const char* run = pos_;
        while (*pos_ != '\0' && *pos_ != '"' && *pos_ != '\\' && !isLineBreak(*pos_) &&
               (inQuotes || !isDelimiter(*pos_)))
            ++pos_;
        if (pos_ > run) field_.quickAdd(run, static_cast<int>(pos_ - run));
        const char c = *pos_;
        if (c == '\0') break;
        if (c == '"') {
            ++pos_;
            if (!inQuotes) {
                // In the CSV mode only a quote that starts the field
                // opens a section; elsewhere it is a plain character.
                inQuotes = !csv_ || pos_ - 1 == start;
                field_.append(c);
            } else if (csv_ && *pos_ == '"') {
                field_.append(c);  // a doubled quote is one quote character
                ++pos_;
            } else {
                inQuotes = false;
                field_.append(c);
            }
        } else if (c == '\\' && !csv_) {
            ++pos_;
            ended = !takeEscape(inQuotes);
        } else if (c == '\\') {
            field_.append(c);
            ++pos_;
        } else if (isLineBreak(c)) {
            if (csv_ && inQuotes) {
                field_.append(c);
                ++pos_;
            } else if (inQuotes) {
                inQuotes = false;  // the section ends, the break is not kept
                ++pos_;
            } else if (!csv_) {
                ended = true;
            } else {
                field_.append(c);
                ++pos_;
            }
        } else {
            break;  // a delimiter outside quotes
        }
    }
}

void FieldScaner::finishField() {
    if (!csv_) {
        int n = size_;
        while (n > 0 && isBlankOrTab(data_[n - 1])) --n;
        if (copied_ && n < field_.length()) field_.resize(n);
        size_ = n;
        if (isWordNoCase(data_, size_, "null")) null_ = nullWord_ = true;
    } else if (isWordNoCase(data_, size_, "nan")) {
        null_ = true;
    }
    if (copied_) {
        unquote();
        useCopy();
    }
}

bool FieldScaner::next() {
    clearField();
    if (pos_ == nullptr) return false;
    if (!csv_ && *pos_ == '\0') return false;
    if (skipLeading_) {
        while (*pos_ != '\0' && isDelimiter(*pos_)) ++pos_;
    }
    if (!csv_) {
        while (*pos_ != '\0' && isWhite(*pos_)) ++pos_;
        if (*pos_ == '\0') return false;
    }
    if (isDelimiter(*pos_) || (csv_ && *pos_ == '\0')) {
        null_ = nullWord_ = true;
    } else {
        // Most fields are one run of plain characters up to a delimiter or
        // the end: they stay in the line. Any other stop takes the general
        // scan, which builds the field in the copy.
        const char* start = pos_;
        while (!stops_[static_cast<unsigned char>(*pos_)]) ++pos_;
        const char stop = *pos_;
        if (stop != '\0' && !isDelimiter(stop) && (csv_ || !isLineBreak(stop))) {
            startCopy();
            if (pos_ > start) field_.quickAdd(start, static_cast<int>(pos_ - start));
            scanSpecial(start);
            useCopy();
        } else {
            data_ = start;
            size_ = static_cast<int>(pos_ - start);
        }
        finishField();
    }
    ready_ = true;
    atEnd_ = *pos_ == '\0';
    if (csv_ && *pos_ != '\0' && isDelimiter(*pos_)) ++pos_;
    return true;
}

// ---- RegexpFieldScaner ---------------------------------------------------------

RegexpFieldScaner::RegexpFieldScaner(const char* line) : FieldScaner(line, nullptr), pattern_("") {}

RegexpFieldScaner::~RegexpFieldScaner() { delete regex_; }

void RegexpFieldScaner::setDelimiter(const char* pattern) {
    delete regex_;
    regex_ = nullptr;
    pattern_ = pattern != nullptr ? pattern : "";
    auto* compiled = new VunRegex(pattern_);
    const int error = compiled->compile(0);
    if (error != 0) {
        delete compiled;
        throw ERegexError{error};
    }
    regex_ = compiled;
}

bool RegexpFieldScaner::next() {
    clearField();
    if (pos_ == nullptr || *pos_ == '\0') return false;
    const char* start = pos_;
    const int length = static_cast<int>(std::strlen(start));
    int fieldEnd = length;
    int resume = length;
    // The first match of at least one character that begins outside double
    // quotes ends the field; a search finds the leftmost match, so every
    // position before it has none.
    int searchFrom = 0;
    bool inQuotes = false;
    int quotesTo = 0;  // quotes counted up to here
    while (regex_ != nullptr && searchFrom < length) {
        int from = 0, len = 0, mstart = 0, mlen = 0, err = 0;
        if (!regex_->match(start + searchFrom, from, len, mstart, mlen, err, length - searchFrom))
            break;
        const int at = searchFrom + mstart;
        for (; quotesTo < at; ++quotesTo) {
            if (start[quotesTo] == '"') inQuotes = !inQuotes;
        }
        if (!inQuotes && mlen > 0) {
            fieldEnd = at;
            resume = at + mlen;
            break;
        }
        searchFrom = at + 1;
    }
    startCopy();
    if (fieldEnd > 0) field_.quickAdd(start, fieldEnd);
    pos_ = start + resume;
    if (isWordNoCase(field_.cs(), field_.length(), "nan")) {
        null_ = true;
    } else {
        unquote();
    }
    useCopy();
    ready_ = true;
    atEnd_ = *pos_ == '\0';
    return true;
}

// ---- appendField -------------------------------------------------------------------

namespace {

// The element type a reader's column holds (VTLong for the general array
// of 64-bit integers).
VType columnType(BaseArrayValue* column) {
    switch (column->type()) {
    case VTIarray: return VTInteger;
    case VTRarray: return VTReal;
    case VTArray: {
        const VType element = static_cast<ArrayValue*>(column)->getElementType();
        return element == VTInteger ? VTLong : element;
    }
    default: return VTString;
    }
}

enum class Fit { Appended, Convert };

// One field as the append sees it: its bytes, its null flags, and its text
// as a string, which a scanner makes only when it is asked for.
struct FieldText {
    const char* data;
    int size;
    bool nullWord;
    bool null;
    const VunString* given;      // the caller's string, or null
    const FieldScaner* scanner;  // else the scanner holding the field
    TextCells* cells;            // the column's shared texts, or null

    const VunString& text() const { return given != nullptr ? *given : scanner->text(); }
    // The field as a string cell: the caller's string is shared, a
    // scanner's bytes are copied once, or shared with an equal cell before.
    VunString cell() const {
        if (given != nullptr) return given->isNull() ? VunString("") : *given;
        return cells != nullptr ? cells->cell(data, size) : VunString(data, size);
    }
    // The number cell just read into row `row` of a number column, written
    // in the form `form`.
    void noteNumber(int row, NumberForm form) const {
        if (cells != nullptr) cells->noteNumber(row, form, data, size);
    }
};

// The number column `numbers` as a column of its cells' texts as the file
// has them: each number written by the rule of `cells` (its shortest text,
// or its digits to the column's count of decimals), or the text kept for
// the cell. The general conversion writes the numbers by "%g"
// (3.14159265358979 became 3.14159, 007 became 7).
[[gnu::noinline, gnu::cold]] BaseArrayValue* textsOfNumbers(BaseArrayValue* numbers,
                                                            TextCells& cells, Interpreter* I) {
    const int n = numbers->size(0, -1);
    std::vector<VunString> texts(static_cast<size_t>(n));
    const VType type = numbers->type();
    const int decimals = cells.numberDecimals();
    for (int i = 0; i < n; ++i) {
        if (numbers->isNull(i)) continue;
        char buffer[400];
        char* end = buffer;
        if (type == VTIarray) {
            end = std::to_chars(buffer, buffer + sizeof buffer,
                                static_cast<IarrayValue*>(numbers)->item(i))
                      .ptr;
        } else if (type == VTRarray) {
            const double x = static_cast<RarrayValue*>(numbers)->item(i);
            // Fixed, as plain cells are written (1e-05 was 0.00001); a number
            // beyond what a buffer holds fixed was kept as its text.
            const std::to_chars_result got =
                decimals >= 0
                    ? std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed,
                                    decimals)
                    : std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
            end = got.ec == std::errc() ? got.ptr
                                        : std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
        } else {
            Value* cell = numbers->at(i + 1, I);  // held once
            if (cell != nullptr) {
                texts[static_cast<size_t>(i)] = cell->asString(nullptr, nullptr);
                cell->release();
            }
            continue;
        }
        texts[static_cast<size_t>(i)] = VunString(buffer, static_cast<int>(end - buffer));
    }
    // A kept text of a null cell ("nan", read as no number) is its text again.
    std::vector<bool> kept(static_cast<size_t>(n), false);
    for (size_t j = 0; j < cells.numberTexts(); ++j) {
        const int row = cells.numberRow(j);
        if (row < 0 || row >= n) continue;
        texts[static_cast<size_t>(row)] = cells.numberText(j);
        kept[static_cast<size_t>(row)] = true;
    }
    cells.dropNumberTexts();
    auto* strings = new SarrayValue(texts.data(), n);
    for (int i = 0; i < n; ++i)
        if (numbers->isNull(i) && !kept[static_cast<size_t>(i)]) strings->setNull(i);
    strings->addRef();
    numbers->release();  // drops its table link first
    return strings;
}

// The form of a decimal written [-]digits[.digits], without an exponent:
// `whole` digits before the point, the first of them `first`, and with a
// point `decimals` digits after it, the last of them `last`;
// `significant` of its digits count from the first that is not 0. Its
// number gives the text back only when the text has no leading zero and no
// bare point. Written with `decimals` decimals, it does when the text has
// at most 15 digits (a double keeps 15). Its shortest text is the text
// without a trailing 0 after the point, unless it is "-0", when it has at
// most 15 significant digits or, after a point, `most`: 17 for a text the
// short reader did not take (a double's shortest text has at most 17; a
// text of 16 or 17 is taken as written by a writer of shortest texts, and
// a whole number of 16 or more digits as one a real column may come to
// hold).
NumberForm decimalForm(bool negative, int whole, char first, bool point, int decimals, char last,
                       int significant, int most) {
    NumberForm form;
    if (whole == 0 || (first == '0' && whole > 1)) return form;
    if (!point) {
        form.shortest = significant <= 15 && !(negative && first == '0');
    } else if (decimals > 0) {
        if (whole + decimals <= 15) form.fixed = decimals;
        form.shortest = significant <= most && last != '0';
    }
    return form;
}

// The form of a whole number read whole by from_chars (an optional '-'
// and digits). One of 16 digits or more is not given back: a real column
// may come to hold it.
NumberForm wholeForm(const char* data, int size) {
    const bool negative = *data == '-';
    const int digits = size - (negative ? 1 : 0);
    return decimalForm(negative, digits, data[negative ? 1 : 0], false, 0, data[size - 1], digits,
                       15);
}

// The form of a finite decimal that from_chars read whole and the short
// reader did not: an exponent is not given back.
[[gnu::noinline]] NumberForm longDecimalForm(const char* data, const char* end) {
    const bool negative = *data == '-';
    const char* first = data + (negative ? 1 : 0);
    const char* p = first;
    int digits = 0;
    int zeros = 0;  // the 0s before the first other digit
    const auto scanDigits = [&] {
        for (; p < end && static_cast<unsigned>(static_cast<unsigned char>(*p) - '0') < 10; ++p) {
            if (*p == '0' && zeros == digits) ++zeros;
            ++digits;
        }
    };
    scanDigits();
    const int whole = digits;
    const bool point = p < end && *p == '.';
    if (point) {
        ++p;
        scanDigits();
    }
    if (p != end || whole == 0) return NumberForm{};
    return decimalForm(negative, whole, *first, point, digits - whole, end[-1], digits - zeros, 17);
}

// A whole number written plainly (an optional '-' and digits), read from
// the bytes at `data` .. `end` with its form; false for any other text or
// one beyond a long.
[[gnu::always_inline]] inline bool readPlainWhole(const char* data, const char* end, long& value,
                                                  NumberForm& form) {
    // Up to 18 digits cannot overflow: they are summed straight; longer
    // texts are left to from_chars, which checks the range.
    const bool negative = data < end && *data == '-';
    const char* p = data + (negative ? 1 : 0);
    if (p < end && end - p <= 18) {
        long sum = 0;
        unsigned d = 0;
        const char* q = p;
        while (q < end && (d = static_cast<unsigned char>(*q) - '0') < 10) {
            sum = sum * 10 + d;
            ++q;
        }
        if (q != end) return false;
        value = negative ? -sum : sum;
    } else {
        const std::from_chars_result got = std::from_chars(data, end, value);
        if (got.ec != std::errc() || got.ptr != end) return false;
    }
    form = wholeForm(data, static_cast<int>(end - data));
    return true;
}

// The whole field read as a decimal integer; false when it is not one or
// does not fit a long. A plain form is read straight from the bytes; other
// forms strtol takes (blanks, '+') are read by it, and their numbers do not
// give them back.
bool readWhole(const FieldText& field, long& value, NumberForm& form) {
    if (readPlainWhole(field.data, field.data + field.size, value, form)) return true;
    const VunString& text = field.text();
    const char* s = text.cs();
    char* stop = nullptr;
    errno = 0;
    value = std::strtol(s, &stop, 10);
    return stop == s + text.length() && errno == 0;
}

// A short decimal ("-12.345": an optional '-', at most 15 digits with at
// most one point among them, no exponent) as a real: its digits as a whole
// number and the power of ten to divide by are exact doubles, so the one
// division is the correctly rounded value that strtod gives too. False for
// any other form.
[[gnu::always_inline]] inline bool readShortDecimal(const char* p, const char* end, double& value,
                                                    NumberForm& form) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    if (end - p > 16) return false;
    const char* first = p;
    long long digits = 0;
    unsigned d = 0;
    while (p < end && (d = static_cast<unsigned char>(*p) - '0') < 10) {
        digits = digits * 10 + d;
        ++p;
    }
    const int whole = static_cast<int>(p - first);
    int decimals = 0;
    const bool point = p < end && *p == '.';
    if (point) {
        const char* after = ++p;
        while (p < end && (d = static_cast<unsigned char>(*p) - '0') < 10) {
            digits = digits * 10 + d;
            ++p;
        }
        decimals = static_cast<int>(p - after);
    }
    const int count = whole + decimals;
    if (p != end || count == 0 || count > 15) return false;
    form = decimalForm(negative, whole, *first, point, decimals, end[-1], count, 15);
    const double magnitude = decimals > 0 ? static_cast<double>(digits) / kPowers[decimals]
                                          : static_cast<double>(digits);
    value = negative ? -magnitude : magnitude;
    return true;
}

// A finite decimal number read whole from the bytes at `data` .. `end`
// (to the correctly rounded value strtod gives) with its form; false for
// any other text.
[[gnu::always_inline]] inline bool readDecimal(const char* data, const char* end, double& value,
                                               NumberForm& form) {
    if (readShortDecimal(data, end, value, form)) return true;
    const std::from_chars_result got = std::from_chars(data, end, value);
    if (got.ec != std::errc() || got.ptr != end || !std::isfinite(value)) return false;
    form = longDecimalForm(data, end);
    return true;
}

// The whole field read as a real; false when strtod does not take it
// whole. A finite decimal number is read straight from the bytes;
// infinities, NaNs, hexadecimal forms and numbers beyond the range are read
// by strtod, and their numbers do not give them back.
bool readReal(const FieldText& field, double& value, NumberForm& form) {
    if (readDecimal(field.data, field.data + field.size, value, form)) return true;
    const VunString& text = field.text();
    const char* s = text.cs();
    char* stop = nullptr;
    value = std::strtod(s, &stop);
    return stop == s + text.length();
}

}  // namespace

NumberForm numberForm(const char* data, int size, bool real) {
    NumberForm form;
    long whole = 0;
    double value = 0;
    if (size > 0 && !(real ? readDecimal(data, data + size, value, form)
                           : readPlainWhole(data, data + size, whole, form)))
        form = NumberForm{};
    return form;
}

namespace {

Fit appendTyped(BaseArrayValue* column, const FieldText& field, Interpreter* I) {
    const VType type = columnType(column);
    if (type != VTString && (field.nullWord || field.null)) {
        column->appendNull();
        return Fit::Appended;
    }
    switch (type) {
    case VTDate: {
        Tdatetime date{};
        if (!parseCurrentDate(field.text().cs(), &date, I)) {
            column->appendNull();
            return Fit::Appended;
        }
        ValueRef item(new DateValue(date));
        column->Insert(item.get(), "", -1, false);
        return Fit::Appended;
    }
    case VTLong:
    case VTInteger: {
        long value = 0;
        NumberForm form;
        if (field.size == 0 || !readWhole(field, value, form)) return Fit::Convert;
        if (type == VTLong) {
            ValueRef item(new BigIntValue(value));
            column->Insert(item.get(), "", -1, false);
            field.noteNumber(column->size(0, -1) - 1, form);
            return Fit::Appended;
        }
        // A number beyond 32 bits turns the column to 64-bit integers.
        if (value < INT_MIN || value > INT_MAX) return Fit::Convert;
        auto* integers = static_cast<IarrayValue*>(column);
        integers->appendItem(static_cast<int>(value));
        field.noteNumber(integers->storage().size - 1, form);
        return Fit::Appended;
    }
    case VTReal: {
        double value = 0;
        NumberForm form;
        if (field.size == 0 || !readReal(field, value, form)) return Fit::Convert;
        auto* reals = static_cast<RarrayValue*>(column);
        reals->appendItem(value);
        field.noteNumber(reals->storage().size - 1, form);
        return Fit::Appended;
    }
    default: break;
    }
    if (field.nullWord || (field.null && column->size(0, -1) == 0)) {
        column->appendNull();
    } else if (column->type() == VTSarray) {
        static_cast<SarrayValue*>(column)->appendItem(field.cell());
    } else {
        ValueRef item(new StringValue(field.cell()));
        column->Insert(item.get(), "", -1, false);
    }
    return Fit::Appended;
}

// Each conversion moves the column further along integer, 64-bit, real,
// string, which takes every text: the loop ends within a few rounds.
void appendText(int k, const FieldText& field, Array<VType>& types, Array<BaseArrayValue*>& columns,
                Interpreter* I) {
    for (int round = 0; round < 4; ++round) {
        BaseArrayValue* column = columns.data[k];
        if (appendTyped(column, field, I) == Fit::Appended) return;
        const VType now = columnType(column);
        VType target = guessType(field.text(), false, I);
        // A text the guessed type cannot take either (a whole number beyond
        // 64 bits) makes the column a string column, so the loop ends.
        if (target == now || (now == VTReal && target != VTString)) target = VTString;
        if (now == VTLong && target == VTInteger) target = VTString;
        if (target == VTString && field.cells != nullptr && now != VTDate)
            columns.data[k] = textsOfNumbers(column, *field.cells, I);
        else
            columns.data[k] = convertColumn(target, column, I);
        if (k < types.size) types.data[k] = target;
    }
    columns.data[k]->appendNull();
}

}  // namespace

void appendField(int k, const FieldScaner& scanner, Array<VType>& types,
                 Array<BaseArrayValue*>& columns, TextCells* cells, Interpreter* I) {
    const FieldText field{
        scanner.data(), scanner.size(), scanner.isNullWord(), scanner.isNull(), nullptr,
        &scanner,       cells};
    appendText(k, field, types, columns, I);
}

void appendField(int k, const VunString& text, bool nullWord, bool null, Array<VType>& types,
                 Array<BaseArrayValue*>& columns, Interpreter* I) {
    const FieldText field{text.cs(), text.length(), nullWord, null, &text, nullptr, nullptr};
    appendText(k, field, types, columns, I);
}
