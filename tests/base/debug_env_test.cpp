/*
 * Provokes failing checks in child processes and matches each child's exit status and stderr, then
 * reads from the parent what the child left on disk. The log, assertioncrash, goes to the folder
 * chosen with debug_env_SetExecHome, so tests that need it call logFolderReady first. The chosen
 * folder and the error callback are process state, while the log and its folder stay on disk
 * between tests.
 */
#include "base/debug_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/vunstring.h"
#include "whole_file.h"

// Outside the unnamed namespace, so that the stack listing can name them.
__attribute__((noinline)) void failingCheck(int n) { VUN_CHECK(n>=0); }

__attribute__((noinline)) void failingKind() { VUN_CHECK_KIND("wrong format", 1 + 1 == 3); }

namespace {

std::string homeFolder() { return std::string(std::getenv("HOME")) + "/.vun"; }

// Creates the folder before selecting it, since the log is opened inside it. A failed ASSERT_TRUE
// leaves only this helper, so the calling test still goes on.
void logFolderReady() {
    ASSERT_TRUE(makeUserFolder(homeFolder().c_str()));
    ASSERT_TRUE(debug_env_SetExecHome(homeFolder().c_str()));
}

}  // namespace

TEST(FailedCheckDeathTest, WritesTheCheckLineAndEndsTheProcess) {
    logFolderReady();
    // The line break inside the raw string is part of the pattern: it requires the report line to
    // end right after the closing parenthesis.
    EXPECT_EXIT(failingCheck(-1), testing::ExitedWithCode(kFailedCheckStatus),
                R"(^Failed: "n>=0"\(debug_env_test\.cpp:[0-9]+ in failingCheck\)
)");
    EXPECT_EXIT(failingKind(), testing::ExitedWithCode(kFailedCheckStatus),
                R"(^wrong format: "1 \+ 1 == 3"\(debug_env_test\.cpp:[0-9]+ in failingKind\))");
}

TEST(FailedCheckDeathTest, ListsAtMostEightFramesEndingWithTheFailingFunction) {
    logFolderReady();
    // Frames are numbered downward to #0 (the function whose check failed;
    // its symbol text is whatever the platform gives), no number above 7
    // appears, and an empty line ends the report.
    EXPECT_EXIT(failingCheck(-1), testing::ExitedWithCode(kFailedCheckStatus),
                R"(#1: [^
]*
#0: [^
]*

$)");
    // Only single digits 0 to 7 may follow a #, so a line starting "#8:" or "#10:" breaks the run
    // of frames and the match fails.
    EXPECT_EXIT(failingCheck(-1), testing::ExitedWithCode(kFailedCheckStatus),
                R"(^[^#]*(#[0-7]: [^
]*
)+
$)");
}

