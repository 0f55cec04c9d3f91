// String arrays: two-index access to characters, regular-expression
// matching, concatenation, and the conversions to logical arrays and to
// arrays of values.
#include <cstring>
#include <memory>
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/collectionvalues.h"
#include "arrays/datevalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/date_misc.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "base/vunstringvector.h"
#include "values/classtable.h"
#include "values/classvalues.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/regexpstringvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace {

// Mutes the script error messages for its lifetime (the element indexing of
// two-index reads reports nothing of its own).
class MutedErrors {
public:
    // muteErrors hands back the earlier setting, which the destructor puts back. Nested scopes
    // therefore unwind correctly: an inner one ending leaves errors muted if the outer one had
    // muted them.
    MutedErrors() : before_(vunHooks().muteErrors(true)) {}
    ~MutedErrors() { vunHooks().muteErrors(before_); }
    // A copy would put the old setting back a second time, possibly in the middle of another muted
    // scope, so copying is ruled out.
    MutedErrors(const MutedErrors&) = delete;
    MutedErrors& operator=(const MutedErrors&) = delete;

private:
    bool before_;
};

// Whether `re` finds a match in the `n` bytes at `text` (-1: up to NUL).
bool matches(const VunRegex& re, const VunString& text, int n) {
    // The search starts at offset 0. The match position and length that the call fills in are
    // dropped, since the callers here need only a yes or no.
    int from = 0, len = 0, mstart = 0, mlen = 0, err = 0;
    return re.match(text.cs(), from, len, mstart, mlen, err, n);
}

// The text `at` of a concatenation operand: a string array's text or an
// integer array's number in decimal.
VunString operandText(Value* x, int i) {
    // Anything that is not a string array is cast to an integer array, so the caller must have
    // checked for these two types first, as add does. The index is zero-based and must lie inside
    // the operand.
    if (x->type() == VTSarray) return static_cast<SarrayValue*>(x)->text(i);
    return VunString::printf("%d", static_cast<IarrayValue*>(x)->storage().data[i]);
}

// The date the current date format reads in `text`; a null date otherwise.
Value* dateOf(const VunString& text, Interpreter* I) {
    const VunHooks& hooks = vunHooks();
    int count = 0;
    // The hook may be unset. The format list then stays null, no parsing is tried, and every text
    // becomes a null date.
    const void* formats =
        hooks.shellDateFormats != nullptr ? hooks.shellDateFormats(I, &count) : nullptr;
    Tdatetime date{};
    if (formats != nullptr &&
        string_to_date_by_format(text.cs(), &date, static_cast<const TDateFormatItem*>(formats),
                                 count))
        return new DateValue(date);
    return makeTypedNull(VTDate);
}

}  // namespace

// ---- two indexes -------------------------------------------------------------------------

Value* SarrayValue::indexEach(const int* positions, int count, Value* second, Interpreter* I) {
    // The new list belongs to the result from the next line on. Positions must already be
    // normalised to 1..size, because each is used directly as position - 1.
    auto* texts = new StringArray(count);
    auto* result = new SarrayValue(texts);
    MutedErrors muted;
    for (int k = 0; k < count; ++k) {
        // Each text is wrapped as a string value so that the second index follows the string's own
        // indexing rules. With positions 3 and 1 and second index 2, the result holds character 2
        // of text 3, then character 2 of text 1.
        ValueRef element(new StringValue(elements->data[positions[k] - 1]));
        ValueRef part = ValueRef::adopt(element->At(second, I));
        // An index that fails on one text gives an empty text instead of ending the loop, so the
        // result keeps exactly one entry per requested position.
        if (!part) {
            texts->data[k] = "";
        } else if (part->type() == VTString) {
            texts->data[k] = static_cast<StringValue*>(part.get())->text();
        } else {
            texts->data[k] = part->asString(nullptr, nullptr);
        }
    }
    // The result leaves with a count already added, as at() does for single elements, so both
    // paths of At give the caller the same kind of reference.
    result->addRef();
    return result;
}

