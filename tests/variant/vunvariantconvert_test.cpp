// Tests of the conversions of variants to other types.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "base/exceptions.h"
#include "failed_check_pattern.h"
#include "variant/vunabstractvector.h"
#include "variant/vunvariant.h"
#include "variant_test_values.h"
#include "zone_scope.h"

using namespace testvalues;

namespace {

// Halves round upwards, so 2.5 gives 3 but -2.5 gives -2. Reals beyond the range of long, infinity
// included, stop at its ends and still count as converted, while NaN gives 0 and fails. Text with
// a tail, such as "42x", returns the number read so far and reports failure, so a caller must look
// at the flag and not just at the value. The kind of a Real plays no part.
TEST(VariantConvert, ToInt) {
    const struct {
        VunVariant v;
        long value;
        bool ok;
    } rows[] = {
        {S("42"), 42, true},         {S("42x"), 42, false},
        {S(""), 0, false},           {VunVariant(VunString()), 0, false},
        {S(" 7"), 7, true},          {R(2.5), 3, true},
        {R(-2.5), -2, true},         {R(1.5, DBSPEC_LESS), 2, true},
        {R(std::nan("")), 0, false}, {R(1e300), LONG_MAX, true},
        {R(-1e300), LONG_MIN, true}, {R(HUGE_VAL), LONG_MAX, true},
        {B(true), 1, true},          {I(-9), -9, true},
        {VunVariant(), 0, false},    {SV({"1"}), 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.v.toString(nullptr).cs());
        // Starting from the opposite of the expected flag shows that each conversion sets it, on
        // success and on failure.
        bool ok = !r.ok;
        EXPECT_EQ(r.v.toInt(&ok), r.value);
        EXPECT_EQ(ok, r.ok);
    }
}

TEST(VariantConvert, ToRealBoolChar) {
    bool ok = true;
    // The direct conversion does not accept a comparison sign. Converting to the type Real does,
    // and keeps the sign as the kind; see the ConvertTo test.
    EXPECT_EQ(S("<5").toReal(&ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(S("2.5").toReal(&ok), 2.5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(I(3).toReal(&ok), 3.0);
    // Text is true when it has any characters and is not read as a number, so "0" is true. Empty
    // and null text are false, and for empty text that is a successful conversion. A Real is
    // refused even when it is 1.0.
    EXPECT_TRUE(S("0").toBool(&ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(S("").toBool(&ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(VunVariant(VunString()).toBool(&ok));
    EXPECT_TRUE(I(2).toBool(&ok));
    EXPECT_FALSE(R(1.0).toBool(&ok));
    EXPECT_FALSE(ok);

    // Text of more than one character and an Int outside the range of char give the zero character
    // and still report success, so the flag does not reveal the loss. A Real fails even where its
    // number, 65, would fit.
    const struct {
        VunVariant v;
        char c;
        bool ok;
    } rows[] = {{S("ab"), 0, true},          {S("x"), 'x', true}, {I(300), 0, true},
                {I(-128), char(-128), true}, {B(true), 1, true},  {R(65), 0, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.c));
        EXPECT_EQ(r.v.toChar(&ok), r.c);
        EXPECT_EQ(ok, r.ok);
    }
}

// Null converts to a null date with success, whereas an Int gives a null date with failure; the
// flag is all that separates them. Text must name a real day, so 30 February is refused here,
// unlike in vectorize, which carries it into March.
TEST(VariantConvert, ToDate) {
    bool ok = false;
    EXPECT_TRUE(VunVariant().toDate(&ok).isNull());
    EXPECT_TRUE(ok);
    EXPECT_EQ(S("2024-03-07 10:20:00").toDate(&ok), date(2024, 3, 7, 10, 20, 0));
    EXPECT_TRUE(ok);
    S("2024-02-30").toDate(&ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(I(5).toDate(&ok).isNull());
    EXPECT_FALSE(ok);
}

TEST(VariantConvert, ToRegex) {
    bool ok = false;
    // A pattern that does not compile still yields a variant of type Regexp, so the type says
    // nothing about success and the flag has to be checked.
    VunVariant re = S("a(b").convertTo(vvRegex, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(re.type(), vvRegex);
    VunVariant good = S("a+b").convertTo(vvRegex, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(good.type(), vvRegex);
    EXPECT_EQ(good.atRegex().pattern(), VunString("a+b"));
    EXPECT_TRUE(good.atRegex().isCompiled());
    VunVariant copy = good.convertTo(vvRegex, &ok);
    EXPECT_TRUE(copy.atRegex().isCompiled());
    // Converting to the same type gives an expression object of its own, already compiled. Vectors
    // differ here: their elements are shared, as OwnTypeShares shows.
    EXPECT_NE(&copy.atRegex(), &good.atRegex());
}

TEST(VariantConvert, VectorConversions) {
    bool ok = false;
    // The count of a NullVector becomes that many clear bits. The count -1 becomes a null bit set,
    // which is a success too.
    VunBitSet bits = NV(3).toBitVector(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bits.size(), 3);
    EXPECT_EQ(bits01(bits), VunString("000"));
    EXPECT_TRUE(NV(-1).toBitVector(&ok).isNull());
    EXPECT_TRUE(ok);

    VunVariantVector v5 = I(5).toVVector(&ok);
    ASSERT_EQ(v5.size(), 1);
    EXPECT_EQ(v5[0].atInt(), 5);
    // A single value becomes a collection of one element, and Null is no exception: the result
    // holds one Null and is not empty.
    VunVariantVector vn = VunVariant().toVVector(&ok);
    ASSERT_EQ(vn.size(), 1);
    EXPECT_EQ(vn[0].type(), vvNull);
    EXPECT_TRUE(ok);

    VunVariantVector fromIV = IV({1, 2}).toVVector(&ok);
    ASSERT_EQ(fromIV.size(), 2);
    EXPECT_EQ(fromIV[1].atInt(), 2);

    // Elements follow the rounding of single values: 1.4 gives 1, 2.5 gives 3 and -2.5 gives -2.
    // One bad element makes the whole conversion report failure, but the vector keeps its length,
    // so positions still match the source.
    EXPECT_EQ(RV({1.4, 2.5, -2.5}).toIVector(&ok), NumVector<int>(GVector<int>::make(1, 3, -2)));
    EXPECT_EQ(SV({"1", "x"}).toIVector(&ok).size(), 2);
    EXPECT_FALSE(ok);
    EXPECT_EQ(NV(2).toRVector(&ok), NumVector<double>(2, 0.0));
    EXPECT_EQ(IV({3, 4}).toSVector(&ok), VunStringVector(GVector<VunString>::make("3", "4")));
    // A whole Real keeps its decimal point as text, "2." and not "2", while Int elements come out
    // as bare digits. Elements of a NullVector become null strings.
    EXPECT_EQ(RV({2.0}).toSVector(&ok)[0], VunString("2."));
    EXPECT_EQ(NV(2).toSVector(&ok).size(), 2);
    EXPECT_TRUE(NV(2).toSVector(&ok)[0].isNull());
    // A vector turns into a matrix of one row. A single String is not treated as a vector of one
    // here and fails.
    EXPECT_EQ(IV({1, 2}).toIMatrix(&ok).rows(), 1);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(S("1").toIMatrix(&ok).isNull());
    EXPECT_FALSE(ok);
}

TEST(VariantConvert, OwnTypeShares) {
    VunVariant iv = IV({1, 2, 3});
    bool ok = true;
    NumVector<int> copy = iv.toIVector(&ok);
    // Equal data pointers prove that converting to the own type hands on the same block of
    // elements without copying it, through toIVector and convertTo alike.
    EXPECT_EQ(copy.getData(), iv.atIVector().getData());
    VunVariant same = iv.convertTo(vvIVector, &ok);
    EXPECT_EQ(same.atIVector().getData(), iv.atIVector().getData());
}

// The first two values do not fit in 32 bits and stop at the ends of int instead of wrapping
// round. Text is parsed, and -1.5 rounds up to -1.
TEST(VariantConvert, VariantVectorToIVectorClamps) {
    VunVariantVector v;
    v.append(I(3000000000L));
    v.append(I(-3000000000L));
    v.append(S("12"));
    v.append(R(-1.5));
    EXPECT_EQ(v.toIVector(), NumVector<int>(GVector<int>::make(INT_MAX, INT_MIN, 12, -1)));
}

TEST(VariantConvert, VariantVectorToRVectorKinds) {
    VunVariantVector v;
    v.append(R(1.0, DBSPEC_GREATER));
    v.append(S("x"));
    // The caller must size the list of kinds beforehand, one entry per element; toRVector writes
    // into it by position and does not lengthen it. That is why the empty list further down ends
    // in a failed position check.
    GVector<E_DBSPEC> kinds(2, DBSPEC_ND);
    EXPECT_EQ(v.toRVector(&kinds), NumVector<double>(GVector<double>::make(1.0, 0.0)));
    EXPECT_EQ(kinds[0], DBSPEC_GREATER);
    EXPECT_EQ(kinds[1], DBSPEC_ND);
    GVector<E_DBSPEC> shortKinds;
    EXPECT_DEATH(v.toRVector(&shortKinds), failedCheck("isGoodPos(pos)", "toRVector"));
}

TEST(VariantConvert, ConvertTo) {
    bool ok = false;
    // The sign in "<5" is kept as the kind beside the number 5. Null converts with success to 0.0
    // of kind ND, so code that looks at the number alone cannot tell it from a real zero.
    VunVariant less = S("<5").convertTo(vvReal, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(less.atReal(), 5.0);
    EXPECT_EQ(less.xrealSpec(), DBSPEC_LESS);
    ok = true;
    VunVariant nd = VunVariant().convertTo(vvReal, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(nd.atReal(), 0.0);
    EXPECT_EQ(nd.xrealSpec(), DBSPEC_ND);
    VunVariant fromInt = I(4).convertTo(vvReal, &ok);
    EXPECT_EQ(fromInt.xrealSpec(), DBSPEC_NUMBER);
    EXPECT_EQ(fromInt.atReal(), 4.0);

    // The value 4 is not taken as a length: the result has the count -1. Use vectorize to get a
    // NullVector of a given length.
    VunVariant empty = I(4).convertTo(vvNullVector, &ok);
    EXPECT_EQ(empty.type(), vvNullVector);
    EXPECT_EQ(empty.atNullVector().count_, -1);

    ok = true;
    // A sparse vector can be had from its own type but not from an Int. The refused conversion
    // returns Null, not an empty value of the wanted type, so reading the result as that type
    // without checking would go wrong.
    VunVariant sparse = I(1).convertTo(vvSparseIVector, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(sparse.type(), vvNull);
    VunVariant si = VunVariant::createEmpty(vvSparseIVector);
    ok = true;
    EXPECT_EQ(si.convertTo(vvSparseIVector, &ok).type(), vvSparseIVector);
    EXPECT_TRUE(ok);

    ok = true;
    VunVariant text = IV({1, 2}).convertTo(vvString, &ok);
    EXPECT_EQ(text.atString(), VunString("{1,2}"));
    EXPECT_EQ(S("7").convertTo(vvInt, &ok).atInt(), 7);
    EXPECT_EQ(I(1).convertTo(vvVector, &ok).type(), vvNull);
    EXPECT_FALSE(ok);
}

TEST(VariantConvert, ConvertThrow) {
    const struct {
        VunVariant v;
        VunVariantType to;
        const char* text;
    } rows[] = {{M({}), vvInt, "Cannot convert value from Map to Int"},
                {VunVariant::createEmpty(vvImage), vvInt, "Cannot convert value from Image to Int"},
                {S("x"), vvInt, "Cannot convert value from String to Int"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        try {
            // Where convertTo clears a flag, this throws. The text names the two types and not the
            // value, so the failed parse of "x" reads just like the impossible conversion from a
            // Map. Reaching the next statement means that nothing was thrown, which is recorded as
            // a failure.
            r.v.convertThrow(r.to);
            ADD_FAILURE() << "no exception";
        } catch (const VunError& e) {
            EXPECT_EQ(e.code(), 4968);
            EXPECT_EQ(e.text(), VunString(r.text));
            EXPECT_TRUE(e.detail().isNull());
        }
    }
    EXPECT_EQ(S("12").convertThrow(vvInt).atInt(), 12);
}

TEST(VariantConvert, Vectorize) {
    // The type given is that of the result, and the value is first converted to its element type:
    // 7 becomes "7" three times. For a String the element is a character, so 65 gives "AA" and not
    // "6565". Values too large for int are clamped as in other conversions.
    VunVariant sv = I(7).vectorize(vvSVector, 3);
    EXPECT_EQ(sv.atSVector(), VunStringVector(GVector<VunString>::make("7", "7", "7")));
    EXPECT_EQ(I(4).vectorize(vvNullVector, 4).atNullVector().count_, 4);
    EXPECT_EQ(I(5000000000L).vectorize(vvIVector, 2).atIVector(), NumVector<int>(2, INT_MAX));
    EXPECT_EQ(I(-5000000000L).vectorize(vvIVector, 1).atIVector(), NumVector<int>(1, INT_MIN));
    EXPECT_EQ(I(65).vectorize(vvString, 2).atString(), VunString("AA"));
    EXPECT_EQ(bits01(B(true).vectorize(vvBitVector, 2).atBitVector()), VunString("11"));
    EXPECT_EQ(I(1).vectorize(vvVVector, 2).atVVector().size(), 2);
    // A vector repeated into vvVector makes a vector of vectors: two elements, each the whole
    // {1,2}, rather than one flat vector of four.
    VunVariant vec = IV({1, 2}).vectorize(vvVector, 2);
    ASSERT_EQ(vec.type(), vvVector);
    EXPECT_EQ(vec.atVector()->size(), 2);
    EXPECT_EQ(vec.atVector()->at(1).atIVector(), NumVector<int>(GVector<int>::make(1, 2)));
    EXPECT_DEATH(I(1).vectorize(vvMap, 1), failedCheck("0", "vectorize"));
}

// Dates repeated into a vector keep their clock time in a zone with
// daylight saving time.
TEST(VariantConvert, VectorizeDateKeepsLocalTime) {
    // The zone has to be set before the dates are converted and lasts to the end of the test.
    // Berlin is on winter time on 7 March and on summer time on 1 July, so an offset taken from
    // the wrong season shows up as an hour's shift; 23:30 would even land on another day.
    ZoneScope zone("Europe/Berlin");
    VunVariant d = VunVariant(date(2024, 3, 7, 10, 0, 0)).vectorize(vvDateVector, 2);
    ASSERT_EQ(d.atDateVector().size(), 2);
    EXPECT_EQ(d.atDateVector()[1], date(2024, 3, 7, 10, 0, 0));
    VunVariant summer = VunVariant(date(2024, 7, 1, 23, 30, 0)).vectorize(vvDateVector, 1);
    EXPECT_EQ(summer.atDateVector()[0], date(2024, 7, 1, 23, 30, 0));
    // Fields beyond their range carry over as the calendar does.
    VunVariant carried = VunVariant(date(2024, 2, 30, 12, 0, 0)).vectorize(vvDateVector, 1);
    EXPECT_EQ(carried.atDateVector()[0], date(2024, 3, 1, 12, 0, 0));
}

TEST(VariantConvert, ConvertToVectorOf) {
    // Here the argument is the element type, unlike in vectorize: vvInt gives an IVector, with 1.5
    // rounded to 2. With vvIVector each member of the collection is converted on its own,
    // {2.6,3.0} to {3,3}, and the result is a vvVector that knows its element type.
    VunVariant iv = RV({1.5, 2.0}).convertToVectorOf(vvInt);
    EXPECT_EQ(iv.atIVector(), NumVector<int>(GVector<int>::make(2, 2)));
    VunVariantVector c;
    c.append(IV({1}));
    c.append(RV({2.6, 3.0}));
    VunVariant vec = VunVariant(c).convertToVectorOf(vvIVector);
    ASSERT_EQ(vec.type(), vvVector);
    ASSERT_EQ(vec.atVector()->size(), 2);
    EXPECT_EQ(vec.atVector()->elementType(), vvIVector);
    EXPECT_EQ(vec.atVector()->at(1).atIVector(), NumVector<int>(GVector<int>::make(3, 3)));
}

TEST(VariantConvert, CreateDefaultVectorOf) {
    // Each result is expected to be the same with and without the fill flag, so callers may rely
    // on zeros, null strings, null dates and Nulls either way. The element type picks the
    // container: vvChar gives a String of zero characters, vvNull a NullVector and vvVariant a
    // collection.
    for (bool fill : {false, true}) {
        SCOPED_TRACE(fill);
        VunVariant s = VunVariant::createDefaultVectorOf(vvChar, 3, fill);
        EXPECT_EQ(s.atString(), VunString(3, '\0'));
        VunVariant iv = VunVariant::createDefaultVectorOf(vvInt, 4, fill);
        EXPECT_EQ(iv.atIVector(), NumVector<int>(4, 0));
        EXPECT_EQ(iv.atIVector().getData() != nullptr, true);
        VunVariant rv = VunVariant::createDefaultVectorOf(vvReal, 2, fill);
        EXPECT_EQ(rv.atRVector(), NumVector<double>(2, 0.0));
        VunVariant lv = VunVariant::createDefaultVectorOf(vvBool, 9, fill);
        EXPECT_EQ(bits01(lv.atBitVector()), VunString("000000000"));
        VunVariant sv = VunVariant::createDefaultVectorOf(vvString, 2, fill);
        ASSERT_EQ(sv.atSVector().size(), 2);
        EXPECT_TRUE(sv.atSVector()[1].isNull());
        VunVariant dv = VunVariant::createDefaultVectorOf(vvDate, 2, fill);
        ASSERT_EQ(dv.atDateVector().size(), 2);
        EXPECT_TRUE(dv.atDateVector()[0].isNull());
        EXPECT_EQ(VunVariant::createDefaultVectorOf(vvNull, 5, fill).atNullVector().count_, 5);
        VunVariant c = VunVariant::createDefaultVectorOf(vvVariant, 2, fill);
        ASSERT_EQ(c.atVVector().size(), 2);
        EXPECT_EQ(c.atVVector()[1].type(), vvNull);
        VunVariant vec = VunVariant::createDefaultVectorOf(vvIVector, 2, fill);
        EXPECT_EQ(vec.atVector()->size(), 2);
    }
    NumVector<int> block = VunVariant::createDefaultVectorOf(vvInt, 10, false).atIVector();
    // Ten elements get a block with room for 16, so the allocated size must not be taken for the
    // length of the vector.
    EXPECT_EQ(block.dataRef()->alloc_, 16);
    // A negative length and an element type that has no vector are programming errors that stop
    // the process; no empty result is returned for them.
    EXPECT_DEATH(VunVariant::createDefaultVectorOf(vvNull, -1, false),
                 failedCheck("n>=0", "createDefaultVectorOf"));
    EXPECT_DEATH(VunVariant::createDefaultVectorOf(vvMap, 1, false), failedCheck("0", "create"));
}

}  // namespace
