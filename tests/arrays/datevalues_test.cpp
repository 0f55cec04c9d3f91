// The date value: parts, arithmetic, comparisons, text and packet, and the
// pooled dates of an interpreter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "arrays/datevalues.h"
#include "shell/interpreter.h"
#include "tests/arrays/array_test_support.h"
#include "tests/mutation_replay.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

class DateValueTest : public testing::Test {
protected:
    // The comparisons answer the shared logical values, which have to exist before a test compares
    // pointers with sharedLogical().
    void SetUp() override { InitLogicalValues(); }

    // Reads one part through the script-level index. `At` hands over a reference, which `adopt`
    // takes without counting it again; -999 stands for "no such part", so no expected part may
    // have that value.
    int part(DateValue& d, Value* index) {
        ValueRef v = ValueRef::adopt(d.At(index, nullptr));
        return v ? static_cast<IntValue*>(v.get())->value() : -999;
    }
};

TEST_F(DateValueTest, PartsByNameAndNumber) {
    DateValue d(Tdatetime{1, 1, 2000, 10, 20, 30});
    struct Row {
        const char* name;
        int expected;
    } rows[] = {{"day", 1},  {"month", 1},   {"year", 2000},  {"hour", 10},   {"min", 20},
                {"sec", 30}, {"dayYear", 1}, {"weekYear", 0}, {"dayWeek", 7}, {"other", -999}};
    // 1 January 2000 was a Saturday, which dayWeek gives as 7, and it lies in week 0 of its year.
    // An unknown name gives no value instead of an error.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ValueRef name(new StringValue(row.name));
        EXPECT_EQ(part(d, name.get()), row.expected);
    }
    ValueRef three(new IntValue(3));
    // Parts can also be asked for by number, counted from 1 in the order of the names above: 3 is
    // the year and 7 the day of the year, here 31 + 1 = 32.
    EXPECT_EQ(part(d, three.get()), 2000);
    DateValue feb(Tdatetime{1, 2, 2001, 0, 0, 0});
    ValueRef seven(new IntValue(7));
    EXPECT_EQ(part(feb, seven.get()), 32);
}

TEST_F(DateValueTest, PartAssignmentIsUnchecked) {
    DateValue d(Tdatetime{1, 1, 2000, 0, 0, 0});
    ValueRef month(new StringValue("month"));
    ValueRef thirteen(new IntValue(13));
    ValueRef text(new StringValue("x"));
    // The month is stored as given, with no range check. Only a value of the wrong type or an
    // index that names no part is refused, as the two calls below show.
    EXPECT_TRUE(d.setIndValue(month.get(), thirteen.get(), nullptr));
    EXPECT_EQ(d.date().month, 13);
    EXPECT_FALSE(d.setIndValue(month.get(), text.get(), nullptr));
    EXPECT_FALSE(d.setIndValue(thirteen.get(), thirteen.get(), nullptr));
}

TEST_F(DateValueTest, ComparisonsAndText) {
    ValueRef a(new DateValue(Tdatetime{5, 3, 2001, 13, 7, 9}));
    ValueRef b(new DateValue(Tdatetime{5, 3, 2001, 13, 7, 9}));
    ValueRef later(new DateValue(Tdatetime{6, 3, 2001, 0, 0, 0}));
    ValueRef text(new StringValue("x"));
    ValueRef n(new IntValue(1));
    EXPECT_EQ(a->eq(b.get()), sharedLogical(true));
    // Equality with another type is an ordinary false, but order against another type has no
    // answer and gives a null pointer, which a caller must be ready for.
    EXPECT_EQ(a->eq(text.get()), sharedLogical(false));
    EXPECT_EQ(a->ls(later.get()), sharedLogical(true));
    EXPECT_EQ(a->ls(n.get()), nullptr);
    EXPECT_STREQ(a->asString(nullptr, nullptr).cs(), "03/05/2001");
    EXPECT_STREQ(a->asString("%DD.%MM.%Y", nullptr).cs(), "05.03.2001");
}

