// Assignments: the store that fits each kind of target, compound forms, the
// argument-list form, loop variables, the multi-assignment, typed
// declarations, bare expressions with their show instruction, and labels.
#include "language/parser.h"

#include <string>
#include <vector>

#include "tests/language/parsertest.h"
#include "values/foldervalue.h"

namespace parseassign_test {

namespace {

using parsertest::op;
using parsertest::opAny;
using parsertest::ParserFixture;
using parsertest::push;
using parsertest::Row;

class AssignTest : public ParserFixture {};

// The last row is the store, and the target decides it: a plain name or a dereferenced pointer
// takes OcAssign, one index OcIndexAssign, several indexes OcMultiIndexAssign, an attribute
// OcAttributeAssign. A compound form changes that last instruction alone: `a[2] = 1` and `a[2] +=
// 1` share the six rows before it.
TEST_F(AssignTest, EachTargetGetsItsStore) {
    struct Case {
        const char* text;
        std::vector<Row> rows;
    } cases[] = {
        {"x = 5", {push("x"), push("5"), op(OcAssign)}},
        {"x += 1", {push("x"), push("1"), op(OcAddAssign)}},
        {"x -= 2", {push("x"), push("2"), op(OcSubAssign)}},
        {"a[2] += 1",
         {push("a"), op(OcNop), op(OcNop), push("2"), opAny(OcNop), push("1"), op(OcAddAssignInd)}},
        {"a[2] = 1",
         {push("a"), op(OcNop), op(OcNop), push("2"), opAny(OcNop), push("1"), op(OcIndexAssign)}},
        {"a[1,2] = 0",
         {push("a"), op(OcNop), push("term"), push("1"), push("2"), opAny(OcNop), push("0"),
          op(OcMultiIndexAssign)}},
        {"a::x = 1", {push("a"), push("\"x\""), op(OcNop), push("1"), op(OcAttributeAssign)}},
        {"a::x *= 2", {push("a"), push("\"x\""), op(OcNop), push("2"), op(OcMulAssignAttr)}},
        {"*p = 3", {push("p", 1), opAny(OcDerefVariable), push("3"), op(OcAssign)}},
        {"*p += 3", {push("p", 1), opAny(OcDerefVariable), push("3"), op(OcAddAssign)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        EXPECT_TRUE(compile(c.text)) << messages;
        expectCode(c.rows);
    }
}

// The same two texts as statements would end in OcAssign and OcIndexAssign. Calling assignI
// directly reaches the other form, which ends in OcTempSet and OcTempIndexSet while the rows that
// build the target and the value stay the same.
TEST_F(AssignTest, ArgumentListFormRecordsTheOldValue) {
    struct Case {
        const char* text;
        std::vector<Row> rows;
    } cases[] = {
        {"x = 5", {push("x"), push("5"), op(OcTempSet)}},
        {"a[1] = 5",
         {push("a"), op(OcNop), op(OcNop), push("1"), opAny(OcNop), push("5"), op(OcTempIndexSet)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Parser& p = prepareAtFirstToken(c.text);
        // Starts at 1 so that the later check for 0 shows that assignI itself wrote it.
        int empty = 1;
        EXPECT_TRUE(p.assignI(empty, 1, 0, false)) << messages;
        EXPECT_EQ(empty, 0);
        expectCode(c.rows);
    }
}

// The store into y sits between the value and the outer OcAddAssign, so it has to leave the 1 in
// place for x. That is why it is OcAssignExpr here, where the bare expression `1 => y` further
// down gets OcArrowAssign.
TEST_F(AssignTest, CompoundFormTurnsAnArrowInsideTheValueIntoAnExpressionStore) {
    EXPECT_TRUE(compile("x += 1 => y")) << messages;
    expectCode(
        {push("x"), push("1"), push("y"), op(OcAssignExpr, 1), op(OcNop121), op(OcAddAssign)});
}

TEST_F(AssignTest, TargetVariableIsMarkedAssignedAndBoundToTheValueType) {
    EXPECT_TRUE(compile("x = 5")) << messages;
    auto* x = dynamic_cast<VariableValue*>(lookup("x"));
    ASSERT_NE(x, nullptr);
    EXPECT_NE(x->flags() & 0x100, 0u);
    EXPECT_EQ(x->typeBinding, VTInteger);

    // This step builds on the one before: y gets its type from the binding that `x = 5` left on x,
    // not from a literal.
    EXPECT_TRUE(compile("y = x")) << messages;
    auto* y = dynamic_cast<VariableValue*>(lookup("y"));
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->typeBinding, VTInteger);
}

// Compiling the assignment replaces the object filed under "x" with a new folder whose parent is
// the current folder. `old` is therefore only compared as an address afterwards and never read.
TEST_F(AssignTest, FolderValueTurnsTheTargetIntoAFolder) {
    GlobalVariableValue* source = defineVariable("src");
    source->typeBinding = VTFolder;
    GlobalVariableValue* old = defineVariable("x");
    EXPECT_TRUE(compile("x = src")) << messages;
    Value* now = lookup("x");
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, old);
    EXPECT_EQ(now->type(), VTFolder);
    EXPECT_EQ(static_cast<FolderValue*>(now)->parent, shell->currentFolder);
    expectCode({push("x"), push("src", 1), op(OcAssign)});
    // The push must refer to the new folder. An operand taken before the replacement would make
    // the code store into the variable that no longer carries the name.
    EXPECT_EQ(emitted()[0]->operand, now);
}

// Unlike the folder case, x stays a variable. The extra work shows in the code instead: after the
// ordinary store, x is pushed a second time for OcPrefHolder.
TEST_F(AssignTest, PreferenceValueMakesTheTargetItsHolder) {
    GlobalVariableValue* source = defineVariable("pref");
    source->typeBinding = VTPreference;
    EXPECT_TRUE(compile("x = pref")) << messages;
    expectCode({push("x"), push("pref", 1), op(OcAssign), push("x"), op(OcPrefHolder)});
    EXPECT_EQ(static_cast<VariableValue*>(lookup("x"))->typeBinding, VTPreference);
}

TEST_F(AssignTest, MissingValueIsReported) {
    struct Case {
        // Two ways to lack a value, the end of the input and a token that cannot begin an
        // expression, lead to the same message.
        const char* text;
    } cases[] = {{"x = "}, {"x = )"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        EXPECT_FALSE(compile(c.text));
        EXPECT_EQ(status, EvalReported);
        EXPECT_EQ(messages, " Error> right expression expected in assignment\n  (stdin:1)\n");
    }
}

// ---- loop variables ----

TEST_F(AssignTest, LoopVariableStoresIntoTheCurrentElement) {
    GlobalVariableValue* v = defineVariable("v");
    prepare("v = 0");
    // The open loop is simulated: the variable must be on loopVars after prepare and before run,
    // so that the statement is compiled as if it stood inside a loop over v.
    parser->loopVars.push_back(v);
    EXPECT_TRUE(run()) << messages;
    // The rows have the shape of `a[2] = 0`, with OcLoopIterator in place of the array and
    // OcLoopPos in place of the index. After the store v is pushed for OcForInCurrent.
    expectCode({op(OcLoopIterator), op(OcNop), op(OcNop), op(OcLoopPos), opAny(OcNop), push("0"),
                op(OcIndexAssign), push("v"), op(OcForInCurrent)});
    EXPECT_EQ(emitted()[0]->operand, nullptr);
}

// A store into an outer loop's variable names that loop (loops out from the
// innermost one) in each of its loop item operations; it once reached the
// innermost loop's set.
TEST_F(AssignTest, OuterLoopVariableStoresIntoItsOwnLoopsElement) {
    GlobalVariableValue* v = defineVariable("v");
    GlobalVariableValue* w = defineVariable("w");
    GlobalVariableValue* u = defineVariable("u");
    struct Case {
        const char* text;
        std::vector<Row> code;
        std::vector<char> writes;
    } cases[] = {
        {"v = 0",
         {op(OcLoopIterator, 2), op(OcNop), op(OcNop), op(OcLoopPos, 2), opAny(OcNop), push("0"),
          op(OcIndexAssign), push("v"), op(OcForInCurrent, 2)},
         {1, 0, 0}},
        {"w[2] = 0",
         {op(OcLoopIterator, 1), push("term"), op(OcLoopPos, 1), op(OcNop), op(OcNop), push("2"),
          opAny(OcNop), push("0"), op(OcMultiIndexAssign), push("w"), op(OcForInCurrent, 1)},
         {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prepare(c.text);
        // The list runs from the outermost loop to the innermost, so u counts as 0, w as 1 and v
        // as 2. Those are the numbers expected on OcLoopIterator, OcLoopPos and OcForInCurrent.
        parser->loopVars = {v, w, u};
        // There is one entry for each loop variable, in the same order. A store sets the entry of
        // its own loop only, so `w[2] = 0` leaves {0, 1, 0}, even though it writes to an element
        // of w and not to w itself.
        parser->loopWrites = {0, 0, 0};
        EXPECT_TRUE(run()) << messages;
        expectCode(c.code);
        EXPECT_EQ(parser->loopWrites, c.writes);
    }
}

// The loop position becomes the first index and the written 2 the second, so the store is
// OcMultiIndexAssign, with the same "term" push that `a[1,2] = 0` has.
TEST_F(AssignTest, LoopVariableElementStoresThroughTwoIndexes) {
    GlobalVariableValue* v = defineVariable("v");
    prepare("v[2] = 0");
    parser->loopVars.push_back(v);
    EXPECT_TRUE(run()) << messages;
    expectCode({op(OcLoopIterator), push("term"), op(OcLoopPos), op(OcNop), op(OcNop), push("2"),
                opAny(OcNop), push("0"), op(OcMultiIndexAssign), push("v"), op(OcForInCurrent)});
}

// ---- multi-assignment ----

TEST_F(AssignTest, MultiAssignmentTakesTheItemsLastTargetFirst) {
    // The list is evaluated once and moved aside by OcTempMove. Each target then fetches its item
    // by a position counted from 1: b takes item 2, then a takes item 1. Instructions 2 to 7 are
    // these two stores and instruction 8 is OcTempDrop, the clean-up.
    EXPECT_TRUE(compile("{a b} = {1 2}")) << messages;
    expectCode({push("*"), op(OcTempMove), push("b"), op(OcTempItem, 2), op(OcAssign), push("a"),
                op(OcTempItem, 1), op(OcAssign), op(OcTempDrop), op(OcEndGuard)});
    // The constant list `{1 2}` arrives as one ready integer array, not as code that builds it.
    EXPECT_EQ(emitted()[0]->operand->type(), VTIarray);
    // A failing store continues at the clean-up.
    for (int i = 2; i <= 7; ++i) EXPECT_EQ(emitted()[i]->errorAddr, at(8)) << i;
    // The flag must be off again when the statement ends, or names compiled later would be treated
    // as targets.
    EXPECT_FALSE(parser->assignTarget);
}

TEST_F(AssignTest, MultiAssignmentWithMoreTargetsThanItems) {
    // The lengths are not compared while compiling, although both are visible here: c simply asks
    // for item 3 of a list of two.
    EXPECT_TRUE(compile("{a b c} = {1 2}")) << messages;
    expectCode({push("*"), op(OcTempMove), push("c"), op(OcTempItem, 3), op(OcAssign), push("b"),
                op(OcTempItem, 2), op(OcAssign), push("a"), op(OcTempItem, 1), op(OcAssign),
                op(OcTempDrop), op(OcEndGuard)});
}

TEST_F(AssignTest, MultiAssignmentToAnElementUsesTheIndexedStore) {
    // Each target keeps its usual store. For `a[1]` the index rows come first, and OcTempItem then
    // stands where the value of a plain `a[1] = 5` would be pushed.
    EXPECT_TRUE(compile("{a[1] b} = s")) << messages;
    expectCode({push("s", 1), op(OcTempMove), push("b"), op(OcTempItem, 2), op(OcAssign), push("a"),
                op(OcNop), op(OcNop), push("1"), opAny(OcNop), op(OcTempItem, 1), op(OcIndexAssign),
                op(OcTempDrop), op(OcEndGuard)});
}

TEST_F(AssignTest, BracedListWithoutAssignmentIsAnExpression) {
    prepareAtFirstToken("{a b} + 1");
    ParamCollection targets;
    int empty = 0;
    // False together with EvalNone means "not an assignment" and not "failed", so a caller can
    // still compile the text as an expression.
    EXPECT_FALSE(parser->groupAssignI(empty, 0, 0));
    EXPECT_EQ(parser->status, EvalNone);
    EXPECT_FALSE(parser->assignTarget);
}

// ---- typed declarations ----

TEST_F(AssignTest, TypedDeclarationDeclaresEachNameAndAssignsWhereGiven) {
    // The type word holds for the whole comma list, so both names get an OcDeclType with the
    // variable as its operand. Only b, which has a value, gets a store as well.
    EXPECT_TRUE(compile("int a, b = 3")) << messages;
    expectCode(
        {op(OcDeclType, VTInteger), op(OcDeclType, VTInteger), push("b"), push("3"), op(OcAssign)});
    auto* a = dynamic_cast<VariableValue*>(lookup("a"));
    auto* b = dynamic_cast<VariableValue*>(lookup("b"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(emitted()[0]->operand, a);
    EXPECT_EQ(emitted()[1]->operand, b);
    EXPECT_EQ(a->declType, VTInteger);
    EXPECT_EQ(b->declType, VTInteger);
    EXPECT_EQ(a->flags() & 0x4, 0u);
    // The declaration does not hold the variable.
    EXPECT_EQ(a->refCount(), 1);
}

TEST_F(AssignTest, TypedDeclarationNeedsAName) {
    // `a` is accepted; the refusal comes from the 5, because a comma must be followed by another
    // name.
    EXPECT_FALSE(compile("int a, 5"));
    EXPECT_EQ(status, EvalReported);
    EXPECT_EQ(messages, " Error> variable expected in declaration. (e.g. integer a) (stdin:1)\n");
}

// ---- expression statements ----

TEST_F(AssignTest, BareExpressionIsShownWhenAsked) {
    // The third argument of compile asks for the final OcShow. Its number depends on the
    // expression: 0 for a plain variable, 2 for an arrow assignment.
    struct Case {
        const char* text;
        std::vector<Row> rows;
    } cases[] = {
        {"a", {push("a", 0), op(OcShow, 0)}},
        {"1 => y", {push("1"), push("y"), op(OcArrowAssign, 1), op(OcNop121), op(OcShow, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(compile(c.text, false, true)) << messages;
        expectCode(c.rows);
    }
    // Without the request the same text loses OcShow, and the push of a carries 1 where it carried
    // 0.
    EXPECT_TRUE(compile("a", false, false));
    expectCode({push("a", 1)});
}

TEST_F(AssignTest, NameAndColonIsALabelOnlyWhenNothingHasThatName) {
    compile("lab:");
    EXPECT_EQ(lookup("lab"), nullptr);
    // An undefined name before a colon must not leave a push behind, so each instruction emitted
    // has to be a plain operation.
    for (VunInstr* instr : emitted()) EXPECT_TRUE(instr->kind == BcOperation) << listing();

    defineVariable("known");
    // Once a variable has the name, `known` is compiled as an expression and the colon becomes the
    // error. The push emitted before the error stays in the code.
    EXPECT_FALSE(compile("known:"));
    ASSERT_FALSE(emitted().empty());
    expectCode({push("known", 1)});
    EXPECT_EQ(messages, " Error> syntax error near ':' (stdin:1)\n");
}

}  // namespace

}  // namespace parseassign_test
