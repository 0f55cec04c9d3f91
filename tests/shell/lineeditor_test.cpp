// The console's line reader and the command history: what is shown, what
// is answered, what is kept, and how the end of input ends the session.
#include "shell/lineeditor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "tests/shell/consoleinput.h"
#include "tests/shell/promptfixture.h"
#include "tests/shell/ptypair.h"

namespace {

// Keys typed at the prompt "> " (history off): the answer and the echo.
struct KeyRow {
    const char* name;
    const char* keys;
    const char* answer;
    const char* echo;  // after the prompt
};

class LineEditorTest : public PromptFixture {
protected:
    template <size_t N>
    void expectRows(const KeyRow (&rows)[N]) {
        for (const KeyRow& row : rows) {
            SCOPED_TRACE(row.name);
            out.clear();
            ConsoleInput input(row.keys);
            EXPECT_STREQ(promptLine("> ", false).cs(), row.answer);
            EXPECT_EQ(out, std::string("> ") + row.echo);
            EXPECT_EQ(QuitShell, 0);
        }
    }

    // Types `keys` cut at every length and with each byte flipped in turn,
    // each at the prompt with the history on, at a single-key question and
    // at a masked question with answers; answers the number of cases.
    size_t typeMutated(const std::string& keys, StringArray& answers) {
        std::vector<std::string> cases;
        for (size_t n = 0; n <= keys.size(); ++n) cases.push_back(keys.substr(0, n));
        for (size_t i = 0; i < keys.size(); ++i) {
            std::string flipped = keys;
            flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
            cases.push_back(flipped);
        }
        for (const std::string& typed : cases) {
            QuitShell = 0;
            I->stopFlag = 0;
            ConsoleInput input(typed);
            promptLine("> ");
            QuitShell = 0;
            readline("? ", 0, VunString("N"), "NSC", false, nullptr, false, true, false);
            QuitShell = 0;
            readline("? ", '*', VunString(""), "*", false, &answers, true, false, true);
        }
        return cases.size();
    }

