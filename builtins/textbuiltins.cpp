// Text built-ins: each handler reads its arguments through the call frame
// and hands the work to the string, split and pattern routines of the
// lower layers, or to the printf engine.
#include "builtins/textbuiltins.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "arrays/basearrayvalues.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/stringsplit.h"
#include "arrays/tablevalues.h"
#include "base/exceptions.h"
#include "base/misc.h"
#include "base/vundir.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "base/vunstring.h"
#include "base/vunstringvector.h"
#include "io/vunprint.h"
#include "values/callframe.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/regexpstringvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace {

// The reserved-word numbers the handlers read.
constexpr int kWordDot = 402;
constexpr int kWordAll = 403;
constexpr int kWordLeft = 482;
constexpr int kWordRight = 483;

// The currencies whose amounts have words.
constexpr int kCurrencies[] = {280, 810, 840};

// Argument `k` resolved to its value (variables and views read through);
// null when absent.
Value* argumentValue(int k, Value** arguments, int n, Interpreter* I) {
    Value* v = nullptr;
    if (k >= n || !gefuar(k, arguments, k + 1, I, "_", &v)) return nullptr;
    return v != nullptr && v->type() != VTUnknown ? v : nullptr;
}

bool isChar(const Value* v) {
    return v != nullptr && v->type() == VTInteger && v->subtype() == kSubtypeChar;
}

int charCode(Value* v) { return static_cast<int>(integerOperand(v)) & 0xFF; }

// A new string array holding the texts of `list` (taken over).
Value* stringArray(StringArray* list) { return new SarrayValue(list); }

// The pattern of a text compiled with no flags (the option byte of the
// text left aside), from the cache of recent patterns; null after the
// engine's message.
SharedRegex plainPattern(const VunString& text) {
    SharedRegex re;
    return cachedPattern(text, 0, re) != nullptr ? re : nullptr;
}

// ---- Field ----

// The field numbers of Field: one (a string result) or an integer array
// (a string array result), read in place from the argument.
struct FieldNumbers {
    const int* many = nullptr;  // the integer array's numbers when `several`
    int count = 1;
    int one = 0;
    bool several = false;

    const int* data() const { return several ? many : &one; }
};

// Reads the field argument: an integer, an integer array, or a real taken
// as the integer it truncates to. False for anything else.
bool fieldNumbers(Value* field, FieldNumbers& out) {
    if (field == nullptr) return false;
    switch (field->type()) {
    case VTIarray: {
        const Array<int>& numbers = static_cast<IarrayValue*>(field)->storage();
        out.many = numbers.data;
        out.count = numbers.size;
        out.several = true;
        return true;
    }
    case VTInteger: out.one = static_cast<int>(integerOperand(field)); return true;
    case VTReal: {
        const double d = std::trunc(static_cast<RealValue*>(field)->value());
        if (!(d >= INT_MIN && d <= INT_MAX)) return false;
        out.one = static_cast<int>(d);
        return true;
    }
    default: return false;
    }
}

// The 0-based field of a 1-based field number; numbers below 1 name no
// field (-1), and taking one off stays in range.
int fieldIndex(int number) { return number > 0 ? number - 1 : -1; }

// The fields of one text: a string for one field number, a string array
// for several.
Value* fieldsOfText(const VunString& text, const FieldNumbers& f, const VunRegex& re,
                    const VunString& start, Interpreter* I) {
    if (f.several) return stringArray(fieldA(text, f.data(), f.count, re, start));
    return newFastString(I, text.field(fieldIndex(f.one), re, start));
}

