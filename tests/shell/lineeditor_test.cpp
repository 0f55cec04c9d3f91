// The console's line reader and the command history: what is shown, what
// is answered, what is kept, and how the end of input ends the session.
#include "shell/lineeditor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/hooks.h"
#include "tests/shell/consoleinput.h"
#include "tests/shell/promptfixture.h"

namespace {

class LineEditorTest : public PromptFixture {
protected:
    // readline as the prompt loop calls it, with `prompt`.
    static VunString promptLine(const char* prompt, bool history = true) {
        return readline(prompt, 0, VunString(""), "", history, nullptr, false, true, false);
    }
};

TEST_F(LineEditorTest, ShowsThePromptAndAnswersTheLineWithoutItsEnd) {
    ConsoleInput input("x = 1\ny = 2\n");
    EXPECT_STREQ(promptLine("> ").cs(), "x = 1");
    EXPECT_STREQ(promptLine(" ").cs(), "y = 2");
    EXPECT_EQ(out, ">  ");
    EXPECT_EQ(QuitShell, 0);
    EXPECT_GE(ConsoleCapture::flushes(), 2);
}

TEST_F(LineEditorTest, AnEmptyPromptShowsTheShellPrompt) {
    ConsoleInput input("1\n");
    promptLine("");
    EXPECT_EQ(out, "/vun> ");
}

TEST_F(LineEditorTest, LinesTypedWithHistoryOnAreKeptOldestFirst) {
    // Empty lines and lone line ends are never kept; a repeated line is.
    ConsoleInput input("a\n\n\r\nb\na\n");
    for (int i = 0; i < 5; ++i) promptLine("> ");
    EXPECT_EQ(history(), "a|b|a|");
    EXPECT_EQ(HInd, 3);
}

TEST_F(LineEditorTest, HistoryOffKeepsNothing) {
    ConsoleInput input("a\n");
    EXPECT_STREQ(promptLine("> ", false).cs(), "a");
    ASSERT_NE(HList, nullptr);  // made by the first call all the same
    EXPECT_EQ(HList->count, 0);
    EXPECT_EQ(HInd, -1);
}

TEST_F(LineEditorTest, EndOfInputEndsTheSessionAsCtrlDOnAnEmptyLine) {
    ConsoleInput input("");
    shell->exitStatus = 1;
    I->pc = 7;
    EXPECT_STREQ(promptLine("> ").cs(), "");
    EXPECT_EQ(out, "> \n");
    EXPECT_EQ(QuitShell, 1);
    EXPECT_EQ(I->stopFlag, 1);
    EXPECT_EQ(I->pc, -1);
    EXPECT_EQ(shell->exitStatus, 0);
    EXPECT_EQ(HList->count, 0);
}

TEST_F(LineEditorTest, ALastLineWithoutLineEndIsReadBeforeTheEnd) {
    ConsoleInput input("quit");
    EXPECT_STREQ(promptLine("> ").cs(), "quit");
    EXPECT_EQ(QuitShell, 0);
    EXPECT_STREQ(promptLine("> ").cs(), "");
    EXPECT_EQ(QuitShell, 1);
}

TEST_F(LineEditorTest, AnEndedSessionAnswersEmptyWithoutReading) {
    ConsoleInput input("a\n");
    QuitShell = 1;
    EXPECT_STREQ(promptLine("> ").cs(), "");
    EXPECT_EQ(out, "> ");
    EXPECT_EQ(input.unread(), "a\n");
}

TEST_F(LineEditorTest, EnterAloneAnswersTheInitialText) {
    const struct {
        const char* typed;
        const char* answer;
    } rows[] = {{"\n", "N"}, {"S\n", "S"}, {"quit\n", "quit"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        out.clear();
        ConsoleInput input(row.typed);
        VunString answer = readline("? ", 0, VunString("N"), "NSC", false, nullptr, false, true,
                                    false);
        EXPECT_STREQ(answer.cs(), row.answer);
        EXPECT_EQ(out, "? N");
    }
}

TEST_F(LineEditorTest, DebuggerAnswersComeThroughTheLineReader) {
    const struct {
        const char* typed;
        const char* answer;
        bool got;
    } rows[] = {{"S\n", "S", true}, {"\n", "N", true}, {"", "", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        QuitShell = 0;
        ConsoleInput input(row.typed);
        VunString answer;
        EXPECT_EQ(shellReadDebugAnswer("Debug> ", "N", "NSC", answer), row.got);
        EXPECT_STREQ(answer.cs(), row.answer);
    }
    EXPECT_EQ(history(), "");
}

// ---- updating the history -------------------------------------------------------------------

TEST_F(LineEditorTest, StoringALineDropsTheSavedOneFirst) {
    // The line abc typed, then up (saved), then Enter: one copy.
    updateHistory("x");
    updateHistory2("abc");
    EXPECT_EQ(history(), "x|abc|");
    EXPECT_TRUE(alreadyInserted);
    EXPECT_EQ(HInd, 1);  // saving does not move the shown entry
    updateHistory("abc");
    EXPECT_EQ(history(), "x|abc|");
    EXPECT_FALSE(alreadyInserted);
    EXPECT_EQ(HInd, 2);
}

TEST_F(LineEditorTest, SavingAgainReplacesTheSavedLine) {
    updateHistory2("ab");
    updateHistory2("abc");
    EXPECT_EQ(history(), "abc|");
    // An empty line is not saved, but the old saved line still goes.
    updateHistory2("");
    EXPECT_EQ(history(), "");
    EXPECT_FALSE(alreadyInserted);
}

TEST_F(LineEditorTest, PutInHistoryStoresEachPieceBetweenLineEnds) {
    putInHistory("a = 1\nb = 2\r\n\nc");
    EXPECT_EQ(history(), "a = 1|b = 2|c|");
    EXPECT_EQ(HInd, 3);
    putInHistory("");
    EXPECT_EQ(HList->count, 3);
}

// ---- the crash report ----------------------------------------------------------------------

TEST_F(LineEditorTest, TheCrashViewShowsTheHistory) {
    CrashView view;
    fillHistoryCrashView(view);
    EXPECT_EQ(view.historyCount, -1);

    putInHistory("x = 1\ncall(\"job.vun\")");
    HooksGuard guard;
    installHistoryHooks(vunHooks());
    CrashView filled;
    EXPECT_FALSE(vunHooks().crashView(filled));
    ASSERT_EQ(filled.historyCount, 2);
    ASSERT_NE(filled.historyLine, nullptr);
    EXPECT_STREQ(filled.historyLine(0), "x = 1");
    EXPECT_STREQ(filled.historyLine(1), "call(\"job.vun\")");
    EXPECT_EQ(filled.historyLine(2), nullptr);
}

// ---- secret input --------------------------------------------------------------------------

// The echo flags of the terminal `fd` as the line was being read.
tcflag_t echoWhileReading = 0;

TEST_F(LineEditorTest, ASecretLineIsReadWithTheEchoOff) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal";
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal, &before), 0);
    ASSERT_NE(before.c_lflag & ECHO, 0u);
    ASSERT_EQ(::write(master, "secret\n", 7), 7);

    const int savedFd = vunin.fd;
    const VunReadRoutine savedRead = vunin.readRoutine;
    vunin.fd = terminal;
    vunin.bufPos = vunin.bufCount = 0;
    vunin.readRoutine = [](int fd, void* buffer, int count) {
        termios now{};
        ::tcgetattr(fd, &now);
        echoWhileReading = now.c_lflag & (ECHO | ECHONL);
        return static_cast<int>(::read(fd, buffer, static_cast<size_t>(count)));
    };
    VunString line = readline("Password: ", '*', VunString(""), "", false, nullptr, false, true,
                              false);
    vunin.fd = savedFd;
    vunin.readRoutine = savedRead;
    vunin.bufPos = vunin.bufCount = 0;

    EXPECT_STREQ(line.cs(), "secret");
    EXPECT_EQ(echoWhileReading, static_cast<tcflag_t>(ECHONL));
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    ::close(terminal);
    ::close(master);
}

}  // namespace
