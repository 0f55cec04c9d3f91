// Text streams over stdio streams and strings.
#include "base/ustream.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/debug_env.h"
#include "base/vundir.h"
#include "containers/ugvector.h"

// The global streams, made in this order before the entry point runs and
// destroyed in reverse order at exit; the standard streams stay open.
UOFileStream Ucout(stdout, false);
UOFileStream Ucerr(stderr, false);
UOStrStream Usout;
// One buffer serves every output stream. The pointer that a format builder returns is good only
// until the next builder call on any stream, so use it at once and never from two threads. A
// format needs at most '%', two flags, 11 width characters, one modifier, one letter and the NUL,
// 17 in all, which fits the 40 reserved.
VunString UOStream::fmtStr_ = VunString::reserved(40);

namespace {

// Expected output size of one number: the room reserved before formatting.
constexpr int kNumberRoom = 30;

// Characters that may belong to a number text of strtol or strtod: digits,
// letters (hexadecimal digits, "0x", exponents, "inf", "nan"), signs, points
// and the parentheses of "nan(...)".
bool isNumberChar(char c) {
    // The cast matters because isalnum is undefined for negative char values. The set is
    // deliberately wider than a number: it only bounds what is copied, and the conversion function
    // decides where the number really ends.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' ||
           c == '(' || c == ')' || c == '_';
}

// Base 0 lets the prefix choose the base: "0x1F" gives 31 and "010" gives 8. Values outside the
// range of long are clamped by strtol before readNumber narrows them.
long toLong(const char* s, char** end) { return std::strtol(s, end, 0); }

// strtoul accepts a minus sign and wraps, so "-1" read into an unsigned int becomes 4294967295.
unsigned long toUnsignedLong(const char* s, char** end) { return std::strtoul(s, end, 0); }

// strtod takes its decimal point from the current C locale.
double toDouble(const char* s, char** end) { return std::strtod(s, end); }

}  // namespace

// ---- UIOS ---------------------------------------------------------------

int UIOS::getMask(int f) {
    // Widens flags to the whole groups they belong to, so that a caller can clear every
    // alternative before setting one. kFixed, for example, yields all bits of kRealNotation. Bits
    // outside the listed groups add nothing.
    int mask = 0;
    for (int group : {kBaseField, kUpperDigits, kBoolText, kRealNotation, kUpperReals, kOwnGroup,
                      kAdjustment}) {
        if ((f & group) != 0) mask |= group;
    }
    return mask;
}

const char* UIOS::getFOpenFormat(int fmt) {
    // The order of these tests is the precedence. fmExisting wins over fmCreate, and its modes "r"
    // and "r+" never create or truncate a file.
    if ((fmt & fmExisting) != 0) return (fmt & fmWrite) != 0 ? "r+" : "r";
    // Both "w" modes truncate a file that already exists.
    if ((fmt & fmCreate) != 0) return (fmt & fmRead) != 0 ? "w+" : "w";
    if ((fmt & fmRead) != 0) {
        // Reading and writing together is ambiguous without fmExisting or fmCreate: "r+" needs the
        // file to exist and "w+" empties it. The caller has to choose.
        VUN_CHECK(!(fmt & fmWrite));
        return "r";
    }
    // With none of the four flags set the mode is empty, which is not a valid fopen mode.
    return (fmt & fmWrite) != 0 ? "w" : "";
}

// ---- UOStream: the base writes nothing ------------------------------------

bool UOStream::printf(const char*, ...) { return false; }
bool UOStream::write(bool) { return false; }
bool UOStream::write(int) { return false; }
bool UOStream::write(short) { return false; }
bool UOStream::write(long) { return false; }
bool UOStream::write(unsigned int) { return false; }
bool UOStream::write(unsigned short) { return false; }
bool UOStream::write(unsigned long) { return false; }
bool UOStream::write(float) { return false; }
bool UOStream::write(double) { return false; }
bool UOStream::write(unsigned char) { return false; }
bool UOStream::write(char) { return false; }
bool UOStream::write(const char*) { return false; }
bool UOStream::write(const void*) { return false; }
bool UOStream::write(const VunString&) { return false; }
bool UOStream::writeBytes(int, const char*) { return false; }
long UOStream::nofWrittenBytes() { return 0; }

