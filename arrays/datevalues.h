// DateValue: the script type date ('d'), one local date and time with its
// parts by name or number, arithmetic in the unit that the preference
// `date.options.part` chooses, its comparisons, its display text in the
// shell's current date format, and its packet. Dates come from a
// class-wide pool; the sums of arithmetic (FastDateValue) from the running
// interpreter's date pool.
#pragma once

#include <new>

#include "base/date_misc.h"
#include "base/memmanager.h"
#include "values/values.h"

class Interpreter;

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
    // The unit of the operations below is read from `date.options.part` of
    // the running interpreter each time (year 6 ... sec 1; day without one).
    // add: an integer n gives a new fast date (newFastDate) n units later;
    // anything else "Wrong argument to add\n" and null.
    Value* add(Value* x) override;
    // sub: a date gives a new integer, this date minus that one in the
    // unit; an integer n a new date n units earlier; anything else "Wrong
    // argument to sub\n" and null.
    Value* sub(Value* x) override;
    // The same changes made on this date, which is the answer; the date is
    // unchanged when the argument is refused (null). subAssign takes an
    // integer only.
    Value* addAssign(Value* x, Interpreter* I) override;
    Value* subAssign(Value* x, Interpreter* I) override;
    // One unit later, in place.
    Value* inc(Interpreter* I) override;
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

protected:
    Tdatetime date_;

private:
    // The shared body of the ordering comparisons: null for a non-date.
    template <class Cmp>
    Value* compareWith(Value* x, Cmp cmp);
};

// A date whose block comes from an interpreter's date pool; deleting it
// returns the block to that pool. Copies stay with the same interpreter.
class FastDateValue : public DateValue {
public:
    // Made in a block of `I`'s pool: `new (I) FastDateValue(date, I)`.
    FastDateValue(const Tdatetime& date, Interpreter* I, unsigned flags = kOrdinaryFlags)
        : DateValue(date, flags), interp_(I) {}
    // Every field 0.
    FastDateValue(Interpreter* I, unsigned flags) : DateValue(flags), interp_(I) {}

    static void* operator new(std::size_t size, Interpreter* I);
    // Constructor failure: the block goes back to `I`'s pool.
    static void operator delete(void* p, Interpreter* I);
    // Deletion: the block goes back to the pool of the recorded interpreter.
    static void operator delete(FastDateValue* p, std::destroying_delete_t);

    Interpreter* interpreter() const { return interp_; }

    Value* makeCopy() override;
    Value* makeEmpty() override;

private:
    Interpreter* interp_;
};

// A new date of `date` from `I`'s date pool; from the class-wide pool when
// `I` is null or has no date pool.
DateValue* newFastDate(Interpreter* I, const Tdatetime& date);
