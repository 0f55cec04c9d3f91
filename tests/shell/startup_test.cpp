// Tests of start-up and script files: where a script is looked for, a
// missing script, the directory a script runs in, compiled code, standard
// input read to its end, the start-up sequence and the per-user start-up
// script, compiling a script, module markers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/sarrayvalues.h"
#include "base/misc.h"
#include "shell/runbuffer.h"
#include "tests/shell/shellrunfixture.h"

namespace fs = std::filesystem;

namespace {

// Makes the missing parent folders first. The stream is a temporary that closes at the end of its
// statement, so the whole text is in the file before the caller goes on. An existing file is
// replaced.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Reads in binary mode, so the bytes compare exactly; a file that cannot be opened gives an empty
// string.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shell's own idea of the home folder. SetUp and TearDown remove ".vun" under it, so each test
// starts without a start-up script.
fs::path homeDir() { return fs::path(getHomeDir().cs()); }

// Puts `fd` in place of standard input for as long as it lives, and closes
// it afterwards.
class StdinFrom {
public:
    // Takes `fd` over. The members are initialized in the order of their declaration and before
    // the body, so the old input is duplicated before dup2 replaces it.
    explicit StdinFrom(int fd) : fd_(fd), saved_(dup(0)) { dup2(fd, 0); }
    ~StdinFrom() {
        // Descriptor 0 gets its old target back before the two other descriptors are closed; it is
        // not closed itself at any point.
        dup2(saved_, 0);
        close(saved_);
        close(fd_);
    }
    // A copy would restore the input and close the same descriptors a second time.
    StdinFrom(const StdinFrom&) = delete;
    StdinFrom& operator=(const StdinFrom&) = delete;

private:
    int fd_;
    int saved_;
};

// Standard input with nothing to read yet (a pipe whose writer stays open)
// for as long as it lives.
class NoInputYet {
public:
    // The reading end goes to StdinFrom, which closes it; the writing end stays with this object.
    // While that end is open, a reader sees neither data nor the end of the input.
    NoInputYet() : ends_{-1, -1} {
        EXPECT_EQ(pipe(ends_), 0);
        input_ = std::make_unique<StdinFrom>(ends_[0]);
    }
    ~NoInputYet() {
        // The old input comes back before the writer closes; in the other order standard input
        // would stand at its end for a moment.
        input_.reset();
        close(ends_[1]);
    }
    NoInputYet(const NoInputYet&) = delete;
    NoInputYet& operator=(const NoInputYet&) = delete;

private:
    int ends_[2];
    std::unique_ptr<StdinFrom> input_;
};

// A pipe holding `text`, its writing end closed: all there is to read.
int filledPipe(const std::string& text) {
    // The text is written before anyone reads, so it must fit into the pipe's buffer, or the write
    // would block for good. The caller has to close the descriptor it gets.
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // With the last writer gone, a reader meets the end of the input after the text instead of
    // waiting for more.
    close(ends[1]);
    return ends[0];
}

class StartupTest : public ShellRunFixture {
protected:
    void SetUp() override {
        // Comes first because it makes the shell and notes the directory to return to, which must
        // happen before chDir below.
        ShellRunFixture::SetUp();
        work = fs::temp_directory_path() / "startup";
        fs::create_directories(work);
        // Resolves symbolic links, so that the path equals what current_path reports later. The
        // folder has to exist for this, hence the step before.
        work = fs::canonical(work);
        ASSERT_TRUE(shell->chDir(VunString(work.string().c_str())));
        fs::remove_all(homeDir() / ".vun");
    }
    void TearDown() override {
        // Goes back to the first directory and deletes the shell before the working folder is
        // removed from under them.
        ShellRunFixture::TearDown();
        fs::remove_all(work);
        fs::remove_all(homeDir() / ".vun");
    }

    // The shell's search path becomes `folders`, in order.
    void searchIn(const std::vector<std::string>& folders) {
        // A new array drops the earlier folders; each insertion at the current size then appends,
        // which keeps the order given.
        shell->searchPath = std::make_unique<StringArray>(0);
        for (const std::string& folder : folders)
            shell->searchPath->insertAt(shell->searchPath->size, VunString(folder.c_str()));
    }

