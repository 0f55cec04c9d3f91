// String arrays: the text list, construction, element access and
// assignment, insertion and deletion, the orders of texts and conversions.
#include "arrays/sarrayvalues.h"

#include <cstdlib>
#include <cstring>

#include "arrays/arrayhelpers.h"
#include "arrays/arraytexts.h"
#include "arrays/arraysort.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "base/vunstringvector.h"
#include "values/classformats.h"
#include "base/specialsymbols.h"
#include "base/validformat.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace {

// Asks the processor for the shared header of `text` (whose count a copy
// raises and a release drops) ahead of its use. A text is one pointer to
// its header.
void prefetchHeader(const VunString& text) {
    // The copy below reads the text object as one bare pointer, which holds only while the class
    // has no other data; a change to its layout stops the build here.
    static_assert(sizeof(VunString) == sizeof(const void*), "a text is its header pointer");
    const void* header = nullptr;
    std::memcpy(&header, &text, sizeof header);
    // The second argument announces a write, since the reference count in the header is about to
    // change. A prefetch is only a hint and does not alter any data.
    if (header != nullptr) __builtin_prefetch(header, 1);
}

// Byte-wise unsigned order of two texts; a text without data reads as "".
int bytewise(const VunString& a, const VunString& b) {
    const int n = a.length() < b.length() ? a.length() : b.length();
    // Compares the common prefix, then lets the shorter text come first: "ab" against "abc" ties
    // over 2 bytes and 2 < 3 gives -1. With no common bytes memcmp is skipped, as a text without
    // data may have no pointer to give it.
    const int c = n > 0 ? std::memcmp(a.cs(), b.cs(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return threeWay(a.length(), b.length());
}

// The number a text reads as (the C library's decimal reader); false when
// no number can be read from it.
bool readNumber(const VunString& s, double& number) {
    if (s.isNull()) return false;
    char* end = nullptr;
    number = std::strtod(s.cs(), &end);
    // strtod leaves end at the start when it finds no number. Trailing characters do not matter:
    // "12abc" reads as 12, "abc" fails.
    return end != s.cs();
}

// The leading decimal integer of a text as strtol reads it, in 32 bits.
int leadingInteger(const VunString& s) {
    // Text without leading digits gives 0, the same as a text without data, so in a numeric
    // comparison such texts tie with "0".
    return s.isNull() ? 0 : static_cast<int>(std::strtol(s.cs(), nullptr, 10));
}

}  // namespace

void StringArray::insertAt(int pos, const VunString& s) {
    // A position equal to size is allowed and appends. Anything outside is ignored without a
    // message.
    if (pos < 0 || pos > size) return;
    Array<VunString>::insertAt(pos, s);
}

void StringArray::TrimRight() {
    for (int i = 0; i < size; ++i) data[i].trimTrailingSpaces();
}

void StringArray::TrimLeft() {
    for (int i = 0; i < size; ++i) data[i].trimLeadingSpaces();
}

void StringArray::TrimSpaces() {
    for (int i = 0; i < size; ++i) {
        data[i].trimLeadingSpaces();
        data[i].trimTrailingSpaces();
    }
}

VunString StringArray::sumSep(bool unique, const char* sep) const {
    if (sep == nullptr) sep = ",";
    VunString joined("");
    for (int i = 0; i < size; ++i) {
        const VunString& s = data[i];
        // Each text is compared only with its direct predecessor, so repeats vanish fully only
        // from a sorted list: a, a, b, a gives "a,b,a". The length test comes first, so memcmp
        // never reads past the shorter text.
        if (unique && i > 0 && s.length() == data[i - 1].length() &&
            (s.length() == 0 || std::memcmp(s.cs(), data[i - 1].cs(), s.length()) == 0))
            continue;
        // The first text is never skipped, so whatever follows needs a separator in front of it
        // and none is left dangling at the end.
        if (i > 0) joined += sep;
        joined += s;
    }
    return joined;
}

SarrayValue::SarrayValue(int n, const char* text, unsigned flags)
    : OrdinaryArrayValue(VTSarray, flags | kFlagCollection), elements(new StringArray(n)) {
    const VunString fill = text != nullptr ? VunString(text) : VunString("");
    for (int i = 0; i < elements->size; ++i) elements->data[i] = fill;
    // A null fill text means an array of nulls: the slots hold empty texts and every mask bit is
    // set. An empty array needs no mask.
    if (text == nullptr && n > 0) nullMask = new VunBitSet(n, 1);
}

// Takes over the list itself without copying. It must come from new, and the caller must not
// delete it, because the destructor does.
SarrayValue::SarrayValue(StringArray* list, unsigned flags)
    : OrdinaryArrayValue(VTSarray, flags | kFlagCollection), elements(list) {}

// Copies the list, so the caller's own stays independent of this array.
SarrayValue::SarrayValue(const StringArray& list, VunBitSet* mask, unsigned flags)
    : OrdinaryArrayValue(VTSarray, flags | kFlagCollection), elements(new StringArray(list)) {
    setNullMask(mask);
}

SarrayValue::SarrayValue(const VunString* texts, int n, unsigned flags)
    : OrdinaryArrayValue(VTSarray, flags | kFlagCollection), elements(new StringArray(n)) {
    for (int i = 0; i < n; ++i) elements->data[i] = texts[i];
}

SarrayValue::SarrayValue(const char* const* texts, int n, unsigned flags)
    : OrdinaryArrayValue(VTSarray, flags | kFlagCollection), elements(new StringArray(n)) {
    // A null pointer becomes an empty text and not a null element; no mask is made here.
    for (int i = 0; i < n; ++i) elements->data[i] = VunString(texts[i] != nullptr ? texts[i] : "");
}

SarrayValue::SarrayValue(const VunStringVector& list, unsigned flags)
    : OrdinaryArrayValue(VTSarray, flags | kFlagCollection),
      elements(new StringArray(list.size())) {
    for (int i = 0; i < list.size(); ++i) elements->data[i] = list[i];
}

SarrayValue::SarrayValue(const Array<int>& numbers, const VunBitSet* mask, unsigned flags)
    : OrdinaryArrayValue(VTSarray, flags | kFlagCollection),
      elements(new StringArray(numbers.size)) {
    // Null positions get the text of their stored number too; only the mask set afterwards marks
    // them as null.
    for (int i = 0; i < numbers.size; ++i)
        elements->data[i] = VunString::printf("%d", numbers.data[i]);
    setNullMask(mask);
}

SarrayValue::SarrayValue(const Array<double>& numbers, const VunBitSet* mask, unsigned flags)
    : OrdinaryArrayValue(VTSarray, flags | kFlagCollection),
      elements(new StringArray(numbers.size)) {
    // The format is looked up once, so all the numbers of one conversion are written the same way.
    const VunString format = realFormat();
    for (int i = 0; i < numbers.size; ++i) {
        elements->data[i] = formatNumber(numbers.data[i], format.cs(), VTReal, "%f");
    }
    setNullMask(mask);
}

VunString SarrayValue::realFormat() {
    const VunHooks& hooks = vunHooks();
    const char* override =
        hooks.realFormatOverride != nullptr ? hooks.realFormatOverride() : nullptr;
    // A non-empty override wins and is returned without the format check below. Otherwise the
    // format of the real class applies, "%g" where there is none, and "%f" where the one found is
    // not valid for reals.
    if (override != nullptr && *override != '\0') return override;
    const char* format = _getClassFormat(VTReal, nullptr);
    if (format == nullptr) format = "%g";
    if (!validFormat(format, VTReal, nullptr)) format = "%f";
    return format;
}

SarrayValue::~SarrayValue() {
    // Each text drops a count in its own header: the headers are fetched a
    // few texts early, as the gather does, before the block goes.
    // A short array (a split's pieces) has nothing to fetch ahead: its
    // block's own destruction releases the texts.
    constexpr int kAhead = 16;
    VunString* texts = elements->data;
    // Texts are released one by one only when this list owns its block and is longer than the
    // look-ahead. With n at 0 the loop is skipped and delete does all the work.
    const int n = elements->owns && elements->size > kAhead ? elements->size : 0;
    for (int k = 0; k < n; ++k) {
        // Near the end there is no text 16 places ahead, so the prefetch stops while the releasing
        // goes on.
        if (k + kAhead < n) prefetchHeader(texts[k + kAhead]);
        texts[k] = VunString();
    }
    delete elements;
}

Value* SarrayValue::makeCopy() {
    auto* copy = new SarrayValue(*elements, nullptr, kOrdinaryFlags);
    copyArrayStateTo(copy);
    return copy;
}

// The fill text is "" and not null, so the empty array starts without a null mask.
Value* SarrayValue::makeEmpty() { return new SarrayValue(0, ""); }

VType SarrayValue::getType(int level) {
    // Level 0 is the array itself and level 1 its elements; nothing lies deeper.
    if (level == 0) return VTSarray;
    return level == 1 ? VTString : VTUnknown;
}

int SarrayValue::size(int k, int i) {
    // Level 0 counts the elements. On other levels i is a zero-based element whose text length is
    // returned, 0 when it lies outside, and -1 asks for the symbolic last position instead.
    if (k == 0) return elements->size;
    if (i == -1) return kLastPosition;
    return i >= 0 && i < elements->size ? elements->data[i].length() : 0;
}

Value* SarrayValue::at(int pos, Interpreter*) {
    if (!checkElementPosition(pos)) return nullptr;
    // Positions start at 1 here while the mask and the list start at 0. The value is returned with
    // a count added, which the caller has to release or adopt.
    Value* v = isNull(pos - 1) ? makeTypedNull(VTString) : new StringValue(elements->data[pos - 1]);
    v->addRef();
    return v;
}

bool SarrayValue::set_at(int pos, Value* v) {
    // storeElement is given two steps: how to turn a value of another type into a string, and how
    // to put the text into its zero-based slot.
    return storeElement(
        pos, v, VTString, [](Value* x) { return x->asStringValue(nullptr); },
        [this](Value* x, int i) { elements->data[i] = static_cast<StringValue*>(x)->text(); });
}

int SarrayValue::compare(int i, int j, int descending, int numeric, int nocase) {
    // Without a null mask no element is null: the look-ups are spared.
    if (nullMask != nullptr && (isNull(i) || isNull(j)))
        return BaseArrayValue::compare(i, j, descending, numeric, nocase);
    const VunString& a = elements->data[i];
    const VunString& b = elements->data[j];
    int result;
    if (numeric) {
        // Numeric order looks only at the leading integers: "9" comes before "10", whereas as
        // texts "10" comes first. nocase has no effect in this branch.
        result = threeWay(leadingInteger(a), leadingInteger(b));
    } else {
        const int c = a.compare(b, nocase ? CaseInsensitive : CaseSensitive);
        // Reduced to -1, 0 or 1 so that the result has one fixed range and can be negated without
        // overflow for descending order.
        result = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return descending ? -result : result;
}

void SarrayValue::swap(int i, int j, int rows, BaseArrayValue* other) {
    swapStored<VunString>(*elements, i, j, rows, other);
}

void SarrayValue::reorder(const int* order, int n) {
    reorderStored<VunString>(*elements, order, n);
}

void SarrayValue::insertOne(int pos, const VunString& s, bool null) {
    insertStored<VunString>(*elements, pos, s, null);
}

int SarrayValue::Insert(Value* v, const char*, int at, bool) {
    // Positions are zero-based here, unlike in at(): -1 or the size appends, and 0 inserts in
    // front. The return value is 1 for an insertion and 0 for a refusal.
    if (at == -1) at = elements->size;
    if (at < 0 || at > elements->size) return 0;
    sortedMark = 0;
    switch (v->type()) {
    // A string array is spliced in element by element and its own null flags are consulted, so one
    // call may add many elements or none.
    case VTSarray: {
        auto* source = static_cast<SarrayValue*>(v);
        insertAllStored<VunString>(*elements, *source->elements, source, at, VunString(""));
        return 1;
    }
    case VTString: insertOne(at, static_cast<StringValue*>(v)->text(), false); return 1;
    case VTNull: insertOne(at, "", true); return 1;
    default: break;
    }
    // Other kinds of array are refused; otherwise the conversion below could squeeze a whole array
    // into one text.
    if (v->isArray()) return 0;
    ValueRef converted = heldConversion(v, v->convert(VTString, nullptr));
    if (!converted) return 0;
    if (converted->type() == VTString) {
        insertOne(at, static_cast<StringValue*>(converted.get())->text(), false);
    } else {
        // The conversion succeeded but gave something other than a string, which is stored as a
        // null element over an empty text.
        insertOne(at, "", true);
    }
    return 1;
}

bool SarrayValue::Delete(int pos, int count, int rows) {
    return deleteStored<VunString>(*elements, pos, count, rows);
}

void SarrayValue::appendNull() { insertOne(elements->size, "", true); }

bool SarrayValue::InsertFrom(BaseArrayValue* source, int sourcePos, int at) {
    // Only another string array lets texts be copied straight from list to list; other sources
    // take the general route of the base class.
    if (source->type() != VTSarray) return BaseArrayValue::InsertFrom(source, sourcePos, at);
    return insertFromStored<VunString>(*elements, *static_cast<SarrayValue*>(source)->elements,
                                       source, sourcePos, at);
}

bool SarrayValue::appendRows(BaseArrayValue* source, const int* rows, int n) {
    if (source->type() != VTSarray) return BaseArrayValue::appendRows(source, rows, n);
    // Null cells share one empty text, as the copies of the others share theirs.
    const VunString empty("");
    // Copying a text raises the count in its header, which lies apart from
    // the others: fetching it a few rows early hides most of the wait.
    return appendStoredRows<VunString>(*elements, *static_cast<SarrayValue*>(source)->elements,
                                       source, rows, n, empty, prefetchHeader);
}

Value* SarrayValue::appendAssign(Value* x, bool, Interpreter*) {
    // Insert treats -1 as the end and answers 0 for a value it cannot take, which becomes the
    // script error below.
    if (Insert(x, "", -1, false) > 0) return this;
    vun_wrer("type mismatch\n");
    return nullptr;
}

int SarrayValue::compareKey(int i, Value* key) {
    switch (key->type()) {
    case VTString:
        // Nulls come before every text. The null key keeps to the same order: it equals a null
        // element and lies below all others.
        if (isNull(i)) return -1;
        return bytewise(elements->data[i], static_cast<StringValue*>(key)->text());
    case VTNull: return isNull(i) ? 0 : 1;
    default: {
        ValueRef text(key->asStringValue(nullptr));
        // A key that cannot be turned into a string has no place in the order; the element is
        // reported as smaller.
        if (!text || text->type() != VTString) return -1;
        return bytewise(elements->data[i], static_cast<StringValue*>(text.get())->text());
    }
    }
}

VunString SarrayValue::itemAsString(int position, const char*, int style) {
    // Null is written without quotes, so in the quoted form it differs from an element whose text
    // is the word null. Style 2 returns the text raw, with neither quotes nor escapes.
    if (isNull(position)) return "null";
    if (style == 2) return elements->data[position];
    VunString quoted("\"");
    replaceSpecialSymbols(elements->data[position], quoted, false);
    quoted += "\"";
    return quoted;
}

int SarrayValue::index(const VunString& text) {
    for (int i = 0; i < elements->size; ++i) {
        const VunString& s = elements->data[i];
        // A text without data matches only another one without data, not an empty text. The result
        // is a position from 1, and 0 means not found.
        if (s.isNull() != text.isNull()) continue;
        if (s.isNull() || s.equals(text)) return i + 1;
    }
    return 0;
}

// ---- conversions and fixed texts --------------------------------------------------------------

// A text that reads as no number, or as one outside 32 bits, gives a null
// element; a real text is rounded half up.
Value* SarrayValue::asIarrayValue(Interpreter*) {
    auto* numbers = new Array<int>(elements->size);
    auto* result = new IarrayValue(numbers, nullptr);
    // The source's nulls go in first; the loop then only adds nulls for texts that cannot be
    // converted.
    result->setNullMask(nullMask);
    for (int i = 0; i < elements->size; ++i) {
        double number = 0;
        // The limits keep the rounded value within 32 bits: 2147483647.4 still rounds to
        // 2147483647, while 2147483647.5 would round up to one more. A NaN fails both comparisons
        // and so becomes null.
        const bool read = readNumber(elements->data[i], number) && number > -2147483648.5 &&
                          number < 2147483647.5;
        numbers->data[i] = read ? roundHalfUp(number) : 0;
        if (!read) result->setNull(i);
    }
    return result;
}

// A text from which no number can be read gives a null element.
Value* SarrayValue::asRarrayValue(Interpreter*) {
    auto* numbers = new Array<double>(elements->size);
    auto* result = new RarrayValue(numbers, nullptr);
    result->setNullMask(nullMask);
    for (int i = 0; i < elements->size; ++i) {
        double number = 0;
        // No range limit is needed for reals, so anything strtod can read is kept, including
        // infinities and NaN.
        const bool read = readNumber(elements->data[i], number);
        numbers->data[i] = read ? number : 0.0;
        if (!read) result->setNull(i);
    }
    return result;
}

Value* SarrayValue::asSarrayValue(Interpreter*) { return makeCopy(); }

VunString SarrayValue::getTypePrefix() { return "#>S"; }
VunString SarrayValue::getDefFileName() { return "sarray"; }
VunString SarrayValue::getDefName() { return "S_out"; }
bool SarrayValue::isBinWritable() { return true; }
bool SarrayValue::isTextWritable() { return true; }

bool SarrayValue::sortStorage(bool descending, bool nocase) {
    noteChange();
    // The last index is inclusive, so an empty array passes -1 as its end.
    hsort(elements->data, 0, elements->size - 1, descending, nocase, nullptr);
    return true;
}
