// The operators of the language on string values: concatenation,
// repetition, match, membership, counting, comparison, byte and range
// indexing, editing and conversions.
#include <gtest/gtest.h>

#include "arrays/datevalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/exceptions.h"
#include "base/vunregex.h"
#include "scalar_fixture.h"
#include "values/classtable.h"
#include "values/miscobjects.h"
#include "values/regexpstringvalues.h"
#include "values/valueoperators.h"
#include "values/valuemakers.h"

using namespace scalartest;

namespace {

class StringOpsTest : public ScalarTest {};

// A string value whose count is 2: the operator forms must not change it.
struct Shared {
    // second copies value, so the members must stay declared in this order: value is built first,
    // and only then can second add the other reference.
    explicit Shared(const char* t) : value(S(t)), second(value) {}
    ValueRef value;
    ValueRef second;
};

// A negative count repeats the text reversed: "abc" times -2 is "cba" twice. A count of 0 gives
// the empty text, and so does a pattern that is not found. An added value is turned into text
// first, a real with six decimals, so 1.5 gives "ab1.500000".
TEST_F(StringOpsTest, OperatorFormsOnSharedStringsLeaveThemAlone) {
    struct Row {
        const char* text;
        const char* op;
        ValueRef right;
        std::string expected;
    } rows[] = {
        {"abc", "*", I(-2), "s:cbacba"}, {"abc", "*", I(0), "s:"},
        {"abc", "*", I(2), "s:abcabc"},  {"ab", "+", I(12), "s:ab12"},
        {"ab", "+", C('c'), "s:abc"},    {"ab", "+", L(4294967298L), "s:ab4294967298"},
        {"ab", "+", S("cd"), "s:abcd"},  {"ab", "+", R(1.5), "s:ab1.500000"},
        {"ab", "+", B(1, 1), "s:abyes"}, {"abbbc", "~", S("b+"), "s:bbb"},
        {"abc", "~", S("x"), "s:"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + row.op + describe(row.right.get()));
        Shared left(row.text);
        // Only the first character of op is looked at, and whatever is neither * nor + runs match.
        // A row for a new operator needs its own branch here.
        Value* r = row.op[0] == '*'   ? mul(left.value.get(), row.right.get(), nullptr)
                   : row.op[0] == '+' ? add(left.value.get(), row.right.get(), nullptr)
                                      : match(left.value.get(), row.right.get(), nullptr);
        // With two holders, a result that was the left object itself would change the text under
        // the second one, so both the identity and the old text are checked.
        EXPECT_NE(r, left.value.get());
        EXPECT_EQ(take(r), row.expected);
        EXPECT_EQ(describe(left.value.get()), std::string("s:") + row.text);
    }
}

TEST_F(StringOpsTest, TemporaryIsChangedInPlace) {
    // Here s is the only holder, so add may reuse the object: the result is s itself, grown to
    // "abc". Compare the shared case above, where a new object is required.
    ValueRef s = S("ab");
    Value* r = s->add(S("c").get());
    EXPECT_EQ(r, s.get());
    EXPECT_EQ(describe(s.get()), "s:abc");
}

// Repeat counts are taken whole: a count cut to 32 bits made 4294967297
// copies one, and 2147483647 copies of one byte overflowed the length. A
// repetition a string cannot hold is refused before anything is made.
TEST_F(StringOpsTest, RepetitionLimits) {
    // With a text of two bytes, 1100000000 copies need 2200000000 bytes, more than the 2147483647
    // an int can count. 4294967297 is 2 to the 32nd plus 1, so its low 32 bits alone would read as
    // 1.
    ValueRef s = S("ab");
    // The lowest int is written as a subtraction because 2147483648 is no int literal. Its sign
    // asks for reversed copies, and its magnitude does not fit an int, so the refusal must not
    // depend on negating it as an int.
    EXPECT_THROW(s->mulAssign(I(-2147483647 - 1).get(), nullptr), EOutOfMemory);
    EXPECT_THROW(s->mulAssign(I(1100000000).get(), nullptr), EOutOfMemory);
    EXPECT_THROW(s->mulAssign(L(4294967297L).get(), nullptr), EOutOfMemory);
    EXPECT_THROW(s->mulAssign(L(1000000000000L).get(), nullptr), EOutOfMemory);
    EXPECT_THROW(I(1100000000)->mul(S("ab").get()), EOutOfMemory);
    EXPECT_THROW(L(4294967297L)->mul(S("ab").get()), EOutOfMemory);
    // One byte times 2147483647 comes to exactly the largest int, and that is refused too.
    EXPECT_THROW(I(2147483647)->mul(S("a").get()), EOutOfMemory);
    // The refused calls above worked on s in place, so its text must still be whole after them.
    EXPECT_EQ(describe(s.get()), "s:ab");
    EXPECT_EQ(s->mul(S("x").get()), nullptr);
    EXPECT_EQ(take(L(3)->mul(S("ab").get())), "s:ababab");
    // The limit is on the resulting length, not on the count: any number of copies of the empty
    // text is still empty, so this huge count is accepted.
    EXPECT_EQ(take(L(4294967297L)->mul(S("").get())), "s:");
    EXPECT_EQ(take(I(-2)->mul(S("ab").get())), "s:baba");
}

TEST_F(StringOpsTest, AddToStringArrayPrefixesACopyOfASharedArray) {
    VunString texts[2] = {"x", "y"};
    ValueRef array(makeStringArrayValue(texts, 2));
    // The second reference makes the array shared. Adding to it must then build a new array, with
    // the text put before each element, and leave x and y in the old one.
    ValueRef other(array);
    ValueRef s = S("p");
    ValueRef r(s->add(array.get()));
    EXPECT_NE(r.get(), array.get());
    EXPECT_EQ(elements(r.get()), "s:px,s:py");
    EXPECT_EQ(elements(array.get()), "s:x,s:y");
}

TEST_F(StringOpsTest, AddAssignAppendsInPlace) {
    // Each call must return s itself, and the next one appends to what the last one left: a, ab,
    // ab7, ab7z, ab7z0.500000. The final check therefore covers all four operand types and their
    // order.
    ValueRef s = S("a");
    EXPECT_EQ(s->addAssign(C('b').get(), nullptr), s.get());
    EXPECT_EQ(s->addAssign(I(7).get(), nullptr), s.get());
    EXPECT_EQ(s->addAssign(S("z").get(), nullptr), s.get());
    EXPECT_EQ(s->addAssign(R(0.5).get(), nullptr), s.get());
    EXPECT_EQ(describe(s.get()), "s:ab7z0.500000");
}

TEST_F(StringOpsTest, Comparisons) {
    // A null text equals the empty one, and a prefix sorts below the longer text. The byte 0xC3
    // sorts below 'a' in the first position but above it in the second, so the two \xC3 rows pin
    // different steps of the comparison. A string and an integer have no equality answer, shown as
    // "-".
    struct Row {
        ValueRef left;
        const char* op;
        ValueRef right;
        std::string expected;
    } rows[] = {
        {S(""), "==", ValueRef(new StringValue(static_cast<const char*>(nullptr))), "l:yes"},
        {S("ab"), "==", S("ab"), "l:yes"},
        {S("ab"), "!=", S("ab"), "l:no"},
        {S("a"), "==", C('a'), "l:yes"},
        {S("ab"), "==", C('a'), "l:no"},
        {S("B"), "<", S("a"), "l:yes"},
        {S("a"), "<", S("ab"), "l:yes"},
        {S("\xC3"), "<", S("a"), "l:yes"},
        {S("a\xC3"), ">", S("aa"), "l:yes"},
        {S("ab"), ">=", S("ab"), "l:yes"},
        {S("ab"), "<=", S("aa"), "l:no"},
        {S("a"), "==", I(1), "-"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(describe(row.left.get()) + row.op + describe(row.right.get()));
        Value* l = row.left.get();
        Value* r = row.right.get();
        std::string op = row.op;
        // An operator not named in the chain falls through to lse, so a new one has to be added
        // before the last branch.
        Value* answer = op == "=="   ? l->eq(r)
                        : op == "!=" ? l->neq(r)
                        : op == "<"  ? l->ls(r)
                        : op == ">"  ? l->gt(r)
                        : op == ">=" ? l->gte(r)
                                     : l->lse(r);
        EXPECT_EQ(describe(answer), row.expected);
    }
}

TEST_F(StringOpsTest, OrderAgainstOtherTypesFollowsTheTypeOrder) {
    ValueRef s = S("a");
    // A value built from flags alone has no type to rank, so the comparison gives null instead of
    // yes or no.
    ValueRef untyped(new Value(kOrdinaryFlags));
    EXPECT_EQ(s->ls(untyped.get()), nullptr);
    // The expected answer is worked out from the weight table, so reordering the types there does
    // not break the test. What stays fixed is that ls and gt give opposite answers.
    bool stringFirst = getVTypeWeight(VTString) < getVTypeWeight(VTInteger);
    EXPECT_EQ(describe(s->ls(I(1).get())), stringFirst ? "l:yes" : "l:no");
    EXPECT_EQ(describe(s->gt(I(1).get())), stringFirst ? "l:no" : "l:yes");
}

// A text ordered against a character gives the character's answer from
// the other side: the character's code against the text's first byte.
TEST_F(StringOpsTest, OrderAgainstACharacterAgreesWithTheCharacter) {
    // The texts lie below, above and at the code of b, then come the empty text, a byte above 127,
    // and a longer text whose first byte equals the character.
    struct Row {
        const char* text;
        int code;
    } rows[] = {{"a", 'b'}, {"c", 'b'}, {"b", 'b'}, {"", 'b'}, {"\xC3", 'b'}, {"ba", 'b'}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " against " + static_cast<char>(row.code));
        ValueRef text = S(row.text);
        ValueRef ch = C(row.code);
        // Swapping the sides turns each operator into its mirror: text > ch must answer like ch <
        // text, and text >= ch like ch <= text. Agreement alone would also hold if both sides were
        // wrong, so the literal answers after the loop fix the direction.
        EXPECT_EQ(describe(text->gt(ch.get())), describe(ch->ls(text.get())));
        EXPECT_EQ(describe(text->ls(ch.get())), describe(ch->gt(text.get())));
        EXPECT_EQ(describe(text->gte(ch.get())), describe(ch->lse(text.get())));
        EXPECT_EQ(describe(text->lse(ch.get())), describe(ch->gte(text.get())));
    }
    // The character b is above a and below c, from both sides.
    EXPECT_EQ(describe(S("a")->gt(C('b').get())), "l:no");
    EXPECT_EQ(describe(S("a")->ls(C('b').get())), "l:yes");
    EXPECT_EQ(describe(S("c")->gt(C('b').get())), "l:yes");
    EXPECT_EQ(describe(S("b")->gte(C('b').get())), "l:yes");
}

TEST_F(StringOpsTest, BytePositions) {
    ValueRef s = S("abc");
    // Positions count from 1, and negative ones are added to the length: -1 in "abc" is 3 - 1 = 2,
    // the b. 0x40000000 stands for the last byte and its low bits are added to that, so 0x40000000
    // | 1 is 3 + 1 = 4 and is reported as index 4. 2147483647 gives the last byte as well.
    struct Row {
        int pos;
        std::string expected;
        std::string message;
    } rows[] = {
        {1, "h:97", ""},
        {-1, "h:98", ""},
        {2147483647, "h:99", ""},
        {0x40000000, "h:99", ""},
        {0x40000000 | 1, "-", "index 4 out of range [1:3]\n"},
        {0, "-", "index 0 out of range [1:3]\n"},
        {4, "-", "index 4 out of range [1:3]\n"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.pos);
        // Messages pile up between rows, so they are dropped first; otherwise a row that expects
        // none would see the error of an earlier one.
        clearMessages();
        ValueRef c = ValueRef::adopt(s->at(row.pos, nullptr));
        EXPECT_EQ(describe(c.get()), row.expected);
        EXPECT_EQ(errors(), row.message);
    }
}

TEST_F(StringOpsTest, RangeIndexing) {
    ValueRef s = S("abc");
    // An end past the text is cut to its length, so 2:10 gives "bc". The range 4:3, just behind
    // the last byte, is empty but valid, while a start of 5 is an error with a null result.
    struct Row {
        int from, to;
        std::string expected;
        std::string message;
    } rows[] = {
        {2, 10, "s:bc", ""},
        {4, 3, "s:", ""},
        {1, 3, "s:abc", ""},
        {5, 6, "-", "index out of range [1:3]\n"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + ":" + std::to_string(row.to));
        clearMessages();
        ValueRef range(new RangeValue(row.from, row.to));
        ValueRef part = ValueRef::adopt(s->At(range.get(), nullptr));
        EXPECT_EQ(describe(part.get()), row.expected);
        EXPECT_EQ(errors(), row.message);
    }
}

TEST_F(StringOpsTest, ByteAssignment) {
    // An integer is taken as a byte code and must lie in 0 to 255. Other values are put in as
    // text, of whatever length: an empty or null text removes the byte, "xyz" makes "abc" five
    // bytes long, and the real 7.0 goes in as "7". A refused value leaves the text as it was.
    struct Row {
        ValueRef v;
        std::string expected;
        bool ok;
        std::string message;
    } rows[] = {
        {I(66), "s:aBc", true, ""},
        {I(256), "s:abc", false, "Assigning value is not in the range 0:255\n"},
        {I(-1), "s:abc", false, "Assigning value is not in the range 0:255\n"},
        {S(""), "s:ac", true, ""},
        {ValueRef(new StringValue(static_cast<const char*>(nullptr))), "s:ac", true, ""},
        {S("xyz"), "s:axyzc", true, ""},
        {S("Q"), "s:aQc", true, ""},
        {R(7.0), "s:a7c", true, ""},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(describe(row.v.get()));
        clearMessages();
        Shared s("abc");
        // A copy shares the text buffer with its source, so writing a byte through own must first
        // separate the two. The last check of the loop would fail if the write reached the common
        // buffer.
        ValueRef own(s.value->makeCopy());
        EXPECT_EQ(own->set_at(2, row.v.get()), row.ok);
        EXPECT_EQ(describe(own.get()), row.expected);
        EXPECT_EQ(errors(), row.message);
        EXPECT_EQ(describe(s.value.get()), "s:abc");
    }
}

// A value whose conversion to a string gives the empty text.
class EmptyTextValue : public Value {
public:
    // The type is neither string nor integer, so set_at has to ask convert for the text. convert
    // ignores the requested type and returns an empty string every time.
    EmptyTextValue() : Value(VTRange, kOrdinaryFlags) {}
    Value* convert(VType, Interpreter*) override { return new StringValue(VunString("")); }
};

TEST_F(StringOpsTest, NonStringWithEmptyTextRemovesTheByteWithoutReadingPastIt) {
    ValueRef empty(new EmptyTextValue);
    ValueRef s = S("abc");
    // Position 3 is the last byte of "abc". With no first byte to take from the empty text, the
    // assignment shortens the string to "ab" and still succeeds.
    EXPECT_TRUE(s->set_at(3, empty.get()));
    EXPECT_EQ(describe(s.get()), "s:ab");
    EXPECT_EQ(errors(), "");
}

TEST_F(StringOpsTest, RangeAssignment) {
    // A range whose end is one below its start covers no bytes and so inserts: 2:1 puts Z before
    // the b, and 4:3 appends. An integer is refused here, unlike in the assignment of one byte,
    // and so is a range that starts beyond the end.
    struct Row {
        int from, to;
        ValueRef v;
        std::string expected;
        bool ok;
    } rows[] = {
        {2, 3, S("XY"), "s:aXY", true}, {2, 1, S("Z"), "s:aZbc", true},
        {4, 3, S("!"), "s:abc!", true}, {1, 1, I(5), "s:abc", false},
        {7, 8, S("x"), "s:abc", false},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + ":" + std::to_string(row.to));
        ValueRef s = S("abc");
        ValueRef range(new RangeValue(row.from, row.to));
        EXPECT_EQ(s->setIndValue(range.get(), row.v.get(), nullptr), row.ok);
        EXPECT_EQ(describe(s.get()), row.expected);
    }
}