// Reads the forms of Field in their order: (text, field), (text, start,
// field), (text, field, delimiter), (text, start, field, delimiter); the
// text a string, or a string array into `array` when `isArray`. A form
// takes exactly as many arguments as it has parts, so only the forms of
// `n` parts are tried. Of the two three-part forms, the one with a start
// text is tried after the one with a delimiter: a call both fit has a
// text in the field's place, which neither form accepts, so the order
// does not change the outcome and the common call takes one attempt.
bool fieldArguments(int n, Value** a, Interpreter* I, bool isArray, VunString& text, Value*& array,
                    VunString& start, Value*& field, VunString& delimiter) {
    // The text and a field number, with a delimiter or not, read without
    // the letter walk when nothing is to resolve ("s_" / "s_s").
    Value* v[3];
    if (!isArray && (n == 2 || n == 3) && plainArguments(a, n, I, v) && v[0]->type() == VTString &&
        (n == 2 || v[2]->type() == VTString)) {
        text = static_cast<StringValue*>(v[0])->text();
        field = v[1];
        if (n == 3) delimiter = static_cast<StringValue*>(v[2])->text();
        return true;
    }
    switch (n) {
    case 2:
        return isArray ? gefuar(0, a, n, I, "S_", &array, &field)
                       : gefuar(0, a, n, I, "s_", &text, &field);
    case 3:
        if (isArray ? gefuar(0, a, n, I, "S_s", &array, &field, &delimiter)
                    : gefuar(0, a, n, I, "s_s", &text, &field, &delimiter))
            return true;
        delimiter = VunString();
        return isArray ? gefuar(0, a, n, I, "Ss_", &array, &start, &field)
                       : gefuar(0, a, n, I, "ss_", &text, &start, &field);
    case 4:
        return isArray ? gefuar(0, a, n, I, "Ss_s", &array, &start, &field, &delimiter)
                       : gefuar(0, a, n, I, "ss_s", &text, &start, &field, &delimiter);
    default: return false;
    }
}

// The default delimiter of Field, runs of blanks: compiled once and kept
// for the whole run (its matches are found by a plain scan, which writes
// nothing into the expression, so every call may share it).
const VunRegex& blankRuns() {
    static const VunRegex* const re = new VunRegex(VunString("\\s+"), 0);
    return *re;
}

// The delimiter pattern of Field: the argument, or the option
// `delimiter` when the argument is empty, or runs of blanks when neither
// is given; a pattern from the cache is kept in `holder`. Null after the
// engine's message.
const VunRegex* fieldPattern(const VunString& delimiter, SharedRegex& holder, Interpreter* I) {
    const VunString* text = &delimiter;
    if (delimiter.isEmpty()) {
        static OptionWord delimiterOption{"delimiter"};
        Value* option = geoptar(delimiterOption, I);
        if (option == nullptr || option->type() != VTString) return &blankRuns();
        text = &static_cast<StringValue*>(option)->text();
    }
    if (*text == blankRuns().pattern()) return &blankRuns();
    holder = plainPattern(*text);
    return holder.get();
}

Value* field(int n, Value** arguments, Interpreter* I, bool isArray) {
    VunString text;
    Value* array = nullptr;
    VunString start;
    Value* fieldArgument = nullptr;
    VunString delimiter;
    FieldNumbers numbers;
    if (!fieldArguments(n, arguments, I, isArray, text, array, start, fieldArgument, delimiter) ||
        !fieldNumbers(fieldArgument, numbers))
        return wrarer("");
    SharedRegex holder;
    const VunRegex* re = fieldPattern(delimiter, holder, I);
    if (re == nullptr) return nullptr;
    if (!isArray) return fieldsOfText(text, numbers, *re, start, I);
    auto* texts = static_cast<SarrayValue*>(array);
    const int count = texts->storage().size;
    if (!numbers.several) {
        auto* list = new StringArray(0);
        const int index = fieldIndex(numbers.one);
        for (int i = 0; i < count; ++i)
            list->insertAt(list->size, texts->text(i).field(index, *re, start));
        return stringArray(list);
    }
    Value* result = makeArrayValue(VTSarray);
    for (int i = 0; i < count; ++i)
        result->Insert(fieldsOfText(texts->text(i), numbers, *re, start, I), "", -1, false);
    return result;
}

// ---- Split ----

// Splits `text` by the delimiter value `d` (a pattern value or a plain
// text) as the options say; false after a pattern error.
bool splitBy(const VunString& text, Value* d, StringArray* list, Interpreter* I) {
    // exact, field, skipEmptyEnds: read together.
    static OptionWord words[] = {{"exact"}, {"field"}, {"skipEmptyEnds"}};
    Value* options[3];
    geoptars(words, 3, options, I);
    const VunString& delimiterText = static_cast<StringValue*>(d)->text();
    if (isOptionYes(options[0])) {
        if (delimiterText.isEmpty())
            split_empty(text, list);
        else
            split_T(text, list, delimiterText);
        return true;
    }
    if (delimiterText.isEmpty()) {
        split_empty(text, list);
        return true;
    }
    int group = 0;
    if (Value* option = options[1]; option != nullptr && option->type() == VTInteger)
        group = static_cast<int>(integerOperand(option));
    const bool keepEmpty = !isOptionYes(options[2]);
    // A pattern that matches only its own bytes cuts where a plain search
    // finds them, without a compiled pattern.
    if (group == 0 && !static_cast<StringValue*>(d)->isRegexp() &&
        VunRegex::isLiteral(delimiterText.cs(), delimiterText.length(),
                            delimiterText.optionByte())) {
        splitA(text, list, delimiterText.cs(), delimiterText.length(), keepEmpty);
        return true;
    }
    SharedRegex temp;
    const VunRegex* re = compiledPattern(d, temp, true);
    if (re == nullptr) return false;
    splitA(text, list, *re, keepEmpty, group);
    return true;
}

