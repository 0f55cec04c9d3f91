// The operator functions: attempt orders, typed nulls for a null right
// operand, conversion retries and the type-order fallback.
#include "values/valueoperators.h"

#include <gtest/gtest.h>

#include "arrays/datevalues.h"
#include "value_test_support.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace {

// Gives the tests the shared logical values and a leak check on probes. A probe records the
// operations it is asked and answers those a test has set up, which makes the order of attempts
// visible.
class Operators : public testing::Test {
protected:
    void SetUp() override {
        // T() and F() read the table filled here, so it must be ready before a test body runs.
        InitLogicalValues();
        ProbeValue::made = ProbeValue::destroyed = 0;
    }
    // The ValueRefs local to a test body are gone by the time this runs, so a probe still alive
    // has a reference too many.
    void TearDown() override { EXPECT_EQ(ProbeValue::live(), 0) << "a probe value leaked"; }

    // The logical values are shared, so the tests compare pointers and do not release what they
    // get here.
    static Value* T() { return LogicalValues[1]; }
    static Value* F() { return LogicalValues[0]; }
    // The cast is unchecked: r must hold a ProbeValue.
    static ProbeValue* probe(ValueRef& r) { return static_cast<ProbeValue*>(r.get()); }
};

using BinaryOp = Value* (*)(Value*, Value*, Interpreter*);

// The left operand is an integer and the null carries a real, so a result carrying VTInteger shows
// that the left type decides and not the type inside the null.
TEST_F(Operators, ANullRightOperandGivesANullCarryingTheLeftType) {
    struct Row {
        const char* name;
        BinaryOp op;
    } rows[] = {{"add", add}, {"sub", sub}, {"mul", mul}, {"dv", dv}, {"land", land}, {"lor", lor}};
    ValueRef left(new ProbeValue(VTInteger));
    ValueRef null(makeTypedNull(VTReal));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ValueRef r(row.op(left.get(), null.get(), nullptr));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->type(), VTNull);
        EXPECT_EQ(static_cast<NULLValue*>(r.get())->carriedType(), VTInteger);
        EXPECT_EQ(r->flags(), kOrdinaryFlags);
        // The left probe serves all the rows, so its record must still be empty after the last
        // operator too.
        EXPECT_TRUE(probe(left)->calls.empty()) << "no operation is asked";
    }
}

TEST_F(Operators, IntegerPlusNullIsANullCarryingInteger) {
    ValueRef i(makeIntValue(3));
    ValueRef null(makeTypedNull(VTUnknown));
    ValueRef r(add(i.get(), null.get(), nullptr));
    ASSERT_EQ(r->type(), VTNull);
    EXPECT_EQ(static_cast<NULLValue*>(r.get())->carriedType(), VTInteger);
}

// With the null on the left its own add is asked, and a null comes back again. The carried type is
// left unchecked here.
TEST_F(Operators, NullPlusIntegerAsksTheNullValue) {
    ValueRef null(makeTypedNull(VTReal));
    ValueRef i(makeIntValue(3));
    ValueRef r(add(null.get(), i.get(), nullptr));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type(), VTNull);
}

TEST_F(Operators, TheLeftOperationAnswersFirst) {
    ValueRef left(new ProbeValue());
    ValueRef right(new ProbeValue());
    ValueRef answer(makeIntValue(9));
    // The test's own ValueRef keeps the answer alive, so the operator's result can be compared as
    // a plain pointer.
    probe(left)->answers["add"] = answer.get();
    EXPECT_EQ(add(left.get(), right.get(), nullptr), answer.get());
    EXPECT_EQ(probe(right)->count("add"), 0);
}

// The left probe is asked first and has no answer, and then the root's reverse add asks the right
// one. Since the answer is set on the right alone, the result can come from nowhere else.
TEST_F(Operators, RootReverseAddAsksTheRightOperandWithTheLeft) {
    ValueRef left(new ProbeValue());
    ValueRef right(new ProbeValue());
    ValueRef answer(makeIntValue(9));
    probe(right)->answers["add"] = answer.get();
    EXPECT_EQ(add(left.get(), right.get(), nullptr), answer.get());
    EXPECT_EQ(probe(left)->count("add"), 1);
    EXPECT_EQ(probe(right)->count("add"), 1);
}

