// Preferences and their instances.
#include "values/preferencevalue.h"

#include <climits>

#include "arrays/iarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "values/classtable.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/packetbytes.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/vunobjectvalue.h"

// The bits every preference carries on top of its own flags: 0x10 makes a
// holder (collection slot, variable, field) assign through the preference
// instead of replacing it. They are or-ed in: an added sum would carry out
// of flags that already hold 0x4 (flags 13) and lose the bit.
static constexpr unsigned kPreferenceFlags = 0x14;

namespace {

// A new string array of `names`, only those matching `pattern` when it is
// not empty.
Value* namesArray(const GVector<VunString>& names, const char* pattern) {
    // A null pattern is tested before its first character is read, and both null and "" skip the
    // wildcard check, so `asSarrayValue` can pass null to get every name.
    const bool all = pattern == nullptr || pattern[0] == '\0';
    GVector<VunString> kept;
    for (int i = 0; i < names.size(); ++i)
        if (all || check_wildcard(names[i].cs(), pattern)) kept.append(names[i]);
    // The address of the first element is taken only when something was kept; with no match the
    // array is built from a null pointer and a count of 0.
    return new SarrayValue(kept.size() ? &kept[0] : nullptr, kept.size());
}

void writeOut(const VunString& text) { vunOutWrite(text.cs(), text.length()); }

// An integer value of any width as a position or code; a 64-bit value
// beyond the 32-bit range saturates, which no choice has.
int integerIndex(const Value* v) {
    // Saturating instead of cutting to 32 bits matters: 4294967297 cut down would become 1 and
    // select the first choice, while saturated it is INT_MAX and fails the callers' range checks.
    const long k = integerOperand(v);
    return k < INT_MIN ? INT_MIN : k > INT_MAX ? INT_MAX : static_cast<int>(k);
}

}  // namespace

// The text is split first and the other constructor does the rest, so "a|b|c" with `current` 2
// gives three choices with codes 1, 2, 3 and "c" chosen.
PreferenceValue::PreferenceValue(const char* text, int current, unsigned flags,
                                 VunObjectValue* holder)
    : PreferenceValue(VunString(text).split('|'), current, flags, holder) {}

PreferenceValue::PreferenceValue(const VunStringVector& names, int current, unsigned flags,
                                 VunObjectValue* holder)
    : Value(VTPreference, flags | kPreferenceFlags), holder_(holder) {
    // The list has to be filled before the next two steps, since both the codes and the check of
    // `current` depend on its size.
    for (int i = 0; i < names.size(); ++i) choices_.append(names[i]);
    resetCodes();
    // With an empty list this leaves 0, the only current index `from_bin_packet` accepts for a
    // count of 0.
    current_ = current < 0 || current >= choices_.size() ? 0 : current;
}

// Rebuilds the codes as 1..n from the present list, dropping codes given through `addChoice`. It
// must run after each replacement of `choices_`, because `positionOf` uses an index into `codes_`
// as an index into the choices.
void PreferenceValue::resetCodes() {
    codes_ = NumVector<int>();
    for (int i = 1; i <= choices_.size(); ++i) codes_.append(i);
}

VunString PreferenceValue::choiceName(int index) const {
    return index >= 0 && index < choices_.size() ? choices_[index] : VunString("");
}

// Both lists grow together, which keeps entry i of one belonging to entry i of the other. The name
// is appended first, so the size used for a `code` of -1 already counts it: a third choice gets
// code 3. Neither names nor codes are checked for duplicates.
void PreferenceValue::addChoice(const char* name, int code) {
    choices_.append(VunString(name));
    codes_.append(code == -1 ? choices_.size() : code);
}

bool PreferenceValue::isSimple() { return false; }

// A copy is one chosen value, not a second preference: it refers back to this object and keeps the
// choice that is current now, so a later `setValue` here does not alter it.
Value* PreferenceValue::makeCopy() { return getValue(nullptr); }

// The search runs from the front, whatever start is passed, so of two choices with the same name
// the later one cannot be reached by name.
int PreferenceValue::name2index(const char* name, int) {
    for (int i = 0; i < choices_.size(); ++i)
        if (choices_[i] == name) return i + 1;
    return -1;
}