// The first index picks texts and the second picks inside each of them. A single position yields
// whatever the string's own indexing returns; an index array or a range yields a string array
// through indexEach.
Value* SarrayValue::At(int n, Value** indexes, Interpreter* I) {
    if (n == 1) return At(indexes[0], I);
    if (n != 2) {
        vun_wrer("Invalid number of indexes for sarray\n");
        return nullptr;
    }
    Value* first = indexes[0];
    std::vector<int> positions;
    if (isPositionIndex(first)) {
        ValueRef element = ValueRef::adopt(at(static_cast<int>(integerOperand(first)), I));
        if (!element) return nullptr;
        // Muting starts only after the element has been fetched, so a message about a bad first
        // index still gets out, while a bad second index stays silent.
        MutedErrors muted;
        return element->At(indexes[1], I);
    }
    if (first->type() == VTIarray) {
        const Array<int>& list = static_cast<IarrayValue*>(first)->storage();
        for (int k = 0; k < list.size; ++k) {
            // Works on a copy, so normalising a position never alters the caller's index array.
            // All positions are checked before any text is read: one bad position rejects the
            // whole read.
            int pos = list.data[k];
            if (!normPosition(pos, elements->size)) return rangeError(pos, false), nullptr;
            positions.push_back(pos);
        }
    } else if (first->type() == VTRange) {
        auto* range = static_cast<RangeValue*>(first);
        int from = range->start();
        int to = range->end();
        if (!checkRange(from, to, elements->size, true)) return rangeError(-1, false), nullptr;
        // Both ends are included: a range of 2 to 4 selects texts 2, 3 and 4.
        for (int pos = from; pos <= to; ++pos) positions.push_back(pos);
    } else {
        return nullptr;
    }
    return indexEach(positions.data(), static_cast<int>(positions.size()), indexes[1], I);
}

bool SarrayValue::setIndValue(int n, Value** indexes, Value* v, Interpreter* I) {
    if (n == 1) return setIndValue(indexes[0], v, I);
    // Assignment takes single positions only. Index arrays and ranges, which At accepts as first
    // index, are refused here.
    if (n != 2 || !isPositionIndex(indexes[0]) || !isPositionIndex(indexes[1])) return false;
    int pos = static_cast<int>(integerOperand(indexes[0]));
    if (!normPosition(pos, elements->size)) return rangeError(pos, false);
    VunString& text = elements->data[pos - 1];
    const int length = text.length();
    // The second index is checked against the byte length of this one text, so the same index may
    // be valid for one element and out of range for its neighbour. An empty text has no valid
    // position.
    int c = static_cast<int>(integerOperand(indexes[1]));
    if (!normPosition(c, length)) {
        vun_wrer("index %d out of range [1:%d]\n", c, length);
        return false;
    }
    // A character or a one-byte text replaces the byte; a longer or an
    // empty text takes the character's place whole.
    VunString replacement("");
    if (v->type() == VTInteger && v->subtype() == VTChar) {
        replacement.append(static_cast<char>(integerOperand(v)));
    } else if (v->type() == VTString) {
        const VunString& given = static_cast<StringValue*>(v)->text();
        replacement += VunString(given.cs(), given.length());
    } else {
        return true;
    }
    // Rebuilds the text as the c - 1 bytes before the position, the replacement, and the bytes
    // after it. For "abcd" with c = 2 and "XY" that is "a" + "XY" + "cd" = "aXYcd"; an empty
    // replacement gives "acd".
    VunString changed(text.cs(), c - 1);
    changed += replacement;
    changed += VunString(text.cs() + c, length - c);
    text = changed;
    // The changed text may no longer fit between its neighbours, so the array must not go on
    // counting as sorted.
    sortedMark = 0;
    noteChange();
    return true;
}

Value* SarrayValue::length() {
    auto* lengths = new Array<int>(elements->size);
    // These are byte lengths, one integer per text in the same order.
    for (int i = 0; i < elements->size; ++i) lengths->data[i] = elements->data[i].length();
    return new IarrayValue(lengths, nullptr);
}

// ---- regular expressions ---------------------------------------------------------------

VunBitSet SarrayValue::matchMask(const VunRegex& re, bool invert) const {
    VunBitSet mask(elements->size, 0);
    for (int i = 0; i < elements->size; ++i) {
        // Comparing with invert covers both senses in one test: without it a bit is set for a
        // match, with it for a text that does not match.
        if (matches(re, elements->data[i], -1) != invert) mask.qSetBit(i);
    }
    return mask;
}

Value* SarrayValue::matchSelection(Value* pattern, bool invert) {
    // temp is declared here, not inside compiledPattern, so that a regex held by it lives as long
    // as the pointer used on the next lines.
    SharedRegex temp;
    const VunRegex* re = compiledPattern(pattern, temp);
    if (re == nullptr) return nullptr;
    return maskSelection(this, matchMask(*re, invert));
}

Value* SarrayValue::match(Value* x) {
    if (x->type() != VTString) return BaseArrayValue::match(x);
    return matchSelection(x, false);
}

