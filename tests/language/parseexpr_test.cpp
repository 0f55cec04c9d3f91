// The expression levels: precedence and association, the operations each
// level emits with its argument, the shared short-circuit jumps, the
// conditional, the pipe forms, the arrow assignment, and the messages and
// statuses of malformed expressions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/language/exprcases.h"

namespace {

using exprcases::Case;
using exprcases::ErrorRow;
using exprcases::jump;
using parsertest::op;
using parsertest::push;

class ParseExprTest : public exprcases::ExprFixture {
protected:
    void SetUp() override {
        ExprFixture::SetUp();
        defineFunction("f", {});
        defineFunction("g", {});
        defineBuiltin("Name");
    }
};

TEST_F(ParseExprTest, LevelsEmitTheirOperationsInPrecedenceOrder) {
    const std::vector<Case> cases = {
        // Additive operations carry 0, the others the value flag.
        {"a + b * 2", {push("a", 1), push("b", 1), push("2"), op(OcMul, 1), op(OcAdd, 0)}},
        {"a - b // c", {push("a", 1), push("b", 1), op(OcSub, 0), push("c", 1), op(OcAppend, 0)}},
        {"a shl 2 shr b", {push("a", 1), push("2"), op(OcShl, 1), push("b", 1), op(OcShr, 1)}},
        {"a == b", {push("a", 1), push("b", 1), op(OcEq, 1)}},
        {"a <-> b", {push("a", 1), push("b", 1), op(OcJoin, 1)}},
        {"a ~ b in c", {push("a", 1), push("b", 1), op(OcMatch, 1), push("c", 1), op(OcIn, 1)}},
        // "**" associates to the left like every other level.
        {"2 ** 3 ** 2", {push("2", 1), push("3"), op(OcPower, 1), push("2"), op(OcPower, 1)}},
        // Constants fold.
        {"2 * 3 + 1", {push("7", 1)}},
        {"-5", {push("-5")}},
        // Both operands of "///" are passed as objects.
        {"a /// b", {push("a"), push("b"), op(OcAppendCol, 0)}},
        // The comma sequence keeps its last value.
        {"(a, b)", {push("a", 1), op(OcDrop), push("b", 1)}},
    };
    expectCases(cases);
}

TEST_F(ParseExprTest, LogicalOperatorsShareOneShortCircuitJump) {
    const std::vector<Case> cases = {
        {"a & b & c",
         {push("a", 1), jump(OcJumpIfFalse, 7), push("b", 1), op(OcAnd, 1), jump(OcJumpIfFalse, 7),
          push("c", 1), op(OcAnd, 1)}},
        {"a | b", {push("a", 1), jump(OcJumpIfTrue, 5), op(OcNop), push("b", 1), op(OcOr, 1)}},
        {"a | b | c",
         {push("a", 1), jump(OcJumpIfTrue, 9), op(OcNop), push("b", 1), op(OcOr, 1),
          jump(OcJumpIfTrue, 9), op(OcNop), push("c", 1), op(OcOr, 1)}},
        // "&" binds tighter than "|".
        {"a | b & c",
         {push("a", 1), jump(OcJumpIfTrue, 8), op(OcNop), push("b", 1), jump(OcJumpIfFalse, 7),
          push("c", 1), op(OcAnd, 1), op(OcOr, 1)}},
    };
    expectCases(cases);
    compile("a & b & c");
    EXPECT_EQ(emitted()[1], emitted()[4]) << "one jump instruction stands at both places";
}

TEST_F(ParseExprTest, BitwiseOperatorsPushTheirOperandsUnresolved) {
    const std::vector<Case> cases = {
        {"a && b", {push("a", 2), push("b", 2), op(OcBitAnd, 1)}},
        {"a || b", {push("a", 2), op(OcNop), push("b", 2), op(OcBitOr, 1)}},
    };
    expectCases(cases);
}

TEST_F(ParseExprTest, PrefixOperators) {
    const std::vector<Case> cases = {
        {"- -x", {push("x", 1), op(OcNeg, 1), op(OcNeg, 1)}},
        {"!a", {push("a", 1), op(OcNot, 1)}},
        {"&x", {push("x"), op(OcPointer, 1)}},
        {"*p", {push("p", 1), op(OcDerefValue, 1)}},
        // "!!" reads an element keeping positions and names apart.
        {"!!a[1]",
         {push("a", 1), op(OcNop), op(OcNop), push("1"), op(OcIndexApart, 1), op(OcBitNot, 1)}},
    };
    expectCases(cases);
}

TEST_F(ParseExprTest, ConditionalBindsToTheOperandJustCompiled) {
    const std::vector<Case> cases = {
        {"1 + 0 ? 10 : 20",
         {push("1", 1), push("0", 1), jump(OcPopJumpIfFalse, 5), push("10"), jump(OcJump, 6),
          push("20"), op(OcAdd, 0)},
         {5}},
        // The second branch ends in a push that must not fold with "* 3".
        {"(c ? 1 : 2) * 3",
         {push("c", 1), jump(OcPopJumpIfFalse, 4), push("1"), jump(OcJump, 5), push("2", 1),
          push("3"), op(OcMul, 1)},
         {4}},
        // The second branch is a whole or-level expression.
        {"c ? 1 : 2 * 3",
         {push("c", 1), jump(OcPopJumpIfFalse, 4), push("1"), jump(OcJump, 5), push("6", 1)},
         {4}},
        // A comparison as the condition sets the condition flag instead.
        {"(a < b) ? 1 : 2",
         {push("a", 1), push("b", 1), op(OcCondLs, 1), jump(OcJumpIfNotCond, 6), push("1"),
          jump(OcJump, 7), push("2")},
         {6}},
    };
    expectCases(cases);
}

TEST_F(ParseExprTest, ArrowAssignmentChainsWithOneMarker) {
    const std::vector<Case> cases = {
        {"1 => a => b",
         {push("1"), push("a"), op(OcArrowAssign, 1), push("b"), op(OcArrowAssign, 1),
          op(OcNop121)}},
        {"1 => a[2]",
         {push("1"), push("a"), op(OcNop), op(OcNop), push("2"), op(OcIndexAssignExpr, 0),
          op(OcNop121)}},
        {"1 => a::n", {push("1"), push("a"), push("\"n\""), op(OcAttributeAssign2), op(OcNop121)}},
    };
    expectCases(cases);
}

TEST_F(ParseExprTest, PipeForms) {
    const std::vector<Case> cases = {
        // A callee after ">>" is called with the piped object.
        {"x >> f", {push("x"), op(OcPipeIn), push("f"), push("term"), op(OcPipeOut), op(OcCall)}},
        // "@" marks where the piped value goes.
        {"x >> f(@, 2)",
         {push("x", 1), op(OcPipeIn), push("f"), push("term"), push("2"), op(OcPipeOut),
          op(OcCall, 1)}},
        // The piped value as the left operand of an operator.
        {"x >> - y", {push("x", 1), op(OcPipeIn), op(OcPipeOut), push("y", 1), op(OcSub)}},
        {"x >> * 2", {push("x", 1), op(OcPipeIn), op(OcPipeOut), push("2"), op(OcMul)}},
        // A right side that takes the piped value itself is negated.
        {"x >> -g(@)",
         {push("x", 1), op(OcPipeIn), op(OcNop), push("g"), push("term"), op(OcPipeOut),
          op(OcCall, 1), op(OcNeg)}},
        // An index on the piped value.
        {"x >> [1]",
         {push("x", 1), op(OcPipeIn), op(OcPipeOut), op(OcNop), op(OcNop), push("1"),
          op(OcIndex, 1)}},
        {"a % f", {push("a", 1), push("f"), op(OcForEach, 1)}},
        {"a %% f", {push("a", 1), push("f"), op(OcForEachDeep, 1)}},
    };
    expectCases(cases);
}

TEST_F(ParseExprTest, APipeIntoANameNeverAssignedDefinesAFunction) {
    ASSERT_TRUE(compile("x >> later")) << messages;
    expectCode(
        {push("x"), op(OcPipeIn), push("later", 1), push("term"), op(OcPipeOut), op(OcCall)});
    Value* v = lookup("later");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->type(), VTGlobalVariable);
    Value* held = v->getValue(nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->type(), VTFunction);
}

