// The text forms of a variant: the plain, dressed, evaluator and CSV forms,
// the SQL literals, and the number texts of string lists made from number
// vectors.
#include <cctype>
#include <cmath>

#include "base/debug_env.h"
#include "base/extreal.h"
#include "base/vunregex.h"
#include "base/vunstringvector.h"
#include "base/vunts.h"
#include "containers/umatrix.h"
#include "containers/uvector.h"
#include "variant/vuncolor.h"
#include "variant/vunimage.h"
#include "variant/vunvariant.h"

namespace {

// Appends "{", the texts `item(i)` for i below `n` separated by ",", "}".
template <class Item>
VunString braced(int n, Item item) {
    VunString out("{");
    for (int i = 0; i < n; ++i) {
        if (i > 0) out.append(',');
        out += item(i);
    }
    out.append('}');
    return out;
}

// One "0" or "1" per bit.
VunString bitText(const VunBitSet& bits) {
    VunString out(bits.size(), '0');
    for (int i = 0; i < bits.size(); ++i)
        if (bits.at(i)) out.qSetAt(i, '1');
    return out;
}

VunString failed(bool* ok) {
    if (ok) *ok = false;
    return VunString("");
}

}  // namespace

VunString VunVariant::toString(bool* ok) const {
    if (ok) *ok = true;
    switch (type()) {
    case vvNull: return VunString("");
    case vvString: return atString();
    case vvInt: return i64toa(atInt());
    case vvReal: return dspectoa(atReal(), xrealSpec(), "%g");
    case vvVVector: return atVVector().toString();
    case vvBitVector: return bitText(atBitVector());
    case vvRegex: return atRegex().pattern();
    case vvBool: return VunString(atBool() ? "1" : "0");
    case vvSVector: {
        const VunStringVector& v = atSVector();
        return braced(v.size(), [&](int i) { return v[i]; });
    }
    case vvIVector: {
        const NumVector<int>& v = atIVector();
        return braced(v.size(), [&](int i) { return itoa(v[i], nullptr); });
    }
    case vvRVector: {
        const NumVector<double>& v = atRVector();
        return braced(v.size(), [&](int i) { return ftoa(v[i]); });
    }
    case vvIMatrix: return atIMatrix().toString(3, "     ", " ", "\n");
    case vvRMatrix: return atRMatrix().toString(3, "     ", " ", "\n");
    case vvType: return VunString("T") + i64toa(atInt());
    case vvColor: return atColor().hexName("#");
    case vvImage: return atImage().describe();
    case vvDate: return atDate().toString();
    case vvMap: return atMap().toString();
    default: return failed(ok);
    }
}

VunString VunVariant::toDressedString(bool* ok) const {
    if (type() == vvString) {
        if (ok) *ok = true;
        return VunString::dress(atString().cs(), true);
    }
    if (type() == vvSVector) {
        if (ok) *ok = true;
        const VunStringVector& v = atSVector();
        return braced(v.size(), [&](int i) { return VunString::dress(v[i].cs(), true); });
    }
    return toString(ok);
}

VunString VunVariant::toEvalString(bool* ok) const {
    switch (type()) {
    case vvNull:
        if (ok) *ok = true;
        return VunString("null");
    case vvString:
        if (ok) *ok = true;
        return VunString::dressSingleQuote(atString().cs(), true);
    case vvReal: {
        if (ok) *ok = true;
        // An infinite number (an overflow, a division by zero) has no
        // number text the evaluator reads ("inf" is a name there): it
        // is written as a number literal too large for a double, which
        // reads back as that infinity.
        if (xrealSpec() == DBSPEC_NUMBER && std::isinf(atReal()))
            return VunString(atReal() > 0 ? "1e999" : "-1e999");
        VunString text = dspectoa(atReal(), xrealSpec(), "");
        if (xrealSpec() == DBSPEC_NUMBER) return text;
        return VunString("Real('") + text + "')";
    }
    case vvBool:
        if (ok) *ok = true;
        return VunString(atBool() ? "yes" : "no");
    case vvVVector:
        if (ok) *ok = true;
        return atVVector().toEvalString();
    case vvSVector: {
        if (ok) *ok = true;
        const VunStringVector& v = atSVector();
        return braced(v.size(),
                      [&](int i) { return VunString::dressSingleQuote(v[i].cs(), true); });
    }
    default: return toString(ok);
    }
}

