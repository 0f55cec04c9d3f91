// Extended reals: reading and writing their texts, ordering, equality and
// the rewriting of real formats.
#include "base/extreal.h"

#include "base/debug_env.h"
#include "base/vunregex.h"
#include "base/vunstring.h"
#include "base/vunts.h"
#include "containers/ugvector.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Turns texts into a double with a kind and back, and compares such pairs. Reading goes from
// atodspec to parseFrom, which picks a form by its first character and returns a Parsed holding
// the result and where the parse stopped; a Parsed starts as unrecognised ND with 0, so a branch
// that gives up just returns it. dspecCmp settles ND and the infinities before compareFinite sees
// numbers and bounds, so their placeholder doubles never affect the order.
struct Parsed {
    E_DBSPEC kind = DBSPEC_ND;
    double value = 0.0;
    bool recognised = false;
    const char* end = nullptr;
};

// strtod from `p`; a NUMBER (or `boundKind`) when something was converted.
Parsed readNumber(const char* p, E_DBSPEC boundKind) {
    Parsed r;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    r.end = end;
    // strtod leaves `end` at `p` when it converts nothing; the kind then stays ND, so "<abc" does
    // not become a bound.
    if (end == p) {
        r.value = v;
        return r;
    }
    r.kind = boundKind;
    r.value = v;
    r.recognised = true;
    return r;
}

Parsed infinity(const char* end, E_DBSPEC kind, double value) {
    Parsed r;
    r.kind = kind;
    r.value = value;
    r.recognised = true;
    r.end = end;
    return r;
}

Parsed parseFrom(const char* c) {
    Parsed r;
    r.end = c;
    switch (*c) {
    case '\0': return r;
    case '+':
        // Comparing four characters takes in the terminating NUL, so this matches only when the
        // text ends right after INF.
        if (std::strncmp(c + 1, "INF", 4) == 0) return infinity(c + 4, DBSPEC_P_INFTY, 1.0);
        return readNumber(c, DBSPEC_NUMBER);
    case '-':
        if (std::strncmp(c + 1, "INF", 4) == 0) return infinity(c + 4, DBSPEC_M_INFTY, -1.0);
        return readNumber(c, DBSPEC_NUMBER);
    case '<':
    case '>': {
        const char* p = c + 1;
        // The "=" is dropped: "<=5" and "<5" both give LESS with 5.
        if (*p == '=') ++p;
        return readNumber(p, *c == '<' ? DBSPEC_LESS : DBSPEC_GREATER);
    }
    case 'I':
        if (std::strncmp(c, "INF", 4) == 0) return infinity(c + 3, DBSPEC_P_INFTY, 1.0);
        return r;
    case 'N':
        if (c[1] == 'D') {
            r.recognised = true;
            r.end = c + 2;
        }
        return r;
    default: return readNumber(c, DBSPEC_NUMBER);
    }
}

}  // namespace

double atodspec(int n, const char* text, E_DBSPEC* kind, bool* ok, bool exact) {
    Parsed r;
    if (text != nullptr) {
        const char* c = text;
        while ((n < 0 || c - text < n) && std::isspace(static_cast<unsigned char>(*c))) ++c;
        r = parseFrom(c);
    }
    if (ok != nullptr) {
        // A null text is never recognised, so its null `end` stays out of the subtraction below.
        // That distance includes leading white space: an exact read of "  12" needs n = 4.
        if (n == 0 || !r.recognised)
            *ok = false;
        else
            *ok = !exact || r.end - text == n;
    }
    if (kind != nullptr) *kind = r.kind;
    return r.value;
}

double atodspec(const char* text, E_DBSPEC* kind, bool exact) {
    if (text != nullptr)
        while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    return atodspec(-1, text, kind, nullptr, exact);
}

