// The printf family of VunString and the standard texts of numbers. The
// engine walks a format itself and hands each directive, with its one
// argument, to the C formatter, which writes straight into the string's
// buffer after room has been reserved for it.
#include "base/vunts.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "base/debug_env.h"

namespace {

// Room reserved ahead for an integer, character or pointer directive
// without a width, and at least for a real one.
constexpr int kIntRoom = 40;
constexpr int kRealRoom = 318;
// Reserving ahead stops here; longer output still lands whole, because the
// formatter runs once more into exactly the room it reported.
constexpr int kMaxReserve = 1 << 20;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads a run of decimal digits at `s`, saturating at INT_MAX; leaves `s`
// behind the run.
int readNumber(const char*& s) {
    long long v = 0;
    for (; isDigit(*s); ++s) v = std::min<long long>(v * 10 + (*s - '0'), INT_MAX);
    return static_cast<int>(v);
}

// ---- The engine's directives ----------------------------------------------

enum class LengthPrefix { None, Short, Long, LongDouble, Int64 };

// One directive of a format: "%", at most one flag, width, precision,
// length prefix and conversion character.
struct Directive {
    const char* start = nullptr;     // its "%"
    const char* lengthAt = nullptr;  // where its length prefix begins
    const char* end = nullptr;       // one past its conversion character
    int width = 0;                   // 0 when absent
    int precision = -1;              // -1 when absent
    LengthPrefix length = LengthPrefix::None;
    char conversion = 0;
};

enum class DirectiveRead { Complete, CutOff, BadI };

// Reads the directive whose "%" is at `s` (not followed by another "%").
DirectiveRead readDirective(const char* s, Directive& d) {
    d.start = s++;
    if (*s != 0 && std::strchr(" #+-0", *s) != nullptr) ++s;
    d.width = readNumber(s);
    if (*s == '.') {
        ++s;
        d.precision = readNumber(s);
    }
    d.lengthAt = s;
    switch (*s) {
    case 'h':
        d.length = LengthPrefix::Short;
        ++s;
        break;
    case 'l':
        d.length = LengthPrefix::Long;
        ++s;
        break;
    case 'L':
        d.length = LengthPrefix::LongDouble;
        ++s;
        break;
    case 'I':
        if (s[1] != '6' || s[2] != '4') return DirectiveRead::BadI;
        d.length = LengthPrefix::Int64;
        s += 3;
        break;
    default: break;
    }
    if (*s == 0) return DirectiveRead::CutOff;
    d.conversion = *s;
    d.end = s + 1;
    return DirectiveRead::Complete;
}

// The directive as handed to the C formatter: its text up to the length
// prefix, then `cLength` in place of the prefix as written, then the
// conversion. Short directives stay on the stack.
class CDirective {
public:
    CDirective(const Directive& d, const char* cLength) {
        size_t head = static_cast<size_t>(d.lengthAt - d.start);
        size_t lengthSize = std::strlen(cLength);
        size_t size = head + lengthSize + 2;
        if (size > sizeof(local_)) {
            heap_.reset(new char[size]);
            text_ = heap_.get();
        }
        std::memcpy(text_, d.start, head);
        std::memcpy(text_ + head, cLength, lengthSize);
        text_[head + lengthSize] = d.conversion;
        text_[head + lengthSize + 1] = 0;
    }
    const char* text() const { return text_; }

private:
    char local_[48];
    char* text_ = local_;
    std::unique_ptr<char[]> heap_;
};

int roomOrDefault(int width) { return width > 0 ? std::min(width, kMaxReserve) : kIntRoom; }

// Appends the output of one complete directive to `out`, taking its argument
// from `args`. False when the C formatter fails.
bool appendDirective(VunString& out, const Directive& d, va_list* args) {
    const LengthPrefix len = d.length;
    const bool wide =
        len == LengthPrefix::Long || len == LengthPrefix::LongDouble || len == LengthPrefix::Int64;
    switch (d.conversion) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
        int room = roomOrDefault(d.width);
        if (wide) return out.appendf(room, CDirective(d, "l").text(), va_arg(*args, long));
        const char* cLength = len == LengthPrefix::Short ? "h" : "";
        return out.appendf(room, CDirective(d, cLength).text(), va_arg(*args, int));
    }
    case 'c':
        if (len != LengthPrefix::None) return true;
        return out.appendf(roomOrDefault(d.width), CDirective(d, "").text(), va_arg(*args, int));
    case 'p':
        if (len != LengthPrefix::None) return true;
        return out.appendf(roomOrDefault(d.width), CDirective(d, "").text(), va_arg(*args, void*));
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
        int room = std::clamp(d.width, kRealRoom, kMaxReserve);
        if (len == LengthPrefix::LongDouble)
            return out.appendf(room, CDirective(d, "L").text(), va_arg(*args, long double));
        return out.appendf(room, CDirective(d, "").text(), va_arg(*args, double));
    }
    case 's': {
        if (len != LengthPrefix::None) return true;
        const char* s = va_arg(*args, const char*);
        VUN_CHECK_TEXT(s != nullptr, "false");
        // With a precision the C formatter reads no further than it, so
        // neither does the room estimate.
        size_t n = d.precision >= 0 ? strnlen(s, static_cast<size_t>(d.precision)) : std::strlen(s);
        int room = static_cast<int>(std::min<size_t>(n + 1, kMaxReserve));
        return out.appendf(std::clamp(d.width, room, kMaxReserve), CDirective(d, "").text(), s);
    }
    case 'n':
        switch (len) {
        case LengthPrefix::None: *va_arg(*args, int*) = out.length(); break;
        case LengthPrefix::Short: *va_arg(*args, short*) = static_cast<short>(out.length()); break;
        default: *va_arg(*args, long*) = out.length(); break;
        }
        return true;
    default:
        // Unknown conversions (a second flag included) are dropped and
        // consume nothing.
        return true;
    }
}

