// VunString: the byte string of the whole system, a single pointer to a
// shared, reference-counted header (copy on write).
//
// Map of the folder: README.md beside this file.
#pragma once

#include "base/debug_env.h"

#include <cstdarg>
#include <cstddef>

class MemoryManager;

// ---- Types used by the number, file, quoting and stream members --------
// (declared by the owner of base/vunstringnum.cpp, vunstringquote.cpp,
// vunstringtransform.cpp and base/ustream.h)
#include <cstdio>
class IBinStream;
class OBinStream;
class UIStream;
class UOStream;
template <class T>
class GVector;
// ---- end of the number, file, quoting and stream types ------------------

// ---- Types used by the split and regular-expression members ---------------
// (declared by the owner of base/vunstringsplit.cpp and vunstringregex.cpp)
class VunRegex;
class VunStringVector;
// Which empty parts a split keeps.
enum SplitBehavior : int {
    KeepEmptyParts = 0,  // every part
    SkipEmptyEnds = 1,   // all but an empty first and an empty last part
    SkipEmptyParts = 2,  // only non-empty parts
};
// The byte at `j`, after skipping carriage returns and line feeds; `j`
// moves past it. Running past the end is a failed check.
char get_char(const VunString& s, int& j);
// ---- end of the split and regular-expression types -------------------------

// The shared header of a string. 24 bytes, taken from a block pool.
struct StrData {
    // Bits of `flags`.
    static constexpr unsigned char kNotOwned = 1;     // releasing never frees `buffer`
    static constexpr unsigned char kCopyOnWrite = 2;  // every write makes a private copy

    char* buffer;          // malloc'ed bytes, may be null
    int refcount;          // number of strings holding this header
    int allocated;         // bytes allocated for `buffer`
    int len;               // bytes in use
    unsigned char option;  // per-string options (pattern flags of pattern strings)
    unsigned char flags;   // kNotOwned | kCopyOnWrite

    // The header pool: 500 blocks of 24 bytes a chunk (a free block keeps
    // the pool's link in its own bytes), made on the first
    // header allocation and never destroyed.
    static MemoryManager* strdatamem;

    static void* operator new(std::size_t size);
    static void operator delete(void* p);
};
static_assert(sizeof(StrData) == 24, "string headers are 24-byte pool blocks");

// How byte sequences compare.
enum StringCmpMode : int {
    CaseInsensitive = 0,  // letters compare without regard to case
    CaseSensitive = 1,    // bytes as they are; counted C comparisons stop at a NUL
    ExactBytes = 2,       // bytes as they are, NUL bytes included
};

// Latin-1 case rules on one byte: 'a'..'z' and 224..255 go down by 32.
inline char UpcaseChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || u >= 224 ? static_cast<char>(u - 32) : c;
}
// 'A'..'Z' and 192..223 go up by 32.
inline char LowcaseChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 192 && u <= 223) ? static_cast<char>(u + 32) : c;
}

// Search of the `patternLen` bytes at `pattern` in the `textLen` bytes at
// `text`: the first occurrence, or null. An empty pattern occurs at `text`.
// strnistr (a Boyer-Moore-Horspool scan) compares through toupper.
const char* strnstr(const char* text, int textLen, const char* pattern, int patternLen);
const char* strnistr(const char* text, int textLen, const char* pattern, int patternLen);

// A byte string that may hold NUL bytes; its length says where it ends. The
// null string (no header) differs from the empty string (a header of length
// 0). Copies share the header; every modifying operation first makes the
// header private. Operations named q... skip the unsharing (they require a
// private string) and may leave the terminating NUL unwritten.
class VunString {
public:
    // ---- Construction -------------------------------------------------
    VunString() noexcept : p(nullptr) {}
    VunString(const VunString& s) noexcept : p(s.p) {
        if (p != nullptr) ++p->refcount;
    }
    VunString(VunString&& s) noexcept : p(s.p) { s.p = nullptr; }
    // Adopts the header `h` (one more holder); `h` must not be null.
    explicit VunString(StrData* h);
    // Null for a null `s`; empty with capacity 10 for "".
    VunString(const char* s);
    // The `n` bytes at `bytes`, NULs included; capacity n + n/2 + 1 (10 for 0).
    VunString(const char* bytes, int n);
    VunString(int n, const char* bytes);
    // `n` copies of `c`; capacity exactly n + 1.
    VunString(int n, char c);
    // `n` bytes converted from wide characters by the current locale.
    VunString(const wchar_t* w, int n);
    ~VunString() {
        if (p != nullptr) release(p);
    }