TEST_F(StringOpsTest, InsertAndDelete) {
    ValueRef s = S("abc");
    // The steps build on each other. Insert counts the bytes to skip, so 1 gives "aXYbc"; -1 means
    // the end, and the 9 goes in as text: "aXYbc9". Position 9 lies beyond these six bytes and is
    // refused.
    EXPECT_TRUE(s->Insert(S("XY").get(), "", 1, false));
    EXPECT_TRUE(s->Insert(I(9).get(), "", -1, false));
    EXPECT_FALSE(s->Insert(S("q").get(), "", 9, false));
    EXPECT_EQ(describe(s.get()), "s:aXYbc9");
    // Delete takes a start counted from 0 and a number of bytes. Deleting none succeeds and
    // changes nothing, start 6 is already past the last byte, and 1, 2 removes the XY.
    EXPECT_TRUE(s->Delete(0, 0, 0));
    EXPECT_FALSE(s->Delete(6, 1, 0));
    EXPECT_TRUE(s->Delete(1, 2, 0));
    EXPECT_EQ(describe(s.get()), "s:abc9");
}

TEST_F(StringOpsTest, MatchAndNotMatch) {
    Shared s("abbbc");
    EXPECT_EQ(describe(s.value->nmatch(S("x").get())), "l:yes");
    EXPECT_EQ(describe(s.value->nmatch(S("b").get())), "l:no");
    // The pattern z* matches at the start of the text but with no bytes, and an empty match counts
    // as no match.
    EXPECT_EQ(describe(s.value->nmatch(S("z*").get())), "l:yes");
    clearMessages();
    // A pattern that does not compile gives null and a message, while one that is merely not found
    // gives the empty string. Only the opening words of the message are compared. An integer is no
    // pattern and gives null as well.
    EXPECT_EQ(s.value->match(S("(").get()), nullptr);
    EXPECT_NE(errors().find("error in regular expression: '"), std::string::npos);
    EXPECT_EQ(s.value->match(I(1).get()), nullptr);
    EXPECT_EQ(describe(s.value.get()), "s:abbbc");
}

