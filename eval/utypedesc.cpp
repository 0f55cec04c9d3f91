// Type descriptors, argument lists and function signatures of the function
// catalogue, with their text forms.
#include "eval/utypedesc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// ---- Character scanners ------------------------------------------------------------

template <class S, class C>
bool UCharStream<S, C>::eatWhite(const C* data, int n, int* pos) {
    while (*pos < n && std::isspace(static_cast<unsigned char>(data[*pos]))) ++*pos;
    // False means the range is used up, which TypeSignature::fromString takes as an empty list.
    return *pos < n;
}

// Moves *pos past a run of characters from `set`; true when something is left after the run.
template <class S, class C>
bool UCharStream<S, C>::eatChars(const C* data, int n, int* pos, const C* set) {
    // strchr finds the terminating NUL of `set` too, so a NUL of the data
    // counts as found.
    while (*pos < n && std::strchr(set, data[*pos]) != nullptr) ++*pos;
    return *pos < n;
}

// Returns the index in `stop` of the character found, with the text before it in `out`. *pos is
// left on that character, not after it, so the caller must step over it. Reading "{ab}" from 1
// with stop "}" gives "ab", *pos 3 and result 0.
template <class S, class C>
int UCharStream<S, C>::readUntilChars(const C* data, int n, int* pos, S& out, const C* stop,
                                      int count) {
    if (count == -1) count = int(std::strlen(stop));
    const int start = *pos;
    for (int j = start; j < n; ++j) {
        for (int k = 0; k < count; ++k) {
            if (data[j] == stop[k]) {
                out = S(data + start, j - start);
                *pos = j;
                return k;
            }
        }
    }
    // No stop character: the rest is handed out and *pos goes to the end. A start beyond `n` would
    // give a negative length, so it yields an empty text.
    out = S(data + start, n > start ? n - start : 0);
    *pos = n;
    return -1;
}

// The member bodies are in this source file, so another character or string type needs its own
// instantiation here to link.
template class UCharStream<VunString, char>;

namespace {

using CharStream = UCharStream<VunString, char>;

// The type letters in their print order, with their variant codes.
constexpr struct {
    char letter;
    VunVariantType type;
} kTypeLetters[] = {{'i', vvInt},    {'r', vvReal}, {'l', vvBool},
                    {'s', vvString}, {'w', vvEnum}, {'q', vvVariant}};

// The variant code of a lower-case type letter; -1 for any other character.
int codeOfLetter(char c) {
    for (const auto& t : kTypeLetters)
        if (t.letter == c) return int(t.type);
    return -1;
}

// The position of the first blank, comma or ')' from `start`, else -1.
int findItemEnd(const VunString& s, int start) { return s.findFirstOf3(' ', ',', ')', start); }

}  // namespace

// ---- TypeDesc ----------------------------------------------------------------------

TypeDesc::TypeDesc() : bits_(kBits, 0) {}

TypeDesc::TypeDesc(const VunString& text) : bits_(kBits, 0) {
    initFromString(text.isNull() ? nullptr : text.cs(), text.length());
}

TypeDesc::TypeDesc(const char* text, int length) : bits_(kBits, 0) {
    if (text != nullptr && length == -1) length = int(std::strlen(text));
    initFromString(text, length);
}

// asElement() and its relatives edit a copy through set() and clear(), so both must leave the
// descriptor it was copied from unchanged.
void TypeDesc::set(int bit) {
    bits_.refData();
    bits_.qSetBit(bit);
}

void TypeDesc::clear(int bit) {
    bits_.refData();
    bits_.qClearBit(bit);
}

// Lower case means an element, upper case an element or an array. After a '1' the letter's case
// has no say and just the array bit set there remains: "i" is an integer, "I" an integer or an
// array of them, "1i" an array alone.
void TypeDesc::applyCase(char c, bool vectorOnly) {
    if (vectorOnly) return;
    set(kElementBit);
    if (std::isupper(static_cast<unsigned char>(c))) set(kArrayBit);
}

