// The header line of text object files, the line reader over the console
// streams, the type guess of table fields and the column conversions.
#include "io/textreaders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "arrays/basearrayvalues.h"
#include "arrays/collectionvalues.h"
#include "arrays/datevalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/date_misc.h"
#include "base/exceptions.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/classtable.h"
#include "values/intvalues.h"
#include "values/valuecontext.h"
#include "values/values.h"

namespace {

// The set is fixed to these six ASCII characters, so the result depends neither on the locale nor
// on the sign of `c`.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The position of the first blank at or after `from`; -1 when none.
int blankFrom(const VunString& line, int from) {
    // Only the space character separates header words here; a tab stays part of its word until
    // RemoveSpaces takes it out. A `from` past the end runs no step and gives -1.
    for (int i = from; i < line.length(); ++i) {
        if (line[i] == ' ') return i;
    }
    return -1;
}

// The text of `line` from `from` to `to` (-1: the end), white space removed.
VunString wordBetween(const VunString& line, int from, int to) {
    // Callers pass the position of the blank before the word as `from`; that blank is part of the
    // cut and goes with the other white space.
    VunString word = line.mid(from, to < 0 ? -1 : to - from);
    // A null cut becomes the empty string, so callers always get a text they can compare and
    // measure.
    if (word.isNull()) word = "";
    RemoveSpaces(word);
    return word;
}

}  // namespace

bool readTextLine(VunIn& in, VunString& line, bool peekHeader, bool skipBlank, bool quoted,
                  const char* delimiters) {
    const VunHooks& hooks = vunHooks();
    // Without the hook there is no reader, and the caller sees the same false as for a line that
    // could not be read.
    if (hooks.readLine == nullptr) return false;
    return hooks.readLine(&in, line, peekHeader, skipBlank, quoted, delimiters);
}

// Switches the comment setting of the stream for the lifetime of this object. The hook returns the
// setting it replaced, which the destructor puts back, so nested objects must end in reverse order
// and the stream must outlive them.
InputComments::InputComments(VunIn& in, bool on) : in_(in), was_(false) {
    const VunHooks& hooks = vunHooks();
    if (hooks.setInputComments != nullptr) was_ = hooks.setInputComments(&in, on);
}

InputComments::~InputComments() {
    const VunHooks& hooks = vunHooks();
    if (hooks.setInputComments != nullptr) hooks.setInputComments(&in_, was_);
}

// Removes white space everywhere, not only at the ends: " a b " becomes "ab". A null text stays
// null.
void RemoveSpaces(VunString& text) {
    if (text.isNull()) return;
    VunString kept("");
    for (int i = 0; i < text.length(); ++i) {
        if (!isSpace(text[i])) kept.append(text[i]);
    }
    text = kept;
}

// Reads "#>", one character that is the type code, then words parted by single blanks: name, style
// (only if `style` is given) and delimiter. "#>" + code + " prices column [;]" gives the name
// "prices", the column style and the delimiter ";". False means the line is no usable header,
// though `type` and `name` may already be set when the style word is unknown.
bool parseType(VunString line, VType& type, VunString& name, VunString&, Interpreter* I, int* style,
               VunString* delimiter) {
    if (line.length() < 3 || line[0] != '#' || line[1] != '>') return false;
    const int code = static_cast<unsigned char>(line[2]);
    if (classAt(I, code) == nullptr) return false;
    type = static_cast<VType>(code);
    const int h = blankFrom(line, 2);
    // A header of the type alone is valid; name, style and delimiter keep the caller's values.
    if (h < 0) return true;
    const int i2 = blankFrom(line, h + 1);
    name = wordBetween(line, h, i2);
    int last = i2;
    if (style != nullptr && i2 >= 0) {
        const int i3 = blankFrom(line, i2 + 1);
        const VunString word = wordBetween(line, i2, i3);
        if (word == "data") {
            *style = kTextStyleData;
        } else if (word == "column") {
            *style = kTextStyleColumn;
        } else {
            vun_wrer("wrong style in header\n");
            return false;
        }
        // `last` is the blank before the delimiter; -1 means the line ended earlier and the
        // delimiter stays empty.
        last = i3;
    }
    if (delimiter != nullptr) {
        *delimiter = "";
        if (last >= 0) {
            VunString rest = wordBetween(line, last, -1);
            // The first and last characters enclose the delimiter and are dropped, whatever they
            // are; a shorter rest holds none.
            if (rest.length() >= 2) *delimiter = rest.mid(1, rest.length() - 2);
        }
    }
    return true;
}

