// Braced list texts of arrays and collections, the one-number formatter,
// and the display texts of the array classes built on them.
#include "arrays/arraytexts.h"

#include "arrays/basearrayvalues.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "io/validformat.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kBytesPerItem = 10;
constexpr int kNumberBuffer = 1048;

const char* fittingFormat(const char* format, VType type, const char* fallback) {
    if (format == nullptr || *format == '\0' || !validFormat(format, type, nullptr)) return fallback;
    return format;
}

template <class T>
VunString formatOne(T value, const char* format) {
    char text[kNumberBuffer];
    const int n = std::snprintf(text, sizeof text, format, value);
    if (n < 0) return VunString("");
    return VunString(text, n < kNumberBuffer ? n : kNumberBuffer - 1);
}

}  // namespace

VunString bracedList(int count, const char* separator, const ItemTextFn& item) {
    if (separator == nullptr || *separator == '\0') separator = ",";
    VunString text = VunString::reserved(count * kBytesPerItem);
    text += "{ ";
    for (int i = 0; i < count; ++i) {
        const int mark = text.length();
        if (i > 0) text += separator;
        if (!item(i, text)) {
            text.qAssignLength(mark);
            break;
        }
    }
    text += " }";
    return text;
}

VunString bracedFirst(int count, const ItemTextFn& item) {
    VunString text = VunString::reserved(kBytesPerItem);
    text += "{ ";
    if (count > 0) item(0, text);
    text += count <= 1 ? " }" : ", ...}";
    return text;
}

VunString formatNumber(double value, const char* format, VType type, const char* fallback) {
    return formatOne(value, fittingFormat(format, type, fallback));
}

VunString formatNumber(int value, const char* format, VType type, const char* fallback) {
    return formatOne(value, fittingFormat(format, type, fallback));
}

// ---- display texts of the array classes ------------------------------------

namespace {

// Adds element `pos` (1-based) of `array` to `out` through `text`; false
// when the position yields no element. The fetched element is released.
template <class Text>
bool addElementText(Value* array, int pos, VunString& out, Text text) {
    Value* element = array->at(pos, nullptr);
    if (element == nullptr) return false;
    const char* name = array->nameAt(pos - 1);
    if (name != nullptr && *name != '\0') {
        out += name;
        out += "=";
    }
    out += text(element);
    element->release();
    return true;
}

}  // namespace

VunString BaseArrayValue::asString(const char* format, const char* format2) {
    return bracedList(size(0, -1), format2, [&](int i, VunString& out) {
        return addElementText(this, i + 1, out, [&](Value* v) { return v->asString(format, nullptr); });
    });
}

VunString BaseArrayValue::asShortString(char* format) {
    return bracedFirst(size(0, -1), [&](int i, VunString& out) {
        return addElementText(this, i + 1, out, [&](Value* v) { return v->asShortString(format); });
    });
}

void BaseArrayValue::print() { show("", nullptr, nullptr, false); }

VunString CollectionValue::asString(const char* format, const char* format2) {
    return bracedList(size(0, -1), format2, [&](int i, VunString& out) {
        return addElementText(this, i + 1, out, [&](Value* v) { return v->asString(format, format2); });
    });
}

VunString IarrayValue::asString(const char* format, const char* format2) {
    return bracedList(size(0, -1), format2, [&](int i, VunString& out) {
        out += isNull(i) ? VunString("null") : formatNumber(item(i), format, VTInteger, "%d");
        return true;
    });
}

VunString RarrayValue::asString(const char* format, const char* format2) {
    return bracedList(size(0, -1), format2, [&](int i, VunString& out) {
        out += isNull(i) ? VunString("null") : formatNumber(item(i), format, VTReal, "%f");
        return true;
    });
}