// ---- UOStream: format builders ---------------------------------------------
// The format is built in place in the reserved fmtStr_, so an item costs no
// allocation beyond its output text.

void UOStream::beginFormat() {
    // printf wants the flags before the width, so this order is fixed. Width 5 with fill '0'
    // builds "%05", and with the letter 'd' the value 42 prints as "00042".
    fmtStr_.resize(0);
    fmtStr_.qAdd('%');
    if ((flags_ & UIOS::kLeft) != 0) fmtStr_.qAdd('-');
    // Only '0' can be expressed as a printf flag; with any other fill character the padding is
    // spaces. printf ignores '0' when '-' is present too.
    if (fill_ == '0') fmtStr_.qAdd('0');
    if (width_ != 0) {
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, "%d", width_);
        fmtStr_.qAdd(n, digits);
    }
}

// Completes what beginFormat started. The width is cleared here, so it applies to one item only,
// while flags and fill stay in force for the following items.
const char* UOStream::endFormat(const char* modifier, char letter) {
    while (*modifier != '\0') fmtStr_.qAdd(*modifier++);
    fmtStr_.qAdd(letter);
    fmtStr_.qTerminate();
    width_ = 0;
    return fmtStr_.cs();
}

// Any base bits other than none or exactly kOct select hexadecimal.
char UOStream::integerLetter() const {
    switch (flags_ & UIOS::kBaseField) {
    case 0: return 'd';
    case UIOS::kOct: return 'o';
    default: return (flags_ & UIOS::kUpperDigits) != 0 ? 'X' : 'x';
    }
}

// Decimal needs its own letter, since 'd' would show values above the signed maximum as negative.
// The octal and hexadecimal letters are unsigned already.
char UOStream::unsignedLetter() const {
    return (flags_ & UIOS::kBaseField) == 0 ? 'u' : integerLetter();
}

// Fixed notation ignores the upper-case flag. No precision is ever put into the format, so
// printf's default of 6 applies: 1234567.0 prints as "1.23457e+06" with 'g' and as
// "1234567.000000" with 'f'.
char UOStream::realLetter() const {
    const bool upper = (flags_ & UIOS::kUpperReals) != 0;
    switch (flags_ & UIOS::kRealNotation) {
    case UIOS::kFixed: return 'f';
    case UIOS::kScientific: return upper ? 'E' : 'e';
    default: return upper ? 'G' : 'g';
    }
}

const char* UOStream::format_i() {
    beginFormat();
    return endFormat("", integerLetter());
}
// A short reaches printf promoted to int; "h" narrows it again. Without it, -1 in hexadecimal
// would print as "ffffffff" instead of "ffff".
const char* UOStream::format_h() {
    beginFormat();
    return endFormat("h", integerLetter());
}
const char* UOStream::format_l() {
    beginFormat();
    return endFormat("l", integerLetter());
}
const char* UOStream::format_ui() {
    beginFormat();
    return endFormat("", unsignedLetter());
}
const char* UOStream::format_uh() {
    beginFormat();
    return endFormat("h", unsignedLetter());
}
const char* UOStream::format_ul() {
    beginFormat();
    return endFormat("l", unsignedLetter());
}
const char* UOStream::format_f() {
    beginFormat();
    return endFormat("", realLetter());
}
const char* UOStream::format_d() {
    beginFormat();
    return endFormat("", realLetter());
}
const char* UOStream::format_c() {
    beginFormat();
    return endFormat("", 'c');
}
const char* UOStream::format_s() {
    beginFormat();
    return endFormat("", 's');
}
const char* UOStream::format_p() {
    beginFormat();
    return endFormat("", 'p');
}
// "L" makes printf expect a long double argument; passing a plain double with this format is
// undefined.
const char* UOStream::format_ld() {
    beginFormat();
    return endFormat("L", realLetter());
}
const char* UOStream::format_L() {
    beginFormat();
    return endFormat("l", integerLetter());
}
const char* UOStream::format_uL() {
    beginFormat();
    return endFormat("l", unsignedLetter());
}

