// The interpreter's message writers: the decorated error line, its source
// position, try-block collection, the error switch, muting, and the gated
// one-line writers; and the hooks that route the base writers through the
// running interpreter.
#include <gtest/gtest.h>

#include <string>

#include "base/vunmessages.h"
#include "interpreter_fixture.h"
#include "shell/vunio.h"
#include "tests/shell/consolecapture.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"

namespace {

using Messages = InterpreterFixture;

// Holds newlines inside the template and none at its end. The row using it expects the inner ones
// untouched and a single newline added after "</font>".
const char* const kWebFormat =
    "Content-type: text/html\n\n<br><font color=red> Error> %s (%F:%L) </font>";

TEST_F(Messages, ErrorLineIsDecoratedWithTheTemplateAndPosition) {
    struct Row {
        const char* source;    // null: an instruction without a source
        int line;              // 0-based
        const char* format;    // error.format; null: not registered (default)
        const char* message;   // the formatted message
        const char* expected;  // what vunout receives
    } rows[] = {
        {"script.vun", 2, nullptr, "bad thing\n", " Error> bad thing (script.vun:3)\n"},
        {"script.vun", 2, nullptr, "bad thing", " Error> bad thing (script.vun:3)\n"},
        {"script.vun", 0, nullptr, "two\n\n", " Error> two\n (script.vun:1)\n"},
        // "stdin" texts lose every "%F", "%L", ':' and "()" of the template
        {"stdin", 2, nullptr, "a:b (x)\n", " Error> a:b (x) \n"},
        {"stdin", 2, "%F%L: [%s] ()", "m", " [m] \n"},
        {nullptr, 4, nullptr, "no source", " Error> no source \n"},
        {"script.vun", 2, "E! %s", "m", "E! m\n"},
        {"script.vun", 2, "oops", "m", "oops\n"},
        {"script.vun", 2, "%s\n", "m\n", "m\n"},
        {"script.vun", 2, "", "m", "\n"},
        {"s.vun", 6, kWebFormat, "m\n",
         "Content-type: text/html\n\n<br><font color=red> Error> m (s.vun:7) </font>\n"},
        // the template is data: only the first "%s" and "%%" are directives
        {"script.vun", 2, "%d %n %s %s 100%% %", "m", "%d %n m %s 100% %\n"},
        // the message is inserted as it is, never formatted again
        {"script.vun", 2, nullptr, "50%s %d", " Error> 50%s %d (script.vun:3)\n"},
    };
    // A fresh shell per row: each row registers its own template.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        // gtest has already run SetUp once, so the shell must be deleted before a new one is made.
        // The last row's shell is left for gtest's own TearDown.
        TearDown();
        out.clear();
        SetUp();
        // A null format leaves the variable unregistered, which differs from registering "". The
        // empty template prints a bare newline, while the missing one gives the default
        // decoration.
        if (row.format != nullptr) setting("error.format", makeStringValue(row.format));
        const int at = addInstr(row.source, row.line);
        // The message travels as an argument of "%s", so a row such as "50%s %d" reaches the
        // writer as plain text.
        EXPECT_EQ(I->iwrer(shell->code->at(at), "%s", row.message), 0);
        EXPECT_EQ(out, row.expected);
        // SetUp zeroes the counter, so flushes of earlier rows do not count here.
        EXPECT_GE(flushes(), 1) << "each printed error is flushed";
    }
}

// Covers vun_wrer, which takes no instruction and has to find the position itself, and then
// errorLocation, which turns an instruction into a file and a 1-based line.
TEST_F(Messages, CurrentInstructionIsTheCursorsUnlessTheRunEnded) {
    const int at = addInstr("job.vun", 9);
    runAt(at);
    EXPECT_EQ(I->vun_wrer("failed %d\n", 7), 0);
    EXPECT_EQ(out, " Error> failed 7 (job.vun:10)\n");

    out.clear();
    // Only pc changes and the cursor still points at the job.vun instruction, so this shows that a
    // negative pc alone drops the position. The space before the newline is what the template
    // keeps once "(%F:%L)" is gone.
    I->pc = -1;
    I->vun_wrer("after the end\n");
    EXPECT_EQ(out, " Error> after the end \n");

    VunString file;
    int line = 0;
    // With pc still at -1 and no instruction given there is nothing to locate: the line becomes
    // -1, not 0, and the file reads as an empty string.
    I->errorLocation(file, line, nullptr);
    EXPECT_EQ(line, -1);
    EXPECT_STREQ(file.cs(), "");
    I->errorLocation(file, line, shell->code->at(at));
    EXPECT_EQ(line, 10);
    EXPECT_STREQ(file.cs(), "job.vun");
}

