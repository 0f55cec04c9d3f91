// String arrays: construction from numbers and lists, element access and
// assignment, two-index access to characters, matching, concatenation,
// the orders of texts and the conversions.
#include "arrays/sarrayvalues.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "array_test_support.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "base/vunstringvector.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

using Texts = std::vector<std::string>;

// A string array of `texts`; an entry "<null>" is a null element.
ValueRef sarrayOf(const Texts& texts) {
    auto* list = new StringArray(0);
    auto* array = new SarrayValue(list);
    // Taking the reference before the loop keeps the array alive while it is filled, and the same
    // reference is what the caller receives.
    ValueRef held(array);
    for (const std::string& t : texts) {
        // The marker is compared as plain text, so an ordinary element reading "<null>" cannot be
        // built with this helper.
        if (t == "<null>") {
            array->appendNull();
        } else {
            ValueRef s(new StringValue(VunString(t.c_str())));
            // Position -1 appends, so the elements end up in the order of the list.
            array->Insert(s.get(), "", -1, false);
        }
    }
    return held;
}

// The texts of a string array, "<null>" for a null element.
Texts textsOf(Value* v) {
    // The cast is unchecked: the caller must pass a string array. Indexes of isNull and text start
    // at 0, unlike the positions of at, which start at 1.
    auto* a = static_cast<SarrayValue*>(v);
    Texts texts;
    for (int i = 0; i < a->size(0, -1); ++i)
        texts.push_back(a->isNull(i) ? "<null>"
                                     : std::string(a->text(i).cs(), a->text(i).length()));
    return texts;
}

// The caller has to keep the returned reference in a variable for as long as the raw pointer from
// get() is in use.
ValueRef str(const char* text) { return ValueRef(new StringValue(VunString(text))); }

TEST(Sarray, ConstructorsFromNumbersAndLists) {
    ErrorSink sink;
    Array<int> ints(0);
    ints.insertAt(0, 12);
    ints.insertAt(1, -3);
    // Both mask bits start cleared. Bits count from 0, so setting bit 1 marks the second element
    // and -3 shows as "<null>" while 12 stays.
    VunBitSet mask(2, 0);
    mask.qSetBit(1);
    ValueRef fromInts(new SarrayValue(ints, &mask));
    EXPECT_EQ(textsOf(fromInts.get()), (Texts{"12", "<null>"}));

    Array<double> reals(0);
    reals.insertAt(0, 2.5);
    ValueRef fromReals(new SarrayValue(reals, nullptr));
    EXPECT_EQ(textsOf(fromReals.get()), (Texts{"2.5"}));  // "%g" without a real class

    VunStringVector list;
    list.append("x");
    list.append("yz");
    ValueRef fromVector(new SarrayValue(list));
    EXPECT_EQ(textsOf(fromVector.get()), (Texts{"x", "yz"}));
    EXPECT_EQ(static_cast<SarrayValue*>(fromVector.get())->asStringVector().size(), 2);

    const char* cTexts[] = {"p", "q"};
    ValueRef fromC(new SarrayValue(cTexts, 2));
    EXPECT_EQ(textsOf(fromC.get()), (Texts{"p", "q"}));

    // A count without texts gives that many null elements. With a count of 0 there is nothing to
    // mark, and no null mask exists at all.
    ValueRef blank(new SarrayValue(3, nullptr));
    EXPECT_EQ(textsOf(blank.get()), (Texts{"<null>", "<null>", "<null>"}));
    ValueRef none(new SarrayValue(0, nullptr));
    EXPECT_EQ(static_cast<SarrayValue*>(none.get())->getNullMask(), nullptr);
}

TEST(Sarray, RealFormatOfTheInterpreterWinsAndGrows) {
    ErrorSink sink;
    // The variable is static so that the hook, a lambda without captures, can read it. Changing it
    // later changes the format of the next conversion without setting the hook again.
    static const char* format = "";
    vunHooks().realFormatOverride = []() { return format; };
    Array<double> reals(0);
    // 1e300 written out without an exponent has 301 digits before the point, which makes the
    // expected lengths below easy to count.
    reals.insertAt(0, 1e300);
    format = "%.400f";
    ValueRef wide(new SarrayValue(reals, nullptr));
    // 301 digits, the point and 400 decimals: the whole text, not cut.
    EXPECT_EQ(static_cast<SarrayValue*>(wide.get())->text(0).length(), 301 + 1 + 400);
    format = "%.1f";
    // The conversion from a real array asks the same hook. With "%.1f" the text is 301 digits plus
    // the point and one decimal. The inner reference is a temporary that lasts until the statement
    // ends, long enough for the conversion to run.
    ValueRef fromRarray(ValueRef(new RarrayValue(reals, nullptr))->asSarrayValue(nullptr));
    EXPECT_EQ(static_cast<SarrayValue*>(fromRarray.get())->text(0).length(), 301 + 2);
}