Value* SarrayValue::nmatch(Value* x) {
    // For a text pattern the inversion happens while the mask is built. Other patterns go through
    // match first, and the outcome is negated; the held reference releases that intermediate
    // value.
    if (x->type() == VTString) return matchSelection(x, true);
    ValueRef matched(match(x));
    if (!matched) return nullptr;
    return matched->nnot();
}

Value* SarrayValue::matchAssign(Value* x, Interpreter*) {
    // Dropping elements from a table column alone would leave it shorter than the other columns,
    // so an array that belongs to a table is refused.
    if (x->type() != VTString || ownerTable() != nullptr) return nullptr;
    SharedRegex temp;
    const VunRegex* re = compiledPattern(x, temp);
    if (re == nullptr) return nullptr;
    // The whole mask is computed before anything moves, because the loop below overwrites the
    // texts it was computed from.
    const VunBitSet keep = matchMask(*re, false);
    int kept = 0;
    for (int i = 0; i < elements->size; ++i) {
        // Kept elements slide down over dropped ones in one pass, and kept never runs ahead of i.
        // With texts 2 and 4 of four matching, text 2 moves to slot 0 and text 4 to slot 1, then
        // the last two slots are deleted.
        if (!keep.at(i)) continue;
        // The null flag has to travel with its text. The target slot may still carry the flag of a
        // dropped element, so it is written both ways, not only set.
        const bool null = isNull(i);
        elements->data[kept] = elements->data[i];
        if (null)
            setNull(kept);
        else
            clearNull(kept);
        ++kept;
    }
    // Taken before Delete, which shrinks the size this is computed from. The mask bits are cut by
    // the same range so that texts and flags stay aligned.
    const int dropped = elements->size - kept;
    if (dropped > 0) {
        elements->Delete(kept, dropped);
        removeMaskBits(kept, dropped);
    }
    sortedMark = 0;
    noteChange();
    return this;
}

int SarrayValue::matchKey(int i, Value* key, int) {
    // The index is zero-based. A key that is no text, a position outside the array and a pattern
    // that does not compile all count as no match.
    if (key->type() != VTString || i < 0 || i >= elements->size) return 0;
    SharedRegex temp;
    const VunRegex* re = compiledPattern(key, temp, true);
    if (re == nullptr) return 0;
    // Passes the real length, so bytes after an embedded NUL are searched too, unlike in
    // matchMask, which stops at the NUL.
    return matches(*re, elements->data[i], elements->data[i].length()) ? 1 : 0;
}

// ---- concatenation -----------------------------------------------------------------------

Value* SarrayValue::add(Value* x) {
    if (x->type() == VTString) {
        const VunString& tail = static_cast<StringValue*>(x)->text();
        auto* texts = new StringArray(elements->size);
        for (int i = 0; i < elements->size; ++i) {
            texts->data[i] = elements->data[i];
            texts->data[i] += tail;
        }
        return new SarrayValue(texts);
    }
    if (x->type() != VTSarray && x->type() != VTIarray) return BaseArrayValue::add(x);
    auto* other = static_cast<BaseArrayValue*>(x);
    const int right = other->size(0, -1);
    // The result is as long as the longer operand, and the part without a partner is taken as it
    // is. Texts "a", "b", "c" plus numbers 1, 2 give "a1", "b2", "c".
    const int count = elements->size > right ? elements->size : right;
    auto* texts = new StringArray(count);
    auto* result = new SarrayValue(texts);
    for (int i = 0; i < count; ++i) {
        if (i < elements->size) texts->data[i] = elements->data[i];
        if (i < right) texts->data[i] += operandText(x, i);
        // A null on either side makes the result null. The bounds tests come first because isNull
        // must not be asked about positions past the end of the shorter operand.
        if ((i < elements->size && isNull(i)) || (i < right && other->isNull(i)))
            result->setNull(i);
    }
    return result;
}

// Texts have no subtraction; the null result tells the caller so.
Value* SarrayValue::sub(Value*) { return nullptr; }

// ---- conversions -------------------------------------------------------------------------

namespace {

// A text the bit-set reader takes as a mask: '0' and '1' characters, with
// an optional trailing 'L'.
bool isMaskText(const VunString& text) {
    int n = text.length();
    // Only one 'L' at the very end is allowed: "0110L" passes and "01L1" does not. An empty text
    // passes as well.
    if (n > 0 && text[n - 1] == 'L') --n;
    for (int i = 0; i < n; ++i) {
        if (text[i] != '0' && text[i] != '1') return false;
    }
    return true;
}

}  // namespace