// Walks `format`, appending to the private string `out`.
bool formatInto(VunString& out, const char* format, va_list* args) {
    const char* run = format;  // start of the pending ordinary text
    const char* s = format;
    while (*s != 0) {
        if (*s != '%') {
            ++s;
            continue;
        }
        if (s[1] == '%') {
            // The first "%" joins the run, the second is skipped.
            out.quickAdd(run, static_cast<int>(s + 1 - run));
            s += 2;
            run = s;
            continue;
        }
        if (s > run) out.quickAdd(run, static_cast<int>(s - run));
        Directive d;
        switch (readDirective(s, d)) {
        case DirectiveRead::BadI: return false;
        case DirectiveRead::CutOff: return true;
        case DirectiveRead::Complete: break;
        }
        if (!appendDirective(out, d, args)) return false;
        s = run = d.end;
    }
    if (s > run) out.quickAdd(run, static_cast<int>(s - run));
    return true;
}

}  // namespace

// ---- VunString's printf family ---------------------------------------------

bool VunString::vsprintf(const char* format, va_list args) {
    VUN_CHECK(format);
    // The format or a "%s" argument may point into the present bytes: they
    // stay alive in `previous` while the new text is built in a new buffer.
    VunString previous(std::move(*this));
    *this = "";
    va_list ap;
    va_copy(ap, args);
    bool ok = formatInto(*this, format, &ap);
    va_end(ap);
    return ok;
}

bool VunString::sprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = vsprintf(format, args);
    va_end(args);
    return ok;
}

VunString VunString::printf(const char* format, ...) {
    VunString res;
    va_list args;
    va_start(args, format);
    bool ok = res.vsprintf(format, args);
    va_end(args);
    return ok ? res : VunString();
}

bool VunString::appendf(int room, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = vappendf(room, format, args);
    va_end(args);
    return ok;
}

