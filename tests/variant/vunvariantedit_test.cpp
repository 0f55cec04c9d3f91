// Element access and editing of variants: 1-based indexing with its flag,
// sub-vectors, setting with and without growth, insertion, appending, the
// filter of maps by a field, and the failed checks of misuse.
#include "variant/vunvariant.h"

#include "base/vunstringvector.h"
#include "containers/uvector.h"
#include "variant/vunabstractvector.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "failed_check_pattern.h"
#include "variant/variant_test_values.h"
#include "vunstring_str.h"

namespace vunvariantedit_test {

using namespace testvalues;

namespace {

// Joins the type name to the evaluation text, so one comparison catches a wrong type as well as a
// wrong value. A value without evaluation text, such as NV(2), shows just its type name and a
// colon, so its length is not compared.
std::string shown(const VunVariant& v) {
    return str(VunVariant::typeName(v.type())) + ":" + str(v.toEvalString(nullptr));
}

VunVariant D2(int year) { return VunVariant(date(year, 1, 1, 0, 0, 0)); }

// A Vector variant whose element vector holds `n` all-zero dates.
VunVariant dateVector(int n) {
    // The elements read back as year 0, which the tests below use as the mark of an element that
    // was never set. The variant's type is vvVector, not the vvDateVector used in BitsAndDates.
    return VunVariant(URefPointer<VunAbstractVector>(VunAbstractVector::create(n, vvDate)));
}

// Keeps values above a bound.
class Above : public VunVariantVectorFilter {
public:
    explicit Above(long bound) : bound_(bound) {}
    // The comparison is strict: with a bound of 2 a field of 5 passes, while 2 itself would not.
    bool operator()(const VunVariant& v) const override { return v.toInt(nullptr) > bound_; }

private:
    long bound_;
};

}  // namespace

TEST(VariantIndexing, OneBasedPositionsAndTheFlag) {
    const VunVariant iv = IV({10, 20, 30});
    // A missing map key gives a Null with a true flag, a position outside a vector a Null with a
    // false one. Indexes are converted first: 2.4 and the text "2" both select the second element.
    // The int64_t cast is needed because shifting a 32-bit 1 by 32 places is undefined. A text
    // index on a collection is applied to its elements in turn, and those that are no map or lack
    // the key leave a Null, so positions are kept.
    const struct {
        VunVariant value, index, want;
        bool ok;
    } rows[] = {
        {iv, I(1), I(10), true},
        {iv, I(3), I(30), true},
        {iv, I(0), VunVariant(), false},
        {iv, I(4), VunVariant(), false},
        {iv, I(int64_t(1) << 32), VunVariant(), false},
        {iv, R(2.4), I(20), true},
        {iv, S("2"), I(20), true},
        {iv, S("x"), VunVariant(), false},
        {iv, IV({1}), VunVariant(), false},  // an index vector is no index
        {S("abc"), I(2), VunVariant::fromChar('b'), true},
        {M({{"a", I(1)}}), S("a"), I(1), true},
        {M({{"a", I(1)}}), S("b"), VunVariant(), true},
        {M({}), S("a"), VunVariant(), true},
        {M({{"1", S("one")}}), I(1), S("one"), true},  // the key is the text
        {I(5), I(1), VunVariant(), false},
        {C({M({{"a", I(1)}}), I(5), M({{"b", I(2)}}), M({{"a", I(3)}})}), S("a"),
         C({I(1), VunVariant(), VunVariant(), I(3)}), true},
        {C({S("x"), I(7)}), I(2), I(7), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(shown(r.value) + " at " + shown(r.index));
        // Starts as the opposite of the expected flag, so the row fails if indexAt leaves the flag
        // unwritten.
        bool ok = !r.ok;
        EXPECT_EQ(shown(r.value.indexAt(r.index, &ok)), shown(r.want));
        EXPECT_EQ(ok, r.ok);
        EXPECT_EQ(shown(r.value.indexAt(r.index, nullptr)), shown(r.want));
    }
}

TEST(VariantElements, SizesAndElements) {
    VunVariant bits = VunVariant::createEmpty(vvBitVector);
    bits.appendElement(B(true));
    bits.appendElement(B(false));
    EXPECT_EQ(S("abc").vectorSize(), 3);
    EXPECT_EQ(M({{"a", I(1)}}).vectorSize(), 0);
    EXPECT_EQ(NV(-1).vectorSize(), 0);
    // elementAt counts from 0, unlike indexAt: the 'b' of "abc" is element 1 here but index 2 in
    // the test above.
    EXPECT_EQ(shown(S("abc").elementAt(1)), shown(VunVariant::fromChar('b')));
    EXPECT_EQ(shown(bits.elementAt(1)), shown(B(false)));
    EXPECT_EQ(shown(bits.elementAt(0)), shown(B(true)));
}

TEST(VariantElements, SubVectors) {
    // The start fr counts from 0 and n is a length: start 1 and length 2 turn {1,2,3,4} into
    // {2,3}. With length 0 the start may equal the size, as for "hello" at 5.
    const struct {
        VunVariant value;
        int fr, n;
        VunVariant want;
    } rows[] = {
        {IV({1, 2, 3, 4}), 1, 2, IV({2, 3})},
        {IV({1, 2, 3, 4}), 0, 0, IV({})},
        {S("hello"), 1, 3, S("ell")},
        {S("hello"), 5, 0, S("")},
        {SV({"a", "b", "c"}), 2, 1, SV({"c"})},
        {RV({1.5, 2.5}), 0, 2, RV({1.5, 2.5})},
        {C({I(1), S("x"), R(2.0)}), 1, 2, C({S("x"), R(2.0)})},
        {NV(5), 1, 3, NV(3)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(shown(r.value));
        const VunVariant mid = r.value.vectorMid(r.fr, r.n);
        EXPECT_EQ(mid.type(), r.value.type());
        // Needed for the NV(5) row, where the shown text does not reveal the length.
        EXPECT_EQ(mid.vectorSize(), r.n);
        EXPECT_EQ(shown(mid), shown(r.want));
    }
    const VunVariant dates = dateVector(3);
    EXPECT_EQ(dates.vectorMid(1, 2).vectorSize(), 2);
    EXPECT_EQ(dates.vectorMid(1, 2).type(), vvVector);
}

TEST(VariantElements, SubVectorOutsideIsAFailedCheck) {
    // EXPECT_DEATH searches the dying process's error output for this pattern, so it has to follow
    // the wording of the condition in vectorMid.
    const std::string range = failedCheck("n>=0 && fr>=0 && fr+n<=vectorSize()", "vectorMid");
    EXPECT_DEATH(IV({1, 2, 3, 4}).vectorMid(3, 2), range);
    EXPECT_DEATH(IV({1, 2}).vectorMid(-1, 1), range);
    EXPECT_DEATH(IV({1, 2}).vectorMid(0, -1), range);
    EXPECT_DEATH(IV({1, 2}).vectorMid(INT_MAX, 1), range);
    // A map is refused by a separate check, even for the empty range 0, 0 that a vector accepts.
    EXPECT_DEATH(M({}).vectorMid(0, 0), failedCheck("0", "vectorMid"));
}

TEST(VariantElements, Setting) {
    using Edit = std::function<void(VunVariant&)>;
    // Values are converted to the element type: 3000000000 is limited to INT_MAX, 2.2 becomes 2 in
    // an int vector, and 99 appended to a string becomes the character 'c'. Growing fills the gap
    // with zeros, empty strings, Nulls or NUL characters, so setting position 5 of a one-element
    // real vector gives six elements. Setting an int in NV(4) changes its type, whereas inserting
    // or appending one keeps it. Where the new value comes from the edited vector itself, it must
    // survive until it is stored.
    const struct {
        const char* name;
        VunVariant value;
        Edit edit;
        VunVariant want;
    } rows[] = {
        {"null vector becomes an int vector", NV(4), [](VunVariant& v) { v.setElementAt(2, I(7)); },
         IV({0, 0, 7, 0})},
        {"null vector takes a Null", NV(2), [](VunVariant& v) { v.setElementAt(1, VunVariant()); },
         NV(2)},
        {"string character", S("abc"), [](VunVariant& v) { v.setElementAt(1, S("x")); }, S("axc")},
        {"svector text", SV({"a", "b"}), [](VunVariant& v) { v.setElementAt(0, I(5)); },
         SV({"5", "b"})},
        {"ivector limits above", IV({1}), [](VunVariant& v) { v.setElementAt(0, I(3000000000)); },
         IV({INT_MAX})},
        {"rvector real", RV({1.0}), [](VunVariant& v) { v.setElementAt(0, S("2.5")); }, RV({2.5})},
        {"collection copy", C({I(1), I(2)}), [](VunVariant& v) { v.setElementAt(1, S("z")); },
         C({I(1), S("z")})},
        {"collection takes its own element", C({I(1), S("q")}),
         [](VunVariant& v) { v.setElementAt(0, v.atVVector()[1]); }, C({S("q"), S("q")})},
        {"resize real vector", RV({1.0}), [](VunVariant& v) { v.resizeSetElementAt(5, R(1.5)); },
         RV({1.0, 0.0, 0.0, 0.0, 0.0, 1.5})},
        {"resize inside keeps the length", RV({1.0}),
         [](VunVariant& v) { v.resizeSetElementAt(0, R(2.0)); }, RV({2.0})},
        {"resize string", S("a"), [](VunVariant& v) { v.resizeSetElementAt(2, S("c")); },
         VunVariant(VunString(3, "a\0c"))},
        {"resize svector", SV({"a"}), [](VunVariant& v) { v.resizeSetElementAt(2, S("c")); },
         SV({"a", "", "c"})},
        {"resize collection", C({I(1)}), [](VunVariant& v) { v.resizeSetElementAt(2, I(3)); },
         C({I(1), VunVariant(), I(3)})},
        {"resize null vector with a Null", NV(1),
         [](VunVariant& v) { v.resizeSetElementAt(3, VunVariant()); }, NV(4)},
        {"resize null vector with an int", NV(1),
         [](VunVariant& v) { v.resizeSetElementAt(2, I(9)); }, IV({0, 0, 9})},
        {"insert into a null vector", NV(2), [](VunVariant& v) { v.insertElementAt(0, I(5)); },
         NV(3)},
        {"insert into a string", S("ac"), [](VunVariant& v) { v.insertElementAt(1, S("b")); },
         S("abc")},
        {"insert into an ivector", IV({1, 3}), [](VunVariant& v) { v.insertElementAt(1, R(2.2)); },
         IV({1, 2, 3})},
        {"insert at the end", SV({"a"}), [](VunVariant& v) { v.insertElementAt(1, S("b")); },
         SV({"a", "b"})},
        {"append above 32 bits", IV({}), [](VunVariant& v) { v.appendElement(I(3000000000)); },
         IV({INT_MAX})},
        {"append to a null ivector", VunVariant::createEmpty(vvIVector),
         [](VunVariant& v) { v.appendElement(I(4)); }, IV({4})},
        {"append to a null vector", NV(-1), [](VunVariant& v) { v.appendElement(I(4)); }, NV(1)},
        {"append to a string", S("ab"), [](VunVariant& v) { v.appendElement(I(99)); }, S("abc")},
        {"append to a collection", C({}), [](VunVariant& v) { v.appendElement(S("x")); },
         C({S("x")})},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        VunVariant v = r.value;
        const VunVariant before = r.value;
        // The text is taken before the edit because r.value, before and v may share one payload;
        // comparing the variants afterwards could miss a write that reached them together.
        const std::string was = shown(before);
        r.edit(v);
        EXPECT_EQ(shown(v), shown(r.want));
        EXPECT_EQ(shown(before), was);  // a copy taken before is unchanged
    }
}

TEST(VariantElements, BitsAndDates) {
    VunVariant bits = VunVariant::createEmpty(vvBitVector);
    bits.resizeSetElementAt(3, B(true));
    const VunVariant copy = bits;
    // From 0001, setting bit 0 gives 1001, and inserting a clear bit at 1 gives 10001. The copy
    // stays at 0001.
    bits.setElementAt(0, I(1));
    bits.insertElementAt(1, B(false));
    EXPECT_EQ(str(bits01(bits.atBitVector())), "10001");
    EXPECT_EQ(str(bits01(copy.atBitVector())), "0001");

    VunVariant dates = VunVariant::createEmpty(vvDateVector);
    dates.appendElement(D2(2020));
    // Position 1 is skipped here and filled with a year 0 date. The insertion in front then moves
    // it to 2, giving 2019, 2020, 0, 2022.
    dates.resizeSetElementAt(2, D2(2022));
    dates.insertElementAt(0, D2(2019));
    ASSERT_EQ(dates.vectorSize(), 4);
    EXPECT_EQ(dates.elementAt(0).atDate().year, 2019);
    EXPECT_EQ(dates.elementAt(2).atDate().year, 0);
    EXPECT_EQ(dates.elementAt(3).atDate().year, 2022);
}

TEST(VariantElements, SharedVectorVariantChangesAlone) {
    VunVariant a = dateVector(2);
    const VunVariant b = a;
    // The years go from 0, 0 to 0, 2001, then 0, 2001, 2002, then 2000, 0, 2001, 2002, and the
    // last call adds 2003 at the end.
    a.setElementAt(1, D2(2001));
    a.appendElement(D2(2002));
    a.insertElementAt(0, D2(2000));
    a.resizeSetElementAt(4, D2(2003));
    ASSERT_EQ(a.vectorSize(), 5);
    EXPECT_EQ(a.elementAt(0).atDate().year, 2000);
    EXPECT_EQ(a.elementAt(2).atDate().year, 2001);
    EXPECT_EQ(a.elementAt(3).atDate().year, 2002);
    EXPECT_EQ(a.elementAt(4).atDate().year, 2003);
    ASSERT_EQ(b.vectorSize(), 2);
    EXPECT_EQ(b.elementAt(1).atDate().year, 0);
}

TEST(VariantElements, MisuseIsAFailedCheck) {
    EXPECT_DEATH(I(1).setElementAt(0, I(1)), failedCheck("0", "setElementAt"));
    EXPECT_DEATH(M({}).appendElement(I(1)), failedCheck("0", "appendElement"));
    EXPECT_DEATH(B(true).insertElementAt(0, I(1)), failedCheck("0", "insertElementAt"));
    // The expected function is setAt, not setElementAt: for an int vector the position is checked
    // one level down.
    EXPECT_DEATH(IV({1}).setElementAt(1, I(1)), failedCheck("isGoodPos(i)", "setAt"));
    EXPECT_DEATH(S("ab").setElementAt(2, I(1)), "setElementAt");
    EXPECT_DEATH(RV({1.0}).resizeSetElementAt(-1, I(1)),
                 failedCheck("pos >= 0", "resizeSetElementAt"));
    EXPECT_DEATH(S("ab").insertElementAt(3, I(1)), "insertElementAt");
    // Setting a non-Null value has to create a typed vector first, and that creation refuses a
    // map.
    EXPECT_DEATH(NV(3).setElementAt(0, M({})), failedCheck("0", "create"));
}

TEST(VariantFilter, KeepsMapsWhoseFieldPasses) {
    const VunVariant m1 = M({{"n", I(5)}});
    const VunVariant m2 = M({{"n", I(1)}});
    const VunVariant m3 = M({{"k", I(9)}});
    const VunVariantVector all = C({m1, S("x"), m2, m3, I(7)}).atVVector();
    // The last argument inverts the test. Field values 5 and 1 against the bound 2 keep m1 here
    // and m2 in the inverted call.
    const VunVariantVector kept = all.filter("n", Above(2), false);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].atMap().body(), m1.atMap().body());  // shares the payload
    const VunVariantVector dropped = all.filter("n", Above(2), true);
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(shown(dropped[0]), shown(m2));
    // Elements without the field or that are no maps are never kept.
    const VunVariantVector strays = C({m3, S("n")}).atVVector();
    EXPECT_EQ(strays.filter("n", Above(0), false).size(), 0);
    EXPECT_EQ(strays.filter("n", Above(0), true).size(), 0);
    // The base filter rejects both maps that have the field "n", so inversion keeps these two; the
    // other three elements stay out.
    EXPECT_EQ(all.filter("n", VunVariantVectorFilter(), true).size(), 2);
}

}  // namespace vunvariantedit_test