TEST_F(StringOpsTest, PlainPatternIgnoresTheOptionByteOfItsText) {
    VunString pattern("B");
    // The option byte travels with the text, but only a regexp string value lets it take effect.
    // The plain pattern "B" therefore stays case-sensitive and finds nothing in "abc", while the
    // case-blind one returns the b as the subject spells it.
    pattern.setOptionByte(RegexCaseBlind);
    ValueRef plain(new StringValue(pattern));
    Shared s("abc");
    EXPECT_EQ(take(s.value->match(plain.get())), "s:");
    ValueRef blind(new RegexpStringValue("B", RegexCaseBlind));
    EXPECT_EQ(take(s.value->match(blind.get())), "s:b");
}

TEST_F(StringOpsTest, MembershipAndCounting) {
    // The operand is looked for inside s, and the empty text is in any string. Counted matches do
    // not overlap, so "aa" occurs twice in "aaaa", not three times. A null operand counts the
    // bytes, and a+ takes all four of them as one match.
    ValueRef s = S("aaaa");
    EXPECT_EQ(describe(s->in(S("aa").get())), "l:yes");
    EXPECT_EQ(describe(s->in(S("").get())), "l:yes");
    EXPECT_EQ(describe(s->in(S("b").get())), "l:no");
    EXPECT_EQ(describe(s->in(C('a').get())), "l:yes");
    EXPECT_EQ(s->in(I(1).get()), nullptr);
    EXPECT_EQ(take(s->nof(S("aa").get())), "i:2");
    EXPECT_EQ(take(s->nof(nullptr)), "i:4");
    EXPECT_EQ(take(s->nof(C('a').get())), "i:4");
    // Counting the empty text answers 0 instead of never advancing.
    EXPECT_EQ(take(s->nof(S("").get())), "i:0");
    ValueRef re(new RegexpStringValue("a+", 0));
    EXPECT_EQ(take(s->nof(re.get())), "i:1");
}

