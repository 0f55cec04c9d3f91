// Variant arithmetic, the left operand deciding: promotion, the compound
// assignments, minus and power, the three-way order, the equality of variant
// vectors and the pattern test.
#include "variant/vunvariant.h"

#include "base/vunregex.h"
#include "base/vunstringvector.h"
#include "containers/uvector.h"
#include "containers/vunsort.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>

#include "variant/variant_test_values.h"
#include "vunstring_str.h"

using namespace testvalues;

namespace {

// The evaluator text of a value with its type, so that an Int 2 and a Real
// 2.0 differ.
std::string shown(const VunVariant& v) {
    // The kind is added for Reals only, because xrealSpec fails its check on other types. An Int 2
    // becomes "Int:2" and a plain Real 0.5 becomes "Real/0:0.5".
    std::string kind = v.type() == vvReal ? "/" + std::to_string(int(v.xrealSpec())) : "";
    return str(VunVariant::typeName(v.type())) + kind + ":" + str(v.toEvalString(nullptr));
}

// The time is fixed at noon, so two such dates differ by their day alone.
VunVariant D(int y, int mo, int d) { return VunVariant(date(y, mo, d, 12, 0, 0)); }

using Assign = std::function<void(VunVariant&, const VunVariant&)>;
// Wrapping the operators lets a table row name its operation. The first parameter is a reference,
// so the change reaches the variant of the caller.
const Assign kAdd = [](VunVariant& a, const VunVariant& b) { a += b; };
const Assign kSub = [](VunVariant& a, const VunVariant& b) { a -= b; };
const Assign kMul = [](VunVariant& a, const VunVariant& b) { a *= b; };
const Assign kDiv = [](VunVariant& a, const VunVariant& b) { a /= b; };

}  // namespace

// The conversion takes over the type of the right operand but not its value. Of a vector it also
// takes the length: 2 with three reals becomes three times 2.0. Pairs without a rule return the
// left operand unchanged.
TEST(VariantArithmetic, PromotionFollowsTheLeftOperand) {
    const struct {
        VunVariant a, b, want;
    } rows[] = {
        {I(7), R(2.6), R(7.0)},
        {I(7), S("x"), S("7")},
        {I(2), RV({1.0, 2.0, 3.0}), RV({2.0, 2.0, 2.0})},
        {I(2), IV({5, 6}), IV({2, 2})},
        {I(2), SV({"a"}), SV({"2"})},
        {R(1.5), IV({1, 2}), RV({1.5, 1.5})},
        {R(1.5), S("x"), S("1.5")},
        {S("a"), IV({1, 2}), SV({"a", "a"})},
        {IV({1, 2}), R(0.5), RV({1.0, 2.0})},
        {IV({1, 2}), S("x"), SV({"1", "2"})},
        {RV({1.5}), SV({"x"}), SV({"1.5"})},
        {S("a"), I(1), S("a")},           // not in the table: unchanged
        {B(true), R(2.0), B(true)},       // logicals are not promoted
        {RV({1.5}), IV({1}), RV({1.5})},  // unchanged
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(shown(r.a) + " with " + shown(r.b));
        EXPECT_EQ(shown(r.a.numBinOpConvert(r.b)), shown(r.want));
    }
}