TEST(Sarray, PositionsAndAssignmentBeyondTheEnd) {
    ErrorSink sink;
    ValueRef abc = sarrayOf({"a", "b", "c"});
    // Positions start at 1, and a negative one is taken as the length plus that number: 3 - 1 = 2,
    // so -1 gives "b" and not the last element.
    ValueRef b = ValueRef::adopt(abc->at(-1, nullptr));
    EXPECT_EQ(static_cast<StringValue*>(b.get())->text(), "b");
    EXPECT_EQ(abc->at(0, nullptr), nullptr);
    EXPECT_EQ(sink.text, "index 0 out of range [1:3]\n");

    sink.text.clear();
    ValueRef s = str("e");
    // Assigning a string past the end grows the array. From 3 elements to position 5, the skipped
    // position 4 becomes a null element.
    EXPECT_TRUE(abc->set_at(5, s.get()));
    EXPECT_EQ(textsOf(abc.get()), (Texts{"a", "b", "c", "<null>", "e"}));
    ValueRef number(makeIntValue(7));
    // An integer does not grow the array as a string does. The refusal is reported as a range
    // error, and the range already shows the 5 elements left by the assignment above.
    EXPECT_FALSE(abc->set_at(7, number.get()));
    EXPECT_EQ(sink.text, "index 7 out of range [1:5]\n");
}

TEST(Sarray, NullElementKeepsItsText) {
    ErrorSink sink;
    ValueRef texts = sarrayOf({"a1", "b"});
    ValueRef null(makeTypedNull(VTString));
    // Assigning a typed null sets the null mark but leaves the text "a1" stored beneath it.
    EXPECT_TRUE(texts->set_at(1, null.get()));
    ValueRef element = ValueRef::adopt(texts->at(1, nullptr));
    EXPECT_EQ(element->type(), VTNull);
    // The digit is found in the hidden text "a1", so the first element is selected and carries its
    // null mark into the result. "b" has no digit and drops out.
    ValueRef digit = str("[0-9]");
    ValueRef matched = resolvedOf(texts->match(digit.get()));
    EXPECT_EQ(textsOf(matched.get()), (Texts{"<null>"}));
}

TEST(Sarray, TwoIndexAccessToCharacters) {
    ErrorSink sink;
    ValueRef ab = sarrayOf({"ab", "cd", "ef"});
    ValueRef one(makeIntValue(1));
    // The two make_count calls leave the positions 1 and 3 in the index array, which pick "ab" and
    // "ef".
    ValueRef pos13(new IarrayValue(0, 0));
    static_cast<IarrayValue*>(pos13.get())->make_count(1, 1);
    static_cast<IarrayValue*>(pos13.get())->make_count(3, 3);
    // The first index chooses the elements and the second the character within each, here
    // character 1 of elements 1 and 3.
    Value* firsts[2] = {pos13.get(), one.get()};
    ValueRef got = ValueRef::adopt(ab->At(2, firsts, nullptr));
    EXPECT_EQ(textsOf(got.get()), (Texts{"a", "e"}));

    ValueRef pos19(new IarrayValue(0, 0));
    static_cast<IarrayValue*>(pos19.get())->make_count(1, 1);
    static_cast<IarrayValue*>(pos19.get())->make_count(9, 9);
    // One element position outside the array fails the whole access, although position 1 beside it
    // is valid.
    Value* outside[2] = {pos19.get(), one.get()};
    EXPECT_EQ(ab->At(2, outside, nullptr), nullptr);
    EXPECT_EQ(sink.text, "index 9 out of range [1:3]\n");

    sink.text.clear();
    // Elements 2 and 3 exist but have two characters each, so character 3 is missing in both.
    // Unlike a missing element, this gives an empty text per element and no message.
    ValueRef range(new RangeValue(2, 3));
    ValueRef three(makeIntValue(3));
    Value* beyond[2] = {range.get(), three.get()};
    got = ValueRef::adopt(ab->At(2, beyond, nullptr));
    EXPECT_EQ(textsOf(got.get()), (Texts{"", ""}));  // failed indexing, muted
    EXPECT_EQ(sink.text, "");
    Value* three_[3] = {one.get(), one.get(), one.get()};
    EXPECT_EQ(ab->At(3, three_, nullptr), nullptr);
    EXPECT_EQ(sink.text, "Invalid number of indexes for sarray\n");
}