int PreferenceValue::size(int, int) { return choices_.size(); }

// The instance takes its own reference on this preference and copies `current_`. The result comes
// without an added reference, unlike that of `At`.
Value* PreferenceValue::getValue(Interpreter*) {
    return new PreferenceInstanceValue(this, current_, kOrdinaryFlags);
}

// True means only that `v` is of a kind that can select; `position` may still be out of range, and
// each caller that stores it checks it against 1..n. With codes 10 and 20, the integer 20 gives
// position 2 when `byCode` is set and position 20 otherwise, which a two-choice list then refuses.
bool PreferenceValue::positionOf(Value* v, bool byCode, int& position) {
    if (v == nullptr) return false;
    switch (v->type()) {
    case VTPreference:
        // A set of choices shares the type code but names no one position.
        if (v->isPreferenceInstance()) {
            // Only the index is taken over; whether the instance belongs to this same preference
            // is not checked. The stored choice is 0-based, hence the + 1.
            position = static_cast<PreferenceInstanceValue*>(v)->choice() + 1;
        } else if (auto* preference = dynamic_cast<PreferenceValue*>(v)) {
            position = preference->current() + 1;
        } else {
            // Reached by a set of choices, which is neither an instance nor a `PreferenceValue`,
            // although its type code is the same.
            return false;
        }
        return true;
    // An absent name gives -1 and still answers true, so the caller reports a range error instead
    // of treating the text as an unsuitable type.
    case VTString: position = name2index(v->asString(nullptr, nullptr).cs(), 0); return true;
    case VTInteger: {
        int k = integerIndex(v);
        if (!byCode) {
            position = k;
            return true;
        }
        // 0 stays when no code matches. `setValue` relies on this to tell an unknown code from a
        // found position, which is at least 1.
        position = 0;
        for (int i = 0; i < codes_.size(); ++i)
            if (codes_[i] == k) {
                // Stopping at the first match means that the earliest choice wins when two share a
                // code.
                position = i + 1;
                break;
            }
        return true;
    }
    default: return false;
    }
}

// Assigning moves the current choice of the preference itself. `current_` is written only after
// all checks, so a refused value leaves the old choice in place. Instances handed out earlier keep
// their own choice.
bool PreferenceValue::setValue(Value* v, Interpreter*) {
    int k = 0;
    if (!positionOf(v, true, k)) return false;
    // An integer that is no choice's code is reported as given.
    if (k == 0 && v->type() == VTInteger) return rangeError(integerIndex(v), true);
    // Catches the -1 of an unknown name, and the index of another preference that has more choices
    // than this one.
    if (k < 1 || k > choices_.size()) return rangeError(k, true);
    current_ = k - 1;
    return true;
}

// Indexing does not change the current choice. An integer or text gives one instance; an integer
// array, logical or logical array gives a set. Integers are positions here, not codes: with codes
// 10 and 20, index 2 finds the second choice and index 20 is out of range. A result built here
// carries one reference for the caller.
Value* PreferenceValue::At(Value* index, Interpreter*) {
    if (index == nullptr) return nullptr;
    int k = 0;
    if (index->type() == VTInteger) {
        k = integerIndex(index);
    } else if (index->type() == VTString) {
        VunString text = index->asString(nullptr, nullptr);
        k = name2index(text.cs(), 0);
        // The attribute list is answered only when no choice has that name, so a choice called
        // "attlist" takes precedence. Any other unknown text goes on with -1 and is reported as
        // out of range below.
        if (k < 0 && text == "attlist") return at("attlist");
    } else if (index->type() == VTIarray) {
        return positionSet(static_cast<IarrayValue*>(index));
    } else if (index->type() == VTLogical) {
        return chosenSet(
            VunBitSet::fromMaskNew(static_cast<LogicalValue*>(index)->bits(), 32, false));
    } else if (index->type() == VTLarray) {
        // Only the first element of the array is used. Its bits are copied because the new set
        // takes ownership of what it is given, while the array keeps its own; an empty array gives
        // an empty set.
        auto* mask = static_cast<LarrayValue*>(index);
        return chosenSet(mask->size(0, -1) > 0 ? new VunBitSet(mask->elementBits(0))
                                               : new VunBitSet());
    } else {
        return nullptr;
    }
    if (k < 1 || k > choices_.size()) {
        vun_wrer("index %d out of range [1:%d]\n", k, choices_.size());
        return nullptr;
    }
    // `k` was checked as 1-based; instances store the 0-based index.
    Value* instance = new PreferenceInstanceValue(this, k - 1, kOrdinaryFlags);
    instance->addRef();
    return instance;
}

