// The string list's operations.
#include "base/vunstringvector.h"

#include <climits>
#include <cstdlib>

#include "base/debug_env.h"
#include "base/ubinstream.h"
#include "base/vunregex.h"
#include "base/vunts.h"
#include "containers/vunfind.h"

// The separator reaches parseCsv as text, so the single character is wrapped in a terminated array
// first. The parsed fields replace whatever the list held before.
VunStringVector& VunStringVector::fromCsvString(const VunString& line, char sep) {
    bool ok = true;
    const char separator[2] = {sep, '\0'};
    *this = line.parseCsv(1, separator, -1, &ok);
    return *this;
}

VunStringVector VunStringVector::copyFromList(const char** list) {
    VunStringVector v(0);
    for (; *list != nullptr; ++list) v.append(VunString(*list));
    return v;
}

VunStringVector VunStringVector::copyFrom(int n, const char* const* argv) {
    // Starting from a zero-size list rather than a default one makes n == 0 give an empty list,
    // not a null one.
    VunStringVector v(0);
    for (int i = 0; i < n; ++i) v.append(VunString(argv[i]));
    return v;
}

VunStringVector VunStringVector::enumerate(const VunString& prefix, int n, int first) {
    VUN_CHECK(n>=0);
    // The width comes from the last number, so it must be known before the first string is made: n
    // = 3 and first = 9 end at 11, giving "%02d" and the numbers 09, 10, 11.
    const VunString format = VunString::alignedIntFormat(first + n - 1, '0');
    VunStringVector v(n);
    for (int i = 0; i < n; ++i) v.q(i) = prefix + VunString::printf(format.cs(), first + i);
    return v;
}

VunStringVector& VunStringVector::appendToAll(const VunString& s) {
    VunString* e = refData();
    for (int i = 0; i < size(); ++i) e[i] += s;
    return *this;
}

VunStringVector& VunStringVector::prependToAll(const VunString& s) {
    VunString* e = refData();
    for (int i = 0; i < size(); ++i) {
        // A null element becomes an empty string first, so insert() never runs on a null one.
        if (e[i].isNull()) e[i] = "";
        e[i].insert(0, s.length(), s.cs());
    }
    return *this;
}

VunStringVector& VunStringVector::operator+=(const VunStringVector& c) {
    VUN_CHECK(c.size()==size());
    const VunStringVector other(c);  // keeps the source alive if it shares the block
    // With `c` being this very list, `other` still refers to the old block, so refData() has to
    // move this list to a block of its own. Each right-hand side is then read unmodified: "a", "b"
    // becomes "aa", "bb".
    VunString* e = refData();
    for (int i = 0; i < size(); ++i) e[i] += other[i];
    return *this;
}

void VunStringVector::removeFirst(int n) {
    VunString* e = refData();
    for (int i = 0; i < size(); ++i) e[i].remove(0, n);
}

void VunStringVector::makeAllLower() {
    VunString* e = refData();
    // Null elements are skipped and stay null.
    for (int i = 0; i < size(); ++i)
        if (!e[i].isNull()) VunString::makeLower(e[i].chars(), e[i].length());
}

VunStringVector& VunStringVector::unique() {
    if (isEmpty()) return *this;
    // vunMakeUnique gathers the survivors at the front and returns their count; the resize cuts
    // off what is left behind them. Only neighbours are compared: a, a, b, a keeps 3 elements (a,
    // b, a), so sort first to get rid of every duplicate.
    const int kept = vunMakeUnique(size(), refData());
    resize(kept);
    return *this;
}

NumVector<int> VunStringVector::sortTellOrder(VunSortOrder order) {
    return vunSortTellOrder<VunString>(*this, order);
}

VunString VunStringVector::getUniqueName(const char* base, VunSortOrder order) const {
    VunString candidate(base);
    // A result >= 0 means the name is taken. `order` must describe how the list is really sorted,
    // or a binary search can miss a name that is present. With "x" and "x1" in the list, base "x"
    // gives "x2".
    for (int k = 1; vunFind<VunString>(*this, candidate, 0, size() - 1, order) >= 0; ++k)
        candidate = VunString(base) + VunString::printf("%d", k);
    return candidate;
}

int VunStringVector::minLength() const {
    int m = INT_MAX;
    for (const VunString& s : *this)
        if (s.length() < m) m = s.length();
    return m;
}

int VunStringVector::maxLength() const {
    int m = 0;
    for (const VunString& s : *this)
        if (s.length() > m) m = s.length();
    return m;
}

VunString VunStringVector::maxCommonPrefix() const {
    if (isEmpty()) return VunString();
    const VunString& first = (*this)[0];
    int i = 1;
    // `i` is the prefix length on trial, and the loop leaves it one past the last length that
    // fitted. For "abc" and "abd", lengths 1 and 2 pass and 3 fails, so two bytes are returned; a
    // single element comes back whole.
    for (; first.length() >= i; ++i) {
        bool all = true;
        for (int k = 1; k < size() && all; ++k)
            all = (*this)[k].startsWith(i, first.cs(), ExactBytes);
        if (!all) break;
    }
    return first.at(0, i - 1);
}

VunStringVector VunStringVector::grep(const VunRegex& re, bool invert) const {
    VunStringVector out;
    for (const VunString& s : *this) {
        int from, len, ms, ml, err;
        // Comparing with `invert` keeps matches when it is false and non-matches when it is true.
        if (re.match(s.cs(), from, len, ms, ml, err, s.length()) != invert) out.append(s);
    }
    return out;
}

