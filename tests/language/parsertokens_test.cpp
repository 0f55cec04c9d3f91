// The compiler's token reader: the conditional words choose the branches
// that the compile routines see, with and without code generation.
#include <gtest/gtest.h>

#include <string>

#include "base/hooks.h"
#include "language/parser.h"
#include "shell/sources.h"
#include "shell/vunsh.h"
#include "values/aliasvalue.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

// The hook lambdas below capture nothing, so they reach a fixture's text only through this
// file-level pointer. SetUp aims it at the current fixture and TearDown resets it to null.
std::string* captured = nullptr;

class TokenReaderTest : public testing::Test {
protected:
    void SetUp() override {
        captured = &output;
        // Appending rather than assigning lets a message that arrives in several writes end up
        // whole in output.
        vunHooks().outWrite = [](const char* bytes, size_t length) {
            captured->append(bytes, length);
        };
        vunHooks().outFlush = [] {};
        // The reserved words, as the catalogue registers them.
        for (int word = 0; word < kRwdStrCount - 1; ++word) {
            // The loop index becomes the word's number, so a word's position in rwdStr has to
            // equal its Rw constant; the check of token->op against RwIfdef further down depends
            // on it. The last table entry is left out.
            shell.objects->Insert(new RWordValue(rwdStr[word], word));
        }
        // DEBUG is defined, NODEF is not.
        shell.objects->Insert(new AliasValue("DEBUG", "1"));
    }
    void TearDown() override { captured = nullptr; }

    // Each parser starts with its own status and conditional stack, while the code and the object
    // table belong to the shell and are shared by all parsers of one test. The source name given
    // here is the one that messages show, as in "(stdin:1)".
    std::unique_ptr<Parser> parserOver(const char* text) {
        return std::make_unique<Parser>(Source::copyOf(text, "stdin"), nullptr, shell.code,
                                        shell.objects, false);
    }

    // The tokens the reader delivers up to the end of the text, blank
    // separated; "!" when a read failed. With `noEntries` every read must
    // leave the conditional stack empty.
    static std::string readAll(Parser& parser, bool noEntries = false) {
        std::string tokens;
        for (;;) {
            Lexem* token = parser.getLexem();
            if (noEntries) {
                // Checked ahead of both exits, so that the failing read and the one that delivers
                // the end are covered too.
                EXPECT_TRUE(parser.conditionals.empty());
            }
            // Must precede the look at token->kind, since a failed read has no token. The mark is
            // added without a blank: for "IFDEF DEBUG a ENDIF ENDIF" the result is "a!".
            if (token == nullptr) return tokens + "!";
            if (token->kind == LexEnd) return tokens;
            if (!tokens.empty()) tokens += " ";
            tokens += token->AsString().cs();
        }
    }

    // Members are destroyed in reverse order, so the guard, declared first, outlives both the
    // shell and the text.
    HooksGuard hooks;
    std::string output;
    VUNShell shell;
};