// Unlike the other builders this returns the finished text, not a format, so callers output it
// directly. With kBoolText and width 6, true becomes two spaces and "true", or "true" and two
// spaces with kLeft. Padding is always spaces, whatever the fill.
const char* UOStream::format_b(bool v) {
    const char* text = (flags_ & UIOS::kBoolText) != 0 ? (v ? "true" : "false") : (v ? "1" : "0");
    // A width pads like that of any other item; it never cuts the text.
    const int pad = width_ - static_cast<int>(std::strlen(text));
    const bool left = (flags_ & UIOS::kLeft) != 0;
    fmtStr_.resize(0);
    for (int i = 0; !left && i < pad; ++i) fmtStr_.qAdd(' ');
    while (*text != '\0') fmtStr_.qAdd(*text++);
    for (int i = 0; left && i < pad; ++i) fmtStr_.qAdd(' ');
    fmtStr_.qTerminate();
    // endFormat is not called on this path, so the one-item width has to be cleared here.
    width_ = 0;
    return fmtStr_.cs();
}

// ---- UOFileStream -------------------------------------------------------------

UOFileStream::UOFileStream(FILE* file, bool ownsFile) : file_(file), ownsFile_(ownsFile) {
    // A null file is accepted: the stream is marked not ok and its writes return false.
    ok_ = file != nullptr;
}

UOFileStream::~UOFileStream() {
    // A stream that does not own its file leaves it open and does not flush it.
    if (ownsFile_ && file_ != nullptr) {
        std::fflush(file_);
        ok_ = std::fclose(file_) == 0;
    }
}

template <class T>
bool UOFileStream::print(const char* format, T v) {
    // The value goes through a variadic call, so `T` must match the format's letter and modifier
    // exactly. Each write overload therefore pairs its type with its own builder.
    return file_ != nullptr && std::fprintf(file_, format, v) >= 0;
}

bool UOFileStream::printf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const bool ok = vprintf(fmt, args);
    va_end(args);
    return ok;
}

bool UOFileStream::vprintf(const char* fmt, va_list args) {
    return file_ != nullptr && std::vfprintf(file_, fmt, args) >= 0;
}

bool UOFileStream::write(bool v) { return file_ != nullptr && std::fputs(format_b(v), file_) >= 0; }

bool UOFileStream::write(int v) { return print(format_i(), v); }
bool UOFileStream::write(short v) { return print(format_h(), v); }
bool UOFileStream::write(long v) { return print(format_l(), v); }
bool UOFileStream::write(unsigned int v) { return print(format_ui(), v); }
bool UOFileStream::write(unsigned short v) { return print(format_uh(), v); }
bool UOFileStream::write(unsigned long v) { return print(format_ul(), v); }
bool UOFileStream::write(float v) { return print(format_f(), static_cast<double>(v)); }
bool UOFileStream::write(double v) { return print(format_d(), v); }
bool UOFileStream::write(char v) { return print(format_c(), v); }
// Passing null to "%s" is undefined, so a null pointer is printed as an empty string, still padded
// to the width.
bool UOFileStream::write(const char* s) { return print(format_s(), s != nullptr ? s : ""); }
bool UOFileStream::write(const void* p) { return print(format_p(), p); }

// The string goes out as raw bytes, so embedded NULs survive. No format is built, which means a
// pending width is neither applied nor cleared and stays for the next formatted item.
bool UOFileStream::write(const VunString& s) { return writeBytes(s.length(), s.cs()); }

bool UOFileStream::writeBytes(int n, const char* p) {
    if (file_ == nullptr) return false;
    // A count of zero or less succeeds without touching `p`. A partial write counts as failure.
    return n <= 0 || std::fwrite(p, 1, n, file_) == static_cast<size_t>(n);
}

// ---- UOStrStream ----------------------------------------------------------------

UOStrStream::UOStrStream() : str_("") {}

template <class T>
bool UOStrStream::append(int room, const char* format, T v) {
    return str_.appendf(room, format, v);
}

bool UOStrStream::printf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // Formatting goes into a separate string first, so arguments may point into this stream's own
    // text, which does not change until the result is appended.
    VunString text;
    const bool ok = text.vsprintf(fmt, args);
    va_end(args);
    str_ += text;
    return ok;
}

bool UOStrStream::write(bool v) {
    // format_b has already padded the text, so it is appended as it is.
    str_ += format_b(v);
    return true;
}

