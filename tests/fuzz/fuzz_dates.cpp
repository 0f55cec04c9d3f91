// Fuzz target: the readers of dates. The first byte chooses the reader (0
// the binary form, 1 the text form, 2 the default template form, 3 the
// "DD/MM/YYYY" and 4 the "D-mon-YYYY" form of the compact date); the rest
// is its input. A date read from bytes must write the same fields back; a
// date read from text must be whole (fields within their ranges).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/ubinstream.h"
#include "variant/vundate.h"

namespace {

void checkWhole(const VunDate& d) {
    const bool leap = VunDate::leapYear(d.year);
    if (d.month > 11 || d.day >= VunDate::monthDays(leap, d.month) || d.hour > 23 ||
        d.minute > 59 || d.second > 59)
        std::abort();
}

void readBinaryDates(const char* bytes, long size) {
    IBinStream in(bytes, size);
    VunDate d;
    while (d.readBinary(&in)) {
        checkWhole(d);
        OBinStream out;
        if (!d.writeBinary(&out)) std::abort();
        IBinStream back(out.data());
        VunDate again;
        if (!again.readBinary(&back) || !(again == d)) std::abort();
    }
}

void checkCompact(const TCDate& d) {
    if (d.day < 1 || d.month < 1 || d.month > 12 || d.day > d.daysInMonth(d.month, d.year))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1024) return 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const long n = long(size - 1);
    const std::string text(rest, size_t(n));
    switch (data[0] % 5) {
    case 0: readBinaryDates(rest, n); break;
    case 1: {
        VunDate d;
        if (d.fromString(VunString(rest, int(n)))) checkWhole(d);
        break;
    }
    case 2: {
        VunDate d;
        if (d.fromStringFmt(VunString(rest, int(n)), nullptr)) checkWhole(d);
        break;
    }
    case 3: {
        TCDate d;
        if (d.fromStr(text.c_str())) checkCompact(d);
        break;
    }
    default: {
        TCDate d;
        if (d.fromstr(text.c_str())) checkCompact(d);
        break;
    }
    }
    return 0;
}