    // A one-byte string, capacity 8.
    static VunString fromChar(char c);
    // An empty string with room for `n` bytes and a terminator (capacity
    // n + 1), to be filled by the q forms; not terminated.
    static VunString reserved(int n);

    // ---- Assignment ---------------------------------------------------
    VunString& operator=(const VunString& s) noexcept;
    VunString& operator=(VunString&& s) noexcept;
    // A null `s` makes the string null.
    VunString& operator=(const char* s);

    // ---- Reading (never copies or unshares) ---------------------------
    int length() const { return p != nullptr ? p->len : 0; }
    bool isNull() const { return p == nullptr; }
    bool isEmpty() const { return length() == 0; }
    // The bytes as C text; never null.
    const char* cs() const { return p != nullptr && p->buffer != nullptr ? p->buffer : emptyStr; }
    // Capacity in bytes, 0 for the null string.
    int allocated() const { return p != nullptr ? p->allocated : 0; }
    // The header is held by this string alone.
    bool isUnlinked() const { return p != nullptr && p->refcount == 1; }
    bool isGoodPos(int i) const { return p != nullptr && i >= 0 && i < p->len; }

    char operator[](int i) const {
        VUN_CHECK(isGoodPos(i));
        return p->buffer[i];
    }
    char at(int pos) const;
    char first() const;
    char last() const;

    // ---- Writable access ----------------------------------------------
    // Makes the string private and returns its buffer (null when it has
    // none: a null string becomes an empty string without a buffer).
    char* chars();
    // Makes the string private and returns byte `i`.
    char& operator()(int i);
    // Byte `n` of a private string, without unsharing.
    char& q(int n);
    void qSetAt(int n, char c);
    void qSwap(int i, int j);

    // ---- Growth and size ----------------------------------------------
    // Grows the buffer of a private string to n + n/2 + 1 bytes (`greedy`)
    // or n + 1 bytes.
    void qAllocate(int newlen, bool greedy);
    // Makes the header private to this string.
    void unlink();
    void resize(int n);
    // Resizes and sets every byte to `c`.
    void resize(int n, char c);
    // Resizes keeping the contents; new bytes are `c`.
    void resizeDataSafe(int n, char c);
    VunString& expandedTo(int n, char c);
    void uResizeGreedy(int n);
    void qAssignLength(int n);
    void qTerminate();
    // Shrinks the buffer to length + 1 bytes.
    void squeeze();

    // ---- Appending ----------------------------------------------------
    void append(char c) {
        if (p != nullptr && p->refcount == 1 && p->flags == 0 && p->len + 1 < p->allocated) {
            p->buffer[p->len++] = c;
            p->buffer[p->len] = 0;
        } else {
            appendSlow(c);
        }
    }
    VunString& operator+=(const char* t);
    VunString& operator+=(const VunString& s);
    void qAdd(char c) {
        if (p != nullptr && p->refcount == 1 && p->len + 1 < p->allocated)
            p->buffer[p->len++] = c;
        else
            qAddSlow(c);
    }
    void qAdd(const VunString& s);
    void qAdd(int n, const char* bytes);
    void quickAdd(const char* t);
    void quickAdd(const char* bytes, int n);
    void qAddBinary(const char* bytes, int n);

    // ---- Concatenation ------------------------------------------------
    VunString operator+(const VunString& s) const;
    VunString operator+(const char* t) const;
    VunString operator+(char c) const;