TEST_F(StringOpsTest, ConversionToNumbers) {
    // A null result shows as "0:i" or "0:r". The integer side rounds halves upwards (2.5 to 3,
    // -2.5 to -2), reads a leading 0 as octal and stops at the first byte that does not fit; the
    // real side reads 010 as 10 and refuses trailing text. Integers beyond 32 bits become the long
    // type, shown as e, up to 9223372036854775807; one more is null as an integer but still a
    // real.
    struct Row {
        const char* text;
        std::string asInt;
        std::string asReal;
    } rows[] = {
        {" 42 ", "i:42", "r:42"},
        {"2.5", "i:3", "r:2.5"},
        {"-2.5", "i:-2", "r:-2.5"},
        {"0x10", "i:16", "r:16"},
        {"010", "i:8", "r:10"},
        {"12abc", "i:12", "0:r"},
        {"", "i:0", "r:0"},
        {"3000000000", "e:3000000000", "r:3000000000"},
        {"abc", "0:i", "0:r"},
        {"1e30", "0:i", "r:1e+30"},
        // Plain decimals, read without the C library, and the forms next
        // to them that it reads.
        {"+5", "i:5", "r:5"},
        {"-7", "i:-7", "r:-7"},
        {"-0", "i:0", "r:-0"},
        {"0", "i:0", "r:0"},
        {"007", "i:7", "r:7"},
        {"-010", "i:-8", "r:-10"},
        {"\t7\n", "i:7", "r:7"},
        {"4 2", "i:4", "0:r"},
        {"2147483647", "i:2147483647", "r:2147483647"},
        {"-2147483648", "i:-2147483648", "r:-2147483648"},
        {"123456789012345678", "e:123456789012345678", "r:1.2345678901234568e+17"},
        {"-123456789012345678", "e:-123456789012345678", "r:-1.2345678901234568e+17"},
        {"1234567890123456789", "e:1234567890123456789", "r:1.2345678901234568e+18"},
        {"9223372036854775807", "e:9223372036854775807", "r:9.2233720368547758e+18"},
        {"9223372036854775808", "0:i", "r:9.2233720368547758e+18"},
        {"--5", "0:i", "0:r"},
        {"+", "0:i", "0:r"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.text);
        ValueRef s = S(row.text);
        EXPECT_EQ(take(s->asIntValue(nullptr)), row.asInt);
        EXPECT_EQ(take(s->asRealValue(nullptr)), row.asReal);
    }
    // The failing rows above have already written messages, so they are cleared before the exact
    // output is compared.
    clearMessages();
    take(S("12abc")->asRealValue(nullptr));
    EXPECT_EQ(out(), " Info> Can not convert string '12abc' to real\n");
    clearMessages();
    take(S("abc")->asIntValue(nullptr));
    EXPECT_EQ(out(), " Info> Can not convert string 'abc' to int\n");
}

