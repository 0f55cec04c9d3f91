// Test entry: every test process runs with a fresh HOME and TMPDIR of its own,
// so tests that write per-user or temporary files never touch the real ones
// and never see one another's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    // A death test's child process is this program started again: it keeps
    // the folders its parent made, and must not remove them.
    if (std::getenv("VUN_TEST_ROOT") != nullptr) {
        testing::InitGoogleTest(&argc, argv);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        return RUN_ALL_TESTS();
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vuntest.XXXXXX";
    char* dir = mkdtemp(pattern.data());
    if (dir == nullptr) {
        perror("mkdtemp");
        return 2;
    }
    const std::string root = dir;
    const std::string home = root + "/home";
    const std::string tmp = root + "/tmp";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(tmp);
    setenv("VUN_TEST_ROOT", root.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    unsetenv("TMP");
    unsetenv("TEMP");

    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int rc = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return rc;
}
