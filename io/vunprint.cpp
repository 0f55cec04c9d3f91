// The printf engine: the conversion state read from the format, the
// arguments taken from script values (arrays element by element), the digit
// generator of the floating conversions and the assembly of each field into
// one growing text.
#include "io/vunprint.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/vunmessages.h"
#include "base/vunstring.h"
#include "values/callframe.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

// The most digits a request may ask: past 1100 digits every digit of a
// double is zero (it has at most 767 significant digits and 1074 after the
// point), and the callers pad such zeros themselves.
constexpr int kMaxDigits = 1100;
// The digit generator's one buffer: the 309 integer digits of the largest
// double, the most digits after the point, a sign, a point and an exponent.
constexpr int kDigitBuffer = 309 + kMaxDigits + 16;
char digitBuffer[kDigitBuffer];

// The decimal exponent at the end of a C-style e-form text.
int exponentOf(const char* text, const char* end) {
    const char* e = std::find(text, end, 'e');
    int exp = 0;
    std::from_chars(e + 1 + (e + 1 < end && e[1] == '+' ? 1 : 0), end, exp);
    return exp;
}

// The longest text the engine makes, and so also the largest width and
// precision it pads to: well inside what one string can hold.
constexpr std::size_t kMaxText = std::size_t{1} << 30;

constexpr int kDefaultPrecision = 6;

// Bits of the conversion state.
enum ConversionFlag : unsigned {
    kAlternate = 1u << 0,   // '#'
    kLeft = 1u << 1,        // '-' or a negative '*' width
    kZeroPad = 1u << 2,     // '0'
    kLongDouble = 1u << 3,  // 'L'
    kLong = 1u << 4,        // 'l', 'D', 'O', 'U'
    kQuad = 1u << 5,        // 'q'
    kShort = 1u << 6,       // 'h'
    kHexPrefix = 1u << 7,   // '#' with a non-zero 'x' or 'X' value
    kFloating = 1u << 8,    // a floating conversion
};

// What one conversion reads before its letter.
struct Conversion {
    unsigned flags = 0;
    char sign = 0;       // 0, '+', ' ' (a negative value makes it '-')
    int width = 0;       // 0: none
    int precision = -1;  // -1: none
};

// The padding is appended in blocks from these.
constexpr char kBlanks[] = "                                ";
constexpr char kZeros[] = "00000000000000000000000000000000";

void pad(std::string& out, std::size_t n, const char* block) {
    constexpr std::size_t kBlock = sizeof kBlanks - 1;
    while (n > 0) {
        const std::size_t k = std::min(n, kBlock);
        out.append(block, k);
        n -= k;
    }
}