TEST_F(StringOpsTest, LogicalConversions) {
    EXPECT_EQ(describe(S("")->asLogicalValue(nullptr)), "l:no");
    EXPECT_EQ(describe(S("x")->asLogicalValue(nullptr)), "l:yes");
    // The plain conversion asks only whether there is any text. The smart one also reads the word
    // no, but as a whole: "nope" merely begins with it and counts as yes.
    EXPECT_EQ(describe(S("no")->asSmartLogicalValue(nullptr)), "l:no");
    EXPECT_EQ(describe(S("yes")->asSmartLogicalValue(nullptr)), "l:yes");
    EXPECT_EQ(describe(S("nope")->asSmartLogicalValue(nullptr)), "l:yes");
}

TEST_F(StringOpsTest, DateConversionWithoutShellReadsNoDate) {
    clearMessages();
    EXPECT_EQ(take(S("03/05/2001")->asDateValue(nullptr)), "0:d");
    EXPECT_EQ(out(), " Info> Can not convert string '03/05/2001' to date\n");
}

TEST_F(StringOpsTest, DateConversionReadsTheShellFormat) {
    vunHooks().shellDateFormats = [](void*, int* count) -> const void* {
        // The caller reads the items after the function has returned, so they must be static. Each
        // call fills the same table again.
        static TDateFormatItem items[kMaxDateFormatItems];
        parse_date_format(items, *count, "%DD.%MM.%Y");
        return items;
    };
    ValueRef date(S("31.12.2001")->asDateValue(nullptr));
    // A failed conversion may give another type, so the type is asserted before the cast to
    // DateValue.
    ASSERT_EQ(date->type(), VTDate);
    const Tdatetime& d = static_cast<DateValue*>(date.get())->date();
    EXPECT_EQ(d.day, 31);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.year, 2001);
    EXPECT_EQ(take(S("12/31/2001")->asDateValue(nullptr)), "0:d");
}