VunString VunVariant::toCsvEscapedString(char sep, bool* ok) const {
    const bool numberChar =
        std::isalnum(static_cast<unsigned char>(sep)) || sep == '+' || sep == '-' || sep == '.';
    VUN_CHECK_TEXT(!numberChar, "!isNumberChar(sep)");
    if (type() == vvInt || type() == vvReal) {
        if (ok) *ok = true;
        return toString(nullptr);
    }
    return toString(ok).escapedForCsv(sep);
}

VunString VunVariantVector::toString() const {
    VunString out;
    VariantVectorHelper<VunVariant, VunString>::toJSON(out, size(), getData(), 0);
    return out;
}

VunString VunVariantVector::toEvalString() const {
    return braced(size(), [&](int i) { return at(i).toEvalString(nullptr); });
}

VunString VunVariantMap::toString() const {
    VunString out;
    toJSON(out, 0);
    return out;
}

// ---- SQL literals ------------------------------------------------------

VunString variantToSqlString(const VunVariant& v, bool& quote, bool& blob) {
    blob = false;
    quote = false;
    switch (v.type()) {
    case vvNull: return VunString("NULL");
    case vvString: quote = true; return v.atString();
    case vvInt: return i64toa(v.atInt());
    case vvReal: return ftoa(v.atReal());
    case vvRegex: quote = true; return v.atRegex().pattern();
    default:
        // Blob bytes are written as a hexadecimal literal: between quotes
        // they would carry NUL bytes and backslashes into the statement.
        blob = true;
        return VunString("X'") + variantToSqlBlob(v).toHex() + "'";
    }
}

namespace {

// `text` between single quotes with the escapes of the MySQL client's
// escaping routine: NUL, line feed, carriage return, backslash, both quotes
// and Ctrl-Z get a backslash form.
VunString backslashQuoted(const VunString& text) {
    VunString out = VunString::reserved(text.length() + text.length() / 8 + 2);
    out.append('\'');
    const char* s = text.cs();
    for (int i = 0; i < text.length(); ++i) {
        const char c = s[i];
        const char* escape = nullptr;
        switch (c) {
        case '\0': escape = "\\0"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\\': escape = "\\\\"; break;
        case '\'': escape = "\\'"; break;
        case '"': escape = "\\\""; break;
        case '\032': escape = "\\Z"; break;
        default: break;
        }
        if (escape != nullptr) {
            out += escape;
        } else {
            out.append(c);
        }
    }
    out.append('\'');
    return out;
}

// `text` between single quotes with every single quote doubled; NUL bytes
// stay in the text.
VunString standardQuoted(const VunString& text) {
    VunString out = VunString::reserved(text.length() + 2);
    out.append('\'');
    const char* s = text.cs();
    for (int i = 0; i < text.length(); ++i) {
        if (s[i] == '\'') out.append('\'');
        out.append(s[i]);
    }
    out.append('\'');
    return out;
}

}  // namespace

VunString variantToEscapedSqlString(const VunVariant& v, SqlEscaping escaping) {
    bool quote = false;
    bool blob = false;
    VunString text = variantToSqlString(v, quote, blob);
    if (!quote) return text;
    return escaping == SqlEscaping::Backslash ? backslashQuoted(text) : standardQuoted(text);
}

VunString variantToEscapedSqlStringEx(const VunVariant& v, SqlEscaping escaping) {
    if (v.type() == vvReal) {
        if (v.xrealSpec() == DBSPEC_ND) return VunString("NULL");
        return ftoa(v.atReal());
    }
    if (v.type() == vvDate) return VunString("'") + v.atDate().toStringFmt("%Y-%m-%d") + "'";
    return variantToEscapedSqlString(v, escaping);
}