TEST(Sarray, TwoIndexAssignment) {
    ErrorSink sink;
    struct Case {
        int element, character;
        Value* value;
        Texts want;
        // Serves twice: it is the expected error output, and an empty message also means that the
        // call must return true.
        const char* message;
    };
    // The one addressed character is replaced by the whole text: "xy" at character 1 of "cd" gives
    // "xyd", and the empty text removes the character, so "ab" becomes "b".
    ValueRef xy = str("xy"), z = str("z"), empty = str("");
    ValueRef ch(makeIntValue('Q'));
    // The subtype makes the integer count as a character, so Q itself is stored and not the digits
    // of its code.
    ch->setSubtype(VTChar);
    ValueRef real(new RealValue(1.5));
    const Case cases[] = {
        {2, 1, xy.get(), {"ab", "xyd"}, ""},
        {2, 3, xy.get(), {"ab", "cd"}, "index 3 out of range [1:2]\n"},
        {1, 2, z.get(), {"az", "cd"}, ""},
        {1, -1, ch.get(), {"Qb", "cd"}, ""},  // -1: the length minus 1
        {1, 1, empty.get(), {"b", "cd"}, ""},
        {1, 1, real.get(), {"ab", "cd"}, ""},
        {3, 1, z.get(), {"ab", "cd"}, "index 3 out of range [1:2]\n"},
    };
    for (const Case& c : cases) {
        // Element 2 with character 3 is traced as 23, and element 1 with character -1 as 9. The
        // two cases at 1,1 share the number 11, so the expected texts have to tell them apart.
        SCOPED_TRACE(c.element * 10 + c.character);
        sink.text.clear();
        // The assignment works in place, so every case starts from a fresh array.
        ValueRef texts = sarrayOf({"ab", "cd"});
        ValueRef e(makeIntValue(c.element)), k(makeIntValue(c.character));
        Value* indexes[2] = {e.get(), k.get()};
        EXPECT_EQ(texts->setIndValue(2, indexes, c.value, nullptr), *c.message == '\0');
        EXPECT_EQ(textsOf(texts.get()), c.want);
        EXPECT_EQ(sink.text, c.message);
    }
}

TEST(Sarray, MatchingSelectsAndFilters) {
    ErrorSink sink;
    ValueRef digit = str("[0-9]");
    ValueRef texts = sarrayOf({"a1", "bb", "c2"});
    // The pattern may match anywhere in the text: "a1" is selected for the digit at its end.
    // nmatch returns the complement.
    EXPECT_EQ(textsOf(resolvedOf(texts->match(digit.get())).get()), (Texts{"a1", "c2"}));
    EXPECT_EQ(textsOf(resolvedOf(texts->nmatch(digit.get())).get()), (Texts{"bb"}));
    auto* searchable = static_cast<SarrayValue*>(texts.get());
    // matchKey counts elements from 0, so 0 is "a1" and 1 is "bb".
    EXPECT_TRUE(searchable->matchKey(0, digit.get(), 0));
    EXPECT_FALSE(searchable->matchKey(1, digit.get(), 0));

    ValueRef kept = sarrayOf({"a1", "<null>", "b2"});
    // The filter works in place and returns the array itself, not a copy. The null element has no
    // digit in its text and is removed with the other misses.
    EXPECT_EQ(kept->matchAssign(digit.get(), nullptr), kept.get());
    EXPECT_EQ(textsOf(kept.get()), (Texts{"a1", "b2"}));
    ValueRef number(makeIntValue(1));
    EXPECT_EQ(kept->matchAssign(number.get(), nullptr), nullptr);

    // An unclosed bracket does not compile as a pattern. Each of the three calls reports it once,
    // and matchAssign must fail before it removes anything.
    ValueRef bad = str("[");
    EXPECT_EQ(texts->match(bad.get()), nullptr);
    EXPECT_EQ(texts->nmatch(bad.get()), nullptr);
    EXPECT_EQ(texts->matchAssign(bad.get(), nullptr), nullptr);
    EXPECT_EQ(textsOf(texts.get()), (Texts{"a1", "bb", "c2"}));
    EXPECT_EQ(sink.text,
              "error in regular expression: 'invalid regular expression'\n"
              "error in regular expression: 'invalid regular expression'\n"
              "error in regular expression: 'invalid regular expression'\n");
}