TEST_F(StringOpsTest, KeyComparisonOfOneByte) {
    StringValue s(VunString("b\xC3"));
    // The result is the difference of the two bytes, here 98 - 97 = 1. The byte 0xC3 compares
    // below 'a', as a signed char does. Keys of two bytes or none are not compared by byte and
    // give -1.
    EXPECT_EQ(s.compareKey(0, C('a').get()), 1);
    EXPECT_EQ(s.compareKey(0, S("b").get()), 0);
    EXPECT_LT(s.compareKey(1, S("a").get()), 0);
    EXPECT_EQ(s.compareKey(0, S("ba").get()), -1);
    EXPECT_EQ(s.compareKey(0, S("").get()), -1);
}

TEST_F(StringOpsTest, PairingAndArrays) {
    ValueRef s = S("a");
    ValueRef pair(s->append(S("b").get()));
    EXPECT_EQ(elements(pair.get()), "s:a,s:b");
    // Appending an array puts the string in front of its elements in a new array; the pair must
    // keep its two.
    ValueRef three(s->append(pair.get()));
    EXPECT_EQ(elements(three.get()), "s:a,s:a,s:b");
    EXPECT_EQ(elements(pair.get()), "s:a,s:b");
    ValueRef ints(S("12x")->asIarrayValue(nullptr));
    EXPECT_EQ(elements(ints.get()), "i:12");
}