// ---- Trim, case ----

VunString trimmed(VunString text, int word) {
    if (word != kWordRight) text.trimLeadingSpaces();
    if (word != kWordLeft) text.trimTrailingSpaces();
    return text;
}

VunString cut(const VunString& text, int maxLength) {
    if (maxLength < 0) return VunString("");
    return text.length() > maxLength ? text.at(0, maxLength) : text;
}

// The C library's case mapping of the ASCII letters only.
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The length of the well-formed UTF-8 sequence at `at` (at most `left`
// bytes), or 0: no overlong forms, no surrogates, nothing beyond U+10FFFF.
int utf8SequenceLength(const unsigned char* at, int left) {
    const unsigned char lead = at[0];
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || at[1] < low || at[1] > high) return 0;
    for (int k = 2; k < length; ++k)
        if ((at[k] & 0xC0) != 0x80) return 0;
    return length;
}

// True when `text` holds a byte above 127 and is well-formed UTF-8 as a
// whole: its case is then mapped by characters, not by Latin-1 bytes.
bool isUtf8Text(const VunString& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.cs());
    const int n = text.length();
    bool wide = false;
    for (int i = 0; i < n;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = utf8SequenceLength(bytes + i, n - i);
        if (length == 0) return false;
        wide = true;
        i += length;
    }
    return wide;
}

// True for the Latin-1 letters with a partner of the other case in
// Latin-1: 0xC0..0xDE and 0xE0..0xFE without the signs 0xD7 and 0xF7
// (0xDF and 0xFF have no such partner).
bool hasLatinPartner(unsigned char c) {
    return c >= 0xC0 && c != 0xD7 && c != 0xDF && c != 0xF7 && c != 0xFF;
}

// Maps the character at `i` of the UTF-8 text `bytes` (`n` bytes) by `map`
// and answers its length. ASCII, and the letters of U+00C0..U+00FE that
// have a partner (encoded C3 80..C3 BE), change case as their Latin-1
// bytes do; other characters stay as they are.
int mapUtf8Character(char* bytes, int i, int n, char (*map)(char)) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
        bytes[i] = map(bytes[i]);
        return 1;
    }
    const int length = utf8SequenceLength(reinterpret_cast<unsigned char*>(bytes) + i, n - i);
    if (lead == 0xC3 && length == 2) {
        const auto latin =
            static_cast<unsigned char>(static_cast<unsigned char>(bytes[i + 1]) + 0x40);
        if (hasLatinPartner(latin))
            bytes[i + 1] = static_cast<char>(static_cast<unsigned char>(map(char(latin))) - 0x40);
    }
    return length > 0 ? length : 1;
}

// The text with every character (`whole`) or the one at the 1-based byte
// `index` mapped by `map`; an index outside the text changes nothing. A
// UTF-8 text (isUtf8Text) is mapped by characters, so that no sequence is
// broken; any other text byte by byte.
VunString caseMapped(const VunString& text, int index, char (*map)(char), bool whole) {
    VunString out(text);
    const bool utf8 = isUtf8Text(text);
    if (whole) {
        char* bytes = out.chars();
        const int n = out.length();
        for (int i = 0; i < n;) {
            if (!utf8) {
                bytes[i] = map(bytes[i]);
                ++i;
            } else {
                i += mapUtf8Character(bytes, i, n, map);
            }
        }
    } else if (index >= 1 && index <= text.length()) {
        if (utf8) {
            mapUtf8Character(out.chars(), index - 1, out.length(), map);
        } else {
            out(index - 1) = map(text[index - 1]);
        }
    }
    return out;
}

Value* caseOfChar(int n, Value** arguments, Interpreter* I, char (*map)(char)) {
    Value* v = argumentValue(0, arguments, n, I);
    if (n != 1 || !isChar(v)) return wrarer("");
    return new CharValue(static_cast<unsigned char>(map(static_cast<char>(charCode(v)))));
}