void TypeDesc::initFromString(const char* text, int length) {
    if (text == nullptr || length <= 0) return;
    bool vectorOnly = false;
    int i = 0;
    while (i < length) {
        const char c = text[i];
        // Holds for the characters after it; an element bit set by an earlier letter stays.
        if (c == '1') {
            set(kArrayBit);
            vectorOnly = true;
            ++i;
            continue;
        }
        char caseChar = c;
        if (c == '{') {
            // A braced name selects no type; its first character stands for
            // the letter in the case rule (an empty name has no upper case).
            int pos = i + 1;
            VunString name;
            // A brace that is never closed ends the reading; the bits set so far are kept and no
            // error is given.
            if (CharStream::readUntilChars(text, length, &pos, name, "}", -1) < 0) return;
            caseChar = name.isEmpty() ? '\0' : name[0];
            i = pos + 1;
        } else {
            // A character that is no type letter adds no type but still passes through applyCase,
            // so '*' sets the array bit here and the element bit there: "i*" equals "I".
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const int code = codeOfLetter(lower);
            if (code >= 0)
                set(code);
            else if (c == '*')
                set(kArrayBit);
            ++i;
        }
        applyCase(caseChar, vectorOnly);
    }
}

// Reads from *pos up to a blank, comma, ')' or the end, and leaves *pos on that delimiter. The old
// bits are replaced even when the item is empty, and the result is true in all cases.
bool TypeDesc::fromString(const VunString& s, int* pos) {
    const int start = pos != nullptr ? *pos : 0;
    int end = findItemEnd(s, start);
    if (end < 0) end = s.length();
    bits_ = VunBitSet(kBits, 0);
    if (end > start) initFromString(s.cs() + start, end - start);
    if (pos != nullptr) *pos = end;
    return true;
}

VunString TypeDesc::toString() const {
    VunString out("");
    for (const auto& t : kTypeLetters)
        if (allows(t.type)) out.append(t.letter);
    // For integer and real, an element prints as "ir", an array alone as "IR" and either of them
    // as "ir*".
    if (has(kArrayBit)) {
        if (has(kElementBit))
            out.append('*');
        else
            VunString::makeUpper(out.chars(), out.length());
    }
    return out;
}

// This and the next two change just the element and array bits; the type bits are carried over.
TypeDesc TypeDesc::asElement() const {
    TypeDesc d(*this);
    d.set(kElementBit);
    d.clear(kArrayBit);
    return d;
}

TypeDesc TypeDesc::asArray() const {
    TypeDesc d(*this);
    d.clear(kElementBit);
    d.set(kArrayBit);
    return d;
}

TypeDesc TypeDesc::asArrayOrElement() const {
    TypeDesc d(*this);
    d.set(kElementBit);
    d.set(kArrayBit);
    return d;
}

template class GVector<TypeDesc>;

// ---- TypeSignature -----------------------------------------------------------------

TypeSignature::TypeSignature(const GVector<VunVariantType>& types, const VunStringVector& names)
    : names_(names) {
    VUN_CHECK_TEXT(names.size() == types.size(), "names.size()==types.size()");
    types_ = GVector<TypeDesc>(0);
    for (int i = 0; i < types.size(); ++i) {
        TypeDesc d;
        // vvNull leaves the descriptor without a type bit. Neither the element nor the array bit
        // is set for these arguments.
        if (types[i] != vvNull) d.set(int(types[i]));
        types_.append(d);
    }
}

// The name list may be shorter than the type list, since addType extends it when a name arrives;
// missing and null names both read as "".
VunString TypeSignature::nameAt(int i) const {
    return i < names_.size() && !names_[i].isNull() ? names_[i] : VunString("");
}

int TypeSignature::countAt(int i) const { return i < counts_.size() ? counts_[i] : 1; }

int TypeSignature::nofDefaults() const {
    int d = 0;
    // A null entry is padding for an argument without a default, whereas an empty but non-null
    // text counts as a default.
    for (int i = 0; i < defaults_.size(); ++i)
        if (!defaults_[i].isNull()) ++d;
    return d;
}

void TypeSignature::clearLists() {
    // An emptied list exists: a signature counts as set once read, even
    // without arguments.
    types_ = GVector<TypeDesc>(0);
    names_ = VunStringVector();
    counts_ = GVector<int>();
    defaults_ = VunStringVector();
}

