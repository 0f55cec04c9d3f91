// The prompt loop, the prompt text and the listings of locals and reserved
// words. The loop reads from a pipe; most tests record the statements it
// hands to the run-buffer routine, the last ones compile and run them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "language/parser.h"
#include "shell/sources.h"
#include "tests/shell/consoleinput.h"
#include "tests/shell/promptfixture.h"
#include "values/aliasvalue.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/rwords.h"
#include "values/wordvalues.h"

namespace {

// What the prompt loop handed to one run.
struct TypedRun {
    // Holds "<null>" when the routine was handed a null pointer, so that case stays distinct from
    // an empty buffer.
    std::string text;
    std::string name;
    int show;
    // Records only whether the folder pointer was non-null; the folder's name is not kept.
    bool folderGiven;
    bool interactive;  // the compiler's interactive flag during the run
    bool ownCompiler;  // the shell's compiler was passed
};

class PromptLoopTest : public PromptFixture {
protected:
    void SetUp() override {
        PromptFixture::SetUp();
        // The three tables are static and outlive each test object, so what an earlier test left
        // is dropped here.
        runs().clear();
        statuses().clear();
        quitOn().clear();
    }

    // Stands in for the run-buffer routine: records the statement, frees
    // its text, and answers the status the test set for that text (0
    // otherwise); a text in `quitOn` ends the session as quit would.
    void recordRuns() {
        I->runBuffer = [](Interpreter* interp, Parser* parser, char* name, char* text, int,
                          int show, char* folder) {
            // The text is copied before it is freed; every later use in this routine goes through
            // the copy.
            std::string statement = text != nullptr ? text : "<null>";
            std::free(text);
            // The compiler's flag has to be sampled here, during the run: once the loop has
            // returned it is false again, as the first loop test checks.
            runs().push_back({statement, name, show, folder != nullptr,
                              parser != nullptr && parser->incompleteAllowed,
                              parser != nullptr && parser == interp->shell->parser});
            // The flag is raised before the routine returns, so the loop finds it set when it gets
            // control back. `count` and `find` look a text up without adding an entry for it.
            if (quitOn().count(statement) != 0) QuitShell = 1;
            auto status = statuses().find(statement);
            return status != statuses().end() ? status->second : 0;
        };
    }
    // The texts of the recorded runs.
    static std::vector<std::string> texts() {
        std::vector<std::string> all;
        for (const TypedRun& run : runs()) all.push_back(run.text);
        return all;
    }