TEST_F(ParseExprTest, PipeIntoReturnLeavesTheLoopsAround) {
    UserFunctionValue* body = defineFunction("body", {});
    prepare("x >> return");
    parser->functions.push_back(body);
    parser->loopKinds.push_back(CodeBlock::kSwitch | CodeBlock::kForIn | CodeBlock::kForStep);
    ASSERT_TRUE(run()) << messages;
    parser->loopKinds.pop_back();
    parser->functions.pop_back();
    expectCode({push("x", 1), op(OcPipeIn), op(OcPipeOut), op(OcSwap), op(OcDrop),
                op(OcIteratorDrop), op(OcTempDrop), op(OcReturnValue)});
}

TEST_F(ParseExprTest, APipeIntoExecSqlExpandsTheQueryFirst) {
    ASSERT_TRUE(compile("q >> ExecSql(@)")) << messages;
    const std::vector<VunInstr*> code = emitted();
    ASSERT_GE(code.size(), 3u) << listing();
    EXPECT_EQ(code[1]->opCode, OcSubstApply);
    EXPECT_EQ(code[2]->opCode, OcPipeIn);
}

TEST_F(ParseExprTest, InNameTestsTheNamesInline) {
    const std::vector<Case> cases = {
        {"x in Name(y)", {push("x", 1), push("y", 1), op(OcInName, 1)}},
    };
    expectCases(cases);
}

