// The system command runner: captured output, merged standard error, wait
// statuses and commands that cannot start.
#include "shell/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/ciphers.h"
#include "vunstring_str.h"

namespace {

TEST(System, CapturesOutputAndStatus) {
    const struct {
        const char* command;
        bool merge;
        // Held as std::string so that a row can expect a zero byte: the last row passes a length
        // of 3 to keep the bytes after x.
        std::string output;
        // The raw wait status, with the exit code in its second byte: exit 3 gives 3 * 256 = 768.
        int status;
    } rows[] = {
        {"true", false, "", 0},
        {"printf 'a\\nb'", false, "a\nb", 0},
        {"sh -c 'echo err >&2'", false, "", 0},
        {"sh -c 'echo err >&2'", true, "err\n", 0},
        {"exit 3", false, "", 768},
        {"printf 'x\\000y'", false, std::string("x\0y", 3), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        int status = -1;
        // Starts non-empty, so a command that prints nothing must clear it to match "".
        VunString output("stale");
        ASSERT_TRUE(System(VunString(row.command), status, output, row.merge));
        EXPECT_EQ(std::string(output.cs(), output.length()), row.output);
        EXPECT_EQ(status, row.status);
    }
}

TEST(System, OutputLongerThanOneChunkArrivesWholeAndInOrder) {
    int status = -1;
    VunString output;
    // The numbers take 6893 digits and 2000 newlines, 8893 bytes in all.
    ASSERT_TRUE(System(VunString("seq 1 2000"), status, output, false));
    std::string expected;
    for (int i = 1; i <= 2000; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(std::string(output.cs(), output.length()), expected);
}

TEST(System, AMissingCommandStillRunsTheShell) {
    int status = 0;
    VunString output;
    // Merged, because the shell writes its "not found" message to standard error; the call
    // succeeds since the shell itself started.
    ASSERT_TRUE(System(VunString("no-such-command-here"), status, output, true));
    EXPECT_NE(status, 0);
    EXPECT_NE(std::string(output.cs()).find("not found"), std::string::npos);
}

// The text cipher's password stays the session's: neither way of running a
// command hands it to the child, and it is there again afterwards.
TEST(System, ACommandDoesNotInheritTheCipherPassword) {
    setenv(kCryptPasswordVariable, "s3cret-pw", 1);
    int status = -1;
    VunString output;
    ASSERT_TRUE(System(VunString("env"), status, output, false));
    EXPECT_EQ(std::string(output.cs(), output.length()).find("s3cret-pw"), std::string::npos);
    // Shows that env really listed an environment, so the missing password above is not just empty
    // output.
    EXPECT_NE(std::string(output.cs(), output.length()).find("PATH="), std::string::npos);
    // grep -q exits with 1 when nothing matches, which is 1 * 256 here.
    EXPECT_EQ(runShellCommand("env | grep -q s3cret-pw"), 256);
    EXPECT_EQ(runShellCommand("env | grep -q PATH="), 0);
    ASSERT_NE(std::getenv(kCryptPasswordVariable), nullptr);
    EXPECT_STREQ(std::getenv(kCryptPasswordVariable), "s3cret-pw");
    EXPECT_EQ(str(defaultCryptPassword()), "s3cret-pw");
    unsetenv(kCryptPasswordVariable);
    // With the variable unset beforehand, running a command must not create it.
    EXPECT_EQ(runShellCommand("true"), 0);
    EXPECT_EQ(std::getenv(kCryptPasswordVariable), nullptr);
}

}  // namespace