    static std::vector<TypedRun>& runs() {
        static std::vector<TypedRun> recorded;
        return recorded;
    }
    static std::map<std::string, int>& statuses() {
        static std::map<std::string, int> table;
        return table;
    }
    static std::map<std::string, bool>& quitOn() {
        static std::map<std::string, bool> table;
        return table;
    }
};

using Texts = std::vector<std::string>;

// ---- the loop ------------------------------------------------------------------------------

TEST_F(PromptLoopTest, EachLineRunsAsATypedStatement) {
    recordRuns();
    ConsoleInput input("x = 1\ny = 2\n");
    shell->promptMode(false);
    EXPECT_EQ(texts(), (Texts{"x = 1", "y = 2"}));
    for (const TypedRun& run : runs()) {
        EXPECT_EQ(run.name, "stdin");
        EXPECT_EQ(run.show, 1);
        EXPECT_FALSE(run.folderGiven);
        EXPECT_TRUE(run.interactive);
        EXPECT_TRUE(run.ownCompiler);
    }
    // The flag was true during both runs, so finding it false now shows that the loop puts it back
    // on its way out.
    EXPECT_FALSE(shell->parser->incompleteAllowed);
    // The editor echoes each typed line and its end.
    EXPECT_EQ(out, "/vun> x = 1\n/vun> y = 2\n/vun> \n");
    // Two statements give three prompts in the output above: the third is shown before the loop
    // finds the input at its end, and only a line end follows it. That last, empty read leaves
    // nothing in the history.
    EXPECT_EQ(history(), "x = 1|y = 2|");
}

TEST_F(PromptLoopTest, EndOfInputEndsTheLoopThroughQuit) {
    recordRuns();
    ConsoleInput input("");
    // Starts at a failure value, so that the 0 expected below can only come from the loop's own
    // ending.
    shell->exitStatus = 1;
    shell->promptMode(false);
    // The end of the input raises the quit and stop flags directly; no statement passes through
    // the run-buffer routine for it.
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(QuitShell, 1);
    EXPECT_EQ(I->stopFlag, 1);
    EXPECT_EQ(shell->exitStatus, 0);
}

TEST_F(PromptLoopTest, ContinuationLinesJoinWithALineEnd) {
    // The final backslash of a line is replaced by a line end and the next line is appended: "a\",
    // "b\", "c" run as one text "a\nb\nc". While more is awaited the prompt is a single blank. In
    // the row with two backslashes one of them stays in the statement.
    const struct {
        const char* typed;
        Texts ran;
        const char* shown;
    } rows[] = {
        {"a = 1 + \\\n2\n", {"a = 1 + \n2"}, "/vun> a = 1 + \\\n 2\n/vun> \n"},
        {"a\\\nb\\\nc\n", {"a\nb\nc"}, "/vun> a\\\n b\\\n c\n/vun> \n"},
        // Only the last of two backslashes asks for more.
        {"s = \"\\\\\n\"\n", {"s = \"\\\n\""}, "/vun> s = \"\\\\\n \"\n/vun> \n"},
        {"\\\n\n", {"\n"}, "/vun> \\\n \n/vun> \n"},
    };
    recordRuns();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        // The end of each row's input leaves `QuitShell` at 1, and a loop entered with that flag
        // set runs nothing, so it is cleared along with the records and the output. The history is
        // deliberately not cleared.
        runs().clear();
        out.clear();
        QuitShell = 0;
        ConsoleInput input(row.typed);
        shell->promptMode(false);
        EXPECT_EQ(texts(), row.ran);
        EXPECT_EQ(out, row.shown);
    }
    // The history gathers over all four rows. It stores the lines as typed, backslash included,
    // and not the joined statement: the first row adds "a = 1 + \" and "2" as two entries. The
    // empty second line of the last row adds none.
    EXPECT_EQ(history(), "a = 1 + \\|2|a\\|b\\|c|s = \"\\\\|\"|\\|");
}

TEST_F(PromptLoopTest, AContinuationCutOffByTheEndOfInputDoesNotRun) {
    recordRuns();
    // The input stops right after a line that asks for more. The half statement is dropped, and
    // the loop ends as it does at any end of input.
    ConsoleInput input("a = 1 + \\\n");
    shell->promptMode(false);
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(QuitShell, 1);
}

TEST_F(PromptLoopTest, QuitAllEndsTheLoopWithoutRunningAnything) {
    recordRuns();
    ConsoleInput input("x = 1\nquit all\ny = 2\n");
    shell->promptMode(false);
    EXPECT_EQ(texts(), (Texts{"x = 1"}));
    // Unlike the end of the input, "quit all" leaves both the quit flag and the stop flag at 0;
    // the loop simply returns. The line after it is still in the pipe, so the loop reads no
    // further than the line it is handling.
    EXPECT_EQ(QuitShell, 0);
    EXPECT_EQ(I->stopFlag, 0);
    EXPECT_EQ(input.unread(), "y = 2\n");
}

TEST_F(PromptLoopTest, QuitAllWithBlanksAroundItIsAStatement) {
    recordRuns();
    // The match is on the exact line: one blank before or after makes it an ordinary statement,
    // passed on with its blanks. The loop then ends because the input does.
    ConsoleInput input(" quit all \nquit all \n");
    shell->promptMode(false);
    EXPECT_EQ(texts(), (Texts{" quit all ", "quit all "}));
}

TEST_F(PromptLoopTest, AnIncompleteStatementIsHeldUntilItIsComplete) {
    recordRuns();
    // An open status makes the loop keep the text, append the next line after a line end and hand
    // the whole over again, so the second key is the joined text. The third text has no entry and
    // answers 0, which empties the held text; "y = 1" therefore arrives alone.
    statuses()["for i = 1, 2"] = EvalOpenFor;
    statuses()["for i = 1, 2\nx = i"] = EvalOpenFor;
    ConsoleInput input("for i = 1, 2\nx = i\nendfor\ny = 1\n");
    shell->promptMode(false);
    EXPECT_EQ(texts(), (Texts{"for i = 1, 2", "for i = 1, 2\nx = i", "for i = 1, 2\nx = i\nendfor",
                              "y = 1"}));
}