bool UOStrStream::write(int v) { return append(kNumberRoom, format_i(), v); }
bool UOStrStream::write(short v) { return append(kNumberRoom, format_h(), v); }
bool UOStrStream::write(long v) { return append(kNumberRoom, format_l(), v); }
bool UOStrStream::write(unsigned int v) { return append(kNumberRoom, format_ui(), v); }
bool UOStrStream::write(unsigned short v) { return append(kNumberRoom, format_uh(), v); }
bool UOStrStream::write(unsigned long v) { return append(kNumberRoom, format_ul(), v); }
bool UOStrStream::write(float v) { return append(kNumberRoom, format_f(), static_cast<double>(v)); }
bool UOStrStream::write(double v) { return append(kNumberRoom, format_d(), v); }
bool UOStrStream::write(char v) { return append(kNumberRoom, format_c(), v); }
bool UOStrStream::write(const void* p) { return append(kNumberRoom, format_p(), p); }

bool UOStrStream::write(const char* s) {
    // strlen and "%s" both need a real string, so null is taken as empty.
    if (s == nullptr) s = "";
    return append(static_cast<int>(std::strlen(s)), format_s(), s);
}

bool UOStrStream::write(const VunString& s) {
    // Appended without a format, so width, fill and flags have no effect.
    str_ += s;
    return true;
}

bool UOStrStream::writeBytes(int n, const char* p) {
    if (n <= 0) return true;
    // Strings copied from `str_` may share its storage; unlinking first keeps the added bytes out
    // of those copies.
    str_.unlink();
    str_.quickAdd(p, n);
    return true;
}

long UOStrStream::nofWrittenBytes() { return str_.length(); }

// ---- UIStream: base forms -----------------------------------------------------

bool UIStream::read(bool&) { return false; }
bool UIStream::read(int&) { return false; }
bool UIStream::read(short&) { return false; }
bool UIStream::read(long&) { return false; }
bool UIStream::read(unsigned int&) { return false; }
bool UIStream::read(unsigned short&) { return false; }
bool UIStream::read(unsigned long&) { return false; }
bool UIStream::read(float&) { return false; }
bool UIStream::read(double&) { return false; }
bool UIStream::read(unsigned char&) { return false; }
bool UIStream::read(signed char&) { return false; }
bool UIStream::read(char*&) { return false; }
bool UIStream::read(void*&) { return false; }
bool UIStream::read(VunString&) { return false; }
bool UIStream::read1(char&) { return false; }
bool UIStream::read2(short&) { return false; }
bool UIStream::read4(int&) { return false; }
bool UIStream::read8(long&) { return false; }
bool UIStream::read1(unsigned char&) { return false; }
bool UIStream::read2(unsigned short&) { return false; }
bool UIStream::read4(unsigned int&) { return false; }
bool UIStream::read8(unsigned long&) { return false; }
long UIStream::nofReadBytes() { return 0; }
bool UIStream::putback(char) { return false; }
void UIStream::putbackSame() {}
bool UIStream::get(char&) { return false; }
long UIStream::sgetn(char*, int) { return 0; }
bool UIStream::seekg(long, UIOS::Cursor) { return false; }
int UIStream::peek() { return -1; }

// A null `stop` tells getUntil to compare with `delim`; in the overload below the predicate
// decides and the '\0' passed as delimiter is not looked at.
bool UIStream::get(char* buf, int n, char delim) { return getUntil(buf, n, nullptr, delim); }

bool UIStream::get(char* buf, int n, bool (*stop)(char)) { return getUntil(buf, n, stop, '\0'); }

// Built on get() alone, so it works for any stream that supplies it. The stopping character is
// consumed but not stored: "ab,cd" with delimiter ',' and n = 10 stores "ab" and the next read
// gives 'c'. UIStrStream::copyUntil, by contrast, leaves the delimiter unread.
bool UIStream::getUntil(char* buf, int n, bool (*stop)(char), char delim) {
    int c = get();
    auto stops = [&](int ch) {
        return stop != nullptr ? stop(static_cast<char>(ch)) : ch == delim;
    };
    // One character has been consumed by now even when the buffer has no room for it. The buffer
    // is written only if it can hold the NUL.
    if (n <= 1 || (c >= 0 && stops(c))) {
        if (n >= 1) buf[0] = '\0';
        return true;
    }
    int stored = 0;
    while (c >= 0) {
        buf[stored++] = static_cast<char>(c);
        // Leaving before the next get() keeps the character that does not fit in the stream. With
        // n = 3, "ab,cd" stores "ab" and the ',' is still to be read.
        if (stored == n - 1) break;
        c = get();
        if (c >= 0 && stops(c)) break;
    }
    buf[stored] = '\0';
    // False means the input ended first; the characters stored up to then are still in `buf`,
    // terminated.
    return c >= 0;
}

