// Tests of the end of a session: shutdown and the session log of the
// command history ("-l").
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/misc.h"
#include "shell/lineeditor.h"
#include "tests/shell/shellrunfixture.h"

namespace fs = std::filesystem;

namespace {

// Checks what a session leaves behind when it ends: the quit flag is cleared, and the typed lines
// go to a log in the per-user folder if logging was asked for. The fixture swaps the global
// history list for one of its own and deletes the log folder before and after a test, so each case
// starts with neither history nor log. Tests fill the list with typed, set logSession, call
// writeSessionLog, then compare the file and the printed message.
class SessionEndTest : public ShellRunFixture {
protected:
    void SetUp() override {
        ShellRunFixture::SetUp();
        fs::remove_all(folder());
        savedHistory_ = HList;
        HList = nullptr;
    }
    void TearDown() override {
        shell->logSession = false;
        // The test's own list goes first; once the saved pointer is back, deleting HList would
        // destroy the history that was there before.
        delete HList;
        HList = savedHistory_;
        fs::remove_all(folder());
        ShellRunFixture::TearDown();
    }

    static fs::path folder() { return fs::path(getHomeDir().cs()) / ".vun"; }
    static fs::path logFile() { return folder() / "seslog.vun"; }

    // Overwrites HList without freeing it, so a caller that already has a list must delete it
    // first.
    void typed(const std::vector<std::string>& lines) {
        HList = new HistoryList;
        for (const std::string& line : lines) HList->Insert(new VunString(line.c_str()));
    }

    static std::string readText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    HistoryList* savedHistory_ = nullptr;
};

TEST_F(SessionEndTest, ShutdownClearsTheQuitFlag) {
    QuitShell = 1;
    shell->shutdown();
    EXPECT_EQ(QuitShell, 0);
}

TEST_F(SessionEndTest, TheLogHoldsEveryLineAsTypedAndReplacesAnOldLog) {
    fs::create_directories(folder());
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the log is written. It is longer than the new log, so a leftover tail would show.
    std::ofstream(logFile()) << "an older and much longer session log\nwith two lines\n";
    // The percent signs would be altered if a line were used as a printf format.
    typed({"s = \"%d\"", "printf(\"%s %n\")", "quit"});
    shell->logSession = true;
    shell->writeSessionLog();
    EXPECT_EQ(readText(logFile()), "s = \"%d\"\nprintf(\"%s %n\")\nquit\n");
    EXPECT_EQ(out, " Info> 3 history lines written to file " + logFile().string() + "\n");
}

TEST_F(SessionEndTest, NothingIsWrittenWithoutTheOptionOrWithoutHistory) {
    const struct {
        const char* name;
        bool logSession;
        bool history;
        std::vector<std::string> lines;
    } rows[] = {{"no -l", false, true, {"x = 1"}},
                {"no history", true, false, {}},
                {"empty history", true, true, {}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        delete HList;
        HList = nullptr;
        if (row.history) typed(row.lines);
        shell->logSession = row.logSession;
        shell->writeSessionLog();
        EXPECT_FALSE(fs::exists(logFile()));
        EXPECT_EQ(out, "");
    }
}

TEST_F(SessionEndTest, ALogThatCannotBeMadeIsReported) {
    // The per-user folder's name is taken by a file.
    std::ofstream(folder()) << "not a folder";
    // A line of history is needed here, since an empty list returns silently before any file is
    // tried.
    typed({"x = 1"});
    shell->logSession = true;
    shell->writeSessionLog();
    EXPECT_EQ(out, " Error> could not save history to " + logFile().string() + " \n");
}

TEST_F(SessionEndTest, TheLogIsPrivateToTheUser) {
    typed({"x = 1"});
    shell->logSession = true;
    shell->writeSessionLog();
    struct stat info {};
    ASSERT_EQ(stat(logFile().c_str(), &info), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
