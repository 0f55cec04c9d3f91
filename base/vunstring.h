// VunString: the byte string of the whole system, a single pointer to a
// shared, reference-counted header (copy on write).
//
// Map of base/: vunstring (this string type; search, comparison and editing
// in vunstring.cpp), vunstringrep (positional message formatter), vunts
// (formatted text: printf family, ftoa, itoa), memmanager (block pools, the
// string headers come from one), debug_env (failed checks), hooks (calls up
// into higher layers). Other folders may use every header of base/.
#pragma once

#include "base/debug_env.h"

#include <cstddef>

class MemoryManager;

// The shared header of a string. 24 bytes, taken from a block pool.
struct StrData {
    // Bits of `flags`.
    static constexpr unsigned char kNotOwned = 1;    // releasing never frees `buffer`
    static constexpr unsigned char kCopyOnWrite = 2; // every write makes a private copy

    char* buffer;          // malloc'ed bytes, may be null
    int refcount;          // number of strings holding this header
    int allocated;         // bytes allocated for `buffer`
    int len;               // bytes in use
    unsigned char option;  // per-string options (pattern flags of pattern strings)
    unsigned char flags;   // kNotOwned | kCopyOnWrite

    // The header pool: 500 blocks of 24 bytes a chunk, made on the first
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

// Boyer-Moore-Horspool search of the `patternLen` bytes at `pattern` in the
// `textLen` bytes at `text`: the first occurrence, or null. An empty pattern
// occurs at `text`. strnistr compares through toupper.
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
    const char* cs() const {
        return p != nullptr && p->buffer != nullptr ? p->buffer : emptyStr;
    }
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
    // (declarations added by the owner of the printf engine)

    // ---- Constants ----------------------------------------------------
    static const char* const emptyStr;
    static const VunString newline;
    static constexpr int npos = -1;

private:
    // Builds the header for `len` bytes at `bytes`.
    void initStrData(int len, const char* bytes);
    // Makes a private header before a modification (see unlink).
    void makePrivate() {
        if (p == nullptr || p->refcount > 1 || (p->flags & StrData::kCopyOnWrite) != 0)
            unlink();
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
