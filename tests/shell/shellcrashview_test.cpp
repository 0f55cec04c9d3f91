// The crash report's view of the running shell.
#include "shell/vunsh.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/hooks.h"
#include "values/intvalues.h"

namespace {

// Fills a shell with known fields and one stack value, then checks that shellCrashView copies them
// into a CrashView whose stackEntry writes into buffers of the caller's size. Without a current
// shell the call returns false and leaves hasShell unset.
TEST(ShellCrashViewTest, ShowsTheShellFieldsAndTheValueStack) {
    VUNShell shell;
    shell.homeDir = "/opt/vun/";
    shell.scriptFile = "s.vun";
    shell.options = VUNShell::kOptionWeb;
    auto* value = new IntValue(7);
    value->addRef();
    shell.valueStack->push(value);
    CrashView view;
    ASSERT_TRUE(shellCrashView(view));
    EXPECT_TRUE(view.hasShell);
    EXPECT_STREQ(view.programHome, "/opt/vun/");
    EXPECT_STREQ(view.currentDir, shell.currentDir.cs());
    EXPECT_STREQ(view.inputFile, "s.vun");
    EXPECT_TRUE(view.webMode);
    EXPECT_FALSE(view.hasInstruction);
    ASSERT_EQ(view.stackCount, 1);
    // Four bytes leave room for three characters and the terminator.
    char type[4];
    char name[64];
    EXPECT_TRUE(view.stackEntry(0, type, sizeof type, name, sizeof name));
    EXPECT_LT(std::strlen(type), sizeof type);  // cut to fit
}

TEST(ShellCrashViewTest, NoShellNoView) {
    // A shell still alive from another test would make the call below succeed.
    ASSERT_EQ(Current_Shell, nullptr);
    CrashView view;
    EXPECT_FALSE(shellCrashView(view));
    EXPECT_FALSE(view.hasShell);
}

}  // namespace