TEST_F(Messages, ErrorSwitchOffPrintsNothingYetTheCallerFails) {
    struct Row {
        const char* name;
        Value* value;
        bool printed;
    } rows[] = {
        {"shared false", sharedLogical(false), false},
        {"shared true", sharedLogical(true), true},
        // anything but the shared true value is off, even a true integer
        {"integer 1", makeIntValue(1), false},
    };
    // The shared logicals in the rows were fetched before these resets. The test counts on the
    // same objects still being the shared ones after SetUp runs again, because the switch is
    // compared by identity.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        out.clear();
        SetUp();
        setting("shell.error", row.value);
        EXPECT_EQ(I->vun_wrer("refused\n"), 0) << "the failure value comes back either way";
        EXPECT_EQ(!out.empty(), row.printed);
    }
}

TEST_F(Messages, TryBlockCollectsCompleteLinesAndPrintsNothing) {
    setting("error.message", makeStringValue(""));
    // The handler is added first because the guarded instruction needs its index. It lands at
    // index 0, so 0 has to count as a real handler address.
    const int handler = addInstr("t.vun", 20);
    const int body = addInstr("t.vun", 4, handler);
    runAt(body);
    I->vun_wrer("first\n");
    I->vun_wrer("second");
    EXPECT_EQ(out, "");
    EXPECT_EQ(settingText("error.message"), " Error> first (t.vun:5)\n Error> second (t.vun:5)\n");
}

// Each collected message is appended in place: a loop of failures in a try
// block costs linear time (copying the whole text per message made 200,000
// messages about 10^12 bytes of copying).
TEST_F(Messages, ManyCollectedMessagesAreAppendedInPlace) {
    // The variable must exist before the first error, since the collected text is appended to the
    // string it holds.
    setting("error.message", makeStringValue(""));
    const int handler = addInstr("t.vun", 20);
    runAt(addInstr("t.vun", 4, handler));
    const int count = 200000;
    // Nothing here measures time, so copying the whole text per message would show only as a very
    // slow test. The line is 25 bytes long, which makes the expected text 5,000,000 bytes.
    for (int i = 0; i < count; ++i) I->vun_wrer("failed\n");
    const std::string line = " Error> failed (t.vun:5)\n";
    const std::string text = settingText("error.message");
    EXPECT_EQ(text.size(), line.size() * count);
    EXPECT_EQ(text.substr(0, line.size()), line);
    EXPECT_EQ(out, "");
}

// The callee's instruction has no handler of its own. What sends its error to error.message is the
// mark on the call stack entry, left there for a call made from a guarded line.
TEST_F(Messages, CallMadeInsideATryBlockCollectsTheCalleesErrors) {
    setting("error.message", makeStringValue(""));
    const int calleeLine = addInstr("f.vun", 1);
    runAt(calleeLine);
    // This value lives on the C++ stack, so it has to be popped before the test ends or the call
    // stack would keep a pointer to a dead object.
    Value callee(kOrdinaryFlags);
    callee.setFlag(Interpreter::kInTryMark);
    I->callStack->push(&callee);
    I->vun_wrer("deep\n");
    I->callStack->pop();
    EXPECT_EQ(out, "");
    EXPECT_EQ(settingText("error.message"), " Error> deep (f.vun:2)\n");

    // The instruction is the same as before and only the marked call is gone, so the different
    // outcome comes from the mark alone.
    I->vun_wrer("outside\n");
    EXPECT_EQ(out, " Error> outside (f.vun:2)\n") << "without the mark the error prints";
}