int VunStringVector::findRegex(const VunString& pattern, int* err) const {
    VunRegex re(pattern);
    const int e = re.compile(0);
    // *err is written only on failure. A caller that wants to tell a bad pattern from a plain -1
    // must set it to 0 beforehand.
    if (e != 0) {
        if (err != nullptr) *err = e;
        return -1;
    }
    for (int i = 0; i < size(); ++i)
        if ((*this)[i].index(re, nullptr, 0, 0, nullptr) >= 0) return i;
    return -1;
}

GVector<int> VunStringVector::findRegexAll(const VunString& pattern, int* err) const {
    VunRegex re(pattern);
    const int e = re.compile(0);
    GVector<int> found;
    if (e != 0) {
        if (err != nullptr) *err = e;
        return found;
    }
    // The pattern is compiled once above and reused for each element, so positions come out in
    // ascending order.
    for (int i = 0; i < size(); ++i)
        if ((*this)[i].index(re, nullptr, 0, 0, nullptr) >= 0) found.append(i);
    return found;
}

VunStringVector VunStringVector::dressed() const {
    VunStringVector out(size());
    for (int i = 0; i < size(); ++i) out.q(i) = VunString::dress((*this)[i].cs(), true);
    return out;
}

VunStringVector VunStringVector::dressedSingleQuote() const {
    VunStringVector out(size());
    for (int i = 0; i < size(); ++i) out.q(i) = VunString::dressSingleQuote((*this)[i].cs(), true);
    return out;
}

VunString VunStringVector::join(const VunString& prefix, const VunString& sep,
                                const VunString& suffix) const {
    // Starting from "" keeps the result non-null even when the list and both outer texts are
    // empty.
    VunString out("");
    out += prefix;
    for (int i = 0; i < size(); ++i) {
        if (i > 0) out += sep;
        out += (*this)[i];
    }
    if (!suffix.isEmpty()) out += suffix;
    return out;
}

void VunStringVector::writeAsCsvTo(VunString& out, char sep) const {
    // A null `out` becomes "" even if no element follows, which is what gives asCsvString its ""
    // for an empty list. Text already in `out` is kept, with no separator put between it and the
    // first field, and no line end is added.
    if (out.isNull()) out = "";
    for (int i = 0; i < size(); ++i) {
        if (i > 0) out.append(sep);
        out += (*this)[i].escapedForCsv(sep);
    }
}

NumVector<int> VunStringVector::toIVector(bool* ok) const {
    NumVector<int> out(size());
    bool all = true;
    for (int i = 0; i < size(); ++i) {
        bool one = false;
        out.q(i) = (*this)[i].toInt(&one, 10);
        // A failed element does not stop the loop, so the result has one value per element. An
        // empty list counts as converted.
        all = all && one;
    }
    if (ok != nullptr) *ok = all;
    return out;
}

NumVector<double> VunStringVector::toRVector(bool* ok, GVector<E_DBSPEC>* kinds) const {
    NumVector<double> out(size());
    bool all = true;
    // With `kinds`, each element's outcome is reported there alone; `all` is not touched, so *ok
    // comes out true.
    if (kinds != nullptr) {
        for (int i = 0; i < size(); ++i) {
            E_DBSPEC kind = DBSPEC_ND;
            out.q(i) = atodspec((*this)[i].cs(), &kind, false);
            kinds->refAt(i) = kind;
        }
    } else {
        for (int i = 0; i < size(); ++i) {
            const VunString& s = (*this)[i];
            char* end = nullptr;
            out.q(i) = std::strtod(s.cs(), &end);
            // strtod stops at the first character it cannot use, so the end must fall on the
            // string's full length: "1.5x" stores 1.5 but clears `all`. The empty string needs its
            // own test, because its end would match.
            all = all && !s.isEmpty() && end == s.cs() + s.length();
        }
    }
    if (ok != nullptr) *ok = all;
    return out;
}

bool VunStringVector::writeBinary_old(OBinStream* o) const {
    if (!o->write(static_cast<unsigned int>(size()))) return false;
    for (const VunString& s : *this)
        if (!s.writeBinary_old(o)) return false;
    return true;
}

bool VunStringVector::readBinary_old(IBinStream* in) {
    unsigned int count = 0;
    if (!in->read(count)) return false;
    // Every old string takes at least one byte: a larger count cannot be
    // real, and is refused before anything is allocated.
    const long left = in->length() - in->nofReadBytes();
    if (count > static_cast<unsigned int>(INT_MAX) || static_cast<long>(count) > left) return false;
    const int n = static_cast<int>(count);
    const int old = size();
    resize(n);
    VunString* e = refData();
    // Slots gained by growing start as null strings. If reading stops early, the unread ones among
    // them are null, while those below `old` still hold their former text.
    for (int i = old; i < n; ++i) e[i] = VunString();
    for (int i = 0; i < n; ++i)
        if (!e[i].readBinary_old(in)) return false;
    return true;
}

VunStringVector VunStringVector::fromNumVector(const NumVector<int>& v) {
    VunStringVector out(v.size());
    // A null format makes itoa fall back to plain "%d".
    for (int i = 0; i < v.size(); ++i) out.qSetAt(i, itoa(v[i], nullptr));
    return out;
}

VunStringVector VunStringVector::fromNumVector(const NumVector<double>& v) {
    VunStringVector out(v.size());
    // Reals between 1e-5 and 1e7 in magnitude are written with six decimals and trimmed, so 0.5
    // gives "0.5" and a third gives "0.333333". Beyond that range the exponent form is used: 1e8
    // gives "1e+8", without a point.
    for (int i = 0; i < v.size(); ++i) out.qSetAt(i, ftoa(v[i]));
    return out;
}