    // The last argument, which allows the change of directory, is fixed to true here; the test
    // that varies it calls the shell directly.
    int runScript(const std::string& path, bool changeDir = false, bool quiet = false) {
        return shell->runScript(path.c_str(), changeDir, quiet, true);
    }

    fs::path work;
};

// ---- where a script is found ----

TEST_F(StartupTest, ScriptsAreLookedForInTheirOrder) {
    // The expected order is the current directory, the home folder, the folder of the main script,
    // then the search path from its first entry on.
    const fs::path home = work / "home";
    const fs::path scriptFolder = work / "main";
    const fs::path first = work / "inc";   // "-I"
    const fs::path second = work / "env";  // the script path of the environment
    shell->homeDir = home.string().c_str();
    shell->scriptFile = (scriptFolder / "main.vun").string().c_str();
    searchIn({first.string(), second.string()});
    // Each place holds a script that names it; the nearest is removed in
    // turn.
    const struct {
        fs::path file;
        int found;
    } rows[] = {{work / "s.vun", 1},
                {home / "s.vun", 2},
                {scriptFolder / "s.vun", 3},
                {first / "s.vun", 4},
                {second / "s.vun", 5}};
    // All five files exist before the first run, so finding 1 means that the current directory won
    // over four others. Removing that file makes the next run fall through to 2, and so on.
    for (const auto& row : rows) writeFile(row.file, "w = " + std::to_string(row.found) + "\n");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file.string());
        EXPECT_EQ(runScript("s.vun"), 0) << out;
        EXPECT_EQ(intOf("w"), row.found);
        fs::remove(row.file);
    }
    // With all five removed the search fails, and the status is 1.
    EXPECT_EQ(runScript("s.vun"), 1);
}

// The quiet run comes first, while the output is empty and the exit status 0, so that it can be
// seen to change neither.
TEST_F(StartupTest, AMissingScriptIsReportedUnlessQuiet) {
    shell->exitStatus = 0;
    EXPECT_EQ(runScript("nope.vun", false, true), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(shell->exitStatus, 0);
    EXPECT_EQ(runScript("nope.vun"), 1);
    EXPECT_EQ(out, " Error> file 'nope.vun' not found \n");
    EXPECT_EQ(shell->exitStatus, 1);
}

// The first script leaves its source and its lines behind in the shell. The exact comparison
// proves that none of this gets into the message about the second.
TEST_F(StartupTest, AMissingScriptAfterAnotherScriptShowsNoPosition) {
    writeFile(work / "a.vun", "x = 1\ny = 2\n");
    EXPECT_EQ(runScript("a.vun"), 0);
    EXPECT_EQ(runScript("nope.vun"), 1);
    EXPECT_EQ(out, " Error> file 'nope.vun' not found \n");
}

// A failure gives 1 for both numbers. A quit is no failure: the run answers 0 while the exit
// status keeps the 7 that quitSeven stored.
TEST_F(StartupTest, TheScriptStatusIsTheBuffers) {
    const struct {
        const char* text;
        int status;
        int exitStatus;
    } rows[] = {{"x = 1\n", 0, 0}, {"fail()\n", 1, 1}, {"quitSeven()\n", 0, 7}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // A row starts with no stop pending, whatever ran before it.
        I->stopFlag = 0;
        writeFile(work / "t.vun", row.text);
        EXPECT_EQ(runScript("t.vun"), row.status);
        EXPECT_EQ(shell->exitStatus, row.exitStatus);
    }
}

// ---- the directory a script runs in ----

TEST_F(StartupTest, AScriptRunsInItsOwnFolderOnlyWhenAskedAndAllowed) {
    // The directory changes only if the caller asks for it and it is also allowed; either one
    // alone leaves the script in `work`. In the last row the path names no folder, so the script's
    // folder is that of the file found through the search path.
    writeFile(work / "sub" / "p.vun", "probe()\n");
    const std::string sub = (work / "sub").string();
    const struct {
        const char* path;
        bool changeDir;
        bool allow;
        std::string inside;
    } rows[] = {{"sub/p.vun", true, true, sub},
                {"sub/p.vun", false, true, work.string()},
                {"sub/p.vun", true, false, work.string()},
                {"p.vun", true, true, sub}};  // found on the search path
    searchIn({sub});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        seen().dirs.clear();
        EXPECT_EQ(shell->runScript(row.path, row.changeDir, false, row.allow), 0) << out;
        ASSERT_EQ(seen().dirs.size(), 1u);
        EXPECT_EQ(fs::path(seen().dirs[0]), fs::path(row.inside));
        // Both the process's directory and the shell's own record of it must be back after the
        // run.
        EXPECT_EQ(fs::current_path(), work);
        EXPECT_EQ(fs::path(shell->currentDir.cs()), work);
    }
}

