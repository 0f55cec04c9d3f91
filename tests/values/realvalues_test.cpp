// Real values: arithmetic, equality within the absolute tolerance, exact
// ordering, division by zero, rounding to integers, in-place forms, texts.
#include "values/realvalues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/values/scalar_fixture.h"
#include "tests/values/scalar_ops.h"
#include "shell/interpreter.h"
#include "values/classtable.h"
#include "values/scalarops.h"
#include "values/valueoperators.h"

using namespace scalartest;

namespace {

class RealValues : public OpTableTest {};

TEST_F(RealValues, ArithmeticAndComparisons) {
    const double nan = std::nan("");
    // A row holds the left operand, the operation, the right operand, the expected result text and
    // the expected error text; "-" stands for a null result. Equality accepts a difference of 1e-7
    // but not of 2e-7, while ls and gt compare exactly, so 3.0 and 3.0000001 count as equal and as
    // ordered at once. Nan is neither equal, less nor greater.
    runTable({
        {R(1.5), "add", I(2), "r:3.5", ""},
        {R(1.5), "add", L(1L << 40), "r:1099511627777.5", ""},
        {R(1.5), "add", R(0.25), "r:1.75", ""},
        {R(1.5), "add", S("x"), "s:1.5x", ""},
        {R(2.0), "add", S(""), "s:2.", ""},
        {R(1.5), "sub", I(2), "r:-0.5", ""},
        {R(1.5), "sub", S("x"), "-", ""},
        {R(1.5), "mul", I(2), "r:3", ""},
        {R(1.5), "mul", S("x"), "-", ""},
        {R(1.0), "div", I(4), "r:0.25", ""},
        {R(1.0), "div", I(0), "-", "Division by zero\n"},
        {R(1.0), "div", R(0.0), "-", "Division by zero\n"},
        {R(1.0), "div", R(-0.0), "-", "Division by zero\n"},
        {R(1.0), "div", S("x"), "-", ""},
        {R(2.0), "power", I(3), "r:8", ""},
        {R(4.0), "power", R(0.5), "r:2", ""},
        {R(2.0), "power", S("x"), "-", ""},
        {R(0.30000000000000004), "eq", R(0.3), "l:yes", ""},
        {R(1.0), "eq", R(1.0000002), "l:no", ""},
        {R(1e-8), "eq", I(0), "l:yes", ""},
        {R(3.0000001), "eq", I(3), "l:yes", ""},
        {R(nan), "eq", R(nan), "l:no", ""},
        {R(1.0), "eq", S("1"), "-", ""},
        {R(3.0), "ls", R(3.0000001), "l:yes", ""},
        {R(3.0), "gt", I(2), "l:yes", ""},
        {R(nan), "ls", I(2), "l:no", ""},
        {R(nan), "gt", I(2), "l:no", ""},
        {R(1.5), "ls", S("a"), "l:yes", ""},  // type order: real before string
        {R(1.5), "gt", S("a"), "l:no", ""},
        {R(1.5), "gt", I(1) /*numeric*/, "l:yes", ""},
        {R(1.5), "ls", ValueRef(new Value(13u)), "-", ""},
        {R(1.5), "gt", ValueRef(new Value(13u)), "-", ""},
    });
}

TEST_F(RealValues, NanDivisorDividesAndUnequalByTheOperators) {
    // The divisor check refuses zero but lets nan through, so the quotient is nan. take is called
    // on r below just to dispose of it.
    Value* r = R(1.0)->div(R(std::nan("")).get());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(std::isnan(static_cast<RealValue*>(r)->value()));
    take(r);
    // Ordering builds lse/gte from ls, gt and eq.
    EXPECT_EQ(take(::gte(R(3.0).get(), R(3.0000001).get(), nullptr)), "l:yes");
    // Neither ls nor eq holds for 3 and 2, so the answer is no. In the check above, 3.0 is exactly
    // below 3.0000001, yet gte says yes because eq accepts the pair.
    EXPECT_EQ(take(::lse(R(3.0).get(), R(2.0).get(), nullptr)), "l:no");
}

// The rounding matches floor(x + 0.5): 2.5 gives 3 and -2.5 gives -2. asIntValue answers a plain
// integer when the rounded number fits 32 bits and a big integer otherwise, so 2147483647.4 stays
// plain while 2147483647.5, rounded to 2147483648, does not. For numbers beyond 64 bits, infinity
// and nan, both conversions give the same "0:i".
TEST_F(RealValues, RoundsToTheNearestIntegerHalvesUpward) {
    const struct {
        double x;
        const char* asInt;
        const char* asBig;
    } rows[] = {
        {2.5, "i:3", "e:3"},
        {-2.5, "i:-2", "e:-2"},
        {3.49, "i:3", "e:3"},
        {2147483647.4, "i:2147483647", "e:2147483647"},
        {2147483647.5, "e:2147483648", "e:2147483648"},
        {-2147483648.5, "i:-2147483648", "e:-2147483648"},
        {-2147483649.0, "e:-2147483649", "e:-2147483649"},
        {1e18, "e:1000000000000000000", "e:1000000000000000000"},
        {1e19, "0:i", "0:i"},
        {-1e19, "0:i", "0:i"},
        {std::numeric_limits<double>::infinity(), "0:i", "0:i"},
        {std::nan(""), "0:i", "0:i"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(take(R(row.x)->asIntValue(nullptr)), row.asInt);
        EXPECT_EQ(take(R(row.x)->asBigIntValue(nullptr)), row.asBig);
    }
}

// A null right operand leaves the target unchanged in addAssign and subAssign, which still return
// it, while mulAssign answers null. Refused operations must leave the target as it was.
TEST_F(RealValues, InPlaceOperations) {
    const struct {
        ValueRef target;
        const char* op;
        // Created without an owner; the loop takes ownership through hold, so a row can be used
        // just once.
        Value* right;  // may be null
        std::string result;
        std::string after;
        std::string message;
    } rows[] = {
        {R(1.0), "addAssign", nullptr, "r:1", "r:1", ""},
        {R(1.0), "subAssign", nullptr, "r:1", "r:1", ""},
        {R(1.0), "addAssign", new IntValue(2), "r:3", "r:3", ""},
        {R(1.0), "subAssign", new RealValue(0.5), "r:0.5", "r:0.5", ""},
        {R(1.5), "mulAssign", new IntValue(2), "r:3", "r:3", ""},
        {R(1.5), "mulAssign", nullptr, "-", "r:1.5", ""},
        {R(1.0), "divAssign", new IntValue(4), "r:0.25", "r:0.25", ""},
        {R(1.0), "divAssign", new IntValue(0), "-", "r:1", "division by zero\n"},
        {R(1.0), "divAssign", new RealValue(0.0), "-", "r:1", "division by zero\n"},
        {R(1.0), "addAssign", new StringValue("x"), "-", "r:1", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.op) + " " + describe(row.right));
        // Drops the previous row's message so that errors() below shows this row's alone.
        clearMessages();
        ValueRef hold(row.right);
        Value* r = applyInPlace(row.op, row.target.get(), row.right);
        EXPECT_TRUE(r == nullptr || r == row.target.get());
        EXPECT_EQ(describe(r), row.result);
        EXPECT_EQ(describe(row.target.get()), row.after);
        EXPECT_EQ(errors(), row.message);
    }
    ValueRef counter = R(0.5);
    EXPECT_EQ(counter->inc(nullptr), counter.get());
    EXPECT_EQ(describe(counter.get()), "r:1.5");
}

// A null, empty or unsuitable format such as %d falls back to six decimals, and literal text
// around the conversion is kept.
TEST_F(RealValues, TextsAndTextConstructor) {
    const struct {
        double x;
        const char* format;
        const char* text;
    } rows[] = {
        {1.5, nullptr, "1.500000"},  {1.5, "", "1.500000"},    {1.5, "%.2f", "1.50"},
        {1.5, "%g", "1.5"},          {1.5, "%d", "1.500000"},   // does not fit reals
        {1.5, "<%5.1f>", "<  1.5>"}, {1.5, "%2000f", nullptr},  // written whole, as C writes it
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format ? row.format : "(null)");
        VunString text = R(row.x)->asString(row.format, nullptr);
        // A null text marks the row whose output is too long to spell out. Its length is checked
        // instead, which would reveal a text cut short.
        if (row.text != nullptr) {
            EXPECT_EQ(std::string(text.cs()), row.text);
        } else {
            EXPECT_EQ(text.length(), 2000);
        }
    }
    // The text constructor reads exponents and hexadecimal, and takes a null text as zero.
    EXPECT_EQ(RealValue("3.5e2", 13).value(), 350.0);
    EXPECT_EQ(RealValue(static_cast<const char*>(nullptr), 13).value(), 0.0);
    EXPECT_EQ(RealValue("0x10", 13).value(), 16.0);
    EXPECT_EQ(take(R(2.5)->asStringValue(nullptr)), "s:2.500000");
    EXPECT_EQ(std::string(R(1)->getTypePrefix().cs()), "#>r");
    EXPECT_EQ(std::string(R(1)->getDefName().cs()), "r_out");
    EXPECT_EQ(std::string(R(1)->getDefFileName().cs()), "real");
}

