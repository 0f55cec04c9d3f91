// The splits of a text into a StringArray.
#include "arrays/stringsplit.h"

#include "arrays/sarrayvalues.h"
#include "base/vunregex.h"

namespace {

void appendPiece(StringArray* out, const char* bytes, int n) { out->append(VunString(bytes, n)); }

// The split of the `n` bytes by the matches `find(at, cutStart, cutLen,
// matchLen)` reports for the bytes from `at` on: the cut (the match, or the
// span of the chosen group) and the whole match's length, both from `at`;
// false when there is none.
template <class Finder>
int splitBy(const char* bytes, int n, StringArray* out, bool keepEmpty, Finder find) {
    int a = 0;       // start of the next piece
    int search = 0;  // where the next search starts
    bool first = true;
    while (true) {
        int cutStart = 0, cutLen = 0, mlen = 0;
        if (search > n || !find(search, cutStart, cutLen, mlen)) {
            if (a < n) {
                appendPiece(out, bytes + a, n - a);
                return 0;
            }
            break;
        }
        if (mlen == 0) return 0;
        cutStart += search;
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

}  // namespace

int splitA(const VunString& text, StringArray* out, const VunRegex& re, bool keepEmpty, int group) {
    const char* bytes = text.cs();
    const int n = text.length();
    // A literal byte or a run of blanks, cut by the whole match: found by
    // the plain scan, without the matcher's set-up per piece.
    if (group == 0 && re.hasPlainScan()) {
        return splitBy(bytes, n, out, keepEmpty, [&](int at, int& cut, int& cutLen, int& mlen) {
            if (!re.plainMatch(bytes + at, n - at, cut, mlen)) return false;
            cutLen = mlen;
            return true;
        });
    }
    return splitBy(bytes, n, out, keepEmpty, [&](int at, int& cut, int& cutLen, int& mlen) {
        int from = 0, len = 0, mstart = 0, err = 0;
        if (!re.match(bytes + at, from, len, mstart, mlen, err, n - at, group)) return false;
        // With a group the cut is that group's span, otherwise the match.
        const bool useGroup = group > 0 && len >= 0;
        cut = useGroup ? from : mstart;
        cutLen = useGroup ? len : mlen;
        return true;
    });
}

int splitA(const VunString& text, StringArray* out, const char* literal, int m, bool keepEmpty) {
    const char* bytes = text.cs();
    const int n = text.length();
    return splitBy(bytes, n, out, keepEmpty, [&](int at, int& cut, int& cutLen, int& mlen) {
        const char* found = findBytes(bytes + at, n - at, literal, m);
        if (found == nullptr) return false;
        cut = static_cast<int>(found - (bytes + at));
        cutLen = mlen = m;
        return true;
    });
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