// The digits of `magnitude` in `base` with the digit characters `set`.
std::string digitsOf(unsigned long magnitude, unsigned base, const char* set) {
    char buf[72];
    char* p = buf + sizeof buf;
    do {
        *--p = set[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    return std::string(p, buf + sizeof buf);
}

// Adds a decimal digit to a running count without passing INT_MAX.
int addDigit(int n, char c) {
    const int d = c - '0';
    return n > (INT_MAX - d) / 10 ? INT_MAX : n * 10 + d;
}

// The glued text of a finite floating value: the digits of `cvt` in the
// e-form (with `letter` before the exponent) or in the fixed form.
std::string glueFloat(const std::string& d, int decpt, bool alternate, bool eForm, int letter,
                      bool zero) {
    std::string body;
    const int ndig = static_cast<int>(d.size());
    if (eForm) {
        body += d[0];
        if (ndig > 1 || alternate) {
            body += '.';
            body.append(d, 1, std::string::npos);
        }
        char e[32];  // letter, sign and at most ten digits
        body.append(e, exponent(e, decpt - 1, letter));
    } else if (zero) {
        body += '0';
        if (decpt < ndig || alternate) {
            body += '.';
            body.append(static_cast<std::size_t>(std::max(ndig - 1, 0)), '0');
        }
    } else if (decpt <= 0) {
        body += "0.";
        body.append(static_cast<std::size_t>(-decpt), '0');
        body += d;
    } else if (decpt >= ndig) {
        body += d;
        body.append(static_cast<std::size_t>(decpt - ndig), '0');
        if (alternate) body += '.';
    } else {
        body.append(d, 0, static_cast<std::size_t>(decpt));
        body += '.';
        body.append(d, static_cast<std::size_t>(decpt), std::string::npos);
    }
    return body;
}

// True for an array of values whose elements are integers (the form an
// integer array takes when its numbers outgrow 32 bits).
bool isArrayOfIntegers(Value* v) {
    return v->type() == VTArray && static_cast<ArrayValue*>(v)->getElementType() == VTInteger;
}

// One run of the engine over its arguments.
class PrintfRun {
public:
    PrintfRun(int count, Value** args, Interpreter* I, int next)
        : count_(count), args_(args), I_(I), next_(next) {}

    // Takes the format argument and walks it into the output; false after
    // the engine's message.
    bool run();
    const std::string& text() const { return out_; }

private:
    // The next argument resolved to its value; null when none is left.
    Value* nextArgument();
    // A '*' width or precision: the next argument, an integer.
    bool starArgument(int& n);
    // Reads flags, width and precision up to the conversion letter at
    // `pos`; false on a bad '*' argument. `letter` 0: the format ended.
    bool readConversion(const char* f, int n, int& pos, Conversion& c, int& letter);
    bool convert(Conversion c, int letter);
    bool integerConversion(const Conversion& c, int letter, Value* v);
    bool wholeElementFields(const Conversion& c, int letter, Value* array);
    bool floatConversion(const Conversion& c, int letter, Value* v);
    bool stringConversion(const Conversion& c, Value* v);
    // One integer, one real, one text as a field.
    bool integerField(Conversion c, int letter, long value);
    bool floatField(Conversion c, int letter, double value);
    bool textField(const Conversion& c, const char* bytes, std::size_t n);
    // Appends one field: the sign or hexadecimal prefix, the padding to the
    // width and to the integer precision `dprec`, then `n` bytes of `body`.
    bool put(const Conversion& c, char sign, int hexLetter, int dprec, const char* body,
             std::size_t n);
    bool format(const VunString& format);
    bool argumentError();
    bool tooLong();

    int count_;
    Value** args_;
    Interpreter* I_;
    int next_;
    std::string out_;
};

bool PrintfRun::argumentError() { return vun_wrer("wrong argument(s) in  printf command"); }

bool PrintfRun::tooLong() {
    wrmemer("printf");
    return false;
}

Value* PrintfRun::nextArgument() {
    if (args_ == nullptr || next_ >= count_) return nullptr;
    Value* v = nullptr;
    const int at = next_++;
    if (!gefuar(at, args_, at + 1, I_, "_", &v) || v == nullptr || v->type() == VTUnknown)
        return nullptr;
    return v;
}

bool PrintfRun::starArgument(int& n) {
    Value* v = nextArgument();
    if (v == nullptr || v->type() != VTInteger) return false;
    const long wide = integerOperand(v);
    n = static_cast<int>(std::clamp(wide, static_cast<long>(-INT_MAX), static_cast<long>(INT_MAX)));
    return true;
}

bool PrintfRun::readConversion(const char* f, int n, int& pos, Conversion& c, int& letter) {
    while (true) {
        const int ch = pos < n ? static_cast<unsigned char>(f[pos++]) : 0;
        switch (ch) {
        case ' ':
            if (c.sign == 0) c.sign = ' ';
            break;
        case '#': c.flags |= kAlternate; break;
        case '*':
            if (!starArgument(c.width)) return argumentError();
            if (c.width < 0) {
                c.flags |= kLeft;
                c.width = -c.width;
            }
            break;
        case '-': c.flags |= kLeft; break;
        case '+': c.sign = '+'; break;
        case '.':
            if (pos < n && f[pos] == '*') {
                ++pos;
                int p = 0;
                if (!starArgument(p)) return argumentError();
                c.precision = p < 0 ? -1 : p;
            } else {
                int p = 0;
                while (pos < n && f[pos] >= '0' && f[pos] <= '9') p = addDigit(p, f[pos++]);
                c.precision = p;
            }
            break;
        case '0': c.flags |= kZeroPad; break;
        case 'L': c.flags |= kLongDouble; break;
        case 'h': c.flags |= kShort; break;
        case 'l': c.flags |= kLong; break;
        case 'q': c.flags |= kQuad; break;
        default:
            if (ch >= '1' && ch <= '9') {
                int w = ch - '0';
                while (pos < n && f[pos] >= '0' && f[pos] <= '9') w = addDigit(w, f[pos++]);
                c.width = w;
                break;
            }
            letter = ch;
            return true;
        }
    }
}

bool PrintfRun::run() {
    Value* v = next_ >= 0 ? nextArgument() : nullptr;
    if (v == nullptr) return argumentError();
    return format(v->asString(nullptr, nullptr));
}

bool PrintfRun::format(const VunString& format) {
    const char* f = format.cs();
    const int n = format.length();
    int pos = n > 0 && f[0] == '\r' ? 1 : 0;
    while (pos < n) {
        int stop = pos;
        while (stop < n && f[stop] != '%') ++stop;
        out_.append(f + pos, static_cast<std::size_t>(stop - pos));
        if (out_.size() > kMaxText) return tooLong();
        if (stop >= n) break;
        pos = stop + 1;
        Conversion c;
        int letter = 0;
        if (!readConversion(f, n, pos, c, letter)) return false;
        if (letter == 0) break;
        if (!convert(c, letter)) return false;
    }
    return true;
}

bool PrintfRun::convert(Conversion c, int letter) {
    // A width pads every field and a precision the numbers; a text's
    // precision only cuts it.
    const bool number = std::strchr("diDuUxXoOeEfgGF", letter) != nullptr;
    if (static_cast<std::size_t>(c.width) > kMaxText ||
        (number && c.precision > 0 && static_cast<std::size_t>(c.precision) > kMaxText))
        return tooLong();
    switch (letter) {
    case 'D':
    case 'U':
    case 'O': c.flags |= kLong; break;
    default: break;
    }
    switch (letter) {
    case 'd':
    case 'i':
    case 'D':
    case 'u':
    case 'U':
    case 'x':
    case 'X':
    case 'o':
    case 'O': return integerConversion(c, letter, nextArgument());
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
    case 'F': return floatConversion(c, letter, nextArgument());
    case 's': return stringConversion(c, nextArgument());
    case 'c': {
        Value* v = nextArgument();
        if (v == nullptr || v->type() != VTString) return argumentError();
        const VunString& s = static_cast<StringValue*>(v)->text();
        const char first = s.isEmpty() ? '\0' : s[0];
        return textField(c, &first, 1);
    }
    default: {
        const char self = static_cast<char>(letter);
        return textField(c, &self, 1);
    }
    }
}

bool PrintfRun::integerConversion(const Conversion& c, int letter, Value* v) {
    if (v == nullptr) return argumentError();
    if (v->type() == VTInteger) return integerField(c, letter, integerOperand(v));
    if (letter == 'o' || letter == 'O') return argumentError();
    if (isArrayOfIntegers(v)) return wholeElementFields(c, letter, v);
    if (v->type() != VTIarray) return argumentError();
    const Array<int>& items = static_cast<IarrayValue*>(v)->storage();
    for (int i = 0; i < items.size; ++i)
        if (!integerField(c, letter, items.data[i])) return false;
    return true;
}

// An integer array that outgrew 32 bits is an array of values whose
// elements are integers; its elements are written as those of an integer
// array are (a null element, which stores no number, as 0).
bool PrintfRun::wholeElementFields(const Conversion& c, int letter, Value* array) {
    const int n = array->size(0, -1);
    for (int i = 0; i < n; ++i) {
        ValueRef item = ValueRef::adopt(array->at(i + 1, nullptr));
        const long value = item && isIntegerValue(item.get()) ? integerOperand(item.get()) : 0;
        if (!integerField(c, letter, value)) return false;
    }
    return true;
}

bool PrintfRun::floatConversion(const Conversion& c, int letter, Value* v) {
    if (v == nullptr) return argumentError();
    if (v->type() == VTReal) return floatField(c, letter, static_cast<RealValue*>(v)->value());
    if (v->type() != VTRarray) return argumentError();
    const Array<double>& items = static_cast<RarrayValue*>(v)->storage();
    for (int i = 0; i < items.size; ++i)
        if (!floatField(c, letter, items.data[i])) return false;
    return true;
}

bool PrintfRun::stringConversion(const Conversion& c, Value* v) {
    if (v == nullptr) return argumentError();
    if (v->type() == VTString) {
        const VunString& s = static_cast<StringValue*>(v)->text();
        return textField(c, s.cs(), static_cast<std::size_t>(s.length()));
    }
    if (v->type() != VTSarray) return argumentError();
    auto* array = static_cast<SarrayValue*>(v);
    const int n = array->storage().size;
    for (int i = 0; i < n; ++i) {
        const VunString& s = array->text(i);
        if (!textField(c, s.cs(), static_cast<std::size_t>(s.length()))) return false;
    }
    return true;
}

bool PrintfRun::integerField(Conversion c, int letter, long value) {
    char sign = 0;
    unsigned long magnitude = 0;
    unsigned base = 10;
    const char* set = "0123456789abcdef";
    switch (letter) {
    case 'd':
    case 'i':
    case 'D':
        sign = value < 0 ? '-' : c.sign;
        magnitude =
            value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        break;
    case 'o':
    case 'O':
        magnitude = static_cast<unsigned long>(value);
        base = 8;
        break;
    default:
        magnitude =
            value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        if (letter == 'x' || letter == 'X') base = 16;
        if (letter == 'X') set = "0123456789ABCDEF";
        break;
    }
    int dprec = 0;
    if (c.precision >= 0) {
        c.flags &= ~kZeroPad;
        dprec = c.precision;
    }
    std::string digits;
    if (magnitude != 0 || c.precision != 0) digits = digitsOf(magnitude, base, set);
    if (base == 8 && (c.flags & kAlternate) != 0 && (digits.empty() || digits[0] != '0'))
        digits.insert(digits.begin(), '0');
    int hexLetter = 0;
    if (base == 16 && (c.flags & kAlternate) != 0 && magnitude != 0) {
        c.flags |= kHexPrefix;
        hexLetter = letter;
    }
    return put(c, sign, hexLetter, dprec, digits.data(), digits.size());
}

bool PrintfRun::floatField(Conversion c, int letter, double value) {
    c.flags |= kFloating;
    const bool upper = letter == 'E' || letter == 'G' || letter == 'F';
    if (!std::isfinite(value)) {
        // Written as words, blank-padded: zeros in front of them read wrong.
        c.flags &= ~kZeroPad;
        const char* word = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        const char sign = !std::isnan(value) && value < 0 ? '-' : c.sign;
        return put(c, sign, 0, 0, word, 3);
    }
    int precision = c.precision < 0 ? kDefaultPrecision : c.precision;
    // 'F' counts significant digits as 'g' does: none would lose the value.
    if ((letter == 'g' || letter == 'G' || letter == 'F') && precision == 0) precision = 1;
    const bool alternate = (c.flags & kAlternate) != 0;
    char negative = 0;
    int decpt = 0;
    const VunString digits = cvt(value, precision, alternate, &negative, &decpt, letter);
    const std::string d(digits.cs(), static_cast<std::size_t>(digits.length()));
    bool eForm = letter == 'e' || letter == 'E' || letter == 'F';
    int expLetter = letter;
    if (letter == 'g' || letter == 'G') {
        eForm = decpt < -3 || decpt > precision;
        expLetter = letter == 'g' ? 'e' : 'E';
    }
    const std::string body = glueFloat(d, decpt, alternate, eForm, expLetter, value == 0);
    return put(c, negative != 0 ? negative : c.sign, 0, 0, body.data(), body.size());
}

bool PrintfRun::textField(const Conversion& c, const char* bytes, std::size_t n) {
    if (c.precision >= 0) n = std::min(n, static_cast<std::size_t>(c.precision));
    return put(c, 0, 0, 0, bytes, n);
}

bool PrintfRun::put(const Conversion& c, char sign, int hexLetter, int dprec, const char* body,
                    std::size_t n) {
    std::size_t realsz = std::max(static_cast<std::size_t>(dprec), n);
    if (sign != 0)
        ++realsz;
    else if (hexLetter != 0)
        realsz += 2;
    const std::size_t width = static_cast<std::size_t>(c.width);
    if ((c.flags & kFloating) == 0 && c.width > 0 && width < realsz)
        warn("width of a field '%d' less than real size '%d'\n", c.width,
             static_cast<int>(std::min(realsz, static_cast<std::size_t>(INT_MAX))));
    const std::size_t fill = width > realsz ? width - realsz : 0;
    if (out_.size() + realsz + fill > kMaxText) return tooLong();
    const bool left = (c.flags & kLeft) != 0;
    const bool zeros = (c.flags & kZeroPad) != 0;
    if (!left && !zeros) pad(out_, fill, kBlanks);
    if (sign != 0) {
        out_ += sign;
    } else if (hexLetter != 0) {
        out_ += '0';
        out_ += static_cast<char>(hexLetter);
    }
    if (!left && zeros) pad(out_, fill, kZeros);
    if (static_cast<std::size_t>(dprec) > n) pad(out_, static_cast<std::size_t>(dprec) - n, kZeros);
    out_.append(body, n);
    if (left) pad(out_, fill, kBlanks);
    return true;
}

}  // namespace

char* exponent(char* p, int exp, int letter) {
    *p++ = static_cast<char>(letter);
    *p++ = exp < 0 ? '-' : '+';
    // The magnitude as unsigned, so that the most negative exponent has one.
    unsigned magnitude = exp < 0 ? 0u - static_cast<unsigned>(exp) : static_cast<unsigned>(exp);
    char digits[12];
    char* t = digits + sizeof digits;
    do {
        *--t = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (digits + sizeof digits - t < 2) *p++ = '0';
    while (t < digits + sizeof digits) *p++ = *t++;
    return p;
}

const char* st_cvt(double value, int n, int* decpt, int* sign, bool significant) {
    char* const buf = digitBuffer;
    n = std::clamp(n, 0, kMaxDigits);
    *decpt = 0;
    *sign = 0;
    buf[0] = '\0';
    if (!std::isfinite(value)) return buf;
    // A negative zero keeps its sign, as the C library writes it.
    if (std::signbit(value)) {
        *sign = 1;
        value = -value;
    }
    if (value == 0) {
        std::memset(buf, '0', static_cast<std::size_t>(n));
        buf[n] = '\0';
        return buf;
    }
    if (significant && n == 0) {
        // No digit asked: only the position of the first one.
        char e[32];
        const auto r = std::to_chars(e, e + sizeof e, value, std::chars_format::scientific, 0);
        *decpt = exponentOf(e, r.ptr) + 1;
        return buf;
    }
    // The C library's correctly rounded digits, then the point and the
    // exponent taken out of them.
    char text[kDigitBuffer];
    const auto r =
        significant
            ? std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, n - 1)
            : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, n);
    int pos = 0;
    if (significant) {
        for (const char* p = text; p < r.ptr && *p != 'e'; ++p)
            if (*p != '.') buf[pos++] = *p;
        *decpt = exponentOf(text, r.ptr) + 1;
    } else {
        int before = -1;  // digits before the point, leading zeros left out
        for (const char* p = text; p < r.ptr; ++p) {
            if (*p == '.') {
                before = pos;
            } else if (pos > 0 || *p != '0') {
                buf[pos++] = *p;
            } else if (before >= 0) {
                --*decpt;  // a zero between the point and the first digit
            }
        }
        if (before < 0) before = pos;
        if (before > 0) *decpt = before;
    }
    buf[pos] = '\0';
    return buf;
}

