// The JSON-like text of collections, element vectors and maps of variants,
// laid out with indentation. Every writer appends to one string.
#include "base/debug_env.h"
#include "base/vunstringvector.h"
#include "base/vunts.h"
#include "containers/uvector.h"
#include "variant/vunvariant.h"

namespace {

// Appends `n` blanks in runs rather than one by one.
void appendBlanks(VunString& out, int n) {
    static const char kBlanks[] =
        "                                                                ";
    constexpr int kRun = int(sizeof(kBlanks)) - 1;
    // The loop stops with n at most kRun, so one last append takes the remainder. A zero or
    // negative n adds nothing.
    for (; n > kRun; n -= kRun) out.qAdd(kRun, kBlanks);
    if (n > 0) out.qAdd(n, kBlanks);
}

// Appends the double-quoted C literal of `text`.
void appendDressed(VunString& out, const VunString& text) {
    out += VunString::dress(text.cs(), true);
}

// Appends the real text `text`, with a "0" after a final point.
void appendRealText(VunString& out, const VunString& text) {
    out += text;
    // A text such as "3." becomes "3.0", because JSON wants a digit after the point. The length is
    // tested first, so last() is asked only of a text that has a character.
    if (text.length() > 0 && text.last() == '.') out.append('0');
}

// A null or a bool does not count as flat, so a single one puts the whole vector on separate
// lines.
bool isFlatElement(const VunVariant& v) {
    return v.type() == vvString || v.type() == vvInt || v.type() == vvReal;
}

// True for n = 0, so toJSON writes an empty vector as two brackets on one line.
bool allFlat(int n, const VunVariant* elements) {
    for (int i = 0; i < n; ++i)
        if (!isFlatElement(elements[i])) return false;
    return true;
}

// Makes `out` a private, non-null string so that the q forms can append.
void prepare(VunString& out) {
    if (out.isNull()) out = VunString("");
    out.unlink();
}

void closeText(VunString& out) { out.qTerminate(); }

}  // namespace

template <class V, class S>
void VariantVectorHelper<V, S>::toJSON(S& out, int n, const V* elements, int level) {
    prepare(out);
    // One element that is not flat changes the layout of all: strings and numbers alone give [ 1,
    // 2 ] on the current line, otherwise each element goes on a line of its own.
    const bool flat = allFlat(n, elements);
    if (flat) {
        out.qAdd(2, "[ ");
    } else {
        appendBlanks(out, level);
        out.qAdd(2, "[\n");
    }
    for (int i = 0; i < n; ++i) {
        const V& e = elements[i];
        if (i > 0) out.qAdd(2, flat ? ", " : ",\n");
        // A map writes its own indentation before its brace. A flat inner vector writes none and
        // relies on these blanks.
        if (!flat && e.type() != vvMap) appendBlanks(out, level + 1);
        switch (e.type()) {
        case vvNull: out.qAdd(4, "null"); break;
        case vvString: appendDressed(out, e.atString()); break;
        case vvVVector: {
            const VunVariantVector& c = e.atVVector();
            toJSON(out, c.size(), c.getData(), level + 2);
            break;
        }
        case vvVector: vectorToJSON(out, e.atVector(), level + 2); break;
        case vvMap: e.atMap().toJSON(out, level + 2); break;
        case vvReal: appendRealText(out, e.toString(nullptr)); break;
        default: out += e.toString(nullptr); break;
        }
    }
    if (flat) {
        out.qAdd(2, " ]");
    } else {
        // The last element leaves its line open. There is at least one element here, since an
        // empty vector is flat.
        out.qAdd(1, "\n");
        appendBlanks(out, level);
        out.qAdd(1, "]");
    }
    closeText(out);
}

template <class V, class S>
void VariantVectorHelper<V, S>::vectorToJSON(S& out, const URefPointer<VunAbstractVector>& v,
                                             int level) {
    VUN_CHECK_TEXT(v.notNull(), "p");
    prepare(out);
    appendBlanks(out, level);
    // This layout has no one-line form: an empty vector gives the two brackets with an empty line
    // between them.
    out.qAdd(2, "[\n");
    const int n = v->size();
    for (int i = 0; i < n; ++i) {
        if (i > 0) out.qAdd(2, ",\n");
        appendBlanks(out, level + 1);
        out += v->at(i).toString(nullptr);
    }
    out.qAdd(1, "\n");
    appendBlanks(out, level);
    out.qAdd(1, "]");
    closeText(out);
}

// The member templates are defined in this source file, so other files can link to them only
// through this instantiation.
template class VariantVectorHelper<VunVariant, VunString>;

namespace {

// Appends "[", the texts of the elements separated by ",", then "]".
void appendBracketed(VunString& out, const VunStringVector& texts, bool reals) {
    // Texts go in as they are, so string elements must arrive already quoted. With `reals`, "1."
    // and "2.5" give [1.0,2.5]; an empty list gives [].
    out.append('[');
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0) out.append(',');
        if (reals) {
            appendRealText(out, texts[i]);
        } else {
            out += texts[i];
        }
    }
    out.append(']');
}

}  // namespace

void VunVariantMap::toJSON(VunString& out, int level) const {
    using Helper = VariantVectorHelper<VunVariant, VunString>;
    prepare(out);
    appendBlanks(out, level);
    out.qAdd(2, "{\n");
    bool first = true;
    for (auto it = begin(); it != end(); it.inc()) {
        if (!first) out.qAdd(2, ",\n");
        first = false;
        appendBlanks(out, level + 1);
        appendDressed(out, it.key());
        out.qAdd(2, ": ");
        const VunVariant& v = it.value();
        switch (v.type()) {
        case vvNull: out.qAdd(4, "null"); break;
        case vvString: appendDressed(out, v.atString()); break;
        case vvReal: appendRealText(out, ftoa(v.atReal())); break;
        case vvBool: out += v.atBool() ? "true" : "false"; break;
        case vvVVector: {
            const VunVariantVector& c = v.atVVector();
            // A flat vector stays on the line of its key. The other layout starts with its own
            // indentation, so it needs a fresh line first.
            if (!allFlat(c.size(), c.getData())) out.append('\n');
            Helper::toJSON(out, c.size(), c.getData(), level + 2);
            break;
        }
        case vvSVector: appendBracketed(out, v.atSVector().dressed(), false); break;
        case vvIVector:
        // toSVector turns the numbers into texts; only those of reals may need the added 0.
        case vvRVector: appendBracketed(out, v.toSVector(nullptr), v.type() == vvRVector); break;
        case vvVector:
            out.append('\n');
            Helper::vectorToJSON(out, v.atVector(), level + 2);
            break;
        case vvMap:
            out.append('\n');
            v.atMap().toJSON(out, level + 2);
            break;
        default: out += v.toString(nullptr); break;
        }
    }
    out.append('\n');
    appendBlanks(out, level);
    out.append('}');
}
