// VunString: the quoted forms in which strings leave and enter the system:
// C literals, SQL-style single-quoted literals, CSV fields, and the light
// markup for TeX and HTML with its reverse, stripping HTML to plain text.
#include <cctype>
#include <cstring>

#include "base/debug_env.h"
#include "base/vunstring.h"
#include "base/vunstringrep.h"
#include "containers/ugvector.h"

namespace {

// The byte that a backslash followed by `c` stands for; false when `c` has
// no escape.
bool escapedByte(char c, char* byte) {
    switch (c) {
    case 'a': *byte = '\a'; return true;
    case 'b': *byte = '\b'; return true;
    case 't': *byte = '\t'; return true;
    case 'n': *byte = '\n'; return true;
    case 'v': *byte = '\v'; return true;
    case 'f': *byte = '\f'; return true;
    case 'r': *byte = '\r'; return true;
    case '"': *byte = '"'; return true;
    case '\\': *byte = '\\'; return true;
    default: return false;
    }
}

// The letter that escapes `byte` in a C literal, or 0 when it has none.
char escapeLetter(unsigned char byte) {
    static const char kControl[] = "abtnvfr";  // bytes 7 to 13
    if (byte >= 7 && byte <= 13) return kControl[byte - 7];
    if (byte == '"' || byte == '\\') return static_cast<char>(byte);
    return 0;
}

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Reads a literal quoted with `quote` at the good position j of `s` (see readCString and
// readSingleQuoteString); with `escapes` a backslash escapes, otherwise a
// doubled quote stands for one.
bool readQuoted(const VunString& s, int& j, VunString* out, char quote, bool escapes) {
    const char* text = s.cs();
    const int n = s.length();
    if (text[j] != quote) return false;
    // A small start: a literal is usually short, and a long text holds many.
    VunString value = VunString::reserved(n - j < 64 ? n - j : 64);
    for (int i = j + 1; i < n; ++i) {
        const char c = text[i];
        if (escapes && c == '\\') {
            if (++i == n) break;
            char byte = 0;
            if (escapedByte(text[i], &byte)) value.qAdd(byte);
        } else if (c != quote) {
            value.qAdd(c);
        } else if (!escapes && i + 1 < n && text[i + 1] == quote) {
            value.qAdd(quote);
            ++i;
        } else {
            value.qTerminate();
            if (out != nullptr) *out = value;
            j = i + 1;
            return true;
        }
    }
    j = n;
    return false;
}

// The content of the quoted CSV field at `j`, up to its closing quote (the
// first quote not followed by another), two quotes in a row standing for
// one. Sets `*close` to the position of the closing quote; false when there
// is none. Linear in the field's length.
bool readQuotedCsvContent(const VunString& s, int j, VunString* content, int* close) {
    const char* text = s.cs();
    const int n = s.length();
    int at = j + 1;
    int doubled = 0;
    for (;;) {
        const char* q = static_cast<const char*>(std::memchr(text + at, '"', n - at));
        if (q == nullptr) return false;
        at = static_cast<int>(q - text);
        if (at + 1 >= n || text[at + 1] != '"') break;
        at += 2;
        ++doubled;
    }
    VunString value = VunString::reserved(at - j - 1 - doubled);
    for (int i = j + 1; i < at;) {
        const char* q = static_cast<const char*>(std::memchr(text + i, '"', at - i));
        const int runEnd = q != nullptr ? static_cast<int>(q - text) + 1 : at;
        value.qAdd(runEnd - i, text + i);  // a run with one quote of a pair
        i = q != nullptr ? runEnd + 1 : at;
    }
    value.qTerminate();
    *content = value;
    *close = at;
    return true;
}

// What an HTML entity name (lower case) writes: false for an unknown name.
bool entityText(const VunString& name, char* c) {
    static const struct {
        const char* name;
        char text;
    } kEntities[] = {{"amp", '&'}, {"apos", '\''}, {"gt", '>'},
                     {"lt", '<'},  {"nbsp", ' '},  {"quot", '"'}};
    for (const auto& e : kEntities) {
        if (name == e.name) {
            *c = e.text;
            return true;
        }
    }
    return false;
}

}  // namespace

int char2oct(char c) {
    VUN_CHECK(c < 0);
    const unsigned u = static_cast<unsigned char>(c);
    return static_cast<int>((u >> 6) * 100 + ((u >> 3) & 7) * 10 + (u & 7));
}

// ---- C literals -------------------------------------------------------------

bool VunString::readCString(int& j, VunString* out) const {
    if (j == length()) return false;
    VUN_CHECK(isGoodPos(j));
    return readQuoted(*this, j, out, '"', true);
}

VunString VunString::unescaped() const {
    const char* text = cs();
    const int n = length();
    VunString out = VunString::reserved(n);
    for (int i = 0; i < n; ++i) {
        if (text[i] != '\\') {
            out.qAdd(text[i]);
            continue;
        }
        if (++i == n) return VunString();  // a lone backslash at the end
        char byte = 0;
        if (escapedByte(text[i], &byte)) out.qAdd(byte);
    }
    out.qTerminate();
    return out;
}

VunString VunString::dress(const char* text, bool quoted) {
    const size_t n = text != nullptr ? std::strlen(text) : 0;
    VunString out = VunString::reserved(static_cast<int>(n + n / 4 + 2));
    if (quoted) out.qAdd('"');
    for (size_t i = 0; i < n; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (const char letter = escapeLetter(byte)) {
            out.qAdd('\\');
            out.qAdd(letter);
        } else if (byte >= 128) {
            const int oct = char2oct(static_cast<char>(byte));
            const char digits[4] = {'\\', static_cast<char>('0' + oct / 100),
                                    static_cast<char>('0' + oct / 10 % 10),
                                    static_cast<char>('0' + oct % 10)};
            out.qAdd(4, digits);
        } else {
            out.qAdd(static_cast<char>(byte));
        }
    }
    if (quoted) out.qAdd('"');
    out.qTerminate();
    return out;
}

// ---- Single-quoted literals ---------------------------------------------------

bool VunString::readSingleQuoteString(int& j, VunString* out) const {
    if (j == length()) return false;
    VUN_CHECK(isGoodPos(j));
    return readQuoted(*this, j, out, '\'', false);
}

VunString VunString::dressSingleQuote(const char* text, bool quoted) {
    const size_t n = text != nullptr ? std::strlen(text) : 0;
    VunString out = VunString::reserved(static_cast<int>(n + 2));
    if (quoted) out.qAdd('\'');
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '\'') out.qAdd('\'');
        out.qAdd(text[i]);
    }
    if (quoted) out.qAdd('\'');
    out.qTerminate();
    return out;
}