// The delimiter is consumed and not stored. At the end of input the result is false, with the
// remaining text in `s`.
bool UIStream::get(VunString& s, char delim) {
    s = "";
    for (int c = get(); c >= 0; c = get()) {
        if (static_cast<char>(c) == delim) return true;
        s.append(static_cast<char>(c));
    }
    return false;
}

// Characters passed before the input ends stay consumed on failure. A negative `n` reads nothing
// and returns true.
bool UIStream::ignoreN(int n) {
    for (int i = 0; i < n; ++i) {
        if (get() < 0) return false;
    }
    return true;
}

bool UIStream::getAll(VunString& s) {
    s = "";
    for (int c = get(); c >= 0; c = get()) s.append(static_cast<char>(c));
    return true;
}

void UIStream::eatChars(const char* set, int n) {
    // A negative `n` means that `set` is NUL-terminated; an explicit count allows a set that
    // contains NUL itself.
    const size_t count = n < 0 ? std::strlen(set) : static_cast<size_t>(n);
    for (int c = get(); c >= 0; c = get()) {
        if (std::memchr(set, c, count) == nullptr) {
            // The first character outside the set belongs to the next reader, so it is stepped
            // back over.
            putbackSame();
            return;
        }
    }
    eof_ = true;
}

// ---- UIStrStream ----------------------------------------------------------------

UIStrStream::UIStrStream(const VunString& s)
    : start_(s.cs()), cursor_(s.cs()), limit_(s.length()) {}

// INT64_MAX is the mark for "ends at the NUL", which atEnd, available and takeCopy test for. Null
// text becomes an empty text.
UIStrStream::UIStrStream(const char* text)
    : start_(text != nullptr ? text : VunString::emptyStr), cursor_(start_), limit_(INT64_MAX) {}

// The caller's pointer is kept, not copied, so the text must outlive the stream. With an explicit
// limit, NULs are ordinary characters.
UIStrStream::UIStrStream(const char* text, int64_t limit)
    : start_(text), cursor_(text), limit_(limit) {}

bool UIStrStream::atEnd() const {
    // Without a limit, the cursor must never pass the NUL, because nothing else stops it.
    return limit_ == INT64_MAX ? *cursor_ == '\0' : cursor_ - start_ >= limit_;
}

int64_t UIStrStream::available(int64_t most) const {
    // strnlen looks at no more than `most` characters, so a small request on a long text stays
    // cheap.
    if (limit_ == INT64_MAX) return static_cast<int64_t>(strnlen(cursor_, most));
    // With limit 10 and 7 characters read, 3 are left: available(2) gives 2 and available(100)
    // gives 3.
    const int64_t left = limit_ - (cursor_ - start_);
    return left < most ? left : most;
}

// The conversion sees only the number's own characters, copied (on the
// stack when short) up to the limit, so it never reads past the text.
template <class T, class Convert>
bool UIStrStream::readNumber(T* value, Convert convert) {
    // Trace for "  42abc, 7": `skip` is 2, `len` is 5 for "42abc", and strtol stops after "42", so
    // the cursor moves 2 + 2 = 4 and "abc, 7" remains.
    const int64_t left = available(INT64_MAX);
    int64_t skip = 0;
    while (skip < left && std::isspace(static_cast<unsigned char>(cursor_[skip]))) ++skip;
    int64_t len = 0;
    while (skip + len < left && isNumberChar(cursor_[skip + len])) ++len;
    char local[128];
    VunString heap;
    char* text = local;
    // The local array holds up to 127 characters and the NUL; longer runs go to `heap`, which must
    // live until the conversion is done.
    if (len >= static_cast<int64_t>(sizeof local)) {
        heap = VunString(cursor_ + skip, static_cast<int>(len));
        text = heap.chars();
    } else {
        std::memcpy(local, cursor_ + skip, len);
        local[len] = '\0';
    }
    char* end = nullptr;
    const auto converted = convert(text, &end);
    // Nothing was converted: the cursor stays put, even before skipped blanks, and the value is
    // unchanged. eof_ is set only if the cursor already stood at the end.
    if (end == text) {
        if (atEnd()) eof_ = true;
        return false;
    }
    *value = static_cast<T>(converted);  // truncated to the destination
    // Only what the conversion used is consumed, not the whole copied run. `end` points into the
    // copy, so its offset is carried over to the cursor.
    cursor_ += skip + (end - text);
    parseEnd_ = cursor_;
    return true;
}

