// The two splits of a text into a StringArray.
#include "arrays/stringsplit.h"

#include "arrays/sarrayvalues.h"
#include "base/vunregex.h"

namespace {

void appendPiece(StringArray* out, const char* bytes, int n) {
    out->insertAt(out->size, VunString(bytes, n));
}

}  // namespace

int splitA(const VunString& text, StringArray* out, const VunRegex& re, bool keepEmpty, int group) {
    const char* bytes = text.cs();
    const int n = text.length();
    int a = 0;       // start of the next piece
    int search = 0;  // where the next search starts
    bool first = true;
    while (true) {
        int from = 0, len = 0, mstart = 0, mlen = 0, err = 0;
        if (search > n ||
            !re.match(bytes + search, from, len, mstart, mlen, err, n - search, group)) {
            if (a < n) {
                appendPiece(out, bytes + a, n - a);
                return 0;
            }
            break;
        }
        if (mlen == 0) return 0;
        // With a group the cut is that group's span, otherwise the match.
        bool useGroup = group > 0 && len >= 0;
        int cutStart = search + (useGroup ? from : mstart);
        int cutLen = useGroup ? len : mlen;
        int pieceLen = cutStart - a;
        if (!(first && pieceLen == 0 && !keepEmpty)) appendPiece(out, bytes + a, pieceLen);
        first = false;
        a = cutStart + cutLen;
        search = cutLen == 0 ? a + 1 : a;
        if (a >= n) break;
    }
    if (keepEmpty && a == n) appendPiece(out, bytes + a, 0);
    return 0;
}

int splitA(const VunString& text, StringArray* out, const VunString& sep, bool quotes) {
    const char* bytes = text.cs();
    const int n = text.length();
    if (sep.isEmpty()) {
        for (int i = 0; i < n; ++i) appendPiece(out, bytes + i, 1);
        return n;
    }
    int pieces = 0;
    int pos = 0;
    int searchFrom = 0;
    while (true) {
        int found = text.index(sep.length(), sep.cs(), searchFrom);
        if (found < 0) {
            appendPiece(out, bytes + pos, n - pos);
            return pieces + 1;
        }
        if (quotes) {
            int quoteCount = 0;
            for (int i = pos; i < found; ++i) quoteCount += bytes[i] == '"';
            if (quoteCount % 2 != 0) {
                searchFrom = found + sep.length();
                continue;
            }
        }
        appendPiece(out, bytes + pos, found - pos);
        ++pieces;
        pos = searchFrom = found + sep.length();
        if (pos >= n) return pieces;
    }
}

StringArray* fieldA(const VunString& text, const int* fields, int n, const VunRegex& re,
                    const VunString& start) {
    auto* list = new StringArray(0);
    // Numbers below 1 name no field; taking one off stays in range.
    for (int k = 0; k < n; ++k)
        list->insertAt(list->size, text.field(fields[k] > 0 ? fields[k] - 1 : -1, re, start));
    return list;
}
