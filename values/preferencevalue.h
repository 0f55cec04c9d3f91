// Preferences (type 'p'): an enumerated option with a fixed list of named
// choices, each with an integer code, and a current choice. Reading one
// gives a `PreferenceInstanceValue`, one chosen value that keeps its
// preference alive.
#pragma once

#include "base/vunstringvector.h"
#include "containers/uvector.h"
#include "arrays/larrayvalues.h"
#include "values/values.h"

class VunObjectValue;
class IarrayValue;

class PreferenceValue : public Value {
public:
    // Choices are the parts of `text` split at "|", codes 1..n; a `current`
    // outside 0..n-1 becomes 0.
    PreferenceValue(const char* text, int current, unsigned flags, VunObjectValue* holder);
    PreferenceValue(const VunStringVector& names, int current, unsigned flags,
                    VunObjectValue* holder);

    int current() const { return current_; }
    int choiceCount() const { return choices_.size(); }
    // The name of choice `index` (0-based); empty outside the list.
    VunString choiceName(int index) const;
    // Appends a choice; a `code` of -1 is its 1-based position.
    void addChoice(const char* name, int code);
    void setClassHolder(VunObjectValue* holder) { holder_ = holder; }

    bool isSimple() override;
    Value* makeCopy() override;
    // 1-based position of the first choice named `name`; -1 when absent.
    int name2index(const char* name, int start) override;
    int size(int dimension, int part) override;
    Value* getValue(Interpreter* I) override;
    // Selects by another preference's index, a choice name or a code.
    bool setValue(Value* v, Interpreter* I) override;
    // A new instance of the choice at an integer position or with a name.
    Value* At(Value* index, Interpreter* I) override;
    Value* eq(Value* x) override;
    // "|" with a text appends a choice of that name and answers this
    // preference; anything else is the root's "|".
    Value* lor(Value* x) override;
    VunString obj_name(bool full) override;
    // holder name + "." + current choice name.
    VunString asString(const char* format, const char* format2) override;
    // Writes asString to the session output.
    void print() override;
    // "preference(\"a\", \"b\", 1)": the choices and the current position.
    void show(const char* name, const char* format, const char* format2, bool header) override;
    Value* asStringValue(Interpreter* I) override;
    // A new string array of every choice name.
    Value* asSarrayValue(Interpreter* I) override;
    // A new string array of the choice names matching `pattern` (all for an
    // empty or null pattern).
    Value* Name(const char* pattern, bool flag, Interpreter* I) override;
    // Packet body: type, subtype, current, n, the NUL-terminated names.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;

    // The 1-based position `v` selects for an assignment (0 or out of range
    // when none); false when `v` has no such reading. Integers are taken as
    // codes when `byCode`, else as positions.
    bool positionOf(Value* v, bool byCode, int& position);
    // The shared logical `eq` answers with `index` as the chosen index.
    Value* compareChoice(int index, Value* x);
    // The show text with `index` (0-based) as the chosen one.
    void showChoice(int index);

private:
    Value* positionSet(IarrayValue* positions);
    // A new set (one reference) of this preference over `set` (taken over).
    Value* chosenSet(VunBitSet* set);
    void resetCodes();
    int current_ = 0;
    VunObjectValue* holder_;  // not counted
    GVector<VunString> choices_;
    NumVector<int> codes_;
};

class PreferenceInstanceValue : public Value {
public:
    // One reference on `preference`.
    PreferenceInstanceValue(PreferenceValue* preference, int choice, unsigned flags);
    ~PreferenceInstanceValue() override;

    int choice() const { return choice_; }
    PreferenceValue* preference() const { return preference_; }

    bool isSimple() override;
    Value* makeCopy() override;
    bool isPreferenceInstance() override;
    int name2index(const char* name, int start) override;
    int size(int dimension, int part) override;
    Value* At(Value* index, Interpreter* I) override;
    Value* Name(const char* pattern, bool flag, Interpreter* I) override;
    Value* asSarrayValue(Interpreter* I) override;
    // Changes this instance's choice only; integers are positions.
    bool setValue(Value* v, Interpreter* I) override;
    Value* eq(Value* x) override;
    // The preference's holder name + "." + this instance's choice name.
    VunString asString(const char* format, const char* format2) override;
    void print() override;
    // As the preference's show, with this instance's choice.
    void show(const char* name, const char* format, const char* format2, bool header) override;
    Value* asStringValue(Interpreter* I) override;
    bool showExtraInList() override;
    // An instance has no packet form: size 0, nothing written, nothing read.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;

private:
    int choice_;
    PreferenceValue* preference_;
};

// A set of chosen values of a preference: a logical array with one bit per
// choice (bit i: choice i + 1 chosen), type 'p'. Its "|" and "&" are the
// logical array's: on this set, or on a copy (`makeCopy`, a set of the same
// preference) when the set has other holders.
class MultiPreferenceInstanceValue : public LarrayValue {
public:
    // Takes `set` over; one reference on `preference`.
    MultiPreferenceInstanceValue(PreferenceValue* preference, VunBitSet* set, unsigned flags);
    ~MultiPreferenceInstanceValue() override;

    bool isSimple() override;
    // A new set of the same preference over a copy of the bits.
    Value* makeCopy() override;
    int size(int dimension, int part) override;
    int name2index(const char* name, int start) override;
    Value* Name(const char* pattern, bool flag, Interpreter* I) override;
    // The names of the chosen choices, in choice order.
    Value* asSarrayValue(Interpreter* I) override;
    bool setValue(Value* v, Interpreter* I) override;
    // Null when either type code is 0, else whether both codes weigh the
    // same in the type order: two sets always compare equal.
    Value* eq(Value* x) override;
    Value* nnot() override;
    // The text, print and show of the chosen names (`asSarrayValue`).
    VunString asString(const char* format, const char* format2) override;
    void print() override;
    void show(const char* name, const char* format, const char* format2, bool header) override;

private:
    PreferenceValue* preference_;
};

// The 0-based current choice of a preference, or the choice of one chosen
// instance of it; -1 for any other value (null included).
int preferenceChoice(Value* v);