// Any non-zero number is true. The word "true" converts to no number and fails.
bool UIStrStream::read(bool& v) { return readNumber(&v, toLong); }
bool UIStrStream::read(int& v) { return readNumber(&v, toLong); }
// Out-of-range values wrap instead of failing: "70000" is stored as 4464, which is 70000 - 65536.
bool UIStrStream::read(short& v) { return readNumber(&v, toLong); }
bool UIStrStream::read(long& v) { return readNumber(&v, toLong); }
bool UIStrStream::read(unsigned int& v) { return readNumber(&v, toUnsignedLong); }
bool UIStrStream::read(unsigned short& v) { return readNumber(&v, toUnsignedLong); }
bool UIStrStream::read(unsigned long& v) { return readNumber(&v, toUnsignedLong); }
bool UIStrStream::read(float& v) { return readNumber(&v, toDouble); }
bool UIStrStream::read(double& v) { return readNumber(&v, toDouble); }

bool UIStrStream::read(void*& v) {
    long x = 0;
    if (!readNumber(&x, toLong)) return false;
    v = reinterpret_cast<void*>(x);
    return true;
}

bool UIStrStream::read(unsigned char& v) {
    // Takes one raw character; unlike the number reads, it does not skip leading blanks.
    const int c = get();
    if (c < 0) return false;
    v = static_cast<unsigned char>(c);
    return true;
}

bool UIStrStream::read(signed char& v) {
    const int c = get();
    if (c < 0) return false;
    v = static_cast<signed char>(c);
    return true;
}

long UIStrStream::nofReadBytes() { return cursor_ - start_; }

void UIStrStream::takeCopy() {
    // One copy is enough: once it exists, `start_` and `cursor_` already point into it.
    if (!copy_.isNull()) return;
    const int64_t size = limit_ == INT64_MAX ? static_cast<int64_t>(std::strlen(start_)) : limit_;
    // The offset has to be taken before `start_` is replaced, since it is the only link between
    // the old and the new position.
    const long offset = cursor_ - start_;
    copy_ = VunString(start_, static_cast<int>(size));
    start_ = copy_.chars();
    cursor_ = start_ + offset;
}

bool UIStrStream::putback(char c) {
    if (cursor_ == start_) return false;
    --cursor_;
    // Putting back the character that was read needs no change to the text, so the usual case
    // costs no copy.
    if (*cursor_ != c) {
        // The caller's text may be shared or read-only: change a copy.
        takeCopy();
        // takeCopy has moved both pointers by now, so their difference is still the right index in
        // the copy.
        copy_.chars()[cursor_ - start_] = c;
    }
    return true;
}

void UIStrStream::putbackSame() {
    // To be used only after a get() that delivered a character: a get() at the end does not move
    // the cursor, so stepping back then would repeat an earlier character.
    if (cursor_ > start_) --cursor_;
}

int UIStrStream::get() {
    if (atEnd()) {
        eof_ = true;
        return -1;
    }
    // The cast keeps the byte 0xFF at 255, distinct from the -1 that marks the end.
    return static_cast<unsigned char>(*cursor_++);
}

bool UIStrStream::get(char& c) {
    const int ch = get();
    if (ch < 0) return false;
    c = static_cast<char>(ch);
    return true;
}

// Looking ahead at the end does not set eof_; get() does.
int UIStrStream::peek() { return atEnd() ? -1 : static_cast<unsigned char>(*cursor_); }