    // readline as the prompt loop calls it, with `prompt`.
    static VunString promptLine(const char* prompt, bool history = true) {
        return readline(prompt, 0, VunString(""), "", history, nullptr, false, true, false);
    }
};

TEST_F(LineEditorTest, ShowsThePromptAndAnswersTheLineWithoutItsEnd) {
    ConsoleInput input("x = 1\ny = 2\n");
    EXPECT_STREQ(promptLine("> ").cs(), "x = 1");
    EXPECT_STREQ(promptLine(" ").cs(), "y = 2");
    EXPECT_EQ(out, "> x = 1\n y = 2\n");
    EXPECT_EQ(QuitShell, 0);
    EXPECT_GE(ConsoleCapture::flushes(), 2);
}

TEST_F(LineEditorTest, AnEmptyPromptShowsTheShellPrompt) {
    ConsoleInput input("1\n");
    promptLine("");
    EXPECT_EQ(out, "/vun> 1\n");
}

TEST_F(LineEditorTest, LinesTypedWithHistoryOnAreKeptOldestFirst) {
    // Empty lines and lone line ends are never kept; a repeated line is.
    // "\r" and "\n" each end a line.
    ConsoleInput input("a\n\n\r\nb\na\n");
    for (int i = 0; i < 6; ++i) promptLine("> ");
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

TEST_F(LineEditorTest, TheLineStartsAsTheInitialText) {
    // Keys are typed after the initial text; Enter alone answers it.
    const struct {
        const char* typed;
        const char* answer;
        const char* echo;
    } rows[] = {{"\n", "N", "? N\n"}, {"S\n", "NS", "? NS\n"}, {"\x7fS", "S", "? N\b \bS\n"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        out.clear();
        ConsoleInput input(row.typed);
        VunString answer =
            readline("? ", 0, VunString("N"), "NSC", false, nullptr, false, true, false);
        EXPECT_STREQ(answer.cs(), row.answer);
        EXPECT_EQ(out, row.echo);
    }
}

TEST_F(LineEditorTest, DebuggerAnswersComeThroughTheLineEditor) {
    // Enter answers "N"; Backspace, then S answers "S" at once; S after the
    // initial "N" makes "NS". The end of input is reported, so the debugger
    // stops asking.
    const struct {
        const char* typed;
        const char* answer;
        bool got;
        const char* unread;
    } rows[] = {{"\n", "N", true, ""},
                {"\bSx", "S", true, "x"},
                {"S\n", "NS", true, ""},
                {"", "N", false, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        QuitShell = 0;
        ConsoleInput input(row.typed);
        VunString answer;
        EXPECT_EQ(shellReadDebugAnswer("Debug> ", "N", "NSC", answer), row.got);
        EXPECT_STREQ(answer.cs(), row.answer);
        EXPECT_EQ(input.unread(), row.unread);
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

// ---- keys and their echo -------------------------------------------------------------------

TEST_F(LineEditorTest, EditingKeysChangeTheLineAndDrawTheEcho) {
    const KeyRow rows[] = {
        {"printable keys", "ab c\n", "ab c", "ab c\n"},
        {"bytes of a UTF-8 letter are ignored",
         "a\xc3\xa9"
         "b\n",
         "ab", "ab\n"},
        {"ESC and a byte other than [ or O swallow one more", "\x1bxyz\n", "z", "z\n"},
        {"a control byte without a meaning is ignored",
         "a\x02\x0f"
         "b\n",
         "ab", "ab\n"},
        {"left, then a key inserted inside the line", "ac\x1b[Db\n", "abc", "ac\bbc\b\n"},
        {"left at the start beeps", "\x1b[D\n", "", "\a\n"},
        {"right redraws the character under the cursor", "ab\x01\x1b[C\x1b[C\x1b[C\n", "ab",
         "ab\b\bab\a\n"},
        {"ESC O works as ESC [", "ab\x1bOD\x1bOC\n", "ab", "ab\bb\n"},
        {"Ctrl-A and Ctrl-E", "abc\x01\x05\n", "abc", "abc\b\b\babc\n"},
        {"Backspace and DEL delete before the cursor", "abc\b\x7f\n", "a", "abc\b \b\b \b\n"},
        {"Backspace at the start beeps", "\b\n", "", "\a\n"},
        {"Backspace inside the line redraws the rest", "abc\x1b[D\b\n", "ac", "abc\b\bc \b\b\n"},
        {"Ctrl-D inside the line deletes under the cursor", "abc\x01\x04\n", "bc",
         "abc\b\b\bbc  \b\b\b\b\n"},
        {"Ctrl-D at the end of a line does nothing", "ab\x04\n", "ab", "ab\n"},
        {"Ctrl-K deletes to the end", "abc\x1b[D\x1b[D\x0b\n", "a", "abc\b\b  \b\b\n"},
        {"Ctrl-U then Ctrl-Y: the cursor stays at the start", "abc\x15\x19x\n", "xabc",
         "abc\b\b\b   \b\b\babc\b\b\bxabc\b\b\b\n"},
        {"Ctrl-P inserts the clipboard too", "ab\x15\x10\x05\n", "ab", "ab\b\b  \b\bab\b\bab\n"},
    };
    expectRows(rows);
}

TEST_F(LineEditorTest, SpecialKeysAreReadWholeAndNeverTyped) {
    // Home, End, Delete and the keys the editor does not use once put the
    // last byte of their sequence, "~", into the line.
    const KeyRow rows[] = {
        {"Home and End", "abc\x1b[H\x1b[F\n", "abc", "abc\b\b\babc\n"},
        {"Home as ESC [ 1 ~, then a key", "bc\x1b[1~a\n", "abc", "bc\b\babc\b\b\n"},
        {"Home and End as ESC O", "ab\x1bOH\x1bOF\n", "ab", "ab\b\bab\n"},
        {"End as ESC [ 4 ~", "ab\x01\x1b[4~\n", "ab", "ab\b\bab\n"},
        {"Delete under the cursor", "abc\x1b[D\x1b[D\x1b[3~\n", "ac", "abc\b\bc  \b\b\b\n"},
        {"Delete on an empty line does nothing", "\x1b[3~x\n", "x", "x\n"},
        {"Insert, Page Up and Page Down ring the bell", "a\x1b[2~\x1b[5~\x1b[6~b\n", "ab",
         "a\a\a\ab\n"},
        {"other sequences ring the bell", "\x1b[15~\x1b[1;5C\x1bOPz\n", "z", "\a\a\az\n"},
        {"a control byte breaks a sequence off",
         "a\x1b[1\x02"
         "b\n",
         "ab", "ab\n"},
    };
    expectRows(rows);
}

TEST_F(LineEditorTest, EnterEndsTheLineAndTheSequenceItBrokeOff) {
    ConsoleInput input("a\x1b[1\nbc\n");
    EXPECT_STREQ(promptLine("> ", false).cs(), "a");
    EXPECT_STREQ(promptLine("> ", false).cs(), "bc");
}

TEST_F(LineEditorTest, SpecialKeysPassTheCheckOfTypedCharacters) {
    // With the typed characters checked against the answers, the bytes of
    // a sequence are still read as the key, not dropped as text.
    StringArray answers(0);
    answers.insertAt(0, VunString("ab"));
    ConsoleInput input("a\x1b[H\x1b[Fb\n");
    EXPECT_STREQ(readline("? ", 0, VunString(""), "", false, &answers, true, true, false).cs(),
                 "ab");
}

TEST_F(LineEditorTest, CtrlKLeavesTheClipboard) {
    clipBoard = "kept";
    ConsoleInput input("abc\x01\x0b\x19\n");
    EXPECT_STREQ(promptLine("> ", false).cs(), "kept");
    EXPECT_STREQ(clipBoard.cs(), "kept");
}

TEST_F(LineEditorTest, CtrlDOnAnEmptyLineQuits) {
    ConsoleInput input("\x04rest\n");
    EXPECT_STREQ(promptLine("> ").cs(), "");
    EXPECT_EQ(out, "> \n");
    EXPECT_EQ(QuitShell, 1);
    EXPECT_EQ(I->stopFlag, 1);
    EXPECT_EQ(input.unread(), "rest\n");
}

TEST_F(LineEditorTest, CtrlCEndsTheLineAsItStandsAndTheSession) {
    ConsoleInput input(
        "ab\x03"
        "cd\n");
    EXPECT_STREQ(promptLine("> ").cs(), "ab");
    EXPECT_EQ(out, "> ab");  // no line end
    EXPECT_EQ(QuitShell, 1);
    EXPECT_EQ(I->stopFlag, 0);  // not the quit command
    EXPECT_EQ(input.unread(), "cd\n");
}

TEST_F(LineEditorTest, ALineBeingTypedEndsAsTypedAtTheEndOfInput) {
    ConsoleInput input("1 + 1");
    EXPECT_STREQ(promptLine("> ").cs(), "1 + 1");
    EXPECT_EQ(out, "> 1 + 1\n");
    EXPECT_EQ(QuitShell, 0);
    EXPECT_EQ(history(), "1 + 1|");
}

TEST_F(LineEditorTest, AFailedReadIsTheEndOfInputAndItsBytesAreNoKeys) {
    ConsoleInput input("x\n");
    vunin.readRoutine = [](int, void* buffer, int) {
        static_cast<char*>(buffer)[0] = 'z';
        errno = EIO;
        return -1;
    };
    EXPECT_STREQ(promptLine("> ").cs(), "");
    EXPECT_EQ(out, "> \n");
    EXPECT_EQ(QuitShell, 1);
}

// ---- history keys -----------------------------------------------------------------------------

TEST_F(LineEditorTest, UpOnTheFirstLineBeeps) {
    ConsoleInput input("\x1b[A\n");
    EXPECT_STREQ(promptLine("> ").cs(), "");
    EXPECT_EQ(HInd, -1);
    EXPECT_EQ(out, "> \a\n");
}

TEST_F(LineEditorTest, UpThenDownShowsTheTypedLineAgainAndStoresItOnce) {
    updateHistory("x");
    ConsoleInput input("abc\x1b[A\x1b[B\n");
    EXPECT_STREQ(promptLine("> ").cs(), "abc");
    EXPECT_EQ(out, "> abc\b\b\bx  \b\b\babc\n");
    EXPECT_EQ(history(), "x|abc|");
    EXPECT_FALSE(alreadyInserted);
    EXPECT_EQ(HInd, 2);
}

TEST_F(LineEditorTest, UpBrowsesOlderLinesAndBeepsAtTheOldest) {
    putInHistory("first\nsecond");
    ConsoleInput input("\x1b[A\x1b[A\x1b[A\n");
    EXPECT_STREQ(promptLine("> ").cs(), "first");
    EXPECT_EQ(out, "> second\b\b\b\b\b\bfirst \b\a\n");
    EXPECT_EQ(history(), "first|second|first|");
}

TEST_F(LineEditorTest, DownAtTheNewestEntryErasesTheLineAndBeeps) {
    updateHistory("x");
    ConsoleInput input("ab\x1b[B\n");
    EXPECT_STREQ(promptLine("> ").cs(), "");
    EXPECT_EQ(out, "> ab\b\b  \b\b\a\n");
    EXPECT_EQ(history(), "x|");
    EXPECT_EQ(HInd, 1);
}

TEST_F(LineEditorTest, ArrowsDoNothingWithoutHistory) {
    updateHistory("x");
    ConsoleInput input("a\x1b[A\x1b[B\n");
    EXPECT_STREQ(promptLine("> ", false).cs(), "a");
    EXPECT_EQ(out, "> a\n");
}

// ---- single keys, answers and masks ---------------------------------------------------------

TEST_F(LineEditorTest, WithOkCharsStarAnyKeyAnswers) {
    const struct {
        const char* keys;
        const char* answer;
        const char* unread;
    } rows[] = {{"qx", "q", "x"},
                {" x", " ", "x"},
                {"\rx", "", "x"},
                {"\x1b[Ax", "[A", "x"},
                {"\x1b[Bx", "[B", "x"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        ConsoleInput input(row.keys);
        EXPECT_STREQ(readline("? ", 0, VunString(""), "*", false, nullptr, false, false, true).cs(),
                     row.answer);
        EXPECT_EQ(input.unread(), row.unread);
    }
}

TEST_F(LineEditorTest, CheckedKeysGrowTheLineIntoAnAnswer) {
    StringArray answers(0);
    answers.insertAt(0, VunString("yes"));
    answers.insertAt(1, VunString("no"));
    ConsoleInput input("xy\nesZ");
    EXPECT_STREQ(readline("? ", 0, VunString(""), "", false, &answers, true, true, false).cs(),
                 "yes");
    // x is ignored, Enter on "y" is ignored, and "yes" ends without Enter.
    EXPECT_EQ(out, "? yes\n");
    EXPECT_EQ(input.unread(), "Z");
}

TEST_F(LineEditorTest, CheckedKeysAreTakenLiterally) {
    // A typed '.' cannot grow into "yes", whatever it means in a pattern.
    StringArray answers(0);
    answers.insertAt(0, VunString("yes"));
    EXPECT_FALSE(is_ok_char('.', "", &answers, VunString("")));
    EXPECT_FALSE(is_ok_char('*', "", &answers, VunString("y")));
    EXPECT_TRUE(is_ok_char('e', "", &answers, VunString("y")));
    EXPECT_TRUE(is_ok_char('q', "*", &answers, VunString("")));
    EXPECT_TRUE(is_ok_char('N', "NSC", nullptr, VunString("")));
    EXPECT_FALSE(is_ok_char('N', "NSC", nullptr, VunString("x")));
}

TEST_F(LineEditorTest, AnAnswerEndsTheLineWithoutChecking) {
    StringArray answers(0);
    answers.insertAt(0, VunString("ok"));
    ConsoleInput input("okay\n");
    EXPECT_STREQ(readline("? ", 0, VunString(""), "", false, &answers, false, false, false).cs(),
                 "ok");
    EXPECT_EQ(input.unread(), "ay\n");
}

TEST_F(LineEditorTest, AMaskedLineShowsTheMaskAndIsNeverStored) {
    ConsoleInput input("abc\x1b[D\x1b[C\n");
    EXPECT_STREQ(
        readline("Password: ", '*', VunString(""), "", true, nullptr, false, true, false).cs(),
        "abc");
    EXPECT_EQ(out, "Password: ***\b*\n");
    ASSERT_NE(HList, nullptr);
    EXPECT_EQ(HList->count, 0);
    EXPECT_EQ(HInd, -1);
}

// ---- live indentation ---------------------------------------------------------------------

TEST_F(LineEditorTest, AClosingWordMovesTheLineOneLevelLeftAndBack) {
    shell->openLevel = 1;
    {
        ConsoleInput input("endif\n");
        EXPECT_STREQ(promptLine("> ").cs(), "endif");
        EXPECT_EQ(out, "> endif\b\b\b\b\b\b\bendif  \b\b\n");
        EXPECT_EQ(shell->openLevel, 0);
    }
    shell->openLevel = 1;
    out.clear();
    {
        // Another letter moves it back; keys that leave the line as it is
        // do not move it again.
        ConsoleInput input("endif\x1b[D\x1b[Cx\n");
        EXPECT_STREQ(promptLine("> ").cs(), "endifx");
        EXPECT_EQ(out,
                  "> endif\b\b\b\b\b\b\bendif  \b\b\bf"
                  "x\b\b\b\b\b\b  endifx\n");
        EXPECT_EQ(shell->openLevel, 1);
    }
}

TEST_F(LineEditorTest, AMiddleWordMovesTheLineButKeepsTheDepth) {
    shell->openLevel = 2;
    ConsoleInput input("else\n");
    EXPECT_STREQ(promptLine("> ").cs(), "else");
    EXPECT_EQ(out, "> else\b\b\b\b\b\belse  \b\b\n");
    EXPECT_EQ(shell->openLevel, 2);
}

TEST_F(LineEditorTest, AtDepthZeroNothingMoves) {
    ConsoleInput input("endif\n");
    EXPECT_STREQ(promptLine("> ").cs(), "endif");
    EXPECT_EQ(out, "> endif\n");
    EXPECT_EQ(shell->openLevel, 0);
}

// ---- completion through Tab --------------------------------------------------------------

TEST_F(LineEditorTest, TabInsertsBeepsOrRedrawsThePrompt) {
    shell->objects->addVariable("zzalpha", I, makeIntValue(1));
    shell->objects->addVariable("zzbeta", I, makeIntValue(1));
    shell->objects->addVariable("zzbetb", I, makeIntValue(1));
    const KeyRow rows[] = {
        {"a unique name is completed", "zza\t\n", "zzalpha", "zzalpha\n"},
        {"inside the line the rest is redrawn", "zza=1\x01\x1b[C\x1b[C\x1b[C\t\n", "zzalpha=1",
         "zza=1\b\b\b\b\bzzalpha=1\b\b\n"},
        {"nothing fits: a beep", "qqq\t\n", "qqq", "qqq\a\n"},
        {"a list: the prompt and line again", "zzbet\t\n", "zzbet",
         "zzbet\nzzbeta zzbetb \n/vun> zzbet\n"},
    };
    expectRows(rows);
}

// ---- mutated keys -------------------------------------------------------------------------

TEST_F(LineEditorTest, MutatedKeySequencesNeverCrash) {
    // Every sequence of a corpus of key strokes, cut at every length and with
    // each byte flipped in turn, read with the history on and with the
    // single-key and answer options: a line or the end of the session, never
    // a crash.
    shell->objects->addVariable("zzalpha", I, makeIntValue(1));
    shell->openLevel = 1;
    StringArray answers(0);
    answers.insertAt(0, VunString("yes"));
    const std::string corpus[] = {
        "ab\x01\x1b[C\x1b[D\x04\x05\x0b\x15\x19\x10\b\x7f\n",
        "x\x1b[A\x1b[B\x1bOA\x1b[B\n",
        "zza\t(\t)\t x.a\t\"zz\t\n",
        "endif\x1b[Dx}\belse\n",
    };
    for (const std::string& keys : corpus) typeMutated(keys, answers);
    EXPECT_LE(HList->count, 200);
}

TEST_F(LineEditorTest, MutatedSpecialKeySequencesNeverCrash) {
    // The same for the keys read as whole sequences: at most one stored
    // line per case.
    StringArray answers(0);
    answers.insertAt(0, VunString("yes"));
    const std::string keys =
        "ab\x1b[H\x1b[F\x1b[3~\x1b[2~\x1b[5~\x1bOH\x1b[1;5C\x1b[99999999999~\x1b[1\x02\n";
    EXPECT_EQ(typeMutated(keys, answers), 2 * keys.size() + 1);
    EXPECT_LE(HList->count, static_cast<int>(2 * keys.size() + 1));
}

// ---- the terminal ---------------------------------------------------------------------------

// Points `vunin` at `fd` with `routine` as its read routine while it lives.
class ConsoleOn {
public:
    ConsoleOn(int fd, VunReadRoutine routine) : savedFd_(vunin.fd), savedRead_(vunin.readRoutine) {
        vunin.fd = fd;
        vunin.readRoutine = routine;
        vunin.bufPos = vunin.bufCount = 0;
    }
    ~ConsoleOn() {
        vunin.fd = savedFd_;
        vunin.readRoutine = savedRead_;
        vunin.bufPos = vunin.bufCount = 0;
    }

private:
    int savedFd_;
    VunReadRoutine savedRead_;
};

// The terminal attributes seen by the read routine, how many reads found
// no key, and the side where the keys are typed.
termios seenWhileReading{};
int emptyReads = 0;
int keyboard = -1;

int watchingRead(int fd, void* buffer, int count) {
    ::tcgetattr(fd, &seenWhileReading);
    // The first two reads time out as an idle terminal does; then the keys
    // come, typed while the terminal is raw (Ctrl-C arrives as a key).
    if (emptyReads < 2) {
        if (++emptyReads == 2 && ::write(keyboard, "se\x03", 3) != 3) return -1;
        return 0;
    }
    return static_cast<int>(::read(fd, buffer, static_cast<size_t>(count)));
}

TEST_F(LineEditorTest, TheTerminalIsRawWhileALineIsReadAndRestoredAfter) {
    PtyPair pty;
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal";
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.terminal, &before), 0);
    ASSERT_NE(before.c_lflag & (ICANON | ECHO | ISIG), 0u);

    emptyReads = 0;
    keyboard = pty.master;
    VunString line;
    {
        ConsoleOn console(pty.terminal, watchingRead);
        line = readline("Password: ", '*', VunString(""), "", false, nullptr, false, true, false);
    }
    EXPECT_STREQ(line.cs(), "se");
    EXPECT_EQ(QuitShell, 1);
    EXPECT_EQ(emptyReads, 2);
    EXPECT_EQ(seenWhileReading.c_lflag, 0u);
    EXPECT_EQ(seenWhileReading.c_cc[VMIN], 0);
    EXPECT_EQ(seenWhileReading.c_cc[VTIME], 1);
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

TEST_F(LineEditorTest, AnExceptionThroughTheReaderRestoresTheTerminal) {
    PtyPair pty;
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal";
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.terminal, &before), 0);
    {
        ConsoleOn console(pty.terminal,
                          [](int, void*, int) -> int { throw std::runtime_error("read failed"); });
        EXPECT_THROW(readline("> ", 0, VunString(""), "", false, nullptr, false, true, false),
                     std::runtime_error);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST_F(LineEditorTest, AHungUpTerminalIsTheEndOfInput) {
    PtyPair pty;
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal";
    ::close(pty.master);
    pty.master = -1;
    ConsoleOn console(pty.terminal, stub_read);
    EXPECT_STREQ(promptLine("> ").cs(), "");
    EXPECT_EQ(QuitShell, 1);
}

}  // namespace