TEST(Sarray, Concatenation) {
    ErrorSink sink;
    ValueRef ba = sarrayOf({"b", "<null>"});
    ValueRef x = sarrayOf({"x"});
    // Arrays are joined element by element. The second element has no partner in the shorter array
    // and stays null.
    ValueRef joined(ba->add(x.get()));
    EXPECT_EQ(textsOf(joined.get()), (Texts{"bx", "<null>"}));
    ValueRef bang = str("!");
    // A single string is added to every element. The null element counts as an empty text here, so
    // it turns into "!" and loses its mark.
    ValueRef all(ba->add(bang.get()));
    EXPECT_EQ(textsOf(all.get()), (Texts{"b!", "!"}));  // no null marks
    // Three elements of 7. The longer operand sets the length: the null element stays null despite
    // its partner, and the third, with no text on the left, becomes "7".
    ValueRef numbers(new IarrayValue(3, 7));
    ValueRef withNumbers(ba->add(numbers.get()));
    EXPECT_EQ(textsOf(withNumbers.get()), (Texts{"b7", "<null>", "7"}));
    EXPECT_EQ(ba->sub(x.get()), nullptr);
}

TEST(Sarray, NumericOrderAndLengths) {
    ErrorSink sink;
    ValueRef texts = sarrayOf({"10", "9", "x"});
    auto* a = static_cast<SarrayValue*>(texts.get());
    // The first two arguments are elements counted from 0, and the fourth chooses numeric order: 0
    // for "x" comes before 9, and 9 before 10.
    EXPECT_EQ(a->compare(2, 1, 0, 1, 0), -1);  // x reads as 0
    EXPECT_EQ(a->compare(1, 0, 0, 1, 0), -1);
    EXPECT_EQ(a->compare(1, 0, 0, 0, 0), 1);  // as texts "9" follows "10"
    ValueRef lengths(texts->length());
    auto* l = static_cast<IarrayValue*>(lengths.get());
    EXPECT_EQ(l->item(0), 2);
    EXPECT_EQ(l->item(2), 1);
}

TEST(Sarray, AsLarrayValue) {
    ErrorSink sink;
    struct Case {
        Texts texts;
        int count, bits;
        const char* firstElement;  // "0"/"1" per bit of element 1
    };
    // A single text gives one element of one bit per character, so "0110" makes 4 elements.
    // Several texts give one element each with their characters as bits, and the length of the
    // last text sets the bit count for all.
    const Case cases[] = {
        {{"0110"}, 4, 1, "0"},
        {{"01", "10", "11"}, 3, 2, "01"},
        {{"0111", "10"}, 2, 2, "01"},  // cut to the last text's count
        {{"1", "010"}, 2, 3, "100"},   // padded with cleared bits
        {{}, 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.size());
        ValueRef texts = sarrayOf(c.texts);
        ValueRef mask(texts->asLarrayValue(nullptr));
        ASSERT_NE(mask.get(), nullptr);
        auto* l = static_cast<LarrayValue*>(mask.get());
        // Dimension 0 is the number of elements, dimension 1 the number of bits in an element.
        EXPECT_EQ(l->size(0, -1), c.count);
        EXPECT_EQ(l->size(1, 0), c.bits);
        if (c.count == 0) continue;
        std::string first;
        const VunBitSet bits = l->elementVector(0);
        for (int k = 0; k < bits.size(); ++k) first += bits.at(k) ? '1' : '0';
        EXPECT_EQ(first, c.firstElement);
    }
    // The last text decides the bit count, so an empty one leaves no bits and the conversion
    // returns null, although "01" before it is a valid mask.
    ValueRef emptyLast = sarrayOf({"01", ""});
    EXPECT_EQ(emptyLast->asLarrayValue(nullptr), nullptr);
    // A text that is not a 0/1 mask converts to nothing, wherever it stands.
    const Texts notMasks[] = {{"2"}, {"ab"}, {"01", "1x"}, {"0 1", "10"}, {"L1", "01"}};
    for (const Texts& texts : notMasks) {
        SCOPED_TRACE(texts.front());
        ValueRef array = sarrayOf(texts);
        EXPECT_EQ(array->asLarrayValue(nullptr), nullptr);
    }
    // A closing L is accepted after the digits, while the leading one in "L1" above is refused.
    ValueRef markedLong = sarrayOf({"01L", "10L"});
    EXPECT_NE(ValueRef(markedLong->asLarrayValue(nullptr)).get(), nullptr);
}