bool checkHeader(Value* value, VunIn& in, VunString& name, VunString& line, Interpreter* I,
                 int* style, VunString* delimiter, bool parse, const char* csvDelimiters) {
    // Taken before parseType can overwrite `*style`, so both reads below treat quotes the same
    // way.
    const bool csv = style != nullptr && *style == kTextStyleCsv;
    if (!readTextLine(in, line, false, true, csv, csvDelimiters)) return false;
    if (!parse) return true;
    VType type = VTUnknown;
    VunString headerName("");
    VunString spare;
    // No header: `line` already holds the first line of content, and the caller goes on with it.
    if (!parseType(line, type, headerName, spare, I, style, delimiter)) return true;
    if (type != value->type()) {
        vun_wrer("error in type, wrong file format.\n");
        throw ERunFunction();
    }
    // A name the caller brought wins over the one in the header.
    if (!headerName.isEmpty() && name.isEmpty()) name = headerName;
    // Blank lines are not skipped here, unlike before the header: right after it, an empty line
    // can already be the end of the object (see endsObject).
    if (!readTextLine(in, line, false, false, csv, csvDelimiters)) {
        vun_wrer("file is empty\n");
        throw ERunFunction();
    }
    return true;
}

// The emptiness test must come first, as it guards the access to the first character. A '#' ends
// the object because the next header starts with it.
bool endsObject(const VunString& line) { return line.isEmpty() || line[0] == '#'; }

bool parseCurrentDate(const char* text, void* date, Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    const VunHooks& hooks = vunHooks();
    int count = 0;
    const void* items =
        hooks.shellDateFormats != nullptr ? hooks.shellDateFormats(I, &count) : nullptr;
    // With no formats from the hook, the text is read as month/day/year.
    if (items == nullptr) {
        TDateFormatItem parsed[kMaxDateFormatItems];
        parse_date_format(parsed, count, "%MM/%DD/%Y");
        return string_to_date_by_format(text, static_cast<Tdatetime*>(date), parsed, count);
    }
    return string_to_date_by_format(text, static_cast<Tdatetime*>(date),
                                    static_cast<const TDateFormatItem*>(items), count);
}

// Tries integer, real, then date, so a cell of digits alone is a number even where a date format
// would fit it. `text` must be NUL-terminated at `length`, since strtol and strtod stop by content
// only. Quoted cells are never numbers.
VType guessType(const char* text, int length, bool quoted, Interpreter* I) {
    if (text == nullptr || length == 0) return VTString;
    Tdatetime date{};
    if (quoted) return parseCurrentDate(text, &date, I) ? VTDate : VTString;
    char* end = nullptr;
    errno = 0;
    const long whole = std::strtol(text, &end, 10);
    // The whole cell must be used up: "1e3" stops strtol at the 'e' and falls through to strtod,
    // which makes it a real.
    if (end == text + length) {
        // Only the plain decimal form of a 32-bit value is an integer:
        // leading zeros, a plus sign and larger numbers keep 64 bits.
        char plain[24];
        // Writing the number back shows whether the cell had the plain form: "007" gives "7", one
        // character against three, hence VTLong; "-5" gives itself, hence VTInteger. The narrowed
        // value counts only if `fits` holds.
        const int n = std::snprintf(plain, sizeof plain, "%d", static_cast<int>(whole));
        const bool fits = errno == 0 && whole >= INT_MIN && whole <= INT_MAX;
        return fits && n == length && std::memcmp(plain, text, static_cast<size_t>(n)) == 0
                   ? VTInteger
                   : VTLong;
    }
    std::strtod(text, &end);
    if (end == text + length) return VTReal;
    return parseCurrentDate(text, &date, I) ? VTDate : VTString;
}

// A general array holds its integers in 64 bits, so its VTInteger elements are reported as VTLong.
// This is the counterpart of generalArray, and lets convertColumn see that such a column needs no
// second conversion.
VType elementTypeOf(BaseArrayValue* array) {
    const VType element = columnElementType(array);
    if (element == VTUnknown) return array->type();
    return element == VTInteger && array->type() == VTArray ? VTLong : element;
}

