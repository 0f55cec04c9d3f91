// Escaping of special characters for the text forms.
#include "base/specialsymbols.h"

namespace {

// The letter that follows the backslash in the escape of `c` with plain
// off; 0 for a byte that is copied.
char escapeLetter(char c) {
    switch (c) {
    case '\0': return '0';
    case '\a': return 'a';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\v': return 'v';
    case '\f': return 'f';
    case '\r': return 'r';
    case '"': return '"';
    case '\'': return '\'';
    case '\\': return '\\';
    default: return 0;
    }
}

// Writes the escaped form of `c` to `out` and answers its length: 0 for a
// dropped byte, 1 for a copied one, 2 for an escape.
int escapeByte(char c, bool plain, char* out) {
    if (plain) {
        switch (c) {
        case '\0':
        case '\b':
        case '\v':
        case '\f': return 0;
        case '\a':
            out[0] = '\\';
            out[1] = 'a';
            return 2;
        case '"':
            out[0] = '"';
            out[1] = '"';
            return 2;
        default: out[0] = c; return 1;
        }
    }
    const char letter = escapeLetter(c);
    if (letter == 0) {
        out[0] = c;
        return 1;
    }
    out[0] = '\\';
    out[1] = letter;
    return 2;
}

}  // namespace

void replaceSpecialSymbols(const VunString& text, VunString& output, bool plain) {
    const char* bytes = text.cs();
    const int length = text.length();
    char piece[2];
    for (int i = 0; i < length; ++i) {
        const int n = escapeByte(bytes[i], plain, piece);
        for (int k = 0; k < n; ++k) output.append(piece[k]);
    }
}

int replaceSpecialSymbols(const char* text, int length, char* buffer, bool plain) {
    int at = 0;
    buffer[at++] = '"';
    for (int i = 0; i < length; ++i) at += escapeByte(text[i], plain, buffer + at);
    buffer[at++] = '"';
    buffer[at] = '\0';
    return at;
}