// ---- CSV ----------------------------------------------------------------------

VunString VunString::quotedForCsv() const {
    const char* text = cs();
    const int n = length();
    VunString out = VunString::reserved(n + 2);
    out.qAdd('"');
    for (int i = 0; i < n; ++i) {
        if (text[i] == '"') out.qAdd('"');
        out.qAdd(text[i]);
    }
    out.qAdd('"');
    out.qTerminate();
    return out;
}

VunString VunString::escapedForCsv(char separator) const {
    if (isEmpty()) return *this;
    const char* text = cs();
    const int n = length();
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\n' || c == separator || c == '"') return quotedForCsv();
    }
    if (!isSpace(text[0]) && !isSpace(text[n - 1])) return *this;
    VunString out = VunString::reserved(n + 2);
    out.qAdd('"');
    out.qAdd(*this);
    out.qAdd('"');
    out.qTerminate();
    return out;
}

bool VunString::readCsvField(int& j, int separatorLength, const char* separator, VunString* out,
                             bool* ok) const {
    if (j == length()) return false;
    VUN_CHECK(isGoodPos(j));
    if (ok != nullptr) *ok = true;
    const char* text = cs();
    const int n = length();
    if (text[j] == '"') {
        VunString content;
        int close = 0;
        if (!readQuotedCsvContent(*this, j, &content, &close)) {
            if (ok != nullptr) *ok = false;
            j = n;
            return false;
        }
        int next = close + 1;
        bool ended = next == n;
        if (!ended && hasAt(next, separatorLength, separator, ExactBytes)) {
            next += separatorLength;
            ended = true;
        } else if (!ended && isLineEnd(text[next])) {
            while (next < n && isLineEnd(text[next])) ++next;
            ended = true;
        }
        if (ended) {
            if (out != nullptr) *out = content;
            j = next;
            return true;
        }
        // Text after the closing quote: the field is read again as a plain
        // one, quotes included.
        if (ok != nullptr) *ok = false;
    }
    const int sep = index(separatorLength, separator, j, ExactBytes);
    int end = sep;
    if (sep < 0) {
        end = n;
        while (end > j && isLineEnd(text[end - 1])) --end;
    }
    if (out != nullptr) *out = mid(j, end - j);
    j = sep < 0 ? n : sep + separatorLength;
    return true;
}