namespace {

// Two numbers closer than this are equal.
constexpr double kTolerance = 1.1920928955078125e-07;  // 2^-23

bool isKind(E_DBSPEC kind) { return kind >= DBSPEC_NUMBER && kind <= DBSPEC_P_INFTY; }

bool isBoundOrNumber(E_DBSPEC kind) {
    return kind == DBSPEC_NUMBER || kind == DBSPEC_LESS || kind == DBSPEC_GREATER;
}

// The ordering between two operands that are each a number or a bound.
int compareFinite(E_DBSPEC kindA, E_DBSPEC kindB, double a, double b) {
    // A bound decides only when its whole range lies on one side: 5 against "<5" gives 1, but 3
    // against "<5" gives -2, as the bound may stand for 2 or 4.
    switch (kindA) {
    case DBSPEC_NUMBER:
        if (kindB == DBSPEC_NUMBER) return std::fabs(a - b) <= kTolerance ? 0 : a > b ? 1 : -1;
        if (kindB == DBSPEC_LESS) return a >= b ? 1 : -2;
        return a <= b ? -1 : -2;
    case DBSPEC_LESS:
        if (kindB == DBSPEC_LESS) return -2;
        return a <= b ? -1 : -2;
    default:  // GREATER
        if (kindB == DBSPEC_GREATER) return -2;
        return a >= b ? 1 : -2;
    }
}

}  // namespace

VunString dspectoa(double x, E_DBSPEC kind, const char* format) {
    switch (kind) {
    case DBSPEC_NUMBER: return ftoa(x, format);
    case DBSPEC_ND: return VunString("ND");
    case DBSPEC_LESS: return VunString("<") + ftoa(x, format);
    case DBSPEC_GREATER: return VunString(">") + ftoa(x, format);
    case DBSPEC_M_INFTY: return VunString("-INF");
    case DBSPEC_P_INFTY: return VunString("+INF");
    }
    // The switch has no default, so a kind outside the enumeration arrives here; the call does not
    // return.
    VUN_FAIL("Failed", "0");
}

int dspecCmp(E_DBSPEC kindA, E_DBSPEC kindB, double a, double b) {
    VUN_CHECK_TEXT(isKind(kindA) && isKind(kindB), "0");
    if (kindA == DBSPEC_ND) return kindB == DBSPEC_ND ? 0 : 3;
    if (kindB == DBSPEC_ND) return -3;
    // Must precede the infinity tests, or "-INF" against itself would give -1. Bounds of one kind
    // go on to compareFinite, since two "<3" may stand for different values.
    if (kindA == kindB && !isBoundOrNumber(kindA)) return 0;
    if (kindA == DBSPEC_M_INFTY || kindB == DBSPEC_P_INFTY) return -1;
    if (kindA == DBSPEC_P_INFTY || kindB == DBSPEC_M_INFTY) return 1;
    return compareFinite(kindA, kindB, a, b);
}

bool dspecEqual(E_DBSPEC kindA, E_DBSPEC kindB, double a, double b) {
    VUN_CHECK_TEXT(isKind(kindA), "0");
    // Matching kinds extend the check of `kindA` to `kindB`. Two "<3" are equal here, although
    // dspecCmp leaves them undecided.
    if (kindA != kindB) return false;
    // Equal infinities are equal: their difference is not a number.
    return !isBoundOrNumber(kindA) || a == b || std::fabs(a - b) <= kTolerance;
}

VunString dspecProcessFormat(E_DBSPEC kind, const VunString& format, bool* noNumber, bool html) {
    // Group 1 is one whole printf real conversion.
    static const VunRegex conversion(VunString("(%([^%]*?)[fgeEG])"), 0);
    // Null means the format is returned unchanged. "\\1" puts the matched conversion back: LESS
    // turns "%.2f mm" into "<%.2f mm", ND into "ND mm".
    const char* replacement = nullptr;
    switch (kind) {
    case DBSPEC_NUMBER: break;
    case DBSPEC_ND: replacement = "ND"; break;
    case DBSPEC_LESS: replacement = html ? "&lt;\\1" : "<\\1"; break;
    case DBSPEC_GREATER: replacement = html ? "&gt;\\1" : ">\\1"; break;
    case DBSPEC_M_INFTY: replacement = "-INF"; break;
    case DBSPEC_P_INFTY: replacement = "+INF"; break;
    default: VUN_FAIL("Failed", "0");
    }
    if (noNumber != nullptr)
        *noNumber = kind == DBSPEC_ND || kind == DBSPEC_M_INFTY || kind == DBSPEC_P_INFTY;
    if (replacement == nullptr) return format;
    return format.asReplaced(conversion, replacement);
}

// Vectors of extended-real kinds (beside real vectors), compiled once here.
template class GVector<E_DBSPEC>;