// Names and counts are stored sparsely: their lists are padded up to this argument when it has
// something to store. If the third argument is the first with a name "x", names_ becomes "", "",
// "x". Counts below 2 are not stored and read back as 1.
bool TypeSignature::addType(const TypeDesc& t, const VunString& name, int count) {
    const int at = size();
    types_.append(t);
    if (!name.isEmpty()) {
        names_.resizeDataSafe(at, VunString(""));
        names_.append(name);
    }
    if (count >= 2) {
        counts_.resizeDataSafe(at, 1);
        counts_.append(count);
    }
    return true;
}

namespace {

// The position of the single quote at or after `from` that ends a quoted
// text (a doubled quote stands for one quote inside it); -1 when none.
int closingQuote(const VunString& s, int from) {
    // Stepping by 2 jumps over a doubled quote. In 'it''s', searched from 1, the quote at 3 is
    // followed by another, so the search resumes at 5 and ends at 6.
    for (int at = s.index('\'', from); at >= 0; at = s.index('\'', at + 2)) {
        if (at + 1 >= s.length() || s[at + 1] != '\'') return at;
    }
    return -1;
}

// `text` with every doubled single quote made one.
VunString undoubledQuotes(const VunString& text) {
    if (text.index('\'') < 0) return text;
    VunString out("");
    for (int i = 0; i < text.length(); ++i) {
        out.append(text[i]);
        if (text[i] == '\'' && i + 1 < text.length() && text[i + 1] == '\'') ++i;
    }
    return out;
}

}  // namespace

// One item: letters["[" count "]"][":" name]["=" default].
bool TypeSignature::addItem(const VunString& item) {
    // Finds the separators first and then cuts the parts between them. For "i[3]:n=5" the bracket
    // closes at 3, the colon is at 4 and '=' at 6, giving letters "i", count 3, name "n" and
    // default "5".
    const int len = item.length();
    int count = 1;
    int lettersEnd = -1;
    int afterBracket = 0;
    const int open = item.index('[');
    if (open >= 0) {
        // The conversion stops at the bracket by itself. Empty brackets give 0, which addType
        // treats like a single value.
        count = int(std::strtol(item.cs() + open + 1, nullptr, 10));
        const int close = item.index(']', open + 1);
        if (close < 0) return false;
        lettersEnd = open;
        afterBracket = close + 1;
    }
    int colon = item.index(':', afterBracket);
    if (colon == 0) colon = -1;
    int eq = item.index('=', colon >= 0 ? colon + 1 : afterBracket);
    if (eq == 0) eq = -1;
    if (lettersEnd < 0) lettersEnd = colon >= 0 ? colon : eq >= 0 ? eq : len;
    VunString name;
    if (colon >= 0) {
        const int nameEnd = eq >= 0 ? eq : len;
        name = item.at(colon + 1, nameEnd > colon + 1 ? nameEnd - colon - 1 : 0);
    }
    // Taken before addType grows the list, so it is this argument's index; padding defaults_ to
    // that length puts the default in the matching place.
    const int at = size();
    addType(TypeDesc(item.cs(), lettersEnd), name, count);
    if (eq >= 0) {
        VunString def = item.at(eq + 1, len - eq - 1);
        // Quotes are removed when they enclose the whole default, and doubled ones inside become
        // single; an unquoted default such as 5 is kept as written.
        if (def.length() >= 2 && def.first() == '\'' && def.last() == '\'')
            def = undoubledQuotes(def.at(1, def.length() - 2));
        defaults_.resizeDataSafe(at, VunString());
        defaults_.append(def);
    }
    return true;
}