// The left type stays, so 7 += 2.6 adds the rounded 3 and gives 10. Integer vectors work on 32
// bits: 4294967297 is 2^32 + 1, counts as 1, and 1 + 1 gives 2. An operation the left type does
// not have, or two vectors of different sizes, leaves Null in the target, so the old value is
// lost.
TEST(VariantArithmetic, CompoundAssignments) {
    const struct {
        const char* name;
        VunVariant a;
        Assign op;
        VunVariant b, want;
    } rows[] = {
        {"int quotient truncates", I(7), kDiv, I(2), I(3)},
        {"negative quotient truncates", I(-7), kDiv, I(2), I(-3)},
        {"int takes the rounded int of a real", I(7), kAdd, R(2.6), I(10)},
        {"int sum wraps", I(INT64_MAX), kAdd, I(1), I(INT64_MIN)},
        {"int product wraps", I(INT64_MIN), kMul, I(-1), I(INT64_MIN)},
        {"int difference", I(5), kSub, S("7"), I(-2)},
        {"int division by zero is Null", I(5), kDiv, I(0), VunVariant()},
        {"most negative by -1 is Null", I(INT64_MIN), kDiv, I(-1), VunVariant()},
        {"real plus int", R(1.5), kAdd, I(2), R(3.5)},
        {"a bound keeps its kind", R(1.0, DBSPEC_LESS), kAdd, I(1), R(2.0, DBSPEC_LESS)},
        {"ND operand keeps the value", R(5.0), kAdd, R(0.0, DBSPEC_ND), R(5.0, DBSPEC_ND)},
        {"ND real keeps its value", R(5.0, DBSPEC_ND), kMul, I(3), R(5.0, DBSPEC_ND)},
        {"real division by zero", R(1.0), kDiv, I(0), R(HUGE_VAL)},
        {"string appends the text", S("ab"), kAdd, I(3), S("ab3")},
        {"string minus is Null", S("ab"), kSub, I(3), VunVariant()},
        {"svector appends to all", SV({"a", "b"}), kAdd, S("x"), SV({"ax", "bx"})},
        {"svector appends a list", SV({"a", "b"}), kAdd, SV({"c"}), SV({"a", "b", "c"})},
        {"svector times is Null", SV({"a"}), kMul, I(2), VunVariant()},
        {"ivector plus scalar", IV({1, 2}), kAdd, I(1), IV({2, 3})},
        {"ivector scalar taken on 32 bits", IV({1}), kAdd, I(4294967297), IV({2})},
        {"ivector element-wise", IV({1, 2}), kMul, IV({3, 4}), IV({3, 8})},
        {"ivector minus a real vector", IV({5, 5}), kSub, RV({1.4, 2.6}), IV({4, 2})},
        {"ivector division is Null", IV({1, 2}), kDiv, I(1), VunVariant()},
        {"ivector sizes differ", IV({1, 2}), kAdd, IV({1, 2, 3}), VunVariant()},
        {"rvector plus scalar", RV({1.0}), kAdd, R(0.5), RV({1.5})},
        {"rvector element-wise", RV({1.0, 2.0}), kSub, IV({1, 1}), RV({0.0, 1.0})},
        {"rvector sizes differ", RV({1.0}), kMul, RV({}), VunVariant()},
        {"rvector division is Null", RV({1.0}), kDiv, R(2.0), VunVariant()},
        {"logical is Null", B(true), kAdd, I(1), VunVariant()},
        {"null stays Null", VunVariant(), kAdd, I(1), VunVariant()},
        {"map is Null", M({{"a", I(1)}}), kAdd, I(1), VunVariant()},
        {"collection element by element", C({I(1), R(2.5), S("a")}), kAdd, I(1),
         C({I(2), R(3.5), S("a1")})},
        {"collection division by zero", C({I(4), R(1.0)}), kDiv, I(0),
         C({VunVariant(), R(HUGE_VAL)})},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The operators change their left side in place, so each row works on a copy and the table
        // stays as it is.
        VunVariant a = r.a;
        r.op(a, r.b);
        EXPECT_EQ(shown(a), shown(r.want));
    }
}

TEST(VariantArithmetic, PromotedAdditionGivesAReal) {
    // Promotion and addition are separate steps, and their order matters: 7 first becomes 7.0 and
    // then 9.6, while += on the Int alone would give 10.
    VunVariant a = I(7).numBinOpConvert(R(2.6));
    a += R(2.6);
    EXPECT_EQ(a.type(), vvReal);
    EXPECT_DOUBLE_EQ(a.atReal(), 9.6);
}

TEST(VariantArithmetic, CollectionCopyKeepsItsElements) {
    VunVariant a = C({I(1), R(2.5), S("a")});
    // The copy shares its elements with a at first, so the addition has to separate them before it
    // changes any.
    const VunVariant before = a;
    a += I(1);
    EXPECT_EQ(shown(before), shown(C({I(1), R(2.5), S("a")})));
    EXPECT_EQ(shown(a), shown(C({I(2), R(3.5), S("a1")})));
    // A collection added to itself reads the operand as it was.
    VunVariant self = C({I(1), I(2)});
    self += self;
    EXPECT_EQ(shown(self), shown(C({I(1), I(2)})));  // toInt of a collection is 0
}

TEST(VariantArithmetic, VectorsAreUnsharedBeforeTheChange) {
    VunVariant a = IV({1, 2});
    // Here b shares the block of a. Multiplying in place without separating the two would turn b
    // into 10 and 20 as well.
    const VunVariant b = a;
    a *= I(10);
    EXPECT_EQ(shown(a), shown(IV({10, 20})));
    EXPECT_EQ(shown(b), shown(IV({1, 2})));
    VunVariant s = SV({"a"});
    const VunVariant t = s;
    s += S("x");
    EXPECT_EQ(shown(t), shown(SV({"a"})));
}