// The operands are of unlike kinds, yet one attempt on each side is all that happens: mul does not
// convert and ask again as add and sub do.
TEST_F(Operators, RootReverseMulAsksTheRightOperandAndThenStops) {
    ValueRef left(new ProbeValue());
    ValueRef right(new ProbeValue(VTString));
    EXPECT_EQ(mul(left.get(), right.get(), nullptr), nullptr);
    EXPECT_EQ(probe(left)->count("mul"), 1);
    EXPECT_EQ(probe(right)->count("mul"), 1);
}

TEST_F(Operators, OnlyAddAndSubConvertAndRetry) {
    // Unlike kinds: the right operand converted to the left's type is a null
    // carrying 0 (no conversion to a probe), which the left's operation is
    // asked with; then the left converted to the right's type (a null
    // carrying 'i') is asked with the right. No temporary outlives the call.
    for (BinaryOp op : {add, sub}) {
        const char* name = op == add ? "add" : "sub";
        SCOPED_TRACE(name);
        ValueRef left(new ProbeValue());
        ValueRef right(new ProbeValue(VTInteger));
        ValueRef r(op(left.get(), right.get(), nullptr));
        // A count of 1 would mean that the retry with the converted right operand was skipped.
        EXPECT_EQ(probe(left)->count(name), 2) << "once plain, once with the converted right";
        EXPECT_EQ(probe(right)->count(name), op == add ? 1 : 0) << "only add has a reverse";
        // Both counts are back at the one reference held by this test, so the conversions kept no
        // hold on their operands.
        EXPECT_EQ(left->refCount(), 1);
        EXPECT_EQ(right->refCount(), 1);
    }
    ValueRef left(new ProbeValue());
    ValueRef right(new ProbeValue(VTInteger));
    EXPECT_EQ(dv(left.get(), right.get(), nullptr), nullptr);
    // The probe records this operation as div although the operator function is named dv.
    EXPECT_EQ(probe(left)->count("div"), 1);
    EXPECT_EQ(probe(left)->count("_div"), 0) << "no reverse division";
    EXPECT_EQ(probe(right)->count("div"), 0) << "the right operand is never asked";
}

TEST_F(Operators, ARefusalWithAMessageEndsAddAndSub) {
    // A date refuses a real with a message; converting the operands and
    // asking again would repeat the message and end in a null that hides
    // the failure (the date's real form is a null, whose add answers).
    MessageSink sink;
    for (BinaryOp op : {add, sub}) {
        SCOPED_TRACE(op == add ? "add" : "sub");
        // The text is emptied before each attempt so that a message given twice would show up as a
        // longer string.
        sink.errors.clear();
        ValueRef date(new DateValue(Tdatetime{5, 3, 2001, 0, 0, 0}));
        ValueRef real(new RealValue(1.5));
        EXPECT_EQ(op(date.get(), real.get(), nullptr), nullptr);
        EXPECT_EQ(sink.errors, op == add ? "Wrong argument to add\n" : "Wrong argument to sub\n");
        // The reverse order: the real's own add does not answer, its reverse
        // asks the date, which refuses once.
        sink.errors.clear();
        // Sub has no reverse, so the date would not be asked in this order. The check is made for
        // add alone.
        if (op == add) {
            EXPECT_EQ(op(real.get(), date.get(), nullptr), nullptr);
            EXPECT_EQ(sink.errors, "Wrong argument to add\n");
        }
    }
    // Without a message the conversions still run (see above): an integer
    // plus a string is asked again with the converted string.
    ValueRef one(new IntValue(1));
    ValueRef text(new StringValue("2"));
    // The integer does not take a string as it stands. The answer comes after a conversion, and
    // the empty error text shows that the first attempt failed silently, which is what allows the
    // second.
    ValueRef sum(add(one.get(), text.get(), nullptr));
    ASSERT_NE(sum.get(), nullptr);
    EXPECT_EQ(sink.errors, "");
}

// A value whose integer form is a number it keeps, answered without a
// reference for the caller, as a class instance's conversion method answers
// one of its fields.
class KeepsItsNumber : public ProbeValue {
public:
    explicit KeepsItsNumber(int n) : number(new IntValue(n)) {}
    // Hands out the pointer without adding a reference. An operator that released this answer as
    // if it were a fresh temporary would destroy the number while its holder still points to it.
    Value* asIntValue(Interpreter*) override { return number.get(); }
    ValueRef number;
};