TEST_F(PromptLoopTest, ASyntaxErrorDropsTheHeldText) {
    recordRuns();
    // `EvalOpenIf` holds "if x" for the next line. `EvalParen` is no open status, so the joined
    // text is discarded and "y = 1" starts afresh.
    statuses()["if x"] = EvalOpenIf;
    statuses()["if x\n)"] = EvalParen;
    ConsoleInput input("if x\n)\ny = 1\n");
    shell->promptMode(false);
    EXPECT_EQ(texts(), (Texts{"if x", "if x\n)", "y = 1"}));
}

TEST_F(PromptLoopTest, AnEmptyLineRunsAnEmptyBuffer) {
    recordRuns();
    ConsoleInput input("\n");
    shell->promptMode(false);
    // An empty line reaches the routine as a real, empty buffer: a null pointer would have been
    // recorded as "<null>". The history skips it.
    EXPECT_EQ(texts(), (Texts{""}));
    EXPECT_EQ(history(), "");
}

TEST_F(PromptLoopTest, ARunThatEndsTheSessionEndsTheLoop) {
    recordRuns();
    quitOn()["quit"] = true;
    ConsoleInput input("quit\nx = 1\n");
    shell->promptMode(false);
    EXPECT_EQ(texts(), (Texts{"quit"}));
    // The flag is tested after the run and before another read, so the second line stays in the
    // pipe.
    EXPECT_EQ(input.unread(), "x = 1\n");
}

TEST_F(PromptLoopTest, AnEndedSessionDoesNotStartTheLoop) {
    recordRuns();
    ConsoleInput input("x = 1\n");
    // A line is waiting in the pipe, so the empty record below is due to the flag and not to
    // missing input. The missing "ls" shows that the flag is also tested before the aliases are
    // defined.
    QuitShell = 1;
    shell->promptMode(true);
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(out, "");
    EXPECT_EQ(shell->objects->atObj("ls", false), nullptr);
}

