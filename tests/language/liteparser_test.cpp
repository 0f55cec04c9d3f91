// The run-time substitution parser: expansion of "$" strings, the table
// form, the list evaluation, the limits and the recorded errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "arrays/collectionvalues.h"
#include "base/exceptions.h"
#include "language/liteparser.h"
#include "values/foldervalue.h"
#include "tests/language/parsertest.h"

namespace {

int intOf(Value* v) { return static_cast<int>(integerOperand(v->getValue(nullptr))); }

// A built-in that answers the sum of its integer arguments and remembers
// how many it got.
class SumFunction : public BuildFunctionValue {
public:
    SumFunction() : BuildFunctionValue(VunString("f"), nullptr) {}
    Value* run(int n, Value** arguments, Interpreter*) override {
        lastCount = n;
        int sum = 0;
        for (int i = 0; i < n; ++i)
            sum += static_cast<int>(integerOperand(arguments[i]->getValue(nullptr)));
        Value* v = new IntValue(sum);
        v->addRef();
        return v;
    }
    int lastCount = -1;
};

// A built-in that expands "$x" itself while it runs, and answers the
// length of what it got.
class NestedFunction : public BuildFunctionValue {
public:
    NestedFunction() : BuildFunctionValue(VunString("g"), nullptr) {}
    Value* run(int, Value**, Interpreter* I) override {
        VunString inner;
        Value* v = new IntValue(evalString("$x", inner, false, I));
        v->addRef();
        return v;
    }
};

// A built-in that runs out of memory, as an operation inside a
// substitution may.
class ThrowingFunction : public BuildFunctionValue {
public:
    ThrowingFunction() : BuildFunctionValue(VunString("h"), nullptr) {}
    Value* run(int, Value**, Interpreter*) override { throw EOutOfMemory(); }
};

class LiteParserTest : public parsertest::ParserFixture {
protected:
    void SetUp() override {
        ParserFixture::SetUp();
        defineVariable("x", new IntValue(7));
        defineVariable("s", new StringValue("$(1+1)"));
        defineVariable("t", new StringValue("a"));
        auto* list = new CollectionValue(0, nullptr);
        list->Insert(new IntValue(10), "", -1, false);
        list->Insert(new IntValue(20), "b", -1, false);
        defineVariable("a", list);
        sum = new SumFunction();
        shell->objects->Insert(sum);
        shell->objects->Insert(new NestedFunction());
        shell->objects->Insert(new ThrowingFunction());
    }

    std::string expand(const char* text, bool singleQuote = false) {
        VunString result;
        const int length = evalString(text, result, singleQuote, nullptr);
        EXPECT_EQ(length, result.length());
        return result.cs();
    }

    // `body` repeated `n` times, separated by `sep`.
    static std::string repeat(const std::string& body, int n, const char* sep) {
        std::string text;
        for (int i = 0; i < n; ++i) text += (i > 0 ? sep : "") + body;
        return text;
    }

