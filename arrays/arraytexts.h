// The display texts that arrays and collections share: a braced list of
// item texts, its short form, and one number formatted by a user's format
// when that format fits the number's type.
#pragma once

#include "base/vtype.h"
#include "base/vunstring.h"

#include <functional>

// Adds the text of item `i` (0-based) to `out`; false when position `i`
// yields no item, which ends the list.
using ItemTextFn = std::function<bool(int i, VunString& out)>;

// "{ ", the texts of items 0 to count - 1 separated by `separator` (","
// when null or empty), " }". The text is reserved once at ten bytes a item.
VunString bracedList(int count, const char* separator, const ItemTextFn& item);

// "{ " and the text of item 0; then " }" when count <= 1, else ", ...}".
VunString bracedFirst(int count, const ItemTextFn& item);

// `value` formatted by `format` when it fits `type` ('i' or 'r'), else by
// `fallback`; the text holds the whole output, however long.
VunString formatNumber(double value, const char* format, VType type, const char* fallback);
VunString formatNumber(int value, const char* format, VType type, const char* fallback);

// How a real without a format of its own is written, settled once per
// text: by the real class's format when the user set one that fits reals
// (`format`), else, while an ExactRealsScope lives (a write to a file), in
// its shortest exact text (`exact`), else by the caller's fallback.
struct RealWriting {
    const char* format = nullptr;  // owned by the class object
    bool exact = false;
};
RealWriting realWriting();
// `value` as `how` says, `fallback` when neither applies.
VunString realText(double value, const RealWriting& how, const char* fallback);

// The parts of an array format: `prefix`, "(", `lead`, a conversion `spec`
// beginning with "%" and ending with its letter, `sep`, ")", `suffix`. Two
// dots right after the ")" are skipped and set `dots`. A format without "("
// is all prefix; a format ending early leaves the later parts empty.
struct ArrayFormat {
    VunString prefix, lead, spec, sep, suffix;
    bool dots = false;
};
ArrayFormat parse_array_format(const char* format);

class Value;
class VunOut;

// Writes `piece` to `out` (nothing for an empty piece).
void writePiece(VunOut& out, const VunString& piece);

// The mapping of a text picture from numbers to positions of a translate
// text of `length` characters: the numbers given to `include` fix the
// range lo..hi (NaN skipped); after `fix`, `position` gives
// floor((v - lo) * (length - 0.001) / (hi - lo)) (scale 1 when hi equals
// lo), taken in double and clamped into 0..length - 1 (a NaN gives 0).
class PictureScale {
public:
    explicit PictureScale(int length) : length_(length) {}
    void include(double v);
    void fix();
    int position(double v) const;

private:
    int length_;
    double lo_ = 0.0;
    double hi_ = 0.0;
    double scale_ = 1.0;
    bool empty_ = true;
};

// The text picture of `n` numbers over the characters of `translate`: with
// lo and hi the smallest and largest number, character j is the one at
// floor((values[j] - lo) * (length - 0.001) / (hi - lo)) (scale 1 when hi
// equals lo). Offsets are taken in double and every position is clamped
// into the text; a NaN takes the first character. A new string value of n
// characters; an empty `translate` reports "empty s_translateString" and
// gives null.
template <class T>
Value* textPictureValue(const T* values, int n, const VunString& translate);
