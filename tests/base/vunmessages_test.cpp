// The message writers over fake session output, switches and error writer.
#include "base/vunmessages.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/hooks.h"
#include "base/vunsignal.h"

namespace vunmessages_test {

namespace {

struct Session {
    std::string out;     // what reached the session output
    int flushes = 0;     // flush calls
    std::string errors;  // what reached the error writer
    // Points at itself to be non-null from the start, so the check for nullptr proves that the
    // writer was called with it.
    const void* errorInstr = &errorInstr;
    bool warnOn = true, infoOn = true, bugOn = false, errorOn = true;
};
// The hooks are plain functions without a context argument and reach the current test's state
// through this pointer.
Session* session = nullptr;

void fakeWrite(const char* bytes, size_t length) { session->out.append(bytes, length); }
void fakeFlush() { ++session->flushes; }
bool fakeSwitch(ShellSwitch which) {
    switch (which) {
    case ShellSwitch::Warn: return session->warnOn;
    case ShellSwitch::Info: return session->infoOn;
    case ShellSwitch::Bug: return session->bugOn;
    case ShellSwitch::Error: return session->errorOn;
    }
    // Needed for a value outside the named switches; it counts as off.
    return false;
}
// Expands the arguments as the interpreter's writer would receive them, so tests compare the
// finished text. The buffer cuts messages at 255 characters.
int fakeErrorWriter(const void* instr, const char* format, va_list args) {
    char buf[256];
    std::vsnprintf(buf, sizeof buf, format, args);
    session->errorInstr = instr;
    session->errors += buf;
    return 0;
}

class Messages : public testing::Test {
protected:
    void SetUp() override {
        session = &state_;
        vunHooks().outWrite = fakeWrite;
        vunHooks().outFlush = fakeFlush;
        vunHooks().switchOn = fakeSwitch;
        vunHooks().errorWriter = fakeErrorWriter;
        sigQuit = 0;
    }
    void TearDown() override {
        sigQuit = 0;
        // The state dies with the fixture, so the pointer must not survive the test.
        session = nullptr;
    }