bool UIStrStream::get(char* buf, int n, char delim) { return copyUntil(buf, n, nullptr, delim); }

bool UIStrStream::get(char* buf, int n, bool (*stop)(char)) {
    return copyUntil(buf, n, stop, '\0');
}

bool UIStrStream::copyUntil(char* buf, int n, bool (*stop)(char), char delim) {
    // Unlike the base version, a buffer without room for text consumes nothing.
    if (n <= 1) {
        if (n == 1) buf[0] = '\0';
        return true;
    }
    int stored = 0;
    while (stored < n - 1) {
        // At the end of the text the characters copied so far are delivered, but the result is
        // false.
        if (atEnd()) {
            buf[stored] = '\0';
            eof_ = true;
            return false;
        }
        const char c = *cursor_;
        // The cursor stays on the stopping character. The caller has to consume it, or the next
        // call with the same delimiter returns an empty text at once.
        if (stop != nullptr ? stop(c) : c == delim) break;
        buf[stored++] = c;
        ++cursor_;
    }
    buf[stored] = '\0';
    return true;
}

bool UIStrStream::get(VunString& s, char delim) {
    // String lengths are int, so one call handles at most INT_MAX characters.
    const int64_t left = available(INT_MAX);
    const char* found = static_cast<const char*>(std::memchr(cursor_, delim, left));
    if (found == nullptr) {
        s = VunString(cursor_, static_cast<int>(left));
        cursor_ += left;
        eof_ = true;
        return false;
    }
    s = VunString(cursor_, static_cast<int>(found - cursor_));
    // Steps over the delimiter: "a=b" with '=' gives "a" and leaves the cursor on 'b'.
    cursor_ = found + 1;
    return true;
}

long UIStrStream::sgetn(char*, int) { VUN_FAIL("Failed", "feature not implemented"); }

bool UIStrStream::ignoreN(int n) {
    // All or nothing: if fewer than `n` characters are left the cursor does not move, unlike the
    // base version.
    if (n < 0 || available(n) < n) return false;
    cursor_ += n;
    return true;
}

bool UIStrStream::getAll(VunString& s) {
    const int64_t left = available(INT_MAX);
    // The rest is copied but not consumed, so the cursor stays where it is. The copy stops at the
    // first NUL, even in a text with an explicit limit.
    s = VunString(cursor_, static_cast<int>(strnlen(cursor_, left)));
    return true;
}

// Returns the index in `set` of the character that stopped the scan and leaves the cursor on it.
// "key=val" with the set "=;" gives "key" and 0. At the end the result is -1, `s` holds the rest
// and eof_ is not set.
int UIStrStream::readUntilChars(VunString& s, const char* set, int n) {
    const size_t count = n < 0 ? std::strlen(set) : static_cast<size_t>(n);
    const char* from = cursor_;
    for (; !atEnd(); ++cursor_) {
        const void* hit = std::memchr(set, *cursor_, count);
        if (hit != nullptr) {
            s = VunString(from, static_cast<int>(cursor_ - from));
            return static_cast<int>(static_cast<const char*>(hit) - set);
        }
    }
    s = VunString(from, static_cast<int>(cursor_ - from));
    return -1;
}

// ---- UIFileStream ----------------------------------------------------------------

UIFileStream::UIFileStream(FILE* file, bool ownsFile) : file_(file), ownsFile_(ownsFile) {
    ok_ = file != nullptr;
}

UIFileStream::~UIFileStream() {
    if (ownsFile_ && file_ != nullptr) std::fclose(file_);
}

template <class T>
bool UIFileStream::scan(const char* format, T* v) {
    if (file_ == nullptr) return false;
    const int r = std::fscanf(file_, format, v);
    if (r == 1) return true;
    // fscanf can return 0 with the file exhausted, for example after a lone "-", so feof is tested
    // as well as EOF.
    if (r == EOF || std::feof(file_)) eof_ = true;
    return false;
}

bool UIFileStream::read(bool& v) {
    // scanf has no conversion for bool, so the number is read into an int first.
    int x = 0;
    if (!scan("%d", &x)) return false;
    v = x != 0;
    return true;
}

