// Evaluation of expression texts: each operator, keyed selections,
// membership, indexing, calls, and the errors reported.
#include <gtest/gtest.h>

#include "eval/vuneval.h"
#include "eval/vunevalfunctions.h"
#include "eval_run.h"

using namespace evaltest;

namespace {

// One expression with its expected outcome. A value of "null" with an empty error is a legal
// result, so the two fields are checked independently.
struct Row {
    const char* text;
    const char* value;  // the evaluator text of the result
    const char* error;  // the error reported, "" for none
};

// The rows arrive as a pointer, which no longer knows the array length, hence n. Each text must
// parse; errors listed in the rows are those of evaluation.
void checkRows(const Row* rows, int n) {
    for (int i = 0; i < n; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.text);
        const Outcome out = run(row.text);
        EXPECT_TRUE(out.parsed) << out.error;
        EXPECT_EQ(out.text(), row.value);
        EXPECT_EQ(out.error, row.error);
        // Success and error text have to agree: the evaluation counts as failed exactly when an
        // error is expected, whatever the value is.
        EXPECT_EQ(out.ok, row.error[0] == '\0');
    }
}

}  // namespace

TEST(EvalOperators, Arithmetic) {
    // Two integers divide to an integer, so 7 / 2 is 3, and one real operand makes the result
    // real. The remainder takes the sign of its left side and rounds real operands to integers:
    // 7.6 becomes 8, and 8 % 3 is 2. The smallest 64-bit integer has to be written as a
    // difference, since its digits without the sign do not fit; its remainder by -1 would overflow
    // in C++ and gives null here without an error.
    const Row rows[] = {
        {"1 + 2 * 3", "7", ""},
        {"(1 + 2) * 3", "9", ""},
        {"7 / 2", "3", ""},
        {"7. / 2", "3.5", ""},
        {"1 + 0.5", "1.5", ""},
        {"0.5 + 1", "1.5", ""},
        {"'a' + 'b'", "'ab'", ""},
        {"-3 - -3", "0", ""},
        {"2 ** 10", "1024", ""},
        {"7 % 3", "1", ""},
        {"-7 % 3", "-1", ""},
        {"7.6 % 3", "2", ""},
        {"7 % -1", "0", ""},
        {"(-9223372036854775807 - 1) % -1", "null", ""},
        {"5 % 0", "null", "division by zero\n"},
        {"5 % 0.2", "null", ""},
        {"5 / 0", "null", "division by zero\n"},
    };
    checkRows(rows, int(std::size(rows)));
}

TEST(EvalOperators, LogicAndComparison) {
    // & and | work on truth values and give yes or no. Comparisons group to the left, so 1 < 2 < 3
    // compares the yes of the first one with 3. In the last two rows the value is still computed
    // although an error was recorded: an error does not always come with null.
    const Row rows[] = {
        {"1 == 1", "yes", ""},
        {"1 != 1", "no", ""},
        {"1 < 2", "yes", ""},
        {"2 <= 2", "yes", ""},
        {"2 > 3", "no", ""},
        {"3 >= 2", "yes", ""},
        {"'b' > 'a'", "yes", ""},
        {"1 < 2 < 3", "yes", ""},
        {"1 & 0", "no", ""},
        {"1 | 0", "yes", ""},
        {"!1", "no", ""},
        {"1 ? 'a' : 'b'", "'a'", ""},
        {"0 ? 'a' : 'b'", "'b'", ""},
        // Only the chosen branch is evaluated.
        {"1 ? 2 : nosuch", "2", ""},
        {"0 ? nosuch : 3", "3", ""},
        // Both operands of & and | are.
        {"0 & nosuch", "no", "unknown identifier 'nosuch'"},
        {"nosuch | 1", "yes", "unknown identifier 'nosuch'"},
    };
    checkRows(rows, int(std::size(rows)));
}

// These operators pass the parser and fail at evaluation, which is why checkRows() can still
// demand a successful parse. In an expression "//" is an operator, not the start of a comment.
TEST(EvalOperators, Unsupported) {
    const Row rows[] = {
        {"1 && 1", "null", "'&&' is not supported\n"},
        {"1 || 1", "null", "'||' is not supported\n"},
        {"1 shl 1", "null", "'shl' is not supported\n"},
        {"1 // 1", "null", "'//' is not supported\n"},
        {"1 <-> 1", "null", "'<->' is not supported\n"},
    };
    checkRows(rows, int(std::size(rows)));
}

