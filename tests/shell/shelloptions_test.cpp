// The program's command line: the "#!" argument split, the "-B" size, the
// search path and "-D" aliases, the options the constructor reads, the hooks
// it installs, and the options that end the process.
#include "shell/vunsh.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/vundir.h"
#include "failed_check_pattern.h"
#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "values/aliasvalue.h"
#include "values/foldervalue.h"
#include "values/vunobjects.h"

namespace shelloptions_test {

namespace {

// Drives the command line from its small helpers up to the whole program constructor. The first
// tests call the argument split, size parser, search path and alias functions directly; the later
// ones build a shell through CommandLineShell, which owns the argv strings, and read back its
// fields and hooks. Options that end the process run in a child through constructOnStderr, where
// exit code and text are matched. Environment variables and hooks are global, so guards put them
// back after each use.
std::vector<std::string> texts(const StringArray& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.size; ++i) out.emplace_back(list.data[i].cs());
    return out;
}

// Starts at size 0 and inserts at the current size, which appends and keeps the order given.
StringArray listOf(std::initializer_list<const char*> items) {
    StringArray list(0);
    for (const char* item : items) list.insertAt(list.size, VunString(item));
    return list;
}

// The split happens in place: the element at the given index is replaced by its pieces. Quotes
// stay in the piece, runs of blanks make no empty pieces, and an unclosed quote runs to the end of
// the argument.
TEST(SplitArgvTest, BlanksOutsideQuotesSeparateArguments) {
    const struct {
        const char* argument;
        std::vector<std::string> pieces;
    } rows[] = {
        {"-n -s", {"-n", "-s"}},
        {"-n", {"-n"}},
        {"-x \"1 + 1\"", {"-x", "\"1 + 1\""}},
        {"-n   -s  ", {"-n", "-s"}},
        {"-n\t-s", {"-n\t-s"}},  // only the blank separates
        {"-x \"a  b\" c", {"-x", "\"a  b\"", "c"}},
        {"-x \"open", {"-x", "\"open"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.argument);
        // The neighbours on both sides show that the pieces land at index 1 and that later
        // arguments move up without being lost.
        StringArray args = listOf({"vun", row.argument, "last"});
        split_argv(1, args);
        std::vector<std::string> expected = {"vun"};
        expected.insert(expected.end(), row.pieces.begin(), row.pieces.end());
        expected.push_back("last");
        EXPECT_EQ(texts(args), expected);
    }
}

// The number may have a fraction or an exponent, and the product is cut to a whole number: 1.5k is
// 1.5 * 1024 = 1536, and 1.9G is 2040109465.6, giving 2040109465. Results below 1024 are raised,
// so 0.5K, which is 512, gives 1024. 2G is 2147483648, one more than a 32-bit int holds, and also
// gives 1024. An unknown unit is ignored, as in 4096x.
TEST(ScratchSizeOptionTest, NumberAndUnitGiveTheSizeWithAFloorOf1024) {
    const struct {
        const char* text;
        int size;
    } rows[] = {
        {"64K", 65536},   {"", 1024},     {"k", 1024},      {"100", 1024}, {"0.5K", 1024},
        {"2G", 1024},     {"1.5k", 1536}, {"2K", 2048},     {"0", 1024},   {"abc", 1024},
        {"1m", 1048576},  {"4096", 4096}, {"4096x", 4096},  {"-8K", 1024}, {"1.9G", 2040109465},
        {"0x1000", 1024}, {"1e4", 10000}, {"2047.9", 2047},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(scratchSizeOption(row.text), row.size);
    }
}

// Only the outer pieces are dropped when empty; the one in the middle of a;;b stays as an empty
// entry. A lone semicolon has just an empty first and last piece, so it adds nothing.
TEST(AddSearchPathTest, EmptyFirstAndLastPiecesAreDropped) {
    const struct {
        const char* folders;
        std::vector<std::string> path;
    } rows[] = {
        {"a;b;", {"a", "b"}}, {";x", {"x"}}, {"a;;b", {"a", "", "b"}},
        {"a", {"a"}},         {";", {}},     {"", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folders);
        VUNShell shell;
        shell.add_search_path(row.folders);
        EXPECT_EQ(texts(*shell.searchPath), row.path);
    }
}

// The cast gives null both for a missing name and for an object that is not an alias, so callers
// need one null check.
const AliasValue* aliasNamed(VUNShell& shell, const char* name) {
    return dynamic_cast<const AliasValue*>(shell.objects->atObj(name, false));
}

// The name ends at the first equals sign and the text at the next one, so x=a=b defines x as a. A
// name without an equals sign gets the text 1, while y= gets an empty text.
TEST(AddDefinesTest, EachTextDefinesOneAlias) {
    const struct {
        const char* define;
        const char* name;
        const char* text;
    } rows[] = {
        {"x=a=b", "x", "a"},
        {"y=", "y", ""},
        {"N", "N", "1"},
        {"z=5", "z", "5"},
    };
    VUNShell shell;
    StringArray defines(0);
    for (const auto& row : rows) defines.insertAt(defines.size, VunString(row.define));
    shell.add_defines(defines);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.define);
        const AliasValue* alias = aliasNamed(shell, row.name);
        ASSERT_NE(alias, nullptr);
        EXPECT_STREQ(alias->text.cs(), row.text);
    }
}