TEST(Sarray, ItemTextsQuoteOutsideTheTextStyle) {
    ErrorSink sink;
    ValueRef texts = sarrayOf({"a\"b\n", "<null>"});
    auto* a = static_cast<SarrayValue*>(texts.get());
    // Style 1 puts the text in quotes and escapes the inner quote and the newline; style 2 returns
    // the characters as stored. A null element is the bare word, without quotes, so it differs
    // from a text "null".
    EXPECT_EQ(a->itemAsString(0, nullptr, 1), "\"a\\\"b\\n\"");
    EXPECT_EQ(a->itemAsString(0, nullptr, 2), "a\"b\n");
    EXPECT_EQ(a->itemAsString(1, nullptr, 1), "null");
}

TEST(Sarray, AsArrayValueByType) {
    ErrorSink sink;
    ValueRef texts = sarrayOf({"12", "<null>"});
    ValueRef plain(texts->asArrayValue(nullptr, VTString));
    // The null element was appended without a text, so once its mark is gone it reads as an empty
    // string.
    EXPECT_EQ(textsOf(plain.get()), (Texts{"12", ""}));  // marks not carried
    // Type numbers outside the known ones, below or above, give null. The check of the sink at the
    // end shows that this happens without a message.
    EXPECT_EQ(texts->asArrayValue(nullptr, static_cast<VType>(-1)), nullptr);
    EXPECT_EQ(texts->asArrayValue(nullptr, static_cast<VType>(900)), nullptr);
    ValueRef longs(texts->asArrayValue(nullptr, VTLong));
    ASSERT_NE(longs.get(), nullptr);
    EXPECT_EQ(longs->size(0, -1), 2);
    ValueRef first = ValueRef::adopt(longs->at(1, nullptr));
    EXPECT_EQ(integerOperand(first.get()), 12);
    EXPECT_EQ(sink.text, "");
}

TEST(Sarray, ParsedArrayKeepsResultsOfTheElementType) {
    ErrorSink sink;
    // Stands in for the substitution parser: digits read as an integer,
    // "s" as a string, anything else as nothing.
    vunHooks().evaluateText = [](const char* text, void*) -> void* {
        Value* v = nullptr;
        if (text[0] >= '0' && text[0] <= '9') v = makeIntValue(std::atoi(text));
        if (text[0] == 's') v = new StringValue(VunString(text));
        // The value leaves as a raw pointer, so one reference is counted here on behalf of the
        // receiver. Without it nothing would own the object.
        if (v != nullptr) v->addRef();
        return v;
    };
    ValueRef texts = sarrayOf({"12", "s", "?"});
    // Each text is evaluated by the hook, and the result is kept if it is an integer. "s" yields a
    // string and "?" nothing, so both become null elements and the count stays 3.
    ValueRef parsed(static_cast<SarrayValue*>(texts.get())->asParsedArrayValue(VTInteger, nullptr));
    ASSERT_EQ(parsed->size(0, -1), 3);
    ValueRef first = ValueRef::adopt(parsed->at(1, nullptr));
    EXPECT_EQ(integerOperand(first.get()), 12);
    for (int k = 2; k <= 3; ++k) {
        ValueRef other = ValueRef::adopt(parsed->at(k, nullptr));
        EXPECT_EQ(other->type(), VTNull);
    }
}

}  // namespace