TEST_F(DateValueTest, PacketRoundTrip) {
    DateValue d(Tdatetime{5, 3, 2001, 13, 7, 9});
    ASSERT_EQ(d.get_packet_size(), 13);
    char buf[13];
    d.get_as_packet(buf);
    // The layout is the tag 'd', three zero bytes, then day, month, hour, minute and second in one
    // byte each, then the year in four bytes, lowest first: 0x07D1 is 2001. That makes 4 + 5 + 4 =
    // 13 bytes, and the fields are not in the order of Tdatetime.
    const unsigned char expected[13] = {'d', 0, 0, 0, 5, 3, 13, 7, 9, 0xD1, 0x07, 0, 0};
    EXPECT_EQ(std::memcmp(buf, expected, 13), 0);
    DateValue back;
    EXPECT_EQ(back.from_bin_packet(buf, 13, 0, 0), 13);
    EXPECT_EQ(cmp_dates(back.date(), d.date()), 0);
}

// "d.m.y h:u:s" of a date value; the type code and text of anything else.
std::string describe(Value* v) {
    // The null test must come first, because refused operations answer a null pointer and their
    // rows expect "none". An integer 4 comes out as "i:4", since the type code is itself a
    // character.
    if (v == nullptr) return "none";
    if (v->type() != VTDate)
        return std::string(1, static_cast<char>(v->type())) + ":" +
               v->asString(nullptr, nullptr).cs();
    const Tdatetime& d = static_cast<DateValue*>(v)->date();
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year) +
           " " + std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":" +
           std::to_string(d.second);
}

// Without a running interpreter the unit is the day.
TEST(DateArithmetic, OperatorsInDaysAndTheirRefusals) {
    ErrorSink sink;
    enum Op { Add, Sub, AddAssign, SubAssign, Inc };
    struct Row {
        Op op;
        // Operands are made by a function so that each row gets a new value, which the loop owns
        // and frees. A null function means the operation takes no operand.
        Value* (*operand)();
        const char* result;  // what the operation answers
        const char* after;   // the date afterwards
        const char* message;
    } rows[] = {
        {Add, []() -> Value* { return new IntValue(1); }, "6.3.2001 0:0:0", "5.3.2001 0:0:0", ""},
        {Add, []() -> Value* { return new IntValue(-365); }, "5.3.2000 0:0:0", "5.3.2001 0:0:0",
         ""},
        {Add, []() -> Value* { return new RealValue(1.5); }, "none", "5.3.2001 0:0:0",
         "Wrong argument to add\n"},
        {Add, []() -> Value* { return new DateValue(); }, "none", "5.3.2001 0:0:0",
         "Wrong argument to add\n"},
        {Sub, []() -> Value* { return new IntValue(5); }, "28.2.2001 0:0:0", "5.3.2001 0:0:0", ""},
        // 2^31 days on by the proleptic Gregorian calendar (the day loop of
        // old gave 12.12.5881651).
        {Sub, []() -> Value* { return new IntValue(-2147483647 - 1); }, "14.9.5881611 0:0:0",
         "5.3.2001 0:0:0", ""},
        {Sub,
         []() -> Value* {
             // The hour of 23 shows that a difference of dates counts calendar days only: 5 March
             // less 1 March is 4 whatever the time of day. The in-place form refuses a date
             // operand, since its result could not stay a date.
             return new DateValue(Tdatetime{1, 3, 2001, 23, 0, 0});
         },
         "i:4", "5.3.2001 0:0:0", ""},
        {Sub, []() -> Value* { return new StringValue("1"); }, "none", "5.3.2001 0:0:0",
         "Wrong argument to sub\n"},
        {AddAssign, []() -> Value* { return new IntValue(30); }, "4.4.2001 0:0:0", "4.4.2001 0:0:0",
         ""},
        {AddAssign, []() -> Value* { return new RealValue(1.0); }, "none", "5.3.2001 0:0:0",
         "Wrong argument to add\n"},
        {SubAssign, []() -> Value* { return new IntValue(5); }, "28.2.2001 0:0:0",
         "28.2.2001 0:0:0", ""},
        {SubAssign,
         []() -> Value* {
             return new DateValue(Tdatetime{1, 3, 2001, 0, 0, 0});
         },
         "none", "5.3.2001 0:0:0", "Wrong argument to sub\n"},
        {Inc, nullptr, "6.3.2001 0:0:0", "6.3.2001 0:0:0", ""},
    };
    for (const Row& row : rows) {
        // Each row needs a new date because the in-place operators change it. `row.after` checks
        // both sides of this: add and sub leave the date alone, while addAssign, subAssign and inc
        // alter it.
        ValueRef date(new DateValue(Tdatetime{5, 3, 2001, 0, 0, 0}));
        ValueRef operand(row.operand != nullptr ? row.operand() : nullptr);
        SCOPED_TRACE(std::to_string(row.op) + " " + describe(operand.get()));
        // The sink gathers messages across rows, so it is emptied here to compare only those of
        // this operation.
        sink.text.clear();
        Value* r = nullptr;
        switch (row.op) {
        case Add: r = date->add(operand.get()); break;
        case Sub: r = date->sub(operand.get()); break;
        case AddAssign: r = date->addAssign(operand.get(), nullptr); break;
        case SubAssign: r = date->subAssign(operand.get(), nullptr); break;
        case Inc: r = date->inc(nullptr); break;
        }
        // A successful in-place operator answers the date itself, which `date` already owns. Only
        // a new result needs an owner here, and it must stay alive until `describe` has read it.
        ValueRef answer(r != date.get() ? r : nullptr);
        EXPECT_EQ(describe(r), row.result);
        EXPECT_EQ(describe(date.get()), row.after);
        EXPECT_EQ(sink.text, row.message);
    }
}