    // ---- Insertion and removal ----------------------------------------
    void insert(int pos, int len, const char* bytes);
    void insert(int pos, char c);
    void remove(int pos, int n);

    // ---- Substrings ---------------------------------------------------
    // Null past the end; `n` = -1 takes the rest.
    VunString mid(int pos, int n = -1) const;
    // Requires pos + len <= length(); empty (not null) at the end.
    VunString at(int pos, int len) const;
    // 1-based inclusive range for scripts; positions <= 0 count from the
    // end; b < a reverses.
    VunString substrSophisticated(int a, int b) const;

    // ---- Finding characters -------------------------------------------
    int index(char c, int start = 0) const;
    // Last position <= start holding c; start -1 means the last byte.
    int rfind(char c, int start = -1) const;
    int findFirstOf2(char c1, char c2, int start = 0) const;
    int findFirstOf3(char c1, char c2, char c3, int start = 0) const;
    int find_first_of(const VunString& set, int start = 0) const;
    int find_first_not_of(const VunString& set, int start = 0) const;

    // ---- Finding byte sequences ---------------------------------------
    int index(int n, const char* bytes, int start = 0, StringCmpMode mode = ExactBytes) const;
    int rfind(const VunString& s, int start = -1) const;
    // Non-overlapping occurrences; an empty pattern counts 0.
    int countSubstr(int n, const char* bytes, StringCmpMode mode = ExactBytes) const;
    int count(char c) const;

    // ---- Tests --------------------------------------------------------
    bool hasAt(int startpos, int n, const char* bytes, StringCmpMode mode = ExactBytes) const;
    bool startsWith(int n, const char* bytes, StringCmpMode mode = ExactBytes) const;
    bool endsWith(int n, const char* bytes, StringCmpMode mode = ExactBytes) const;
    bool equals(const VunString& s, StringCmpMode mode = ExactBytes) const;
    // Negative, 0 or positive. In modes 1 and 2 the first bytes compare as
    // signed, the following as unsigned bytes.
    int compare(const VunString& s, StringCmpMode mode = ExactBytes) const;

    // ---- Editing in place ---------------------------------------------
    void removeAllOf(char c);
    // Replaces every byte a by b; returns their number.
    int replace(char a, char b);
    // Replaces occurrences of the n bytes at `from` by the m bytes at `to`;
    // returns their number. An empty pattern replaces nothing.
    int replace(int n, const char* from, int m, const char* to, bool all = true,
                bool wholeWord = false);
    // Replaces the m bytes at pos by the n bytes at `bytes`.
    void replace(int pos, int m, int n, const char* bytes);
    // Sets `len` bytes from `from` to c (len -1: to the end). Writes without
    // unsharing: callers hold a private string.
    void setAll(char c, int from = 0, int len = -1);
    void trimLeadingSpaces();
    void trimTrailingSpaces();
    // A copy without the white space at both ends; white space inside
    // stays. Null for the null string, "" when only white space is left.
    VunString trimmed() const;
    // Trims white space at both ends of a caller's buffer in place.
    static void trimSpaces(char* buf, int& len);
    static void makeLower(char* buf, int len);
    static void makeUpper(char* buf, int len);

    // ---- Strings as vectors -------------------------------------------
    static double sqrNorm(const VunString& s);
    static double ip(const VunString& a, const VunString& b);
    static double sqrDist(const VunString& a, const VunString& b);
    // Bits pos .. pos + n - 1 of the string read as a bit array, LSB first.
    unsigned int mid_int32(int pos, int n) const;
    static VunString maxCommonPrefix(const VunString& a, const VunString& b);