// The kept number is 10 and the other operand 1, so the rows expect 10 - 1 = 9 and 10 + 1 = 11 in
// both orders. A right answer is not enough: the count and the value of the kept number must come
// through unchanged.
TEST_F(Operators, AConvertedOperandThatOthersHoldKeepsItsCount) {
    // The right operand does not convert to the left's kind; the left's
    // integer form is then asked with the right, in either order of the
    // conversion's own operand.
    const struct {
        const char* name;
        BinaryOp op;
        // When true, the plain integer 1 is the left operand and the holder the right one.
        bool numberLeft;
        int answer;
    } rows[] = {
        {"kept - 1", sub, false, 9},
        {"kept + 1", add, false, 11},
        {"1 + kept", add, true, 11},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ValueRef kept(new KeepsItsNumber(10));
        Value* number = static_cast<KeepsItsNumber*>(kept.get())->number.get();
        ValueRef one(new IntValue(1));
        ValueRef r(row.numberLeft ? row.op(one.get(), kept.get(), nullptr)
                                  : row.op(kept.get(), one.get(), nullptr));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->type(), VTInteger);
        EXPECT_EQ(static_cast<IntValue*>(r.get())->value(), row.answer);
        // The holder has the one remaining reference, even while the result r is still alive. A
        // count of 2 would be a leak.
        EXPECT_EQ(number->refCount(), 1) << "the number is still its holder's alone";
        EXPECT_EQ(static_cast<IntValue*>(number)->value(), 10);
    }
}

