// The operators of the language on string values: concatenation,
// repetition, pattern match, membership, counting, comparison, byte and
// range indexing, editing, conversions, the short text and the packet body.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "arrays/datevalues.h"
#include "arrays/sarrayvalues.h"
#include "base/date_misc.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "base/vunts.h"
#include "values/classtable.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/packetbytes.h"
#include "values/realvalues.h"
#include "values/regexpstringvalues.h"
#include "values/scalarops.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"

namespace {

// A character is an integer value with its own subtype, so callers must make this test before a
// plain VTInteger test. Otherwise the character 67 would be added to a text as "67" instead of
// "C".
bool isCharacter(const Value* v) { return v->type() == VTInteger && v->subtype() == VTChar; }

// The low 32 bits of an integer operand.
int low32(const Value* v) { return static_cast<int>(integerOperand(v)); }

// The decimal text of an integer operand, all 64 bits of a long.
VunString integerText(const Value* v) {
    // Only the long subtype needs the 64-bit conversion; the other integers are written from their
    // low 32 bits.
    if (v->subtype() == kSubtypeLong) return i64toa(integerOperand(v));
    return itoa(low32(v), nullptr);
}

// The cast is unchecked, so the caller must have seen VTString first. The reference points into
// the value and must not be used after that value is dropped.
const VunString& textOf(Value* v) { return static_cast<StringValue*>(v)->text(); }

// Byte equality; the null string equals "".
bool sameBytes(const VunString& a, const VunString& b) {
    // The lengths are compared first, so memcmp stays inside both texts and zero bytes within a
    // text count like any others.
    return a.length() == b.length() && std::memcmp(a.cs(), b.cs(), a.length()) == 0;
}

// The byte order of strings: the first bytes as signed numbers (0 for an
// empty text), then the common bytes as unsigned, then the lengths.
int orderOf(const VunString& a, const VunString& b) {
    // The signed first byte puts bytes above 127 before ASCII: "\xE9" against "a" gives -23 - 97 =
    // -120, so it is the smaller.
    int d = static_cast<signed char>(a.cs()[0]) - static_cast<signed char>(b.cs()[0]);
    if (d != 0) return d;
    int n = a.length() < b.length() ? a.length() : b.length();
    // From the second byte on the order is unsigned: "a\xE9" comes after "ab", although "\xE9"
    // alone comes before "b". With equal common bytes the shorter text is smaller, as "ab" against
    // "abc" gives -1.
    d = std::memcmp(a.cs(), b.cs(), n);
    return d != 0 ? d : a.length() - b.length();
}

// Occurrences of the text `what` in `text` (a pattern string by its
// matches); -1 after a pattern error.
int countIn(const VunString& text, Value* what) {
    auto* s = static_cast<StringValue*>(what);
    // A plain string is searched for literally, by length, and can't fail; only the pattern branch
    // below can return -1.
    if (!s->isRegexp()) return text.countSubstr(s->text().length(), s->text().cs());
    SharedRegex temp;
    const VunRegex* re = compiledPattern(what, temp);
    return re != nullptr ? text.count(*re) : -1;
}

// The type order for a string against a value of another type.
Value* orderByType(Value* v, bool (*decide)(int self, int other)) {
    // An operand of unknown type has no place in the order, so the comparison gives no answer. For
    // the others the type weights alone decide, whatever the text contains.
    if (v->type() == VTUnknown) return nullptr;
    return sharedLogical(decide(getVTypeWeight(VTString), getVTypeWeight(v->type())));
}

// Whether the non-empty `text` begins or ends with ASCII white space (the
// bytes trimmedCopy takes off).
bool spaceAtAnEnd(const VunString& text) {
    // The text must not be empty, or the last index would be -1. Bytes go to isspace as unsigned
    // because a negative argument is undefined there, and the 0x80 limit keeps the bytes of
    // multibyte characters from counting as spaces.
    const auto first = static_cast<unsigned char>(text.cs()[0]);
    const auto last = static_cast<unsigned char>(text.cs()[text.length() - 1]);
    return (first < 0x80 && std::isspace(first) != 0) || (last < 0x80 && std::isspace(last) != 0);
}

// A copy of `text` without leading and trailing ASCII white space.
VunString trimmedCopy(const VunString& text) {
    VunString copy(text.cs(), text.length());
    char* buf = copy.chars();
    int len = copy.length();
    if (buf != nullptr) {
        // The trimming works inside the copy's own buffer and leaves the new length in len. The
        // length must then be set and the text terminated again, since number readers such as
        // strtod run to the terminating zero.
        VunString::trimSpaces(buf, len);
        copy.qAssignLength(len);
        copy.qTerminate();
    }
    return copy;
}

// The bytes to read a number from: `text` without white space at its
// ends. A text with none there is read in place; otherwise the trimmed
// copy is made in `holder`.
const char* numberText(const VunString& text, VunString& holder) {
    if (!text.isEmpty() && !spaceAtAnEnd(text)) return text.cs();
    // The returned pointer leads into holder, so the caller's holder must live as long as the
    // pointer is in use. An empty text also comes this way, which keeps spaceAtAnEnd within its
    // precondition.
    holder = trimmedCopy(text);
    return holder.cs();
}

}  // namespace

