// VunString: numbers read out of a text, integer texts, the string's binary
// forms, and whole-string reading and writing of stdio and named files.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/confine.h"
#include "base/replacingfile.h"
#include "base/debug_env.h"
#include "base/exceptions.h"
#include "base/ubinstream.h"
#include "base/vunstring.h"
#include "base/autofile.h"
#include "base/validformat.h"
#include "base/vundir.h"

namespace {

// Strings shorter than this take the one-byte length of the binary forms.
constexpr int kShortBinaryLength = 121;

// Runs `convert` (a strtol-like function) at position j of `s`. Returns the
// end position of the conversion, or -1 when nothing was converted.
template <class T, class Convert>
int convertAt(const VunString& s, int j, T* value, Convert convert) {
    const char* start = s.cs() + j;
    char* end = nullptr;
    *value = convert(start, &end);
    if (end == start) return -1;
    return static_cast<int>(end - s.cs());
}

// The shared steps of readInt, readLong and readDouble from a good position
// `j`: `inRange` rejects values out of range.
template <class T, class Convert, class InRange>
bool readNumber(const VunString& s, int& j, T* v, Convert convert, InRange inRange) {
    T value{};
    const int end = convertAt(s, j, &value, convert);
    if (end > s.length()) {
        j = s.length();
        return false;
    }
    if (end < 0 || !inRange(value)) return false;
    if (v != nullptr) *v = value;
    j = end;
    return true;
}

long strtolBase0(const char* text, char** end) { return std::strtol(text, end, 0); }

double strtodPlain(const char* text, char** end) { return std::strtod(text, end); }

// The decimal text of `v` through `format`, cut at 31 bytes.
template <class T>
VunString shortIntegerText(const char* format, T v) {
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, format, v);
    VUN_CHECK(n >= 0);
    return VunString(buf);
}

// Fills `s` with `n` bytes from `i`. A length above the bytes left in the
// stream comes from damaged data: it is refused before anything is allocated
// and `s` is left as it was, so a few bytes can never ask for gigabytes.
bool readBinaryBytes(VunString& s, IBinStream* i, int n) {
    if (n < 0 || n > i->length() - i->nofReadBytes()) return false;
    s.resize(n);
    if (n == 0) return true;
    return i->sgetn(s.chars(), n) == n;
}

}  // namespace

// ---- Reading numbers ----------------------------------------------------

bool VunString::readInt(int& j, int* v) const {
    if (j == length()) return false;
    VUN_CHECK(isGoodPos(j));
    long value = 0;
    const bool ok = readNumber(*this, j, &value, strtolBase0,
                               [](long x) { return x >= INT_MIN && x <= INT_MAX; });
    if (ok && v != nullptr) *v = static_cast<int>(value);
    return ok;
}

bool VunString::readLong(int& j, long* v) const {
    if (j == length()) return false;
    VUN_CHECK(isGoodPos(j));
    return readNumber(*this, j, v, strtolBase0,
                      [](long x) { return x != LONG_MAX && x != LONG_MIN; });
}

bool VunString::readDouble(int& j, double* v) const {
    if (j == length()) return false;
    VUN_CHECK(isGoodPos(j));
    return readNumber(*this, j, v, strtodPlain, [](double x) { return !std::isinf(x); });
}

int VunString::toInt(bool* ok, int base) const {
    if (isNull()) {
        if (ok != nullptr) *ok = false;
        return 0;
    }
    char* end = nullptr;
    const long value = std::strtol(cs(), &end, base);
    if (ok != nullptr) *ok = !isEmpty() && end == cs() + length();
    return static_cast<int>(value);
}