TEST_F(RealValues, ConversionsAndCopies) {
    EXPECT_EQ(take(R(0.0)->asLogicalValue(nullptr)), "l:no");
    // Nan does not compare equal to zero and so counts as yes.
    EXPECT_EQ(take(R(std::nan(""))->asLogicalValue(nullptr)), "l:yes");
    EXPECT_EQ(take(R(2.5)->asRealValue(nullptr)), "r:2.5");
    EXPECT_EQ(take(R(2.5)->makeCopy()), "r:2.5");
    EXPECT_EQ(take(R(2.5)->makeEmpty()), "r:0");
    EXPECT_EQ(take(R(2.5)->neg()), "r:-2.5");
    // A new value starts with no references, so addRef and release take it to one and back to
    // zero, which disposes of it.
    Value* v = new RealValue(1.0);
    EXPECT_EQ(v->refCount(), 0);
    v->addRef();
    v->release();
}

TEST_F(RealValues, PowerOfARealArrayChangesItOnlyWhenUnshared) {
    const double exponents[] = {1, 2, 3};
    ValueRef own(makeRealArray(exponents, 3));
    // The powers 2, 4 and 8 are written over the exponents 1, 2 and 3 because own is the single
    // holder. r is the same object and must not be released separately.
    Value* r = R(2.0)->power(own.get());
    EXPECT_EQ(r, own.get());
    EXPECT_EQ(elements(own.get()), "r:2,r:4,r:8");

    ValueRef shared(makeRealArray(exponents, 3));
    ValueRef second = shared;  // two holders
    // With two holders the exponents must survive for the other one, so the powers go into a new
    // array, owned by result.
    ValueRef result(R(2.0)->power(shared.get()));
    EXPECT_NE(result.get(), shared.get());
    EXPECT_EQ(elements(result.get()), "r:2,r:4,r:8");
    EXPECT_EQ(elements(shared.get()), "r:1,r:2,r:3");
}