// A new set (one reference) with bit k-1 for each element k; a position
// outside 1..n is reported and gives null.
Value* PreferenceValue::positionSet(IarrayValue* positions) {
    const int n = choices_.size();
    auto* set = new VunBitSet(n);
    for (int i = 0; i < positions->size(0, -1); ++i) {
        int k = positions->item(i);
        if (k < 1 || k > n) {
            // Until `chosenSet` takes it over, the bit set belongs to this function, so the error
            // path has to free it. One bad position refuses the whole index, even after valid
            // ones.
            delete set;
            vun_wrer("index %d out of range [1:%d]\n", k, n);
            return nullptr;
        }
        // Order and repeats in the index are lost: positions 3, 1, 3 set bits 2 and 0, and the
        // names later come out in choice order.
        set->qSetBit(k - 1);
    }
    return chosenSet(set);
}

Value* PreferenceValue::chosenSet(VunBitSet* set) {
    // The bit set passes to the new value here, so callers must not delete or reuse it afterwards.
    Value* chosen = new MultiPreferenceInstanceValue(this, set, kOrdinaryFlags);
    chosen->addRef();
    return chosen;
}

// Shared by a preference and its instances, which differ only in the index they pass. With `index`
// 1, the integer 2, the name of the second choice, and any preference or instance standing at its
// second choice are equal. Integers are compared with the position, not the code. Null means that
// no comparison is possible.
Value* PreferenceValue::compareChoice(int index, Value* x) {
    if (x == nullptr) return nullptr;
    switch (x->type()) {
    case VTPreference: {
        int k = 0;
        if (!positionOf(x, false, k)) return nullptr;
        // `positionOf` gives 1-based positions and `index` is 0-based, hence the - 1.
        return sharedLogical(k - 1 == index);
    }
    case VTString: return sharedLogical(x->asString(nullptr, nullptr) == choiceName(index));
    case VTInteger: return sharedLogical(integerOperand(x) == index + 1);
    default: return nullptr;
    }
}

Value* PreferenceValue::eq(Value* x) { return compareChoice(current_, x); }

Value* PreferenceValue::lor(Value* x) {
    if (x == nullptr || x->type() != VTString) return Value::lor(x);
    // The choice is added to this preference in place, not to a copy, so all its holders and
    // instances see the longer list. The current choice stays as it was, since appending does not
    // shift earlier indexes.
    addChoice(x->asString(nullptr, nullptr).cs(), -1);
    return this;
}

VunString PreferenceValue::obj_name(bool full) {
    return holder_ ? holder_->obj_name(full) : VunString("");
}

// The separator is written even without a holder: a current choice "on" then reads ".on".
VunString PreferenceValue::asString(const char*, const char*) {
    VunString text = obj_name(false);
    text += ".";
    text += choiceName(current_);
    return text;
}

Value* PreferenceValue::asStringValue(Interpreter*) {
    return new StringValue(asString(nullptr, nullptr));
}

void PreferenceValue::print() { writeOut(asString(nullptr, nullptr)); }

// With choices a and b and index 1 this writes preference("a", "b", 2). Each name can end with a
// comma and blank because the position always follows; an empty list with index 0 gives
// preference(1).
void PreferenceValue::showChoice(int index) {
    VunString text("preference(");
    for (int i = 0; i < choices_.size(); ++i) {
        text += "\"";
        text += choices_[i];
        text += "\", ";
    }
    text += itoa(index + 1);
    text += ")";
    writeOut(text);
}

void PreferenceValue::show(const char*, const char*, const char*, bool) { showChoice(current_); }

Value* PreferenceValue::asSarrayValue(Interpreter*) { return namesArray(choices_, nullptr); }