TEST(DateArithmetic, FastDatesComeFromAndReturnToTheInterpreterPool) {
    InitLogicalValues();
    Interpreter interp(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(interp.datePool, nullptr);
    EXPECT_EQ(interp.datePool->blocksPerChunk(), 1024);
    EXPECT_GE(interp.datePool->blockSize(), static_cast<int>(sizeof(FastDateValue)));
    EXPECT_EQ(DateList().blocksPerChunk(), 500);

    DateValue* first = newFastDate(&interp, Tdatetime{5, 3, 2001, 0, 0, 0});
    auto* fast = dynamic_cast<FastDateValue*>(first);
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->interpreter(), &interp);
    Value* copy = first->makeCopy();
    Value* empty = first->makeEmpty();
    EXPECT_NE(dynamic_cast<FastDateValue*>(copy), nullptr);
    EXPECT_EQ(describe(copy), "5.3.2001 0:0:0");
    EXPECT_NE(dynamic_cast<FastDateValue*>(empty), nullptr);
    EXPECT_EQ(describe(empty), "0.0.0 0:0:0");
    // New values start without an owner, so wrapping each one in a short-lived ValueRef frees it.
    // These two go before `first`, which makes the block of `first` the last one returned to the
    // pool.
    for (Value* v : {copy, empty}) ValueRef discard(v);
    // The call to get() makes this an expression; `ValueRef(first);` alone would declare a
    // variable named `first`. The temporary frees the date, so from here on `first` and `fast` may
    // only be compared as addresses, not followed.
    ValueRef(first).get();
    DateValue* again = newFastDate(&interp, Tdatetime{1, 1, 2000, 0, 0, 0});
    EXPECT_EQ(static_cast<Value*>(again), static_cast<Value*>(first))
        << "the freed block is reused";
    // Declared after `interp`, this reference is destroyed before it, so the block goes back while
    // the pool still exists.
    ValueRef discard(again);

    // Without an interpreter a date comes from the class-wide pool.
    ValueRef plain(newFastDate(nullptr, Tdatetime{1, 1, 2000, 0, 0, 0}));
    EXPECT_EQ(dynamic_cast<FastDateValue*>(plain.get()), nullptr);
}

// Every cut of the 13-byte packet and seeded byte flips: a cut packet is
// refused, a whole one reads all 13 bytes, and nothing is read past the
// block.
TEST(DatePacket, MutatedPacketsReadCleanly) {
    DateValue d(Tdatetime{5, 3, 2001, 13, 7, 9});
    char good[13];
    d.get_as_packet(good);
    replayMutations(VunString(good, 13), [](IBinStream& in, long length) {
        // The buffer has exactly the length of the cut packet, so a memory checker can notice a
        // read even one byte past the end. A larger fixed buffer would hide it.
        std::vector<char> exact(static_cast<size_t>(length));
        ASSERT_EQ(in.sgetn(exact.data(), length), length);
        DateValue back;
        const int used = back.from_bin_packet(exact.data(), static_cast<int>(length), 0, 0);
        // The answer depends on the length alone: flipped bytes may change the date that is read,
        // but not the count of 13.
        EXPECT_EQ(used, length < 13 ? 0 : 13);
    });
}

}  // namespace
