// The VunString operations that cut a text into parts: splitting at a
// character, a byte sequence or the matches of a regular expression, the
// dotted-name split, fields, shortening, and the position scanners.
#include <cctype>

#include "base/debug_env.h"
#include "base/vunregex.h"
#include "base/vunstring.h"
#include "base/vunstringvector.h"

namespace {

// The cast matters: std::isspace is undefined for negative values other than EOF, which bytes from
// 128 up can be as plain char.
bool isWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool isWordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Collects the parts of a split under a SplitBehavior.
class PartCollector {
public:
    PartCollector(const VunString& s, SplitBehavior b) : s_(s), b_(b), parts_(0) {}

    // The part from `from` to `to` (a separator starts at `to`).
    void part(int from, int to) {
        // SkipEmptyEnds drops an empty part only at position 0 here; later ones stay. Thus
        // ",a,,b," split at commas gives "a", "", "b", the trailing empty part being dropped by
        // finish().
        if (to > from || b_ == KeepEmptyParts || (b_ == SkipEmptyEnds && from != 0))
            parts_.append(s_.at(from, to - from));
    }
    // The last part, from `from` to the end.
    VunStringVector finish(int from) {
        // When the text ends with a separator, `from` equals the length and the empty last part is
        // written under KeepEmptyParts only.
        if (b_ == KeepEmptyParts || from < s_.length())
            parts_.append(s_.at(from, s_.length() - from));
        return parts_;
    }

private:
    // Held by reference, so the string must outlive the collector and stay unchanged while its
    // parts are cut.
    const VunString& s_;
    SplitBehavior b_;
    VunStringVector parts_;
};

// The first match of `re` in the bytes of `s` from `pos`: the span that
// `field` selects as absolute positions [start, end). False when none.
bool findSeparator(const VunString& s, const VunRegex& re, int pos, int field, int& start,
                   int& end) {
    int from = 0, len = 0, ms = 0, ml = 0, err = 0;
    if (!re.match(s.cs() + pos, from, len, ms, ml, err, s.length() - pos, field)) return false;
    // When the selected field has no span, the span of the match as a whole serves as the
    // separator.
    if (len < 0) {
        from = ms;
        len = ml;
    }
    // The matcher counts from `pos`; callers work with positions in the whole string.
    start = pos + from;
    end = start + len;
    return true;
}

}  // namespace

VunStringVector VunString::split(char c, SplitBehavior b) const {
    if (isEmpty()) {
        // A null string and an empty one are kept apart: the first gives a default-constructed
        // vector, the second one built with size 0.
        if (b != KeepEmptyParts) return isNull() ? VunStringVector() : VunStringVector(0);
        VunStringVector one(0);
        one.append(VunString(""));
        return one;
    }
    PartCollector parts(*this, b);
    int pos = 0;
    // The length test avoids a search starting at the end when the separator is the last byte: in
    // "a," the comma is at 1, `pos` becomes 2, and finish() deals with the empty rest.
    for (int k = index(c, 0); k >= 0; k = pos < length() ? index(c, pos) : -1) {
        parts.part(pos, k);
        pos = k + 1;
    }
    return parts.finish(pos);
}

VunStringVector VunString::split(const VunString& sep, SplitBehavior b) const {
    // Unlike the split at a character, an empty text gives no part here, even under
    // KeepEmptyParts.
    if (isEmpty()) return VunStringVector();
    // An empty separator cuts the text into single bytes, whatever `b` says. The loop below could
    // not handle it, because `pos` would never move on.
    if (sep.isEmpty()) {
        VunStringVector bytes(length());
        for (int i = 0; i < length(); ++i) bytes.q(i) = at(i, 1);
        return bytes;
    }
    PartCollector parts(*this, b);
    int pos = 0;
    for (int k = index(sep.length(), sep.cs(), 0, ExactBytes); k >= 0;
         k = index(sep.length(), sep.cs(), pos, ExactBytes)) {
        parts.part(pos, k);
        pos = k + sep.length();
    }
    return parts.finish(pos);
}