TEST(EvalOperators, AnErrorStaysUntilTheNextText) {
    VunEval eval;
    ASSERT_TRUE(eval.setExpression("1 && 1"));
    // The second pass evaluates without a new text. It must fail with the very same message,
    // neither cleared nor repeated within the text.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        VunVariant v;
        VunString error;
        EXPECT_FALSE(eval.eval(v, &error));
        EXPECT_TRUE(v.isNull());
        EXPECT_EQ(shown(error), "'&&' is not supported\n");
    }
    // Only the first error is kept.
    ASSERT_TRUE(eval.setExpression("nosuch + (1 && 1)"));
    // The new text has two faults. The message kept is that of '&&', although the unknown name
    // stands to its left, and the other is not appended.
    VunVariant v;
    VunString error;
    EXPECT_FALSE(eval.eval(v, &error));
    EXPECT_EQ(shown(error), "'&&' is not supported\n");
}

// The nodes are put together by hand, so evalNode() is tested with shapes that need not come from
// a text.
TEST(EvalOperators, NodesOfEveryArity) {
    VunEval eval;
    // The negation with one child, and operator 15, which has no meaning.
    URefPointer<VunEvalNode> two(new VunEvalNode());
    two->value = VunVariant(2L);
    URefPointer<VunEvalNode> neg(new VunEvalNode());
    // Negation is the subtraction operator with a single child. The separate OpNeg is printed as
    // '-' too, but evaluating it gives null and an error.
    neg->op = OpSub;
    neg->addChild(two);
    EXPECT_EQ(eval.evalNode(neg, nullptr).atInt(), -2);
    URefPointer<VunEvalNode> other(new VunEvalNode());
    other->op = OpNeg;
    other->addChild(two);
    EXPECT_TRUE(eval.evalNode(other, nullptr).isNull());
    EXPECT_EQ(shown(eval.errorText()), "'-' is not supported\n");
    // A default-argument node asks the evaluator.
    URefPointer<VunEvalNode> dflt(new VunEvalNode());
    // The plain evaluator has no value for a default argument and answers null. A null node is
    // null as well.
    dflt->funcIndex = VunEvalNode::kDefaultArg;
    EXPECT_TRUE(eval.evalNode(dflt, nullptr).isNull());
    EXPECT_TRUE(eval.evalNode(nullptr, nullptr).isNull());
}

TEST(EvalOperators, Membership) {
    // A right side that is no list has no members, so "2 in 2" is no and its negation yes. A
    // constant list was sorted while parsing; a slice such as {3,1,2}[1:3] exists only at
    // evaluation.
    const Row rows[] = {
        {"2 in {3,1,2}", "yes", ""},
        {"4 in {3,1,2}", "no", ""},
        {"4 !in {3,1,2}", "yes", ""},
        {"2 in 2", "no", ""},
        {"2 !in 2", "yes", ""},
        {"'b' in {'c','a','b'}", "yes", ""},
        {"2 in {}", "no", ""},
        {"2 in {2}", "yes", ""},
        // A list that is no constant is searched element by element.
        {"2 in {3,1,2}[1:3]", "yes", ""},
        {"2 in ({3,1,2} -> 0)", "no", ""},
    };
    checkRows(rows, int(std::size(rows)));
}

TEST(EvalOperators, Indexing) {
    // Indexes start at 1 and '$' stands for the last one, so [$-1:$] of five elements is 4 to 5. A
    // pair a:b has to satisfy 1 <= a <= b <= size. An index too large for an int is cut to
    // 2147483647 before it is checked, which is the number the message shows. The arrow gives a
    // list even for a single value, but a value that is a list itself is not wrapped again.
    const Row rows[] = {
        {"{1,2,3,4,5}[$]", "5", ""},
        {"{1,2,3,4,5}[1]", "1", ""},
        {"{1,2,3,4,5}[2:$]", "{2,3,4,5}", ""},
        {"{1,2,3,4,5}[$-1:$]", "{4,5}", ""},
        {"{1,2,3,4,5}[0:1]", "null", "bad index pair '0:1'\n"},
        {"{1,2,3,4,5}[3:2]", "null", "bad index pair '3:2'\n"},
        {"{1,2,3,4,5}[1:6]", "null", "bad index pair '1:6'\n"},
        {"{1,2,3,4,5}[1:99999999999]", "null", "bad index pair '1:2147483647'\n"},
        {"{1,2,3,4,5}[9]", "null", "bad index '9'\n"},
        {"{'a': 5} ['a']", "5", ""},
        {"$", "null", "can not use '$' outside index [] expression\n"},
        {"{1,2} -> 2", "{2}", ""},
        {"{'a': {1, 2}} -> a", "{1,2}", ""},
        {"{'a': 'text'} -> a", "{'text'}", ""},
    };
    checkRows(rows, int(std::size(rows)));
}

