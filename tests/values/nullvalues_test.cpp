// The null value: carried types, propagation, equality, logic and texts.
#include "values/nullvalues.h"

#include <gtest/gtest.h>

#include "tests/values/scalar_fixture.h"
#include "tests/values/scalar_ops.h"
#include "values/valueoperators.h"

using namespace scalartest;

namespace {

// Drives nulls through their own methods, through a table of operators and through the free
// operator functions, and compares the results as short texts. In those texts "0:r" is a null
// carrying VTReal and "0:0" one carrying no type.
class NullValues : public OpTableTest {};

// Only element 0 answers with the carried type; index 1 gives VTUnknown. A null made with
// VTUnknown reports VTNull, and the type name stays "null" whatever is carried.
TEST_F(NullValues, CarriesTheTypeItStandsFor) {
    ValueRef untyped = N(VTUnknown);
    EXPECT_EQ(untyped->getType(0), VTNull);
    EXPECT_EQ(N(VTReal)->getType(0), VTReal);
    EXPECT_EQ(N(VTReal)->getType(1), VTUnknown);
    EXPECT_EQ(std::string(N(VTReal)->Type(0).cs()), "null");
    EXPECT_EQ(std::string(N(VTReal)->Type(3).cs()), "null");
    EXPECT_TRUE(N(VTReal)->isNull(0));
    EXPECT_EQ(N(VTReal)->size(0, -1), 0);
    EXPECT_EQ(take(N(VTReal)->makeCopy()), "0:r");
}

// With the null on the left, arithmetic keeps its carried type and does not use the operand's, so
// an integer null minus a string is still "0:i". "lor" is the exception and yields the other
// operand. Two nulls are equal even when their types differ, but a null does not equal 0.
TEST_F(NullValues, PropagatesThroughArithmetic) {
    runTable({
        {N(VTUnknown), "add", I(1), "0:0"},
        {N(VTInteger), "sub", S("a"), "0:i"},
        {N(VTReal), "mul", I(2), "0:r"},
        {N(VTReal), "div", I(0), "0:r"},  // the operand is not looked at
        {N(VTReal), "power", I(2), "0:r"},
        {N(VTString), "match", S("a"), "0:s"},
        {N(VTString), "nmatch", S("a"), "0:s"},
        {N(VTInteger), "land", I(5), "0:i"},
        {N(VTInteger), "lor", I(5), "i:5"},
        {N(VTInteger), "eq", N(VTReal), "l:yes"},
        {N(VTInteger), "eq", I(0), "l:no"},
        {N(VTInteger), "ls", I(0), "-"},
        {N(VTInteger), "shl", I(1), "-"},
    });
    EXPECT_EQ(take(N(VTReal)->neg()), "0:r");
}

// These functions also meet a null on the right: 1 plus an untyped null is a null carrying the
// integer type, while the reverse order stays untyped. Here a null sorts below -5, although the
// "ls" method in the table above gives "-".
TEST_F(NullValues, ThroughTheOperatorFunctions) {
    EXPECT_EQ(take(::add(I(1).get(), N(VTUnknown).get(), nullptr)), "0:i");
    EXPECT_EQ(take(::add(N(VTUnknown).get(), I(1).get(), nullptr)), "0:0");
    EXPECT_EQ(take(::ls(N(VTInteger).get(), I(-5).get(), nullptr)), "l:yes");
}

// A null counts as false, so its negation is the shared true value. Format and separator have no
// effect on its text.
TEST_F(NullValues, LogicAndTexts) {
    EXPECT_EQ(N(VTInteger)->nnot(), LogicalValues[1]);
    EXPECT_EQ(N(VTInteger)->asLogicalValue(nullptr), LogicalValues[0]);
    EXPECT_EQ(take(N(VTInteger)->asStringValue(nullptr)), "0:s");
    EXPECT_EQ(std::string(N(VTInteger)->asString("%d", ",").cs()), "null");
    EXPECT_EQ(std::string(N(VTInteger)->FullType().cs()), "null");
    N(VTInteger)->print();
    EXPECT_EQ(out(), "null");
    EXPECT_EQ(out().size(), 4u);
}

TEST_F(NullValues, AppendMakesATwoItemCollectionNullFirst) {
    ValueRef null = N(VTReal);
    ValueRef pair(null->append(I(3).get()));
    EXPECT_EQ(pair->type(), VTCollection);
    EXPECT_EQ(elements(pair.get()), "0:r,i:3");
}

// The count starts at zero, so the single addRef has to come first; the release then takes it from
// 1 back to 0.
TEST_F(NullValues, MadeWithCountZeroAndDestroyedByOneRelease) {
    Value* v = new NULLValue(VTReal);
    EXPECT_EQ(v->refCount(), 0);
    v->addRef();
    v->release();
}

}  // namespace
