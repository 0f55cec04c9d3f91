// The parts of the matrix template that do not depend on the element type:
// the element-count guard and the texts of the text format.
#include "containers/umatrix.h"

#include <cstring>

int MatrixSizes::checkedCount(long n) {
    if (n > INT_MAX) throw std::bad_alloc();
    return int(n);
}

namespace {

// The format character at `k` followed by `after`, or `blank` when the
// position holds a blank (or lies past a five-character format).
VunString formatText(const char* fmt, int k, const char* after, const char* blank) {
    if (k >= int(std::strlen(fmt)) || fmt[k] == ' ') return VunString(blank);
    return VunString::fromChar(fmt[k]) + after;
}

}  // namespace

MatrixTextFormat::MatrixTextFormat(const char* fmt, const char* sep, const char* eol)
    : sep(sep), eol(eol) {
    open = formatText(fmt, 0, eol, "");
    rowOpen = formatText(fmt, 1, sep, sep);
    elemSep = formatText(fmt, 2, sep, sep);
    rowClose = formatText(fmt, 3, "", "");
    rowSep = formatText(fmt, 4, eol, eol);
    close = formatText(fmt, 5, "", "");
}

MatrixReadFormat::MatrixReadFormat(const char* fmt) {
    // A blank never matches: the reader skips blanks before it compares.
    constexpr int kNoChar = -2;
    for (int k = 0; k < 6; ++k) {
        const unsigned char ch = static_cast<unsigned char>(fmt[k]);  // fmt[5] may be the NUL
        c[k] = ch == ' ' ? kNoChar : ch;
    }
}

namespace umatrix_detail {

int peekPastBlanks(UIStream* in) {
    in->eatChars(" \t\n\r\f\v");
    return in->peek();
}

}  // namespace umatrix_detail
