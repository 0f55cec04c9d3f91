// Tests of element vectors, null-vector counts and the queries of variant
// vectors and maps.
#include "variant/vunabstractvector.h"

#include <gtest/gtest.h>

#include "failed_check_pattern.h"
#include "variant/vunvariant.h"
#include "variant_test_values.h"

using namespace testvalues;

namespace {

using VectorPtr = URefPointer<VunAbstractVector>;

// Starts from an empty vector whose element type is vvIVector and appends the items one by one, so
// each argument becomes one whole element: two IV items give size 2, however many ints each of
// them holds.
VectorPtr ivectors(std::initializer_list<VunVariant> items) {
    VectorPtr p(VunAbstractVector::create(0, vvIVector));
    for (const VunVariant& v : items) p->append(v);
    return p;
}

// Each row takes the same path: three elements made by create, one replaced in the middle, one
// appended, which ends at size 4.
TEST(AbstractVector, CreateEachElementType) {
    const struct {
        VunVariantType type;
        VunVariant value;
    } rows[] = {
        {vvBitVector, NV(2)},
        {vvSVector, SV({"a"})},
        {vvIVector, IV({1, 2})},
        {vvRVector, RV({1.5})},
        {vvImage, VunVariant::createEmpty(vvImage)},
        {vvDate, VunVariant(date(2024, 3, 7, 1, 2, 3))},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        VectorPtr p(VunAbstractVector::create(3, r.type));
        EXPECT_EQ(p->size(), 3);
        EXPECT_EQ(p->elementType(), r.type);
        // The smart pointer holds the one reference, so the create call itself must not leave a
        // count behind.
        EXPECT_EQ(p->nofRef_, 1);
        EXPECT_EQ(p->at(2).type(), r.type);
        // qSetAt checks that the object is unlinked and that the position is good, so unlink has
        // to come first.
        p->unlink();
        p->qSetAt(1, r.value);
        // The value read back is compared with the converted form, because a row's value may have
        // another type than the elements: NV(2) is a count of nulls, not a bit vector.
        EXPECT_EQ(p->at(1).compareTo(r.value.convertTo(r.type, nullptr)), 0);
        p->append(r.value);
        EXPECT_EQ(p->size(), 4);
    }
    // A map is no element type. The create function ends in a failed check instead of returning
    // null, so a caller cannot probe for supported types this way.
    EXPECT_DEATH(VunAbstractVector::create(1, vvMap), failedCheck("0", "create"));
}

TEST(AbstractVector, PositionsAreChecked) {
    VectorPtr p = ivectors({IV({1})});
    // With one element, position 1 is the first one past the end.
    EXPECT_DEATH(p->at(1), failedCheck("isGoodPos(i)", "at"));
    // A copy of the object shares the element storage until one unshares.
    VectorPtr copy(p->makeCopy());
    // Position 0 exists here, so it is the isUnlinked() half of the condition that fails.
    EXPECT_DEATH(p->qSetAt(0, IV({2})), failedCheck("isUnlinked() && isGoodPos(n)", "qSetAt"));
    EXPECT_DEATH(p->resizeSetAt(-1, IV({2})), failedCheck("i>=0", "resizeSetAt"));
}

TEST(AbstractVector, ResizeSetAt) {
    VectorPtr five = ivectors({IV({1}), IV({2}), IV({3}), IV({4}), IV({5})});
    // A position inside the vector only replaces its element: the size stays 5 and the neighbour
    // at 3 keeps its 4.
    five->resizeSetAt(2, IV({9}));
    EXPECT_EQ(five->size(), 5);
    EXPECT_EQ(five->at(2).atIVector(), NumVector<int>(1, 9));
    EXPECT_EQ(five->at(3).atIVector(), NumVector<int>(1, 4));
    VectorPtr one = ivectors({IV({1})});
    // A position past the end grows the vector to i + 1, here from 1 to 3 elements. The skipped
    // position 1 is filled with an empty element.
    one->resizeSetAt(2, IV({7}));
    ASSERT_EQ(one->size(), 3);
    EXPECT_TRUE(one->at(1).atIVector().isEmpty());
    EXPECT_EQ(one->at(2).atIVector(), NumVector<int>(1, 7));
}

TEST(AbstractVector, InsertRemoveMidSetAll) {
    VectorPtr p = ivectors({IV({1}), IV({3})});
    p->insertAt(1, IV({2}));
    ASSERT_EQ(p->size(), 3);
    EXPECT_EQ(p->at(1).atIVector(), NumVector<int>(1, 2));
    // A length of -1 takes the rest: from position 1 of {1}, {2}, {3} that is two elements,
    // returned as a variant of type vvVector.
    VunVariant mid = p->mid(1, -1);
    ASSERT_EQ(mid.type(), vvVector);
    EXPECT_EQ(mid.atVector()->size(), 2);
    EXPECT_EQ(mid.atVector()->at(0).atIVector(), NumVector<int>(1, 2));
    p->remove(0, 2);
    ASSERT_EQ(p->size(), 1);
    EXPECT_EQ(p->at(0).atIVector(), NumVector<int>(1, 3));
    // The part taken earlier is independent of the source, so removing elements from p leaves it
    // at two.
    EXPECT_EQ(mid.atVector()->size(), 2);
    // setAll converts the value to the element type. The text gives an empty int vector, while the
    // real vector {4.4} below gives {4}.
    p->setAll(S("4"));
    EXPECT_EQ(p->at(0).atIVector(), NumVector<int>());
    p->setAll(RV({4.4}));
    EXPECT_EQ(p->at(0).atIVector(), NumVector<int>(1, 4));
}

// Elements are shared handles: what `at` hands out and what a copy holds
// change only their own storage.
TEST(AbstractVector, CopiesShareUntilWritten) {
    VunVariant v(VectorPtr(VunAbstractVector::create(0, vvSVector)));
    v.qVector()->append(SV({"a", "b"}));
    VunVariant element = v.atVector()->at(0);
    // Reading does not unshare: two const accesses in a row return the same data pointer.
    EXPECT_EQ(element.atSVector().getData(), element.atSVector().getData());
    // The q accessor gives write access to this handle's own storage, so the element inside v
    // still reads "a" afterwards.
    element.qSVector().setAt(0, VunString("z"));
    EXPECT_EQ(v.atVector()->at(0).atSVector()[0], VunString("a"));

    VunVariant copy = v;
    // Writing through copy detaches it first. Without that, v would also grow to 2.
    copy.qVector()->append(SV({"c"}));
    EXPECT_EQ(v.atVector()->size(), 1);
    EXPECT_EQ(copy.atVector()->size(), 2);
    VunAbstractVector* made = v.atVector()->makeCopy();
    // makeCopy returns a raw object with no references yet. The caller must hand it to a
    // URefPointer or, as here, delete it.
    EXPECT_EQ(made->nofRef_, 0);
    EXPECT_EQ(made->size(), 1);
    delete made;
}

TEST(AbstractVector, Compare) {
    VectorPtr r(VunAbstractVector::create(1, vvRVector));
    VectorPtr i(VunAbstractVector::create(5, vvIVector));
    // Different element types decide before size does: r has one element and i has five, and r
    // still comes out greater.
    EXPECT_EQ(VunAbstractVector::compare(r, i), 1);
    EXPECT_EQ(VunAbstractVector::compare(i, r), -1);
    VectorPtr s(VunAbstractVector::create(1, vvSVector));
    // The result may be larger than 1 in size, so code that sorts by it should look at the sign
    // alone.
    EXPECT_EQ(VunAbstractVector::compare(r, s), 2);
    // Null equals null and comes before a vector, on whichever side it stands.
    EXPECT_EQ(VunAbstractVector::compare(nullptr, nullptr), 0);
    EXPECT_EQ(VunAbstractVector::compare(nullptr, i), -1);
    EXPECT_EQ(VunAbstractVector::compare(i, nullptr), 1);

    VectorPtr xy = ivectors({IV({1}), IV({2})});
    VectorPtr x = ivectors({IV({1})});
    VectorPtr xy2 = ivectors({IV({1}), IV({2})});
    VectorPtr xz = ivectors({IV({1}), IV({3})});
    // When one vector is the beginning of the other, the shorter one is the smaller.
    EXPECT_EQ(VunAbstractVector::compare(xy, x), 1);
    EXPECT_EQ(VunAbstractVector::compare(x, xy), -1);
    EXPECT_EQ(VunAbstractVector::compare(xy, xy2), 0);
    EXPECT_LT(VunAbstractVector::compare(xy, xz), 0);
    // The marks outrank the elements. Without them x, a prefix of xz, would compare as -1; with
    // marks on xz the result turns to 1.
    xz->marks_ = VunBitSet(1, 1);
    EXPECT_EQ(VunAbstractVector::compare(x, xz), 1);
    EXPECT_EQ(VunAbstractVector::compare(xz, x), -1);
}

TEST(NullVectorVariant, Operations) {
    NullVectorVariant nv;
    // A negative count reads as size 0, and growing starts from 0 as well: three inserted nulls
    // below give 3, not 2.
    nv.count_ = -1;
    EXPECT_EQ(nv.size(), 0);
    NullVectorVariant appended = nv;
    appended.append(VunVariant());
    EXPECT_EQ(appended.size(), 1);
    NullVectorVariant inserted = nv;
    inserted.insertAt(0, VunVariant(), 3);
    EXPECT_EQ(inserted.size(), 3);
    EXPECT_EQ(inserted.at(2).type(), vvNull);
    // Setting position 5 of three nulls grows the count to 6. The later call for position 1 lies
    // inside and leaves it at 6.
    inserted.resizeSetAt(5, VunVariant());
    EXPECT_EQ(inserted.size(), 6);
    inserted.resizeSetAt(1, VunVariant());
    EXPECT_EQ(inserted.size(), 6);
    inserted.setAt(0, VunVariant());
    inserted.resize(2);
    EXPECT_EQ(inserted.size(), 2);

    // EXPECT_DEATH runs its statement in a child process, so the failing calls leave inserted at
    // size 2 for the checks that follow.
    EXPECT_DEATH(inserted.at(2), failedCheck("isGoodPos(pos)", "at"));
    EXPECT_DEATH(inserted.setAt(-1, VunVariant()), failedCheck("isGoodPos(pos)", "setAt"));
    EXPECT_DEATH(inserted.setAt(0, I(1)), failedCheck("v.isNull()", "setAt"));
    EXPECT_DEATH(inserted.append(I(1)), failedCheck("v.isNull()", "append"));
    // Position 4 is past the end but allowed for this call, so the check that fails is the one on
    // the value. A vector of nulls has no place for an int.
    EXPECT_DEATH(inserted.resizeSetAt(4, I(1)), failedCheck("v.isNull()", "resizeSetAt"));
    EXPECT_DEATH(inserted.resizeSetAt(-1, VunVariant()),
                 failedCheck("isGoodPos(pos)", "resizeSetAt"));
    // Inserting at size() appends and is allowed, so with size 2 the first bad position is 3.
    EXPECT_DEATH(inserted.insertAt(3, VunVariant(), 1),
                 failedCheck("pos>=0 && pos<=size()", "insertAt"));
    EXPECT_DEATH(inserted.insertAt(0, VunVariant(), -1), failedCheck("times>=0", "insertAt"));
    EXPECT_DEATH(inserted.resize(-1), failedCheck("n>=0", "resize"));
}

TEST(VariantVector, Queries) {
    VunVariantVector empty;
    EXPECT_EQ(empty.elementType(), vvNull);
    // With no elements there is nothing that could differ, so the answer is true for the type
    // asked about.
    EXPECT_TRUE(empty.allType(vvInt));
    VunVariantVector v = C({I(1), S("a"), I(2)}).atVVector();
    // elementType says vvInt although a string stands in the middle. Only allType tells whether
    // the other elements agree.
    EXPECT_EQ(v.elementType(), vvInt);
    EXPECT_FALSE(v.allType(vvInt));
    EXPECT_TRUE(C({I(1), I(2)}).atVVector().allType(vvInt));

    // A Null with an error mark: the kind byte follows the payload word and
    // the type byte. Copies keep the mark.
    VunVariant marked;
    reinterpret_cast<unsigned char*>(&marked)[9] = DBSPEC_ND;
    // Stops the test if the byte offset 9 (8 payload bytes, then 1 type byte) no longer reaches
    // the kind byte; the count below would mean nothing then.
    ASSERT_EQ(marked.kindByte(), DBSPEC_ND);
    // Only the two marked Nulls count. The plain Null has no mark, and the real number has the
    // mark but is not Null.
    EXPECT_EQ(C({marked, VunVariant(), marked, R(1, DBSPEC_ND)}).atVVector().countErrors(), 2);
}

TEST(VariantVector, CountDeep) {
    VunVariant c =
        C({I(1), S("abc"), IV({1, 2, 3, 4}), C({I(2), I(3)}), M({{"r", RV({1.0, 2.0})}})});
    // Containers count by their contents: 1 for the int, 1 for the string whatever its length, 4
    // ints, 2 nested ints and 2 reals inside the map make 10.
    EXPECT_EQ(c.atVVector().countDeep(), 10);
    EXPECT_EQ(C({}).atVVector().countDeep(), 0);
    // A single Null counts as 1, a null vector by its count with a negative one taken as 0, and an
    // empty string still as 1.
    EXPECT_EQ(C({VunVariant(), NV(-1), NV(3), S("")}).atVVector().countDeep(), 1 + 0 + 3 + 1);
    // Map values count and keys do not: 1 for "a" and 2 for the vector under "b".
    EXPECT_EQ(M({{"a", I(1)}, {"b", C({I(1), I(2)})}}).atMap().countDeep(), 3);
    EXPECT_EQ(M({}).atMap().countDeep(), 0);
}

TEST(VariantVector, GuessSimpleArrayType) {
    // The widest simple type wins in either order: bool with int gives ints, int with real gives
    // reals, and a string turns the whole into strings. An empty vector, or one holding a Null or
    // another vector, stays vvVVector.
    const struct {
        VunVariant v;
        VunVariantType type;
    } rows[] = {
        {C({I(1), R(2.5)}), vvRVector},       {C({B(true), I(2)}), vvIVector},
        {C({R(2.5), S("a")}), vvSVector},     {C({S("a"), R(2.5)}), vvSVector},
        {C({I(1), VunVariant()}), vvVVector}, {C({}), vvVVector},
        {C({R(1), I(2)}), vvRVector},         {C({I(1), S("a"), IV({})}), vvVVector},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.v.toString(nullptr).cs());
        EXPECT_EQ(r.v.atVVector().guessSimpleArrayType(), r.type);
    }
}

}  // namespace