GVector<VunString> VunString::parseCsv(int separatorLength, const char* separator, int reserve,
                                       bool* ok) const {
    VUN_CHECK(separatorLength >= 1);
    if (ok != nullptr) *ok = true;
    GVector<VunString> fields;
    if (isNull()) return fields;
    if (reserve >= 0)
        fields.reserve(reserve);
    else
        fields.reserve(0);
    int j = 0;
    VunString field;
    bool fieldOk = true;
    while (readCsvField(j, separatorLength, separator, &field, &fieldOk)) {
        fields.append(field);
        if (!fieldOk && ok != nullptr) *ok = false;
    }
    if (!fieldOk && ok != nullptr) *ok = false;
    return fields;
}

GVector<VunString> VunString::parseCsv(char separator, int reserve) const {
    return parseCsv(1, &separator, reserve, nullptr);
}

GVector<VunString> VunString::parseCsv(const VunString& separator, int reserve) const {
    return parseCsv(separator.length(), separator.cs(), reserve, nullptr);
}

// ---- Markup -------------------------------------------------------------------

VunString VunString::escapedForTex() const {
    const char* text = cs();
    const int n = length();
    VunString out = VunString::reserved(n + n / 4);
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        switch (c) {
        // Each of these has a meaning in TeX; a backslash keeps it a character.
        case '&':
        case '%':
        case '$':
        case '#':
        case '_':
        case '{':
        case '}':
            out.qAdd('\\');
            out.qAdd(c);
            break;
        // These three are commands or accents after a backslash: they are
        // written by their text commands.
        case '\\': out.quickAdd("\\textbackslash{}"); break;
        case '^': out.quickAdd("\\textasciicircum{}"); break;
        case '~': out.quickAdd("\\textasciitilde{}"); break;
        default: out.qAdd(c);
        }
    }
    out.qTerminate();
    return out;
}

VunString VunString::asHtml() const {
    VunString out = VunString::reserved(length() + length() / 8);
    const char* text = cs();
    for (int i = 0; i < length(); ++i) {
        switch (text[i]) {
        case '&': out.qAdd(5, "&amp;"); break;
        case '>': out.qAdd(4, "&gt;"); break;
        case '<': out.qAdd(4, "&lt;"); break;
        case '"': out.qAdd(6, "&quot;"); break;
        case '\n': out.qAdd(4, "<br>"); break;
        default: out.qAdd(text[i]);
        }
    }
    out.qTerminate();
    return out;
}

VunString VunString::asHtmlLink(const VunString& id, const VunString& href) const {
    VunString templ("<a id=\"%1\" href=\"%2\">");
    templ += *this;
    templ += "</a>";
    VunStringRep rep(templ);
    rep.arg(id);
    rep.arg(href.isEmpty() ? VunString("#dummy_") + *this : href);
    return rep.s();
}

VunString VunString::strippedOfHtml() const {
    const char* text = cs();
    const int n = length();
    VunString out = VunString::reserved(n);
    int i = 0;
    while (i < n && static_cast<unsigned char>(text[i]) < 128 && isSpace(text[i])) ++i;
    while (i < n) {
        const char c = text[i];
        if (c == '<') {
            const char* close = static_cast<const char*>(std::memchr(text + i, '>', n - i));
            i = close != nullptr ? static_cast<int>(close - text) + 1 : n;
        } else if (c == '&') {
            const char* semi = static_cast<const char*>(std::memchr(text + i, ';', n - i));
            if (semi == nullptr) break;  // nothing after a lone '&' is written
            const int at = static_cast<int>(semi - text);
            if (at == i + 1) {
                ++i;  // "&;": the ';' is written as plain text
                continue;
            }
            VunString name = mid(i + 1, at - i - 1);
            makeLower(name.chars(), name.length());
            char entity = 0;
            if (entityText(name, &entity)) out.qAdd(entity);
            i = at + 1;
        } else if (isSpace(c)) {
            while (i < n && isSpace(text[i])) ++i;
            out.qAdd(' ');
        } else {
            out.qAdd(c);
            ++i;
        }
    }
    if (!out.isEmpty() && out.last() == ' ') out.qAssignLength(out.length() - 1);
    out.qTerminate();
    return out;
}