TEST_F(ParseExprTest, MalformedExpressionsReportStatusAndMessage) {
    const std::vector<ErrorRow> rows = {
        {"x >> f(2)", 1, " Error> unbalanced pipe (stdin:1)\n"},
        {"c ? 1", 33, " Error> colon expected in '(expr)?x:y' expression (stdin:1)\n"},
        {"c ? : 2", 4, " Error> wrong '(..)?x:y' expression (stdin:1)\n"},
        {"a +", 1, " Error> unexpected end of file (stdin:1)\n"},
        {"a * )", 1, " Error> unexpected token ')' (stdin:1)\n"},
        {"x >> return", 23, " Error> can not 'return' outside a function or a macro (stdin:1)\n"},
        // An arrow needs a target.
        {"1 => ;", 1, " Error> unexpected token ';' (stdin:1)\n"},
        // ... and a value before it.
        {"=> 5", 1, " Error> unexpected token '=>' (stdin:1)\n"},
        {"f(=> b)", 1, " Error> unexpected token '=>' (stdin:1)\n"},
        // A conditional needs its condition.
        {"? 1 : 2", 1, " Error> unexpected token '?' (stdin:1)\n"},
        {"(? 1 : 2)", 1, " Error> unexpected token '?' (stdin:1)\n"},
        // An attribute or member arrow needs a value before it.
        {"::b", 1, " Error> unexpected token '::' (stdin:1)\n"},
        {"1; ->x", 1, " Error> unexpected token '->' (stdin:1)\n"},
        // Every item of a parenthesised sequence has a value.
        {"(1 + 2,) * 2", 1, " Error> unexpected token ')' (stdin:1)\n"},
        {"(, 1)", 1, " Error> unexpected token ',' (stdin:1)\n"},
        {"(1,, 2)", 1, " Error> unexpected token ',' (stdin:1)\n"},
        // The end of the text after a logical or leaves the statement open.
        {"a |", 38, ""},
    };
    expectErrors(rows);
}

TEST_F(ParseExprTest, TextEndingAfterAnOperatorIsIncompleteAtThePrompt) {
    for (const char* text : {"a +", "a * 2 -", "a &", "x %"}) {
        SCOPED_TRACE(text);
        messages.clear();
        EXPECT_FALSE(compile(text, true));
        EXPECT_EQ(status, EvalOpenOther);
        EXPECT_EQ(messages, "");
    }
}

TEST_F(ParseExprTest, NestedCallsThatAreNoInlineFormCompileEachTrialOnce) {
    // Each "string(x, y)" is first tried as the one-argument conversion;
    // retrying that trial inside every enclosing call doubled the work per
    // level, so these never finished compiling. The unclosed chain of
    // conversions fails with one message per level.
    std::string nested;
    for (int i = 0; i < 40; ++i) nested += "string(";
    nested += "1";
    for (int i = 0; i < 40; ++i) nested += ", \"a\")";
    EXPECT_TRUE(compile(nested.c_str())) << messages;

    std::string unclosed;
    for (int i = 0; i < 40; ++i) unclosed += "char(";
    unclosed += "65";
    messages.clear();
    EXPECT_FALSE(compile(unclosed.c_str()));
    EXPECT_LT(std::count(messages.begin(), messages.end(), '\n'), 200) << messages;
}

TEST_F(ParseExprTest, AFunctionFollowedByAnOperatorComposesAFunction) {
    ASSERT_TRUE(compile("f + 1")) << messages;
    expectCode(placed({jump(OcJump, 8), push("f"), push("term"), push("x"), op(OcCall), push("1"),
                       op(OcAdd, 0), op(OcEnd), push("*")}));
    Value* composed = emitted()[8]->operand;
    ASSERT_NE(composed, nullptr);
    ASSERT_EQ(composed->type(), VTFunction);
    auto* fn = static_cast<UserFunctionValue*>(composed);
    EXPECT_EQ(fn->bodyStart, at(1));
    EXPECT_EQ(fn->bodyEnd, at(8));
    EXPECT_EQ(fn->paramCount(), 1);
}

TEST_F(ParseExprTest, ConstantExpressionHandsOverTheSingleValue) {
    Parser& parser = prepareAtFirstToken("2 * 3");
    const int before = shell->code->size();
    Value* v = parser.constant_expression();
    ASSERT_NE(v, nullptr);
    ValueRef hold(v);
    ASSERT_EQ(v->type(), VTInteger);
    EXPECT_EQ(static_cast<IntValue*>(v)->value(), 6);
    EXPECT_EQ(shell->code->size(), before) << "the push is taken back";
}

TEST_F(ParseExprTest, ConstantExpressionRefusesMoreThanOnePush) {
    Parser& parser = prepareAtFirstToken("a + 1");
    EXPECT_EQ(parser.constant_expression(), nullptr);
}

}  // namespace