bool VunString::vappendf(int room, const char* format, va_list args) {
    makePrivate();
    const int len = p->len;
    room = std::clamp(room, 0, kMaxReserve);
    growFor(static_cast<int>(std::min<long long>(static_cast<long long>(len) + room, INT_MAX - 1)));
    va_list ap;
    va_copy(ap, args);
    int n = std::vsnprintf(p->buffer + len, static_cast<size_t>(p->allocated - len), format, ap);
    va_end(ap);
    if (n >= p->allocated - len) {
        // Longer than the room: grow to what it needs and run again.
        if (static_cast<long long>(len) + n >= INT_MAX) {
            n = -1;
        } else {
            growFor(len + n);
            va_copy(ap, args);
            n = std::vsnprintf(p->buffer + len, static_cast<size_t>(p->allocated - len), format,
                               ap);
            va_end(ap);
        }
    }
    if (n < 0) {
        p->buffer[len] = 0;  // a partial output is not kept
        return false;
    }
    p->len = len + n;  // the C formatter wrote the terminator
    return true;
}

VunString VunString::alignedIntFormat(int n, char flag) {
    long long magnitude = std::llabs(static_cast<long long>(n));
    int digits = 1;
    for (long long limit = 10; magnitude >= limit; limit *= 10) ++digits;
    char text[16];
    char* end = text;
    *end++ = '%';
    if (flag != 0) *end++ = flag;
    end += std::snprintf(end, 8, "%dd", digits);
    return VunString(text, static_cast<int>(end - text));
}

namespace {

// Bijective numbering of `n` >= 0 in base `base`: the digit of value d is
// digit(d); start with the last digit, then continue with n / base - 1
// while n / base is not 0.
template <typename Digit>
VunString bijectiveName(int n, int base, Digit digit) {
    char text[40];  // 31 digits suffice even in base 2
    char* front = text + sizeof text;
    for (;;) {
        *--front = digit(n % base);
        int q = n / base;
        if (q == 0) break;
        n = q - 1;
    }
    return VunString(front, static_cast<int>(text + sizeof text - front));
}

}  // namespace

VunString VunString::stdName(int n, const char* alphabet) {
    VUN_CHECK(alphabet && *alphabet);
    VUN_CHECK(n >= 0);
    const int base = static_cast<int>(std::strlen(alphabet));
    return bijectiveName(n, base, [alphabet](int d) { return alphabet[d]; });
}

VunString VunString::stdColumnName(int n, char first, int base) {
    VUN_CHECK(base > 0);
    VUN_CHECK(n >= 0);
    return bijectiveName(n, base, [first](int d) { return static_cast<char>(first + d); });
}

// ---- Texts of numbers -------------------------------------------------------

namespace {

// True when `format` holds exactly one conversion of a double: flags, a
// width, a precision and an optional "l" before f, e, E, g or G; "%%"
// elsewhere is text. Nothing else can consume or write an argument.
bool isOneRealFormat(const char* format) {
    bool seen = false;
    for (const char* s = format; *s != 0;) {
        if (*s != '%') {
            ++s;
            continue;
        }
        if (s[1] == '%') {
            s += 2;
            continue;
        }
        if (seen) return false;
        ++s;
        while (*s != 0 && std::strchr("-+ #0", *s) != nullptr) ++s;
        while (isDigit(*s)) ++s;
        if (*s == '.') {
            ++s;
            while (isDigit(*s)) ++s;
        }
        if (*s == 'l') ++s;
        if (*s == 0 || std::strchr("feEgG", *s) == nullptr) return false;
        ++s;
        seen = true;
    }
    return seen;
}

// Removes the trailing "0" characters of the `len` characters at `text` and,
// when `dropPoint`, a "." left at the end; returns the new length.
int trimZeros(const char* text, int len, bool dropPoint) {
    while (len > 0 && text[len - 1] == '0') --len;
    if (dropPoint && len > 0 && text[len - 1] == '.') --len;
    return len;
}

// The default text of a finite real.
VunString defaultRealText(double x) {
    char text[64];
    const double magnitude = std::fabs(x);
    if (x == 0 || (magnitude >= 1e-5 && magnitude <= 1e7)) {
        int len = std::snprintf(text, sizeof text, "%f", x);
        return VunString(text, trimZeros(text, len, false));
    }
    // "d.dddddde±xx": shorten the mantissa, and the exponent to its
    // significant digits.
    int len = std::snprintf(text, sizeof text, "%e", x);
    const char* e = static_cast<const char*>(std::memchr(text, 'e', static_cast<size_t>(len)));
    int mantissa = trimZeros(text, static_cast<int>(e - text), true);
    const char* digits = e + 2;
    const char* last = text + len - 1;
    while (digits < last && *digits == '0') ++digits;
    VunString res = VunString::reserved(len);
    res.qAdd(mantissa, text);
    res.qAdd(2, e);  // "e" and the sign
    res.quickAdd(digits, static_cast<int>(text + len - digits));
    return res;
}

}  // namespace