// ---- working copy ---------------------------------------------------------------

StringValue* StringValue::workingCopy() {
    // A string with at most one reference is changed in place, and the result is then this object
    // itself. Callers have to allow for that before they drop a result.
    if (refCount() <= 1) return this;
    return static_cast<StringValue*>(makeCopy());
}

namespace {

// The working copy of one operation: deleted again when the operation gives
// no answer or throws (a text too long for memory) before handing it over,
// unless it is the string itself.
class WorkingCopy {
public:
    // When the copy is the string itself, the guard owns nothing and its destructor leaves the
    // string alone.
    WorkingCopy(StringValue* self, StringValue* copy) : copy_(copy), owned_(copy != self) {}
    ~WorkingCopy() {
        if (owned_) dropTemporary(copy_);
    }
    // Two guards over one copy would both drop it, so copying is ruled out.
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;

    StringValue* operator->() const { return copy_; }
    // Hands the copy over as the operation's answer.
    StringValue* keep() {
        owned_ = false;
        return copy_;
    }
    // Hands the copy over as the answer `r` of the operation; null stays null.
    Value* answer(Value* r) {
        // With a null answer the guard keeps ownership and the destructor drops the copy. With any
        // other answer the caller takes it over.
        if (r != nullptr) owned_ = false;
        return r;
    }

private:
    StringValue* copy_;
    bool owned_;
};

}  // namespace

// ---- concatenation, repetition, match ---------------------------------------------

Value* StringValue::add(Value* v) {
    switch (v->type()) {
    case VTSarray: {
        // An array that others also hold is copied first, so they don't see their elements change.
        // An array with at most one reference is rewritten and returned itself.
        Value* array = v->refCount() > 1 ? v->makeCopy() : v;
        auto* strings = static_cast<SarrayValue*>(array);
        ValueRef element(new StringValue(VunString("")));
        auto* item = static_cast<StringValue*>(element.get());
        // The string goes in front of each element: "a" + ["x", "y"] gives ["ax", "ay"]. One
        // StringValue serves every slot with its text replaced each turn; text() counts from 0 and
        // set_at from 1, hence i + 1.
        for (int i = 0; i < strings->size(0, -1); ++i) {
            item->setText(text_ + strings->text(i));
            strings->set_at(i + 1, item);
        }
        return array;
    }
    case VTDate:
    case VTLogical: {
        WorkingCopy s(this, workingCopy());
        s->text_ += v->asString(nullptr, nullptr);
        return s.keep();
    }
    case VTInteger: {
        WorkingCopy s(this, workingCopy());
        // A character adds its byte and another integer its decimal digits: "ab" plus the
        // character 67 is "abC", plus the integer 67 it is "ab67".
        if (isCharacter(v))
            s->text_.append(static_cast<char>(low32(v)));
        else
            s->text_ += integerText(v);
        return s.keep();
    }
    case VTString: {
        WorkingCopy s(this, workingCopy());
        s->text_ += textOf(v);
        return s.keep();
    }
    default: return nullptr;
    }
}

// Unlike add, this changes the string itself, however many references it has. It returns null,
// with the text unchanged, when the operand has no string form.
Value* StringValue::addAssign(Value* v, Interpreter* I) {
    if (isCharacter(v)) {
        text_.append(static_cast<char>(low32(v)));
    } else if (v->type() == VTInteger) {
        text_ += integerText(v);
    } else if (v->type() == VTString) {
        text_ += textOf(v);
    } else {
        Value* converted = v->asStringValue(I);
        bool isText = converted != nullptr && converted->type() == VTString;
        if (isText) text_ += textOf(converted);
        // The text must be taken before this call, which may delete the converted value. For the
        // same reason the type test was saved in isText instead of being repeated afterwards.
        dropTemporary(converted, v);
        if (!isText) return nullptr;
    }
    return this;
}

