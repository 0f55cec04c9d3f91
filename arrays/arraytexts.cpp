// Braced list texts of arrays and collections, the one-number formatter,
// and the display texts of the array classes built on them.
#include "arrays/arraytexts.h"

#include "arrays/arrayhelpers.h"
#include "arrays/basearrayvalues.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "base/validformat.h"
#include "base/vunmessages.h"
#include "base/vunts.h"
#include "values/classformats.h"
#include "values/valuemakers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Collections written inside one another: the writer recurses per level, so
// a value nested deeper than this is refused rather than let overflow the
// native stack.
constexpr int kMaxWriteNesting = 1000;
// asString, asShortString and write all test this one count, so a text that mixes them is held to
// a single limit; thread_local keeps the depth of one thread out of another's.
thread_local int writeNesting = 0;

// What a display text shows of the collections nested past
// kMaxWriteNesting levels: a text for the screen, which is no data form,
// is cut rather than refused.
constexpr const char* kTooDeepText = "{ ... }";

// Only an estimate for the first reservation; it sets no limit on the length of an item.
constexpr int kBytesPerItem = 10;
constexpr int kNumberBuffer = 1048;

// Returns one of its two pointers, never a copy, so the result lives only as long as they do. The
// check has to come before formatOne, because snprintf has undefined behaviour when a conversion
// does not match its argument. The fallback is not checked, so callers must pass one that fits the
// value.
const char* fittingFormat(const char* format, VType type, const char* fallback) {
    if (format == nullptr || *format == '\0' || !validFormat(format, type, nullptr))
        return fallback;
    return format;
}

template <class T>
VunString formatOne(T value, const char* format) {
    char text[kNumberBuffer];
    const int n = std::snprintf(text, sizeof text, format, value);
    if (n < 0) return VunString("");
    // snprintf returns the length without the terminator, so 1047 characters still fit the buffer
    // while 1048 would be cut. "%.2000f" of 1.0 gives 2002 characters and goes on to the second
    // pass.
    if (n < kNumberBuffer) return VunString(text, n);
    // A long output ("%.400f" of 1e300) is formatted again into a text of
    // its whole length.
    VunString whole = VunString::reserved(n + 1);
    whole.qAssignLength(n);
    // The size n + 1 leaves room for the terminator, which is not part of the length set above;
    // with n alone the last character would be lost.
    std::snprintf(whole.chars(), n + 1, format, value);
    return whole;
}

}  // namespace

