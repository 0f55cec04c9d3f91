// Brace constructors, target lists, ranges and multi-index compound
// assignment, run through the rare-operation dispatcher and the loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "tests/shell/rareopsfixture.h"
#include "values/miscobjects.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/wordvalues.h"
#include "language/parser.h"

namespace {

using ::testing::HasSubstr;

class CollectionOps : public RareOpsFixture {
protected:
    // The run-time error functions write through the base error writer:
    // route it through this interpreter, and its lines to `out`.
    void SetUp() override {
        RareOpsFixture::SetUp();
        I->makeCurrent();
        vunHooks().outWrite = [](const char* bytes, size_t n) { output()->append(bytes, n); };
    }
    void putMarker() { put(new RWordValue("term", 300)); }
    void putNameMarker() { put(new RWordValue("set_name", 301)); }
    // Pushes the marker and then `items` last first, so that the first item
    // is on top, as the compiler leaves a brace list.
    void putList(const std::vector<std::function<Value*()>>& items) {
        putMarker();
        for (auto it = items.rbegin(); it != items.rend(); ++it) put((*it)());
    }
    static int intAt(Value* array, int position) {
        ValueRef v = ValueRef::adopt(array->at(position, nullptr));
        EXPECT_TRUE(v && v->type() == VTInteger);
        return v && v->type() == VTInteger ? static_cast<int>(integerOperand(v.get())) : -1;
    }
};

using Make = std::function<Value*()>;
Make integer(int n) {
    return [n] { return new IntValue(n); };
}
Make text(const char* s) {
    return [s] { return new StringValue(s); };
}
Make real(double d) {
    return [d] { return new RealValue(d); };
}
Make logical(bool b) {
    return [b] { return sharedLogical(b); };
}
Make range(int a, int b) {
    return [a, b] { return new RangeValue(a, b); };
}
Make null() {
    return [] { return new NULLValue(VTUnknown); };
}

TEST_F(CollectionOps, BraceListTakesTheTypeOfItsItems) {
    struct Row {
        const char* name;
        std::vector<Make> items;
        VType type;  // of the result
        int size;
    } rows[] = {
        {"empty", {}, VTCollection, 0},
        {"integers", {integer(1), integer(2), integer(3)}, VTIarray, 3},
        {"integers and a range", {integer(1), range(2, 4), integer(9)}, VTIarray, 5},
        {"integers and nulls", {null(), integer(1), null(), integer(2)}, VTIarray, 4},
        {"nulls then integers", {null(), null(), integer(5)}, VTIarray, 3},
        {"integers and a string", {integer(1), text("a"), integer(2)}, VTCollection, 3},
        {"reals", {real(1.5), real(2.5)}, VTRarray, 2},
        {"strings", {text("a"), text("b")}, VTSarray, 2},
        {"logicals", {logical(true), logical(false)}, VTLarray, 2},
        {"a variable never given a value counts as a null",
         {[this] { return global("never", nullptr); }, integer(1)},
         VTIarray,
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        putList(row.items);
        ASSERT_EQ(perform(OcCollection), 1);
        ASSERT_EQ(depth(), 1) << "the marker and the items are consumed";
        EXPECT_EQ(top()->type(), row.type);
        EXPECT_EQ(top()->size(0, -1), row.size);
        EXPECT_EQ(top()->refCount(), 1) << "held by the stack only";
        clearStack();
    }
    EXPECT_EQ(out, "");
}

TEST_F(CollectionOps, ItemsKeepTheirSourceOrderAndRangesExpand) {
    putList({integer(1), range(4, 2), integer(7)});
    ASSERT_EQ(perform(OcCollection), 1);
    const int expected[] = {1, 4, 3, 2, 7};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(intAt(top(), i + 1), expected[i]) << i;
}

TEST_F(CollectionOps, NamedItemKeepsACollection) {
    putMarker();
    put(new IntValue(2));  // the second item, unnamed
    put(new IntValue(1));  // the named item's value
    put(new StringValue("one"));
    putNameMarker();
    ASSERT_EQ(perform(OcCollection), 1);
    ASSERT_EQ(depth(), 1);
    ASSERT_EQ(top()->type(), VTCollection);
    ASSERT_EQ(top()->size(0, -1), 2);
    EXPECT_STREQ(top()->nameAt(0), "one");
    EXPECT_STREQ(top()->nameAt(1), "");
    ValueRef named = ValueRef::adopt(top()->at("one"));
    ASSERT_TRUE(named);
    EXPECT_EQ(integerOperand(named.get()), 1);
}

TEST_F(CollectionOps, SharedVariableValueIsStoredAsACopy) {
    ValueRef kept(new IarrayValue(3, 7));  // the test shares the value
    GlobalVariableValue* x = global("x", kept.get());
    auto* y = global("y", new IntValue(5));  // held by the variable alone
    putMarker();
    put(y);
    put(x);
    ASSERT_EQ(perform(OcCollection), 1);
    ASSERT_EQ(top()->type(), VTCollection);
    ValueRef first = ValueRef::adopt(top()->at(1, nullptr));
    ASSERT_TRUE(first);
    EXPECT_NE(first.get(), kept.get()) << "a shared value is copied";
    EXPECT_EQ(first->size(0, -1), 3);
    ValueRef one(new IntValue(1));
    ValueRef nine(new IntValue(9));
    ASSERT_TRUE(kept->setIndValue(one.get(), nine.get(), I));
    EXPECT_EQ(intAt(first.get(), 1), 7) << "changing the variable's value leaves the list";
    ValueRef second = ValueRef::adopt(top()->at(2, nullptr));
    EXPECT_EQ(second.get(), y->getValue(I)) << "an unshared value is stored itself";
}

// The compiler emits a long list's items last first, in groups: the first
// group closed holds the last items, and each later group the items before
// those of the value built so far, which is joined behind it. A list of
// 1..1000 once came out with 750 first.
TEST_F(CollectionOps, LongListBuiltInChunksEndsAsOneValue) {
    // The last 250 items in the first group, the first 50 in the second.
    std::vector<Make> first, second;
    for (int i = 51; i <= 300; ++i) first.push_back(integer(i));
    for (int i = 1; i <= 50; ++i) second.push_back(integer(i));
    putList(first);
    ASSERT_EQ(perform(OcCollection), 1);
    ValueRef firstChunk(top());  // a code-list constant would share it so
    putList(second);
    ASSERT_EQ(perform(OcCollectionAppend), 1);
    ASSERT_EQ(depth(), 1);
    ASSERT_EQ(top()->type(), VTIarray);
    ASSERT_EQ(top()->size(0, -1), 300);
    for (int i : {1, 50, 51, 300}) EXPECT_EQ(intAt(top(), i), i);
    EXPECT_NE(top(), firstChunk.get()) << "the first group is only read";
    EXPECT_EQ(firstChunk->size(0, -1), 250) << "so building the list again starts alike";
    EXPECT_EQ(intAt(firstChunk.get(), 1), 51);
}

TEST_F(CollectionOps, TheNewGroupTakesTheValueBelowBehindIt) {
    putList({integer(3)});
    ASSERT_EQ(perform(OcCollection), 1);
    putList({integer(1), integer(2)});
    ASSERT_EQ(perform(OcCollectionAppend), 1);
    ASSERT_EQ(depth(), 1);
    ASSERT_EQ(top()->size(0, -1), 3);
    for (int i : {1, 2, 3}) EXPECT_EQ(intAt(top(), i), i);
}

TEST_F(CollectionOps, GroupsThatCannotBeJoinedFailInsteadOfVanishing) {
    putList({text("a"), integer(3)});
    ASSERT_EQ(perform(OcCollection), 1);
    putList({integer(1), integer(2)});
    EXPECT_EQ(perform(OcCollectionAppend), 0);
    EXPECT_EQ(depth(), 0) << "both parts were popped and released";
    EXPECT_THAT(out, HasSubstr(" Error> type mismatch in: "));
    EXPECT_THAT(out, HasSubstr(" // ")) << "shown as the append operator";
}

TEST_F(CollectionOps, ConstructorRunsInTheLoop) {
    pushValue(Parser::newArgMarker());
    pushInt(700);
    pushInt(600);
    op(OcCollection);
    pushValue(Parser::newArgMarker());
    pushInt(500);
    op(OcCollectionAppend);
    ASSERT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    ASSERT_EQ(top()->type(), VTIarray);
    EXPECT_EQ(intAt(top(), 1), 500);
    EXPECT_EQ(intAt(top(), 3), 700);
    clearStack();
    // A second run of the same code gives the same list.
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(top()->size(0, -1), 3);
    EXPECT_EQ(intAt(top(), 1), 500);
}

TEST_F(CollectionOps, TargetListTakesVariablesAndNulls) {
    auto* a = global("a", new IntValue(1));
    auto* b = global("b", new IntValue(2));
    putMarker();
    put(new NULLValue(VTUnknown));
    put(b);
    put(a);
    ASSERT_EQ(perform(OcTargetList), 1);
    ASSERT_EQ(depth(), 1);
    ASSERT_EQ(top()->type(), VTCollection);
    ASSERT_EQ(top()->size(0, -1), 3);
    ValueRef first = ValueRef::adopt(top()->at(1, nullptr));
    EXPECT_EQ(first.get(), a) << "the variables themselves, in source order";
    EXPECT_EQ(out, "");
}

TEST_F(CollectionOps, TargetListRefusesConstants) {
    const char* message = "cannot assign to a constant in {a b c}={x y z}\n";
    struct Row {
        const char* name;
        Make constant;
    } rows[] = {
        {"integer", integer(3)},
        {"string", text("s")},
        {"reserved word", [] { return new RWordValue("if", 12); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        out.clear();
        put(new IntValue(99));  // below the list: stays
        putMarker();
        put(row.constant());
        put(global(("v" + std::string(row.name)).c_str(), new IntValue(1)));
        EXPECT_EQ(perform(OcTargetList), 0);
        EXPECT_EQ(out, errorLine(message));
        EXPECT_EQ(depth(), 2) << "the marker waits for the error action's cut-back";
        clearStack();
    }
}

TEST_F(CollectionOps, FailureInTheLoopTakesTheErrorAction) {
    // {a 3} = ...: the constant target fails; "break" cuts the stack back
    // to its depth at entry.
    put(new IntValue(1));
    pushValue(Parser::newArgMarker());
    pushInt(3);
    pushVar(global("a", new IntValue(1)), BcPushVariable);
    op(OcTargetList);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(ints(), std::vector<long>{1});
    EXPECT_EQ(out, errorLine("cannot assign to a constant in {a b c}={x y z}\n"));
}

TEST_F(CollectionOps, RangeOfTwoIntegers) {
    put(new IntValue(2));
    put(new IntValue(5));
    ASSERT_EQ(perform(OcRange), 1);
    ASSERT_EQ(depth(), 1);
    ASSERT_EQ(top()->type(), VTRange);
    EXPECT_EQ(static_cast<RangeValue*>(top())->start(), 2);
    EXPECT_EQ(static_cast<RangeValue*>(top())->end(), 5);
}

TEST_F(CollectionOps, RangeTypeMismatchNamesBothTypes) {
    ValueRef low(new StringValue("a"));
    ValueRef high(new IntValue(1));
    const std::string expected =
        errorLine(std::string("type mismatch in an index range expression '[") +
                  low->FullType().cs() + ":" + high->FullType().cs() + "]'\n");
    put(low.get());
    put(high.get());
    EXPECT_EQ(perform(OcRange), 0);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(low->refCount(), 1) << "the operands were released";
}

// A 2 x 2 collection of collections in the global variable m.
class MultiIndex : public CollectionOps {
protected:
    void SetUp() override {
        CollectionOps::SetUp();
        auto* rows = new CollectionValue(0, nullptr);
        for (int r = 0; r < 2; ++r) {
            ValueRef row(new CollectionValue(0, nullptr));
            for (int c = 0; c < 2; ++c) {
                ValueRef cell(new IntValue(10 * (r + 1) + c + 1));
                row->Insert(cell.get(), "", -1, false);
            }
            rows->Insert(row.get(), "", -1, false);
        }
        m = global("m", rows);
    }
    // m[row, column] op= operand, as the compiler leaves it: target, marker,
    // the indices in source order, then the right-hand value.
    int compound(OpCode op, int row, int column, Value* operand) {
        put(m);
        putMarker();
        put(new IntValue(row));
        put(new IntValue(column));
        put(operand);
        return perform(op);
    }
    // The number at m[row, column] (an integer, or a real a division gave).
    double cell(int row, int column) {
        ValueRef r = ValueRef::adopt(m->getValue(I)->at(row, nullptr));
        ValueRef v = ValueRef::adopt(r->at(column, nullptr));
        if (!v) return -1;
        if (v->type() == VTInteger) return static_cast<double>(integerOperand(v.get()));
        return std::stod(v->asString(nullptr, nullptr).cs());
    }
    GlobalVariableValue* m = nullptr;
};

TEST_F(MultiIndex, CompoundAssignmentOnAnElement) {
    struct Row {
        OpCode op;
        int operand;
        int expected;  // m[2, 1] after, from 21
    } rows[] = {
        {OcAddAssignMulti, 4, 25},
        {OcSubAssignMulti, 5, 20},
        {OcMulAssignMulti, 3, 60},
        {OcDivAssignMulti, 6, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op);
        ASSERT_EQ(compound(row.op, 2, 1, new IntValue(row.operand)), 1);
        EXPECT_EQ(cell(2, 1), row.expected);
        EXPECT_EQ(depth(), 0) << "nothing is pushed";
    }
    EXPECT_EQ(cell(1, 2), 12) << "the other elements stay";
    EXPECT_EQ(out, "");
}

TEST_F(MultiIndex, RefusedOperatorKeepsTheElement) {
    // 12 -= "x": the operator refuses; the element must not become the
    // no-value.
    EXPECT_EQ(compound(OcSubAssignMulti, 1, 2, new StringValue("x")), 0);
    EXPECT_EQ(cell(1, 2), 12);
    EXPECT_EQ(depth(), 0);
    // The operands' texts belong to the printers; the form is this one's.
    EXPECT_THAT(out, HasSubstr(" Error> type mismatch in: m["));
    EXPECT_THAT(out, HasSubstr("] -= "));
}

TEST_F(MultiIndex, MissingElementFails) {
    EXPECT_EQ(compound(OcAddAssignMulti, 5, 1, new IntValue(1)), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_THAT(out, HasSubstr(" Error> bad index expression: m["));
}

TEST_F(MultiIndex, IndexBufferOverflowIsAStackOverflow) {
    TestValue::live = 0;
    put(m);
    putMarker();
    for (int i = 0; i < Interpreter::kIndexOperandRoom + 1; ++i) put(new TestValue());
    put(new TestValue());  // the right-hand value
    EXPECT_THROW(perform(OcAddAssignMulti), EStackOverflow);
    clearStack();
    EXPECT_EQ(TestValue::live, 0) << "the gathered indices and the operand were released";
}

TEST_F(MultiIndex, IndexBufferHoldsItsFullRoom) {
    put(m);
    putMarker();
    for (int i = 0; i < Interpreter::kIndexOperandRoom; ++i) put(new IntValue(1));
    put(new IntValue(1));
    // No element has 905 indices: an ordinary failure, not an overflow.
    EXPECT_NO_THROW(EXPECT_EQ(perform(OcAddAssignMulti), 0));
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(cell(1, 1), 11);
}

TEST_F(MultiIndex, SelectionBySeveralIndicesStartsADimensionForEach) {
    put(m);
    putMarker();
    put(new IntValue(2));
    put(new IntValue(1));
    ASSERT_EQ(perform(OcMultiSelect), 1);
    ASSERT_EQ(depth(), 1);
    ASSERT_EQ(top()->type(), VTSelection);
    auto* selection = static_cast<SelectionValue*>(top());
    // m is a collection of one dimension: the second index joins the first
    // on that dimension without a separator, and a position within a
    // position does not fold.
    EXPECT_EQ(selection->levelCount(), 2);
    EXPECT_EQ(selection->container(), m->getValue(I));
    EXPECT_EQ(selection->MakeCopy(I), nullptr);
    EXPECT_EQ(out, "");
}

TEST_F(MultiIndex, SelectionAddsSeparatorsForSeveralDimensions) {
    // An array of integer arrays takes two indexes per element.
    auto* rows = new ArrayValue(VTUnknown);
    for (int r = 0; r < 2; ++r) {
        const int values[] = {10 * r + 1, 10 * r + 2};
        ValueRef row(new IarrayValue(values, 2));
        rows->Insert(row.get(), "", -1, false);
    }
    auto* grid = global("grid", rows);
    put(grid);
    putMarker();
    put(new IntValue(2));
    put(new IntValue(1));
    ASSERT_EQ(perform(OcMultiSelect), 1);
    auto* selection = static_cast<SelectionValue*>(top());
    ASSERT_EQ(selection->levelCount(), 3);
    EXPECT_EQ(selection->levelIndex(1), nullptr) << "a separator";
    Value* values[SelectionValue::kMaxLevels];
    int count = -1;
    ASSERT_TRUE(selection->makeIndex(values, count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(integerOperand(values[0]), 2);
    EXPECT_EQ(integerOperand(values[1]), 1);
    for (int k = 0; k <= count; ++k) values[k]->release();
    ValueRef picked(selection->MakeCopy(I));
    ASSERT_TRUE(picked);
    EXPECT_EQ(integerOperand(picked.get()), 11);
}

TEST_F(MultiIndex, SelectionOfAValueWithoutIndexesFails) {
    auto* plain = global("plain", new IntValue(3));
    put(plain);
    putMarker();
    put(new IntValue(1));
    put(new IntValue(2));
    EXPECT_EQ(perform(OcMultiSelect), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_NE(out, "");
}

TEST_F(MultiIndex, SelectionRefusesASixthLevel) {
    put(m);
    putMarker();
    for (int k = 0; k < SelectionValue::kMaxLevels + 1; ++k) put(new IntValue(1));
    EXPECT_EQ(perform(OcMultiSelect), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_THAT(out, HasSubstr("too many indexes in a selection"));
}

}  // namespace