Value* StringValue::mulAssign(Value* v, Interpreter*) {
    if (v->type() != VTInteger) return nullptr;
    // The count is passed with all 64 bits, not cut by low32.
    text_ = repeatedString(text_, integerOperand(v));
    return this;
}

Value* StringValue::mul(Value* v) {
    if (v->type() != VTInteger) return nullptr;
    WorkingCopy s(this, workingCopy());
    // mulAssign returns the object it worked on, so the answer here is the working copy, or this
    // string when it was not shared. The type was tested above to avoid a needless copy.
    return s.answer(s->mulAssign(v, nullptr));
}

// Replaces the text by the part the pattern matched. A non-string operand or a pattern that gives
// no regex returns null and leaves the text as it was.
Value* StringValue::matchAssign(Value* v, Interpreter*) {
    if (v->type() != VTString) return nullptr;
    SharedRegex temp;
    const VunRegex* re = compiledPattern(v, temp);
    if (re == nullptr) return nullptr;
    int from = 0, len = 0, mstart = 0, mlen = 0, err = 0;
    // The match is reported as a start offset and a length: in "ab12c" a pattern for digits gives
    // mstart 2 and mlen 2, so the text becomes "12". No match leaves an empty text, not null, and
    // nmatch relies on that.
    if (re->match(text_.cs(), from, len, mstart, mlen, err, text_.length()))
        text_ = VunString(text_.cs() + mstart, mlen);
    else
        text_ = VunString("");
    return this;
}

Value* StringValue::match(Value* v) {
    if (v->type() != VTString) return nullptr;
    WorkingCopy s(this, workingCopy());
    return s.answer(s->matchAssign(v, nullptr));
}

Value* StringValue::nmatch(Value* v) {
    Value* r = match(v);
    if (r == nullptr) return nullptr;
    // Emptiness is read before the drop, because textOf refers into r. If this string was not
    // shared, match worked in it and r is this, which must not be dropped here. A match of zero
    // length also counts as empty and gives true.
    bool empty = textOf(r).isEmpty();
    if (r != this) dropTemporary(r);
    return sharedLogical(empty);
}

// ---- membership, counting, pairing ------------------------------------------------

Value* StringValue::in(Value* v) {
    if (isCharacter(v)) return sharedLogical(text_.index(static_cast<char>(low32(v))) >= 0);
    if (v->type() != VTString) return nullptr;
    const VunString& what = textOf(v);
    // The empty text is contained in every string, the empty one included, and is answered without
    // a search.
    return sharedLogical(what.isEmpty() || text_.index(what.length(), what.cs()) >= 0);
}

Value* StringValue::nof(Value* v) {
    int n = 0;
    // Without an operand the answer is the length in bytes, so a multibyte character counts more
    // than once.
    if (v == nullptr) {
        n = text_.length();
    } else if (isCharacter(v)) {
        n = text_.count(static_cast<char>(low32(v)));
    } else if (v->type() == VTString) {
        n = countIn(text_, v);
        if (n < 0) return nullptr;
    } else {
        Value* converted = v->asStringValue(nullptr);
        // An operand of another type is counted by its string form. If it has none, n stays 0 and
        // the answer is 0, while a pattern error (-1) becomes null after the temporary has been
        // dropped.
        if (converted != nullptr && converted->type() == VTString) n = countIn(text_, converted);
        dropTemporary(converted, v);
        if (n < 0) return nullptr;
    }
    return new IntValue(n);
}

Value* StringValue::append(Value* v) {
    if (v->type() == VTSarray) {
        // The array is copied whatever its reference count, so the operand keeps its elements. The
        // string goes in at position 0, ahead of them.
        Value* copy = v->makeCopy();
        copy->Insert(this, "", 0, false);
        return copy;
    }
    if (v->type() == VTString) {
        VunString pair[2] = {text_, textOf(v)};
        return makeStringArrayValue(pair, 2);
    }
    return Value::append(v);
}

// ---- comparisons --------------------------------------------------------------------