namespace {

// The text of element `i` (0-based) of `array`; the null string for a
// null element.
VunString elementText(BaseArrayValue* array, int i, Interpreter* I) {
    if (array->isNull(i)) return VunString();
    if (array->type() == VTSarray) return static_cast<SarrayValue*>(array)->text(i);
    // `at` counts from 1, while `i` counts from 0.
    ValueRef element = ValueRef::adopt(array->at(i + 1, I));
    return element ? element->asString(nullptr, nullptr) : VunString();
}

// The general array of 64-bit integers or dates with the elements of
// `array`; nulls stay null, and a text that gives no date is a null.
BaseArrayValue* generalArray(VType element, BaseArrayValue* array, Interpreter* I) {
    auto* result = new ArrayValue(element == VTLong ? VTInteger : element);
    const int n = array->size(0, -1);
    for (int i = 0; i < n; ++i) {
        if (array->isNull(i)) {
            result->appendNull();
            continue;
        }
        // 32-bit integers are widened directly, without the detour through text.
        if (element == VTLong && array->type() == VTIarray) {
            ValueRef item(new BigIntValue(static_cast<IarrayValue*>(array)->item(i)));
            result->Insert(item.get(), "", -1, false);
            continue;
        }
        const VunString text = elementText(array, i, I);
        Tdatetime date{};
        if (element == VTDate) {
            if (!parseCurrentDate(text.cs(), &date, I)) {
                // A null is appended rather than the element skipped, so that the rows stay
                // aligned with the other columns.
                result->appendNull();
                continue;
            }
            ValueRef item(new DateValue(date));
            result->Insert(item.get(), "", -1, false);
        } else {
            // Base 10 is fixed, so a leading zero does not mean octal: "010" gives 10.
            ValueRef item(new BigIntValue(std::strtol(text.cs(), nullptr, 10)));
            result->Insert(item.get(), "", -1, false);
        }
    }
    return result;
}

}  // namespace

// Folds the guesses of a column cell by cell, starting from VTUnknown. Integer and long give long,
// a real among numbers gives real, and any other mix, such as date and integer, gives string,
// which no later cell can narrow again.
VType widerGuess(VType column, VType cell) {
    auto number = [](VType t) { return t == VTInteger || t == VTLong || t == VTReal; };
    if (column == VTUnknown || column == cell) return cell;
    if (number(column) && number(cell)) return column == VTReal || cell == VTReal ? VTReal : VTLong;
    return VTString;
}

// Takes over the caller's reference to `array` and returns the one to use from then on: `array`
// itself when nothing was converted, else the new array, with the old one released. The caller
// must replace its pointer with the result.
BaseArrayValue* convertColumn(VType type, BaseArrayValue* array, Interpreter* I) {
    if (elementTypeOf(array) == type) return array;
    Value* converted = nullptr;
    switch (type) {
    case VTDate:
    case VTLong: converted = generalArray(type, array, I); break;
    case VTInteger: converted = array->asIarrayValue(I); break;
    case VTReal: converted = array->asRarrayValue(I); break;
    case VTString: {
        // Numbers become texts by "%g" for the conversion only.
        ValueContext* context = valueContext(I != nullptr ? I : Current_Interpreter);
        if (context != nullptr) context->realFormat = "%g";
        converted = array->asSarrayValue(I);
        if (context != nullptr) context->realFormat = "";
        break;
    }
    default: return array;
    }
    if (converted == nullptr || !converted->isArray()) {
        // A result that is no array is dropped, but deleted only if nobody holds a reference to
        // it; the column stays as it was.
        if (converted != nullptr && converted->refCount() == 0) delete converted;
        return array;
    }
    // The reference is added before the old one is released, so the two calls cancel out if the
    // conversion handed back `array` itself.
    converted->addRef();
    array->release();  // drops its table link first
    return static_cast<BaseArrayValue*>(converted);
}

void convertColumns(const Array<VType>& types, TableValue* table, Interpreter*, int which) {
    for (int i = 0; i < types.size && i < table->numCols(); ++i) {
        // `which` is a 0-based column, or -1 for all; the table's own columns count from 1.
        if (which != -1 && which != i) continue;
        table->convertColumn(i + 1, types.data[i]);
    }
}

void convertColumns(const Array<VType>& types, Array<BaseArrayValue*>& columns, Interpreter* I,
                    int which) {
    for (int i = 0; i < types.size && i < columns.size; ++i) {
        if (which != -1 && which != i) continue;
        // The result is stored back because the old array may be gone after the call.
        columns.data[i] = convertColumn(types.data[i], columns.data[i], I);
    }
}