bool VunString::parseFixedDecimal(long* mantissa, int* exponent) const {
    if (isEmpty()) return false;
    const char* text = cs();
    const int n = length();
    long sum = 0;
    long place = 1;
    bool placeOverflow = false;  // only an error once a digit needs the place
    int e = 0;
    bool pointSeen = false;
    for (int i = n - 1; i >= 0; --i) {
        const char c = text[i];
        if (c == '0') {
            if (sum == 0) {
                ++e;
            } else {
                placeOverflow = placeOverflow || __builtin_mul_overflow(place, 10L, &place);
            }
        } else if (c == '.' && !pointSeen) {
            e -= n - 1 - i;
            pointSeen = true;
        } else if (c >= '1' && c <= '9') {
            long term = 0;
            // A mantissa beyond the range of long cannot be given back.
            if (placeOverflow || __builtin_mul_overflow(place, static_cast<long>(c - '0'), &term) ||
                __builtin_add_overflow(sum, term, &sum)) {
                return false;
            }
            placeOverflow = __builtin_mul_overflow(place, 10L, &place);
        } else {
            return false;
        }
    }
    *mantissa = sum;
    *exponent = sum == 0 ? 0 : e;
    return true;
}

// ---- Integer texts ------------------------------------------------------

VunString itoa(int v) { return shortIntegerText("%d", v); }

VunString ltoa(long v) { return shortIntegerText("%ld", v); }

VunString i64toa(long v) { return shortIntegerText("%ld", v); }

VunString ui64toa(unsigned long v) { return shortIntegerText("%lu", v); }

VunString i64toa(long v, const char* fmt) {
    char buf[1048];
    std::string wide;
    if (fmt != nullptr && *fmt != '\0' && !validFormat(fmt, VTLong, nullptr)) {
        // An integer format ("%x", "%012d") is written for the 64-bit value,
        // so that both widths of integer follow one format.
        wide.resize(std::strlen(fmt) + 3);
        fmt = longFormOfIntegerFormat(fmt, wide.data()) ? wide.c_str() : nullptr;
    }
    if (fmt != nullptr && *fmt != '\0') {
        // The format holds exactly one "lld" conversion (validFormat), or
        // the one of an integer format with "ll" put in. A format the C
        // formatter refuses (a width beyond int) falls back too.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (std::snprintf(buf, sizeof buf, fmt, static_cast<long long>(v)) >= 0)
            return VunString(buf);
#pragma GCC diagnostic pop
    }
    return shortIntegerText("%ld", v);
}

VunString& VunString::addIndex(unsigned n) {
    if (!isEmpty() && last() >= '0' && last() <= '9') append('_');
    *this += shortIntegerText("%u", n);
    return *this;
}

// ---- Binary forms -------------------------------------------------------

bool VunString::writeBinary(OBinStream* o) const {
    if (isNull()) return o->writePackedNull();
    return o->writePackedLength(length()) && o->writeBytes(length(), cs());
}

bool VunString::readBinary(IBinStream* i) {
    int n = 0;
    bool isNullForm = false;
    if (!i->readPackedLength(n, &isNullForm)) return false;
    if (isNullForm) {
        *this = VunString();
        return true;
    }
    return readBinaryBytes(*this, i, n);
}

bool VunString::writeBinary_old(OBinStream* o) const {
    const int n = length();
    bool ok = true;
    if (n < kShortBinaryLength) {
        ok = o->write1(static_cast<unsigned char>(128 + n));
    } else {
        ok = o->write1(static_cast<unsigned char>(n >> 24)) &&
             o->write1(static_cast<unsigned char>(n >> 16)) &&
             o->write2(static_cast<unsigned short>(n & 0xFFFF));
    }
    return ok && o->writeBytes(n, cs());
}

bool VunString::readBinary_old(IBinStream* i) {
    unsigned char first = 0;
    if (!i->read1(first)) return false;
    int n = 0;
    if (first >= 128) {
        n = first - 128;
    } else {
        unsigned char second = 0;
        unsigned short low = 0;
        if (!i->read1(second) || !i->read2(low)) return false;
        n = (first << 24) | (second << 16) | low;
    }
    return readBinaryBytes(*this, i, n);
}

int VunString::sizeBinary() const {
    if (isNull()) return 1;
    return (length() < kShortBinaryLength ? 1 : 4) + length();
}