Value* PreferenceValue::Name(const char* pattern, bool, Interpreter*) {
    return namesArray(choices_, pattern);
}

int PreferenceValue::get_packet_size() {
    // Two 16-bit and two 32-bit fields take 12 bytes, then each name takes its length plus the
    // NUL. Choices "on" and "off" need 12 + 3 + 4 = 19 bytes. `get_as_packet` must write exactly
    // this many.
    int n = 12;
    for (int i = 0; i < choices_.size(); ++i) n += choices_[i].length() + 1;
    return n;
}

void PreferenceValue::get_as_packet(char* out) {
    putPacket16(out, type());
    putPacket16(out + 2, subtype());
    // The current index is written 0-based, and the codes are not written at all; a reader numbers
    // them afresh.
    putPacket32(out + 4, current_);
    putPacket32(out + 8, choices_.size());
    char* p = out + 12;
    for (int i = 0; i < choices_.size(); ++i) {
        int len = choices_[i].length();
        for (int j = 0; j < len; ++j) p[j] = choices_[i].cs()[j];
        p[len] = 0;
        p += len + 1;
    }
}

// Answers the number of bytes used, or 0 when the packet is refused. The names are collected in a
// local list first, so a packet that breaks off leaves this preference unchanged.
int PreferenceValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    // Skips the type and subtype, two 16-bit fields.
    r.take(4);
    int current = r.get32();
    int n = r.get32();
    // Each choice takes at least its NUL byte, so a count beyond the bytes
    // left is refused before anything is made.
    if (n < 0 || !r.has(n) || current < 0 || (n > 0 ? current >= n : current != 0)) return 0;
    GVector<VunString> choices;
    for (int i = 0; i < n && r.ok(); ++i) {
        int length = 0;
        const char* name = r.text(length);
        if (name != nullptr) choices.append(VunString(name, length));
    }
    if (!r.ok()) return 0;
    // From here on nothing can fail. The codes are rebuilt because their number has to follow the
    // new list.
    choices_ = choices;
    resetCodes();
    current_ = current;
    return r.used();
}

bool PreferenceValue::isBinWritable() { return true; }

// The reference taken here keeps the choice list alive even if every other holder drops the
// preference. `choice` is stored unchecked, so it should already be a valid 0-based index.
PreferenceInstanceValue::PreferenceInstanceValue(PreferenceValue* preference, int choice,
                                                 unsigned flags)
    : Value(VTPreference, flags | kPreferenceFlags), choice_(choice), preference_(preference) {
    preference_->addRef();
}

PreferenceInstanceValue::~PreferenceInstanceValue() { preference_->release(); }

bool PreferenceInstanceValue::isSimple() { return false; }

// The copy shares the preference but has its own choice, so assigning to either one leaves the
// other alone.
Value* PreferenceInstanceValue::makeCopy() {
    return new PreferenceInstanceValue(preference_, choice_, kOrdinaryFlags);
}

bool PreferenceInstanceValue::isPreferenceInstance() { return true; }

int preferenceChoice(Value* v) {
    if (v == nullptr || v->type() != VTPreference) return -1;
    if (v->isPreferenceInstance()) return static_cast<PreferenceInstanceValue*>(v)->choice();
    return static_cast<PreferenceValue*>(v)->current();
}

int PreferenceInstanceValue::name2index(const char* name, int start) {
    return preference_->name2index(name, start);
}

int PreferenceInstanceValue::size(int dimension, int part) {
    return preference_->size(dimension, part);
}

// The index picks from the preference's full list; the choice held by this instance plays no part.
Value* PreferenceInstanceValue::At(Value* index, Interpreter* I) {
    return preference_->At(index, I);
}

Value* PreferenceInstanceValue::Name(const char* pattern, bool flag, Interpreter* I) {
    return preference_->Name(pattern, flag, I);
}

Value* PreferenceInstanceValue::asSarrayValue(Interpreter* I) {
    return preference_->asSarrayValue(I);
}