// ---- compiled code ----

TEST_F(StartupTest, CompiledCodeThatCannotBeLoadedGivesStatus35) {
    // The file holds these six characters and nothing more, which is too little to load. The run
    // answers its own status, while the exit status becomes plain 1.
    writeFile(work / "c.vuc", "VUC107");
    EXPECT_EQ(runScript("c.vuc"), kStatusCodeNotLoaded);
    EXPECT_EQ(shell->exitStatus, 1);
    char image[] = "VUC107";
    // Length 3 passes just "VUC" and length 6 the whole text; both are refused.
    const struct { int length; } rows[] = {{3}, {6}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        // The run before left 1 here, which would hide a call that sets nothing.
        shell->exitStatus = 0;
        EXPECT_EQ(shell->runCompiledBuffer(image, row.length), kStatusCodeNotLoaded);
        EXPECT_EQ(shell->exitStatus, 1);
    }
}

TEST_F(StartupTest, LoadedCompiledCodeRunsFromItsFirstInstruction) {
    // A code file of "w = 11" alone: written, then taken off the list again.
    ASSERT_EQ(shell->compileBuffer("code", copy("w = 11"), false), 0) << out;
    const std::string path = (work / "c.vuc").string();
    ASSERT_GT(shell->writeCode(const_cast<char*>(path.c_str()), 0), 0) << out;
    // Empties the code list, so that "w = 11" can only come back from the file. The probe() run
    // next puts other code at the front, and the loaded code lands behind it. A start from the
    // beginning of the list would call probe() again and record a second directory.
    shell->code->truncate(0);
    run("probe()");
    EXPECT_EQ(runScript("c.vuc"), 0) << out;
    EXPECT_EQ(intOf("w"), 11);
    EXPECT_EQ(shell->exitStatus, 0);
    EXPECT_EQ(seen().dirs.size(), 1u) << "the code before it does not run again";
}

// ---- standard input ----

TEST_F(StartupTest, APipedScriptIsReadToItsEnd) {
    // More than one read's worth, all in the pipe before the run starts.
    std::string text = "x = 0\n";
    // Together 6 + 3000 * 10 = 30006 bytes. A line lost or cut where two reads meet would show as
    // a count other than 3000 or as an error.
    for (int i = 0; i < 3000; ++i) text += "x = x + 1\n";
    const int fd = filledPipe(text);
    EXPECT_EQ(shell->runScript(fd), 0) << out;
    close(fd);
    EXPECT_EQ(intOf("x"), 3000);
}

TEST_F(StartupTest, StandardInputRunsAsOneBufferAndEndsTheSession) {
    shell->options = VUNShell::kOptionNoStartup;
    {
        // The inner block gives the old standard input back before the results are checked.
        const StdinFrom input(filledPipe("x = 2\ny = x * 3\n"));
        shell->startup(true);
    }
    EXPECT_EQ(intOf("y"), 6);
    EXPECT_EQ(QuitShell, 1);
    // The newest source is the last in the list, so this is the one the piped text ran under.
    auto* source = static_cast<Source*>(shell->sources->items[shell->sources->count - 1]);
    EXPECT_STREQ(source->name.cs(), "stdin");
}

TEST_F(StartupTest, LinesTypedAheadAtATerminalAreLeftToThePrompt) {
    // A pseudo-terminal: what is written to the master arrives as typed input at the other side.
    // O_NOCTTY keeps it from becoming the controlling terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(write(master, "x = 2\n", 6), 6);
    shell->options = VUNShell::kOptionNoStartup;
    {
        const StdinFrom input(terminal);
        // Input is known to be waiting, so if the shell leaves it unread, that is because it comes
        // from a terminal and not because there was none.
        ASSERT_TRUE(checkForRead(0));
        shell->startup(true);
    }
    close(master);
    EXPECT_EQ(intOf("x"), INT_MIN);
    EXPECT_EQ(QuitShell, 0);
}