VunString ftoa(double x, const char* format) {
    if (format != nullptr && *format != 0 && isOneRealFormat(format)) {
        char text[1025];
        int len = std::snprintf(text, sizeof text, format, x);
        if (len >= 0) return VunString(text, std::min(len, 1024));
    }
    if (std::isnan(x)) return VunString("null");
    if (x > std::numeric_limits<double>::max()) return VunString("inf");
    if (x < -std::numeric_limits<double>::max()) return VunString("-inf");
    return defaultRealText(x);
}

VunString roundTripText(double x) {
    char text[40];
    char* end = std::to_chars(text, text + sizeof text - 2, x).ptr;
    const int n = static_cast<int>(end - text);
    if (std::isfinite(x) && std::memchr(text, '.', size_t(n)) == nullptr &&
        std::memchr(text, 'e', size_t(n)) == nullptr) {
        *end++ = '.';
        *end++ = '0';
    }
    return VunString(text, static_cast<int>(end - text));
}

int upboundFormattedIntWidth(const char* format, bool* ok) {
    auto verdict = [ok](bool good, long long bound) {
        if (ok != nullptr) *ok = good;
        return good ? static_cast<int>(bound) : 0;
    };
    if (format == nullptr || *format == 0) return verdict(false, 0);
    long long bound = 0;
    const char* s = format;
    for (; *s != 0 && *s != '%'; ++s) ++bound;
    if (*s == 0) return verdict(false, 0);
    // Flags, a "." and further "%" signs count one each. A "*" would take a
    // second argument from the caller, which itoa never passes.
    for (; *s != 0 && !isDigit(*s) && !isAsciiLetter(*s); ++s) {
        if (*s == '*') return verdict(false, 0);
        ++bound;
    }
    // Then a width, or a precision when a "." came before it, or the
    // conversion letter directly; a width with a precision is refused.
    const bool digits = isDigit(*s);
    if (digits) {
        bound += std::max(readNumber(s), 30);
        if (*s == '.') return verdict(false, 0);
    } else {
        bound += 30;
    }
    if (*s == 0 || std::strchr(digits ? "diuxXcC%" : "diuxXcC", *s) == nullptr)
        return verdict(false, 0);
    for (++s; *s != 0; ++s) {
        if (*s == '%') {
            if (s[1] != '%') return verdict(false, 0);
            ++s;
        }
        ++bound;
    }
    if (bound >= INT_MAX) return verdict(false, 0);
    return verdict(true, bound);
}

VunString itoa(int value, const char* format) {
    bool ok = false;
    int bound = upboundFormattedIntWidth(format, &ok);
    if (ok) {
        VunString res = VunString::reserved(bound);
        int len = std::snprintf(res.chars(), static_cast<size_t>(bound) + 1, format, value);
        // A formatter error ("%C" of a value that is no character of the C
        // locale) gives the plain text, as an unacceptable format does.
        if (len >= 0) {
            res.qAssignLength(std::min(len, bound));
            return res;
        }
    }
    char text[16];
    int len = std::snprintf(text, sizeof text, "%d", value);
    return VunString(text, len);
}

VunString commaize(const char* number) {
    VUN_CHECK_TEXT(number != nullptr, "& number");
    const int size = static_cast<int>(std::strlen(number));
    VUN_CHECK(size > 0);
    VunString res = VunString::reserved(size + (size - 1) / 3);
    int lead = size % 3 == 0 ? 3 : size % 3;
    res.qAdd(lead, number);
    for (int i = lead; i < size; i += 3) {
        res.qAdd(',');
        res.qAdd(3, number + i);
    }
    res.qTerminate();
    return res;
}