// Parentheses are optional, but an opened list must be closed. Without `pos` the closing ')' may
// be followed by white space alone; with it, *pos is set past the ')' and that white space so the
// caller can read on. A list without parentheses leaves *pos unchanged.
bool TypeSignature::fromString(const VunString& s, int* pos) {
    clearLists();
    const char* d = s.cs();
    const int n = s.length();
    int j = pos != nullptr ? *pos : 0;
    if (!CharStream::eatWhite(d, n, &j)) return true;
    const bool open = d[j] == '(';
    if (open) ++j;
    for (;;) {
        const int q = s.index(2, "='", j);
        const int e = findItemEnd(s, j);
        VunString item;
        bool last = false;
        // The quoted default must be noticed before the item end is used, since it may hold
        // blanks. In "s='a b' i" the "='" is at 1 and the first blank at 4, so the item runs to
        // the quote at 6.
        if (q >= 0 && (e < 0 || q < e)) {
            // A quoted default runs to the next single quote that is not
            // doubled, whatever it holds: the printed form doubles the
            // quotes of the default.
            const int quote = closingQuote(s, q + 2);
            if (quote < 0) return false;
            item = s.at(j, quote + 1 - j);
            j = quote + 1;
        } else if (e < 0) {
            if (open) return false;
            item = s.at(j, n - j);
            j = n;
            last = true;
        } else {
            item = s.at(j, e - j);
            j = e;
            if (d[e] == ')') {
                if (!open) return false;
                ++j;
                CharStream::eatWhite(d, n, &j);
                if (j < n && pos == nullptr) return false;
                if (pos != nullptr) *pos = j;
                last = true;
            }
        }
        // Tested after the ')' has been handled, so *pos is already right when the list ends here.
        // That happens for "()", and after a quoted default, where the ')' is met on the next
        // round with nothing before it.
        if (item.isEmpty()) return true;
        if (!addItem(item)) return false;
        if (last) return true;
        CharStream::eatChars(d, n, &j, " ,");
    }
}

VunString TypeSignature::toString() const {
    VunString out("(");
    for (int i = 0; i < size(); ++i) {
        if (i > 0) out.append(' ');
        out += types_[i].toString();
        // A count of 1 is left out, and the reader supplies it again.
        if (i < counts_.size() && counts_[i] != 1) out.appendf(16, "[%d]", counts_[i]);
        const VunString name = nameAt(i);
        if (!name.isEmpty()) {
            out.append(':');
            out += name;
        }
        if (i < defaults_.size() && !defaults_[i].isNull()) {
            out.append('=');
            out += defaultAsSingleQuoteString(i);
        }
    }
    out.append(')');
    return out;
}

VunString TypeSignature::defaultAsString(int i) const {
    VUN_CHECK_TEXT(i >= 0 && i < size(), "i>=0 && i<size()");
    return i < defaults_.size() ? defaults_[i] : VunString();
}

VunString TypeSignature::defaultAsSingleQuoteString(int i) const {
    const VunString d = defaultAsString(i);
    // Arguments that allow strings get their default in quotes, others print it bare, so "s='5'"
    // and "i=5" stay distinct.
    if (d.isNull() || !types_[i].allows(vvString)) return d;
    return VunString::dressSingleQuote(d.cs(), true);
}

VunBitSet TypeSignature::descThatAre(const TypeDesc& d) const {
    VunBitSet out(size(), 0);
    for (int i = 0; i < size(); ++i)
        if (d.contains(types_[i])) out.qSetBit(i);
    return out;
}

VunStringVector TypeSignature::names(const VunBitSet& mask) const {
    VunStringVector out(0);
    for (int i = 0; i < mask.size(); ++i) {
        if (!mask.at(i)) continue;
        // The result has one entry per set bit, so an unnamed argument is kept as a null string
        // and positions still match the mask.
        const VunString name = nameAt(i);
        out.append(name.isEmpty() ? VunString() : name);
    }
    return out;
}

VunString TypeSignature::nameList(const VunBitSet& cols, const VunString& sep,
                                  const VunString& templ) const {
    VUN_CHECK_TEXT(cols.size() == size(), "cols.size()==size()");
    VunString out("");
    bool first = true;
    for (int i = 0; i < size(); ++i) {
        if (!cols.at(i)) continue;
        // The separator depends on what was already written, not on i, because the first chosen
        // argument need not be number 0. Names a, b, c with bits 0 and 2, separator ", " and
        // template "t.%1" give "t.a, t.c".
        if (!first) out += sep;
        first = false;
        VunString piece = templ;
        const VunString name = nameAt(i);
        piece.replace(2, "%1", name.length(), name.cs());
        out += piece;
    }
    return out;
}