TEST(VariantArithmetic, UnaryMinus) {
    // Negation drops the kind, so both a bound and an ND value come out as plain numbers. The most
    // negative Int has no positive counterpart and wraps to itself. Texts and Null are negated as
    // Reals.
    const struct {
        VunVariant a, want;
    } rows[] = {
        {I(5), I(-5)},
        {I(INT64_MIN), I(INT64_MIN)},
        {R(2.5, DBSPEC_LESS), R(-2.5)},
        {R(3.0, DBSPEC_ND), R(-3.0)},
        {S("5"), R(-5.0)},
        {VunVariant(), R(-0.0)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(shown(r.a));
        EXPECT_EQ(shown(-r.a), shown(r.want));
    }
    // Negative and positive zero compare as equal, so only the sign bit can tell them apart.
    EXPECT_TRUE(std::signbit((-VunVariant()).atReal()));
}

TEST(VariantArithmetic, Power) {
    // Int powers wrap on 64 bits, so 2 to the 64th gives 0, and only the low 32 bits of an Int
    // exponent count. A Real on either side makes the result Real, and an ND on either side gives
    // 0.0 of kind ND.
    const struct {
        VunVariant base, exponent, want;
    } rows[] = {
        {I(2), I(10), I(1024)},
        {I(0), I(0), I(1)},
        {I(3), I(1), I(3)},
        {I(-3), I(3), I(-27)},
        {I(2), I(64), I(0)},
        {I(3), I(40), I(int64_t(12157665459056928801ULL))},  // wraps
        {I(2), I(int64_t(1) << 32), I(1)},                   // low 32 bits are 0
        {I(2), R(0.5), R(1.4142135623730951)},
        {R(2.0), I(3), R(8.0)},
        {R(2.0), R(1.0, DBSPEC_ND), R(0.0, DBSPEC_ND)},
        {R(2.0, DBSPEC_ND), I(2), R(0.0, DBSPEC_ND)},
        {IV({2}), I(2), VunVariant()},
        {S("2"), I(2), VunVariant()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(shown(r.base) + " ^ " + shown(r.exponent));
        const VunVariant p = r.base.toPower(r.exponent);
        EXPECT_EQ(shown(p), shown(r.want));
        // Reals are compared once more as numbers, so that the check does not rest on their text
        // form alone.
        if (p.type() == vvReal && r.want.type() == vvReal) {
            EXPECT_EQ(p.atReal(), r.want.atReal());
        }
    }
}

TEST(VariantComparison, ThreeWayOrder) {
    // The left operand decides how the two are compared, so swapping them need not reverse the
    // sign: "10" against 9 compares texts, 9 against "10" compares numbers, and both give -1.
    // Reals that differ by 1e-9 count as equal.
    const struct {
        VunVariant a, b;
        int sign;
    } rows[] = {
        {S("10"), I(9), -1},  // the texts start with 1 and 9
        {I(9), S("10"), -1},  // 9 < 10
        {I(0), VunVariant(), 0},
        {VunVariant(), I(0), -1},
        {R(1.0), R(1.0 + 1e-9), 0},
        {VunVariant::createEmpty(vvBitVector), VunVariant::createEmpty(vvBitVector), 0},
        {VunVariant::createEmpty(vvDateVector), VunVariant::createEmpty(vvDateVector), 0},
        {C({I(1), I(2)}), C({I(1), I(2), I(3)}), -1},
        {D(2000, 1, 1), D(1900, 1, 1), 1},
        {D(1900, 1, 1), D(2000, 1, 1), -1},
        {D(1901, 1, 1), D(2038, 1, 1), -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(shown(r.a) + " vs " + shown(r.b));
        const int c = r.a.compareTo(r.b);
        // Only the sign is reduced and compared, because the size of the result varies; the exact
        // results that matter are checked after the loop.
        EXPECT_EQ((c > 0) - (c < 0), r.sign);
    }
    EXPECT_EQ(VunVariant().compareTo(I(0)), -2);
    // The dates lie 200 years apart, about 6.3 billion seconds, while an int ends at 2147483647.
    // The result stops at the limit instead of wrapping, which could turn the sign around.
    EXPECT_EQ(D(2100, 1, 1).compareTo(D(1900, 1, 1)), INT_MAX);
    EXPECT_EQ(D(1900, 1, 1).compareTo(D(2100, 1, 1)), INT_MIN);
}

TEST(VariantComparison, DatesCenturiesApartSortInOrder) {
    VunVariant dates[] = {D(2000, 1, 1), D(1900, 1, 1), D(2100, 6, 1), D(1950, 3, 3)};
    // The last argument before the order is the index of the last element, not the count, so four
    // dates are sorted with 0 and 3.
    vunSort(dates, 0, 3, VunAscendingOrder);
    EXPECT_EQ(dates[0].atDate().year, 1900);
    EXPECT_EQ(dates[1].atDate().year, 1950);
    EXPECT_EQ(dates[2].atDate().year, 2000);
    EXPECT_EQ(dates[3].atDate().year, 2100);
}

TEST(VariantComparison, MixedValuesSortByCompareTo) {
    VunVariant values[] = {R(2.5), I(3), I(-1), R(0.5), I(2)};
    vunSort(values, 0, 4, VunAscendingOrder);
    // The expected texts include the types, so the sort must order Int and Real by value without
    // converting either.
    const char* want[] = {"Int:-1", "Real/0:0.5", "Int:2", "Real/0:2.5", "Int:3"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(shown(values[i]), want[i]);
    EXPECT_TRUE(I(2) == R(2.0));
    EXPECT_TRUE(I(2) < I(3));
}

TEST(VariantComparison, VectorOrderAndEquality) {
    // compareTo returning 0 does not mean equal: an Int 1 and a Real 1.0 tie in the order, but
    // equal also requires the same types. Both accept reals that differ by 1e-9, and a vector that
    // is the beginning of a longer one comes first.
    const struct {
        VunVariant a, b;
        int compare;
        bool equal;
    } rows[] = {
        {C({I(1), I(2)}), C({I(1), I(2), I(3)}), -1, false},
        {C({I(1)}), C({R(1.0)}), 0, false},  // types differ
        {C({R(1.0, DBSPEC_LESS)}), C({R(1.0)}), -1, false},
        {C({I(1), S("a")}), C({I(1), S("a")}), 0, true},
        {C({}), C({}), 0, true},
        {C({R(1.0)}), C({R(1.0 + 1e-9)}), 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(shown(r.a) + " vs " + shown(r.b));
        const int c = r.a.atVVector().compareTo(r.b.atVVector());
        EXPECT_EQ((c > 0) - (c < 0), r.compare);
        EXPECT_EQ(r.a.atVVector().equal(r.b.atVVector()), r.equal);
    }
}

TEST(VariantMatching, PatternTest) {
    VunVariant re = VunVariant::createEmpty(vvRegex);
    // This pattern is a compiled Regexp value, while the other patterns for texts in the table are
    // plain Strings.
    re = S("l+o").convertTo(vvRegex, nullptr);
    const VunVariant xyz = M({{"a", S("xyz")}, {"b", I(1)}});
    // An empty text matches no pattern, not even ".*", and a pattern that does not compile fails
    // even against the same text. A pattern map needs each of its keys in the value, with a
    // matching entry, so an empty one matches. Any other pattern is tried on the values of a map,
    // and one hit is enough.
    const struct {
        const char* name;
        VunVariant value, pattern;
        bool want;
    } rows[] = {
        {"text found", S("hello world"), S("wor"), true},
        {"text missing", S("hello world"), S("xyz"), false},
        {"numbers by value", I(5), R(5.0), true},
        {"numbers differ", R(5.5), I(5), false},
        {"empty texts", S(""), S(""), false},
        {"empty text, any pattern", S(""), S(".*"), false},
        {"regexp value", S("hello"), re, true},
        {"number as text", I(123), S("^12"), true},
        {"pattern that does not compile", S("a(b"), S("a(b"), false},
        {"map by map", xyz, M({{"a", S("y")}}), true},
        {"map missing key", xyz, M({{"c", I(1)}}), false},
        {"map value differs", xyz, M({{"b", I(2)}}), false},
        {"empty pattern map", xyz, M({}), true},
        {"map by any value", xyz, S("xy"), true},
        {"map no value", xyz, S("q"), false},
        {"empty map", M({}), S("a"), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.value.matches(r.pattern), r.want);
    }
}

// Regression: a NaN real compares below everything, itself included, and
// made the sort of a collection run off its ends.
TEST(VariantComparison, NaNAndUndecidableBoundsSortWithinTheArray) {
    const double nan = std::nan("");
    VunVariant values[] = {R(nan),      I(1),   R(nan), R(1.0, DBSPEC_LESS), R(2.0, DBSPEC_LESS),
                           C({R(nan)}), R(nan), R(0.5)};
    // A NaN is below itself, so two of them are each less than the other. A sort that relies on a
    // comparison to stop its scan would not stop there and needs the array ends as a limit.
    EXPECT_LT(R(nan).compareTo(R(nan)), 0);
    vunSort(values, 0, 7, VunAscendingOrder);
    // The second sort starts from the arrangement the first one left. No order is checked, since
    // these values have no consistent one; only that they are all still there.
    vunSort(values, 0, 7, VunDescendingOrder);
    int nans = 0;
    for (const VunVariant& v : values) nans += v.type() == vvReal && std::isnan(v.atReal());
    // The collection also contains a NaN, but its own type is not Real, so three are counted and
    // not four.
    EXPECT_EQ(nans, 3);
}