const char* mecvt(double value, int n, int* decpt, int* sign) {
    return st_cvt(value, n, decpt, sign, true);
}

const char* mfcvt(double value, int n, int* decpt, int* sign) {
    return st_cvt(value, n, decpt, sign, false);
}

VunString cvt(double value, int precision, bool alternate, char* sign, int* decpt, int letter) {
    int negative = 0;
    const char* generated = nullptr;
    long requested = precision;
    if (letter == 'e' || letter == 'E') {
        requested = static_cast<long>(precision) + 1;
        generated =
            mecvt(value, static_cast<int>(std::min(requested, long{INT_MAX})), decpt, &negative);
    } else if (letter == 'f') {
        generated = mfcvt(value, precision, decpt, &negative);
    } else {
        generated = mecvt(value, precision, decpt, &negative);
    }
    *sign = negative != 0 ? '-' : 0;
    std::string d(generated);
    while (!d.empty() && d.back() == '0') d.pop_back();
    if (d.empty()) {
        d.assign(1, '0');
        *decpt = 1;
    }
    if ((letter != 'g' && letter != 'G') || alternate) {
        long want = requested;
        if (letter == 'f') {
            if (d[0] == '0' && value != 0) *decpt = 1 - precision;
            want += *decpt;
        }
        if (value == 0)
            d.resize(static_cast<std::size_t>(std::max(want, 1l)), '0');
        else if (want > static_cast<long>(d.size()))
            d.append(static_cast<std::size_t>(want) - d.size(), '0');
    }
    return VunString(d.data(), static_cast<int>(d.size()));
}

bool precPrintf(int count, Value** args, Interpreter* I, VunString& out, int index) {
    PrintfRun run(count, args, I, index);
    if (!run.run()) return false;
    const std::string& text = run.text();
    out = VunString(text.data(), static_cast<int>(text.size()));
    return true;
}
