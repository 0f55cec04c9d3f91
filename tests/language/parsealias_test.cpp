// Alias declarations, alias expansion in the scanner's text, and the alias
// listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/language/exprcases.h"
#include "values/aliasvalue.h"

namespace {

using exprcases::Case;
using exprcases::ErrorRow;
using parsertest::push;

// Compiles short texts that declare and use aliases, then checks the instructions, the messages or
// the stored alias objects. The objects SetUp adds are names an alias declaration must refuse, so
// they have to exist before a text is compiled.
class ParseAliasTest : public exprcases::ExprFixture {
protected:
    void SetUp() override {
        ExprFixture::SetUp();
        // "list" serves twice: as the command the plain aliases expand to, and as a name that
        // "alias list 1" may not take over.
        defineCommand("list");
        // A variable bound to a type keeps its name.
        defineVariable("v", new IntValue(1))->typeBinding = VTInteger;
    }

    // Gives null both for an unknown name and for a name held by something other than an alias, so
    // a test can use it to show that a declaration failed.
    AliasValue* aliasNamed(const char* name) const {
        Value* found = lookup(name);
        return found != nullptr && found->type() == VTAlias ? static_cast<AliasValue*>(found)
                                                            : nullptr;
    }

    // The listing of `text` compiled alone.
    std::string listingOf(const char* text) {
        // A failed compile is recorded with its messages but does not stop the test; the listing
        // is returned either way.
        EXPECT_TRUE(compile(text)) << messages;
        return listing();
    }