    // A member, so it exists before SetUp changes the hooks and lasts until after TearDown.
    HooksGuard guard_;
    Session state_;
};

using Writer = bool (*)(const char*, ...);

TEST_F(Messages, GatedWritersPrintOnlyWhileTheirSwitchIsOnAndReturnTrue) {
    struct Row {
        const char* name;
        Writer writer;
        // Names the flag of Session that gates this writer, so one loop can serve all rows.
        bool Session::*switchOn;
        const char* printed;
    };
    const Row rows[] = {
        {"warn", warn, &Session::warnOn, " Warning> x 7\n"},
        {"wrin", wrin, &Session::infoOn, " Info> x 7\n"},
        {"wrbug", wrbug, &Session::bugOn, " Bug> x 7\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The switch is read at every call.
        for (bool on : {false, true, false}) {
            // A fresh state resets text and flush count but also the switches, so the switch has
            // to be set after it.
            state_ = Session();
            state_.*row.switchOn = on;
            // The result is true even when nothing was printed; callers can't learn from it
            // whether the message appeared.
            EXPECT_TRUE(row.writer("x %d\n", 7));
            EXPECT_EQ(state_.out, on ? row.printed : "");
            EXPECT_EQ(state_.flushes, on ? 1 : 0);
        }
    }
}

TEST_F(Messages, ErrorLineIsPrintedEvenWithErrorsSwitchedOff) {
    state_.errorOn = false;
    EXPECT_FALSE(WRER("x\n"));
    EXPECT_EQ(state_.out, " Error> x\n");
    EXPECT_EQ(state_.flushes, 1);
}

// Only the error writer gets this message. It adds no prefix, and the null instruction leaves the
// position to the interpreter.
TEST_F(Messages, ScriptErrorGoesToTheInterpreterAndReturnsFalse) {
    EXPECT_FALSE(vun_wrer("unknown function '%s()'\n", "f"));
    EXPECT_EQ(state_.errors, "unknown function 'f()'\n");
    EXPECT_EQ(state_.errorInstr, nullptr);  // the interpreter's current position
    EXPECT_EQ(state_.out, "");
}

// vun_wrou writes its text bare. vun_wrou_strz adds the Info prefix and a newline, yet ignores the
// Info switch. Each call flushes once.
TEST_F(Messages, PlainOutputIsNeverGated) {
    state_.infoOn = state_.warnOn = false;
    EXPECT_TRUE(vun_wrou("%s=%d\n", "n", 3));
    EXPECT_TRUE(vun_wrou_strz("done"));
    EXPECT_EQ(state_.out, "n=3\n Info> done\n");
    EXPECT_EQ(state_.flushes, 2);
}

TEST_F(Messages, LongMessagesAreCutNeverOverrun) {
    const std::string longText(5000, 'a');
    struct Row {
        const char* name;
        Writer writer;
        std::string prefix;
        // Counts message characters without the prefix: warn and wrin both keep 1007 although
        // their prefixes differ in length.
        size_t kept;
    };
    const Row rows[] = {
        {"WRER", WRER, " Error> ", 503},
        {"warn", warn, " Warning> ", 1007},
        {"wrin", wrin, " Info> ", 1007},
        {"vun_wrou", vun_wrou, "", 1007},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        state_.out.clear();
        row.writer("%s", longText.c_str());
        EXPECT_EQ(state_.out, row.prefix + std::string(row.kept, 'a'));
    }
}

// The progress routine writes to the C library's standard output.
std::string dots(const char* text, int n, int* result = nullptr) {
    // vun_rdots does not use the outWrite hook, so the fake session would see nothing of it.
    testing::internal::CaptureStdout();
    const int r = vun_rdots(text, n);
    if (result != nullptr) *result = r;
    return testing::internal::GetCapturedStdout();
}

// Label and dots together fill 65 columns: " Info> Clustering " takes 18 and leaves 47 dots for 10
// units.
TEST_F(Messages, ProgressDotsEndInTheSameColumnForEveryLabel) {
    EXPECT_EQ(dots("Clustering", 10), " Info> Clustering ");
    // 4.7 dots a unit: 4 after one unit, 9 after two.
    EXPECT_EQ(dots(".", 1), "....");
    // Each call draws the difference to what is already there: 9 - 4 = 5. The repeated call for
    // the same unit therefore draws nothing.
    EXPECT_EQ(dots(".", 2), ".....");
    EXPECT_EQ(dots(".", 2), "");
    EXPECT_EQ(dots(".", 10), std::string(47 - 9, '.'));
    // A step text's first character starts each run of dots.
    dots("Sorting", 50);
    // "Sorting" is three letters shorter and leaves 50 dots, one for each of its 50 units, so unit
    // 2 gives two characters.
    EXPECT_EQ(dots("*", 2), "*.");
    // An empty step text draws a dot in its place.
    EXPECT_EQ(dots("", 4), "..");
}

TEST_F(Messages, ProgressWithoutUnitsDrawsNoDots) {
    dots("Clustering", 0);
    EXPECT_EQ(dots(".", 5), "");
}

// Calls made while Info is off change nothing: neither the title with one unit nor the finish call
// is noted, so the first unit of Clustering still draws its four dots afterwards.
TEST_F(Messages, ProgressIsSilentWithInfoOffAndKeepsItsState) {
    dots("Clustering", 10);
    state_.infoOn = false;
    EXPECT_EQ(dots("Other", 1), "");
    EXPECT_EQ(dots(".", 1), "");
    EXPECT_EQ(dots("\n", -1), "");
    state_.infoOn = true;
    EXPECT_EQ(dots(".", 1), "....");
}

TEST_F(Messages, FinishWritesTheTimeAndTheText) {
    dots("Clustering", 10);
    const std::string finish = dots("\n", -1);
    // The checks below look at the first character and the last four, so a shorter text must stop
    // the test here.
    ASSERT_GE(finish.size(), 5u);
    EXPECT_EQ(finish.front(), '(');
    EXPECT_EQ(finish.substr(finish.size() - 4), " s)\n");
}

TEST_F(Messages, InterruptIsReportedUntilTheFinishCallClearsIt) {
    sigQuit = 1;
    int result = 0;
    dots("Clustering", 10, &result);
    EXPECT_EQ(result, 1);
    dots(".", 3, &result);
    EXPECT_EQ(result, 1);
    // Step calls report the interrupt without using it up, so a loop that misses one result sees
    // it at the next step.
    EXPECT_EQ(sigQuit, 1);
    // The finish call still returns 1 before it clears the flag.
    dots("\n", -1, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(sigQuit, 0);
    dots(".", 4, &result);
    EXPECT_EQ(result, 0);
}

// Clearing must not depend on output, or an old interrupt would cancel the next operation.
TEST_F(Messages, FinishClearsTheInterruptWithInfoOffToo) {
    state_.infoOn = false;
    sigQuit = 1;
    int result = 0;
    EXPECT_EQ(dots("\n", -1, &result), "");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(sigQuit, 0);
}

}  // namespace

}  // namespace vunmessages_test
