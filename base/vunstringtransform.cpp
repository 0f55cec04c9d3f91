// VunString: small whole-string transforms: case of the first letter,
// repetition, reversal, shuffling and random strings, appending with a
// separator, English plurals of counted nouns and sequential replacement.
#include <cctype>
#include <cstring>

#include "base/debug_env.h"
#include "base/misc.h"
#include "base/vunstring.h"
#include "containers/ugvector.h"

namespace {

// A copy of `s` with its first byte passed through `convert` when it is an
// ASCII letter.
VunString withFirstLetter(const VunString& s, int (*convert)(int)) {
    if (s.isEmpty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return s;
    VunString out = s;
    out(0) = static_cast<char>(convert(static_cast<unsigned char>(s[0])));
    return out;
}

// The plural ending of a word that does not end in "y".
const char* pluralSuffix(const VunString& word) {
    for (const char* ending : {"s", "sh", "ch", "x", "z", "zh"}) {
        if (word.endsWith(static_cast<int>(std::strlen(ending)), ending)) return "es";
    }
    return "s";
}

// "<n><separator>", or "" when the separator is null.
VunString countPrefix(int n, const VunString& separator) {
    if (separator.isNull()) return VunString("");
    return itoa(n) + separator;
}

}  // namespace

VunString VunString::asCapitalized() const { return withFirstLetter(*this, std::toupper); }

VunString VunString::asDecapitalized() const { return withFirstLetter(*this, std::tolower); }

VunString VunString::times(int n) const {
    VUN_CHECK(n >= 0);
    const int total = length() * n;
    VunString out = VunString::reserved(total);
    if (total == 0) {
        out.qTerminate();
        return out;
    }
    // One copy, then the text made so far appended to itself: the room
    // reserved above means the buffer never moves under its own bytes.
    out.qAdd(*this);
    while (out.length() < total) {
        const int made = out.length();
        out.qAdd(made < total - made ? made : total - made, out.cs());
    }
    out.qTerminate();
    return out;
}

VunString VunString::reversed() const {
    const int n = length();
    VunString out = VunString::reserved(n);
    const char* text = cs();
    for (int i = n - 1; i >= 0; --i) out.qAdd(text[i]);
    out.qTerminate();
    return out;
}

VunString& VunString::shuffle() {
    unlink();
    for (int i = length() - 1; i >= 0; --i) {
        const int j = iirnnu_(0, i + 1);
        if (j < i) qSwap(j, i);
    }
    return *this;
}

VunString VunString::randomString(int len, const VunString& alphabet) {
    VUN_CHECK_TEXT(len >= 0, "len>0");
    VUN_CHECK(!alphabet.isEmpty());
    VunString out = VunString::reserved(len);
    for (int i = 0; i < len; ++i) out.qAdd(alphabet[iirnnu_(0, alphabet.length())]);
    out.qTerminate();
    return out;
}

VunString VunString::randomBytes(int len) {
    VUN_CHECK(len>=0);
    VunString out = VunString::reserved(len);
    for (int i = 0; i < len; ++i) out.qAdd(static_cast<char>(iirnnu_(-128, 128)));
    out.qTerminate();
    return out;
}

VunString& VunString::appendWithSep(int separatorLength, const char* separator,
                                    const VunString& other) {
    if (other.isEmpty()) return *this;
    unlink();
    if (!isEmpty() && separatorLength > 0) quickAdd(separator, separatorLength);
    *this += other;
    return *this;
}

VunString VunString::engPlural(int n, const VunString& word, const VunString& suffix,
                               const VunString& separator) {
    VUN_CHECK(n>=0);
    VunString out = countPrefix(n, separator);
    if (n == 1) {
        out += word;
    } else if (!suffix.isNull()) {
        out += word;
        out += suffix;
    } else if (word.endsWith(1, "y")) {
        out += word.mid(0, word.length() - 1);
        out += "ies";
    } else {
        out += word;
        out += pluralSuffix(word);
    }
    return out;
}

VunString VunString::engPluralChoice(int n, const VunString& singular, const VunString& plural,
                                     const VunString& separator) {
    VUN_CHECK(n>=0);
    VunString out = itoa(n);
    out += separator;
    out += n == 1 ? singular : plural;
    return out;
}

VunString VunString::asReplaced(const GVector<VunString>& what,
                                const GVector<VunString>& by) const {
    VUN_CHECK(by.hasSameSize( what ));
    VunString out = *this;
    for (int i = 0; i < what.size(); ++i) {
        const VunString& from = what[i];
        const VunString& to = by[i];
        out.replace(from.length(), from.cs(), to.length(), to.cs(), true, false);
    }
    return out;
}
