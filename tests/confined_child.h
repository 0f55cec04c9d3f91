// Checks of what a confined process refuses. Confinement cannot be undone,
// so each check runs in a child process: `expectInConfinedChild(root, body)`
// confines the child to the folder `root` and passes when `body` answers
// true there. `ConfineFolders` makes the folder the child may write (its
// current folder) and one beside it that it may not, both removed after.
// A death test's child runs the test again up to the check, so the folders
// are named by the test and their order in it: parent and child name the
// same folders.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/confine.h"

class ConfineFolders {
public:
    ConfineFolders() : inside_(made("inside")), outside_(made("outside")) {}
    ~ConfineFolders() {
        std::error_code ignored;
        std::filesystem::remove_all(inside_, ignored);
        std::filesystem::remove_all(outside_, ignored);
    }
    ConfineFolders(const ConfineFolders&) = delete;
    ConfineFolders& operator=(const ConfineFolders&) = delete;

    const std::string& inside() const { return inside_; }
    const std::string& outside() const { return outside_; }
    // `name` in the folder outside.
    std::string out(const std::string& name) const { return outside_ + "/" + name; }
    // Whether the folder outside is still empty.
    bool outsideUntouched() const { return std::filesystem::is_empty(outside_); }

private:
    static std::string made(const char* what) {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(test->test_suite_name()) + "." + test->name();
        static std::string lastTest;
        static int count = 0;
        if (name != lastTest) {
            lastTest = name;
            count = 0;
        }
        const char* base = std::getenv("TMPDIR");
        const std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                                   "/" + name + "." + std::to_string(++count) + "." + what;
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
        return folder;
    }

    std::string inside_;
    std::string outside_;
};

// Runs `body` in a child confined to `root` (also its current folder); the
// check passes when the child answers true. With `confined` false the child
// runs unconfined in `root`, the control that shows what confinement stops.
template <class Body>
void expectInConfinedChild(const std::string& root, Body body, bool confined = true) {
    EXPECT_EXIT(
        {
            if (::chdir(root.c_str()) != 0) std::_Exit(2);
            if (confined) confineProcess(root.c_str());
            std::_Exit(body() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
