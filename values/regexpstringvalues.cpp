// Pattern strings, blobs, the shared integer parser and the pattern split.
#include "values/regexpstringvalues.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "arrays/sarrayvalues.h"
#include "arrays/stringsplit.h"
#include "base/vunbitset.h"
#include "base/vunregex.h"
#include "base/vunts.h"
#include "values/packetbytes.h"
#include "values/scalarops.h"

// ---- RegexpStringValue ------------------------------------------------------------

RegexpStringValue::RegexpStringValue(const VunString& pattern, int regexFlags, unsigned flags)
    : StringValue(VunString(pattern.cs()), flags), flags_(regexFlags) {
    setSubtype(kSubtypeRegexp);
    text_.setOptionByte(regexFlags & 0xff);
    // Compiles last, since compileText reads the text with its option byte already set.
    compileText();
}

RegexpStringValue::RegexpStringValue(const char* pattern, int regexFlags, unsigned flags)
    : RegexpStringValue(VunString(pattern), regexFlags, flags) {}

RegexpStringValue::~RegexpStringValue() { delete regex_; }

// Safe to call again: regex_ starts as null, and a later call frees the old expression first.
// Pointers obtained earlier through regex() or compiledPattern end with it.
void RegexpStringValue::compileText() {
    delete regex_;
    regex_ = new VunRegex(text_);
    regex_->init();
    status_ = regex_->compile(flags_);
}

bool RegexpStringValue::isRegexp() { return true; }

const VunRegex* compiledPattern(Value* v, SharedRegex& temp, bool ownFlags) {
    auto* s = static_cast<StringValue*>(v);
    if (s->isRegexp()) {
        auto* r = static_cast<RegexpStringValue*>(s);
        // A pattern string was compiled when it was built, so a bad pattern is only reported here,
        // at each use. On success `temp` stays untouched and the result belongs to `v`, which must
        // outlive its use.
        if (r->status() != 0) {
            RegError(r->status());
            return nullptr;
        }
        return &r->regex();
    }
    // Without `ownFlags` the option byte of the text is not consulted.
    return cachedPattern(s->text(), ownFlags ? s->text().optionByte() : 0, temp);
}

const VunRegex* cachedPattern(const VunString& text, int flags, SharedRegex& temp) {
    int err = 0;
    // The result is a bare pointer into what `temp` holds, so the caller must keep `temp`
    // unchanged for as long as it uses the pattern.
    temp = cachedRegex(text, flags, &err);
    if (err != 0) {
        RegError(err);
        return nullptr;
    }
    return temp.get();
}

const VunRegex* getPattern(Value* v, SharedRegex& temp, bool exact) {
    if (!exact) return compiledPattern(v, temp, true);
    // The exact form goes by the text alone, so even a string with its own compiled expression is
    // matched literally, for instance "a.b" only as those three characters.
    return cachedPattern(static_cast<StringValue*>(v)->text(), RegexPlainText, temp);
}

int RegexpStringValue::get_packet_size() { return StringValue::get_packet_size() + 2; }

void RegexpStringValue::get_as_packet(char* out) {
    StringValue::get_as_packet(out);
    // The qualified call matters: the virtual size already includes the two flag bytes and would
    // place them two bytes too far.
    char* tail = out + StringValue::get_packet_size();
    putPacket16(tail, flags_);
}

int RegexpStringValue::from_bin_packet(char* in, int left, int magic, int version) {
    int n = StringValue::from_bin_packet(in, left, magic, version);
    // A zero from the string reader means failure and is passed on. The flags need two more bytes
    // after the n already read, so n = 10 requires `left` to be at least 12.
    if (n == 0 || left - n < 2) return 0;
    flags_ = static_cast<short>(getPacket16(in + n));
    compileText();
    return n + 2;
}

// ---- BlobValue ------------------------------------------------------------------

BlobValue::BlobValue(const VunString& bytes, unsigned flags) : StringValue(bytes, flags) {
    setSubtype(kSubtypeBlob);
}