namespace {

// The entries of `list` at the set bits of `bs`, after padding it to `n`
// entries with `fill`; an empty list stays as it is.
template <class V, class T>
V filteredList(const V& list, const VunBitSet& bs, int n, const T& fill) {
    // An empty list means that no argument has such an entry, and the subset should keep it that
    // way instead of gaining padding.
    if (list.isEmpty()) return list;
    V padded(list);
    // Stored lists may end early, and reading padded[i] beyond them would be out of range. Counts
    // {1, 3} for four arguments become {1, 3, 1, 1}; bits 1 and 3 then select {3, 1}.
    padded.resizeDataSafe(n, fill);
    V out;
    out.reserve(bs.bitWeight());
    for (int i = 0; i < n; ++i)
        if (bs.at(i)) out.append(padded[i]);
    return out;
}

}  // namespace

TypeSignature TypeSignature::subset(const VunBitSet& bs) const {
    VUN_CHECK_TEXT(bs.size() == size(), "bs.size()==size()");
    TypeSignature out;
    out.types_ = GVector<TypeDesc>(0);
    for (int i = 0; i < size(); ++i)
        if (bs.at(i)) out.types_.append(types_[i]);
    out.names_ = filteredList(names_, bs, size(), VunString());
    out.counts_ = filteredList(counts_, bs, size(), 1);
    out.defaults_ = filteredList(defaults_, bs, size(), VunString());
    return out;
}

// Entry i of the result is the position here of argument i of `s`, or -1 without a match.
NumVector<int> TypeSignature::matchNamesAndTypesIn(const TypeSignature& s) const {
    VUN_CHECK_TEXT(s.hasAllNames(), "s.hasAllNames()");
    NumVector<int> out(s.size(), -1);
    for (int i = 0; i < s.size(); ++i) {
        const VunString wanted = s.names_[i].isEmpty() ? VunString() : s.names_[i];
        int j = 0;
        while (j < names_.size() && !(names_[j] == wanted)) ++j;
        // The first argument of that name decides; if its type or count does not fit, no later one
        // is tried and the entry stays -1.
        if (j == names_.size()) continue;
        if (s.types_[i].contains(types_[j]) && s.countAt(i) == countAt(j)) out.refAt(i) = j;
    }
    return out;
}

void TypeSignature::vectorizeTypes() {
    for (int i = 0; i < size(); ++i) types_.refAt(i) = types_[i].asArray();
}

// ---- FuncSignature -----------------------------------------------------------------

bool FuncSignature::fromString(const VunString& s) {
    clearLists();
    const int arrow = s.index(2, "->", 0);
    if (arrow < 0) return false;
    int p = 0;
    // With one arrow the argument text is cut off before it and must be a complete list by itself.
    // With more, the parser has to find the end of the list, which requires parentheses: without a
    // ')' p stays 0 and the arrow check fails.
    if (s.index(2, "->", arrow + 2) < 0) {
        if (!TypeSignature::fromString(s.at(0, arrow), nullptr)) return false;
        p = arrow + 2;
    } else {
        // An arrow inside a quoted default: the list says where it ends.
        if (!TypeSignature::fromString(s, &p)) return false;
        if (!s.hasAt(p, 2, "->")) return false;
        p += 2;
    }
    // The result type must follow the arrow directly, since its reader stops at a blank: "-> r"
    // would give a descriptor with no bits. Text after the type is not examined.
    return result_.fromString(s, &p);
}

VunString FuncSignature::toString() const {
    return TypeSignature::toString() + "->" + result_.toString();
}

// Works on a copy, unlike vectorizeTypes(). Arguments without a default may then be an element or
// an array, those with one keep their type, and the result becomes an array.
FuncSignature FuncSignature::vectorizedNonDef() const {
    FuncSignature out(*this);
    for (int i = 0; i < size(); ++i)
        if (defaultAsString(i).isNull()) out.types_.refAt(i) = types_[i].asArrayOrElement();
    out.result_ = result_.asArray();
    return out;
}