VunStringVector VunString::split(const VunRegex& re, SplitBehavior b, int field) const {
    if (isNull()) return VunStringVector();
    PartCollector parts(*this, b);
    int pos = 0;
    int searchFrom = 0;
    int start = 0;
    int end = 0;
    // `<=` allows one search at the very end, so an empty match there also counts as a separator.
    // `pos` and `searchFrom` are separate because after an empty match the search moves on one
    // byte while the next part still begins at the match.
    while (searchFrom <= length() && findSeparator(*this, re, searchFrom, field, start, end)) {
        parts.part(pos, start);
        pos = end;
        // After an empty separator the next search starts one byte further,
        // so the split always ends and every byte stays in some part.
        searchFrom = end > start ? end : end + 1;
    }
    return parts.finish(pos);
}

VunStringVector VunString::splitRegex(const VunString& pattern, SplitBehavior b, int field,
                                      int* err) const {
    VunRegex re(pattern);
    const int e = re.compile(0);
    if (e != 0) {
        // `*err` is written on failure only, so a caller that tests it must set it to 0 first.
        if (err != nullptr) *err = e;
        return VunStringVector();
    }
    return split(re, b, field);
}

VunStringVector VunString::hierarchySplit(char c, int n) const {
    VunStringVector parts(0);
    // `n` is a minimum and not a limit: longer names keep all their parts, shorter ones are padded
    // at the end with default-constructed strings.
    if (n > 0) parts.reserve(n);
    if (isEmpty()) {
        parts.append(VunString(""));
    } else {
        // Walks from the right, so the last component comes first: "a.b.c" gives "c", "b", "a".
        // `e` is the last byte of the part being cut.
        for (int e = length() - 1;;) {
            const int k = rfind(c, e);
            if (k < 0) {
                parts.append(at(0, e + 1));
                break;
            }
            parts.append(at(k + 1, e - k));
            // A separator at the first byte leaves an empty outermost part. Stopping here keeps
            // `e` from becoming -1.
            if (k == 0) {
                parts.append(VunString(""));
                break;
            }
            e = k - 1;
        }
    }
    while (parts.size() < n) parts.append(VunString());
    return parts;
}

VunString VunString::field(int n, char c) const {
    if (n >= 0) {
        int start = 0;
        for (int k = 0; k < n; ++k) {
            const int p = start < length() ? index(c, start) : -1;
            // Too few separators give a default-constructed string, whereas an existing but empty
            // field comes from at() with length 0.
            if (p < 0) return VunString();
            start = p + 1;
        }
        const int p = start < length() ? index(c, start) : -1;
        return at(start, (p < 0 ? length() : p) - start);
    }
    // Negative numbers count from the end, -1 being the last field. For "a:b:c" and -2, the loop
    // moves `end` from 5 to 3, the search below finds the separator at 1, and at(2, 1) gives "b".
    int end = length();
    for (int k = 1; k < -n; ++k) {
        const int p = end > 0 ? rfind(c, end - 1) : -1;
        if (p < 0) return VunString();
        end = p;
    }
    const int p = end > 0 ? rfind(c, end - 1) : -1;
    // With no separator to the left, p is -1 and the field starts at 0.
    return at(p + 1, end - p - 1);
}

namespace {

// Field n of `s` from position p, the separators found by `find(pos,
// start, end)`: one leading separator skipped, then n separators passed.
template <class Find>
VunString fieldFrom(const VunString& s, int n, int p, Find find) {
    int ms = 0;
    int me = 0;
    // Without any separator the whole rest is field 0, and other numbers give "".
    if (!find(p, ms, me)) return n == 0 ? s.at(p, s.length() - p) : VunString("");
    if (ms == p) p = me;
    for (int k = 0; k < n; ++k) {
        if (!find(p, ms, me)) return VunString("");
        p = me;
    }
    if (!find(p, ms, me)) return s.at(p, s.length() - p);
    // A separator right at the start of the field is passed over once more: in "a,,b" with a comma
    // as separator, field 1 starts at 2, where the second comma is, so the result is "b".
    if (ms == p) {
        p = me;
        if (!find(p, ms, me)) return s.at(p, s.length() - p);
    }
    return s.at(p, ms - p);
}

}  // namespace