// Each text is read as a 0/1 mask; a text of other characters converts to
// nothing rather than reaching the reader's check.
Value* SarrayValue::asLarrayValue(Interpreter*) {
    const int n = elements->size;
    if (n == 0) return new LarrayValue(0, 0, 1);
    // All texts are checked before the result is created, so a failure leaves nothing half built.
    for (int i = 0; i < n; ++i) {
        if (!isMaskText(elements->data[i])) return nullptr;
    }
    // A single text keeps its own full width, without the limit applied below to several texts.
    if (n == 1) return new LarrayValue(VunBitSet::mask(elements->data[0]));
    // The last text sets the width for all. With "01", "0110" and "011" it is 3: the first is
    // padded by one cleared bit and the second is cut to three. The width must fit the short that
    // the constructor takes.
    const int bits = VunBitSet::mask(elements->data[n - 1]).size();
    if (bits == 0 || bits > 0x7fff) return nullptr;
    auto* result = new LarrayValue(static_cast<short>(bits));
    for (int i = 0; i < n; ++i) {
        VunBitSet element = VunBitSet::mask(elements->data[i]);
        // Texts of another length are cut or padded with cleared bits.
        if (element.size() > bits) element = element.mid(0, bits);
        if (element.size() < bits) element.resizeDataSafe(bits, false);
        result->addElementBits(element);
    }
    return result;
}

Value* SarrayValue::asArrayValue(Interpreter* I, VType element) {
    if (element == VTUnknown || element == VTString) return new SarrayValue(*elements, nullptr);
    if (element < 0 || element > 899) return nullptr;
    // Long integers have no element type of their own here: the array is typed as integer and
    // filled with BigIntValue items.
    auto* result = new ArrayValue(element == VTLong ? VTInteger : element);
    // Holds the new array so that each early return below releases it; handOver passes it on at
    // the end.
    ValueRef hold(result);
    if (element == VTDate || element == VTLong) {
        for (int i = 0; i < elements->size; ++i) {
            const VunString& text = elements->data[i];
            // A text that cannot be read as a date still adds an item, the null date from dateOf,
            // so positions match those of the source.
            ValueRef item(element == VTDate ? dateOf(text, I)
                                            : new BigIntValue(text, kOrdinaryFlags));
            result->Insert(item.get(), "", -1, false);
        }
        return handOver(hold);
    }
    auto* cls = static_cast<ClassValue*>(const_cast<void*>(classAt(I, element)));
    if (cls == nullptr) return nullptr;
    // Other element types are built by running the class constructor once per text, with that text
    // as its only argument.
    Value* constructor = cls->getConstructor();
    if (constructor == nullptr) {
        vun_wrer("can not find any suitable constructor");
        return nullptr;
    }
    result->setElementType(static_cast<VType>(cls->typeCode));
    for (int i = 0; i < elements->size; ++i) {
        // at() returns a value whose count is already raised, hence adopt; its positions start at
        // 1, hence i + 1.
        ValueRef argument = ValueRef::adopt(at(i + 1, I));
        Value* arguments[1] = {argument.get()};
        ValueRef item(constructor->run(1, arguments, I));
        // One failed element abandons the whole conversion, unlike the date branch, which puts a
        // null in its place.
        if (!item) {
            vun_wrer("can not convert element number '%d'", i + 1);
            return nullptr;
        }
        if (result->Insert(item.get(), "", -1, false) <= 0) {
            vun_wrer("can not add element number '%d'", i + 1);
            return nullptr;
        }
    }
    return handOver(hold);
}

Value* SarrayValue::asParsedArrayValue(VType element, Interpreter* I) {
    auto* result = new ArrayValue(element);
    ValueRef hold(result);
    const VunHooks& hooks = vunHooks();
    for (int i = 0; i < elements->size; ++i) {
        Value* parsed = hooks.evaluateText != nullptr
                            ? static_cast<Value*>(hooks.evaluateText(elements->data[i].cs(), I))
                            : nullptr;
        ValueRef value = ValueRef::adopt(parsed);
        // A missing evaluator, a failed evaluation and a value of another type all become a typed
        // null, so the result has the element type throughout and the same length as the source.
        if (!value || value->type() != element) value = ValueRef(makeTypedNull(element));
        result->Insert(value.get(), "", -1, false);
    }
    return handOver(hold);
}

VunStringVector SarrayValue::asStringVector() const {
    VunStringVector list;
    for (int i = 0; i < elements->size; ++i) list.append(elements->data[i]);
    return list;
}
