// Reading the texts of extended reals.
#include "variant/extreal.h"

#include "containers/ugvector.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The defaults are the answer for a text that is not recognised: ND with 0. A recognised "ND"
// differs from that only in `recognised` and `end`.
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
            // Comparing four characters takes in the terminating NUL, so "+INF" matches only at
            // the end of the text; anything longer goes to strtod.
            if (std::strncmp(c + 1, "INF", 4) == 0) return infinity(c + 4, DBSPEC_P_INFTY, 1.0);
            return readNumber(c, DBSPEC_NUMBER);
        case '-':
            if (std::strncmp(c + 1, "INF", 4) == 0) return infinity(c + 4, DBSPEC_M_INFTY, -1.0);
            return readNumber(c, DBSPEC_NUMBER);
        case '<':
        case '>': {
            const char* p = c + 1;
            // The "=" is dropped: "<2.5" and "<=2.5" both give DBSPEC_LESS with 2.5.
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
        // The length is measured from `text`, leading white space included: with `exact`, " 12"
        // and n = 3 passes, while "12 " and n = 3 fails because the parse ends after 2. A null
        // text is never recognised, so its null `end` is not used.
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

// Vectors of extended-real kinds (beside real vectors), compiled once here.
template class GVector<E_DBSPEC>;
