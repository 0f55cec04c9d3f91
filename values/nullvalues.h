// The null value (type '0'): the language's missing value. It carries the
// type code of the value it stands for, propagates through arithmetic, is
// false as a logical value and equals only other nulls.
#pragma once

#include "values/values.h"

class NULLValue : public Value {
public:
    // A null standing for a value of type `carried` (0: no particular kind).
    explicit NULLValue(VType carried, unsigned flags = kOrdinaryFlags)
        : Value(VTNull, flags), carried_(carried) {}

    VType carriedType() const { return carried_; }

    VunString Type(int level) override;
    VType getType(int level) override;
    bool isNull(int index) override;
    Value* makeCopy() override;
    Value* eq(Value* x) override;
    Value* add(Value* x) override;
    Value* sub(Value* x) override;
    Value* mul(Value* x) override;
    Value* div(Value* x) override;
    Value* land(Value* x) override;
    Value* lor(Value* x) override;
    Value* append(Value* x) override;
    Value* match(Value* x) override;
    Value* nmatch(Value* x) override;
    Value* power(Value* x) override;
    Value* neg() override;
    Value* nnot() override;
    VunString asString(const char* format, const char* format2) override;
    void print() override;
    Value* asStringValue(Interpreter* I) override;
    Value* asLogicalValue(Interpreter* I) override;
    bool showExtraInList() override;
    // ---- value packet (bodies written and read in scalarpackets.cpp) ----
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;

private:
    // A new null of the same carried type.
    Value* propagate() { return new NULLValue(carried_); }

    VType carried_;
};