// Appending in place is allowed only while the variable is the sole holder. With a second
// reference the writer must give the variable a new string and leave the old one as it was.
TEST_F(Messages, CollectingIntoAHeldStringLeavesTheHoldersCopy) {
    Value* message = setting("error.message", makeStringValue("old\n"));
    message->addRef();  // a script's copy of the string
    const int handler = addInstr("t.vun", 8);
    runAt(addInstr("t.vun", 2, handler));
    I->vun_wrer("new\n");
    EXPECT_EQ(settingText("error.message"), "old\n Error> new (t.vun:3)\n");
    // `message` still points at the first string object, while settingText above read whatever the
    // variable holds now.
    EXPECT_STREQ(static_cast<StringValue*>(message)->text().cs(), "old\n");
    // Gives back the reference taken above. The variable no longer holds this string, so nothing
    // else in the test would free it.
    message->release();
}

// Muting has to come before both paths, so one error is raised with no instruction running and one
// inside a try block.
TEST_F(Messages, MutedErrorsAreNeitherPrintedNorCollected) {
    setting("error.message", makeStringValue(""));
    I->muteErrors = 1;
    I->vun_wrer("hidden\n");
    // The handler address 0 is this instruction's own index. That is enough here, as the handler
    // is never run and only its presence matters.
    runAt(addInstr("t.vun", 2, 0));
    I->vun_wrer("hidden in a try block\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(settingText("error.message"), "");
}

// The message is cut to fit, but the prefix at the start and the newline at the end must both
// survive the cut.
TEST_F(Messages, LongMessagesStayWithinTheLine) {
    const std::string big(5000, 'x');
    I->vun_wrer("%s\n", big.c_str());
    ASSERT_LE(out.size(), static_cast<size_t>(Interpreter::kErrorRoom));
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(out.rfind(" Error> xxx", 0), 0u);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line";
}

// The three note writers share one table: lambdas without captures convert to plain function
// pointers. Each writer returns true whether or not its switch let the note out.
TEST_F(Messages, NotesAreGatedByTheirSwitches) {
    using Writer = bool (*)(Interpreter*);
    const Writer warnW = [](Interpreter* i) { return i->warn("w %d", 1); };
    const Writer infoW = [](Interpreter* i) { return i->wrin("w %d", 1); };
    const Writer bugW = [](Interpreter* i) { return i->wrbug("w %d", 1); };
    struct Row {
        const char* name;
        const char* path;  // switch variable; null: not registered
        Value* value;
        Writer writer;
        const char* expected;
    } rows[] = {
        {"warn on", "shell.warn", sharedLogical(true), warnW, " Warning> w 1"},
        {"warn off", "shell.warn", sharedLogical(false), warnW, ""},
        {"info on", "shell.info", sharedLogical(true), infoW, " Info> w 1"},
        {"info off", "shell.info", sharedLogical(false), infoW, ""},
        {"bug on", "shell.bug", sharedLogical(true), bugW, " Bug> w 1"},
        {"bug off", "shell.bug", sharedLogical(false), bugW, ""},
        // unregistered switches take their start-up defaults
        {"warn default", nullptr, nullptr, warnW, " Warning> w 1"},
        {"info default", nullptr, nullptr, infoW, " Info> w 1"},
        {"bug default", nullptr, nullptr, bugW, ""},
        // a script's non-logical value counts by its payload
        {"integer 2", "shell.warn", makeIntValue(2), warnW, " Warning> w 1"},
        {"integer 0", "shell.warn", makeIntValue(0), warnW, ""},
        {"string", "shell.warn", makeStringValue("yes"), warnW, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        out.clear();
        SetUp();
        // Rows without a path register nothing, so the writer has to fall back on the default of
        // its switch.
        if (row.path != nullptr) setting(row.path, row.value);
        I->muteErrors = 1;  // notes are not errors: muting leaves them alone
        EXPECT_TRUE(row.writer(I));
        EXPECT_EQ(out, row.expected) << "no newline is added";
    }
}

// The set-up matches the one that collects errors. A note still goes to the output, without a
// position, and error.message stays empty.
TEST_F(Messages, NotesAreNotCollectedInTryBlocks) {
    setting("error.message", makeStringValue(""));
    const int handler = addInstr("t.vun", 8);
    runAt(addInstr("t.vun", 2, handler));
    I->warn("careful\n");
    EXPECT_EQ(out, " Warning> careful\n");
    EXPECT_EQ(settingText("error.message"), "");
}

TEST_F(Messages, NoteLongerThanItsBufferIsCut) {
    const std::string big(3000, 'y');
    I->wrin("%s", big.c_str());
    // The limit applies to the text after the prefix. One place of kNoteRoom is not available to
    // it, and " Info> " is not counted.
    EXPECT_EQ(out, " Info> " + std::string(Interpreter::kNoteRoom - 1, 'y'));
}

// inTryBlock has a side effect callers must know: it points the cursor at the instruction of pc,
// or sets it to null when pc is past the end of the list.
TEST_F(Messages, InTryBlockFollowsTheProgramCounter) {
    const int handler = addInstr("t.vun", 9);
    const int guarded = addInstr("t.vun", 3, handler);
    const int plain = addInstr("t.vun", 4);
    struct Row {
        const char* name;
        int pc;
        bool inTry;
        bool cursorAtPc;  // else: null
    } rows[] = {
        {"guarded", guarded, true, true},
        {"plain", plain, false, true},
        {"past the end", plain + 1, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        I->pc = row.pc;
        I->cursor = nullptr;
        EXPECT_EQ(I->inTryBlock(), row.inTry);
        EXPECT_EQ(I->cursor, row.cursorAtPc ? &shell->code->items[row.pc] : nullptr);
    }
    void** before = &shell->code->items[plain];
    I->cursor = before;
    I->pc = -1;
    EXPECT_FALSE(I->inTryBlock());
    EXPECT_EQ(I->cursor, before) << "a negative pc moves nothing";
}

// makeCurrent replaces the output hooks the fixture installed, so text must now arrive in
// `console` and `out` stays empty. The free functions and the members should then give the same
// lines.
TEST_F(Messages, InstalledHooksRouteTheBaseWritersThroughTheInterpreter) {
    std::string console;
    // Declared after the string it fills, so the string outlives the capture.
    ConsoleCapture capture(console);
    I->makeCurrent();
    EXPECT_EQ(Current_Interpreter, I);
    runAt(addInstr("h.vun", 0));
    ::vun_wrer("from below\n");
    I->vun_wrer("direct\n");
    EXPECT_EQ(console, " Error> from below (h.vun:1)\n Error> direct (h.vun:1)\n")
        << "both reach vunout";
    EXPECT_EQ(out, "") << "the fixture's own sink is no longer installed";

    console.clear();
    setting("shell.warn", sharedLogical(false));
    setting("shell.bug", sharedLogical(true));
    ::warn("hidden\n");
    ::wrbug("shown\n");
    EXPECT_EQ(console, " Bug> shown\n");

    console.clear();
    // The hook returns the state before the call: false when muting first, then true when muting
    // is lifted.
    EXPECT_FALSE(vunHooks().muteErrors(true));
    EXPECT_EQ(I->muteErrors, 1);
    ::vun_wrer("muted\n");
    EXPECT_TRUE(vunHooks().muteErrors(false));
    EXPECT_EQ(console, "");
}

// The inner interpreter is destroyed at the end of its block while it is the running one. The
// hooks it installed must then stop using it.
TEST_F(Messages, HooksFallBackOnceTheInterpreterIsGone) {
    {
        Interpreter other(nullptr, nullptr, nullptr, nullptr);
        other.makeCurrent();
        EXPECT_EQ(Current_Interpreter, &other);
    }
    EXPECT_EQ(Current_Interpreter, nullptr) << "no dangling running interpreter";
    // Compared with the default hook instead of a fixed value, so the test holds whatever the
    // default for this switch is.
    EXPECT_EQ(vunHooks().switchOn(ShellSwitch::Bug), defaultVunHooks().switchOn(ShellSwitch::Bug));
    // With no interpreter the mute state is still remembered between calls. The second call also
    // switches muting off again for later tests.
    EXPECT_FALSE(vunHooks().muteErrors(true));
    EXPECT_TRUE(vunHooks().muteErrors(false));
}

}  // namespace