    // ---- Formatted text (defined in base/vunts.cpp) -------------------
    // The system's own printf engine: it walks the format itself and hands
    // each directive with its one argument to the C formatter, which writes
    // straight into this string's buffer. Directives: "%", at most one flag
    // (blank # + - 0), a width, a precision, a length prefix (h, l, L or
    // I64) and one of d i o u x X c p f e E g G s n; "l", "L" and "I64" take
    // a 64-bit integer for the integer conversions, "L" a long double for
    // the real ones. Other conversions (a second flag included) are dropped
    // without taking an argument; "%s" of a null pointer is a failed check.
    //
    // Replaces the contents with the formatted text (an empty string, never
    // null, for an empty format). False when an "I" is not followed by
    // "64" or the C formatter fails; the text before that directive stays.
    bool vsprintf(const char* format, va_list args);
    bool sprintf(const char* format, ...);
    // A new string with the formatted text; the null string on failure.
    static VunString printf(const char* format, ...);
    // Appends the C formatter's output for the whole `format`, reserving at
    // least `room` free bytes first; the output always lands whole. False,
    // with the contents unchanged, when the C formatter fails. As with the C
    // formatter, no argument may point into this string's own bytes.
    bool appendf(int room, const char* format, ...);
    // The integer format "%" + `flag` + the number of decimal digits of
    // |n| + "d" (`flag` 0: none): alignedIntFormat(1234, '-') is "%-4d".
    static VunString alignedIntFormat(int n, char flag);
    // Bijective numbering of `n` >= 0 over the letters of `alphabet`:
    // with A..Z, 0 is "A", 25 "Z", 26 "AA", 702 "AAA".
    static VunString stdName(int n, const char* alphabet);
    // The same over the `base` characters from `first`: the default column
    // names of tables.
    static VunString stdColumnName(int n, char first = 'A', int base = 26);

private:
    bool vappendf(int room, const char* format, va_list args);
    // The binary writer over a caller's fixed buffer hands the buffer back
    // before its string header is released.
    friend class OBinStream;

public:
    // ==== Numbers, binary forms and files (base/vunstringnum.cpp) =======
    // Reading numbers at position `j` (good: 0 <= j < length). At the end
    // (j == length) the result is false. A number is read with strtol (base
    // 0: "0x" hexadecimal, a leading 0 octal) or strtod after optional white
    // space and sign; on success *v (when given) receives it and j moves
    // past it. Nothing converted or a value out of range gives false with j
    // unchanged: outside int for readInt, exactly LONG_MAX or LONG_MIN for
    // readLong, an infinity for readDouble (NaN is accepted).
    bool readInt(int& j, int* v) const;
    bool readLong(int& j, long* v) const;
    bool readDouble(int& j, double* v) const;
    // The whole text converted by strtol in `base`, cut to 32 bits; *ok is
    // true exactly when the text is not empty and every byte was used.
    int toInt(bool* ok = nullptr, int base = 10) const;
    // A plain decimal (digits and at most one '.') as mantissa * 10^exponent,
    // trailing zeros moved into the exponent ("0.0010": 1, -3). False, with
    // nothing stored, for any other text or a mantissa beyond long.
    bool parseFixedDecimal(long* mantissa, int* exponent) const;
    // Appends the decimal text of `n`, after a "_" when the string ends in a
    // digit ("x1" becomes "x1_3").
    VunString& addIndex(unsigned n);

    // The binary form: the packed null for the null string, else the packed
    // length and the bytes. readBinary refuses (false, string unchanged) a
    // length above the bytes left in the stream.
    bool writeBinary(OBinStream* o) const;
    bool readBinary(IBinStream* i);
    // The older form: one byte 128 + length below 121, else the length's
    // bits 24-31, bits 16-23 and its low 16 bits little-endian; then the
    // bytes. A null string is written as empty.
    bool writeBinary_old(OBinStream* o) const;
    bool readBinary_old(IBinStream* i);
    // Bytes that writeBinary writes.
    int sizeBinary() const;