    // The parameters "p1,p2,...,pn" of a declaration.
    static std::string params(int n) {
        std::string text;
        for (int i = 1; i <= n; ++i)
            text += (i > 1 ? "," : "") + std::string("p") + std::to_string(i);
        return text;
    }
};

// The parameters are replaced as text before the expression is parsed. For "q(2)" the missing b
// becomes nothing, so "(a + 1 b)" reads "(2 + 1 )" and gives 3. Without parentheses the words are
// used for the parameters and also stay behind the expansion: "s 5" reads "5 + 5", and "pos 1 5"
// gives 5-1 followed by 1 and 5 themselves.
TEST_F(ParseAliasTest, UsesCompileAsTheirExpansion) {
    const std::vector<Case> cases = {
        {"alias sum(a,b) (a+b)\nsum(1, 2)", {push("3", 1)}},
        {"alias sum(a,b) (a+b)\nsum(b=2, a=1)", {push("3", 1)}},
        {"alias p(a, b=5) (a*b)\np(2)", {push("10", 1)}},                    // default text
        {"alias q(a,b) (a + 1 b)\nq(2)", {push("3", 1)}},                    // no default: empty
        {"alias r (1+2)\nr", {push("3", 1)}},                                // blank before "("
        {"alias s(a) a +\ns 5", {push("10", 1)}},                            // the words stay
        {"alias z 1\nalias z 2\nz", {push("2")}},                            // redeclared
        {"alias one 1\nalias inc(a) (a+1)\ninc(one)", {push("2", 1)}},       // nested use
        {"alias two 2\nalias f() (two*3)\nf()", {push("6", 1)}},             // no arguments
        {"alias pos $2-$1\npos 1 5", {push("4", 1), push("1"), push("5")}},  // positional
    };
    for (const Case& c : cases) expectCase(c);
}

// The text starts right after the name, so the blank before "list" belongs to it. What follows the
// use is untouched: "ls -x" becomes " list -x" and must compile to the same listing as the command
// written out.
TEST_F(ParseAliasTest, APlainAliasIsTheRestOfTheLine) {
    const std::string plain = listingOf("list -x");
    EXPECT_EQ(listingOf("alias ls list\nls -x"), plain);
    AliasValue* ls = aliasNamed("ls");
    ASSERT_NE(ls, nullptr);
    EXPECT_EQ(std::string(ls->text.cs()), " list");
    EXPECT_EQ(ls->named, 0);
}

// A default starts directly after its "=", which is why b keeps the leading blank in " 1 + 2". A
// parameter without "=" has an empty default. In the declaration of r the blank before "(" makes
// "(x)" part of the text instead of a parameter list.
TEST_F(ParseAliasTest, DeclarationsKeepNamesAndDefaultsAsWritten) {
    ASSERT_TRUE(compile("alias g(a, b= 1 + 2, c) body a b c\nalias r (x)")) << messages;
    AliasValue* g = aliasNamed("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->nParams, 3);
    EXPECT_EQ(std::string(g->names[1].cs()), "b");
    EXPECT_EQ(std::string(g->defaults[1].cs()), " 1 + 2");
    EXPECT_EQ(std::string(g->defaults[2].cs()), "");
    EXPECT_EQ(std::string(g->text.cs()), " body a b c");
    AliasValue* r = aliasNamed("r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->text.cs()), " (x)");
}

// The use has 9 characters and its expansion 6, so positions behind it lie 3 too low until the
// correction is added. source() must still give the text as it was typed.
TEST_F(ParseAliasTest, TheSpliceMovesTheOffsetCorrectionAndKeepsTheSource) {
    const char* text = "alias sum(a,b) (a+b)\nsum(1, 2)";
    prepare(text);
    ASSERT_TRUE(run()) << messages;
    EXPECT_EQ(parser->offsetCorrection, 9 - 6);  // "sum(1, 2)" became " (1+2)"
    EXPECT_STREQ(parser->scaner->source(), text);
}

// Thirty is the largest count accepted; the failure table below tries 31.
TEST_F(ParseAliasTest, ThirtyParametersAreAllowed) {
    const std::string text = "alias big(" + params(30) + ") 1";
    EXPECT_TRUE(compile(text.c_str())) << messages;
    ASSERT_NE(aliasNamed("big"), nullptr);
    EXPECT_EQ(aliasNamed("big")->nParams, 30);
}

TEST_F(ParseAliasTest, FailuresGiveTheirStatusAndMessage) {
    const std::string tooMany = "alias big(" + params(31) + ") 1";
    const std::vector<ErrorRow> rows = {
        {"alias 5", 1, " Error> wrong alias; ex.: alias ls list; alias sum(a,b) (a+b) (stdin:1)\n"},
        {"alias list 1", 1,
         " Error> wrong alias; ex.: alias ls list; alias sum(a,b) (a+b) (stdin:1)\n"},
        {"alias v 1", 1, " Error> name 'v' is busy: use different alias name (stdin:1)\n"},
        {"alias w(a, \"\") 1", 1,
         " Error> wrong parameter in 'alias name(arg1,arg2..) ..' expression (stdin:1)\n"},
        {"alias sum(a,b) (a+b)\nsum(c=1)", 1,
         " Error> unknown argument 'c' in alias 'sum' (stdin:2)\n"},
        {tooMany.c_str(), 1, " Error> too many parameters in alias 'big' (stdin:1)\n"},
        {"alias ls ls -l\nls", 1, " Error> recursive alias 'ls' (stdin:2)\n"},
        // The use again inside the expansion, not at its start.
        {"alias sum(a,b) (a+b)*sum(2, 3)\nsum(1, 2)", 1,
         " Error> recursive alias 'sum' (stdin:2)\n"},
        {"alias a1 (b1+1)\nalias b1 (a1*2)\na1", 1, " Error> recursive alias 'a1' (stdin:3)\n"},
        // The line end before a use stays: later lines keep their numbers.
        {"alias one 1\n  one\n)", 1, " Error> syntax error near ')' (stdin:3)\n"},
    };
    expectErrors(rows);
    // The refused declarations must not leave a half-built alias behind.
    EXPECT_EQ(aliasNamed("big"), nullptr);
    EXPECT_EQ(aliasNamed("w"), nullptr);
}

// Each "two" brings in two uses of "one", so 300 lines make 900 expansions. A recursion check that
// merely counted expansions, without noticing that the earlier ones have ended, could refuse this
// text.
TEST_F(ParseAliasTest, ManyUsesOneAfterAnotherAreNotRecursion) {
    std::string text = "alias one 1\nalias two (one+one)\nx = 0";
    for (int i = 0; i < 300; ++i) text += "\nx = two";
    EXPECT_TRUE(compile(text.c_str())) << messages;
}

TEST_F(ParseAliasTest, StrictModeRefusesARedefinition) {
    ASSERT_TRUE(compile("alias z 1")) << messages;
    prepare("alias z 2");
    // Set between prepare and run, so that it applies to the parser that compiles this text. The
    // first declaration was compiled before it and is the one that must survive.
    parser->strict = true;
    messages.clear();
    EXPECT_FALSE(run());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(messages, " Error> redefinition of alias 'z' (stdin:1)\n");
    EXPECT_EQ(std::string(aliasNamed("z")->text.cs()), " 1");
}

// The unknown argument c is found while the use is being expanded. Both the length of the
// scanner's text and the offset correction must then be those from before the run, or later
// positions would be wrong.
TEST_F(ParseAliasTest, AFailedExpansionLeavesTheTextAsItWas) {
    prepare("alias sum(a,b) (a+b)\nsum(c=1)");
    const int length = parser->scaner->length();
    EXPECT_FALSE(run());
    EXPECT_EQ(parser->scaner->length(), length);
    EXPECT_EQ(parser->offsetCorrection, 0);
}

// After "show alias" the name has to reach the command as the alias object itself, so the test
// looks for a push whose operand is that very pointer. Expansion must be on again afterwards,
// otherwise later statements would not expand their aliases.
TEST_F(ParseAliasTest, ShowAliasShowsTheAliasInsteadOfExpandingIt) {
    ASSERT_TRUE(compile("alias ls list")) << messages;
    AliasValue* ls = aliasNamed("ls");
    ASSERT_TRUE(compile("show alias ls")) << messages;
    bool pushed = false;
    for (const VunInstr* instr : emitted())
        if (isPushInstr(instr) && instr->operand == ls) pushed = true;
    EXPECT_TRUE(pushed) << listing();
    EXPECT_EQ(emitted().front()->operand, shell->showCommand);
    EXPECT_TRUE(parser->aliasExpansion);
}

// Calls aliasI directly, with the lexem set by hand to the alias. With expansion off it answers 1
// and pushes the alias object, leaving "list" out of the code.
TEST_F(ParseAliasTest, WithExpansionOffAnAliasIsAnOperand) {
    ASSERT_TRUE(compile("alias ls list")) << messages;
    prepareAtFirstToken("ls");
    parser->aliasExpansion = false;
    parser->lexem = Lexem(LexAlias, static_cast<VunObjectValue*>(aliasNamed("ls")));
    EXPECT_EQ(parser->aliasI(), 1);
    expectCode({push("ls")});
}

}  // namespace