Value* caseOfText(int n, Value** arguments, Interpreter* I, char (*map)(char)) {
    VunString text;
    Value* index = nullptr;
    if (!gefuar(0, arguments, n, I, "s_", &text, &index)) return wrarer("");
    if (index == nullptr || index->type() == VTUnknown)
        return newFastString(I, caseMapped(text, 0, map, true));
    int position = 0;
    if (!gefuar(1, arguments, 2, I, "i", &position)) return wrarer("");
    return newFastString(I, caseMapped(text, position, map, false));
}

Value* caseOfArray(int n, Value** arguments, Interpreter* I, char (*map)(char)) {
    Value* array = nullptr;
    Value* index = nullptr;
    if (!gefuar(0, arguments, n, I, "S_", &array, &index)) return wrarer("");
    int position = -1;
    if (index != nullptr && index->type() != VTUnknown) gefuar(1, arguments, 2, I, "i", &position);
    auto* texts = static_cast<SarrayValue*>(array);
    auto* list = new StringArray(0);
    for (int i = 0; i < texts->storage().size; ++i)
        list->insertAt(list->size, caseMapped(texts->text(i), position, map, position == -1));
    return stringArray(list);
}

// ---- Extension ----

// The extension of `name` with its dot; with `dot`, the text after the
// dot ("." for a name ending in a dot). "" when a separator or nothing
// comes first from the end.
VunString extensionOf(const VunString& name, bool dot) {
    for (int i = name.length() - 1; i >= 0; --i) {
        const char c = name[i];
        if (c == '/' || c == '\\') break;
        if (c != '.') continue;
        if (!dot || i == name.length() - 1) return name.at(i, name.length() - i);
        return name.at(i + 1, name.length() - i - 1);
    }
    return VunString("");
}

// Reads the optional word of Extension; false for a word other than dot.
bool dotWord(int n, Value** arguments, Interpreter* I, bool& dot) {
    Value* word = argumentValue(1, arguments, n, I);
    dot = false;
    if (word == nullptr) return true;
    int number = 0;
    if (!gefuar(1, arguments, 2, I, "w", &number) || number != kWordDot) return false;
    dot = true;
    return true;
}

// ---- Money ----

// Where a money format puts the amount and how.
struct MoneyFormat {
    VunString prefix;
    VunString suffix;
    char point = '.';
    char thousands = ',';
    bool cents = true;
};

MoneyFormat moneyFormatOf(const VunString& format) {
    struct Placeholder {
        const char* text;
        char point;
        char thousands;
        bool cents;
    };
    static constexpr Placeholder kPlaceholders[] = {{"%.m", '.', ',', true},
                                                    {"%m", '.', ',', false},
                                                    {"%.M", ',', '.', true},
                                                    {"%M", ',', '.', false}};
    MoneyFormat f;
    for (const Placeholder& p : kPlaceholders) {
        const int len = static_cast<int>(std::char_traits<char>::length(p.text));
        const int at = format.index(len, p.text, 0, ExactBytes);
        if (at < 0) continue;
        f.prefix = format.at(0, at);
        f.suffix = format.at(at + len, format.length() - at - len);
        f.point = p.point;
        f.thousands = p.thousands;
        f.cents = p.cents;
        return f;
    }
    f.prefix = format.isNull() ? VunString("") : format;
    f.suffix = VunString("");
    return f;
}

// The decimal digits of a non-negative whole double, every one of them.
std::string wholeDigits(double whole) {
    char buf[400];
    const int n = std::snprintf(buf, sizeof buf, "%.0f", whole);
    return std::string(buf, static_cast<std::size_t>(std::max(n, 0)));
}

}  // namespace

// ---- routines on plain texts ----

int split_T(const VunString& text, StringArray* array, const VunString& delimiter) {
    splitA(text, array, delimiter, false);
    if (!text.isEmpty() && text.endsWith(delimiter.length(), delimiter.cs()))
        array->insertAt(array->size, VunString(""));
    return 0;
}

void split_empty(const VunString& text, StringArray* array) {
    if (!text.isEmpty()) splitA(text, array, VunString(""), false);
}

