// The big-integer value: operators with integers, 64-bit integers and big
// integers, refused operands leaving the value as it was, comparisons by
// value and by type order, the binary form; and the placeholder
// number value.
#include "arrays/infintvalue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "arrays/bignumvalues.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valueoperators.h"
#include "values/valuemakers.h"
#include "vunstring_str.h"

namespace {

// The decimal text of a big-integer result, "null" for none, "other" for
// a value of another type.
std::string resultText(Value* v) {
    if (v == nullptr) return "null";
    if (v->type() != VTInfint) return "other";
    return str(static_cast<InfIntValue*>(v)->number().toDecimalString());
}

InfInt twoTo(unsigned k) { return InfInt(2).power(k); }

class InfIntValueTest : public testing::Test {
protected:
    void SetUp() override { InitLogicalValues(); }
};

TEST_F(InfIntValueTest, OperatorsTakeIntegersAndBigIntegers) {
    using Op = std::function<Value*(Value*, Value*)>;
    const Op add = [](Value* a, Value* b) { return a->add(b); };
    const Op sub = [](Value* a, Value* b) { return a->sub(b); };
    const Op mul = [](Value* a, Value* b) { return a->mul(b); };
    const Op band = [](Value* a, Value* b) { return a->bit_and(b); };
    const Op bor = [](Value* a, Value* b) { return a->bit_or(b); };
    const Op shl = [](Value* a, Value* b) { return a->shift_left(b); };
    const Op shr = [](Value* a, Value* b) { return a->shift_right(b); };
    const Op pow = [](Value* a, Value* b) { return a->power(b); };
    struct Case {
        const char* name;
        long left;
        Op op;
        std::function<Value*()> right;
        const char* expected;
    };
    const auto i = [](int n) { return [n]() -> Value* { return new IntValue(n); }; };
    const auto e = [](long n) { return [n]() -> Value* { return new BigIntValue(n); }; };
    const auto j = [](long n) { return [n]() -> Value* { return new InfIntValue(n); }; };
    const auto r = [](double x) { return [x]() -> Value* { return new RealValue(x); }; };
    const auto s = []() -> Value* { return new StringValue("7"); };
    const Case cases[] = {
        {"int sum", 5, add, i(3), "8"},
        {"big sum", 5, add, j(3), "8"},
        {"long sum keeps 64 bits", 1, add, e(5000000000L), "5000000001"},
        {"difference to zero", -7, sub, j(-7), "0"},
        {"product", -3, mul, e(4000000000L), "-12000000000"},
        {"and", 12, band, i(10), "8"},
        {"or", 12, bor, i(3), "15"},
        {"shift left", 1, shl, i(100), "1267650600228229401496703205376"},
        {"shift right past the end", 5, shr, i(3), "0"},
        {"power 0", 2, pow, i(0), "1"},
        {"power 1", 2, pow, i(1), "2"},
        {"power 100", 2, pow, i(100), "1267650600228229401496703205376"},
        {"real operand", 5, add, r(2.5), "null"},
        {"string operand", 5, sub, s, "null"},
        {"negative shift", 5, shl, i(-1), "null"},
        {"negative right shift", 5, shr, i(-1), "null"},
        {"big shift count", 5, shl, j(1), "null"},
        {"negative exponent", 5, pow, i(-2), "null"},
        {"real exponent", 5, pow, r(2.0), "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueRef left(new InfIntValue(c.left));
        ValueRef right(c.right());
        ValueRef result(c.op(left.get(), right.get()));
        EXPECT_EQ(resultText(result.get()), c.expected);
        EXPECT_EQ(resultText(left.get()), std::to_string(c.left));  // never changed
    }
}

// Regression: a real or a string on the left of a big integer reached the
// last attempt of the operator, the left operand converted to a big
// integer, which gave an untyped null that the sum then answered: the
// script printed "null" without a message. Only an integer converts to a
// big integer; for any other operand the pair has no answer and the
// interpreter reports it, as it does with the big integer on the left.
TEST_F(InfIntValueTest, OperatorsFromTheOtherSide) {
    using Op = std::function<Value*(Value*, Value*)>;
    const Op plus = [](Value* a, Value* b) { return add(a, b, nullptr); };
    const Op minus = [](Value* a, Value* b) { return sub(a, b, nullptr); };
    struct Case {
        const char* name;
        std::function<Value*()> left;
        Op op;
        const char* expected;
    };
    const Case cases[] = {
        {"real plus", [] { return new RealValue(2.5); }, plus, "null"},
        {"real minus", [] { return new RealValue(2.5); }, minus, "null"},
        {"string plus", [] { return new StringValue("a"); }, plus, "null"},
        {"integer plus", [] { return new IntValue(3); }, plus, "8"},
        {"integer minus", [] { return new IntValue(3); }, minus, "-2"},
        {"64-bit integer minus", [] { return new BigIntValue(6000000000L); }, minus, "5999999995"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueRef left(c.left());
        ValueRef right(new InfIntValue(5));
        ValueRef result(c.op(left.get(), right.get()));
        EXPECT_EQ(resultText(result.get()), c.expected);
        EXPECT_EQ(resultText(right.get()), "5");
    }
}

TEST_F(InfIntValueTest, InPlaceFormsChangeOnlyOnSuccess) {
    ValueRef x(new InfIntValue(-7));
    ValueRef two(new IntValue(2));
    ValueRef zero(new IntValue(0));
    ValueRef half(new RealValue(0.5));
    ValueRef big(new InfIntValue(twoTo(70)));
    EXPECT_EQ(x->divAssign(two.get(), nullptr), x.get());
    EXPECT_EQ(resultText(x.get()), "-3");
    EXPECT_EQ(x->divAssign(zero.get(), nullptr), nullptr);
    EXPECT_EQ(x->addAssign(half.get(), nullptr), nullptr);
    EXPECT_EQ(resultText(x.get()), "-3");
    EXPECT_EQ(x->mulAssign(big.get(), nullptr), x.get());
    EXPECT_EQ(resultText(x.get()), "-3541774862152233910272");
    EXPECT_EQ(x->subAssign(big.get(), nullptr), x.get());
    EXPECT_EQ(resultText(x.get()), "-4722366482869645213696");
    EXPECT_EQ(x->bit_orAssign(two.get(), nullptr), x.get());
    EXPECT_EQ(x->bit_andAssign(two.get(), nullptr), x.get());
    EXPECT_EQ(resultText(x.get()), "-2");
    EXPECT_EQ(x->addAssign(two.get(), nullptr), x.get());
    EXPECT_EQ(resultText(x.get()), "0");
    EXPECT_FALSE(static_cast<InfIntValue*>(x.get())->number().isNegative());
}

TEST_F(InfIntValueTest, ComparisonsByValueThenByTypeOrder) {
    ValueRef five(new InfIntValue(5));
    ValueRef hundred(new IntValue(100));
    ValueRef bigHundred(new InfIntValue(100));
    ValueRef fiveInt(new IntValue(5));
    ValueRef huge(new BigIntValue(5000000000L));
    ValueRef text(new StringValue("a"));
    ValueRef untyped(new Value(kOrdinaryFlags));
    const Value* yes = sharedLogical(true);
    const Value* no = sharedLogical(false);
    EXPECT_EQ(five->gt(hundred.get()), no);
    EXPECT_EQ(five->ls(hundred.get()), yes);
    EXPECT_EQ(five->ls(bigHundred.get()), yes);
    EXPECT_EQ(five->eq(fiveInt.get()), yes);
    EXPECT_EQ(five->neq(fiveInt.get()), no);
    EXPECT_EQ(five->lse(huge.get()), yes);
    EXPECT_EQ(five->gte(huge.get()), no);
    // Another type: the big integer weighs more than a string.
    EXPECT_EQ(five->gt(text.get()), yes);
    EXPECT_EQ(five->eq(text.get()), no);
    EXPECT_EQ(five->ls(untyped.get()), nullptr);
}

TEST_F(InfIntValueTest, UnaryOperationsTextAndCopies) {
    ValueRef zero(new InfIntValue(0L));
    ValueRef five(new InfIntValue(5));
    EXPECT_EQ(zero->nnot(), sharedLogical(true));
    EXPECT_EQ(five->nnot(), sharedLogical(false));
    EXPECT_EQ(five->bit_nnot(), five.get());
    ValueRef negated(five->neg());
    EXPECT_EQ(resultText(negated.get()), "-5");
    ValueRef negZero(zero->neg());
    EXPECT_FALSE(static_cast<InfIntValue*>(negZero.get())->number().isNegative());
    EXPECT_EQ(str(negated->asString(nullptr, nullptr)), "-5");
    ValueRef asText(negated->asStringValue(nullptr));
    EXPECT_EQ(asText->type(), VTString);
    EXPECT_EQ(str(asText->asString(nullptr, nullptr)), "-5");
    Value* list = makeCollectionValue();
    list->addRef();  // the reference adoptAttlist takes over
    five->adoptAttlist(list);
    ValueRef copy(five->makeCopy());
    ASSERT_NE(copy->attlist(), nullptr);
    EXPECT_NE(copy->attlist(), five->attlist());
    InfIntValue plain(*static_cast<InfIntValue*>(five.get()));
    EXPECT_EQ(plain.attlist(), nullptr);
    EXPECT_EQ(resultText(&plain), "5");
    ValueRef one(new IntValue(1));
    copy->addAssign(one.get(), nullptr);
    EXPECT_EQ(resultText(copy.get()), "6");
    EXPECT_EQ(resultText(five.get()), "5");
    EXPECT_EQ(five->flags(), kOrdinaryFlags);
    ValueRef same = ValueRef::adopt(five->convert(VTInfint, nullptr));  // a reference added
    EXPECT_EQ(same.get(), five.get());
    EXPECT_EQ(five->convert(VTReal, nullptr), nullptr);
}

// The binary form: sign and 16-bit digits read back to the same number (it
// had none, so workspaces lost their big integers without a word); damaged
// bodies are refused before anything is made of them.
TEST_F(InfIntValueTest, BinaryFormReadsBack) {
    InfInt huge = twoTo(200);
    huge -= InfInt(7);
    InfInt negative = huge;
    negative.changeSign();
    for (const InfInt& n : {InfInt(0), InfInt(-12345), InfInt(65536), huge, negative}) {
        SCOPED_TRACE(str(n.toDecimalString()));
        InfIntValue v(n);
        ASSERT_TRUE(v.isBinWritable());
        const int size = v.get_packet_size();
        ASSERT_EQ(size, 9 + 2 * n.digitCount());
        std::string bytes(size_t(size), '\0');
        v.get_as_packet(bytes.data());
        InfIntValue back;
        EXPECT_EQ(back.from_bin_packet(bytes.data(), size, 0, 0), size);
        EXPECT_TRUE(back.number() == n);
        // One byte short, a sign byte other than 0 and 1, a count past the
        // bytes: refused, the value left as it was.
        InfIntValue untouched(3);
        EXPECT_EQ(untouched.from_bin_packet(bytes.data(), size - 1, 0, 0), 0);
        std::string badSign = bytes;
        badSign[4] = 2;
        EXPECT_EQ(untouched.from_bin_packet(badSign.data(), size, 0, 0), 0);
        std::string badCount = bytes;
        badCount[8] = char(0x7f);
        EXPECT_EQ(untouched.from_bin_packet(badCount.data(), size, 0, 0), 0);
        EXPECT_TRUE(untouched.number() == InfInt(3));
    }
    // Zero digits at the top and the sign of zero are dropped.
    const char padded[] = {'j', 0, 0, 0, 1, 2, 0, 0, 0, 5, 0, 0, 0};
    InfIntValue back;
    ASSERT_EQ(back.from_bin_packet(const_cast<char*>(padded), int(sizeof padded), 0, 0), 13);
    EXPECT_EQ(resultText(&back), "-5");
}

TEST(BigNumValue, HoldsItsFieldsAndAnswersNull) {
    BigNumValue sized(7, static_cast<char>(5));
    EXPECT_EQ(sized.type(), VTBigNumber);
    EXPECT_EQ(sized.flags(), kOrdinaryFlags);
    EXPECT_EQ(sized.number(), 7);
    EXPECT_EQ(sized.byteCount(), 5);
    EXPECT_NE(sized.bytes(), nullptr);
    BigNumValue negative(7, static_cast<char>(-3));
    EXPECT_EQ(negative.byteCount(), 0);
    EXPECT_EQ(negative.bytes(), nullptr);
    BigNumValue flagged(9L, 4u);
    EXPECT_EQ(flagged.flags(), 4u);
    EXPECT_EQ(flagged.number(), 0);
    EXPECT_EQ(flagged.makeCopy(), nullptr);
    EXPECT_EQ(flagged.add(&sized), nullptr);
    EXPECT_EQ(flagged.eq(&sized), nullptr);
    EXPECT_EQ(flagged.shift_left(&sized), nullptr);
    EXPECT_EQ(flagged.get_packet_size(), 0);
    EXPECT_EQ(flagged.from_bin_packet(nullptr, 0, 0, 0), 0);
    EXPECT_TRUE(flagged.isBinWritable());
}

}  // namespace