VunString VunString::field(int n, const VunRegex& re, const VunString& start) const {
    int p = 0;
    if (!start.isEmpty()) {
        // Fields are counted from behind the first occurrence of `start`; if it does not occur,
        // the result is "", not the whole text.
        const int k = index(start.length(), start.cs(), 0, ExactBytes);
        if (k < 0) return VunString("");
        p = k + start.length();
    }
    if (n < 0) return VunString("");
    if (re.hasPlainScan()) {
        // One byte or a run of blanks: the separators are found by a scan
        // of the bytes, without a matcher run per separator.
        const char* bytes = cs();
        const int total = length();
        return fieldFrom(*this, n, p, [&re, bytes, total](int pos, int& ms, int& me) {
            int len = 0;
            if (!re.plainMatch(bytes + pos, total - pos, ms, len)) return false;
            // Shifted to an absolute position before `me` is derived from it, since fieldFrom
            // expects both in terms of the whole string, as findSeparator gives them.
            ms += pos;
            me = ms + len;
            return true;
        });
    }
    return fieldFrom(*this, n, p, [this, &re](int pos, int& ms, int& me) {
        return findSeparator(*this, re, pos, 0, ms, me);
    });
}

VunString VunString::truncated(int len, const VunString& ellipsis) const {
    VUN_CHECK(len>=0);
    if (length() <= len) return *this;
    const int e = ellipsis.length();
    // The ellipsis counts towards `len`: "abcdef" cut to 5 with "..." gives "ab...". If it leaves
    // no room for text, it is itself cut, so length 2 gives "..".
    if (e < len) return at(0, len - e) + ellipsis;
    return ellipsis.at(0, len);
}

VunString VunString::truncated(int n, const VunRegex& re, const VunString& ellipsis) const {
    if (length() <= n) return *this;
    int ms = 0;
    int me = 0;
    if (!findSeparator(*this, re, 0, 0, ms, me)) return truncated(n, ellipsis);
    // Up to an eighth of the room is meant for context before the match, so that the match itself
    // stays visible in the shortened text.
    const int k = n / 8;
    int start = 0;
    if (ms > k) {
        // Moves back to a word boundary so that the excerpt does not begin inside a word. With n
        // 40 and a match at 20, the scan starts at 14; a blank at 12 makes the excerpt start at
        // 13. If no boundary is found, it starts at 0.
        for (int j = ms - k - 1; j > 0; --j) {
            if (!isWordByte(at(j))) {
                start = j + 1;
                break;
            }
        }
    }
    const int room = n - ellipsis.length();
    return mid(start, room > 0 ? room : 0) + ellipsis;
}

bool VunString::eatWhite(int& j) const {
    // The end is a legal position for the scanners and is answered before the position check;
    // false tells a loop that nothing was consumed.
    if (j == length()) return false;
    VUN_CHECK(isGoodPos(j));
    const int from = j;
    while (j < length() && isWhite(cs()[j])) ++j;
    return j > from;
}

bool VunString::readUntil(int& j, char c, VunString* out) const {
    if (j == length()) return false;
    VUN_CHECK(isGoodPos(j));
    const int from = j;
    const int k = index(c, j);
    // Stops on `c`, not behind it: in "ab,cd" a read up to the comma leaves j at 2. The caller
    // must step over it, or the next call returns false with an empty `out`.
    j = k < 0 ? length() : k;
    if (out != nullptr) *out = mid(from, j - from);
    return j > from;
}

int VunString::nextLine(int j, int* lineLen) const {
    if (j >= length()) {
        if (lineLen != nullptr) *lineLen = 0;
        return -1;
    }
    const int p = index('\n', j);
    // The last line also returns -1, yet its length is set, so a caller must handle the line
    // before it tests the result.
    if (p < 0) {
        if (lineLen != nullptr) *lineLen = length() - j;
        return -1;
    }
    // Only the line feed ends a line: a carriage return before it is counted in the length, so
    // "ab" with both has length 3, while those after it are skipped below.
    if (lineLen != nullptr) *lineLen = p - j;
    int next = p + 1;
    while (next < length() && cs()[next] == '\r') ++next;
    return next;
}

int VunString::findWhite(int j) const {
    // A negative start means the beginning; one past the end runs no loop and gives -1.
    for (int i = j < 0 ? 0 : j; i < length(); ++i)
        if (isWhite(cs()[i])) return i;
    return -1;
}

bool VunString::isAllSpace() const {
    for (int i = 0; i < length(); ++i)
        if (!isWhite(cs()[i])) return false;
    // An empty string gets here without a test, so it counts as all space.
    return true;
}

char get_char(const VunString& s, int& j) {
    while (s[j] == '\r' || s[j] == '\n') ++j;
    // Leaves j just behind the returned byte, so repeated calls read the text as if it had no line
    // breaks.
    return s[j++];
}