// The ordering of variants that the element vectors' order uses.
TEST(VariantCompare, Rows) {
    VunVariant bitsA = VunVariant::createEmpty(vvBitVector);
    bitsA.qBitVector() = VunBitSet(2, 1);
    // The first two rows give -1 both ways round: as text "10" comes before "9", as numbers 9 is
    // below 10. Reals 1e-9 apart count as equal, and int 1 equals real 1.0 inside a vector.
    const struct {
        VunVariant a;
        VunVariant b;
        int sign;  // -1, 0 or 1
    } rows[] = {
        {S("10"), I(9), -1},
        {I(9), S("10"), -1},
        {I(0), VunVariant(), 0},
        {R(1.0), R(1.0 + 1e-9), 0},
        {R(1.0), R(2.0), -1},
        {bitsA, VunVariant::createEmpty(vvBitVector), 0},
        {C({I(1), I(2)}), C({I(1), I(2), I(3)}), -1},
        {C({I(1)}), C({R(1.0)}), 0},
        {IV({1, 3}), IV({1, 2}), 1},
        {M({{"a", I(1)}}), M({{"a", I(2)}}), -1},
        {M({{"b", I(1)}}), M({{"a", I(1)}}), 1},
        {M({{"a", I(1)}, {"b", I(1)}}), M({{"a", I(1)}}), 1},
        {VunVariant(date(2024, 3, 7, 0, 0, 1)), VunVariant(date(2024, 3, 7, 0, 0, 0)), 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.a.toString(nullptr).cs());
        const int c = r.a.compareTo(r.b);
        // Reduces the result to -1, 0 or 1, since compareTo may return larger distances.
        EXPECT_EQ((c > 0) - (c < 0), r.sign);
    }
    // Swapping the sides does more than flip the sign: I(0) against Null gives 0 in the rows
    // above, while Null against I(0) gives -2.
    EXPECT_EQ(VunVariant().compareTo(I(0)), -2);
    EXPECT_EQ(M({}).compareTo(I(1)), 30 - 2);
    EXPECT_EQ(C({I(1), I(2)}).atVVector().compareTo(C({I(1), I(2), I(3)}).atVVector()), -1);
}