TEST(EvalOperators, KeyedSelections) {
    // Two of the four elements lack the compared key: the number 5 is no map, and the last map has
    // neither age nor name. They must be passed over without an error, also by the negated
    // operators.
    const char* people = "{{'name': 'Ann', 'age': 40}, {'name': 'bob', 'age': 20}, 5, {'x': 1}}";
    const struct {
        const char* op;
        const char* names;
    } rows[] = {
        {"-> age > 30", "{'Ann'}"},        {"-> age < 30", "{'bob'}"},
        {"-> age == 20", "{'bob'}"},       {"-> age != 20", "{'Ann'}"},
        {"-> age >= 20", "{'Ann','bob'}"}, {"-> age <= 40", "{'Ann','bob'}"},
        {"-> age in {20, 30}", "{'bob'}"}, {"-> age !in {20, 30}", "{'Ann'}"},
        {"-> name ~ '^A'", "{'Ann'}"},     {"-> name !~ '^A'", "{'bob'}"},
        {"-> name ~^ 'an':i", "{'Ann'}"},  {"-> name ~^ 'an'", "{}"},
        {"-> name ~$ 'ob'", "{'bob'}"},    {"-> name !~$ 'ob'", "{'Ann'}"},
        {"-> name ~~ 'n'", "{'Ann'}"},     {"-> name !~~ 'n'", "{'bob'}"},
        {"-> name !~^ 'B':i", "{'Ann'}"},
    };
    for (const auto& row : rows) {
        // The parentheses complete the selection before the second arrow takes the names. With "->
        // age > 30" the inner part yields the map of Ann and the whole text {'Ann'}.
        const std::string text = std::string("(") + people + " " + row.op + ") -> name";
        SCOPED_TRACE(text);
        const Outcome out = run(text.c_str());
        EXPECT_TRUE(out.ok) << out.error;
        EXPECT_EQ(out.text(), row.names);
    }
    // The selection itself: the one map of age 40.
    const Outcome out = run("{{'age': 40}, {'age': 20}, 5} -> age > 30");
    // The checks from here on are ASSERTs because the following lines reach into the value and
    // need its type and size to be right.
    ASSERT_TRUE(out.ok) << out.error;
    ASSERT_EQ(out.value.type(), vvVVector);
    // A single hit still comes as a list of one map, not as the map itself.
    ASSERT_EQ(out.value.vectorSize(), 1);
    const VunVariant map = out.value.atVVector()[0];
    ASSERT_EQ(map.type(), vvMap);
    EXPECT_EQ(map.atMap().value("age").atInt(), 40);
}

TEST(EvalOperators, TextTestsAndPatterns) {
    // ~ searches a pattern anywhere in the text, ~^ compares the start, ~$ the end and ~~ looks
    // for a part; ":i" ignores case. An empty text matches no pattern in these rows, not even
    // 'x*', which could match nothing at all. Numbers are compared by their text, so 12345 starts
    // with 12.
    const Row rows[] = {
        {"'abc' ~ 'b'", "yes", ""},
        {"'abc' ~ '^b'", "no", ""},
        {"'abc' !~ '^b'", "yes", ""},
        {"'' ~ 'x*'", "no", ""},
        {"'' !~ 'x'", "yes", ""},
        {"'abc' ~ ('^' + 'a')", "yes", ""},
        {"'abc' ~^ 'AB':i", "yes", ""},
        {"'abc' ~^ 'AB'", "no", ""},
        {"'abc' !~^ 'AB'", "yes", ""},
        {"'abc' ~$ 'bc'", "yes", ""},
        {"'abc' !~$ 'bc'", "no", ""},
        {"'abc' ~~ 'B':i", "yes", ""},
        {"'abc' ~~ 'B'", "no", ""},
        {"'abc' !~~ 'x'", "yes", ""},
        {"12345 ~^ 12", "yes", ""},
        // A key that is no text indexes the value first for a pattern.
        {"{'ab', 'cd'} -> 2 ~ 'c'", "yes", ""},
        {"{'ab', 'cd'} -> 1 ~ 'c'", "no", ""},
        {"{'ab', 'cd'} -> 1 !~ 'c'", "yes", ""},
        {"{'ab'} -> 5 ~ 'c'", "null", "bad index '5'\n"},
    };
    checkRows(rows, int(std::size(rows)));
}