TEST(FailedCheckDeathTest, AppendsOneDatedEntryPerRunToTheLog) {
    logFolderReady();
    // Each death test's child runs this body again up to its own statement,
    // so nothing here may change the log before the checks.
    const std::string log = homeFolder() + "/assertioncrash";
    // Entries left by earlier runs are skipped by remembering the size, not by deleting the log.
    const size_t before = readWhole(log).size();
    EXPECT_EXIT(failingCheck(-1), testing::ExitedWithCode(kFailedCheckStatus), "n>=0");
    EXPECT_EXIT(failingCheck(-2), testing::ExitedWithCode(kFailedCheckStatus), "n>=0");

    // Each entry: the date, the time unless it is midnight, " :" and the line.
    const std::string text = readWhole(log).substr(before);
    std::istringstream lines(text);
    int entries = 0;
    for (std::string line; std::getline(lines, line); ++entries) {
        SCOPED_TRACE(line);
        int year, month, day, hour, minute, second, used = 0;
        // At midnight the first scan stops at the colon with 3 fields and never reaches %n, so the
        // second scan sets used. A YYYY-MM-DD date gives used = 10, and with HH:MM:SS it is 19.
        const bool dated =
            std::sscanf(line.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour,
                        &minute, &second, &used) == 6 ||
            std::sscanf(line.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) == 3;
        ASSERT_TRUE(dated);
        // Both expected texts, here and at the line's end, are 17 characters long; the file path
        // and line number between them are left open.
        EXPECT_EQ(line.substr(static_cast<size_t>(used), 17), " :Failed: \"n>=0\"(");
        EXPECT_NE(line.find("debug_env_test.cpp:"), std::string::npos);
        EXPECT_EQ(line.substr(line.size() - 17), " in failingCheck)");
    }
    // One line per failed check also shows that the stack listing goes to stderr but not into the
    // log.
    EXPECT_EQ(entries, 2);
    // getline would count an unterminated last line too, so the final newline is checked
    // separately.
    EXPECT_EQ(text.back(), '\n');

    struct stat info;
    ASSERT_EQ(stat(log.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(homeFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(FailedCheckDeathTest, ReportsAMissingOrUnwritableLog) {
    // Needs a process in which no folder has been selected yet, so logFolderReady is not called
    // here.
    EXPECT_EXIT(failingCheck(-1), testing::ExitedWithCode(kFailedCheckStatus),
                "Vun_homeDir is empty\n");
    const std::string missing = homeFolder() + "/no/such/folder";
    // The setter accepts a folder that does not exist; the failure shows up only when the log is
    // written.
    ASSERT_TRUE(debug_env_SetExecHome(missing.c_str()));
    EXPECT_EXIT(failingCheck(-1), testing::ExitedWithCode(kFailedCheckStatus),
                "Cannot write to " + missing + "/assertioncrash\n");
}

TEST(FailedCheckDeathTest, NeverFollowsALinkInPlaceOfTheLog) {
    logFolderReady();
    const std::string target = homeFolder() + "/target";
    const std::string log = homeFolder() + "/assertioncrash";
    // symlink fails if its new name exists, so the old log must go. Removing the target leaves the
    // link dangling, so a write that followed it would create the target, which the last check
    // would notice.
    std::remove(log.c_str());
    std::remove(target.c_str());
    ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
    EXPECT_EXIT(failingCheck(-1), testing::ExitedWithCode(kFailedCheckStatus),
                "Cannot write to " + log + "\n");
    struct stat info;
    EXPECT_NE(stat(target.c_str(), &info), 0);
}

TEST(FailedCheckDeathTest, CallbackReceivesTheFirst1024Characters) {
    // Printing the length on stderr lets the parent see what the callback received in the child.
    // The pattern also shows that stderr gets all 2000 characters, before the callback runs.
    debug_env_SetErrorStream(
        [](const char* text) { std::fprintf(stderr, "callback got %zu\n", std::strlen(text)); });
    const std::string condition(2000, 'x');
    EXPECT_EXIT(
        TraceAssertionFailed(VUN_CHECK_FORMAT, "Failed", condition.c_str(), "f.cpp", 1, "g"),
        testing::ExitedWithCode(kFailedCheckStatus),
        "x{2000}\"\\(f\\.cpp:1 in g\\)\ncallback got 1024\n");
    debug_env_SetErrorStream(nullptr);
}

TEST(DebugEnv, ExecHomeAcceptsAtMost900Characters) {
    const std::string before = debug_env_ExecHome();
    EXPECT_FALSE(debug_env_SetExecHome(nullptr));
    EXPECT_FALSE(debug_env_SetExecHome(std::string(901, 'a').c_str()));
    // A rejected null or overlong path must leave the earlier setting untouched.
    EXPECT_EQ(debug_env_ExecHome(), before);
    const std::string longest(900, 'b');
    EXPECT_TRUE(debug_env_SetExecHome(longest.c_str()));
    EXPECT_EQ(debug_env_ExecHome(), longest);
}

TEST(DebugEnvDeathTest, CountersReportCreationsAndDeletions) {
    // Runs in a fresh child so that the counters start at zero.
    EXPECT_EXIT(
        {
            NewDynamicObject(1, "vector");
            NewDynamicObject(1, "vector");
            NewDynamicObject("bitset");
            DeleteDynamicObject(1, "vector");
            PrintRefStatistics();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^---> N=3 D=1 Obj=2 MaxNofObj=3\n$");
}

// The second call finds the folder already there and still succeeds, whereas a plain file of that
// name or an empty path is refused.
TEST(DebugEnv, MakeUserFolderCreatesAPrivateFolderOnce) {
    const std::string folder = homeFolder() + "-private";
    EXPECT_TRUE(makeUserFolder(folder.c_str()));
    EXPECT_TRUE(makeUserFolder(folder.c_str()));
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::string file = folder + "/plain";
    // The temporary stream closes at the end of this statement, so the file exists before the next
    // call.
    std::ofstream(file) << "x";
    EXPECT_FALSE(makeUserFolder(file.c_str()));
    EXPECT_FALSE(makeUserFolder(""));
}