bool moneyText(double amount, const VunString& format, VunString& out) {
    if (!std::isfinite(amount)) return false;
    const MoneyFormat f = moneyFormatOf(format);
    const bool minus = amount < 0;
    amount = std::fabs(amount);
    std::string digits;
    std::string cents;
    if (f.cents) {
        const double rounded = std::floor(amount * 100 + 0.5);
        const double hundredths = std::fmod(rounded, 100.0);
        digits = wholeDigits(std::floor((rounded - hundredths) / 100));
        cents = wholeDigits(hundredths);
        if (cents.size() < 2) cents.insert(cents.begin(), '0');
    } else {
        digits = wholeDigits(std::floor(amount));
    }
    std::string text(f.prefix.cs(), static_cast<std::size_t>(f.prefix.length()));
    if (minus) text += '-';
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        text += digits[i];
        if ((n - i) % 3 == 1 && i + 1 < n) text += f.thousands;
    }
    if (f.cents) {
        text += f.point;
        text += cents;
    }
    text.append(f.suffix.cs(), static_cast<std::size_t>(f.suffix.length()));
    out = VunString(text.data(), static_cast<int>(text.size()));
    return true;
}

// ---- handlers ----

Value* fConcat(int n, Value** arguments, Interpreter* I) {
    VunString separator("");
    if (Value* option = geoptar("separator", I); option != nullptr && option->type() == VTString)
        separator = static_cast<StringValue*>(option)->text();
    VunString joined("");
    for (int k = 0; k < n; ++k) {
        if (k > 0) joined += separator;
        if (Value* v = argumentValue(k, arguments, n, I); v != nullptr)
            joined += v->asString(nullptr, nullptr);
    }
    return new StringValue(joined);
}

Value* fField_s(int n, Value** arguments, Interpreter* I) { return field(n, arguments, I, false); }

Value* fField_S(int n, Value** arguments, Interpreter* I) { return field(n, arguments, I, true); }

Value* fSplit_ssw(int n, Value** arguments, Interpreter* I) {
    VunString text;
    Value* delimiter = nullptr;
    // The text and the delimiter (when given) in one reading: as they are
    // when nothing is to resolve, else by the letters.
    Value* v[2];
    if (n >= 1 && plainArguments(arguments, n >= 2 ? 2 : 1, I, v) && v[0]->type() == VTString) {
        text = static_cast<StringValue*>(v[0])->text();
        if (n >= 2) delimiter = v[1];
    } else if (!gefuar(0, arguments, n, I, n >= 2 ? "s_?" : "s?", &text, &delimiter)) {
        return wrarer("");
    }
    if (delimiter == nullptr || delimiter->type() != VTString) {
        static OptionWord delimiterOption{"delimiter"};
        delimiter = geoptar(delimiterOption, I);
        if (delimiter == nullptr || delimiter->type() != VTString) return wrarer("");
    }
    auto list = std::make_unique<StringArray>(0);
    if (!splitBy(text, delimiter, list.get(), I)) return nullptr;
    return stringArray(list.release());
}

Value* fSplit_si(int n, Value** arguments, Interpreter* I) {
    VunString text;
    int blockSize = 0;
    if (!gefuar(0, arguments, n, I, "si", &text, &blockSize) || blockSize < 1) return wrarer("");
    auto* list = new StringArray(0);
    for (long at = 0; at < text.length(); at += blockSize) {
        const int start = static_cast<int>(at);
        list->insertAt(list->size, text.at(start, std::min(blockSize, text.length() - start)));
    }
    return stringArray(list);
}

Value* fSplit_ss(int n, Value** arguments, Interpreter* I) {
    VunString text;
    VunString delimiter;
    if (!gefuar(0, arguments, n, I, "ss", &text, &delimiter)) return wrarer("");
    auto* list = new StringArray(0);
    if (delimiter.isEmpty())
        split_empty(text, list);
    else
        split_T(text, list, delimiter);
    return stringArray(list);
}

Value* fIndex_ss(int n, Value** arguments, Interpreter* I) {
    VunString text;
    Value* key = nullptr;
    if (!gefuar(0, arguments, n, I, "s_", &text, &key)) return wrarer("");
    int at = -1;
    if (isChar(key))
        at = text.index(static_cast<char>(charCode(key)));
    else if (key->type() == VTString) {
        const VunString& s = static_cast<StringValue*>(key)->text();
        at = text.index(s.length(), s.cs(), 0, ExactBytes);
    } else
        return wrarer("");
    return newFastInt(I, at + 1);
}

