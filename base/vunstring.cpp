// VunString: headers and sharing, growth, construction, appending,
// insertion, removal and substrings; searching, comparison and editing.
#include "base/vunstring.h"

#include "base/memmanager.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <strings.h>

// Null by constant initialisation, so it already holds when a dynamic initialiser such as that of
// `newline` asks for a header. The first header allocation creates the pool, and all headers then
// share it.
MemoryManager* StrData::strdatamem = nullptr;

const char* const VunString::emptyStr = "";
const VunString VunString::newline("\n");

namespace {

constexpr int kHeaderPoolBlocks = 500;
// `StrData::operator new` ignores the size it is asked for and hands out blocks of this size, so
// StrData has to fit in it. Adding a field to StrData means checking this number.
constexpr int kHeaderBlockSize = 24;
constexpr int kMinTextCapacity = 10;
constexpr int kCharSumCapacity = 4;
constexpr int kFromCharCapacity = 8;

// n + n/2 + 1, the capacity of a buffer that is expected to grow.
int greedyCapacity(int n) {
    // Computed in long long because n + n/2 can pass INT_MAX. For n = 10 this gives 10 + 5 + 1 =
    // 16 bytes, and large n is capped at INT_MAX.
    long long cap = static_cast<long long>(n) + n / 2 + 1;
    return cap > INT_MAX ? INT_MAX : static_cast<int>(cap);
}

// The capacity of a new string built from n bytes of text.
int textCapacity(int n) {
    int cap = greedyCapacity(n);
    // Only n = 0 gives a capacity of 1 and is raised to 10 bytes; n = 1 already gives 2, just its
    // byte and the NUL.
    return cap <= 1 ? kMinTextCapacity : cap;
}

// A fresh header (refcount 1, options and flags 0) with a buffer of
// `capacity` bytes (none for 0).
StrData* newHeader(int capacity, int len) {
    // `len` is recorded before any text exists, and the buffer comes uninitialised: the caller
    // must write the bytes and the NUL. With capacity 0 the buffer stays null and `allocated` 0,
    // so the first write has to allocate.
    StrData* h = new StrData;
    h->buffer = nullptr;
    h->refcount = 1;
    h->allocated = 0;
    h->len = len;
    h->option = 0;
    h->flags = 0;
    if (capacity > 0) {
        h->buffer = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
        if (h->buffer == nullptr) {
            // The header's pool block goes back before the throw, since no string holds it yet.
            delete h;
            throw std::bad_alloc();
        }
        h->allocated = capacity;
    }
    return h;
}

// True when `bytes` points into the `size` bytes at `buffer`.
bool pointsInto(const char* bytes, const char* buffer, int size) {
    if (buffer == nullptr) return false;
    // The addresses are compared as integers because ordering pointers into different objects with
    // < has no specified result. The range is half open: the address just past the buffer counts
    // as outside.
    auto b = reinterpret_cast<std::uintptr_t>(bytes);
    auto start = reinterpret_cast<std::uintptr_t>(buffer);
    return b >= start && b < start + static_cast<std::uintptr_t>(size);
}

// White space of the C locale; bytes 128 to 255 never are.
bool isSpaceByte(char c) {
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r': return true;
    default: return false;
    }
}

bool isWordByte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    // The test u < 128 comes first, so no locale can turn a byte from 128 up into a word byte.
    return u < 128 && (std::isalnum(u) || c == '_');
}

// The cast keeps the argument in 0 to 255: toupper is undefined for other negative values than
// EOF, and `horspool` uses the result as an index into its table.
int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

// The n bytes at a and b compared by the rule of `mode` (equality only).
bool bytesEqual(const char* a, const char* b, int n, StringCmpMode mode) {
    // This must precede the casts to size_t, which would turn a negative n into a huge count.
    if (n <= 0) return true;
    switch (mode) {
    // The two string modes stop at a NUL that both sides share, while the default compares all n
    // bytes. With n = 3, "a\0b" and "a\0c" are equal in the string modes and differ in the default
    // one.
    case CaseInsensitive: return strncasecmp(a, b, static_cast<size_t>(n)) == 0;
    case CaseSensitive: return std::strncmp(a, b, static_cast<size_t>(n)) == 0;
    default: return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
    }
}

// Horspool scan of the case-blind search; `fold` maps a byte before it is
// compared or looked up.
template <typename Fold>
const char* horspool(const char* text, int textLen, const char* pattern, int m, Fold fold) {
    if (m <= 0) return text;
    if (m > textLen) return nullptr;
    int shift[256];
    // A byte that does not occur in the pattern lets the window jump by the whole pattern length
    // m.
    std::fill(shift, shift + 256, m);
    // The last pattern byte is left out, since it would get a shift of 0 and the scan would stop
    // advancing. For "abcab" (m = 5) the table ends with a = 1, b = 3, c = 2 and 5 for the rest;
    // later positions overwrite earlier ones.
    for (int i = 0; i < m - 1; ++i) shift[fold(pattern[i])] = m - 1 - i;
    const int lastByte = fold(pattern[m - 1]);
    for (int pos = 0; pos <= textLen - m;) {
        int tail = fold(text[pos + m - 1]);
        if (tail == lastByte) {
            int i = 0;
            while (i < m - 1 && fold(text[pos + i]) == fold(pattern[i])) ++i;
            if (i == m - 1) return text + pos;
        }
        // The byte under the window's end picks the shift, whether or not it matched. Every shift
        // is at least 1, so the loop ends.
        pos += shift[tail];
    }
    return nullptr;
}

}  // namespace