    SumFunction* sum = nullptr;
};

TEST_F(LiteParserTest, ExpandsEachFormOrLeavesItInPlace) {
    struct Row {
        const char* text;
        const char* expected;
        bool singleQuote;
    };
    const Row rows[] = {
        {"$(1+2)", "3", false},
        {"<$(2*3-1)>", "<5>", false},
        {"$(1<2)", "$(1<2)", false},  // comparisons give no value
        {"$(x == 7)", "$(x == 7)", false},
        {"\\$(1+2)", "\\$(1+2)", false},  // the backslash stays too
        {"'$(1+2)'", "'$(1+2)'", false},
        {"'$(1+2)'", "'3'", true},
        {"x=$x;", "x=7;", false},
        {"\"$x\"", "\"7\"", false},
        {"$a.b", "20", false},
        {"$a[2]", "20", false},
        {"$(x).b", "7.b", false},  // parenthesised: no suffixes
        {"$f(1,2)", "3", false},
        {"$f()", "0", false},
        {"$(-x)", "-7", false},
        {"$(x - 2 * 3)", "1", false},
        {"${1}", "${1}", false},
        {"cost $", "cost $", false},
        {"$1 and $ x", "$1 and $ x", false},
        {"$s", "$(1+1)", false},          // inserted text is not rescanned
        {"$(t + \"$x\")", "a$x", false},  // the inner one overlaps: skipped
        {"", "", false},
        {"$(1+", "$(1+", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(expand(row.text, row.singleQuote), row.expected);
    }
    EXPECT_EQ(messages, "");
}

TEST_F(LiteParserTest, AnExpansionInsideASubstitutionUsesAParserOfItsOwn) {
    EXPECT_EQ(expand("$g() $x $g()"), "1 7 1");
}

TEST_F(LiteParserTest, FolderPathsNameTheirObjects) {
    auto* dir = new FolderValue("dir", shell->rootFolder, true);
    shell->objects->Insert(dir);
    dir->table->Insert(new GlobalVariableValue("w", new IntValue(5)));
    auto* sub = new FolderValue("sub", dir, true);
    dir->table->Insert(sub);
    sub->table->Insert(new GlobalVariableValue("w", new IntValue(6)));
    EXPECT_EQ(expand("$dir.w $dir.sub.w"), "5 6");
    // A folder without a path is the folder itself.
    LiteParser parser("dir", shell->interpreter, false, nullptr);
    int end = 0;
    Value* v = parser.eval(end, 0);
    EXPECT_EQ(v, dir);
    if (v != nullptr) v->release();
}

TEST_F(LiteParserTest, TheInterpretersTableHoldsOneHundred) {
    SubstInfo table[LiteParser::kInterpreterSubsts];
    const std::string text = repeat("$x", LiteParser::kInterpreterSubsts + 1, " ");
    const int n = evalString(text.c_str(), table, LiteParser::kInterpreterSubsts, false, nullptr);
    EXPECT_EQ(n, LiteParser::kInterpreterSubsts);
    for (int i = 0; i < n; ++i) table[i].value->release();
}

TEST_F(LiteParserTest, AnUnknownNameStaysAndLeavesAnEmptyGlobal) {
    EXPECT_EQ(lookup("nowhere"), nullptr);
    EXPECT_EQ(expand("[$nowhere]"), "[$nowhere]");
    Value* made = lookup("nowhere");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getValue(nullptr)->type(), 0);
}

TEST_F(LiteParserTest, TheTableRecordsPositionsQuotesAndValues) {
    SubstInfo table[4];
    const char* text = "a $x \"$(x+1)\" $nothing $x";
    const int n = evalString(text, table, 4, false, nullptr);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(table[0].start, 2);
    EXPECT_EQ(table[0].length, 2);
    EXPECT_FALSE(table[0].inQuotes);
    EXPECT_EQ(table[1].start, 6);
    EXPECT_EQ(table[1].length, 6);
    EXPECT_TRUE(table[1].inQuotes);
    EXPECT_EQ(intOf(table[1].value), 8);
    EXPECT_EQ(table[2].start, 23);
    for (int i = 0; i < n; ++i) table[i].value->release();
}

TEST_F(LiteParserTest, AFullTableStopsRecording) {
    SubstInfo table[2];
    const int n = evalString("$x $x $x", table, 2, false, nullptr);
    EXPECT_EQ(n, 2);
    for (int i = 0; i < n; ++i) table[i].value->release();

    // The expanding form keeps 500: the 501st stays as written.
    const std::string text = repeat("$x", LiteParser::kMaxSubsts + 1, " ");
    const std::string expected = repeat("7", LiteParser::kMaxSubsts, " ") + " $x";
    EXPECT_EQ(expand(text.c_str()), expected);
}

TEST_F(LiteParserTest, ACallTakesAtMostOneHundredArguments) {
    const std::string fits = "$f(" + repeat("1", LiteParser::kMaxArgs, ",") + ")";
    EXPECT_EQ(expand(fits.c_str()), "100");
    EXPECT_EQ(sum->lastCount, 100);
    sum->lastCount = -1;
    const std::string over = "$f(" + repeat("1", LiteParser::kMaxArgs + 1, ",") + ")";
    EXPECT_EQ(expand(over.c_str()), over);
    EXPECT_EQ(sum->lastCount, -1);  // never called
}

TEST_F(LiteParserTest, AnIndexTakesAtMostFiveExpressions) {
    const std::string over = "$a[" + repeat("1", LiteParser::kMaxIndexes + 1, ",") + "]";
    EXPECT_EQ(expand(over.c_str()), over);
}

TEST_F(LiteParserTest, ListEvaluationYieldsAtMostNinetyNineValues) {
    LiteParser parser("1, 2+3, x", shell->interpreter, false, nullptr);
    Value** results = parser.eval();
    ASSERT_NE(results, nullptr);
    ASSERT_NE(results[2], nullptr);
    EXPECT_EQ(intOf(results[0]), 1);
    EXPECT_EQ(intOf(results[1]), 5);
    EXPECT_EQ(intOf(results[2]->getValue(nullptr)), 7);
    EXPECT_EQ(results[3], nullptr);

    const std::string fits = repeat("1", LiteParser::kMaxListValues, ",");
    parser.Reset(fits.c_str(), false, nullptr);
    results = parser.eval();
    ASSERT_NE(results, nullptr);
    EXPECT_NE(results[LiteParser::kMaxListValues - 1], nullptr);
    EXPECT_EQ(results[LiteParser::kMaxListValues], nullptr);

    const std::string over = repeat("1", LiteParser::kMaxListValues + 1, ",");
    parser.Reset(over.c_str(), false, nullptr);
    EXPECT_EQ(parser.eval(), nullptr);

    parser.Reset("1, 1 < 2", false, nullptr);
    EXPECT_EQ(parser.eval(), nullptr);
}

TEST_F(LiteParserTest, ConstantArraysTakeTheirElementType) {
    struct Row {
        const char* text;
        int type;
        int size;
    };
    const Row rows[] = {
        {"({1,2,3})", VTIarray, 3},       {"({1.5,2.5})", VTRarray, 2},
        {"({\"p\",\"q\"})", VTSarray, 2}, {"({1,\"p\"})", VTCollection, 2},
        {"({1,,2})", VTCollection, 3},  // an empty element is a null
        {"({k=1, 2})", VTIarray, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        LiteParser parser(row.text, shell->interpreter, false, nullptr);
        int end = 0;
        Value* v = parser.eval(end, 0);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type(), row.type);
        EXPECT_EQ(v->size(0, 0), row.size);
        EXPECT_EQ(end, static_cast<int>(std::strlen(row.text)));
        v->release();
    }
}

TEST_F(LiteParserTest, RecordsTheFirstRealError) {
    struct Row {
        const char* text;
        int code;
        const char* message;
    };
    const Row rows[] = {
        {"(1+", 4, ""},   {"()", 4, ""}, {"(1+2", 13, ""}, {"a.", 1, "'.member' field expected\n"},
        {"(1+2)", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        messages.clear();
        LiteParser parser(row.text, shell->interpreter, false, nullptr);
        int end = 0;
        Value* v = parser.eval(end, 0);
        EXPECT_EQ(parser.errorCode, row.code);
        EXPECT_EQ(messages, row.message);
        EXPECT_EQ(v != nullptr, row.code == 0);
        if (v != nullptr) v->release();
    }
}

TEST_F(LiteParserTest, TheEndStopsBeforeTheBlanksAfterTheExpression) {
    LiteParser parser("$x  rest", shell->interpreter, false, nullptr);
    int end = 0;
    Value* v = parser.eval(end, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(end, 2);
    v->release();
}

TEST_F(LiteParserTest, ContextAndLookUpChangeWhatANameGives) {
    ValueRef context(new IntValue(42));
    LiteParser parser("x", shell->interpreter, false, context.get());
    int end = 0;
    Value* v = parser.eval(end, 0);
    ASSERT_NE(v, nullptr);
    v->release();
    EXPECT_EQ(intOf(lookup("x")->getValue(nullptr)), 42);

    parser.Reset("x", false, nullptr);
    parser.lookUp = 0;
    v = parser.eval(end, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type(), VTString);
    v->release();
}

TEST_F(LiteParserTest, EvalCreatesVariablesAndTestExprIsFalse) {
    Value* v = Eval("fresh");
    ASSERT_NE(v, nullptr);
    EXPECT_NE(lookup("fresh"), nullptr);
    v->release();
    LiteParser parser("", shell->interpreter, false, nullptr);
    EXPECT_FALSE(parser.testExpr());
}

// An operation that throws inside a substitution leaves the exception to
// the instruction loop, which reports it; what the parser held on the way
// (here the variables x, t and a, each held once it is read) is released
// as it passes, and so are the substitutions a table recorded before it.
TEST_F(LiteParserTest, AThrowingOperationLeavesNothingHeld) {
    const char* const texts[] = {
        "$(x * h())",            // the left operand of "*"
        "$(x + h())",            // of "+"
        "$(x == h())",           // of a comparison
        "$(t * 2111111111111)",  // both operands of an operator that throws
        "$(1 - t * 2111111111111)",
        "$f(x, h())",  // the arguments read so far
        "$f(x, t * 2111111111111)",
        "$a[x, h()]",  // the indexed value and its indexes
        "$a[h()]",
        "$({x, a, h()})",  // the elements of a constant array
        "$x $t $(h())",    // substitutions recorded before the one that throws
    };
    Value* held[] = {lookup("x"), lookup("t"), lookup("a")};
    int counts[3];
    for (int k = 0; k < 3; ++k) counts[k] = held[k]->refCount();
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(expand(text), EOutOfMemory);
        SubstInfo table[4];
        EXPECT_THROW(evalString(text, table, 4, false, nullptr), EOutOfMemory);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(held[k]->refCount(), counts[k]);
    }
}

// A name standing for its own text (names not looked up) is a new string
// the operator's exception must not leave behind either; the sanitizer
// build reports one that is.
TEST_F(LiteParserTest, ANameAsTextIsReleasedWhenTheOperatorThrows) {
    const char* const texts[] = {"ne * 2111111111111", "{ne * 2111111111111}", "f(ne, h())"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        LiteParser parser(text, shell->interpreter, false, nullptr);
        parser.lookUp = 0;
        EXPECT_THROW(parser.eval(), EOutOfMemory);
        // The parser is used again after the exception.
        parser.Reset("1, 2", false, nullptr);
        Value** results = parser.eval();
        ASSERT_NE(results, nullptr);
        EXPECT_EQ(intOf(results[1]), 2);
    }
}

}  // namespace
