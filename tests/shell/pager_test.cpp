// The output pager: pages of `rows` - 1 lines with the prompt between them,
// lines of at most `cols` - 5 characters, cut lines, the answers at the
// prompt, and the cases where output is never paged.
#include "shell/pager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/vunregex.h"
#include "shell/vunio.h"
#include "tests/shell/consoleinput.h"
#include "tests/shell/promptfixture.h"
#include "tests/shell/ptypair.h"

namespace {

// What a paged stream passed to its write routine.
std::string written;

int collect(int, const void* bytes, int n) {
    written.append(static_cast<const char*>(bytes), static_cast<size_t>(n));
    return n;
}

// A screen of 80 columns and `screenRows` rows while a test runs.
int screenRows = 24;

void testScreen(int& columns, int& rows) {
    columns = 80;
    rows = screenRows;
}

class PagerTest : public PromptFixture {
protected:
    void SetUp() override {
        PromptFixture::SetUp();
        written.clear();
        screenRows = 24;
        savedSize_ = get_scr_size;
        get_scr_size = testScreen;
    }
    void TearDown() override {
        get_scr_size = savedSize_;
        PromptFixture::TearDown();
    }

    // `stream` paging on the terminal of `pty`, with a screen of 5 rows.
    static void pageOn(VunOut& stream, const PtyPair& pty) {
        screenRows = 5;
        stream.fd = pty.terminal;
        stream.startMore();
        ASSERT_EQ(stream.paging, 1);
    }

    // A stream paging into `written` without a terminal (no prompt comes).
    static void pageDirectly(VunOut& stream) {
        stream.fd = -1;
        stream.writeRoutine = collect;
        stream.paging = 1;
    }

private:
    ScreenSizeRoutine savedSize_ = nullptr;
};

void writeText(VunOut& stream, const std::string& text) {
    stream.write(text.data(), static_cast<int>(text.size()));
}

TEST_F(PagerTest, ALongLineIsWrappedAtColumnsLessFive) {
    VunOut stream;
    pageDirectly(stream);
    writeText(stream, std::string(100, 'x') + "\n");
    EXPECT_EQ(written, std::string(75, 'x') + "\n" + std::string(25, 'x') + "\n");
}

TEST_F(PagerTest, ALongLineIsCutWhenCutLongLinesIsSet) {
    VunOut stream;
    pageDirectly(stream);
    stream.cutLongLines = true;
    // The rest of the line is dropped in later writes too.
    writeText(stream, std::string(90, 'x'));
    writeText(stream, std::string(30, 'y') + "\nab\n");
    EXPECT_EQ(written, std::string(75, 'x') + " ...\nab\n");
}

TEST_F(PagerTest, AQuitPagerDiscardsTheOutput) {
    VunOut stream;
    pageDirectly(stream);
    stream.pagerQuit = 1;
    EXPECT_EQ(stream.write("abc\n", 4), 0);
    EXPECT_EQ(written, "");
}

TEST_F(PagerTest, ASearchShowsOnlyTheMatchingLineHighlightedThenThePrompt) {
    VunOut stream;
    pageDirectly(stream);
    stream.searchPattern = new VunRegex(VunString("b+"), 0);
    stream.searching = true;
    ConsoleInput keys("q");
    writeText(stream, "aaa\nabbc\nccc\n");
    EXPECT_EQ(written, "a\x1b[7mbb\x1b[mc\n");
    EXPECT_EQ(out, "---more---q\b\b\b\b\b\b\b\b\b\b\b           \b\b\b\b\b\b\b\b\b\b\b");
    EXPECT_FALSE(stream.searching);
    EXPECT_EQ(stream.pagerQuit, 1);
}

TEST_F(PagerTest, AddWithBoldMarksTheSpan) {
    VunString s("<");
    addWithBold(s, "abcdef", 2, 2);
    EXPECT_STREQ(s.cs(), "<ab\x1b[7mcd\x1b[mef");
}

std::string lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

TEST_F(PagerTest, APageIsRowsLessOneLinesThenThePrompt) {
    PtyPair pty;
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal";
    VunOut stream;
    pageOn(stream, pty);
    // Return: one line more; blank: the next page; h: help and the prompt
    // again; q: the rest is dropped.
    ConsoleInput keys("\r hq");
    writeText(stream, lines(1, 20));
    stream.stopMore();
    EXPECT_EQ(pty.shown(), lines(1, 4) + lines(5, 5) + lines(6, 9) + helpmore);
    const std::string erase = "\b\b\b\b\b\b\b\b\b\b\b           \b\b\b\b\b\b\b\b\b\b\b";
    const std::string eraseShort = "\b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\b";
    EXPECT_EQ(out, "---more---" + eraseShort + "---more--- " + erase + "---more---h" + erase +
                       "---more---q" + erase);
    EXPECT_EQ(stream.paging, 0);
    // Paging again shows output again.
    stream.startMore();
    writeText(stream, "after\n");
    stream.stopMore();
    EXPECT_EQ(pty.shown(), "after\n");
}

TEST_F(PagerTest, ASearchThatFindsNothingEndsWithANotice) {
    PtyPair pty;
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal";
    VunOut stream;
    pageOn(stream, pty);
    ConsoleInput keys("/nomatch\n");
    writeText(stream, lines(1, 20));
    stream.stopMore();
    EXPECT_EQ(pty.shown(), lines(1, 4) + "Pattern not found\n");
    // The pattern outlives the paging, for "n" in later output.
    ASSERT_NE(stream.searchPattern, nullptr);
    EXPECT_FALSE(stream.searching);
}

TEST_F(PagerTest, OutputIsPagedOnlyOnATerminalWithThePlainWriteRoutine) {
    PtyPair pty;
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal";
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const struct {
        const char* name;
        int fd;
        VunWriteRoutine routine;
        unsigned options;
        int paging;
    } rows[] = {
        {"a terminal", pty.terminal, stub_write, 0, 1},
        {"a pipe", ends[1], stub_write, 0, 0},
        {"a file", ::open("/dev/null", O_WRONLY), stub_write, 0, 0},
        {"a replaced write routine", pty.terminal, collect, 0, 0},
        {"-s", pty.terminal, stub_write, VUNShell::kOptionSilent, 0},
        {"-w", pty.terminal, stub_write, VUNShell::kOptionWeb, 0},
        {"-b", pty.terminal, stub_write, VUNShell::kOptionNoPager, 0},
    };
    const unsigned savedOptions = shell->options;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        shell->options = savedOptions | row.options;
        VunOut stream;
        stream.fd = row.fd;
        stream.writeRoutine = row.routine;
        stream.startMore();
        EXPECT_EQ(stream.paging, row.paging);
        stream.stopMore();
        EXPECT_EQ(stream.paging, 0);
    }
    shell->options = savedOptions;
    ::close(ends[0]);
    ::close(ends[1]);
    ::close(rows[2].fd);
}

}  // namespace