TEST_F(TokenReaderTest, ConditionalWordsChooseTheBranches) {
    // The row starting "IFDEF NODEF IFDEF DEBUG" shows that skipping has to count nested blocks.
    // The first ELSE and ENDIF belong to the inner block and only the second ELSE opens c; a skip
    // that stopped at the first ELSE would deliver b.
    const struct {
        const char* text;
        const char* tokens;
    } rows[] = {
        {"IFDEF DEBUG a ELSE b ENDIF c", "a c"},
        {"IFDEF NODEF a ELSE b ENDIF c", "b c"},
        {"IFNDEF DEBUG a ELSE b ENDIF c", "b c"},
        {"IFNDEF NODEF a ELSE b ENDIF c", "a c"},
        {"IFDEF DEBUG a ENDIF", "a"},
        {"IFDEF NODEF a ENDIF c", "c"},
        {"IFDEF X IFDEF Y ENDIF c ENDIF d", "d"},
        {"IFDEF NODEF a ELSE IFDEF DEBUG b ELSE c ENDIF ENDIF d", "b d"},
        {"IFDEF NODEF IFDEF DEBUG a ELSE b ENDIF ELSE c ENDIF d", "c d"},
        // An ELSE inside the skipped second branch changes nothing.
        {"IFDEF DEBUG a ELSE b ELSE c ENDIF d", "a d"},
        // Conditional words right after one another.
        {"IFDEF DEBUG ENDIF a", "a"},
        {"IFDEF DEBUG IFDEF DEBUG a ENDIF ENDIF b", "a b"},
        {"IFDEF NODEF a ENDIF IFDEF DEBUG b ENDIF", "b"},
        // Other reserved words pass.
        {"IFDEF DEBUG while ENDIF", "while"},
        // A block never closed is no error.
        {"IFDEF DEBUG a", "a"},
        {"IFDEF NODEF a ELSE b", "b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto parser = parserOver(row.text);
        EXPECT_EQ(readAll(*parser), row.tokens);
        EXPECT_EQ(parser->status, EvalNone);
    }
    // Checked once after the loop: output is never cleared here, so a message from any row would
    // still be in it.
    EXPECT_EQ(output, "");
}

TEST_F(TokenReaderTest, MisplacedWordsAndTooDeepNestingAreErrors) {
    // One IFDEF more than the ten allowed. The eleventh is met before a is reached, so the
    // expected token text is just "!".
    const std::string eleven = [] {
        std::string text;
        for (int i = 0; i < 11; ++i) text += "IFDEF DEBUG ";
        return text + "a";
    }();
    const struct {
        std::string text;
        const char* tokens;
        const char* message;
    } rows[] = {
        {"ENDIF a", "!", " Error> unexpected word 'ENDIF' (stdin:1)\n"},
        {"a ELSE b", "a!", " Error> unexpected word 'ELSE' (stdin:1)\n"},
        {"IFDEF DEBUG a ENDIF ENDIF", "a!", " Error> unexpected word 'ENDIF' (stdin:1)\n"},
        {eleven, "!", " Error> maximum number 10 of nested IFDEF-ENDIF exeeded (stdin:1)\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // The rows share the fixture's text, and each compares the whole of it with its own
        // message.
        output.clear();
        auto parser = parserOver(row.text.c_str());
        EXPECT_EQ(readAll(*parser), row.tokens);
        EXPECT_EQ(parser->status, EvalReported);
        EXPECT_EQ(output, row.message);
    }
}

TEST_F(TokenReaderTest, TenNestedBlocksAreAllowed) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "IFDEF DEBUG ";
    // The joined string dies at the end of this statement while the parser reads on after it, so
    // the source must hold characters of its own.
    auto parser = parserOver((text + "a").c_str());
    EXPECT_EQ(readAll(*parser), "a");
    // No ENDIF follows, so all ten entries are still on the stack when the text ends.
    EXPECT_EQ(parser->conditionals.size(), 10u);
}

TEST_F(TokenReaderTest, TextEndingInASkippedBranchFailsTheReadSilently) {
    for (const char* text : {"IFDEF NODEF a", "IFDEF DEBUG a ELSE b", "IFNDEF DEBUG"}) {
        SCOPED_TRACE(text);
        auto parser = parserOver(text);
        const std::string tokens = readAll(*parser);
        // Just the mark is compared, because the rows differ in what comes before it: the second
        // delivers a before its ELSE branch is skipped.
        EXPECT_EQ(tokens.back(), '!');
        // The status does not tell this failure from success, so a caller has to test the returned
        // pointer.
        EXPECT_EQ(parser->status, EvalNone);
    }
    EXPECT_EQ(output, "");
}

TEST_F(TokenReaderTest, EntriesArePushedAndPoppedWhileCodeIsGenerated) {
    auto parser = parserOver("IFDEF DEBUG a IFDEF NODEF x ELSE b ENDIF c ENDIF d");
    // In this text a block's entry is 2 while its IFDEF branch is read and 1 while its ELSE branch
    // is. At b the outer block gives 2 and the inner one, whose first branch was skipped, adds 1
    // on top.
    const struct {
        const char* token;
        std::vector<int> entries;
    } steps[] = {
        {"a", {2}},
        {"b", {2, 1}},
        {"c", {2}},
        {"d", {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.token);
        ASSERT_NE(parser->getLexem(), nullptr);
        EXPECT_STREQ(parser->lexem.AsString().cs(), step.token);
        EXPECT_EQ(parser->conditionals, step.entries);
    }
    // Both blocks were closed before d, so the call meets an empty stack and must leave it empty.
    parser->clearConditionals();
    EXPECT_TRUE(parser->conditionals.empty());
}

TEST_F(TokenReaderTest, WithoutCodeGenerationBranchesAreChosenButNoEntryIsKept) {
    // The last row has a stray ENDIF. With code generation it is reported as an unexpected word;
    // here no entries are kept to match it against, and it passes.
    const struct {
        const char* text;
        const char* tokens;
    } rows[] = {
        {"IFDEF DEBUG a ELSE b ENDIF c", "a c"},
        {"IFDEF NODEF a ELSE b ENDIF c", "b c"},
        {"IFDEF DEBUG a IFDEF NODEF x ELSE b ENDIF c ENDIF d", "a b c d"},
        {"IFDEF DEBUG ENDIF ENDIF a", "a"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto parser = parserOver(row.text);
        parser->setEmitting(false);
        EXPECT_EQ(readAll(*parser, true), row.tokens);
        EXPECT_EQ(parser->status, EvalNone);
    }
}

// A pass without code generation inside a block that the emitting pass
// opened: its own blocks do not disturb the emitting pass's entry.
TEST_F(TokenReaderTest, PassWithoutCodeGenerationLeavesTheEmittingEntries) {
    auto parser = parserOver("IFDEF NODEF x ELSE p IFDEF DEBUG a ELSE b ENDIF q ENDIF r");
    ASSERT_NE(parser->getLexem(), nullptr);
    EXPECT_STREQ(parser->lexem.AsString().cs(), "p");
    // The outer first branch was skipped, so p is read in the ELSE branch and the entry is 1.
    EXPECT_EQ(parser->conditionals, std::vector<int>{1});

    parser->setEmitting(false);
    for (const char* expected : {"a", "q"}) {
        ASSERT_NE(parser->getLexem(), nullptr);
        EXPECT_STREQ(parser->lexem.AsString().cs(), expected);
        EXPECT_EQ(parser->conditionals, std::vector<int>{1});
    }
    // Has to come before the next read: the ENDIF after q closes the block that the emitting pass
    // opened, and its entry is popped only while code is generated.
    parser->setEmitting(true);
    ASSERT_NE(parser->getLexem(), nullptr);
    EXPECT_STREQ(parser->lexem.AsString().cs(), "r");
    EXPECT_TRUE(parser->conditionals.empty());
}

TEST_F(TokenReaderTest, WithoutResolveOrReadTheTokenIsLeftAsItIs) {
    auto parser = parserOver("IFDEF NODEF a ENDIF b");
    // The second argument turns resolving on or off and the third says whether a new token is
    // read. Here the IFDEF is read but not acted on; the later call does the opposite with the
    // same token.
    Lexem* token = parser->getLexem(true, false, true);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->kind, LexRword);
    EXPECT_EQ(token->op, RwIfdef);
    // Resolving the token already read carries out the IFDEF.
    token = parser->getLexem(true, true, false);
    ASSERT_NE(token, nullptr);
    EXPECT_STREQ(token->AsString().cs(), "b");
}

TEST_F(TokenReaderTest, AliasesAreLeftAloneWhileExpansionIsOffOrSuppressed) {
    for (bool suppressed : {false, true}) {
        SCOPED_TRACE(suppressed);
        auto parser = parserOver("DEBUG");
        // The first round has expansion off and no suppression, the second has expansion on but
        // suppressed. Either way DEBUG must arrive as an alias token and not as its text 1.
        parser->aliasExpansion = suppressed;
        parser->aliasSuppression = suppressed;
        Lexem* token = parser->getLexem();
        ASSERT_NE(token, nullptr);
        EXPECT_EQ(token->kind, LexAlias);
        EXPECT_STREQ(token->AsString().cs(), "DEBUG");
    }
}

}  // namespace