Value* StringValue::eq(Value* v) {
    if (v->type() == VTString) return sharedLogical(sameBytes(text_, textOf(v)));
    // A character equals a text of exactly one byte. Both sides are cast to unsigned char, so a
    // code such as 233 equals the byte 0xE9 even where char is signed.
    if (isCharacter(v))
        return sharedLogical(text_.length() == 1 && static_cast<unsigned char>(text_.cs()[0]) ==
                                                        static_cast<unsigned char>(low32(v)));
    return nullptr;
}

Value* StringValue::neq(Value* v) {
    if (v->type() == VTString) return sharedLogical(!sameBytes(text_, textOf(v)));
    return nullptr;
}

// A character orders against a text by its code and the text's first byte
// (CharValue); a text asks the character, so that "a" > c and c < "a" give
// one answer.
Value* StringValue::ls(Value* v) {
    if (v->type() == VTString) return sharedLogical(orderOf(text_, textOf(v)) < 0);
    // The operands change sides, so the comparison is mirrored too: text < c is asked as c > text.
    // In lse and gte the mirrored forms keep the equal case.
    if (isCharacter(v)) return v->gt(this);
    return orderByType(v, [](int self, int other) { return self < other; });
}

Value* StringValue::lse(Value* v) {
    if (v->type() == VTString) return sharedLogical(orderOf(text_, textOf(v)) <= 0);
    if (isCharacter(v)) return v->gte(this);
    return orderByType(v, [](int self, int other) { return other >= self; });
}

Value* StringValue::gt(Value* v) {
    if (v->type() == VTString) return sharedLogical(orderOf(text_, textOf(v)) > 0);
    if (isCharacter(v)) return v->ls(this);
    return orderByType(v, [](int self, int other) { return other < self; });
}

Value* StringValue::gte(Value* v) {
    if (v->type() == VTString) return sharedLogical(orderOf(text_, textOf(v)) >= 0);
    if (isCharacter(v)) return v->lse(this);
    return orderByType(v, [](int self, int other) { return self >= other; });
}

Value* StringValue::_add(Value*) { return nullptr; }
Value* StringValue::_mul(Value*) { return nullptr; }

// ---- bytes and ranges -----------------------------------------------------------

Value* StringValue::at(int p, Interpreter*) {
    if (!normPosition(p, text_.length())) {
        rangeError(p, true);
        return nullptr;
    }
    // The cast gives codes from 0 to 255; a signed char would turn the byte 0xE9 into -23.
    // Positions count from 1, hence p - 1.
    Value* c = new CharValue(static_cast<unsigned char>(text_.cs()[p - 1]));
    // The result leaves with a reference already counted, as the range result of At does, whereas
    // operators such as add return new values without one.
    c->addRef();
    return c;
}

bool StringValue::set_at(int p, Value* v) {
    if (!normPosition(p, text_.length())) return rangeError(p, true);
    text_.chars();
    if (v->type() == VTInteger) {
        // As an unsigned number a negative code becomes very large (-1 is 4294967295), so the
        // single test against 255 refuses both ends. Characters take this branch too.
        auto code = static_cast<unsigned>(low32(v));
        if (code > 255) return vun_wrer("Assigning value is not in the range 0:255\n");
        text_.q(p - 1) = static_cast<char>(code);
        return true;
    }
    if (v->type() == VTString) {
        const VunString& t = textOf(v);
        // A text of one byte overwrites in place; another length changes the size of the string.
        // Setting position 2 of "abc" to "xy" gives "axyc", and setting it to "" gives "ac".
        if (t.length() == 1)
            text_.q(p - 1) = t.cs()[0];
        else
            text_.replace(p - 1, 1, t.length(), t.cs());
        return true;
    }
    Value* resolved = v->getValue(nullptr);
    Value* converted = resolved != nullptr ? resolved->convert(VTString, nullptr) : nullptr;
    if (converted == nullptr) return false;
    // The holder keeps the converted value alive until its text has been read below. It is built
    // differently when convert handed back its own operand and when it made a new value.
    ValueRef held = converted == resolved ? ValueRef::adopt(converted) : ValueRef(converted);
    if (converted->type() != VTString) return vun_wrer("cannot convert to string\n");
    // An empty text removes the byte, as "" does, instead of reading past it.
    const VunString& t = textOf(converted);
    if (t.isEmpty())
        text_.remove(p - 1, 1);
    else
        text_.q(p - 1) = t.cs()[0];
    return true;
}

