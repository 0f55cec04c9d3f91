// Operators run through the instruction loop: the integer results of the
// fast path and of the operator functions behind it, the operand order of
// membership and join, the names the column append passes, the resolve
// flag, the minus inside an index, and the failures of binary operators
// (error action) and of unary ones (the run ends at once).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "arrays/iarrayvalues.h"
#include "base/exceptions.h"
#include "tests/shell/runfixture.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"

namespace {

// Code is appended to one growing list, so a test notes where its own part begins and runs from
// there. Error text collects in `out`, and reference counts show who still holds an operand.
class Operators : public CurrentRunFixture {
protected:
    // Runs `left op right` from the end of the code list; the run's result.
    int runBinary(Value* left, Value* right, OpCode code) {
        // Taken before the first push: the operands are pushed by instructions of their own, so
        // the run has to start at the left one. Starting at the operator would find no operands on
        // the stack.
        const int from = next();
        pushValue(left);
        pushValue(right);
        op(code);
        return run(from);
    }
};

// The sums around 500 pin the edge of the shared integers: 250 + 249 must be the entry
// smallInts[499], while 250 + 250 = 500 and the negative results must be new objects. In the shift
// row a count of 33 acts like 1, giving 2. A result that leaves the 32-bit range, such as 65536 *
// 65536 = 4294967296, must carry the long subtype.
TEST_F(Operators, IntegerResultsOfTheDoneWhenTable) {
    struct Row {
        const char* name;
        Value* left;
        Value* right;
        OpCode code;
        long number;  // the result
        int subtype;  // 0 plain, 'e' 64-bit
        int shared;   // the smallInts entry it must be; -1: a new pooled integer; -2: either
    } rows[] = {
        {"2147483647 + 1 widens", new IntValue(2147483647), new IntValue(1), OcAdd, 2147483648L,
         kSubtypeLong, -2},
        // Differences widen too (they wrapped in 32 bits).
        {"-2147483648 - 1 widens", new IntValue(-2147483647 - 1), new IntValue(1), OcSub,
         -2147483649L, kSubtypeLong, -2},
        {"2147483647 - -1 widens", new IntValue(2147483647), new IntValue(-1), OcSub, 2147483648L,
         kSubtypeLong, -2},
        {"5 - 7", new IntValue(5), new IntValue(7), OcSub, -2, 0, -1},
        {"65536 * 65536 widens", new IntValue(65536), new IntValue(65536), OcMul, 4294967296L,
         kSubtypeLong, -2},
        {"1 shl 33", new IntValue(1), new IntValue(33), OcShl, 2, 0, 2},
        {"-8 shr 1", new IntValue(-8), new IntValue(1), OcShr, -4, 0, -1},
        {"2 + 3", new IntValue(2), new IntValue(3), OcAdd, 5, 0, 5},
        {"250 + 249", new IntValue(250), new IntValue(249), OcAdd, 499, 0, 499},
        {"250 + 250", new IntValue(250), new IntValue(250), OcAdd, 500, 0, -1},
        {"-1 + 0", new IntValue(-1), new IntValue(0), OcAdd, -1, 0, -1},
        {"6 && 3", new IntValue(6), new IntValue(3), OcBitAnd, 2, 0, 2},
        {"4 || 1", new IntValue(4), new IntValue(1), OcBitOr, 5, 0, 5},
        {"7 * 6 off the fast path", new IntValue(7), new IntValue(6), OcMul, 42, 0, -2},
        // a 64-bit operand never takes the fast path: no shared result
        {"64-bit 5 + 3", new BigIntValue(5), new IntValue(3), OcAdd, 8, kSubtypeLong, -2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(runBinary(row.left, row.right, row.code), 1);
        ASSERT_EQ(depth(), 1);
        Value* result = top();
        ASSERT_EQ(result->type(), VTInteger);
        EXPECT_EQ(integerOperand(result), row.number);
        EXPECT_EQ(result->subtype(), row.subtype);
        // Pointer comparison, not value: an equal integer in a separate object would fail here.
        // Rows with -2 skip both this check and the next, so only their number and subtype are
        // pinned.
        if (row.shared >= 0) {
            EXPECT_EQ(result, I->smallInts[row.shared]);
        }
        if (row.shared == -1) {
            EXPECT_NE(dynamic_cast<FastIntValue*>(result), nullptr);
            EXPECT_EQ(result->refCount(), 1) << "held by the stack alone";
        }
        // The next row expects a depth of exactly 1, so this result has to go first.
        clearStack();
    }
}

// 65 + 1 would be the shared entry 66 if the character were treated as a plain integer. Only the
// identity of the result is checked, not its value.
TEST_F(Operators, CharacterOperandLeavesTheFastPath) {
    ASSERT_EQ(runBinary(new CharValue(65), new IntValue(1), OcAdd), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_NE(top(), I->smallInts[66]);
}

TEST_F(Operators, SameObjectIsEqualEvenWhenEqRefuses) {
    auto* x = new TestValue;
    x->refuseAll = true;
    const int from = next();
    // One pointer pushed twice makes both operands the same object. Since x refuses every
    // operation, a true result can only come from comparing the pointers, and the zero count of
    // "eq" confirms that x was not asked.
    pushValue(x);
    pushValue(x);
    op(OcEq);
    ASSERT_EQ(run(from), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), sharedLogical(true));
    EXPECT_EQ(x->count("eq"), 0);
}

// A TestValue without a prepared answer returns itself, so the object on top of the stack tells
// which operand was asked. The call counts check the same from both sides: one call on the operand
// asked, none on the other.
TEST_F(Operators, MembershipAndJoinAskTheRightOperandFirst) {
    struct Row {
        OpCode code;
        const char* askedOfRight;  // the operation the right operand answers
        const char* askedOfLeft;
    } rows[] = {
        {OcIn, "in", nullptr},
        {OcInName, "in_name", nullptr},
        // join(right, left) asks its second argument, the script's left
        {OcJoin, nullptr, "join"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        auto* left = new TestValue;
        auto* right = new TestValue;
        // Keeps both operands alive for the counts read after the run, whatever the stack and the
        // instructions release.
        ValueRef holdLeft(left), holdRight(right);
        ASSERT_EQ(runBinary(left, right, row.code), 1);
        ASSERT_EQ(depth(), 1);
        if (row.askedOfRight != nullptr) {
            EXPECT_EQ(right->count(row.askedOfRight), 1);
            EXPECT_EQ(left->count(row.askedOfRight), 0);
            EXPECT_EQ(top(), right);
        }
        if (row.askedOfLeft != nullptr) {
            EXPECT_EQ(left->count(row.askedOfLeft), 1);
            EXPECT_EQ(right->count(row.askedOfLeft), 0);
            EXPECT_EQ(top(), left);
        }
        clearStack();
    }
}

TEST_F(Operators, FiveInContainerCallsInWithTheContainerFirst) {
    auto* c = new TestValue;
    // A prepared answer, unlike the default of returning itself, shows that the result of the
    // container's "in" reaches the stack unchanged.
    c->answers["in"] = sharedLogical(true);
    ASSERT_EQ(runBinary(new IntValue(5), c, OcIn), 1);
    EXPECT_EQ(c->count("in"), 1);
    EXPECT_EQ(top(), sharedLogical(true));
}

// A value that records the names the column append hands it, and that can
// stand as column `column` of a table.
class ColumnValue : public TestValue {
public:
    // Both names go straight into std::string, so neither may be null: an operand without a name
    // has to arrive as an empty string.
    Value* appendCol(Value*, const char* name, const char* format) override {
        rightName = name;
        // The third parameter is called format, but for this operator it carries the left
        // operand's name.
        leftName = format;
        return this;
    }
    Value* OfTable() override { return table; }
    int IndInTable() override { return column; }
    // Only index 1 has a name, so passing the 1-based column 2 on without subtracting one would
    // yield null instead of "colB".
    const char* nameAt(int index) override { return index == 1 ? "colB" : nullptr; }

    std::string rightName, leftName;
    // Not owned: the test that sets it keeps the table alive with its own ValueRef. Null, together
    // with column -1, describes a value that is in no table.
    Value* table = nullptr;
    int column = -1;
};

TEST_F(Operators, ColumnAppendPassesTheOperandsNames) {
    auto* tableHolder = new ColumnValue;  // answers nameAt(1) "colB"
    ValueRef holdTable(tableHolder);
    auto* left = new ColumnValue;
    auto* right = new ColumnValue;
    right->table = tableHolder;
    right->column = 2;  // 1-based: the table's name at 0-based 1
    ValueRef holdLeft(left);
    auto* variable = new GlobalVariableValue("a", left);
    ASSERT_EQ(runBinary(variable, right, OcAppendCol), 1);
    EXPECT_EQ(left->rightName, "colB");
    EXPECT_EQ(left->leftName, "a");

    // The second run has neither a variable on the left nor a table on the right. `left` still
    // holds "colB" and "a" from the first run, so the empty names prove that the second call
    // overwrote them.
    clearStack();
    auto* plainRight = new ColumnValue;
    ASSERT_EQ(runBinary(left, plainRight, OcAppendCol), 1);
    EXPECT_EQ(left->rightName, "");
    EXPECT_EQ(left->leftName, "");
}

TEST_F(Operators, ResolveFlagReplacesAReferenceResult) {
    auto* target = new TestValue;
    auto* reference = new TestValue;
    reference->setFlag(kFlagReference);
    reference->answers["getValue"] = target;
    ValueRef holdTarget(target), holdReference(reference);
    for (bool resolve : {false, true}) {
        SCOPED_TRACE(resolve);
        auto* left = new TestValue;
        left->answers["mul"] = reference;
        const int from = next();
        pushValue(left);
        pushInt(3);
        const int at = op(OcMul);
        // The local index `at` hides the fixture's method of that name, hence this->. The flag
        // belongs to the single instruction and has to be set before the run.
        if (resolve) this->at(at)->flags |= VunInstr::kResolveResult;
        ASSERT_EQ(run(from), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_EQ(top(), resolve ? static_cast<Value*>(target) : reference);
        clearStack();
    }
}

TEST_F(Operators, RefusalMessagesNameTheOperator) {
    struct Row {
        OpCode code;
        const char* text;
    } rows[] = {
        {OcMul, "*"},    {OcDiv, "/"}, {OcAppend, "//"}, {OcMatch, "~"},
        {OcPower, "**"}, {OcIn, "in"}, {OcJoin, "->"},   {OcInName, "in"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The message is compared as a whole, so text from the previous row would make this one
        // fail.
        out.clear();
        // every operation refused but getValue: operands resolve to themselves
        auto refusing = [](const char* typeName) {
            auto* v = new TestValue;
            v->typeName = typeName;
            // An operation missing from this list would answer with the operand itself, and the
            // run would succeed without a message. For OcDiv the expected line is " Error> type
            // mismatch in: L / R ".
            for (const char* op : {"mul", "_mul", "div", "_div", "append", "match", "nmatch",
                                   "power", "_power", "in", "join", "in_name", "asLogicalValue"})
                v->refuse(op);
            return v;
        };
        EXPECT_EQ(runBinary(refusing("L"), refusing("R"), row.code), 0);
        EXPECT_EQ(out, std::string(" Error> type mismatch in: L ") + row.text + " R \n");
    }
}

// The multiplication itself succeeds here; only resolving its result fails. That is reported with
// the same message as a refused operator, and the reference already obtained has to be released
// again.
TEST_F(Operators, ReferenceResultThatResolvesToNothingFails) {
    auto* reference = new TestValue;
    reference->setFlag(kFlagReference);
    reference->answers["getValue"] = nullptr;
    ValueRef holdReference(reference);
    auto* left = new TestValue;
    left->answers["mul"] = reference;
    const int from = next();
    pushValue(left);
    pushValue(new TestValue);
    this->at(op(OcMul))->flags |= VunInstr::kResolveResult;
    EXPECT_EQ(run(from), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(out, " Error> type mismatch in: test * test \n");
    EXPECT_EQ(reference->refCount(), 1) << "the result is not left on the stack";
}

TEST_F(Operators, RefusedBinaryOperatorTakesTheErrorAction) {
    auto* left = new TestValue;
    left->refuseAll = true;
    auto* right = new TestValue;
    right->refuseAll = true;
    ValueRef holdLeft(left), holdRight(right);
    const int from = next();
    // A value waiting below the operands: without it, depth 0 would show only that the operands
    // were popped, not that the stack was cut back.
    pushInt(7);
    pushValue(left);
    pushValue(right);
    op(OcMul);
    EXPECT_EQ(run(from), 0) << "break without a continue target";
    EXPECT_EQ(depth(), 0) << "cut back to the run's entry depth";
    EXPECT_EQ(out, " Error> type mismatch in: test * test \n");
    // A third reference would mean that the stack or the operator still held the operand after the
    // failure.
    EXPECT_EQ(left->refCount(), 2) << "the test and the instruction hold it";
    EXPECT_EQ(right->refCount(), 2);
}

TEST_F(Operators, ExceptionOfTheOperatorFunctionReleasesTheOperands) {
    auto* left = new TestValue;
    left->onCall = [](const char* op) {
        // Throws only for "mul", so any other call made on the operand before it goes through
        // normally.
        if (std::string(op) == "mul") throw EAssert();
    };
    auto* right = new TestValue;
    ValueRef holdLeft(left), holdRight(right);
    EXPECT_EQ(runBinary(left, right, OcMul), 0);
    EXPECT_EQ(out, " Error> assertion failed: opCode=2 \n");
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(left->refCount(), 2) << "the test and the instruction hold it";
    EXPECT_EQ(right->refCount(), 2);
}

TEST_F(Operators, RefusedUnaryMinusEndsTheRunAlsoInATryBlock) {
    setting("error.message", makeStringValue(""));
    // The plain pass has to come first: error.message is set to empty only once, before the loop,
    // and after the pass with the try block it holds the error line.
    for (bool inTry : {false, true}) {
        SCOPED_TRACE(inTry);
        out.clear();
        auto* operand = new TestValue;
        operand->refuse("neg");
        const int from = next();
        pushInt(7);
        pushValue(operand);
        const int minus = op(OcNeg);
        // Follows the minus directly and is also the handler, so going on in either way would push
        // a 1 and leave depth 2 instead of 1.
        const int handler = pushInt(1);
        if (inTry) setTargets(minus, {kNoAddr, kNoAddr, handler, kNoAddr});
        EXPECT_EQ(run(from), 0);
        EXPECT_EQ(I->pc, minus) << "no handler entered";
        EXPECT_EQ(depth(), 1) << "no cut-back: the 7 stays";
        // the message still reaches the try block's collection
        const std::string line = " Error> type mismatch in: -test \n";
        EXPECT_EQ(out, inTry ? "" : line);
        EXPECT_EQ(settingText("error.message"), inTry ? line : "");
        clearStack();
    }
}

TEST_F(Operators, UnaryOperatorsOnIntegers) {
    struct Row {
        OpCode code;
        int operand;
        long expected;
    } rows[] = {
        {OcNeg, 5, -5},
        {OcNot, 0, 1},
        {OcBitNot, 5, -6},
        {OcIndexNeg, 3, -3},  // not an index value: plain minus
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const int from = next();
        pushInt(row.operand);
        op(row.code);
        ASSERT_EQ(run(from), 1);
        ASSERT_EQ(depth(), 1);
        // The logical result of OcNot is read through the same function, so true has to come out
        // as 1. The complement of 5 is -6 in two's complement.
        EXPECT_EQ(integerOperand(top()), row.expected);
        clearStack();
    }
}

TEST_F(Operators, IndexMinusMarksRangesAndIntegerArrays) {
    // The two classes are asked one after the other through casts; a value of another type counts
    // as not marked.
    auto isExcluding = [](Value* v) {
        if (auto* a = dynamic_cast<IarrayValue*>(v)) return a->isExcluding();
        if (auto* r = dynamic_cast<RangeValue*>(v)) return r->isExcluding();
        return false;
    };
    // The casts give both list elements the type Value*; with two different pointer types the list
    // would not compile.
    for (Value* v :
         {static_cast<Value*>(new IarrayValue(3, 1)), static_cast<Value*>(new RangeValue(2, 4))}) {
        SCOPED_TRACE(v->type());
        // shared (the instruction holds it too): a marked private copy
        const int from = next();
        pushValue(v);
        op(OcIndexNeg);
        ASSERT_EQ(run(from), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_NE(top(), v);
        EXPECT_EQ(top()->type(), v->type());
        EXPECT_TRUE(isExcluding(top()));
        EXPECT_FALSE(isExcluding(v));
        clearStack();

        // held by the stack alone: marked in place
        Value* alone = v->makeCopy();
        // Pushed directly instead of by an instruction, which would hold a second reference and
        // force a copy. The check above that v stayed unmarked also means that this copy starts
        // unmarked.
        I->push(alone);
        const int neg = op(OcIndexNeg);
        ASSERT_EQ(run(neg), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_EQ(top(), alone);
        EXPECT_TRUE(isExcluding(alone));
        EXPECT_EQ(alone->refCount(), 1);
        clearStack();
    }
}

}  // namespace
