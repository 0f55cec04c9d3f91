// VunStringRep: fills numbered placeholders of a message template in turn.
#include "base/vunstringrep.h"

#include "base/vunts.h"

#include <charconv>

namespace {

// Placeholders start at "%1", so this mark can never equal the one being searched for.
constexpr char kEscapedPercent[] = "%0";

// Every "%" of `s` as "%0", so that no placeholder can form inside it.
VunString escapedPercents(const VunString& s) {
    // Works on a copy, because the value belongs to the caller. A value "%2" becomes "%02"; left
    // as it was, the next arg() would fill it. A value ending in "%" is covered as well: placed
    // before a template digit 2 it gives "%02", not "%2".
    VunString escaped = s;
    escaped.replace(1, "%", 2, kEscapedPercent, true, false);
    return escaped;
}

// The decimal text of a 64-bit value, signed or unsigned.
template <typename T>
VunString decimalText(T value) {
    // The longest 64-bit texts, signed or unsigned, have 20 characters, so to_chars cannot run out
    // of room. It writes no terminator, hence the explicit length below.
    char buf[24];
    char* end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    return VunString(buf, static_cast<int>(end - buf));
}

// The byte count in 1024-based units, its ten most significant bits kept.
VunString byteSizeText(unsigned long n) {
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    constexpr int kGroupBits = 10;
    // The index of the highest set bit, 10 for 1536. The `| 1` keeps the builtin defined for 0,
    // whose leading-zero count would otherwise be undefined.
    int top = 63 - __builtin_clzl(n | 1);
    // Clears what lies below the ten leading bits: for 1537, top is 10 and bit 0 goes, leaving
    // 1536, "1 KB 512 B". Counts below 1024 pass unchanged.
    if (top > kGroupBits - 1) n &= ~((1ul << (top - (kGroupBits - 1))) - 1);
    VunString text;
    // Ten adjacent bits touch at most two of these ten-bit groups, so at most two parts are
    // written.
    for (int group = 6; group >= 0; --group) {
        unsigned long value = (n >> (group * kGroupBits)) & 1023ul;
        if (value == 0) continue;
        if (!text.isNull()) text.append(' ');
        text += itoa(static_cast<int>(value), "%u");
        text.append(' ');
        text += kUnits[group];
    }
    return text.isNull() ? VunString("0 B") : text;
}

}  // namespace

VunStringRep::VunStringRep(const VunString& templ) : fmt_(templ), cnt_("%1") {
    // Done before the first arg(), so that an escaped percent cannot be taken for a placeholder:
    // "%%1" becomes "%01", which does not contain "%1".
    fmt_.replace(2, "%%", 2, kEscapedPercent, true, false);
}

void VunStringRep::replaceNextArg(const VunString& value) {
    // The search compares two bytes, so "%10" in a template is the first placeholder followed by a
    // plain 0.
    if (fmt_.index(cnt_.length(), cnt_.cs(), 0, ExactBytes) == VunString::npos)
        VUN_FAIL("replacement argument not found", "fmt_.contains(cnt_)");
    VunString escaped = escapedPercents(value);
    fmt_.replace(cnt_.length(), cnt_.cs(), escaped.length(), escaped.cs(), true, false);
    // The ninth argument moves the digit on from '9' to ':'. A tenth call therefore looks for
    // "%:", and if the text happens to hold that, it is stopped by this check.
    VUN_CHECK(cnt_[1] <= '9');
    cnt_(1) = static_cast<char>(cnt_[1] + 1);
}

VunStringRep& VunStringRep::arg(const VunString& s) {
    replaceNextArg(s);
    return *this;
}

VunStringRep& VunStringRep::arg(const VunString& s1, const VunString& s2) {
    // Every arg() advances the counter, so the order of the chain gives `s1` the lower number.
    return arg(s1).arg(s2);
}

VunStringRep& VunStringRep::arg(const VunString& s1, const VunString& s2, const VunString& s3) {
    return arg(s1).arg(s2).arg(s3);
}

VunStringRep& VunStringRep::arg(const VunString& s1, const VunString& s2, const VunString& s3,
                                const VunString& s4) {
    return arg(s1).arg(s2).arg(s3).arg(s4);
}

VunStringRep& VunStringRep::arg(char c) { return arg(VunString::fromChar(c)); }

VunStringRep& VunStringRep::arg(int value, int width) {
    if (width == 0) return arg(itoa(value, "%d"));
    // Builds the format itself: width 8 gives "%8d", width -8 gives "%-8d".
    VunString format = itoa(width, "%%%dd");
    return arg(itoa(value, format.cs()));
}

VunStringRep& VunStringRep::arg(short value) { return arg(itoa(value, "%d")); }

VunStringRep& VunStringRep::arg(unsigned short value) { return arg(itoa(value, "%u")); }

VunStringRep& VunStringRep::arg(unsigned int value) {
    // The bits travel as an int; "%u" reads them back unsigned.
    return arg(itoa(static_cast<int>(value), "%u"));
}

VunStringRep& VunStringRep::arg(unsigned char value) { return arg(itoa(value, "%u")); }

VunStringRep& VunStringRep::arg(long value) { return arg(decimalText(value)); }

VunStringRep& VunStringRep::arg(unsigned long value) { return arg(decimalText(value)); }

VunStringRep& VunStringRep::arg(double value, const char* format) {
    return arg(ftoa(value, format));
}

VunStringRep& VunStringRep::arg(double value, const VunString& format) {
    return arg(ftoa(value, format.cs()));
}

VunStringRep& VunStringRep::arg(float value) { return arg(ftoa(value)); }

VunStringRep& VunStringRep::byteSize(long n) {
    // Checked before the cast, which would turn a negative count into a huge unsigned one.
    VUN_CHECK(n>=0);
    return arg(byteSizeText(static_cast<unsigned long>(n)));
}

VunString& VunStringRep::s() {
    // A second call would convert again: the template "%%0" is held as "%00", comes out as "%0",
    // and would then shrink to "%". The returned reference is to a member, so it is valid only as
    // long as this object.
    fmt_.replace(2, kEscapedPercent, 1, "%", true, false);
    return fmt_;
}