    // Writes the bytes with one fwrite; true when all were written.
    bool writeBytes(FILE* f) const;
    // Replaces the contents by up to `len` bytes read from `f`; true when
    // all came, otherwise the string holds those that came.
    bool readBytesGreedy(FILE* f, int len);
    // A new string of `n` bytes read from `f`; null when fewer came or n is 0.
    static VunString readBytes(FILE* f, int n);
    // The next chunk of up to `len` bytes of `f` (possibly 0 bytes just
    // before the end is noticed). False at the end of the file (*err false)
    // or after a read error (*err true).
    bool readMoreBytes(FILE* f, int len, bool* err);
    // Reads one line of `f` into *pRes without its "\n" or "\r\n": true when
    // the line ended in a line feed; at the end of the file false with *ok
    // true (*pRes the rest, null when nothing was left); after a read error
    // false with *ok false and *pRes null. Not re-entrant.
    static bool readString(FILE* f, VunString* pRes, bool* ok);
    // Writes the bytes to the file `name`. Throws VunError 4676 "Cannot open
    // file" or 4677 "Cannot write file".
    void writeBytes(const VunString& name) const;
    // Writes the bytes to a new temporary file (created exclusively, mode
    // 0600) and returns its name; the caller removes it. Throws as above.
    VunString writeBytes() const;
    // The whole file `name` (null for a null or empty name or an empty
    // file). Throws VunError 4674 "Cannot open file ..." or "Cannot read
    // file ...".
    static VunString readBytes(const VunString& name);

    // ==== Quoting and markup (base/vunstringquote.cpp) ==================
    // Reads a double-quoted C literal starting at `j` (escapes \a \b \t \n
    // \v \f \r \" \\; a backslash before any other character drops both).
    // True with j after the closing quote and *out (when given) the text;
    // false with j unchanged when no quote stands at j, false with j at the
    // end for an unterminated literal or at the end of the text.
    bool readCString(int& j, VunString* out) const;
    // The whole string with escapes decoded; null when it ends in a lone
    // backslash.
    VunString unescaped() const;
    // The C literal form of the C string `text`: escapes for bytes 7 to 13,
    // the double quote and the backslash, "\ooo" octal for bytes 128 to 255;
    // between double quotes when `quoted`.
    static VunString dress(const char* text, bool quoted);
    // As readCString with single quotes: no escapes, '' stands for one '.
    bool readSingleQuoteString(int& j, VunString* out) const;
    // `text` with every ' doubled; between single quotes when `quoted`.
    static VunString dressSingleQuote(const char* text, bool quoted);
    // The text as one CSV field: quoted, quotes doubled, when it holds a line
    // feed, the separator or a quote; quoted when it begins or ends with white
    // space; else unchanged.
    VunString escapedForCsv(char separator = ',') const;
    // The text between double quotes with every double quote doubled: the
    // quoted form of a CSV field.
    VunString quotedForCsv() const;
    // Reads the CSV field at `j` into *out; true with j after the field and
    // its separator (or line end). False at the end of the text, and for a
    // quoted field that is never closed (*ok false). *ok is also false when
    // text follows a closing quote: that field is read as a plain one.
    bool readCsvField(int& j, int separatorLength, const char* separator, VunString* out,
                      bool* ok) const;
    // Every field of a CSV text, with room for `reserve` fields when
    // reserve >= 0; the null list for the null string. *ok as readCsvField,
    // over all fields. A line that ends with a separator has no empty last
    // field. O(n) in bytes.
    GVector<VunString> parseCsv(int separatorLength, const char* separator, int reserve,
                                bool* ok) const;
    GVector<VunString> parseCsv(char separator, int reserve = -1) const;
    GVector<VunString> parseCsv(const VunString& separator, int reserve = -1) const;
    // The text as TeX sets it: & % $ # _ { } behind a backslash; a
    // backslash, ^ and ~ as \textbackslash{}, \textasciicircum{} and
    // \textasciitilde{}.
    VunString escapedForTex() const;
    // The text as HTML shows it: & < > and the double quote as entities
    // (so it may stand in an attribute too), line feeds as "<br>".
    VunString asHtml() const;
    // "<a id=\"id\" href=\"href\">" + this + "</a>"; an empty `href` becomes
    // "#dummy_" + this.
    VunString asHtmlLink(const VunString& id, const VunString& href) const;
    // Plain text of HTML: tags dropped, the entities amp apos gt lt nbsp quot
    // decoded (others dropped), white space runs as one blank, leading and one
    // trailing blank removed.
    VunString strippedOfHtml() const;

