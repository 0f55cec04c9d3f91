/*
 * Checks the default hooks and that replacements made through vunHooks() last only for the scope
 * of a HooksGuard.
 */
#include "base/hooks.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string captured;
void captureWrite(const char* bytes, size_t length) { captured.append(bytes, length); }
bool allOff(ShellSwitch) { return false; }
}  // namespace

TEST(Hooks, DefaultSwitchesAreErrorWarnInfoOnBugOff) {
    EXPECT_TRUE(vunSwitchOn(ShellSwitch::Error));
    EXPECT_TRUE(vunSwitchOn(ShellSwitch::Warn));
    EXPECT_TRUE(vunSwitchOn(ShellSwitch::Info));
    EXPECT_FALSE(vunSwitchOn(ShellSwitch::Bug));
    EXPECT_EQ(vunHooks().randomSeed(), 0);
}

TEST(Hooks, GuardRestoresTheHooksItFound) {
    {
        // Must come before the assignments, so that the hooks it restores at the closing brace are
        // the defaults.
        HooksGuard guard;
        vunHooks().outWrite = captureWrite;
        vunHooks().switchOn = allOff;
        vunOutWrite("abc", 2);
        // Only two of the three bytes arrive, because the length decides, not the terminator.
        EXPECT_EQ(captured, "ab");
        EXPECT_FALSE(vunSwitchOn(ShellSwitch::Error));
    }
    EXPECT_EQ(vunHooks().outWrite, defaultVunHooks().outWrite);
    EXPECT_TRUE(vunSwitchOn(ShellSwitch::Error));
}