// An empty pipe with an open writer has nothing to read, one byte is enough to change that, and an
// invalid descriptor counts as nothing to read.
TEST_F(StartupTest, CheckForReadSeesWaitingData) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_FALSE(checkForRead(ends[0]));
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    EXPECT_TRUE(checkForRead(ends[0]));
    close(ends[0]);
    close(ends[1]);
    EXPECT_FALSE(checkForRead(-1));
}

// ---- the start-up sequence ----

TEST_F(StartupTest, TheCommandStringRunsWithoutItsSurroundingQuotes) {
    // The quotes go only as a pair around the text: a lone quote and an opening one without its
    // partner stay. An empty command adds no source at all, while a pair of quotes with nothing
    // inside adds one with empty text.
    shell->options = VUNShell::kOptionNoStartup;
    const struct {
        const char* command;
        int sourcesAdded;
        const char* text;  // of the new source
    } rows[] = {
        {"", 0, nullptr},          {"\"\"", 1, ""}, {"x = 5", 1, "x = 5"},
        {"\"x = 6\"", 1, "x = 6"}, {"\"", 1, "\""}, {"\"x = 7", 1, "\"x = 7"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        QuitShell = 0;
        shell->commandString = row.command;
        const int before = shell->sources->count;
        // Without this, startup could read whatever standard input the test program itself was
        // given.
        const NoInputYet input;
        shell->startup(true);
        ASSERT_EQ(shell->sources->count, before + row.sourcesAdded);
        if (row.text == nullptr) continue;
        auto* source = static_cast<Source*>(shell->sources->items[before]);
        EXPECT_STREQ(source->text, row.text);
        EXPECT_STREQ(source->name.cs(), "stdin");
    }
    // The third row set x to 5 and the fourth to 6; the last one keeps its unmatched quote and so
    // assigns nothing.
    EXPECT_EQ(intOf("x"), 6);
}

// The options are left alone, so both the start-up script and the script file would be due after
// the command; the quit keeps either from being reached.
TEST_F(StartupTest, AQuitInTheCommandStringEndsTheStartUp) {
    shell->commandString = "quitSeven()";
    writeFile(work / "s.vun", "x = 1\n");
    shell->scriptFile = (work / "s.vun").string().c_str();
    shell->startup(true);
    EXPECT_EQ(intOf("x"), INT_MIN);
    EXPECT_EQ(shell->exitStatus, 7);
    EXPECT_FALSE(fs::exists(homeDir() / ".vun")) << "the start-up script is not even made";
}

TEST_F(StartupTest, TheStartUpScriptIsMadeAndRunInItsFolderUnlessNOrS) {
    const struct {
        unsigned options;
        bool made;
    } rows[] = {{VUNShell::kOptionNoStartup, false}, {VUNShell::kOptionSilent, false}, {0, true}};
    // The row that makes the file must be the last, as the file stays and would then be found in
    // the others too. It also leaves the options at 0 for the run below.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.options);
        shell->options = row.options;
        const NoInputYet input;
        shell->startup(true);
        EXPECT_EQ(fs::exists(homeDir() / ".vun" / "startup.vun"), row.made);
    }
    writeFile(homeDir() / ".vun" / "startup.vun", "probe()\nfromStartup = 1\n");
    // This script needs the variable set by the start-up script, so the result 1 + 1 = 2 proves
    // that the start-up script ran first and in the same session.
    writeFile(work / "s.vun", "fromScript = fromStartup + 1\n");
    shell->scriptFile = "s.vun";
    shell->startup(true);
    EXPECT_EQ(intOf("fromScript"), 2) << out;
    ASSERT_EQ(seen().dirs.size(), 1u);
    EXPECT_EQ(fs::path(seen().dirs[0]), homeDir() / ".vun");
    EXPECT_EQ(fs::current_path(), work);
    EXPECT_EQ(QuitShell, 0) << "a script that runs through leaves the session at the prompt";
}