TEST_F(RealValues, ArraysMadeFromReals) {
    ValueRef pair(R(1.5)->append(R(2).get()));
    EXPECT_EQ(pair->type(), VTRarray);
    EXPECT_EQ(elements(pair.get()), "r:1.5,r:2");
    ValueRef array(R(3)->asArray());
    ValueRef longer(R(1.5)->append(array.get()));
    EXPECT_EQ(elements(longer.get()), "r:1.5,r:3");
    // Two reals share a real array, but an integer beside a real needs a collection.
    ValueRef mixed(R(1.5)->append(I(2).get()));
    EXPECT_EQ(mixed->type(), VTCollection);
    EXPECT_EQ(elements(ValueRef(R(2.5)->asIarrayValue(nullptr)).get()), "i:3");
    EXPECT_EQ(elements(ValueRef(R(2.5)->asRarrayValue(nullptr)).get()), "r:2.5");
    EXPECT_EQ(elements(ValueRef(R(2.5)->asSarrayValue(nullptr)).get()), "s:2.500000");
    // 1e10 does not fit a 32-bit integer: the array still has one element, but that element is
    // null.
    ValueRef outside(R(1e10)->asIarrayValue(nullptr));
    EXPECT_EQ(outside->size(0, -1), 1);
    EXPECT_TRUE(outside->isNull(0));
    EXPECT_EQ(ValueRef(R(1)->asEmptyArray())->size(0, -1), 0);
}

// Copies and empties of a pooled real are pooled too, and makeFastCopy turns an ordinary real into
// a pooled one.
TEST_F(RealValues, FastRealsComeFromAndReturnToTheInterpreterPool) {
    Interpreter interp(nullptr, nullptr, nullptr, nullptr);
    Value* v = newFastReal(&interp, 1.5);
    ASSERT_NE(dynamic_cast<FastRealValue*>(v), nullptr);
    Value* copy = v->makeCopy();
    Value* empty = v->makeEmpty();
    EXPECT_NE(dynamic_cast<FastRealValue*>(copy), nullptr);
    EXPECT_EQ(describe(copy), "r:1.5");
    EXPECT_NE(dynamic_cast<FastRealValue*>(empty), nullptr);
    Value* fast = R(9)->makeFastCopy(&interp);
    EXPECT_NE(dynamic_cast<FastRealValue*>(fast), nullptr);
    Value* text = R(2)->asStringValue(&interp);
    EXPECT_NE(dynamic_cast<FastStringValue*>(text), nullptr);
    EXPECT_EQ(describe(text), "s:2.000000");
    // With an interpreter the text takes the real class's display format.
    static void* table[kClassTableSize] = {};
    static const char* format = "%.2f";
    // The slot for reals holds the address of format, which the second hook dereferences to get
    // the text. Both variables are static so that the lambdas can use them without a capture.
    table[VTReal] = &format;
    vunHooks().classTable = [](void*) { return table; };
    vunHooks().classAttributeText = [](const void* cls, const char*) -> const char* {
        return *static_cast<const char* const*>(cls);
    };
    Value* formatted = R(2)->asStringValue(&interp);
    EXPECT_EQ(describe(formatted), "s:2.00");
    // Without an interpreter the real class's format is not applied, so the six decimals return
    // even with the hooks set.
    EXPECT_EQ(take(R(2)->asStringValue(nullptr)), "s:2.000000");
    for (Value* x : {copy, empty, fast, text, formatted}) ValueRef discard(x);
    // The call to get keeps this an expression, since ValueRef(v); alone would declare a new
    // variable v. v is given back after the other values, and the next request below gets the same
    // address again.
    ValueRef(v).get();
    Value* again = newFastReal(&interp, 6);
    EXPECT_EQ(again, v);
    ValueRef discard(again);
}

}  // namespace