// "%d" reads decimal only: "010" is 10 here but 8 in UIStrStream, and "0x1F" gives 0 with "x1F"
// left unread.
bool UIFileStream::read(int& v) { return scan("%d", &v); }
bool UIFileStream::read(short& v) { return scan("%hd", &v); }
bool UIFileStream::read(long& v) { return scan("%ld", &v); }
bool UIFileStream::read(unsigned int& v) { return scan("%u", &v); }
bool UIFileStream::read(unsigned short& v) { return scan("%hu", &v); }
bool UIFileStream::read(unsigned long& v) { return scan("%lu", &v); }
// Unlike printf, scanf must be told the size of the destination: "%g" stores a float and "%lg" a
// double.
bool UIFileStream::read(float& v) { return scan("%g", &v); }
bool UIFileStream::read(double& v) { return scan("%lg", &v); }

bool UIFileStream::read(unsigned char& v) {
    char c = 0;
    // "%c" does not skip blanks, so spaces and newlines are delivered too.
    if (!scan("%c", &c)) return false;
    v = static_cast<unsigned char>(c);
    return true;
}

bool UIFileStream::read(signed char& v) {
    char c = 0;
    if (!scan("%c", &c)) return false;
    v = static_cast<signed char>(c);
    return true;
}

bool UIFileStream::putback(char) { return false; }

void UIFileStream::putbackSame() {
    // `last_` is set by get() alone, so this must directly follow a get(), not a formatted or
    // block read.
    if (file_ != nullptr && last_ != EOF) std::ungetc(last_, file_);
    // Forgetting the character makes a second call do nothing; ungetc guarantees room for only
    // one.
    last_ = EOF;
}

int UIFileStream::get() {
    last_ = file_ != nullptr ? std::getc(file_) : EOF;
    if (last_ == EOF) eof_ = true;
    return last_;
}

bool UIFileStream::get(char& c) {
    const int ch = get();
    if (ch == EOF) return false;
    c = static_cast<char>(ch);
    return true;
}

long UIFileStream::sgetn(char* buf, int n) {
    if (file_ == nullptr || n <= 0) return 0;
    // A short count at the end of the file is not an error, so `ok_` depends on ferror alone.
    const size_t r = std::fread(buf, 1, n, file_);
    ok_ = std::ferror(file_) == 0;
    return static_cast<long>(r);
}

bool UIFileStream::seekg(long off, UIOS::Cursor origin) {
    // The enum value goes straight to fseek, so UIOS::Cursor must keep the values of SEEK_SET,
    // SEEK_CUR and SEEK_END.
    ok_ = file_ != nullptr && std::fseek(file_, off, origin) == 0;
    return ok_;
}

bool UIFileStream::ignoreN(int n) {
    // Seeks instead of reading, so it needs a seekable file. A negative `n` moves backwards, and
    // seeking past the end can succeed.
    return file_ != nullptr && std::fseek(file_, n, SEEK_CUR) == 0;
}

int UIFileStream::peek() { return -1; }

// ---- UFile ----------------------------------------------------------------------

VunString UFile::readAll() {
    const long sz = VunDir::fileSize(file_);
    VUN_CHECK(sz >= 0);
    // readBytes takes an int count, so the size is checked before it is narrowed.
    VUN_CHECK(sz < 2147483647);
    return VunString::readBytes(file_, static_cast<int>(sz));
}

GVector<VunString> UFile::readLines(int n) {
    GVector<VunString> lines;
    if (file_ == nullptr) return lines;
    // Zero returns an empty list without reading. A positive `n` only reserves room and does not
    // limit the lines read; a negative one reserves nothing.
    if (n == 0) {
        lines.reserve(0);
        return lines;
    }
    if (n > 0) lines.reserve(n);
    VunString line;
    bool ok = true;
    while (VunString::readString(file_, &line, &ok)) lines.append(line);
    // Text still in `line` when the loop ends becomes the last element, unless a failure was
    // reported through `ok`.
    if (ok && !line.isNull()) lines.append(line);
    return lines;
}

// ---- The string's side of the hand-over ----------------------------------------

bool VunString::readFrom(UIStream* s) { return s->read(*this); }

// The stream's virtual write decides how the string is output; the two text arguments are ignored.
bool VunString::printTo(UOStream* s, const char*, const char*) const { return s->write(*this); }
