// The link value (type 'k'): stands for another value, its target, and
// forwards almost every operation to it. The deep copy of a global variable
// or of a function is a link to it. Comparisons, operators, conversions,
// size, length, isNull, iteration, Insert, Delete and resolve_pointer are
// not forwarded: the link answers them as any value does.
#pragma once

#include "values/values.h"

class LinkValue : public Value {
public:
    // One reference on `target` (none when null).
    explicit LinkValue(Value* target);
    ~LinkValue() override;

    Value* target() const { return target_; }

    bool isSimple() override;
    Value* makeCopy() override;
    Value* makeEmpty() override;
    // 'k' at level 0; deeper levels ask the target's value.
    VType getType(int level) override;
    Value* At(Value* index, Interpreter* I) override;
    Value* At(int n, Value** indexes, Interpreter* I) override;
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    bool setIndValue(int n, Value** indexes, Value* v, Interpreter* I) override;
    Value* getOptWord(char* word) override;
    Value* getOptWord(int index) override;
    Value* Name(const char* pattern, bool flag, Interpreter* I) override;
    Value* getValue(Interpreter* I) override;
    bool setValue(Value* v, Interpreter* I) override;
    // The compound assignments act on the target and answer the link.
    Value* addAssign(Value* x, Interpreter* I) override;
    Value* subAssign(Value* x, Interpreter* I) override;
    Value* mulAssign(Value* x, Interpreter* I) override;
    Value* divAssign(Value* x, Interpreter* I) override;
    Value* appendAssign(Value* x, bool flag, Interpreter* I) override;
    Value* appendAssignCol(Value* x, const char* name, const char* format, Interpreter* I) override;
    Value* run(int n, Value** arguments, Interpreter* I) override;
    VunString asString(const char* format, const char* format2) override;
    // "->" + the target's name for a variable, else its short text.
    VunString asShortString(char* format) override;
    void show(const char* name, const char* format, const char* format2, bool header) override;
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool showExtraInList() override;

private:
    bool targetIsVariable() const;
    Value* target_;
};