TEST(AddDefinesTest, ANameTakenAlreadyKeepsItsFirstDefinition) {
    VUNShell shell;
    shell.add_defines(listOf({"x=1", "x=2"}));
    ASSERT_NE(aliasNamed(shell, "x"), nullptr);
    EXPECT_STREQ(aliasNamed(shell, "x")->text.cs(), "1");
}

// Sets (or, with null, removes) an environment variable for one test.
class EnvSetting {
public:
    EnvSetting(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        // Kept apart from the text, because a variable set to an empty string must come back as
        // empty and not be removed.
        hadOld_ = old != nullptr;
        // Copied before the change below, since setenv and unsetenv may invalidate the pointer
        // getenv returned.
        if (hadOld_) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvSetting() {
        if (hadOld_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

// A program shell from `arguments` (the program name first), without the
// catalogue; the hooks it installs are put back afterwards.
class CommandLineShell {
public:
    explicit CommandLineShell(std::vector<std::string> arguments, bool ignoreUnknown = false)
        : arguments_(std::move(arguments)) {
        // The pointers lead into the strings of arguments_, so that vector must not change after
        // this loop.
        for (std::string& a : arguments_) argv_.push_back(a.data());
        // Ends the array as main's argv does; the count passed to the shell leaves this entry out.
        argv_.push_back(nullptr);
        shell_ = std::make_unique<VUNShell>(static_cast<int>(arguments_.size()), argv_.data(),
                                            false, ignoreUnknown);
    }
    VUNShell* operator->() { return shell_.get(); }
    VUNShell& operator*() { return *shell_; }

private:
    // Declared first, so it is set up before the shell installs its hooks and destroyed after the
    // shell is gone. Moving it below shell_ would reverse both.
    HooksGuard hooks_;
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    std::unique_ptr<VUNShell> shell_;
};

// Letters can be grouped, given separately or packed into one argument with blanks. In the grouped
// row the bits stand in the order of the letters, so S is 0x80 and d is 0x200. -e turns on 0x2
// just as -s does, a lone dash sets nothing, and options after the script name are not read: -n
// a.vun -s leaves 0x1.
TEST(ShellCommandLineTest, OptionLettersSetTheirBits) {
    const struct {
        std::vector<std::string> args;
        unsigned options;
    } rows[] = {
        {{"vun"}, 0},
        {{"vun", "-n", "-s"}, 0x3},
        {{"vun", "-n -s"}, 0x3},
        {{"vun", "-nsbwtSd"}, 0x1 | 0x2 | 0x10 | 0x8 | 0x400 | 0x80 | 0x200},
        {{"vun", "-"}, 0},
        {{"vun", "-d"}, 0x200},
        {{"vun", "-e", "x=1"}, 0x2},
        {{"vun", "-n", "a.vun", "-s"}, 0x1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        CommandLineShell shell(row.args);
        EXPECT_EQ(shell->options, row.options);
        // Bit 0x80 must also reach the parser.
        EXPECT_EQ(shell->parser->strict, (row.options & 0x80) != 0);
    }
}

// -e appends ;quit; to its commands, whereas -x takes them unchanged. Quotes survive when option
// and value arrive as one argument, because the split keeps them. -g supplies a default script
// name that an explicit one replaces.
TEST(ShellCommandLineTest, CommandStringAndScriptFile) {
    const struct {
        std::vector<std::string> args;
        const char* commandString;
        const char* scriptFile;
    } rows[] = {
        {{"vun", "-x", "1 + 1"}, "1 + 1", ""},   {{"vun", "-x \"1 + 1\""}, "\"1 + 1\"", ""},
        {{"vun", "-e", "x=1"}, "x=1;quit;", ""}, {{"vun", "-n", "a.vun", "-s"}, "", "a.vun"},
        {{"vun", "-g"}, "", "guishell.vun"},     {{"vun", "-g", "b.vun"}, "", "b.vun"},
        {{"vun", "-x", "-n"}, "-n", ""},  // the value of -x is not an option
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        CommandLineShell shell(row.args);
        EXPECT_STREQ(shell->commandString.cs(), row.commandString);
        EXPECT_STREQ(shell->scriptFile.cs(), row.scriptFile);
    }
}

// The folder must be attached to -p; a bare -p falls through to the next source. An empty VUNHOME
// counts as unset, so the current directory is used.
TEST(ShellCommandLineTest, HomeFromDashPThenVunhomeThenCurrentDirectory) {
    const struct {
        const char* vunhome;
        std::vector<std::string> args;
        std::string home;
    } rows[] = {
        {"/opt/vh", {"vun"}, "/opt/vh"},
        {"/opt/vh", {"vun", "-p/srv/vun/"}, "/srv/vun/"},
        {"/opt/vh", {"vun", "-p"}, "/opt/vh"},
        {nullptr, {"vun"}, VunDir::current().cs()},
        {"", {"vun", "-p"}, VunDir::current().cs()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        // Must come before the shell, whose constructor reads the variable. A null row removes it,
        // so a value from the tester's environment can't leak in.
        EnvSetting vunhome("VUNHOME", row.vunhome);
        CommandLineShell shell(row.args);
        EXPECT_EQ(std::string(shell->homeDir.cs()), row.home);
    }
}

TEST(ShellCommandLineTest, DashIFoldersComeBeforeVunscriptpath) {
    // The closing semicolon leaves an empty last piece, which adds no fifth folder.
    EnvSetting path("VUNSCRIPTPATH", "A;B;");
    CommandLineShell shell({"vun", "-I/one", "-I/two"});
    EXPECT_EQ(texts(*shell->searchPath), (std::vector<std::string>{"/one", "/two", "A", "B"}));
}

TEST(ShellCommandLineTest, DashDDefinesAliasesInTheGlobalTable) {
    CommandLineShell shell({"vun", "-DN=5", "-DM", "-n"});
    ASSERT_NE(aliasNamed(*shell, "N"), nullptr);
    EXPECT_STREQ(aliasNamed(*shell, "N")->text.cs(), "5");
    ASSERT_NE(aliasNamed(*shell, "M"), nullptr);
    EXPECT_STREQ(aliasNamed(*shell, "M")->text.cs(), "1");
    // Only the -n bit is set, so the letters of the alias names were not read as options.
    EXPECT_EQ(shell->options, VUNShell::kOptionNoStartup);
}

// Each -B prints its own line as it is read, and the last one decides the size.
TEST(ShellCommandLineTest, DashBSetsTheScratchSizeAndSaysSo) {
    // Capture has to start before the constructor runs, because the lines are written there.
    testing::internal::CaptureStdout();
    {
        CommandLineShell shell({"vun", "-B2K", "-B64K"});
        EXPECT_EQ(shell->interpreter->arenaSize, 65536);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BufferSize=2048\nBufferSize=65536\n");
    CommandLineShell plain({"vun"});
    EXPECT_EQ(plain->interpreter->arenaSize, Interpreter::kDefaultArenaSize);
}

// The log request is a separate field, not a bit in options.
TEST(ShellCommandLineTest, DashLAsksForTheSessionLog) {
    EXPECT_TRUE(CommandLineShell({"vun", "-l"})->logSession);
    EXPECT_FALSE(CommandLineShell({"vun", "-n"})->logSession);
}

// The n of -nl still counts although l is unknown inside a group, and reading goes on to -s.
TEST(ShellCommandLineTest, UnknownOptionsPassWhenToldToIgnoreThem) {
    CommandLineShell shell({"vun", "-q", "-nl", "-s"}, true);
    EXPECT_EQ(shell->options, VUNShell::kOptionNoStartup | VUNShell::kOptionSilent);
}

// The limit covers the -m options together: the first list fills the 20 places with m1 to m20, so
// both its last name and the later extra are refused.
TEST(ShellCommandLineTest, ModulesPastTwentyAreRefusedWithAMessage) {
    std::string names = "m1";
    for (int i = 2; i <= 21; ++i) names += ",m" + std::to_string(i);
    testing::internal::CaptureStderr();
    { CommandLineShell shell({"vun", "-m", names, "-m", "extra"}); }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "too many modules: 'm21' is not loaded (at most 20 can be given)\n"
              "too many modules: 'extra' is not loaded (at most 20 can be given)\n");
}

TEST(ShellCommandLineTest, NewProgramShellStartsBuildingWithFlags13) {
    CommandLineShell shell({"vun"});
    EXPECT_EQ(shell->getShellState(), kShellBuilding);
    EXPECT_EQ(shell->objectFlags, 13);
    EXPECT_EQ(shell->dateFormatCount, 0);
    EXPECT_EQ(shell->exitStatus, 0);
    EXPECT_EQ(QuitShell, 0);
    ASSERT_NE(shell->blankValue, nullptr);
    // A count of 1 means that nothing else holds the shell's shared values after construction.
    EXPECT_EQ(shell->blankValue->refCount(), 1);
    EXPECT_EQ(shell->zeroValue->refCount(), 1);
    EXPECT_EQ(shell->blankObject->refCount(), 1);
    EXPECT_EQ(shell->interpreter->traceMode, 0);
    EXPECT_EQ(shell->searchPath->size, 0);
}

TEST(ShellCommandLineTest, ProgramShellInstallsItsHooks) {
    CommandLineShell shell({"vun"});
    Interpreter* I = shell->interpreter;
    EXPECT_EQ(I->runBuffer, &std_run_buffer_routine);
    EXPECT_EQ(I->runScriptFile, &shellRunScriptFile);
    EXPECT_EQ(I->readDebugAnswer, &shellReadDebugAnswer);
    const VunHooks& hooks = vunHooks();
    ASSERT_NE(hooks.rootFolder, nullptr);
    EXPECT_EQ(hooks.rootFolder(), shell->rootFolder);
    EXPECT_EQ(hooks.currentFolder(), shell->currentFolder);
    ASSERT_NE(hooks.registrationMask, nullptr);
    EXPECT_EQ(hooks.registrationMask(), 13u);
    // Changing the field shows that the hook reads the live shell and not a copy made at
    // installation.
    shell->objectFlags = 5;
    EXPECT_EQ(hooks.registrationMask(), 5u);
    EXPECT_NE(hooks.convertValue, nullptr);
    ASSERT_NE(hooks.shellDateFormats, nullptr);
    // Starts at -1 so that the 0 checked below must have been written by the hook.
    int count = -1;
    EXPECT_EQ(hooks.shellDateFormats(I, &count), shell->dateFormat);
    EXPECT_EQ(count, 0);
    ASSERT_NE(hooks.classTable, nullptr);
    // Without an interpreter the hook still finds the same class table.
    EXPECT_EQ(hooks.classTable(nullptr), reinterpret_cast<void**>(shell->classes));
    EXPECT_EQ(hooks.classTable(I), reinterpret_cast<void**>(shell->classes));
    EXPECT_NE(hooks.classAttributeText, nullptr);
    EXPECT_NE(hooks.compileDeclaration, nullptr);
    EXPECT_NE(hooks.classMakeInstance, nullptr);
    EXPECT_NE(hooks.shellClassTable, nullptr);
    EXPECT_EQ(hooks.randomSeed(), 0);  // no `randomSeed` variable yet
}

// Runs the program constructor on `arguments` with the session output sent
// to standard error, where an exit test reads it.
void constructOnStderr(std::vector<std::string> arguments) {
    // Redirects the descriptor itself, so output is caught however it is written. EXPECT_EXIT runs
    // this in a child process, leaving the test program's own output alone.
    dup2(2, 1);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The constructor is expected to end the process; if it returned, the exit test would fail.
    new VUNShell(static_cast<int>(arguments.size()), argv.data(), false, false);
}

std::string usageText() {
    return "vun [options] [inputCommand_file [output file]]\n"
           "VUN - Vun data shell. Multipurpose interactive scripting language\n"
           "Options: -b : inhibit Buffered output\n"
           "         -l : (log) automatically save ~/.vun/seslog.vun upon quit\n"
           "         -n : do Not execute $HOME/.vun/startup.vun file\n"
           "         -s : Silent and Script mode \n\t(shell.warn=no shell.commands=no "
           "shell.info=no shell.more=no error.action = 'quit')\n"
           "         -p : set path for VUNHOME and VUNSCRIPTDIR, e.g. -p/opt/vun/\n"
           "         -w : web cgi mode: combination of -p and -s, e.g. -w/opt/vun/\n"
           "         -d display-string : display to a remote machine\n"
           "         -v : show version\n"
           "         -d : debug mode (shell.bug=yes)\n"
           "         -x \"vun-commands\" : execute ';'-separated commands\n"
           "         -e \"vun-commands\" : execute vun-commands and quit\n"
           "         -g : starts gui shell. (alias for 'vun guishell.vun')\n"
           "         -m module,module,... : load specified modules at startup\n"
           "         -Bnnn[K|M] : set BufferSize to the specified size in bytes or K/Mbytes\n"
           "         -Dname     : define alias 'name' with the string `1' as its definition\n"
           "         -Dname=value : define alias 'name' with the value as its definition\n"
           "         -Ipath     : path to scripts\n";
}

TEST(ShellCommandLineExitTest, VersionLineAndExitCode0) {
    // The day is padded with a blank below 10, as in __DATE__, hence the blank in its first
    // character class.
    EXPECT_EXIT(constructOnStderr({"vun", "-v"}), testing::ExitedWithCode(0),
                "^VUN version 1\\.71 built [A-Z][a-z][a-z] [ 1-3][0-9] [0-9]{4} "
                "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n$");
    // Options before it still count; -B writes its size first.
    EXPECT_EXIT(constructOnStderr({"vun", "-B64K", "-v"}), testing::ExitedWithCode(0),
                "^BufferSize=65536\nVUN version 1\\.71 built ");
}

// The rows cover -h, unknown letters, a missing value after -x, -e or -m, and value options or -v
// mixed into a group. The row with -n -h as one argument shows that the split comes before the
// check.
TEST(ShellCommandLineExitTest, UsageTextAndExitCode1) {
    const std::vector<std::string> rows[] = {
        {"vun", "-h"}, {"vun", "-q"}, {"vun", "-nl"},   {"vun", "-sx"},  {"vun", "-n", "-x"},
        {"vun", "-e"}, {"vun", "-m"}, {"vun", "-n -h"}, {"vun", "-xyz"}, {"vun", "-ve"},
    };
    // The usage text has brackets, bars and dots that a pattern would treat as operators, so they
    // are escaped. The anchors refuse extra output before or after it.
    const std::string pattern = "^" + regexEscaped(usageText()) + "$";
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row));
        EXPECT_EXIT(constructOnStderr(row), testing::ExitedWithCode(1), pattern);
    }
}

TEST(ShellCommandLineExitTest, TerminalProviderEndsWith1WithoutATerminal) {
    const auto noTerminal = [] {
        // Replaces standard input in the child, so the result is the same when the tests are
        // started from a terminal.
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        constructOnStderr({"vun", "-X", "/nonexistent/pipe"});
    };
    // The empty pattern matches whatever is printed, so only the exit code is checked.
    EXPECT_EXIT(noTerminal(), testing::ExitedWithCode(1), "");
}

}  // namespace

}  // namespace shelloptions_test