    // ==== Text transforms (base/vunstringtransform.cpp) =================
    // A copy with the first letter upper- or lower-cased.
    VunString asCapitalized() const;
    VunString asDecapitalized() const;
    // The string repeated `n` (>= 0) times; "" for 0.
    VunString times(int n) const;
    // The bytes in reverse order; "" for the null string.
    VunString reversed() const;
    // Permutes the bytes in place from the process random generator.
    VunString& shuffle();
    // `len` characters drawn uniformly from `alphabet` (not empty).
    static VunString randomString(int len, const VunString& alphabet);
    // `len` bytes drawn uniformly from all 256 values.
    static VunString randomBytes(int len);
    // Appends `other` (nothing when it is null or empty), after the
    // separator when this string is not empty.
    VunString& appendWithSep(int separatorLength, const char* separator, const VunString& other);
    // "<n><separator><noun>" (no number when `separator` is null): the word
    // for n == 1, else its plural: word + suffix when `suffix` is not null,
    // else by the ending: "y" -> "ies"; "s", "sh", "ch", "x", "z", "zh" ->
    // "es"; else "s".
    static VunString engPlural(int n, const VunString& word, const VunString& suffix,
                               const VunString& separator);
    // "<n><separator>" then `singular` for n == 1, else `plural`.
    static VunString engPluralChoice(int n, const VunString& singular, const VunString& plural,
                                     const VunString& separator);
    // Every occurrence of what[i] replaced by by[i], for i in order, each pair
    // over the result of the earlier ones. Both lists null or of one size.
    VunString asReplaced(const GVector<VunString>& what, const GVector<VunString>& by) const;

    // ==== Codecs (base/vunstringcodec.cpp) ===============================
    // Every codec reads the string as bytes (NUL bytes are data); the null
    // string reads as the empty string.
    //
    // The MD5 digest of the bytes as 16 raw bytes: the state words A, B, C
    // and D, each little-endian. Runs over the bytes in place.
    VunString MD5() const;
    // The CRC-32 of zlib (reflected polynomial 0xEDB88320, preset and final
    // inversion); 0 for the empty and the null string.
    unsigned int CRC32() const;
    // ConvertToBase64 over the bytes (see there for `alphabet` and
    // `lineLength`).
    VunString toBase64(const char* alphabet = nullptr, int lineLength = 76) const;
    // Every 5 bits of the bytes, read least significant bit first, as one
    // character of "0123456789abcdefghijkmnopqrstvwx"; the last group filled
    // with 0 bits; no padding: ceil(8 * length / 5) characters.
    VunString toBase32() const;
    // Two upper-case hexadecimal digits per byte, high half first; "" for
    // the null string.
    VunString toHex() const;
    // Bytes from units of two hexadecimal digits (either case) followed by
    // `delimiter_len` separator characters whose values are ignored; the last
    // unit may lack its separators. Meant for the system's own tables: a
    // length one past a whole number of units and a non-digit where a digit
    // stands are failed checks.
    static VunString fromHexPairs(const VunString& m, int delimiter_len);
    // Form encoding: a blank becomes "+", ASCII letters and digits stay,
    // every other byte becomes "%" and its two upper-case digits.
    VunString encodeURL() const;
    // Undoes encodeURL in place ("+" a blank, "%" and two digits one byte; a
    // missing or non-hexadecimal digit counts as 0), twice over when
    // `twice`. Other strings sharing the bytes keep them.
    void decodeURL(bool twice);
    // Morse code: letters and digits by the international code, a table of
    // punctuation, each followed by one blank; white space as two blanks;
    // other bytes dropped; the last blank removed. Words end up three
    // blanks apart.
    VunString morseCode() const;

