// Integer, real and string arrays: element reads by position code, stores
// that extend, insertion of every operand kind, deletion, copies and order.
#include "arrays/iarrayvalues.h"

#include <cmath>

#include <gtest/gtest.h>

#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "array_test_support.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

// The stored values and null marks of an integer array as text: "1 null 3".
std::string picture(Value* v) {
    // The cast is unchecked, so `v` must be an integer array. Indexes run from 0 here, and the
    // null mark is asked first because a null element still has a stored number underneath.
    auto* a = static_cast<IarrayValue*>(v);
    std::string text;
    for (int i = 0; i < a->size(0, -1); ++i) {
        if (i > 0) text += " ";
        text += a->isNull(i) ? "null" : std::to_string(a->item(i));
    }
    return text;
}

TEST(Iarray, ReadsByPositionCode) {
    ErrorSink sink;
    const int values[] = {10, 20, 30};
    ValueRef array(new IarrayValue(values, 3));
    struct Case {
        int pos;
        int want;  // -1: no value
        const char* message;
    };
    // Positive positions count from 1. Negative ones count back from the last element, so -1 is
    // the one before it: 20 of 10, 20, 30. Position 0 is an error, and the message gives the valid
    // range.
    const Case cases[] = {
        {1, 10, ""},
        {-1, 20, ""},
        {kLastPosition, 30, ""},
        {kFromEndPosition | 0, 30, ""},
        {4, -1, "index 4 out of range [1:3]\n"},
        {0, -1, "index 0 out of range [1:3]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        sink.text.clear();
        ValueRef item = ValueRef::adopt(array->at(c.pos, nullptr));
        if (c.want < 0) {
            EXPECT_FALSE(item);
        } else {
            ASSERT_TRUE(item);
            // The answer arrives with one reference already counted, and `adopt` takes it over.
            // Wrapping it in a plain ValueRef would count it twice and leak it.
            EXPECT_EQ(item->refCount(), 1);
            EXPECT_EQ(integerOperand(item.get()), c.want);
        }
        EXPECT_EQ(sink.text, c.message);
    }
}

TEST(Iarray, NullElementReadsAsTypedNull) {
    ValueRef array(new IarrayValue(2, 5));
    // Null marks are set by index from 0, while `at` below counts from 1, so both lines mean the
    // second element. The null that comes back still carries the element type of the array.
    array->setNull(1);
    ValueRef item = ValueRef::adopt(array->at(2, nullptr));
    EXPECT_EQ(item->type(), VTNull);
    EXPECT_EQ(static_cast<NULLValue*>(item.get())->carriedType(), VTInteger);
}

TEST(Iarray, MinusOneMakesAnArrayWithoutBlock) {
    // A size of -1 differs from 0 inside the array, as no element block is made, but the size
    // still reads 0 and an insertion must be able to start from this state.
    ValueRef array(new IarrayValue(-1, 0));
    EXPECT_EQ(array->size(0, -1), 0);
    ValueRef one(makeIntValue(1));
    EXPECT_EQ(array->Insert(one.get(), "", -1, false), 1);
    EXPECT_EQ(picture(array.get()), "1");
}

TEST(Iarray, StoreBeyondTheEndExtendsOnlyForIntegers) {
    ErrorSink sink;
    ValueRef array(new IarrayValue(2, 1));
    ValueRef nine(makeIntValue(9));
    // Storing at position 5 of a two-element array fills the gap, positions 3 and 4, with nulls.
    EXPECT_TRUE(array->set_at(5, nine.get()));
    EXPECT_EQ(picture(array.get()), "1 1 null null 9");
    ValueRef real(new RealValue(2.5));
    EXPECT_FALSE(array->set_at(7, real.get()));
    EXPECT_EQ(sink.text, "index 7 out of range [1:5]\n");
    // Within the array a real is accepted and rounded: 2.5 becomes 3. Halves go upwards, as the
    // insertion test below turns -2.5 into -2.
    EXPECT_TRUE(array->set_at(1, real.get()));  // converted inside the array
    EXPECT_EQ(picture(array.get()), "3 1 null null 9");
}

TEST(Iarray, AnIntegerBeyond32BitsIsRefusedNotCut) {
    ErrorSink sink;
    const int values[] = {1, 2};
    ValueRef array(new IarrayValue(values, 2));
    ValueRef wide(new BigIntValue(3000000000L));
    ValueRef fits(new BigIntValue(-2147483648L));
    ValueRef real(new RealValue(-3.0e9));
    // The largest element is 2147483647, so 3000000000 has to be refused by both set_at and
    // Insert, and so does a real that rounds out of range. Each refusal leaves the elements as
    // they were and adds one message to the sink.
    EXPECT_FALSE(array->set_at(2, wide.get()));
    EXPECT_FALSE(array->set_at(1, real.get()));
    EXPECT_EQ(array->Insert(wide.get(), "", -1, false), 0);
    EXPECT_EQ(picture(array.get()), "1 2");
    EXPECT_EQ(sink.text,
              "integer 3000000000 does not fit the 32-bit elements of an iarray\n"
              "integer -3000000000 does not fit the 32-bit elements of an iarray\n"
              "integer 3000000000 does not fit the 32-bit elements of an iarray\n");
    // The value's type does not decide, only its range: -2147483648 is a big integer here but is
    // exactly the lowest 32-bit number.
    EXPECT_TRUE(array->set_at(2, fits.get()));
    EXPECT_EQ(picture(array.get()), "1 -2147483648");
    EXPECT_TRUE(IarrayValue::needsLongs(wide.get()));
    EXPECT_FALSE(IarrayValue::needsLongs(fits.get()));
    EXPECT_FALSE(IarrayValue::needsLongs(array.get()));
}

TEST(Iarray, WidenedIsTheLongArrayOfTheElements) {
    ErrorSink sink;
    const int values[] = {7, -2147483648, 0};
    ValueRef array(new IarrayValue(values, 3));
    array->setNull(2);
    // Widening makes a separate array and carries the null mark along: the third element holds 0
    // but still prints as null. The new array then takes the 3000000000 that the 32-bit one
    // refuses.
    ValueRef longs(static_cast<IarrayValue*>(array.get())->widened());
    EXPECT_EQ(longs->type(), VTArray);
    EXPECT_STREQ(longs->asString(nullptr, nullptr).cs(), "{ 7,-2147483648,null }");
    ValueRef wide(new BigIntValue(3000000000L));
    EXPECT_TRUE(longs->set_at(1, wide.get()));
    EXPECT_STREQ(longs->asString(nullptr, nullptr).cs(), "{ 3000000000,-2147483648,null }");
    EXPECT_EQ(sink.text, "");
}

TEST(Iarray, InsertsEveryOperandKind) {
    ErrorSink sink;
    ValueRef source(new IarrayValue(2, 4));
    source->setNull(0);
    ValueRef seven(makeIntValue(7));
    ValueRef null(makeTypedNull(VTUnknown));
    ValueRef real(new RealValue(-2.5));
    ValueRef reals(new RarrayValue(1, 1.0));
    struct Case {
        const char* what;
        Value* v;
        int at;
        int answer;
        const char* want;
    };
    // The insertion point is an index from 0 that names the element to insert before, and -1
    // appends. Position 3 lies past the end of two elements and is refused without a change. A
    // single real is converted, but a whole real array is not taken.
    const Case cases[] = {
        {"integer", seven.get(), -1, 1, "1 2 7"},
        {"at the front", seven.get(), 0, 1, "7 1 2"},
        {"null", null.get(), 1, 1, "1 null 2"},
        {"integer array", source.get(), 1, 1, "1 null 4 2"},
        {"real", real.get(), -1, 1, "1 2 -2"},
        {"real array", reals.get(), -1, 0, "1 2"},
        {"bad position", seven.get(), 3, 0, "1 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int values[] = {1, 2};
        // Insert changes the array in place, so every case starts again from "1 2".
        ValueRef array(new IarrayValue(values, 2));
        EXPECT_EQ(array->Insert(c.v, "", c.at, false), c.answer);
        EXPECT_EQ(picture(array.get()), c.want);
    }
}

TEST(Iarray, InsertIntoItselfDoublesTheElements) {
    const int values[] = {1, 2};
    ValueRef array(new IarrayValue(values, 2));
    // Source and target are the same block here. The insertion must neither read elements after
    // growth has moved them nor take the new size as the number to copy.
    EXPECT_EQ(array->Insert(array.get(), "", -1, false), 1);
    EXPECT_EQ(picture(array.get()), "1 2 1 2");
}

TEST(Iarray, DeleteMovesTheNullMarks) {
    const int values[] = {1, 2, 3, 4};
    ValueRef array(new IarrayValue(values, 4));
    array->setNull(3);
    // Elements 2 and 3 go, and the mark of the last element has to move with it from index 3 to
    // index 1. If the marks stayed behind, the 4 would appear as a plain number.
    EXPECT_TRUE(array->Delete(1, 2, 0));
    EXPECT_EQ(picture(array.get()), "1 null");
    // Deleting nothing at a valid place succeeds, but a start past the end is refused.
    EXPECT_TRUE(array->Delete(0, 0, 0));
    EXPECT_FALSE(array->Delete(5, 1, 0));
}

TEST(Iarray, CopyCarriesMaskSortedMarkAndAttributes) {
    ErrorSink sink;
    ValueRef array(new IarrayValue(3, 2));
    auto* a = static_cast<IarrayValue*>(array.get());
    a->setNull(2);
    a->setSortedMark(1);
    a->setExcluding(true);
    ValueRef list = ValueRef::adopt(array->at("attlist"));
    ValueRef copy(a->makeCopy());
    auto* c = static_cast<IarrayValue*>(copy.get());
    EXPECT_EQ(picture(copy.get()), "2 2 null");
    EXPECT_EQ(c->getSortedMark(), 1);
    // The excluding mark is the one property set above that a copy does not inherit; nulls, sorted
    // mark and attributes do carry over.
    EXPECT_FALSE(c->isExcluding());
    ASSERT_NE(c->attlist(), nullptr);
    // The copy needs an attribute list of its own, or a later change to one array would show in
    // the other.
    EXPECT_NE(c->attlist(), a->attlist());
    EXPECT_EQ(c->attlist()->flags(), kFlagOrdinary);
    c->clearNull(2);
    EXPECT_TRUE(a->isNull(2));  // the masks are not shared
}

TEST(Iarray, OrderAndKeys) {
    const int values[] = {2000000000, -2000000000};
    ValueRef array(new IarrayValue(values, 2));
    auto* a = static_cast<IarrayValue*>(array.get());
    // The two values differ by 4000000000, which does not fit 32 bits: a comparison by plain int
    // subtraction would wrap to -294967296 and give the wrong sign. A third argument of 1 reverses
    // the order.
    EXPECT_GT(a->compare(0, 1, 0, 0, 0), 0);
    EXPECT_LT(a->compare(0, 1, 1, 0, 0), 0);
    ValueRef key(makeIntValue(-2000000000));
    ValueRef null(makeTypedNull(VTUnknown));
    ValueRef text(makeStringValue("x"));
    EXPECT_EQ(a->compareKey(1, key.get()), 0);
    EXPECT_EQ(a->compareKey(0, key.get()), 1);
    // A null key and a key of the wrong type still get a fixed answer, 1 and -1, so a search does
    // not need to check the key first.
    EXPECT_EQ(a->compareKey(0, null.get()), 1);
    EXPECT_EQ(a->compareKey(0, text.get()), -1);
    // `index` answers a position counted from 1, which leaves 0 free to mean "not found".
    EXPECT_EQ(a->index(-2000000000), 2);
    EXPECT_EQ(a->index(5), 0);
}

TEST(Iarray, AbsoluteValueKeepsTheMostNegative) {
    // The lowest int has no positive counterpart in 32 bits, so Abs leaves it negative. It is
    // written as a subtraction because 2147483648 by itself is not an int literal.
    const int values[] = {-5, -2147483647 - 1, 3};
    ValueRef array(new IarrayValue(values, 3));
    static_cast<BaseArrayValue*>(array.get())->Abs();
    EXPECT_EQ(picture(array.get()), "5 -2147483648 3");
}

TEST(Iarray, ConversionsKeepTheMask) {
    const int values[] = {1, 2};
    ValueRef array(new IarrayValue(values, 2));
    array->setNull(1);
    ValueRef reals(array->asRarrayValue(nullptr));
    ValueRef texts(array->asSarrayValue(nullptr));
    EXPECT_EQ(reals->type(), VTRarray);
    EXPECT_TRUE(reals->isNull(1));
    EXPECT_EQ(static_cast<SarrayValue*>(texts.get())->text(0), "1");
    EXPECT_TRUE(texts->isNull(1));
    ValueRef bits(array->asLarrayValue(nullptr));
    // The logical form has one row for each integer and one column for each of its 32 bits.
    EXPECT_EQ(bits->size(1, 0), 32);
    EXPECT_EQ(bits->size(0, -1), 2);
}

// The length of a numeric array is its Euclidean norm as a new real value;
// null elements count with their stored value, integers are squared in
// double so that the largest ones do not wrap.
TEST(NumericArrays, LengthIsTheNormOfTheStoredElements) {
    const int ints[] = {3, 4, 12};
    const int huge[] = {2147483647, -2147483647 - 1};
    const double reals[] = {1.5, -2.0, 0.0};
    ValueRef withNull(new IarrayValue(ints, 3));
    // The 12 stays stored under the null mark, so the length is the root of 9 + 16 + 144 = 169,
    // which is 13, and not the 5 of the first two elements.
    withNull->setNull(2);
    struct Case {
        const char* name;
        Value* array;
        double want;
    };
    ValueRef small(new IarrayValue(ints, 2));
    ValueRef large(new IarrayValue(huge, 2));
    ValueRef empty(new IarrayValue(-1, 0));
    ValueRef real(new RarrayValue(reals, 3));
    ValueRef noReals(new RarrayValue(0, 0.0));
    const Case cases[] = {
        {"3 4", small.get(), 5.0},
        {"3 4 null(12)", withNull.get(), 13.0},
        {"extremes", large.get(),
         std::sqrt(2147483647.0 * 2147483647.0 + 2147483648.0 * 2147483648.0)},
        {"no block", empty.get(), 0.0},
        {"reals", real.get(), 2.5},
        {"no reals", noReals.get(), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueRef n(c.array->length());  // a new value, count 0
        ASSERT_TRUE(n);
        EXPECT_EQ(n->type(), VTReal);
        EXPECT_DOUBLE_EQ(static_cast<RealValue*>(n.get())->value(), c.want);
        // Exactly one reference, the one held by `n`, proves that `length` did not hand out a
        // value that something else still holds.
        EXPECT_EQ(n->refCount(), 1);
    }
}

TEST(Rarray, ReadsStoresAndInserts) {
    ErrorSink sink;
    ValueRef array(new RarrayValue(2, 1.5));
    ValueRef three(makeIntValue(3));
    // Extension depends on the value's type matching the array: here an integer is refused past
    // the end, although the insertion at the front below converts it.
    EXPECT_FALSE(array->set_at(4, three.get()));  // only a real extends
    EXPECT_EQ(sink.text, "index 4 out of range [1:2]\n");
    ValueRef half(new RealValue(0.5));
    EXPECT_TRUE(array->set_at(4, half.get()));
    EXPECT_EQ(array->size(0, -1), 4);
    EXPECT_TRUE(array->isNull(2));
    EXPECT_EQ(array->Insert(three.get(), "", 0, false), 1);
    auto* r = static_cast<RarrayValue*>(array.get());
    EXPECT_EQ(r->item(0), 3.0);
    // The array is now 3, 1.5, 1.5, null, 0.5, so -1, the place before the last, reaches the null
    // left by the extension.
    ValueRef item = ValueRef::adopt(array->at(-1, nullptr));
    EXPECT_EQ(item->type(), VTNull);
    ValueRef spaced(new RarrayValue(3, 0.0, 1.0, kOrdinaryFlags));
    // This constructor spreads three values evenly from 0 to 1, which puts 0.5 in the middle.
    EXPECT_EQ(static_cast<RarrayValue*>(spaced.get())->item(1), 0.5);
}

TEST(Sarray, NullConstructorAndStores) {
    ErrorSink sink;
    // A null text pointer makes every element null, unlike an empty or ordinary text, which gives
    // real elements.
    ValueRef nulls(new SarrayValue(2, nullptr));
    EXPECT_TRUE(nulls->isNull(0));
    EXPECT_TRUE(nulls->isNull(1));
    ValueRef array(new SarrayValue(2, "ab"));
    EXPECT_FALSE(array->isNull(0));
    ValueRef number(makeIntValue(12));
    EXPECT_TRUE(array->set_at(1, number.get()));
    EXPECT_EQ(static_cast<SarrayValue*>(array.get())->text(0), "12");
    ValueRef null(makeTypedNull(VTUnknown));
    // Storing a null only sets the mark. As in the numeric arrays, the old content stays
    // underneath, so code that reads `text` must ask `isNull` first.
    EXPECT_TRUE(array->set_at(2, null.get()));
    EXPECT_TRUE(array->isNull(1));
    EXPECT_EQ(static_cast<SarrayValue*>(array.get())->text(1), "ab");  // text kept
    EXPECT_EQ(array->size(1, 0), 2);
    EXPECT_EQ(array->size(1, -1), kLastPosition);
}

TEST(Sarray, AppendAssignOfAnotherArrayKindIsATypeMismatch) {
    ErrorSink sink;
    ValueRef array(new SarrayValue(0, ""));
    ValueRef numbers(new IarrayValue(2, 1));
    // A refusal answers a null pointer and leaves a message. On success the answer is the array
    // itself, so it is not a new value and must not be given a second owner by adopting it.
    EXPECT_EQ(array->appendAssign(numbers.get(), false, nullptr), nullptr);
    EXPECT_EQ(sink.text, "type mismatch\n");
    ValueRef other(new SarrayValue(2, "z"));
    EXPECT_EQ(array->appendAssign(other.get(), false, nullptr), array.get());
    EXPECT_EQ(array->size(0, -1), 2);
}

TEST(Sarray, SortOrderAndKeyOrderDiffer) {
    const VunString texts[] = {"\xC3x", "z"};
    ValueRef array(new SarrayValue(texts, 2));
    auto* a = static_cast<SarrayValue*>(array.get());
    // As a signed byte 0xC3 is -61 and sorts before 'z' (122); as an unsigned byte it is 195 and
    // comes after it. An array sorted by `compare` is therefore not always in the order that
    // `compareKey` expects once bytes above 127 occur.
    EXPECT_LT(a->compare(0, 1, 0, 0, 0), 0);  // first bytes signed
    ValueRef key(makeStringValue("z"));
    EXPECT_GT(a->compareKey(0, key.get()), 0);  // keys unsigned
}

TEST(Sarray, NumbersFromTexts) {
    const VunString texts[] = {"12", "2.5", "abc"};
    ValueRef array(new SarrayValue(texts, 3));
    ValueRef numbers(array->asIarrayValue(nullptr));
    // Texts are read as numbers and rounded, so "2.5" gives 3, and a text that is no number
    // becomes null instead of 0.
    EXPECT_EQ(picture(numbers.get()), "12 3 null");
}

}  // namespace

namespace {

// A script's format that does not fit the element type must not reach the
// formatter: "%s" on an integer would read the number as a pointer.
TEST(ArrayItemText, AFormatThatDoesNotFitFallsBackToTheDefault) {
    const int ints[] = {7};
    ValueRef iarray(new IarrayValue(ints, 1));
    auto* ia = static_cast<IarrayValue*>(iarray.get());
    // An unfitting format is dropped as a whole and the plain number is written; the next line
    // shows that a fitting one is still obeyed.
    EXPECT_STREQ(ia->itemAsString(0, "%s", 0).cs(), "7");
    EXPECT_STREQ(ia->itemAsString(0, "%03d", 0).cs(), "007");
    const double reals[] = {1.5};
    ValueRef rarray(new RarrayValue(reals, 1));
    auto* ra = static_cast<RarrayValue*>(rarray.get());
    EXPECT_STREQ(ra->itemAsString(0, "%s", 0).cs(), "1.5");
    EXPECT_STREQ(ra->itemAsString(0, "%.2f", 0).cs(), "1.50");
}

}  // namespace
