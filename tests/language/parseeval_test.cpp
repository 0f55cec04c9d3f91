// Compile-time expansion of "$" strings: the pieces and values joined by
// adds (folding where both are constants), and the keep-apart form with
// its substitution records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/language/exprcases.h"

namespace parseeval_test {

namespace {

using exprcases::Case;
using exprcases::ErrorRow;
using parsertest::op;
using parsertest::push;
using parsertest::Row;

// Drives evalI directly with a string and compares what it appends to the code list. The variable
// x is defined so that "$x" stays a push resolved at run time, while substitutions built from
// constants alone can fold.
class ParseEvalTest : public exprcases::ExprFixture {
protected:
    void SetUp() override {
        ExprFixture::SetUp();
        defineVariable("x", new IntValue(7));
        defineBuiltin("Eval");
    }

    // Expands `text` at the end of the code list; the instructions are
    // compared with `rows`.
    void expectExpansion(const char* text, bool keepApart, const std::vector<Row>& rows) {
        SCOPED_TRACE(text);
        prepareAtFirstToken("");
        // The rows of a test share one fixture, so text reported for an earlier row would
        // otherwise fail the final check that nothing was reported.
        messages.clear();
        EXPECT_TRUE(parser->evalI(VunString(text), nullptr, keepApart)) << messages;
        expectCode(rows);
        EXPECT_EQ(messages, "");
    }

    // The substitution record of emitted instruction `i`.
    void expectRecord(int i, int code, int length, int offset, int quoted) {
        // `i` counts emitted instructions from 0; at() turns it into an address in the whole code
        // list.
        const VunInstr* record = shell->code->at(at(i));
        EXPECT_EQ(record->opCode, code);
        EXPECT_EQ(record->arg, kNoAddr);
        EXPECT_EQ(record->subst.length, length);
        EXPECT_EQ(record->subst.start, offset);
        EXPECT_EQ(record->substFlag, quoted);
    }
};

TEST_F(ParseEvalTest, PiecesAndValuesAreJoinedByAdds) {
    struct Row2 {
        const char* text;
        std::vector<Row> rows;
    };
    // Each value and each piece after the first gets its own add, and empty pieces are kept:
    // "$x$x" gives "" + x + "" + x + "", four adds in all. In "$(1+2)z" the sum is 3, and joining
    // it to "" and "z" leaves the single constant "3z".
    const Row2 rows[] = {
        {"a $x b", {push("\"a \""), push("x", 1), op(OcAdd), push("\" b\""), op(OcAdd)}},
        {"plain", {push("\"plain\"")}},
        {"", {push("\"\"")}},
        {"$ 5 $9 $", {push("\"$ 5 $9 $\"")}},  // not substitutions
        {"a\\$x", {push("\"a$x\"")}},          // the backslash stands for "$"
        {"$(1+2)z", {push("\"3z\"")}},         // constants fold
        {"$x$x",
         {push("\"\""), push("x", 1), op(OcAdd), push("\"\""), op(OcAdd), push("x", 1), op(OcAdd),
          push("\"\""), op(OcAdd)}},
        {"'$x'", {push("\"'\""), push("x", 1), op(OcAdd), push("\"'\""), op(OcAdd)}},
    };
    for (const Row2& row : rows) expectExpansion(row.text, false, row.rows);
}

TEST_F(ParseEvalTest, KeepApartRecordsEachSubstitution) {
    const char* text = "p $x \"$(x+1)\"";
    expectExpansion(text, true,
                    {push("x", 1), op(OcSubstFirst), push("x", 1), push("1"),
                     parsertest::opAny(OcAdd), op(OcSubst), push("\"p $x \"$(x+1)\"\"")});
    // In the text, "$x" starts at offset 2 and is 2 characters long. "$(x+1)" starts at offset 6,
    // is 6 long and stands between double quotes, so its flag is 1.
    expectRecord(1, OcSubstFirst, 2, 2, 0);
    expectRecord(5, OcSubst, 6, 6, 1);
}

TEST_F(ParseEvalTest, KeepApartLeavesEscapedDollarsAndPlainTextAlone) {
    // The backslash stays in the pushed text here, whereas the joined form drops it.
    expectExpansion("a \\$x", true, {push("\"a \\$x\"")});
    expectExpansion("plain", true, {push("\"plain\"")});
}

TEST_F(ParseEvalTest, EvalOfAConstantFoldsAtCompileTime) {
    // 2*3-1 is 5, so the pieces fold to "x5y" and no call is left in the code.
    const std::vector<Case> cases = {
        {"Eval(\"x$(2*3-1)y\")", {op(OcNop), push("\"x5y\"")}},
        {"Eval(\"none\")", {op(OcNop), push("\"none\"")}},
    };
    for (const Case& c : cases) expectCase(c);
}

TEST_F(ParseEvalTest, FailuresFailTheEmission) {
    const std::vector<ErrorRow> rows = {
        {"Eval(\"a $(1+2\")", 1, " Error> ')' expected (stdin:1)\n"},
        {"Eval(\"a $(1+)\")", 1, " Error> unexpected token ')' (stdin:1)\n"},
    };
    expectErrors(rows);
}

TEST_F(ParseEvalTest, TheCompilersOwnScannerComesBack) {
    prepareAtFirstToken("first second");
    // evalI scans the string with the parser it is called on, so the scanner, its position and the
    // current token are noted to show that the surrounding text can be parsed on from the same
    // place.
    const int position = parser->scaner->position();
    Scaner* own = parser->scaner;
    EXPECT_TRUE(parser->evalI(VunString("$x"), nullptr, false));
    EXPECT_EQ(parser->scaner, own);
    EXPECT_EQ(parser->scaner->position(), position);
    EXPECT_EQ(std::string(parser->lexem.AsString().cs()), "first");
    // The missing ")" makes the expansion fail halfway; the scanner must be put back on this path
    // too.
    EXPECT_FALSE(parser->evalI(VunString("$(x"), nullptr, false));
    EXPECT_EQ(parser->scaner, own);
    EXPECT_EQ(parser->scaner->position(), position);
}

}  // namespace

}  // namespace parseeval_test
