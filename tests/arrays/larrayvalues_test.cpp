// Logical arrays: mask texts, shapes of more bits per element, insertion of
// logical values, counting, the in-place logical operators and L2I.
#include "arrays/larrayvalues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrays/iarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "array_test_support.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/miscobjects.h"
#include "values/stringvalues.h"

namespace larrayvalues_test {

namespace {

// "0110"-style text of a one-bit array.
std::string bitsOf(Value* v) {
    // The cast is unchecked, so v must be a logical array. One bit is read per element, which
    // gives the whole content only for arrays of one bit per element; wider ones go through
    // elementsOf.
    auto* a = static_cast<LarrayValue*>(v);
    std::string text;
    for (int i = 0; i < a->size(0, -1); ++i) text += a->bit(i) ? '1' : '0';
    return text;
}

TEST(Larray, MaskTextGivesOneElementPerByte) {
    ErrorSink sink;
    ValueRef mask(new LarrayValue(VunString("0110"), 1));
    // size(0, -1) is the number of elements and size(1, 0) the number of bits in each, so a
    // four-character mask is 4 by 1.
    EXPECT_EQ(mask->size(0, -1), 4);
    EXPECT_EQ(mask->size(1, 0), 1);
    const bool want[] = {false, true, true, false};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        // at() counts from 1 while want counts from 0, hence k - 1 below. The call returns a
        // reference already added for the caller, so adopt takes it over; the plain ValueRef
        // constructor would add a second one and leak the first.
        ValueRef item = ValueRef::adopt(mask->at(k, nullptr));
        // This compares pointers: a one-bit element is read as the shared logical object itself,
        // not as a new value that equals it.
        EXPECT_EQ(item.get(), sharedLogical(want[k - 1]));
    }
    EXPECT_EQ(mask->objInfo(), "(4 elements of 1 bits each)");
}

TEST(Larray, CountsTrueAndFalse) {
    ErrorSink sink;
    ValueRef mask(new LarrayValue(VunString("0110"), 1));
    // nof counts the elements equal to its argument. 0110 has two set and two clear elements, and
    // the two counts together make up the size of 4.
    ValueRef yes = ValueRef(mask->nof(sharedLogical(true)));
    ValueRef no = ValueRef(mask->nof(sharedLogical(false)));
    EXPECT_EQ(integerOperand(yes.get()), 2);
    EXPECT_EQ(integerOperand(no.get()), 2);
}

TEST(Larray, LogicalValueInsertion) {
    ErrorSink sink;
    // The text of a logical value starts at its highest bit, so 0b011 with a width of 3 reads 011.
    ValueRef bits(new LogicalValue(0b011, 3));
    // The arguments are the element count, the fill and the bits per element. A one-bit array that
    // already has elements takes a wider logical apart: the 0 it holds followed by 0, 1, 1 gives
    // 0011.
    ValueRef one(new LarrayValue(1, 0, 1));
    EXPECT_EQ(one->Insert(bits.get(), "", -1, false), 1);
    EXPECT_EQ(bitsOf(one.get()), "0011");

    // The cast to short selects the constructor that takes only a width and makes no elements.
    // While the array is still empty, the first logical sets the width: one element of 3 bits, not
    // three elements of 1 bit.
    ValueRef empty(new LarrayValue(static_cast<short>(1)));
    EXPECT_EQ(empty->Insert(bits.get(), "", -1, false), 1);
    EXPECT_EQ(empty->size(0, -1), 1);
    EXPECT_EQ(empty->size(1, 0), 3);

    ValueRef wide(new LarrayValue(static_cast<short>(3)));
    // An integer going into a wider array is spread over the element's bits, and 1 lands in the
    // last text position, giving 001.
    ValueRef number(makeIntValue(1));
    EXPECT_EQ(wide->Insert(number.get(), "", -1, false), 1);
    ValueRef element = ValueRef::adopt(wide->at(1, nullptr));
    EXPECT_EQ(element->asString(nullptr, nullptr), "001L");
    // The conversion to integers weighs the first text position as 1, the second as 2 and the
    // third as 4. The element 001 therefore becomes 4, not the 1 that was inserted.
    ValueRef asInts(wide->asIarrayValue(nullptr));
    EXPECT_EQ(static_cast<IarrayValue*>(asInts.get())->item(0), 4);

    // Once the array has 3-bit elements, a logical of another width is refused with 0 and a
    // message. The sink was never cleared, so the exact match also shows that the insertions above
    // reported nothing.
    ValueRef two(new LogicalValue(0b01, 2));
    EXPECT_EQ(wide->Insert(two.get(), "", -1, false), 0);
    EXPECT_EQ(sink.text, "bits number mismatch [3 vs 2]\n");
}

TEST(Larray, InPlaceLogicalOperators) {
    ErrorSink sink;
    struct Case {
        const char* what;
        bool useAnd;
        bool operand;
        const char* want;
    };
    const Case cases[] = {
        {"and true", true, true, "0110"},
        {"and false", true, false, "0000"},
        {"or true", false, true, "1111"},
        {"or false", false, false, "0110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own mask, because the operators overwrite the array they are called
        // on.
        ValueRef mask(new LarrayValue(VunString("0110"), 1));
        Value* operand = sharedLogical(c.operand);
        Value* result =
            c.useAnd ? mask->andAssign(operand, nullptr) : mask->orAssign(operand, nullptr);
        // On success the in-place form answers the very object it changed; a refusal would be a
        // null, as ExclusiveOrAndRefusedShapes checks.
        EXPECT_EQ(result, mask.get());
        EXPECT_EQ(bitsOf(mask.get()), c.want);
    }
    // The operators only borrow their operand. After four calls the shared object must still have
    // its single reference, or later tests would inherit a leaked or missing one.
    EXPECT_EQ(sharedLogical(true)->refCount(), 1);
}

TEST(Larray, WholeArrayEquality) {
    ValueRef a(new LarrayValue(VunString("0110"), 1));
    ValueRef b(new LarrayValue(VunString("0110"), 1));
    ValueRef c(new LarrayValue(VunString("0111"), 1));
    // This array has the same 4 elements but 2 bits in each. The difference in width makes eq
    // answer false rather than no value.
    ValueRef wide(new LarrayValue(4, 0, 2));
    EXPECT_EQ(a->eq(b.get()), sharedLogical(true));
    EXPECT_EQ(a->eq(c.get()), sharedLogical(false));
    EXPECT_EQ(a->neq(c.get()), sharedLogical(true));
    EXPECT_EQ(a->eq(wide.get()), sharedLogical(false));
}

TEST(Larray, DeleteAndNullElements) {
    ValueRef mask(new LarrayValue(VunString("10110"), 1));
    // Null marks are kept by position and must move with the elements. Removing two elements in
    // front of the mark shifts it from 4 to 2.
    mask->setNull(4);
    EXPECT_TRUE(mask->Delete(1, 2, 0));
    EXPECT_EQ(bitsOf(mask.get()), "110");
    EXPECT_TRUE(mask->isNull(2));
    ValueRef copy(mask->makeCopy());
    EXPECT_TRUE(copy->isNull(2));
    static_cast<LarrayValue*>(mask.get())->appendNull();
    EXPECT_EQ(bitsOf(mask.get()), "1100");
    // isNull counts from 0: after the append there are four elements, and the new one answers at
    // 3. Its bit reads as 0.
    EXPECT_TRUE(mask->isNull(3));
}

TEST(Larray, L2IListsTheSetPositions) {
    const struct {
        const char* mask;
        std::vector<int> want;
    } cases[] = {{"01101", {2, 3, 5}}, {"000", {}}, {"", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        ValueRef mask(new LarrayValue(VunString(c.mask), 1));
        // L2I answers positions counted from 1: for 01101 the set elements are 2, 3 and 5. A mask
        // without set elements, or without elements, gives an empty array and not a null.
        ValueRef positions(L2I(static_cast<LarrayValue*>(mask.get())));
        auto* p = static_cast<IarrayValue*>(positions.get());
        // The sizes must agree before the loop, since it reads item(i) for each expected position.
        ASSERT_EQ(p->size(0, -1), static_cast<int>(c.want.size()));
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(p->item(static_cast<int>(i)), c.want[i]);
        // Masking checks that the ordinary flags are all set and leaves room for further ones.
        EXPECT_EQ(positions->flags() & kOrdinaryFlags, kOrdinaryFlags);
    }
}

TEST(Larray, ConcatenationAppendsElements) {
    ErrorSink sink;
    ValueRef mask(new LarrayValue(VunString("110"), 1));
    Value* result = mask->add(sharedLogical(true));
    EXPECT_EQ(result, mask.get());  // unheld: changed in place
    EXPECT_EQ(bitsOf(mask.get()), "1101");
    // This second reference makes the array shared, so the next add has to build a new array and
    // leave 1101 as it is.
    ValueRef other(mask.get());
    ValueRef copy(mask->add(sharedLogical(false)));
    EXPECT_NE(copy.get(), mask.get());
    EXPECT_EQ(bitsOf(copy.get()), "11010");
    EXPECT_EQ(bitsOf(mask.get()), "1101");
}

// "01"-style texts of the elements of an array of more bits per element.
std::vector<std::string> elementsOf(Value* v) {
    auto* a = static_cast<LarrayValue*>(v);
    std::vector<std::string> texts;
    for (int i = 0; i < a->size(0, -1); ++i) {
        // The width is taken from the element's own vector, so the helper works for each width;
        // positions run from the first text character to the last.
        const VunBitSet bits = a->elementVector(i);
        std::string text;
        for (int k = 0; k < bits.size(); ++k) text += bits.at(k) ? '1' : '0';
        texts.push_back(text);
    }
    return texts;
}

// A 2-bit array of the elements 01 and 11 whose bits are named a and b.
ValueRef namedPairs() {
    // The array starts empty with its width fixed at 2, so the two masks below become elements 1
    // and 2.
    ValueRef pairs(new LarrayValue(static_cast<short>(2)));
    auto* l = static_cast<LarrayValue*>(pairs.get());
    l->appendElement(VunBitSet::mask("01"));
    l->appendElement(VunBitSet::mask("11"));
    const char* names[] = {"a", "b"};
    ValueRef list(new SarrayValue(names, 2));
    ValueRef key(new StringValue(VunString("names")));
    // Assigning under the key "names" stores the names of the bits instead of changing an element.
    // The list must hold as many names as an element has bits.
    EXPECT_TRUE(pairs->setIndValue(key.get(), list.get(), nullptr));
    return pairs;
}

// The tests pass bare pointers in index arrays, so these helpers return a ValueRef that keeps the
// value alive for as long as the caller's variable.
ValueRef text(const char* t) { return ValueRef(new StringValue(VunString(t))); }
ValueRef number(int n) { return ValueRef(makeIntValue(n)); }

TEST(Larray, NamesListOfTheBits) {
    ErrorSink sink;
    ValueRef pairs = namedPairs();
    // Positions of names count from 1, and -1 stands for a name that is not in the list.
    EXPECT_EQ(pairs->name2index("b", 0), 2);
    EXPECT_EQ(pairs->name2index("c", 0), -1);
    ValueRef names = ValueRef::adopt(pairs->at("names"));
    EXPECT_EQ(names->type(), VTSarray);
    // Reading by a bit name gives a column: that bit of each element as a one-bit array. Bit b is
    // the second one, set in both 01 and 11, hence 11.
    ValueRef bitB = ValueRef::adopt(pairs->at("b"));
    EXPECT_EQ(bitsOf(bitB.get()), "11");
    ValueRef b = text("b");
    ValueRef byIndex = ValueRef::adopt(pairs->At(b.get(), nullptr));
    EXPECT_EQ(bitsOf(byIndex.get()), "11");

    ValueRef wide(new LarrayValue(2, 0, 3));
    const char* two[] = {"a", "b"};
    ValueRef list(new SarrayValue(two, 2));
    ValueRef key = text("names");
    EXPECT_FALSE(wide->setIndValue(key.get(), list.get(), nullptr));
    EXPECT_EQ(sink.text, "wrong sarray dimension, should be 3\n");
    // Made on first use: nBits empty names.
    ValueRef made = ValueRef::adopt(wide->At(key.get(), nullptr));
    EXPECT_EQ(made->size(0, -1), 3);
}

TEST(Larray, TwoIndexReads) {
    ErrorSink sink;
    ValueRef pairs = namedPairs();
    ValueRef e1 = number(1), e2 = number(2), e3 = number(3), b3 = number(3);
    ValueRef b = text("b"), c = text("c");
    ValueRef all(new RangeValue(1, 2)), bits12(new RangeValue(1, 2)), bit2(new RangeValue(2, 2));
    struct Case {
        const char* what;
        // The cases hold bare pointers and own nothing, so the ValueRefs declared above must
        // outlive the table.
        Value* first;
        Value* second;
        const char* want;  // the value's text, or "" for no value
        const char* message;
    };
    const Case cases[] = {
        {"element 2 bit b", e2.get(), b.get(), "yes", ""},
        {"element 1 bit 1", e1.get(), e1.get(), "no", ""},
        {"missing name", e2.get(), c.get(), "", "larray has now column 'c'\n"},
        {"element outside", e3.get(), e1.get(), "", "index 3 out of range [1:2]\n"},
        {"bit outside", e1.get(), b3.get(), "", "index 3 out of range [1:2]\n"},
        {"range of bits", all.get(), bit2.get(), "11L", ""},
        {"range by name", all.get(), b.get(), "11L", ""},
        {"range by bit outside", all.get(), b3.get(), "", "index 3 out of range [1:2]\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        sink.text.clear();
        Value* indexes[2] = {k.first, k.second};
        ValueRef got = ValueRef::adopt(pairs->At(2, indexes, nullptr));
        if (*k.want == '\0') {
            EXPECT_EQ(got.get(), nullptr);
        } else {
            ASSERT_NE(got.get(), nullptr);
            // Two result types share one column of expected texts: a one-bit array is shown as its
            // bits with an L, while a single logical shows as yes or no.
            const std::string shown = got->type() == VTLarray
                                          ? bitsOf(got.get()) + "L"
                                          : got->asString(nullptr, nullptr).cs();
            EXPECT_EQ(shown, k.want);
        }
        EXPECT_EQ(sink.text, k.message);
    }
    // Ranges on both indexes keep the full element width, so the result is again an array of 2-bit
    // elements.
    Value* both[2] = {all.get(), bits12.get()};
    ValueRef whole = ValueRef::adopt(pairs->At(2, both, nullptr));
    EXPECT_EQ(elementsOf(whole.get()), (std::vector<std::string>{"01", "11"}));
}

TEST(Larray, OneBitArraysReadElementsAsOneBitVectors) {
    ErrorSink sink;
    ValueRef mask(new LarrayValue(VunString("0110"), 1));
    ValueRef e2 = number(2), b1 = number(1), b2 = number(2);
    Value* first[2] = {e2.get(), b1.get()};
    ValueRef got = ValueRef::adopt(mask->At(2, first, nullptr));
    EXPECT_EQ(got.get(), sharedLogical(true));
    // An element of a one-bit array behaves like a vector of length 1, so bit 1 is its only valid
    // second index.
    Value* beyond[2] = {e2.get(), b2.get()};
    EXPECT_EQ(mask->At(2, beyond, nullptr), nullptr);
    EXPECT_EQ(sink.text, "index 2 out of range [1:1]\n");
    ValueRef zero = number(0);
    Value* target[2] = {e2.get(), b1.get()};
    // The integer 0 is accepted as the new bit, and only element 2 changes: 0110 becomes 0010. One
    // set element is then left for the match below.
    EXPECT_TRUE(mask->setIndValue(2, target, zero.get(), nullptr));
    EXPECT_EQ(bitsOf(mask.get()), "0010");
    ValueRef yes(new LogicalValue(1, 1));
    ValueRef matched = resolvedOf(mask->match(yes.get()));
    EXPECT_EQ(bitsOf(matched.get()), "1");
}

TEST(Larray, TwoIndexAssignment) {
    ErrorSink sink;
    ValueRef pairs = namedPairs();
    ValueRef e1 = number(1), b = text("b"), c = text("c"), one = number(1);
    Value* byName[2] = {e1.get(), b.get()};
    // Bit b is the second text position, so clearing it in element 1 turns 01 into 00 and leaves
    // element 2 alone.
    EXPECT_TRUE(pairs->setIndValue(2, byName, sharedLogical(false), nullptr));
    EXPECT_EQ(elementsOf(pairs.get()), (std::vector<std::string>{"00", "11"}));
    Value* missing[2] = {e1.get(), c.get()};
    EXPECT_FALSE(pairs->setIndValue(2, missing, one.get(), nullptr));
    EXPECT_EQ(sink.text, "larray has now column 'c'\n");
    // The value is a string, whatever the variable's name says, and a string is not accepted as a
    // bit.
    ValueRef real(new StringValue(VunString("x")));
    EXPECT_FALSE(pairs->setIndValue(2, byName, real.get(), nullptr));
}

TEST(Larray, MatchSelectsElementsHoldingEveryPatternBit) {
    ErrorSink sink;
    ValueRef pairs(new LarrayValue(static_cast<short>(2)));
    auto* l = static_cast<LarrayValue*>(pairs.get());
    for (const char* m : {"01", "11", "10"}) l->appendElement(VunBitSet::mask(m));
    ValueRef pattern(new LogicalValue(0b01, 2));  // text 01
    // An element is selected when it has each bit of the pattern, and further bits do not matter:
    // 11 passes for the pattern 01, while 10 lacks the second bit.
    ValueRef selected = resolvedOf(pairs->match(pattern.get()));
    EXPECT_EQ(elementsOf(selected.get()), (std::vector<std::string>{"01", "11"}));
}

TEST(Larray, ExclusiveOrAndRefusedShapes) {
    ErrorSink sink;
    ValueRef a(new LarrayValue(VunString("0110"), 1));
    ValueRef b(new LarrayValue(VunString("1010"), 1));
    ValueRef x(static_cast<LarrayValue*>(a.get())->lxor(b.get()));
    EXPECT_EQ(bitsOf(x.get()), "1100");
    ValueRef shorter(new LarrayValue(VunString("101"), 1));
    auto* l = static_cast<LarrayValue*>(a.get());
    EXPECT_EQ(l->xorAssign(shorter.get()), nullptr);
    EXPECT_EQ(a->andAssign(shorter.get(), nullptr), nullptr);
    // A single element is not spread over a longer array: one element against four is refused just
    // as three are.
    ValueRef single(new LarrayValue(VunString("1"), 1));
    EXPECT_EQ(a->orAssign(single.get(), nullptr), nullptr);
    ValueRef row(new LarrayValue(VunString("10"), 1));
    // Two elements filled with 1 have both bits set, 11 and 11. The row's length equals their
    // width of 2, so the row is applied to each element as a whole: 11 and 10 give 10.
    ValueRef pairs(new LarrayValue(2, 1, 2));
    EXPECT_EQ(pairs->andAssign(row.get(), nullptr), pairs.get());  // every element
    EXPECT_EQ(elementsOf(pairs.get()), (std::vector<std::string>{"10", "10"}));
    EXPECT_EQ(bitsOf(a.get()), "1100");  // a was worked on in place by lxor
    ValueRef wide(new LarrayValue(4, 0, 2));
    EXPECT_EQ(a->add(wide.get()), nullptr);  // many bits onto one bit
    // All the refusals above answer null without a message.
    EXPECT_EQ(sink.text, "");
}

TEST(Larray, CopiesOfALogicalAndLength) {
    ErrorSink sink;
    ValueRef v(new LogicalValue(0b011, 3));
    ValueRef copies(new LarrayValue(2, static_cast<LogicalValue*>(v.get())));
    EXPECT_EQ(elementsOf(copies.get()), (std::vector<std::string>{"011", "011"}));
    // length counts elements, so two copies of a 3-bit value give 2 and not 6.
    ValueRef count(copies->length());
    EXPECT_EQ(integerOperand(count.get()), 2);
    ValueRef ones(new LarrayValue(3, static_cast<LogicalValue*>(sharedLogical(true))));
    EXPECT_EQ(bitsOf(ones.get()), "111");
}

TEST(Larray, OneTextForm) {
    ErrorSink errors;
    ValueRef mask(new LarrayValue(VunString("0110"), 1));
    OutputSink sink;
    EXPECT_TRUE(mask->write(hookedStream(), "m", nullptr, nullptr, true, static_cast<RWStyle>(2)));
    EXPECT_EQ(sink.out, "#>L m\n0110L\n");
    sink.out.clear();
    // The fill of 1 sets both bits of the element, hence 11. This call asks for no header, so
    // neither the "#>L" line nor the closing line end is written.
    ValueRef wide(new LarrayValue(1, 1, 2));
    EXPECT_TRUE(wide->write(hookedStream(), "w", nullptr, nullptr, false, static_cast<RWStyle>(1)));
    EXPECT_EQ(sink.out, "{11L}");
}

TEST(Larray, ElementAssignmentKeepsTheWidth) {
    ErrorSink sink;
    ValueRef one = number(1);
    ValueRef yes3(new LogicalValue(0b101, 3)), yes2(new LogicalValue(0b10, 2));
    ValueRef wideRow(new LarrayValue(VunString("110"), 1)),
        shortRow(new LarrayValue(VunString("1"), 1));
    struct Case {
        const char* what;
        short bits;
        // An array wider than one bit accepts only a logical or a one-bit row of exactly its
        // width; set_at refuses the integer here, although Insert takes one for a wide array. A
        // one-bit array accepts a wider logical, but not a wider row.
        Value* value;
        bool accepted;
        const char* first;  // element 1 afterwards
    };
    const Case cases[] = {
        {"one bit, integer", 1, one.get(), true, "1"},
        {"one bit, logical", 1, yes3.get(), true, "1"},
        {"one bit, one-bit row", 1, shortRow.get(), true, "1"},
        {"one bit, wider row", 1, wideRow.get(), false, "0"},
        {"three bits, logical", 3, yes3.get(), true, "101"},
        {"three bits, narrower logical", 3, yes2.get(), false, "000"},
        {"three bits, row", 3, wideRow.get(), true, "110"},
        {"three bits, integer", 3, one.get(), false, "000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ValueRef array(new LarrayValue(2, 0, c.bits));
        EXPECT_EQ(array->set_at(1, c.value), c.accepted);
        EXPECT_EQ(elementsOf(array.get())[0], c.first);
        // Element 2 must keep its zeros in each case, accepted or refused.
        EXPECT_EQ(elementsOf(array.get())[1], std::string(c.bits, '0'));
    }
    EXPECT_EQ(sink.text, "");
}

}  // namespace

}  // namespace larrayvalues_test
