// The VunString operations by regular expression: search, substring, count
// and replacement through the VunRegex engine, and the option byte that
// carries a pattern string's compile flags.
#include "base/debug_env.h"
#include "base/vunregex.h"
#include "base/vunstring.h"

// Only the low eight bits of `option` are kept by the cast, so 256 is stored as 0.
void VunString::setOptionByte(int option) {
    // Must come before the write, so that the byte is set in a representation belonging to this
    // string alone.
    makePrivate();
    p->option = static_cast<unsigned char>(option);
}

int VunString::index(const VunRegex& re, int* len, int startpos, int field, int* err) const {
    VUN_CHECK(startpos >= 0);
    // A start at the very end is answered without running the engine: a pattern that matches empty
    // text is not found there, and `*err` keeps its old value.
    if (startpos >= length()) return npos;
    int from = 0, l = 0, mstart = 0, mlen = 0, e = 0;
    const bool found =
        re.match(cs() + startpos, from, l, mstart, mlen, e, length() - startpos, field);
    if (err != nullptr) *err = e;
    if (!found) return npos;
    if (len != nullptr) *len = l;
    // The engine saw only the bytes from `startpos` on, so its offset is shifted back: startpos 4
    // and from 2 give 6.
    return startpos + from;
}

VunString VunString::substr(const VunRegex& re, int startpos, int n, int field, int* err) const {
    VUN_CHECK(startpos >= 0);
    if (n == -1) n = length() - startpos;
    // A start beyond the end is caught here too: with length 3, startpos 5 and n -1, n has become
    // -2.
    if (n < 0 || startpos + n > length()) return VunString();
    int from = 0, l = 0, mstart = 0, mlen = 0, e = 0;
    const bool found = re.match(cs() + startpos, from, l, mstart, mlen, e, n, field);
    if (err != nullptr) *err = e;
    // A negative length for the selected field is treated like no match, since at() would have no
    // span to cut.
    if (!found || l < 0) return VunString();
    return at(startpos + from, l);
}

int VunString::count(const VunRegex& re) const {
    int n = 0;
    int pos = 0;
    while (pos < length()) {
        int from = 0, l = 0, mstart = 0, mlen = 0, e = 0;
        // Each search gets only the bytes after the previous match, so matches do not overlap:
        // "aa" is counted twice in "aaaa".
        if (!re.match(cs() + pos, from, l, mstart, mlen, e, length() - pos)) break;
        ++n;
        // After an empty match the next search starts one byte further, so
        // the count always ends.
        pos += mstart + (mlen > 0 ? mlen : 1);
    }
    return n;
}

int VunString::match(char* pattern, int& len, int& err, int start) {
    VunRegex re{VunString(pattern)};
    err = re.compile(0);
    // A pattern that does not compile ends here with its code in `err`. The search below passes no
    // error pointer, so after a good compile `err` stays 0 whatever the search meets.
    if (err != 0) return npos;
    return index(re, &len, start, 0, nullptr);
}

VunString VunString::asReplaced(const VunRegex& re, const char* tmpl, int field, int* err) const {
    int e = 0;
    VunString out = re.replace(*this, tmpl, e, true, field, nullptr);
    if (err != nullptr) *err = e;
    return out;
}

VunString VunString::asReplaced(const VunRegex& re, const VunString& tmpl, int field,
                                int* err) const {
    return asReplaced(re, tmpl.cs(), field, err);
}

int VunString::replace(const VunRegex& re, const char* tmpl, bool all, int field, int* err) {
    int e = 0;
    int n = 0;
    *this = re.replace(*this, tmpl, e, all, field, &n);
    // `e` is collected locally because the engine needs a place for its code even when the caller
    // passes no `err`.
    if (err != nullptr) *err = e;
    return n;
}

VunString VunString::simplified() const {
    return asReplaced(VunRegex::whitespace(), " ", 0, nullptr);
}
