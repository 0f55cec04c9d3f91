// Fixture helpers of the file tests: a private folder per test, small files
// written from code, and running a check as an unprivileged user (the tests
// run as root in CI, which no permission stops).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "base/vunstring.h"
#include "vunstring_str.h"
#include "whole_file.h"

namespace iotest {

using ::str;

// Sets the environment variable `name` (unsets it for null) for one scope
// and puts the old value back.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        set(value);
    }
    ~EnvGuard() { set(hadOld_ ? old_.c_str() : nullptr); }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    void set(const char* value) {
        if (value != nullptr) {
            setenv(name_.c_str(), value, 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

    std::string name_;
    bool hadOld_ = false;
    std::string old_;
};

// A new folder under TMPDIR, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/iotest.XXXXXX";
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = made != nullptr ? made : "/nonexistent";
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string readFile(const std::string& path) { return readWhole(path); }

inline void makeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

// Runs `check` in a forked child as the unprivileged user 65534 when the
// tests run as root (as the current user otherwise); the child's answer.
// The folders from the test root down to `within` are opened to others
// for passing through, so that the child can reach the fixtures there.
inline bool asUnprivileged(const std::string& within, const std::function<bool()>& check) {
    if (::geteuid() == 0) {
        const char* root = std::getenv("VUN_TEST_ROOT");
        std::filesystem::path p(within);
        while (root != nullptr && !p.empty() && p.string().size() >= std::string(root).size()) {
            struct stat st;
            if (::stat(p.c_str(), &st) == 0) ::chmod(p.c_str(), (st.st_mode & 07777) | 0111);
            p = p.parent_path();
        }
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 3) << "cannot drop to an unprivileged user";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace iotest