    // ==== Hand-over to the text streams (base/ustream.cpp) ==============
    // The stream's own string read into this string; its result.
    bool readFrom(UIStream* s);
    // The stream's write of this string; the text arguments are not used.
    bool printTo(UOStream* s, const char* = nullptr, const char* = nullptr) const;
    // ==== end of the number, file, quoting, transform and stream members ==

    // ==== Split and regular-expression members (base/vunstringsplit.cpp,
    // base/vunstringregex.cpp) ============================================
    // The per-string option byte (the compile flags of a pattern string).
    int optionByte() const { return p != nullptr ? p->option : 0; }
    void setOptionByte(int option);

    // Parts between occurrences of `c`, kept by `b`. A null string gives the
    // null list unless `b` keeps empty parts (then one empty part).
    VunStringVector split(char c, SplitBehavior b = KeepEmptyParts) const;
    // Parts between occurrences of the bytes of `sep`; a null or empty
    // `sep` gives one part per byte. Null or empty strings give null.
    VunStringVector split(const VunString& sep, SplitBehavior b = KeepEmptyParts) const;
    // Parts between successive matches of `re`; the separator is the span
    // `field` selects (0 the whole match). After an empty match the next
    // search starts one byte further, so every byte lands in some part.
    VunStringVector split(const VunRegex& re, SplitBehavior b = KeepEmptyParts,
                          int field = 0) const;
    // split(re, b, field) of `pattern` compiled with no options; on a
    // compile error the null list and *err.
    VunStringVector splitRegex(const VunString& pattern, SplitBehavior b = KeepEmptyParts,
                               int field = 0, int* err = nullptr) const;
    // The parts between occurrences of `c` from the last to the first,
    // padded with null strings to `n` entries.
    VunStringVector hierarchySplit(char c, int n = 0) const;
    // Field `n` of the text separated by `c`; negative `n` counts from the
    // end; the null string beyond the fields.
    VunString field(int n, char c) const;
    // Field `n` of the text after the first `start`, separated by matches
    // of `re`; empty when there is none.
    VunString field(int n, const VunRegex& re, const VunString& start) const;
    // At most `n` bytes: the first n - e bytes and the ellipsis.
    VunString truncated(int n, const VunString& ellipsis) const;
    // At most `n` bytes: a window around the first match of `re`.
    VunString truncated(int n, const VunRegex& re, const VunString& ellipsis) const;
    // Scanners: `j` is a position and moves.
    bool eatWhite(int& j) const;
    bool readUntil(int& j, char c, VunString* out) const;
    int nextLine(int j, int* lineLen) const;
    int findWhite(int j) const;
    bool isAllSpace() const;

    // Position of the span `field` selects in the first match of `re` in
    // the bytes from `start` (-1 when none); *len its length.
    int index(const VunRegex& re, int* len, int start = 0, int field = 0, int* err = nullptr) const;
    // The span `field` selects in the first match among the `n` bytes from
    // `start` (-1: to the end); null when none.
    VunString substr(const VunRegex& re, int start = 0, int n = -1, int field = 0,
                     int* err = nullptr) const;
    // The number of successive matches; after an empty match the next
    // search starts one byte further.
    int count(const VunRegex& re) const;
    // Compiles `pattern` and gives index(re, &len, start); -1 and `err` on a
    // compile error.
    int match(char* pattern, int& len, int& err, int start = 0);
    // A copy with every match replaced by the expansion of `tmpl`.
    VunString asReplaced(const VunRegex& re, const char* tmpl, int field = 0,
                         int* err = nullptr) const;
    VunString asReplaced(const VunRegex& re, const VunString& tmpl, int field = 0,
                         int* err = nullptr) const;
    // Replaces the first (or every) match in place; the number replaced.
    int replace(const VunRegex& re, const char* tmpl, bool all = true, int field = 0,
                int* err = nullptr);
    // Every run of white space made one blank.
    VunString simplified() const;
    // ==== end of the split and regular-expression members ===============