Value* fIndex_ssr(int n, Value** arguments, Interpreter* I) {
    VunString text;
    VunString pattern;
    if (!gefuar(0, arguments, n, I, "ss?", &text, &pattern)) return wrarer("");
    SharedRegex re = plainPattern(pattern);
    if (!re) return nullptr;
    int from = 0, len = 0, start = 0, length = 0, error = 0;
    const bool found = re->match(text.cs(), from, len, start, length, error);
    if (error != 0) return RegError(error), nullptr;
    return newFastInt(I, found ? start + 1 : 0);
}

Value* fIndex_Ssr(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    VunString pattern;
    if (!gefuar(0, arguments, n, I, "Ss?", &array, &pattern)) return wrarer("");
    SharedRegex re = plainPattern(pattern);
    if (!re) return nullptr;
    auto* texts = static_cast<SarrayValue*>(array);
    for (int i = 0; i < texts->storage().size; ++i) {
        int from = 0, len = 0, start = 0, length = 0, error = 0;
        const bool found = re->match(texts->text(i).cs(), from, len, start, length, error);
        if (error != 0) return RegError(error), nullptr;
        if (found) return newFastInt(I, i + 1);
    }
    return newFastInt(I, 0);
}

Value* fFind_ts(int n, Value** arguments, Interpreter* I) {
    Value* table = nullptr;
    VunString words;
    if (!gefuar(0, arguments, n, I, "Ts", &table, &words)) return wrarer("");
    VunStringVector patterns = words.split(' ', KeepEmptyParts);
    return static_cast<TableValue*>(table)->filter(patterns);
}

Value* fTrim_sS(int n, Value** arguments, Interpreter* I) {
    VunString text;
    Value* array = nullptr;
    int word = kWordAll;
    int maxLength = 0;
    bool byWord = gefuar(0, arguments, n, I, "sw", &text, &word);
    if (byWord || gefuar(0, arguments, n, I, "si", &text, &maxLength)) {
        if (!byWord) return newFastString(I, cut(text, maxLength));
        if (word != kWordAll && word != kWordLeft && word != kWordRight) return wrarer("");
        return newFastString(I, trimmed(text, word));
    }
    word = kWordAll;
    byWord = gefuar(0, arguments, n, I, "Sw", &array, &word);
    if (!byWord && !gefuar(0, arguments, n, I, "Si", &array, &maxLength)) return wrarer("");
    if (byWord && word != kWordAll && word != kWordLeft && word != kWordRight) return wrarer("");
    const StringArray& texts = static_cast<SarrayValue*>(array)->storage();
    auto* list = new StringArray(0);
    for (int i = 0; i < texts.size; ++i)
        list->insertAt(list->size,
                       byWord ? trimmed(texts.data[i], word) : cut(texts.data[i], maxLength));
    return stringArray(list);
}

Value* fTolower_i(int n, Value** arguments, Interpreter* I) {
    return caseOfChar(n, arguments, I, asciiLower);
}
Value* fTolower_s(int n, Value** arguments, Interpreter* I) {
    return caseOfText(n, arguments, I, LowcaseChar);
}
Value* fTolower_S(int n, Value** arguments, Interpreter* I) {
    return caseOfArray(n, arguments, I, LowcaseChar);
}
Value* fToupper_i(int n, Value** arguments, Interpreter* I) {
    return caseOfChar(n, arguments, I, asciiUpper);
}
Value* fToupper_s(int n, Value** arguments, Interpreter* I) {
    return caseOfText(n, arguments, I, UpcaseChar);
}
Value* fToupper_S(int n, Value** arguments, Interpreter* I) {
    return caseOfArray(n, arguments, I, UpcaseChar);
}

Value* fString_si(int n, Value** arguments, Interpreter* I) {
    VunString text;
    long repeat = 0;
    if (!gefuar(0, arguments, n, I, "se", &text, &repeat)) return wrarer("");
    // The repetition of the string operator "*", with its length limit; the
    // count is taken whole.
    StringValue* made = newFastString(I, text.isNull() ? VunString("") : text);
    BigIntValue count(repeat);
    try {
        made->mulAssign(&count, I);
    } catch (const EOutOfMemory&) {
        made->release();
        wrmemer("string");
        return nullptr;
    }
    return made;
}

Value* fString_ss(int n, Value** arguments, Interpreter* I) {
    VunString text;
    VunString fallback;
    if (!gefuar(0, arguments, n, I, "ss", &text, &fallback)) return wrarer("");
    return newFastString(I, text.isEmpty() ? fallback : text);
}