TEST_F(PromptLoopTest, TheSessionLoopDefinesTheAliasesLsAndRm) {
    recordRuns();
    // With the shell's own flags at 0, the aliases can pass the check below only if the loop gives
    // them the ordinary flags itself.
    shell->objectFlags = 0;  // as after start-up
    ConsoleInput input("");
    shell->promptMode(true);
    const struct {
        const char* name;
        const char* text;
    } rows[] = {{"ls", "list"}, {"rm", "delete"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* alias = dynamic_cast<AliasValue*>(shell->objects->atObj(row.name, false));
        ASSERT_NE(alias, nullptr);
        EXPECT_STREQ(alias->text.cs(), row.text);
        // Masking first requires each ordinary bit to be set while letting other bits be present.
        EXPECT_EQ(alias->flags() & kOrdinaryFlags, kOrdinaryFlags);
    }
}

// ---- typed statements compiled and run --------------------------------------------------------

class TypedStatementTest : public PromptLoopTest {
protected:
    void SetUp() override {
        // The base set-up creates the console capture, the shell and `I`, all of which the lines
        // below build on.
        PromptLoopTest::SetUp();
        // The interpreter's writers reach the console; output stays captured.
        hooks = std::make_unique<HooksGuard>();
        I->makeCurrent();
        I->runBuffer = std_run_buffer_routine;
        // The reserved words, as the catalogue registers them.
        for (int word = 0; word < kRwdStrCount - 1; ++word)
            shell->objects->Insert(new RWordValue(rwdStr[word], word));
    }
    void TearDown() override {
        // The shell is taken down while the hooks are still installed; the guard is released only
        // afterwards.
        PromptLoopTest::TearDown();
        hooks.reset();
    }

    std::unique_ptr<HooksGuard> hooks;
};

TEST_F(TypedStatementTest, ABlockSplitOverLinesRunsOnceWhenItCloses) {
    // The sum goes 0, 1, 3, 6, and 6 is printed once, so the incomplete attempts changed nothing.
    // In the echo, "endfor" is typed behind an indentation of two: eight backspaces go back over 2
    // + 6 columns, "endfor  " rewrites the word and blanks its old tail, and two more backspaces
    // put the cursor right behind the word.
    ConsoleInput input("s = 0\nfor i = 1, 3\ns = s + i\nendfor\ns\n");
    shell->promptMode(false);
    // "endfor" moves one level left as it is typed.
    EXPECT_EQ(out,
              "/vun> s = 0\n/vun> for i = 1, 3\n/for>   s = s + i\n"
              "/for>   endfor\b\b\b\b\b\b\b\bendfor  \b\b\n/vun> s\n6\n/vun> \n");
    EXPECT_EQ(shell->exitStatus, 0);
    EXPECT_EQ(QuitShell, 1);
}

TEST_F(TypedStatementTest, AnEmptyLineRecordsASource) {
    ConsoleInput input("\n");
    // Taken before the loop, since the shell may already hold sources. The rise by exactly one
    // also shows that the end of the input records none.
    const int before = shell->sources->count;
    shell->promptMode(false);
    EXPECT_EQ(shell->sources->count, before + 1);
    EXPECT_EQ(out, "/vun> \n/vun> \n");
    EXPECT_EQ(shell->exitStatus, 0);
}

// ---- the prompt text ---------------------------------------------------------------------

TEST_F(PromptLoopTest, PromptEscapes) {
    // After the expanded pattern come two blanks per open level, so level 2 turns "/for> " into
    // "/for>     ". An escape that is not known, and a percent sign at the very end, stay as
    // written; "%#" vanishes, and "%%" gives one percent sign without starting a new escape, so
    // "%%p" shows "%p".
    const struct {
        const char* pattern;
        int status;
        int level;
        const char* prompt;
    } rows[] = {
        {"%p/%c> ", 0, 0, "/vun> "},
        {"%p/%c> ", EvalOpenFor, 1, "/for>   "},
        {"%p/%c> ", EvalOpenFor, 2, "/for>     "},
        {"%c", EvalOpenIf, 0, "if "},
        {"%c", EvalOpenWhile, 0, "whi"},
        {"%c", EvalOpenSwitch, 0, "swi"},
        {"%c", EvalOpenClass, 0, "cls"},
        {"%c", EvalOpenFunction, 0, "fun"},
        {"%c", EvalOpenMacro, 0, "mac"},
        {"%c", EvalOpenGoto, 0, "got"},
        {"%c", EvalOpenRemote, 0, "srv"},
        {"%c", EvalOpenTry, 0, "try"},
        {"%c", EvalOpenOther, 0, "..."},
        // A syntax error or a failed run is no open construct.
        {"%c", EvalParen, 0, "vun"},
        {"%c", 1, 0, "vun"},
        {"50%", 0, 0, "50%"},
        {"%x%", 0, 0, "%x%"},
        {"a%#b", 0, 0, "ab"},
        {"%%p", 0, 0, "%p"},
        {"", 0, 1, "  "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        setPrompt(row.pattern);
        // Status and level are set by hand in place of a loop run, and in every row, so that no
        // row inherits them from the one before.
        shell->parseStatus = row.status;
        shell->openLevel = row.level;
        EXPECT_STREQ(shell->vunPrompt().cs(), row.prompt);
    }
}

TEST_F(PromptLoopTest, PromptTimeIsHoursMinutesSeconds) {
    setPrompt("[%T]");
    const std::string prompt = shell->vunPrompt().cs();
    // Eight characters of time and two brackets make 10. The check must stop the test on failure,
    // because the loop below indexes the prompt by the length of `shape`.
    ASSERT_EQ(prompt.size(), 10u) << prompt;
    // A '0' here stands for any digit; other characters must match exactly.
    const std::string shape = "[00:00:00]";
    for (size_t i = 0; i < shape.size(); ++i) {
        SCOPED_TRACE(i);
        if (shape[i] == '0')
            EXPECT_TRUE(prompt[i] >= '0' && prompt[i] <= '9') << prompt;
        else
            EXPECT_EQ(prompt[i], shape[i]);
    }
}

TEST_F(PromptLoopTest, PromptShowsTheCurrentFolderPath) {
    auto* a = new FolderValue("a", shell->rootFolder, true);
    shell->objects->Insert(a);
    auto* b = new FolderValue("b", a, true);
    a->table->Insert(b);
    // "%p" adds nothing for the root, which leaves the pattern's own slash: "/vun> ". For the
    // nested folder it gives "/a/b", built by following the parents passed to the constructors.
    const struct {
        FolderValue* folder;
        const char* prompt;
    } rows[] = {{shell->rootFolder, "/vun> "}, {a, "/a/vun> "}, {b, "/a/b/vun> "}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.prompt);
        shell->currentFolder = row.folder;
        EXPECT_STREQ(shell->vunPrompt().cs(), row.prompt);
    }
    // The last row left the nested folder current; the root is put back before the fixture
    // destroys the shell.
    shell->currentFolder = shell->rootFolder;
}

TEST_F(PromptLoopTest, WithoutAPromptVariableOnlyTheIndentationShows) {
    // Without the variable there is no pattern to expand, yet the two blanks of the open level are
    // still added.
    shell->promptVar = nullptr;
    shell->openLevel = 1;
    EXPECT_STREQ(shell->vunPrompt().cs(), "  ");
}

// ---- listings -----------------------------------------------------------------------------

TEST_F(TypedStatementTest, LocalListGivesTheRunningFunctionsLocalsInnermostFirst) {
    // The class whose name declares script functions.
    shell->objects->Insert(
        new ClassValue(VunString("function"), "fun", VTFunction, shell->classes));
    // Gives `f` two parameters and one local, and `g` a single parameter, with no name shared, so
    // each letter in the result tells which function it came from.
    ConsoleInput input("function f(a, b)\nlocal c\nendfunction\nfunction g(d)\nendfunction\n");
    shell->promptMode(false);
    auto* f = dynamic_cast<UserFunctionValue*>(shell->objects->atObj("f", false));
    auto* g = dynamic_cast<UserFunctionValue*>(shell->objects->atObj("g", false));
    ASSERT_NE(f, nullptr) << out;
    ASSERT_NE(g, nullptr);
    ValueRef builtin(new Value(kOrdinaryFlags));  // not a script function: passed over
    // Pushed from the outermost call to the innermost, so `g` counts as the running function.
    I->callStack->push(f);
    I->callStack->push(builtin.get());
    I->callStack->push(g);
    // The caller owns the returned list. It is built while the three entries are still on the call
    // stack.
    std::unique_ptr<TCollection> list(shell->LocalList());
    // Takes the three hand-made entries off by lowering the count, so the stack is as it was
    // before the fixture's teardown.
    I->callStack->count -= 3;

    std::string names;
    for (int i = 0; i < list->count; ++i) {
        auto* record = static_cast<VunObjectValue*>(list->items[i]);
        names += record->name.cs();
        EXPECT_EQ(record->owner, shell->objects);
    }
    // First `d` of `g`, then `f` with its parameters in order and its local last; the plain value
    // between them adds nothing.
    EXPECT_EQ(names, "dabc");
}

TEST_F(PromptLoopTest, LocalListIsEmptyWhenNoFunctionRuns) {
    // The result is an empty list, not a null pointer, so callers can read its count without a
    // test. The other two checks fix the capacity and growth step it is created with.
    std::unique_ptr<TCollection> list(shell->LocalList());
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->limit, 10);
    EXPECT_EQ(list->delta, 5);
}

TEST_F(PromptLoopTest, ReservedWordsAreListedByNumber) {
    // Each new word takes the number above the greatest one.
    const int first = rwords().addRword("promptListZeta");
    const int second = rwords().addRword("promptListAlpha");
    ASSERT_EQ(second, first + 1);
    shell->listLocalWords();
    const std::string firstLine = "promptListZeta " + std::to_string(first) + "\n";
    const std::string secondLine = "promptListAlpha " + std::to_string(second) + "\n";
    const size_t at = out.find(firstLine);
    ASSERT_NE(at, std::string::npos) << out;
    // The second line has to begin exactly where the first one ends, so nothing may be listed
    // between two neighbouring numbers.
    EXPECT_EQ(out.find(secondLine), at + firstLine.size()) << out;
}

}  // namespace
