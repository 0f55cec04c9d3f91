// Variants read from text by a guess of their type, and the type of a
// column guessed from its texts or its values.
#include <cstdlib>

#include "base/debug_env.h"
#include "base/vunstringvector.h"
#include "variant/vunvariant.h"

namespace {

// True when strtol (base 10) takes the whole non-empty text; its value
// (clamped to the 64-bit range) goes to `v`.
bool wholeLong(const VunString& text, long* v) {
    if (text.isEmpty()) return false;
    char* end = nullptr;
    *v = std::strtol(text.cs(), &end, 10);
    return end == text.cs() + text.length();
}

bool wholeDouble(const VunString& text, double* v) {
    if (text.isEmpty()) return false;
    char* end = nullptr;
    *v = std::strtod(text.cs(), &end);
    return end == text.cs() + text.length();
}

}  // namespace

VunVariant VunVariant::createFromString(const VunString& text) {
    if (text.isEmpty()) return VunVariant(VunString(""));
    long i = 0;
    if (wholeLong(text, &i)) return VunVariant(i);
    double x = 0;
    if (wholeDouble(text, &x)) return VunVariant(x);
    return VunVariant(text);
}

VunVariant VunVariant::fromStringGuessSimpleType(const VunString& text, VunVariantType hint) {
    const bool nullHint = hint == vvNull;
    if (nullHint || hint == vvInt) {
        long i = 0;
        if (wholeLong(text, &i)) return VunVariant(i);
    }
    if (nullHint || hint == vvInt || hint == vvReal) {
        double x = 0;
        if (wholeDouble(text, &x)) return VunVariant(x);
    }
    if (nullHint && text.isEmpty()) return VunVariant();
    return VunVariant(text);
}

VunVariant VunVariant::fromStringGuessExtendedType(const VunString& text, VunVariantType hint) {
    if (hint == vvNull && text.isEmpty()) return VunVariant(VunString(""));
    return fromStringGuessSimpleType(text, hint);
}

VunVariantType VunVariant::guessSimpleType(const VunStringVector& texts, VunVariantType hint) {
    VunVariantType t = hint;
    for (int i = 0; i < texts.size(); ++i) t = fromStringGuessSimpleType(texts[i], t).type();
    return t;
}

VunVariantType VunVariant::guessColumnType(VunVariantType column, VunVariantType value) {
    const auto simple = [](VunVariantType t) {
        return t == vvNull || t == vvString || t == vvInt || t == vvReal;
    };
    if (simple(column) && simple(value)) {
        if (value == vvNull) return column;
        if (column == vvNull || column == value) return value;
        if (column == vvString || value == vvString) return vvString;
        return vvReal;  // Int and Real in either order
    }
    if (value == vvNull || value == column) return column;
    VUN_FAIL("Failed", "0");
}