Value* StringValue::At(Value* index, Interpreter* I) {
    if (index->type() == VTInteger) return at(low32(index), I);
    if (index->type() != VTRange) return BaseArrayValue::At(index, I);
    auto* range = static_cast<RangeValue*>(index);
    int from = range->start(), to = range->end();
    // The bounds are used only after checkRange has accepted them for this length. They count from
    // 1 and include both ends: 2 to 4 of "abcde" copies 3 bytes from offset 1, "bcd". A range with
    // to < from gives an empty string.
    if (!checkRange(from, to, text_.length(), true)) {
        rangeError(-1, true);
        return nullptr;
    }
    Value* part = to < from ? new StringValue(VunString(""))
                            : new StringValue(VunString(text_.cs() + from - 1, to - from + 1));
    part->addRef();
    return part;
}

bool StringValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    if (index->type() == VTInteger) return set_at(low32(index), v);
    if (index->type() != VTRange) return BaseArrayValue::setIndValue(index, v, I);
    if (v->type() != VTString) return false;
    auto* range = static_cast<RangeValue*>(index);
    int from = range->start(), to = range->end();
    if (!checkRange(from, to, text_.length(), true)) return rangeError(to, true);
    const char* bytes = textOf(v).cs();
    int n = static_cast<int>(std::strlen(bytes));
    // An accepted range with to < from holds no bytes, so the new text is inserted before position
    // from: 3 to 2 in "abcd" with "X" gives "abXcd". Otherwise the range is replaced: 2 to 3 gives
    // "aXd".
    if (to < from)
        text_.insert(from - 1, n, bytes);
    else
        text_.replace(from - 1, to - from + 1, n, bytes);
    return true;
}

int StringValue::Insert(Value* v, const char*, int pos, bool) {
    // Positions count from 0 here, unlike in set_at, and -1 stands for the end. A position equal
    // to the length is allowed and appends, so inserting into an empty string at 0 works.
    if (pos == -1) pos = text_.length();
    if (pos < 0 || pos > text_.length()) return false;
    Value* converted = v->convert(VTString, nullptr);
    ValueRef held = converted == v ? ValueRef::adopt(converted) : ValueRef(converted);
    if (converted == nullptr || converted->type() != VTString)
        return vun_wrer("cannot convert to string\n");
    const VunString& t = textOf(converted);
    text_.insert(pos, t.length(), t.cs());
    return true;
}

bool StringValue::Delete(int pos, int n, int) {
    // Removing nothing succeeds at whatever position, so this test comes before the range check,
    // which would refuse position 0 of an empty string.
    if (n == 0) return true;
    if (pos < 0 || pos >= text_.length()) return false;
    text_.remove(pos, n);
    return true;
}

// Compares the byte at pos, counted from 0 and not checked here, with a key of one byte: byte 1 of
// "abc" against "a" gives 98 - 97 = 1. Other keys give -1, which an ordinary comparison can also
// give, so only 0 has one meaning.
int StringValue::compareKey(int pos, Value* key) {
    char k;
    if (key->type() == VTInteger)
        k = static_cast<char>(low32(key));
    else if (key->type() == VTString && textOf(key).length() == 1)
        k = textOf(key).cs()[0];
    else
        return -1;
    return static_cast<signed char>(text_.cs()[pos]) - static_cast<signed char>(k);
}

// ---- conversions ------------------------------------------------------------------

Value* StringValue::asLogicalValue(Interpreter*) { return sharedLogical(text_.length() > 0); }

Value* StringValue::asSmartLogicalValue(Interpreter* I) {
    if (text_.isNull()) return sharedLogical(false);
    // The words must match exactly and in lower case. Other texts go by length alone, so "0" is
    // true.
    if (std::strcmp(text_.cs(), "yes") == 0) return sharedLogical(true);
    if (std::strcmp(text_.cs(), "no") == 0) return sharedLogical(false);
    return asLogicalValue(I);
}

Value* StringValue::asIntValue(Interpreter*) {
    VunString trimmed;
    long n = 0;
    // The variable trimmed may hold the bytes being read, so it is declared outside the call and
    // lives to the end of the method.
    if (str_to_long(numberText(text_, trimmed), n, 0)) {
        // Numbers beyond 32 bits widen to a 64-bit integer instead of wrapping.
        if (n >= -2147483647L - 1 && n <= 2147483647L) return new IntValue(static_cast<int>(n));
        // "2147483647" still gives an IntValue and "2147483648" a BigIntValue.
        return new BigIntValue(n);
    }
    wrin("Can not convert string '%s' to int\n", text_.cs());
    // A failed conversion warns and returns a null value of the target type, not a null pointer.
    // The real and date conversions do the same.
    return makeTypedNull(VTInteger);
}