// Unlike assignment to the preference, integers are positions here: with codes 10 and 20,
// assigning 2 selects the second choice and assigning 20 is a range error. The preference's own
// current choice is not touched.
bool PreferenceInstanceValue::setValue(Value* v, Interpreter*) {
    int k = 0;
    if (!preference_->positionOf(v, false, k)) return false;
    if (k < 1 || k > preference_->choiceCount()) return preference_->rangeError(k, true);
    choice_ = k - 1;
    return true;
}

Value* PreferenceInstanceValue::eq(Value* x) { return preference_->compareChoice(choice_, x); }

VunString PreferenceInstanceValue::asString(const char*, const char*) {
    VunString text = preference_->obj_name(false);
    text += ".";
    text += preference_->choiceName(choice_);
    return text;
}

Value* PreferenceInstanceValue::asStringValue(Interpreter*) {
    return new StringValue(asString(nullptr, nullptr));
}

void PreferenceInstanceValue::print() { writeOut(asString(nullptr, nullptr)); }

void PreferenceInstanceValue::show(const char*, const char*, const char*, bool) {
    preference_->showChoice(choice_);
}

bool PreferenceInstanceValue::showExtraInList() { return true; }

int PreferenceInstanceValue::get_packet_size() { return 0; }
void PreferenceInstanceValue::get_as_packet(char*) {}
int PreferenceInstanceValue::from_bin_packet(char*, int, int, int) { return 0; }

// The base class is built as a logical array of one element, so the type code has to be changed
// afterwards.
MultiPreferenceInstanceValue::MultiPreferenceInstanceValue(PreferenceValue* preference,
                                                           VunBitSet* set, unsigned flags)
    : LarrayValue(set, 1, flags | kPreferenceFlags), preference_(preference) {
    setType(VTPreference);
    preference_->addRef();
}

MultiPreferenceInstanceValue::~MultiPreferenceInstanceValue() { preference_->release(); }

bool MultiPreferenceInstanceValue::isSimple() { return false; }

Value* MultiPreferenceInstanceValue::makeCopy() {
    // The set made by the constructor is the store's only one.
    return new MultiPreferenceInstanceValue(preference_, new VunBitSet(elementBits(0)),
                                            kOrdinaryFlags);
}

// The size is the number of choices the preference offers, not the number chosen nor the array's
// single element.
int MultiPreferenceInstanceValue::size(int dimension, int part) {
    return preference_->size(dimension, part);
}

int MultiPreferenceInstanceValue::name2index(const char* name, int start) {
    return preference_->name2index(name, start);
}

Value* MultiPreferenceInstanceValue::Name(const char* pattern, bool flag, Interpreter* I) {
    return preference_->Name(pattern, flag, I);
}

// The loop stops at the shorter of the two lengths, since they may differ: a set made from a
// 32-bit mask over three choices ignores bits 3 to 31. Bits 0 and 2 over a, b, c give a and c.
Value* MultiPreferenceInstanceValue::asSarrayValue(Interpreter*) {
    const VunBitSet& bits = elementBits(0);
    GVector<VunString> names;
    for (int i = 0; i < preference_->choiceCount() && i < bits.size(); ++i)
        if (bits[i]) names.append(preference_->choiceName(i));
    return new SarrayValue(names.size() ? &names[0] : nullptr, names.size());
}

// A set cannot be assigned to; every value is refused.
bool MultiPreferenceInstanceValue::setValue(Value*, Interpreter*) { return false; }

Value* MultiPreferenceInstanceValue::eq(Value* x) {
    if (x == nullptr || x->type() == VTUnknown || type() == VTUnknown) return nullptr;
    return sharedLogical(getVTypeWeight(x->type()) == getVTypeWeight(type()));
}

Value* MultiPreferenceInstanceValue::nnot() { return nullptr; }

VunString MultiPreferenceInstanceValue::asString(const char*, const char*) {
    // The array of names is temporary; the holder frees it after the text has been taken.
    ValueRef names(asSarrayValue(nullptr));
    return names->asString(nullptr, nullptr);
}

void MultiPreferenceInstanceValue::print() {
    ValueRef names(asSarrayValue(nullptr));
    names->print();
}

void MultiPreferenceInstanceValue::show(const char*, const char*, const char*, bool) { print(); }
