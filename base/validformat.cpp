// The printf format check.
#include "base/validformat.h"

#include <cstring>

#include "base/date_misc.h"

namespace {

bool isIntegerType(VType type) { return type == VTInteger || type == VTIarray; }

bool isRealType(VType type) { return type == VTReal || type == VTRarray; }

bool isStringType(VType type) { return type == VTString || type == VTSarray; }

// Bytes between '%' and the conversion letter that the check passes over:
// everything below 'A' (digits, '.', flags, '%'), '{' to 127 and non-ASCII.
bool isSkippedBeforeConversion(unsigned char c) { return c < 'A' || c > 'z'; }

// The first conversion letter of `fmt` after its first '%', flags, width
// and precision; null when the format ends before one.
const char* conversionLetter(const char* fmt) {
    const char* c = std::strchr(fmt, '%');
    if (c == nullptr) return nullptr;
    for (++c; *c != '\0' && isSkippedBeforeConversion(static_cast<unsigned char>(*c)); ++c) {
    }
    return *c != '\0' ? c : nullptr;
}

// Copies `fmt` into `fixed` with the 'L' at `at` written as "lld".
void writeLongLongForm(const char* fmt, const char* at, char* fixed) {
    const size_t head = static_cast<size_t>(at - fmt);
    std::memcpy(fixed, fmt, head);
    std::memcpy(fixed + head, "lld", 3);
    std::strcpy(fixed + head + 3, at + 1);
}

// Whether the conversion at `c` fits `type`; `*after` is set to the first
// byte after the conversion.
bool conversionFits(const char* c, VType type, const char** after) {
    *after = c + 1;
    switch (*c) {
    case 'c':
    case 'C':
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X': return isIntegerType(type);
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': return isRealType(type);
    case 's': return isStringType(type);
    case 'S':
        // "%S" reads its argument as a wide string: given the bytes of a
        // string it would read past their end.
        return false;
    case 'l':
        if (c[1] != 'l' || c[2] != 'd') return false;
        *after = c + 3;
        return type == VTLong;
    default: return false;
    }
}

// A date format fits when the date format parser makes at least one item
// of it.
bool dateFormatFits(const char* fmt) {
    TDateFormatItem items[kMaxDateFormatItems];
    int count = 0;
    parse_date_format(items, count, fmt);
    return count > 0;
}

}  // namespace

bool validFormat(const char* fmt, VType type, char* fixed) {
    if (fmt == nullptr || *fmt == '\0') return true;
    if (type == VTDate) return dateFormatFits(fmt);
    const char* c = std::strchr(fmt, '%');
    if (c == nullptr) return true;
    for (++c; *c != '\0' && isSkippedBeforeConversion(static_cast<unsigned char>(*c)); ++c) {
        // A '*' width or precision and a "n$" argument number both make the
        // C formatter read an argument the caller never passes.
        if (*c == '*' || *c == '$') return false;
    }
    if (*c == '\0') return false;
    if (*c == 'L') {
        if (fixed != nullptr && type == VTLong) writeLongLongForm(fmt, c, fixed);
        return false;
    }
    const char* rest = nullptr;
    if (!conversionFits(c, type, &rest)) return false;
    const char* percent = std::strchr(rest, '%');
    return percent == nullptr || percent[1] == '\0';
}

bool longFormOfIntegerFormat(const char* fmt, char* wide) {
    if (fmt == nullptr || !validFormat(fmt, VTInteger, nullptr)) return false;
    const char* c = conversionLetter(fmt);
    if (c == nullptr || std::strchr("diuxX", *c) == nullptr) return false;
    const size_t head = static_cast<size_t>(c - fmt);
    std::memcpy(wide, fmt, head);
    std::memcpy(wide + head, "ll", 2);
    std::strcpy(wide + head + 2, c);
    return true;
}
