// DateValue: the script type date ('d'), one local date and time with its
// parts by name or number, its comparisons, its display text in the shell's
// current date format, and its packet. Dates come from a class-wide pool.
#pragma once

#include "arrays/date_misc.h"
#include "base/memmanager.h"
#include "values/values.h"

// The pool of date values: 500 blocks a chunk.
MemoryManager& DateList();

class DateValue : public Value {
public:
    explicit DateValue(const Tdatetime& date, unsigned flags = kOrdinaryFlags);
    // Every field 0.
    explicit DateValue(unsigned flags = kOrdinaryFlags);

    VUN_POOLED_ALLOCATION(DateList)

    const Tdatetime& date() const { return date_; }
    void setDate(const Tdatetime& date) { date_ = date; }

    Value* makeCopy() override;
    Value* makeEmpty() override;
    // 1 "day", 2 "month", 3 "year", 4 "hour", 5 "min", 6 "sec", 7 "dayYear",
    // 8 "weekYear", 9 "dayWeek"; -1 for any other name.
    int name2index(const char* name, int start) override;
    // A part by number or name as a new integer (one reference for the
    // caller); "attlist" the attribute list; null for anything else.
    Value* At(Value* index, Interpreter* I) override;
    using Value::At;
    // Parts 1 to 6 by name take an integer's low bits, unchecked.
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    using Value::setIndValue;
    Value* eq(Value* x) override;
    Value* gte(Value* x) override;
    Value* lse(Value* x) override;
    Value* ls(Value* x) override;
    Value* gt(Value* x) override;
    // With a non-empty format the date written by it, otherwise by the
    // shell's current date format ("%MM/%DD/%Y" without a shell).
    VunString asString(const char* format, const char* format2) override;
    Value* asStringValue(Interpreter* I) override;
    // Type, subtype, day, month, hour, minute, second, year (4): 13 bytes.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;
    bool showExtraInList() override;

private:
    // The shared body of the ordering comparisons: null for a non-date.
    template <class Cmp>
    Value* compareWith(Value* x, Cmp cmp);

    Tdatetime date_;
};