TEST(EvalOperators, ListsAndMaps) {
    // A key given twice keeps its last value. Values may be expressions, and looking up a key in
    // an empty list gives an empty list without an error.
    const Row rows[] = {
        {"{1, 'a', {2., null}}", "{1,'a',{2.,null}}", ""},
        {"{'a': 1, 'a': 2} -> a", "{2}", ""},
        {"{'k': 1 + 1} -> k", "{2}", ""},
        {"{} -> a", "{}", ""},
    };
    checkRows(rows, int(std::size(rows)));
    // Three pairs with two different keys: the map has size 2, and "a" holds the later 4.
    const Outcome out = run("{'a': 1, 'b': {2, 3}, 'a': 4}");
    ASSERT_TRUE(out.ok) << out.error;
    ASSERT_EQ(out.value.type(), vvMap);
    EXPECT_EQ(out.value.atMap().size(), 2);
    EXPECT_EQ(out.value.atMap().value("a").atInt(), 4);
}

TEST(EvalCatalogue, ExpressionTextsOfTheBuiltIns) {
    // Sum() and Max() over several numbers give a real ("6.", "5."), while a single argument comes
    // back unchanged, as in Sum(2). With a separator Sum() joins texts. Max(3, '10') compares as
    // numbers; as texts '3' would be the larger. Messages of the functions start with the function
    // name and, unlike those of the operators, end without a line break.
    const Row rows[] = {
        {"Sum({'a','b'}, ',')", "'a,b'", ""},
        {"Sum(1, 2, 3)", "6.", ""},
        {"Sum(2)", "2", ""},
        {"Max(3, '10')", "10", ""},
        {"Max({1, 5, 2})", "5.", ""},
        {"Log(8, 2)", "3.", ""},
        {"Log(8, 1)", "null",
         "[Log]: argument 2 should be not equal 1 [this error message will be only reported once]"},
        {"Floor(2.7)", "2", ""},
        {"Ceil(-2.7)", "-2", ""},
        {"Sign(-0.0)", "0", ""},
        {"String(5, '%03d')", "'005'", ""},
        {"String(5, '%s')", "'5'", ""},
        {"String('x')", "null",
         "[String]: argument 1 has wrong type type [this error message will be only reported "
         "once]"},
        {"Split('a,,b', ',')", "{'a','','b'}", ""},
        {"Split('a')", "null",
         "[Split]: 2 arguments expected [this error message will be only reported once]"},
        {"Normalize({1., 2., 3.})", "null",
         "[Normalize]: vuneval argument mismatch: 2 arguments required [this error message "
         "will be only reported once]"},
        {"Sqrt(Real('ND'))", "Real('ND')", ""},
        {"Max({})", "null", ""},
        {"Nof({1, 2, 3})", "3", ""},
        {"Pi > 3", "yes", ""},
    };
    checkRows(rows, int(std::size(rows)));
}

// The values are divided by the range, 3 - 1 = 2, and not shifted to start at 0: 1, 2, 3 become
// 0.5, 1, 1.5.
TEST(EvalCatalogue, NormalizeByRange) {
    const Outcome out = run("Normalize({1., 2., 3.}, 'range')");
    ASSERT_TRUE(out.ok) << out.error;
    ASSERT_EQ(out.value.type(), vvRVector);
    // A reference into the outcome, usable as long as `out` lives.
    const NumVector<double>& v = out.value.atRVector();
    ASSERT_EQ(v.size(), 3);
    EXPECT_DOUBLE_EQ(v[0], 0.5);
    EXPECT_DOUBLE_EQ(v[1], 1.0);
    EXPECT_DOUBLE_EQ(v[2], 1.5);
}