// A text whose number does not fit 32 bits makes a null element: it was
// cut to its low 32 bits (iarray("3000000000") held -1294967296).
TEST_F(StringOpsTest, IntegerArrayOfATextBeyond32Bits) {
    // The rows stand on both sides of each 32-bit limit, and the last number does not fit 64 bits
    // either. The stored item is checked only where the element is not null.
    struct Row {
        const char* text;
        bool null;
        int value;
    } rows[] = {
        {"2147483647", false, 2147483647}, {"-2147483648", false, -2147483647 - 1},
        {"2147483648", true, 0},           {"3000000000", true, 0},
        {"-2147483649", true, 0},          {"99999999999999999999", true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        ValueRef ints(S(r.text)->asIarrayValue(nullptr));
        auto* array = static_cast<IarrayValue*>(ints.get());
        ASSERT_EQ(array->storage().size, 1);
        EXPECT_EQ(array->isNull(0), r.null);
        if (!r.null) {
            EXPECT_EQ(array->item(0), r.value);
        }
    }
}

TEST_F(StringOpsTest, InfoShortTextAndPrint) {
    // The length is given because a C string would end at the NUL inside. The short form puts
    // quotes around the text without escaping those within it, and print adds no newline.
    ValueRef s(new StringValue(VunString("a\0b", 3)));
    EXPECT_STREQ(s->objInfo().cs(), "(3 bytes, contains \\0)");
    EXPECT_STREQ(S("ab")->objInfo().cs(), "(2 bytes)");
    EXPECT_STREQ(S("a\"b")->asShortString(nullptr).cs(), "\"a\"b\"");
    clearMessages();
    S("hi")->print();
    EXPECT_EQ(out(), "hi");
}

TEST_F(StringOpsTest, PacketBodyRoundTrip) {
    ValueRef s = S("xyz");
    // Eleven bytes are four for the type letter padded with zeros, four for the length with its
    // low byte first, and three for the text. The size is asserted because get_as_packet fills a
    // buffer of exactly that size.
    ASSERT_EQ(s->get_packet_size(), 11);
    char buf[11];
    s->get_as_packet(buf);
    EXPECT_EQ(std::string(buf, 4), std::string("s\0\0\0", 4));
    EXPECT_EQ(std::string(buf + 4, 4), std::string("\3\0\0\0", 4));
    ValueRef back(new StringValue(static_cast<const char*>(nullptr)));
    EXPECT_EQ(back->from_bin_packet(buf, 11, 0, 0), 11);
    EXPECT_EQ(describe(back.get()), "s:xyz");
}

}  // namespace