// ---- Stdio files --------------------------------------------------------

bool VunString::writeBytes(FILE* f) const {
    VUN_CHECK((f));
    if (isEmpty()) return true;
    return std::fwrite(cs(), 1, length(), f) == static_cast<size_t>(length());
}

bool VunString::readBytesGreedy(FILE* f, int len) {
    if (len == 0) return true;
    VUN_CHECK((f));
    VUN_CHECK((len >=0));
    uResizeGreedy(len);
    const size_t r = std::fread(chars(), 1, len, f);
    VUN_CHECK((int) r <= len);
    if (static_cast<int>(r) == len) return true;
    resize(static_cast<int>(r));
    return false;
}

VunString VunString::readBytes(FILE* f, int n) {
    VunString s;
    if (n == 0 || !s.readBytesGreedy(f, n)) return VunString();
    return s;
}

bool VunString::readMoreBytes(FILE* f, int len, bool* err) {
    VUN_CHECK((len>0));
    VUN_CHECK((f));
    resize(0);
    if (std::feof(f) || std::ferror(f)) {
        if (err != nullptr) *err = std::ferror(f) != 0;
        return false;
    }
    uResizeGreedy(len);
    const size_t r = std::fread(chars(), 1, len, f);
    resize(static_cast<int>(r));
    if (err != nullptr) *err = false;
    return true;
}

bool VunString::readString(FILE* f, VunString* pRes, bool* ok) {
    VUN_CHECK((f && pRes));
    // Kept for the whole process: readString is not re-entrant.
    static char chunk[1025];
    VunString line;
    while (std::fgets(chunk, sizeof chunk, f) != nullptr) {
        line += chunk;
        if (line.isEmpty() || line.last() != '\n') continue;  // empty: a NUL byte
        const int cut = line.length() >= 2 && line[line.length() - 2] == '\r' ? 2 : 1;
        line.resize(line.length() - cut);
        *pRes = line;
        if (ok != nullptr) *ok = true;
        return true;
    }
    const bool failed = std::ferror(f) != 0;
    *pRes = failed ? VunString() : line;
    if (ok != nullptr) *ok = !failed;
    return false;
}

// ---- Named files ----------------------------------------------------------

void VunString::writeBytes(const VunString& name) const {
    if (!writeAllowed(name.cs())) throw VunError(VunError::kCannotOpenFile, "Cannot open file");
    // An older file of that name stays until the new one is whole.
    ReplacingFile file(name.cs(), 0666);
    if (file.fd() < 0) throw VunError(VunError::kCannotOpenFile, "Cannot open file");
    const bool written = isEmpty() || file.write(cs(), static_cast<size_t>(length()));
    if (!written || !file.commit()) throw VunError(VunError::kCannotWriteFile, "Cannot write file");
}

VunString VunString::writeBytes() const {
    int fd = -1;
    VunString name = VunDir::createTempFile("tmp", VunString(), &fd);
    if (fd < 0) throw VunError(VunError::kCannotOpenFile, "Cannot open file");
    const char* bytes = cs();
    long left = length();
    while (left > 0) {
        const ssize_t w = ::write(fd, bytes, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        bytes += w;
        left -= w;
    }
    const bool closed = ::close(fd) == 0;
    if (left > 0 || !closed) {
        ::unlink(name.cs());
        throw VunError(VunError::kCannotWriteFile, "Cannot write file");
    }
    return name;
}

VunString VunString::readBytes(const VunString& name) {
    if (name.isEmpty()) return VunString();
    AUTO_FILE file(name, "rb", false);
    const long size = VunDir::fileSize(file.file());
    // A size that cannot be had, or that no string can hold, is a failed read.
    if (size < 0 || size > INT_MAX) file.throwOperation("read");
    VunString s;
    if (!s.readBytesGreedy(file.file(), static_cast<int>(size)) && std::ferror(file.file())) {
        file.throwOperation("read");
    }
    return s;
}