TEST(EvalCatalogue, ASecondArgumentCountErrorRecordsNothingMore) {
    // The messages belong to the catalogue that the evaluators share, not to one evaluator.
    // Without this reset, messages of earlier tests would spoil the count checked below.
    VunEval::resetErrorCount(nullptr);
    VunEval eval;
    ASSERT_TRUE(eval.setExpression("Split('a')"));
    VunString error;
    VunVariant v;
    EXPECT_FALSE(eval.eval(v, &error));
    // By itself this call would be refused for its own missing argument, as the row in the table
    // above shows.
    ASSERT_TRUE(eval.setExpression("Normalize({1.})"));
    EXPECT_FALSE(eval.eval(v, &error));
    // The catalogue keeps its messages until the next reset: the second
    // evaluator reports the first message again, and no second one is kept.
    EXPECT_EQ(shown(error),
              "[Split]: 2 arguments expected [this error message will be only reported once]");
    EXPECT_EQ(VunEval::builtins->messageIO().messages().size(), 1);
    // Leaves the shared record empty for the tests that follow.
    VunEval::resetErrorCount(nullptr);
    EXPECT_EQ(VunEval::builtins->messageIO().messages().size(), 0);
}

// The calls inside the list are carried out while the text is parsed, so the root is a constant
// before eval() is ever called. Nof() of a text counts its characters, 3 for 'abc'.
TEST(EvalCatalogue, CallsFoldedIntoListsAtParseTime) {
    VunEval::resetErrorCount(nullptr);
    VunEval eval;
    ASSERT_TRUE(eval.setExpression("{Sqrt(4), Nof('abc')}"));
    EXPECT_TRUE(eval.root()->isConstant());
    EXPECT_EQ(shown(eval.root()->value.toEvalString(nullptr)), "{2.,3}");
}

// A subclass answering two names: its own numbers are kept in the nodes at
// parse time, and evaluated per call with the argument values.
namespace {

// funcHash() is asked for a name while parsing and returns a number; funcI() later gets that
// number instead of the name. The two must agree: 0 is x, 1 is twice.
class TwoNames : public VunEval {
public:
    // The result type is set for the two own names alone. Other names get -2 and leave `type`
    // untouched.
    int funcHash(const VunString& name, int, VunVariantType& type) override {
        if (name == "x") {
            type = vvInt;
            return 0;
        }
        if (name == "twice") {
            type = vvInt;
            return 1;
        }
        return -2;
    }
    // The method is const, so the counter it raises has to be mutable.
    VunVariant funcI(int index, const VunVariantVector& args) const override {
        ++calls;
        if (index == 0) return VunVariant(x);
        // A call of twice without an argument gives 0 instead of reading a missing element.
        return VunVariant(args.size() > 0 ? 2 * args[0].toInt(nullptr) : 0L);
    }
    long x = 0;
    mutable int calls = 0;
};

}  // namespace

TEST(EvalSubclass, NamesResolvedOnceAndEvaluatedPerCall) {
    TwoNames eval;
    ASSERT_TRUE(eval.setExpression("twice(x + 1) + twice(twice(x))"));
    // The text is parsed once before the loop, so a changed x shows only if the name is evaluated
    // again in each pass.
    for (long x : {0L, 1L, 5L}) {
        SCOPED_TRACE(x);
        eval.x = x;
        // twice(x + 1) is 2 * (x + 1) and twice(twice(x)) is 4 * x; for x = 5 that makes 12 + 20 =
        // 32.
        EXPECT_EQ(eval.eval().atInt(), 2 * (x + 1) + 4 * x);
    }
    // One evaluation calls funcI() five times: three times for twice and two for x. The total of
    // 15 also shows that parsing this text made no call.
    EXPECT_EQ(eval.calls, 3 * 5);
    // Inside a list folded while parsing, own names give Null.
    ASSERT_TRUE(eval.setExpression("{x, 1}"));
    // No error is reported for x here, because funcHash() knows the name; a plain evaluator
    // refuses such a list.
    EXPECT_EQ(shown(eval.root()->value.toEvalString(nullptr)), "{null,1}");
}