Value* BlobValue::makeCopy() { return copyAttlist(this, new BlobValue(text_)); }

Value* BlobValue::makeEmpty() { return new BlobValue(VunString("")); }

VunString BlobValue::asPrintString(const char*, const char*) {
    VunString out = VunString::reserved(text_.length());
    out.qAssignLength(0);
    for (int i = 0; i < text_.length(); ++i) {
        // Read as signed, bytes from 0x80 up are negative and fail the printable test. Byte 0xFF
        // prints as \-1 and a newline as \10.
        auto c = static_cast<signed char>(text_.cs()[i]);
        if (c >= 0x20 && c <= 0x7E) {
            out.append(c);
        } else {
            out.append('\\');
            out += itoa(c, nullptr);
        }
    }
    return out;
}

Value* BlobValue::asLarrayValue(Interpreter*) {
    int n = text_.length();
    auto* bits = new VunBitSet(8 * n);
    // The unsigned cast keeps a high byte from being sign-extended. If byte 1 is 0x05, bits 8 and
    // 10 are set, which are elements 9 and 11.
    for (int k = 0; k < n; ++k) bits->setIntAt(8 * k, static_cast<unsigned char>(text_.cs()[k]), 8);
    return makeLogicalArray(bits);
}

// ---- numbers from text --------------------------------------------------------------

namespace {

// A plain decimal number of at most 18 digits, optionally signed, that
// does not begin with 0 (which base 0 would read as octal), read without
// strtol: the common number text of a field or a column. False for
// anything else, which strtol then reads.
bool plainDecimal(const char* text, long& out) {
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '1' || *p > '9') return false;
    long value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Eighteen digits stay below 2 to the 63, so the sum cannot overflow a 64-bit long; a
        // longer number is left to strtol, which detects overflow.
        if (++digits > 18) return false;
        value = value * 10 + (*p - '0');
    }
    if (*p != '\0') return false;
    out = negative ? -value : value;
    return true;
}

}  // namespace

bool str_to_long(const char* text, long& out, short base) {
    if ((base == 0 || base == 10) && plainDecimal(text, out)) return true;
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose: "0x1F" gives 31 and "010" gives 8. errno is cleared
    // beforehand because strtol sets it on overflow but does not reset it.
    long whole = std::strtol(text, &end, base);
    if (*end == '\0') {
        // A whole number beyond 64 bits is refused: read as a real it would
        // round to the smallest integer on the negative side.
        if (errno == ERANGE) return false;
        out = whole;
        return true;
    }
    // Reached when strtol stopped before the end of the text. "2.5" gives 3, "-2.5" gives -2 and
    // "1e3" gives 1000.
    double d = std::strtod(text, &end);
    if (end == text) return false;
    double rounded = std::floor(d + 0.5);
    // Within the 64-bit range (2 to the 63 is the first double beyond it).
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return false;
    out = static_cast<long>(rounded);
    return true;
}

bool str_to_int(const char* text, int& out, short base) {
    long n = 0;
    if (!str_to_long(text, n, base)) return false;
    // Parsing in 64 bits first makes the overflow visible: "2147483648" reads well and is refused
    // here, before `out` is written.
    if (n < -2147483647L - 1 || n > 2147483647L) return false;
    out = static_cast<int>(n);
    return true;
}

// ---- splitting at a pattern ---------------------------------------------------------

int split_regex(const VunString& text, SarrayValue* array, const VunString& pattern, bool keepEmpty,
                int group) {
    VunRegex re(pattern);
    re.init();
    int err = re.compile(pattern.optionByte());
    // Returns before the array is touched, so a faulty pattern leaves its elements as they were.
    if (err != 0) return err;
    return split_regex(text, array, re, keepEmpty, group);
}

int split_regex(const VunString& text, SarrayValue* array, VunRegex& pattern, bool keepEmpty,
                int group) {
    return splitA(text, &array->elementList(), pattern, keepEmpty, group);
}