TEST_F(StartupTest, AScriptFileThatFailsOrIsMissingEndsTheSession) {
    shell->options = VUNShell::kOptionNoStartup;
    writeFile(work / "bad.vun", "fail()\n");
    const struct {
        const char* script;
        const char* shown;
    } rows[] = {{"bad.vun", "error while running 'fail()'"},
                {"gone.vun", " Error> file 'gone.vun' not found \n"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        // The row before has ended the session, so the flag is cleared to see this row set it
        // anew.
        QuitShell = 0;
        out.clear();
        shell->scriptFile = row.script;
        shell->startup(true);
        EXPECT_EQ(QuitShell, 1);
        EXPECT_EQ(shell->exitStatus, 1);
        EXPECT_NE(out.find(row.shown), std::string::npos) << out;
    }
}

// The mask 0777 drops the file type from the mode and leaves the permissions: read and write for
// the owner alone on the file, and full access for the owner alone on its folder.
TEST_F(StartupTest, CheckCreateStartupWritesTheTwoCommentLinesPrivately) {
    VunString path;
    ASSERT_TRUE(checkCreateStartup(path));
    const fs::path file = homeDir() / ".vun" / "startup.vun";
    EXPECT_EQ(fs::path(path.cs()), file);
    EXPECT_EQ(readText(file),
              "# Vun Shell startup file \n"
              "# You may add code to customize your VUN environment \n\n");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // An existing script is kept as it is.
    writeFile(file, "x = 1\n");
    EXPECT_TRUE(checkCreateStartup(path));
    EXPECT_EQ(readText(file), "x = 1\n");
}

TEST_F(StartupTest, CheckCreateStartupFailsWhenTheFolderCannotBeMade) {
    // A plain file takes the name the folder needs, so the folder cannot be created. TearDown
    // removes the file as it would the folder.
    writeFile(homeDir() / ".vun", "not a folder");
    VunString path;
    EXPECT_FALSE(checkCreateStartup(path));
}

// ---- compiling a script ----

TEST_F(StartupTest, CompileScriptCompilesWithoutRunning) {
    writeFile(work / "lib" / "l.vun", "x = 5\n");
    const int before = shell->code->size();
    EXPECT_EQ(shell->compileScript("lib/l.vun"), 0);
    EXPECT_GT(shell->code->size(), before);
    EXPECT_EQ(intOf("x"), INT_MIN);
    EXPECT_EQ(fs::current_path(), work);
    EXPECT_EQ(shell->compileScript("lib/none.vun"), 1);
    EXPECT_EQ(out, " Error> can not open file 'lib/none.vun' \n");
}

TEST_F(StartupTest, TheInterpretersScriptRunnerRunsThroughTheShell) {
    writeFile(work / "r.vun", "w = 4\n");
    EXPECT_EQ(I->runScriptFile(I, "r.vun", false, false, true), 0);
    EXPECT_EQ(intOf("w"), 4);
    // The second flag is the quiet one, so the missing script counts as success.
    EXPECT_EQ(I->runScriptFile(I, "none.vun", false, true, true), 0);
}

// The file name is known only once `n` has its value, so the call is made while the buffer is
// running. The single recorded directory and the value of `after` show that execution neither
// repeats the script nor stops behind it.
TEST_F(StartupTest, ACallAtRunTimeRunsTheScriptOnceAndResumesAfterIt) {
    writeFile(work / "r.vun", "probe()\n");
    EXPECT_EQ(run("n = \"r.vun\"\ncall $n\nafter = 1"), 0) << out;
    EXPECT_EQ(seen().dirs.size(), 1u);
    EXPECT_EQ(intOf("after"), 1);
}

// ---- modules ----

TEST_F(StartupTest, AModuleIsLoadedWhenItsMarkerExists) {
    // The marker is the module's name in capitals between underscores. Both spellings lead to it,
    // so the case of the name does not matter, and a module found this way prints nothing.
    shell->objects->Insert(new GlobalVariableValue("_CLUSTER_", new IntValue(1)));
    EXPECT_TRUE(shell->readModule("cluster"));
    EXPECT_TRUE(shell->readModule("Cluster"));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(shell->readModule("nomod"));
    // After the loader's reasons (see the module tests), the shell's own line.
    const std::string last = " Error> can not read module 'nomod' \n";
    // Stops the test if the output is shorter than the line, since the subtraction below would
    // then wrap around and substr would throw.
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

}  // namespace