    static const char* const emptyStr;
    static const VunString newline;
    static constexpr int npos = -1;

private:
    // Builds the header for `len` bytes at `bytes`.
    void initStrData(int len, const char* bytes);
    // Makes a private header before a modification (see unlink).
    void makePrivate() {
        if (p == nullptr || p->refcount > 1 || (p->flags & StrData::kCopyOnWrite) != 0) unlink();
    }
    // Ensures room for `newlen` bytes and a terminator in a private string.
    void growFor(int newlen) {
        if (newlen >= p->allocated) qAllocate(newlen, true);
    }
    static void release(StrData* h);
    void appendSlow(char c);
    void qAddSlow(char c);
    // Appends `n` bytes to a private string, growing greedily when the new
    // length reaches the capacity (passes it, with `growPastOnly`); the bytes
    // may lie in the string's own buffer.
    void addBytes(const char* bytes, int n, bool growPastOnly);
    // Writes the terminator at the length.
    void terminate();
    // Gives the buffer of a private header exactly `capacity` bytes.
    void setCapacity(int capacity);

    StrData* p;
};

// With a null `t`: true exactly for the null string. Otherwise compares the
// bytes up to the first NUL as C strings; the null string equals no C string.
bool operator==(const VunString& s, const char* t);
inline bool operator!=(const VunString& s, const char* t) { return !(s == t); }
// Two null strings are equal; a null and a non-null string never are.
bool operator==(const VunString& a, const VunString& b);
inline bool operator!=(const VunString& a, const VunString& b) { return !(a == b); }
// The key order of every container of strings: compare in CaseSensitive
// mode, a null string counting as empty.
bool operator<(const VunString& a, const VunString& b);
inline bool operator<=(const VunString& a, const VunString& b) { return !(b < a); }

// ==== Integer texts and octal digits (base/vunstringnum.cpp) ============
// Decimal texts ("%d", "%ld", "%ld", "%lu").
VunString itoa(int v);
VunString ltoa(long v);
VunString i64toa(long v);
VunString ui64toa(unsigned long v);
// `v` through `fmt` when it fits the 64-bit type (a "%...lld" conversion,
// see validFormat), else through "%ld"; at most 1047 characters.
VunString i64toa(long v, const char* fmt);
// The octal digits of a byte of value 128 to 255 read as a decimal number
// (233 gives 351). (Defined in base/vunstringquote.cpp.)
int char2oct(char c);
// ==== end of the integer texts ===========================================

// ==== Base-64 and hexadecimal digits (base/vunstringcodec.cpp) ==========
// Encodes the `count` bytes at `bytes` into `out` (first set to ""). The
// alphabet is `alphabet` (64 characters) or, when null, the standard one.
// Three bytes give four characters; a last group of one or two bytes gives
// two or three characters and "=" pads the text to a multiple of four. A
// counter of the characters on the line grows by 1 after the first and
// second byte of a group and by 2 after the third; when it reaches
// `lineLength`, CR LF follows and it restarts at 0 ("=" is not counted).
void ConvertToBase64(const char* bytes, int count, VunString& out, const char* alphabet,
                     int lineLength);
// Decodes base-64 `text` into `out` (first made empty and private). CR and
// LF are skipped wherever they stand; decoding ends at the end of the text,
// at a group starting with "=", or after a lone last character; a group cut
// after two or three characters counts as padded. Never fails.
void Base64ToStr(const VunString& text, VunString& out, const char* alphabet);
// The 6-bit value of a base-64 character: letters and digits have their
// standard values, the alphabet's last two characters 62 and 63 (the
// standard "+" and "/" when `alphabet` is null), anything else 0.
int base64CharToInt(char ch, const char* alphabet);
// ORs the value of the hexadecimal digit `h` (either case) shifted left by
// 4 * `nibble` into `target`; a non-digit is a failed check.
void readHexCharTo(char h, char& target, int nibble);
