// The evaluator's grammar: what each text parses to, and the parse errors.
#include <gtest/gtest.h>

#include "eval/vuneval.h"
#include "eval_run.h"

using namespace evaltest;

namespace {

// The parsed tree of `text`, or null after a failed parse.
URefPointer<VunEvalNode> tree(VunEval& eval, const char* text) {
    // A null pointer lets the caller stop with ASSERT before it touches a node. Each call gives
    // the evaluator a new text, so its root and error record are then those of the latest one.
    if (!eval.setExpression(text)) return nullptr;
    return eval.root();
}

}  // namespace

TEST(EvalGrammar, TextsThatAreNoExpression) {
    // Blank texts, leftovers after a complete expression, unfinished ones and mismatched brackets
    // all give code 1. A braced list must be all pairs or all plain values. Code 4 is kept for a
    // condition without its colon, whether the text ends there or goes on with another character.
    const struct {
        const char* text;
        int code;
        const char* error;
    } rows[] = {
        {"", 1, "Syntax error"},
        {"   ", 1, "Syntax error"},
        {"1 2", 1, "Syntax error"},
        {"1 +", 1, "Syntax error"},
        {"(1", 1, "Syntax error"},
        {"f(1,", 1, "Syntax error"},
        {"[1,2}", 1, "Syntax error"},
        {"{1,2]", 1, "Syntax error"},
        {"{'a': 1, 2}", 1, "Syntax error"},
        {"a ? b", 4, "':' exptected"},
        {"a ? b ; c", 4, "':' exptected"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // A new evaluator for each row, so that no error of the row before can be mistaken for
        // this one's.
        VunEval eval;
        EXPECT_FALSE(eval.setExpression(row.text));
        EXPECT_EQ(eval.errorCode(), row.code);
        EXPECT_EQ(shown(eval.errorText()), row.error);
        // A failed parse leaves no partial tree behind.
        EXPECT_TRUE(eval.root().isNull());
    }
}

TEST(EvalGrammar, MissingColonIsReportedAfterTheThenBranch) {
    VunEval eval;
    EXPECT_FALSE(eval.setExpression("a ? b"));
    // The offset 5 is the length of "a ? b", the place where the colon was looked for.
    EXPECT_EQ(eval.errorPosition(), 5);
}

TEST(EvalGrammar, ASecondTextStartsWithACleanErrorRecord) {
    VunEval eval;
    EXPECT_FALSE(eval.setExpression("1 +"));
    EXPECT_TRUE(eval.setExpression("1 + 2"));
    // setExpression() itself clears the record; the caller need not reset anything after a
    // failure.
    EXPECT_EQ(eval.errorCode(), 0);
    EXPECT_TRUE(eval.errorText().isNull());
    VunVariant v;
    EXPECT_TRUE(eval.eval(v, nullptr));
    EXPECT_EQ(v.atInt(), 3);
}

TEST(EvalGrammar, ListsFoldIntoConstantCollections) {
    // Commas between elements may be left out, and one may trail. Brackets and braces give the
    // same kind of list, and constant arithmetic inside is computed, so 2 * 3 is stored as 6.
    const struct {
        const char* text;
        const char* folded;
    } rows[] = {
        {"{1 2}", "{1,2}"},
        {"{1,2,}", "{1,2}"},
        {"{}", "{}"},
        {"[]", "{}"},
        {"[1,2]", "{1,2}"},
        {"[1,[2,{3}]]", "{1,{2,{3}}}"},
        {"{'a', -1, 2 * 3}", "{'a',-1,6}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        VunEval eval;
        URefPointer<VunEvalNode> root = tree(eval, row.text);
        // The node is used right after this, so a failed parse has to end the test here.
        ASSERT_TRUE(root.notNull());
        EXPECT_TRUE(root->isConstant());
        EXPECT_EQ(root->value.type(), vvVVector);
        EXPECT_EQ(shown(root->value.toEvalString(nullptr)), row.folded);
    }
    // A new evaluator is in JSON mode: the bracket list is closed by "]".
    VunEval eval;
    EXPECT_NE(eval.modeFlags() & VunEval::kJsonMode, 0);
}

// A list is evaluated while it is parsed, and x has no value then. The whole text is refused,
// where x outside a list would stay an unresolved name until evaluation.
TEST(EvalGrammar, ListsWithNamesStayLists) {
    VunEval eval;
    URefPointer<VunEvalNode> root = tree(eval, "{1, x}");
    // The unknown name is reported while the list is folded.
    EXPECT_TRUE(root.isNull());
    EXPECT_EQ(shown(eval.errorText()), "unknown identifier 'x'");
}

TEST(EvalGrammar, ConstantOperandsPreparedAtParseTime) {
    VunEval eval;
    URefPointer<VunEvalNode> root = tree(eval, "x in {3,1,2}");
    ASSERT_TRUE(root.notNull());
    EXPECT_EQ(root->op, OpIn);
    // The constant list on the right of "in" is stored sorted: {3,1,2} has become {1,2,3}. The
    // order written in the text is lost for this operand.
    EXPECT_EQ(shown(root->neib[1]->value.toEvalString(nullptr)), "{1,2,3}");

    root = tree(eval, "x ~ 'ab'");
    ASSERT_TRUE(root.notNull());
    EXPECT_EQ(root->op, OpMatch);
    // The constant pattern is compiled once here, not at each evaluation; the operand no longer
    // holds a text.
    EXPECT_EQ(root->neib[1]->value.type(), vvRegex);

    // Keyed form: the collection, the compared value, the key.
    root = tree(eval, "users -> age > 30");
    ASSERT_TRUE(root.notNull());
    EXPECT_EQ(root->op, OpGt);
    // The comparison takes in the selection and has three children instead of two. The key comes
    // last, as a text constant and not as a name to look up, while the collection is still an
    // unresolved name.
    ASSERT_EQ(root->nneib(), 3);
    EXPECT_EQ(root->neib[0]->funcIndex, VunEvalNode::kUnresolved);
    EXPECT_EQ(root->neib[1]->value.atInt(), 30);
    EXPECT_EQ(shown(root->neib[2]->value.atString()), "age");

    root = tree(eval, "users -> name ~ '^a'");
    ASSERT_TRUE(root.notNull());
    ASSERT_EQ(root->nneib(), 3);
    EXPECT_EQ(root->neib[1]->value.type(), vvRegex);
}

// The constant on the left gives the name node on the right a value of its own type: a string for
// '5', an integer for 5. The node still stands for the name x.
TEST(EvalGrammar, CastRightByLeftConvertsNameNodes) {
    VunEval eval;
    URefPointer<VunEvalNode> root = tree(eval, "'5' == x");
    ASSERT_TRUE(root.notNull());
    EXPECT_EQ(root->neib[1]->value.type(), vvString);
    root = tree(eval, "5 == x");
    ASSERT_TRUE(root.notNull());
    EXPECT_EQ(root->neib[1]->value.type(), vvInt);
    // A Null constant on the left changes nothing.
    root = tree(eval, "null == x");
    ASSERT_TRUE(root.notNull());
    EXPECT_EQ(root->neib[1]->value.type(), vvNull);
}

// Grouping to the left holds for the power as well: 2 ** 3 ** 2 is 8 ** 2 = 64 and not 2 ** 9 =
// 512. Likewise 1 - 2 - 3 is -4, where grouping to the right would give 2.
TEST(EvalGrammar, OperatorsAssociateToTheLeft) {
    VunEval eval;
    URefPointer<VunEvalNode> root = tree(eval, "1 - 2 - 3");
    ASSERT_TRUE(root.notNull());
    EXPECT_EQ(root->op, OpSub);
    EXPECT_EQ(root->neib[0]->op, OpSub);
    EXPECT_TRUE(root->neib[1]->isConstant());

    root = tree(eval, "2 ** 3 ** 2");
    ASSERT_TRUE(root.notNull());
    EXPECT_EQ(root->op, OpPower);
    EXPECT_EQ(root->neib[0]->op, OpPower);

    EXPECT_EQ(run("1 - 2 - 3").value.atInt(), -4);
    EXPECT_EQ(run("2 ** 3 ** 2").value.atInt(), 64);
}

// The children of a condition are the test, the then branch and the else branch, in this order. A
// colon belongs to the nearest open question mark.
TEST(EvalGrammar, ConditionalsNest) {
    VunEval eval;
    // (a | b) ? c : d
    URefPointer<VunEvalNode> root = tree(eval, "a | b ? c : d");
    ASSERT_TRUE(root.notNull());
    EXPECT_EQ(root->op, OpCondition);
    EXPECT_EQ(root->neib[0]->op, OpOr);
    // a ? b : (c ? d : e)
    root = tree(eval, "a ? b : c ? d : e");
    ASSERT_TRUE(root.notNull());
    EXPECT_EQ(root->neib[2]->op, OpCondition);
    // a ? (b ? c : d) : e
    root = tree(eval, "a ? b ? c : d : e");
    ASSERT_TRUE(root.notNull());
    EXPECT_EQ(root->neib[1]->op, OpCondition);
    EXPECT_EQ(root->neib[2]->funcIndex, VunEvalNode::kUnresolved);
}

TEST(EvalGrammar, PrimaryForms) {
    // Single-quoted texts write a quote twice; double-quoted ones know escapes such as \t. Results
    // are printed with single quotes in both cases. Signs may be repeated when a blank separates
    // them, and indexes and arrows can be chained: {{5, 6}, 7}[1][2] takes the first list, then
    // its second element.
    const struct {
        const char* text;
        const char* value;
    } rows[] = {
        {"'it''s'", "'it''s'"},
        {"\"a\\tb\"", "'a\tb'"},
        {"true", "yes"},
        {"false", "no"},
        {"yes", "yes"},
        {"no", "no"},
        {"null", "null"},
        {"-(2 + 3)", "-5"},
        {"!0", "yes"},
        {"! !1", "yes"},
        {"- - 4", "4"},
        {"{'a': 1, 'b': {2, 3}} -> b", "{2,3}"},
        {"{'users': {{'age': 1}}} -> users -> age", "{1}"},
        {"{5, 6, 7}[2]", "6"},
        {"{5, 6, 7}[$]", "7"},
        {"{5, 6, 7}[2:$]", "{6,7}"},
        {"{{5, 6}, 7}[1][2]", "6"},
        {"{'k': 'v'} -> k", "{'v'}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const Outcome out = run(row.text);
        EXPECT_TRUE(out.ok) << out.error;
        EXPECT_EQ(out.text(), row.value);
    }
}

TEST(EvalGrammar, NamesBecomeCatalogueCallsOrStayNames) {
    VunEval eval;
    URefPointer<VunEvalNode> root = tree(eval, "Sqrt(x, 2)");
    ASSERT_TRUE(root.notNull());
    // Numbers from EVAL_BUILTIN_START on belong to the catalogue, so the name needs no lookup at
    // evaluation.
    EXPECT_GE(root->funcIndex, EVAL_BUILTIN_START);
    EXPECT_EQ(root->nneib(), 2);
    root = tree(eval, "unknown(1)");
    ASSERT_TRUE(root.notNull());
    // An unknown function is no parse error: the node keeps its name and arguments.
    EXPECT_EQ(root->funcIndex, VunEvalNode::kUnresolved);
    EXPECT_EQ(shown(root->name), "unknown");
    EXPECT_EQ(root->nneib(), 1);
    // A catalogue constant is a constant node.
    root = tree(eval, "Pi");
    ASSERT_TRUE(root.notNull());
    EXPECT_TRUE(root->isConstant());
    EXPECT_DOUBLE_EQ(root->value.atReal(), 3.141592653589793);
}

// Texts nested past the limit are refused before they can exhaust the
// stack of the parser or of the evaluation.
TEST(EvalGrammar, DeepNestingIsRefused) {
    const int deep = 100000;
    // Each text nests through another form of the grammar. The sum and the chains of indexes and
    // arrows have no brackets around their parts, but grouping to the left still builds a tree as
    // deep as the chain is long.
    const std::string texts[] = {
        repeat("(", deep) + "1" + repeat(")", deep),
        "1" + repeat("+1", deep - 1),
        repeat("[", deep) + repeat("]", deep),
        repeat("{", deep) + repeat("}", deep),
        repeat("- ", deep) + "1",
        repeat("! ", deep) + "1",
        "x" + repeat("[1]", deep),
        "x" + repeat("->a", deep),
        repeat("f(", deep) + repeat(")", deep),
        repeat("1 ? 1 : ", deep) + "1",
    };
    for (const std::string& text : texts) {
        // The start is enough to tell the texts apart; the whole would flood the output.
        SCOPED_TRACE(text.substr(0, 12));
        VunEval eval;
        EXPECT_FALSE(eval.setExpression(text.c_str()));
        // The code is the same as for a syntax error, so only the message tells the two apart.
        EXPECT_EQ(eval.errorCode(), 1);
        EXPECT_EQ(shown(eval.errorText()), "expression nested too deeply");
        EXPECT_TRUE(eval.root().isNull());
    }
}

TEST(EvalGrammar, NineHundredLevelsParseAndEvaluate) {
    const int levels = 900;
    // The temporary string lives until the end of this statement, so the pointer stays valid
    // during run().
    const Outcome parens = run((repeat("(", levels) + "1" + repeat(")", levels)).c_str());
    EXPECT_TRUE(parens.ok) << parens.error;
    EXPECT_EQ(parens.text(), "1");
    // One leading 1 and 899 further ones make 900.
    const Outcome sum = run(("1" + repeat("+1", levels - 1)).c_str());
    EXPECT_TRUE(sum.ok) << sum.error;
    EXPECT_EQ(sum.text(), "900");
    const Outcome lists = run((repeat("[", levels) + repeat("]", levels)).c_str());
    EXPECT_TRUE(lists.ok) << lists.error;
    VunVariant v = lists.value;
    int depth = 0;
    // Takes off one list at a time. The innermost list is empty, so the loop ends there after 899
    // of the 900 levels.
    while (v.type() == vvVVector && v.vectorSize() == 1) {
        v = v.atVVector()[0];
        ++depth;
    }
    EXPECT_EQ(depth, levels - 1);
    EXPECT_EQ(v.vectorSize(), 0);
}