const char* strnstr(const char* text, int textLen, const char* pattern, int patternLen) {
    // The exact search is the C library's: it needs no shift table, which
    // costs more to fill than the short searches of messages and templates
    // take to run.
    if (patternLen <= 0) return text;
    // Together with the test above, this leaves both lengths positive before they are cast to
    // size_t for memmem.
    if (patternLen > textLen) return nullptr;
    return static_cast<const char*>(
        ::memmem(text, static_cast<size_t>(textLen), pattern, static_cast<size_t>(patternLen)));
}

const char* strnistr(const char* text, int textLen, const char* pattern, int patternLen) {
    return horspool(text, textLen, pattern, patternLen, upper);
}

// ---- Header pool ------------------------------------------------------

void* StrData::operator new(std::size_t) {
    if (strdatamem == nullptr)
        strdatamem =
            new MemoryManager(kHeaderPoolBlocks, kHeaderBlockSize, MemoryManager::Link::InObject);
    void* block = strdatamem->getmem();
    // An operator new that may throw must not return null, as the constructor would then run on a
    // null address.
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void StrData::operator delete(void* p) {
    if (p != nullptr) strdatamem->freemem(p);
}

// Gives up one reference. The last holder frees the buffer, unless `kNotOwned` says it belongs
// elsewhere, and the header goes back to the pool in either case.
void VunString::release(StrData* h) {
    if (h->refcount-- == 1) {
        if ((h->flags & StrData::kNotOwned) == 0) std::free(h->buffer);
        delete h;
    }
}

// ---- Construction -----------------------------------------------------

VunString::VunString(StrData* h) : p(h) {
    VUN_CHECK(h);
    ++p->refcount;
}

VunString::VunString(const char* s) : p(nullptr) {
    // A null `s` leaves the string null, with no header. An empty text does get a header, of
    // length 0 with a 10-byte buffer, and `operator==` tells the two apart.
    if (s != nullptr) initStrData(static_cast<int>(std::strlen(s)), s);
}

VunString::VunString(const char* bytes, int n) : p(nullptr) { initStrData(n, bytes); }

VunString::VunString(int n, const char* bytes) : p(nullptr) { initStrData(n, bytes); }

VunString::VunString(int len, char c) : p(nullptr) {
    VUN_CHECK(len >= 0);
    // The buffer has no spare room: 5 characters take 6 bytes, and appending one more through
    // `addBytes` reallocates to 6 + 3 + 1 = 10.
    p = newHeader(len + 1, len);
    std::memset(p->buffer, c, static_cast<size_t>(len));
    p->buffer[len] = 0;
}

// The length is n whatever the conversion yields, so a null `w` gives n NUL bytes.
VunString::VunString(const wchar_t* w, int n) : p(nullptr) {
    VUN_CHECK_TEXT(n >= 0, "len>=0");
    p = newHeader(textCapacity(n), n);
    // Bytes the conversion leaves unwritten read as NUL.
    std::memset(p->buffer, 0, static_cast<size_t>(p->allocated));
    if (n > 0 && w != nullptr) std::wcstombs(p->buffer, w, static_cast<size_t>(n));
    p->buffer[n] = 0;
}

// Sets `p` without releasing a former header, so the string must not have one; the constructors
// above start with `p` null. The bytes may contain NULs, and with `len` 0 they are not read, so
// the pointer may be null.
void VunString::initStrData(int len, const char* bytes) {
    VUN_CHECK(len>=0);
    p = newHeader(textCapacity(len), len);
    if (len > 0) std::memcpy(p->buffer, bytes, static_cast<size_t>(len));
    p->buffer[len] = 0;
}

VunString VunString::fromChar(char c) {
    VunString s;
    // Eight bytes leave room for six more characters before `addBytes` has to reallocate.
    s.p = newHeader(kFromCharCapacity, 1);
    s.p->buffer[0] = c;
    s.p->buffer[1] = 0;
    return s;
}

// An empty string with room for n bytes and the terminator, meant to be filled with `qAdd` and
// closed with `qTerminate`. A negative n gives a header without a buffer.
VunString VunString::reserved(int n) {
    VunString res;
    res.p = newHeader(n < 0 ? 0 : n + 1, 0);
    // A NUL in front keeps cs() readable before the caller fills the buffer.
    if (res.p->buffer != nullptr) res.p->buffer[0] = 0;
    VUN_CHECK(res.length()==0);
    return res;
}

// ---- Assignment -------------------------------------------------------

VunString& VunString::operator=(const VunString& s) noexcept {
    StrData* old = p;
    // The new header is counted before the old one is released. In a self-assignment, or when both
    // strings share a header, the count therefore cannot fall to 0 on the way.
    if (s.p != nullptr) ++s.p->refcount;
    p = s.p;
    if (old != nullptr) release(old);
    return *this;
}

VunString& VunString::operator=(VunString&& s) noexcept {
    // Without this test a self-move would set its own `p` to null and release the text.
    if (this != &s) {
        StrData* old = p;
        p = s.p;
        s.p = nullptr;
        if (old != nullptr) release(old);
    }
    return *this;
}

VunString& VunString::operator=(const char* s) {
    if (s == nullptr) {
        if (p != nullptr) release(p);
        p = nullptr;
        return *this;
    }
    // The new bytes are copied before the old buffer goes, so `s` may point
    // into this string's own buffer.
    int len = static_cast<int>(std::strlen(s));
    int capacity = textCapacity(len);
    // A sole holder keeps its header, and with it `option`, and only changes buffers. A shared
    // header is left to the other holders and this string gets a new one with `option` 0. Both
    // branches allocate before they free, so a failed allocation leaves the old text in place.
    if (p != nullptr && p->refcount < 2) {
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
        if (buffer == nullptr) throw std::bad_alloc();
        std::memcpy(buffer, s, static_cast<size_t>(len) + 1);
        if ((p->flags & StrData::kNotOwned) == 0) std::free(p->buffer);
        // The new buffer comes from malloc here, so the flag must go or `release` would not free
        // it.
        p->flags &= static_cast<unsigned char>(~StrData::kNotOwned);
        p->buffer = buffer;
        p->allocated = capacity;
        p->len = len;
    } else {
        StrData* h = newHeader(capacity, len);
        std::memcpy(h->buffer, s, static_cast<size_t>(len) + 1);
        if (p != nullptr) release(p);
        p = h;
    }
    return *this;
}

// ---- Reading ----------------------------------------------------------

char VunString::at(int pos) const {
    // The position of the terminator, `len`, is refused as well.
    VUN_CHECK_TEXT(p != nullptr && pos >= 0 && pos < p->len, "pos >=0 && pos<p->len");
    return p->buffer[pos];
}

char VunString::first() const {
    VUN_CHECK(!isEmpty());
    return p->buffer[0];
}

char VunString::last() const {
    VUN_CHECK(!isEmpty());
    return p->buffer[p->len - 1];
}

// A null pointer equals only a null string. The comparison ends at the first NUL, so a string
// holding "a\0b" equals "a" here, unlike in the comparison of two VunStrings, which covers the
// full length.
bool operator==(const VunString& s, const char* t) {
    if (t == nullptr) return s.isNull();
    if (s.isNull()) return false;
    return std::strcmp(s.cs(), t) == 0;
}

bool operator==(const VunString& a, const VunString& b) {
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    return a.length() == b.length() &&
           std::memcmp(a.cs(), b.cs(), static_cast<size_t>(a.length())) == 0;
}

bool operator<(const VunString& a, const VunString& b) { return a.compare(b, CaseSensitive) < 0; }

// ---- Writable access --------------------------------------------------

char* VunString::chars() {
    // The string is unshared first so that writes through the pointer do not reach other holders.
    // The pointer is good until the next call that replaces the buffer.
    makePrivate();
    return p->buffer;
}

char& VunString::operator()(int i) {
    // Unsharing happens on every call, even when the caller only reads, because the returned
    // reference can be written through.
    makePrivate();
    VUN_CHECK(isGoodPos(i));
    return p->buffer[i];
}

char& VunString::q(int n) {
    // The q methods do not unshare; they require a string that is already private, which spares
    // loops the repeated work.
    VUN_CHECK(isUnlinked() && isGoodPos(n));
    return p->buffer[n];
}

void VunString::qSetAt(int n, char c) {
    VUN_CHECK(isUnlinked() && isGoodPos(n));
    p->buffer[n] = c;
}

void VunString::qSwap(int i, int j) {
    VUN_CHECK(isUnlinked());
    VUN_CHECK_TEXT(i >= 0 && i < p->len, "pos >=0 && pos<p->len");
    VUN_CHECK_TEXT(j >= 0 && j < p->len, "pos >=0 && pos<p->len");
    std::swap(p->buffer[i], p->buffer[j]);
}

// ---- Growth and size --------------------------------------------------

void VunString::setCapacity(int capacity) {
    // Changes only the buffer and `allocated`: the length stays and no terminator is written, so
    // callers see to both. `p` is updated after the allocation succeeded, so a throw leaves the
    // string as it was. The header must not be shared, since all its holders would see the change.
    char* buffer;
    if ((p->flags & StrData::kNotOwned) != 0) {
        // A buffer owned elsewhere is never reallocated: copy it out.
        buffer = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
        if (buffer == nullptr) throw std::bad_alloc();
        if (p->len > 0)
            std::memcpy(buffer, p->buffer, static_cast<size_t>(std::min(p->len, capacity)));
        // The copy belongs to this header from now on, so `release` has to free it.
        p->flags &= static_cast<unsigned char>(~StrData::kNotOwned);
    } else {
        buffer = static_cast<char*>(std::realloc(p->buffer, static_cast<size_t>(capacity)));
        if (buffer == nullptr) throw std::bad_alloc();
    }
    p->buffer = buffer;
    p->allocated = capacity;
}

void VunString::qAllocate(int newlen, bool greedy) {
    VUN_CHECK(isUnlinked());
    VUN_CHECK(newlen >= 0);
    // INT_MAX bytes of text leave no int capacity for the terminator, and newlen + 1 below would
    // overflow.
    if (newlen == INT_MAX) throw std::bad_alloc();
    // For a length of 20 the greedy form allocates 31 bytes, which makes repeated appends cheap,
    // and the exact form 21.
    setCapacity(greedy ? greedyCapacity(newlen) : newlen + 1);
}

void VunString::unlink() {
    if (p == nullptr) {
        // A null string becomes an empty one without a buffer; `allocated` is 0, so any later
        // growth test allocates.
        p = newHeader(0, 0);
        return;
    }
    // A `kCopyOnWrite` header is copied even when only one string holds it.
    if (p->refcount < 2 && (p->flags & StrData::kCopyOnWrite) == 0) return;
    StrData* old = p;
    // The copy keeps the old capacity if a terminator fits. A buffer filled to its last byte, as
    // `qAddBinary` may leave it, gets one byte more: 8 of 8 bytes used gives a capacity of 9.
    int capacity = old->len < old->allocated ? old->allocated : old->len + 1;
    StrData* h = newHeader(capacity, old->len);
    if (old->len > 0) std::memcpy(h->buffer, old->buffer, static_cast<size_t>(old->len));
    h->buffer[old->len] = 0;
    // `option` travels with the text, but the flags stay 0: the copy owns its buffer and may be
    // written directly.
    h->option = old->option;
    // A copy-before-write header keeps its count: its owner manages it.
    if (old->refcount > 1) --old->refcount;
    p = h;
}

void VunString::terminate() {
    VUN_CHECK(p->allocated >= p->len+1);
    p->buffer[p->len] = 0;
}

void VunString::resize(int n) {
    VUN_CHECK(n >= 0);
    makePrivate();
    // n equal to `allocated` must grow too, since the terminator goes to index n. Growth is exact,
    // shrinking keeps the buffer, and bytes past the old length are left unset.
    if (n >= p->allocated) qAllocate(n, false);
    p->len = n;
    p->buffer[n] = 0;
}

void VunString::resize(int n, char c) {
    resize(n);
    // Overwrites the whole string, old text included; `resizeDataSafe` fills only the added part,
    // so "abc" resized to 6 with '.' becomes "abc...".
    std::memset(p->buffer, c, static_cast<size_t>(n));
}

void VunString::resizeDataSafe(int n, char c) {
    int oldLength = length();
    resize(n);
    if (n > oldLength) std::memset(p->buffer + oldLength, c, static_cast<size_t>(n - oldLength));
}

VunString& VunString::expandedTo(int n, char c) {
    // A string that is already n bytes or longer is left alone and stays shared.
    if (length() < n) resizeDataSafe(n, c);
    return *this;
}

void VunString::uResizeGreedy(int n) {
    makePrivate();
    int oldalloc = allocated();
    resize(n);
    VUN_CHECK(allocated()>=oldalloc);
}

void VunString::qAssignLength(int n) {
    VUN_CHECK(isUnlinked());
    // n must be below `allocated` because this method does not allocate and the terminator needs
    // index n. Bytes between the old and the new length are taken as the buffer holds them.
    VUN_CHECK(n >= 0 && n < allocated());
    p->len = n;
    p->buffer[n] = 0;
}

void VunString::qTerminate() {
    VUN_CHECK(isUnlinked());
    VUN_CHECK(p->allocated >= p->len+1);
    p->buffer[p->len] = 0;
}

void VunString::squeeze() {
    if (p == nullptr) return;
    makePrivate();
    setCapacity(p->len + 1);
    // Written again because `setCapacity` copies a buffer owned elsewhere without its NUL, and a
    // buffer filled by `qAddBinary` may have had none.
    p->buffer[p->len] = 0;
}

// ---- Appending --------------------------------------------------------

void VunString::addBytes(const char* bytes, int n, bool growPastOnly) {
    // The common end of all appending. The header must be private already, and no terminator is
    // written: the caller does that or leaves it to its own caller. A negative n changes nothing.
    if (n < 0) return;
    long long wanted = static_cast<long long>(p->len) + n;
    if (wanted >= INT_MAX) throw std::bad_alloc();
    int newlen = static_cast<int>(wanted);
    // The usual rule keeps a byte free for the NUL and also gives a bufferless string its first
    // buffer, even for n = 0. With 8 bytes allocated, 5 used and 3 added, it grows to 8 + 4 + 1 =
    // 13, while `growPastOnly` fills the 8 bytes exactly.
    if (growPastOnly ? newlen > p->allocated : newlen >= p->allocated) {
        // Growing may move the buffer that `bytes` points into.
        if (pointsInto(bytes, p->buffer, p->allocated)) {
            std::ptrdiff_t offset = bytes - p->buffer;
            qAllocate(newlen, true);
            bytes = p->buffer + offset;
        } else {
            qAllocate(newlen, true);
        }
    }
    // The n > 0 test keeps null pointers away from memmove, which must not get them even for 0
    // bytes.
    if (n > 0) std::memmove(p->buffer + p->len, bytes, static_cast<size_t>(n));
    p->len = newlen;
}

void VunString::appendSlow(char c) {
    makePrivate();
    // `c` is a parameter, so its address lies outside the buffer and growth cannot invalidate it.
    addBytes(&c, 1, false);
    terminate();
}

void VunString::qAddSlow(char c) {
    VUN_CHECK(isUnlinked());
    addBytes(&c, 1, false);
}

VunString& VunString::operator+=(const char* t) {
    VUN_CHECK(t);
    makePrivate();
    addBytes(t, static_cast<int>(std::strlen(t)), false);
    terminate();
    return *this;
}

VunString& VunString::operator+=(const VunString& s) {
    // A string sharing this header (itself included) keeps the old bytes
    // alive through the copy that makePrivate makes, or is found inside
    // the buffer by addBytes; either way the old contents are appended once.
    int n = s.length();
    const char* bytes = s.cs();
    makePrivate();
    addBytes(bytes, n, false);
    terminate();
    return *this;
}

void VunString::qAdd(const VunString& s) {
    VUN_CHECK(isUnlinked());
    // The text has no NUL at its end after this; a run of `qAdd` calls has to finish with
    // `qTerminate` before the bytes are read as a C string.
    addBytes(s.cs(), s.length(), false);
}

void VunString::qAdd(int n, const char* bytes) {
    VUN_CHECK(isUnlinked());
    addBytes(bytes, n, false);
}

void VunString::quickAdd(const char* t) {
    VUN_CHECK(isUnlinked());
    addBytes(t, static_cast<int>(std::strlen(t)), false);
    terminate();
}

void VunString::quickAdd(const char* bytes, int n) {
    VUN_CHECK(isUnlinked());
    addBytes(bytes, n, false);
    qTerminate();
}

void VunString::qAddBinary(const char* bytes, int n) {
    VUN_CHECK(isUnlinked());
    // The length may end up equal to `allocated`, which `qTerminate` refuses. `unlink`, when it
    // copies, and `squeeze` make room for the NUL again.
    addBytes(bytes, n, true);
}

// ---- Concatenation ----------------------------------------------------

namespace {

// A new string of the `n1` bytes at `b1` followed by the `n2` bytes at `b2`,
// with the given capacity.
VunString concatenation(const char* b1, int n1, const char* b2, int n2, int capacity) {
    // `reserved` adds the terminator's byte itself, so the buffer gets exactly `capacity` bytes
    // and the two `qAdd` calls need no reallocation.
    VunString res = VunString::reserved(capacity - 1);
    res.qAdd(n1, b1);
    res.qAdd(n2, b2);
    res.qTerminate();
    return res;
}

}  // namespace

VunString VunString::operator+(const VunString& s) const {
    int total = length() + s.length();
    return concatenation(cs(), length(), s.cs(), s.length(), greedyCapacity(total));
}

VunString VunString::operator+(const char* t) const {
    VUN_CHECK(t);
    int n = static_cast<int>(std::strlen(t));
    return concatenation(cs(), length(), t, n, greedyCapacity(length() + n));
}

VunString VunString::operator+(char c) const {
    // An empty left side would get only 2 bytes from the greedy rule; 4 leave room for two further
    // characters.
    int capacity = isEmpty() ? kCharSumCapacity : greedyCapacity(length() + 1);
    return concatenation(cs(), length(), &c, 1, capacity);
}

// ---- Insertion and removal --------------------------------------------

void VunString::insert(int pos, int len, const char* bytes) {
    VUN_CHECK(pos>=0 && len>=0);
    // A position past the end is ignored without an error, while a position equal to the length
    // appends.
    if (pos > length() || len == 0) return;
    if (p != nullptr && pointsInto(bytes, p->buffer, p->allocated)) {
        // The gap opens inside the bytes to insert: insert a copy.
        VunString copy(bytes, len);
        // The copy has its own buffer, so the nested call passes the overlap test and goes on to
        // the insertion.
        insert(pos, len, copy.cs());
        return;
    }
    makePrivate();
    int tail = p->len - pos;
    if (static_cast<long long>(p->len) + len >= INT_MAX) throw std::bad_alloc();
    int newlen = p->len + len;
    if (newlen >= p->allocated) qAllocate(newlen, true);
    // memmove is needed because the ranges can overlap. Inserting "cd" at 2 in "abef" moves the 2
    // bytes "ef" to index 4 and leaves the gap at 2 and 3.
    std::memmove(p->buffer + pos + len, p->buffer + pos, static_cast<size_t>(tail));
    std::memcpy(p->buffer + pos, bytes, static_cast<size_t>(len));
    p->len = newlen;
    terminate();
}

void VunString::insert(int pos, char c) { insert(pos, 1, &c); }

void VunString::remove(int pos, int n) {
    VUN_CHECK(pos >= 0);
    if (pos >= length()) return;
    // The sum is taken in long long, so a huge n simply cuts the tail: remove(2, INT_MAX) turns
    // "abcdef" into "ab". A negative n cannot reach this branch because `pos` is below the length.
    if (static_cast<long long>(pos) + n >= p->len) {
        makePrivate();
        p->len = pos;
        terminate();
        return;
    }
    if (n <= 0) return;
    makePrivate();
    // remove(1, 2) on "abcdef" moves the 6 - 1 - 2 = 3 bytes "def" to index 1, giving "adef".
    std::memmove(p->buffer + pos, p->buffer + pos + n, static_cast<size_t>(p->len - pos - n));
    p->len -= n;
    terminate();
}

// ---- Substrings -------------------------------------------------------

VunString VunString::mid(int pos, int n) const {
    VUN_CHECK(pos>=0);
    int len = length();
    // Past the end the result is a null string; exactly at the end it is an empty one with a
    // header.
    if (pos > len) return VunString();
    int rest = len - pos;
    if (n == -1 || n > rest) n = rest;
    // The whole string is returned by sharing the header, without copying the text.
    if (pos == 0 && n == len) return *this;
    return VunString(cs() + pos, n);
}

VunString VunString::at(int pos, int len) const {
    // Unlike `mid`, this form does not clip: a range reaching past the end fails the check.
    VUN_CHECK_TEXT(pos >= 0 && static_cast<long long>(pos) + len <= length(),
                   "pos >= 0 && pos+len <= length()");
    if (len <= 0) return VunString(emptyStr, 0);
    if (pos == 0 && len == length()) return *this;
    return VunString(cs() + pos, len);
}

// Positions count from 1, and values of 0 or less count back from the end, 0 being the last byte.
// In "abcde", (2, 4) gives "bcd", (4, 2) gives "dcb", and (0, -1) becomes (5, 4) and gives "ed". A
// position still below 1 after this fails the check in `at`.
VunString VunString::substrSophisticated(int a, int b) const {
    int len = length();
    if (a <= 0) a += len;
    if (b <= 0) b += len;
    int start = std::min(a, b) - 1;
    if (start >= len) return VunString(emptyStr, 0);
    int n = std::min(std::max(a, b) - std::min(a, b) + 1, len - start);
    VunString res = at(start, n);
    if (b < a && res.length() > 1) {
        // `at` may have returned this string's own header; `chars` unshares it, so the reversal
        // leaves the original alone.
        char* bytes = res.chars();
        std::reverse(bytes, bytes + res.length());
    }
    return res;
}

// ---- Finding characters -----------------------------------------------

int VunString::index(char c, int start) const {
    int len = length();
    if (start < 0 || start >= len) return npos;
    const void* hit = std::memchr(p->buffer + start, c, static_cast<size_t>(len - start));
    return hit == nullptr ? npos : static_cast<int>(static_cast<const char*>(hit) - p->buffer);
}

int VunString::rfind(char c, int start) const {
    int len = length();
    // -1 stands for the end, and the byte at `start` itself is searched: in "abcabc", rfind('a',
    // 2) looks at 3 bytes and gives 0. An empty string makes `start` -1 here and ends at the next
    // test.
    if (start == -1 || start >= len) start = len - 1;
    if (start < 0) return npos;
    const void* hit = memrchr(p->buffer, c, static_cast<size_t>(start) + 1);
    return hit == nullptr ? npos : static_cast<int>(static_cast<const char*>(hit) - p->buffer);
}

int VunString::findFirstOf2(char c1, char c2, int start) const {
    const char* bytes = cs();
    // A negative start counts as 0 here, whereas `index` answers npos for it.
    for (int i = std::max(start, 0); i < length(); ++i)
        if (bytes[i] == c1 || bytes[i] == c2) return i;
    return npos;
}

int VunString::findFirstOf3(char c1, char c2, char c3, int start) const {
    const char* bytes = cs();
    for (int i = std::max(start, 0); i < length(); ++i)
        if (bytes[i] == c1 || bytes[i] == c2 || bytes[i] == c3) return i;
    return npos;
}

namespace {

// The first position from `start` whose byte is (or, with `inSet` false, is
// not) one of the bytes of `set`.
int findByteSet(const VunString& s, const VunString& set, int start, bool inSet) {
    if (start < 0 || start >= s.length()) return VunString::npos;
    // One flag per byte value makes the scan independent of the size of the set. With an empty set
    // `find_first_of` finds nothing and `find_first_not_of` gives `start`.
    bool member[256] = {};
    for (int i = 0; i < set.length(); ++i) member[static_cast<unsigned char>(set.cs()[i])] = true;
    const char* bytes = s.cs();
    for (int i = start; i < s.length(); ++i)
        if (member[static_cast<unsigned char>(bytes[i])] == inSet) return i;
    return VunString::npos;
}

}  // namespace

int VunString::find_first_of(const VunString& set, int start) const {
    return findByteSet(*this, set, start, true);
}

int VunString::find_first_not_of(const VunString& set, int start) const {
    return findByteSet(*this, set, start, false);
}

// ---- Finding byte sequences -------------------------------------------

int VunString::index(int n, const char* bytes, int start, StringCmpMode mode) const {
    int len = length();
    // A start equal to the length is allowed, so that an empty pattern is found at the very end.
    if (start < 0 || start > len || n < 0) return npos;
    // A single byte goes to the memchr search. Modes other than `CaseInsensitive` compare exact
    // bytes here, NULs included.
    if (n == 1 && mode != CaseInsensitive) return index(bytes[0], start);
    const char* text = cs() + start;
    const char* hit = mode == CaseInsensitive ? strnistr(text, len - start, bytes, n)
                                              : strnstr(text, len - start, bytes, n);
    return hit == nullptr ? npos : static_cast<int>(hit - cs());
}

int VunString::rfind(const VunString& s, int start) const {
    if (isNull()) return npos;
    int len = length();
    int n = s.length();
    int i = start == -1 ? len : start;
    // `start` is the highest position where a match may begin, lowered so that n bytes still fit.
    // For "ab" in "abcab" the search starts at 5 - 2 = 3 and matches there; with start = 2 it
    // walks down to 0.
    if (i > len - n) i = len - n;
    if (i < 0) return npos;
    if (n == 0) return i;
    for (; i >= 0; --i)
        if (std::memcmp(cs() + i, s.cs(), static_cast<size_t>(n)) == 0) return i;
    return npos;
}

int VunString::countSubstr(int n, const char* bytes, StringCmpMode mode) const {
    // An empty pattern would match at the same position forever, as pos + n would not advance.
    if (n <= 0) return 0;
    int found = 0;
    // Resuming after the match counts occurrences that do not overlap: "aa" occurs twice in
    // "aaaa".
    for (int pos = index(n, bytes, 0, mode); pos != npos; pos = index(n, bytes, pos + n, mode))
        ++found;
    return found;
}

int VunString::count(char c) const {
    return static_cast<int>(std::count(cs(), cs() + length(), c));
}

// ---- Tests ------------------------------------------------------------

bool VunString::hasAt(int startpos, int n, const char* bytes, StringCmpMode mode) const {
    VUN_CHECK((startpos >= 0));
    // Zero bytes match at any start that is not negative, even past the end.
    if (n == 0) return true;
    if (n < 0 || static_cast<long long>(startpos) + n > length()) return false;
    return bytesEqual(cs() + startpos, bytes, n, mode);
}

bool VunString::startsWith(int n, const char* bytes, StringCmpMode mode) const {
    if (length() < n) return false;
    return bytesEqual(cs(), bytes, n, mode);
}

bool VunString::endsWith(int n, const char* bytes, StringCmpMode mode) const {
    if (length() < n) return false;
    return bytesEqual(cs() + length() - std::max(n, 0), bytes, n, mode);
}

bool VunString::equals(const VunString& s, StringCmpMode mode) const {
    if (length() != s.length()) return false;
    return bytesEqual(cs(), s.cs(), length(), mode);
}

// Gives a negative, zero or positive value; when one string begins with the other, the difference
// in length decides.
int VunString::compare(const VunString& s, StringCmpMode mode) const {
    const char* a = cs();
    const char* b = s.cs();
    int la = length();
    int lb = s.length();
    int common = std::min(la, lb);
    if (mode == CaseInsensitive) {
        for (int i = 0; i < common; ++i) {
            // Mapped bytes compare as signed values, so bytes from 128 up sort before ASCII in
            // this mode at every position.
            int ca = static_cast<signed char>(UpcaseChar(a[i]));
            int cb = static_cast<signed char>(UpcaseChar(b[i]));
            if (ca != cb) return ca - cb;
        }
        return la - lb;
    }
    // The first bytes order as signed values, a string of length 0 offering
    // its terminator; the rest order as unsigned bytes.
    int firstA = la > 0 ? static_cast<signed char>(a[0]) : 0;
    int firstB = lb > 0 ? static_cast<signed char>(b[0]) : 0;
    // Byte 0xE9 reads as -23 in first place and sorts before "a" (97). Later in the string it
    // reads as 233, so "x\xE9" sorts after "xa".
    if (firstA != firstB) return firstA - firstB;
    for (int i = 1; i < common; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return la - lb;
}

// ---- Editing in place -------------------------------------------------

void VunString::removeAllOf(char c) {
    if (p == nullptr || p->len == 0) return;
    makePrivate();
    // std::remove closes the gaps in one pass and keeps the order: "a-b-c" without '-' is "abc",
    // and the length drops from 5 to 3.
    char* end = std::remove(p->buffer, p->buffer + p->len, c);
    p->len = static_cast<int>(end - p->buffer);
    terminate();
}

int VunString::replace(char a, char b) {
    makePrivate();
    int replaced = 0;
    for (int i = 0; i < p->len; ++i) {
        if (p->buffer[i] == a) {
            p->buffer[i] = b;
            ++replaced;
        }
    }
    return replaced;
}

int VunString::replace(int n, const char* from, int m, const char* to, bool all, bool wholeWord) {
    if (n <= 0 || m < 0) return 0;
    // The result is built aside and assigned at the end, so `from` and `to`
    // may point into this string. The search resumes after each inserted
    // text, so the byte before a later occurrence may be the inserted text's
    // last byte: `out` holds it.
    const char* text = cs();
    int len = length();
    VunString out;
    int copied = 0;
    int replaced = 0;
    for (int pos = index(n, from, 0, ExactBytes); pos != npos;) {
        if (wholeWord) {
            // Replacing "+" by "a" as whole words in "++" shows the rule: the first "+" becomes
            // "a", which then stands before the second "+" as a word byte, so that one is skipped
            // and the result is "a+".
            bool hasBefore = pos > copied || !out.isEmpty();
            char before = pos > copied ? text[pos - 1] : (out.isEmpty() ? 0 : out.last());
            bool wordBefore = hasBefore && isWordByte(before);
            bool wordAfter = pos + n < len && isWordByte(text[pos + n]);
            if (wordBefore || wordAfter) {
                pos = index(n, from, pos + 1, ExactBytes);
                continue;
            }
        }
        // Allocated at the first replacement, so a search without a hit costs no buffer. The size
        // covers one replacement; further growth is left to `qAdd`.
        if (out.isNull()) out = reserved(len + (m > n ? m - n : 0));
        out.qAdd(pos - copied, text + copied);
        out.qAdd(m, to);
        copied = pos + n;
        ++replaced;
        if (!all) break;
        pos = index(n, from, copied, ExactBytes);
    }
    // Nothing was replaced, so the string is untouched and stays shared.
    if (replaced == 0) return 0;
    out.qAdd(len - copied, text + copied);
    out.qTerminate();
    // `out` has a new header whose `option` is 0; the old value is carried over before the move
    // drops the old header.
    out.p->option = p->option;
    *this = std::move(out);
    return replaced;
}

void VunString::replace(int pos, int m, int n, const char* bytes) {
    VUN_CHECK(pos >= 0 && m >= 0 && n >= 0 && pos + m <= length());
    if (p != nullptr && n > 0 && pointsInto(bytes, p->buffer, p->allocated)) {
        VunString copy(bytes, n);
        replace(pos, m, n, copy.cs());
        return;
    }
    // The bytes beyond the first m go in behind the old range, then the common part is
    // overwritten: replace(1, 1, 3, "123") on "abc" makes "ab23c", then "a123c".
    if (n > m) insert(pos + m, n - m, bytes + m);
    // A shorter text removes the excess first: replace(1, 3, 1, "X") on "abcde" makes "abe", then
    // "aXe".
    if (n < m) remove(pos + n, m - n);
    makePrivate();
    if (n > 0 && m > 0) std::memcpy(p->buffer + pos, bytes, static_cast<size_t>(std::min(m, n)));
}

void VunString::setAll(char c, int from, int len) {
    VUN_CHECK(from >= 0);
    if (from >= length()) return;
    if (len == -1) len = length() - from;
    // A start past the end was ignored above, but a run that starts inside must end inside, and a
    // length of 0 is refused.
    VUN_CHECK(len > 0 && from+len <= length());
    // Callers hold a private string; unsharing here costs one test and keeps
    // the other holders of a shared header unchanged.
    makePrivate();
    std::memset(p->buffer + from, c, static_cast<size_t>(len));
}

void VunString::trimLeadingSpaces() {
    int len = length();
    int k = 0;
    while (k < len && isSpaceByte(p->buffer[k])) ++k;
    // Leaving before `makePrivate` keeps a string that needs no trimming shared.
    if (k == 0) return;
    makePrivate();
    std::memmove(p->buffer, p->buffer + k, static_cast<size_t>(len - k));
    p->len = len - k;
    terminate();
}

void VunString::trimTrailingSpaces() {
    int len = length();
    int n = len;
    while (n > 0 && isSpaceByte(p->buffer[n - 1])) --n;
    if (n == len) return;
    makePrivate();
    p->len = n;
    terminate();
}

VunString VunString::trimmed() const {
    if (p == nullptr) return VunString();
    const int len = p->len;
    int begin = 0;
    while (begin < len && isSpaceByte(p->buffer[begin])) ++begin;
    int end = len;
    while (end > begin && isSpaceByte(p->buffer[end - 1])) --end;
    // With nothing to trim, `mid` shares the header. A string of white space only gives `begin`
    // equal to `len` and so an empty string, not a null one.
    return mid(begin, end - begin);
}

void VunString::trimSpaces(char* buf, int& len) {
    VUN_CHECK(len>=0);
    if (len == 0) return;
    int begin = 0;
    while (begin < len && isSpaceByte(buf[begin])) ++begin;
    int end = len;
    while (end > begin && isSpaceByte(buf[end - 1])) --end;
    len = end - begin;
    if (begin > 0) std::memmove(buf, buf + begin, static_cast<size_t>(len));
    // The NUL goes to buf[len], so a text with nothing to trim needs len + 1 bytes of room. "  ab
    // " of length 5 has begin 2 and end 4 and becomes "ab" with `len` 2. A length of 0 returned
    // earlier, without writing.
    buf[len] = 0;
}

void VunString::makeLower(char* buf, int len) {
    VUN_CHECK(len>=0);
    for (int i = 0; i < len; ++i) buf[i] = LowcaseChar(buf[i]);
}

void VunString::makeUpper(char* buf, int len) {
    VUN_CHECK(len>=0);
    for (int i = 0; i < len; ++i) buf[i] = UpcaseChar(buf[i]);
}

// ---- Strings as vectors -----------------------------------------------

double VunString::sqrNorm(const VunString& s) { return s.length(); }

// Counts the positions where both strings hold the same byte. A string matches itself at every
// position, which is why `sqrNorm` is the length.
double VunString::ip(const VunString& a, const VunString& b) {
    int common = std::min(a.length(), b.length());
    int same = 0;
    for (int i = 0; i < common; ++i)
        if (a.cs()[i] == b.cs()[i]) ++same;
    return same;
}

double VunString::sqrDist(const VunString& a, const VunString& b) {
    // The result is twice the number of differing positions plus the difference in length: "abc"
    // and "abd" give 3 + 3 - 4 = 2, "abc" and "ab" give 3 + 2 - 4 = 1.
    return sqrNorm(a) + sqrNorm(b) - 2 * ip(a, b);
}

// Bits are numbered from the lowest bit of the first byte, and string bit pos + i becomes result
// bit i. For "AB" (0x41, 0x42), pos 6 and n 4 read the bits 1, 0, 0, 1, which make 1 + 8 = 9.
unsigned int VunString::mid_int32(int pos, int n) const {
    unsigned int bits = 0;
    long long limit = static_cast<long long>(length()) * 8;
    for (int i = 0; i < n && i < 32; ++i) {
        long long bit = static_cast<long long>(pos) + i;
        // Bits past the end stay 0 in the result, and a negative `pos` gives 0 at once.
        if (bit < 0 || bit >= limit) break;
        unsigned char byte = static_cast<unsigned char>(cs()[bit / 8]);
        bits |= static_cast<unsigned int>((byte >> (bit % 8)) & 1u) << i;
    }
    return bits;
}

VunString VunString::maxCommonPrefix(const VunString& a, const VunString& b) {
    int common = std::min(a.length(), b.length());
    int k = 0;
    while (k < common && a.cs()[k] == b.cs()[k]) ++k;
    // When all of `a` is the prefix, `at` shares its header; with nothing in common the result is
    // empty but not null.
    return a.at(0, k);
}