Value* fString_sii(int n, Value** arguments, Interpreter* I) {
    VunString text;
    int offset = 0;
    int length = 0;
    if (!gefuar(0, arguments, n, I, "sii", &text, &offset, &length)) return wrarer("");
    // An offset below 1 counts as the first byte.
    const int start = std::max(offset, 1) - 1;
    if (start >= text.length()) return newFastString(I, VunString(""));
    const int rest = text.length() - start;
    return newFastString(I, text.at(start, length < 0 || length > rest ? rest : length));
}

Value* fString_iis(int n, Value** arguments, Interpreter* I) {
    int from = 0;
    int to = 0;
    VunString text;
    if (!gefuar(0, arguments, n, I, "iis", &from, &to, &text) || from < -1 || to < -1)
        return wrarer("");
    const int len = text.length();
    if (len == 0) return newFastString(I, VunString(""));
    const auto position = [len](int p) {
        return p == 0 || p == len + 1 ? len : p == -1 ? len - 1 : p;
    };
    return newFastString(I, text.substrSophisticated(position(from), position(to)));
}

Value* fString_S(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    if (!gefuar(0, arguments, n, I, "S", &array)) return wrarer("");
    auto* texts = static_cast<SarrayValue*>(array);
    return newFastString(I, texts->storage().size > 0 ? texts->text(0) : VunString());
}

Value* fExtension_s(int n, Value** arguments, Interpreter* I) {
    VunString name;
    bool dot = false;
    if (!gefuar(0, arguments, n, I, "s?", &name) || !dotWord(n, arguments, I, dot))
        return wrarer("");
    return newFastString(I, extensionOf(name, dot));
}

Value* fExtension_S(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    bool dot = false;
    if (!gefuar(0, arguments, n, I, "S?", &array) || !dotWord(n, arguments, I, dot))
        return wrarer("");
    auto* texts = static_cast<SarrayValue*>(array);
    auto* list = new StringArray(0);
    for (int i = 0; i < texts->storage().size; ++i)
        list->insertAt(list->size, extensionOf(texts->text(i), dot));
    return stringArray(list);
}

Value* fPath_s(int n, Value** arguments, Interpreter* I) {
    VunString name;
    if (!gefuar(0, arguments, n, I, "s", &name)) return wrarer("");
    VunString directory;
    VunDir::fileNameSplit(name, &directory);
    return newFastString(I, directory);
}

Value* fMoney(int n, Value** arguments, Interpreter* I) {
    double amount = 0.0;
    VunString format("$%.m");
    VunString text;
    if (!gefuar(0, arguments, n, I, "rs", &amount, &format) &&
        !gefuar(0, arguments, n, I, "r", &amount))
        return wrarer("");
    if (!moneyText(amount, format, text)) return wrarer("");
    return newFastString(I, text);
}

Value* fTRANSMoneyToStr(int n, Value** arguments, Interpreter* I) {
    double amount = 0.0;
    Value* amounts = nullptr;
    int currency = 0;
    const bool one = gefuar(0, arguments, n, I, "ri", &amount, &currency);
    if (!one && !gefuar(0, arguments, n, I, "Ri", &amounts, &currency)) return wrarer("");
    if (std::find(std::begin(kCurrencies), std::end(kCurrencies), currency) ==
        std::end(kCurrencies)) {
        vun_wrer("Invalid currency code\n");
        return nullptr;
    }
    if (one) return newFastString(I, moneyToStr(amount, currency));
    const Array<double>& values = static_cast<RarrayValue*>(amounts)->storage();
    auto* list = new StringArray(0);
    for (int i = 0; i < values.size; ++i)
        list->insertAt(list->size, moneyToStr(values.data[i], currency));
    return stringArray(list);
}

Value* fSprintf(int n, Value** arguments, Interpreter* I) {
    VunString text;
    if (!precPrintf(n, arguments, I, text, 0)) return nullptr;
    return new StringValue(text);
}

Value* fRegex(int n, Value** arguments, Interpreter* I) {
    VunString text;
    VunString letters;
    if (!gefuar(0, arguments, n, I, "ss", &text, &letters) &&
        !gefuar(0, arguments, n, I, "s", &text))
        return wrarer("");
    int flags = 0;
    for (int i = 0; i < letters.length(); ++i) parse_regex_flag(letters[i], flags);
    return new RegexpStringValue(text, flags);
}