VunString bracedList(int count, const char* separator, const ItemTextFn& item) {
    if (separator == nullptr || *separator == '\0') separator = ",";
    VunString text = VunString::reserved(count * kBytesPerItem);
    text += "{ ";
    for (int i = 0; i < count; ++i) {
        // The mark is taken before the separator is added, so an item that yields nothing takes
        // its separator away with it: with count 3 and item 1 failing, the text is cut back to "{
        // a" and the result is "{ a }".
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
    // A count of 0 gives "{  }" with two spaces, 1 gives "{ a }" and 3 gives "{ a, ...}". Only
    // item 0 is fetched, whatever the count.
    text += count <= 1 ? " }" : ", ...}";
    return text;
}

VunString formatNumber(double value, const char* format, VType type, const char* fallback) {
    return formatOne(value, fittingFormat(format, type, fallback));
}

VunString formatNumber(int value, const char* format, VType type, const char* fallback) {
    return formatOne(value, fittingFormat(format, type, fallback));
}

// At most one of the two answers is set: a fitting user format wins, and exactRealsOn() is asked
// only without one. The format is validated here, so realText can use it for each number without
// checking again.
RealWriting realWriting() {
    RealWriting how;
    const char* format = _getClassFormat(VTReal, nullptr);
    // "%f" is the class's own default, not a choice of the user's.
    if (format != nullptr && *format != '\0' && std::strcmp(format, "%f") != 0 &&
        validFormat(format, VTReal, nullptr))
        how.format = format;
    else
        how.exact = exactRealsOn();
    return how;
}

VunString realText(double value, const RealWriting& how, const char* fallback) {
    if (how.format != nullptr) return formatOne(value, how.format);
    if (how.exact) return roundTripText(value);
    return formatOne(value, fallback);
}

void writePiece(VunOut& out, const VunString& piece) {
    if (piece.length() > 0) writeToStream(out, piece.cs(), piece.length());
}

// ---- display texts of the array classes ------------------------------------

namespace {

// Adds element `pos` (1-based) of `array` to `out` through `text`; false
// when the position yields no element. The fetched element is released.
template <class Text>
bool addElementText(Value* array, int pos, VunString& out, Text text) {
    // The two calls count differently: at() takes the 1-based position, nameAt() the 0-based one.
    // The reference that at() hands out is given back by the release below, so the text must be
    // complete before it.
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
    if (writeNesting >= kMaxWriteNesting) return kTooDeepText;
    const NestingLevel level(writeNesting);
    // Elements get a null second format, so a nested list falls back to "," whatever separator was
    // chosen for this level.
    return bracedList(size(0, -1), format2, [&](int i, VunString& out) {
        return addElementText(this, i + 1, out,
                              [&](Value* v) { return v->asString(format, nullptr); });
    });
}

VunString BaseArrayValue::asShortString(char* format) {
    if (writeNesting >= kMaxWriteNesting) return kTooDeepText;
    const NestingLevel level(writeNesting);
    return bracedFirst(size(0, -1), [&](int i, VunString& out) {
        return addElementText(this, i + 1, out, [&](Value* v) { return v->asShortString(format); });
    });
}

void BaseArrayValue::print() { show("", nullptr, nullptr, false); }

VunString CollectionValue::asString(const char* format, const char* format2) {
    if (writeNesting >= kMaxWriteNesting) return kTooDeepText;
    const NestingLevel level(writeNesting);
    // Here format2 is passed on to the elements, so nested collections are separated in the same
    // way as the outer one.
    return bracedList(size(0, -1), format2, [&](int i, VunString& out) {
        return addElementText(this, i + 1, out,
                              [&](Value* v) { return v->asString(format, format2); });
    });
}

VunString IarrayValue::asString(const char* format, const char* format2) {
    // The null mark is tested before the number is formatted, and the callback always returns
    // true, so each position gets a text. The elements are plain numbers and nothing recurses,
    // hence no nesting count.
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

// ---- written forms ----------------------------------------------------------------

ArrayFormat parse_array_format(const char* format) {
    // For "A(x%5.2f,)..B" the parts come out as prefix "A", lead "x", spec "%5.2f", sep ",", dots
    // set and suffix "B". The pointer p only moves forward, each step starting where the one
    // before stopped.
    ArrayFormat parts;
    const char* p = format != nullptr ? format : "";
    while (*p != '\0' && *p != '(') parts.prefix.append(*p++);
    if (*p == '\0') return parts;
    ++p;
    while (*p != '\0' && *p != '%') parts.lead.append(*p++);
    // The lead ends only at "%" or at the end of the text, so without a "%" everything after the
    // "(" is lead, a ")" included, and the later parts stay empty.
    if (*p == '%') {
        parts.spec.append(*p++);
        while (*p != '\0') {
            const char c = *p++;
            parts.spec.append(c);
            // The first letter closes the conversion; flags, width and precision are no letters
            // and so stay inside the spec.
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) break;
        }
    }
    while (*p != '\0' && *p != ')') parts.sep.append(*p++);
    if (*p == ')') ++p;
    // p[1] is read only when p[0] is a dot, so the test never looks past the terminator.
    if (p[0] == '.' && p[1] == '.') {
        parts.dots = true;
        p += 2;
    }
    parts.suffix = p;
    return parts;
}

namespace {

constexpr RWStyle kVunStyle = static_cast<RWStyle>(1);
constexpr RWStyle kTextStyle = static_cast<RWStyle>(2);

// True when the user has quit the pager of the session output.
bool pagerQuit() {
    // Without an installed hook there is no pager to quit, so the writing loops run to their end.
    const VunHooks& hooks = vunHooks();
    return hooks.pagerQuit != nullptr && hooks.pagerQuit();
}

// The default conversion of an element type: the class's format, else the
// type's plain one.
VunString defaultElementFormat(VType element) {
    const char* format = _getClassFormat(element, nullptr);
    if (format != nullptr && *format != '\0') return format;
    switch (element) {
    case VTInteger: return "%d";
    case VTReal: return "%f";
    default: return "";
    }
}

}  // namespace

bool OrdinaryArrayValue::write(VunOut& out, const char* name, const char* format,
                               const char* separator, bool header, RWStyle style) {
    const VType element = getType(1);
    VunString conversion;
    VunString before, lead, between, after;
    if (format != nullptr && *format != '\0') {
        ArrayFormat parts = parse_array_format(format);
        // Only the conversion is checked and replaced; the texts around it are used even when the
        // conversion is wrong.
        if (validFormat(parts.spec.cs(), element, nullptr)) {
            conversion = parts.spec;
        } else {
            warn("wrong format '%s' for '%s', reset to the default\n", parts.spec.cs(),
                 Type(1).cs());
            conversion = defaultElementFormat(element);
            if (element == VTReal && realWriting().exact) conversion = "";
        }
        before = parts.prefix;
        lead = parts.lead;
        between = parts.sep;
        after = parts.suffix;
    } else {
        conversion = defaultElementFormat(element);
        // Reals going to a file without a format keep every digit (an empty
        // conversion: see RarrayValue::itemAsString).
        if (element == VTReal && realWriting().exact) conversion = "";
        between = separator != nullptr && *separator != '\0' ? separator : "\n";
        if (style == kVunStyle) {
            before = "{";
            // Inside braces the separator is fixed, so a separator passed by the caller counts
            // only in the other styles.
            between = ",";
            after = "}";
        } else {
            after = "\n";
        }
        if (header) {
            before += getTypePrefix();
            before += " ";
            before += name != nullptr ? name : "";
            before += "\n";
        }
    }
    writePiece(out, before);
    const int n = size(0, -1);
    // Quitting the pager stops the items only: the closing text is still written and the call
    // still reports success.
    for (int i = 0; i < n && !pagerQuit(); ++i) {
        // The lead goes before each item but the first and the separator after each but the last.
        // With "v=( %d,)" and items written as 1, 2 and 3 the result is "v=1, 2, 3".
        VunString piece = i > 0 ? lead : VunString("");
        piece += itemAsString(i, conversion.cs(), style);
        if (i + 1 < n) piece += between;
        writePiece(out, piece);
    }
    writePiece(out, after);
    return true;
}

bool BaseArrayValue::write(VunOut& out, const char* name, const char* format, const char* separator,
                           bool, RWStyle style) {
    // Checked before anything is written, so a refused style leaves no partial text in the output.
    if (style != kVunStyle && style != kTextStyle) {
        return vun_wrer(
            "use 'show/write object style=[xml,text]' to write collection in text "
            "format\n");
    }
    if (writeNesting >= kMaxWriteNesting) return vun_wrer("value nested too deeply to write\n");
    const NestingLevel level(writeNesting);
    writePiece(out, "{");
    const int n = size(0, -1);
    for (int i = 0; i < n && !pagerQuit(); ++i) {
        if (i > 0) writePiece(out, ",");
        const char* itemName = nameAt(i);
        if (itemName != nullptr && *itemName != '\0') {
            VunString named = itemName;
            named += "=";
            writePiece(out, named);
        }
        // adopt takes over the reference from at(), so it is given back on the early return too.
        // Elements are written without a header and in the braced style, whichever of the two
        // accepted styles the outer call had.
        ValueRef element = ValueRef::adopt(at(i + 1, nullptr));
        // A refusal deeper down ends the whole text.
        if (element && !element->write(out, name, format, separator, false, kVunStyle))
            return false;
    }
    writePiece(out, "}");
    return true;
}

void PictureScale::include(double v) {
    // A NaN has to be kept out here: as the first number it would become both bounds, and no later
    // comparison with it would be true.
    if (std::isnan(v)) return;
    if (empty_ || v < lo_) lo_ = v;
    if (empty_ || v > hi_) hi_ = v;
    empty_ = false;
}

// Taking 0.001 off the length keeps the largest number inside the text. For 0..10 and length 5 the
// scale is 0.4999, so 10 gives floor(4.999) = 4 and 5 gives floor(2.4995) = 2. Equal bounds would
// divide by zero, hence the fixed scale.
void PictureScale::fix() { scale_ = hi_ == lo_ ? 1.0 : (length_ - 0.001) / (hi_ - lo_); }

int PictureScale::position(double v) const {
    // The offset stays a double until it is known to be in range, since converting a NaN or an
    // oversized double to int is undefined. A NaN fails both comparisons and ends at 0.
    const double offset = std::floor((v - lo_) * scale_);
    if (offset >= length_ - 1) return length_ - 1;
    return offset > 0 ? static_cast<int>(offset) : 0;
}

template <class T>
Value* textPictureValue(const T* values, int n, const VunString& translate) {
    const int length = translate.length();
    // With length 0 the clamp in position() would give -1, an index before the text, so the empty
    // text is refused first.
    if (length == 0) {
        vun_wrer("empty s_translateString\n");
        return nullptr;
    }
    PictureScale scale(length);
    // Two passes are needed: the scale depends on the smallest and largest number, so no character
    // can be chosen until all have been seen.
    for (int j = 0; j < n; ++j) scale.include(values[j]);
    scale.fix();
    VunString picture = VunString::reserved(n);
    for (int j = 0; j < n; ++j) picture.append(translate.cs()[scale.position(values[j])]);
    return makeStringValue(picture);
}

// The template's body is in this source file only, so each element type used elsewhere must be
// instantiated here; a new one without its line fails at link time.
template Value* textPictureValue<int>(const int*, int, const VunString&);
template Value* textPictureValue<double>(const double*, int, const VunString&);