Value* StringValue::asRealValue(Interpreter*) {
    VunString trimmed;
    char* end = nullptr;
    double d = std::strtod(numberText(text_, trimmed), &end);
    // The whole text must be used up, so "1.5x" is refused. strtod skips leading spaces but stops
    // at trailing ones, which is why numberText takes them off first.
    if (*end == '\0') return new RealValue(d);
    wrin("Can not convert string '%s' to real\n", text_.cs());
    return makeTypedNull(VTReal);
}

Value* StringValue::asBigIntValue(Interpreter*) {
    // Building the text from cs() alone ends it at the first zero byte, as in the conversions to a
    // string array below.
    return new BigIntValue(VunString(text_.cs()), kOrdinaryFlags);
}

Value* StringValue::asDateValue(Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    const VunHooks& hooks = vunHooks();
    int count = 0;
    // The hook is optional. Without it the format list is null and count stays 0.
    const void* formats =
        hooks.shellDateFormats != nullptr ? hooks.shellDateFormats(I, &count) : nullptr;
    Tdatetime date{};
    if (string_to_date_by_format(text_.cs(), &date, static_cast<const TDateFormatItem*>(formats),
                                 count))
        return new DateValue(date);
    wrin("Can not convert string '%s' to date\n", text_.cs());
    return makeTypedNull(VTDate);
}

Value* StringValue::asSarrayValue(Interpreter*) { return makeTextArray(VunString(text_.cs())); }
Value* StringValue::asArray() { return makeTextArray(VunString(text_.cs())); }

Value* StringValue::asIarrayValue(Interpreter*) {
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // look like an overflow here.
    errno = 0;
    const long n = std::strtol(text_.cs(), nullptr, 10);
    // A number beyond 32 bits is a null element, as it is when a string
    // array's element converts: cut to its low bits it would be another number.
    if (errno == ERANGE || n < INT_MIN || n > INT_MAX) return makeNullIntArray();
    const int v = static_cast<int>(n);
    return makeIntArray(&v, 1);
}

Value* StringValue::asRarrayValue(Interpreter*) {
    // Reading stops at the first byte that can't belong to the number, without a warning: "1.5x"
    // gives 1.5 here, while asRealValue refuses it.
    double d = std::strtod(text_.cs(), nullptr);
    return makeRealArray(&d, 1);
}

Value* StringValue::asEmptyArray() { return makeStringArrayValue(nullptr, 0); }
Value* StringValue::asPointerValue(Interpreter*) { return nullptr; }

VunString StringValue::objInfo() {
    VunString info = VunString("(") + itoa(text_.length(), nullptr) + " bytes";
    // The search covers the full length, since strlen or strchr would stop at the zero byte being
    // looked for. Four bytes with a zero among them give "(4 bytes, contains \0)".
    if (std::memchr(text_.cs(), 0, text_.length()) != nullptr) info += ", contains \\0";
    return info + ")";
}

bool StringValue::isBinWritable() { return true; }
bool StringValue::isRegexp() { return false; }

VunString StringValue::asShortString(char* format) {
    return VunString("\"") + asString(format, nullptr) + "\"";
}

// Writing by length sends zero bytes out too.
void StringValue::print() { vunOutWrite(text_.cs(), text_.length()); }

// ---- packet body ------------------------------------------------------------------

int StringValue::get_packet_size() { return 8 + text_.length(); }

// The buffer must have the room get_packet_size reports: 2 bytes of type, 2 of subtype, 4 of
// length, then the text without a terminator. "abc" takes 11 bytes. A change of layout must be
// made in all three packet methods.
void StringValue::get_as_packet(char* out) {
    putPacket16(out, type());
    putPacket16(out + 2, subtype());
    putPacket32(out + 4, text_.length());
    std::memcpy(out + 8, text_.cs(), text_.length());
}

int StringValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    // Steps over the type and subtype that get_as_packet wrote, so the length comes next.
    r.take(4);
    int n = r.get32();
    // A negative length is turned into a reader failure, so the null test below covers it as well.
    // Then 0 is returned and the text keeps its old value; on success the result is the number of
    // bytes used.
    const char* bytes = n >= 0 ? r.take(n) : r.fail();
    if (bytes == nullptr) return 0;
    text_ = VunString(bytes, n);
    return r.used();
}
