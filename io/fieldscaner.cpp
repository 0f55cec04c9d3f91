// The field scanners of the table readers and the typed append of a field
// to its column.
#include "io/fieldscaner.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "arrays/collectionvalues.h"
#include "arrays/datevalues.h"
#include "arrays/date_misc.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/exceptions.h"
#include "base/vunregex.h"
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

bool equalsNoCase(const VunString& text, const char* word) {
    return !text.isNull() && strcasecmp(text.cs(), word) == 0;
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
    if (text == nullptr) return;
    for (const char* c = text; *c != '\0'; ++c) delimiterSet_[static_cast<unsigned char>(*c)] = true;
}

void FieldScaner::clearField() {
    emptyKeepingBuffer(field_);
    ready_ = atEnd_ = null_ = nullWord_ = quoted_ = false;
}

void FieldScaner::unquote() {
    const int n = field_.length();
    if (n >= 2 && field_[0] == '"' && field_[n - 1] == '"') {
        field_ = field_.mid(1, n - 2);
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
        while (n < 3 && digits[n] >= '0' && digits[n] <= '9') value = value * 10 + (digits[n++] - '0');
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
        bool inQuotes = false;
        bool ended = false;
        const char* start = pos_;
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
        if (!csv_) {
            int n = field_.length();
            while (n > 0 && isBlankOrTab(field_[n - 1])) --n;
            if (n < field_.length()) field_.resize(n);
            if (equalsNoCase(field_, "null")) null_ = nullWord_ = true;
        } else if (equalsNoCase(field_, "nan")) {
            null_ = true;
        }
        unquote();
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
    field_.quickAdd(start, fieldEnd);
    pos_ = start + resume;
    if (equalsNoCase(field_, "nan")) {
        null_ = true;
    } else {
        unquote();
    }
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
        case VTIarray:
            return VTInteger;
        case VTRarray:
            return VTReal;
        case VTArray: {
            const VType element = static_cast<ArrayValue*>(column)->getElementType();
            return element == VTInteger ? VTLong : element;
        }
        default:
            return VTString;
    }
}

enum class Fit { Appended, Convert };

Fit appendTyped(BaseArrayValue* column, const VunString& text, bool nullWord, bool null,
                Interpreter* I) {
    const VType type = columnType(column);
    if (type != VTString && (nullWord || null)) {
        column->appendNull();
        return Fit::Appended;
    }
    const char* s = text.isNull() ? "" : text.cs();
    char* end = nullptr;
    switch (type) {
        case VTDate: {
            Tdatetime date{};
            if (!parseCurrentDate(s, &date, I)) {
                column->appendNull();
                return Fit::Appended;
            }
            ValueRef item(new DateValue(date));
            column->Insert(item.get(), "", -1, false);
            return Fit::Appended;
        }
        case VTLong:
        case VTInteger: {
            errno = 0;
            const long value = std::strtol(s, &end, 10);
            if (*s == '\0' || end != s + text.length() || errno != 0) return Fit::Convert;
            if (type == VTLong) {
                ValueRef item(new BigIntValue(value));
                column->Insert(item.get(), "", -1, false);
                return Fit::Appended;
            }
            // A number beyond 32 bits turns the column to 64-bit integers.
            if (value < INT_MIN || value > INT_MAX) return Fit::Convert;
            static_cast<IarrayValue*>(column)->appendItem(static_cast<int>(value));
            return Fit::Appended;
        }
        case VTReal: {
            const double value = std::strtod(s, &end);
            if (*s == '\0' || end != s + text.length()) return Fit::Convert;
            static_cast<RarrayValue*>(column)->appendItem(value);
            return Fit::Appended;
        }
        default:
            break;
    }
    if (nullWord || (null && column->size(0, -1) == 0)) {
        column->appendNull();
    } else if (column->type() == VTSarray) {
        static_cast<SarrayValue*>(column)->appendItem(text.isNull() ? VunString("") : text);
    } else {
        ValueRef item(new StringValue(text.isNull() ? VunString("") : text));
        column->Insert(item.get(), "", -1, false);
    }
    return Fit::Appended;
}

}  // namespace

void appendField(int k, const VunString& text, bool nullWord, bool null, Array<VType>& types,
                 Array<BaseArrayValue*>& columns, Interpreter* I) {
    // Each conversion moves the column further along integer, 64-bit, real,
    // string, which takes every text: the loop ends within a few rounds.
    for (int round = 0; round < 4; ++round) {
        BaseArrayValue* column = columns.data[k];
        if (appendTyped(column, text, nullWord, null, I) == Fit::Appended) return;
        const VType now = columnType(column);
        VType target = guessType(text, false, I);
        // A text the guessed type cannot take either (a whole number beyond
        // 64 bits) makes the column a string column, so the loop ends.
        if (target == now || (now == VTReal && target != VTString)) target = VTString;
        if (now == VTLong && target == VTInteger) target = VTString;
        columns.data[k] = convertColumn(target, column, I);
        if (k < types.size) types.data[k] = target;
    }
    columns.data[k]->appendNull();
}