// A string ranks above an integer whatever the two contain. So 1 against "a" is less, and "a"
// against 1 is greater, unequal and greater or equal. The answers are the shared logical values,
// hence the comparison by pointer.
TEST_F(Operators, ComparisonsOfUnlikeKindsFollowTheTypeOrder) {
    ValueRef a(makeStringValue("a"));
    ValueRef one(makeIntValue(1));
    struct Row {
        const char* name;
        BinaryOp op;
        Value* left;
        Value* right;
        bool truth;
    } rows[] = {
        {"eq(\"a\", 1)", eq, a.get(), one.get(), false},
        {"ls(1, \"a\")", ls, one.get(), a.get(), true},
        {"gt(1, \"a\")", gt, one.get(), a.get(), false},
        {"gt(\"a\", 1)", gt, a.get(), one.get(), true},
        {"neq(\"a\", 1)", neq, a.get(), one.get(), true},
        {"gte(\"a\", 1)", gte, a.get(), one.get(), true},
        {"lse(\"a\", 1)", lse, a.get(), one.get(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.op(row.left, row.right, nullptr), row.truth ? T() : F());
    }
}

// Local and global variables have the same place in the type order, so two values of different
// types compare as equal and neither is less. The functions ending in l give the same verdict as a
// plain bool.
TEST_F(Operators, EqualWeightsOfUnlikeKindsAreEqual) {
    ValueRef local(new ProbeValue(VTLocalVariable));
    ValueRef global(new ProbeValue(VTGlobalVariable));
    EXPECT_EQ(eq(local.get(), global.get(), nullptr), T());
    EXPECT_TRUE(eql(local.get(), global.get(), nullptr));
    EXPECT_FALSE(lsl(local.get(), global.get(), nullptr));
}

// Turning the operands round turns the comparison round: left less than right is asked of the
// right operand as greater than left, while eq is its own mirror.
TEST_F(Operators, ComparisonAsksTheRightOperandsMirror) {
    struct Row {
        const char* name;
        BinaryOp op;
        const char* mirror;
    } rows[] = {{"eq", eq, "eq"}, {"ls", ls, "gt"}, {"gt", gt, "ls"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ValueRef left(new ProbeValue());
        ValueRef right(new ProbeValue());
        // The answer is set on the right probe alone, so a true result proves that the mirror was
        // used after the left operand gave none.
        probe(right)->answers[row.mirror] = T();
        EXPECT_EQ(row.op(left.get(), right.get(), nullptr), T());
        EXPECT_EQ(probe(left)->count(row.name), 1);
        EXPECT_EQ(probe(right)->count(row.mirror), 1);
    }
}

// An operand without a type has no weight to compare. The value forms answer null and the bool
// forms turn that into false, so an untyped value does not even equal itself.
TEST_F(Operators, UntypedOperandsHaveNoOrder) {
    ValueRef untyped(new Value(kOrdinaryFlags));
    ValueRef one(makeIntValue(1));
    EXPECT_EQ(eq(untyped.get(), one.get(), nullptr), nullptr);
    EXPECT_EQ(ls(one.get(), untyped.get(), nullptr), nullptr);
    EXPECT_FALSE(eql(untyped.get(), one.get(), nullptr));
    EXPECT_FALSE(eql(untyped.get(), untyped.get(), nullptr));
    EXPECT_FALSE(gtl(one.get(), untyped.get(), nullptr));
}

// The own form is asked first. Without an answer from it, gt and eq are both computed and joined,
// here true or false, giving true. The second half gives the probe an lse of its own, and ls is
// then not asked.
TEST_F(Operators, GteWithoutItsOwnFormComputesBothComparisons) {
    ValueRef left(new ProbeValue());
    ValueRef right(new ProbeValue());
    probe(left)->answers["gt"] = T();
    probe(left)->answers["eq"] = F();
    EXPECT_EQ(gte(left.get(), right.get(), nullptr), T());
    EXPECT_EQ(probe(left)->count("gte"), 1);
    EXPECT_EQ(probe(left)->count("gt"), 1);
    EXPECT_EQ(probe(left)->count("eq"), 1) << "eq runs although gt already answered true";

    // The earlier answers for gt and eq stay on this probe, so the result below must come from
    // lse.
    probe(left)->answers["lse"] = F();
    EXPECT_EQ(lse(left.get(), right.get(), nullptr), F());
    EXPECT_EQ(probe(left)->count("ls"), 0) << "the own form answers alone";
}

// Neither the own form nor the two comparisons behind it give an answer for untyped values, so
// there is nothing to join and the result is null, not false.
TEST_F(Operators, GteOfUntypedValuesIsNull) {
    ValueRef untyped(new Value(kOrdinaryFlags));
    EXPECT_EQ(gte(untyped.get(), untyped.get(), nullptr), nullptr);
    EXPECT_EQ(lse(untyped.get(), untyped.get(), nullptr), nullptr);
}

// With eq answering true and no neq, the result is the negation, false. Once the probe has a neq
// of its own, that answer wins although eq still says true.
TEST_F(Operators, NeqFallsBackToNotEq) {
    ValueRef left(new ProbeValue());
    ValueRef right(new ProbeValue());
    probe(left)->answers["eq"] = T();
    EXPECT_EQ(neq(left.get(), right.get(), nullptr), F());
    probe(left)->answers["neq"] = T();
    EXPECT_EQ(neq(left.get(), right.get(), nullptr), T());
    ValueRef untyped(new Value(kOrdinaryFlags));
    EXPECT_EQ(neq(untyped.get(), untyped.get(), nullptr), nullptr);
}

// The probe is asked for nnot first and has no answer. Its logical form is then taken, which is
// false for a typed value, so the negation is true. An untyped value has no such form and gives
// null, as does a missing operand.
TEST_F(Operators, LnotUsesTheLogicalFormWithoutNnot) {
    ValueRef typed(new ProbeValue());
    ValueRef untyped(new Value(kOrdinaryFlags));
    EXPECT_EQ(lnot(typed.get(), nullptr, nullptr), T()) << "a typed value counts as false";
    EXPECT_EQ(probe(typed)->count("nnot"), 1);
    EXPECT_EQ(lnot(untyped.get(), nullptr, nullptr), nullptr);
    EXPECT_EQ(lnot(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(bit_not(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(uminus(nullptr, nullptr, nullptr), nullptr);
}

// The probes count as false, so the rows come down to false and true, false or true, and false or
// false. Untyped operands have no logical form and give null.
TEST_F(Operators, LogicalOperatorsFallBackToLogicalForms) {
    ValueRef a(new ProbeValue());
    ValueRef b(new ProbeValue());
    EXPECT_EQ(land(a.get(), T(), nullptr), F());
    EXPECT_EQ(lor(a.get(), T(), nullptr), T());
    EXPECT_EQ(lor(a.get(), b.get(), nullptr), F());
    ValueRef untyped(new Value(kOrdinaryFlags));
    EXPECT_EQ(land(untyped.get(), untyped.get(), nullptr), nullptr);
}

// The case side comes first and decides the test: an array is asked whether it contains the
// subject, another value whether it equals it. The counts show that the two ways are not both
// tried.
TEST_F(Operators, SwitchCaseTestsMembershipOfAnArray) {
    ValueRef cases(new ProbeValue());
    probe(cases)->array = true;
    probe(cases)->answers["in"] = T();
    ValueRef subject(new ProbeValue());
    EXPECT_EQ(sw_eq(cases.get(), subject.get(), nullptr), T());
    EXPECT_EQ(probe(cases)->count("in"), 1);
    EXPECT_EQ(probe(cases)->count("eq"), 0);

    ValueRef scalar(new ProbeValue());
    probe(scalar)->answers["eq"] = F();
    EXPECT_EQ(sw_eq(scalar.get(), subject.get(), nullptr), F());
    EXPECT_EQ(probe(scalar)->count("eq"), 1);
    EXPECT_EQ(sw_eq(nullptr, subject.get(), nullptr), nullptr);
}

// The container is the first argument and is asked for in. For join the second argument's
// operation is the one asked, though the call has the same order of arguments.
TEST_F(Operators, InAndJoinTakeTheScriptsRightOperandFirst) {
    ValueRef container(new ProbeValue());
    ValueRef item(new ProbeValue());
    probe(container)->answers["in"] = T();
    EXPECT_EQ(in(container.get(), item.get(), nullptr), T());
    EXPECT_TRUE(inl(container.get(), item.get(), nullptr));
    EXPECT_EQ(probe(item)->count("in"), 0);
    EXPECT_FALSE(inl(nullptr, item.get(), nullptr));
    EXPECT_EQ(in(container.get(), nullptr, nullptr), nullptr);

    ValueRef answer(makeIntValue(1));
    probe(item)->answers["join"] = answer.get();
    EXPECT_EQ(join(container.get(), item.get(), nullptr), answer.get());
    EXPECT_EQ(probe(item)->lastJoinOp, 485);
    EXPECT_EQ(probe(container)->count("join"), 0);
}

// The integer 1 is an answer to in, but inl takes a logical value alone and does not read a
// nonzero number as true.
TEST_F(Operators, InlWantsALogicalAnswer) {
    ValueRef container(new ProbeValue());
    ValueRef item(new ProbeValue());
    probe(container)->answers["in"] = makeIntValue(1);
    EXPECT_FALSE(inl(container.get(), item.get(), nullptr));
}

// The left power is asked and gives no answer. The right operand is then asked under the separate
// name _power, which keeps the order of base and exponent known to it.
TEST_F(Operators, PowerAsksTheRightOperandsReverse) {
    ValueRef left(new ProbeValue());
    ValueRef right(new ProbeValue());
    ValueRef answer(makeIntValue(8));
    probe(right)->answers["_power"] = answer.get();
    EXPECT_EQ(pwr(left.get(), right.get(), nullptr), answer.get());
    EXPECT_EQ(probe(left)->count("power"), 1);
}

// An operand that stands for nothing: its getValue answers null.
class Unresolvable : public Value {
public:
    // The value has a type, so the refusals in the next test come from getValue answering null and
    // not from a missing type.
    Unresolvable() : Value(static_cast<VType>('X'), kOrdinaryFlags) {}
    Value* getValue(Interpreter*) override { return nullptr; }
};

// Each operator must check both operands after resolving them. The nothing stands once on the left
// and once on the right, and the probe beside it rules out a fault of the other operand.
TEST_F(Operators, AnOperandThatResolvesToNothingIsRefused) {
    const struct {
        const char* name;
        BinaryOp op;
    } rows[] = {{"append", append}, {"match", match}, {"nmatch", nmatch},
                {"pwr", pwr},       {"in", in},       {"join", join}};
    ValueRef nothing(new Unresolvable());
    ValueRef other(new ProbeValue());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.op(nothing.get(), other.get(), nullptr), nullptr);
        EXPECT_EQ(row.op(other.get(), nothing.get(), nullptr), nullptr);
    }
    // This function takes two texts besides its operands and does not fit the BinaryOp table, so
    // it is called on its own.
    EXPECT_EQ(appendCol(nothing.get(), other.get(), "", "", nullptr), nullptr);
    EXPECT_EQ(appendCol(other.get(), nothing.get(), "", "", nullptr), nullptr);
}

}  // namespace
